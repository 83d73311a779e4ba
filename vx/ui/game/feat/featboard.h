// The feat board ("FeatBoard", a floating dialog of the game view): one of
// the server's ranked feat lists, a page per cycle, asked of the mission
// client for the page in view when the board opens, when the cycle changes
// and every 30 seconds while open.  The entries show their rank (a medal
// icon for the first three), score and name; one with details opens a tip
// with its map, rank, score and members.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t FEAT_BOARDS = 13;  // also "no board"
constexpr uint32_t FEAT_CYCLES = 3;
// A cycle's name: its page button and the detail tip's caption.
constexpr uint32_t FEAT_CYCLE_TEXT[FEAT_CYCLES] = {31715, 31843, 58890};
constexpr float    FEAT_REFRESH_SECONDS = 30;
constexpr uint32_t FEAT_TIMER_REFRESH = 0;
constexpr uint32_t FEAT_ART_ICONS = 193161;   // four 32 x 32 rank icons in 128 x 32
constexpr uint32_t FEAT_ART_MEDALS = 193163;  // four 64 x 96 medals in 256 x 128
// The detail tip names at most this many members: its children i + 2 and
// i + 10 would meet past it.
constexpr unsigned FEAT_DETAIL_NAMES = 8;

// The board's children.
constexpr int32_t FEAT_BOARD_CHILD_DESCRIPTION = 0;
constexpr int32_t FEAT_BOARD_CHILD_PAGES = 1;  // pages by cycle, each a scroll view of a cycle list

// A cycle list (create parameter: the cycle): child 0 its heading, child 1
// the frame list of entries by rank.
constexpr int32_t  FEAT_CYCLE_CHILD_HEADING = 0;
constexpr int32_t  FEAT_CYCLE_CHILD_LIST = 1;
constexpr uint32_t FEAT_CYCLE_MSG_ADD = 70;    // payload: const MissionFeatEntry*
constexpr uint32_t FEAT_CYCLE_MSG_CLEAR = 71;

// An entry (create parameter: const MissionFeatEntry*).
constexpr int32_t FEAT_ENTRY_CHILD_RANK = 0;  // ranks from 3 on
constexpr int32_t FEAT_ENTRY_CHILD_SCORE = 1;
constexpr int32_t FEAT_ENTRY_CHILD_NAME = 2;
constexpr int32_t FEAT_ENTRY_CHILD_ICON = 3;  // ranks 0 to 2
constexpr uint32_t FEAT_ENTRY_SHADE = 0x20FFFFFF;

// The detail tip (create parameter: a FeatDetailKey, copied): child 0 the
// medal, 1 the caption, 2 the map's name, i + 2 member i's name (1 to 8)
// and i + 10 the bullet after it.
struct FeatDetailKey {
    uint32_t board, cycle, rank;
};
constexpr int32_t FEAT_DETAIL_CHILD_MEDAL = 0;
constexpr int32_t FEAT_DETAIL_CHILD_CAPTION = 1;
constexpr int32_t FEAT_DETAIL_CHILD_MAP = 2;
constexpr int32_t FEAT_DETAIL_CHILD_NAME = 2;     // + member (1 to 8)
constexpr int32_t FEAT_DETAIL_CHILD_BULLET = 10;  // + member (1 to 7)

int32_t FeatBoardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FeatCycleListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FeatEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FeatDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// How the detail tip flows member names: each name's left edge and line
// (0 first) within a width, a bullet between names on one line.  Names
// start 9 after the bullet's left edge, the bullet 2 after the previous
// name; a name that does not fit starts the next line at 0 without bullet.
struct FeatNamePlace {
    float    x;
    unsigned line;
    bool     bullet;  // a bullet before it
    float    bulletX;
};
void FeatDetailFlow(const float* nameWidths, unsigned count, float width, FeatNamePlace* out);
