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

#include "vx/char/charpool.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/programmer/constchar.h"  // CHAR_HEROES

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
void CharCliCompassPoint(int32_t x, int32_t y, uint32_t value);                            // 145
// A stroke knot or ping point word: y << 16 | x, each a signed 16-bit map
// unit.  Packing clamps to +-32767 and masks; unpacking widens with the sign.
uint32_t CharCliCompassPack(int32_t x, int32_t y);
int32_t  CharCliCompassUnpackX(uint32_t word);
int32_t  CharCliCompassUnpackY(uint32_t word);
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
    CHAR_STAT_REWARD_POINTS = 11,
    CHAR_STAT_SKILL_POINTS  = 13,
    CHAR_STAT_SKILLS_BOUGHT = 14,  // with 13, the skill price's index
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

// ---- Agent value channels, value pools and presentation messages -------------------------

constexpr AgentDef CHAR_AGENTDEF_GADGET       = 2;
constexpr unsigned CHAR_EFFECT_DISPLAY_MAX    = 256;
constexpr uint32_t CHAR_SERVER_FLAG_DEAD      = 0x10;  // the agent cannot act
constexpr uint32_t CHAR_SERVER_FLAG_CANCEL_MOVE = 0x100;  // newly set: the walk ends
enum : unsigned {
    CHAR_POOL_ENERGY = 0,  // bar 0 of the agent view
    CHAR_POOL_SHADOW = 1,  // follows the energy (server message 156)
    CHAR_POOL_HEALTH = 2,  // bar 1
    CHAR_POOLS       = 3,
};

// What the character client asks the agent view to show: one record per
// operation, the arguments in the order the kind lists.
enum : uint32_t {
    CHAR_AV_UPDATE_LOOK,        // agent
    CHAR_AV_ON_CHANNEL,         // agent, {channel}
    CHAR_AV_ON_CHANNEL_VALUE,   // agent, {channel, value}
    CHAR_AV_ON_CHANNEL_SOURCE,  // agent, {channel, source, value}
    CHAR_AV_ON_CHANNEL_FLOAT,   // agent, {channel}, {x}
    CHAR_AV_SET_EFFECT,         // agent, {effect, on}
    CHAR_AV_PLAY_EFFECT,        // agent, {effect, P2, P1}
    CHAR_AV_PLAY_EFFECT_P3,     // agent, {effect, P3}
    CHAR_AV_PLAY_EFFECT_P4,     // agent, {effect, P4}
    CHAR_AV_PLAY_EFFECT_P5,     // agent, {effect, P5}
    CHAR_AV_SET_BAR_RATE,       // agent, {bar}, {rate}
    CHAR_AV_SET_BAR_FRACTION,   // agent, {bar}, {fraction}
    CHAR_AV_SET_BAR_MAX,        // agent, {bar, maximum}
    CHAR_AV_SET_LEVEL,          // agent, {level}
    CHAR_AV_SET_HERO_LEVEL,     // agent, {level}
    CHAR_AV_SHOW_FLOAT,         // agent, {source, pending source, kind}, {x}
    CHAR_AV_SHOW_BAR_CHANGE,    // agent, {source, kind 0 or 1, pending source or 0, bar}, {x}
    CHAR_AV_SET_POOL,           // agent, {0}, {fraction, rate}
    CHAR_AV_SET_SERVER_FLAGS,   // agent, {flags}
    CHAR_AV_SET_SERVER_FLAGS2,  // agent, {flags}
    CHAR_AV_SET_PART,           // agent, {part, item}
    CHAR_AV_CLEAR_PART,         // agent, {part}
    CHAR_AV_PLAY_FILE,          // agent, {file id}
    CHAR_AV_ATTACK_TIMING,           // agent, {}, {attack interval, attack modifier}
    CHAR_AV_APPLY_71,           // agent, {value}
    CHAR_AV_COMBO_REACTION,           // other agent, {value}
    CHAR_AV_APPLY_163,          // agent, {x, a, b, plane}, {position x, y}
    CHAR_AV_GADGET_APPLY_163,   // the same for a gadget
    CHAR_AV_APPLY_166,          // agent, {a, b}
    CHAR_AV_GADGET_APPLY_166,
    CHAR_AV_OPS,
};
struct CharAvOp {
    uint32_t kind;
    AgentId  agent;
    uint32_t arg[4];
    float    value[2];
};

