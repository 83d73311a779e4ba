// The character client's world state: quests and mission objectives, map
// exploration, markers and completion bits, statistics and titles, and the
// server's texts, dialogue and window commands.
//
// Server data.  The operations below are the server messages' own; a
// mismatch (an unknown quest, a statistic at or above CHAR_STATS, a marker
// id at or above CHAR_MARKER_ID_LIMIT, an exploration bitmap whose
// dimensions or size do not fit) is logged and changes nothing.  Coded texts
// that are not valid are logged and kept as the empty text.  Getters answer
// 0, null or the empty text for what the server never sent.
#pragma once

#include "vx/char/cli/chcliapi.h"

#include "base/rtl/bitarray.h"
#include "engine/map/map.h"

#include <stdint.h>

// The map id of no map (the mission client's table ends before it).
constexpr uint32_t CHAR_NO_MAP = 877;

// ---- Quests, objectives and completion notices ---------------------------------------

enum : uint32_t {
    CHAR_CHALLENGE_FLAG_DESC_FILLED = 1,  // the description texts are present
    CHAR_CHALLENGE_FLAG_MARKED      = 2,  // a marker was placed (server message 76)
};
constexpr uint32_t CHAR_QUEST_CLEARED     = 0xFFFFFFFF;  // the active quest after the player cleared it
constexpr uint32_t CHAR_QUEST_ID_LIMIT    = 0x10000;     // quest ids the completed bits can hold
constexpr uint32_t CHAR_OBJECTIVE_DONE    = 2;           // objective state bit
constexpr uint32_t CHAR_MISSION_MEDALS    = 4;
constexpr unsigned CHAR_REWARDS_MAX       = 64;          // rewards kept for one medal notice
constexpr unsigned CHAR_QUEST_BITS_WORDS  = 64;          // words of server message 74
constexpr unsigned CHAR_FLAG_BITS_WORDS   = 32;          // words of server message 249

struct CharQuestInfo {
    const wchar_t* name;
    const wchar_t* secondText;
    uint32_t       flags;
};
struct CharQuestDetails {
    const wchar_t* description;
    const wchar_t* objectivesText;
    const wchar_t* thirdText;
    uint32_t       detailValue;
};
struct CharObjectiveInfo {
    const wchar_t* text;
    uint32_t       state;
};
// A reward announced with the next medal notice, as the server sent it.
struct CharReward {
    uint32_t kind;
    uint32_t value[3];
};

// Enumerators start with *iterator 0 and answer -1 (0xFFFFFFFF) at the end.
uint32_t CharCliQuestEnum(unsigned* iterator);
void     CharCliQuestGetInfo(uint32_t questId, CharQuestInfo* info);
int      CharCliQuestGetDetails(uint32_t questId, CharQuestDetails* details);
int      CharCliQuestGetActive(uint32_t* questId, MapPoint* position, uint32_t* mapId);
const CBitArray& CharCliQuestGetCompletedBits();
uint32_t CharCliObjectiveEnum(unsigned* iterator);
void     CharCliObjectiveGet(uint32_t objectiveId, CharObjectiveInfo* info);

// Requests of the quest log (client messages 15 to 18).
void CharCliQuestAbandon(uint32_t questId);
void CharCliQuestRequestDetails(uint32_t questId);
void CharCliQuestClearActive();
void CharCliQuestSetActive(uint32_t questId);

void CharCliQuestAdd(uint32_t questId, const MapPoint& position, uint32_t mapId, uint32_t flags, const wchar_t* name,
                     const wchar_t* secondText, const wchar_t* thirdText, uint32_t detailValue);      // 72
void CharCliQuestComplete(uint32_t questId);                                                         // 73
void CharCliQuestSetCompletedBits(unsigned wordCount, const uint32_t* words);                        // 74
void CharCliQuestSetDescription(uint32_t questId, const wchar_t* description, const wchar_t* objectives);  // 75
void CharCliQuestSetMarker(uint32_t questId, const MapPoint& position, uint32_t mapId);              // 76
void CharCliQuestAddUnplaced(uint32_t questId, uint32_t flags, const wchar_t* name, const wchar_t* secondText,
                             const wchar_t* thirdText, uint32_t detailValue);                        // 79
