// Message connections against a server side emulated in the test: the key
// exchange with the test servers' secret, the seed, both cipher directions,
// the send buffer, the queue, the traffic counters and the handshake's
// failure cases, with a fake socket that records every send.
#include "vxtest.h"

#include "base/crypt/bignum.h"
#include "base/rtl/time.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msghex.h"

#include <math.h>
#include <string.h>
#include <vector>

namespace {

#define MSGKEY_NUMBER(name, hex) constexpr auto TEST_##name = MsgHexNumber<MSG_KEY_NUMBER_BYTES>(hex);
#include "../netpeer/keys/server.def"
#undef MSGKEY_NUMBER

typedef std::vector<uint8_t> Bytes;

// A test protocol: blocks that add up to the send buffer's edges, and
// receive messages short, long and with limits.
constexpr uint32_t PROTOCOL = 61;
const uint32_t s_send0[] = { 0, MSG_BLOCK(500) };  // 502 bytes on the wire
const uint32_t s_send1[] = { 1, MSG_BLOCK(454) };  // 456
const uint32_t s_send2[] = { 2, MSG_BLOCK(455) };  // 457
const uint32_t s_send3[] = { 3, MSG_UINT32 };      // 6
const uint32_t s_recv0[] = { 0, MSG_UINT32 };
const uint32_t s_recv1[] = { 1, MSG_ARRAY8(4000) };
const uint32_t s_recv2[] = { 2, MSG_UINT8, MSG_STRING(8) };

struct Received {
    uint32_t id;
    Bytes    bytes;
};

struct FakeSocket {
    std::vector<Bytes> sends;
    unsigned           deletes = 0;
    std::vector<unsigned> delays;
};
FakeSocket s_socket;
AsyncSocket* const SOCKET = reinterpret_cast<AsyncSocket*>(&s_socket);

unsigned FakeSend(AsyncSocket* socket, const void* data, unsigned bytes) {
    FakeSocket* fake = reinterpret_cast<FakeSocket*>(socket);
    fake->sends.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return 1;
}
void FakeDelete(AsyncSocket* socket) { ++reinterpret_cast<FakeSocket*>(socket)->deletes; }
void FakeSetDelay(AsyncSocket* socket, unsigned delay) { reinterpret_cast<FakeSocket*>(socket)->delays.push_back(delay); }
const MsgConnSocketOps s_fakeOps = { FakeSend, FakeDelete, FakeSetDelay };

int Dispatch(const void* msg, void* param);

void RegisterOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const MsgSendDef send[] = { { s_send0, 2 }, { s_send1, 2 }, { s_send2, 2 }, { s_send3, 2 } };
    const MsgRecvDef recv[] = { { s_recv0, 2, Dispatch, 0 }, { s_recv1, 3, Dispatch, 0 }, { s_recv2, 3, Dispatch, 0 } };
    MsgChannelRegister(PROTOCOL, nullptr, send, 4, recv, 3);
}

Bytes Seed(uint8_t first) {
    Bytes seed(20);
    for (unsigned i = 0; i < seed.size(); ++i)
        seed[i] = (uint8_t)(first + 7 * i);
    return seed;
}

// The server's half: K = A^s mod p from the client's type 0 packet, the
// low 20 bytes XOR its seed keying one cipher state for both directions.
MsgCipher ServerCipher(const Bytes& publicPacket, const Bytes& serverSeed) {
    unsigned recordBytes = 0;
    const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
    Bignum a, s, p, k;
    BignumSetBytes(&a, (unsigned)publicPacket.size() - 2, publicPacket.data() + 2);
    BignumSetBytes(&s, MSG_KEY_NUMBER_BYTES, TEST_SERVER_SECRET.data());
    BignumSetBytes(&p, MSG_KEY_NUMBER_BYTES, record->prime);
    BignumPowMod(&k, a, s, p);
    unsigned kBytes = 0;
    const uint8_t* kData = static_cast<const uint8_t*>(BignumGetBytes(k, &kBytes));
    uint8_t key[20] = {};
    for (unsigned i = 0; i < 20; ++i)
        key[i] = (uint8_t)((i < kBytes ? kData[i] : 0) ^ serverSeed[i]);
    MsgCipher cipher;
    MsgCipherInit(&cipher, 20, key);
    return cipher;
}

