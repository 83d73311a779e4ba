// The party search (floating dialog "PartySearch"): the parties advertising
// in the district grouped by search mode, the player's heroes and the
// henchmen of the map on three pages, the own advertisement's description
// and mode, and the requests between parties; and the battle guide
// (floating dialog "PartyBattle"), where an outpost's party chooses the
// party battle it enters.  Both keep no game data: they read the party,
// character and mission clients and send through their requests.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct PartySearchEntry;
struct PartyBattleEntry;

// ---- the search window ----

enum : uint32_t { PT_LIST_PARTIES = 0, PT_LIST_HEROES = 1, PT_LIST_HENCHMEN = 2, PT_LISTS = 3 };

enum : int32_t {
    PT_SEARCH_CHILD_ACCEPT = 0,
    PT_SEARCH_CHILD_HERO_ADD = 1,
    PT_SEARCH_CHILD_HENCHMAN_ADD = 2,
    PT_SEARCH_CHILD_DECLINE = 3,
    PT_SEARCH_CHILD_CLOSE = 4,
    PT_SEARCH_CHILD_REQUEST = 5,
    PT_SEARCH_CHILD_DISMISS = 6,
    PT_SEARCH_CHILD_WITHDRAW = 7,
    PT_SEARCH_CHILD_WHISPER = 8,
    PT_SEARCH_CHILD_REPORT = 9,
    PT_SEARCH_CHILD_ALL_LANGUAGES = 10,
    PT_SEARCH_CHILD_ADVERTISE = 11,
    PT_SEARCH_CHILD_DESCRIPTION = 12,
    PT_SEARCH_CHILD_PAGES = 13,
    PT_SEARCH_CHILD_STATUS = 14,
};
// Bits of the button masks, in this order of children.
constexpr uint32_t PT_SEARCH_BUTTON_BITS = 9;
int32_t PtSearchButtonOfBit(uint32_t bit);

constexpr uint32_t PT_SEARCH_DESCRIPTION_CHARS = 31;  // what the party client keeps
constexpr uint32_t PT_SEARCH_PREF_ALL_LANGUAGES = 43;
constexpr uint32_t PT_SEARCH_MODES = 5;
// The preference flag that keeps a mode's category collapsed; PREF_FLAGS
// (an assertion) above mode 4.
unsigned PtSearchModeCollapseFlag(uint32_t mode);

// The window's messages: its selection list and the shown and enabled button masks.
constexpr uint32_t PT_SEARCH_MSG_GET_STATE = 70;  // reply: PtSearchState*
struct PtSearchState {
    uint32_t activeList;
    uint32_t selection[PT_LISTS];
    uint32_t shown, enabled;  // button masks
    uint32_t ownSize;
};

// The description row (child 12).
enum : int32_t { PT_DESCRIPTION_CHILD_EDIT = 0, PT_DESCRIPTION_CHILD_MODE = 1 };
constexpr uint32_t PT_DESCRIPTION_MSG_GET = 70;      // payload: buffer size (value); reply: wchar_t*
constexpr uint32_t PT_DESCRIPTION_MSG_LENGTH = 71;   // reply: uint32_t*
constexpr uint32_t PT_DESCRIPTION_MSG_MODE = 72;     // reply: uint32_t*
constexpr uint32_t PT_DESCRIPTION_MSG_RELOAD = 73;   // payload: non-zero empties the edit line
constexpr uint32_t PT_DESCRIPTION_NOTIFY_ENTER = 6;
constexpr uint32_t PT_DESCRIPTION_NOTIFY_MODE = 7;   // data: the mode

// Every list: its selection, the own party's size, and (parties) filter again.
constexpr uint32_t PT_LIST_MSG_SELECTION = 70;  // reply: uint32_t*
constexpr uint32_t PT_LIST_MSG_OWN_SIZE = 71;   // payload: the member count (value)
constexpr uint32_t PT_LIST_MSG_FILTER = 72;
constexpr uint32_t PT_LIST_NOTIFY_ACTIVATED = 6;
constexpr uint32_t PT_LIST_NOTIFY_SELECTION = 7;  // data: the selection id, 0 none