void CharCliQuestMove(uint32_t questId, const MapPoint& position, uint32_t mapId);                   // 80
void CharCliQuestRemove(uint32_t questId);                                                           // 81
void CharCliQuestActivate(uint32_t questId, const MapPoint& position, uint32_t mapId);               // 82
void CharCliQuestSetObjectivesText(uint32_t questId, const wchar_t* text);                           // 83
void CharCliObjectiveAdd(uint32_t objectiveId, uint32_t state, const wchar_t* text);                 // 186
void CharCliObjectiveDone(uint32_t objectiveId);                                                     // 187
void CharCliObjectiveSetText(uint32_t objectiveId, const wchar_t* text);                             // 188
void CharCliMissionNoticeA(uint32_t a, uint32_t b, uint32_t c);                                      // 77
void CharCliMissionNoticeB(uint32_t a, uint32_t b, uint32_t c);                                      // 107
void CharCliMissionNoticeC(const uint32_t (&values)[5]);                                             // 149
void CharCliMedalNotice(uint32_t medal, const wchar_t* codedText);                                   // 150
void CharCliRewardAdd(uint32_t kind, uint32_t value1, uint32_t value2, uint32_t value3);             // 151
void CharCliCharFlagsSet(unsigned wordCount, const uint32_t* words);                                 // 249
void CharCliCharFlagSet(uint32_t flagId, uint32_t value1, uint32_t value2);                          // 250

// ---- Map exploration, markers and completion bits ---------------------------------------

// The explored-cell bitmap: bit y * width + x, least significant first in
// each word; the width is a multiple of 32.  Its dimensions are checked
// against these bounds before anything is sized from them.
constexpr uint32_t CHAR_MAP_DIM_MAX        = 4096;
constexpr uint32_t CHAR_MAP_CELLS_MAX      = 4096 * 1024;
constexpr uint32_t CHAR_MAP_INIT_BYTES_MAX = 1 << 20;
constexpr uint32_t CHAR_MAP_BAND_ROWS      = 16;
constexpr uint32_t CHAR_MARKER_ID_LIMIT    = 0x400;
constexpr unsigned CHAR_COMPLETION_ARRAYS  = 5;
constexpr unsigned CHAR_COMPLETION_WORDS   = 32;  // words of each array in server message 147
constexpr unsigned CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;

struct CharMapDims {
    uint32_t x, y;
};
struct CharMarker {
    uint32_t       markerId;  // 0: no marker
    MapPoint       position;
    uint32_t       value1;    // sent as a byte
    uint32_t       value2;
    uint32_t       value3;
    const wchar_t* name;      // coded; null in a zeroed record
};

CharMapDims             CharCliMapGetDims();
const TArray<uint32_t>& CharCliMapGetBits();
int  CharCliMarkerEnum(unsigned* iterator, CharMarker* marker);
int  CharCliMarkerGet(uint32_t markerId, CharMarker* marker);
void CharCliMarkedPositionGet(MapPoint* position);
uint32_t CharCliMissionGetCompletion(uint32_t mapId);     // arrays 3 and 4: 2 completed, 1 bonus
uint32_t CharCliMissionGetCompletionAlt(uint32_t mapId);  // arrays 1 and 2
const CBitArray& CharCliCompletionBitsGet(unsigned n);    // n = 1 to 5
const CBitArray& CharCliCharFlagsGet();

void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes);                 // 138
void CharCliMapInitData(unsigned wordCount, const uint32_t* words);                        // 137
void CharCliMapExplore(uint32_t x, uint32_t y);                                            // 139
void CharCliMarkerSet(uint32_t markerId, const MapPoint& position, uint32_t value1, uint32_t value2, uint32_t value3,
                      const wchar_t* name);                                                // 140
