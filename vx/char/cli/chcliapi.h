// The character client: the player's view of every character in the world,
// kept in one context per property context (slot PROP_SLOT_CHAR) and changed
// only by the server's character messages.  Windows read it through these
// getters and learn of changes by UI messages (vx/uimsg/uimsg.h).
//
// Server data.  Every id, class word and name arriving from the server is
// checked here: a player id at or above CHAR_PLAYER_ID_LIMIT, an agent id at
// or above AGENT_ID_LIMIT, a monster class index at or above
// CHAR_MONSTER_CLASS_LIMIT or a class word of another base is refused with a
// log line and changes nothing.  Tables indexed by id grow to id + 1 records
// on demand, never past these limits.  Getters asked for an id past a table
// answer null, 0 or the empty text.
#pragma once

#include "engine/agent/agent.h"

#include <stdint.h>

// The agent definition of characters (players, heroes, monsters).
constexpr AgentDef VX_AGENTDEF_CHAR = 1;

// Class words: what a character agent is.
constexpr uint32_t CHAR_CLASS_BASE_MASK    = 0xF0000000;
constexpr uint32_t CHAR_CLASS_INDEX_MASK   = 0x0FFFFFFF;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE  = 0x30000000;

// Bounds of the tables indexed by server ids.  A map holds a few hundred
// players and a few thousand monster classes at most.
constexpr uint32_t CHAR_PLAYER_ID_LIMIT     = 0x2000;
constexpr uint32_t CHAR_MONSTER_CLASS_LIMIT = 0x4000;

constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr unsigned CHAR_CLASS_INFO_WORDS        = 8;
constexpr unsigned CHAR_DISPLAY_PARTS           = 9;  // equipment positions of a character agent
constexpr unsigned CHAR_EQUIP_ENTRIES           = 5;  // visible equipment and dyes of a display record

enum : uint32_t {
    CHAR_CLIENT_FLAG_SYNTH = 2,
};

// Class information block words.
enum : unsigned {
    CHAR_INFO_MODEL      = 0,
    CHAR_INFO_TEXTURE    = 1,
    CHAR_INFO_SCALE      = 2,
    CHAR_INFO_APPEARANCE = 3,
    CHAR_INFO_FLAGS      = 4,
    CHAR_INFO_PRIMARY    = 5,
    CHAR_INFO_SECONDARY  = 6,
    CHAR_INFO_LEVEL      = 7,
};
enum : uint32_t {
    CHAR_PLAYER_FLAG_CHARACTER = 0x08,   // filled by the server's character record
    CHAR_PLAYER_FLAG_PVP       = 0x800,  // a player-versus-player character
};

// The observers of a player (the players that watch it).
struct CharObserverLink;

// ---- Context ---------------------------------------------------------------

void* CharCliContextCreate();
void  CharCliContextDestroy(void* context);
// Leaving a map: the map-bound tables empty, the character's progress stays.
void  CharCliContextReset();
void  CharCliClientFlagsSet(uint32_t flags);
uint32_t CharCliClientFlagsGet();

// ---- Players and classes ------------------------------------------------------

AgentId         CharCliAgentGetControlled();
AgentId         CharCliPlayerGetAgentId(uint32_t playerId);
const uint32_t* CharCliPlayerGetInfo(uint32_t playerId);
const wchar_t*  CharCliPlayerGetName(uint32_t playerId);
const wchar_t*  CharCliPlayerGetCharName(uint32_t playerId);
const wchar_t*  CharCliPlayerGetContactName(uint32_t playerId);
uint32_t        CharCliPlayerFindByName(const wchar_t* name);
CharObserverLink* CharCliPlayerGetWatchedLink(uint32_t playerId);
uint32_t        CharCliPlayerGetDisplayTitle(uint32_t playerId);
uint32_t        CharCliIsPvpCharacter();
const uint32_t* CharCliClassGetData(uint32_t classWord);
const uint32_t* CharCliAgentGetClassInfo(AgentId agent);
const uint32_t* CharCliAgentGetBaseClassInfo(AgentId agent);
const wchar_t*  CharCliAgentGetName(AgentId agent);
uint32_t        CharCliAgentGetScale(AgentId agent);
uint32_t        CharCliAgentGetLevel(AgentId agent);
uint32_t        CharCliAgentGetEquipment(AgentId agent, unsigned part);
uint32_t        CharCliAgentGetBundle(AgentId agent);
bool            CharCliCharacterEnumCompositeData(AgentId agent, unsigned* iterator, uint32_t* compositeId);
bool            CharCliAgentIsDisplayed(AgentId agent);
const uint32_t* CharCliAgentGetDisplayClass(AgentId agent);
AgentId         CharCliHenchmanEnum(unsigned* iterator);
uint32_t        CharCliTeamTokenGet();

