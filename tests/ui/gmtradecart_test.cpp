// The trade cart: drops from the bags (a stack asks how many, and the late
// answer is checked again), what a drop may not bring, removals that move
// the following items forward, the lock, clearing, a drag out of the cart,
// and an item that the server takes out of the bags while it is offered.
// Items and bags come from the item client; the server's removal arrives
// through the codec.
#include "uiharness.h"

#include "agentharness.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/hud/gmtradecart.h"

#include <functional>
#include <string>
#include <vector>

namespace gmtradecart_test {

constexpr uint32_t INVENTORY = 9, BAG = 31, STORAGE_BAG = 35;
constexpr uint32_t STACK = 60, KEPT = 61, STORED = 62;  // items 1 to 12 are single

class GmTradeCartTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        ItemCliMsgRegister();
        server = new agt::Scripter;
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BAG, 20, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 8, STORAGE_BAG, 4, 0);
        for (uint32_t id = 1; id <= 12; ++id)
            Item(id, 1, 0, BAG, id - 1);
        Item(STACK, 20, 0, BAG, 15);
        Item(KEPT, 1, 0x100, BAG, 16);
        Item(STORED, 1, 0, STORAGE_BAG, 0);
        panel = Parent();
        RecordNotifications(panel);
        cart = Control(panel, GmTradeCartProc, 0, {100, 100}, {400, 120}, 3);
        Pass();
    }
    void TearDown() override {
        delete server;
        ItemCliMsgUnregister();
        ItemCliReset();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    static void Item(uint32_t id, uint32_t quantity, uint32_t flags, uint32_t bag, uint32_t slot) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, 5, 0, 0, 0, 0, flags, 10, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, quantity, L"Lantern", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, id, bag, slot);
    }
    FrameId Slot(int32_t code) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_LIST), code);
    }
    // The drop protocol on a slot: the query's answer, then the drop.
    int32_t Drop(int32_t code, uint32_t item, uint32_t kind = GM_TRADE_CART_DRAG_BAG) {
        const uint32_t     data[3] = {item, 0, 0};
        int32_t            accept = 0;
        FrameMsgDragTarget drag = {0, 0, kind, data, &accept, 0, 0};
        FrameSendObj(FrameGetObject(Slot(code)), FRAME_MSG_DRAG_TARGET_OVER, &drag, nullptr);
        const int32_t asked = accept;
        if (asked)
            FrameSendObj(FrameGetObject(Slot(code)), FRAME_MSG_DRAG_TARGET_DROP, &drag, nullptr);
        Pass();
        return asked;
    }
    void Offer(uint32_t item) {
        const GmTradeCartItem add = {item, 1};
        FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, &add, nullptr);
    }
    // The items the slots show, in order, "-" for an empty one.
    std::string Shown() const {
        std::string out;
        for (int32_t code = 0; code < (int32_t)GM_TRADE_CART_SLOTS; ++code) {
            uint32_t item = 0;
            FrameSendMsg(Slot(code), GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
            out += (code ? " " : "") + (item ? std::to_string(item) : std::string("-"));
        }
        return out;
    }
    uint32_t Used() const {
        uint32_t used = 0;
        FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_COUNT, nullptr, &used);
        return used;
    }
    void DoubleClick(int32_t code) {
        FrameMsgMouse mouse = {0, 1, 10, 10, 1, 1, 0};
        FrameSendObj(FrameGetObject(Slot(code)), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        Pass();
    }
    static void Lock(FrameId cart, uintptr_t on) { FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_LOCKED, (const void*)on, nullptr); }

    agt::Scripter* server = nullptr;
    FrameId        panel = 0, cart = 0;
};

// A single item is added at once and notified; a stack of 20 opens the split
// dialog, whose answer adds that many; what the cart may not take is refused
// at the query: foreign kinds, items outside the carried bags, items kept
// from trade, duplicates, any item while disabled, and anything once full.
TEST_F(GmTradeCartTest, DropsAddWhatTheCartTakes) {
    EXPECT_EQ(Drop(0, 1), GM_TRADE_CART_DROP_ACCEPT);
    EXPECT_EQ(TakeNotes(), "3:6:1");

    EXPECT_EQ(Drop(1, STACK), GM_TRADE_CART_DROP_ACCEPT);
    const FrameId split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_TRUE(split);
    EXPECT_EQ(Shown(), "1 - - - - - -") << "nothing added before the answer";
    FrameNotify(split, 6, 5, 0);
    Pass();
    EXPECT_EQ(Shown(), "1 60 - - - - -");
    EXPECT_EQ(TakeNotes(), "3:6:60");
    uint32_t stack = 0;
    FrameSendMsg(Slot(1), GM_CTL_ITEM_MSG_GET_STACK, nullptr, &stack);
    EXPECT_EQ(stack, 5u);
    EXPECT_FALSE(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT));

    const struct {
        const char* what;
        uint32_t    item, kind;
    } refused[] = {
        {"a duplicate", 1, GM_TRADE_CART_DRAG_BAG},
        {"a skill drag", 2, 8},
        {"kept from trade", KEPT, GM_TRADE_CART_DRAG_BAG},
        {"in storage", STORED, GM_TRADE_CART_DRAG_BAG},
        {"no item", 999, GM_TRADE_CART_DRAG_BAG},
    };
    for (const auto& r : refused)
        EXPECT_EQ(Drop(2, r.item, r.kind), 0) << r.what;

    FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_DISABLED, (const void*)1, nullptr);
    EXPECT_EQ(Drop(2, 2), 0) << "disabled";
    const std::vector<uih::LayerItem> veil = uih::LayerItems(cart, 8);
    ASSERT_EQ(veil.size(), 1u) << "a disabled cart veils its slots";
    EXPECT_EQ(veil[0].vertices.size(), 4u * 5) << "one filled quad, not an outline's edges";
    FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_DISABLED, nullptr, nullptr);
    for (uint32_t item = 2; item <= 6; ++item)
        Offer(item);
    EXPECT_EQ(Used(), 7u);
    EXPECT_EQ(Drop(6, 7), 0) << "full";
    EXPECT_EQ(TakeNotes(), "") << "the owner's additions are not the player's";
}