void CharCliMarkerRemove(uint32_t markerId);                                               // 141
void CharCliMarkerSetFirstValue(uint32_t markerId, uint32_t value);                        // 142
void CharCliMarkerSetThirdValue(uint32_t markerId, uint32_t value);                        // 143
// knots: each word's low 16 bits x, high 16 bits y.
void CharCliCompassDraw(uint32_t a, uint32_t b, unsigned knotCount, const uint32_t* knots);  // 144
void CharCliCompassPoint(uint32_t x, uint32_t y, uint32_t value);                          // 145
void CharCliMarkedPositionSet(const MapPoint& position);                                   // 102
void CharCliCompletionSetAll(const unsigned (&wordCounts)[CHAR_COMPLETION_ARRAYS],
                             const uint32_t* const (&words)[CHAR_COMPLETION_ARRAYS]);      // 147
void CharCliCompletionSet(uint32_t mapId, uint32_t flags);                                 // 148
void CharCliCompletionMark(uint32_t mapId, uint32_t value);                                // 152

// ---- Statistics, faction maxima, visibility flags and titles ------------------------------

constexpr unsigned CHAR_STATS      = 15;
constexpr unsigned CHAR_STATS_VIS  = 8;
constexpr uint32_t CHAR_TITLE_LIMIT = 0x400;
constexpr uint32_t CHAR_TITLE_TIER_LIMIT = 0x1000;
enum : unsigned {
    CHAR_STAT_EXPERIENCE = 0,
    CHAR_STAT_LEVEL      = 9,
};

// A title: eight values, then its texts.
enum : unsigned {
    CHAR_TITLE_FLAGS = 0,
    CHAR_TITLE_POINTS,
    CHAR_TITLE_TIER,
    CHAR_TITLE_TIER_START,
    CHAR_TITLE_NEXT_TIER,
    CHAR_TITLE_NEXT_POINTS,  // 0xFFFFFFFF: no next tier
    CHAR_TITLE_EXTRA,
    CHAR_TITLE_MAX_TIER,
    CHAR_TITLE_VALUES,
};
struct CharTitleTier {
    uint32_t       flags;  // 1: the rank number has one decimal
    uint32_t       rank;
    const wchar_t* name;   // coded
};

uint32_t CharCliStatGet(unsigned stat);
uint32_t CharCliFactionMax1Get();
uint32_t CharCliFactionMax3Get();
uint32_t CharCliFactionMax5Get();
uint32_t CharCliFactionMax11Get();
uint32_t CharCliFactionCompare();
bool     CharCliVisIsSet(unsigned vis);
uint32_t CharCliGetEquipDisplayFlags();
uint32_t CharCliTitleEnum(unsigned* iterator);
const uint32_t* CharCliTitleGet(uint32_t title);  // CHAR_TITLE_VALUES words
const wchar_t*  CharCliTitleGetName(uint32_t title);
const wchar_t*  CharCliTitleGetDescription(uint32_t title);
uint32_t        CharCliTitleGetPoints(uint32_t title);
CharTitleTier   CharCliTitleTierGet(uint32_t tier);
const wchar_t*  CharCliTitleTierGetName(uint32_t tier, uint32_t sex, bool withRank);
const wchar_t*  CharCliTitleFormatValue(uint32_t flags, uint32_t value);

void CharCliStatsSet(const uint32_t (&values)[CHAR_STATS]);  // 232
void CharCliStatAdd(uint32_t stat, int32_t delta);          // 237
void CharCliFactionMax1Set(uint32_t value);                 // 233
void CharCliFactionMax3Set(uint32_t value);                 // 234
void CharCliFactionMax11Set(uint32_t value);                // 235
void CharCliFactionMax5Set(uint32_t value);                 // 236
void CharCliVisSet(uint32_t value, uint32_t mask);          // 238
void CharCliTitleSetPoints(uint32_t title, uint32_t points);  // 244
void CharCliTitleSet(uint32_t title, const uint32_t (&values)[CHAR_TITLE_VALUES], const wchar_t* name,
                     const wchar_t* description);          // 245
