// What the connection layer's files share among themselves.
#pragma once

#include "base/rtl/array.h"
#include "vx/net/cli/gcapi.h"

#include <windows.h>

struct AsyncSocket;
struct EventContext;

constexpr uint32_t GC_LOGIN_GREETING_TAG = 0x000C0400;
constexpr uint32_t GC_GAME_GREETING_TAG  = 0x000C0500;
constexpr unsigned GC_GAME_GREETING_BYTES = 64;

enum : int {
    GC_CONNECT_NO_ADDRESS = 26,  // the login server's name gave no address
    GC_CONNECT_NO_SERVER  = 58,  // no login server accepted a connection
};

// One TCP connection being made or in use.  Shared with the socket thread:
// its fields change under the connection lock, its count atomically.
struct GcConnAttempt {
    volatile LONG   refs;
    uint32_t        key;
    uint32_t        kind;  // GC_PROTOCOL_AUTH or GC_PROTOCOL_GAME
    unsigned        dnsIndex;
    unsigned        connectKey;  // while connecting
    AsyncSocket*    socket;
    int             retries;
    bool            closing;  // a cancelled connect is not retried
    NetAddress      address;
    TArray<uint8_t> greeting{256};
};

// Code 5 (60 bytes in the 32-bit program).
struct GcConnectedRecord {
    AsyncSocket*   socket;
    GcConnAttempt* attempt;
    NetAddress     address;
    uint32_t       kind;
    uint32_t       key;
    uint8_t        seed[20];
};
#if defined(__i386__)
static_assert(sizeof(GcConnectedRecord) == 60, "code 5 record");
#endif

void     GcConnInit(unsigned port, EventContext* context);
void     GcConnShutdown();
void     GcConnWaitLookups();
unsigned GcConnGetPort();
unsigned GcConnCountAttempts();
void     GcConnAttemptRelease(GcConnAttempt* a);
// -1 while a look-up or the login attempt is pending, else 26 or 58.
int      GcConnPendingState();
void     GcConnCloseKind(uint32_t kind);
void     GcGameOpen(const NetAddress* address, const void* greeting, uint32_t bytes);

// The client context's half (gcserver.cpp).
void GcServerStart(EventContext* context);
void GcServerStop();
void GcServerDisconnectAll();
void GcServerCloseAll();

// Received messages of the authentication protocol (gcauth.cpp).
struct GcAuthConn;
struct GcAuthLink;
void        GcRegisterAuthProtocol();
void        GcAuthShutdown();
GcAuthLink* GcAuthConnLink(GcAuthConn* conn);
uint32_t    GcAuthConnKey(const GcAuthConn* conn);
// Message 1 on conn: the session starts when none exists (true then).
bool        GcAuthSessionBegin(GcAuthConn* conn);
bool        GcAuthConnIsSession(const GcAuthConn* conn);
void        GcAuthSendConn(GcAuthConn* conn, uint32_t bytes, const void* msg);
void        GcAuthSetLoggedIn(GcAuthConn* conn);

// Game commands of the layer itself (gcgamecmd.cpp).
void GcRegisterGameCommands();
// Game message 11: a server error replaces status 0 (the game-connect request
// waiting for the connection then fails with it).
void GcGameOnServerError(uint32_t error);
void GcUnregisterGameCommands();
// The agent module's messages and its game connection (null: none).
void GcAgentRegister();
void GcAgentUnregister();
void GcAgentSetConnection(MsgConn* mc);
