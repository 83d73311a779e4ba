// The crafting page against the item client and the character client: the
// largest count a formula allows, the smallest stacks given first, what
// one request cannot carry refused with a box, entries following the
// materials as they come, and the element cache against a sorted-multiset
// model.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constitem.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vncraft_test {

using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;
using namespace gmitemfix;
using namespace game::charmsg;

constexpr uint32_t CRAFTER = 42, WARE = 80, OTHER_WARE = 81, KIND_ELEMENT = 592;

// The first formula of the tables the test wants; ITEM_FORMULAS when none.
uint32_t FormulaWhere(const std::function<bool(const ItemFormula&)>& wanted) {
    for (uint32_t f = 0; f < ITEM_FORMULAS; ++f)
        if (const ItemFormula* row = ConstItemGetFormula(f); row && wanted(*row))
            return f;
    return ITEM_FORMULAS;
}

// Gold 100, no skill points, one element 5 times.
bool GoldAndFive(const ItemFormula& r) {
    return r.cost == 100 && r.requirement == 0 && r.ingredientCount == 1 && r.ingredients[0].quantity == 5;
}
// Nothing but one element once.
bool OneElement(const ItemFormula& r) {
    return r.cost == 0 && r.requirement == 0 && r.ingredientCount == 1 && r.ingredients[0].quantity == 1;
}

// The items a 72 or 75 gives and the gold it pays.
Ids GivenBy(const std::string& line, uint32_t* gold = nullptr) {
    std::istringstream    in(line.substr(5));
    std::vector<uint32_t> w;
    for (uint32_t v; in >> v;)
        w.push_back(v);
    Ids given;
    if (w.size() < 4 + CHAR_MAX_TRANSACT_ITEM_COUNT)
        return given;
    if (gold)
        *gold = w[2];
    for (uint32_t i = 0; i < w[3] && i < CHAR_MAX_TRANSACT_ITEM_COUNT; ++i)
        given.push_back(w[4 + i]);
    return given;
}

class CraftTest : public ItemFixture {
protected:
    void TearDown() override {
        while (VnElementCacheExists())
            VnElementCacheDestroy();
        ItemFixture::TearDown();
    }
    static void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t bag, uint32_t slot) {
        Gear(id, VN_ITEM_TYPE_MATERIAL, 0, 0, {Modifier(KIND_ELEMENT, element)}, bag, slot, quantity);
    }
    // An offered item made by the formula with the multiplier.
    static void Ware(uint32_t id, uint32_t formula, uint32_t multiplier, uint32_t flags = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, TYPE_PLAIN, 0, 0, formula + 1, multiplier, flags, 10, false,
                                         &existed));
        ItemCliSrvSetDetail(id, 500 + id, 1, L"Ware", 0, nullptr);
    }
    void Gold(uint32_t amount) {
        ItemCliSrvGoldAdd(INVENTORY, amount - ItemCliGetGold());
        Pass();
    }
    FrameId Page(Ids wares = {WARE}) {
        window = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        const UiMsgAccumScaled craft = {{CHAR_TRANSACTION_CRAFT, CRAFTER, 0, 1}, 1.0f, (uint32_t)wares.size(),
                                        wares.data()};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, &craft.header, nullptr);
        Pass();
        record.Take();
        return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0);
    }
    static FrameId ListOf(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_CRAFT_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    void Choose(FrameId page, uint32_t item) {
        CtlFrameListSelectItem(ListOf(page), (int32_t)item);
        Pass();
    }
    static uint32_t EntryCount(FrameId entry) {
        uint32_t count = 0xDEAD;
        FrameSendMsg(entry, VN_CRAFT_ITEM_MSG_COUNT, nullptr, &count);
        return count;
    }
    static FrameId Detail(FrameId page) { return FrameGetChild(page, VN_CRAFT_CHILD_DETAIL); }
    // The quantity edit's maximum: what a huge wanted value becomes.
    static uint32_t Max(FrameId page) {
        const FrameId edit = FrameGetChild(Detail(page), VN_CRAFT_ITEM_CHILD_QUANTITY);
        uint32_t      v = 0, was = 0;
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, &was);
        FrameSendMsg(edit, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)0xFFFFFFFF, nullptr);
        FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, &v);
        FrameSendMsg(edit, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)was, nullptr);
        return v;
    }
    static bool CraftEnabled(FrameId page) { return FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)); }
    Strings Craft(FrameId page) {
        record.Take();
        FrameNotify(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
        return record.Take("send ");
    }

    FrameId window = 0;
};

