// Received byte streams of the game protocol (0) and the authentication
// protocol (3), decoded through the client's catalogue.  The first byte
// chooses the protocol (bit 0) and a read size (the other bits, plus 2); the
// rest is the deciphered stream.  It is decoded whole, one byte per call and
// in reads of the chosen size: the three must hand the same messages to the
// sinks (compared by a hash of each whole receive struct) and end alike.
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcodec.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

namespace {

struct Seen {
    const MsgChannel* channel;
    uint32_t          count;
    uint64_t          hash;
};

int Record(unsigned, const void* msg, void* param) {
    Seen* seen = static_cast<Seen*>(param);
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    const MsgRecvDef* def = MsgChannelGetRecvDef(seen->channel, id);
    ASSERT_TEXT(def, "only defined messages are handed over");
    uint64_t h = seen->hash ^ 0xCBF29CE484222325ull;
    const uint8_t* p = static_cast<const uint8_t*>(msg);
    for (uint32_t i = 0; i < def->bytes; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    seen->hash = h;
    ++seen->count;
    return 1;
}

int Decode(MsgChannel* channel, uint32_t maxBytes, const uint8_t* data, size_t size, size_t step, Seen* seen) {
    // The struct exactly as large as the channel asks, so a write past it is an overrun.
    uint8_t* recvStruct = new uint8_t[maxBytes];
    memset(recvStruct, 0xCD, maxBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recvStruct, maxBytes);
    *seen = Seen{ channel, 0, 0 };
    int ok = 1;
    // Each read in an exact block, as the socket hands it over.
    uint8_t* read = new uint8_t[step];
    for (size_t at = 0; at < size && ok; at += step) {
        size_t n = size - at < step ? size - at : step;
        uint8_t* block = n == step ? read : new uint8_t[n];
        memcpy(block, data + at, n);
        ok = MsgDecode(&decoder, block, (uint32_t)n, seen);
        if (block != read)
            delete[] block;
    }
    delete[] read;
    if (!ok)
        ASSERT_TEXT(!MsgDecode(&decoder, data, 0, seen), "a failed decoder stays failed");
    delete[] recvStruct;
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered;
    if (!registered) {
        registered = true;
        MsgCatalogRegister(MSG_MODULE_AUTH);
        MsgCatalogRegister(MSG_MODULE_GAMECMD);
        for (unsigned m = 0; m < MSG_MODULES; ++m)
            MsgCatalogSetSink(m, Record);
    }
    if (!size || size > (1 << 13))
        return 0;
    uint32_t protocol = (data[0] & 1) ? 3 : 0;
    size_t step = (data[0] >> 1) + 2;
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &maxBytes);
    ASSERT_TEXT(channel, "the client's channels are registered");

    Seen whole, single, pieces;
    int okWhole = Decode(channel, maxBytes, data + 1, size - 1, size - 1 ? size - 1 : 1, &whole);
    int okSingle = Decode(channel, maxBytes, data + 1, size - 1, 1, &single);
    int okPieces = Decode(channel, maxBytes, data + 1, size - 1, step, &pieces);
    ASSERT_TEXT(okWhole == okSingle && okWhole == okPieces, "every split ends alike");
    ASSERT_TEXT(whole.count == single.count && whole.count == pieces.count, "every split hands over the same messages");
    ASSERT_TEXT(whole.hash == single.hash && whole.hash == pieces.hash, "every split decodes the same structs");
    MsgChannelRelease(channel);
    return 0;
}
