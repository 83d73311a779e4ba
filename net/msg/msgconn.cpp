/*
 * Runs the client's end of a connection: a plain key exchange, then an RC4 stream that carries
 * codec messages both ways. Creating a connection sends the public value; the server's seed packet
 * then keys both ciphers, switches the mode and reports status 0. From there received bytes are
 * deciphered and decoded, while sent messages gather in the connection's buffer until it fills or
 * is flushed, usually through a queue that batches several connections. The decoder's recvOk also
 * serves as the connection's failure flag, so after any protocol error later receives return 0.
 * Traffic counters and a per-context table of connections support this.
 */
#include "net/msg/msgconn.h"

#include "base/crypt/bignum.h"
#include "base/crypt/cptapi.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/gamelib/gamelib.h"
#include "net/msg/msghex.h"

#include <atomic>
#include <math.h>
#include <new>
#include <stddef.h>
#include <string.h>

namespace {

// The record's numbers and the mixing constants come from the one file the
// test peers read too.
#define MSGKEY_WORD(name, value) constexpr uint32_t MSGKEY_##name = (value);
// Each entry of the included file becomes a compile-time constant, with the hex text converted to
// a byte array by the compiler.
#define MSGKEY_NUMBER(name, hex) constexpr auto MSGKEY_##name = MsgHexNumber<MSG_KEY_NUMBER_BYTES>(hex);
#include "net/msg/msgkey.def"
#undef MSGKEY_WORD
#undef MSGKEY_NUMBER

// MsgConnCreate refuses any other version, so the built-in record must carry the one it accepts.
static_assert(MSGKEY_VERSION == MSG_KEY_RECORD_VERSION, "key record version");
static_assert(MSGKEY_MIX_K1 == CRYPT_MIX_K1 && MSGKEY_MIX_K2 == CRYPT_MIX_K2 && MSGKEY_MIX_K3 == CRYPT_MIX_K3 &&
                  MSGKEY_MIX_M1 == CRYPT_MIX_M1 && MSGKEY_MIX_M2 == CRYPT_MIX_M2,
              "the shared mixing constants must equal the crypt module's");

constexpr MsgKeyRecord MsgKeyRecordMake() {
    MsgKeyRecord record{};
    record.version = MSGKEY_VERSION;
    record.generator = MSGKEY_GENERATOR;
    for (unsigned i = 0; i < MSG_KEY_NUMBER_BYTES; ++i) {
        record.prime[i] = MSGKEY_PRIME[i];
        record.serverValue[i] = MSGKEY_SERVER_VALUE[i];
    }
    return record;
}

constexpr MsgKeyRecord s_keyRecord = MsgKeyRecordMake();

// Sockets, through a seam for tests.
const MsgConnSocketOps s_platformSocketOps = { SocketSend, SocketDelete, SocketSetDelay };
// Set at compile time, so a static initialiser can already use or replace it.
constinit const MsgConnSocketOps* s_socketOps = &s_platformSocketOps;

const MsgConnSocketOps* MsgSocketOps() {
    // Read again for each socket call, so a replacement also applies to connections that already
    // exist. The acquire pairs with the exchange in MsgConnSetSocketOps.
    return __atomic_load_n(&s_socketOps, __ATOMIC_ACQUIRE);
}

inline uint32_t Rotl(uint32_t v, unsigned bits) {
    // The bit count must be 1 to 31, as 0 would shift by the full width.
    return (v << bits) | (v >> (32 - bits));
}

}  // namespace

// The state of one connection, allocated in one block with its receive struct. The writer points
// into sendBuf and back at the connection, so the object must not be moved or copied.
struct MsgConn {
    // May be null: the exchange and the encoding still run, but nothing is sent.
    AsyncSocket*      socket;
    uint32_t          protocol;
    MsgChannel*       channel;
    TLink<MsgConn>    queueLink;
    // Not owned. Null means that messages wait for a full buffer or an explicit flush.
    MsgQueue*         msgQ;
    uint32_t          mode;
    MsgConnStatusProc statusProc;
    // Holds the random seed until the key exchange replaces it with bytes of the shared secret.
    uint8_t           streamKey[MSGCONN_KEY_BYTES];
    MsgCipher         recvCipher;
    MsgCipher         sendCipher;
    MsgDecoder        decoder;
    MsgWriter         writer;
    uint32_t          handshakeBytes;
    // A packet's length is one byte and is followed while gathering, so this must hold 255 bytes.
    uint8_t           handshake[MSGCONN_HANDSHAKE_BYTES];
    uint8_t           sendBuf[MSGCONN_SEND_BYTES];
    // The receive struct follows, sized for the channel's largest message.
};

