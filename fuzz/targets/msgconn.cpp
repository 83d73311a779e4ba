// The server's side of a message connection as the client receives it: the
// handshake packets, then the enciphered message stream.  The first byte
// chooses the protocol (bit 0) and a read size (the other bits, plus 1); the
// second the count H of raw handshake bytes that follow; the rest is the
// plain message stream, enciphered here the way the test server does when
// the handshake bytes begin with a seed packet (else passed on as it is).
// Everything goes to MsgConnReceive in reads of the chosen size: a read that
// ends the connection must leave it ended, and nothing may crash or overrun.
#include "base/crypt/bignum.h"
#include "base/rtl/err.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgconn.h"
#include "net/msg/msghex.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

#define MSGKEY_NUMBER(name, hex) constexpr auto FUZZ_##name = MsgHexNumber<MSG_KEY_NUMBER_BYTES>(hex);
#include "tests/netpeer/keys/server.def"
#undef MSGKEY_NUMBER

const uint8_t s_clientSeed[20] = { 0x31, 0x07, 0x5A, 0xC3, 0x18, 0x99, 0x02, 0xE4, 0x7B, 0x60,
                                   0x11, 0xD2, 0x4F, 0x8A, 0x33, 0x05, 0xB6, 0x9C, 0x20, 0x7E };
std::vector<uint8_t> s_sent;
AsyncSocket* const   FAKE_SOCKET = reinterpret_cast<AsyncSocket*>(&s_sent);

unsigned FakeSend(AsyncSocket*, const void* data, unsigned bytes) {
    s_sent.insert(s_sent.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return 1;
}
void FakeDelete(AsyncSocket*) {}
void FakeSetDelay(AsyncSocket*, unsigned) {}
const MsgConnSocketOps s_fakeOps = { FakeSend, FakeDelete, FakeSetDelay };

int Status(void* param, unsigned status) {
    uint32_t* count = static_cast<uint32_t*>(param);
    ++*count;
    return status == 0;
}

int Accept(unsigned, const void*, void*) {
    return 1;
}

// The low 20 bytes of A^s mod p for the client's public value (fixed: the
// client's seed is).
void SharedKey(const std::vector<uint8_t>& publicPacket, uint8_t key[20]) {
    unsigned recordBytes = 0;
    const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
    Bignum a, s, p, k;
    BignumSetBytes(&a, (unsigned)publicPacket.size() - 2, publicPacket.data() + 2);
    BignumSetBytes(&s, MSG_KEY_NUMBER_BYTES, FUZZ_SERVER_SECRET.data());
    BignumSetBytes(&p, MSG_KEY_NUMBER_BYTES, record->prime);
    BignumPowMod(&k, a, s, p);
    unsigned kBytes = 0;
    const uint8_t* kData = static_cast<const uint8_t*>(BignumGetBytes(k, &kBytes));
    for (unsigned i = 0; i < 20; ++i)
        key[i] = i < kBytes ? kData[i] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t sharedKey[2][20];
    static bool ready;
    if (!ready) {
        ready = true;
        MsgConnSetSocketOps(&s_fakeOps);
        MsgCatalogRegister(MSG_MODULE_AUTH);
        MsgCatalogRegister(MSG_MODULE_GAMECMD);
        for (unsigned m = 0; m < MSG_MODULES; ++m)
            MsgCatalogSetSink(m, Accept);
    }
    if (size < 2 || size > (1 << 14))
        return 0;
    uint32_t protocol = (data[0] & 1) ? 3 : 0;
    size_t step = (data[0] >> 1) + 1;
    size_t handshakeBytes = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* handshake = data + 2;
    const uint8_t* plain = handshake + handshakeBytes;
    size_t plainBytes = size - 2 - handshakeBytes;

    unsigned recordBytes = 0;
    const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
    s_sent.clear();
    MsgConn* mc = MsgConnCreate(FAKE_SOCKET, protocol, Status, recordBytes, record, 20, s_clientSeed);
    ASSERT_TEXT(mc, "the client's channels are registered");
    uint8_t* key = sharedKey[protocol == 3];
    static bool keyed[2];
    if (!keyed[protocol == 3]) {
        keyed[protocol == 3] = true;
        SharedKey(s_sent, key);
    }

    // The stream as the server sends it.
    std::vector<uint8_t> stream(handshake, handshake + handshakeBytes);
    if (handshakeBytes >= 22 && handshake[0] == 1 && handshake[1] == 22) {
        uint8_t streamKey[20];
        for (unsigned i = 0; i < 20; ++i)
            streamKey[i] = key[i] ^ handshake[2 + i];
        MsgCipher cipher;
        MsgCipherInit(&cipher, 20, streamKey);
        size_t at = stream.size();
        stream.resize(at + plainBytes);
        MsgCipherApply(&cipher, (unsigned)plainBytes, plain, stream.data() + at);
    } else {
        stream.insert(stream.end(), plain, plain + plainBytes);
    }

    uint32_t statusCalls = 0;
    int ok = 1;
    for (size_t at = 0; at < stream.size(); at += step) {
        size_t n = stream.size() - at < step ? stream.size() - at : step;
        // Each read in an exact block, as the socket hands it over.
        uint8_t* read = new uint8_t[n];
        memcpy(read, stream.data() + at, n);
        int result = MsgConnReceive(mc, read, (unsigned)n, &statusCalls);
        delete[] read;
        if (!ok)
            ASSERT_TEXT(!result, "an ended connection stays ended");
        ok = result;
    }
    ASSERT_TEXT(statusCalls <= 1, "the handshake ends once");
    if (ok && MsgConnGetMode(mc) == MSGCONN_MODE_ENCRYPTED) {
        // What a handler would send back leaves through the seam.
        uint32_t ping[2] = { protocol == 3 ? 0u : 9u, 1 };
        MsgConnSend(mc, sizeof(ping), ping);
        MsgConnFlush(mc);
    }
    MsgConnDestroy(mc, 1, 0);
    return 0;
}