// Observers of a player (kept for the observer mode).
unsigned CharCliObserverLinkGetCount(const CharObserverLink* link);
uint32_t CharCliObserverLinkGetPlayer(const CharObserverLink* link, unsigned index);

// ---- Appearance and the data tables -----------------------------------------------

uint32_t CharCliAppearanceEncode(unsigned slot, uint32_t value);
uint32_t CharCliAppearanceDecode(unsigned slot, uint32_t word);
void     CharCliExperienceGetLevelRange(uint32_t experience, uint32_t* levelStart, uint32_t* nextLevelStart);
uint32_t CharCliSkillGetPrice(uint32_t index);
uint32_t CharCliPlayerGetAppearance(AgentId agent);
uint32_t CharCliPlayerGetEquipItem(AgentId agent, unsigned id);
uint32_t CharCliPlayerGetEquipDye(AgentId agent, unsigned id);

// ---- State operations of the server's messages --------------------------------------

void CharCliAgentRemove(AgentId agent);                                                   // 61
void CharCliMonsterClassSet(uint32_t index, const uint32_t* block, const wchar_t* name);  // 85
void CharCliMonsterClassSetComposite(uint32_t index, unsigned count, const uint32_t* ids); // 86
void CharCliPlayerSetName(uint32_t playerId, const wchar_t* name);                        // 87
void CharCliPlayerSetCharacter(uint32_t playerId, AgentId agent, const uint32_t* block, const wchar_t* name);  // 88
void CharCliPlayerRemove(uint32_t playerId);                                              // 89
void CharCliHenchmanAdd(AgentId agent);                                                   // 112
void CharCliAgentSetScale(AgentId agent, uint32_t scale);                                 // 153
void CharCliAgentSetName(AgentId agent, const wchar_t* codedName);                        // 154
void CharCliAgentDisplayAdd(AgentId agent, uint32_t teamToken, uint32_t classWord);       // 169
void CharCliAgentSetClassOverride(AgentId agent, uint32_t monsterClass);                  // 173
void CharCliControlledNameSet(const wchar_t* codedName);                                  // 174
void CharCliPlayerSetWatched(uint32_t playerId, uint32_t watchedId);                      // 176
void CharCliTeamTokenSet(uint32_t token);                                                 // 241
void CharCliPlayerSetDisplayTitle(uint32_t playerId, uint32_t title);                     // 243
void CharCliAgentForget(AgentId agent);                                                   // 247

// The display record values of the agent value messages.
void CharCliAgentSetAppearance(AgentId agent, uint32_t appearance);
void CharCliAgentSetEquipItem(AgentId agent, unsigned id, uint32_t item);
void CharCliAgentSetEquipDye(AgentId agent, unsigned id, uint32_t dye);
void CharCliAgentSetLevel(AgentId agent, uint32_t level);

// The character agent's equipment and composite mask (its value channels).
void CharCliCharSetEquipment(AgentId agent, unsigned part, uint32_t item);
void CharCliCharSetCompositeMask(AgentId agent, uint32_t mask);

// ---- Skills: the learned skills and their copies ------------------------------------

// Skill ids are rows of the skill table (ConstSkillGet), below CONST_SKILLS;
// 0 is no skill.  Server data naming a skill outside the table, or a copy
// count above CHAR_SKILL_COPIES_LIMIT, is logged and changes nothing.
constexpr uint32_t CHAR_SKILL_COPIES_LIMIT = 256;

