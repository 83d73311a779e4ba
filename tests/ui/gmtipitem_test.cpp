// The item tool tips: their width and the gap that only a description with
// height brings, the stack line, texts that follow a dye change sent by the
// server while the tip is open and stay once the item leaves, the element
// tip, ids past their tables, and a tip opened by hover on the program's own
// item links, and the owner word of the character holding the item.
#include "gmskfixture.h"
#include "uiharness.h"

#include "agentharness.h"
#include "base/os/win32/exe/errdump/errhook.h"
#include "base/rtl/log.h"
#include "engine/frame/frameint.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "engine/controls/ctlmarkupctl.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/main/mainstart.h"
#include "vx/ui/game/gmtipitem.h"

#include <string>

namespace {

constexpr uint32_t LANTERN = 41, ROPE = 42;

class GmTipItemTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        log = LogQueueOpen(0);
        ItemCliLinks links = LinksProgram<ItemCliLinks>();
        links.nameBuild = NameBuild;
        m_links = links;
        m_previous = LinksSet<ItemCliLinks>(&m_links);
        Item(LANTERN, L"Lantern", 1);
        Item(ROPE, L"Rope", 7);
        Asked();
    }
    void TearDown() override {
        ItemCliReset();
        LinksSet<ItemCliLinks>(m_previous);
        LogQueueClose(log);
        UiWindowTest::TearDown();
    }
    // Names the tests can read: 600 {base, count}; a description (602
    // {flags}) only for flags with bit 0.
    static void NameBuild(const ItemNameRequest& request, const ItemNameResult& result) {
        const uint32_t count = request.count ? request.count : request.quantity;
        const std::wstring name = TextEncodeParams(600, TEXT_PARAM_STR1, request.baseName, TEXT_PARAM_NUM1, count, 0);
        const std::wstring single = TextEncodeParams(601, TEXT_PARAM_STR1, request.baseName, 0);
        const std::wstring desc = TextEncodeParams(602, TEXT_PARAM_NUM1, request.flags, 0);
        result.name->Assign(name.c_str(), (unsigned)name.size() + 1);
        result.singular->Assign(single.c_str(), (unsigned)single.size() + 1);
        if (request.flags & 1)
            result.description->Assign(desc.c_str(), (unsigned)desc.size() + 1);
        else
            result.description->Free();
    }
    static void Item(uint32_t id, const wchar_t* name, uint32_t quantity) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, 5, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, quantity, name, 0, nullptr);
    }
    template <class Record>
    static FrameId Tip(FrameProc proc, const Record& record) {
        const FrameId tip = FrameCreate(0, FRAME_STYLE_POPUP, 7, proc, (uintptr_t)&record, nullptr);
        EXPECT_TRUE(tip && FrameHasClass(tip, UiCtlTipProc));
        return tip;
    }
    static Vec2 Measure(FrameId tip, float offered) {
        const FrameInsets insets = FrameGetInsets(tip);
        const Vec2 size = FrameMeasure(tip, Vec2{offered ? offered + insets.left + insets.right : 0, 600});
        return Vec2{size.x - insets.left - insets.right, size.y - insets.top - insets.bottom};
    }
    std::string Log() { return TestDrainLog(log); }

    LogQueueReader* log = nullptr;

private:
    ItemCliLinks        m_links = {};
    const ItemCliLinks* m_previous = nullptr;
};

