// The character client's context and its records, for the module's own files.
#pragma once

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chclisubslocal.h"
#include "vx/char/cli/chcliworldlocal.h"

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/list.h"
#include "engine/map/map.h"
#include "engine/sound/sndapi.h"
#include "vx/const/const.h"

#include <math.h>

// Character agent flags (m_flags).
enum : uint32_t {
    CHAR_FLAG_IMMOBILISED  = 0x01,  // value channel 8
    CHAR_FLAG_CONTROLLED   = 0x02,  // the player's controlled character
    CHAR_FLAG_AUTO_FACING  = 0x04,
    CHAR_FLAG_CLASS_10     = 0x08,  // copies of the monster class flags 0x10, 0x20
    CHAR_FLAG_CLASS_20     = 0x10,
    CHAR_FLAG_NEVER_TURNS  = 0x20,  // monster class flag 0x1000
    CHAR_FLAG_DISPLAYED    = 0x40,
    CHAR_FLAG_CAMERA_INSIDE = 0x80,  // the camera's eye is inside the controlled character
};
// Timer bits (timerFlags).
enum : uint32_t {
    CHAR_TIMER_FACING = 0x1,
    CHAR_TIMER_POLL   = 0x2,
};
constexpr unsigned CHAR_PATH_KNOTS  = 8;
// No position: an empty path knot, no last sent or marked position.
inline constexpr MapPoint CHAR_NO_POINT = { INFINITY, INFINITY, 0, nullptr };
// The agent view's status bit that keeps a character from turning by itself.
constexpr uint32_t AV_FLAG_NO_AUTO_FACING = 0x2;

// A heap text the context owns; empty (no storage) reads as "".
typedef TArray<wchar_t> CharText;

struct CharObserverLink {
    uint32_t         player = 0;
    uint32_t         value = 0;
    TArray<uint32_t> watchers{ 64 };  // player ids, unordered
};

struct CharMonsterClass {
    uint32_t         info[CHAR_CLASS_INFO_WORDS] = {};
    CharText         name;
    TArray<uint32_t> composites{ 4 };
};

struct CharPlayer {
    AgentId          agent = 0;
    uint32_t         info[CHAR_CLASS_INFO_WORDS] = {};
    CharText         codedName;
    CharText         name;
    uint32_t         watched = 0;
    uint32_t         title = 0;
    CharObserverLink observers;
};

struct CharDisplayRecord {
    uint32_t appearance = 0;
    uint32_t equipItem[CHAR_EQUIP_ENTRIES] = {};
    uint32_t equipDye[CHAR_EQUIP_ENTRIES] = {};
    uint32_t level = 0;
    uint32_t scale = 0;  // set when its top byte is
    CharText name;
};

// An agent the server asked to display (sorted by agent id).
struct CharDisplayEntry {
    AgentId  agent;
    uint32_t teamToken;
    uint32_t classWord;
};

// The client object of every agent of definition 1: its class word and
// equipment, the flags the server sets through value channels and, for the
// controlled character, the walk it plans and the facing it reports.
struct CCharAgent : CAgentTimer {
    AgentId        m_agent = 0;
    uint32_t       classWord = 0;
    uint32_t       spare[2] = {};      // the second is value channel 13's
    uint32_t       classOverride = 0;  // 0: none
    uint32_t       compositeMask = 0;  // composites of the class left out
    uint32_t       equipment[CHAR_DISPLAY_PARTS] = {};
    uint32_t       weaponType;  // ITEM_TYPES: position 0 empty
    uint32_t       costumeAura[2] = { CONST_AURAS, CONST_AURAS };  // switched on for parts 7 and 8
    Vec2           faceDir = {};
    Vec2           walkDir = {};  // 0, 0: no keyboard walk
    uint32_t       walkMode = 0;
    uint32_t       moveMode = 1;  // 1 walking to a point, 0 keyboard walking
    uint32_t       m_flags = 0;
    uint32_t       moveSequence = 0;
    float          speedFactor = 1.0f;
    MapPoint       m_path[CHAR_PATH_KNOTS];
    MapPoint       sourcePoint;
    float          turnInput = 0;
    float          reportedAngle = 0;
    float          reportedRate = 0;
    uint32_t       serverFlags = 0;
    uint32_t       timerFlags = 0;
    uint32_t       facingDue = 0;
    uint32_t       pollDue = 0;
    uint32_t       sourceTime = 0;  // never 0 once recorded
    uint32_t       lastFacingTime = 0;
    uint32_t       lastMoveTime = 0;  // agent sync time of the last walk request, never 0 once set
    float          channelValue = 0;
    TLink<CCharAgent> link;

