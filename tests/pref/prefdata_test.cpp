// Account and character preference blocks: building, applying, upgrading,
// and hostile blocks from the servers.
#include "preftest.h"

#include "base/compress/bitio.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/char/charcli.h"
#include "vx/pref/pref.h"
#include "engine/frame/frinput.h"

#include <random>

namespace {

// A mapping whose stored values differ from the client's.
const PrefValueMapping s_sortMapping[] = {{0, 10}, {1, 0}, {2, 0x12345}};

// A block, as these tests read it, is a 16-bit little-endian version followed by sections: one tag
// byte, a 16-bit little-endian length and that many body bytes. A section takes 3 + body.size()
// bytes, so one at offset 2 with a 5-byte body puts the next tag at offset 10.
struct Section {
    uint8_t     tag;
    size_t      at;  // offset of the tag
    std::string body;
};

std::vector<Section> Sections(const TArray<uint8_t>& block) {
    std::vector<Section> out;
    size_t at = 2;
    // Fewer than three bytes left, or a length that runs past the block, ends the walk without an
    // error. The sections found up to there are still returned.
    while (at + 3 <= block.Count()) {
        size_t length = block[at + 1] | (block[at + 2] << 8);
        if (at + 3 + length > block.Count())
            break;
        // The explicit length keeps zero bytes inside the body. The body is a copy, so a caller
        // may pass a temporary block.
        out.push_back({block[at], at, std::string((const char*)block.Ptr() + at + 3, length)});
        at += 3 + length;
    }
    return out;
}

// A section of the list, which must outlive the pointer.
const Section* Find(const std::vector<Section>& sections, char tag) {
    for (const Section& s : sections)
        if (s.tag == (uint8_t)tag)
            return &s;
    return nullptr;
}

// The body opens with a count n and n presence bytes, lowest bit first: key 10 is bit 2 of the
// second presence byte. A key of 8 * n or more counts as absent, which keeps the lookup out of the
// data behind the presence bytes. The caller must pass a body that really holds those n bytes.
bool Present(const std::string& body, unsigned key) {
    unsigned n = (uint8_t)body[0];
    return key / 8 < n && ((uint8_t)body[1 + key / 8] >> (key % 8)) & 1;
}

// Both ends are included, so Rand(rng, 0, n) can return n.
uint32_t Rand(std::mt19937& rng, uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

// A record the encoding keeps: no flag 0x02, extents not negative, within 16 bits.
PrefWindow RandomWindow(std::mt19937& rng) {
    static const uint32_t bits[] = {PREF_WINDOW_OPEN, PREF_WINDOW_ANCHOR_1, PREF_WINDOW_ANCHOR_2,
                                    PREF_WINDOW_ANCHOR_3, PREF_WINDOW_ANCHOR_4};
    PrefWindow w = {};
    for (uint32_t bit : bits)
        if (rng() & 1)
            w.flags |= bit;
    // The small draw stays within what the 8-bit pair can hold, positions -126 to 126 and extents
    // 0 to 254. The other draw mostly needs the 16-bit pair, so both forms get exercised.
    bool small = rng() & 1;
    // Works back from a position and an extent to the two stored floats, whose meaning depends on
    // the anchors. For position 10 and extent 50, a low anchor gives p = 10 and q = 60, a high one
    // gives q = 10 and p = 60, and no anchor gives p = 10 and q = 40, so that p + q is the extent.
    // With both anchors set the low one wins.
    auto axis = [&](bool low, bool high, float* p, float* q) {
        int pos = small ? (int)Rand(rng, 0, 252) - 126 : (int)Rand(rng, 0, 60000) - 30000;
        int ext = small ? (int)Rand(rng, 0, 254) : (int)Rand(rng, 0, 60000);
        if (low) {
            *p = (float)pos;
            *q = (float)(pos + ext);
        } else if (high) {
            *q = (float)pos;
            *p = (float)(pos + ext);
        } else {
            *p = (float)pos;
            *q = (float)(ext - pos);
        }
    };
    axis(w.flags & PREF_WINDOW_ANCHOR_1, w.flags & PREF_WINDOW_ANCHOR_3, &w.a, &w.c);
    // The vertical axis takes its low anchor from 4 and its high one from 2, the reverse of the
    // numeric order used for the horizontal axis.
    axis(w.flags & PREF_WINDOW_ANCHOR_4, w.flags & PREF_WINDOW_ANCHOR_2, &w.b, &w.d);
    // Fractions round to the same whole units.
    w.a += 0.25f;
    // A quarter stays below half a unit, so the positions and extents taken from these floats
    // still round to the integers drawn above.
    w.d -= 0.25f;
    return w;
}

// Every account and character preference at a random non-default value.
void Randomize(std::mt19937& rng) {
    // Local preferences are left alone here and below. Neither block carries them, so a changed
    // one would be missing after Fresh and PrefState::Diff would report it.
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        if (g_prefFlagRows[i].location != PREF_LOCATION_LOCAL)
            PrefSetFlag(i, rng() & 1);
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        if (g_prefValueRows[i].location == PREF_LOCATION_LOCAL)
            continue;
        // 3, 7 and 15 bits are the most that the 4, 8 and 16-bit forms accept, so each encoded
        // width is drawn about equally often.
        static const uint32_t widths[] = {3, 7, 15, 32};
        uint32_t bits = widths[rng() % 4];
        // The 32-bit case is kept apart because shifting a 32-bit 1 by 32 is undefined.
        PrefSetValue(i, bits == 32 ? (uint32_t)rng() : (uint32_t)rng() & ((1u << bits) - 1));
    }
    std::wstring text;
    // Characters start at 1, since a zero would end the text early when it is passed as c_str().
    for (uint32_t n = Rand(rng, 0, PREF_STRING_MAX_CHARS); n; --n)
        text += (wchar_t)Rand(rng, 1, 0xFFFF);
    PrefSetString(PREF_STRING_SLOT_ORDER, text.c_str());
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        if (g_prefWindowRows[i].location != PREF_LOCATION_LOCAL)
            PrefSetWindow(i, RandomWindow(rng));
    uint32_t map[KEYS];
    memcpy(map, PrefGetKeyMap(), sizeof(map));
    // Starts from the current map and changes up to 20 entries; the same key may be drawn twice.
    // Results are cut to 16 bits, the width a K section gives each one.
    for (int n = 0; n < 20; ++n)
        map[rng() % KEYS] = rng() & 0xFFFF;
    PrefSetKeyMap(KEYS, map);
}

// The state a fresh module reaches from the whole sections within the first
// `bytes` bytes of the block.
TArray<uint8_t> WholeSectionsWithin(const TArray<uint8_t>& block, size_t bytes) {
    TArray<uint8_t> prefix;
    size_t end = 2;
    // Sections come in block order, so end only moves forward. With sections ending at 12 and 30,
    // a cut at 25 gives 12.
    for (const Section& s : Sections(block))
        if (s.at + 3 + s.body.size() <= bytes)
            end = s.at + 3 + s.body.size();
    // A cut at 0 or 1 leaves even the version incomplete and is passed on as it is. From 2 on, the
    // version is kept even when no section fits.
    prefix.Assign(block.Ptr(), bytes < 2 ? (unsigned)bytes : (unsigned)end);
    return prefix;
}

}  // namespace