TEST_F(GmTipItemTest, LaysOutAtMost400WideAndAnEmptyDescriptionAddsNoGap) {
    std::wstring words;
    for (int i = 0; i < 80; ++i)
        words += L"abcd ";
    const struct {
        const char* what;
        uint32_t    flags;
        bool        description;
        float       offered, width;
    } cases[] = {
        {"offered 1000", 1, true, 1000, 400},
        {"offered nothing, as a tip opens", 1, true, 0, 400},
        {"offered less", 1, true, 240, 240},
        {"no description", 0, false, 1000, 400},
    };
    for (const auto& c : cases) {
        const GmTipItemCreate record = {GM_TIP_ITEM_MODE_ITEM, LANTERN, c.flags};
        const FrameId tip = Tip(GmTipItemProc, record);
        const FrameId title = FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE);
        const FrameId desc = FrameGetChild(tip, GM_TIP_ITEM_CHILD_DESC);
        ASSERT_TRUE(title && desc) << c.what;
        EXPECT_EQ(FrameGetObject(title)->text.style, 7) << c.what;
        // A missing description is the empty text, which decodes to nothing.
        EXPECT_EQ(Asked(), std::string("601(s1='Lantern') | ") + (c.description ? "602(n1=" + std::to_string(c.flags) + ")" : "1"))
            << c.what;
        ASSERT_TRUE(Deliver(title, words.c_str())) << c.what;
        ASSERT_TRUE(Deliver(desc, c.description ? L"abcd" : L"")) << c.what;
        const Vec2 size = Measure(tip, c.offered);
        EXPECT_LE(size.x, c.width) << c.what;
        EXPECT_GT(size.x, c.width - 6 * CTL_CHAR) << c.what;
        const float titleHeight = FrameMeasure(title, Vec2{c.width, 600}).y;
        EXPECT_EQ(size.y, titleHeight + (c.description ? GM_TIP_ITEM_GAP + CTL_LINE : 0)) << c.what;

        // Laid out: the description starts 5 below the title.
        FrameSetRect(tip, {100, 100}, {c.width, 400});
        Pass();
        EXPECT_EQ(Placed(title).y1 - Placed(desc).y1, titleHeight + GM_TIP_ITEM_GAP) << c.what;
        FrameDestroy(tip);
    }
}

TEST_F(GmTipItemTest, TheStackLineCountsFullStacks) {
    const struct {
        uint32_t    quantity, stackSize;
        const char* line;
    } cases[] = {
        {7, 5, "1060(c1=601(s1='Rope'),n1=1,n2=5)"},
        {10, 5, "1060(c1=601(s1='Rope'),n1=2,n2=5)"},
        {3, 5, "1061(c1=601(s1='Rope'),n1=5)"},
        {7, 0, nullptr},  // no stack size: the plain name, no stack line
    };
    for (const auto& c : cases) {
        Item(ROPE, L"Rope", c.quantity);
        Asked();
        const GmTipItemStackCreate record = {ROPE, c.stackSize, 0};
        const FrameId tip = Tip(GmTipItemStackProc, record);
        EXPECT_EQ(Asked(), std::string("601(s1='Rope') | 1") + (c.line ? std::string(" | ") + c.line : "")) << c.quantity;
        EXPECT_EQ(FrameGetChild(tip, GM_TIP_ITEM_CHILD_STACK) != 0, c.line != nullptr) << c.quantity;
        FrameDestroy(tip);
    }
}

// The server dyes the item while its tip is open: message 352 through the
// codec, then the item leaves its bag and is changed again.
TEST_F(GmTipItemTest, FollowsTheServersChangeOfItsItemUntilTheItemLeaves) {
    ItemCliMsgRegister();
    agt::Scripter server;
    auto dye = [&](const wchar_t* name, uint32_t colour) {
        game::MsgBuilder m(352);
        m.U32(LANTERN).U32(0x1000 + LANTERN).U32(5).U32(0).U32(colour).U32(0).U32(0).U32(0).U32(10);
        m.U32(500 + LANTERN).U32(1).Text(name, 64).Array({}, ITEM_MODIFIERS_MAX);
        server.Deliver(m.Data(), m.Bytes());
    };
    ItemCliSrvInventoryCreate(9, 0);
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 0, 31, 4, 0);
    ItemCliSrvItemPlace(9, LANTERN, 31, 0);

    const GmTipItemPairCreate record = {LANTERN, ROPE, 1};
    const FrameId tip = Tip(GmTipItemPairProc, record);
    EXPECT_EQ(Asked(), "601(s1='Lantern') | 602(n1=1) | 601(s1='Rope') | 602(n1=1)");
    dye(L"Ochre Lantern", 3);
    Pass();
    EXPECT_EQ(Asked(), "601(s1='Ochre Lantern') | 602(n1=1) | 601(s1='Rope') | 602(n1=1)");
    EXPECT_EQ(ItemCliGetData(LANTERN)->colour, 3);

    ItemCliSrvItemRemove(9, LANTERN);
    ItemCliSrvDestroyItem(LANTERN);
    Item(LANTERN, L"Kettle", 1);  // the id comes back as another item
    ItemCliSrvNotifyChanged(LANTERN);
    Pass();
    EXPECT_EQ(Asked(), "");
    TArray<wchar_t> shown;
    CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE), &shown);
    EXPECT_EQ(game::CodedTree(shown.Ptr()), "601(s1='Ochre Lantern')");
    // The other item still follows.
    ItemCliSrvNotifyChanged(ROPE);
    Pass();
    EXPECT_EQ(Asked(), "601(s1='Rope') | 602(n1=1)");
    FrameDestroy(tip);
    ItemCliMsgUnregister();
}

