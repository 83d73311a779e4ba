// The agents' half of the game connection: the server's agent messages go to
// the agent module, and the agent module's lag messages go out on the game
// connection once the handshake handed it over.
#include "vx/net/cli/gcconnlocal.h"

#include "engine/agent/agent.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgconn.h"

namespace {

MsgModuleSink s_previous;

int Sink(unsigned, const void* msg, void*) { return AgentMsgDispatch(msg); }

void Send(void* connection, uint32_t bytes, const void* record) { MsgConnSend((MsgConn*)connection, bytes, record); }

}  // namespace

void GcAgentRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_AGENT, Sink); }

void GcAgentUnregister() {
    AgentSetGameConnection(nullptr, nullptr);
    MsgCatalogSetSink(MSG_MODULE_AGENT, s_previous);
    s_previous = nullptr;
}

void GcAgentSetConnection(MsgConn* mc) { AgentSetGameConnection(mc, mc ? Send : nullptr); }