// Connections that were given a message since the last flush. The link is a member of MsgConn, so
// a connection can be in one queue at a time.
struct MsgQueue {
    TList<MsgConn> conns{ offsetof(MsgConn, queueLink) };
    uint32_t       lastFlushMs;
    uint32_t       periodMs;
};

// --- Cipher ---------------------------------------------------------------

void MsgCipherMix(uint8_t key[MSGCONN_KEY_BYTES]) {
    uint32_t w[5];
    memcpy(w, key, sizeof(w));
    // All five intermediate values are computed from the unchanged words, in wrapping 32-bit
    // arithmetic; the words are updated only afterwards.
    uint32_t t0 = w[0] + MSGKEY_MIX_K1;
    uint32_t t1 = w[1] + MSGKEY_MIX_K2 + Rotl(t0, 5);
    uint32_t t2 = Rotl(t1, 5) + w[2] + (~(t0 & MSGKEY_MIX_M1) & MSGKEY_MIX_M2) + MSGKEY_MIX_K3;
    uint32_t t3 = Rotl(t0, 30) + MSGKEY_MIX_K4 + w[3] + (t1 ^ t2 ^ MSGKEY_MIX_M2);
    uint32_t t4 = Rotl(t3, 5) + w[4] + ((t2 ^ MSGKEY_MIX_M3) + MSGKEY_MIX_K5) + t1;
    w[0] += MSGKEY_MIX_K6;
    w[1] -= MSGKEY_MIX_K7;
    // t4 goes to word 3 and t3 to word 4. Both ends must keep this order or their keystreams
    // differ.
    w[2] += t2;
    w[3] += t4;
    w[4] += t3;
    memcpy(key, w, sizeof(w));
}

void MsgCipherSchedule(MsgCipher* state, const uint8_t key[MSGCONN_KEY_BYTES]) {
    // Keys RC4 with the bytes as given; MsgCipherInit is the entry that mixes them first.
    CryptRc4Key(&state->rc4, MSGCONN_KEY_BYTES, key);
}

void MsgCipherInit(MsgCipher* state, unsigned keyBytes, const void* key) {
    ASSERT_TEXT(keyBytes <= MSGCONN_KEY_BYTES, "init");
    ASSERT(key || !keyBytes);
    // A key shorter than 20 bytes is padded with zeros before mixing.
    uint8_t mixed[MSGCONN_KEY_BYTES] = {};
    if (keyBytes)
        memcpy(mixed, key, keyBytes);
    MsgCipherMix(mixed);
    MsgCipherSchedule(state, mixed);
    // The state now holds the schedule, so the mixed key is no longer needed.
    memset(mixed, 0, sizeof(mixed));
}

void MsgCipherApply(MsgCipher* state, unsigned bytes, const void* in, void* out) {
    // Each byte advances the keystream, so calls must follow stream order with none skipped or
    // repeated. The same call enciphers and deciphers.
    if (bytes)
        CryptRc4Apply(&state->rc4, bytes, in, out);
}

const MsgConnSocketOps* MsgConnSetSocketOps(const MsgConnSocketOps* ops) {
    // Null brings back the platform's table. The old pointer is returned so that a test can
    // restore it; tables are not copied and must outlive their use.
    return __atomic_exchange_n(&s_socketOps, ops ? ops : &s_platformSocketOps, __ATOMIC_ACQ_REL);
}

const MsgKeyRecord* MsgGetKeyRecord(unsigned* bytes) {
    ASSERT(bytes);
    *bytes = sizeof(s_keyRecord);
    // Static storage, not to be freed. The pointer and size are in the form MsgConnCreate takes.
    return &s_keyRecord;
}

// --- Traffic counters -----------------------------------------------------

