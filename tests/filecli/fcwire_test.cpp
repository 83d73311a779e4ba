// File-server packets: the writers, the receive walk over any split of the
// bytes, file assembly limits and the server choice rule.
#include "base/rtl/mem.h"
#include "net/file/fcpacket.h"
#include "net/file/fcpick.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds the expected bytes by hand, so the tests don't lean on the writers they check. The 16-bit
// length is little-endian and counts the four header bytes too: a 16-byte payload gives 20, stored
// as 14 00 in hex.
std::vector<uint8_t> Packet(uint8_t seq, uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p = {seq, type, (uint8_t)(payload.size() + 4), (uint8_t)((payload.size() + 4) >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The low byte goes first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(w >> (8 * i)));
    return out;
}

// Receives what the handler is given. Entry i of packets and entry i of advanced belong to the
// same call, so both vectors must grow together.
struct Seen {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool>                 advanced;
    bool                              refuse = false;
};

// Copies the packet, header included, because the pointer is only good during the call: Feed's
// buffer changes between reads. A refused packet is recorded too, since refuse affects only the
// answer.
bool Collect(void* param, bool advanced, const uint8_t* packet, unsigned bytes) {
    Seen* seen = (Seen*)param;
    seen->packets.emplace_back(packet, packet + bytes);
    seen->advanced.push_back(advanced);
    return !seen->refuse;
}

// Feeds the bytes in pieces of the given sizes the way the socket layer
// does: unconsumed bytes come again first, followed by the next piece.
unsigned Feed(FcPacketReader* reader, const std::vector<uint8_t>& bytes, const std::vector<unsigned>& pieces,
              Seen* seen) {
    std::vector<uint8_t> pending;
    size_t pos = 0;
    for (size_t k = 0; pos < bytes.size(); ++k) {
        // Past the listed sizes one last piece takes the whole remainder, so an empty list means a
        // single read and {2, 3} means reads of 2, 3 and then the rest.
        unsigned n = k < pieces.size() ? pieces[k] : (unsigned)(bytes.size() - pos);
        if (n > bytes.size() - pos)
            n = (unsigned)(bytes.size() - pos);
        pending.insert(pending.end(), bytes.begin() + pos, bytes.begin() + pos + n);
        pos += n;
        // The reader answers how many bytes it took from the front. The error value must be tested
        // before that number is used, or the erase below would run past the end of pending.
        unsigned used = FcPacketReceive(reader, pending.data(), (unsigned)pending.size(), Collect, seen);
        if (used == FC_PACKET_ERROR)
            return used;
        pending.erase(pending.begin(), pending.begin() + used);
    }
    // What the reader left untaken: 0 means that the stream ended exactly on a packet boundary as
    // far as Feed can tell.
    return (unsigned)pending.size();
}

TEST(FcWire, PreambleAndClientPackets) {
    uint8_t pre[FCSRV_PREAMBLE_BYTES];
    ASSERT_EQ(FcPacketWritePreamble(pre, 1), 21u);
    // Five bytes come first, then a block laid out like a packet: sequence F1, type 0, length 16
    // and twelve payload bytes, which makes 5 + 16 = 21.
    const uint8_t expected[21] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(pre, expected, 21));

    uint8_t buf[64];
    FcRequestEntry entries[2] = {{0x1234, 0}, {0x55, 0x44}};
    // Each entry takes two words, file id and delta base, so two entries give 4 + 2 * 8 = 20
    // bytes.
    ASSERT_EQ(FcPacketWriteRequest(buf, 0xF2, 2, entries), 20u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 20),
              Packet(0xF2, 3, Le32({0x1234, 0, 0x55, 0x44})));
    ASSERT_EQ(FcPacketWriteAck(buf, 7, 1460), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), Packet(7, 7, Le32({1460})));
    ASSERT_EQ(FcPacketWriteWindow(buf, 9, 32768), 12u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 12), Packet(9, 16, Le32({4, 32768})));
    ASSERT_EQ(FcPacketWriteEmpty(buf, 1, FCSRV_MSG_CANCEL), 4u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), Packet(1, 15, {}));
}