// From *cursor (0 to start): the next learned skill and its copies; 0 at the end.
int      CharCliSkillEnum(unsigned* cursor, uint32_t* skill, uint32_t* copies);
uint32_t CharCliSkillGetCopies(uint32_t skill);
// The store's skill lists: from *cursor + 1 (0 to start) the next skill a
// template may hold (kind 1) of the chapter and profession; the id walked to
// lands in *cursor and *skill, CONST_SKILLS with 0 returned at the end.
int      CharCliSkillFind(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill);
// Asks the model layer for the skill's effect models ahead of their use.
void     CharCliSkillPreload(uint32_t skill);

void CharCliSkillSetBits2(unsigned words, const uint32_t* bits);                                      // 210
void CharCliSkillSetLearnedBits(unsigned words, const uint32_t* bits);                                // 218
void CharCliSkillInventoryAdd(uint32_t skill, uint32_t copies);                                       // 219
void CharCliSkillInventorySetCount(uint32_t skill, uint32_t count);                                   // 220
void CharCliSkillInventoryRemove(uint32_t skill);                                                     // 221
void CharCliSkillInventoryReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);  // 213

// ---- Skills: the skill bars of the controlled character and its heroes ---------------

constexpr unsigned CHAR_SKILL_HOTKEYS     = 8;
constexpr unsigned CHAR_SKILL_HOTKEY_NONE = CHAR_SKILL_HOTKEYS;  // no active hot key
constexpr uint32_t CHAR_SKILL_RECHARGE_DISABLED = 0xFFFFFFFF;    // rechargeEnd: until the server says
constexpr uint32_t CHAR_SKILL_RECHARGE_MS_DISABLED = 0x7FFFFFFF; // what GetRecharge reads then
// The longest recharge a deadline holds: deadlines are compared by wrap-safe
// differences of the millisecond clock, which reach 2^31 - 1 ms.
constexpr uint32_t CHAR_SKILL_RECHARGE_MS_MAX = 0x7FFFFFFE;

struct CharSkillHotKey {
    uint32_t adrenaline;
    uint32_t adrenalineShown;  // what the windows show; catches up after the visual effects
    uint32_t rechargeEnd;      // 0 ready, CHAR_SKILL_RECHARGE_DISABLED, else the TimeGetMs deadline
    uint32_t skill;            // 0 empty
    uint32_t copy;
};

// The player's edits of a bar: predicted here and sent to the server.  Set
// and Load only in outposts (or with CHAR_CLIENT_FLAG_SYNTH); Use and Cancel
// only on a game map.  An agent without a bar sends nothing.
void CharCliSkillbarSet(AgentId agent, unsigned hotKey, uint32_t skill, uint32_t copy);
void CharCliSkillbarLoad(AgentId agent, unsigned count, const uint32_t* skills);
void CharCliSkillbarSwap(AgentId agent, unsigned hotKey1, unsigned hotKey2);
void CharCliSkillbarUse(AgentId agent, unsigned hotKey, AgentId target);
void CharCliSkillbarCancel(AgentId agent, unsigned hotKey);

// Agent 0 only with CHAR_CLIENT_FLAG_SYNTH.
const CharSkillHotKey* CharCliSkillbarGetHotKey(AgentId agent, unsigned hotKey);
void     CharCliSkillbarGetSlot(AgentId agent, unsigned hotKey, uint32_t* skill, uint32_t* copy);
bool     CharCliSkillbarIsDisabled(AgentId agent, unsigned hotKey);
bool     CharCliSkillbarIsPending(AgentId agent, unsigned hotKey);
bool     CharCliSkillbarIsActive(AgentId agent, unsigned hotKey);
// Milliseconds left: 0 ready, CHAR_SKILL_RECHARGE_MS_DISABLED while disabled,
// 1 once the deadline passed until the server ends the recharge.
uint32_t CharCliSkillbarGetRecharge(AgentId agent, unsigned hotKey);

void CharCliSkillbarSetDisabled(AgentId agent, unsigned hotKey, uint32_t flag);                      // 99
void CharCliSkillbarSetDisabledMask(AgentId agent, uint32_t mask);                                   // 100
void CharCliSkillbarSetActive(AgentId agent, uint32_t skill, uint32_t copy);                         // 103
void CharCliSkillbarClearActive(AgentId agent);                                                      // 104
void CharCliSkillbarSetHotKey(AgentId agent, unsigned hotKey, uint32_t skill, uint32_t copy);        // 216
void CharCliSkillbarSync(AgentId agent, unsigned count, const uint32_t* skills, const uint32_t* copies,
                         bool create);                                                               // 217
