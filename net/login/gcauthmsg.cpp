// Authentication protocol messages outside the transactions.
#include "net/login/gcauthmsg.h"
#include "net/login/gcauthcache.h"

#include "base/rtl/err.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <new>

// Handles the authentication server's session, account and cache messages, builds the password and
// e-mail change requests, and keeps a data blob in step with the server. State shared by all links
// is in s_run: the host's callbacks, the cache CRC and the system description. State of one
// connection is in its GcAuthLink. Output leaves through the host's send and post callbacks and is
// silently dropped when they are not set. GcAuthSetHost therefore comes before the first session;
// calling it later also forgets the CRC and the description.
static_assert(sizeof(OsSystemDescription) == GC_AUTH_SYSDESC_BYTES, "message 15 carries the record whole");

enum : uint32_t {
    GC_AUTH_LINK_SYSDESC_SENT = 1u << 1,
    GC_AUTH_LINK_LOGGED_IN    = 1u << 2,
};

struct GcAuthLink {
    void*    conn;
    uint8_t  machineId[GC_AUTH_MACHINE_ID_BYTES];
    uint32_t sessionValue;
    uint32_t flags;
    GcAuthCacheStream cache;
};

namespace {

struct GcAuthRun {
    GcAuthHost host;
    bool       hostSet;
    bool       cacheRead;  // archive file 10 read at the first session
    // Stays 0 until a stored file is read or a received stream is accepted; that 0 is then what
    // the server is sent.
    uint32_t   cacheCrc;
    bool       cacheDone;  // a cache stream ended in this run
    bool       described;
    uint8_t    desc[GC_AUTH_SYSDESC_BYTES];
};
GcAuthRun s_run;

void GcAuthSend(GcAuthLink* link, uint32_t bytes, const void* msg) {
    if (s_run.hostSet && s_run.host.send)
        s_run.host.send(link->conn, bytes, msg);
}

void GcAuthPost(unsigned code, const void* data, unsigned bytes) {
    if (s_run.hostSet && s_run.host.post)
        s_run.host.post(code, data, bytes);
}

// The record is gathered at the first call and reused by later links. A host's describe callback
// replaces the system query and must fill all GC_AUTH_SYSDESC_BYTES.
const uint8_t* GcAuthDescribe() {
    if (!s_run.described) {
        if (s_run.hostSet && s_run.host.describe) {
            s_run.host.describe(s_run.desc);
        } else {
            OsSystemDescription record;
            OsGetSystemDescription(&record);
            MemCopy(s_run.desc, &record, sizeof(record));
        }
        s_run.described = true;
    }
    return s_run.desc;
}

// Once per run, at the first session: the stored file's CRC.
void GcAuthReadCacheCrc() {
    if (s_run.cacheRead)
        return;
    // Set before the attempt, so a failed read is not repeated at the next session.
    s_run.cacheRead = true;
    if (!s_run.hostSet || !s_run.host.cacheRead)
        return;
    uint8_t* buffer = new (std::nothrow) uint8_t[GC_AUTH_CACHE_MAX_BYTES];
    if (!buffer)
        return;
    uint32_t bytes = 0;
    // The count comes from the callback; one beyond the buffer would make the CRC read past its
    // end.
    if (s_run.host.cacheRead(buffer, GC_AUTH_CACHE_MAX_BYTES, &bytes) && bytes <= GC_AUTH_CACHE_MAX_BYTES)
        s_run.cacheCrc = CrcCompute(0, buffer, bytes);
    delete[] buffer;
}

void GcAuthSaltedFields(uint32_t sessionValue, const uint8_t digest[GM_DIGEST_BYTES], uint32_t* r,
                        uint8_t salted[GM_DIGEST_BYTES]) {
    // Zeroed because GmRandomFill reads the buffer before writing it. The value goes out as r
    // beside the digest salted with it, so the two must come from the same call.
    uint32_t value = 0;
    GmRandomFill(sizeof(value), &value);
    *r = value;
    GmSaltedDigest(value, sessionValue, digest, salted);
}

}  // namespace

void GcAuthSetHost(const GcAuthHost* host) {
    // Everything remembered of the run is cleared, also for a null host, which leaves the module
    // without callbacks. The callbacks are copied, so the caller's struct need not outlive the
    // call.
    s_run = GcAuthRun();
    if (host) {
        s_run.host    = *host;
        s_run.hostSet = true;
    }
}