namespace {

constexpr unsigned MSG_PERF_BUCKETS     = 8;
// Clears the low 9 bits, rounding a time down to its 512 ms slot: 1300 becomes 1024.
constexpr uint32_t MSG_PERF_SLOT_MASK   = ~(uint32_t)511;
constexpr int32_t  MSG_PERF_WINDOW_MS   = 4096;

// The total is a running sum, not the bytes of one slot: a new bucket starts from its
// predecessor's total, so a rate is the difference between two of them.
struct MsgPerfBucket {
    uint32_t time;
    uint32_t total;
};

struct MsgPerfTable {
    uint32_t      current;
    MsgPerfBucket buckets[MSG_PERF_BUCKETS];
};

// Bucket changes are rare (one per 512 ms) and short: a spin is enough, and
// it needs no constructor, so the counters work from any static initialiser.
class MsgPerfLock {
public:
    void Enter() {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
    }
    void Leave() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

constinit MsgPerfLock  s_perfLock;
constinit MsgPerfTable s_tables[2] = {};

}  // namespace

void MsgPerfAdd(unsigned counter, uint32_t bytes) {
    ASSERT_TEXT(counter < 2, "counter < arrsize(s_tables)");
    MsgPerfTable* table = &s_tables[counter];
    uint32_t slot = TimeGetMs() & MSG_PERF_SLOT_MASK;
    uint32_t current = __atomic_load_n(&table->current, __ATOMIC_ACQUIRE);
    // Most calls find the slot current and take no lock. The lock is needed only to open a new
    // bucket.
    if (__atomic_load_n(&table->buckets[current].time, __ATOMIC_ACQUIRE) != slot) {
        s_perfLock.Enter();
        current = table->current;
        // Another thread may have opened the bucket while this one waited, so the test is repeated
        // under the lock.
        if (table->buckets[current].time != slot) {
            uint32_t next = (current + 1) % MSG_PERF_BUCKETS;
            table->buckets[next].total = __atomic_load_n(&table->buckets[current].total, __ATOMIC_ACQUIRE);
            table->buckets[next].time = slot;
            // Published last with release order, so a thread that loads the new index also sees
            // the bucket's time and starting total.
            __atomic_store_n(&table->current, next, __ATOMIC_RELEASE);
            current = next;
        }
        s_perfLock.Leave();
    }
    __atomic_fetch_add(&table->buckets[current].total, bytes, __ATOMIC_ACQ_REL);
}

uint32_t MsgPerfGetRate(unsigned counter) {
    ASSERT_TEXT(counter < 2, "counter < arrsize(s_tables)");
    const MsgPerfTable* table = &s_tables[counter];
    uint32_t slot = TimeGetMs() & MSG_PERF_SLOT_MASK;
    uint32_t rate = 0;
    s_perfLock.Enter();
    uint32_t current = table->current;
    // Starts just after the current bucket, which is the oldest in the ring, and stops at the
    // first one inside the window, so the rate covers the longest usable span.
    for (unsigned k = 1; k < MSG_PERF_BUCKETS; ++k) {
        const MsgPerfBucket& b = table->buckets[(current + k) % MSG_PERF_BUCKETS];
        int32_t age = ExeTimeDiff(slot, b.time);
        // Idle periods open no buckets, so neighbours in the ring may be far apart in time; the
        // stored time decides, not the position.
        if (age < 0 || age > MSG_PERF_WINDOW_MS)
            continue;
        // An age of 0 leaves the rate at 0 and avoids dividing by it.
        if (age > 0) {
            // Unsigned subtraction gives the right growth even if the running total has wrapped.
            uint32_t grown = __atomic_load_n(&table->buckets[current].total, __ATOMIC_ACQUIRE) - b.total;
            // Needs 64 bits, as growth above about 4.29 million bytes times 1000 overflows 32.
            // Growth of 6144 over 3072 ms gives 2000 bytes per second.
            uint64_t perSecond = (uint64_t)grown * 1000 / (uint32_t)age;
            rate = perSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)perSecond;
        }
        break;
    }
    s_perfLock.Leave();
    return rate;
}

// --- Message properties (slot 9) ------------------------------------------

namespace {

constexpr unsigned MSG_PROP_GROWTH = 64;

// The connections of one property context, indexed by player id. The pointers do not own them.
struct MsgProp {
    TArray<MsgConn*> msgConns{ MSG_PROP_GROWTH };
};

void* MsgPropCreate() {
    void* mem = MEM_ALLOC(sizeof(MsgProp), 0);
    return new (mem) MsgProp();
}

void MsgPropDestroy(void* value) {
    if (!value)
        return;
    MsgProp* prop = static_cast<MsgProp*>(value);
    // Built by placement new, so the destructor is called by hand before the memory is freed.
    prop->~MsgProp();
    MemFree(prop);
}

// Registers both procedures during static initialisation; the variables exist only to make the
// calls happen.
[[maybe_unused]] const unsigned s_propCreate  = PropRegisterCreate(PROP_SLOT_MSG, MsgPropCreate);
[[maybe_unused]] const unsigned s_propDestroy = PropRegisterDestroy(PROP_SLOT_MSG, MsgPropDestroy);

}  // namespace