Bytes SeedPacket(const Bytes& seed) {
    Bytes packet = { 1, 22 };
    packet.insert(packet.end(), seed.begin(), seed.end());
    return packet;
}

Bytes Enc(MsgCipher* cipher, const Bytes& plain) {
    Bytes out(plain.size());
    MsgCipherApply(cipher, (unsigned)plain.size(), plain.data(), out.data());
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

class MsgConnTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        RegisterOnce();
        s_socket = FakeSocket();
        m_previousOps = MsgConnSetSocketOps(&s_fakeOps);
    }
    void TearDown() override {
        for (MsgConn* mc : m_conns)
            MsgConnDestroy(mc, 0, 0);
        MsgConnSetSocketOps(m_previousOps);
        TestContextClock::TearDown();
    }

    static int Status(void* param, unsigned status) {
        MsgConnTest* t = static_cast<MsgConnTest*>(param);
        t->statuses.push_back(status);
        return t->statusResult;
    }

    MsgConn* Create(const Bytes& seed, AsyncSocket* socket = SOCKET) {
        MsgConn* mc = MsgConnCreate(socket, PROTOCOL, Status, sizeof(MsgKeyRecord),
                                    MsgGetKeyRecord(&m_recordBytes), (unsigned)seed.size(), seed.data());
        if (mc)
            m_conns.push_back(mc);
        return mc;
    }
    void Destroy(MsgConn* mc) {
        MsgConnDestroy(mc, 0, 0);
        Forget(mc);
    }
    void Forget(MsgConn* mc) { std::erase(m_conns, mc); }

    int Receive(MsgConn* mc, const Bytes& bytes) {
        return MsgConnReceive(mc, bytes.data(), (unsigned)bytes.size(), this);
    }

    // A connection through the handshake: the server's cipher state as it
    // stands after the seed, for the server's own sends.
    MsgConn* Connect(MsgCipher* serverSend, MsgCipher* serverRecv) {
        MsgConn* mc = Create(Seed(3));
        EXPECT_EQ(s_socket.sends.size(), 1u);
        Bytes serverSeed = Seed(101);
        MsgCipher cipher = ServerCipher(s_socket.sends.at(0), serverSeed);
        *serverSend = *serverRecv = cipher;
        EXPECT_EQ(Receive(mc, SeedPacket(serverSeed)), 1);
        EXPECT_EQ(MsgConnGetMode(mc), MSGCONN_MODE_ENCRYPTED);
        s_socket.sends.clear();
        statuses.clear();
        return mc;
    }

    void SendBlock(MsgConn* mc, uint32_t id, unsigned blockBytes) {
        std::vector<uint8_t> msg(4 + blockBytes, (uint8_t)id);
        memcpy(msg.data(), &id, 4);
        MsgConnSend(mc, (uint32_t)msg.size(), msg.data());
    }

public:
    std::vector<unsigned> statuses;
    int                   statusResult = 1;
    std::vector<Received> received;

private:
    const MsgConnSocketOps* m_previousOps = nullptr;
    std::vector<MsgConn*>   m_conns;
    unsigned                m_recordBytes = 0;
};

namespace {

int Dispatch(const void* msg, void* param) {
    MsgConnTest* t = static_cast<MsgConnTest*>(param);
    uint32_t id;
    memcpy(&id, msg, 4);
    unsigned bytes = id == 0 ? 8 : id == 1 ? 4008 : 24;
    const uint8_t* p = static_cast<const uint8_t*>(msg);
    t->received.push_back(Received{ id, Bytes(p, p + bytes) });
    return 1;
}

}  // namespace

