// The character summary record: the writer against the byte layout, every
// older version read and upgraded from hand-made bytes, and the refusals.
#include "vx/char/chardata.h"
#include "vx/mission/msclisummary.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low n bytes of v least significant byte first, at most four. A short record grows
// with zero bytes, so fields can be put in any order and a gap reads as zero.
void Put(Bytes& b, size_t at, uint32_t v, unsigned n) {
    if (b.size() < at + n)
        b.resize(at + n);
    for (unsigned i = 0; i < n; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// A record of an older version with two items {a, b} = {0x1111 + i, 0x2222 + i}.
Bytes OldRecord(unsigned version, uint32_t profession, uint32_t bits) {
    Bytes b;
    Put(b, 0, version, 2);
    Put(b, 2, 0xBEEF, 2);
    Put(b, 4, 0x01020304, 4);
    Put(b, 8, CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession) | 0x3, 4);
    // Version 3 has an unused word at 12, which pushes its four values to 16..31. Versions 4 and 5
    // keep the values at 12..27 and the packed bits at 28. Either way the item count lands at byte
    // 32.
    unsigned valuesAt = version == 3 ? 16 : 12;
    for (unsigned i = 0; i < 4; ++i)
        Put(b, valuesAt + 4 * i, 100 + i, 4);
    if (version == 3)
        Put(b, 12, 0xDEADDEAD, 4);  // unused
    else
        Put(b, 28, bits, 4);
    Put(b, 32, 2, 1);
    // Version 3 items follow the count byte directly. In versions 4 and 5 they start at 37, and
    // the skipped bytes 33 to 36 stay zero.
    unsigned itemsAt = version == 3 ? 33 : 37;
    for (unsigned i = 0; i < 2; ++i) {
        Put(b, itemsAt + 4 * i, 0x1111 + i, 2);
        Put(b, itemsAt + 4 * i + 2, 0x2222 + i, 2);
    }
    b.resize(std::max<size_t>(b.size(), 37));
    return b;
}

bool Read(const Bytes& b, MissionCharSummary* s, uint32_t* upgraded) {
    return MissionCliCharSummaryRead((uint32_t)b.size(), b.data(), s, upgraded);
}

TEST(MissionSummary, WriterLayoutAndRoundTrip) {
    MissionCharSummary s = {};
    s.appearance = (int32_t)0x89ABCDEF;
    s.campaign = 3;
    s.values[0] = 1; s.values[1] = -1; s.values[2] = 0x7FFFFFFF; s.values[3] = 4;
    s.itemCount = 3;
    for (int i = 0; i < 3; ++i) {
        s.itemA[i] = 0xF000 + i;
        s.itemB[i] = 0x0F00 + i;
        s.itemC[i] = 0xF0 + i;
    }
    // value5 gets five bits in the packed word and value4 four, so 21 and 9 fit their limits of 31
    // and 15.
    s.value5 = 21; s.value16 = 0xCAFE; s.value32 = (int32_t)0xFEEDF00D; s.flag1 = 1; s.value4 = 9; s.flag2 = 1;

    TArray<uint8_t> out;
    out.Add(0x55);  // appended, not replaced
    MissionCliCharSummaryWrite(s, &out);
    ASSERT_EQ(1u + 37 + 5 * 3, out.Count());
    const uint8_t* r = out.Ptr() + 1;
    Bytes expect = { 6, 0, 0xFE, 0xCA, 0x0D, 0xF0, 0xED, 0xFE, 0xEF, 0xCD, 0xAB, 0x89 };
    EXPECT_EQ(0, memcmp(expect.data(), r, expect.size()));
    // campaign 3 | 21 << 4 | 1 << 9 | 9 << 10 | 1 << 14
    uint32_t bits = r[28] | r[29] << 8 | r[30] << 16 | (uint32_t)r[31] << 24;
    // 0x3 + 0x150 + 0x200 + 0x2400 + 0x4000 = 0x6753. A field shifted or widened by a bit would
    // change the sum.
    EXPECT_EQ(0x6753u, bits);
    EXPECT_EQ(3, r[32]);
    const uint8_t item2[5] = { 0x02, 0xF0, 0x02, 0x0F, 0xF2 };
    // Items take five bytes each, two for A, two for B and one for C, so item 2 starts at 37 + 2 *
    // 5 = 47.
    EXPECT_EQ(0, memcmp(item2, r + 37 + 10, 5));

    MissionCharSummary back;
    // A nonzero start value shows that the reader itself stores the 0.
    uint32_t upgraded = 7;
    ASSERT_TRUE(MissionCliCharSummaryRead(out.Count() - 1, r, &back, &upgraded));
    EXPECT_EQ(0u, upgraded);
    // back was never initialised, so the reader must also clear the item slots past the count to
    // match the zeroed s.
    EXPECT_EQ(0, memcmp(&s, &back, sizeof(s)));
}

// Every older version reaches the same summary; version 3 gets its campaign
// from the profession and is the only one reported as upgraded.
TEST(MissionSummary, UpgradesFromEveryOlderVersion) {
    // In the version 4 row, 0x2A5 unpacks to campaign 5, value5 10 and flag1 1, and the set bits
    // from 15 up must be ignored. In the version 5 row, 0x4C05 gives campaign 5, value4 3 and bit
    // 14.
    struct Case {
        unsigned version;
        uint32_t profession;
        uint32_t bits;
        int32_t campaign, value5, flag1, value4;
        uint32_t upgraded;
    } cases[] = {
        { 3, 7, 0, 2, 0, 0, 0, 1 },
        { 3, 8, 0, 2, 0, 0, 0, 1 },
        { 3, 1, 0, 1, 0, 0, 0, 1 },
        { 4, 1, 0x2A5 | 0xFFFF8000u, 5, 10, 1, 0, 0 },
        { 5, 1, 0x4C05, 5, 0, 0, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " profession " << c.profession);
        MissionCharSummary s;
        uint32_t upgraded = 9;
        ASSERT_TRUE(Read(OldRecord(c.version, c.profession, c.bits), &s, &upgraded));
        EXPECT_EQ(c.upgraded, upgraded);
        EXPECT_EQ(c.campaign, s.campaign);
        EXPECT_EQ(c.value5, s.value5);
        EXPECT_EQ(c.flag1, s.flag1);
        EXPECT_EQ(c.value4, s.value4);
        // The version 4 row leaves bit 14 clear and still expects 1; the version 5 row carries the
        // bit itself.
        EXPECT_EQ(1, s.flag2);  // set by the step from 4 to 5
        EXPECT_EQ(0xBEEF, s.value16);
        EXPECT_EQ(0x01020304, s.value32);
        EXPECT_EQ(c.profession, CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, (uint32_t)s.appearance));
        EXPECT_EQ(100, s.values[0]);
        EXPECT_EQ(103, s.values[3]);
        ASSERT_EQ(2, s.itemCount);
        EXPECT_EQ(0x1112, s.itemA[1]);
        EXPECT_EQ(0x2223, s.itemB[1]);
        // Older items are four bytes with no C part, so it must read as zero.
        EXPECT_EQ(0, s.itemC[1]);
        EXPECT_EQ(0, s.itemA[2]);
    }
}