void MsgPropRemoveConn(MsgConn* mc, unsigned playerId) {
    MsgProp* prop = static_cast<MsgProp*>(PropContextGetSlot(PROP_SLOT_MSG));
    ASSERT(prop);
    ASSERT_TEXT(playerId < prop->msgConns.Count(), "index < m_count");
    ASSERT_TEXT(prop->msgConns[playerId] == mc, "prop->msgConns[playerId] == msgConn");
    // The entry is cleared and not removed, so the other player ids keep their index.
    prop->msgConns[playerId] = nullptr;
}

// --- Connection -----------------------------------------------------------

namespace {

uint8_t* MsgConnRecvStruct(MsgConn* mc) {
    // MsgConnCreate allocates the channel's largest receive size behind the object for this.
    return reinterpret_cast<uint8_t*>(mc) + sizeof(MsgConn);
}

void MsgConnSendBuffer(MsgConn* mc) {
    ASSERT_TEXT(mc->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    uint32_t bytes = mc->writer.used;
    if (!bytes)
        return;
    uint8_t scratch[MSGCONN_SEND_BYTES];
    // The cipher moves on even without a socket. Output goes to a scratch buffer, leaving sendBuf
    // as plain text until it is overwritten.
    MsgCipherApply(&mc->sendCipher, bytes, mc->sendBuf, scratch);
    if (mc->socket)
        MsgSocketOps()->send(mc->socket, scratch, bytes);
    // MsgPut asserts this after calling the full callback, then goes on with the rest of the
    // message.
    mc->writer.used = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SENT, bytes + MSGCONN_PERF_OVERHEAD);
}

void MsgConnWriterFull(MsgWriter* writer) {
    // Runs while a message is still being encoded, so one message may be spread over several
    // socket sends.
    MsgConnSendBuffer(static_cast<MsgConn*>(writer->param));
}

// Runs the exchange: the stream key becomes the low 20 bytes of V^x mod p and
// the client's public value g^x mod p goes out in a type 0 packet.
void MsgKeyExchange(MsgConn* mc, const MsgKeyRecord* record) {
    Bignum p, v, g, seed, x, shared, pub;
    BignumSetBytes(&p, MSG_KEY_NUMBER_BYTES, record->prime);
    BignumSetBytes(&v, MSG_KEY_NUMBER_BYTES, record->serverValue);
    BignumSetValue(&g, record->generator);
    // The exponent is seeded from streamKey, which must therefore be filled before this call and
    // is overwritten after it.
    BignumSetBytes(&seed, MSGCONN_KEY_BYTES, mc->streamKey);
    BignumRandomBits(&x, 512, &seed);
    BignumPowMod(&shared, v, x, p);
    BignumPowMod(&pub, g, x, p);

    unsigned sharedBytes = 0;
    const void* sharedData = BignumGetBytes(shared, &sharedBytes);
    // Cleared first so that a secret shorter than 20 bytes ends in zeros and not in bytes of the
    // old seed.
    memset(mc->streamKey, 0, sizeof(mc->streamKey));
    memcpy(mc->streamKey, sharedData, sharedBytes < MSGCONN_KEY_BYTES ? sharedBytes : MSGCONN_KEY_BYTES);

    if (mc->socket) {
        unsigned pubBytes = 0;
        const void* pubData = BignumGetBytes(pub, &pubBytes);
        ASSERT(pubBytes <= MSG_KEY_NUMBER_BYTES);
        uint8_t packet[2 + MSG_KEY_NUMBER_BYTES];
        packet[0] = MSGCONN_PACKET_PUBLIC;
        // The length counts the two header bytes: a 64-byte value gives 66. A value with fewer
        // bytes makes a shorter packet.
        packet[1] = (uint8_t)(2 + pubBytes);
        memcpy(packet + 2, pubData, pubBytes);
        MsgSocketOps()->send(mc->socket, packet, 2 + pubBytes);
    }
    // The private exponent and the secret do not outlive the exchange.
    for (Bignum* n : { &seed, &x, &shared }) {
        // An empty number has no words to clear.
        if (n->Count())
            memset(n->Data(), 0, n->Count() * sizeof(Bignum::Val));
    }
}

int MsgConnOnServerSeed(MsgConn* mc, const uint8_t* packet, unsigned length, void* param) {
    if (mc->mode != MSGCONN_MODE_HANDSHAKE || length != MSGCONN_SEED_PACKET_BYTES)
        return 0;
    uint8_t key[MSGCONN_KEY_BYTES];
    // The key depends on both the shared secret and the 20 seed bytes behind the packet header.
    for (unsigned i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = mc->streamKey[i] ^ packet[2 + i];
    MsgCipherInit(&mc->recvCipher, sizeof(key), key);
    memset(key, 0, sizeof(key));
    // Set before the status call, because sends are dropped in any other mode and the procedure
    // may want to send at once.
    mc->mode = MSGCONN_MODE_ENCRYPTED;
    // Both directions start from the same key state, so the copy must be made before any byte is
    // deciphered. After that each advances on its own.
    mc->sendCipher = mc->recvCipher;
    // A return of 0 from the procedure ends the connection.
    return mc->statusProc(param, 0);
}

// A status always ends the connection; one too short is not even reported.
void MsgConnOnServerStatus(MsgConn* mc, const uint8_t* packet, unsigned length, void* param) {
    if (mc->mode == MSGCONN_MODE_HANDSHAKE && length >= MSGCONN_STATUS_PACKET_MIN_BYTES) {
        uint32_t status;
        // The value lies two bytes into the packet, so it is copied out rather than read in place.
        memcpy(&status, packet + 2, sizeof(status));
        mc->statusProc(param, status);
    }
}

int MsgConnFail(MsgConn* mc, const char* what, unsigned value) {
    LogMsg(LOG_WARNING, "MsgConn: protocol %u: %s (%u); closing the connection", mc->protocol, what, value);
    // MsgConnReceive tests this flag first, so the connection takes no further data.
    mc->decoder.recvOk = 0;
    return 0;
}

// Gathers handshake packets from the read; returns the bytes used, or -1 to
// end the connection.  Stops behind the seed packet: what follows is already
// the enciphered stream.
int MsgConnHandshake(MsgConn* mc, const uint8_t* data, unsigned bytes, void* param) {
    unsigned used = 0;
    // If a 22-byte packet arrives as 1 and 21 bytes, the first read stores the type and leaves.
    // The second takes 1 byte for the length, then loops for the other 20.
    while (used < bytes && mc->mode == MSGCONN_MODE_HANDSHAKE) {
        // The header first, then the rest of the length it announces.
        unsigned want = mc->handshakeBytes < 2 ? 2 : mc->handshake[1];
        unsigned take = want - mc->handshakeBytes;
        if (take > bytes - used)
            take = bytes - used;
        memcpy(mc->handshake + mc->handshakeBytes, data + used, take);
        mc->handshakeBytes += take;
        used += take;
        // Tested as soon as the first byte is in, without waiting for a length.
        if (mc->handshakeBytes >= 1 && mc->handshake[0] >= MSGCONN_PACKET_TYPES)
            return MsgConnFail(mc, "handshake packet of an unknown type", mc->handshake[0]), -1;
        if (mc->handshakeBytes < 2)
            break;
        uint8_t type = mc->handshake[0];
        uint8_t length = mc->handshake[1];
        // A length below 2 would make the next subtraction of gathered bytes wrap.
        if (length < 2)
            return MsgConnFail(mc, "handshake packet shorter than its header", length), -1;
        if (mc->handshakeBytes < length)
            continue;
        // Reset before the packet is handled, so the next byte starts a new header.
        mc->handshakeBytes = 0;
        if (type == MSGCONN_PACKET_PUBLIC)
            return MsgConnFail(mc, "public value packet from the server", length), -1;
        if (type == MSGCONN_PACKET_SEED && length != MSGCONN_SEED_PACKET_BYTES)
            return MsgConnFail(mc, "seed packet of the wrong length", length), -1;
        if (type == MSGCONN_PACKET_STATUS) {
            MsgConnOnServerStatus(mc, mc->handshake, length, param);
            return MsgConnFail(mc, "status packet", length), -1;
        }
        if (!MsgConnOnServerSeed(mc, mc->handshake, length, param)) {
            mc->decoder.recvOk = 0;
            return -1;
        }
    }
    // May be less than bytes when the seed packet ended inside the read; the caller deciphers the
    // rest.
    return (int)used;
}

void MsgConnAfterMessage(MsgConn* mc) {
    // Linked even if the buffer was just sent because it filled up; the flush then finds nothing
    // to do.
    if (mc->msgQ)
        mc->msgQ->conns.LinkTail(mc);
}

}  // namespace

MsgConn* MsgConnCreate(AsyncSocket* socket, uint32_t protocol, MsgConnStatusProc statusProc, unsigned keyRecordBytes,
                       const void* keyRecord, unsigned seedBytes, const void* seed) {
    ASSERT(statusProc);
    ASSERT(seed || !seedBytes);
    const MsgKeyRecord* record = static_cast<const MsgKeyRecord*>(keyRecord);
    // The size is tested first, so the version is read only from a record of full length. On a
    // refusal the socket is left to the caller.
    if (keyRecordBytes != sizeof(MsgKeyRecord) || !record || record->version != MSG_KEY_RECORD_VERSION) {
        LogMsg(LOG_FAILURE, "MsgConn: protocol %u: key record of %u bytes, version %u refused", protocol,
               keyRecordBytes, keyRecordBytes >= 4 && record ? record->version : 0);
        return nullptr;
    }
    uint32_t maxRecvBytes = 0;
    // A null owner selects the client's own channel. The reference is held until MsgConnDestroy.
    MsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &maxRecvBytes);
    if (!channel)
        return nullptr;