// The split dialog's answer comes later: a cart that was disabled, filled
// or given the item meanwhile takes nothing.
TEST_F(GmTradeCartTest, TheSplitAnswerIsCheckedAgain) {
    const struct {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"disabled", [&] { FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_DISABLED, (const void*)1, nullptr); }},
        {"full", [&] { for (uint32_t item = 1; item <= 7; ++item) Offer(item); }},
        {"holding it", [&] { const GmTradeCartItem add = {STACK, 3}; FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, &add, nullptr); }},
    };
    for (const auto& c : cases) {
        FrameDestroy(cart);
        cart = Control(panel, GmTradeCartProc, 0, {100, 100}, {400, 120}, 3);
        Pass();
        ASSERT_EQ(Drop(0, STACK), GM_TRADE_CART_DROP_ACCEPT) << c.what;
        const FrameId split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
        ASSERT_TRUE(split) << c.what;
        const uint32_t before = Used();
        c.meanwhile();
        const uint32_t meanwhile = Used();
        FrameNotify(split, 6, 4, 0);
        Pass();
        EXPECT_EQ(Used(), meanwhile) << c.what;
        EXPECT_EQ(TakeNotes(), "") << c.what << " " << before;
    }
}

// Removing the second of four moves the third and fourth forward; a locked
// cart removes nothing, neither by double click, nor clearing, nor the
// owner's message 73; message 73 on an empty cart does nothing.
TEST_F(GmTradeCartTest, RemovalsKeepTheFilledSlotsFirstAndALockKeepsEverything) {
    for (uint32_t item = 1; item <= 4; ++item)
        Offer(item);
    DoubleClick(1);
    EXPECT_EQ(Shown(), "1 3 4 - - - -");
    EXPECT_EQ(TakeNotes(), "3:7:2");
    EXPECT_EQ(Used(), 3u);

    Lock(cart, 1);
    DoubleClick(0);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
    EXPECT_EQ(Shown(), "1 3 4 - - - -");
    EXPECT_EQ(TakeNotes(), "");
    Lock(cart, 0);

    FrameSendMsg(cart, GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
    EXPECT_EQ(Shown(), "1 3 - - - - -");
    EXPECT_EQ(TakeNotes(), "") << "message 73 does not notify";
    const FrameId empty = Control(panel, GmTradeCartProc, 0, {100, 300}, {400, 120}, 4);
    FrameSendMsg(empty, GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
    FrameSendMsg(empty, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), "");
}

// Clearing a full cart notifies seven removals, last first, and the cart
// takes seven new items afterwards.
TEST_F(GmTradeCartTest, ClearingAFullCartLeavesRoomForSeven) {
    for (uint32_t item = 1; item <= 7; ++item)
        Offer(item);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), "3:7:7 3:7:6 3:7:5 3:7:4 3:7:3 3:7:2 3:7:1");
    EXPECT_EQ(Used(), 0u);
    for (uint32_t item = 6; item <= 12; ++item)
        EXPECT_EQ(Drop(0, item), GM_TRADE_CART_DROP_ACCEPT) << item;
    EXPECT_EQ(Shown(), "6 7 8 9 10 11 12");
}

// The server takes an offered item out of the bags (message 332 through the
// codec): it leaves the cart and the rest move forward; a locked cart keeps
// its items, and its count still names the filled slots.
TEST_F(GmTradeCartTest, AnItemLeavingTheBagsLeavesTheCart) {
    for (uint32_t item = 1; item <= 3; ++item)
        Offer(item);
    auto take = [&](uint32_t item) {
        game::MsgBuilder m(332);
        m.U32(INVENTORY).U32(item);
        server->Deliver(m.Data(), m.Bytes());
        Pass();
    };
    take(2);
    EXPECT_EQ(Shown(), "1 3 - - - - -");
    EXPECT_EQ(TakeNotes(), "3:7:2");

    Lock(cart, 1);
    take(1);
    EXPECT_EQ(Shown(), "1 3 - - - - -");
    EXPECT_EQ(Used(), 2u);
}

// A press and a move of 3 units start a drag of kind 7 with the item; a
// drag that a target took (answer 5) takes the item out of the cart, one
// that none took leaves it.
TEST_F(GmTradeCartTest, DraggingAnItemOutRemovesIt) {
    Offer(1);
    Offer(2);
    Pass();
    for (int32_t answer : {0, 5}) {
        const Vec2 from = FrameMapPoint(Slot(0), Vec2{10, 10}, 0);
        Press(from);
        MoveTo({from.x + 1, from.y + 1}, 1);
        EXPECT_FALSE(FrameGetDragSource()) << "not yet 3 units";
        MoveTo({from.x + 3, from.y}, 1);
        ASSERT_EQ(FrameGetDragSource(), Slot(0));
        FrameMsgDragSource end = {0, 0, GM_TRADE_CART_DRAG_OUT, nullptr, answer, 0, 0};
        FrameSendObj(FrameGetObject(Slot(0)), FRAME_MSG_DRAG_SOURCE_END, &end, nullptr);
        FrameDragCancel();
        Release({from.x + 3, from.y});
        Pass();
    }
    EXPECT_EQ(Shown(), "2 - - - - - -");
    EXPECT_EQ(TakeNotes(), "3:7:1");
}

}  // namespace gmtradecart_test