TEST_F(GmTipItemTest, TheElementTipDescribesBitZeroOfItsKind) {
    for (uint32_t element : {0u, 1u, 2u, 7u}) {
        const ItemElement* row = ConstItemGetElement(element);
        ASSERT_TRUE(row);
        const FrameId tip = Tip(GmTipElementProc, GmTipElementCreate{element});
        EXPECT_EQ(Asked(), std::to_string(row->text) + " | " + std::to_string(2457 + (row->kind & 1))) << element;
        FrameDestroy(tip);
    }
}

// Ids past their tables, an item the client does not hold and a missing
// record show an empty tip with a log line; nothing is read.
TEST_F(GmTipItemTest, IdsPastTheirTablesGiveAnEmptyTip) {
    const GmTipItemCreate items[] = {
        {GM_TIP_ITEM_MODE_ITEM, 999, 1},
        {GM_TIP_ITEM_MODE_ITEM, 0, 1},
        {GM_TIP_ITEM_MODE_PVP, ITEM_PVP_ITEM_COUNT, 1},
        {GM_TIP_ITEM_MODE_UNLOCK, ITEM_PVP_UNLOCK_COUNT, 1},
        {GM_TIP_ITEM_MODES, LANTERN, 1},
    };
    auto empty = [&](FrameId tip, const std::string& what) {
        EXPECT_FALSE(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE)) << what;
        EXPECT_EQ(Asked(), "") << what;
        EXPECT_NE(Log().find("no valid item"), std::string::npos) << what;
        FrameDestroy(tip);
    };
    for (const GmTipItemCreate& r : items)
        empty(Tip(GmTipItemProc, r), "mode " + std::to_string(r.mode) + " id " + std::to_string(r.id));
    empty(Tip(GmTipElementProc, GmTipElementCreate{ITEM_ELEMENTS}), "element");
    empty(Tip(GmTipItemPairProc, GmTipItemPairCreate{LANTERN, 999, 0}), "pair");
    empty(Tip(GmTipItemStackProc, GmTipItemStackCreate{999, 5, 0}), "stack");
    empty(FrameCreate(0, FRAME_STYLE_POPUP, 7, GmTipItemValueProc, 0, nullptr), "no record");
    // The last rows of the tables are read.
    const FrameId pvp = Tip(GmTipItemProc, GmTipItemCreate{GM_TIP_ITEM_MODE_PVP, ITEM_PVP_ITEM_COUNT - 1, 1});
    EXPECT_TRUE(FrameGetChild(pvp, GM_TIP_ITEM_CHILD_TITLE));
    FrameDestroy(pvp);
}

// Hovering a slot opens its tip with a copy of the record, on the program's
// own item links (its name builder).
TEST_F(GmTipItemTest, AHoveredSlotOpensItsTipOnTheProgramsLinks) {
    LinksSet<ItemCliLinks>(nullptr);
    Item(LANTERN, L"Lantern", 1);
    const FrameId slot = Control(Parent(), FrameDefProc, 0, {300, 300}, {40, 40}, 1);
    {
        const GmTipItemValueCreate record = {LANTERN, 250, 0};
        GmTipItemValueAttach(slot, 0, record);
    }
    Pass();
    Asked();
    MoveTo({320, 320});
    Pass();
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameHasClass(tip, GmTipItemValueProc));
    TArray<wchar_t> name;
    CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE), &name);
    const wchar_t* expected = nullptr;
    ItemCliGetNameDesc(LANTERN, 0, 250, 0, &expected, nullptr);
    EXPECT_EQ(std::wstring(name.Ptr()), std::wstring(expected));
    MoveTo({800, 700});
    Pass();
}

}  // namespace

// ---- the owner word, through the program's own links ----------------------------------

