// The agent view's entries of the party client's links: a character's look
// drawn again when its party membership changes.
#include "vx/party/cli/pyclictx.h"

#include "vx/agentview/avapi.h"

void IPartyCli::ProgramRefreshAgent(AgentId agent) { AvRefreshAppearance(agent); }

void IPartyCli::ProgramRefreshAll() {
    TArray<AgentId> agents;
    AvManagerCollect(0xFFFFFFFF, &agents);
    for (AgentId agent : agents)
        AvRefreshAppearance(agent);
}
