/*
 * Fills and runs the announcement window: Motd holds a title and a list, and MotdItem is one row
 * of that list. Motd::Rebuild collects the entries through the ActMotd functions, passes a pointer
 * to each as the create parameter of a new row, then frees them, so a row has to take what it
 * needs while it is being created. The window's opacity follows the result, staying at zero when
 * nothing was collected. From then on a row works by itself: its button or header toggles the
 * body, and a link in the body is checked before it goes to the browser.
 */
#include "vx/ui/account/actmotd.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/account/actmotddata.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

enum : TextId {
    TEXT_LITERAL  = 8,
    TEXT_ANNOUNCE = 33250,
};

constexpr uint32_t STYLE_LIST       = 0x20000;
constexpr uint32_t STYLE_HEADER     = 0x300;
constexpr uint32_t STYLE_BODY       = 0x301;
constexpr int32_t  TEXT_STYLE_TITLE = 8;
constexpr uint32_t BACKGROUND_ART   = 192406;
constexpr float    FADE_SECONDS     = 0.25f;
constexpr float    TEXT_WIDTH       = 310;
constexpr float    INSET            = 16;
constexpr float    INDENT           = 20;
constexpr float    GAP              = 10;
constexpr float    BUTTON           = 16;
constexpr uint32_t CODE_TERRITORY   = 10;
constexpr uint32_t CODE_MOTD        = 51;
constexpr uint32_t TOGGLE_SOUND     = 175330;
constexpr uint32_t HEADER_FORMAT    = 272;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// An entry without a text id is passed as the parameter of TEXT_LITERAL, so both kinds reach the
// text controls as coded text.
const wchar_t* Coded(const wchar_t* text, uint32_t textId) {
    if (textId == ACT_MOTD_TEXT_NONE)
        return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0);
    return TextEncode(textId);
}

// One announcement: its header, the body it expands to and the button.
class MotdItem : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter points into the list that Motd::Rebuild clears once the rows are added, so
        // the texts and the expanded state are taken here and the pointer is not kept.
        const ActMotdEntry* entry = create ? (const ActMotdEntry*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(entry, "msg.createParam"))
            return;
        const FrameId id = frameId;
        m_expanded = entry->expanded;
        if (const FrameId button =
                FrameCreate(id, CTL_BTN_STYLE_CHECKBOX, ACT_MOTD_ITEM_CHILD_BUTTON, UiCtlBtnExpandProc, 0, nullptr))
            CtlBtnSetChecked(button, m_expanded);
        if (const FrameId header = FrameCreate(id, STYLE_HEADER, ACT_MOTD_ITEM_CHILD_HEADER, CtlTextMlProc,
                                               (uintptr_t)Coded(entry->header, entry->headerText), nullptr)) {
            const bool     korean = TextGetLanguage() == 6;
            const uint32_t color = korean ? 0xFFFFFFFF : 0xFFF0F0F0;
            FrameSetTextStyle(header, korean ? 1 : 7);
            FrameSendMsg(header, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
            FrameSendMsg(header, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)HEADER_FORMAT, nullptr);
        }
        // The body is created even for a collapsed row and merely hidden, because the entry is
        // gone by the time Toggle wants to show it.
        if (const FrameId body = FrameCreate(id, STYLE_BODY, ACT_MOTD_ITEM_CHILD_BODY, CtlTextMlProc,
                                             (uintptr_t)Coded(entry->body, entry->bodyText), nullptr))
            FrameShow(body, m_expanded);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {INSET, INSET, INSET, INSET}); }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Either check notification counts as a click, since Toggle flips m_expanded itself and
        // does not read the state of the box. An anchor in the header does the same, so the header
        // text works as a second button.
        if ((n->controlId == ACT_MOTD_ITEM_CHILD_BUTTON && n->notifyId >= CTL_BTN_NOTIFY_CHECKED &&
             n->notifyId <= CTL_BTN_NOTIFY_UNCHECKED) ||
            (n->controlId == ACT_MOTD_ITEM_CHILD_HEADER && n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR))
            Toggle();
        else if (n->controlId == ACT_MOTD_ITEM_CHILD_BODY && n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR)
            OpenLink(n->frameId, (uint32_t)n->notifyData);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout || layout->width <= 0)
            return;
        const FrameId header = Child(ACT_MOTD_ITEM_CHILD_HEADER), body = Child(ACT_MOTD_ITEM_CHILD_BODY);
        const Vec2    headerSize = FrameMeasure(header, Vec2{TEXT_WIDTH, 0});
        const Vec2    bodySize = m_expanded ? FrameMeasure(body, Vec2{TEXT_WIDTH, 0}) : Vec2{0, 0};
        if (m_expanded)
            FrameSetRect(body, Vec2{INDENT, GAP}, Vec2{TEXT_WIDTH, bodySize.y});
        // Positions count up from the bottom edge, so the body lies below the header. With a body
        // 50 high the header starts at 10 + 50 + 10 = 70; collapsed it starts at 10.
        const float headerY = GAP + (m_expanded ? bodySize.y + GAP : 0);
        FrameSetRect(header, Vec2{INDENT, headerY}, Vec2{TEXT_WIDTH, headerSize.y});
        // The button's top edge stands 3 above the header's: for a header 14 high at 70 the button
        // starts at 71 and ends at 87, against 84 for the header.
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_BUTTON), Vec2{0, headerY + headerSize.y + 3 - BUTTON},
                     Vec2{BUTTON, BUTTON});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 header = FrameMeasure(Child(ACT_MOTD_ITEM_CHILD_HEADER), Vec2{TEXT_WIDTH, 0});
        // Has to add up to what OnLayout uses. A header of 14 and an open body of 50 give 14 + 20
        // + 50 + 10 = 94, and 126 with the insets, which OnLayout leaves out of its positions.
        float      height = header.y + 2 * GAP;
        if (m_expanded)
            height += FrameMeasure(Child(ACT_MOTD_ITEM_CHILD_BODY), Vec2{TEXT_WIDTH, 0}).y + GAP;
        *measure->result = Vec2{TEXT_WIDTH + INDENT + 2 * INSET, height + 2 * INSET};
    }