// Adds a value mapping to the base fixture, so that one preference has stored values unlike its
// client values. The tests share one cycle: set preferences, Build the bytes, Fresh to start over,
// then apply the bytes and compare.
class PrefDataTest : public PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        PrefSetValueMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, s_sortMapping, 3);
    }
    // Restart initialises the module anew, so the mapping has to be installed again, before a
    // block is applied.
    void Fresh() {
        Restart();
        PrefSetValueMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, s_sortMapping, 3);
    }
    TArray<uint8_t> Build(unsigned location) {
        TArray<uint8_t> block;
        PrefBuildData(location, &block);
        return block;
    }
    // Puts every account window at its default record, then sets one.
    void OnlyWindow(unsigned pref, const PrefWindow& w) {
        // An open window with flag 0x02 is not written, so the w section then holds just the
        // record of the window set last, and a test can read it directly behind the presence
        // bytes.
        for (unsigned i = 0; i < PREF_WINDOWS; ++i)
            PrefSetWindow(i, PrefWindow{PREF_WINDOW_OPEN | PREF_WINDOW_ANCHOR_0, 0, 0, 0, 0});
        PrefSetWindow(pref, w);
    }
};

TEST_F(PrefDataTest, RandomTablesSurviveTheirBlocks) {
    // Fixed seeds make a failure repeatable; the seed is printed with it.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        Fresh();
        Randomize(rng);
        TArray<uint8_t> acct = Build(PREF_LOCATION_ACCT);
        TArray<uint8_t> chr = Build(PREF_LOCATION_CHAR);
        EXPECT_LE(acct.Count(), PREF_DATA_MAX_BYTES);
        // Taken before Fresh wipes the module. The block arrays are copies and survive it too.
        PrefState want = PrefState::Take();

        Fresh();
        PrefSetAccountData(acct.Count(), acct.Ptr());
        PrefSetCharacterData(chr.Count(), chr.Ptr());
        EXPECT_EQ(want.Diff(PrefState::Take()), "") << "seed " << seed;
        // The key map must also reach the frame layer's remap table, which PrefState does not look
        // at.
        uint32_t remap[KEYS];
        FrameGetKeyRemap(KEYS, remap);
        EXPECT_EQ(memcmp(remap, want.keyMap, sizeof(want.keyMap)), 0);
    }
}

