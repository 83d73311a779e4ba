// The character agent: the character client's object of every agent of
// definition 1.  It creates and ends the agent's view, recognises the
// player's controlled character, keeps the equipment and the flags the server
// sets through value channels, and, for the controlled character, the walk of
// chclimove.cpp.
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"
#include "vx/item/itemtype.h"
#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

#include <math.h>

using namespace ICharCli;

namespace {

// Both bits arrive in the value of one AGENT_NOTIFY_VALUE and may be set together. With 0x3,
// OnControlFlags first resets, then takes control, and only then sends the two broadcasts.
constexpr uint32_t CONTROL_FLAG_CONTROLLED = 0x1, CONTROL_FLAG_RESET = 0x2;
// The comparison in CharCliControlledRecentSource is strict: a source recorded 2499 ms ago still
// counts as recent, one recorded 2500 ms ago does not.
constexpr uint32_t SOURCE_RECENT_MS = 2500;

// Monster class flags copied into the character agent's flags.
constexpr uint32_t CLASS_FLAG_10 = 0x10, CLASS_FLAG_20 = 0x20, CLASS_FLAG_NEVER_TURNS = 0x1000;

// The server names the controlled character and the player's team apart:
// a mismatch is logged, the character stays the controlled one.
void CheckTeamToken(const CCharAgent* object) {
    uint32_t token = AgentGetTeamToken(object->m_agent);
    if (token != Ctx()->playerTeamToken)
        LogMsg(LOG_WARNING, "Character agent %u: team token %u is not the player's %u", object->m_agent, token,
               Ctx()->playerTeamToken);
}

void MakeControlled(CCharAgent* object) {
    CharCliContext* context = Ctx();
    CCharAgent* previous = context->playerControlledChar;
    // OnCreate and OnControlFlags may both name the same object. The second call skips this block,
    // so the character keeps the timers it already has.
    if (previous && previous != object) {
        // One controlled character: the one before stops walking and turning.
        previous->m_flags &= ~CHAR_FLAG_CONTROLLED;
        previous->timerFlags = 0;
        previous->Unlink();
    }
    object->m_flags |= CHAR_FLAG_CONTROLLED;
    context->playerControlledChar = object;
}

// Runs on the create notice, after Factory has stored the agent id and class word it depends on. A
// player's agent is recognised here only when controlledPlayerId is already known; otherwise
// OnControlFlags does it later. The controlled mark is set before the view is created.
void OnCreate(CCharAgent* object) {
    CharCliContext* context = Ctx();
    AgentGetFacingVector(&object->faceDir, object->m_agent);
    const uint32_t base = object->classWord & CHAR_CLASS_BASE_MASK;
    const uint32_t index = object->classWord & CHAR_CLASS_INDEX_MASK;
    if (base == CHAR_CLASS_PLAYER_BASE) {
        // Player id 0 is no player: a class word naming it is never ours.
        if (index && index == context->controlledPlayerId) {
            MakeControlled(object);
            CheckTeamToken(object);
        }
        LinksGet<CharCliLinks>().avCharCreate(object->m_agent, object->classWord, index);
        return;
    }
    if (base != CHAR_CLASS_MONSTER_BASE) {
        // The class word is the server's: an agent of neither base gets no view.
        LogMsg(LOG_WARNING, "Character agent %u: class word 0x%08X is neither a monster nor a player", object->m_agent,
               object->classWord);
        return;
    }
    LinksGet<CharCliLinks>().avCharCreate(object->m_agent, object->classWord, 0);
    const uint32_t flags = CharCliClassGetData(object->classWord)[CHAR_INFO_FLAGS];
    // The class bits and the agent's own bits have different values, so they are translated one by
    // one: class flags 0x1010 become 0x08 and 0x20, which adds 0x28 to m_flags.
    if (flags & CLASS_FLAG_10)
        object->m_flags |= CHAR_FLAG_CLASS_10;
    if (flags & CLASS_FLAG_20)
        object->m_flags |= CHAR_FLAG_CLASS_20;
    if (flags & CLASS_FLAG_NEVER_TURNS)
        object->m_flags |= CHAR_FLAG_NEVER_TURNS;
}

void OnDestroy(CCharAgent* object) {
    CharCliContext* context = Ctx();
    const AgentId agent = object->m_agent;
    // The context must drop its pointer before the object is deleted below. controlledPlayerId is
    // left alone, so a later agent with the same player id is recognised again in OnCreate.
    if (context->playerControlledChar == object) {
        context->playerControlledChar = nullptr;
        context->lastSentPos = CHAR_NO_POINT;
    }
    if (!object->IsPlayer()) {
        // A display record outlives its agent while the server still lists
        // the agent, or in an outpost for the characters it keeps there.
        CharDisplayRecord* record = DisplayRecordFind(agent);
        bool keep = DisplayFind(agent) ||
                    ((object->m_flags & CHAR_FLAG_CLASS_10) && LinksGet<CharCliLinks>().missionGetMap() == MISSION_MAP_OUTPOST);
        // The record is blanked in place and not taken out of its table.
        if (record && !keep)
            *record = CharDisplayRecord();
    } else if (AgentGetTeamToken(agent) != context->playerTeamToken) {
        // Reached only by players whose team token differs from the player's own; for the others
        // avCharDestroy is the only view call.
        LinksGet<CharCliLinks>().avCharForget(agent);
    }
    LinksGet<CharCliLinks>().avCharDestroy(agent);
    // Frees what Factory allocated. Nothing may touch the object after this, and Notify returns
    // without using it again.
    delete object;
}

// State changes come first and broadcasts last, so a window that reacts to a message already finds
// the new controlled character and player id in the context.
void OnControlFlags(CCharAgent* object, uint32_t flags) {
    CharCliContext* context = Ctx();
    if (flags & CONTROL_FLAG_RESET) {
        context->world.objectives.Free();
        context->lastSentPos = CHAR_NO_POINT;
        const uint32_t playerId = object->classWord & CHAR_CLASS_INDEX_MASK;
        // Players are indexed by player id, so the bound is checked first: with 3 records, id 3
        // yields no player. The decode option is still set then, from appearance 0.
        const CharPlayer* player = object->IsPlayer() && playerId < context->players.Count() ? &context->players[playerId]
                                                                                            : nullptr;
        const uint32_t appearance = player ? player->info[CHAR_INFO_APPEARANCE] : 0;
        TextSetDecodeOption(CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, appearance));
    }
    if (flags & CONTROL_FLAG_CONTROLLED) {
        if (object->IsPlayer()) {
            MakeControlled(object);
            // Kept beyond this agent's life for OnCreate to compare with, and read again below for
            // the message payload.
            context->controlledPlayerId = object->classWord & CHAR_CLASS_INDEX_MASK;
            CheckTeamToken(object);
        } else {
            LogMsg(LOG_WARNING, "Character agent %u: only a player's agent can be controlled", object->m_agent);
        }
    }
    if (flags & CONTROL_FLAG_RESET)
        UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
    // The player test is repeated so that a refused request, logged above, neither announces a
    // change nor moves the focus.
    if ((flags & CONTROL_FLAG_CONTROLLED) && object->IsPlayer()) {
        UiMsgPlayer payload = { context->controlledPlayerId };
        UiMsgBroadcast<UI_MSG_CONTROLLED_CHANGED>(&payload);
        LinksGet<CharCliLinks>().avSetFocusAgent(object->m_agent);
    }
}

