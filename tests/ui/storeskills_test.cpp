// The store's skill list page: its sections and rows from the skill table,
// the counts it answers, sorting once a section's names have all arrived,
// hidden empty sections and the gold names.
#include "storepagefixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "base/rtl/links.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeskills.h"
#include "vx/ui/uiapi.h"

#include <set>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// The skills of a section in table order, from the table itself: listed,
// of the chapter and profession, not left out by the two flags.
std::vector<uint32_t> TableSkills(uint32_t chapter, uint32_t profession) {
    std::vector<uint32_t> out;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* s = ConstSkillGet(id);
        if (s->availability == 1 && s->chapter == chapter && s->profession == profession &&
            !(s->flags & (0x80000 | 0x2000000)))
            out.push_back(id);
    }
    return out;
}

// A name whose order is the reverse of the ids'.
std::wstring NameOf(uint32_t skill) { return L"Skill " + std::to_wstring(10000 - skill); }

struct Item {
    FrameId  frame;
    int32_t  code;
    bool     header;
    bool     shown;
    uint32_t skills[2];
};

class StoreSkillsTest : public storetest::StorePageTest {
protected:
    void SetUp() override {
        StorePageTest::SetUp();
        page = FrameCreate(store, 0x300, 9, StoreSkillListProc, 0, nullptr);
        ASSERT_TRUE(page);
        FrameSetRect(page, Vec2{0, 0}, Vec2{600, 500});
        Pass();
    }
    void TearDown() override {
        // The icons asked for stay out of later tests' file cache.
        StoreFileCacheClear();
        StorePageTest::TearDown();
    }
    StoreSkillCounts ShowRow(uint32_t row) {
        s_asks.clear();
        StoreSkillCounts counts = {~0u, ~0u};
        EXPECT_EQ(FrameSendMsg(page, STORE_SKILLS_MSG_SHOW, (const void*)(uintptr_t)row, &counts), 1);
        Pass();
        return counts;
    }
    std::vector<Item> Items() const {
        const FrameId     list = CtlViewGetPage(FrameGetChild(page, STORE_SKILLS_CHILD_VIEW));
        std::vector<Item> out;
        int32_t           code = 0;
        for (FrameId f = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); f;
             f = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            Item item = {f, code, FrameHasClass(f, StoreSkillListHeaderProc) != 0,
                         CtlFrameListIsItemShown(list, code), {0, 0}};
            if (!item.header)
                FrameSendMsg(f, STORE_SKILL_ROW_MSG_GET, nullptr, item.skills);
            out.push_back(item);
        }
        return out;
    }
    // The skills of each shown section's rows in list order, a row of one
    // ending in 0; one list per header.
    std::vector<std::vector<uint32_t>> Sections() const {
        std::vector<std::vector<uint32_t>> out;
        for (const Item& item : Items()) {
            if (item.header) {
                out.emplace_back();
                continue;
            }
            if (out.empty())
                out.emplace_back();
            out.back().push_back(item.skills[0]);
            out.back().push_back(item.skills[1]);
        }
        return out;
    }
    static std::vector<uint32_t> Paired(std::vector<uint32_t> skills) {
        if (skills.size() % 2)
            skills.push_back(0);
        return skills;
    }
    // Answers the page's pending name decodes whose key passes the filter.
    unsigned DeliverNames(const std::function<bool(uint32_t key)>& filter) {
        unsigned delivered = 0;
        for (const CtlDecodeAsk& ask : s_asks)
            if (ask.frameId == page && filter(ask.key) && Deliver(page, NameOf(ask.key & 0xFFFF).c_str(), ask.key))
                ++delivered;
        Pass();
        return delivered;
    }

    FrameId page = 0;
};

