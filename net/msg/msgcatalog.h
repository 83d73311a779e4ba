// The message catalogue: every message definition of the game protocol's
// client modules, of the connection layer's own game commands and of the
// authentication protocol, built from net/msg/msgcatalog.txt.
//
// The client modules' tables (protocol 0) are registered before main; the
// connection layer registers its two modules (MSG_MODULE_AUTH,
// MSG_MODULE_GAMECMD) when it starts.  Every receive definition hands the
// decoded struct to its module's sink, which the module replaces with its
// own handler; until then a message is accepted and dropped.
#pragma once

#include "net/msg/msgcatalogids.h"
#include "net/msg/msgdef.h"

enum : uint32_t {
    MSG_CATALOG_OWN_HANDLER = 0xFFFFFFFF,  // sharesHandlerOf: the message has its own handler
    MSG_CATALOG_IGNORED     = 1,           // flags: accepted and dropped, never reaches the sink
};

struct MsgCatalogDef {
    const uint32_t* cmds;             // word 0 the id, then the field commands
    uint32_t        count;
    uint32_t        structBytes;      // the sender's struct, a group with room for its count
    uint32_t        sharesHandlerOf;  // receive: the id whose handler takes it too
    uint32_t        flags;
};

// "send" goes from the client to the server, "recv" from the server to the client.
struct MsgCatalogModule {
    const char*          name;
    uint32_t             protocol;
    uint32_t             registeredAtStart;
    const MsgCatalogDef* send;
    uint32_t             sendCount;
    const MsgCatalogDef* recv;
    uint32_t             recvCount;
};

const MsgCatalogModule* MsgCatalogGetModule(unsigned module);

// A module's handler of every message it receives: non-zero goes on, 0 ends
// the connection.  Null restores the default; the previous sink is returned.
typedef int (*MsgModuleSink)(unsigned module, const void* msg, void* param);
MsgModuleSink MsgCatalogSetSink(unsigned module, MsgModuleSink sink);

// Registers a module that is not registered at start (the connection layer's).
void MsgCatalogRegister(unsigned module);

// After the connection layer's shutdown unregistered a protocol, its next
// start registers the client modules' start-up tables again; nothing when the
// protocol's channel is present.
void MsgCatalogRestoreStartTables(uint32_t protocol);

// Registers the other side of a module under `owner`: it sends what the
// client receives and hands what the client sends to `dispatch`.
void MsgCatalogRegisterPeer(unsigned module, const void* owner, MsgDispatchProc dispatch);
