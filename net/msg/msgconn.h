// Message connections: one TCP socket turned into a channel of typed messages
// of one protocol.
//
// After the connection layer's greeting, the client sends its public value
// of a Diffie-Hellman exchange over a fixed 512-bit group, the server answers
// with a 20-byte seed (or a status), and from then on both directions are
// RC4-enciphered from one key: the low 20 bytes of the shared secret XOR the
// seed, mixed.  Messages are coded by the protocol's channel (msgcodec.h),
// packed into a 1460-byte send buffer that leaves whole when it fills or when
// the connection's queue is flushed.  The protocol is what the servers speak:
// one key for both directions and no message authentication.
//
// A connection belongs to one thread (the connection layer's event context);
// it has no lock.  Received bytes are outside data: anything the connection
// does not accept makes MsgConnReceive return 0, and from a decode error on
// every later call does too.
#pragma once

#include "base/crypt/cptrc4.h"
#include "net/msg/msgcodec.h"

#include <stdint.h>

struct AsyncSocket;
struct MsgConn;
struct MsgQueue;

enum : uint32_t {
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};

constexpr unsigned MSGCONN_SEND_BYTES      = 1460;  // one segment
constexpr unsigned MSGCONN_PERF_OVERHEAD   = 52;    // counted per read and per send for the headers
constexpr unsigned MSGCONN_KEY_BYTES       = 20;
constexpr unsigned MSGCONN_HANDSHAKE_BYTES = 255;   // the longest handshake packet

// Handshake packets: [type][length of the whole packet][payload].
enum : uint8_t {
    MSGCONN_PACKET_PUBLIC = 0,  // client: its public value, least significant byte first
    MSGCONN_PACKET_SEED   = 1,  // server: 20 seed bytes (22 in all)
    MSGCONN_PACKET_STATUS = 2,  // server: u32 status, 6 bytes or more
    MSGCONN_PACKET_TYPES  = 3,
};
constexpr unsigned MSGCONN_SEED_PACKET_BYTES       = 2 + MSGCONN_KEY_BYTES;
constexpr unsigned MSGCONN_STATUS_PACKET_MIN_BYTES = 6;

// The key-exchange record (136 bytes, little-endian): the group and the
// server's public value V = g^s mod p.
constexpr unsigned MSG_KEY_NUMBER_BYTES = 64;
struct MsgKeyRecord {
    uint32_t version;  // MSG_KEY_RECORD_VERSION
    uint32_t generator;
    uint8_t  prime[MSG_KEY_NUMBER_BYTES];
    uint8_t  serverValue[MSG_KEY_NUMBER_BYTES];
};
static_assert(sizeof(MsgKeyRecord) == 136, "key record");
constexpr uint32_t MSG_KEY_RECORD_VERSION = 1;

// The stored record and its size.
const MsgKeyRecord* MsgGetKeyRecord(unsigned* bytes);

// Called as (param of the receive, status) when the handshake ends: status 0
// after the seed (the connection is then enciphered; 0 refuses it), or the
// server's status, after which the connection ends whatever is returned.
typedef int (*MsgConnStatusProc)(void* param, unsigned status);

// Null when no channel is registered for the protocol, or when the key record
// is not a record of this version (never a connection with a guessable key).
// The seed (at most 20 bytes are used; none: 20 from the random pool) drives
// the private exponent.  With a socket, the public value is sent at once.
MsgConn* MsgConnCreate(AsyncSocket* socket, uint32_t protocol, MsgConnStatusProc statusProc, unsigned keyRecordBytes,
                       const void* keyRecord, unsigned seedBytes, const void* seed);
// Unsent bytes are dropped.  deleteSocket deletes a socket that has had its
// code 2; a non-zero playerId clears the connection's entry in the message
// properties.
void MsgConnDestroy(MsgConn* mc, unsigned deleteSocket, unsigned playerId);

// One read's bytes: 1 to go on, 0 to end the connection.  A handshake packet
// may arrive split over reads; bytes behind the seed are already enciphered.
// param reaches the status procedure and every dispatch procedure.
int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* param);

// Encode one message into the send buffer; dropped before the handshake has
// completed.  A connection with a queue joins the queue's list.
void MsgConnSend(MsgConn* mc, uint32_t bytes, const void* msg);
void MsgConnSendValues(MsgConn* mc, const MsgValue* values, uint32_t count);
// Enciphers and sends what the buffer holds.
void MsgConnFlush(MsgConn* mc);
void MsgConnSetDelay(MsgConn* mc, unsigned delay);
void MsgConnSetQueue(MsgConn* mc, MsgQueue* msgQ);

uint32_t    MsgConnGetMode(const MsgConn* mc);
uint32_t    MsgConnGetProtocol(const MsgConn* mc);
AsyncSocket* MsgConnGetSocket(const MsgConn* mc);

// Queues send the buffered bytes of every connection that encoded a message
// since the last flush, together, once per period.  A new queue is due at once.
MsgQueue* MsgQueueCreate(uint32_t periodMs);
void      MsgQueueDestroy(MsgQueue* msgQ);
void      MsgQueueSetPeriod(MsgQueue* msgQ, uint32_t periodMs);
// Seconds until the queue is due (negative when overdue); +infinity while no
// connection is linked.
float     MsgQueueGetFlushDelay(const MsgQueue* msgQ);
void      MsgQueueFlush(MsgQueue* msgQ);

// Traffic counters of the whole process.
enum : unsigned {
    MSG_PERF_RECEIVED = 0,
    MSG_PERF_SENT     = 1,
};
void     MsgPerfAdd(unsigned counter, uint32_t bytes);
uint32_t MsgPerfGetRate(unsigned counter);  // bytes per second over the last 4 s or so

// The record of property slot 9: connections by player id.
void MsgPropRemoveConn(MsgConn* mc, unsigned playerId);

// The connection's RC4: one state per direction, keyed alike.
struct MsgCipher {
    CryptRc4State rc4;
};
// Pads the key (at most 20 bytes) to 20 with zeros, mixes it and schedules.
void MsgCipherInit(MsgCipher* state, unsigned keyBytes, const void* key);
void MsgCipherApply(MsgCipher* state, unsigned bytes, const void* in, void* out);
// The two halves of MsgCipherInit, for tests: the mixing step in place, and
// the RC4 key schedule over 20 bytes as they are.
void MsgCipherMix(uint8_t key[MSGCONN_KEY_BYTES]);
void MsgCipherSchedule(MsgCipher* state, const uint8_t key[MSGCONN_KEY_BYTES]);

// Test seam: the socket operations a connection calls.  Null restores the
// platform's; the previous table is returned.
struct MsgConnSocketOps {
    unsigned (*send)(AsyncSocket* socket, const void* data, unsigned bytes);
    void (*remove)(AsyncSocket* socket);
    void (*setDelay)(AsyncSocket* socket, unsigned delay);
};
const MsgConnSocketOps* MsgConnSetSocketOps(const MsgConnSocketOps* ops);
