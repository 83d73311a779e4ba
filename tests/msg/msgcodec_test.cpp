// The codec against hand-written wire bytes, split reads, hostile input and
// the registration rules.
#include "msgtest.h"
#include "vxtest.h"

#include "net/msg/msgchannel.h"

#include <string.h>

namespace {

// One protocol with a definition for each edge case; the same definitions
// in both directions, so what the encoder writes the decoder reads.
enum : uint32_t {
    // 300 does not fit one byte, and it stretches the id table to 301 entries, most of them gaps.
    ID_EMPTY = 1, ID_STRING = 2, ID_ARRAY = 3, ID_GROUP = 4, ID_INT16 = 5, ID_MIXED = 6, ID_WIDE = 300,
};
const uint32_t s_empty[] = { ID_EMPTY };
const uint32_t s_string[] = { ID_STRING, MSG_STRING(32) };
const uint32_t s_array[] = { ID_ARRAY, MSG_ARRAY32(16) };
// Everything after MSG_GROUP belongs to the repeated item. Here an item is a uint16 in a 4-byte
// slot and a 4-character string, 12 bytes in the struct.
const uint32_t s_group[] = { ID_GROUP, MSG_UINT8, MSG_GROUP(3), MSG_UINT16, MSG_STRING(4) };
const uint32_t s_int16[] = { ID_INT16, MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 2) };
const uint32_t s_mixed[] = { ID_MIXED, MSG_DWORD(1), MSG_VEC3(0), MSG_UINT24, MSG_BLOCK(8), MSG_STRING(6),
                             MSG_ARRAY16(5), MSG_FLOAT(2), MSG_VEC2(1), MSG_BLOCK2(4), MSG_UINT8 };
const uint32_t s_wide[] = { ID_WIDE, MSG_UINT32 };
// s_counts lists the same definitions in the same order. A new one must go into both arrays, and
// the literal 7s in this file must grow with them.
const uint32_t* const s_defs[] = { s_empty, s_string, s_array, s_group, s_int16, s_mixed, s_wide };
// Counts words, not fields: an array macro yields two words, a count and a block, so s_array is 3
// words long with its id.
#define WORDS(a) (uint32_t)(sizeof(a) / sizeof(a[0]))
const uint32_t s_counts[] = { WORDS(s_empty), WORDS(s_string), WORDS(s_array), WORDS(s_group),
                              WORDS(s_int16), WORDS(s_mixed), WORDS(s_wide) };

const uint32_t PROTO = TestProtocol(0);

class MsgCodec : public ::testing::Test {
protected:
    // The guard matters when the suite is repeated in one process: registering the same ids on the
    // protocol again would assert.
    static void SetUpTestSuite() {
        static bool done;
        if (done)
            return;
        done = true;
        MsgSendDef send[7];
        MsgRecvDef recv[7];
        for (unsigned i = 0; i < 7; ++i) {
            send[i] = MsgSendDef{ s_defs[i], s_counts[i] };
            recv[i] = MsgRecvDef{ s_defs[i], s_counts[i], WireReader::Record, 0 };
        }
        MsgChannelRegister(PROTO, nullptr, send, 7, recv, 7);
    }
    // Each test holds its own reference to the shared channel, and TearDown gives it back.
    void SetUp() override { m_channel = MsgChannelAcquire(PROTO, nullptr, nullptr); }
    void TearDown() override { MsgChannelRelease(m_channel); }

    MsgChannel* m_channel = nullptr;
};

// Builds a message struct from leading dwords and zeros the rest up to `bytes`. The words must
// fit: 4 times their number may not exceed `bytes`.
Bytes Struct(std::initializer_list<uint32_t> words, size_t bytes) {
    Bytes s(bytes, 0);
    size_t at = 0;
    for (uint32_t w : words) {
        memcpy(s.data() + at, &w, 4);
        at += 4;
    }
    return s;
}

// Copies the characters without their terminator and relies on the zeros from Struct to end the
// string. A text that fills its field is therefore left unterminated.
void PutString(Bytes* s, size_t at, const char16_t* text) {
    memcpy(s->data() + at, text, std::char_traits<char16_t>::length(text) * 2);
}

}  // namespace

