// The item type rows and the cinematic statement descriptors written before main.
#include "vxtest.h"

#include "vx/cinematic/cinestatement.h"
#include "vx/item/itemtype.h"

#include <math.h>
#include <string.h>
#include <vector>

TEST(ItemTypeTable, GroupBitsDefaultsAndSlots) {
    // A component that targets group type 40 fits the types with bit 0, and 40 itself.
    std::vector<unsigned> fits;
    for (unsigned t = 0; t < 50; ++t)
        if (ItemTypeMatches(40, t))
            fits.push_back(t);
    EXPECT_EQ(fits, (std::vector<unsigned>{ 2, 5, 12, 15, 22, 24, 26, 27, 32, 35, 36, 40 }));

    // Rows the writer leaves alone, and types without a row, answer as defaults.
    for (unsigned t : { 3u, 14u, 23u, 46u, 47u, 1000u }) {
        EXPECT_EQ(ItemTypeGetEquipSlot(t), ITEM_EQUIP_SLOTS) << t;
        EXPECT_EQ(ItemTypeGetEquipSlotMask(t), 0u) << t;
        EXPECT_EQ(ItemTypeGetNameTextId(t), ITEM_TYPE_NAME_NONE) << t;
        for (unsigned wanted : { 0u, 37u, 38u, 39u, 40u, 41u })
            EXPECT_EQ(ItemTypeMatches(wanted, t), 0) << t;
        EXPECT_EQ(ItemTypeAcceptsComponent(0x10000, t, 0, 1), 0) << t;
    }
    EXPECT_FALSE(ItemTypeGetData(46));
    EXPECT_EQ(ItemTypeGetData(3)->componentBits, 0u);

    for (unsigned t = 37; t <= 41; ++t)
        EXPECT_EQ(ItemTypeGetEquipSlotMask(t), 0u) << t;
    // Type 0 is equippable (slot 2) and also the group type of bit 1.
    EXPECT_EQ(ItemTypeGetEquipSlotMask(0), 1u << 2);
    EXPECT_EQ(ItemTypeMatches(0, 4), 1);
    EXPECT_EQ(ItemTypeMatches(0, 2), 0);
    EXPECT_EQ(ItemTypeGetEquipSlotMask(45), 1u << 8);
    EXPECT_EQ(ItemTypeGetNameTextId(44), 89031u);
    EXPECT_EQ(ItemTypeMatches(7, 7), 1);
    EXPECT_EQ(ItemTypeMatches(7, 13), 0);
}

TEST(ItemTypeTable, ComponentClasses) {
    struct Case {
        uint32_t component;
        unsigned type;
        uint32_t itemFlags;
        int      strict;
        int      fits;
    } cases[] = {
        { 0x4000000, 2, 0x8000000, 1, 1 },   // first class needs item flag 0x8000000
        { 0x4000000, 2, 0, 1, 0 },
        { 0x4000000, 4, 0x8000000, 1, 0 },   // 0x182 lacks bit 6
        { 0x10000, 4, 0, 1, 1 },
        { 0x10000, 4, 0x42, 1, 0 },          // strict: (flags & 0x442) == 0x42
        { 0x10000, 4, 0x42, 0, 1 },
        { 0x10000, 4, 0x442, 1, 1 },
        { 0x10000, 4, 0x4000, 0, 0 },
        { 0x100000, 12, 0, 1, 0 },           // 0x351: bit 9, strict and no 0x400
        { 0x100000, 12, 0x400, 1, 1 },
        { 0x100000, 12, 0, 0, 1 },
        { 0x100000, 12, 0x8400, 0, 0 },
        { 0x100000, 2, 0, 1, 1 },            // 0x1E9: bit 8 without bit 9
        { 0x10000 | 0x100000, 2, 0, 0, 0 },  // two classes at once
        { 0, 2, 0, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemTypeAcceptsComponent(c.component, c.type, c.itemFlags, c.strict), c.fits)
            << std::hex << c.component << " type " << std::dec << c.type << " flags " << std::hex << c.itemFlags;
}

namespace {

float SlotFloat(const CineStatementRecord& r, unsigned slot) {
    float f;
    memcpy(&f, &r.slot[slot], 4);
    return f;
}

struct Decoded {
    int                 ok;
    size_t              used;
    CineStatementRecord record;
};

Decoded Decode(const std::vector<uint8_t>& stream, int withOptional, TArray<uint16_t>* pool = nullptr) {
    TArray<uint16_t> own;
    Decoded d = {};
    const uint8_t* cursor = stream.data();
    d.ok = CineStatementDecode(withOptional, &cursor, stream.data() + stream.size(), &d.record, pool ? pool : &own);
    d.used = (size_t)(cursor - stream.data());
    return d;
}

}  // namespace

TEST(CineStatements, HeaderPointsAndTheOptionalField) {
    // 28: the header alone; number, index, time in milliseconds.
    Decoded d = Decode({ 28, 3, 0x10, 0x27, 0, 0 }, 0);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.used, 6u);
    EXPECT_EQ(d.record.slot[0], 28u);
    EXPECT_EQ(d.record.slot[1], 0u);
    EXPECT_EQ(d.record.slot[2], 3u);
    EXPECT_FLOAT_EQ(SlotFloat(d.record, 3), 10.0f);

    // The optional field is in the stream only when asked for.
    d = Decode({ 28, 9, 3, 0x10, 0x27, 0, 0 }, 1);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.used, 7u);
    EXPECT_EQ(d.record.slot[1], 9u);
    EXPECT_EQ(d.record.slot[2], 3u);

    // 9: a point without time or index: id, x, y (signed).
    d = Decode({ 9, 7, 0x9C, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0xAA }, 1);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.used, 10u);
    EXPECT_EQ(d.record.slot[0], 9u);
    EXPECT_EQ(d.record.slot[4], 7u);
    EXPECT_FLOAT_EQ(SlotFloat(d.record, 5), -100.0f);
    EXPECT_FLOAT_EQ(SlotFloat(d.record, 6), 32.0f);
    EXPECT_EQ(d.record.slot[2], 0u);
    EXPECT_EQ(d.record.slot[3], 0u);
    // 8 carries its height too.
    d = Decode({ 8, 7, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0 }, 0);
    ASSERT_EQ(d.ok, 1);
    EXPECT_FLOAT_EQ(SlotFloat(d.record, 7), 5.0f);
}

