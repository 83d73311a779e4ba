// Pets in the world with their owner, name, behaviour mode and target; the
// observer of a match (the agent or marker it follows and the teams ranked
// by what happens near it); and the observer links between players (who
// watches whom).
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

using namespace ICharCli;

namespace {

// Keeps a table of pets sorted by agent id and sends a UI message after each single change, so a
// window that asks back sees the new state. The second part scores teams by how close their
// characters are to the followed agent or marker: setting a focus ranks at once, a ranking with a
// usable focus arms a timer, and the timer ranks again. The last part edits the watcher lists for
// CharCliPlayerSetWatched. Pets, focus, timer and teams are shared through Ctx()->subs; the
// watcher lists are reached through the link passed in.
TArray<CharPet>& Pets() { return Ctx()->subs.pets; }

template <uint32_t msgId>
void BroadcastWords(uint32_t a, uint32_t b) {
    const UiMsgPayloadOf<msgId> payload = { a, b };
    UiMsgBroadcast<msgId>(&payload);
}

}  // namespace

// ---- Pets ------------------------------------------------------------------------------

void PetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t aiMode) {
    unsigned at;
    // On a miss `at` receives the index that keeps the table sorted, and Insert uses it below. A
    // second add for the same agent keeps the first entry and sends no message.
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
    BroadcastWords<UI_MSG_PET_ADDED>(agent, aiMode);
}

void PetRemove(AgentId agent) {
    unsigned at;
    if (!Pets().SortedFind(agent, &at)) {
        LogMsg(LOG_WARNING, "PetRemove (agent %d): Pet not added", agent);
        return;
    }
    Pets().RemoveAt(at);
    UiMsgBroadcast<UI_MSG_PET_REMOVED>({ agent });
}

void CharCliPetRemoveAgent(AgentId agent) {
    unsigned at;
    if (Pets().SortedFind(agent, &at)) {
        Pets().RemoveAt(at);
        UiMsgBroadcast<UI_MSG_PET_REMOVED>({ agent });
    }
}

void PetRename(AgentId agent, const wchar_t* name) {
    CharPet* pet = Pets().SortedFind(agent);
    if (!pet) {
        LogMsg(LOG_WARNING, "PetRename (agent %d): Pet data not reported", agent);
        return;
    }
    TextSet(&pet->name, name);
    UiMsgBroadcast<UI_MSG_PET_RENAMED>({ agent });
}

void CharCliPetSetAiMode(AgentId agent, uint32_t mode) {
    if (CharPet* pet = Pets().SortedFind(agent)) {
        pet->aiMode = mode;
        BroadcastWords<UI_MSG_PET_AI_MODE_CHANGED>(agent, mode);
    }
}

void CharCliPetSetTarget(AgentId agent, AgentId target) {
    if (CharPet* pet = Pets().SortedFind(agent)) {
        pet->target = target;
        BroadcastWords<UI_MSG_PET_TARGET_CHANGED>(agent, target);
    }
}

void CharCliPetClear() { Pets().Free(); }

// Start with *cursor at 0 and call until 0 comes back. Removing a pet during the walk skips
// another: after entry 0 is returned the cursor is 1, and removing entry 0 moves the old entry 1
// behind it.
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

// ---- The observer -------------------------------------------------------------------------

namespace {

constexpr uint32_t RANK_INTERVAL_MS = 5000;
constexpr float    NEAR_SQ = 1562500.0f, MIDDLE_SQ = 4000000.0f;  // 1250 and 2000 units
// The followed agent weighs as much as 100 characters in the nearest band, so its team normally
// leads.
constexpr float    FOCUS_SCORE = 100.0f;

// A valid agent wins over a marker. False means there is no usable focus, and *point is then left
// unwritten.
bool FocusPoint(const CharCliSubs& subs, Vec2* point) {
    if (subs.focusAgent && AgentIsValid(subs.focusAgent)) {
        AgentGetPosition2d(point, subs.focusAgent);
        return true;
    }
    if (!subs.focusMarker)
        return false;
    const TArray<CharMarkerRecord>& markers = Ctx()->world.markers;
    if (subs.focusMarker >= markers.Count()) {
        // The marker's id came from the server: one it never described is no focus.
        LogMsg(LOG_WARNING, "CharCliObserverRank: marker %u not reported", subs.focusMarker);
        return false;
    }
    *point = Vec2{ markers[subs.focusMarker].position.x, markers[subs.focusMarker].position.y };
    return true;
}

bool Counts(const CCharAgent* object) {
    return (object->m_flags & (CHAR_FLAG_CLASS_10 | CHAR_FLAG_CLASS_20 | CHAR_FLAG_DISPLAYED)) || object->IsPlayer();
}

}  // namespace

