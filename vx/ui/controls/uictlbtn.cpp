/*
 * Draws buttons, title text, a marker and a panel in game art by laying small control classes over
 * base frame procedures. A paint or element message reaches a class, which reads the frame's live
 * state, asks a pure chooser for an art or image number where there is a choice, and draws it. The
 * classes hold no fields, so a state change needs no bookkeeping here. The shared state is the
 * image lists, each made at its class's init and released at its end.
 */
#include "vx/ui/controls/uictlbtn.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Must stay in step with the layer 4 that PaintImageElement passes to FrameDrawElement: bit 4 is
// tested, then layer 4 is drawn.
constexpr uint32_t LAYER_BIT_IMAGE = 1u << 4;  // the engine button's image layer
constexpr uint32_t GLOW_TEX_OP = 14;           // added over the art
constexpr uint32_t GLOW_STAGE_FLAGS = 0x100000;
constexpr uint32_t LABEL_LAYOUT = 0x40;
constexpr uint32_t IMAGE_LIST_TEX_OP = 7, IMAGE_LIST_FLAGS = 18;

HFrameImageList s_btnCheckImageList = nullptr;
HFrameImageList s_captionImageList = nullptr;
HFrameImageList s_toggleImageList = nullptr;
HFrameImageList s_expandImageList = nullptr;

// The art name is a temporary whose text lives until the create call returns. imageDims is one
// image, artDims the whole texture: 21 x 21 images in 128 x 32 fit 6 to a row, using 126 columns.
HFrameImageList ListFromArt(uint32_t fileId, Coord2u imageDims, Coord2u artDims, uint32_t count,
                            uint32_t flags = IMAGE_LIST_FLAGS) {
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, flags, imageDims, artDims,
                                       UiArtName(fileId).c_str(), count);
}