// Receives every notice for agents made by Factory; targetObject is the pointer Factory handed
// out. The create notice is exempt from the agent id check.
void Notify(const AgentNotify& notify) {
    CCharAgent* object = (CCharAgent*)notify.targetObject;
    if (NEVER(!object))
        return;
    ASSERT_TEXT(notify.code == NOTIFY_CREATE || notify.targetAgent == object->m_agent,
                "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
    switch (notify.code) {
        case NOTIFY_CREATE: OnCreate(object); break;
        case AGENT_NOTIFY_DESTROY: OnDestroy(object); break;
        case AGENT_NOTIFY_VALUE: OnControlFlags(object, notify.value); break;
        case AGENT_NOTIFY_TEAM:
            LinksGet<CharCliLinks>().avCharSetAllegiance(object->m_agent, CharCliAgentGetAllegiance(object->m_agent));
            break;
        case AGENT_NOTIFY_MOVE_STOPPED:
            CharCliCharPathReset(object);
            CharCliCharArmFacing(object);
            break;
        case AGENT_NOTIFY_MOVE_ARRIVED: CharCliCharFollowPath(object, notify.value); break;
        default: break;
    }
}

// Only builds the object and registers Notify; view and control work waits for the create notice.
// createData is the class word. The object belongs to its agent until OnDestroy deletes it.
void Factory(AgentId agent, uint32_t createData, const void*, AgentNotifyFunc* notifyFunc, void** object, float[3],
             uint32_t[3]) {
    CCharAgent* character = new CCharAgent();
    character->m_agent = agent;
    character->classWord = createData;
    Ctx()->charAgents.LinkTail(character);
    *notifyFunc = Notify;
    *object = character;
}

CCharAgent* Controlled() { return Ctx()->playerControlledChar; }

}  // namespace

// Sets the members whose empty value is not zero: ITEM_TYPES stands for no weapon, and an infinite
// point for an unused knot or source.
CCharAgent::CCharAgent() : weaponType(ITEM_TYPES), sourcePoint(CHAR_NO_POINT) {
    for (MapPoint& knot : m_path)
        knot = CHAR_NO_POINT;
}

void ICharCli::AgentFactoryRegister() { AgentRegisterDef(VX_AGENTDEF_CHAR, Factory); }

CCharAgent* ICharCli::CharAgentGet(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    bool result = AgentGetObject(agent, &def, &object);
    if (NEVER(!result))
        return nullptr;
    // The definition is tested again after the assertion, so an agent of another definition yields
    // null and its object is never cast to CCharAgent.
    AgentDef targetDef = def;
    ASSERT(targetDef == VX_AGENTDEF_CHAR);
    return targetDef == VX_AGENTDEF_CHAR ? (CCharAgent*)object : nullptr;
}