void CharCliAgentValue(uint32_t channel, AgentId agent, uint32_t source, uint32_t value);     // 158, 159
void CharCliAgentFloatValue(uint32_t channel, AgentId agent, uint32_t source, float value);   // 161, 162
void CharCliAgentPoolSet(AgentId agent, float fraction, float rate);                          // 156
void CharCliAgentServerFlagsSet(AgentId agent, uint32_t flags, bool second);                  // 239, 240 (second)
// Equipment slots firstSlot to firstSlot + count - 1 (below 9) take the items.
void CharCliAgentEquip(AgentId agent, unsigned firstSlot, unsigned count, const uint32_t* items);  // 108 to 110
void CharCliAgentLookRefresh(AgentId agent);                                                  // 189
void CharCliAgentEffectDisplaySet(AgentId agent, uint32_t value);                             // 146
void CharCliEffectMonitorSet(uint32_t a, uint32_t b);                                         // 251
void CharCliSound3d(float x, float y, uint32_t plane, uint32_t fileId);                       // 167
void CharCliAgentPlayFile(AgentId agent, uint32_t fileId);                                    // 168
void CharCliAgentSetProfessionsView(AgentId agent, uint32_t primary, uint32_t secondary);     // 165
void CharCliAgentSetAttackTiming(AgentId agent, float interval, float modifier);                        // 53
void CharCliAgentMsg71(AgentId agent, uint32_t value);                                        // 71
void CharCliControlledSetComboReaction(AgentId agent, AgentId other, uint32_t value);                    // 91
void CharCliAgentMsg163(AgentId agent, const MapPoint& position, uint32_t x, uint32_t a, uint32_t b);  // 163
void CharCliAgentMsg166(AgentId agent, uint32_t a, uint32_t b);                               // 166
void CharCliCinematicValues(float f1, float f2);                                              // 68
void CharCliViewValues(float f1, float f2, AgentId agent);                                    // 69
void CharCliViewPosition(float f1, float f2, const MapPoint& position);                       // 70

uint32_t        CharCliAgentGetServerFlags(AgentId agent);
const CharPool* CharCliAgentGetPool(AgentId agent, unsigned pool);  // null before the server spoke of it
uint32_t        CharCliAgentGetEffectDisplay(AgentId agent);
uint32_t        CharCliLastValue64AgentGet();
uint32_t        CharCliEffectMonitorGetA();
uint32_t        CharCliEffectMonitorGetB();

// ---- Allegiance and skill target rules --------------------------------------------------------

enum : uint32_t {
    CHAR_ALLEGIANCE_TEAM        = 1,  // a player of the team, or a monster class with flag 0x10 or 0x20
    CHAR_ALLEGIANCE_ANIMAL      = 2,
    CHAR_ALLEGIANCE_HOSTILE     = 3,
    CHAR_ALLEGIANCE_TEAM_MINION = 4,  // of the team, without flags 0x10, 0x20, 0x100, 0x200
    CHAR_ALLEGIANCE_TEAM_SPIRIT = 5,  // of the team with flag 0x100
    CHAR_ALLEGIANCE_NEUTRAL     = 6,  // of the team with flag 0x200, or a neutral team
};
constexpr uint32_t CHAR_TARGET_TYPES = 20;

uint32_t CharCliAgentGetAllegiance(AgentId agent);
uint32_t CharCliAllegianceIsFriendly(uint32_t allegiance);
// 1 when the character agent qualifies for the skill target type (below 20,
// not 17); 0 for an agent that is not a character.
uint32_t CharCliTargetIsValid(uint32_t targetType, AgentId targetAgent);

// ---- Service data and item transactions --------------------------------------------------------

enum : uint32_t {
    CHAR_TRANSACTION_ACCOUNT_NAME         = 0,
    CHAR_TRANSACTION_BUY                  = 1,
    CHAR_TRANSACTION_COLLECT              = 2,
    CHAR_TRANSACTION_CRAFT                = 3,
    CHAR_TRANSACTION_CUSTOMIZE            = 4,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE    = 5,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6,
    CHAR_TRANSACTION_GUILD_REGISTER       = 8,
    CHAR_TRANSACTION_GUILD_TABARD         = 9,
    CHAR_TRANSACTION_LEARN_SKILL          = 10,
    CHAR_TRANSACTION_SELL                 = 11,
    CHAR_TRANSACTION_TRADE_BUY            = 12,
    CHAR_TRANSACTION_TRADE_SELL           = 13,
    CHAR_TRANSACTION_UNLOCK_HERO          = 14,
    CHAR_TRANSACTION_UNLOCK_ITEM          = 15,
    CHAR_TRANSACTION_UNLOCK_SKILL         = 16,
};
constexpr unsigned CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr unsigned CHAR_ACCUM_MAX               = 4096;  // values one list may gather
constexpr unsigned CHAR_HERO_OFFER_MAX          = 32;

struct CharHeroOfferEntry {
    uint32_t value[5];
};

