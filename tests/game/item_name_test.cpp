// The item name builder: names and descriptions decoded into trees of text
// ids ("2436(c1=2372,n1=5)", segments joined by " + ") and compared with
// what the item's kind, modifiers and rarity call for; hostile modifier
// words; the item client's cached names through the program's link.
#include "itemharness.h"

#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/item/itemname.h"
#include "vx/item/itemtype.h"
#include "base/rtl/str.h"

#include <random>

using namespace game;

namespace {

uint32_t Word(uint32_t kind, uint32_t a, uint32_t b = 0) { return kind << 20 | a << 8 | b; }
constexpr uint32_t END = 0x80000;
// Affix words (kind 7): item attribute i as a prefix, a suffix or an inscription.
uint32_t Prefix(uint32_t i) { return 7u << 20 | i << 1; }
uint32_t Suffix(uint32_t i) { return 7u << 20 | i << 1 | 1; }
uint32_t Inscription(uint32_t i) { return 595u << 20 | 0x20000 | i << 1; }

// The base name of every case: text 9000.
constexpr uint32_t BASE = 9000;

struct Built {
    std::string name, singular, description;
    const wchar_t* singularPtr;
};

class ItemNameTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_failures = 0;
        m_previousCheck = ConstCheckSetHandler([](const char*, const char*, int) { ++s_failures; });
    }
    void TearDown() override {
        ConstCheckSetHandler(m_previousCheck);
        GameTest::TearDown();
    }

    Built Build(std::vector<uint32_t> words, uint32_t type = 2, uint32_t itemFlags = 0, uint32_t callerFlags = 0,
                uint32_t quantity = 1, uint32_t countParameter = 0, uint32_t value = 0, uint32_t price = 0) {
        const wchar_t *name, *singular, *description;
        m_base = TextEncode(BASE);
        builder.Build(m_base.c_str(), quantity, type, countParameter, callerFlags, itemFlags, value, price,
                      (uint32_t)words.size(), words.data(), &name, &singular, &description);
        return { CodedTree(name), CodedTree(singular), CodedTree(description), singular };
    }

    CItemName    builder;
    std::wstring m_base;
    static inline unsigned s_failures = 0;
    ConstCheckHandler m_previousCheck = nullptr;
};

// Text ids of the constant tables the cases use (attribute 0, 3 and 8 names,
// damage type 3's second text, item attributes 1 and 2, colour 1).
constexpr const char* A0 = "2078";
constexpr const char* A3 = "2084";

}  // namespace

