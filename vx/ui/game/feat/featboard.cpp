// The feat board window and its cycle lists.
#include "vx/ui/game/feat/featboard.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/consttitle.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlheading.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace featboard {

constexpr uint32_t DESCRIPTION_STYLE = 0x300, PAGES_STYLE = 0x300, PAGE_STYLE = 0x20000;
constexpr uint32_t HEADING_STYLE = 0x24300, LIST_STYLE = 0x4300;
constexpr TextId   TEXT_CYCLE_HEADING[FEAT_CYCLES] = {32232, 32233, 58891};
constexpr uint32_t FLAGS_ACROSS_TOP = 0x130, FLAGS_FILL = 0x60, FLAGS_LIST = 0x112;

// The views are created with pointers to these records, so they have static storage. The last
// field is the cycle, which CycleList reads as its create parameter.
const CtlViewPageRecord s_cyclePages[FEAT_CYCLES] = {
    {0, FeatCycleListProc, 0}, {0, FeatCycleListProc, 1}, {0, FeatCycleListProc, 2}};

// Keeps just the number of the board shown; the entries stay with the mission client. Open and the
// timer lead to Refresh, which requests a page; the page's arrival comes back as a UI message and
// Show copies it into the cycle's list.
class Board : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameCreate(id, DESCRIPTION_STYLE, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // Three levels are built here: the tab control, a view per cycle, and in each view the
        // page its record names. CycleList walks down the same levels.
        if (const FrameId pages = FrameCreate(id, PAGES_STYLE, FEAT_BOARD_CHILD_PAGES, UiCtlTabProc, 0, nullptr))
            for (uint32_t cycle = 0; cycle < FEAT_CYCLES && FrameIsValid(pages); ++cycle)
                CtlPageAddPage(pages, (uintptr_t)TextEncode(FEAT_CYCLE_TEXT[cycle]), PAGE_STYLE, (int32_t)cycle,
                               UiCtlViewProc, (uintptr_t)&s_cyclePages[cycle]);
        if (!FrameIsValid(id))
            return;
        // Both subscriptions come before Open, whose request is answered through the second
        // message.
        UiMsgSubscribe<UI_MSG_OPEN_FEAT_BOARD>(id);
        UiMsgSubscribe<UI_MSG_FEATURE_EXPIRED>(id);
        // The view makes the window for the board message it then hears no more.
        if (const UiMsgOpenWindow* open = create ? (const UiMsgOpenWindow*)create->createParam : nullptr)
            Open(open->id, open->value[0]);
    }
    // UI_MSG_FEATURE_EXPIRED is handled as the news that a page can be read: its listId is the
    // board and its subId the cycle.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgOpenWindow* open = UiMsgPayload<UI_MSG_OPEN_FEAT_BOARD>(msgId, payload))
            Open(open->id, open->value[0]);
        else if (const UiMsgFeatureExpired* page = UiMsgPayload<UI_MSG_FEATURE_EXPIRED>(msgId, payload))
            Show(page->listId, page->subId);
        return 0;
    }
    // A newly chosen tab asks for its page at once instead of waiting for the timer.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == FEAT_BOARD_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_CHOSEN)
            Refresh();
    }
    void OnTimer(const FrameMsgTimer* t) override {
        if (t && t->code == FEAT_TIMER_REFRESH)
            Refresh();
    }
    void OnDestroy() override { FrameKillTimer(frameId, FEAT_TIMER_REFRESH); }
    // Layout and measuring share Place, so the size asked for comes from the same steps as the
    // placing.
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Place(FrameRectF{0, 0, l->width, l->height}, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        Vec2 size = {0, 0};
        Place(FrameRectF{0, 0, m->width, m->height}, &size);
        *m->result = size;
        Answer(1);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Gives 0 when the tab control, the view or its page is missing, so callers must test the
    // result.
    FrameId CycleList(uint32_t cycle) const {
        const FrameId pages = Child(FEAT_BOARD_CHILD_PAGES);
        const FrameId view = pages ? CtlPageGetPage(pages, (int32_t)cycle) : 0;
        return view ? CtlViewGetPage(view) : 0;
    }
    // With a size it measures and adds up, without one it places. The margins are a copy that
    // shrinks with each step: description, a gap of one line, then the pages in what remains.
    void Place(FrameRectF m, Vec2* size) {
        if (const FrameId text = Child(FEAT_BOARD_CHILD_DESCRIPTION))
            size ? FrameMarginsMeasure(text, FLAGS_ACROSS_TOP, &m, size, nullptr)
                 : FrameMarginsPlace(text, FLAGS_ACROSS_TOP, &m, nullptr);
        const float line = FrameGetLineHeight(frameId);
        size ? FrameMarginsInsetAccum(line, FRAME_MARGINS_TOP, &m, size) : FrameMarginsInset(line, FRAME_MARGINS_TOP, &m);
        if (const FrameId pages = Child(FEAT_BOARD_CHILD_PAGES))
            size ? FrameMarginsMeasure(pages, FLAGS_FILL, &m, size, nullptr)
                 : FrameMarginsPlace(pages, FLAGS_FILL, &m, nullptr);
    }
    // A refused board changes nothing: the earlier board, its lists and its timer stay as they
    // were.
    void Open(AgentId agent, uint32_t board) {
        if (board >= FEAT_BOARDS) {
            LogMsg(LOG_WARNING, "Feat board: board %u refused", board);
            return;
        }
        const FrameId id = frameId;
        // Another board's ranks never show under this one's description
        // while its own pages are on their way.
        if (board != m_board)
            for (uint32_t cycle = 0; cycle < FEAT_CYCLES && FrameIsValid(id); ++cycle)
                if (const FrameId list = CycleList(cycle))
                    FrameSendMsg(list, FEAT_CYCLE_MSG_CLEAR, nullptr, nullptr);
        // Clearing the lists sends messages to other frames, so this one is tested before its
        // members are written.
        if (!FrameIsValid(id))
            return;
        m_board = board;
        // An agent that is 0, not valid or without a name leaves the window title as it is.
        if (agent && AgentIsValid(agent))
            if (const wchar_t* name = CharCliAgentGetName(agent))
                if (name[0])
                    FrameSetTitle(id, name);
        // A board without a row or a text sets an empty description, so that the previous board's
        // does not stay.
        const FeatData* row = ConstFeatGet(board);
        if (const FrameId text = Child(FEAT_BOARD_CHILD_DESCRIPTION))
            CtlTextMlSetCodedText(text, row && row->nameText != CONST_TEXT_NONE ? TextEncode(row->nameText) : L"");
        if (FrameIsValid(id))
            Refresh();
    }
    // Requests the page of the tab in front and starts the wait anew. The old timer is stopped
    // first, so whether a tab, a message or the timer led here, the next refresh comes a full
    // FEAT_REFRESH_SECONDS later.
    void Refresh() {
        const FrameId id = frameId;
        FrameKillTimer(id, FEAT_TIMER_REFRESH);
        // Before a first board is opened there is nothing to ask for, and the timer stays off.
        if (m_board >= FEAT_BOARDS)
            return;
        const FrameId pages = Child(FEAT_BOARD_CHILD_PAGES);
        // The -1 for a missing tab control fails the range test below, so no request is made, yet
        // the timer is still set.
        const int32_t cycle = pages ? CtlPageGetCurrent(pages) : -1;
        if (cycle >= 0 && cycle < (int32_t)FEAT_CYCLES)
            MissionCliFeatRequest(m_board, (uint32_t)cycle);
        if (FrameIsValid(id))
            FrameSetTimer(id, FEAT_TIMER_REFRESH, FEAT_REFRESH_SECONDS);
    }
    // The mission client has the page: its entries replace the list's,
    // holes in the ranks left out.
    void Show(uint32_t board, uint32_t cycle) {
        // An answer for a board the user has since left is dropped. One for a cycle whose tab is
        // not in front is still taken, and fills that tab's list.
        if (board != m_board)
            return;
        if (cycle >= FEAT_CYCLES) {
            LogMsg(LOG_WARNING, "Feat board: cycle %u of board %u refused", cycle, board);
            return;
        }
        const FrameId list = CycleList(cycle);
        if (!ALWAYS_TEXT(list, "cycleListFrame"))
            return;
        // The list must be emptied first, because CycleList skips an entry whose index it already
        // holds and would go on showing the old one.
        FrameSendMsg(list, FEAT_CYCLE_MSG_CLEAR, nullptr, nullptr);
        const uint32_t count = MissionCliFeatGetCount(board, cycle);
        for (uint32_t i = 0; i < count && FrameIsValid(list); ++i)
            if (const MissionFeatEntry* entry = MissionCliFeatGet(board, cycle, i))
                FrameSendMsg(list, FEAT_CYCLE_MSG_ADD, entry, nullptr);
    }

    // FEAT_BOARDS stands for no board yet: Refresh does nothing with it, and the first valid board
    // passed to Open differs from it.
    uint32_t m_board = FEAT_BOARDS;
};

