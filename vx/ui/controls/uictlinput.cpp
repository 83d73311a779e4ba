/*
 * Draws the engine's scroll bar, slider and drop list from archive art and supplies the sizes and
 * procedures these controls ask for. Each skin is a UiCtlBase class that UiCtlInstanceProc sets on
 * top of a base procedure. To draw, a skin gathers the state (pressed, enabled, open), passes it
 * to a lookup function that touches no frame, and hands the resulting UiSkinArt to UiSkinArtAdd.
 * Scroll bar and slider elements without art stay unanswered and so fall to the base. Skins also
 * stack: the spin control builds on the scroll-bar skin, and the view names that skin for its
 * bars.
 */
#include "vx/ui/controls/uictlinput.h"

#include "base/rtl/file.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t ART_TEX_OP = 7;

// Scroll bar: arrows of 16 x 16 in a 64 x 16 strip (second arrow, first
// arrow, then both pressed); track and thumb 16 x 16.  Index 1 is the
// second look.
constexpr uint32_t SCROLL_ARROWS[2] = {134723, 134724};
constexpr uint32_t SCROLL_TRACK[2] = {134725, 134726};
constexpr uint32_t SCROLL_THUMB[2] = {134727, 134728};
constexpr float    SCROLL_UNIT = 16;

// Slider: a 32 x 16 track and a 32 x 32 thumb.
constexpr uint32_t SLIDER_TRACK = 205451;
constexpr uint32_t SLIDER_TRACK_DISABLED = 134730;
constexpr uint32_t SLIDER_THUMB = 205452;
constexpr uint32_t SLIDER_THUMB_DISABLED = 134725;

// Drop list: 128 x 32 frames and a glow (its pop-up is the pop-up list frame).
constexpr uint32_t DROP_OPEN = 134715;
constexpr uint32_t DROP_ENABLED = 134713;
constexpr uint32_t DROP_DISABLED = 300838;
constexpr uint32_t DROP_GLOW = 134700;
constexpr uint32_t DROP_GLOW_TEX_OP = 14;
constexpr uint32_t DROP_GLOW_STAGE_FLAGS = 0x100000;
constexpr float    DROP_GLOW_INSET = 3;
constexpr FrameInsets DROP_INSETS = {14, 9, 36, 11};
constexpr uint32_t DROP_TEXT_LAYER = 6;
constexpr uint32_t DROP_TEXT_ALIGN_ADD = 4;
constexpr uint32_t DROP_TEXT_FLAGS_ADD = 0x10;

// Art whose source region is the entire image, so the size is given once and the region cannot
// drift from it.
UiSkinArt Whole(uint32_t fileId, uint32_t w, uint32_t h, bool nineGrid) {
    return UiSkinArt{fileId, Coord2u{w, h}, Vec2{0, 0}, Vec2{(float)w, (float)h}, nineGrid};
}

}  // namespace

const FrameElementParam* UiSkinBackground(const void* payload) {
    const FrameElementParam* e = (const FrameElementParam*)payload;
    // A missing payload and another element both give null, so callers need a single test.
    return e && e->kind == FRAME_ELEMENT_BACKGROUND ? e : nullptr;
}

bool UiSkinArtAdd(FrameId frameId, const UiSkinArt& art, const FrameRectF& rect, unsigned layer, HGrModel* out) {
    // The lookup functions return an empty UiSkinArt for elements they do not know; its file id of
    // 0 ends here, and false tells the caller not to answer.
    if (!art.fileId)
        return false;
    // The nine-grid is cut from the whole image by dims and ignores srcPos and srcSize; only the
    // plain region uses them.
    if (art.nineGrid)
        UiArtAddNineGridEven(frameId, rect, art.fileId, art.dims, ART_TEX_OP, layer, out);
    else
        UiArtAddRegion(frameId, rect, art.fileId, art.dims, art.srcPos, art.srcSize, ART_TEX_OP, 0, layer, out);
    return true;
}

