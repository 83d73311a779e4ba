// Byte streams from a file server, after the connection preamble: the
// packet walk, server info, file headers and file data, as the connection
// layer applies them to its current server.  The first byte chooses a read
// size (plus 1); the rest is the stream.  It is walked whole and in reads of
// that size, the unconsumed bytes offered again first as the socket layer
// does: both must see the same packets and end alike.
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "net/file/fcpacket.h"

#include <stdint.h>
#include <string.h>

namespace {

struct Walk {
    FcPacketReader reader;
    FcFileRecv     file;
    uint64_t       hash;
    uint32_t       packets;
    uint32_t       files;
};

void Mix(Walk* w, const uint8_t* p, unsigned n) {
    uint64_t h = w->hash ^ 0xCBF29CE484222325ull;
    for (unsigned i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    w->hash = h;
}

bool Dispatch(void* param, bool advanced, const uint8_t* packet, unsigned bytes) {
    Walk* w = (Walk*)param;
    ASSERT(bytes >= FCSRV_HEADER_BYTES && bytes <= FCSRV_PACKET_MAX);
    ASSERT(FcReadU16(packet + 2) == bytes);
    ++w->packets;
    Mix(w, packet, bytes);
    uint8_t adv = advanced;
    Mix(w, &adv, 1);
    uint8_t type = packet[1];
    if (!FcPacketAccepts(type, bytes, true))
        return false;
    switch (type) {
        case FCSRV_MSG_SERVER_INFO: {
            FcServerInfo info;
            FcPacketReadServerInfo(packet, &info);
            return true;
        }
        case FCSRV_MSG_FILE_HEADER:
            return FcFileRecvHeader(&w->file, packet);
        case FCSRV_MSG_FILE_DATA: {
            unsigned r = FcFileRecvData(&w->file, packet + 4, bytes - 4);
            if (r == FC_FILE_COMPLETE) {
                uint32_t n    = w->file.compressedBytes;
                uint8_t* data = FcFileRecvTake(&w->file);
                Mix(w, data, n);
                MemFree(data);
                ++w->files;
            }
            return r != FC_FILE_REFUSED;
        }
        default:
            return true;
    }
}

// Answers whether the walk ended in a refusal.
bool Run(Walk* w, const uint8_t* data, size_t size, size_t step) {
    memset(w, 0, sizeof(*w));
    FcPacketReaderReset(&w->reader);
    // Unconsumed bytes are data[from, at): the socket layer offers them
    // again first, followed by the next read.
    size_t from = 0;
    bool failed = false;
    for (size_t at = 0; at < size && !failed;) {
        at = size - at < step ? size : at + step;
        // The socket layer offers at most its buffer's worth at a time.
        while (from < at) {
            unsigned offer = at - from < 2920 ? (unsigned)(at - from) : 2920;
            // An exact copy, so a read past the offered bytes is an overrun.
            uint8_t* block = new uint8_t[offer];
            memcpy(block, data + from, offer);
            unsigned used = FcPacketReceive(&w->reader, block, offer, Dispatch, w);
            delete[] block;
            if (used == FC_PACKET_ERROR) {
                failed = true;
                break;
            }
            ASSERT(used <= offer);
            from += used;
            if (!used)
                break;
        }
    }
    FcPacketReaderClear(&w->reader);
    FcFileRecvClear(&w->file);
    return failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t step = (size_t)data[0] + 1;
    Walk whole, pieces;
    bool a = Run(&whole, data + 1, size - 1, size);
    bool b = Run(&pieces, data + 1, size - 1, step);
    ASSERT_TEXT(a == b, "a stream ends alike in any reads");
    if (!a) {
        ASSERT_TEXT(whole.packets == pieces.packets && whole.hash == pieces.hash && whole.files == pieces.files,
                    "a stream gives the same packets in any reads");
    }
    return 0;
}
