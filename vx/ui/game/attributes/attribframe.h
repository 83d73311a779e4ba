// The character sheet ("Attributes", a floating dialog of the game view):
// the controlled character's doll, name and professions, its experience
// toward the next level, and three pages chosen in a page control: the
// faction page (points of the four factions against their maxima), the
// title page (titles with their tier, progress and the check box choosing
// the displayed one) and the account page.  The page last shown is kept
// for the run.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The window's children.
constexpr int32_t ATTRIB_CHILD_STATS = 0;
constexpr int32_t ATTRIB_CHILD_DOLL = 1;
constexpr int32_t ATTRIB_CHILD_PAGES = 2;
constexpr int32_t ATTRIB_CHILD_NAME = 3;
constexpr int32_t ATTRIB_CHILD_PROFESSIONS = 4;
// Page codes.
constexpr int32_t ATTRIB_PAGE_ACCOUNT = 0;
constexpr int32_t ATTRIB_PAGE_FACTIONS = 1;
constexpr int32_t ATTRIB_PAGE_TITLES = 2;

// The experience pane's children.
constexpr int32_t ATTRIB_STATS_CHILD_BAR = 0;
constexpr int32_t ATTRIB_STATS_CHILD_LEVEL = 1;  // statistic 9
constexpr int32_t ATTRIB_STATS_CHILD_OTHER = 2;  // statistic 13

// The account page's and account group's children.
constexpr int32_t ATTRIB_ACCOUNT_CHILD_NAME = 1;
constexpr int32_t ATTRIB_ACCOUNT_CHILD_TEXT = 2;
constexpr int32_t ATTRIB_ACCOUNT_CHILD_GROUP = 4;
constexpr int32_t ATTRIB_GROUP_CHILD_HEADING = 0;
constexpr int32_t ATTRIB_GROUP_CHILD_LIST = 1;

// The faction and title pages: child 0 a scroll view whose page is the
// frame list of rows.  Rows take their position flags with message 70.
constexpr int32_t  ATTRIB_PAGE_CHILD_VIEW = 0;
constexpr uint32_t ATTRIB_ROW_MSG_POSITION = 70;  // payload: ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST
constexpr uint32_t ATTRIB_ROW_FIRST = 0x1;
constexpr uint32_t ATTRIB_ROW_LAST = 0x2;
constexpr uint32_t ATTRIB_ROW_NOTIFY_RESORT = 6;  // a title row whose order may have changed
constexpr float    ATTRIB_ROW_GAP = 6;
// A faction row's children; a title row's.
constexpr int32_t ATTRIB_FACTION_CHILD_SEPARATOR = 0;
constexpr int32_t ATTRIB_FACTION_CHILD_ICON = 1;
constexpr int32_t ATTRIB_FACTION_CHILD_BAR = 2;
constexpr int32_t ATTRIB_FACTION_CHILD_NAME = 3;
constexpr int32_t ATTRIB_TITLE_CHILD_CHECK = 0;
constexpr int32_t ATTRIB_TITLE_CHILD_SEPARATOR = 1;
constexpr int32_t ATTRIB_TITLE_CHILD_BAR = 2;
constexpr int32_t ATTRIB_TITLE_CHILD_NAME = 3;

constexpr unsigned ATTRIB_FACTIONS = 4;
// The faction shown always, and the world whose maps show every faction.
constexpr unsigned ATTRIB_FACTION_ALWAYS = 2;
constexpr uint32_t ATTRIB_FACTION_WORLD = 2;

// One faction's statistics, maximum and texts.
struct AttribFaction {
    uint32_t amountStat;
    uint32_t totalStat;
    uint32_t maxChangedMsg;
    uint32_t tipText;
    uint32_t iconArt;
};
const AttribFaction* AttribFactionGet(unsigned faction);  // null from ATTRIB_FACTIONS up
uint32_t AttribFactionGetMax(unsigned faction);           // 0 from ATTRIB_FACTIONS up

// A title's place in the title page's order.
struct AttribTitleKey {
    bool     maxed;     // the highest tier is reached
    uint32_t group;     // 0 ranked whole units, 1 ranked tenths, 2 no rank
    uint32_t rank;      // the current tier's rank number
    float    progress;  // 0 to 1 toward the next tier
    uint32_t serial;    // the row's creation order: among equals the earlier first
};
AttribTitleKey AttribTitleKeyOf(uint32_t title, uint32_t serial);
// A title's progress: tenths titles min(amount, 1000) / 1000; maxed ones 1;
// others (amount - tier start) / (next - tier start), 0 for a span of 0 or
// less or an amount below the start.
float AttribTitleProgress(const uint32_t* values);
// True when a sorts after b: maxed first, then by group, rank and progress
// (both highest first).  A strict weak order.
bool AttribTitleSortsAfter(const AttribTitleKey& a, const AttribTitleKey& b);

int32_t AttributesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribStatsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribAccountPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribAccountGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribFactionPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribFactionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribTitlesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribTitleItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The page the window opens on (the faction page at the start of a run).
int32_t AttribFrameGetPage();
void    AttribFrameResetPage();

// The professions line of the controlled character, the experience bar's
// (maximum, value) for an experience, and the experience tip's text.
const wchar_t* AttribProfessionsText();
void           AttribExperienceBar(uint32_t experience, uint32_t* maximum, uint32_t* value);
const wchar_t* AttribExperienceTipText();
// A title row's tip text.
const wchar_t* AttribTitleTipText(uint32_t title);

