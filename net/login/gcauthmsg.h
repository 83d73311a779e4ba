// What the client does with the authentication protocol's messages that are
// not a transaction's own: the session start, the account information's
// reply with the machine's description, the cache stream of archive file 10
// and the account data upload.
//
// The connection layer owns the connections and the session; it hands each
// received message to the handlers below with the connection's GcAuthLink and
// plugs in how messages leave, how codes are posted and where archive file 10
// lives (GcAuthHost).  Everything runs on the connection layer's thread.
#pragma once

#include "net/gamelib/gamelib.h"
#include "net/login/gcauthcache.h"

#include <stdint.h>

constexpr uint32_t GC_AUTH_PROTOCOL = 3;

constexpr unsigned GC_AUTH_SYSDESC_BYTES    = 92;
constexpr unsigned GC_AUTH_MACHINE_ID_BYTES = 16;
constexpr unsigned GC_AUTH_DATA_MAX_BYTES   = 2048;  // the account data blob
constexpr unsigned GC_AUTH_DATA_CHUNK_BYTES = 512;   // one message 32

// Codes posted to the game.
enum : unsigned {
    GC_AUTH_CODE_SESSION_START = 10,  // u32 session-start value
    GC_AUTH_CODE_CACHE_DONE    = 51,  // no data
};

// Message ids.
enum : uint32_t {
    GC_AUTH_SEND_SYSDESC      = 15,
    GC_AUTH_SEND_CHANGE_EMAIL = 5,
    GC_AUTH_SEND_MAIL_VALIDATION = 23,
    GC_AUTH_SEND_RESET_PASSWORD  = 24,
    GC_AUTH_SEND_SECURITY_CODE   = 50,
    GC_AUTH_SEND_CHANGE_PASSWORD = 25,
    GC_AUTH_SEND_DATA_CHUNK   = 32,
    GC_AUTH_SEND_DATA_START   = 33,
    GC_AUTH_SEND_CACHE_CRC    = 35,
    GC_AUTH_RECV_SESSION      = 1,
    GC_AUTH_RECV_ACCOUNT      = 17,
    GC_AUTH_RECV_CACHE_CHUNK  = 23,
};

// The message structs, laid out as the catalogue's definitions: a u32 id,
// then each field; a counted array is its u32 count and its room.
struct GcAuthMsgSysDesc {        // send 15
    uint32_t id;
    uint32_t descBytes;
    uint8_t  desc[GC_AUTH_SYSDESC_BYTES];
    uint8_t  machineId[GC_AUTH_MACHINE_ID_BYTES];
};
struct GcAuthMsgPasswordChange { // send 25
    uint32_t id;
    uint32_t transId;
    uint32_t r;
    uint8_t  salted[GM_DIGEST_BYTES];
    uint8_t  digest[GM_DIGEST_BYTES];
};
struct GcAuthMsgEmailChange {    // send 5
    uint32_t id;
    uint32_t transId;
    uint32_t r;
    uint8_t  salted[GM_DIGEST_BYTES];
    uint8_t  digest[GM_DIGEST_BYTES];
    wchar_t  name[64];
};
struct GcAuthMsgDataChunk {      // send 32
    uint32_t id;
    uint32_t transId;
    uint32_t bytes;
    uint8_t  data[GC_AUTH_DATA_CHUNK_BYTES];
};
struct GcAuthMsgDataStart {      // send 33
    uint32_t id;
    uint32_t transId;
    uint32_t totalBytes;
};
struct GcAuthMsgCacheCrc {       // send 35
    uint32_t id;
    uint32_t crc;
};
struct GcAuthMsgSession {        // recv 1
    uint32_t id;
    uint32_t sessionValue;
    uint32_t startValue;
    uint32_t unused[2];
};
struct GcAuthMsgCacheChunk {     // recv 23
    uint32_t id;
    uint32_t bytes;
    uint8_t  data[GC_AUTH_CACHE_CHUNK_BYTES];
};

