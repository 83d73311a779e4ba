// The character client's per-agent records beside the players: buffs,
// heroes, morale, pets and the observer, and the score history.
// The server's messages change them (each mismatch is logged and changes
// nothing); windows read them through these getters and hear of changes by
// the UI messages of vx/uimsg/uimsg.h.
#pragma once

#include "engine/agent/agent.h"
#include "engine/map/map.h"

#include <stdint.h>

template <class T> class TArray;

// ---- Buffs -------------------------------------------------------------------------------

// A buff the agent maintains on another agent.
struct CharBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId  targetAgent;
};

// A buff lying on the agent; a timed one has no source agent.
struct CharBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId  sourceAgent;
    float    duration;  // seconds, 0 when untimed
    uint32_t startMs;   // TimeGetMs when the duration was set, 0 when untimed
};

void BuffSourceAdd(AgentId targetAgent, AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId);  // 62
void BuffSourceRemove(AgentId agent, uint32_t buffId);                                                   // 63
void BuffTargetAdd(AgentId agent, AgentId sourceAgent, uint32_t skill, uint32_t value, uint32_t buffId);  // 64
void BuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId, float duration);  // 65
void BuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, float duration);               // 66
void BuffTargetRemove(AgentId agent, uint32_t buffId);                                                   // 67
void CharCliBuffRemoveAgent(AgentId agent);

// The next record in buff id order, null at the end; the cursor starts at 0.
const CharBuffSource* CharCliBuffEnumSource(AgentId agent, unsigned* cursor);
const CharBuffTarget* CharCliBuffEnumTarget(AgentId agent, unsigned* cursor);
// An agent's effects at once, in buff id order (null and 0 for none): one
// look-up for a window that reads them all.  Valid until the next change of
// any agent's buffs.
const CharBuffTarget* CharCliBuffGetTargets(AgentId agent, unsigned* count);

// ---- Heroes ------------------------------------------------------------------------------

constexpr uint32_t HERO_UNUSED        = 0;
constexpr uint32_t HEROES             = 38;
constexpr unsigned CHAR_HERO_LOOKS    = 5;  // equipment positions 2 to 6
constexpr unsigned CHAR_HERO_NAME_MAX = 20;
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 0x01;

struct CharHeroData {
    uint32_t hero;
    AgentId  agentId;  // 0 while not activated
    uint32_t level;
    uint32_t primaryProf;
    uint32_t secondaryProf;
    uint32_t appearance;
    uint32_t appearance2;
    uint32_t flagByte;
    uint32_t flags;
    uint32_t playerLook;  // non-zero: the looks, dyes and name below apply
    uint32_t looks[CHAR_HERO_LOOKS];
    uint32_t dyes[CHAR_HERO_LOOKS];
    wchar_t  name[CHAR_HERO_NAME_MAX];
};

struct CharHeroActive {
    uint32_t hero;
    AgentId  agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    MapPoint point;  // x and y +infinity until commanded
    AgentId  target;
};

// The look of a hero in the pool (messages 114 without, 115 with it).
struct CharHeroLook {
    uint32_t       playerLook;
    uint32_t       looks[CHAR_HERO_LOOKS];
    uint32_t       dyes[CHAR_HERO_LOOKS];
    const wchar_t* name;
};

void HeroDataAdd(uint32_t hero, uint32_t level, uint32_t primaryProf, uint32_t secondaryProf, uint32_t appearance,
                 uint32_t appearance2, uint32_t flagByte, uint32_t disabled, const CharHeroLook* look);  // 114, 115
