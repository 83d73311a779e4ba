#include "vx/ui/controls/uictllist.h"

#include "engine/controls/ctleditac.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uiart.h"

namespace {

constexpr uint32_t POPUP_ART = 134714;  // 32 x 32 nine-grid
constexpr FrameInsets POPUP_INSETS = {4, 4, 4, 2};
constexpr FrameInsets ENTRY_INSETS = {1, 0, 1, 2};
constexpr uint32_t ENTRY_TEXT_FLAGS = 16;
constexpr uint32_t ENTRY_NUMBER_FLAGS = 17;

bool IsSelected(FrameId f) {
    uint32_t selected = 0;
    FrameSendMsg(f, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
    return selected != 0;
}

void DrawEntryText(FrameId f, const FrameMsgText* t, uint32_t flags) {
    FrameAddText(f, t->text, t->count, t->rect, t->alignment, t->style, t->flags | flags,
                 UiCtlListEntryColor(FrameIsEnabledInTree(f) != 0, IsSelected(f)), nullptr, t->models,
                 FRAME_LAYER_TEXT);
}

}  // namespace

uint32_t UiCtlListEntryColor(bool enabled, bool selected) {
    return !enabled ? UI_TEXT_COLOR_DISABLED : selected ? UI_TEXT_COLOR_HOVER : UI_TEXT_COLOR_NORMAL;
}

int32_t UiCtlListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId f = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: *((const FrameMsgQueryBase*)payload)->baseProc = CtlTextSelectableProc; break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets*)reply = ENTRY_INSETS; return 0;
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
        if (payload)
            DrawEntryText(f, (const FrameMsgText*)payload, ENTRY_TEXT_FLAGS);
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
        if (payload)
            DrawEntryText(f, (const FrameMsgText*)payload, ENTRY_NUMBER_FLAGS);
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        const bool selected = IsSelected(f), hovered = FrameIsMouseOver(f) != 0;
        if (p && (selected || hovered))
            UiArtSetHighlight(f, p->client, 0, hovered, selected, nullptr);
        return 0;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

bool UiCtlPopupListIsUpsideDown(FrameId frameId) {
    Vec2 pos = {0, 0}, size = {0, 0}, parentSize = {0, 0};
    FrameGetLayoutInfo(frameId, &pos, &size, &parentSize, nullptr);
    // y grows upwards: a centre higher than the parent's opened upwards.
    return pos.y + size.y * 0.5f > parentSize.y * 0.5f;
}

int32_t UiCtlPopupListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: *((const FrameMsgQueryBase*)payload)->baseProc = UiCtlViewProc; break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e->kind != FRAME_ELEMENT_BACKGROUND)
            break;
        UiSkinArtAdd(hdr->frameId, UiSkinArt{POPUP_ART, Coord2u{32, 32}, Vec2{0, 0}, Vec2{32, 32}, true}, e->rect,
                     e->layer, e->model);
        return 1;
    }
    case FRAME_MSG_GET_INSETS: {
        FrameInsets insets = POPUP_INSETS;
        if (UiCtlPopupListIsUpsideDown(hdr->frameId)) {
            insets.bottom = POPUP_INSETS.top;
            insets.top = POPUP_INSETS.bottom;
        }
        *(FrameInsets*)reply = insets;
        return 0;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: *((const FrameMsgQueryBase*)payload)->baseProc = CtlEditAutoCompleteProc; break;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, payload, reply);
        FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
        return result;
    }
    case CTL_EDITAC_MSG_METRICS: {
        const int32_t result = FrameDefProc(hdr, payload, reply);
        if (CtlEditAcMetrics* m = (CtlEditAcMetrics*)reply) {
            m->itemProc = UiCtlListEntryProc;
            m->listProc = UiCtlPopupListProc;
        }
        return result;
    }
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}