TEST_F(MsgCodec, EdgeCasesGiveExactlyTheseBytes) {
    // Only the id: two bytes, a 4-byte struct.
    EXPECT_EQ(MsgDefGetStructBytes(s_empty, 1, 512), 4u);
    EXPECT_EQ(Encode(m_channel, Struct({ ID_EMPTY }, 4).data(), 4), (Bytes{ 1, 0 }));

    // A 31-character string in a string[32]: 2 + 62 bytes.
    Bytes s = Struct({ ID_STRING }, 68);
    // 31 characters is the most a string[32] can hold, since one place belongs to the terminator.
    // The terminator stays off the wire; a u16 length goes ahead of the characters instead.
    std::u16string text(31, u'x');
    PutString(&s, 4, text.c_str());
    Bytes wire = Encode(m_channel, s.data(), 68);
    ASSERT_EQ(wire.size(), 2u + 2 + 62);
    EXPECT_EQ(wire[2], 31);
    EXPECT_EQ(wire[3], 0);

    // array32[16] with three elements: u16 3 and 12 bytes; room 4 + 64.
    EXPECT_EQ(MsgDefGetStructBytes(s_array, 3, 512), 4u + 4 + 64);
    // The struct keeps room for all 16 elements, but only the three counted ones are sent: 2 + 2 +
    // 12 = 16 bytes for a struct of 72.
    Bytes a = Struct({ ID_ARRAY, 3, 0x11111111, 0x22222222, 0x33333333 }, 72);
    EXPECT_EQ(Encode(m_channel, a.data(), 72),
              (Bytes{ 3, 0, 3, 0, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33 }));

    // A group of no items: one zero byte, and the message ends.
    uint32_t groupBytes = MsgDefGetSendBytes(s_group, WORDS(s_group));
    EXPECT_EQ(groupBytes, 4u + 4 + 4 + 3 * (4 + 8));
    EXPECT_EQ(MsgDefGetStructBytes(s_group, WORDS(s_group), 512), groupBytes + 12);  // one item held in reserve
    // A group's count takes one byte on the wire, unlike the two-byte counts of arrays and
    // strings, though it fills a dword in the struct.
    EXPECT_EQ(Encode(m_channel, Struct({ ID_GROUP, 0x7F, 0 }, groupBytes).data(), groupBytes),
              (Bytes{ 4, 0, 0x7F, 0 }));

    // A 2-byte integer holding 0x12345 goes as 0x45 0x23.
    EXPECT_EQ(Encode(m_channel, Struct({ ID_INT16, 0x12345 }, 8).data(), 8), (Bytes{ 5, 0, 0x45, 0x23 }));

    // Ids above 255 take both bytes.
    EXPECT_EQ(Encode(m_channel, Struct({ ID_WIDE, 0x04030201 }, 8).data(), 8), (Bytes{ 0x2C, 0x01, 1, 2, 3, 4 }));
}

TEST_F(MsgCodec, DecodesWhatItEncodesWholeAndOneByteAtATime) {
    // The three readers get the same stream whole, in single bytes and in pieces of three, so
    // reads also end inside ids, counts and elements.
    WireReader whole(PROTO, nullptr), single(PROTO, nullptr), pairs(PROTO, nullptr);
    Bytes stream;
    std::vector<Bytes> sent;
    // 40 seeds over 7 definitions give each one at least five messages with different counts and
    // contents.
    for (uint32_t seed = 0; seed < 40; ++seed) {
        unsigned d = seed % 7;
        Bytes msg = MakeMessage(s_defs[d], s_counts[d], seed);
        Bytes wire = Encode(m_channel, msg.data(), (uint32_t)msg.size());
        stream.insert(stream.end(), wire.begin(), wire.end());
        sent.push_back(msg);
    }
    EXPECT_EQ(whole.Feed(stream), 1);
    EXPECT_EQ(single.Feed(stream, 1), 1);
    EXPECT_EQ(pairs.Feed(stream, 3), 1);
    for (WireReader* r : { &whole, &single, &pairs }) {
        // Stops here on a mismatch, because the loop below indexes both lists by the same i.
        ASSERT_EQ(r->messages.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            // The struct as sent, and zeros past it (the group reserve).
            Bytes expect = sent[i];
            // For the group the receive struct is 60 bytes against 48 sent; for the other
            // definitions the resize must not cut anything off.
            expect.resize(r->messages[i].size(), 0);
            EXPECT_EQ(r->messages[i], expect) << "message " << i;
        }
    }
}

