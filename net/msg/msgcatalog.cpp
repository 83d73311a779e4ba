/*
 * Registers the catalogue's message tables with the channel registry and routes received messages
 * to one replaceable sink per module. A static object registers the start-up modules before main;
 * the others are registered on request. Each dispatch looks its module's sink up afresh, so a sink
 * may be set before or after registration.
 */
#include "net/msg/msgcatalog.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "net/msg/msgchannel.h"

#include <utility>

namespace {

#include "net/msg/msgcatalog.inc"

int MsgCatalogAccept(unsigned, const void*, void*) {
    return 1;
}

// Installed as the dispatch function itself, so an ignored message never reaches the sink lookup.
int MsgCatalogIgnore(const void*, void*) {
    return 1;
}

// Constant-initialised: sinks may be set from any static initialiser.
constinit MsgModuleSink s_sinks[MSG_MODULES] = {};

// The dispatch signature has no module argument, so each module gets its own instantiation with
// the number built in.
template <unsigned M> int MsgCatalogDispatch(const void* msg, void* param) {
    // The pointer is loaded once, so the null test and the call use the same sink. The acquire
    // pairs with the exchange in MsgCatalogSetSink and makes the setter's earlier writes visible
    // to the sink.
    MsgModuleSink sink = __atomic_load_n(&s_sinks[M], __ATOMIC_ACQUIRE);
    return (sink ? sink : MsgCatalogAccept)(M, msg, param);
}

// Turns a run-time module number into a template instance through a table; module must be below
// MSG_MODULES.
template <size_t... M> constexpr MsgDispatchProc MsgCatalogDispatchAt(unsigned module, std::index_sequence<M...>) {
    constexpr MsgDispatchProc procs[] = { MsgCatalogDispatch<M>... };
    return procs[module];
}

// The definitions of a module, one direction, as the registry takes them.
void MsgCatalogSendDefs(const MsgCatalogDef* defs, uint32_t count, TArray<MsgSendDef>* out) {
    for (uint32_t i = 0; i < count; ++i)
        out->Add(MsgSendDef{ defs[i].cmds, defs[i].count });
}

void MsgCatalogRecvDefs(const MsgCatalogDef* defs, uint32_t count, MsgDispatchProc dispatch, bool honourIgnored,
                        TArray<MsgRecvDef>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        // The flag applies to the client's receive side only; a peer passes false, so its dispatch
        // gets every message.
        bool ignored = honourIgnored && (defs[i].flags & MSG_CATALOG_IGNORED);
        out->Add(MsgRecvDef{ defs[i].cmds, defs[i].count, ignored ? MsgCatalogIgnore : dispatch, 0 });
    }
}

// Must not run twice for one module while its channel is registered, because the registry asserts
// on an id that is already defined.
void MsgCatalogRegisterTables(unsigned module) {
    const MsgCatalogModule* m = MsgCatalogGetModule(module);
    TArray<MsgSendDef> send;
    TArray<MsgRecvDef> recv;
    MsgCatalogSendDefs(m->send, m->sendCount, &send);
    MsgCatalogRecvDefs(m->recv, m->recvCount, MsgCatalogDispatchAt(module, std::make_index_sequence<MSG_MODULES>()),
                       true, &recv);
    MsgChannelRegister(m->protocol, nullptr, send.Ptr(), send.Count(), recv.Ptr(), recv.Count());
}

// The client modules' tables, before main; the registry needs no
// initialisation order.
struct MsgCatalogStartup {
    MsgCatalogStartup() {
        for (unsigned module = 0; module < MSG_MODULES; ++module) {
            if (s_msgCatalog[module].registeredAtStart)
                MsgCatalogRegisterTables(module);
        }
    }
};
MsgCatalogStartup s_startup;

}  // namespace

const MsgCatalogModule* MsgCatalogGetModule(unsigned module) {
    ASSERT(module < MSG_MODULES);
    return &s_msgCatalog[module];
}

// A dispatch already under way may still call the previous sink after this returns.
MsgModuleSink MsgCatalogSetSink(unsigned module, MsgModuleSink sink) {
    ASSERT(module < MSG_MODULES);
    return __atomic_exchange_n(&s_sinks[module], sink, __ATOMIC_ACQ_REL);
}

void MsgCatalogRegister(unsigned module) {
    ASSERT(!MsgCatalogGetModule(module)->registeredAtStart);
    MsgCatalogRegisterTables(module);
}

void MsgCatalogRestoreStartTables(uint32_t protocol) {
    // Acquiring serves as the presence test, but it adds a reference, which must be given back:
    // registration asserts that only the registry holds the channel.
    if (MsgChannel* present = MsgChannelAcquire(protocol, nullptr, nullptr)) {
        MsgChannelRelease(present);
        return;
    }
    for (unsigned module = 0; module < MSG_MODULES; ++module) {
        if (s_msgCatalog[module].registeredAtStart && s_msgCatalog[module].protocol == protocol)
            MsgCatalogRegisterTables(module);
    }
}

void MsgCatalogRegisterPeer(unsigned module, const void* owner, MsgDispatchProc dispatch) {
    ASSERT(owner);
    ASSERT(dispatch);
    const MsgCatalogModule* m = MsgCatalogGetModule(module);
    TArray<MsgSendDef> send;
    TArray<MsgRecvDef> recv;
    // The directions are swapped, and the non-null owner keeps this channel apart from the
    // client's own, registered for the same protocol with a null owner.
    MsgCatalogSendDefs(m->recv, m->recvCount, &send);
    MsgCatalogRecvDefs(m->send, m->sendCount, dispatch, false, &recv);
    MsgChannelRegister(m->protocol, owner, send.Ptr(), send.Count(), recv.Ptr(), recv.Count());
}
