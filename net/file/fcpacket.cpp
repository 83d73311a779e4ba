// File-server packets: writers, the receive walk and file assembly.
#include "net/file/fcpacket.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// Builds outgoing packets in caller buffers and turns the incoming byte stream back into packets
// and files. Each packet starts with a sequence byte, a type byte and a 16-bit length that
// includes those four bytes. FcPacketReceive cuts the stream, checks the sequence and hands whole
// packets to a callback; FcPacketAccepts holds the least length of each type, which the functions
// that read packet fields rely on. A file arrives as one header, which sizes the buffer, followed
// by data pieces until FcFileRecvData reports it complete, and FcFileRecvTake then hands the
// buffer over.
static void PutU16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Returns the full packet length it was given, so that a writer can pass it on as the number of
// bytes to send.
static unsigned PutHeader(uint8_t* out, uint8_t sequence, uint8_t type, unsigned bytes) {
    out[0] = sequence;
    out[1] = type;
    PutU16(out + 2, bytes);
    return bytes;
}

// Five bytes come before the first regular packet, a hello of 16 bytes at offset 5, so the last
// field ends at byte 21.
unsigned FcPacketWritePreamble(uint8_t out[FCSRV_PREAMBLE_BYTES], uint32_t programId) {
    out[0] = 1;
    PutU32(out + 1, 0);
    PutHeader(out + 5, FCSRV_SEQUENCE_START, FCSRV_MSG_HELLO, 16);
    PutU32(out + 9, programId);
    PutU32(out + 13, 0);
    PutU32(out + 17, 0);
    return FCSRV_PREAMBLE_BYTES;
}

// Each entry takes eight bytes after the header, so three entries make a packet of 28 bytes; out
// must have room for 4 + 8 * count.
unsigned FcPacketWriteRequest(uint8_t* out, uint8_t sequence, unsigned count, const FcRequestEntry* entries) {
    ASSERT(count && count <= FCSRV_REQUEST_MAX);
    for (unsigned i = 0; i < count; ++i) {
        PutU32(out + 4 + 8 * i, entries[i].fileId);
        PutU32(out + 8 + 8 * i, entries[i].deltaBase);
    }
    return PutHeader(out, sequence, FCSRV_MSG_REQUEST, 4 + 8 * count);
}

unsigned FcPacketWriteAck(uint8_t* out, uint8_t sequence, uint32_t bytes) {
    PutU32(out + 4, bytes);
    return PutHeader(out, sequence, FCSRV_MSG_ACK_BYTES, 8);
}

unsigned FcPacketWriteEmpty(uint8_t* out, uint8_t sequence, uint8_t type) {
    return PutHeader(out, sequence, type, 4);
}

unsigned FcPacketWriteWindow(uint8_t* out, uint8_t sequence, uint32_t windowBytes) {
    PutU32(out + 4, 4);
    PutU32(out + 8, windowBytes);
    return PutHeader(out, sequence, FCSRV_MSG_WINDOW, 12);
}

// The lengths are minimums that cover the fields read later: a file header is read up to byte 20,
// server info up to byte 32, and file data needs at least one byte after the header because
// FcFileRecvData refuses an empty piece. File messages also need current to be set. Unlisted types
// are refused.
bool FcPacketAccepts(uint8_t type, unsigned bytes, bool current) {
    switch (type) {
        case FCSRV_MSG_NOTE:        return bytes >= 8;
        case FCSRV_MSG_SERVER_INFO: return bytes >= 32;
        case FCSRV_MSG_FILE_HEADER: return current && bytes >= 20;
        case FCSRV_MSG_FILE_DATA:   return current && bytes >= 5;
        case FCSRV_MSG_IDLE:        return current && bytes >= 4;
        case FCSRV_MSG_CANCEL:      return current && bytes >= 8;
        default:                    return false;
    }
}

void FcPacketReadServerInfo(const uint8_t* packet, FcServerInfo* info) {
    info->infoValue         = FcReadU32(packet + 4);
    info->dependencyTableId = FcReadU32(packet + 8);
    // The id at offset 28 wins; when it is 0, the one at offset 12 is used. The packet must hold
    // 32 bytes.
    uint32_t programFileId  = FcReadU32(packet + 28);
    info->programFileId     = programFileId ? programFileId : FcReadU32(packet + 12);
}

// Drops a half-assembled packet but keeps the large buffer for reuse; FcPacketReaderClear frees it
// too.
void FcPacketReaderReset(FcPacketReader* reader) {
    reader->recvSeq  = FCSRV_SEQUENCE_START;
    reader->largePos = reader->largeEnd = 0;
}

void FcPacketReaderClear(FcPacketReader* reader) {
    MemFree(reader->large);
    reader->large = nullptr;
    FcPacketReaderReset(reader);
}

// Sequence check: the current receive sequence passes, the next one advances
// it, anything else is refused.
static bool CheckSequence(FcPacketReader* reader, uint8_t sequence, bool* advanced) {
    *advanced = false;
    if (sequence == reader->recvSeq)
        return true;
    // The cast makes the sequence wrap: after 255 the next one is 0.
    if (sequence != (uint8_t)(reader->recvSeq + 1))
        return false;
    reader->recvSeq = sequence;
    *advanced       = true;
    return true;
}