// The cipher without the mixing step is RC4: RFC 6229's keys of 40 and 80
// bits, repeated to 20 bytes, give the published keystream (the schedule
// takes key[n mod 20]).
TEST(MsgCipher, ScheduleWithoutMixingIsRc4) {
    const struct {
        const char* key;
        unsigned    offset;
        const char* stream;
    } vectors[] = {
        { "0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8" },
        { "0102030405", 16, "6982944f18fc82d589c403a47a0d0919" },
        { "0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae" },
        { "0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93" },
        { "0102030405", 1536, "d8729db41882259bee4f825325f5a130" },
        { "0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902" },
    };
    auto hex = [](const char* text) {
        Bytes out;
        for (; text[0] && text[1]; text += 2)
            out.push_back((uint8_t)(MsgHexDigitValue(text[0]) << 4 | MsgHexDigitValue(text[1])));
        return out;
    };
    for (const auto& v : vectors) {
        Bytes key = hex(v.key), expected = hex(v.stream);
        uint8_t key20[20];
        for (unsigned i = 0; i < 20; ++i)
            key20[i] = key[i % key.size()];
        MsgCipher cipher;
        MsgCipherSchedule(&cipher, key20);
        // The stream is read in two calls: the state carries over.
        Bytes skip(v.offset), out(v.offset);
        MsgCipherApply(&cipher, v.offset, skip.data(), out.data());
        Bytes stream(expected.size());
        Bytes zeros(expected.size());
        MsgCipherApply(&cipher, (unsigned)zeros.size(), zeros.data(), stream.data());
        EXPECT_EQ(stream, expected) << v.key << " at " << v.offset;
    }
}

// The mixing step matches the test peers' (tests/netpeer/vxpeer.py mix()),
// which read the same constants; a short key is padded with zeros; a key of
// more than 20 bytes is the caller's fault.
TEST(MsgCipher, MixingAndPadding) {
    uint8_t key[20];
    for (unsigned i = 0; i < 20; ++i)
        key[i] = (uint8_t)i;
    MsgCipherMix(key);
    const uint8_t expected[20] = { 0xcf, 0xdf, 0xae, 0xc1, 0x3e, 0x36, 0xa9, 0xd3, 0x66, 0x1d,
                                   0x53, 0x03, 0x95, 0xb3, 0x77, 0x5f, 0x66, 0xe1, 0x58, 0x16 };
    EXPECT_EQ(0, memcmp(key, expected, 20));

    const uint8_t shortKey[5] = { 9, 8, 7, 6, 5 };
    uint8_t padded[20] = { 9, 8, 7, 6, 5 };
    MsgCipher a, b;
    MsgCipherInit(&a, 5, shortKey);
    MsgCipherInit(&b, 20, padded);
    uint8_t zeros[64] = {}, sa[64], sb[64];
    MsgCipherApply(&a, 64, zeros, sa);
    MsgCipherApply(&b, 64, zeros, sb);
    EXPECT_EQ(0, memcmp(sa, sb, 64));

    uint8_t longKey[21] = {};
    EXPECT_ASSERTION(MsgCipherInit(&a, 21, longKey), "init");
}

TEST_F(MsgConnTest, KeyRecordOfTheWrongSizeOrVersionIsRefused) {
    unsigned bytes = 0;
    MsgKeyRecord record = *MsgGetKeyRecord(&bytes);
    EXPECT_EQ(bytes, 136u);
    Bytes seed = Seed(1);
    EXPECT_FALSE(MsgConnCreate(SOCKET, PROTOCOL, Status, 135, &record, 20, seed.data()));
    EXPECT_FALSE(MsgConnCreate(SOCKET, PROTOCOL, Status, 0, nullptr, 20, seed.data()));
    record.version = 2;
    EXPECT_FALSE(MsgConnCreate(SOCKET, PROTOCOL, Status, 136, &record, 20, seed.data()));
    EXPECT_FALSE(MsgConnCreate(SOCKET, 62, Status, 136, MsgGetKeyRecord(&bytes), 20, seed.data()));
    EXPECT_TRUE(s_socket.sends.empty());
}

