// Buffs: per agent, the lasting effects it maintains on others (its sources)
// and those lying on it (its targets), each list kept in buff id order.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vx/uimsg/uimsg.h"

using namespace ICharCli;

namespace {

// One record per agent, kept in agent order because lookups use SortedFind. Inserting or removing
// a record can move the others, so a pointer to one must not be held across such a change.
TArray<CharBuffState>& Buffs() { return Ctx()->subs.buffs; }

// A window reads one agent's records one call at a time: the place of the
// last agent found spares the search while it still holds that agent.
CharBuffState* StateFind(AgentId agent) {
    CharCliSubs& subs = Ctx()->subs;
    TArray<CharBuffState>& buffs = subs.buffs;
    // The hint is checked against both the count and the agent, so inserts and removals needn't
    // update it. If the hint is 3 and a record goes in at 1, the agent moves to 4, slot 3 no
    // longer matches, and the search below sets the hint anew.
    if (subs.buffHint < buffs.Count() && buffs[subs.buffHint].agent == agent)
        return &buffs[subs.buffHint];
    unsigned at;
    CharBuffState* state = buffs.SortedFind(agent, &at);
    if (state)
        subs.buffHint = at;
    return state;
}

// Unlike StateFind, creates a missing record, so only the adding functions use it; extending or
// removing for an unknown agent is logged instead.
CharBuffState* StateGet(AgentId agent) {
    unsigned at;
    if (CharBuffState* state = Buffs().SortedFind(agent, &at))
        return state;
    CharBuffState fresh;
    fresh.agent = agent;
    Buffs().Insert(at, fresh);
    // Answers the array's own element, since `fresh` is a local that ends here.
    return &Buffs()[at];
}

// The records of one list by buff id (not their first word).
template <class T> T* BuffFind(TArray<T>& list, uint32_t buffId, unsigned* insertAt) {
    // On a miss insertAt receives the place where a new record keeps the list in order; the adding
    // functions insert there.
    return SortedFindBy(list, &T::buffId, buffId, insertAt);
}

}  // namespace

void BuffSourceAdd(AgentId targetAgent, AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId) {
    CharBuffState* state = StateGet(agent);
    unsigned at;
    // A repeated buff id leaves the first record untouched and sends no message.
    if (BuffFind(state->sources, buffId, &at)) {
        LogMsg(LOG_WARNING, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent, skill);
        return;
    }
    state->sources.Insert(at, CharBuffSource{ skill, value, buffId, targetAgent });
    // The payload points into the list itself, so the pointer holds only until that list next
    // changes.
    UiMsgBuffSourceAdded payload = { agent, &state->sources[at] };
    UiMsgBroadcast<UI_MSG_BUFF_SOURCE_ADDED>(&payload);
}

void BuffSourceRemove(AgentId agent, uint32_t buffId) {
    CharBuffState* state = StateFind(agent);
    if (!state) {
        LogMsg(LOG_WARNING, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
        return;
    }
    unsigned at;
    if (!BuffFind(state->sources, buffId, &at)) {
        LogMsg(LOG_WARNING, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return;
    }
    // The record is gone before the broadcast, so the message carries only ids. An agent's record
    // stays even when its lists are empty, until CharCliBuffRemoveAgent.
    state->sources.RemoveAt(at);
    UiMsgBuffSourceRemoved payload = { agent, buffId };
    UiMsgBroadcast<UI_MSG_BUFF_SOURCE_REMOVED>(&payload);
}

static void TargetAdd(AgentId agent, const CharBuffTarget& buff) {
    CharBuffState* state = StateGet(agent);
    unsigned at;
    if (BuffFind(state->targets, buff.buffId, &at)) {
        LogMsg(LOG_WARNING, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", agent,
               buff.skill, buff.buffId);
        return;
    }
    state->targets.Insert(at, buff);
    UiMsgEffectAdded payload = { agent, &state->targets[at] };
    UiMsgBroadcast<UI_MSG_EFFECT_ADDED>(&payload);
}

void BuffTargetAdd(AgentId agent, AgentId sourceAgent, uint32_t skill, uint32_t value, uint32_t buffId) {
    // A buff kept up by a source has zero duration and start time.
    TargetAdd(agent, CharBuffTarget{ skill, value, buffId, sourceAgent, 0.0f, 0 });
}

void BuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId, float duration) {
    // Source agent 0 marks the buff as timed; BuffTargetExtendTimed refuses any buff with a
    // source.
    TargetAdd(agent, CharBuffTarget{ skill, value, buffId, 0, duration, TimeGetMs() });
}

void BuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, float duration) {
    CharBuffState* state = StateFind(agent);
    if (!state) {
        LogMsg(LOG_WARNING, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", agent,
               buffId);
        return;
    }
    unsigned at;
    CharBuffTarget* buff = BuffFind(state->targets, buffId, &at);
    if (!buff) {
        LogMsg(LOG_WARNING, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", agent, buffId);
        return;
    }
    // Only timed buffs are extended; a buff kept up by a source has no
    // clock.  The server's word alone must not end the program.
    if (buff->sourceAgent) {
        LogMsg(LOG_WARNING, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId has a source agent", agent, buffId);
        return;
    }
    // The new duration replaces the old and the clock restarts; nothing is added up. A buff with
    // duration 10 started at 1000 ms and extended with 5 at 8000 ms then holds 5 and 8000. The
    // value goes only into the message, not the record.
    buff->duration = duration;
    buff->startMs = TimeGetMs();
    UiMsgEffectExtended payload = { buffId, value, duration };
    UiMsgBroadcast<UI_MSG_EFFECT_EXTENDED>(&payload);
}

void BuffTargetRemove(AgentId agent, uint32_t buffId) {
    CharBuffState* state = StateFind(agent);
    if (!state) {
        LogMsg(LOG_WARNING, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
        return;
    }
    unsigned at;
    if (!BuffFind(state->targets, buffId, &at)) {
        LogMsg(LOG_WARNING, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return;
    }
    state->targets.RemoveAt(at);
    UiMsgBroadcast<UI_MSG_EFFECT_REMOVED>({ buffId });
}

// Drops both lists at once without any broadcast; an agent with no record is ignored.
void CharCliBuffRemoveAgent(AgentId agent) {
    unsigned at;
    if (Buffs().SortedFind(agent, &at))
        Buffs().RemoveAt(at);
}

// The caller starts the cursor at 0 and calls until null. With two records it gets indexes 0 and
// 1, then null with the cursor still at 2. Removing an already visited record between calls shifts
// the rest down and makes the walk skip one.
const CharBuffSource* CharCliBuffEnumSource(AgentId agent, unsigned* cursor) {
    CharBuffState* state = StateFind(agent);
    if (!state || *cursor >= state->sources.Count())
        return nullptr;
    return &state->sources[(*cursor)++];
}

const CharBuffTarget* CharCliBuffEnumTarget(AgentId agent, unsigned* cursor) {
    CharBuffState* state = StateFind(agent);
    if (!state || *cursor >= state->targets.Count())
        return nullptr;
    return &state->targets[(*cursor)++];
}

// Gives the whole list as one block, valid until it changes. An unknown agent and an empty list
// both answer null with count 0, and count itself may be null.
const CharBuffTarget* CharCliBuffGetTargets(AgentId agent, unsigned* count) {
    const CharBuffState* state = StateFind(agent);
    const unsigned n = state ? state->targets.Count() : 0;
    if (count)
        *count = n;
    return n ? state->targets.Ptr() : nullptr;
}
