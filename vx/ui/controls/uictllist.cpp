/*
 * Gives the engine's selectable text, key list, pop-up lists and auto-complete edit the
 * interface's look. Each skin answers the messages in which its control asks for drawing, insets,
 * metrics or classes, and leaves the others to the base. The colours and the highlight rectangle
 * come from free functions that work from their arguments alone. One pop-up skin serves two
 * procedures with different bases, and the auto-complete edit joins the parts by naming the entry
 * and the pop-up list procedures as its own.
 */
#include "vx/ui/controls/uictllist.h"

#include "engine/controls/ctleditac.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t POPUP_ART = 134714;  // 32 x 32 nine-grid
constexpr FrameInsets POPUP_INSETS = {4, 4, 4, 2};
constexpr FrameInsets ENTRY_INSETS = {1, 0, 1, 2};
constexpr uint32_t ENTRY_TEXT_FLAGS = 16;
constexpr uint32_t ENTRY_NUMBER_FLAGS = 17;
constexpr uint32_t KEY_LIST_ELEMENT_HIGHLIGHT = 1;  // the list's selected row

bool IsSelected(FrameId f) {
    // Starts at 0, so a frame that does not answer the question counts as not selected.
    uint32_t selected = 0;
    FrameSendMsg(f, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
    return selected != 0;
}

void DrawEntryText(FrameId f, const FrameMsgText* t, uint32_t flags) {
    // The enabled and selected states are asked for at each draw and not kept, so the colour
    // cannot go stale. The caller's flags are added to the text's own.
    FrameAddText(f, t->text, t->count, t->rect, t->alignment, t->style, t->flags | flags,
                 UiCtlListEntryColor(FrameIsEnabledInTree(f) != 0, IsSelected(f)), nullptr, t->models,
                 FRAME_LAYER_TEXT);
}

// A selectable text in the interface's colours with the highlight frame.
class ListEntrySkin : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, ENTRY_INSETS); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId f = frameId;
        // Both messages carry the same kind of payload and differ only in the flags: 16 for text
        // and 17 for a number, which is the same bit plus bit 0.
        if (msgId == CTL_TEXTSEL_MSG_DRAW_TEXT || msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER) {
            if (payload)
                DrawEntryText(f, (const FrameMsgText*)payload,
                              msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? ENTRY_TEXT_FLAGS : ENTRY_NUMBER_FLAGS);
        } else if (msgId == CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT) {
            const FramePaintParam* p = (const FramePaintParam*)payload;
            // Hover and selection are independent, and either is enough for a highlight. With
            // neither, nothing is drawn, yet the message counts as answered and is not left to the
            // base.
            const bool selected = IsSelected(f), hovered = FrameIsMouseOver(f) != 0;
            if (p && (selected || hovered))
                UiArtSetHighlight(f, p->client, 0, hovered, selected, nullptr);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
};

class KeyListSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Only the selected row's highlight is taken over; other elements stay unanswered and go
        // to the base.
        if (!e || e->kind != KEY_LIST_ELEMENT_HIGHLIGHT)
            return;
        // The highlight grows its rectangle by 2 a side itself.
        const FrameRectF r = UiCtlKeyListHighlightRect(e->rect);
        // Taken in by 2 a side to make up for that growth. A row of x 10 to 110 and y 20 to 40
        // widens to x 7 to 115 and y 19 to 41; passed on is x 9 to 113 and y 21 to 39.
        UiArtSetHighlight(frameId, FrameRectF{r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, e->layer, false, true,
                          nullptr);
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == CTL_LIST_MSG_METRICS) {
            // Only the scroll procedure is replaced; the other metrics stay as they came.
            if (reply)
                ((CtlListMetrics*)reply)->scrollProc = UiCtlScrollSkinProc;
        } else if (msgId >= CTL_LIST_MSG_DRAW_TEXT && msgId <= CTL_LIST_MSG_DRAW_TEXT_SELECTED) {
            // The test above relies on the three draw messages having neighbouring ids; the id
            // then picks the colour.
            const FrameTextBlock* b = (const FrameTextBlock*)payload;
            if (b && b->models)
                FrameAddText(frameId, b->text, b->count, b->rect, b->alignment, FRAME_TEXT_STYLE_DEFAULT, b->flags,
                             UiCtlKeyListTextColor(msgId), b->params, b->models, FRAME_LAYER_TEXT);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
};

class PopupListSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        if (const FrameElementParam* e = UiSkinBackground(payload)) {
            UiSkinArtAdd(frameId, UiSkinArt{POPUP_ART, Coord2u{32, 32}, Vec2{0, 0}, Vec2{32, 32}, true}, e->rect,
                         e->layer, e->model);
            Answer(1);
        }
    }
    void OnGetInsets(void* reply) override {
        FrameInsets insets = POPUP_INSETS;
        // Both values are read from the constant, not from the copy, so the second assignment
        // cannot pick up the result of the first.
        if (UiCtlPopupListIsUpsideDown(frameId)) {
            insets.bottom = POPUP_INSETS.top;
            insets.top = POPUP_INSETS.bottom;
        }
        AnswerInsets(reply, insets);
    }
};

// The engine's auto-complete edit wearing the UI edit box class, its pop-up
// list and entries the interface's.
class EditAutoCompleteSkin : public UiCtlBase {
public:
    // The edit box class is added to the same frame, so one frame carries both the auto-complete
    // behaviour and the edit box look.
    void OnCreate(const FrameMsgCreate*) override { FrameAddClass(frameId, UiCtlEditBoxProc, 0); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool*) override {
        if (msgId != CTL_EDITAC_MSG_METRICS)
            return 0;
        // The base fills in its metrics first and the two procedures are then written over them;
        // in the other order the base could overwrite them.
        BaseAnswer();
        if (CtlEditAcMetrics* m = (CtlEditAcMetrics*)reply) {
            m->itemProc = UiCtlListEntryProc;
            m->listProc = UiCtlPopupListProc;
        }
        return 0;
    }
};

}  // namespace

uint32_t UiCtlListEntryColor(bool enabled, bool selected) {
    // Disabled wins over selected, and a selected entry takes the hover colour.
    return !enabled ? UI_TEXT_COLOR_DISABLED : selected ? UI_TEXT_COLOR_HOVER : UI_TEXT_COLOR_NORMAL;
}

int32_t UiCtlListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ListEntrySkin, CtlTextSelectableProc>(hdr, payload, reply);
}

bool UiCtlPopupListIsUpsideDown(FrameId frameId) {
    // Should the layout leave these at zero, the comparison is 0 > 0 and the list counts as opened
    // downwards.
    Vec2 pos = {0, 0}, size = {0, 0}, parentSize = {0, 0};
    // With a parent 30 high, a list 100 high at y = -100 has its centre at -50, below 15, so it
    // opened downwards; at y = 30 the centre is 80 and it opened upwards.
    FrameGetLayoutInfo(frameId, &pos, &size, &parentSize, nullptr);
    // y grows upwards: a centre higher than the parent's opened upwards.
    return pos.y + size.y * 0.5f > parentSize.y * 0.5f;
}

int32_t UiCtlPopupListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The base is the UI view, so this list gets skinned scroll bars from it.
    return UiCtlInstanceProc<PopupListSkin, UiCtlViewProc>(hdr, payload, reply);
}

int32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PopupListSkin, CtlDropListPopupProc>(hdr, payload, reply);
}

int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditAutoCompleteSkin, CtlEditAutoCompleteProc>(hdr, payload, reply);
}

uint32_t UiCtlKeyListTextColor(uint32_t drawMsg) {
    // An id other than disabled or selected gets the normal colour.
    return drawMsg == CTL_LIST_MSG_DRAW_TEXT_DISABLED   ? UI_TEXT_COLOR_DISABLED
           : drawMsg == CTL_LIST_MSG_DRAW_TEXT_SELECTED ? UI_TEXT_COLOR_HOVER
                                                        : UI_TEXT_COLOR_NORMAL;
}

FrameRectF UiCtlKeyListHighlightRect(const FrameRectF& row) {
    return FrameRectF{row.x0 - 3, row.y0 - 1, row.x1 + 5, row.y1 + 1};
}

int32_t UiCtlKeyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<KeyListSkin, CtlListProc>(hdr, payload, reply);
}