// The connection layer's side.
struct GcAuthHost {
    void (*send)(void* conn, uint32_t bytes, const void* msg);
    void (*post)(unsigned code, const void* data, unsigned bytes);
    // Archive file 10: read whole into a buffer of `capacity` bytes (false
    // when absent or larger), write (0 bytes deletes it).
    bool (*cacheRead)(void* buffer, uint32_t capacity, uint32_t* bytes);
    void (*cacheWrite)(const void* data, uint32_t bytes);
    // The 92-byte description of this machine; null: the platform's.
    void (*describe)(uint8_t out[GC_AUTH_SYSDESC_BYTES]);
};
// Also resets the state of the run (the kept CRC, the description); null
// clears the host.
void GcAuthSetHost(const GcAuthHost* host);

// The per-connection state; `conn` is what the host's send receives.
struct GcAuthLink;
GcAuthLink* GcAuthLinkCreate(void* conn, const uint8_t machineId[GC_AUTH_MACHINE_ID_BYTES]);
void        GcAuthLinkDestroy(GcAuthLink* link);
uint32_t    GcAuthLinkGetSessionValue(const GcAuthLink* link);
bool        GcAuthLinkIsLoggedIn(const GcAuthLink* link);

// Message 1.  `newSession`: the connection layer made this connection the
// session; it then gets message 35 with the cached file's CRC (the file is
// read once per run).  Posts code 10 with the start value.
int GcAuthOnSession(GcAuthLink* link, const GcAuthMsgSession* msg, bool newSession);
// Message 17, after the transaction has taken its fields: the first one on a
// connection sends message 15; the connection is logged in from then on.
int GcAuthOnAccount(GcAuthLink* link);
// Message 23: chunks gather, an empty one ends the stream.  A stream longer
// than the longest legal one, a bad size or a bad CRC writes nothing; code 51
// is posted at every end.
int GcAuthOnCacheChunk(GcAuthLink* link, const GcAuthMsgCacheChunk* msg);
// The CRC that the next message 35 carries (0 without the file).
uint32_t GcAuthGetCacheCrc();
// True once a cache stream has ended in this run (code 51 posted): archive
// file 10, the message of the day, is then as the server last sent it.
bool GcAuthIsCacheDone();

// The salted digest messages: r from the random pool.
void GcAuthBuildPasswordChange(uint32_t transId, uint32_t sessionValue, const uint8_t oldDigest[GM_DIGEST_BYTES],
                               const uint8_t newDigest[GM_DIGEST_BYTES], GcAuthMsgPasswordChange* msg);
void GcAuthBuildEmailChange(uint32_t transId, uint32_t sessionValue, const uint8_t digest[GM_DIGEST_BYTES],
                            const uint8_t newDigest[GM_DIGEST_BYTES], const wchar_t* newName, GcAuthMsgEmailChange* msg);

// The account data blob: the copy the server holds, and its state (0 held,
// -1 none yet, any other the last upload's error).
struct GcAuthData {
    uint8_t  bytes[GC_AUTH_DATA_MAX_BYTES];
    uint32_t count;
    int32_t  state;
};
void GcAuthDataInit(GcAuthData* data);
// The server's blob at login (message 22): held.
void GcAuthDataSetFromServer(GcAuthData* data, uint32_t bytes, const void* blob);
// Uploads `blob` on the link under `transId`: message 33, then chunks of at
// most 512 bytes (one empty chunk for an empty blob).  1 without sending when
// the held blob equals it; 0 before the server's blob arrived.  Returns 2 when
// sent: the transaction then waits for its answer (GcAuthDataComplete).
int  GcAuthDataUpload(GcAuthData* data, GcAuthLink* link, uint32_t transId, uint32_t bytes, const void* blob);
void GcAuthDataComplete(GcAuthData* data, int32_t error);