// Takes the handle's address so that it can be cleared: a repeated release then does nothing, and
// the next class init finds the null it asserts.
void ListRelease(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

bool Painting(const void* payload, uint32_t layerBits) {
    return payload && (((const FramePaintParam*)payload)->layerFlags & layerBits);
}

// Validity is tested between the two queries, so an unchecked frame that is no longer valid is not
// asked whether it is pushed.
bool Active(FrameId id) { return CtlBtnIsChecked(id) || (FrameIsValid(id) && CtlBtnIsPushed(id)); }

// Nine-grid art over the frame on the layer, when the paint asks for it.
void PaintGrid(FrameId id, const void* payload, unsigned layer, uint32_t fileId, Coord2u dims) {
    if (Painting(payload, 1u << layer))
        UiArtAddNineGridEven(id, ((const FramePaintParam*)payload)->frame, fileId, dims, UI_ART_TEX_OP, layer,
                             nullptr);
}

// The image of the list over the element's rectangle.
void DrawImage(FrameId id, HFrameImageList list, uint32_t index, const FrameElementParam* e) {
    if (list)
        FrameAddImage(id, e->rect, list, index, e->layer, e->model);
}

// Caption buttons and toggles show their image over the whole button; the
// engine's button asks for it itself where it has a check image.
void PaintImageElement(FrameId id, uint32_t style, const void* payload) {
    // A plain check box or radio gets its image element from the engine's button, so asking here
    // too would draw it twice. With CTL_BTN_STYLE_NO_CHECK_IMAGE, or with neither style, this is
    // false and the request below is needed.
    const bool baseDraws =
        (style & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(style & CTL_BTN_STYLE_NO_CHECK_IMAGE);
    if (!baseDraws && Painting(payload, LAYER_BIT_IMAGE))
        FrameDrawElement(id, 1, 0, ((const FramePaintParam*)payload)->client, 4, nullptr);
}

// The image element over the whole client, whatever square the base chose.
void DrawWholeImage(FrameId id, HFrameImageList list, uint32_t index, const FrameElementParam* e) {
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(id, nullptr, &size, nullptr, nullptr);
    if (list)
        FrameAddImage(id, FrameRectF{0, 0, size.x, size.y}, list, index, e->layer, e->model);
}

// Reads the state first and checks the frame after it, so nothing is drawn for a frame that did
// not outlast the queries. The caller has already tested UI_BTN_STYLE_ART.
void UiBtnBackground(FrameId id, uint32_t classFlags, uint32_t style, const FrameElementParam* e) {
    const bool active = Active(id);
    if (!FrameIsValid(id))
        return;
    const uint32_t art = UiCtlBtnArt(classFlags, style, FrameIsEnabled(id) != 0, active);
    UiArtAddNineGridEven(id, e->rect, art, Coord2u{32, 32}, UI_ART_TEX_OP, e->layer, e->model);
    if (FrameIsMouseOver(id))
        UiArtAdd(id, e->rect, UI_BTN_ART_GLOW, Coord2u{32, 32}, GLOW_TEX_OP, GLOW_STAGE_FLAGS, e->layer, nullptr);
}

void UiBtnLabel(FrameId id, const CtlBtnLabel* label) {
    if (!label || !label->text)
        return;
    // Bit 0 of the label's flags greys the text even while the frame is enabled.
    const uint32_t color = !FrameIsEnabled(id) || (label->flags & 1) ? UI_BTN_LABEL_DISABLED : UI_BTN_LABEL_NORMAL;
    FrameAddText(id, label->text, label->count, label->rect, label->alignment, FRAME_TEXT_STYLE_DEFAULT,
                 label->format | LABEL_LAYOUT, color, label->params, label->models, FRAME_LAYER_TEXT);
}

// The UI button over the engine's button. UI_BTN_STYLE_ART governs background, glow and insets;
// the check image, minimum width and label apply with or without it.
class UiBtn : public UiCtlBase {
public:
    static void OnClassInit() {
        // A list that already exists would be overwritten and its handle lost, so creation depends
        // on the check as well as being reported by it.
        if (ALWAYS_TEXT(!s_btnCheckImageList, "!s_btnCheckImageList"))
            s_btnCheckImageList = ListFromArt(UI_BTN_ART_CHECK, Coord2u{21, 21}, Coord2u{128, 32}, 6);
    }
    static void OnClassTerm() { ListRelease(&s_btnCheckImageList); }

    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        const FrameId id = frameId;
        if (!e)
            return;
        if (e->kind == FRAME_ELEMENT_BACKGROUND) {
            // Without the style nothing is drawn, yet the element is still answered below, which
            // leaves the button without a background.
            if (Styles() & UI_BTN_STYLE_ART)
                UiBtnBackground(id, ClassFlags(), Styles(), e);
            Answer(0);
        } else if (e->kind == 1) {
            const bool checked = CtlBtnIsChecked(id) != 0;
            const bool pressed = FrameIsValid(id) && CtlBtnIsPushed(id);
            if (FrameIsValid(id))
                DrawImage(id, s_btnCheckImageList, UiCtlBtnCheckImage(FrameIsEnabled(id) != 0, pressed, checked), e);
            Answer(0);
        }
    }
    void OnGetInsets(void* reply) override {
        if (!(Styles() & UI_BTN_STYLE_ART))
            return;
        AnswerInsets(reply, UiCtlBtnInsets(ClassFlags(), Active(frameId)));
    }
    // The base must measure first, since its answer is what gets widened. A base width of 80
    // becomes 100 under UI_BTN_CLASS_MIN_100 and 120 under UI_BTN_CLASS_MIN_120, 130 stays, and
    // height is untouched. With both flags, 120 wins.
    void OnMeasure(const FrameMsgMeasure* m) override {
        BaseAnswer();
        if (!m || !m->result)
            return;
        const uint32_t flags = ClassFlags();
        const float least = (flags & UI_BTN_CLASS_MIN_120) ? 120.0f : (flags & UI_BTN_CLASS_MIN_100) ? 100.0f : 0.0f;
        if (m->result->x < least)
            m->result->x = least;
    }
    // Messages other than these two leave *answered alone. A metrics request with no reply buffer
    // still counts as answered.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == CTL_BTN_MSG_DRAW_LABEL) {
            UiBtnLabel(frameId, (const CtlBtnLabel*)payload);
            *answered = true;
        } else if (msgId == CTL_BTN_MSG_CHECK_METRICS) {
            if (reply)
                *(CtlBtnMetrics*)reply = CtlBtnMetrics{18, 18, 4};
            *answered = true;
        }
        return 0;
    }
};

