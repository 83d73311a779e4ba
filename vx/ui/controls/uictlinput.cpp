#include "vx/ui/controls/uictlinput.h"

#include "base/rtl/file.h"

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
    wchar_t name[3];
    FileIdToPath(art.fileId, name);
    if (art.nineGrid)
        FrameAddArtNineGridEven(frameId, rect, name, art.dims, ART_TEX_OP, 0, layer, out);
    else
        FrameAddArt(frameId, rect, name, art.dims, art.srcPos, art.srcSize, ART_TEX_OP, 0, layer, out);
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