// A heading over a list, which the board fills and empties through two control messages.
class CycleList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // A cycle out of range falls back to the heading of cycle 0.
        const uint32_t cycle = create ? (uint32_t)create->createParam : 0;
        const FrameId  id = frameId;
        FrameCreate(id, HEADING_STYLE, FEAT_CYCLE_CHILD_HEADING, UiCtlHeadingProc,
                    (uintptr_t)TextEncode(TEXT_CYCLE_HEADING[cycle < FEAT_CYCLES ? cycle : 0]), nullptr);
        FrameCreate(id, LIST_STYLE, FEAT_CYCLE_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId list = FrameGetChild(frameId, FEAT_CYCLE_CHILD_LIST);
        if (msgId == FEAT_CYCLE_MSG_ADD) {
            const MissionFeatEntry* entry = (const MissionFeatEntry*)payload;
            // The entry's index is the item's code in the list, so of two entries with index 4 the
            // first stays and the second is ignored.
            if (list && entry && !CtlFrameListGetItemFrameId(list, (int32_t)entry->index)) {
                CtlFrameListAddItem(list, 0, (int32_t)entry->index, FeatEntryProc, (uintptr_t)entry);
                if (FrameIsValid(frameId))
                    FrameSetMouseFlags(frameId, 0, ~0u);
            }
        } else if (msgId == FEAT_CYCLE_MSG_CLEAR) {
            if (list)
                CtlFrameListClear(list);
        } else {
            // Other messages return with answered left untouched; the two known ones set it even
            // when there was nothing to add or clear.
            return 0;
        }
        *answered = true;
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The heading takes its strip off the top of m, and the list is placed in the rest.
        FrameRectF m = {0, 0, l->width, l->height};
        if (const FrameId h = FrameGetChild(frameId, FEAT_CYCLE_CHILD_HEADING))
            FrameMarginsPlace(h, FLAGS_ACROSS_TOP, &m, nullptr);
        if (const FrameId list = FrameGetChild(frameId, FEAT_CYCLE_CHILD_LIST))
            FrameMarginsPlace(list, FLAGS_LIST, &m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 size = {0, 0};
        // Both children add to one size from the same shrinking margins, so the list is measured
        // in the room the heading leaves.
        for (int32_t code : {FEAT_CYCLE_CHILD_HEADING, FEAT_CYCLE_CHILD_LIST})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsMeasure(child, FLAGS_ACROSS_TOP, &m, &size, nullptr);
        *measure->result = size;
        Answer(1);
    }
};

}  // namespace featboard

int32_t FeatBoardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<featboard::Board>(hdr, payload, reply);
}
int32_t FeatCycleListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<featboard::CycleList>(hdr, payload, reply);
}
