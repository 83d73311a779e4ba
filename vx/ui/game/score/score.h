// The score windows of a competitive match: the score chart (the floating
// dialog "ScoreChart": a drop list of the plotted value, the history graph
// and its time scroll bar), the score summary across the top of the game
// view (the view's child 100) and the score boxes, which a panel of the
// mission status window arranges.  They only show what the character
// client's score history and the mission client's counters hold.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- The history graph ----------------------------------------------------------

// Create parameter: the score column plotted (0 to CHAR_SCORE_COLUMNS - 1).
int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Control messages of the graph.
enum : uint32_t {
    SCORE_HISTORY_MSG_SERIES_VISIBLE = FRAME_MSG_EX,  // const ScoreSeriesVisible*
    SCORE_HISTORY_MSG_SET_COLUMN,                     // the column
    SCORE_HISTORY_MSG_SCROLL,                         // the left edge of the view, graph units
    SCORE_HISTORY_MSG_INSPECT,                        // reply: ScoreHistoryInfo* (diagnostics)
};
struct ScoreSeriesVisible {
    uint32_t series;  // index into the graph's series
    uint32_t visible;
};
// The graph's notification: its extent (data) changed.
constexpr uint32_t SCORE_HISTORY_NOTIFY_EXTENT = 6;

struct ScoreHistoryInfo {
    uint32_t seriesCount;
    uint32_t series[8];        // the first team numbers
    uint32_t visible[8];
    uint32_t scroll;
    uint32_t column;
    uint32_t dirty;
    uint32_t labelsBuilt;      // distinct label models built so far
    uint32_t labelsInView;
    uint32_t firstLabelSeconds;
    uint32_t renderCount;      // models handed to the device at the last draw
};

// The graph's units: 32 units are 30 seconds; samples lie 2 seconds apart.
constexpr float SCORE_HISTORY_SAMPLE_STEP = 32.0f / 15.0f;
constexpr float SCORE_HISTORY_AXIS = 12;        // the time axis strip under the values
constexpr float SCORE_HISTORY_HALF_WIDTH = 1.5f;  // half the line's thickness

// One vertex of a series band: position and a texture coordinate.
struct ScoreBandVertex {
    float x, y, z;
    float u, v;
};
// The budgets of a series of `samples` values seen from sample index
// `first` in a view `width` units wide: 3m - 2 vertices for the m samples
// drawn (m at most floor(width), and small enough for 16-bit indices),
// 3 x that - 6 indices; both 0 when fewer than two samples are in view.
void ScoreBandBudget(uint32_t samples, uint32_t first, float width, uint32_t* vertices, uint32_t* indices);
// Writes the band of samples[first ...] at x = scroll, y on the value axis
// of height h, exactly the budgeted counts (a degenerate joint vertex where
// no closing is needed).  Sample values above 255 count as 255.
void ScoreBandBuild(const uint32_t* samples, uint32_t count, uint32_t scroll, float width, float height,
                    ScoreBandVertex* vertices, uint16_t* indices);
// The label of a time in seconds: "mm:ss", from an hour "h:mm:ss".
void ScoreHistoryLabel(uint32_t seconds, wchar_t out[16]);

// ---- The chart ------------------------------------------------------------------

// The floating dialog "ScoreChart" (the game view's row GMVIEW_DLG_SCORE_CHART).
int32_t ScoreChartProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_DROPLIST = 1,
    SCORE_CHART_CHILD_SCROLL = 2,
};
constexpr int32_t SCORE_CHART_LINE = 32, SCORE_CHART_PAGE = 128;
// The column the chart plots, kept for the program's run.
uint32_t ScoreChartGetColumn();
void     ScoreChartResetForTest();

// ---- The summary ----------------------------------------------------------------

// Create parameter and control message 70: a const UiMsgScoreSummary*.
int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t SCORE_SUMMARY_MSG_SET = FRAME_MSG_EX;
enum : int32_t {
    SCORE_SUMMARY_CHILD_LEFT = 0,
    SCORE_SUMMARY_CHILD_RIGHT = 1,
    SCORE_SUMMARY_CHILD_LEFT_EFFECT = 2,
    SCORE_SUMMARY_CHILD_RIGHT_EFFECT = 3,
    SCORE_SUMMARY_CHILD_CENTRE = 4,
};
constexpr float SCORE_SUMMARY_EFFECT_INSET = 12, SCORE_SUMMARY_EFFECT_MIN = 24;

// ---- The boxes ------------------------------------------------------------------

// The panel the mission status window holds as its child 0: it follows
// UI_MSG_COUNTER_SET and UI_MSG_COUNTER_REMOVED and keeps box n as its
// child n.
int32_t ScoreBoxPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// One box; create parameter and control message 70: a const UiMsgCounterSet*.
int32_t ScoreBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t SCORE_BOX_MSG_SET = FRAME_MSG_EX;
constexpr uint32_t SCORE_BOXES = 6;
enum : int32_t {
    SCORE_BOX_CHILD_EFFECT = 0,
    SCORE_BOX_CHILD_ICON = 1,
    SCORE_BOX_CHILD_TIMER = 2,
    SCORE_BOX_CHILD_LABEL = 3,
    SCORE_BOX_CHILD_VALUE = 4,
};
constexpr uint32_t SCORE_BOX_FLAG_LABEL_STYLE = 0x1;  // the label in text style 10
constexpr uint32_t SCORE_BOX_FLAG_TIMER = 0x2;
constexpr uint32_t SCORE_BOX_FLAG_TIP = 0x4;          // the tip frame's look
constexpr uint32_t SCORE_BOX_ART_ICONS = 332780;      // 512 x 128, 18 cells of 52 x 52
constexpr uint32_t SCORE_BOX_ICONS = 18;
constexpr float    SCORE_BOX_ICON = 52;
constexpr float    SCORE_BOX_TIMER_SECONDS = 0.5f;
// Whether an icon kind shows a picture.
bool ScoreBoxIconShown(uint32_t kind);
// The panel's cells and its measure: horizontal 466 x 208 at most, taller
// than wide 308 x 316.
constexpr float SCORE_PANEL_CELL_W = 150, SCORE_PANEL_CELL_H = 100, SCORE_PANEL_GAP = 8;
