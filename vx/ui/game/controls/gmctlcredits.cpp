/*
 * Shows the credits in one of two forms, chosen at creation by a style bit. The browsing form sets
 * a drop list of chapters above a scrolling view and refills the list when a chapter is picked.
 * The rolling form scrolls a bare list upwards on the timing broadcast and destroys its own frame
 * once the list has passed the end that layout worked out. A message can show a chapter in either
 * form, because UiCreditsGetList finds the row list behind both.
 */
#include "vx/ui/game/controls/gmctlcredits.h"

#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constcredits.h"
#include "vx/const/constmission.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/credits/crcategory.h"
#include "vx/ui/uictlbase.h"

namespace {

// ---- The credits --------------------------------------------------------------------

constexpr uint32_t VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t CHAPTERS_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t ROLL_LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT;

class Credits : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // A local copy, so that validity can be tested after calls that may destroy the frame
        // without reading this object again.
        const FrameId id = frameId;
        m_browse = Styles() & UI_CREDITS_STYLE_BROWSE;
        if (m_browse) {
            // The chapters along the top, the credits below them.
            using L = Ui::CLayout;
            layout.SetFrame(id);
            layout.BeginColumn(L::H_FILL, L::V_FILL, false);
            layout.AddControl(UI_CREDITS_CHILD_CHAPTERS, L::H_FILL, L::V_TOP, true);
            layout.AddControl(UI_CREDITS_CHILD_LIST, L::H_FILL, L::V_FILL, false);
            layout.End();
            const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
            FrameCreate(id, VIEW_STYLE, UI_CREDITS_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, nullptr);
            if (!FrameIsValid(id))
                return;
            const FrameId chapters =
                FrameCreate(id, CHAPTERS_STYLE, UI_CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, 0, nullptr);
            // Chapters count from 1 and are added in order, so chapter n sits at position n - 1;
            // OnNotify and ShowChapter rely on that.
            for (unsigned chapter = 1; chapter <= UI_CREDITS_CHAPTERS && FrameIsValid(chapters); ++chapter)
                CtlDropListAddItem(chapters, TextEncode(ConstChapterGetName(chapter)), chapter);
            return;
        }
        const FrameId list = FrameCreate(id, ROLL_LIST_STYLE, UI_CREDITS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (list && FrameIsValid(list))
            FrameSetMouseFlags(list, 0, ~0u);
        if (!FrameIsValid(id))
            return;
        FrameSetMouseFlags(id, 0, ~0u);
        // Starts the clock before subscribing, so the first step measures from now and not from 0.
        m_last = TimeGetMs();
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
    }
    void OnTiming(const void*) override {
        if (m_browse || m_ended)
            return;
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5
        // is 10. The cap below keeps a long stall from making the roll jump.
        uint32_t step = now - m_last;
        if (step > UI_CREDITS_MAX_STEP_MS)
            step = UI_CREDITS_MAX_STEP_MS;
        m_last = now;
        m_position += (float)step * UI_CREDITS_ROLL_SPEED / 1000.0f;
        // m_end is 0 until the first layout has measured the list, so the roll cannot end before
        // then.
        if (m_end > 0 && m_position > m_end) {
            m_ended = true;
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
            FrameDestroy(frameId);
            // Nothing may touch the object after its frame is destroyed, so the scroll below is
            // skipped.
            return;
        }
        FrameSetScroll(frameId, Vec2{0, m_position});
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        if (m_browse) {
            AnswerLayout(l);
            return;
        }
        const FrameId id = frameId;
        // The list starts just below the bottom edge and rolls up past the top.
        const FrameId list = FrameGetChild(id, UI_CREDITS_CHILD_LIST);
        if (!list)
            return;
        const Vec2 size = FrameMeasure(list, Vec2{l->width, 0});
        if (!FrameIsValid(id) || !FrameIsValid(list))
            return;
        // With y running up, a bottom at -size.y puts the list's top edge on the frame's bottom
        // edge.
        FrameSetRect(list, Vec2{0, -size.y}, Vec2{l->width, size.y});
        // The distance for the whole list to clear the top: a 600 high frame and a 2400 high list
        // end at 3000.
        m_end = l->height + size.y;
        Answer(0);
    }
    // The rolling form leaves its measure to the classes below.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m_browse)
            AnswerMeasure(m);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && m_browse && n->controlId == UI_CREDITS_CHILD_CHAPTERS && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            ShowChapter((unsigned)n->notifyData + 1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_CREDITS_MSG_SHOW_CHAPTER)
            return 0;
        *answered = true;
        ShowChapter((unsigned)(uintptr_t)payload);
        return 0;
    }

private:
    void ShowChapter(unsigned chapter) {
        // Refuses chapter 0 and numbers past the last before the subtraction below, where 0 would
        // wrap.
        if (!ALWAYS_TEXT(chapter >= 1 && chapter <= UI_CREDITS_CHAPTERS, "chapter >= 1 && chapter <= 5"))
            return;
        const FrameId id = frameId;
        // Brings the drop list into line when the chapter came by message. The rolling form has no
        // such child and goes straight to the list.
        if (const FrameId chapters = FrameGetChild(id, UI_CREDITS_CHILD_CHAPTERS)) {
            CtlDropListSetSelection(chapters, chapter - 1);
            if (!FrameIsValid(id))
                return;
        }
        const FrameId list = UiCreditsGetList(id);
        if (!list)
            return;
        // Emptied first, or the new chapter's rows would follow the old ones.
        CtlFrameListClear(list);
        // The item code is the row's place in the table plus 1: the cursor after it.
        unsigned cursor = 0;
        while (const CreditsRow* row = ConstCreditsEnum(chapter, &cursor)) {
            // Adding a row creates frames, which may end the list, so it is checked on each pass.
            if (!FrameIsValid(list))
                return;
            CtlFrameListAddItem(list, 0, (int32_t)cursor, CreditsCategoryProc, (uintptr_t)row);
        }
    }

    uint32_t m_last = 0;
    float    m_position = 0;
    float    m_end = 0;
    bool     m_browse = false;
    bool     m_ended = false;
};

}  // namespace

int32_t UiCreditsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Credits>(hdr, payload, reply);
}

FrameId UiCreditsGetList(FrameId creditsId) {
    const FrameId child = FrameGetChild(creditsId, UI_CREDITS_CHILD_LIST);
    if (!child)
        return 0;
    // The browsing form's child is a view with the list as its page; in the rolling form the child
    // is the list itself.
    return FrameHasClass(child, UiCtlViewProc) ? CtlViewGetPage(child) : child;
}