// The public value goes out at once, unenciphered, as [0][n + 2][A]; the same
// seed gives the same exponent, no seed one from the random pool.
TEST_F(MsgConnTest, PublicValuePacket) {
    MsgConn* a = Create(Seed(1));
    MsgConn* b = Create(Seed(1));
    MsgConn* c = Create(Bytes());
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(s_socket.sends.size(), 3u);
    const Bytes& packet = s_socket.sends[0];
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[1], packet.size());
    EXPECT_EQ((packet.size() - 2) % 4, 0u);
    EXPECT_LE(packet.size(), 66u);
    EXPECT_GE(packet.size(), 60u);  // A has at most a few leading zero words
    EXPECT_EQ(s_socket.sends[1], packet);
    EXPECT_NE(s_socket.sends[2], packet);
    EXPECT_EQ(MsgConnGetMode(a), MSGCONN_MODE_HANDSHAKE);

    // Without a socket nothing is sent.
    EXPECT_TRUE(Create(Seed(1), nullptr));
    EXPECT_EQ(s_socket.sends.size(), 3u);
}

// The seed packet keys both directions from one state: the server's first
// enciphered message rides in the same read as the seed, and the client's
// first message is enciphered with the same keystream bytes.
TEST_F(MsgConnTest, HandshakeThenBothDirectionsStartWithEqualKeystream) {
    MsgConn* mc = Create(Seed(3));
    Bytes serverSeed = Seed(77);
    MsgCipher serverSend = ServerCipher(s_socket.sends.at(0), serverSeed);
    MsgCipher serverRecv = serverSend;
    Bytes plain = { 0, 0, 0x44, 0x33, 0x22, 0x11 };  // message 0, 0x11223344
    Bytes read = Cat(SeedPacket(serverSeed), Enc(&serverSend, plain));
    EXPECT_EQ(Receive(mc, read), 1);
    EXPECT_EQ(statuses, std::vector<unsigned>{ 0 });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, (Bytes{ 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11 }));

    s_socket.sends.clear();
    uint32_t msg[2] = { 3, 0xA1B2C3D4 };
    MsgConnSend(mc, sizeof(msg), msg);
    EXPECT_TRUE(s_socket.sends.empty());
    MsgConnFlush(mc);
    ASSERT_EQ(s_socket.sends.size(), 1u);
    EXPECT_EQ(Enc(&serverRecv, s_socket.sends[0]), (Bytes{ 3, 0, 0xD4, 0xC3, 0xB2, 0xA1 }));
    // Same position in both streams: the first bytes differ from the plain
    // text by the same keystream bytes.
    EXPECT_EQ(s_socket.sends[0][0] ^ 3, read[22] ^ 0);
}

// A handshake packet may arrive split over reads, at any point.
TEST_F(MsgConnTest, SeedPacketSplitOverReadsIsBuffered) {
    for (unsigned split = 1; split < 22; ++split) {
        s_socket.sends.clear();
        received.clear();
        statuses.clear();
        MsgConn* mc = Create(Seed((uint8_t)split));
        Bytes serverSeed = Seed(200);
        MsgCipher serverSend = ServerCipher(s_socket.sends.at(0), serverSeed);
        Bytes all = Cat(SeedPacket(serverSeed), Enc(&serverSend, Bytes{ 0, 0, (uint8_t)split, 0, 0, 0 }));
        EXPECT_EQ(Receive(mc, Bytes(all.begin(), all.begin() + split)), 1) << split;
        EXPECT_TRUE(statuses.empty()) << split;
        EXPECT_EQ(Receive(mc, Bytes(all.begin() + split, all.end())), 1) << split;
        EXPECT_EQ(statuses, std::vector<unsigned>{ 0 }) << split;
        ASSERT_EQ(received.size(), 1u) << split;
        EXPECT_EQ(received[0].bytes[4], split);
        Destroy(mc);
    }
    // One byte at a time.
    MsgConn* mc = Create(Seed(9));
    for (uint8_t b : SeedPacket(Seed(1)))
        EXPECT_EQ(Receive(mc, Bytes{ b }), 1);
    EXPECT_EQ(MsgConnGetMode(mc), MSGCONN_MODE_ENCRYPTED);
}