TEST_F(PrefDataTest, ValuesTakeTheNarrowestWidth) {
    const unsigned voteKey = g_prefValueRows[PREF_VALUE_VOTE].key;
    // The cases sit on both sides of each limit. A form gives up its top bit: 7 fits 4 bits but 8
    // already takes 8, 127 fits 8 bits but 128 takes 16, and 32768 takes 32.
    const struct {
        uint32_t value;
        unsigned code;  // the value takes 4 << code bits
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {127, 1}, {128, 2}, {32767, 2}, {32768, 3}, {0x12345, 3},
                 {0xFFFFFFFF, 3}};
    for (const auto& c : cases) {
        PrefSetValue(PREF_VALUE_VOTE, c.value);
        TArray<uint8_t> block = Build(PREF_LOCATION_ACCT);
        auto sections = Sections(block);
        const Section* v = Find(sections, 'v');
        ASSERT_TRUE(v);
        unsigned n = (uint8_t)v->body[0];
        // The presence bytes come in groups of four, that is, in whole 32-bit words.
        ASSERT_EQ(n % 4, 0u);
        BitReader bits;
        // The bit stream starts behind the count byte and the n presence bytes and runs to the end
        // of the body.
        BitReaderInit(&bits, v->body.data() + 1 + n, (unsigned)(v->body.size() - 1 - n));
        unsigned total = 0;
        // The stream holds values in key order without naming their keys. Each present value must
        // be read, also those not under test, or the reader would stand at the wrong bit for the
        // vote value.
        for (unsigned key = 0; key < 8 * n; ++key) {
            if (!Present(v->body, key))
                continue;
            unsigned code = BitReaderRead(&bits, 2);
            // The two-bit code just read gives the width: 0 means 4 bits, 1 means 8, 2 means 16
            // and 3 means 32. A value in the narrowest form thus costs 6 bits in all.
            uint32_t value = BitReaderRead(&bits, 4u << code);
            total += 2 + (4u << code);
            if (key == voteKey) {
                EXPECT_EQ(code, c.code) << c.value;
                EXPECT_EQ(value, c.value);
            }
        }
        // A set end flag would mean that the presence bits promised more values than the stream
        // holds.
        EXPECT_FALSE(bits.m_endFlag);
        EXPECT_EQ(v->body.size(), 1 + n + (total + 7) / 8) << "flushed to whole bytes";
    }
}

TEST_F(PrefDataTest, WindowPairsTakeTheEightBitFormOnlyWhenTheyFit) {
    const unsigned pref = 0;
    const unsigned key = g_prefWindowRows[pref].key;
    // Position and extent share one form, so a single value out of range widens both. -127 becomes
    // FF81 and is written 81 FF, with 10 beside it as 0A 00. An extent of 255 is one past the
    // 8-bit limit although 126 would fit. 300.4 is rounded to 300, hex 12C, and written 2C 01.
    const struct {
        float    x, width;
        uint8_t  headFormBits;  // 0x20 horizontal 8-bit, 0x40 vertical 8-bit
        std::string pair;       // the horizontal pair as written
    } cases[] = {
        {-126, 254, 0x60, std::string("\x82\xFE", 2)},
        {-127, 10, 0x40, std::string("\x81\xFF\x0A\x00", 4)},   // -127 needs the 16-bit pair
        {126, 255, 0x40, std::string("\x7E\x00\xFF\x00", 4)},
        {126, 300.4f, 0x40, std::string("\x7E\x00\x2C\x01", 4)},
    };
    for (const auto& c : cases) {
        // Anchored left: position a, extent c - a.
        PrefWindow w = {PREF_WINDOW_ANCHOR_1, c.x, 5, c.x + c.width, 25};
        OnlyWindow(pref, w);
        // The block is a temporary, but the section bodies are copies, so s stays valid as long as
        // sections does.
        auto sections = Sections(Build(PREF_LOCATION_ACCT));
        const Section* s = Find(sections, 'w');
        ASSERT_TRUE(s);
        unsigned n = (uint8_t)s->body[0];
        EXPECT_TRUE(Present(s->body, key));
        std::string record = s->body.substr(1 + n);
        // Must stop the test when it fails: substr throws if its start lies past the end of the
        // record.
        ASSERT_GE(record.size(), 1 + c.pair.size());
        // The head byte carries 0x02 for this window's left anchor and 0x01 stays clear because it
        // is not open. With both pairs in 8 bits the byte is 0x62.
        EXPECT_EQ((uint8_t)record[0], 0x02 | c.headFormBits) << c.x;
        EXPECT_EQ(record.substr(1, c.pair.size()), c.pair) << c.x;
        // No anchor upward: position b, extent b + d.
        EXPECT_EQ(record.substr(1 + c.pair.size()), std::string("\x05\x1E", 2)) << c.x;

        TArray<uint8_t> block = Build(PREF_LOCATION_ACCT);
        Fresh();
        PrefSetAccountData(block.Count(), block.Ptr());
        PrefWindow back;
        PrefGetWindow(pref, &back);
        // The comparison has to accept whole units: in the last case c goes in as 426.4 and comes
        // back from position 126 and extent 300.
        EXPECT_TRUE(PrefWindowEqual(back, w)) << c.x;
    }
}