TEST_F(MsgCodec, ReceivedIntegersAreZeroExtendedAndStructsClearedPastEachCount) {
    WireReader r(PROTO, nullptr);
    // A long string, a full group and a full array first, then short ones:
    // nothing of the first may show in the second.
    Bytes wire = {
        5, 0, 0x45, 0x23,                                         // uint16 0x2345
        2, 0, 5, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0,        // string "abcde"
        2, 0, 1, 0, 'z', 0,                                       // string "z"
        3, 0, 2, 0, 1, 1, 1, 1, 2, 2, 2, 2,                        // array of 2
        3, 0, 1, 0, 9, 9, 9, 9,                                   // array of 1
        4, 0, 7, 3, 1, 0, 1, 0, 'p', 0, 2, 0, 1, 0, 'q', 0, 3, 0, 1, 0, 'r', 0,  // group of 3
        4, 0, 8, 1, 5, 0, 0, 0,                                   // group of 1, empty string
    };
    ASSERT_EQ(r.Feed(wire), 1);
    ASSERT_EQ(r.messages.size(), 7u);
    auto word = [&](size_t m, size_t at) { uint32_t v; memcpy(&v, r.messages[m].data() + at, 4); return v; };
    // The reader's struct starts as 0xCD bytes, so the upper half is zero only if the decoder
    // wrote all four bytes of the slot.
    EXPECT_EQ(word(0, 4), 0x2345u);
    // Comparing the whole struct also proves that the "bcde" left by the longer string before it
    // is gone.
    EXPECT_EQ(r.messages[2], ([&] { Bytes b = Struct({ ID_STRING, 'z' }, 68); return b; })());
    EXPECT_EQ(r.messages[4], Struct({ ID_ARRAY, 1, 0x09090909 }, 72));
    // One item with an empty string. The two items left from the group before, and the reserve
    // behind them, must read as zeros.
    Bytes g = Struct({ ID_GROUP, 8, 1, 5 }, MsgDefGetStructBytes(s_group, WORDS(s_group), 4096));
    EXPECT_EQ(r.messages[6], g);
    EXPECT_EQ(word(5, 4), 7u);
    EXPECT_EQ(word(5, 8), 3u);
    // Items start at 12, after the id, the uint8 and the count, and are 12 bytes each, so the
    // third lies at 36.
    EXPECT_EQ(word(5, 12 + 2 * 12), 3u);  // the third item's uint16
}

// In slot form a scalar is one slot and a vector one slot per component, while blocks, strings and
// array elements go by address. The addresses point into msg, so msg must stay alive and unresized
// until the encoding is done.
TEST_F(MsgCodec, ValueSlotsEncodeLikeTheStruct) {
    Bytes msg = MakeMessage(s_mixed, WORDS(s_mixed), 5);
    std::vector<MsgValue> values;
    // Fields are packed without padding, so a dword may lie off a 4-byte boundary (the float is at
    // 58); hence the memcpy.
    auto word = [&](size_t at) { uint32_t v; memcpy(&v, msg.data() + at, 4); return (MsgValue)v; };
    size_t at = 0;
    values.push_back(word(at)), at += 4;                            // id
    values.push_back(word(at)), at += 4;                            // dword:1
    for (int i = 0; i < 3; ++i) values.push_back(word(at)), at += 4;  // vec3
    values.push_back(word(at)), at += 4;                            // uint24
    values.push_back((MsgValue)(msg.data() + at)), at += 8;         // block[8]
    values.push_back((MsgValue)(msg.data() + at)), at += 12;        // string[6]
    values.push_back(word(at)), at += 4;                            // array16 count
    // Steps over the room for all five elements, 10 bytes, however many the count says are in use.
    values.push_back((MsgValue)(msg.data() + at)), at += 10;        // its elements
    values.push_back(word(at)), at += 4;                            // float
    for (int i = 0; i < 2; ++i) values.push_back(word(at)), at += 4;  // vec2
    values.push_back((MsgValue)(msg.data() + at)), at += 4;         // block2[4]
    values.push_back(word(at)), at += 4;                            // uint8
    // Proves that the walk above matched the definition; one wrong step would shift every later
    // slot.
    ASSERT_EQ(at, msg.size());
    EXPECT_EQ(EncodeValues(m_channel, values), Encode(m_channel, msg.data(), (uint32_t)msg.size()));

    // A group's items follow their count slot by slot, with no room for absent items.
    char16_t p[] = u"pq", q[] = u"";
    // 0x102 and 0x203 are the items' uint16 values, sent low byte first. The two items follow the
    // count of 2 directly, each as a value and then a string address.
    EXPECT_EQ(EncodeValues(m_channel, { ID_GROUP, 6, 2, 0x102, (MsgValue)p, 0x203, (MsgValue)q }),
              (Bytes{ 4, 0, 6, 2, 2, 1, 2, 0, 'p', 0, 'q', 0, 3, 2, 0, 0 }));
}