UiSkinArt UiCtlScrollSkinArt(uint32_t styles, uint32_t element, int32_t pressed) {
    // The style picks the art set only; picture sizes and strip positions are the same for both.
    const unsigned look = (styles & CTL_SCROLL_STYLE_HORZ) ? 1 : 0;
    switch (element) {
    case CTL_SCROLL_DRAW_MAX_BUTTON:
    case CTL_SCROLL_DRAW_MIN_BUTTON: {
        const bool first = element == CTL_SCROLL_DRAW_MAX_BUTTON;
        const bool down = pressed == (first ? CTL_SCROLL_ELEMENT_MAX_BUTTON : CTL_SCROLL_ELEMENT_MIN_BUTTON);
        // Adding 1 picks the arrow and adding 2 its pressed picture. The max button pressed gives
        // 1 + 2 = 3, so the region starts at x = 3 * 16 = 48; the min button released gives 0 and
        // starts at x = 0.
        const unsigned image = (first ? 1 : 0) + (down ? 2 : 0);
        return UiSkinArt{SCROLL_ARROWS[look], Coord2u{64, 16}, Vec2{image * SCROLL_UNIT, 0},
                         Vec2{SCROLL_UNIT, SCROLL_UNIT}, false};
    }
    case CTL_SCROLL_DRAW_TRACK: return Whole(SCROLL_TRACK[look], 16, 16, false);
    // As a nine-grid the thumb keeps the shape of its corners while the middle takes up the
    // length.
    case CTL_SCROLL_DRAW_THUMB: return Whole(SCROLL_THUMB[look], 16, 16, true);
    default: return UiSkinArt{};
    }
}

UiSkinArt UiCtlSliderSkinArt(uint32_t element, bool enabled) {
    switch (element) {
    case CTL_SLIDER_ELEMENT_TRACK: return Whole(enabled ? SLIDER_TRACK : SLIDER_TRACK_DISABLED, 32, 16, true);
    case CTL_SLIDER_ELEMENT_THUMB: return Whole(enabled ? SLIDER_THUMB : SLIDER_THUMB_DISABLED, 32, 32, false);
    default: return UiSkinArt{};
    }
}

UiSkinArt UiCtlDropListSkinArt(bool open, bool enabled) {
    // Open wins over disabled: the enabled state matters only for a closed list.
    const uint32_t fileId = open ? DROP_OPEN : enabled ? DROP_ENABLED : DROP_DISABLED;
    return Whole(fileId, 128, 32, true);
}

namespace {

// The drop list: its frame by state with the hover glow, its text in the
// interface's colours, and its pop-up.
class DropListSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = UiSkinBackground(payload);
        if (!e)
            return;
        const FrameId f = frameId;
        // The frame goes on layer 0 into the element's model, while the glow below goes on the
        // element's own layer without a model.
        UiSkinArtAdd(f, UiCtlDropListSkinArt(CtlDropListIsOpen(f), FrameIsEnabledInTree(f) != 0), e->rect, 0,
                     e->model);
        if (FrameIsMouseOver(f)) {
            // The glow lies 3 inside the frame on each side: over an element of 100 x 30 it covers
            // 94 x 24.
            const FrameRectF r = {e->rect.x0 + DROP_GLOW_INSET, e->rect.y0 + DROP_GLOW_INSET,
                                  e->rect.x1 - DROP_GLOW_INSET, e->rect.y1 - DROP_GLOW_INSET};
            UiArtAdd(f, r, DROP_GLOW, Coord2u{32, 32}, DROP_GLOW_TEX_OP, DROP_GLOW_STAGE_FLAGS, e->layer, nullptr);
        }
        // Takes the place of the base's own background, with or without the glow.
        Answer(1);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, DROP_INSETS); }
    // The frame art and the text colour depend on the enabled state, and the glow on the mouse, so
    // both changes drop what was drawn for the old state.
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    void OnHover(const void*) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId f = frameId;
        if (msgId == CTL_DROPLIST_MSG_POPUP_QUERY) {
            *answered = true;
            // Naming the skinned procedure here is what gives the list its matching pop-up. The
            // query counts as answered even without a reply to fill.
            if (reply)
                *(CtlDropListPopup*)reply = CtlDropListPopup{UiCtlDropListPopupProc, 4, -4, 5, -5};
        } else if (msgId == CTL_DROPLIST_MSG_DRAW_TEXT && payload) {
            *answered = true;
            const FrameTextBlock* t = (const FrameTextBlock*)payload;
            // Enabled text is full white here, not UI_TEXT_COLOR_NORMAL, so a change to that
            // constant does not reach the drop list.
            const uint32_t color = FrameIsEnabledInTree(f) ? 0xFFFFFFFF : UI_TEXT_COLOR_DISABLED;
            // The block's own alignment and flags are kept and only added to; the layer is fixed.
            FrameAddText(f, t->text, t->count, t->rect, t->alignment | DROP_TEXT_ALIGN_ADD, FRAME_TEXT_STYLE_DEFAULT,
                         t->flags | DROP_TEXT_FLAGS_ADD, color, t->params, t->models, DROP_TEXT_LAYER);
        }
        return 0;
    }
};