void CharCliSkillbarReplaceSkill(AgentId agent, uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);
void CharCliSkillbarRemoveAgent(AgentId agent);                                                      // 247

// Recharge, adrenaline and the skill uses in progress of other agents.
void CharCliSkillAdrenalineGain(AgentId agent, uint32_t amount);                                    // 206
void CharCliSkillAdrenalineReset(AgentId agent);                                                    // 207
void CharCliSkillAdrenalineSet(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value);       // 208
void CharCliSkillAdrenalineSpend(AgentId agent, uint32_t skill, uint32_t copy);                     // 209
void CharCliSkillPendingAdd(AgentId agent, uint32_t skill, uint32_t copy);                          // 227
void CharCliSkillPendingRelease(AgentId agent, uint32_t skill, uint32_t copy);                      // 225, 226
void CharCliSkillRechargeStart(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds);     // 228
void CharCliSkillRechargeEnd(AgentId agent, uint32_t skill, uint32_t copy);                         // 229
void CharCliSkillRechargeDisable(AgentId agent, uint32_t skill, uint32_t copy);                     // 230
void CharCliSkillRechargeTimed(AgentId agent, uint32_t skill, uint32_t copy, uint32_t total, float left);  // 231

// ---- Attributes --------------------------------------------------------------------

constexpr unsigned CHAR_ATTRIBS = 51;  // attribute ids 0 to 50

// The payload record of UI_MSG_ATTRIBUTE_CHANGED.
struct CharAttrib {
    uint32_t id;
    int32_t  baseValue;  // bought with points
    int32_t  value;      // base plus bonuses
    int32_t  refund;     // points lowering one level returns
    int32_t  cost;       // points raising one level takes; -1: may not be raised
};

// The player's edits: predicted at once, sent, and kept until the server
// confirms them in order.
void CharCliAttribRaise(AgentId agent, unsigned attrib);
void CharCliAttribLower(AgentId agent, unsigned attrib);
void CharCliAttribApply(AgentId agent, unsigned count, const uint32_t* ids, const uint32_t* values);

const CharAttrib* CharCliAttribGet(AgentId agent, unsigned attrib);
// The next visible attribute (from *cursor, 0 to start), null at the end.
const CharAttrib* CharCliAttribEnum(AgentId agent, unsigned* cursor);
int32_t CharCliAttribGetPointsFree(AgentId agent);
int32_t CharCliAttribGetPointsTotal(AgentId agent);

void CharCliAttribConfirm(AgentId agent, uint32_t sequence);                                 // 54
void CharCliAttribCreate(AgentId agent, uint32_t pointsFree, uint32_t pointsTotal);         // 55
void CharCliAttribSetPointsFree(AgentId agent, uint32_t points);                            // 56
void CharCliAttribSetPointsTotal(AgentId agent, uint32_t points);                           // 57
void CharCliAttribSetAll(AgentId agent, unsigned count, const uint32_t* ids, const uint32_t* bases,
                         const uint32_t* values);                                           // 58
void CharCliAttribSet(AgentId agent, uint32_t attrib, uint32_t base, uint32_t value);       // 59
void CharCliAttribRefresh(AgentId agent);
void CharCliAttribRemoveAgent(AgentId agent);                                               // 247

// ---- Professions ----------------------------------------------------------------------

// An agent the server reported no professions for reads CHAR_PROFESSIONS (11).
uint32_t CharCliAgentGetPrimaryProf(AgentId agent);
uint32_t CharCliAgentGetSecondaryProf(AgentId agent);
uint32_t CharCliAgentGetProfessionBits(AgentId agent);
bool     CharCliAgentHasProfession(AgentId agent, uint32_t profession);

void CharCliProfessionsSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag);  // 182
void CharCliProfessionsSetBits(AgentId agent, uint32_t bits);                                    // 181
void CharCliProfessionsRemoveAgent(AgentId agent);                                               // 247

// ---- Server messages ----------------------------------------------------------------

// Takes the character messages of the game protocol (until unregistered).
void CharCliMsgRegister();
void CharCliMsgUnregister();