    void* mem = MEM_ALLOC(sizeof(MsgConn) + maxRecvBytes, MEM_FLAG_ZERO);
    MsgConn* mc = new (mem) MsgConn();
    mc->socket = socket;
    mc->protocol = protocol;
    mc->channel = channel;
    mc->mode = MSGCONN_MODE_HANDSHAKE;
    mc->statusProc = statusProc;
    MsgDecoderInit(&mc->decoder, channel, MsgConnRecvStruct(mc), maxRecvBytes);
    mc->writer = MsgWriter{ mc->sendBuf, 0, MSGCONN_SEND_BYTES, MsgConnWriterFull, mc };

    if (seedBytes) {
        // A seed longer than 20 bytes is cut; a shorter one leaves the rest zero from the
        // allocation.
        memcpy(mc->streamKey, seed, seedBytes < MSGCONN_KEY_BYTES ? seedBytes : MSGCONN_KEY_BYTES);
    } else {
        GmRandomFill(MSGCONN_KEY_BYTES, mc->streamKey);
    }
    // Needs the socket and the filled stream key. When the connection is returned, the public
    // value has already been handed to the socket.
    MsgKeyExchange(mc, record);
    return mc;
}

// Ends a connection without flushing it, so call MsgConnFlush first if buffered messages matter.
// The socket is removed only on request, and a player id of 0 means there is no table entry to
// clear.
void MsgConnDestroy(MsgConn* mc, unsigned deleteSocket, unsigned playerId) {
    ASSERT(mc);
    MsgChannelRelease(mc->channel);
    if (mc->socket && deleteSocket)
        MsgSocketOps()->remove(mc->socket);
    if (playerId)
        MsgPropRemoveConn(mc, playerId);
    // Taken out of its queue before the memory goes, or the next queue flush would reach a freed
    // connection.
    mc->queueLink.Unlink();
    mc->~MsgConn();
    // Clears the stream key, both cipher states and the buffered plain text before the memory is
    // released.
    memset(static_cast<void*>(mc), 0, sizeof(MsgConn));
    MemFree(mc);
}