TEST_F(PrefDataTest, WhatBlocksLeaveOut) {
    // A false flag is listed all the same, with a value bit of 0.
    PrefSetFlag(0, 0);
    PrefSetFlag(1, 1);
    // An open window with flag 0x02 is not written; a closed one is.
    PrefSetWindow(0, PrefWindow{PREF_WINDOW_OPEN | PREF_WINDOW_ANCHOR_0, 40, 40, 40, 40});
    PrefSetWindow(1, PrefWindow{PREF_WINDOW_ANCHOR_0, 40, 40, 40, 40});
    TArray<uint8_t> block = Build(PREF_LOCATION_ACCT);
    // 8 is the version written into account blocks; character blocks carry 5.
    EXPECT_EQ(block[0] | (block[1] << 8), 8);
    auto sections = Sections(block);
    ASSERT_EQ(sections.size(), 5u);
    std::string order;
    for (const Section& s : sections)
        order += (char)s.tag;
    EXPECT_EQ(order, "fKsvw");
    const std::string& f = Find(sections, 'f')->body;
    unsigned n = (uint8_t)f[0];
    // A flag body is the count, n presence bytes and n value bytes, with the same bit position in
    // both halves for a given key.
    EXPECT_EQ(f.size(), 1 + 2 * n);
    std::string values = f.substr(1 + n);
    // The loop variable is both the flag's index and its expected value, as flag 0 was set to 0
    // and flag 1 to 1.
    for (unsigned flag : {0u, 1u}) {
        unsigned key = g_prefFlagRows[flag].key;
        EXPECT_TRUE(Present(f, key));
        EXPECT_EQ(((uint8_t)values[key / 8] >> (key % 8)) & 1, flag);
    }
    const std::string& w = Find(sections, 'w')->body;
    EXPECT_FALSE(Present(w, g_prefWindowRows[0].key));
    EXPECT_TRUE(Present(w, g_prefWindowRows[1].key));
    // The key map belongs to the account, so a character block has no K section.
    EXPECT_FALSE(Find(Sections(Build(PREF_LOCATION_CHAR)), 'K'));

    Fresh();
    // Gives window 0 a placement unlike both its earlier one and an empty record, so any write to
    // it while the block is applied would show.
    PrefSetWindow(0, PrefWindow{PREF_WINDOW_ANCHOR_1, 1, 2, 3, 4});
    PrefSetAccountData(block.Count(), block.Ptr());
    PrefWindow back;
    PrefGetWindow(0, &back);
    EXPECT_TRUE(PrefWindowEqual(back, PrefWindow{PREF_WINDOW_ANCHOR_1, 1, 2, 3, 4})) << "left as it was";
    PrefGetWindow(1, &back);
    EXPECT_TRUE(PrefWindowEqual(back, PrefWindow{0, 40, 40, 40, 40})) << "flag 0x02 is not stored";
}

TEST_F(PrefDataTest, BlocksThatAreIgnoredWhole) {
    std::mt19937 rng(7);
    // Random contents make sure that a section applied by mistake would differ from the fresh
    // state.
    Randomize(rng);
    TArray<uint8_t> acct = Build(PREF_LOCATION_ACCT);
    TArray<uint8_t> chr = Build(PREF_LOCATION_CHAR);
    Fresh();
    PrefState fresh = PrefState::Take();
    const struct {
        const char* label;
        unsigned    location;
        uint16_t    version;  // written over the block's
        unsigned    bytes;    // 0: all
        bool        null;
    } cases[] = {
        {"account version 9", PREF_LOCATION_ACCT, 9, 0, false},
        {"account version 0", PREF_LOCATION_ACCT, 0, 0, false},
        {"account version 1", PREF_LOCATION_ACCT, 1, 0, false},
        {"account version 2 with sections of version 8", PREF_LOCATION_ACCT, 2, 0, false},
        {"character version 6", PREF_LOCATION_CHAR, 6, 0, false},
        {"character version 4", PREF_LOCATION_CHAR, 4, 0, false},
        {"one byte", PREF_LOCATION_ACCT, 8, 1, false},
        {"no data", PREF_LOCATION_ACCT, 8, 0, true},
    };
    // The module is not reset between cases. Each block must leave it untouched, so a case that
    // changes something can make the later ones fail as well; look at the first label reported.
    for (const auto& c : cases) {
        TArray<uint8_t> block = c.location == PREF_LOCATION_ACCT ? acct : chr;
        block[0] = (uint8_t)c.version;
        block[1] = (uint8_t)(c.version >> 8);
        // A length of 0 in the table stands for the full block. The null case overrides it and
        // passes neither bytes nor pointer.
        unsigned bytes = c.bytes ? c.bytes : block.Count();
        if (c.location == PREF_LOCATION_ACCT)
            PrefSetAccountData(c.null ? 0 : bytes, c.null ? nullptr : block.Ptr());
        else
            PrefSetCharacterData(bytes, block.Ptr());
        EXPECT_EQ(fresh.Diff(PrefState::Take()), "") << c.label;
    }
}

