/*
 * Skins a dialog frame: it supplies the insets, answers hit tests, paints background, title and
 * close box, and binds Escape. Everything is driven by the class flags, which pass through one
 * normalising step before any of them is tested. Hit testing and painting share the same close box
 * geometry, and pointer state reported for that box picks which of its images is drawn. Escape
 * closes the dialog only while a key binding exists, and that binding is worked out again when the
 * preference changes.
 */
#include "vx/ui/controls/uictldlg.h"

#include "base/os/win32/osinputrec.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace {

// Insets: the inner border, the outer border unless UI_DLG_STYLE_NO_BORDER,
// the title strip, or the close box's room on an untitled dialog.
constexpr FrameInsets INSETS_INNER = {9, 10, 9, 3};
constexpr FrameInsets INSETS_OUTER = {5, 6, 5, 7};
// The insets, the title hit area and the title text all use this height, so a change here moves
// the three together.
constexpr float       TITLE_HEIGHT = 20;
constexpr float       CLOSE_SIZE = 16;
constexpr float       UNTITLED_CLOSE_TOP = 16;
// The resize grip at the lower right.
constexpr float GRIP_WIDTH = 28;
constexpr float GRIP_HEIGHT = 24;

// Background art and the title bar's art by title kind.
constexpr uint32_t ART_BACKGROUND_TITLED = 134731;
constexpr uint32_t ART_BACKGROUND = 134710;
constexpr uint32_t ART_TITLE_HIGHLIGHTED = 158484;
constexpr uint32_t ART_TITLE_BOTH = 134711;
constexpr uint32_t ART_TITLE_B = 293021;
constexpr uint32_t ART_TITLE_A = 293020;
constexpr uint32_t ART_TITLE_NONE = 134712;
constexpr Coord2u  ART_DIMS = {128, 32};
// Taller than TITLE_HEIGHT: the bar's art reaches 12 units below the 20-unit strip that counts as
// title for hits and text.
constexpr float    TITLE_ART_HEIGHT = 32;
// The title bar of a tinted dialog lets what is behind show through.
constexpr uint32_t TITLE_TINT = 0x80FFFFFF;

// The close box's images, by state: normal, hovered, pressed.
constexpr uint32_t ART_CLOSE_BOX = 134733;
constexpr Coord2u  ART_CLOSE_BOX_DIMS = {64, 16};
constexpr Coord2u  CLOSE_IMAGE_DIMS = {16, 16};
// The 64 by 16 art has room for four 16 by 16 images; three are taken from it, and the
// CLOSE_IMAGE_* values below index them.
constexpr uint32_t CLOSE_IMAGES = 3;
constexpr uint32_t CLOSE_IMAGE_NORMAL = 0, CLOSE_IMAGE_HOVER = 1, CLOSE_IMAGE_PRESSED = 2;
constexpr uint32_t CLOSE_LIST_TEX_OP = 7, CLOSE_LIST_FLAGS = 26;

// The title text: in from the left, clear of the close box at the right.
constexpr float    TITLE_TEXT_LEFT = 16;
constexpr float    TITLE_TEXT_RIGHT = 16;
// On a titled dialog the close box starts 8 + 16 = 24 units in from the right edge, so 28 leaves a
// gap of 4 after the text.
constexpr float    TITLE_TEXT_RIGHT_CLOSE = 28;
constexpr uint32_t TITLE_TEXT_COLOR = 0xFFDCDCDC;

// Each _BIT constant must stay 1 shifted by its layer number: the bits test and clear layers,
// while the numbers say where content is added. Layer 2 gives bit 4, layer 3 gives bit 8.
constexpr uint32_t LAYER_BACKGROUND_BIT = 1;
constexpr unsigned LAYER_BACKGROUND = 0;
constexpr uint32_t LAYER_CLOSE_BOX_BIT = 4;
constexpr unsigned LAYER_CLOSE_BOX = 2;
constexpr uint32_t LAYER_TITLE_BIT = 8;
constexpr unsigned LAYER_TITLE = 3;

// A title kind implies a title strip, so 0x08 becomes 0x48. Code that reads the style through
// Style() can then test UI_DLG_STYLE_TITLED alone.
uint32_t Normalise(uint32_t style) {
    if (style & (UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B))
        style |= UI_DLG_STYLE_TITLED;
    return style;
}