// One table over modifier kinds: each row one modifier list on a plain
// item (type 2 unless given), uncoloured; the description as a tree.
TEST_F(ItemNameTest, ModifierKinds) {
    struct Case {
        const char*           what;
        std::vector<uint32_t> words;
        std::string           description;
        uint32_t              type = 2;
        uint32_t              countParameter = 0;
    };
    const std::string tier = "2436(c1=2383,n1=12) + 2472(c1=51815) + 2 + 2436(c1=2383,n1=8) + 2472(c1=51816) + 2 + "
                             "2436(c1=2383,n1=4) + 2472(c1=51817)";
    auto damage = [](const char* attrib) {
        return std::string("2440(c1=2382,n1=10,n2=20) + 2472(c1=2473(c1=") + attrib + ",n1=9))";
    };
    const Case cases[] = {
        { "line", { Word(528, 0, 5) | END }, "2436(c1=2372,n1=5)" },
        { "signed below zero", { Word(527, 1020) | END }, "2430(c1=2372,n1=4)" },
        { "condition parts joined", { Word(3, 0), Word(4, 0), Word(528, 0, 5) | END },
          "2436(c1=2372,n1=5) + 2472(c1=2477 + 2475 + 2480)" },
        { "attribute part", { Word(1, 8, 9), Word(528, 0, 5) | END }, "2436(c1=2372,n1=5) + 2472(c1=2473(c1=2094,n1=9))" },
        { "damage part past the table", { Word(5, 20), Word(528, 0, 5) | END },
          "2436(c1=2372,n1=5) + 2472(c1=2476(c1=3))" },
        { "health part", { Word(538, 50, 7) | END }, "2436(c1=2372,n1=7) + 2472(c1=2492(c1=2386,n1=50))" },
        { "two groups, two lines", { Word(528, 0, 5) | END, Word(541, 3) | END },
          "2436(c1=2372,n1=5) + 2 + 2437(c1=2374,n1=3)" },
        { "two lines in one group", { Word(528, 0, 5), Word(541, 3) | END },
          "2436(c1=2372,n1=5) + 2437(c1=2374,n1=3)" },
        { "only the last kind 556", { Word(556, 3) | END, Word(556, 7) | END }, "2436(c1=2071,n1=7)" },
        { "ranged number at count 10", { Word(573, 25, 5) | END }, "2438(c1=2372,n1=15) + 2472(c1=51163)", 2, 10 },
        { "range without a count", { Word(573, 25, 5) | END }, "2440(c1=2372,n1=5,n2=25) + 2472(c1=51163)" },
        { "tiered, three lines", { Word(620, 0, 4) | END }, tier },
        { "tiered, one line", { Word(620, 0, 4) | END }, "2436(c1=2383,n1=12)", 7 },
        { "tool text", { Word(611, 2) | END }, "2445" },
        { "tool text that is none", { Word(611, 10) | END }, "" },
        { "weapon text", { Word(609, 4) | END }, "69415(c1=69420)", 5 },
        { "weapon text past the table", { Word(609, 5) | END }, "", 5 },
        { "numbered tool text", { Word(615, 7, 3) | END }, "2449(n1=7)" },
        { "damage lines of an attribute group",
          { Word(633, 46, 9), Word(634, 20, 10) | END },
          damage("2078") + " + 2 + " + damage("2080") + " + 2 + " + damage("2082") + " + 2 + " + damage("2084") },
        { "damage line with no requirement", { Word(634, 20, 10) | END }, "2440(c1=2382,n1=10,n2=20)" },
        { "requirement part", { Word(633, 3, 9), Word(635, 5) | END },
          std::string("2438(c1=2372,n1=5) + 2472(c1=2473(c1=") + A3 + ",n1=9))" },
        { "no requirement", { Word(635, 5) | END }, "2438(c1=2372,n1=5)" },
        { "attribute of a later kind 542", { Word(644, 0, 6) | END, Word(542, 0, 2) | END },
          std::string("2436(c1=") + A0 + ",n1=6) + 2472(c1=2481) + 2 + 2436(c1=" + A0 + ",n1=2) + 2472(c1=2482)" },
        { "colour", { Word(589, 1) | END }, "2442(c1=2378,c2=2157)" },
        { "type 17 gets no modifier lines", { Word(528, 0, 5) | END }, "", 17 },
        { "hidden and terminator words", { Word(528, 0, 5) | 0x40000, 0xC0000000 }, "" },
    };
    for (const Case& c : cases) {
        Built built = Build(c.words, c.type, 0, 0, 1, c.countParameter);
        EXPECT_EQ(built.description, c.description) << c.what;
    }
    EXPECT_EQ(s_failures, 0u);
}