int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* param) {
    ASSERT(mc);
    ASSERT(data || !bytes);
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECEIVED, bytes + MSGCONN_PERF_OVERHEAD);
    if (!mc->decoder.recvOk)
        return 0;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // An unfinished handshake uses up the whole read, so whatever is left for the loop below is
    // enciphered stream.
    if (mc->mode != MSGCONN_MODE_ENCRYPTED) {
        int used = MsgConnHandshake(mc, src, bytes, param);
        if (used < 0)
            return 0;
        src += used;
        bytes -= (unsigned)used;
    }
    // Deciphered a socket read at a time into a copy on the stack.
    uint8_t scratch[SOCKET_RECEIVE_BYTES];
    while (bytes) {
        // Reads larger than the scratch buffer go through in pieces. Cipher and decoder both keep
        // their place, so a piece may end inside a field.
        unsigned take = bytes < sizeof(scratch) ? bytes : (unsigned)sizeof(scratch);
        MsgCipherApply(&mc->recvCipher, take, src, scratch);
        if (!MsgDecode(&mc->decoder, scratch, take, param))
            return 0;
        src += take;
        bytes -= take;
    }
    return 1;
}

void MsgConnSend(MsgConn* mc, uint32_t bytes, const void* msg) {
    ASSERT(mc);
    // Messages sent before the handshake is complete are dropped, not kept for later.
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    MsgEncode(mc->channel, bytes, msg, &mc->writer);
    MsgConnAfterMessage(mc);
}

