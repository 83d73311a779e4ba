// The collector page against the item client: trophies of the wanted kind
// gathered from the carried bags, the smallest stacks given first, what
// one request cannot carry refused with a box, and the page following
// trophies as they come and go.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/vendor/vendor.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vncollect_test {

using Strings = std::vector<std::string>;
using Given = std::vector<std::pair<uint32_t, uint32_t>>;
using namespace gmitemfix;

constexpr uint32_t COLLECTOR = 41, TROPHY_DEF = 900, WANTED = 90, PRIZE = 95, OTHER_PRIZE = 96;

// The items a 75 (or 72) send gives, with their quantities (75 packs them
// as bytes after the sixteen ids).
Given GivenBy(const std::string& line) {
    std::istringstream in(line.substr(5));
    std::vector<uint32_t> w;
    for (uint32_t v; in >> v;)
        w.push_back(v);
    Given given;
    if (w.size() < 4 + CHAR_MAX_TRANSACT_ITEM_COUNT)
        return given;
    const uint32_t count = w[3];
    for (uint32_t i = 0; i < count && i < CHAR_MAX_TRANSACT_ITEM_COUNT; ++i) {
        uint32_t quantity = 0;
        if (w[0] == 75 && w.size() > 5 + CHAR_MAX_TRANSACT_ITEM_COUNT + i / 4)
            quantity = (w[5 + CHAR_MAX_TRANSACT_ITEM_COUNT + i / 4] >> (8 * (i % 4))) & 0xFF;
        given.push_back({w[4 + i], quantity});
    }
    return given;
}

class CollectTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        for (uint32_t prize : {PRIZE, OTHER_PRIZE})
            Loose(prize, 700 + prize, 1);
    }
    // An item the client knows without holding it: the wanted one, prizes.
    static void Loose(uint32_t id, uint32_t def, uint32_t quantity) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, TYPE_PLAIN, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(id, def, quantity, L"Prize", 0, nullptr);
    }
    static void Trophy(uint32_t id, uint32_t quantity, uint32_t slot, uint32_t bag = POUCH) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, TYPE_PLAIN, 0, 0, 0, 0, 0, 1, false, &existed));
        ItemCliSrvSetDetail(id, TROPHY_DEF, quantity, L"Trophy", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, id, bag, slot);
    }
    // The collector's page for a need of `needed` (0: no wanted item).
    FrameId Page(uint32_t needed) {
        if (needed)
            Loose(WANTED, TROPHY_DEF, needed);
        Pass();
        const FrameId w = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        const uint32_t prizes[2] = {PRIZE, OTHER_PRIZE};
        const UiMsgAccumList collect = {{CHAR_TRANSACTION_COLLECT, COLLECTOR, 0, 1}, 1.0f, 2, prizes,
                                        TextEncode(975), needed ? WANTED : 0};
        FrameSendMsg(w, VN_MSG_ADD_SERVICE, &collect.header, nullptr);
        Pass();
        record.Take();
        return CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), 0);
    }
    void ChoosePrize(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_COLLECT_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        CtlFrameListSelectItem(list, (int32_t)PRIZE);
        Pass();
    }
    static bool Ready(FrameId page) { return FrameIsEnabled(FrameGetChild(page, VN_COLLECT_CHILD_EXCHANGE)); }
    static bool ShortShown(FrameId page) { return FrameIsShown(FrameGetChild(page, VN_COLLECT_CHILD_REMAINING)); }
    Strings Exchange(FrameId page) {
        record.Take();
        FrameNotify(FrameGetChild(page, VN_COLLECT_CHILD_EXCHANGE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
        return record.Take("send ");
    }
};

// Need 5 of stacks 3, 1, 4: (1, 1), (3, 3), (4, 1); of 6 and 2: (2, 2),
// (6, 3); the chosen prize is what comes back.
TEST_F(CollectTest, SmallestStacksFirst) {
    Trophy(91, 3, 0);
    Trophy(92, 1, 1);
    Trophy(93, 4, 2);
    const FrameId page = Page(5);
    ASSERT_TRUE(page);
    EXPECT_FALSE(ShortShown(page));
    ChoosePrize(page);
    ASSERT_TRUE(Ready(page));
    const Strings sent = Exchange(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GivenBy(sent[0]), (Given{{92, 1}, {91, 3}, {93, 1}})) << sent[0];
    EXPECT_NE(sent[0].find(" " + std::to_string(PRIZE) + " "), std::string::npos) << sent[0];
    CharCliTransactionDone(CHAR_TRANSACTION_COLLECT);
    Pass();
    EXPECT_EQ(record.Take("sound play ").size(), 1u) << "the collector's sound";
}

TEST_F(CollectTest, LargerStackLast) {
    Trophy(91, 6, 0);
    Trophy(92, 2, 1);
    const FrameId page = Page(5);
    ChoosePrize(page);
    const Strings sent = Exchange(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GivenBy(sent[0]), (Given{{92, 2}, {91, 3}})) << sent[0];
}

// Twenty single trophies for a need of 20 are more stacks than a request
// carries: a box and nothing sent; a need past 255 likewise.
TEST_F(CollectTest, WhatOneRequestCannotCarry) {
    // The pouch's five slots, the backpack's fourteen free ones, one in the satchel.
    for (uint32_t i = 0; i < 20; ++i)
        Trophy(100 + i, 1, i < 5 ? i : i < 12 ? i - 2 : i < 19 ? i + 1 : 1,
               i < 5 ? POUCH : i < 19 ? BACKPACK : SATCHEL);
    const FrameId page = Page(20);
    ChoosePrize(page);
    ASSERT_TRUE(Ready(page)) << "enough are held";
    EXPECT_EQ(Exchange(page), Strings{});
    EXPECT_TRUE(FrameGetChild(page, VN_COLLECT_CHILD_MESSAGE));
}

TEST_F(CollectTest, NeedPastAByte) {
    Trophy(91, 250, 0);
    Trophy(92, 250, 1);
    const FrameId page = Page(300);
    ChoosePrize(page);
    ASSERT_TRUE(Ready(page));
    EXPECT_EQ(Exchange(page), Strings{});
    EXPECT_TRUE(FrameGetChild(page, VN_COLLECT_CHILD_MESSAGE));
}

// Trophies coming and going: losing a stack shows what is missing and
// disables the exchange; a bag message sent again counts nothing twice;
// without a wanted item the exchange gives nothing.
TEST_F(CollectTest, TrophiesComingAndGoing) {
    Trophy(91, 3, 0);
    Trophy(92, 2, 1);
    const FrameId page = Page(5);
    ChoosePrize(page);
    EXPECT_TRUE(Ready(page));
    ItemCliSrvItemRemove(INVENTORY, 92);
    Pass();
    EXPECT_FALSE(Ready(page));
    EXPECT_TRUE(ShortShown(page));
    const UiMsgBagItem again = {INVENTORY, 91, 1, 0};
    UiMsgBroadcast<UI_MSG_BAG_ITEM_ADDED>(&again);
    Pass();
    EXPECT_FALSE(Ready(page)) << "91 counted once";
    EXPECT_NE(Log().find("trophy 91 already counted"), std::string::npos);
    Trophy(94, 2, 3);
    Pass();
    EXPECT_TRUE(Ready(page));
    EXPECT_FALSE(ShortShown(page));
}

TEST_F(CollectTest, NothingWanted) {
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_CHILD_IMAGE));
    ChoosePrize(page);
    ASSERT_TRUE(Ready(page));
    const Strings sent = Exchange(page);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GivenBy(sent[0]), Given{}) << sent[0];
}

}  // namespace vncollect_test
