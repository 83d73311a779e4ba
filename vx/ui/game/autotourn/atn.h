// Automated tournaments: the floating dialog "AutoTourn" with its two panes
// (the tournament list with the selected tournament's details, and the
// party viewer of one tournament instance), and the context that remembers
// the instance last viewed in each tournament until the district changes.
//
// The windows read the mission client's tournament table (msclicomp.h) by
// id every time they show something and keep only ids: a tournament that
// left the table is shown as none (the list drops it, the viewer goes back
// or closes), never read.  Server numbers are bounded before use: at most
// ATN_INSTANCES_MAX instances are offered, ticket kinds from 32 and
// schedule kinds above 5 show no ticket name and no schedule line.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

template <class T> class TArray;
struct MissionTourn;
struct PrefValueMapping;

// ---- the context ----------------------------------------------------------------

struct AtnContext;
AtnContext* AtnContextCreate();   // checks "!s_context"
void        AtnContextDestroy();  // nothing without a context
void        AtnContextReset();    // every tournament back to its default instance
AtnContext* AtnContextGet();      // checks "s_context"
// The remembered instance of a tournament, 0 none.
uint32_t    AtnContextGetInstance(uint32_t tournId);

// ---- shared rules -----------------------------------------------------------------

constexpr uint32_t ATN_INSTANCES_MAX = 256;  // as many as the mission client keeps rounds for
constexpr float    ATN_REFRESH_SECONDS = 5;
constexpr uint32_t ATN_TICKET_KINDS = 32;
constexpr uint32_t ATN_PERIODS = 6;          // schedule kinds 0 to 5

// 0 in period 1 (parties entered, nothing played), else 1 before any
// progress, 3 once progress reaches its total, else 2.
uint32_t AtnTournState(const MissionTourn& t);
// The preference module's mapping of the party sort ({1, 0}, {0, 1}); none
// for any other value preference.
void AtnPartySortPrefMapping(unsigned pref, const PrefValueMapping** list, unsigned* count);

// ---- the dialog ---------------------------------------------------------------------

enum : int32_t {
    ATN_MAIN_CHILD_VIEWER = 0,
    ATN_MAIN_CHILD_LIST = 1,
};
constexpr uint32_t ATN_MAIN_MSG_SHOW_TOURNAMENT = 70;  // payload: the tournament id (a value)
constexpr uint32_t ATN_TEXT_NO_AGENT_TITLE = 63120;

// Create parameter: a pointer to an agent id (the title is its name), or 0.
int32_t AtnMainProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the tournament list pane -------------------------------------------------------

enum : int32_t {
    ATN_LISTPANE_CHILD_CLOSE = 0,
    ATN_LISTPANE_CHILD_VIEW = 1,
    ATN_LISTPANE_CHILD_CAPTION = 2,
    ATN_LISTPANE_CHILD_LIST = 3,
};
enum : int32_t {
    ATN_TLIST_CHILD_VIEW = 0,
    ATN_TLIST_CHILD_DETAIL = 1,
};
enum : int32_t {
    ATN_TENTRY_CHILD_SELECT = 0,
    ATN_TENTRY_CHILD_TITLE = 1,
    ATN_TENTRY_CHILD_ENTERED = 2,
};
// The detail pane's lines.
enum : int32_t {
    ATN_DETAIL_CHILD_DESCRIPTION = 0,
    ATN_DETAIL_CHILD_EXTRA = 1,
    ATN_DETAIL_CHILD_COST = 2,
    ATN_DETAIL_CHILD_TITLE = 3,
    ATN_DETAIL_CHILD_FORMAT = 4,
    ATN_DETAIL_CHILD_SCHEDULE = 5,
};
constexpr uint32_t ATN_LIST_MSG_REBUILD = 70;       // list pane and tournament list
constexpr uint32_t ATN_LIST_MSG_MARKS = 71;         // the entered marks again
constexpr uint32_t ATN_LIST_MSG_GET_SELECTED = 72;  // reply: uint32_t* the selected tournament, 0 none
constexpr uint32_t ATN_DETAIL_MSG_REFRESH = 70;
constexpr uint32_t ATN_DETAIL_MSG_SET = 71;         // payload: the tournament id (a value), 0 none

// The month texts of a type-1 tournament's description (month 1 to 12;
// anything else the "other" row): parameter 10, the three of text 88057,
// and parameter 12.
struct AtnMonthTexts {
    uint32_t first, inner[3], last;
};
AtnMonthTexts AtnTournMonthTexts(uint32_t month);