void HeroActivate(uint32_t hero, AgentId agent, uint32_t inventoryId, uint32_t aiMode);                  // 113
void HeroDeactivate(AgentId agent);                                                                     // 116
void HeroDisable(uint32_t hero);                                                                        // 117
void HeroEnable(uint32_t hero);                                                                         // 118
void CharCliHeroSetAppearance2(uint32_t hero, uint32_t value);                                          // 120
void CharCliHeroSetAiMode(AgentId agent, uint32_t mode);                                                // 97
void CharCliHeroSetTarget(AgentId agent, AgentId target);                                               // 98
void CommandMoveToPoint(AgentId agent, const MapPoint& point);                                          // 101
void CharCliHeroSetLevel(AgentId agent, uint32_t level);
// Off: the hero shows its own look again.  On: the looks and dyes come from
// the player's equipment and the name from the controlled character.
void CharCliHeroSetPlayerLook(uint32_t hero, uint32_t on);
void CharCliHeroRemoveAgent(AgentId agent);

const CharHeroActive* CharCliHeroEnum(unsigned* cursor);
const CharHeroData*   CharCliHeroPoolEnum(unsigned* cursor);
const CharHeroData*   CharCliHeroGetData(uint32_t hero);
const CharHeroActive* CharCliHeroGetByAgent(AgentId agent);
uint32_t              CharCliHeroIsDisabled(uint32_t hero);
unsigned              CharCliHeroPoolGetCount();
unsigned              CharCliHeroGetCount();

// ---- Morale ------------------------------------------------------------------------------

void    CharCliMoraleSet(AgentId agent, int32_t value);  // 155
int32_t CharCliMoraleGet(AgentId agent);
void    CharCliMoraleClear();

// ---- Pets and the observer ---------------------------------------------------------------

struct CharPetInfo {
    AgentId        agent;
    AgentId        owner;
    const wchar_t* name;  // the module's copy, valid until the pet changes
    uint32_t       value1;
    uint32_t       value2;
    uint32_t       aiMode;
    AgentId        target;
};

void    PetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t aiMode);  // 177
void    PetRemove(AgentId agent);                      // 178
void    PetRename(AgentId agent, const wchar_t* name);  // 179
void    CharCliPetSetAiMode(AgentId agent, uint32_t mode);
void    CharCliPetSetTarget(AgentId agent, AgentId target);
void    CharCliPetRemoveAgent(AgentId agent);
void    CharCliPetClear();
AgentId CharCliPetEnum(unsigned* cursor);
int     CharCliPetGetInfo(AgentId agent, CharPetInfo* info);

// The observer: the agent or map marker an observed match follows, and a
// ranking of the teams by what happens near it, run at once and every 5 s
// (UI_MSG_OBSERVED_TEAMS_RANKED, highest score first).
void CharCliObserveAgent(AgentId agent);      // 171
void CharCliObserveMarker(uint32_t marker);   // 172
void CharCliObserverRank();

struct CharObserverLink;
void CharCliObserverSetValue(CharObserverLink* link, uint32_t playerId, uint32_t value);  // 175
void CharCliObserverListAdd(CharObserverLink* link, uint32_t playerId);
void CharCliObserverListRemove(CharObserverLink* link, uint32_t playerId);

// ---- Score history -----------------------------------------------------------------------

// The server's bound: a history longer than this many time slices, or a
// count of numbers that does not match the team mask, is refused with a log
// line.
constexpr uint32_t CHAR_SCORE_SLICE_LIMIT = 4096;
constexpr uint32_t CHAR_SCORE_TEAMS       = 32;  // bits of the team mask
constexpr uint32_t CHAR_SCORE_COLUMNS     = 3;

// The numbers gathered by server message 190 taken as the whole history
// (192) or as one more slice (193, returns the slice count).
void     CharCliScoreSetAll(uint32_t sliceCount, uint32_t teamMask, unsigned scoreCount, const uint32_t* scoreData);
uint32_t CharCliScoreAddSlice(uint32_t timeSlice, uint32_t teamMask, unsigned scoreCount, const uint32_t* scoreData);
uint32_t CharCliScoreEnumTeams(unsigned* cursor);
void     CharCliScoreGetColumn(uint32_t team, unsigned column, TArray<uint32_t>* out);
uint32_t CharCliScoreGetSliceCount();
