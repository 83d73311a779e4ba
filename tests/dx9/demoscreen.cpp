/*
 * Builds the demo's login-like screen as a tree of frames and draws its art from the default
 * archive. Fonts and text styles come first, read from the archive's table; the screen, dialog and
 * fields are then created top down, each applying its form once its children exist. The frame
 * procs below draw on paint or draw-element messages and hand whatever they don't answer to
 * FrameDefProc. Forms are applied during the build, so they have to be loaded by then, as the
 * golden test does.
 */
#include "demoscreen.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace demoscreen {

// Where the demo manifest puts things.
constexpr uint32_t ID_PANEL = 0x10030, ID_FIELD = 0x10031, ID_BUTTON = 0x10032;  // normal, hover, pressed, disabled
constexpr uint32_t ID_CHECK = 0x10036, ID_LOGO = 0x10037, ID_BAR = 0x10038, ID_BACKDROP = 0x10039;

// Art is drawn modulated by its texture and blended by its alpha.
constexpr uint32_t ART_OP = 7, ART_FLAGS = 0;

// Returned by value, so a c_str() taken inside a call lasts until that call ends; a pointer kept
// any longer needs the string stored, as the font ranges do.
std::wstring Art(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return path;
}

// Stretches the whole picture over rect: the source starts at texel 0,0 and spans all of dims.
void AddArt(FrameId id, const FrameRectF& rect, uint32_t fileId, Coord2u dims, unsigned layer) {
    FrameAddArt(id, rect, Art(fileId).c_str(), dims, Vec2{0, 0}, Vec2{(float)dims.x, (float)dims.y}, ART_OP,
                ART_FLAGS, layer, nullptr);
}

// True when this is a paint message whose layer bit is set. One message may ask for several
// layers, so a proc tests each layer it draws separately; a null payload counts as not painting.
bool Painting(const FrameMsgHdr* hdr, const void* payload, unsigned layer) {
    return hdr->msgId == FRAME_MSG_PAINT && payload && (((const FramePaintParam*)payload)->layerFlags >> layer & 1);
}

// The login screen: the backdrop over the whole screen, the logo centred at the top.
int32_t ScreenProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (Painting(hdr, payload, 0)) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        AddArt(hdr->frameId, p->client, ID_BACKDROP, Coord2u{256, 256}, 0);
        // y grows upward, so the top edge is the height less a margin. In a 1024 by 768 frame the
        // logo spans x 256 to 768 and y 622 to 750, its own 512 by 128 size.
        float x = p->width / 2, top = p->height - 18;
        AddArt(hdr->frameId, FrameRectF{x - 256, top - 128, x + 256, top}, ID_LOGO, Coord2u{512, 128}, 0);
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t BarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (Painting(hdr, payload, 0))
        AddArt(hdr->frameId, ((const FramePaintParam*)payload)->client, ID_BAR, Coord2u{256, 64}, 0);
    return FrameDefProc(hdr, payload, reply);
}

// The dialog: a nine-grid panel; its children's notifications are logged.
int32_t PanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (Painting(hdr, payload, 0)) {
        // Insets of 12 in the 64 by 64 art leave a 40 by 40 middle.
        FrameAddArtNineGrid(hdr->frameId, ((const FramePaintParam*)payload)->client, FrameInsets{12, 12, 12, 12},
                            Art(ID_PANEL).c_str(), Coord2u{64, 64}, ART_OP, ART_FLAGS, 0, nullptr);
    }
    // The control id is the code the child was created with: the login button has code 2, which
    // the golden test looks for in this log line. The message still goes on to FrameDefProc.
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        LogMsg(LOG_NOTE, L"Demo: control %d notified %u", n->controlId, n->notifyId);
    }
    return FrameDefProc(hdr, payload, reply);
}

