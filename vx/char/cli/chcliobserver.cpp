// Pets in the world with their owner, name, behaviour mode and target, and
// the observer links between players (who watches whom).
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"
#include "engine/frame/frapi.h"
#include "vx/ui/uimsg.h"

using namespace ICharCli;

namespace {

TArray<CharPet>& Pets() { return Ctx()->subs.pets; }

void Broadcast(uint32_t msgId, const void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); }

void BroadcastWords(uint32_t msgId, uint32_t a, uint32_t b) {
    UiMsgWords2 payload = { { a, b } };
    Broadcast(msgId, &payload);
}

}  // namespace

// ---- Pets ------------------------------------------------------------------------------

void PetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t aiMode) {
    unsigned at;
    if (Pets().SortedFind(agent, &at)) {
        LogMsg(LOG_WARNING, "PetAdd (agent %d, aiMode %d): Pet already added", agent, aiMode);
        return;
    }
    CharPet pet;
    pet.agent = agent;
    pet.owner = owner;
    TextSet(&pet.name, name);
    pet.value1 = value1;
    pet.value2 = value2;
    pet.aiMode = aiMode;
    Pets().Insert(at, pet);
    BroadcastWords(UI_MSG_PET_ADDED, agent, aiMode);
}

void PetRemove(AgentId agent) {
    unsigned at;
    if (!Pets().SortedFind(agent, &at)) {
        LogMsg(LOG_WARNING, "PetRemove (agent %d): Pet not added", agent);
        return;
    }
    Pets().RemoveAt(at);
    Broadcast(UI_MSG_PET_REMOVED, UiMsgIdPayload(agent));
}

void CharCliPetRemoveAgent(AgentId agent) {
    unsigned at;
    if (Pets().SortedFind(agent, &at)) {
        Pets().RemoveAt(at);
        Broadcast(UI_MSG_PET_REMOVED, UiMsgIdPayload(agent));
    }
}

void PetRename(AgentId agent, const wchar_t* name) {
    CharPet* pet = Pets().SortedFind(agent);
    if (!pet) {
        LogMsg(LOG_WARNING, "PetRename (agent %d): Pet data not reported", agent);
        return;
    }
    TextSet(&pet->name, name);
    Broadcast(UI_MSG_PET_RENAMED, UiMsgIdPayload(agent));
}

void CharCliPetSetAiMode(AgentId agent, uint32_t mode) {
    if (CharPet* pet = Pets().SortedFind(agent)) {
        pet->aiMode = mode;
        BroadcastWords(UI_MSG_PET_AI_MODE_CHANGED, agent, mode);
    }
}

void CharCliPetSetTarget(AgentId agent, AgentId target) {
    if (CharPet* pet = Pets().SortedFind(agent)) {
        pet->target = target;
        BroadcastWords(UI_MSG_PET_TARGET_CHANGED, agent, target);
    }
}

void CharCliPetClear() { Pets().Free(); }

AgentId CharCliPetEnum(unsigned* cursor) {
    if (*cursor >= Pets().Count())
        return 0;
    return Pets()[(*cursor)++].agent;
}

int CharCliPetGetInfo(AgentId agent, CharPetInfo* info) {
    const CharPet* pet = Pets().SortedFind(agent);
    if (!pet)
        return 0;
    *info = { pet->agent, pet->owner, TextOf(pet->name), pet->value1, pet->value2, pet->aiMode, pet->target };
    return 1;
}

// ---- Observer links ----------------------------------------------------------------------

void CharCliObserverSetValue(CharObserverLink* link, uint32_t playerId, uint32_t value) {
    link->player = playerId;
    link->value = value;
    for (uint32_t observer : link->watchers)
        Broadcast(UI_MSG_OBSERVER_LINK_CHANGED, UiMsgIdPayload(observer));
}

void CharCliObserverListAdd(CharObserverLink* link, uint32_t playerId) { link->watchers.Add(playerId); }

void CharCliObserverListRemove(CharObserverLink* link, uint32_t playerId) {
    TArray<uint32_t>& watchers = link->watchers;
    for (unsigned i = 0; i < watchers.Count(); ++i) {
        if (watchers[i] == playerId) {
            // Unordered: the last entry takes its place.
            watchers[i] = watchers.Last();
            watchers.SetCount(watchers.Count() - 1);
            return;
        }
    }
}