CCharAgent* ICharCli::CharAgentFind(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    return AgentGetObject(agent, &def, &object) && def == VX_AGENTDEF_CHAR ? (CCharAgent*)object : nullptr;
}

// ---- What the server sets ------------------------------------------------------------

void ICharCli::CharCliCharOnValue(CCharAgent* object, uint32_t channel, AgentId source, uint32_t value) {
    switch (channel) {
        case 4:
        case 50:
            // Without a valid source the old point and time stay, but channelValue is cleared
            // either way.
            if (source && AgentIsValid(source)) {
                AgentGetPosition(&object->sourcePoint, source);
                // The point is kept long after this call, so it holds no pointer into map data.
                object->sourcePoint.trapezoid = nullptr;
                uint32_t now = AgentGetSyncTime();
                // Zero means that no source was ever recorded, so a sync time of 0 is stored as 1.
                object->sourceTime = now ? now : 1;
            }
            object->channelValue = 0;
            break;
        case 60: object->channelValue = 0; break;
        case 8:
            // Any nonzero value immobilises. In both branches the flag changes before the turning
            // call, which therefore sees the new state.
            if (value) {
                object->m_flags |= CHAR_FLAG_IMMOBILISED;
                CharCliCharTurnStop(object);
            } else {
                object->m_flags &= ~CHAR_FLAG_IMMOBILISED;
                CharCliCharArmFacing(object);
            }
            break;
        case 13: object->spare[1] = value; break;
        default: break;
    }
}

void ICharCli::CharCliCharOnFloat(CCharAgent* object, uint32_t channel, float value) {
    // Each of these channels is one above a channel that zeroes channelValue in
    // CharCliCharOnValue: 4, 50 and 60.
    if (channel == 5 || channel == 51 || channel == 61)
        object->channelValue = value;
}

void CharCliCharSetEquipment(AgentId agent, unsigned part, uint32_t item) {
    ASSERT(part < CHAR_DISPLAY_PARTS);
    // The range is tested again after the assertion, so a bad part can't write past the equipment
    // array.
    CCharAgent* object = part < CHAR_DISPLAY_PARTS ? CharAgentGet(agent) : nullptr;
    if (!object)
        return;
    // Only part 0 decides the weapon type, and item 0 there puts it back to ITEM_TYPES.
    object->equipment[part] = item;
    if (part == 0)
        object->weaponType = item ? LinksGet<CharCliLinks>().itemGetType(item) : ITEM_TYPES;
}

// An id that names no character gets the same answer as an empty hand, without an assertion.
uint32_t CharCliCharGetWeaponType(AgentId agent) {
    CCharAgent* object = CharAgentFind(agent);
    return object ? object->weaponType : ITEM_TYPES;
}

void CharCliCharSetCompositeMask(AgentId agent, uint32_t mask) {
    if (CCharAgent* object = CharAgentGet(agent))
        object->compositeMask = mask;
}

void ICharCli::CharCliCharSetServerFlags(CCharAgent* object, uint32_t flags) {
    // Only changes act, so resending the same flags does nothing. With 0x5 stored and 0x6
    // arriving, turnedOn is 0x2 and turnedOff is 0x1. When the dead and cancel bits rise together,
    // the dead branch alone runs; it makes the same stop and also ends turning.
    const uint32_t turnedOn = flags & ~object->serverFlags, turnedOff = object->serverFlags & ~flags;
    object->serverFlags = flags;
    if (turnedOn & CHAR_SERVER_FLAG_DEAD) {
        AgentStop(object->m_agent, 0);
        CharCliCharTurnStop(object);
    } else if (turnedOn & CHAR_SERVER_FLAG_CANCEL_MOVE) {
        AgentStop(object->m_agent, 0);
    }
    if (turnedOff & CHAR_SERVER_FLAG_DEAD)
        CharCliCharArmFacing(object);
}

void ICharCli::CharCliCharSetAutoFacing(CCharAgent* object, bool on) {
    if (!on) {
        object->m_flags &= ~CHAR_FLAG_AUTO_FACING;
        return;
    }
    object->m_flags |= CHAR_FLAG_AUTO_FACING;
    // The wish is remembered in m_flags even when the view's status bit forbids turning; only the
    // arming is skipped.
    if (!(LinksGet<CharCliLinks>().avGetFlags(object->m_agent) & AV_FLAG_NO_AUTO_FACING))
        CharCliCharArmFacing(object);
}

// ---- Small getters of the controlled character -------------------------------------------

Vec2 CharCliControlledGetFaceDir() {
    CCharAgent* object = Controlled();
    return object ? object->faceDir : Vec2{ 0, 0 };
}

uint32_t CharCliControlledRecentSource() {
    CCharAgent* object = Controlled();
    // Unsigned subtraction keeps this right when the clock wraps: a source at 0xFFFFFF00 seen at
    // 100 is 356 ms old, hence recent.
    return object && object->sourceTime && AgentGetSyncTime() - object->sourceTime < SOURCE_RECENT_MS;
}

uint32_t CharCliControlledIsImmobilised() {
    CCharAgent* object = Controlled();
    return object ? object->m_flags & CHAR_FLAG_IMMOBILISED : 0;
}