private:
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }

    void Toggle() {
        wchar_t sound[3];
        FileIdToPath(TOGGLE_SOUND, sound);
        UiPlaySound(sound, 0);
        m_expanded = !m_expanded;
        FrameShow(Child(ACT_MOTD_ITEM_CHILD_BODY), m_expanded);
        // The row's height changes with its body, so the parent has to place its rows again as
        // well.
        FrameInvalidateLayout(frameId);
        if (FrameGetParent(frameId))
            FrameInvalidateLayout(FrameGetParent(frameId));
        // Needed when the header was clicked, as the check box has not changed by itself then.
        CtlBtnSetChecked(Child(ACT_MOTD_ITEM_CHILD_BUTTON), m_expanded);
    }

    // The file's links are server data: only web pages reach the browser.
    void OpenLink(FrameId body, uint32_t anchor) {
        wchar_t              target[ACT_MOTD_LINK_CHARS] = {};
        CtlTextMlAnchorQuery query = {anchor, ACT_MOTD_LINK_CHARS};
        FrameSendMsg(body, CTL_TEXTML_MSG_ANCHOR_TEXT_PARAM, &query, target);
        // An anchor without a parameter leaves the target empty; its displayed text is then taken
        // as the address.
        if (!target[0])
            FrameSendMsg(body, CTL_TEXTML_MSG_ANCHOR_DISPLAY_TEXT, &query, target);
        // The check below reads up to a zero, so the buffer is terminated whatever the control
        // wrote.
        target[ACT_MOTD_LINK_CHARS - 1] = 0;
        if (ActMotdLinkIsOpenable(target))
            Links().urlOpenAddress(target);
    }

    bool m_expanded = false;
};

int32_t MotdItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MotdItem>(hdr, payload, reply);
}

// The window itself. It keeps no entries between rebuilds; the rows in its list are the state.
class Motd : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        // Starts invisible, and Rebuild fades it in if there is something to show.
        FrameSetOpacity(id, 0);
        if (const FrameId announce = FrameCreate(id, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc, 0, L"Announce")) {
            FrameSetTextStyle(announce, TEXT_STYLE_TITLE);
            CtlTextSetCodedText(announce, TextEncode(TEXT_ANNOUNCE));
        }
        FrameCreate(id, STYLE_LIST, ACT_MOTD_CHILD_LIST, CtlFrameListProc, 0, L"List");
        // Creating the children can run other code, so the frame is checked again before it is
        // used further.
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"Motd");
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        FrameMsgSubscribe(id, FRAME_MSG_APP_EVENT);
        Rebuild();
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            UiArtAddNineGridEven(frameId, paint->client, BACKGROUND_ART, Coord2u{128, 128}, UI_ART_TEX_OP,
                                 FRAME_LAYER_BACKGROUND, nullptr);
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        Rebuild();
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (event && event->sourceKey == 0 && (event->code == CODE_TERRITORY || event->code == CODE_MOTD))
            Rebuild();
    }

private:
    void Rebuild() {
        const FrameId id = frameId;
        // Fades from the present opacity, so a rebuild in the middle of a fade does not jump. The
        // old rows go before the region is tested, which leaves an unknown region with an empty,
        // invisible window.
        FrameFadeOpacity(id, FrameGetOpacity(id), 0, FADE_SECONDS, 0);
        const FrameId list = FrameGetChild(id, ACT_MOTD_CHILD_LIST);
        if (list)
            CtlFrameListClear(list);
        int32_t region = Links().gcGetLoginRegion();
        if (region == -1)
            return;
        ActMotdList entries;
        HProfile    profile = ProfileCreate();
        wchar_t     path[3];
        FileIdToPath(ACT_MOTD_FILE_ID, path);
        // When the file cannot be read, the dated announcements are still added. They come after
        // the file's entries, so the first file entry, if there is one, is the row that starts
        // open.
        if (ProfileAddFile(profile, path))
            ActMotdAddProfile(profile, ActMotdMask(region, TextGetLanguage()), &entries);
        HandleClose(profile);
        ActMotdAddDated(Links().timeNow(), &entries);
        ActMotdFinish(&entries);
        for (unsigned i = 0; list && i < entries.entries.Count(); ++i)
            CtlFrameListAddItem(list, 0, (int32_t)i + 1, MotdItemProc, (uintptr_t)&entries.entries[i]);
        // Counted before the list is cleared, since the fade below depends on it.
        const bool any = entries.entries.Count() != 0;
        ActMotdListClear(&entries);
        if (any && FrameIsValid(id))
            FrameFadeOpacity(id, 0, 1, FADE_SECONDS, 0);
    }
};

}  // namespace

int32_t ActMotdProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Motd>(hdr, payload, reply);
}
