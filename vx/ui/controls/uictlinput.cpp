#include "vx/ui/controls/uictlinput.h"

#include "base/rtl/file.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/uiart.h"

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

// Drop list: 128 x 32 frames, a 32 x 32 pop-up frame and glow.
constexpr uint32_t DROP_OPEN = 134715;
constexpr uint32_t DROP_ENABLED = 134713;
constexpr uint32_t DROP_DISABLED = 300838;
constexpr uint32_t DROP_POPUP = 134714;
constexpr uint32_t DROP_GLOW = 134700;
constexpr uint32_t DROP_GLOW_TEX_OP = 14;
constexpr uint32_t DROP_GLOW_STAGE_FLAGS = 0x100000;
constexpr float    DROP_GLOW_INSET = 3;
constexpr FrameInsets DROP_INSETS = {14, 9, 36, 11};
constexpr FrameInsets DROP_POPUP_INSETS = {4, 4, 4, 2};
constexpr uint32_t DROP_TEXT_LAYER = 6;
constexpr uint32_t DROP_TEXT_ALIGN_ADD = 4;
constexpr uint32_t DROP_TEXT_FLAGS_ADD = 0x10;

UiSkinArt Whole(uint32_t fileId, uint32_t w, uint32_t h, bool nineGrid) {
    return UiSkinArt{fileId, Coord2u{w, h}, Vec2{0, 0}, Vec2{(float)w, (float)h}, nineGrid};
}

int32_t AnswerBase(const void* payload, FrameProc base) {
    *((const FrameMsgQueryBase*)payload)->baseProc = base;
    return 0;
}

// The element drawn from art, else the base's answer.
int32_t DrawElement(const FrameMsgHdr* hdr, const FrameElementParam* e, const UiSkinArt& art, const void* payload,
                    void* reply) {
    if (!UiSkinArtAdd(hdr->frameId, art, e->rect, e->layer, e->model))
        return FrameDefProc(hdr, payload, reply);
    return 1;
}

}  // namespace

bool UiSkinArtAdd(FrameId frameId, const UiSkinArt& art, const FrameRectF& rect, unsigned layer, HGrModel* out) {
    if (!art.fileId)
        return false;
    if (art.nineGrid)
        UiArtAddNineGridEven(frameId, rect, art.fileId, art.dims, ART_TEX_OP, layer, out);
    else
        UiArtAddRegion(frameId, rect, art.fileId, art.dims, art.srcPos, art.srcSize, ART_TEX_OP, 0, layer, out);
    return true;
}

UiSkinArt UiCtlScrollSkinArt(uint32_t styles, uint32_t element, int32_t pressed) {
    const unsigned look = (styles & CTL_SCROLL_STYLE_HORZ) ? 1 : 0;
    switch (element) {
    case CTL_SCROLL_DRAW_MAX_BUTTON:
    case CTL_SCROLL_DRAW_MIN_BUTTON: {
        const bool first = element == CTL_SCROLL_DRAW_MAX_BUTTON;
        const bool down = pressed == (first ? CTL_SCROLL_ELEMENT_MAX_BUTTON : CTL_SCROLL_ELEMENT_MIN_BUTTON);
        const unsigned image = (first ? 1 : 0) + (down ? 2 : 0);
        return UiSkinArt{SCROLL_ARROWS[look], Coord2u{64, 16}, Vec2{image * SCROLL_UNIT, 0},
                         Vec2{SCROLL_UNIT, SCROLL_UNIT}, false};
    }
    case CTL_SCROLL_DRAW_TRACK: return Whole(SCROLL_TRACK[look], 16, 16, false);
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
    const uint32_t fileId = open ? DROP_OPEN : enabled ? DROP_ENABLED : DROP_DISABLED;
    return Whole(fileId, 128, 32, true);
}

int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId f = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: AnswerBase(payload, CtlDropListProc); break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e->kind != FRAME_ELEMENT_BACKGROUND)
            break;
        UiSkinArtAdd(f, UiCtlDropListSkinArt(CtlDropListIsOpen(f), FrameIsEnabledInTree(f) != 0), e->rect, 0,
                     e->model);
        if (FrameIsMouseOver(f)) {
            const FrameRectF r = {e->rect.x0 + DROP_GLOW_INSET, e->rect.y0 + DROP_GLOW_INSET,
                                  e->rect.x1 - DROP_GLOW_INSET, e->rect.y1 - DROP_GLOW_INSET};
            UiArtAdd(f, r, DROP_GLOW, Coord2u{32, 32}, DROP_GLOW_TEX_OP, DROP_GLOW_STAGE_FLAGS, e->layer, nullptr);
        }
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets*)reply = DROP_INSETS;
        return 0;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER: FrameClearContent(f); break;
    case CTL_DROPLIST_MSG_POPUP_QUERY:
        *(CtlDropListPopup*)reply = CtlDropListPopup{UiCtlDropListPopupProc, 4, -4, 5, -5};
        return 0;
    case CTL_DROPLIST_MSG_DRAW_TEXT: {
        const FrameTextBlock* t = (const FrameTextBlock*)payload;
        const uint32_t color = FrameIsEnabledInTree(f) ? 0xFFFFFFFF : UI_TEXT_COLOR_DISABLED;
        FrameAddText(f, t->text, t->count, t->rect, t->alignment | DROP_TEXT_ALIGN_ADD, FRAME_TEXT_STYLE_DEFAULT,
                     t->flags | DROP_TEXT_FLAGS_ADD, color, t->params, t->models, DROP_TEXT_LAYER);
        return 0;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: AnswerBase(payload, CtlDropListPopupProc); break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e->kind != FRAME_ELEMENT_BACKGROUND)
            break;
        UiSkinArtAdd(hdr->frameId, Whole(DROP_POPUP, 32, 32, true), e->rect, e->layer, e->model);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets*)reply = DROP_POPUP_INSETS;
        return 0;
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlScrollSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: AnswerBase(payload, CtlScrollProc); break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        int32_t pressed = CTL_SCROLL_ELEMENT_NONE;
        if (e->kind == CTL_SCROLL_DRAW_MAX_BUTTON || e->kind == CTL_SCROLL_DRAW_MIN_BUTTON)
            FrameSendMsg(hdr->frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &pressed);
        return DrawElement(hdr, e, UiCtlScrollSkinArt(hdr->styles, e->kind, pressed), payload, reply);
    }
    case CTL_SCROLL_MSG_METRICS: {
        CtlScrollMetrics* m = (CtlScrollMetrics*)payload;
        m->thickness = SCROLL_UNIT;
        m->buttonLength = SCROLL_UNIT;
        return 1;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlSpinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
        *q->style |= CTL_SCROLL_STYLE_BUTTONS_ONLY;
        *q->baseProc = UiCtlScrollSkinProc;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlSliderSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: AnswerBase(payload, CtlSliderProc); break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        const bool enabled = FrameIsEnabledInTree(hdr->frameId) != 0;
        return DrawElement(hdr, e, UiCtlSliderSkinArt(e->kind, enabled), payload, reply);
    }
    case FRAME_MSG_ENABLE: FrameClearContent(hdr->frameId); break;
    case CTL_SLIDER_MSG_METRICS: {
        CtlSliderMetrics* m = (CtlSliderMetrics*)payload;
        *m = CtlSliderMetrics{16, 32, 32};
        return 1;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: AnswerBase(payload, CtlViewProc); break;
    case CTL_VIEW_MSG_BAR_CLASS:
        *(FrameProc*)reply = UiCtlScrollSkinProc;
        return 1;
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}