TEST(FcWire, ServerInfoTakesTheFallbackProgramId) {
    // Payload word i lies at offset 4 + 4 * i: 0x222 is at 12 and 0x333 at 28. The seven words
    // make 32 bytes, the shortest type 2 packet accepted in the table below.
    std::vector<uint8_t> p = Packet(0xF1, 2, Le32({7, 0x1001AB, 0x222, 0, 0, 0, 0x333}));
    FcServerInfo info;
    FcPacketReadServerInfo(p.data(), &info);
    EXPECT_EQ(info.infoValue, 7u);
    EXPECT_EQ(info.dependencyTableId, 0x1001ABu);
    EXPECT_EQ(info.programFileId, 0x333u);
    // Clears the last word, 0x333. A zero there makes the reader take the program id from word 2
    // instead, hence 0x222.
    p[28] = p[29] = p[30] = p[31] = 0;
    FcPacketReadServerInfo(p.data(), &info);
    EXPECT_EQ(info.programFileId, 0x222u);
}

TEST(FcWire, AcceptanceByTypeLengthAndSource) {
    // The pairs sit on either side of each minimum length, header included: 8 for types 1 and 15,
    // 32 for type 2, 20 for type 5, 5 for type 6 and 4 for type 9. Types 1 and 2 are taken from a
    // server that is not current, while 5, 6 and 9 are refused from one. Unlisted types fail
    // however long they are.
    struct Case {
        uint8_t  type;
        unsigned bytes;
        bool     current;
        bool     accepted;
    } cases[] = {
        {1, 8, false, true},   {1, 7, true, false},   {2, 32, false, true}, {2, 31, true, false},
        {5, 20, true, true},   {5, 20, false, false}, {5, 19, true, false}, {6, 5, true, true},
        {6, 4, true, false},   {6, 5, false, false},  {9, 4, true, true},   {9, 4, false, false},
        {15, 8, true, true},   {15, 7, true, false},  {0, 40, true, false}, {3, 40, true, false},
        {16, 12, true, false}, {255, 40, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FcPacketAccepts(c.type, c.bytes, c.current), c.accepted)
            << "type " << (int)c.type << " bytes " << c.bytes << " current " << c.current;
}

class FcReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The struct is zeroed before the reset, which puts the expected sequence at F1, where the
        // test streams start.
        reader = {};
        FcPacketReaderReset(&reader);
    }
    void TearDown() override { FcPacketReaderClear(&reader); }
    FcPacketReader reader;
};

TEST_F(FcReaderTest, EverySplitOfAStreamGivesTheSamePackets) {
    // Info (seq F1), a small packet with the next sequence, a 1461-byte
    // packet and a 32772-byte one: the two long ones are assembled.
    std::vector<uint8_t> stream = Packet(0xF1, 2, std::vector<uint8_t>(28, 1));
    auto small = Packet(0xF2, 9, {});
    auto large = Packet(0xF2, 6, std::vector<uint8_t>(1457, 0xAB));
    auto huge  = Packet(0xF2, 6, std::vector<uint8_t>(FCSRV_PACKET_MAX - 4, 0xCD));
    ASSERT_EQ(large.size(), 1461u);
    for (auto* p : {&small, &large, &huge})
        stream.insert(stream.end(), p->begin(), p->end());

    const std::vector<std::vector<unsigned>> splits = {
        {},                // one read
        {2, 3},            // the first header straddles two reads
        {32 + 4 + 700, 700, 61},  // the 1461-byte packet in three reads
        std::vector<unsigned>(stream.size(), 1),  // one byte at a time
    };
    for (const auto& pieces : splits) {
        // Each split needs a fresh reader, as the previous one ended at sequence F2 and would
        // refuse F1. The fixture still runs its own TearDown after the body, so clearing a reader
        // twice must be harmless.
        SetUp();
        Seen seen;
        ASSERT_EQ(Feed(&reader, stream, pieces, &seen), 0u);
        ASSERT_EQ(seen.packets.size(), 4u);
        EXPECT_EQ(seen.packets[1], small);
        EXPECT_EQ(seen.packets[2], large);
        EXPECT_EQ(seen.packets[3], huge);
        // Only the small packet moves the sequence, from F1 to F2. The info packet carries the
        // starting value and the two long ones repeat F2.
        EXPECT_EQ(seen.advanced, (std::vector<bool>{false, true, false, false}));
        TearDown();
    }
}