// Everything else the server may send during the handshake ends the
// connection; only a status of at least 6 bytes is reported first.
TEST_F(MsgConnTest, HandshakeFailures) {
    const struct {
        const char*           name;
        Bytes                 bytes;
        std::vector<unsigned> statuses;
        int                   statusResult;
    } cases[] = {
        { "short seed", Cat({ 1, 21 }, Bytes(19, 1)), {}, 1 },
        { "long seed", Cat({ 1, 23 }, Bytes(21, 1)), {}, 1 },
        { "status of 6 bytes", { 2, 6, 5, 0, 0, 0 }, { 5 }, 1 },
        { "status of 7 bytes", { 2, 7, 9, 1, 0, 0, 0 }, { 0x109 }, 1 },
        { "status of 5 bytes", { 2, 5, 5, 0, 0 }, {}, 1 },
        { "length 0", { 1, 0 }, {}, 1 },
        { "length 1", { 2, 1 }, {}, 1 },
        { "type 3", { 3 }, {}, 1 },
        { "type 255", { 255, 22 }, {}, 1 },
        { "public value from the server", { 0, 6, 1, 2, 3, 4 }, {}, 1 },
        { "seed refused by the status procedure", SeedPacket(Seed(5)), { 0 }, 0 },
    };
    for (const auto& c : cases) {
        statuses.clear();
        statusResult = c.statusResult;
        MsgConn* mc = Create(Seed(4));
        EXPECT_EQ(Receive(mc, c.bytes), 0) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
        // Ended for good: a valid seed afterwards changes nothing.
        EXPECT_EQ(Receive(mc, SeedPacket(Seed(6))), 0) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
        Destroy(mc);
    }
    // A status in two reads is still reported once, then ends.
    statuses.clear();
    statusResult = 1;
    MsgConn* mc = Create(Seed(4));
    EXPECT_EQ(Receive(mc, Bytes{ 2, 6, 5 }), 1);
    EXPECT_EQ(Receive(mc, Bytes{ 0, 0, 0 }), 0);
    EXPECT_EQ(statuses, std::vector<unsigned>{ 5 });
}

TEST_F(MsgConnTest, DecodeErrorsEndTheConnectionForGood) {
    const struct {
        const char* name;
        Bytes       plain;
    } cases[] = {
        { "unknown id", { 9, 0, 1, 2, 3, 4 } },
        { "count over its limit", { 1, 0, 0xA1, 0x0F } },  // 4001 > 4000
        { "string without room", { 2, 0, 7, 8, 0 } },
    };
    for (const auto& c : cases) {
        MsgCipher serverSend, serverRecv;
        MsgConn* mc = Connect(&serverSend, &serverRecv);
        received.clear();
        EXPECT_EQ(Receive(mc, Enc(&serverSend, c.plain)), 0) << c.name;
        EXPECT_EQ(Receive(mc, Enc(&serverSend, Bytes{ 0, 0, 1, 2, 3, 4 })), 0) << c.name;
        EXPECT_TRUE(received.empty()) << c.name;
        Destroy(mc);
    }
}