// 1,000 gold at 100 a craft and 12 of an element needed 5 at a time: at
// most 2, the detail's edit allowing 1 to 2; picking up 3 more makes it 3
// in the detail and the list at once; the gold then bounds it, and
// without gold for one the craft button goes off.
TEST_F(CraftTest, LargestCountFollowsGoldAndMaterials) {
    const uint32_t formula = FormulaWhere(GoldAndFive);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const uint32_t element = ConstItemGetFormula(formula)->ingredients[0].materialKind;
    Ware(WARE, formula, 1);
    Material(100, element, 7, BACKPACK, 3);
    Material(101, element, 5, POUCH, 0);
    Gold(1000);
    const FrameId page = Page();
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, VnCraftProc));
    const FrameId entry = CtlFrameListGetItemFrameId(ListOf(page), (int32_t)WARE);
    ASSERT_TRUE(entry);
    EXPECT_EQ(EntryCount(entry), 2u);
    Choose(page, WARE);
    ASSERT_TRUE(FrameIsShown(Detail(page)));
    EXPECT_EQ(Max(page), 2u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Detail(page), VN_CRAFT_ITEM_CHILD_QUANTITY)));
    EXPECT_TRUE(CraftEnabled(page));

    Material(102, element, 3, POUCH, 1);
    Pass();
    EXPECT_EQ(EntryCount(entry), 3u);
    EXPECT_EQ(Max(page), 3u);
    Gold(150);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(page), VN_CRAFT_ITEM_CHILD_QUANTITY))) << "one at most: no edit";
    EXPECT_TRUE(CraftEnabled(page));
    Gold(99);
    EXPECT_FALSE(CraftEnabled(page));
    Gold(1000);
    ItemCliSrvItemRemove(INVENTORY, 100);
    Pass();
    EXPECT_EQ(EntryCount(entry), 1u) << "8 held";
    EXPECT_EQ(Max(page), 1u);
}

// The largest count on its own: the bounds and caps, and what makes
// nothing (a multiplier of 0, a formula past the tables) without dividing.
TEST_F(CraftTest, LargestCountCases) {
    const uint32_t formula = FormulaWhere(GoldAndFive);
    const uint32_t points = FormulaWhere([](const ItemFormula& r) {
        return r.cost == 0 && r.requirement == 15 && r.ingredientCount == 1 && r.ingredients[0].quantity == 1;
    });
    const uint32_t single = FormulaWhere(OneElement);
    ASSERT_LT(formula, ITEM_FORMULAS);
    ASSERT_LT(points, ITEM_FORMULAS);
    ASSERT_LT(single, ITEM_FORMULAS);
    // 600 of every element these formulas use.
    uint32_t id = 100, slot = 3;
    std::set<uint32_t> elements;
    for (uint32_t f : {formula, points, single})
        elements.insert(ConstItemGetFormula(f)->ingredients[0].materialKind);
    for (uint32_t e : elements)
        Material(id++, e, 600, BACKPACK, slot++);
    VnElementCacheCreate();
    const struct {
        uint32_t formula, multiplier, flags, gold, skillPoints, count;
    } cases[] = {
        {formula, 1, 0, 1000, 0, 10},          // by the gold, capped at 10
        {formula, 1, 0x80000, 100000, 0, 120},  // stackable: by the materials (600 / 5)
        {formula, 2, 0x80000, 100000, 0, 60},   // twice the materials a unit
        {formula, 1, 0x80000 | 0x2, 100000, 0, 1},
        {formula, 1, 0, 99, 0, 0},
        {formula, 0, 0, 1000, 0, 0},  // no multiplier: nothing, no division
        {ITEM_FORMULAS, 1, 0, 1000, 0, 0},
        {0xFFFF, 1, 0, 1000, 0, 0},
        {points, 1, 0x80000, 0, 44, 2},  // 15 skill points each
        {points, 1, 0x80000, 0, 14, 0},
        {single, 1, 0x80000, 0, 0, 250},  // nothing but materials: the stack cap
    };
    for (const auto& c : cases)
        EXPECT_EQ(VnCraftLargestCount(c.formula, c.multiplier, c.flags, c.gold, c.skillPoints), c.count)
            << "formula " << c.formula << " x" << c.multiplier << " flags " << c.flags << " gold " << c.gold;
}