GcAuthLink* GcAuthLinkCreate(void* conn, const uint8_t machineId[GC_AUTH_MACHINE_ID_BYTES]) {
    // The parentheses zero the struct: no flags, an empty cache stream, and an all-zero machine id
    // when none is given.
    GcAuthLink* link = new GcAuthLink();
    link->conn = conn;
    if (machineId)
        MemCopy(link->machineId, machineId, GC_AUTH_MACHINE_ID_BYTES);
    return link;
}

void GcAuthLinkDestroy(GcAuthLink* link) {
    if (!link)
        return;
    // The struct has no destructor to free the stream's buffer, so this must come before the
    // delete.
    GcAuthCacheStreamReset(&link->cache);
    delete link;
}

uint32_t GcAuthLinkGetSessionValue(const GcAuthLink* link) {
    return link->sessionValue;
}

bool GcAuthLinkIsLoggedIn(const GcAuthLink* link) {
    return (link->flags & GC_AUTH_LINK_LOGGED_IN) != 0;
}

uint32_t GcAuthGetCacheCrc() {
    return s_run.cacheCrc;
}

bool GcAuthIsCacheDone() {
    return s_run.cacheDone;
}

// The session value is replaced on every call, but the cache CRC is sent only for a new session,
// and before the host hears of the session start.
int GcAuthOnSession(GcAuthLink* link, const GcAuthMsgSession* msg, bool newSession) {
    link->sessionValue = msg->sessionValue;
    if (newSession) {
        GcAuthReadCacheCrc();
        GcAuthMsgCacheCrc crcMsg = { GC_AUTH_SEND_CACHE_CRC, s_run.cacheCrc };
        GcAuthSend(link, sizeof(crcMsg), &crcMsg);
    }
    uint32_t start = msg->startValue;
    GcAuthPost(GC_AUTH_CODE_SESSION_START, &start, sizeof(start));
    return 1;
}

int GcAuthOnAccount(GcAuthLink* link) {
    // The description goes out once per link, however many account messages arrive; the logged-in
    // flag is set by each of them.
    if (!(link->flags & GC_AUTH_LINK_SYSDESC_SENT)) {
        link->flags |= GC_AUTH_LINK_SYSDESC_SENT;
        GcAuthMsgSysDesc msg;
        msg.id        = GC_AUTH_SEND_SYSDESC;
        msg.descBytes = GC_AUTH_SYSDESC_BYTES;
        MemCopy(msg.desc, GcAuthDescribe(), GC_AUTH_SYSDESC_BYTES);
        MemCopy(msg.machineId, link->machineId, GC_AUTH_MACHINE_ID_BYTES);
        GcAuthSend(link, sizeof(msg), &msg);
    }
    link->flags |= GC_AUTH_LINK_LOGGED_IN;
    return 1;
}

int GcAuthOnCacheChunk(GcAuthLink* link, const GcAuthMsgCacheChunk* msg) {
    // The decoder holds the count to the field's room; checked again as this
    // copies from it.
    uint32_t bytes = msg->bytes <= GC_AUTH_CACHE_CHUNK_BYTES ? msg->bytes : GC_AUTH_CACHE_CHUNK_BYTES;
    // A chunk of zero bytes marks the end of the stream.
    if (bytes) {
        GcAuthCacheStreamAppend(&link->cache, msg->data, bytes);
        return 1;
    }
    uint32_t size = 0, crc = 0;
    if (const uint8_t* data = GcAuthCacheStreamFinish(&link->cache, &size, &crc)) {
        if (s_run.hostSet && s_run.host.cacheWrite)
            s_run.host.cacheWrite(data, size);
        // Also keeps a later first session from reading the file and replacing this CRC.
        s_run.cacheRead = true;  // what is written now is what the server knows
        s_run.cacheCrc  = crc;
    }
    // Must follow cacheWrite, whose data lie in the stream's buffer. It runs for a refused stream
    // too, so the next one starts empty.
    GcAuthCacheStreamReset(&link->cache);
    // Done means that the stream has ended, not that it was accepted: a refused one sets this and
    // posts the code as well, leaving the CRC as it was.
    s_run.cacheDone = true;
    GcAuthPost(GC_AUTH_CODE_CACHE_DONE, nullptr, 0);
    return 1;
}

