// The character client: the player's view of every character in the world,
// kept in one context per property context (slot PROP_SLOT_CHAR) and changed
// only by the server's character messages.  Windows read it through these
// getters and learn of changes by UI messages (vx/ui/uimsg.h).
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

// ---- Server messages ----------------------------------------------------------------

// Takes the character messages of the game protocol (until unregistered).
void CharCliMsgRegister();
void CharCliMsgUnregister();
