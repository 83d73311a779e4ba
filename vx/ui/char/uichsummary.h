// A character's summary as the character screens use it (decoded from the
// login layer's record: appearance, chapter, location, level, equipment),
// and the info pane "Info" of character select that describes the selected
// character in seven lines.
//
// Summaries are outside data: they come from the login server.  Every field
// is checked before it indexes a table (profession below 11, chapter 1 to 5,
// map below 877); a field out of range shows no line from a table.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned UI_CH_SUMMARY_BYTES = 64;
constexpr unsigned UI_CH_SUMMARY_ENTRIES = 5;
constexpr uint32_t UI_CH_SUMMARY_DISTRICT_DEFAULT = 0x6E657762;
constexpr uint32_t UI_CH_PROFESSION_NONE = 11;

struct UiChSummaryEntry {
    uint32_t itemId, dye, flags;
};

struct UiChSummary {
    uint32_t appearance;
    uint32_t chapter;
    uint32_t locationKey[4];
    TArray<UiChSummaryEntry> entries;  // at most UI_CH_SUMMARY_ENTRIES
    uint32_t level;
    uint32_t mapId;
    uint32_t district;
    uint32_t pvp;
    uint32_t secondary;
    uint32_t extra;
};

// The arguments of UiChSummarySet.
struct UiChSummaryFields {
    uint32_t pvp;
    bool     withLocation;
    uint32_t mapId, district;
    uint32_t locationKey[4];
    uint32_t appearance, chapter;
    uint32_t entryCount;  // at most UI_CH_SUMMARY_ENTRIES are kept
    const uint32_t* itemIds;
    const uint32_t* dyes;
    const uint32_t* flags;
    uint32_t secondary, level, extra;
};

void UiChSummaryInit(UiChSummary* summary);
// True when usable.  8 bytes carry the appearance word alone, one zero byte
// appearance 0; anything else goes through the mission client's reader,
// whose failure resets the summary to the defaults.  *outOfDate (may be
// null) tells whether the bytes were of an older version.
bool UiChSummaryDecode(UiChSummary* summary, uint32_t bytes, const void* data, bool* outOfDate);
// The version-6 bytes of the fields.
void UiChSummaryEncode(const UiChSummary& summary, TArray<uint8_t>* out);
// False and zeros past the last entry.
bool UiChSummaryGetEntry(const UiChSummary& summary, uint32_t index, uint32_t* itemId, uint32_t* dye, uint32_t* flags);
uint32_t UiChSummaryPrimaryProfession(const UiChSummary& summary);
bool     UiChSummaryHasLocationKey(const UiChSummary& summary);
// False when nothing differs (and nothing is stored).  A location is kept
// only for a map that has a row (below 877) without flag 0x400; a
// player-versus-player character in chapter 1 is stored in chapter 0.
bool UiChSummarySet(UiChSummary* summary, const UiChSummaryFields& fields);

// The info pane: create parameter the character's name.
int32_t UiChInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : uint32_t {
    UI_CH_INFO_MSG_CHAPTER    = 70,  // reply int32_t*: -1 unknown
    UI_CH_INFO_MSG_PVP        = 71,  // reply int32_t*
    UI_CH_INFO_MSG_PRIMARY    = 72,  // reply uint32_t*: 11 none
    UI_CH_INFO_MSG_SECONDARY  = 73,  // reply uint32_t*: 11 none
    UI_CH_INFO_MSG_VALID      = 74,  // reply int32_t*
    UI_CH_INFO_MSG_SHOW       = 75,  // payload: const wchar_t* name
};
// Lines, top to bottom: 3 name, 4 professions, 6 play style, 0 campaign,
// 1 level, 2 location, 5 the summary's trouble.
enum : int32_t {
    UI_CH_INFO_LINE_CAMPAIGN = 0,
    UI_CH_INFO_LINE_LEVEL = 1,
    UI_CH_INFO_LINE_LOCATION = 2,
    UI_CH_INFO_LINE_NAME = 3,
    UI_CH_INFO_LINE_PROFESSIONS = 4,
    UI_CH_INFO_LINE_INVALID = 5,
    UI_CH_INFO_LINE_PLAY_STYLE = 6,
    UI_CH_INFO_LINES = 7,
};
// The pane's background art, a class character select adds on the pane.
int32_t UiChInfoBackgroundPaint(const FrameMsgHdr* hdr, const void* payload, void* reply);