// The title strip adds to the top inset, but the untitled close box replaces it: the top is then
// 16 whether or not the outer border was added. A titled dialog ignores the close box here,
// because the box fits inside the strip.
FrameInsets Insets(uint32_t style) {
    FrameInsets r = INSETS_INNER;
    if (!(style & UI_DLG_STYLE_NO_BORDER)) {
        r.left += INSETS_OUTER.left;
        r.bottom += INSETS_OUTER.bottom;
        r.right += INSETS_OUTER.right;
        r.top += INSETS_OUTER.top;
    }
    if (style & UI_DLG_STYLE_TITLED)
        r.top += TITLE_HEIGHT;
    else if (style & UI_DLG_STYLE_CLOSE)
        r.top = UNTITLED_CLOSE_TOP;
    return r;
}

// The close box's rectangle at the top right of a frame of the size (y up).
FrameRectF CloseBoxRect(bool titled, float x0, float y0, Vec2 size) {
    // For a titled 300 by 200 frame at the origin, right is 292 and top is 198, so the box spans x
    // 276 to 292 and y 182 to 198.
    const float right = x0 + size.x + (titled ? -8.0f : -10.0f);
    const float top = y0 + size.y + (titled ? -2.0f : 2.0f);
    return FrameRectF{right - CLOSE_SIZE, top - CLOSE_SIZE, right, top};
}

// The hit code of a point relative to the frame (y up), or FRAME_NC_NONE.
int32_t HitTest(uint32_t style, Vec2 p, Vec2 size) {
    // The grip exists only for dialogs with a title kind, and the kind decides which edges it
    // drags: A the right, B the bottom, both the corner. On a 300 by 200 frame it covers x 272 up
    // to 300 and y 0 up to 24, upper ends excluded.
    const uint32_t kinds = style & (UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B);
    if (kinds && p.x >= size.x - GRIP_WIDTH && p.x < size.x && p.y >= 0 && p.y < GRIP_HEIGHT)
        return kinds == UI_DLG_STYLE_TITLE_A ? FRAME_NC_RIGHT
               : kinds == UI_DLG_STYLE_TITLE_B ? FRAME_NC_BOTTOM
                                               : FRAME_NC_BOTTOM_RIGHT;
    const bool titled = (style & UI_DLG_STYLE_TITLED) != 0;
    // Tested before the title strip, because a titled dialog's close box lies inside that strip
    // and would otherwise be reported as title.
    if (style & UI_DLG_STYLE_CLOSE) {
        const FrameRectF box = CloseBoxRect(titled, 0, 0, size);
        if (p.x >= box.x0 && p.x < box.x1 && p.y >= box.y0 && p.y < box.y1)
            return FRAME_NC_CLOSE;
    }
    if (titled && p.x >= 0 && p.x < size.x && p.y >= size.y - TITLE_HEIGHT && p.y < size.y)
        return FRAME_NC_TITLE;
    return FRAME_NC_NONE;
}

// The highlight wins over the title kind, and only its top byte counts: 0x01000000 selects the
// highlighted art, 0x00FFFFFF does not.
uint32_t TitleArt(uint32_t style, uint32_t highlight) {
    if (highlight >> 24)
        return ART_TITLE_HIGHLIGHTED;
    const uint32_t kinds = style & (UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B);
    return kinds == (UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B) ? ART_TITLE_BOTH
           : kinds == UI_DLG_STYLE_TITLE_B                        ? ART_TITLE_B
           : kinds == UI_DLG_STYLE_TITLE_A                        ? ART_TITLE_A
                                                                  : ART_TITLE_NONE;
}

