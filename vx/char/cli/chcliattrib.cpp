// Attributes: per agent the levels, the free points and the attributes the
// agent may see and raise.  The player's raises and lowerings are predicted
// at once and sent; each prediction stays, numbered by a sequence id, until
// the server confirms it, and is re-applied over every value the server
// sends meanwhile.  Attribute ids and levels from the server are checked
// here: a refusal is logged and changes nothing.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"

#include <algorithm>

using namespace ICharCli;

namespace {

constexpr int32_t ATTRIB_TOP_LEVEL = CHAR_ATTRIB_LEVELS - 1;
constexpr uint32_t ATTRIB_VALUE_MAX = 0xFFFF;

CharAttribState* StateFind(AgentId agent, unsigned* at = nullptr) { return Ctx()->attribs.SortedFind(agent, at); }

// The state a server message names; its absence is the server's mismatch.
CharAttribState* ServerState(AgentId agent, const char* operation) {
    CharAttribState* state = StateFind(agent);
    if (!state)
        LogMsg(LOG_WARNING, "%s: agent %u has no attributes", operation, agent);
    return state;
}

bool AttribValid(uint32_t attrib, const char* operation) {
    if (attrib < CHAR_ATTRIBS)
        return true;
    LogMsg(LOG_WARNING, "%s: attribute %u refused", operation, attrib);
    return false;
}

// A base level of the cost table and an effective level with room for the
// bonuses there are.
bool LevelValid(uint32_t attrib, uint32_t base, uint32_t value, const char* operation) {
    if (base <= (uint32_t)ATTRIB_TOP_LEVEL && value <= ATTRIB_VALUE_MAX)
        return true;
    LogMsg(LOG_WARNING, "%s: attribute %u at level %u (%u) refused", operation, attrib, base, value);
    return false;
}

// 0 and 11 both mean "no profession": an attribute of none belongs to no
// agent, and an agent without one has none of its attributes.
bool IsProfession(uint32_t profession) { return profession != CHAR_PROFESSION_NONE && profession < CHAR_PROFESSIONS; }

// Whether the agent's professions let it raise the attribute: its
// profession is the agent's primary, or the secondary for an attribute
// that is not the primary profession's own.
bool InPlace(AgentId agent, unsigned attrib) {
    uint32_t profession = ConstAttribGetProfession(attrib);
    if (!IsProfession(profession))
        return false;
    if (profession == CharCliAgentGetPrimaryProf(agent))
        return true;
    return profession == CharCliAgentGetSecondaryProf(agent) && !(ConstAttribGetFlags(attrib) & ATTRIB_FLAG_PRIMARY);
}

void Recompute(const CharAttribState& state, CharAttrib* record) {
    unsigned level = (unsigned)std::clamp(record->baseValue, 0, ATTRIB_TOP_LEVEL);
    record->refund = (int32_t)CharDataAttribGetLevelCost(level);
    record->cost = InPlace(state.agent, record->id) ? (int32_t)CharDataAttribGetNextCost(level) : -1;
}

void PointsChanged(AgentId agent, int32_t points) {
    UiMsgAttributePoints payload = { agent, (uint32_t)points };
    UiMsgBroadcast<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(&payload);
}

void Changed(const CharAttribState& state, unsigned attrib) {
    UiMsgAttribute payload = { state.agent, &state.attrib[attrib] };
    UiMsgBroadcast<UI_MSG_ATTRIBUTE_CHANGED>(&payload);
}

// A prediction's points, clamped (and stored back) so the free points never
// go below 0.
void ClampPoints(const CharAttribState& state, CharAttribMod* mod) {
    if (mod->pointsDelta < 0 && state.pointsAvail + mod->pointsDelta < 0)
        mod->pointsDelta = -state.pointsAvail;
}

// A prediction's levels, clamped (and stored back) to the levels there are.
void ClampLevels(const CharAttrib& record, CharAttribMod* mod) {
    if (mod->delta < 0 && record.baseValue + mod->delta < 0)
        mod->delta = -record.baseValue;
    if (mod->delta > 0 && record.baseValue + mod->delta > ATTRIB_TOP_LEVEL)
        mod->delta = ATTRIB_TOP_LEVEL - record.baseValue;
}

void Apply(CharAttribState* state, CharAttribMod* mod) {
    CharAttrib& record = state->attrib[mod->attrib];
    ClampLevels(record, mod);
    ClampPoints(*state, mod);
    record.baseValue += mod->delta;
    record.value += mod->delta;
    state->pointsAvail += mod->pointsDelta;
    ASSERT_TEXT(record.baseValue >= 0, "(int)attribState->attrib[attrib].baseValue >= 0");
    ASSERT_TEXT(state->pointsAvail >= 0, "(int)attribState->attribPointsAvail >= 0");
    PointsChanged(state->agent, state->pointsAvail);
}

void Revert(CharAttribState* state, const CharAttribMod& mod) {
    CharAttrib& record = state->attrib[mod.attrib];
    record.baseValue = std::max(record.baseValue - mod.delta, 0);
    record.value = std::max(record.value - mod.delta, 0);
    state->pointsAvail = std::max(state->pointsAvail - mod.pointsDelta, 0);
    Recompute(*state, &record);
    PointsChanged(state->agent, state->pointsAvail);
}

// The last returned id first, else one never used.
uint32_t SequenceTake(CharAttribState* state) {
    TArray<uint32_t>& free = state->freeSequences;
    if (!free.Count())
        return state->nextSequence++;
    uint32_t sequence = free.Last();
    free.RemoveAt(free.Count() - 1);
    return sequence;
}

// A record from the server's values, with the predictions still pending
// for it on top.
void RecordSet(CharAttribState* state, unsigned attrib, int32_t base, int32_t value) {
    CharAttrib& record = state->attrib[attrib];
    record.id = attrib;
    record.baseValue = base;
    record.value = value;
    for (CharAttribMod& mod : state->mods) {
        if (mod.attrib != attrib)
            continue;
        ClampLevels(record, &mod);
        record.baseValue += mod.delta;
        record.value += mod.delta;
    }
    Recompute(*state, &record);
}

// Inserted at its sorted place; false when it was listed already.
bool ListAdd(CharAttribState* state, uint32_t attrib) {
    TArray<uint32_t>& list = state->list;
    uint32_t* at = std::lower_bound(list.begin(), list.end(), attrib);
    if (at != list.end() && *at == attrib)
        return false;
    list.Insert((unsigned)(at - list.begin()), attrib);
    return true;
}

// The attributes of a profession the list lacks, at 0 and announced.
void ListAddProfession(CharAttribState* state, uint32_t profession, bool primary) {
    if (!IsProfession(profession))
        return;
    unsigned cursor = 0;
    for (unsigned attrib; (attrib = ConstAttribEnumProfession(profession, &cursor)) < CHAR_ATTRIBS;) {
        if (!primary && (ConstAttribGetFlags(attrib) & ATTRIB_FLAG_PRIMARY))
            continue;
        if (!ListAdd(state, attrib))
            continue;
        RecordSet(state, attrib, 0, 0);
        Changed(*state, attrib);
    }
}

// The state a window names: it may still show an agent whose attributes
// went, or an attribute from an earlier message.
CharAttribState* WindowState(AgentId agent, unsigned attrib, const char* operation) {
    CharAttribState* state = StateFind(agent);
    if (!Known(state, operation, "agent", agent) || !AttribValid(attrib, operation))
        return nullptr;
    return state;
}

void Step(AgentId agent, unsigned attrib, int32_t delta) {
    CharAttribState* state = WindowState(agent, attrib, delta > 0 ? "CharCliAttribRaise" : "CharCliAttribLower");
    if (!state)
        return;
    CharAttrib& record = state->attrib[attrib];
    CharAttribMod mod = { 0, attrib, delta, 0 };
    if (delta > 0) {
        if (record.cost <= 0 || state->pointsAvail < record.cost)
            return;
        mod.pointsDelta = -record.cost;
    } else {
        if (record.baseValue <= 0)
            return;
        mod.pointsDelta = record.refund;
    }
    mod.sequence = SequenceTake(state);
    state->mods.Add(mod);
    Apply(state, &state->mods.Last());
    Recompute(*state, &record);
    Changed(*state, attrib);
    if (delta > 0)
        CharMsgSend13(agent, mod.sequence, attrib);
    else
        CharMsgSend12(agent, mod.sequence, attrib);
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------------

void CharCliAttribRaise(AgentId agent, unsigned attrib) { Step(agent, attrib, +1); }

void CharCliAttribLower(AgentId agent, unsigned attrib) { Step(agent, attrib, -1); }

void CharCliAttribApply(AgentId agent, unsigned count, const uint32_t* ids, const uint32_t* values) {
    ASSERT((ids && values) || !count);
    if (!Known(StateFind(agent), "CharCliAttribApply", "agent", agent))
        return;
    CharMsgSend14(agent, count, ids, values);
}

// ---- Getters -------------------------------------------------------------------------------

const CharAttrib* CharCliAttribGet(AgentId agent, unsigned attrib) {
    const CharAttribState* state = WindowState(agent, attrib, "CharCliAttribGet");
    return state ? &state->attrib[attrib] : nullptr;
}

const CharAttrib* CharCliAttribEnum(AgentId agent, unsigned* cursor) {
    ASSERT(cursor);
    const CharAttribState* state = StateFind(agent);
    if (!Known(state, "CharCliAttribEnum", "agent", agent) || *cursor >= state->list.Count())
        return nullptr;
    return &state->attrib[state->list[(*cursor)++]];
}

int32_t CharCliAttribGetPointsFree(AgentId agent) {
    const CharAttribState* state = StateFind(agent);
    return Known(state, "CharCliAttribGetPointsFree", "agent", agent) ? state->pointsAvail : 0;
}

int32_t CharCliAttribGetPointsTotal(AgentId agent) {
    const CharAttribState* state = StateFind(agent);
    return Known(state, "CharCliAttribGetPointsTotal", "agent", agent) ? state->pointsTotal : 0;
}

// ---- The server's changes ---------------------------------------------------------------

void CharCliAttribConfirm(AgentId agent, uint32_t sequence) {
    CharAttribState* state = StateFind(agent);
    if (!state)
        return;
    // Confirmations come in the order of the requests; any other would undo
    // the wrong prediction, and asserting on it would stop the client.
    if (!state->mods.Count() || state->mods[0].sequence != sequence) {
        LogMsg(LOG_WARNING, "CharCliAttribConfirm: agent %u sequence %u is not the oldest pending", agent, sequence);
        return;
    }
    CharAttribMod mod = state->mods[0];
    state->mods.RemoveAt(0);
    state->freeSequences.Add(sequence);
    Revert(state, mod);
}

void CharCliAttribCreate(AgentId agent, uint32_t pointsFree, uint32_t pointsTotal) {
    const char* op = "CharCliAttribCreate";
    if (!AgentIdValid(agent, op))
        return;
    TArray<CharAttribState>& table = Ctx()->attribs;
    unsigned at = 0;
    if (table.SortedFind(agent, &at)) {
        LogMsg(LOG_WARNING, "%s: agent %u has attributes already", op, agent);
        return;
    }
    CharAttribState state;
    state.agent = agent;
    for (unsigned n = 0; n < CHAR_ATTRIBS; ++n)
        state.attrib[n].id = n;
    state.pointsAvail = (int32_t)std::min(pointsFree, (uint32_t)INT32_MAX);
    state.pointsTotal = (int32_t)std::min(pointsTotal, (uint32_t)INT32_MAX);
    table.Insert(at, std::move(state));
    for (CharAttrib& record : table[at].attrib)
        Recompute(table[at], &record);
}

void CharCliAttribSetPointsFree(AgentId agent, uint32_t points) {
    CharAttribState* state = ServerState(agent, "CharCliAttribSetPointsFree");
    if (!state)
        return;
    state->pointsAvail = (int32_t)std::min(points, (uint32_t)INT32_MAX);
    for (CharAttribMod& mod : state->mods) {
        ClampPoints(*state, &mod);
        state->pointsAvail += mod.pointsDelta;
    }
    ASSERT_TEXT(state->pointsAvail >= 0, "(int)attribState->attribPointsAvail >= 0");
    PointsChanged(agent, (int32_t)points);
}

void CharCliAttribSetPointsTotal(AgentId agent, uint32_t points) {
    CharAttribState* state = ServerState(agent, "CharCliAttribSetPointsTotal");
    if (!state)
        return;
    state->pointsTotal = (int32_t)std::min(points, (uint32_t)INT32_MAX);
    UiMsgAttributePoints payload = { agent, (uint32_t)state->pointsTotal };
    UiMsgBroadcast<UI_MSG_ATTRIBUTE_POINTS_TOTAL_CHANGED>(&payload);
}

void CharCliAttribSetAll(AgentId agent, unsigned count, const uint32_t* ids, const uint32_t* bases,
                         const uint32_t* values) {
    const char* op = "CharCliAttribSetAll";
    ASSERT((ids && bases && values) || !count);
    CharAttribState* state = ServerState(agent, op);
    if (!state)
        return;
    // The server's values hold every prediction so far: they go.
    for (const CharAttribMod& mod : state->mods) {
        state->freeSequences.Add(mod.sequence);
        Revert(state, mod);
    }
    state->mods.Clear();
    for (unsigned n = 0; n < CHAR_ATTRIBS; ++n)
        state->attrib[n] = CharAttrib{ n, 0, 0, 0, 0 };
    state->list.Clear();
    for (unsigned i = 0; i < count; ++i) {
        if (!AttribValid(ids[i], op) || !LevelValid(ids[i], bases[i], values[i], op))
            continue;
        ListAdd(state, ids[i]);
        RecordSet(state, ids[i], (int32_t)bases[i], (int32_t)values[i]);
        Changed(*state, ids[i]);
    }
    CharCliAttribRefresh(agent);
}

void CharCliAttribSet(AgentId agent, uint32_t attrib, uint32_t base, uint32_t value) {
    const char* op = "CharCliAttribSet";
    CharAttribState* state = ServerState(agent, op);
    if (!state || !AttribValid(attrib, op) || !LevelValid(attrib, base, value, op))
        return;
    ListAdd(state, attrib);
    RecordSet(state, attrib, (int32_t)base, (int32_t)value);
    Changed(*state, attrib);
    CharCliAttribRefresh(agent);
}

void CharCliAttribRefresh(AgentId agent) {
    CharAttribState* state = StateFind(agent);
    if (!state)
        return;
    // What may be raised follows the professions.
    for (CharAttrib& record : state->attrib)
        Recompute(*state, &record);
    TArray<uint32_t>& list = state->list;
    for (unsigned i = list.Count(); i-- > 0;) {
        uint32_t attrib = list[i];
        const CharAttrib& record = state->attrib[attrib];
        if (InPlace(agent, attrib) || record.baseValue || record.value)
            continue;
        list.RemoveAt(i);
        UiMsgAttributeRemoved payload = { agent, attrib };
        UiMsgBroadcast<UI_MSG_ATTRIBUTE_REMOVED>(&payload);
    }
    ListAddProfession(state, CharCliAgentGetPrimaryProf(agent), true);
    uint32_t secondary = CharCliAgentGetSecondaryProf(agent);
    if (secondary != CharCliAgentGetPrimaryProf(agent))
        ListAddProfession(state, secondary, false);
}

void CharCliAttribRemoveAgent(AgentId agent) {
    unsigned at = 0;
    if (StateFind(agent, &at))
        Ctx()->attribs.RemoveAt(at);
}