// The box, and the tick over it when ticked, in the square the button
// gives its check image.
void CheckBoxImage(FrameId id, const FrameElementParam* e) {
    const Coord2u dims = {64, 64};
    // Disabled forms lie one box height lower: a disabled, ticked box takes its box from (0, 32)
    // and its tick from (32, 32).
    const float row = FrameIsEnabled(id) ? 0.0f : UI_CHECK_BOX;
    const Vec2 cell = {UI_CHECK_BOX, UI_CHECK_BOX};
    UiArtAddRegion(id, e->rect, UI_CHECK_ART, dims, Vec2{0, row}, cell, UI_ART_TEX_OP, 0, e->layer, nullptr);
    if (CtlBtnIsChecked(id))
        UiArtAddRegion(id, e->rect, UI_CHECK_ART, dims, Vec2{UI_CHECK_BOX, row}, cell, UI_ART_TEX_OP, 0, e->layer,
                       nullptr);
}

// Unlike Active, ignores the ticked state, so a ticked box does not look held down.
bool Pushed(FrameId id) { return FrameIsValid(id) && CtlBtnIsPushed(id); }

// The check box over the UI button. It replaces the background, check image, insets and metrics;
// the label message goes unanswered here, which leaves it to UiBtn. UI_BTN_STYLE_ART is not
// consulted.
class CheckBox : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        const FrameId id = frameId;
        if (!e || !FrameIsValid(id))
            return;
        if (e->kind == FRAME_ELEMENT_BACKGROUND) {
            const uint32_t art = UiCtlCheckBoxBackground(Pushed(id), FrameIsMouseOver(id) != 0);
            if (art)
                UiArtAddNineGridEven(id, e->rect, art, Coord2u{32, 32}, UI_ART_TEX_OP, e->layer, e->model);
            Answer(0);
        } else if (e->kind == 1) {
            CheckBoxImage(id, e);
            Answer(0);
        }
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, UiCtlCheckBoxInsets(Pushed(frameId))); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != CTL_BTN_MSG_CHECK_METRICS)
            return 0;
        if (reply)
            *(CtlBtnMetrics*)reply = CtlBtnMetrics{UI_CHECK_BOX, UI_CHECK_BOX, UI_CHECK_GAP};
        *answered = true;
        return 0;
    }
};

class TitleText : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CtlTextSetColor(id, 0xFFFFFFFF);
        CtlTextSetFormat(id, FRAME_TEXT_SINGLE_LINE);
        if (FrameIsValid(id))
            FrameSetTextStyle(id, UI_TITLE_TEXT_STYLE);
    }
    void OnGetInsets(void* reply) override {
        AnswerInsets(reply, FrameInsets{12, 8, 12, 8});
    }
    void OnPaint(const void* payload) override { PaintGrid(frameId, payload, 2, UI_TITLE_ART, Coord2u{512, 32}); }
};

}  // namespace

uint32_t UiCtlBtnCheckImage(bool enabled, bool pressed, bool checked) {
    // Disabled outranks pressed: a disabled box gives 4 or 5 even while held down.
    if (!enabled)
        return checked ? 4 : 5;
    if (pressed)
        return checked ? 3 : 1;
    return checked ? 2 : 0;
}

// Large art ignores the alternative style, and a disabled small button has the same art with or
// without it. An enabled, active large button gives 134708.
uint32_t UiCtlBtnArt(uint32_t classFlags, uint32_t style, bool enabled, bool active) {
    if (classFlags & UI_BTN_CLASS_LARGE)
        return !enabled ? 134707 : active ? 134708 : 134709;
    if (!enabled)
        return 134703;
    // The constant holds two bits, 0x400000 and 0x4000; either one is enough.
    if (style & UI_BTN_STYLE_ALT_ART)
        return active ? 195338 : 134702;
    return active ? 134704 : 134705;
}