// Names and descriptions over rarities: the same affixed item, coloured;
// every line and the name take the rarity's colour, and an item whose
// flags hold 0x10 without 0x10000000 keeps its base name.
TEST_F(ItemNameTest, RaritiesColourLinesAndNames) {
    const std::vector<uint32_t> words = { Prefix(1), Word(587, 3) | END,  // prefix, damage type 3
                                          Suffix(2), Word(542, 0, 2) | END, Word(584, 15, 7) | END };
    struct Case {
        uint32_t    itemFlags;
        const char* line;  // wrap of the lines that take the automatic colour
        const char* name;  // wrap of the name
        bool        affixes;
    };
    const Case cases[] = {
        { 0, "2364", "2367", true },
        { 0x20000, "2368", "2368", true },
        { 0x400000, "2370", "2370", true },
        { 0x10, "2371", "2371", false },
        { 0x10000010, "65820", "65820", true },
    };
    for (const Case& c : cases) {
        Built built = Build(words, 2, c.itemFlags, ITEM_NAME_COLORED);
        std::string line = c.line;
        EXPECT_EQ(built.description, line + "(c1=2441(c1=2382,c2=2017,n1=7,n2=15)) + 2 + " + line + "(c1=2436(c1=" + A0 +
                                         ",n1=2)) + 2366(c1=2472(c1=2482))")
            << c.itemFlags;
        std::string inner = c.affixes ? "2353(c1=9000,c2=160001,c3=160002)" : "9000";
        EXPECT_EQ(built.singular, std::string(c.name) + "(c1=" + inner + ")") << c.itemFlags;
    }

    // Uncoloured: the name with its affixes, the lines bare.
    Built plain = Build(words, 2, 0, 0, 3);
    EXPECT_EQ(plain.singular, "2353(c1=9000,c2=160001,c3=160002)");
    EXPECT_EQ(plain.name, "2359(n1=3,c1=9000,c2=160001,c3=160002)");
    EXPECT_EQ(plain.description,
              std::string("2441(c1=2382,c2=2017,n1=7,n2=15) + 2 + 2436(c1=") + A0 + ",n1=2) + 2472(c1=2482)");
    EXPECT_EQ(s_failures, 0u);
}

// Names by item kind and affixes: the first setter of the prefix or the
// suffix wins, an inscription names an upgrade component, a colour word
// picks the names with the colour.
TEST_F(ItemNameTest, NamesByKindAndAffix) {
    struct Case {
        const char*           what;
        std::vector<uint32_t> words;
        uint32_t              type;
        std::string           singular;
        std::string           description;
        uint32_t              callerFlags = 0;
    };
    const Case cases[] = {
        { "plain", {}, 2, "9000", "" },
        { "suffix word with a text wins over kind 542", { Suffix(2), Word(542, 0, 2) | END }, 2,
          "2355(c1=9000,c2=160002)", std::string("2436(c1=") + A0 + ",n1=2) + 2472(c1=2482)" },
        { "suffix word without a text leaves it to kind 542", { Suffix(10), Word(542, 0, 2) | END }, 2,
          std::string("2355(c1=9000,c2=8(c1=2443(c1=") + A0 + ",c2=2395)))",
          std::string("2436(c1=") + A0 + ",n1=2) + 2472(c1=2482)" },
        { "second prefix ignored", { Prefix(1) | END, Prefix(3) | END }, 2, "2352(c1=9000,c2=160001)", "" },
        { "inscription on a component names it", { Inscription(4) | END }, ITEM_TYPE_COMPONENT, "56261(c1=160004)", "" },
        { "inscription on a weapon is a line", { Inscription(4) | END }, 2, "9000", "56261(c1=160004)" },
        { "colour suffix", { Word(589, 3) | END }, 2, "2356(c1=9000,c2=8(c1=2159))", "" },
        { "slaying suffix after a creature kind", { Word(8, 2), Suffix(10), Word(546, 4) | END }, 2,
          "2355(c1=9000,c2=2407)", "2436(c1=2382,n1=4) + 2472(c1=2479(c1=2038))" },
        { "skipped affixes: the next word goes too", { Prefix(1), Word(528, 0, 3), Word(528, 0, 4) | END }, 2, "9000",
          "2436(c1=2372,n1=4)", ITEM_NAME_SKIP_AFFIXES },
        { "skipped affix last in its group skips only itself",
          { Word(528, 0, 3), Prefix(1) | END, Word(528, 0, 4) | END }, 2, "9000",
          "2436(c1=2372,n1=3) + 2 + 2436(c1=2372,n1=4)", ITEM_NAME_SKIP_AFFIXES },
    };
    for (const Case& c : cases) {
        Built built = Build(c.words, c.type, 0, c.callerFlags);
        EXPECT_EQ(built.singular, c.singular) << c.what;
        EXPECT_EQ(built.description, c.description) << c.what;
    }
    // With nothing added the singular name is the base name itself.
    Built plain = Build({}, 2);
    EXPECT_EQ(plain.singularPtr, m_base.c_str());
    EXPECT_EQ(plain.name, "9000");
    EXPECT_EQ(Build({}, 2, 0, 0, 4).name, "2357(n1=4,c1=9000)");
    EXPECT_EQ(Build({}, 2, 0, ITEM_NAME_ALWAYS_COUNT).singular, "2357(n1=1,c1=9000)");
    EXPECT_EQ(Build({}, 20, 0, 0, 1, 0, 7).name, "2357(n1=7,c1=9000)");  // type 20 counts its value
    EXPECT_EQ(s_failures, 0u);
}