// which: 0 the first list, else the second.
void CharCliAccumAppend(uint32_t which, unsigned count, const uint32_t* values);  // 131, 214, 215, 223, 248
void CharCliServiceAgentSet(AgentId agent);                                      // 195
AgentId CharCliServiceAgentGet();
void CharCliServiceOffer(uint32_t kind, uint32_t value);                          // 194
void CharCliServiceOfferList(uint32_t kind, const wchar_t* codedText);            // 196
void CharCliTransactionResult(uint32_t kind, uint32_t result);                    // 197
void CharCliServiceOfferValues(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values);  // 198
void CharCliServiceOfferWords(uint32_t kind, unsigned count, const uint32_t* words);  // 199, 200
void CharCliServiceOfferScaled(uint32_t kind, float factor);                      // 201
void CharCliServiceSkillList(uint32_t kind);                                      // 202
void CharCliTransactionDone(uint32_t kind);                                       // 203
void CharCliServiceTradeQuote(uint32_t kind, uint32_t a, uint32_t b, uint32_t c); // 204
void CharCliUnlockItemValue(uint32_t a, uint32_t b);                              // 205
void CharCliTradeQuoteReply(uint32_t a, uint32_t b);                              // 246
void CharCliHeroOffer(uint32_t value, unsigned count, const CharHeroOfferEntry* entries);  // 119
void CharCliAccumDeliver0(uint32_t kind);                                         // 132
void CharCliAccumDeliverPairs(uint32_t kind);                                     // 133
void CharCliAccumDeliverBoth(uint32_t kind);                                      // 224
void CharCliSkillCaptureLists();                                                  // 211
void CharCliSkillCaptureEnd();                                                    // 212

// Requests: nothing leaves without a controlled character that is alive.
// Quantities may be null (every item whole); at most 16 items each way.
// Each says whether its message left, so a window waits only for a reply
// that can come.
bool CharCliTransactItems(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* giveItems,
                          const uint32_t* giveQuantities, uint32_t goldReceived, unsigned recvCount,
                          const uint32_t* recvItems, const uint32_t* recvQuantities);
bool CharCliTransactQuote(uint32_t kind, uint32_t flag, uint32_t goldGiven, unsigned giveCount,
                          const uint32_t* giveItems, uint32_t goldReceived, unsigned recvCount,
                          const uint32_t* recvItems);
bool CharCliTransactCancel(uint32_t kind);
bool CharCliTransactText(uint32_t kind, const wchar_t* text);

// ---- Requests of the character client --------------------------------------------------------

constexpr uint32_t CHAR_AI_MODES      = 3;
constexpr uint32_t CHAR_HERO_UNUSED   = 0;
constexpr uint32_t CHAR_VOTES         = 6;

// CharCliSkillUse's answer.
enum : uint32_t {
    CHAR_SKILL_USE_SENT         = 0,
    CHAR_SKILL_USE_NOT_GAME_MAP = 1,  // an outpost, or no map
    CHAR_SKILL_USE_DEAD         = 2,  // no controlled character, or a dead one
    CHAR_SKILL_USE_NO_SKILL     = 3,
    CHAR_SKILL_USE_RECHARGING   = 4,
    CHAR_SKILL_USE_UNUSABLE     = 5,  // a skill of type 0 or 17
};

struct CharTabard {
    uint8_t  bytes[5];
    uint16_t word;
    uint8_t  last;
};

