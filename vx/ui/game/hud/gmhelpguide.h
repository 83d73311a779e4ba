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