void GcAuthBuildPasswordChange(uint32_t transId, uint32_t sessionValue, const uint8_t oldDigest[GM_DIGEST_BYTES],
                               const uint8_t newDigest[GM_DIGEST_BYTES], GcAuthMsgPasswordChange* msg) {
    // Clears the whole message, so no stack contents are left in fields or padding not set below.
    MemZero(msg, sizeof(*msg));
    msg->id      = GC_AUTH_SEND_CHANGE_PASSWORD;
    msg->transId = transId;
    GcAuthSaltedFields(sessionValue, oldDigest, &msg->r, msg->salted);
    MemCopy(msg->digest, newDigest, GM_DIGEST_BYTES);
}

void GcAuthBuildEmailChange(uint32_t transId, uint32_t sessionValue, const uint8_t digest[GM_DIGEST_BYTES],
                            const uint8_t newDigest[GM_DIGEST_BYTES], const wchar_t* newName,
                            GcAuthMsgEmailChange* msg) {
    MemZero(msg, sizeof(*msg));
    msg->id      = GC_AUTH_SEND_CHANGE_EMAIL;
    msg->transId = transId;
    GcAuthSaltedFields(sessionValue, digest, &msg->r, msg->salted);
    MemCopy(msg->digest, newDigest, GM_DIGEST_BYTES);
    // Cut to what the field holds with its terminator.
    const unsigned room = sizeof(msg->name) / sizeof(msg->name[0]) - 1;
    // A null name leaves the field empty. The terminator is the zero left by MemZero, as the loop
    // stops one unit short of the end.
    for (unsigned i = 0; newName && newName[i] && i < room; ++i)
        msg->name[i] = newName[i];
}

void GcAuthDataInit(GcAuthData* data) {
    data->count = 0;
    // -1 means that nothing has come from the server yet, and uploads are refused until it has.
    data->state = -1;
}

void GcAuthDataSetFromServer(GcAuthData* data, uint32_t bytes, const void* blob) {
    if (bytes > GC_AUTH_DATA_MAX_BYTES)
        bytes = GC_AUTH_DATA_MAX_BYTES;
    MemCopy(data->bytes, blob, bytes);
    data->count = bytes;
    data->state = 0;
}

// Returns 1 when the held data already match and nothing is sent, 0 before the server's data have
// arrived, and 2 when the blob was sent. The result of a sent upload comes in through
// GcAuthDataComplete.
int GcAuthDataUpload(GcAuthData* data, GcAuthLink* link, uint32_t transId, uint32_t bytes, const void* blob) {
    if (data->state == 0 && data->count == bytes && !MemCmp(data->bytes, blob, bytes))
        return 1;
    if (data->state == -1)
        return 0;
    // The caller's own blob must fit, whereas a longer one from the server is cut.
    ASSERT(bytes <= sizeof(data->bytes));
    MemCopy(data->bytes, blob, bytes);
    data->count = bytes;

    GcAuthMsgDataStart start = { GC_AUTH_SEND_DATA_START, transId, bytes };
    GcAuthSend(link, sizeof(start), &start);
    uint32_t sent = 0;
    // Testing at the end sends one chunk even for an empty blob, with a count of 0. A blob one
    // byte longer than a chunk goes as a full chunk and a chunk of 1.
    do {
        GcAuthMsgDataChunk chunk;
        chunk.id      = GC_AUTH_SEND_DATA_CHUNK;
        chunk.transId = transId;
        chunk.bytes   = bytes - sent < GC_AUTH_DATA_CHUNK_BYTES ? bytes - sent : GC_AUTH_DATA_CHUNK_BYTES;
        MemCopy(chunk.data, data->bytes + sent, chunk.bytes);
        GcAuthSend(link, sizeof(chunk), &chunk);
        sent += chunk.bytes;
    } while (sent < bytes);
    return 2;
}

void GcAuthDataComplete(GcAuthData* data, int32_t error) {
    // After 0 an identical blob is skipped by the next upload; after an error other than -1 it is
    // sent again. -1 would block uploads, as after GcAuthDataInit.
    data->state = error;
}