TEST_F(PrefDataTest, ApplyingSendsNothingBackButChangesDo) {
    PrefSetFlag(0, 1);
    TArray<uint8_t> withFlag = Build(PREF_LOCATION_ACCT);
    // Gives the upload of the first change time to run, so that the data read back below comes
    // from the second one.
    Tick(3000);
    PrefSetFlag(0, 0);
    Tick(3000);
    TArray<uint8_t> sent;
    ASSERT_TRUE(GcGetAuthData(&sent));
    TArray<uint8_t> without = Build(PREF_LOCATION_ACCT);
    ASSERT_EQ(sent.Count(), without.Count());
    EXPECT_EQ(memcmp(sent.Ptr(), without.Ptr(), sent.Count()), 0);

    // This block turns the flag back on. If applying counted as a change, the next passes would
    // replace the uploaded data with a block that has flag 0 set.
    PrefSetAccountData(withFlag.Count(), withFlag.Ptr());
    EXPECT_EQ(PrefGetFlag(0), 1u);
    Tick(60000);
    ASSERT_TRUE(GcGetAuthData(&sent));
    EXPECT_EQ(memcmp(sent.Ptr(), without.Ptr(), sent.Count()), 0) << "no upload after applying";

    // A character block closes window 93 before it applies.
    PrefSetWindow(PREF_WINDOW_CHARACTER, PrefWindow{PREF_WINDOW_OPEN, 10, 10, 10, 10});
    TArray<uint8_t> chr = Build(PREF_LOCATION_CHAR);
    // Drops the broadcast caused by opening the window, so the list compared below holds just what
    // the empty character data produces.
    m_broadcasts.clear();
    // Even without data the window is closed, and one broadcast with flags 0 announces it. The
    // real block afterwards opens it again from its own record.
    PrefSetCharacterData(0, nullptr);
    EXPECT_FALSE(PrefGetWindowVisible(PREF_WINDOW_CHARACTER));
    EXPECT_EQ(m_broadcasts, (std::vector<Broadcast>{{PREF_MSG_WINDOW, PREF_WINDOW_CHARACTER, 0}}));
    PrefSetCharacterData(chr.Count(), chr.Ptr());
    EXPECT_TRUE(PrefGetWindowVisible(PREF_WINDOW_CHARACTER));
}

TEST_F(PrefDataTest, TheLargestAccountBlockFitsTheLoginLimit) {
    static const PrefValueMapping wide[] = {{0, 0xFFFFFFFF}};
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        if (g_prefValueRows[i].location != PREF_LOCATION_ACCT)
            continue;
        if (g_prefValueRows[i].clamp == PREF_CLAMP_MAPPING)
            PrefSetValueMapping(i, wide, 1);
        // A range-clamped preference gets its upper bound, the largest value it accepts. The
        // others get all bits set, which asks for the 32-bit form.
        PrefSetValue(i, g_prefValueRows[i].clamp == PREF_CLAMP_RANGE ? g_prefValueRows[i].hi : 0xFFFFFFFF);
    }
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        PrefSetFlag(i, 1);
    // Far longer than the limit, so the setter has to cut it to PREF_STRING_MAX_CHARS.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring(1000, L'\xFFFF').c_str());
    // Position -30000 and extent -30000 + 60000 = 30000 force 16-bit pairs on both axes: a head
    // byte and two 4-byte pairs, 9 bytes a record. Without flag 0x02 the open windows are written.
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        PrefSetWindow(i, PrefWindow{PREF_WINDOW_OPEN, -30000, -30000, 60000, 60000});
    uint32_t map[KEYS];
    for (unsigned i = 0; i < KEYS; ++i)
        map[i] = ~PrefGetKeyMap()[i] & 0xFFFF;
    PrefSetKeyMap(KEYS, map);

    TArray<uint8_t> block = Build(PREF_LOCATION_ACCT);
    EXPECT_LE(block.Count(), PREF_DATA_MAX_BYTES);
    auto sections = Sections(block);
    const Section* s = Find(sections, 's');
    ASSERT_TRUE(s);
    // The stored length counts the terminating zero as well, hence the + 1.
    EXPECT_EQ((uint8_t)s->body[0], PREF_STRING_MAX_CHARS + 1) << "the length byte cannot wrap";
    Tick(3000);
    TArray<uint8_t> sent;
    ASSERT_TRUE(GcGetAuthData(&sent));
    // Equal sizes show that the block went out in full and was not held back for its length.
    EXPECT_EQ(sent.Count(), block.Count());
}