// An edit field's look (the edit control comes later): the field art and its text.
int32_t FieldProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (Painting(hdr, payload, 0)) {
        FrameAddArtNineGrid(hdr->frameId, ((const FramePaintParam*)payload)->client, FrameInsets{4, 4, 4, 4},
                            Art(ID_FIELD).c_str(), Coord2u{32, 32}, ART_OP, ART_FLAGS, 0, nullptr);
    }
    // User data decides whether the sample name is drawn; BuildScreen sets it on the account field
    // and not on the password field, which shares this proc.
    if (Painting(hdr, payload, FRAME_LAYER_TEXT) && FrameGetUserData(hdr->frameId)) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        FrameRectF inside = {6, 0, p->width - 6, p->height};
        FrameAddText(hdr->frameId, L"ranger@vexholm.example", FRAME_TEXT_TO_END, inside,
                     FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, 0, 0, nullptr, nullptr, FRAME_LAYER_TEXT);
    }
    return FrameDefProc(hdr, payload, reply);
}

// A skin class over the engine's button: the button art by state.
int32_t ButtonSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT && payload &&
        ((const FrameElementParam*)payload)->kind == FRAME_ELEMENT_BACKGROUND) {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // The first match wins: disabled before pushed before hovered. The state is added to the
        // art id, so a pushed button draws 0x10034; a state above 3 would run into the check box's
        // art at 0x10036.
        uint32_t state = !FrameIsEnabled(hdr->frameId) ? 3 : CtlBtnIsPushed(hdr->frameId) ? 2
                         : FrameIsMouseOver(hdr->frameId)                                ? 1
                                                                                          : 0;
        AddArt(hdr->frameId, e->rect, ID_BUTTON + state, Coord2u{128, 32}, e->layer);
        // Returns without FrameDefProc, so the default handling adds no background of its own.
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Link buttons and the check box: no background; the check box's image is
// the left (clear) or right (ticked) half of the check art.
int32_t LinkSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_BTN_MSG_CHECK_METRICS && reply) {
        *(CtlBtnMetrics*)reply = CtlBtnMetrics{20, 20, 6};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT && payload) {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Answered with nothing drawn, which is what leaves links without a background.
        if (e->kind == FRAME_ELEMENT_BACKGROUND)
            return 0;
        if (e->kind == 1) {
            // The source offset is in texels of the 64 by 32 art: 0 takes the clear half, 32 the
            // ticked one, each 32 wide.
            float half = CtlBtnIsChecked(hdr->frameId) ? 32.0f : 0.0f;
            FrameAddArt(hdr->frameId, e->rect, Art(ID_CHECK).c_str(), Coord2u{64, 32}, Vec2{half, 0},
                        Vec2{32, 32}, ART_OP, ART_FLAGS, e->layer, nullptr);
            return 0;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

// Has no look of its own; it serves as the container that holds the login fields.
int32_t PlainProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// Fonts and text styles from the archive's table: [Font.set.scale.index]
// with Cell, Value and Ranges (file id, first, term ...), [TextStyle.n]
// with Font, Flags and Color.
bool RegisterFontsAndStyles() {
    HProfile table = ProfileCreate();
    if (!ProfileAddFile(table, Art(DEMO_ID_UI).c_str())) {
        HandleClose(table);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(table);
    // A section name that matches neither pattern is passed over. The count swscanf returns tells
    // the two kinds apart: three numbers for a font, one for a style.
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        unsigned set = 0, scale = 0, index = 0, style = 0;
        if (swscanf(section, L"Font.%u.%u.%u", &set, &scale, &index) == 3) {
            std::vector<std::wstring> names;
            std::vector<FrameFontRange> ranges;
            // Ranges come in threes and end at the first file id that reads as 0, which is also
            // the default for a missing value. Six values give two ranges, at i = 0 and 3, and the
            // loop stops at 6.
            for (unsigned i = 0; ProfileGetUnsigned(table, section, L"Ranges", 0, i); i += 3) {
                names.push_back(Art(ProfileGetUnsigned(table, section, L"Ranges", 0, i)));
                ranges.push_back(FrameFontRange{ProfileGetUnsigned(table, section, L"Ranges", 0, i + 1),
                                                ProfileGetUnsigned(table, section, L"Ranges", 0, i + 2)});
            }
            // Pointers are taken only once names is complete: a push_back that moves the strings
            // could leave earlier pointers dangling. files and ranges stay parallel, one entry of
            // each per range.
            std::vector<const wchar_t*> files;
            for (const std::wstring& name : names)
                files.push_back(name.c_str());
            FrameRegisterFont(set, scale, index, ProfileGetUnsigned(table, section, L"Value", 0, 0),
                              ProfileGetUnsigned(table, section, L"Cell", 0, 0),
                              ProfileGetUnsigned(table, section, L"Cell", 0, 1), (uint32_t)files.size(), files.data(),
                              ranges.data());
        } else if (swscanf(section, L"TextStyle.%u", &style) == 1) {
            // A style without a Color entry gets 0xFFFFFFFF; missing Font and Flags read as 0.
            FrameDefineTextStyle((int32_t)style, ProfileGetUnsigned(table, section, L"Font", 0, 0),
                                 ProfileGetUnsigned(table, section, L"Flags", 0, 0),
                                 ProfileGetUnsigned(table, section, L"Color", 0xFFFFFFFF, 0), nullptr);
        }
    }
    // The enumeration walks the table, so it is closed first.
    HandleClose(sections);
    HandleClose(table);
    return true;
}

FrameId Child(FrameId parent, int32_t code, FrameProc proc, const wchar_t* name) {
    return FrameCreate(parent, 0, code, proc, 0, name);
}

// Creates an engine button and adds the skin class over it, so the skin sees the draw messages. A
// null text leaves the button without a label, as for HideUi.
FrameId Button(FrameId parent, int32_t code, const wchar_t* name, const wchar_t* text, FrameProc skin,
               uint32_t style = 0) {
    FrameId id = FrameCreate(parent, style, code, CtlBtnProc, 0, name);
    FrameAddClass(id, skin, 0);
    if (text)
        CtlBtnSetText(id, text);
    return id;
}

FrameId Label(FrameId parent, int32_t code, const wchar_t* name, const wchar_t* text) {
    FrameId id = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    FrameSetTextStyle(id, 8);
    CtlTextSetText(id, text);
    return id;
}

// The screen as the login screen, its dialog and the login control lay
// themselves out: children by the names of the forms, then the form.
DemoFrames BuildScreen() {
    // Forms place children by name, so each FrameApplyForm follows the creation of that frame's
    // children. Outer forms go first: the dialog gets its own place before its contents are laid
    // out.
    DemoFrames f = {};
    f.screen = Child(0, 0, ScreenProc, L"LoginScreen");
    FrameSetRect(f.screen, Vec2{0, 0}, FrameGetScreenSize());
    FrameSetTextStyle(f.screen, 0);
    Child(f.screen, 0, BarProc, L"BottomBar");
    Button(f.screen, 1, L"HideUi", nullptr, LinkSkinProc, CTL_BTN_STYLE_CHECKBOX);
    Button(f.screen, 5, L"OptionsBtn", L"Options", ButtonSkinProc);
    f.dialog = Child(f.screen, 11, PanelProc, L"Login");
    FrameApplyForm(f.screen, L"ActFrLogin");

    // Shares the name Login with its parent, which is no clash because each form is applied to one
    // frame's own children.
    f.fields = Child(f.dialog, 1, PlainProc, L"Login");
    f.login = Button(f.dialog, 2, L"BtnLogin", L"Log In", ButtonSkinProc);
    FrameSetTextStyle(f.login, 1);
    Button(f.dialog, 3, L"BtnCreate", L"Create Account", LinkSkinProc);
    Button(f.dialog, 6, L"BtnForgot", L"Forgot your password?", LinkSkinProc);
    FrameApplyForm(f.dialog, L"ActDlgLogin");

    Label(f.fields, 0, L"TxtAccount", L"Account name");
    FrameId account = Child(f.fields, 1, FieldProc, L"EditAccount");
    FrameSetUserData(account, 1);  // shows the prefilled name
    f.remember = Button(f.fields, 2, L"BtnRemember", L"Remember my account name", LinkSkinProc,
                        CTL_BTN_STYLE_CHECKBOX);
    CtlBtnSetChecked(f.remember, true);
    Label(f.fields, 3, L"TxtPassword", L"Password");
    Child(f.fields, 4, FieldProc, L"EditPassword");
    FrameApplyForm(f.fields, L"ActCtlLogin");
    return f;
}

}  // namespace demoscreen

bool DemoScreenRegisterFonts() { return demoscreen::RegisterFontsAndStyles(); }
DemoFrames DemoScreenBuild() { return demoscreen::BuildScreen(); }