void CharObserverTimer::OnTimer(uint32_t currTime) {
    // The signed difference keeps the test right when the millisecond clock wraps: due 0xFFFFFFF0
    // against currTime 0x10 gives 32, so the timer has expired.
    if ((timerFlags & 1) && (int32_t)(currTime - due) >= 0) {
        // Bit 0 marks a pending ranking. It is cleared first because CharCliObserverRank sets it
        // again, with a new due time, while there is a focus.
        timerFlags &= ~1u;
        CharCliObserverRank();
    }
    if (timerFlags & 1)
        AgentTimerSchedule(this, (int32_t)(due - currTime) >= 0 ? due : currTime);
    else
        Unlink();
    ASSERT_TEXT(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0),
                "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CharCliObserveAgent(AgentId agent) {
    CharCliSubs& subs = Ctx()->subs;
    subs.focusAgent = agent;
    subs.focusMarker = 0;
    LinksGet<CharCliLinks>().avSetFocusAgent(agent);
    CharCliObserverRank();
}

void CharCliObserveMarker(uint32_t marker) {
    CharCliSubs& subs = Ctx()->subs;
    subs.focusAgent = 0;
    subs.focusMarker = marker;
    LinksGet<CharCliLinks>().avSetFocusMarker(marker);
    CharCliObserverRank();
}

void CharCliObserverRank() {
    CharCliContext* context = Ctx();
    CharCliSubs& subs = context->subs;
    TArray<CharObservedTeam>& teams = subs.teams;
    teams.Clear();
    for (const CharPlayer& player : context->players) {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        uint32_t token = AgentGetTeamToken(player.agent);
        unsigned at;
        // Only teams with a valid player agent are listed, each once. Inserting at the found index
        // keeps token order, which the lookup in the scoring loop relies on.
        if (token && !SortedFindBy(teams, &CharObservedTeam::token, token, &at))
            teams.Insert(at, CharObservedTeam{ 0, token });
    }
    Vec2 focus;
    if (!FocusPoint(subs, &focus)) {
        // Nothing to rank near: the timer stops until the next observe message.
        subs.observerTimer.timerFlags &= ~1u;
        subs.observerTimer.Unlink();
        return;
    }
    const AgentId manual = LinksGet<CharCliLinks>().avSelectGetManual();
    for (CCharAgent* object = context->charAgents.Head(); object; object = context->charAgents.Next(object)) {
        const AgentId agent = object->m_agent;
        if (!Counts(object) || !AgentIsValid(agent))
            continue;
        CharObservedTeam* team = SortedFindBy(teams, &CharObservedTeam::token, AgentGetTeamToken(agent), nullptr);
        if (!team)
            continue;
        if (agent == subs.focusAgent || (manual && agent == manual)) {
            team->score += FOCUS_SCORE;
            continue;
        }
        Vec2 at;
        AgentGetPosition2d(&at, agent);
        float dx = at.x - focus.x, dy = at.y - focus.y, d2 = dx * dx + dy * dy;
        // Squared distances avoid a square root. With dx 900 and dy 1200, d2 is 2250000, which
        // lies between the two limits and adds 0.5; even the farthest character still adds 0.25.
        team->score += d2 <= NEAR_SQ ? 1.0f : d2 <= MIDDLE_SQ ? 0.5f : 0.25f;
    }
    // The list enters in token order, so the stable sort leaves teams with equal scores in that
    // order and ties do not swap places between rankings.
    std::stable_sort(teams.begin(), teams.end(),
                     [](const CharObservedTeam& a, const CharObservedTeam& b) { return a.score > b.score; });
    TArray<uint32_t> tokens(16);
    for (const CharObservedTeam& team : teams)
        tokens.Add(team.token);
    UiMsgTeamsRanked payload = { tokens.Count(), tokens.Ptr() };
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&payload);
    // Back to token order, the order SortedFindBy needs, now that the ranked tokens have been
    // sent.
    std::sort(teams.begin(), teams.end(),
              [](const CharObservedTeam& a, const CharObservedTeam& b) { return a.token < b.token; });
    CharObserverTimer& timer = subs.observerTimer;
    timer.timerFlags |= 1;
    timer.due = AgentGetSyncTime() + RANK_INTERVAL_MS;
    AgentTimerSchedule(&timer, timer.due);
}

// ---- Observer links ----------------------------------------------------------------------

void CharCliObserverSetValue(CharObserverLink* link, uint32_t playerId, uint32_t value) {
    link->player = playerId;
    link->value = value;
    for (uint32_t observer : link->watchers)
        UiMsgBroadcast<UI_MSG_OBSERVER_LINK_CHANGED>({ observer });
}

// Duplicates are not checked here; CharCliPlayerSetWatched avoids them by leaving the old list
// before it joins a new one.
void CharCliObserverListAdd(CharObserverLink* link, uint32_t playerId) { link->watchers.Add(playerId); }

void CharCliObserverListRemove(CharObserverLink* link, uint32_t playerId) {
    TArray<uint32_t>& watchers = link->watchers;
    for (unsigned i = 0; i < watchers.Count(); ++i) {
        // Only the first match goes: removing 4 from {4, 7, 9} leaves {9, 7}. An id that is not in
        // the list changes nothing.
        if (watchers[i] == playerId) {
            // Unordered: the last entry takes its place.
            watchers[i] = watchers.Last();
            watchers.SetCount(watchers.Count() - 1);
            return;
        }
    }
}