TEST_F(FcReaderTest, SequenceAndLengthFaultsAreRefused) {
    // A sequence may stay or go up by one, so F3 skips a step and F0 goes back. A length must
    // cover its own header and not exceed FCSRV_PACKET_MAX: 0x8005 is 32773, one too many. Both
    // length rows hold just four bytes, so the fault must be found before a payload arrives.
    struct Case {
        const char*          name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"sequence F3 after F1", Packet(0xF3, 9, {})},
        {"sequence F0 after F1", Packet(0xF0, 9, {})},
        {"length 3", {0xF1, 9, 3, 0}},
        {"length 32773", {0xF1, 6, 0x05, 0x80}},
    };
    for (const Case& c : cases) {
        SetUp();
        Seen seen;
        EXPECT_EQ(FcPacketReceive(&reader, c.bytes.data(), (unsigned)c.bytes.size(), Collect, &seen),
                  FC_PACKET_ERROR)
            << c.name;
        TearDown();
    }
    // A refusal by the handler ends the walk too; an incomplete header waits.
    Seen seen;
    seen.refuse = true;
    auto p = Packet(0xF1, 9, {});
    EXPECT_EQ(FcPacketReceive(&reader, p.data(), 4, Collect, &seen), FC_PACKET_ERROR);
    EXPECT_EQ(FcPacketReceive(&reader, p.data(), 3, Collect, &seen), 0u);
}

TEST(FcFile, HeaderLimitsAndDataBounds) {
    FcFileRecv file = {};
    // Words are file id, unpacked size, compressed size and checksum. The vector is a temporary:
    // passing header(...).data() straight into a call is fine, but a pointer kept beyond that
    // statement would dangle.
    auto header = [](uint32_t out, uint32_t comp) { return Packet(0xF1, 5, Le32({77, out, comp, 0xC0C0})); };
    // Zero and one above FCSRV_FILE_MAX are refused for either size, with the other one valid so
    // that a single fault is tested at a time.
    for (auto bad : {header(0, 5), header(5, 0), header(FCSRV_FILE_MAX + 1, 5), header(5, FCSRV_FILE_MAX + 1)})
        EXPECT_FALSE(FcFileRecvHeader(&file, bad.data()));
    // The largest size is accepted (the buffer may fail: then it is refused).
    if (FcFileRecvHeader(&file, header(FCSRV_FILE_MAX, FCSRV_FILE_MAX).data()))
        FcFileRecvClear(&file);

    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(FcFileRecvData(&file, bytes, 3), FC_FILE_REFUSED);  // nothing announced
    ASSERT_TRUE(FcFileRecvHeader(&file, header(5, 5).data()));
    EXPECT_EQ(FcFileRecvData(&file, bytes, 0), FC_FILE_REFUSED);  // empty payload
    EXPECT_EQ(FcFileRecvData(&file, bytes, 6), FC_FILE_REFUSED);  // beyond the size
    // The two refusals before this left the announced file as it was: its 5 bytes still have room
    // for these 3.
    EXPECT_EQ(FcFileRecvData(&file, bytes, 3), FC_FILE_PARTIAL);
    // A second header while the file is incomplete drops the file.
    EXPECT_FALSE(FcFileRecvHeader(&file, header(5, 5).data()));
    // Zero here is the state of a file not announced, so the next header is accepted again.
    EXPECT_EQ(file.compressedBytes, 0u);
    ASSERT_TRUE(FcFileRecvHeader(&file, header(5, 5).data()));
    EXPECT_EQ(FcFileRecvData(&file, bytes, 2), FC_FILE_PARTIAL);
    EXPECT_EQ(FcFileRecvData(&file, bytes + 2, 3), FC_FILE_COMPLETE);
    EXPECT_EQ(file.fileId, 77u);
    EXPECT_EQ(file.crc, 0xC0C0u);
    // Taking the data passes the buffer to the caller, who frees it with MemFree, and returns the
    // struct to its unannounced state.
    uint8_t* data = FcFileRecvTake(&file);
    EXPECT_EQ(0, memcmp(data, bytes, 5));
    EXPECT_EQ(file.compressedBytes, 0u);
    MemFree(data);
}