// The lines every item may get, and the price.
TEST_F(ItemNameTest, OpeningAndClosingLines) {
    struct Case {
        const char* what;
        uint32_t    type, itemFlags, callerFlags, quantity, value, price;
        std::string name, description;
    };
    const Case cases[] = {
        { "type line", 11, 0x20, ITEM_NAME_TYPE_LINES, 1, 0, 0, "9000", "2458" },
        { "type line refused by flags", 11, 0x100, ITEM_NAME_TYPE_LINES, 1, 0, 0, "9000", "" },
        { "two-handed", 2, 0x200000, 0, 1, 0, 0, "9000", "2452" },
        { "two-handed type 32", 32, 0x200000, 0, 1, 0, 0, "9000", "2451" },
        { "worth of the stack", 2, 0x1, ITEM_NAME_VALUE_LINE, 3, 10, 0, "2357(n1=3,c1=9000)", "2442(c1=2393,c2=2498(n1=30))" },
        { "price", 2, 0, ITEM_NAME_PRICE, 1, 0, 250, "9000 + 71729", "2442(c1=71728,c2=2498(n1=250))" },
        { "price 0 shows nothing", 2, 0, ITEM_NAME_PRICE, 1, 0, 0, "9000", "" },
        { "tool closing line", 10, 0, ITEM_NAME_TOOL_LINES, 1, 0, 0, "9000", "2456" },
        { "sections in order", 0, 0x800000 | 0x200000, ITEM_NAME_TYPE_LINES, 1, 0, 0, "9000", "2461 + 2 + 2453 + 2 + 2452" },
    };
    for (const Case& c : cases) {
        Built built = Build({}, c.type, c.itemFlags, c.callerFlags, c.quantity, 0, c.value, c.price);
        EXPECT_EQ(built.name, c.name) << c.what;
        EXPECT_EQ(built.description, c.description) << c.what;
    }
}

// A skill line: the suffix with the rank, and the number at the rank's
// attribute level (rank 3 is level 15: the row's second number).
TEST_F(ItemNameTest, SkillLineAtRank) {
    const uint32_t skill = 50;
    const SkillData* row = ConstSkillGet(skill);
    Built built = Build({ Suffix(10), 638u << 20 | 2u << 16 | skill | END });
    std::string name = std::to_string(row->nameText);
    EXPECT_EQ(built.singular, "2355(c1=9000,c2=8(c1=2443(c1=" + name + ",c2=2396)))");
    std::string line = "8(c1=" + std::to_string(row->descriptionText) + "(n1=" + std::to_string(row->scale3[1]) + "))";
    std::string parts;
    if (row->flags & 0x10000)
        parts = "8(c1=2481)";
    if (row->flags & 0x20000)
        parts += (parts.empty() ? "" : " + 2475 + ") + std::string("8(c1=2482)");
    EXPECT_EQ(built.description, parts.empty() ? line : line + " + 2472(c1=" + parts + ")");
    EXPECT_EQ(s_failures, 0u);
}