    CCharAgent();
    void OnTimer(uint32_t timeMs) override;
    bool IsPlayer() const { return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsControlled() const { return (m_flags & CHAR_FLAG_CONTROLLED) != 0; }
};

// ---- Skills ----

struct CharSkillCount {  // sorted by skill
    uint32_t skill;
    uint32_t copies;
};

struct CharSkillPending {  // sorted by key
    uint32_t key;          // skill << 16 | copy
    uint32_t refCount;
};

// The skill bar of one agent (sorted by agent).
struct CharHotKeyState {
    AgentId                  agent = 0;
    CharSkillHotKey          hotKey[CHAR_SKILL_HOTKEYS] = {};
    uint32_t                 disabled = 0;  // bit n: hot key n
    TArray<CharSkillPending> pending{ 32 };
    uint32_t                 activeHotKey = CHAR_SKILL_HOTKEY_NONE;
};

struct CharSkillState {
    CBitArray               bits2{ 64 };
    CBitArray               learnedBits{ 64 };
    TArray<CharSkillCount>  counts{ 32 };  // skills held more than once (or added with a count)
    TArray<CharHotKeyState> hotKeys{ 4 };
    TArray<AgentId>         adrenalineUpdates{ 64 };  // agents whose shown adrenaline is to catch up
};

// ---- Attributes ----

struct CharAttribMod {
    uint32_t sequence;
    uint32_t attrib;
    int32_t  delta;        // levels
    int32_t  pointsDelta;  // free points
};

// The attributes of one agent (sorted by agent).
struct CharAttribState {
    AgentId               agent = 0;
    CharAttrib            attrib[CHAR_ATTRIBS] = {};
    TArray<CharAttribMod> mods{ 16 };  // predictions, oldest first
    TArray<uint32_t>      freeSequences{ 64 };
    uint32_t              nextSequence = 0;
    TArray<uint32_t>      list{ 64 };  // visible attributes, ascending
    int32_t               pointsAvail = 0;
    int32_t               pointsTotal = 0;
};

struct CharProfessions {  // sorted by agent
    AgentId  agent;
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
    uint32_t flag;
};

struct CharCliContext {
    uint32_t                 clientFlags = 0;
    TArray<CharDisplayEntry> display{ 21 };
    MapPoint                 markedPos;
    TList<CCharAgent>        charAgents;
    TArray<AgentId>          henchmen{ 64 };
    uint32_t                 controlledPlayerId = 0;
    CCharAgent*              playerControlledChar = nullptr;
    CharText                 controlledName{ 32 };
    MapPoint                 lastSentPos;
    uint32_t                 playerTeamToken = 0;
    TArray<HSound>           sounds{ 64 };
    TArray<CharDisplayRecord> displayRecords{ 4 };
    TArray<CharMonsterClass> monsterClasses{ 5 };
    TArray<CharPlayer>       players{ 3 };
    CharCliWorld             world;
    CharSkillState           skills;
    TArray<CharAttribState>  attribs{ 4 };
    TArray<CharProfessions>  professions{ 4 };
    CharCliSubs              subs;
};

namespace ICharCli {

CharCliContext* Ctx();

// The empty text every getter answers for a missing one.
const wchar_t* TextOf(const CharText& text);
void TextSet(CharText* text, const wchar_t* value);

// The character agent object, or null (with the assertions of a getter
// that requires one).
CCharAgent* CharAgentGet(AgentId agent);
// The same without assertions, for an agent id that may name anything.
CCharAgent* CharAgentFind(AgentId agent);

// A window's id (from an earlier UI message) that names nothing now: logged,
// and the caller answers its neutral value.  True when `found` is set.
bool Known(const void* found, const char* operation, const char* kind, uint32_t id);

// Refusals of server data, each with a log line.
bool PlayerIdValid(uint32_t playerId, const char* operation);
bool AgentIdValid(AgentId agent, const char* operation);

// The player record, the table grown to it; null for a refused id.
CharPlayer* PlayerGrow(uint32_t playerId, const char* operation);
CharDisplayRecord* DisplayRecordGrow(AgentId agent, const char* operation);
CharDisplayRecord* DisplayRecordFind(AgentId agent);
CharDisplayEntry* DisplayFind(AgentId agent);

// The agent view's entries of the program's links (chcliview.cpp).
void ViewSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
void ViewForget(AgentId agent);
// Floating gains over a character: experience, and faction points of kind 0 to 3.
void ViewShowExperience(AgentId agent, uint32_t amount);
void ViewShowFactionPoints(AgentId agent, uint32_t kind, uint32_t amount);
void ViewCallAfterTriggers(void (*proc)());
void ViewCharCreate(AgentId agent, uint32_t classWord, uint32_t playerId);
void ViewCharDestroy(AgentId agent);
void ViewSetAllegiance(AgentId agent, uint32_t allegiance);
void ViewSetFocusAgent(AgentId agent);
void ViewSetFocusMarker(uint32_t markerId);
void ViewSelectSetManual(AgentId agent);
AgentId ViewSelectGetManual();
uint32_t ViewGetFlags(AgentId agent);
// The agent view's entry for each presentation it has (CharAvOp).
void ViewCharOp(const CharAvOp& op);
void ViewSetClassOverride(AgentId agent, uint32_t classWord);
void ViewClearClassOverride(AgentId agent);
void AgentFactoryRegister();

// The character agent's operations (chclibase.cpp, chclimove.cpp): what the
// server sets, and the controlled character's walking and facing.
void CharCliCharOnValue(CCharAgent* object, uint32_t channel, AgentId source, uint32_t value);
void CharCliCharOnFloat(CCharAgent* object, uint32_t channel, float value);
void CharCliCharSetServerFlags(CCharAgent* object, uint32_t flags);
void CharCliCharSetAutoFacing(CCharAgent* object, bool on);
void CharCliCharStop(CCharAgent* object);
void CharCliCharTurnStop(CCharAgent* object);
void CharCliCharTurn(CCharAgent* object, float input);
void CharCliCharFaceDirection(CCharAgent* object, const Vec2& direction);
// 0 when no step can be made.
int  CharCliCharWalkDirection(CCharAgent* object, const MapPoint& start, const Vec2& direction, const Vec2& walk,
                              uint32_t mode);
int  CharCliCharWalkToPoint(CCharAgent* object, const MapPoint& target);
void CharCliCharPathReset(CCharAgent* object);
void CharCliCharFollowPath(CCharAgent* object, uint32_t sequence);
void CharCliCharArmFacing(CCharAgent* object);
void CharCliCharStartPoll(CCharAgent* object);

// The model layer's entry of the program's links (chcliview.cpp).
void ModelPreload(uint32_t fileId);
// The skill record's unlocked-skill bits (server message 210), for the links.
uint32_t SkillIsUnlocked(uint32_t skill);

}  // namespace ICharCli