void MsgConnSendValues(MsgConn* mc, const MsgValue* values, uint32_t count) {
    ASSERT(mc);
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    MsgEncodeValues(mc->channel, values, count, &mc->writer);
    MsgConnAfterMessage(mc);
}

void MsgConnFlush(MsgConn* mc) {
    ASSERT(mc);
    // Nothing is buffered before encryption starts, so this test also keeps a flush during the
    // handshake away from the mode assertion.
    if (mc->writer.used)
        MsgConnSendBuffer(mc);
}

void MsgConnSetDelay(MsgConn* mc, unsigned delay) {
    ASSERT(mc);
    if (mc->socket)
        MsgSocketOps()->setDelay(mc->socket, delay);
}

void MsgConnSetQueue(MsgConn* mc, MsgQueue* msgQ) {
    ASSERT(mc);
    // Leaves the old queue only on a real change. The new queue picks the connection up at its
    // next message, not here.
    if (mc->msgQ != msgQ)
        mc->queueLink.Unlink();
    mc->msgQ = msgQ;
}

uint32_t MsgConnGetMode(const MsgConn* mc) {
    return mc->mode;
}

uint32_t MsgConnGetProtocol(const MsgConn* mc) {
    return mc->protocol;
}

AsyncSocket* MsgConnGetSocket(const MsgConn* mc) {
    return mc->socket;
}

// --- Queues ---------------------------------------------------------------

MsgQueue* MsgQueueCreate(uint32_t periodMs) {
    void* mem = MEM_ALLOC(sizeof(MsgQueue), 0);
    MsgQueue* msgQ = new (mem) MsgQueue();
    msgQ->periodMs = periodMs;
    // Dated one period and 1 ms back, so the first message is due immediately: the delay comes out
    // as -1 ms.
    msgQ->lastFlushMs = TimeGetMs() - periodMs - 1;
    return msgQ;
}

void MsgQueueDestroy(MsgQueue* msgQ) {
    if (!msgQ)
        return;
    // The connections are released from the list, not destroyed. Their msgQ fields stay set and
    // must be changed with MsgConnSetQueue before the next message.
    msgQ->conns.UnlinkAll();
    msgQ->~MsgQueue();
    MemFree(msgQ);
}

void MsgQueueSetPeriod(MsgQueue* msgQ, uint32_t periodMs) {
    ASSERT(msgQ);
    // The due time is worked out on each query, so this also moves a flush that is already
    // pending.
    msgQ->periodMs = periodMs;
}

float MsgQueueGetFlushDelay(const MsgQueue* msgQ) {
    ASSERT(msgQ);
    // With nothing waiting there is no deadline, so a caller can take the minimum over several
    // queues.
    if (msgQ->conns.IsEmpty())
        return INFINITY;
    // With the last flush at 1000, a period of 50 and the time at 1030, the result is 0.02
    // seconds. An overdue flush gives a negative value.
    int32_t ms = ExeTimeDiff(msgQ->lastFlushMs + msgQ->periodMs, TimeGetMs());
    return (float)ms * 0.001f;
}

void MsgQueueFlush(MsgQueue* msgQ) {
    ASSERT_TEXT(msgQ, "msgQ");
    // An empty flush leaves lastFlushMs alone, so the first message after an idle spell does not
    // wait out a new period.
    if (msgQ->conns.IsEmpty())
        return;
    msgQ->lastFlushMs = TimeGetMs();
    // Does not test the period; the caller decides when to flush. Unlinking each connection after
    // its flush is what ends the loop.
    while (MsgConn* mc = msgQ->conns.Head()) {
        MsgConnFlush(mc);
        mc->queueLink.Unlink();
    }
}