void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t rank, const wchar_t* name);  // 242

// ---- Account name, server texts, dialogue and window commands -------------------------------

constexpr unsigned CHAR_ACCOUNT_VALUES   = 6;
constexpr unsigned CHAR_CODED_TEXT_MAX   = 4096;  // units an accumulated text may reach
constexpr unsigned CHAR_OPTIONS_MAX      = 256;
constexpr unsigned CHAR_REQUESTED_FILES_MAX = 4096;

struct CharAccountName {
    wchar_t  name[32];
    uint32_t value[CHAR_ACCOUNT_VALUES];
    uint32_t reserved;
};
struct CharOption {
    const wchar_t* text;
    uint32_t       value;
};

const CharAccountName* CharCliGetAccountInfo();
int            CharCliOptionEnum(unsigned* iterator, CharOption* option);
uint32_t       CharCliFormationGet();
uint32_t       CharCliValue123Get();
const wchar_t* CharCliControlledNameGet();

void CharCliAccountNameCreate(const wchar_t* name, const uint32_t (&values)[CHAR_ACCOUNT_VALUES]);  // 48
void CharCliAccountNameChange(const wchar_t* name);                                               // 49
void CharCliAccountValuesSet(const uint32_t (&values)[CHAR_ACCOUNT_VALUES]);                      // 50
void CharCliAnnouncement(const wchar_t* text);                                                    // 51
void CharCliScreenLabel(const wchar_t* codedText1, const wchar_t* text2, uint32_t value1, uint32_t value2);  // 60
void CharCliCodedTextAppend(const wchar_t* piece);                                                // 92
void CharCliChatLine(uint32_t playerId, uint32_t channel);                                        // 93
void CharCliChatLineAgent(AgentId agent, const wchar_t* sender, uint32_t channel);                // 94
void CharCliChatLineNamed(const wchar_t* name, const wchar_t* extra, uint32_t channel);           // 95
void CharCliChatLinePlayer(uint32_t playerId, uint32_t channel);                                  // 96
void CharCliFileRequest(uint32_t fileId);                                                         // 105
void CharCliScreenEffect(uint32_t strength, uint32_t value);                                      // 106
void CharCliFormationSet(uint32_t value);                                                         // 111
void CharCliHintShow(uint32_t hintId, const wchar_t* codedText, uint32_t seconds, uint32_t value1, uint32_t value2);  // 121
void CharCliHintHide(uint32_t hintId);                                                            // 122
void CharCliValue123Set(uint32_t value);                                                          // 123
void CharCliValue124Set(uint32_t value);                                                          // 124
void CharCliNpcDialogButton(uint32_t icon, const wchar_t* label, uint32_t buttonId, uint32_t value);  // 125
void CharCliDialogTextAppend(const wchar_t* piece);                                               // 127
void CharCliNpcDialogText(AgentId agent);                                                         // 128
void CharCliSkillPlacePrompt(AgentId agent, uint32_t skillId);                                    // 129
void CharCliOpenWindow(uint32_t id, uint32_t kind, uint32_t flags);                               // 130
void CharCliAgentSpeech(AgentId agent, const wchar_t* name, uint32_t value, const wchar_t* codedText);  // 157
void CharCliAgentText(AgentId agent, const wchar_t* codedText);                                   // 164
void CharCliPrefDataSet(unsigned bytes, const void* data);                                        // 180
void CharCliServerEventNotice();                                                                  // 183
void CharCliOptionAdd(const wchar_t* text, uint32_t value);                                       // 184
void CharCliOptionClear();                                                                        // 185
void CharCliReportingInit();                                                                      // 170
void CharCliScoreSummary(uint32_t a, const wchar_t* text1, uint32_t b, const wchar_t* text2, uint32_t c);  // 191
void CharCliSealedDeckStart(AgentId agent, uint32_t seed);                                        // 222
void CharCliVote(const wchar_t* name, uint32_t value);                                            // 252