// Refusals: each step checks the count and the size before copying.
TEST(MissionSummary, RefusesBadRecords) {
    MissionCharSummary written = {};
    written.itemCount = 2;
    TArray<uint8_t> out;
    MissionCliCharSummaryWrite(written, &out);
    Bytes v6(out.Ptr(), out.Ptr() + out.Count());

    // Both helpers take the record by value, so the base records stay unchanged between rows.
    auto edit = [](Bytes b, size_t at, uint32_t v, unsigned n) { Put(b, at, v, n); return b; };
    auto cut = [](Bytes b, size_t n) { b.resize(b.size() - n); return b; };
    Bytes v3 = OldRecord(3, 1, 0);  // 41 bytes: 33 + 2 items
    Bytes v3Long = v3;
    v3Long.resize(33 + 4 * 5);  // room for five items but nothing else changed
    // The count 6 rows also write a zero at the last byte six items would need, for example 37 + 5
    // * 6 - 1 = 66, so size cannot be the reason for the refusal. The row without that byte has 53
    // bytes where six version 3 items need 33 + 24 = 57. The last row has count 0 and 36 bytes,
    // enough for a version 3 header of 33, so it tests the minimum of 37.
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {
        { "empty", {} },
        { "one byte", { 6 } },
        { "version 7", edit(v6, 0, 7, 2) },
        { "version 2", edit(v6, 0, 2, 2) },
        { "version 0", edit(v6, 0, 0, 2) },
        { "version 6 count 6", edit(edit(v6, 32, 6, 1), 37 + 5 * 6 - 1, 0, 1) },
        { "version 6 one byte short", cut(v6, 1) },
        { "version 6 header short", Bytes(v6.begin(), v6.begin() + 36) },
        { "version 5 count 6", edit(edit(OldRecord(5, 1, 0), 32, 6, 1), 37 + 4 * 6 - 1, 0, 1) },
        { "version 5 one byte short", cut(OldRecord(5, 1, 0), 1) },
        { "version 4 one byte short", cut(OldRecord(4, 1, 0), 1) },
        { "version 3 count 6", edit(edit(v3Long, 32, 6, 1), 33 + 4 * 6 - 1, 0, 1) },
        { "version 3 count beyond size", edit(v3Long, 32, 6, 1) },
        { "version 3 below 37 bytes", edit(Bytes(v3.begin(), v3.begin() + 36), 32, 0, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionCharSummary s;
        memset(&s, 0x5A, sizeof(s));
        uint32_t upgraded = 9;
        EXPECT_FALSE(MissionCliCharSummaryRead((uint32_t)c.record.size(), c.record.data(), &s, &upgraded));
        // A refusal must still overwrite the 9 with 0.
        EXPECT_EQ(0u, upgraded);
    }
    // The version-3 record with the room for five items but a count of 2 still reads.
    MissionCharSummary s;
    uint32_t upgraded = 0;
    // Two items need 41 of the 53 bytes, so spare bytes at the end are accepted.
    EXPECT_TRUE(Read(v3Long, &s, &upgraded));
    EXPECT_EQ(1u, upgraded);
}

}  // namespace