// Active moves the contents without resizing them, because what one side gains the opposite side
// loses. The small button goes from {10, 11, 10, 9} to {11, 10, 9, 10}, one right and one down;
// the large one from {6, 5, 8, 6} to {6, 4, 8, 7}, down only.
FrameInsets UiCtlBtnInsets(uint32_t classFlags, bool active) {
    const bool large = classFlags & UI_BTN_CLASS_LARGE;
    FrameInsets in = large ? FrameInsets{6, 5, 8, 6} : FrameInsets{10, 11, 10, 9};
    if (active) {
        const FrameInsets shift = large ? FrameInsets{0, -1, 0, 1} : FrameInsets{1, -1, -1, 1};
        in = FrameInsets{in.left + shift.left, in.bottom + shift.bottom, in.right + shift.right, in.top + shift.top};
    }
    return in;
}

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiBtn, CtlBtnProc>(hdr, payload, reply);
}

uint32_t UiCtlCheckBoxBackground(bool pushed, bool mouseOver) {
    return pushed ? UI_CHECK_ART_PUSHED : mouseOver ? UI_CHECK_ART_HOVER : 0;
}

// Opposite sides add up to 8 either way, so the client keeps its size while it shifts.
FrameInsets UiCtlCheckBoxInsets(bool pushed) {
    return pushed ? FrameInsets{5, 3, 3, 5} : FrameInsets{4, 4, 4, 4};
}

int32_t UiCtlCheckBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CheckBox, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t UiCtlTitleTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TitleText, CtlTextProc>(hdr, payload, reply);
}

namespace {

// The caption buttons and the toggle: an engine button showing one image
// of its class's list, chosen by state, with no background and no insets.
struct ImageButtonClass {
    // Points at the static handle, not its value, because the list is made after these tables are
    // set up.
    HFrameImageList* list;
    const char*      listName;  // the assertion's text when the list exists already
    uint32_t         art;
    Coord2u          imageDims, artDims;
    uint32_t         count;
    uint32_t         (*image)(FrameId id, uint32_t style);
    bool             measured;  // measures as one image
    uint32_t         listFlags;
    uint32_t         forcedStyle;  // style bits every frame of the class has
};

// The table is a template argument, so each one yields its own class and the static hooks, which
// have no object, can still reach it. Image drawing runs from OnPaint through the element request
// to OnDrawSkin, or starts at the engine's button where that makes the request itself.
template <const ImageButtonClass& C> class ImageButton : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!*C.list, C.listName))
            *C.list = ListFromArt(C.art, C.imageDims, C.artDims, C.count, C.listFlags);
    }
    static void OnClassTerm() { ListRelease(C.list); }
    // Adds the bits while the base is being asked for, so a creator cannot leave them out. A null
    // style pointer is skipped.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= C.forcedStyle;
    }

    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (!e)
            return;
        // Other element kinds are answered with nothing drawn, which is what removes the
        // background.
        if (e->kind == 1) {
            const uint32_t image = C.image(frameId, Styles());
            if (FrameIsValid(frameId))
                DrawWholeImage(frameId, *C.list, image, e);
        }
        Answer(0);
    }
    void OnPaint(const void* payload) override { PaintImageElement(frameId, Styles(), payload); }
    void OnGetInsets(void*) override { Answer(0); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!C.measured)
            return;
        if (m && m->result)
            *m->result = Vec2{(float)C.imageDims.x, (float)C.imageDims.y};
        Answer(0);
    }
};

uint32_t CaptionImage(FrameId id, uint32_t style) { return UiCaptionButtonImage(style, CtlBtnIsPushed(id) != 0); }
uint32_t ToggleImage(FrameId id, uint32_t) {
    const bool lit = FrameIsMouseOver(id) || Active(id);
    return UiToggleButtonImage(FrameIsEnabled(id) != 0, lit);
}

