// The agent view's entries behind the character client's links (the entries
// the view does not have yet stay neutral in chclilinks.cpp).
#include "vx/char/cli/chclictx.h"

#include "vx/agentview/avchar.h"

// The stored professions of the agent's character data (the view reads them).
void ICharCli::ViewSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    AvCharDataSetProfessions(agent, (uint8_t)primary, (uint8_t)secondary);
}

void ICharCli::ViewForget(AgentId agent) { AvCharDataReset(agent); }