// Stacks 2, 9 and 4 for a need of 5 give the stacks of 2 and 4, whole,
// with the gold; the completion plays the crafting sound.
TEST_F(CraftTest, SmallestStacksFirst) {
    const uint32_t formula = FormulaWhere(GoldAndFive);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const uint32_t element = ConstItemGetFormula(formula)->ingredients[0].materialKind;
    Ware(WARE, formula, 1);
    Material(100, element, 2, BACKPACK, 3);
    Material(101, element, 9, BACKPACK, 4);
    Material(102, element, 4, POUCH, 0);
    Gold(1000);
    const FrameId page = Page();
    Choose(page, WARE);
    ASSERT_TRUE(CraftEnabled(page));
    const Strings sent = Craft(page);
    ASSERT_EQ(sent.size(), 1u);
    uint32_t gold = 0;
    EXPECT_EQ(GivenBy(sent[0], &gold), (Ids{100, 102})) << sent[0];
    EXPECT_EQ(gold, 100u);
    EXPECT_EQ(sent[0].find("send 72 3 "), 0u) << "whole stacks: " << sent[0];
    EXPECT_NE(sent[0].find(" " + std::to_string(WARE) + " "), std::string::npos) << sent[0];
    CharCliTransactionDone(CHAR_TRANSACTION_CRAFT);
    Pass();
    const Strings sounds = record.Take("sound play ");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NE(sounds[0].find("144760"), std::string::npos) << sounds[0];
}

// Single materials for a multiplier of 16 go in one request; for 17 they
// are more stacks than a request carries: a box (text 976), nothing sent.
TEST_F(CraftTest, WhatOneRequestCannotCarry) {
    const uint32_t formula = FormulaWhere(OneElement);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const uint32_t element = ConstItemGetFormula(formula)->ingredients[0].materialKind;
    const uint32_t freeBackpack[] = {3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19};
    for (uint32_t i = 0; i < 17; ++i)
        Material(100 + i, element, 1, i < 14 ? BACKPACK : POUCH, i < 14 ? freeBackpack[i] : i - 14);
    for (const uint32_t multiplier : {16u, 17u}) {
        SCOPED_TRACE(multiplier);
        Ware(WARE + multiplier, formula, multiplier);
        const FrameId page = Page({WARE + multiplier});
        Choose(page, WARE + multiplier);
        ASSERT_TRUE(CraftEnabled(page)) << "enough are held";
        const Strings sent = Craft(page);
        if (multiplier == 16) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(GivenBy(sent[0]).size(), 16u);
            EXPECT_FALSE(FrameGetChild(page, VN_CRAFT_CHILD_MESSAGE));
        } else {
            EXPECT_EQ(sent, Strings{});
            EXPECT_TRUE(FrameGetChild(page, VN_CRAFT_CHILD_MESSAGE));
            EXPECT_NE(Log().find("craft refused: too many stacks (17)"), std::string::npos);
        }
        FrameDestroy(window);
        Pass();
        EXPECT_FALSE(VnElementCacheExists()) << "the page takes its cache along";
    }
}

