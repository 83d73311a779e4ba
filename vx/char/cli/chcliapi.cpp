// The character client's context: its life with the property context, the
// reset on leaving a map, and the helpers every part of the module uses.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <math.h>

using namespace ICharCli;

namespace {

// Ties the creation and destruction of the context to its property slot, and holds the helpers
// that reach its tables. Callers get the context through Ctx(), which creates one on first use
// where the slot is empty. The grow helpers check an id against its limit before resizing, so a
// bad id is logged and answered with null. Reset empties the context in place, while destruction
// also deletes the character agents still linked to it.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_CHAR, CharCliContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_CHAR, CharCliContextDestroy);

// Clearing the list after the release keeps a later call, such as destruction after a reset, from
// releasing the same handles twice.
void SoundsStop(CharCliContext* context) {
    for (HSound sound : context->sounds)
        LinksGet<CharCliLinks>().sndRelease(sound, 500);
    context->sounds.Clear();
}

}  // namespace

// ---- Context ---------------------------------------------------------------

void* CharCliContextCreate() {
    CharCliContext* context = new CharCliContext();
    context->charAgents.SetLinkOffset(LinkOffsetOf(&CCharAgent::link));
    context->markedPos = CHAR_NO_POINT;
    context->lastSentPos = CHAR_NO_POINT;
    AgentFactoryRegister();
    return context;
}

void CharCliContextDestroy(void* value) {
    CharCliContext* context = (CharCliContext*)value;
    if (!context)
        return;
    SoundsStop(context);
    // The agent context (a lower slot) goes after this one and deletes its
    // agents without notifications: the character agents still alive go here.
    while (CCharAgent* object = context->charAgents.Head())
        delete object;
    // Last, because the loop above reads the list head from the context until every agent is off
    // it.
    delete context;
}

// The context object and its charAgents list stay, so a pointer from Ctx() outlives this call, but
// pointers into the freed tables do not.
void CharCliContextReset() {
    CharCliContext* context = Ctx();
    context->clientFlags = 0;
    context->display.Free();
    context->henchmen.Free();
    context->controlledPlayerId = 0;
    // Only the reference is dropped; the agent itself is not deleted here.
    context->playerControlledChar = nullptr;
    context->controlledName.Free();
    context->playerTeamToken = 0;
    context->displayRecords.Free();
    context->monsterClasses.Free();
    context->players.Free();
    context->skills = CharSkillState();
    context->attribs.Free();
    context->professions.Free();
    context->markedPos = CHAR_NO_POINT;
    context->lastSentPos = CHAR_NO_POINT;
    SoundsStop(context);
    WorldReset(&context->world);
    SubsReset(&context->subs);
}

void CharCliClientFlagsSet(uint32_t flags) { Ctx()->clientFlags = flags; }

uint32_t CharCliClientFlagsGet() { return Ctx()->clientFlags; }

// ---- Helpers -----------------------------------------------------------------

CharCliContext* ICharCli::Ctx() {
    CharCliContext* context = (CharCliContext*)PropContextGetSlot(PROP_SLOT_CHAR);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (CharCliContext*)CharCliContextCreate();
        // Stored so that the next call finds this context instead of creating another.
        PropContextSetSlot(PROP_SLOT_CHAR, context);
    }
    return context;
}


const wchar_t* ICharCli::TextOf(const CharText& text) { return text.Count() >= 1 ? text.Ptr() : L""; }

void ICharCli::TextSet(CharText* text, const wchar_t* value) {
    if (!value || !*value) {
        text->Free();
        return;
    }
    // The count includes the terminator: "abc" is stored as 4 characters, which lets TextOf hand
    // out the buffer as it is.
    text->Assign(value, StrLen(value) + 1);
}

// The limit itself is refused: with 0x2000, id 0x1FFF passes and 0x2000 does not.
static bool IdValid(uint32_t id, uint32_t limit, const char* kind, const char* operation) {
    if (id < limit)
        return true;
    LogMsg(LOG_WARNING, "%s: %s id %u refused (limit %u)", operation, kind, id, limit);
    return false;
}

bool ICharCli::Known(const void* found, const char* operation, const char* kind, uint32_t id) {
    if (!found)
        LogMsg(LOG_WARNING, "%s: %s %u is not known", operation, kind, id);
    return found != nullptr;
}

bool ICharCli::PlayerIdValid(uint32_t playerId, const char* operation) {
    return IdValid(playerId, CHAR_PLAYER_ID_LIMIT, "player", operation);
}

bool ICharCli::AgentIdValid(AgentId agent, const char* operation) {
    return IdValid(agent, AGENT_ID_LIMIT, "agent", operation);
}

// Id 5 in a table of 3 grows it to 6, adding records 3 and 4 as well. Use the pointer before the
// next growth, which may move the records.
CharPlayer* ICharCli::PlayerGrow(uint32_t playerId, const char* operation) {
    if (!PlayerIdValid(playerId, operation))
        return nullptr;
    TArray<CharPlayer>& players = Ctx()->players;
    if (playerId >= players.Count())
        players.SetCount(playerId + 1);
    return &players[playerId];
}

CharDisplayRecord* ICharCli::DisplayRecordGrow(AgentId agent, const char* operation) {
    if (!AgentIdValid(agent, operation))
        return nullptr;
    TArray<CharDisplayRecord>& records = Ctx()->displayRecords;
    if (agent >= records.Count())
        records.SetCount(agent + 1);
    return &records[agent];
}

// Unlike DisplayRecordGrow, this neither grows the table nor logs. A record found may be one that
// growth for a higher id added.
CharDisplayRecord* ICharCli::DisplayRecordFind(AgentId agent) {
    TArray<CharDisplayRecord>& records = Ctx()->displayRecords;
    return agent < records.Count() ? &records[agent] : nullptr;
}

// The search relies on the display table staying sorted by agent id.
CharDisplayEntry* ICharCli::DisplayFind(AgentId agent) { return Ctx()->display.SortedFind(agent); }
