// The help guide: the floating dialog "HelpGuide" with a search line that
// opens the web encyclopedia at a search for the typed text, and the small
// context, kept with the game-UI context, of the missions and skills the
// player met recently, newest first.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned HELP_GUIDE_RECENT_MISSIONS = 5;
constexpr unsigned HELP_GUIDE_RECENT_SKILLS = 18;
constexpr unsigned HELP_GUIDE_URL_CHARS = 256;

struct HelpGuideMission {
    uint32_t missionId;
    uint32_t mapKind;  // MISSION_MAP_OUTPOST or MISSION_MAP_GAME
};

void HelpGuideContextCreate();   // asserts "!HelpGuide::s_context"
void HelpGuideContextDestroy();
void HelpGuideContextReset();    // empties both lists
bool HelpGuideContextIsOpen();   // the game-UI context has one
// Records a mission or skill the player met: it moves to the front (the
// oldest dropped past the list's length) and UI_MSG_HELP_RECENT_MISSIONS or
// _SKILLS is broadcast when the list changed.  Ids past the tables are
// logged and ignored.
void HelpGuideFindMission(uint32_t missionId, uint32_t mapKind);
void HelpGuideFindSkill(uint32_t skillId);
// The lists, newest first; return the count copied.
unsigned HelpGuideRecentMissions(HelpGuideMission* out, unsigned max);
unsigned HelpGuideRecentSkills(uint32_t* out, unsigned max);

// The encyclopedia's address for a search text (its start page for an
// empty one) into buffer of HELP_GUIDE_URL_CHARS, never ending in a cut
// "%XX" escape.
void HelpGuideSearchUrl(const wchar_t* searchText, wchar_t* buffer);

// The dialog's children: the search button, the search text, a divider
// and the view of the guide's page.
constexpr int32_t HELP_GUIDE_CHILD_SEARCH = 0;
constexpr int32_t HELP_GUIDE_CHILD_TEXT = 1;
constexpr int32_t HELP_GUIDE_CHILD_DIVIDER = 2;
constexpr int32_t HELP_GUIDE_CHILD_VIEW = 3;
constexpr float   HELP_GUIDE_BUTTON_MIN_WIDTH = 100;
int32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The guide's page -------------------------------------------------------

// Topic groups: each a header and a list of web links to the encyclopedia.
enum : uint32_t {
    HELP_GROUP_QUESTS = 0,    // the character's quests, then the current map
    HELP_GROUP_GUILDS = 1,    // the guilds known and those inviting
    HELP_GROUP_MISSIONS = 2,  // the recent missions
    HELP_GROUP_SKILLS = 3,    // recent skills not on the bar
    HELP_GROUP_BUILD = 4,     // the controlled character's professions and bar skills
    HELP_GROUP_GENERAL = 5,   // general topics
    HELP_GROUP_TYPES = 6,
};
constexpr unsigned HELP_GROUP_RECENT_SKILLS_SHOWN = 10;
constexpr float    HELP_GROUP_INDENT = 18;
constexpr float    HELP_PAGE_GAP = 12;

// The page: two frame lists of groups under two headings.  List 0 holds the
// general topics; list 1 the quests, build, skills, missions and guilds, in
// that order.  A group shows only while one of its links has a page.
constexpr int32_t HELP_PAGE_CHILD_GENERAL = 0;
constexpr int32_t HELP_PAGE_CHILD_TOPICS = 1;
constexpr int32_t HELP_PAGE_CHILD_GENERAL_HEADING = 2;
constexpr int32_t HELP_PAGE_CHILD_TOPICS_HEADING = 3;
int32_t HelpGuidePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A group (create parameter: its type; the frame list item code is the
// type too).  With HELP_GROUP_STYLE_HEADER a group header opens and closes
// it, and every group of the type opens the same way afterwards, in this
// dialog and the next.  It refills itself on the UI messages of its topic.
constexpr uint32_t HELP_GROUP_STYLE_HEADER = 0x1000;
constexpr int32_t  HELP_GROUP_CHILD_HEADER = 0;
constexpr int32_t  HELP_GROUP_CHILD_ENTRIES = 1;
constexpr uint32_t HELP_GROUP_MSG_HAS_PAGES = 70;  // reply: uint32_t*
constexpr uint32_t HELP_GROUP_NOTIFY_PAGES = 6;    // data: 1 a link with a page now, 0 none
int32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Whether groups of the type open expanded (all do at first).
bool HelpGuideGroupTypeIsOpen(uint32_t groupType);

// The label of a mission's link: its name and what kind of place it is
// (the map kind MISSION_MAP_OUTPOST or MISSION_MAP_GAME; another is read as
// a game map).  A mission past the table gives null.
const wchar_t* HelpGuideMissionLabel(uint32_t missionId, uint32_t mapKind);