void PaintBackground(FrameId id, uint32_t style, uint32_t highlight, const FramePaintParam* p) {
    const FrameRectF& r = p->frame;
    if (!(style & UI_DLG_STYLE_TITLED)) {
        UiArtAddNineGridEven(id, r, ART_BACKGROUND, ART_DIMS, UI_ART_TEX_OP, LAYER_BACKGROUND, nullptr);
        return;
    }
    // The frame is split 32 units below its top: with y from 0 to 200, the body takes 0 to 168 and
    // the bar 168 to 200.
    const FrameRectF body = {r.x0, r.y0, r.x1, r.y1 - TITLE_ART_HEIGHT};
    const FrameRectF bar = {r.x0, r.y1 - TITLE_ART_HEIGHT, r.x1, r.y1};
    UiArtAddNineGridEven(id, body, ART_BACKGROUND_TITLED, ART_DIMS, UI_ART_TEX_OP, LAYER_BACKGROUND, nullptr);
    // Only the bar's model is asked for, since the tint applies to the bar and not to the body.
    // The handle received must be closed here once the colour is set.
    HGrModel title = nullptr;
    UiArtAddNineGridEven(id, bar, TitleArt(style, highlight), ART_DIMS, UI_ART_TEX_OP, LAYER_BACKGROUND, &title);
    if (title) {
        if (style & UI_DLG_STYLE_TINTED)
            GrModelSetColor(title, TITLE_TINT);
        HandleClose(title);
    }
}

// The frame's title, with its hot key when it has one, in the title strip.
void PaintTitle(FrameId id, uint32_t style, const FramePaintParam* p) {
    // An empty title paints nothing, even when the frame has a hot key.
    const wchar_t* title = FrameGetTitleText(id);
    if (!title || !*title)
        return;
    const wchar_t* hotkey = FrameGetHotkeyText(id);
    const wchar_t* text = title;
    wchar_t        withKey[256];
    if (hotkey && *hotkey) {
        // The size is given in characters, not bytes. A title "Map" with hot key "M" becomes "Map
        // [M]".
        StrPrintf(withKey, sizeof(withKey) / sizeof(withKey[0]), L"%s  [%s]", title, hotkey);
        text = withKey;
    }
    const FrameRectF& r = p->frame;
    const float       right = (style & UI_DLG_STYLE_CLOSE) ? TITLE_TEXT_RIGHT_CLOSE : TITLE_TEXT_RIGHT;
    const FrameRectF  strip = {r.x0 + TITLE_TEXT_LEFT, r.y1 - TITLE_HEIGHT, r.x1 - right, r.y1};
    FrameAddText(id, text, FRAME_TEXT_TO_END, strip, FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE,
                 FRAME_TEXT_STYLE_DEFAULT, 0, TITLE_TEXT_COLOR, nullptr, nullptr, LAYER_TITLE);
}

