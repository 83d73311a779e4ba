// The score chart: the floating dialog "ScoreChart".  A drop list chooses
// which of a team's three scores the history graph plots (kept for the
// program's run), and a horizontal scroll bar moves the graph along its time
// axis.  The bar's range follows the graph's extent, and while the view is at
// the end it keeps following the newest slices.
#include "vx/ui/game/score/score.h"

#include "base/rtl/err.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"

#include <limits.h>

namespace scorechart {

constexpr uint32_t SCROLL_STYLE = CTL_SCROLL_STYLE_HORZ;
constexpr uint32_t FIRST_COLUMN = 2;
// The drop list's rows: the column each plots and its text.
struct Row {
    uint32_t column;
    TextId   text;
};
constexpr Row ROWS[] = {{2, 53736}, {0, 53227}, {1, 53228}};
// Room past the extent, so the newest slices are never at the very edge.
constexpr int32_t EXTENT_SLACK = 32;
constexpr int32_t EXTENT_MAX = INT32_MAX / 2;

uint32_t s_lastColumn = FIRST_COLUMN;

class Chart : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameCreate(id, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, s_lastColumn, L"History");
        FrameCreate(id, 0, SCORE_CHART_CHILD_DROPLIST, UiCtlDropListProc, 0, L"ScoreDroplist");
        FrameCreate(id, SCROLL_STYLE, SCORE_CHART_CHILD_SCROLL, UiCtlScrollSkinProc, 0, L"Scrollbar");
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = FrameGetChild(id, SCORE_CHART_CHILD_DROPLIST)) {
            uint32_t selected = 0;
            for (uint32_t row = 0; row < sizeof(ROWS) / sizeof(ROWS[0]); ++row) {
                CtlDropListAddItem(list, TextEncode(ROWS[row].text), ROWS[row].column);
                if (ROWS[row].column == s_lastColumn)
                    selected = row;
            }
            CtlDropListSetSelection(list, selected);
        }
        SetRange(0);
        SetPosition(0);
        FrameApplyForm(id, L"ScoreChart");
    }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != SCORE_HISTORY_MSG_SERIES_VISIBLE)
            return 0;
        *answered = true;
        return FrameSendMsg(FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY), msgId, payload, reply);
    }

private:
    FrameId Bar() const { return FrameGetChild(frameId, SCORE_CHART_CHILD_SCROLL); }
    int32_t Position() const {
        int32_t position = 0;
        if (const FrameId bar = Bar())
            FrameSendMsg(bar, CTL_SCROLL_MSG_GET_POS, nullptr, &position);
        return position;
    }
    int32_t Maximum() const {
        CtlScrollRange range = {0, 0};
        if (const FrameId bar = Bar())
            FrameSendMsg(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
        return range.max;
    }
    void SetRange(int32_t maximum) {
        const CtlScrollRange range = {0, maximum};
        if (const FrameId bar = Bar())
            FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    }
    void SetPosition(int32_t position) {
        if (const FrameId bar = Bar())
            FrameSendMsg(bar, CTL_SCROLL_MSG_SET_POS, (const void*)(intptr_t)position, nullptr);
    }
    // The graph scrolls to where the bar now stands: the bar keeps its
    // position within its range, so the graph never sees one outside it.
    void ScrollTo(int64_t wanted) {
        SetPosition(wanted < 0 ? 0 : wanted > EXTENT_MAX ? EXTENT_MAX : (int32_t)wanted);
        const int32_t position = Position();
        if (const FrameId graph = FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY))
            FrameSendMsg(graph, SCORE_HISTORY_MSG_SCROLL, (const void*)(uintptr_t)(position > 0 ? position : 0),
                         nullptr);
    }
    void FollowExtent(uintptr_t data) {
        const int32_t extent = data < (uintptr_t)EXTENT_MAX ? (int32_t)data : EXTENT_MAX;
        const int32_t maximum = Maximum(), position = Position();
        if (extent + EXTENT_SLACK == maximum)
            return;
        SetRange(extent + EXTENT_SLACK);
        if (position >= maximum - EXTENT_SLACK && extent > position)
            ScrollTo((int64_t)extent + 2 * EXTENT_SLACK);
    }
};

void Chart::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    switch (n->controlId) {
    case SCORE_CHART_CHILD_DROPLIST: {
        if (n->notifyId != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        const FrameId list = n->frameId;
        if (n->notifyData >= CtlDropListGetCount(list))
            return;
        s_lastColumn = CtlDropListGetItemData(list, (uint32_t)n->notifyData);
        ALWAYS_TEXT(s_lastColumn < CHAR_SCORE_COLUMNS, "s_lastScoreType < CHAR_SCORE_TEAM");
        if (const FrameId graph = FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY))
            FrameSendMsg(graph, SCORE_HISTORY_MSG_SET_COLUMN, (const void*)(uintptr_t)s_lastColumn, nullptr);
        break;
    }
    case SCORE_CHART_CHILD_SCROLL: {
        const int64_t position = Position();
        switch (n->notifyId) {
        case CTL_SCROLL_NOTIFY_LINE_MAX: ScrollTo(position + SCORE_CHART_LINE); break;
        case CTL_SCROLL_NOTIFY_LINE_MIN: ScrollTo(position - SCORE_CHART_LINE); break;
        case CTL_SCROLL_NOTIFY_PAGE_MAX: ScrollTo(position + SCORE_CHART_PAGE); break;
        case CTL_SCROLL_NOTIFY_PAGE_MIN: ScrollTo(position - SCORE_CHART_PAGE); break;
        case CTL_SCROLL_NOTIFY_POSITION: ScrollTo((int32_t)n->notifyData); break;
        default: break;
        }
        break;
    }
    case SCORE_CHART_CHILD_HISTORY:
        if (n->notifyId == SCORE_HISTORY_NOTIFY_EXTENT)
            FollowExtent(n->notifyData);
        break;
    default: break;
    }
}

}  // namespace scorechart

uint32_t ScoreChartGetColumn() { return scorechart::s_lastColumn; }
void     ScoreChartResetForTest() { scorechart::s_lastColumn = scorechart::FIRST_COLUMN; }

int32_t ScoreChartProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<scorechart::Chart>(hdr, payload, reply);
}