uint32_t ExpandImage(FrameId id, uint32_t) {
    return UiCtlBtnExpandImage(CtlBtnIsChecked(id) != 0, FrameIsMouseOver(id) != 0);
}

constexpr uint32_t EXPAND_LIST_FLAGS = 26;

const ImageButtonClass s_caption = {&s_captionImageList, "!s_captionImageList", UI_CAPTION_ART, {21, 21},
                                    {128, 32}, 6, CaptionImage, false, IMAGE_LIST_FLAGS, 0};
const ImageButtonClass s_toggle = {&s_toggleImageList, "!s_toggleImageList", UI_TOGGLE_ART, {32, 16},
                                   {64, 32}, 3, ToggleImage, true, IMAGE_LIST_FLAGS, 0};
// The forced check box style makes the engine's button ask for the image itself, unless
// CTL_BTN_STYLE_NO_CHECK_IMAGE is set.
const ImageButtonClass s_expand = {&s_expandImageList, "!s_imageList", UI_EXPAND_ART, {16, 16}, {32, 32}, 4,
                                   ExpandImage, true, EXPAND_LIST_FLAGS,
                                   CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS};

}  // namespace

uint32_t UiCaptionButtonImage(uint32_t style, bool pressed) {
    // Restore outranks minimise, and neither bit means exit. An unpressed restore button shows 3 -
    // 1 = 2.
    const uint32_t image = (style & UI_CAPTION_STYLE_RESTORE) ? 3 : (style & UI_CAPTION_STYLE_MINIMIZE) ? 5 : 1;
    return pressed ? image : image - 1;
}

int32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImageButton<s_caption>, CtlBtnProc>(hdr, payload, reply);
}

// A ticked button under the mouse gives 2 + 1 = 3, the last image.
uint32_t UiCtlBtnExpandImage(bool ticked, bool mouseOver) { return (ticked ? 2 : 0) + (mouseOver ? 1 : 0); }

int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImageButton<s_expand>, UiCtlBtnProc>(hdr, payload, reply);
}

uint32_t UiToggleButtonImage(bool enabled, bool lit) { return !enabled ? 2 : lit ? 1 : 0; }

int32_t UiToggleButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ImageButton<s_toggle>, CtlBtnProc>(hdr, payload, reply);
}

namespace {

// Left of the frame, so on an outer layer: those are clipped to the parent,
// the client layers to the frame itself.
class Marker : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        if (!Painting(payload, 1u << 0))
            return;
        const FrameRectF& f = ((const FramePaintParam*)payload)->frame;
        // A 16 x 16 square ending at the frame's left edge and passing y1 by 4: with x0 = 100 and
        // y1 = 50 it runs from (84, 38) to (100, 54).
        UiArtAdd(frameId, FrameRectF{f.x0 - 16, f.y1 - 12, f.x0, f.y1 + 4}, UI_MARKER_ART, Coord2u{16, 16},
                 UI_ART_TEX_OP, 0, 0, nullptr);
    }
};

class BoxFrame : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override {
        AnswerInsets(reply, FrameInsets{8, 14, 16, 10});
    }
    void OnPaint(const void* payload) override { PaintGrid(frameId, payload, 0, UI_PANEL_ART, Coord2u{128, 128}); }
    // No title, border or close areas: the panel is all client.
    void OnHitTest(const FrameMsgHitTest*) override { Answer(0); }
};

}  // namespace

int32_t UiMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Marker>(hdr, payload, reply);
}

int32_t UiBoxFrameClass(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<BoxFrame>(hdr, payload, reply);
}

// The caption is sent to the finished button, so it is set only when creation succeeded; otherwise
// 0 goes back and no text is encoded.
FrameId UiCtlBtnCreate(FrameId parent, uint32_t style, int32_t code, uint32_t captionText) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    if (button)
        CtlBtnSetCodedText(button, TextEncode(captionText));
    return button;
}