// Row 28: nine sections of chapter 2, each its core skills first then its
// own, in table order until every name of the section has arrived; then by
// name.  A section of an odd count ends in a row of one.
TEST_F(StoreSkillsTest, RowTwentyEightListsNineSectionsSortedOnceDecoded) {
    const StoreSkillCounts counts = ShowRow(28);
    std::vector<std::vector<uint32_t>> expected;
    uint32_t core = 0, own = 0;
    bool     odd = false;
    for (uint32_t p = 0; p < 9; ++p) {
        std::vector<uint32_t> a = TableSkills(0, p), b = TableSkills(2, p);
        core += (uint32_t)a.size();
        own += (uint32_t)b.size();
        a.insert(a.end(), b.begin(), b.end());
        odd |= a.size() % 2 != 0;
        expected.push_back(Paired(a));
    }
    ASSERT_TRUE(odd) << "the table has a section of an odd count";
    EXPECT_EQ(counts.core, core);
    EXPECT_EQ(counts.own, own);
    const std::vector<Item> items = Items();
    ASSERT_EQ(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.header; }), 9);
    EXPECT_TRUE(items.front().header);
    EXPECT_EQ(Sections(), expected);
    // Every name is asked for with its section's key.
    std::map<uint32_t, int> keys;
    for (const CtlDecodeAsk& ask : s_asks)
        if (ask.frameId == page)
            ++keys[ask.key];
    EXPECT_EQ(keys.size(), (size_t)(core + own));
    EXPECT_EQ(keys.count(StoreSkillNameKey(2, 1, expected[1][0])), 1u);
    // All names of section 0 but one: nothing moves.
    const uint32_t last = (2u * 256 + 0) * 65536 + expected[0][0];
    const uint32_t inFirst = (uint32_t)std::count_if(expected[0].begin(), expected[0].end(), [](uint32_t id) { return id; });
    EXPECT_EQ(DeliverNames([&](uint32_t key) { return key >> 16 == 2u * 256 && key != last; }), inFirst - 1);
    EXPECT_EQ(Sections(), expected);
    // Its last name sorts section 0 alone.
    EXPECT_EQ(DeliverNames([&](uint32_t key) { return key == last; }), 1u);
    std::vector<std::vector<uint32_t>> sorted = expected;
    auto byName = [](std::vector<uint32_t> paired) {
        paired.erase(std::remove(paired.begin(), paired.end(), 0u), paired.end());
        std::sort(paired.begin(), paired.end(), [](uint32_t a, uint32_t b) { return NameOf(a) < NameOf(b); });
        return Paired(paired);
    };
    sorted[0] = byName(expected[0]);
    EXPECT_EQ(Sections(), sorted);
    EXPECT_NE(sorted[0], expected[0]);
    // Then every section.
    DeliverNames([](uint32_t) { return true; });
    for (auto& section : sorted)
        section = byName(section);
    EXPECT_EQ(Sections(), sorted);
    // The names reach the rows, elite skills in gold.
    bool gold = false;
    for (const Item& item : Items()) {
        for (int32_t cell = 0; cell < 2 && !item.header; ++cell) {
            if (!item.skills[cell])
                continue;
            const FrameId name = FrameGetChild(item.frame, STORE_SKILL_ROW_CHILD_NAME + cell);
            TArray<wchar_t> text;
            FrameSendMsg(name, CTL_TEXT_MSG_GET_DECODED_TEXT, nullptr, &text);
            EXPECT_EQ(std::wstring(text.Count() ? text.Ptr() : L""), NameOf(item.skills[cell]));
            uint32_t colour = 0;
            FrameSendMsg(name, CTL_TEXT_MSG_GET_COLOR, nullptr, &colour);
            const bool elite = ConstSkillGet(item.skills[cell])->flags & SKILLFLAG_ELITE;
            gold |= elite;
            EXPECT_EQ(colour, elite ? STORE_SKILL_NAME_GOLD : STORE_SKILL_NAME_PLAIN) << item.skills[cell];
        }
    }
    EXPECT_TRUE(gold);
}