// The character block travels in one character message: its largest form
// must fit it, or the character's preferences would never be sent.
TEST_F(PrefDataTest, TheLargestCharacterBlockFitsTheCharacterMessage) {
    static const PrefValueMapping wide[] = {{0, 0xFFFFFFFF}};
    // Locations are not filtered here; Build picks the character's rows from whatever is set.
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        if (g_prefValueRows[i].clamp == PREF_CLAMP_MAPPING)
            PrefSetValueMapping(i, wide, 1);
        PrefSetValue(i, g_prefValueRows[i].clamp == PREF_CLAMP_RANGE ? g_prefValueRows[i].hi : 0xFFFFFFFF);
    }
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        PrefSetFlag(i, 1);
    for (unsigned i = 0; i < PREF_STRINGS; ++i)
        PrefSetString(i, std::wstring(1000, L'\xFFFF').c_str());
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        PrefSetWindow(i, PrefWindow{PREF_WINDOW_OPEN, -30000, -30000, 60000, 60000});
    EXPECT_LE(Build(PREF_LOCATION_CHAR).Count(), CHAR_PREF_DATA_MAX_BYTES);
}

TEST_F(PrefDataTest, DamagedBlocksApplyOnlyWholeEarlierSections) {
    std::mt19937 rng(99);
    Randomize(rng);
    const TArray<uint8_t> blocks[] = {Build(PREF_LOCATION_ACCT), Build(PREF_LOCATION_CHAR)};
    const unsigned locations[] = {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR};

    // Starts from a fresh module each time, so nothing from an earlier block can hide a section
    // that was not applied.
    auto apply = [&](unsigned location, const TArray<uint8_t>& block) {
        Fresh();
        if (location == PREF_LOCATION_ACCT)
            PrefSetAccountData(block.Count(), block.Ptr());
        else
            PrefSetCharacterData(block.Count(), block.Ptr());
        return PrefState::Take();
    };

    // Truncations: exactly the whole sections before the cut.
    for (int b = 0; b < 2; ++b) {
        // Tries each cut through the first 40 bytes, then takes longer steps: 2 bytes at 40, 11 at
        // 400. The headers near the start are covered closely without thousands of restarts.
        for (size_t cut = 0; cut < blocks[b].Count(); cut += 1 + cut / 40) {
            TArray<uint8_t> truncated;
            truncated.Assign(blocks[b].Ptr(), (unsigned)cut);
            PrefState got = apply(locations[b], truncated);
            // The expected state comes from the same apply path, fed a clean prefix that ends on a
            // section border, so a partly read section in the truncated block shows up as a
            // difference.
            PrefState want = apply(locations[b], WholeSectionsWithin(blocks[b], cut));
            ASSERT_EQ(want.Diff(got), "") << "cut at " << cut;
        }
    }

    // Mutations: whatever the bytes, the tables stay within their rules.
    for (int round = 0; round < 10000; ++round) {
        int b = round & 1;
        TArray<uint8_t> block = blocks[b];
        for (uint32_t edits = Rand(rng, 1, 4); edits; --edits) {
            // The block must not be empty, or Count() - 1 would wrap. At most four edits remove
            // one byte each, far less than these blocks hold.
            unsigned at = Rand(rng, 0, block.Count() - 1);
            switch (rng() % 4) {
                case 0: block[at] = (uint8_t)rng(); break;
                case 1: block[at] ^= (uint8_t)(1u << (rng() % 8)); break;
                case 2: block.Insert(at, (uint8_t)rng()); break;
                default: block.RemoveAt(at); break;
            }
        }
        block[0] = b ? 5 : 8;  // keep the version so the sections are read
        block[1] = 0;
        // A quarter of the rounds are also cut short, but never below the two version bytes.
        if (rng() % 4 == 0)
            block.SetCount(Rand(rng, 2, block.Count()));
        PrefState got = apply(locations[b], block);
        // Damaged bytes may set any legal value, so no exact state is expected, just the limits:
        // the string length, and a clock mode of at most 2.
        for (unsigned i = 0; i < PREF_STRINGS; ++i)
            ASSERT_LE(got.strings[i].size(), PREF_STRING_MAX_CHARS) << round;
        ASSERT_LE(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u) << round;
    }
}