// The skin's style is its class flags.
class DlgSkin : public UiCtlBase {
public:
    // The close box's images are shared by every skinned dialog.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_imgList, "!s_imgList"))
            s_imgList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, CLOSE_LIST_TEX_OP, CLOSE_LIST_FLAGS,
                                                    CLOSE_IMAGE_DIMS, ART_CLOSE_BOX_DIMS,
                                                    UiArtName(ART_CLOSE_BOX).c_str(), CLOSE_IMAGES);
    }
    static void OnClassTerm() {
        if (s_imgList)
            HandleClose(s_imgList);
        // Cleared so that a later OnClassInit finds no list and creates a new one, and so that
        // OnPaint skips the close box meanwhile.
        s_imgList = nullptr;
    }

    void OnCreate(const FrameMsgCreate*) override {
        BindEscape();
        // Brings preference changes to OnUiMsg, which renews the Escape binding made above.
        FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        // The style is checked again here, but the preference is not: it works only by removing
        // the key binding.
        const uint32_t style = Style();
        if (key && key->key == OS_KEY_ESCAPE && (style & UI_DLG_STYLE_CLOSE) && !(style & UI_DLG_STYLE_BACKGROUND)) {
            // Answered first and closed last, so nothing here uses the object after FrameClose.
            Answer(1);
            // A polite close: the window's OnQueryClose may refuse it.
            FrameClose(frameId);
        }
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        const uint32_t style = Style();
        if (!p)
            return;
        // Art needs UI_DLG_STYLE_BACKGROUND, title bar included. A titled dialog without that
        // style still gets its title text, drawn on a separate layer below.
        if ((p->layerFlags & LAYER_BACKGROUND_BIT) && (style & UI_DLG_STYLE_BACKGROUND))
            PaintBackground(frameId, style, m_highlight, p);
        if ((p->layerFlags & LAYER_TITLE_BIT) && (style & UI_DLG_STYLE_TITLED))
            PaintTitle(frameId, style, p);
        if ((p->layerFlags & LAYER_CLOSE_BOX_BIT) && (style & UI_DLG_STYLE_CLOSE) && s_imgList) {
            const FrameRectF& r = p->frame;
            const FrameRectF  box = CloseBoxRect(style & UI_DLG_STYLE_TITLED, r.x0, r.y0, {r.x1 - r.x0, r.y1 - r.y0});
            FrameAddImage(frameId, box, s_imgList, CloseImage(), LAYER_CLOSE_BOX, nullptr);
        }
    }
    // The pointer moved onto or off the close box, or pressed or let go of it.
    void OnNcState(const FrameMsgNcState* state) override {
        if (!state)
            return;
        // Both values are stored before the layer is cleared, as the repaint reads them through
        // CloseImage. Only the close box layer is cleared; background and title stay as they are.
        m_ncClick = state->click;
        m_ncTrack = state->track;
        if (state->changed & (1u << FRAME_NC_CLOSE))
            FrameClearContentLayers(frameId, LAYER_CLOSE_BOX_BIT);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, Insets(Style())); }
    void OnHitTest(const FrameMsgHitTest* t) override {
        if (!t || !t->result)
            return;
        // When no area matches, the result is not written and the message is left unanswered.
        const int32_t code = HitTest(Style(), t->point, t->size);
        if (code != FRAME_NC_NONE) {
            *t->result = code;
            Answer(0);
        }
    }
    // Windows that follow a dialog's place hear of its drags.
    void OnNcTrackEnd() override { AnnounceDrag(); }
    void OnNcHoverEnd() override { AnnounceDrag(); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_DLG_MSG_SET_HIGHLIGHT)
            return 0;
        // The payload is the value itself, not a pointer to it, so a null payload means highlight
        // 0 and turns the highlighted art off.
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        // Any changed bit causes a redraw, though only the top byte affects the art; an equal
        // value costs nothing.
        if (m_highlight != value) {
            m_highlight = value;
            FrameClearContent(frameId);
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The preference changed while the dialog is open: bind or unbind at once.
        const PrefMsg* msg = (const PrefMsg*)payload;
        if (msgId == PREF_MSG_FLAG && msg && msg->pref == UI_DLG_PREF_FLAG_NO_ESCAPE)
            BindEscape();
        return 0;
    }

private:
    // Tracking decides first: with the box pressed and the pointer dragged off it, the normal
    // image shows; moving back on shows the pressed one again.
    uint32_t CloseImage() const {
        if (m_ncTrack != FRAME_NC_CLOSE)
            return CLOSE_IMAGE_NORMAL;
        return m_ncClick == FRAME_NC_CLOSE ? CLOSE_IMAGE_PRESSED : CLOSE_IMAGE_HOVER;
    }
    uint32_t Style() const { return Normalise(ClassFlags()); }
    void     BindEscape() {
        const uint32_t style = Style();
        UiDialogSetEscape(frameId, style & UI_DLG_STYLE_CLOSE, !(style & UI_DLG_STYLE_BACKGROUND));
    }
    // Runs at the end of both tracking and hovering, and sends the frame's id to listeners unless
    // the style asks for silence.
    void AnnounceDrag() {
        if (Style() & UI_DLG_STYLE_NO_DRAG_MSG)
            return;
        const UiMsgFrame msg = {frameId};
        UiMsgBroadcast<UI_MSG_DIALOG_DRAGGED>(&msg);
    }

    uint32_t m_highlight = 0;  // its top byte picks the highlighted title art
    // Both start at FRAME_NC_NONE, so the close box shows its normal image until the first
    // OnNcState.
    int32_t  m_ncClick = FRAME_NC_NONE;
    int32_t  m_ncTrack = FRAME_NC_NONE;

    static HFrameImageList s_imgList;
};

HFrameImageList DlgSkin::s_imgList = nullptr;

}  // namespace

// Sets the binding to match the current state, so it must be called again whenever one of the
// three conditions changes; DlgSkin does so at creation and on a preference change.
void UiDialogSetEscape(FrameId frameId, bool closeBox, bool noBackground) {
    if (closeBox && noBackground && !PrefGetFlag(UI_DLG_PREF_FLAG_NO_ESCAPE))
        FrameRegisterKey(frameId, OS_KEY_ESCAPE, 0);
    else
        FrameUnregisterKey(frameId, OS_KEY_ESCAPE, 0);
}

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DlgSkin>(hdr, payload, reply);
}