namespace gmtipitem_owner_test {

using namespace gmskfix;

constexpr uint32_t MINE = 71, HEROS = 72, FAR_HEROS = 73, LOOSE = 74;
constexpr uint32_t PLAYER_INVENTORY = 9, HERO_INVENTORY = 7, FAR_HERO_INVENTORY = 8;

class GmTipItemOwnerTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        ItemCliLinks links = LinksProgram<ItemCliLinks>();
        links.nameBuild = [](const ItemNameRequest& request, const ItemNameResult& result) {
            // The name shows the count the builder was given.
            const uint32_t count = request.count ? request.count : request.quantity;
            const std::wstring name = TextEncodeParams(600, TEXT_PARAM_NUM1, count, 0);
            result.name->Assign(name.c_str(), (unsigned)name.size() + 1);
            result.singular->Assign(name.c_str(), (unsigned)name.size() + 1);
            result.description->Free();
        };
        m_links = links;
        m_previous = LinksSet<ItemCliLinks>(&m_links);
    }
    void TearDown() override {
        ItemCliReset();
        LinksSet<ItemCliLinks>(m_previous);
        SkillTest::TearDown();
    }
    static void Held(uint32_t inventory, bool foreign, uint32_t itemId) {
        ItemCliSrvInventoryCreate(inventory, foreign ? 1 : 0);
        ItemCliSrvBagAdd(inventory, ITEM_BAG_TYPE_CARRIED, 0, 30 + inventory, 4, 0);
        Item(itemId);
        ItemCliSrvItemPlace(inventory, itemId, 30 + inventory, 0);
    }
    static void Item(uint32_t itemId) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(itemId, 0x1000 + itemId, 5, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(itemId, 500 + itemId, 3, L"Lamp", 0, nullptr);
    }
    std::string Title(uint32_t itemId, uint32_t styles) {
        const GmTipItemCreate record = {GM_TIP_ITEM_MODE_ITEM, itemId, 3};
        const FrameId tip = FrameCreate(0, FRAME_STYLE_POPUP | styles, 7, GmTipItemProc, (uintptr_t)&record, nullptr);
        TArray<wchar_t> name;
        CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE), &name);
        FrameDestroy(tip);
        return Tree(name.Ptr());
    }

private:
    ItemCliLinks        m_links = {};
    const ItemCliLinks* m_previous = nullptr;
};

// With the owner style, the item's texts are built for the level the agent
// view holds for the character whose inventory holds it: the controlled
// character's for the player's inventory, a hero's for its own; an item in
// no inventory, or a hero the agent view does not know, gives 0 (the name
// then counts the quantity, 3).  Without the style the word stays 0.
TEST_F(GmTipItemOwnerTest, TheOwnerWordIsTheLevelOfTheCharacterHoldingTheItem) {
    struct ProgramLinks {
        ProgramLinks() { MainLinksInstall(); }
        ~ProgramLinks() { MainLinksRemove(); }
    } program;
    AvCreateChar(CONTROLLED, PLAYER + 5);
    server->Create(agt::Scripter::Standing(HERO_AGENT, 200, 100));
    AvCreateChar(HERO_AGENT, PLAYER + 6);
    ASSERT_TRUE(AvCharExists(CONTROLLED) && AvCharExists(HERO_AGENT));
    ASSERT_FALSE(AvCharExists(FAR_HERO_AGENT));
    AvSetLevelNow(CONTROLLED, 14);
    AvSetLevelNow(HERO_AGENT, 9);
    Held(PLAYER_INVENTORY, false, MINE);
    Held(HERO_INVENTORY, true, HEROS);
    Held(FAR_HERO_INVENTORY, true, FAR_HEROS);
    Item(LOOSE);
    ASSERT_EQ(ItemCliGetPlayerInventoryId(), PLAYER_INVENTORY);

    const struct {
        uint32_t    item;
        uint32_t    owner;
    } cases[] = {{MINE, 14}, {HEROS, 9}, {FAR_HEROS, 0}, {LOOSE, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GmTipItemOwnerLevel(c.item), c.owner) << c.item;
        const uint32_t shown = c.owner ? c.owner : 3;
        EXPECT_EQ(Title(c.item, GM_TIP_ITEM_STYLE_OWNER), "600(n1=" + std::to_string(shown) + ")") << c.item;
        EXPECT_EQ(Title(c.item, 0), "600(n1=3)") << c.item;
    }
    // A level the agent view no longer has reads 0.
    AvSetLevelNow(CONTROLLED, GM_TIP_ITEM_NO_LEVEL);
    EXPECT_EQ(GmTipItemOwnerLevel(MINE), 0u);
    AvDestroyChar(HERO_AGENT);
    EXPECT_EQ(GmTipItemOwnerLevel(HEROS), 0u);
}

}  // namespace gmtipitem_owner_test