TEST_F(PrefDataTest, MalformedSectionsEndTheBlock) {
    // Hand-made character blocks: a good f section, then the section under test, then another f.
    const unsigned flagKey = g_prefFlagRows[49].key;  // character flag 49, default 0
    // Builds an f section with a 33-byte body: a count of 16, 16 presence bytes and 16 value
    // bytes. The presence bit is set in both variants, so flags(false) writes an explicit 0 and
    // flags(true) a 1.
    auto flags = [&](bool on) {
        std::string body(1, '\x10');
        body += std::string(16, '\0');
        body += std::string(16, '\0');
        body[1 + flagKey / 8] |= (char)(1 << (flagKey % 8));
        if (on)
            body[17 + flagKey / 8] |= (char)(1 << (flagKey % 8));
        return std::string("f") + (char)body.size() + '\0' + body;
    };
    // Flag 49 can only become 1 through the last f section, so it tells whether reading went on
    // past the middle one. A whole window record here is 1 count byte, 4 presence bytes, a head of
    // 0x60 and four 8-bit numbers, 10 bytes in all; the cut one declares 7 and lacks three of the
    // numbers.
    const struct {
        const char* label;
        // The literals carry explicit sizes because they contain zeros. Some are split in two, as
        // a hex escape would otherwise swallow a following letter such as the a of "abc".
        std::string middle;
        bool        lastApplied;
    } cases[] = {
        {"unknown section skipped", std::string("z\x03\x00" "abc", 6), true},
        {"empty flag section", std::string("f\x00\x00", 3), false},  // n missing: malformed
        {"flag section with n = 0", std::string("f\x01\x00\x00", 4), true},
        {"presence bits past the body", std::string("f\x02\x00\x08\x00", 5), false},
        {"key index 117", std::string("K\x06\x00\x01\x00\x75\x00\x01\x00", 9), false},
        {"key index 116", std::string("K\x06\x00\x01\x00\x74\x00\x01\x00", 9), true},
        {"old key section", std::string("k\x03\x00\x01\x10\x02", 6), true},
        {"old key count past the body", std::string("k\x03\x00\x02\x10\x02", 6), false},
        {"value stream runs out", std::string("v\x05\x00\x04\x01\x00\x00\x00", 8), false},
        {"value stream complete", std::string("v\x06\x00\x04\x01\x00\x00\x00\x00", 9), true},
        {"window record cut", std::string("w\x07\x00\x04\x00\x00\x00\x80\x60\x01", 10), false},
        {"window record whole", std::string("w\x0A\x00\x04\x00\x00\x00\x80\x60\x01\x02\x03\x04", 13), true},
        {"length past the block", std::string("v\xFF\x00\x00", 4), false},
    };
    for (const auto& c : cases) {
        std::string block = std::string("\x05\x00", 2) + flags(false) + c.middle + flags(true);
        Fresh();
        PrefSetFlag(49, 0);
        PrefSetCharacterData((uint32_t)block.size(), block.data());
        EXPECT_EQ(PrefGetFlag(49), c.lastApplied ? 1u : 0u) << c.label;
    }

    // Strings: length 0 leaves the string, a missing terminator ends the block.
    const struct {
        std::string  body;
        std::wstring want;
        bool         applied;
    } strings[] = {
        {std::string("\x00", 1), L"kept", true},
        {std::string("\x01\x00\x00", 3), L"", true},
        {std::string("\x03" "a\0b\0\0\0", 7), L"ab", true},
        {std::string("\x02" "a\0b\0", 5), L"kept", false},
        {std::string("\x04" "a\0b\0\0\0", 7), L"kept", false},
    };
    // Behind the string section, one that clears account flag 0.
    const unsigned key0 = g_prefFlagRows[0].key;
    // The same 33-byte flag body as above, hex 21. Its presence bit without a value bit clears the
    // flag, so a flag 0 still at 1 means that the string section ended the block.
    std::string clear0 = std::string("f\x21\x00\x10", 4) + std::string(32, '\0');
    clear0[4 + key0 / 8] |= (char)(1 << (key0 % 8));
    for (const auto& c : strings) {
        std::string block = std::string("\x08\x00", 2) + "s" + (char)c.body.size() + '\0' + c.body + clear0;
        Fresh();
        PrefSetString(PREF_STRING_SLOT_ORDER, L"kept");
        PrefSetFlag(0, 1);
        PrefSetAccountData((uint32_t)block.size(), block.data());
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), c.want) << c.body.size();
        EXPECT_EQ(PrefGetFlag(0), c.applied ? 0u : 1u) << c.body.size();
    }
}