// A message longer than one socket read (2920 bytes) decodes across reads,
// whatever the read sizes.
TEST_F(MsgConnTest, MessageLongerThanARead) {
    Bytes plain = { 1, 0, 0xA0, 0x0F };  // 4000 elements
    for (unsigned i = 0; i < 4000; ++i)
        plain.push_back((uint8_t)(i * 13));
    for (size_t step : { (size_t)2920, (size_t)1, (size_t)1000 }) {
        MsgCipher serverSend, serverRecv;
        MsgConn* mc = Connect(&serverSend, &serverRecv);
        received.clear();
        Bytes wire = Enc(&serverSend, plain);
        for (size_t at = 0; at < wire.size(); at += step) {
            size_t end = at + step < wire.size() ? at + step : wire.size();
            ASSERT_EQ(Receive(mc, Bytes(wire.begin() + at, wire.begin() + end)), 1) << step;
        }
        ASSERT_EQ(received.size(), 1u) << step;
        EXPECT_EQ(0, memcmp(received[0].bytes.data() + 8, plain.data() + 4, 4000)) << step;
        Destroy(mc);
    }
}

// The send buffer leaves whole when it fills: 1460 bytes in one send, 1461 in
// one send with 1 byte kept for the flush; an empty flush sends nothing.
TEST_F(MsgConnTest, SendBufferLeavesWholeWhenFull) {
    MsgCipher serverSend, serverRecv;
    MsgConn* mc = Connect(&serverSend, &serverRecv);

    MsgConnFlush(mc);
    EXPECT_TRUE(s_socket.sends.empty());

    SendBlock(mc, 0, 500);
    SendBlock(mc, 0, 500);
    EXPECT_TRUE(s_socket.sends.empty());
    SendBlock(mc, 1, 454);  // 502 + 502 + 456 = 1460
    ASSERT_EQ(s_socket.sends.size(), 1u);
    EXPECT_EQ(s_socket.sends[0].size(), 1460u);
    MsgConnFlush(mc);
    EXPECT_EQ(s_socket.sends.size(), 1u);

    SendBlock(mc, 0, 500);
    SendBlock(mc, 0, 500);
    SendBlock(mc, 2, 455);  // 1461
    ASSERT_EQ(s_socket.sends.size(), 2u);
    EXPECT_EQ(s_socket.sends[1].size(), 1460u);
    MsgConnFlush(mc);
    ASSERT_EQ(s_socket.sends.size(), 3u);
    EXPECT_EQ(s_socket.sends[2].size(), 1u);

    // The server reads the three sends as one stream of five messages.
    Bytes stream;
    for (const Bytes& s : s_socket.sends)
        stream = Cat(stream, Enc(&serverRecv, s));
    ASSERT_EQ(stream.size(), 2921u);
    EXPECT_EQ(stream[0], 0);
    EXPECT_EQ(stream[1004], 1);
    EXPECT_EQ(stream[1460 + 1004], 2);
    EXPECT_EQ(stream[2920], 2);

    MsgConnSetDelay(mc, 0);
    EXPECT_EQ(s_socket.delays, std::vector<unsigned>{ 0 });
}

TEST_F(MsgConnTest, MessagesBeforeTheHandshakeAreDropped) {
    MsgConn* mc = Create(Seed(3));
    s_socket.sends.clear();
    uint32_t msg[2] = { 3, 1 };
    MsgConnSend(mc, sizeof(msg), msg);
    MsgValue values[2] = { 3, 1 };
    MsgConnSendValues(mc, values, 2);
    MsgConnFlush(mc);
    EXPECT_TRUE(s_socket.sends.empty());
    // A message of the wrong size would have asserted had it been encoded.
}