// Arguments past their tables give no text: never a failed bound check, an
// assertion or a read past a table; what is built is always a valid coded
// string.
TEST_F(ItemNameTest, HostileModifiers) {
    const struct {
        const char*           what;
        std::vector<uint32_t> words;
        std::string           description;
    } cases[] = {
        { "attribute 300", { Word(1, 300, 9), Word(528, 0, 5) | END }, "2436(c1=2372,n1=5)" },
        { "requirement attribute 700", { Word(633, 700, 9), Word(635, 5) | END }, "2438(c1=2372,n1=5)" },
        { "creature kind 40", { Word(8, 40), Word(532, 40, 5) | END }, "" },
        { "condition 12", { Word(645, 12) | END, Word(631, 3, 12) | END }, "" },
        { "colour 14", { Word(589, 14) | END }, "" },
        { "description 1000", { 632u << 20 | 1000 | END }, "" },
        { "skill 0x3FFFF", { 600u << 20 | 0x3FFFF | END, 582u << 20 | 0x3FFFF | END }, "" },
        { "tool text 20", { Word(611, 20) | END, Word(615, 1, 200) | END }, "" },
        { "damage type 900", { Word(587, 900) | END, Word(584, 20, 10) | END }, "2440(c1=2382,n1=10,n2=20)" },
        { "item attribute 0xFFFF", { Prefix(0xFFFF), Word(528, 0, 5) | END }, "2436(c1=2372,n1=5)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Build(c.words).description, c.description) << c.what;

    // Random words over every kind the builder knows and some it does not.
    std::mt19937 random(105);
    for (unsigned round = 0; round < 400; ++round) {
        std::vector<uint32_t> words(1 + random() % 12);
        for (uint32_t& w : words)
            w = (uint32_t)random() & 0x3FFFFFFF & ~0x40000u;
        for (uint32_t& w : words)
            if (random() % 2)
                w = (w & ~(0x3FFu << 20)) | (uint32_t)(random() % 660) << 20;
        const wchar_t *name, *singular, *description;
        std::wstring base = TextEncode(BASE);
        builder.Build(base.c_str(), random() % 4, random() % 46, random() % 30, (uint32_t)random() & 0x7FF,
                      (uint32_t)random(), random() % 100, random() % 2000, (uint32_t)words.size(), words.data(), &name,
                      &singular, &description);
        ASSERT_TRUE(TextValidateCoded(name) && TextValidateCoded(singular)) << round;
        ASSERT_TRUE(!description || TextValidateCoded(description)) << round;
        TextBufferRecycle();
    }
    EXPECT_EQ(s_failures, 0u);

    // A base name that is not a coded string stands as text id 0.
    const wchar_t* name;
    const wchar_t plain[] = L"Hatchet";
    builder.Build(plain, 1, 2, 0, 0, 0, 0, 0, 0, nullptr, &name, nullptr, nullptr);
    EXPECT_EQ(CodedTree(name), "0");
}

// The item client composes its cached texts with the program's link: the
// full caller flags (coloured, with the count always shown).
TEST_F(ItemNameTest, ItemClientComposesThroughTheLink) {
    ItemCliLinks links = LinksProgram<ItemCliLinks>();
    const ItemCliLinks* previous = LinksSet<ItemCliLinks>(&links);
    bool existed;
    ASSERT_TRUE(ItemCliSrvSetGeneral(7, 0x1007, 2, 1, 2, 0, 0, 0x400000, 10, false, &existed));
    std::wstring base = TextEncode(BASE);
    const uint32_t words[] = { Word(528, 0, 5) | END, 0xC0000000 };
    ItemCliSrvSetDetail(7, 507, 2, base.c_str(), 2, words);
    const ItemClient::CItem* item = IItemCli::ItemFind(7);
    ASSERT_TRUE(item);
    EXPECT_EQ(CodedTree(item->composedName.Ptr()), "2370(c1=2357(n1=2,c1=9000))");
    EXPECT_EQ(CodedTree(item->singularName.Ptr()), "2370(c1=9000)");
    EXPECT_EQ(CodedTree(item->description.Ptr()), "2370(c1=2436(c1=2372,n1=5))");
    ItemCliReset();
    LinksSet<ItemCliLinks>(previous);
}
