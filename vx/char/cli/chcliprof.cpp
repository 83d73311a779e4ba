// The professions the server reports per agent: primary, secondary, the
// secondary-profession bits and a flag.  The attributes follow them.
#include "vx/char/cli/chclictx.h"

#include "vx/const/const.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"

using namespace ICharCli;

namespace {

// Keeps one record per agent in an array sorted by agent id and broadcasts changes to the windows.
// Lookups go through Find, which on a miss leaves in at the index where a new record keeps the
// order. Only CharCliProfessionsSet creates a record, so it has to run for an agent before
// CharCliProfessionsSetBits can store anything.
CharProfessions* Find(AgentId agent, unsigned* at = nullptr) { return Ctx()->professions.SortedFind(agent, at); }

}  // namespace

uint32_t CharCliAgentGetPrimaryProf(AgentId agent) {
    const CharProfessions* record = Find(agent);
    // An agent without a record gives CHAR_PROFESSIONS, so test for that value before using the
    // result as a table index.
    return record ? record->primary : CHAR_PROFESSIONS;
}

uint32_t CharCliAgentGetSecondaryProf(AgentId agent) {
    const CharProfessions* record = Find(agent);
    return record ? record->secondary : CHAR_PROFESSIONS;
}

uint32_t CharCliAgentGetProfessionBits(AgentId agent) {
    const CharProfessions* record = Find(agent);
    return record ? record->secondaryBits : 0;
}

bool CharCliAgentHasProfession(AgentId agent, uint32_t profession) {
    const CharProfessions* record = Find(agent);
    return record && (record->primary == profession || record->secondary == profession);
}

void CharCliProfessionsSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    if (!AgentIdValid(agent, "CharCliProfessionsSet"))
        return;
    unsigned at = 0;
    CharProfessions* record = Find(agent, &at);
    if (!record) {
        // Inserting at the index from the failed search keeps the array sorted, which later
        // searches depend on. The secondary bits start at 0 here, while an existing record keeps
        // its bits.
        Ctx()->professions.Insert(at, CharProfessions{ agent, 0, 0, 0, 0 });
        record = &Ctx()->professions[at];
    }
    record->primary = primary;
    record->secondary = secondary;
    // Any nonzero flag is stored as true. The broadcast below does not carry it.
    record->flag = flag != 0;
    UiMsgAgentProfessions payload = { agent, primary, secondary };
    UiMsgBroadcast<UI_MSG_AGENT_PROFESSIONS_CHANGED>(&payload);
}

void CharCliProfessionsSetBits(AgentId agent, uint32_t bits) {
    CharProfessions* record = Find(agent);
    if (!record) {
        LogMsg(LOG_WARNING, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
               (int)agent, (int)bits);
        return;
    }
    record->secondaryBits = bits;
    UiMsgProfessionBits payload = { agent, bits };
    UiMsgBroadcast<UI_MSG_AGENT_PROFESSION_BITS_CHANGED>(&payload);
}

void CharCliProfessionsRemoveAgent(AgentId agent) {
    unsigned at = 0;
    if (Find(agent, &at))
        Ctx()->professions.RemoveAt(at);
}