// A skin whose elements are drawn from art where it has art for them.
class ArtSkin : public UiCtlBase {
protected:
    // The element drawn from art, else the base's.
    void DrawElement(const FrameElementParam* e, const UiSkinArt& art) {
        // Answered only when art was added; an unanswered element is drawn by the base.
        if (UiSkinArtAdd(frameId, art, e->rect, e->layer, e->model))
            Answer(1);
    }
};

// The scroll bar's elements from art, its pressed arrow drawn pressed.
class ScrollSkin : public ArtSkin {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (!e)
            return;
        // Only the arrows have a pressed picture, so the control is asked for its pressed element
        // just for them. The starting value also stands when the question brings no answer, and
        // the arrow is then drawn released.
        int32_t pressed = CTL_SCROLL_ELEMENT_NONE;
        if (e->kind == CTL_SCROLL_DRAW_MAX_BUTTON || e->kind == CTL_SCROLL_DRAW_MIN_BUTTON)
            FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &pressed);
        DrawElement(e, UiCtlScrollSkinArt(Styles(), e->kind, pressed));
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != CTL_SCROLL_MSG_METRICS || !payload)
            return 0;
        // The payload is const by signature but is the record to fill in. Both sizes are 16, the
        // size of one arrow picture in the strip.
        CtlScrollMetrics* m = (CtlScrollMetrics*)payload;
        m->thickness = SCROLL_UNIT;
        m->buttonLength = SCROLL_UNIT;
        *answered = true;
        return 1;
    }
};

// The scroll bar's arrows alone.
class SpinSkin : public UiCtlBase {
public:
    // Nothing is drawn in this class: the arrows come from the scroll-bar skin, which is its base,
    // and the style bit leaves out the rest.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= CTL_SCROLL_STYLE_BUTTONS_ONLY; }
};

// The slider's art depends on the element and the enabled state alone, so OnEnable is the one
// change that has to clear the drawn content.
class SliderSkin : public ArtSkin {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e)
            DrawElement(e, UiCtlSliderSkinArt(e->kind, FrameIsEnabledInTree(frameId) != 0));
    }
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != CTL_SLIDER_MSG_METRICS || !payload)
            return 0;
        *(CtlSliderMetrics*)payload = CtlSliderMetrics{16, 32, 32};
        *answered = true;
        return 1;
    }
};

// Its bars wear the scroll-bar skin.
class ViewSkin : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        // The reply is a slot for the procedure the view creates its bars with. Without a slot the
        // message stays unanswered.
        if (msgId != CTL_VIEW_MSG_BAR_CLASS || !reply)
            return 0;
        *(FrameProc*)reply = UiCtlScrollSkinProc;
        *answered = true;
        return 1;
    }
};

}  // namespace

int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DropListSkin, CtlDropListProc>(hdr, payload, reply);
}


int32_t UiCtlScrollSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ScrollSkin, CtlScrollProc>(hdr, payload, reply);
}

int32_t UiCtlSpinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The base is the skin and not CtlScrollProc, so drawing and metrics pass through ScrollSkin
    // on their way to the engine's control.
    return UiCtlInstanceProc<SpinSkin, UiCtlScrollSkinProc>(hdr, payload, reply);
}

int32_t UiCtlSliderSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SliderSkin, CtlSliderProc>(hdr, payload, reply);
}

int32_t UiCtlViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ViewSkin, CtlViewProc>(hdr, payload, reply);
}