// Each limit is passed by the smallest step: id 301 in a table of 301, 17 elements of 16, 4 items
// of 3, and strings of 32 and 4 characters that leave no place for the terminator.
TEST_F(MsgCodec, HostileInputEndsTheConnectionAndStaysFailed) {
    struct Case {
        const char* what;
        Bytes       wire;
    } cases[] = {
        { "unknown id", { 7, 0 } },
        { "id beyond the table", { 0x2D, 0x01 } },
        { "array count over its limit", { 3, 0, 17, 0 } },
        { "string without room for its terminator", { 2, 0, 32, 0 } },
        { "group over its limit", { 4, 0, 1, 4 } },
        { "string in a group without room", { 4, 0, 1, 1, 0, 0, 4, 0 } },
    };
    Bytes good = { 1, 0 };
    for (const Case& c : cases) {
        // A failed decoder does not recover, so every case needs a fresh one.
        WireReader r(PROTO, nullptr);
        Bytes wire = good;
        wire.insert(wire.end(), c.wire.begin(), c.wire.end());
        // Byte by byte, the good message in front is dispatched before the bad bytes arrive, which
        // is why one message is expected.
        EXPECT_EQ(r.Feed(wire, 1), 0) << c.what;
        EXPECT_EQ(r.messages.size(), 1u) << c.what;
        EXPECT_EQ(r.Feed(good), 0) << c.what << ": a later read still fails";
        EXPECT_EQ(r.messages.size(), 1u) << c.what;
    }

    // A handler that refuses ends the connection too.
    WireReader r(PROTO, nullptr);
    // Refuses index 1, the second message. It is still recorded, because Record stores before it
    // answers; the third is not dispatched.
    r.refuseAfter = 1;
    EXPECT_EQ(r.Feed({ 1, 0, 1, 0, 1, 0 }), 0);
    EXPECT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.Feed(good), 0);
}

TEST_F(MsgCodec, BitReaderKeepsWhatItGatheredAcrossReads) {
    MsgBitReader reader = {};
    uint8_t first[] = { 0x34, 0x12 }, second[] = { 0x78, 0x56 };
    uint32_t out = 0;
    reader.cur = first, reader.end = first + 2;
    // 32 bits are wanted and 16 are there: the call returns 0 but keeps both bytes, so the next
    // read needs to supply only the rest.
    EXPECT_EQ(MsgBitReaderRead(&reader, 32, 0xFFFFFFFF, &out, 4), 0);
    reader.cur = second, reader.end = second + 2;
    EXPECT_EQ(MsgBitReaderRead(&reader, 32, 0xFFFFFFFF, &out, 4), 1);
    // Earlier bytes are the lower ones: 34 12 and then 78 56 give 0x56781234.
    EXPECT_EQ(out, 0x56781234u);
    EXPECT_EQ(reader.bitCount, 0u);
    reader.cur = first, reader.end = first + 2;
    // Clears the old value, since the check below compares all four bytes of out after a one-byte
    // read.
    out = 0;
    // The mask is applied to the bits read: 0x34 & 0x0F is 4.
    EXPECT_EQ(MsgBitReaderRead(&reader, 8, 0x0F, &out, 1), 1);
    EXPECT_EQ(out, 0x04u);
}

TEST_F(MsgCodec, SendingAgainstTheDefinitionAsserts) {
    Bytes s = Struct({ ID_STRING }, 68);
    // 32 characters fill the string[32] completely and leave no terminator, so the length found is
    // not below 32.
    std::u16string text(32, u'x');
    PutString(&s, 4, text.c_str());
    EXPECT_ASSERTION(Encode(m_channel, s.data(), 68), "Assertion: strLen < MSG_FIELD_COUNT_GET(*cmd)");
    // The struct is 4 bytes shorter than the 68 its definition needs. The number in the message is
    // the id.
    EXPECT_ASSERTION(Encode(m_channel, Struct({ ID_STRING }, 64).data(), 64), "Assertion: MsgDefErr: 2");
    // 17 elements make 68 bytes, over the 64 the field has room for.
    EXPECT_ASSERTION(Encode(m_channel, Struct({ ID_ARRAY, 17 }, 72).data(), 72), "Assertion: varBytes <= maxVarBytes");
    uint32_t groupBytes = MsgDefGetSendBytes(s_group, WORDS(s_group));
    EXPECT_ASSERTION(Encode(m_channel, Struct({ ID_GROUP, 0, 4 }, groupBytes).data(), groupBytes),
                     "Assertion: structCount <= MSG_FIELD_COUNT_GET(*cmd)");
    // Id 0 lies inside the table but has no definition, while 301 below is the first id past the
    // table's end; each meets its own check.
    EXPECT_ASSERTION(Encode(m_channel, Struct({ 0 }, 4).data(), 4), "Assertion: sendMsg->count");
    EXPECT_ASSERTION(Encode(m_channel, Struct({ 301 }, 4).data(), 4),
                     "Assertion: messageId < channel->m_sendMsgs.Count()");
    EXPECT_ASSERTION(EncodeValues(m_channel, { ID_ARRAY, 17, 0 }), "Assertion: *msg <= MSG_FIELD_COUNT_GET(*cmd)");
    // The definition takes two slots, the id and the integer, so the third is left over.
    EXPECT_ASSERTION(EncodeValues(m_channel, { ID_INT16, 1, 2 }), "Assertion: MsgDefErr: 5");
}
