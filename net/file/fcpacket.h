// File-server packets: the wire layout, the writers and the receive side's
// packet walk and file assembly.  No platform calls: the walk is fed whatever
// the socket delivered and is also built natively for fuzzing.
//
// Everything received is outside data.  The walk never reads past what it was
// given and never trusts a length or size before checking it; every fault is
// reported as a refusal (FC_PACKET_ERROR), after which the connection ends.
#pragma once

#include <stdint.h>

// Packet types.
enum : uint8_t {
    FCSRV_MSG_HELLO       = 0,
    FCSRV_MSG_NOTE        = 1,   // from the server; accepted, no action
    FCSRV_MSG_SERVER_INFO = 2,
    FCSRV_MSG_REQUEST     = 3,
    FCSRV_MSG_FILE_HEADER = 5,
    FCSRV_MSG_FILE_DATA   = 6,
    FCSRV_MSG_ACK_BYTES   = 7,
    FCSRV_MSG_KEEPALIVE   = 8,
    FCSRV_MSG_IDLE        = 9,   // from the server; accepted, no action
    FCSRV_MSG_CANCEL      = 15,
    FCSRV_MSG_WINDOW      = 16,
};

constexpr unsigned FCSRV_HEADER_BYTES       = 4;       // sequence, type, u16 length
constexpr unsigned FCSRV_PREAMBLE_BYTES     = 21;
constexpr unsigned FCSRV_PACKET_MAX         = 32772;   // header included
constexpr unsigned FCSRV_PACKET_IN_PLACE    = 1460;    // longer packets are assembled in a buffer
constexpr uint32_t FCSRV_FILE_MAX           = 0x3F00000;
constexpr unsigned FCSRV_REQUEST_MAX        = 16;      // entries per request packet
constexpr uint8_t  FCSRV_SEQUENCE_START     = 0xF1;
constexpr unsigned FCSRV_FILE_BUFFER_CHUNK  = 256;
constexpr unsigned FC_PACKET_ERROR          = 0xFFFFFFFFu;

struct FcRequestEntry {
    uint32_t fileId;
    uint32_t deltaBase;  // older version held by the client, 0 for none
};

// Writers; each returns the bytes written.
unsigned FcPacketWritePreamble(uint8_t out[FCSRV_PREAMBLE_BYTES], uint32_t programId);
unsigned FcPacketWriteRequest(uint8_t* out, uint8_t sequence, unsigned count, const FcRequestEntry* entries);
unsigned FcPacketWriteAck(uint8_t* out, uint8_t sequence, uint32_t bytes);
unsigned FcPacketWriteEmpty(uint8_t* out, uint8_t sequence, uint8_t type);  // keep-alive, cancel
unsigned FcPacketWriteWindow(uint8_t* out, uint8_t sequence, uint32_t windowBytes);

inline uint32_t FcReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline unsigned FcReadU16(const uint8_t* p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

// Whether a packet of this type and length may be accepted; `current` says
// whether it came from the current server.  Types never accepted answer false.
bool FcPacketAccepts(uint8_t type, unsigned bytes, bool current);

struct FcServerInfo {
    uint32_t infoValue;
    uint32_t dependencyTableId;
    uint32_t programFileId;
};
// A packet of at least 32 bytes: the program file id is taken from offset 28,
// or from offset 12 when that holds 0.
void FcPacketReadServerInfo(const uint8_t* packet, FcServerInfo* info);

// Per-connection receive state.  The large-message buffer is allocated on the
// first packet longer than FCSRV_PACKET_IN_PLACE and kept until the reader is
// cleared.
struct FcPacketReader {
    uint8_t  recvSeq;
    uint8_t* large;
    uint32_t largePos;
    uint32_t largeEnd;       // 0: no packet being assembled
    bool     largeAdvanced;  // the assembled packet's sequence check
};

void FcPacketReaderReset(FcPacketReader* reader);  // a new connection
void FcPacketReaderClear(FcPacketReader* reader);  // frees the buffer

// Called for each whole packet (header included) in order.  `advanced` is
// true when its sequence moved the receive sequence on (the end of a
// round-trip sample).  False refuses the packet.
typedef bool (*FcPacketProc)(void* param, bool advanced, const uint8_t* packet, unsigned bytes);

// Walks received bytes and answers how many were consumed (a packet of up to
// FCSRV_PACKET_IN_PLACE bytes not yet complete is left for the next call), or
// FC_PACKET_ERROR for a bad sequence, a bad length or a refused packet.
unsigned FcPacketReceive(FcPacketReader* reader, const uint8_t* data, unsigned bytes, FcPacketProc proc,
                         void* param);

// The file being received: announced by a header, filled by data packets.
struct FcFileRecv {
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;  // 0: no file announced
    uint32_t crc;
    uint32_t received;
    uint8_t* buffer;
    uint32_t capacity;
};

enum : unsigned {
    FC_FILE_REFUSED  = 0,
    FC_FILE_PARTIAL  = 1,
    FC_FILE_COMPLETE = 2,
};

// A header packet (at least 20 bytes).  A header while a file is still being
// received clears that file and is refused, as are sizes of 0 or above
// FCSRV_FILE_MAX and a buffer that cannot be had.
bool     FcFileRecvHeader(FcFileRecv* file, const uint8_t* packet);
// A data payload: refused without an announced file, when empty or when it
// runs past the announced size.
unsigned FcFileRecvData(FcFileRecv* file, const uint8_t* payload, unsigned bytes);
// The completed file's buffer, owned by the caller; the state is cleared.
uint8_t* FcFileRecvTake(FcFileRecv* file);
// Forgets the file being received and frees its buffer.
void     FcFileRecvClear(FcFileRecv* file);