// The choice rule over snapshots of the servers (dc, ready, round trip, ms
// since the last attempt); "current" and the answer are indexes.
TEST(FcPick, RoundTripChoiceTable) {
    // This answer means no change: nothing is chosen yet when current is -1, otherwise the current
    // server stays.
    const int KEEP = FCPICK_KEEP;
    struct Case {
        const char*               name;
        // The order matters only within one data centre. In the row with data centres 2 and 1 both
        // at 90 ms, the second entry wins because its data centre number is lower.
        std::vector<FcPickServer> servers;
        // An index into servers, not a data centre number: in "the current best stays", index 0 is
        // data centre 1. Replacing a current server takes a clear gain: against 180 ms, 130 (50
        // less) is enough and 140 (40 less) is not.
        int                       current;
        int                       expected;
    } cases[] = {
        {"nothing ready", {{0, false, 0, 100}, {1, false, 0, 100}}, -1, KEEP},
        {"180 taken at once while another waits",
         {{0, false, 0, 100}, {1, true, 180, 100}, {2, false, 0, 100}}, -1, 1},
        {"250 waits while data centres are unsettled",
         {{0, true, 250, 100}, {1, false, 0, 100}, {2, false, 0, 100}}, -1, KEEP},
        {"250 taken once every data centre is settled",
         {{0, true, 250, 100}, {1, false, 0, 4000}, {2, false, 0, 5000}}, -1, 0},
        {"250 taken when the others have no server", {{0, true, 250, 100}}, -1, 0},
        {"two ready: the smaller round trip", {{0, true, 250, 100}, {1, true, 180, 100}}, -1, 1},
        {"130 replaces the current 180", {{0, true, 250, 100}, {1, true, 180, 100}, {2, true, 130, 100}}, 1, 2},
        {"140 does not replace 180", {{0, true, 250, 100}, {1, true, 180, 100}, {2, true, 140, 100}}, 1, KEEP},
        {"the current best stays", {{1, true, 130, 100}, {2, true, 131, 100}}, 0, KEEP},
        {"a tie goes to the earlier in the list", {{1, true, 90, 100}, {1, true, 90, 100}}, -1, 0},
        {"a tie between data centres goes to the lower", {{2, true, 90, 100}, {1, true, 90, 100}}, -1, 1},
        {"one waited attempt of two does not settle",
         {{0, true, 300, 100}, {1, false, 0, 4000}, {1, false, 0, 100}}, -1, KEEP},
        {"attempts 3001..9999 ms ago settle", {{0, true, 300, 100}, {1, false, 0, 3001}, {1, false, 0, 9999}}, -1, 0},
        {"an attempt 10000 ms ago does not", {{0, true, 300, 100}, {1, false, 0, 10000}}, -1, KEEP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FcPickServerChoose(c.servers.data(), (unsigned)c.servers.size(), c.current), c.expected) << c.name;
}

}  // namespace
