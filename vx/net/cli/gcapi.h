// The login and game connection layer: the client's connection to the login
// server (protocol 3) and to one game server at a time (protocol 0).
//
// It finds the login server (the `authsrv` address, the address remembered
// for 12 hours in archive file 2, or the built DNS name), opens the TCP
// connections with their greetings and retries, creates a message connection
// on each connected socket and feeds it the received bytes.  The socket and
// look-up threads only post event 35 to the client context; everything else
// runs there.  Results reach the user interface as event 35 codes posted with
// key 0 (GC_CODE_*), each with a copied record.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <stdint.h>

struct MsgConn;

constexpr uint32_t GC_PROTOCOL_GAME = 0;
constexpr uint32_t GC_PROTOCOL_AUTH = 3;
constexpr unsigned GC_DEFAULT_PORT  = 6112;
constexpr unsigned GC_GUID_BYTES    = 16;
constexpr unsigned GC_PING_HISTORY  = 10;
constexpr uint32_t GC_PING_MAX_MS   = 5000;

// Event 35 codes.  4 to 9 stay inside the layer.
enum : uint32_t {
    GC_CODE_CONNECT_FAILED  = 4,    // u32 kind
    GC_CODE_CONNECTED       = 5,    // GcConnectedRecord
    GC_CODE_CLOSED          = 6,    // key = connection key
    GC_CODE_CLOSE_FINAL     = 7,    // key = connection key
    GC_CODE_DATA            = 8,    // key = connection key; the bytes
    GC_CODE_LOOKUP_DONE     = 9,
    GC_CODE_SESSION_START   = 10,   // u32 session-start value
    GC_CODE_GAME_LOST       = 31,   // u32 status
    GC_CODE_SESSION_STATE   = 43,   // u32 1 when logged in with a character name
    GC_CODE_SERVER_TEXT     = 46,   // GcServerText
    GC_CODE_CACHE_DONE      = 51,
    GC_CODE_PING            = 162,
};

// Game connection status.
enum : uint32_t {
    GC_GAME_OK             = 0,  // connected or connecting
    GC_GAME_LEFT           = 1,
    GC_GAME_CONNECT_FAILED = 5,
    GC_GAME_CLOSED         = 7,
};

// Code 46: two values and two texts.
struct GcServerText {
    uint32_t value[2];
    wchar_t  text[2][512];
};
static_assert(sizeof(GcServerText) == 2056, "code 46 record");

// The layer's life on the client context.  GcStart: 1, or 0 when the portal
// library could not be written (the caller stops).  port: the file client's
// port, used for the DNS look-up of the login server and every game server.
int  GcStart(unsigned port);
void GcShutdown();

// The `authsrv` text: a dotted IPv4 address with an optional ":port"
// (default 6112).  A host name is refused: the built DNS name is used then.
bool GcSetAuthServer(const wchar_t* text);
// The address GcSetAuthServer took; false when none was taken.
bool GcGetAuthServer(NetAddress* address);
// Once per rendered frame: flushes the message queue when it is due.
void GcMsgQueuePump(uint32_t periodMs);

// Chooses the login server (dnsIndex 1 keeps the current choice) and connects
// when no attempt is pending; 1 when the choice changed.
int  GcConnect(unsigned dnsIndex, const NetAddress* lastAddress);
// 0 with the session's key when a login session exists, -1 while a look-up
// or attempt is pending, else 58 (no server accepted) or 26 (no address).
int  GcAuthConnCheck(uint32_t* serial);
bool GcAuthIsLoggedIn();
// Sends on the login session; false when there is none.
bool GcAuthSend(uint32_t bytes, const void* msg);
void GcAuthFlush();
// The session's connection value (message 1), 0 without a session.
uint32_t GcAuthGetSessionValue();

// Game server.
uint32_t GcGameGetStatus();
// Tests: the status as at start-up when no game is joined or being left.
void     GcGameResetStatusForTest();
bool     GcGameIsBusy();
MsgConn* GcGameConnGet();
// Sends one client message (its struct, the id first) on the game
// connection.  Without a connection the message is dropped with a log line
// and false comes back: requests of the client modules are fire-and-forget.
bool     GcGameSend(uint32_t bytes, const void* msg);
// The server's load (message 409) for the performance graph: the last CPU
// load (0..1) and rate the game server reported, 0 and 0 before any.
void     GcSetServerLoad(float load, uint32_t rate);
void     GcGetServerLoad(float* load, uint32_t* rate);
// Opens the game connection for the transaction transactionId: the address
// (its port replaced by the layer's) and the 64-byte greeting.
void     GcGameStart(uint32_t transactionId, const NetAddress* address, uint32_t bytes, const void* greeting);
void     GcGameLeave();
// The game-connect transaction learns the handshake's end through this hook;
// the return value is whether it was waiting (0: the connection is refused).
typedef int (*GcGameStatusProc)(uint32_t transactionId, unsigned status);
void     GcGameSetStatusProc(GcGameStatusProc proc);
// The agent module's hold on the game connection (null: none).
typedef void (*GcGameHandOverProc)(MsgConn* conn);
void     GcGameSetHandOverProc(GcGameHandOverProc proc);

// The machine identifier (16 bytes), made once and kept in archive file 2.
void GcGetMachineGuid(uint8_t guid[GC_GUID_BYTES]);
// The last login server that accepted a connection, zeros when unknown or
// older than 12 hours.
void GcLastServerGet(NetAddress* address);
void GcLastServerStore(const NetAddress* address);
constexpr uint32_t GC_LAST_SERVER_SECONDS = 43200;
// Test seam: the clock of the stored time (seconds since 2001; null: the
// real one).  The remembered address is read again afterwards.
void GcLastServerSetClock(uint32_t (*secondsProc)());

// Ping history (game message 13): values above 5000 ms are dropped.
void GcPingAdd(uint32_t ms);
void GcPingClear();
void GcGetPing(uint32_t* latest, uint32_t* average);

// Posts a code with a copy of its record to the client context.
void GcPost(uint32_t code, const void* data, uint32_t bytes);
// Code 43: 1 when a character name is known and the session is logged in.
void GcPostSessionState();

// Everything runs on the client context; for tests and the driver, the
// context that GcStart remembered.
struct EventContext;
EventContext* GcGetClientContext();
