// Seed writers of the message streams: every message a client receives.
#pragma once

#include "net/msg/msgcatalog.h"

#include <stdint.h>

// Registers a peer channel for every catalogue module; the streams that
// encode through those channels are made after it.
inline void SeedRegisterPeer(const void* peer) {
    for (unsigned m = 0; m < MSG_MODULES; ++m)
        MsgCatalogRegisterPeer(m, peer, [](const void*, void*) { return 1; });
}

// Hands each receive definition to add(protocol, msg, bytes) with its
// struct cleared.
template <class Add>
void SeedEachReceivedMessage(Add add) {
    for (unsigned m = 0; m < MSG_MODULES; ++m) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(m);
        for (uint32_t i = 0; i < mod->recvCount; ++i) {
            uint32_t msg[MSG_MAX_BUFFER_SIZE / 4] = {};
            msg[0] = mod->recv[i].cmds[0];
            add(mod->protocol, msg, mod->recv[i].structBytes);
        }
    }
}