TEST_F(PrefDataTest, AccountVersionTwoKeepsItsFlagsAndKeys) {
    // Flags with keys below 16 in two bytes of presence and two of values.
    const unsigned flag = 23, key = g_prefFlagRows[flag].key;  // account flag 23, key 3, default 1
    // The key has to fit the two presence bytes this version uses. Key 3 is bit 3 of the first
    // byte, and its zero value bit turns the flag from its default of 1 to 0.
    ASSERT_LT(key, 16u);
    uint8_t presence[2] = {}, values[2] = {};
    presence[key / 8] |= (uint8_t)(1 << (key % 8));
    std::string block("\x02\x00" "f", 3);
    // This version has no section lengths: the bytes follow the tag directly.
    block += std::string((const char*)presence, 2) + std::string((const char*)values, 2);
    block += std::string("k\x01\x05\x21", 4);  // key 5 produces 0x21
    PrefSetAccountData((uint32_t)block.size(), block.data());
    EXPECT_EQ(PrefGetFlag(flag), 0u);
    EXPECT_EQ(PrefGetKeyMap()[5], 0x21u);

    // Cut inside the key map: ignored whole.
    Fresh();
    // Removes the result byte of the single key pair. The f section before it is complete, yet the
    // flag must keep its default: unlike a version 8 block, this one is not applied up to the
    // damage.
    block.pop_back();
    PrefSetAccountData((uint32_t)block.size(), block.data());
    EXPECT_EQ(PrefGetFlag(flag), 1u);
}

TEST_F(PrefDataTest, OlderAccountBlocksAreUpgraded) {
    // Window 18 and 56 (reset by version 4 blocks) and 44 (closed by the
    // version 3 converter), each written open with a placement.
    const unsigned w18 = g_prefWindowRows[18].key, w56 = g_prefWindowRows[56].key, w44 = g_prefWindowRows[44].key;
    std::string presence(16, '\0');
    for (unsigned key : {w18, w56, w44})
        presence[key / 8] |= (char)(1 << (key % 8));
    // Records in key order; every one open at (3, 4) with extents 5 and 6, no anchors.
    std::string records;
    // Head 0x61 is open (0x01) with both pairs in 8 bits (0x60). The extents written are 8 and 10,
    // and without anchors c = 8 - 3 = 5 and d = 10 - 4 = 6. The three records are alike, so the
    // order of the keys does not matter.
    for (int i = 0; i < 3; ++i)
        records += std::string("\x61\x03\x08\x04\x0A", 5);
    std::string w = std::string(1, '\x10') + presence + records;
    std::string f = std::string("\x10", 1) + std::string(32, '\0');
    f[1 + g_prefFlagRows[0].key / 8] |= (char)(1 << (g_prefFlagRows[0].key % 8));
    f[17 + g_prefFlagRows[0].key / 8] |= (char)(1 << (g_prefFlagRows[0].key % 8));

    auto sectioned = [](char tag, const std::string& body) {
        return std::string(1, tag) + (char)(body.size() & 0xFF) + (char)(body.size() >> 8) + body;
    };
    const struct {
        uint16_t    version;
        bool        lengths;  // sections carry their lengths from version 4 on
        bool        reset18and56;
    } cases[] = {{3, false, false}, {4, true, true}, {5, true, false}, {7, true, false}, {8, true, false}};
    for (const auto& c : cases) {
        std::string block = std::string(1, (char)c.version) + '\0';
        // Version 3 gets bare tags in front of the bodies, the later versions a length between the
        // two.
        block += c.lengths ? sectioned('f', f) + sectioned('w', w) : "f" + f + "w" + w;
        Fresh();
        PrefSetAccountData((uint32_t)block.size(), block.data());
        EXPECT_EQ(PrefGetFlag(0), 1u) << c.version;
        PrefWindow got;
        const PrefWindow placed = {PREF_WINDOW_OPEN, 3, 4, 5, 6};
        // Version 3 had windows 44 to 72 closed by the converter.
        PrefWindow closed = placed;
        // The converter clears the flags but keeps the placement, so the position and extents are
        // still compared.
        closed.flags = 0;
        PrefGetWindow(18, &got);
        EXPECT_TRUE(PrefWindowEqual(got, c.reset18and56 ? PrefWindowGetDefault(18) : placed)) << c.version;
        PrefGetWindow(56, &got);
        // Window 56 has three outcomes: back to its default under version 4, closed in place under
        // version 3, which closes 44 to 72, and unchanged from version 5 on. Window 18 lies below
        // that range and stays open under version 3.
        EXPECT_TRUE(PrefWindowEqual(got, c.reset18and56 ? PrefWindowGetDefault(56) : c.version == 3 ? closed : placed))
            << c.version;
        PrefGetWindow(44, &got);
        EXPECT_TRUE(PrefWindowEqual(got, c.version == 3 ? closed : placed)) << c.version;
    }
}