// Returns how many bytes were used up. The caller keeps the rest and passes it again in front of
// newly received bytes. A packet longer than FCSRV_PACKET_IN_PLACE is collected in reader->large
// across calls instead, so its bytes count as used at once.
unsigned FcPacketReceive(FcPacketReader* reader, const uint8_t* data, unsigned bytes, FcPacketProc proc,
                         void* param) {
    unsigned pos = 0;
    for (;;) {
        if (reader->largeEnd) {
            unsigned lacking = reader->largeEnd - reader->largePos;
            unsigned take    = bytes - pos < lacking ? bytes - pos : lacking;
            MemCopy(reader->large + reader->largePos, data + pos, take);
            reader->largePos += take;
            pos += take;
            if (reader->largePos < reader->largeEnd)
                return pos;
            unsigned length  = reader->largeEnd;
            reader->largePos = reader->largeEnd = 0;
            // The sequence was checked when assembly began.
            if (!proc(param, reader->largeAdvanced, reader->large, length))
                return FC_PACKET_ERROR;
            continue;
        }
        if (bytes - pos < FCSRV_HEADER_BYTES)
            return pos;
        const uint8_t* packet = data + pos;
        unsigned length       = FcReadU16(packet + 2);
        if (length < FCSRV_HEADER_BYTES || length > FCSRV_PACKET_MAX)
            return FC_PACKET_ERROR;
        // This wait must come before the sequence check. Otherwise the first look at an incomplete
        // packet would advance recvSeq, and the second look would report it as not advanced.
        if (length <= FCSRV_PACKET_IN_PLACE && bytes - pos < length)
            return pos;
        bool advanced;
        if (!CheckSequence(reader, packet[0], &advanced))
            return FC_PACKET_ERROR;
        if (length > FCSRV_PACKET_IN_PLACE) {
            if (!reader->large) {
                reader->large = (uint8_t*)MEM_ALLOC(FCSRV_PACKET_MAX, 0);
            }
            // pos stays at the packet's start, so the assembly branch copies the header into the
            // large buffer as well and the callback sees the same layout as for a packet in place.
            reader->largePos      = 0;
            reader->largeEnd      = length;
            reader->largeAdvanced = advanced;
            continue;
        }
        if (!proc(param, advanced, packet, length))
            return FC_PACKET_ERROR;
        pos += length;
    }
}

// A nonzero compressedBytes marks a file in progress, and it stays set after completion until the
// file is taken. A second header before that discards the file and is refused. A header refused
// for its sizes leaves it 0, so data that follows is refused too.
bool FcFileRecvHeader(FcFileRecv* file, const uint8_t* packet) {
    if (file->compressedBytes) {
        FcFileRecvClear(file);
        return false;
    }
    uint32_t outputBytes     = FcReadU32(packet + 8);
    uint32_t compressedBytes = FcReadU32(packet + 12);
    if (!outputBytes || outputBytes > FCSRV_FILE_MAX || !compressedBytes || compressedBytes > FCSRV_FILE_MAX)
        return false;
    // Rounds up to whole chunks, so one byte more than a chunk takes two. The buffer only grows,
    // and smaller files reuse it.
    uint32_t need = (compressedBytes + FCSRV_FILE_BUFFER_CHUNK - 1) / FCSRV_FILE_BUFFER_CHUNK * FCSRV_FILE_BUFFER_CHUNK;
    if (file->capacity < need) {
        // Sized by the server: a request that cannot be had refuses the file.
        uint8_t* buffer = (uint8_t*)MEM_REALLOC(file->buffer, need, MEM_FLAG_MAY_FAIL);
        if (!buffer)
            return false;
        file->buffer   = buffer;
        file->capacity = need;
    }
    file->fileId          = FcReadU32(packet + 4);
    file->outputBytes     = outputBytes;
    file->compressedBytes = compressedBytes;
    file->crc             = FcReadU32(packet + 16);
    file->received        = 0;
    return true;
}

// received never exceeds compressedBytes, so the subtraction cannot wrap. With 90 of 100 bytes
// held, a piece of 10 completes the file and one of 11 is refused.
unsigned FcFileRecvData(FcFileRecv* file, const uint8_t* payload, unsigned bytes) {
    if (!file->compressedBytes || !bytes || bytes > file->compressedBytes - file->received)
        return FC_FILE_REFUSED;
    MemCopy(file->buffer + file->received, payload, bytes);
    file->received += bytes;
    return file->received == file->compressedBytes ? FC_FILE_COMPLETE : FC_FILE_PARTIAL;
}

// The caller owns the returned buffer and must free it with MemFree. The ids, sizes and crc are
// zeroed here, so they have to be read before the call.
uint8_t* FcFileRecvTake(FcFileRecv* file) {
    uint8_t* buffer = file->buffer;
    file->buffer    = nullptr;
    file->capacity  = 0;
    file->fileId = file->outputBytes = file->compressedBytes = file->crc = file->received = 0;
    return buffer;
}

void FcFileRecvClear(FcFileRecv* file) {
    MemFree(FcFileRecvTake(file));
}