// A queue is due at once when new, +infinity while nothing is linked, and a
// flush sends every linked connection's bytes in list order and unlinks them.
TEST_F(MsgConnTest, QueueFlushesLinkedConnections) {
    MsgQueue* q = MsgQueueCreate(16);
    EXPECT_TRUE(isinf(MsgQueueGetFlushDelay(q)) && MsgQueueGetFlushDelay(q) > 0);

    MsgCipher aSend, aRecv, bSend, bRecv;
    MsgConn* a = Connect(&aSend, &aRecv);
    MsgConn* b = Connect(&bSend, &bRecv);
    MsgConnSetQueue(a, q);
    MsgConnSetQueue(b, q);
    EXPECT_TRUE(isinf(MsgQueueGetFlushDelay(q)));  // linked by the next message only

    uint32_t msg[2] = { 3, 7 };
    MsgConnSend(b, sizeof(msg), msg);
    MsgConnSend(a, sizeof(msg), msg);
    EXPECT_LT(MsgQueueGetFlushDelay(q), 0.0f);
    MsgQueueFlush(q);
    ASSERT_EQ(s_socket.sends.size(), 2u);
    EXPECT_EQ(Enc(&bRecv, s_socket.sends[0]), (Bytes{ 3, 0, 7, 0, 0, 0 }));
    EXPECT_EQ(Enc(&aRecv, s_socket.sends[1]), (Bytes{ 3, 0, 7, 0, 0, 0 }));
    EXPECT_TRUE(isinf(MsgQueueGetFlushDelay(q)));

    // Due one period after the last flush.
    MsgConnSend(a, sizeof(msg), msg);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(q), 0.016f);
    TimeAdvance(10);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(q), 0.006f);
    MsgQueueSetPeriod(q, 5);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(q), -0.005f);

    // A destroyed connection leaves the list; a detached one is not linked again.
    Destroy(a);
    EXPECT_TRUE(isinf(MsgQueueGetFlushDelay(q)));
    MsgConnSetQueue(b, nullptr);
    MsgConnSend(b, sizeof(msg), msg);
    EXPECT_TRUE(isinf(MsgQueueGetFlushDelay(q)));
    MsgConnSetQueue(b, q);
    MsgConnSend(b, sizeof(msg), msg);
    MsgQueueDestroy(q);
    MsgQueueDestroy(nullptr);
    MsgConnFlush(b);
    EXPECT_EQ(s_socket.sends.size(), 3u);
}

// Rates are bytes per second between the current bucket and the oldest one
// within 4096 ms, computed in 64 bits: a 32-bit product would wrap above
// 4.29 MB per window.
TEST_F(MsgConnTest, TrafficRates) {
    // Far from every bucket earlier tests filled, at the start of a slot.
    // Every test's clock starts at the same time, so a later run of this
    // test also goes past the buckets the last one filled.
    static bool     s_ran = false;
    static uint32_t s_end = 0;
    TimeAdvance(100000);
    while (s_ran && (int32_t)(TimeGetMs() - s_end) < 100000)
        TimeAdvance(100000);
    TimeAdvance(512 - (TimeGetMs() & 511));
    for (unsigned counter : { MSG_PERF_RECEIVED, MSG_PERF_SENT }) {
        MsgPerfAdd(counter, 1);
        EXPECT_EQ(MsgPerfGetRate(counter), 0u);
        TimeAdvance(1024);
        MsgPerfAdd(counter, 10000000);
        EXPECT_EQ(MsgPerfGetRate(counter), 10000000ull * 1000 / 1024);
        TimeAdvance(9 * 512);
        MsgPerfAdd(counter, 1);
        EXPECT_EQ(MsgPerfGetRate(counter), 0u);  // nothing else within the window
        TimeAdvance(9 * 512);
    }
    EXPECT_ASSERTION(MsgPerfGetRate(2), "counter < arrsize(s_tables)");
    s_ran = true;
    s_end = TimeGetMs();
}

TEST_F(MsgConnTest, DestroyDeletesTheSocketOnlyWhenAsked) {
    MsgConn* a = Create(Seed(1));
    MsgConn* b = Create(Seed(1));
    Destroy(a);
    EXPECT_EQ(s_socket.deletes, 0u);
    Forget(b);
    MsgConnDestroy(b, 1, 0);
    EXPECT_EQ(s_socket.deletes, 1u);
    // A player id names an entry of the slot 9 record, which nothing filled.
    // Has released the channel and leaves the connection half torn down.
    EXPECT_ASSERTION_EXIT(MsgConnDestroy(Create(Seed(2)), 0, 5), "index < m_count");
}