// The party list's children; its categories' item codes are the modes.
enum : int32_t { PT_PARTY_LIST_CHILD_HEADER = 0, PT_PARTY_LIST_CHILD_VIEW = 1 };
enum : int32_t { PT_CATEGORY_CHILD_HEADER = 0, PT_CATEGORY_CHILD_ENTRIES = 1 };
constexpr uint32_t PT_CATEGORY_MSG_COUNT_SHOWN = 75;  // reply: uint32_t*
constexpr uint32_t PT_CATEGORY_MSG_COUNTS = 83;       // reply: uint32_t[2] {shown, total}
// A party entry's children.
enum : int32_t {
    PT_PARTY_CHILD_ICON = 0,
    PT_PARTY_CHILD_LEADER = 1,
    PT_PARTY_CHILD_REQUEST = 2,  // the tip only
    PT_PARTY_CHILD_SIZE = 3,
    PT_PARTY_CHILD_LOCATION = 4,
    PT_PARTY_CHILD_DESCRIPTION = 5,
    PT_PARTY_CHILD_SELECT = 6,
};
// Hero and henchman entries' children.
enum : int32_t { PT_MEMBER_CHILD_NAME = 0, PT_MEMBER_CHILD_IN_PARTY = 1, PT_MEMBER_CHILD_SELECT = 2 };

constexpr uint32_t PT_SEARCH_ICON_ART = 158271;  // 128 x 16: incoming, outgoing, both
constexpr uint32_t PT_COLOR_TEXT = 0xFFF0F0F0, PT_COLOR_SELECTED = 0xFFFFEAB8, PT_COLOR_DIM = 0xFFA0A0A0,
                   PT_COLOR_DIM_SELECTED = 0xFFB4B4B4;

// The order of two advertisements within a category: both requests, then
// outgoing, then incoming, then the rest, each by ascending order key.
// Non-zero when a belongs after b.
int PtSearchCompare(const PartySearchEntry& a, const PartySearchEntry& b);
// Whether the entry is hidden by the language filter.
bool PtSearchIsFiltered(const PartySearchEntry& entry);
// The size line's text id: by the sum of the own and the entry's party
// size against the map's limit, and the entry's second count, in the row
// or the tip.
uint32_t PtSearchSizeText(uint32_t ownSize, const PartySearchEntry& entry, uint32_t limit, bool tip);

int32_t PtSearchProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchPartyCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchPartyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchPartyTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtSearchHenchmanProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Whether the current map lets parties search: not of map type 4, and
// neither party-size word 1.
bool PtSearchMapAllows();

// ---- the battle guide ----

enum : int32_t {
    PT_GUIDE_CHILD_ENTER = 0,
    PT_GUIDE_CHILD_CANCEL = 1,
    PT_GUIDE_CHILD_TOURNAMENT = 2,
    PT_GUIDE_CHILD_CONFIRM = 3,
    PT_GUIDE_CHILD_NAME = 4,
    PT_GUIDE_CHILD_LIST = 5,
    PT_GUIDE_CHILD_LABEL = 6,
};
enum : int32_t { PT_GUIDE_ROW_CHILD_ICON = 0, PT_GUIDE_ROW_CHILD_SELECT = 1, PT_GUIDE_ROW_CHILD_DESCRIPTION = 2,
                 PT_GUIDE_ROW_CHILD_TITLE = 3 };
constexpr uint32_t PT_BATTLE_TYPES = 11;      // 0 to 10; 11: none chosen
constexpr uint32_t PT_GUIDE_MSG_SELECTED = 70;  // reply: uint32_t*, the selected battle (0 none)
constexpr uint32_t PT_BATTLE_ICON_ART = 158272;  // 128 x 128: four 64 x 64 icons
// Sort code of a battle type (6, 7, 0, 1, 3, 2, 5, 4 give 0 to 7); others
// sort as 0 with *known false (the guide logs them once per fill).
uint32_t PtBattleSortCode(uint32_t type, bool* known = nullptr);
// The enter button's label and whether it is enabled for a battle (null: none selected).
uint32_t PtBattleEnterText(const PartyBattleEntry* battle, bool nameEmpty, bool* enabled);
int32_t PtBattleGuideProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtBattleGuideEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