// The counts of the three full products and the chapter products; a row
// that is no skill product empties the list, and each rebuild starts over.
TEST_F(StoreSkillsTest, TheReplyCountsCoreAndOwnSkills) {
    struct Case {
        uint32_t row;
        uint32_t chapter;
        uint32_t professions;
        bool     core;
    };
    const Case cases[] = {{27, 1, 7, true}, {29, 3, 11, true}, {49, 0, 7, false}, {52, 3, 11, false}};
    for (const Case& c : cases) {
        uint32_t core = 0, own = 0;
        for (uint32_t p = 0; p < c.professions; ++p) {
            core += c.core ? (uint32_t)TableSkills(0, p).size() : 0;
            own += (uint32_t)TableSkills(c.chapter, p).size();
        }
        const StoreSkillCounts counts = ShowRow(c.row);
        EXPECT_EQ(counts.core, core) << c.row;
        EXPECT_EQ(counts.own, own) << c.row;
        EXPECT_EQ(Sections().size(), c.professions) << c.row;
    }
    const StoreSkillCounts none = ShowRow(63);
    EXPECT_EQ(none.core, 0u);
    EXPECT_EQ(none.own, 0u);
    EXPECT_TRUE(Items().empty());
    // Names asked for before the rebuild change nothing after it.
    ShowRow(28);
    const std::vector<CtlDecodeAsk> old = s_asks;
    ShowRow(51);
    const auto before = Sections();
    unsigned stale = 0;
    for (const CtlDecodeAsk& ask : old)
        if (ConstSkillGet(ask.key & 0xFFFF)->chapter == 0)
            stale += Deliver(page, L"Old", ask.key);
    Pass();
    EXPECT_GT(stale, 0u);
    EXPECT_EQ(Sections(), before);
}

// Row 53 hides the header of a profession without chapter 4 skills.
TEST_F(StoreSkillsTest, RowFiftyThreeHidesEmptyProfessions) {
    ShowRow(53);
    unsigned empty = 0, headers = 0;
    for (const Item& item : Items()) {
        if (!item.header)
            continue;
        const uint32_t profession = headers++;
        const bool     has = !TableSkills(4, profession).empty();
        empty += !has;
        EXPECT_EQ(item.shown, has) << profession;
    }
    EXPECT_EQ(headers, 11u);
    EXPECT_GT(empty, 0u);
    EXPECT_LT(empty, 11u);
}

// The icon files as a download delivers them: ready once let through.
std::set<uint32_t> s_arrived;
const StoreFileLinks s_icons = {
    .fileOpen = [](uint32_t fileId) { return (HFile)(uintptr_t)fileId; },
    .fileIsReady = [](HFile file) { return s_arrived.count((uint32_t)(uintptr_t)file) != 0; },
    .fileClose = [](HFile) {},
};

// A cell draws its icon once the icon's file is here: rows whose files are
// missing draw nothing, and draw on the next pass after they arrive.
TEST_F(StoreSkillsTest, IconsAreDrawnOnceTheirFilesArrive) {
    TLinksSwap<StoreFileLinks> swap(s_icons);
    // The fake's handles leave the cache while the fake still closes them.
    struct Clear {
        ~Clear() { StoreFileCacheClear(); }
    } clear;
    s_arrived.clear();
    ShowRow(50);
    std::vector<Item> rows;
    for (const Item& item : Items())
        if (!item.header && item.shown)
            rows.push_back(item);
    ASSERT_GE(rows.size(), 2u);
    const Item& first = rows[0];
    const Item& second = rows[1];
    EXPECT_TRUE(uih::LayerItems(first.frame, 1).empty());
    // The first row's icons arrive; the second's do not.
    for (uint32_t skill : first.skills)
        if (skill)
            s_arrived.insert(UiSkillGetIconFileId(skill));
    Pass();
    Pass();
    const size_t cells = first.skills[1] ? 2 : 1;
    const std::vector<uih::LayerItem> drawn = uih::LayerItems(first.frame, 1);
    ASSERT_EQ(drawn.size(), cells);
    const float half = FrameGetLineHeight(first.frame) / 2;
    EXPECT_EQ(drawn[0].rect.x0, 0);
    EXPECT_EQ(drawn[0].rect.y0, half);
    EXPECT_EQ(drawn[0].rect.x1 - drawn[0].rect.x0, 32);
    if (UiSkillGetIconFileId(second.skills[0]) != UiSkillGetIconFileId(first.skills[0]) &&
        UiSkillGetIconFileId(second.skills[0]) != UiSkillGetIconFileId(first.skills[1])) {
        EXPECT_TRUE(uih::LayerItems(second.frame, 1).empty());
    }
    s_arrived.clear();
}

}  // namespace
