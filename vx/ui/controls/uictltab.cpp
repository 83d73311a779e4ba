/*
 * Dresses the engine's page control in the interface's art. The control's metrics answer names the
 * page and button classes defined here, which is how the pages and tab buttons come to wear these
 * skins. A tab button stores no selected flag: it asks its own frame for the checked state when it
 * draws or reports insets, and drops its size and content once that state has changed.
 */
#include "vx/ui/controls/uictltab.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"

namespace {

// 32 x 32 nine-grid art of the page area and of the two tab looks.
constexpr uint32_t TAB_PAGE_ART = 134716;
constexpr uint32_t TAB_SELECTED_ART = 134717;
constexpr uint32_t TAB_ART = 134718;
constexpr FrameInsets TAB_PAGE_INSETS = {8, 8, 8, 12};

bool Selected(FrameId button) {
    // Starts at 0, so a button that gives no reply counts as not selected.
    uint32_t checked = 0;
    FrameSendMsg(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

bool DrawGrid(FrameId f, uint32_t fileId, const FrameElementParam* e) {
    return UiSkinArtAdd(f, UiSkinArt{fileId, Coord2u{32, 32}, Vec2{0, 0}, Vec2{32, 32}, true}, e->rect, e->layer,
                        e->model);
}

// The page control with the interface's pages and tab buttons; the stock
// spacing stays.
class TabSkin : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool*) override {
        if (msgId != CTL_PAGE_MSG_METRICS)
            return 0;
        BaseAnswer();
        if (CtlPageMetrics* m = (CtlPageMetrics*)reply) {
            // The base fills in the whole structure first; replacing the two classes before that
            // would lose them.
            m->pageClass = UiCtlTabPageProc;
            m->buttonClass = UiCtlTabButtonProc;
        }
        return 0;
    }
};

class TabPageSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        if (const FrameElementParam* e = UiSkinBackground(payload))
            Answer(DrawGrid(frameId, TAB_PAGE_ART, e) ? 1 : 0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, TAB_PAGE_INSETS); }
};

class TabButtonSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        if (const FrameElementParam* e = UiSkinBackground(payload))
            Answer(DrawGrid(frameId, Selected(frameId) ? TAB_SELECTED_ART : TAB_ART, e) ? 1 : 0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, UiCtlTabButtonInsets(Selected(frameId))); }
    // Enabling changes the label's colour but not the insets, so a redraw is enough and the size
    // stays valid.
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId f = frameId;
        if (msgId == CTL_BTN_MSG_SET_CHECKED) {
            // Selecting changes the insets and the art.
            BaseAnswer();
            // The base has stored the new checked state by now, so the insets and art asked for
            // next match it. The copied id is tested because handling the change may have ended
            // the frame.
            if (FrameIsValid(f)) {
                FrameInvalidateSize(f);
                FrameClearContent(f);
            }
        } else if (msgId == CTL_BTN_MSG_DRAW_LABEL) {
            *answered = true;
            const CtlBtnLabel* label = (const CtlBtnLabel*)payload;
            // The message is already marked answered, so a label without text draws nothing at
            // all.
            if (!label || !label->text)
                return 0;
            const uint32_t color = FrameIsEnabledInTree(f) ? 0xFFFFFFFF : UI_TEXT_COLOR_DISABLED;
            FrameAddText(f, label->text, label->count, label->rect, label->alignment, FRAME_TEXT_STYLE_DEFAULT,
                         label->format, color, label->params, label->models, FRAME_LAYER_TEXT);
        }
        return 0;
    }
};

}  // namespace

FrameInsets UiCtlTabButtonInsets(bool selected) {
    // Bottom and top add up to 16 in both cases (4 + 12 and 2 + 14), so selecting a tab keeps the
    // total and moves the label up by 2.
    return selected ? FrameInsets{16, 4, 16, 12} : FrameInsets{16, 2, 16, 14};
}

int32_t UiCtlTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TabSkin, CtlPageProc>(hdr, payload, reply);
}

int32_t UiCtlTabPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TabPageSkin>(hdr, payload, reply);
}

int32_t UiCtlTabButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TabButtonSkin>(hdr, payload, reply);
}
