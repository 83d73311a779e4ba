#include "vx/ui/controls/uictltab.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlinput.h"

namespace {

// 32 x 32 nine-grid art of the page area and of the two tab looks.
constexpr uint32_t TAB_PAGE_ART = 134716;
constexpr uint32_t TAB_SELECTED_ART = 134717;
constexpr uint32_t TAB_ART = 134718;
constexpr FrameInsets TAB_PAGE_INSETS = {8, 8, 8, 12};

bool Selected(FrameId button) {
    uint32_t checked = 0;
    FrameSendMsg(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

bool DrawGrid(FrameId f, uint32_t fileId, const FrameElementParam* e) {
    return UiSkinArtAdd(f, UiSkinArt{fileId, Coord2u{32, 32}, Vec2{0, 0}, Vec2{32, 32}, true}, e->rect, e->layer,
                        e->model);
}

}  // namespace

FrameInsets UiCtlTabButtonInsets(bool selected) {
    return selected ? FrameInsets{16, 4, 16, 12} : FrameInsets{16, 2, 16, 14};
}

int32_t UiCtlTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: *((const FrameMsgQueryBase*)payload)->baseProc = CtlPageProc; break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets*)reply = FrameInsets{0, 0, 0, 0}; return 0;
    case CTL_PAGE_MSG_METRICS: {
        // The stock spacing stays; only the looks are the interface's.
        const int32_t result = FrameDefProc(hdr, payload, reply);
        CtlPageMetrics* m = (CtlPageMetrics*)reply;
        if (m) {
            m->pageClass = UiCtlTabPageProc;
            m->buttonClass = UiCtlTabButtonProc;
        }
        return result;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlTabPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e->kind == FRAME_ELEMENT_BACKGROUND)
            return DrawGrid(hdr->frameId, TAB_PAGE_ART, e) ? 1 : 0;
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets*)reply = TAB_PAGE_INSETS; return 0;
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlTabButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId f = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e->kind == FRAME_ELEMENT_BACKGROUND)
            return DrawGrid(f, Selected(f) ? TAB_SELECTED_ART : TAB_ART, e) ? 1 : 0;
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets*)reply = UiCtlTabButtonInsets(Selected(f)); return 0;
    case FRAME_MSG_ENABLE: FrameClearContent(f); break;
    case CTL_BTN_MSG_SET_CHECKED: {
        // Selecting changes the insets and the art.
        const int32_t result = FrameDefProc(hdr, payload, reply);
        if (FrameIsValid(f)) {
            FrameInvalidateSize(f);
            FrameClearContent(f);
        }
        return result;
    }
    case CTL_BTN_MSG_DRAW_LABEL: {
        const CtlBtnLabel* label = (const CtlBtnLabel*)payload;
        if (!label || !label->text)
            return 0;
        const uint32_t color = FrameIsEnabledInTree(f) ? 0xFFFFFFFF : UI_TEXT_COLOR_DISABLED;
        FrameAddText(f, label->text, label->count, label->rect, label->alignment, FRAME_TEXT_STYLE_DEFAULT,
                     label->format, color, label->params, label->models, FRAME_LAYER_TEXT);
        return 0;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}
