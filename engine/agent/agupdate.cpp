// The deferred-update queue.
#include "engine/agent/agint.h"

bool AgentUpdateQueue::DispatchOne() {
    // No update is ever deferred in this client.
    ASSERT(!m_queued);
    return false;
}