void CharCliAgentAiModeSet(AgentId agent, uint32_t mode);                 // 19
void CharCliAgentTargetSet(AgentId agent, AgentId target);                // 20
void CharCliAgentCommand21(AgentId agent);                                // 21
void CharCliAgentHotKeyRequest(AgentId agent, uint32_t hotKey);           // 23
void CharCliCommandPosition(AgentId agent, const MapPoint& position);     // 24, game map
void CharCliCommandPositionAll(const MapPoint& position);                 // 25, game map
uint32_t CharCliHeroAdd(uint32_t hero);                                   // 28, outpost: 0 when sent, else the map kind
void CharCliHeroKick(uint32_t hero);                                      // 29, outpost
void CharCliRequest30(uint32_t byte);
void CharCliRequest31(AgentId agent, uint32_t value);
void CharCliRequest32(AgentId agent, uint32_t value);
void CharCliAgentCall(uint32_t kind, AgentId agent);                      // 33
void CharCliRequest34(AgentId agent, uint32_t value);
void CharCliRequest35(AgentId agent, uint32_t value1, uint32_t value2);
void CharCliWorldAction0(AgentId agent, uint32_t announce);               // 36
uint32_t CharCliSkillUse(AgentId agent, uint32_t hotKey, AgentId target, uint32_t value);  // 37 or 68
void CharCliRequest38();
void CharCliRequest39(uint32_t value);
void CharCliCompassDrawSend(uint32_t value, unsigned knotCount, const uint32_t* knots);  // 41
void CharCliRequest42(uint32_t value, uint32_t byte);
uint32_t CharCliRequest42Default(uint32_t value);
void CharCliBundleDrop();                                                 // 44
void CharCliRequest45(uint32_t value);
void CharCliItemGive(uint32_t item);                                      // 46
void CharCliItemGiveToAgent(AgentId agent, uint32_t item);                // 47
void CharCliWeaponSetUse(uint32_t slot);                                  // 48
void CharCliWorldAction1(AgentId agent);                                  // 49
// The guild vendor's requests: true when sent (nothing is sent while the
// controlled character is dead or missing).
bool CharCliGuildServiceAdd(uint32_t selection, uint32_t value, unsigned count, const uint32_t* values);  // 50
bool CharCliGuildAdjustFaction(uint32_t value1, uint32_t byte, uint32_t value2);  // 51
bool CharCliGuildRegister(uint32_t value, const wchar_t* name, const wchar_t* tag);  // 52
bool CharCliGuildTabardSet(uint32_t value, const CharTabard& tabard);     // 54
void CharCliWorldAction2(AgentId agent, uint32_t announce);               // 55
// The two dialogue answers: true when the answer was sent (nothing is sent
// while the controlled character is dead or missing).
bool CharCliDialogSend(uint32_t buttonId);                                // 57
void CharCliSkillPlace(uint32_t value);                                   // 58
void CharCliWorldAction3(AgentId agent, uint32_t announce);               // 61
void CharCliRequest63(AgentId agent, uint32_t byte);
void CharCliRequest64(AgentId agent);
void CharCliRequest65(uint32_t byte);
void CharCliRequest66(uint32_t value);
void CharCliPrefDataSend(unsigned bytes, const void* data);               // 67
void CharCliReportPosition();                                             // 69
void CharCliRequest71(AgentId agent);
void CharCliItemMove(uint32_t bag, uint32_t slot, uint32_t value);        // 77
void CharCliItemMoveForAgent(AgentId agent, uint32_t bag, uint32_t slot, uint32_t value);  // 78
void CharCliWorldAction5(AgentId agent, uint32_t announce);               // 79
void CharCliRequest80(AgentId agent, uint32_t value);
bool CharCliNpcRequest81(uint32_t value);                                 // 81, a gadget's dialogue
void CharCliRequest83(uint32_t value);
void CharCliRequest85(uint32_t value1, uint32_t value2);
void CharCliTitleDisplaySet(uint32_t title);                              // 86
void CharCliTitleDisplayClear();                                          // 87
void CharCliSkillCaptureCancel();                                         // 88
void CharCliSkillCaptureChoose(uint32_t value);                           // 89
void CharCliCreateRequest94(uint32_t byte1, uint32_t byte2);
void CharCliVoteSend(const wchar_t* name, uint32_t vote);                 // 190
void CharCliRequest191(AgentId agent1, AgentId agent2);

// The controlled character's walking and facing.  Walking needs a living
// controlled character; a point outside the map's rectangle (lower bounds
// inclusive, upper exclusive) is ignored.  `forward` and `sideways` choose
// the walk mode (1 to 8); `send` reports the step as client message 59.
void CharCliWalkDirection(const Vec2& direction, float speedFactor, float forward, float sideways, bool send);
void CharCliWalkToPoint(const MapPoint& point);                           // 60
void CharCliMapPoint(const MapPoint& point);                              // 70
void CharCliTurn(float rotation);                                         // -1..1; 62 when standing
void CharCliFaceDirection(const Vec2& direction);
void CharCliSetAutoFacing(bool on);
// What the game camera reads and marks: the controlled character's walking
// direction (unit, (0, 0) standing or without one), whether it was asked to
// walk less than 2500 ms ago, and whether the eye is inside it.
Vec2 CharCliGetMoveDirection();
bool CharCliMovedRecently();
void CharCliSetCameraInside(bool inside);
bool CharCliIsCameraInside();
// Field a pooled hero with the player's look, or take it back (84).
void CharCliMercenarySet(uint32_t hero, uint32_t variant);
void CharCliMercenaryClear(uint32_t hero);

// ---- Score values and small getters ----------------------------------------------------------

constexpr unsigned CHAR_SCORE_VALUES_MAX = 4096;

void CharCliScoreValuesAppend(unsigned count, const uint32_t* values);    // 190
void CharCliScoreSetAllFromValues(uint32_t sliceCount, uint32_t teamMask);  // 192
void CharCliScoreAddSliceFromValues(uint32_t timeSlice, uint32_t teamMask); // 193
// The controlled character's facing (zeros without one), whether it saw its
// source agent less than 2.5 s ago (value channels 4 and 50), and whether
// value channel 8 holds it.
Vec2     CharCliControlledGetFaceDir();
uint32_t CharCliControlledRecentSource();
uint32_t CharCliControlledIsImmobilised();
// The item type in a character's equipment position 0 (ITEM_TYPES: none).
uint32_t CharCliCharGetWeaponType(AgentId agent);