TEST(CineStatements, SharedDescriptorsAnglesStringsAndShortStreams) {
    EXPECT_EQ(CineGetStatementDef(10), CineGetStatementDef(85));
    EXPECT_EQ(CineGetStatementDef(50), CineGetStatementDef(58));
    EXPECT_NE(CineGetStatementDef(50), CineGetStatementDef(52));
    for (unsigned s : { 0u, 2u, 7u, 35u, 36u, 59u, 75u, 94u, 95u, 255u })
        EXPECT_FALSE(CineGetStatementDef(s)) << s;
    unsigned described = 0;
    for (unsigned s = 0; s < CINE_STATEMENTS; ++s)
        described += CineGetStatementDef(s) != nullptr;
    EXPECT_EQ(described, 49u);

    // 23: a float, angles of a signed 16-bit and a signed 8-bit number of degrees, a value.
    Decoded d = Decode({ 23, 0, 0, 0, 0, 0, 0x0A, 0x00, 0x0E, 0x01, 0xA6, 4 }, 0);
    ASSERT_EQ(d.ok, 1);
    EXPECT_FLOAT_EQ(SlotFloat(d.record, 4), 10.0f);
    EXPECT_NEAR(SlotFloat(d.record, 5), 270.0f * 3.14159265f / 180.0f - 2 * 3.14159265f, 1e-5);
    EXPECT_NEAR(SlotFloat(d.record, 6), -90.0f * 3.14159265f / 180.0f, 1e-5);
    EXPECT_EQ(d.record.slot[7], 4u);
    EXPECT_NEAR(CineAngleFromDegrees(720.0f + 45.0f), 3.14159265f / 4, 1e-5);
    EXPECT_NEAR(CineAngleFromDegrees(-200.0f), 160.0f * 3.14159265f / 180.0f, 1e-5);

    // 40: strings go to the text pool with their terminators.
    TArray<uint16_t> pool;
    pool.Add('x');
    d = Decode({ 40, 1, 0, 0, 0, 0, 6, 0, 0, 0, 'h', 0, 'i', 0, 0, 0 }, 0, &pool);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.record.slot[4], 6u);
    EXPECT_EQ(d.record.slot[5], 1u);
    ASSERT_EQ(pool.Count(), 4u);
    EXPECT_EQ(pool[1], 'h');
    EXPECT_EQ(pool[3], 0);

    // A value or a terminator beyond the end gives 0.
    EXPECT_EQ(Decode({ 40, 1, 0, 0, 0, 0, 6, 0, 0, 0, 'h', 0, 'i', 0 }, 0).ok, 0);
    EXPECT_EQ(Decode({ 28, 3, 0x10, 0x27, 0 }, 0).ok, 0);
    EXPECT_EQ(Decode({ 2, 0, 0, 0, 0, 0 }, 0).ok, 0);
    EXPECT_EQ(Decode({}, 0).ok, 0);
}