int32_t AtnListPaneProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnTournListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnTournEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnTournDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Sorted by start, then id; a tournament no longer in the table is logged
// and ordered by id alone.
int AtnTournListCompare(FrameId a, FrameId b);

// ---- the party viewer ---------------------------------------------------------------

enum : int32_t {
    ATN_VIEWER_CHILD_DETAIL = 0,
    ATN_VIEWER_CHILD_BACK = 1,
    ATN_VIEWER_CHILD_CLOSE = 2,
    ATN_VIEWER_CHILD_STATUS = 3,
    ATN_VIEWER_CHILD_INSTANCES = 4,
    ATN_VIEWER_CHILD_SORT = 5,
    ATN_VIEWER_CHILD_PARTIES = 6,
};
constexpr uint32_t ATN_VIEWER_MSG_SHOW_BACK = 70;  // payload: 0 or 1
constexpr uint32_t ATN_VIEWER_MSG_REFRESH = 71;
constexpr uint32_t ATN_VIEWER_MSG_INSTANCE = 72;   // payload: the instance (a value, not 0)
constexpr uint32_t ATN_VIEWER_MSG_SORT = 73;       // payload: the sort mode (a value)
constexpr uint32_t ATN_VIEWER_MSG_REREAD = 74;
constexpr uint32_t ATN_VIEWER_MSG_TOURNAMENT = 75; // payload: the tournament id (a value)
// Notifications of the viewer to the dialog.
constexpr uint32_t ATN_VIEWER_NOTIFY_BACK = 6;
constexpr uint32_t ATN_VIEWER_NOTIFY_CLOSE = 7;
constexpr uint32_t ATN_VIEWER_NOTIFY_INSTANCE = 8;  // data: the instance
constexpr uint32_t ATN_VIEWER_NOTIFY_SORT = 9;      // data: the sort mode

enum : int32_t {
    ATN_PLIST_CHILD_VIEW = 0,
    ATN_PLIST_CHILD_EMPTY = 1,
};
enum : int32_t {
    ATN_GROUP_CHILD_HEADER = 0,
    ATN_GROUP_CHILD_ENTRIES = 1,
};
enum : int32_t {
    ATN_PENTRY_CHILD_NAME = 0,
    ATN_PENTRY_CHILD_SEED = 1,
    ATN_PENTRY_CHILD_RESULTS = 2,
    ATN_PENTRY_CHILD_RESULTS2 = 3,
    ATN_PENTRY_CHILD_STATE = 4,
};
// Row kinds: the first and second rows of a pair (bands 0 and 2 alternate
// from pair to pair), and a row on its own.
enum : uint32_t {
    ATN_ROW_PAIR_A = 0,
    ATN_ROW_PAIR_A2 = 1,
    ATN_ROW_PAIR_B = 2,
    ATN_ROW_PAIR_B2 = 3,
    ATN_ROW_ALONE = 4,
};
constexpr uint32_t ATN_BAND_COLOR_A = 0x40FFFFFF, ATN_BAND_COLOR_B = 0x20FFFFFF;
constexpr uint32_t ATN_BAND_ART = 294240;
constexpr float    ATN_BAND_ART_WIDTH = 48, ATN_BAND_INSET = 4, ATN_BAND_ART_SHORT = 3;
constexpr uint32_t ATN_PLIST_MSG_REBUILD = 70;
constexpr uint32_t ATN_PLIST_MSG_SET = 71;   // payload: const uint32_t[2] {tournament id, instance}
constexpr uint32_t ATN_PLIST_MSG_MODE = 72;  // payload: the sort mode (a value)
constexpr uint32_t ATN_PENTRY_MSG_GET_ROW = 80;  // reply: uint32_t* the row kind (tests)

int32_t AtnPartyViewerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnPartyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnPartyHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnPartyGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AtnPartyEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The rows of one group: party index and row kind, in list order.
struct AtnPartyRow {
    uint32_t index, rowKind;
};
// Pairs (sort mode 0) or one by one; group 1 leaves out inactive parties.
// A party pairs only with an opponent inside the list, other than itself,
// not yet paired, that names it back, the two not both in party state 5;
// the others follow alone in index order.
void AtnPartyRowsBuild(uint32_t tournId, uint32_t instance, uint32_t group, bool paired, TArray<AtnPartyRow>* rows);