// A crafter's page before the server has described the player's
// inventory: nothing held, nothing craftable, and no question the item
// client cannot answer; a bag message of another inventory changes nothing.
TEST_F(CraftTest, BeforeThePlayersInventory) {
    const uint32_t formula = FormulaWhere(OneElement);
    ASSERT_LT(formula, ITEM_FORMULAS);
    Ware(WARE, formula, 1);
    ItemCliSrvInventoryDestroy(INVENTORY);
    Pass();
    ASSERT_FALSE(ItemCliHasPlayerInventory());
    const FrameId page = Page();
    ASSERT_TRUE(page);
    EXPECT_EQ(EntryCount(CtlFrameListGetItemFrameId(ListOf(page), (int32_t)WARE)), 0u);
    Choose(page, WARE);
    EXPECT_FALSE(CraftEnabled(page));
    const UiMsgBagItem added = {HERO_INVENTORY, HERO_SWORD, 0, 0};
    UiMsgBroadcast<UI_MSG_BAG_ITEM_ADDED>(&added);
    Pass();
    EXPECT_EQ(VnElementCachePoolSize(), 1u);
}

// Element pictures: the art holds the last three in the other order.
TEST(CraftTables, ElementImages) {
    const struct {
        uint32_t element;
        int32_t  image;
    } cases[] = {{0, 0}, {37, 37}, {38, 40}, {39, 39}, {40, 38}, {41, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(VnElementImage(c.element), c.image) << c.element;
}

// The cache against a sorted multiset of stacks per element: 10,000 random
// adds, quantity and element changes and removals, with items that are no
// materials and elements past the tables among them.  Totals and the order
// (equal quantities in the order they came) agree after every step, and
// the pool grows only past the most stacks ever held at once.
TEST_F(CraftTest, ElementCacheAgreesWithAMultisetModel) {
    struct Stack {
        uint32_t quantity, item;
    };
    struct ByQuantity {
        bool operator()(const Stack& a, const Stack& b) const { return a.quantity < b.quantity; }
    };
    std::map<uint32_t, std::multiset<Stack, ByQuantity>> model;
    std::map<uint32_t, uint32_t>                         listedUnder;  // item -> element
    VnElementCacheCreate();
    ASSERT_EQ(VnElementCachePoolSize(), 1u) << "the fixture carries no materials";
    std::mt19937 rng(194);
    constexpr uint32_t FIRST = 1000, ITEMS = 80, ELEMENTS = 5;
    size_t             peak = 0;
    const auto         erase = [&](uint32_t item) {
        auto& set = model[listedUnder[item]];
        for (auto it = set.begin(); it != set.end(); ++it)
            if (it->item == item) {
                set.erase(it);
                break;
            }
        listedUnder.erase(item);
    };
    // Elements 41 and 45 are past the tables; type 5 is no material.
    const auto define = [&](uint32_t item) {
        const uint32_t pick = rng() % 20;
        const uint32_t element = pick == 0 ? 41 : pick == 1 ? 45 : 36 + rng() % ELEMENTS;
        bool existed = false;
        ItemCliSrvSetGeneral(item, 0x1000 + item, pick == 2 ? TYPE_PLAIN : VN_ITEM_TYPE_MATERIAL, 0, 0, 0, 0, 0, 1,
                             false, &existed);
        const uint32_t modifier = Modifier(KIND_ELEMENT, element);
        ItemCliSrvSetDetail(item, 600 + item, 1 + rng() % 12, L"Material", 1, &modifier);
        return pick > 2 ? element : ITEM_ELEMENTS;
    };
    for (uint32_t step = 0; step < 10000; ++step) {
        const uint32_t item = FIRST + rng() % ITEMS;
        const bool     listed = listedUnder.count(item) != 0;
        switch (rng() % 3) {
        case 0: {  // a stack arrives (again, when listed: counted once)
            const uint32_t element = listed ? listedUnder[item] : define(item);
            const bool     added = VnElementCacheAddItem(item);
            ASSERT_EQ(added, element < ITEM_ELEMENTS && !listed) << step;
            if (added && !listed) {
                model[element].insert({ItemCliGetQuantity(item), item});
                listedUnder[item] = element;
            }
            break;
        }
        case 1: {  // its quantity or element changes
            const uint32_t before = listed ? listedUnder[item] : ITEM_ELEMENTS;
            const uint32_t quantity = listed ? ItemCliGetQuantity(item) : 0;
            const uint32_t element = define(item);
            const bool     changed = listed && (element != before || ItemCliGetQuantity(item) != quantity);
            ASSERT_EQ(VnElementCacheUpdateItem(item), changed) << step;
            if (changed) {
                erase(item);
                if (element < ITEM_ELEMENTS) {
                    model[element].insert({ItemCliGetQuantity(item), item});
                    listedUnder[item] = element;
                }
            }
            break;
        }
        default:  // it leaves
            ASSERT_EQ(VnElementCacheRemoveItem(item), listed) << step;
            if (listed)
                erase(item);
        }
        peak = std::max(peak, listedUnder.size());
        for (uint32_t e = 36; e < ITEM_ELEMENTS; ++e) {
            uint32_t total = 0;
            Ids      expected, actual;
            for (const Stack& s : model[e]) {
                total += s.quantity;
                expected.push_back(s.item);
            }
            int32_t cursor = 0;
            while (cursor >= 0)
                if (const uint32_t next = VnElementCacheNextItem(e, &cursor))
                    actual.push_back(next);
            ASSERT_EQ(VnElementCacheGetCount(e), total) << "element " << e << " step " << step;
            ASSERT_EQ(actual, expected) << "element " << e << " step " << step;
        }
        ASSERT_EQ(VnElementCachePoolSize(), 1 + peak) << "freed nodes are used first; step " << step;
    }
    EXPECT_GT(peak, 20u) << "the pool grew past its first chunk";
    int32_t cursor = -1;
    EXPECT_EQ(VnElementCacheNextItem(36, &cursor), 0u) << "after the last stack";
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(VnElementCacheGetCount(41), 0u);
}

// Through the codec and the game view's own dispatcher and dialog row: the
// crafter (195), its offer (131) and the crafting delivery (201) open the
// vendor window with the crafting page; a crafter offering twice gives two
// pages sharing one cache, which goes with the window.
TEST_F(CraftTest, TheGameViewOpensItFromTheServer) {
    const uint32_t formula = FormulaWhere(OneElement);
    ASSERT_LT(formula, ITEM_FORMULAS);
    Ware(WARE, formula, 1);
    Ware(OTHER_WARE, formula, 2);
    Material(100, ConstItemGetFormula(formula)->ingredients[0].materialKind, 1, BACKPACK, 3);
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const float factor = 1.0f;
    uint32_t    factorBits = 0;
    memcpy(&factorBits, &factor, sizeof(factorBits));
    Send(Words(195, {CRAFTER}));
    for (int offer = 0; offer < 2; ++offer) {
        Send(std::move(game::MsgBuilder(131).Array({WARE, OTHER_WARE}, 16)));
        Send(Words(201, {CHAR_TRANSACTION_CRAFT, factorBits}));
    }
    Pass();
    const FrameId w = FrameGetChild(gm, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE);
    ASSERT_TRUE(w);
    const FrameId pages = FrameGetChild(w, VN_CHILD_PAGES);
    const FrameId page = CtlPageGetPage(pages, 0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, VnCraftProc));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, 1), VnCraftProc));
    const FrameId list = ListOf(page);
    EXPECT_EQ(EntryCount(CtlFrameListGetItemFrameId(list, (int32_t)WARE)), 1u);
    EXPECT_EQ(EntryCount(CtlFrameListGetItemFrameId(list, (int32_t)OTHER_WARE)), 0u) << "two needed, one held";
    Choose(page, WARE);
    const Strings sent = Craft(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GivenBy(sent[0]), Ids{100}) << sent[0];
    EXPECT_TRUE(VnElementCacheExists());
    FrameDestroy(w);
    Pass();
    EXPECT_FALSE(VnElementCacheExists());
    FrameDestroy(gm);
}

}  // namespace vncraft_test
