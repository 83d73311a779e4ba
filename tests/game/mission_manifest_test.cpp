// Manifest bytes: the delta codes of every width, the empty forms, ids that
// name no file, and buffers that end inside their header or a code.
#include "vx/mission/mscliman.h"

#include "manifestwriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Ids = std::vector<uint32_t>;

using manifestwriter::Encode;

Ids Decode(const Bytes& b, bool* ok) {
    TArray<uint32_t> ids;
    ids.Add(0xA5A5A5A5);  // decoding appends
    *ok = MissionManifestDecode(b.data(), (uint32_t)b.size(), &ids);
    EXPECT_EQ(0xA5A5A5A5, ids[0]);
    return Ids(ids.Ptr() + 1, ids.Ptr() + ids.Count());
}

TEST(MissionManifest, DecodesEveryCodeWidth) {
    bool ok = false;
    EXPECT_EQ((Ids{ 16, 17, 273 }), Decode({ 3, 0, 0x10, 0, 0, 0, 0, 0xFE, 1, 0 }, &ok));
    EXPECT_TRUE(ok);

    // 1 and 254 by byte, 255 and 255 + 0xFFFF by u16, larger steps and a
    // wrap past 2^32 by u32.
    Ids ids = { 7, 8, 262, 517, 517 + 255 + 0xFFFF, 517 + 256 + 0xFFFF + 0xFFFF, 0x7FFFFFF0, 5 };
    EXPECT_EQ(ids, Decode(Encode(ids), &ok));
    EXPECT_TRUE(ok);
    // The count only reserves room: a wrong one changes nothing.
    Bytes wrongCount = Encode(ids);
    wrongCount[0] = 0xFF;
    wrongCount[1] = 0xFF;
    EXPECT_EQ(ids, Decode(wrongCount, &ok));
    EXPECT_TRUE(ok);
}

// An id no file can have (0, the old-version space), first or reached by a
// step that wraps, is left out; the steps after it go on from it.
TEST(MissionManifest, IdsThatNameNoFileAreLeftOut) {
    struct Case {
        const char* name;
        Ids sent, kept;
    } cases[] = {
        { "first id 0", { 0, 1, 300 }, { 1, 300 } },
        { "a step wraps to 0", { 0x7FFFFFF0, 0, 2 }, { 0x7FFFFFF0, 2 } },
        { "old-version ids", { 5, 0x80000000, 0xFFFFFFFF, 9 }, { 5, 9 } },
        { "nothing left", { 0 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(c.kept, Decode(Encode(c.sent), &ok));
        EXPECT_TRUE(ok);
    }
}

TEST(MissionManifest, EmptyAndTruncated) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        { "no bytes", {}, true },
        { "count 0", { 0, 0, 9, 0, 0, 0, 4, 4 }, true },
        { "inside the header", { 1, 0, 9, 0, 0 }, false },
        { "inside a u16 code", { 2, 0, 9, 0, 0, 0, 0xFE, 1 }, false },
        { "u16 code with nothing after", { 2, 0, 9, 0, 0, 0, 0xFE }, false },
        { "inside a u32 code", { 2, 0, 9, 0, 0, 0, 0xFF, 1, 2, 3 }, false },
        { "after a good code", { 3, 0, 9, 0, 0, 0, 0, 0xFF }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        EXPECT_TRUE(Decode(c.bytes, &ok).empty());
        EXPECT_EQ(c.ok, ok);
    }
}

}  // namespace
