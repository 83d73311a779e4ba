// Gold on the screen: the display's platinum and gold parts and its colour
// against what the player holds, the transfer limits, the gold edit's typing,
// spins and modes (typed text refused past the limits, a paste too), the
// split dialog's buttons, and the game view's gold drop dialog made by the
// program's own child table.  Gold comes from the server's messages through
// the codec.
#include "uiharness.h"

#include "agentharness.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uigame.h"

#include <string>

namespace gmgold_test {

constexpr uint32_t INVENTORY = 9;

class GmGoldTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        ItemCliMsgRegister();
        server = new agt::Scripter;
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        panel = Parent();
        RecordNotifications(panel);
    }
    void TearDown() override {
        delete server;
        ItemCliMsgUnregister();
        ItemCliReset();
        UiWindowTest::TearDown();
    }
    // The character's and the storage's gold set by the server's add and
    // take messages (319, 334; 320, 335).
    void Gold(uint32_t character, uint32_t storage) {
        Change(319, 334, ItemCliGetGold(), character);
        Change(320, 335, ItemCliGetGoldStorage(), storage);
        Pass();
    }
    void Change(uint32_t add, uint32_t take, uint32_t now, uint32_t want) {
        if (want == now)
            return;
        game::MsgBuilder m(want > now ? add : take);
        m.U32(INVENTORY).U32(want > now ? want - now : now - want);
        server->Deliver(m.Data(), m.Bytes());
    }
    static std::wstring Number(uint32_t n) { return TextEncodeParams(4, TEXT_PARAM_NUM1, n, 0); }
    static std::wstring Text(FrameId display, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(display, code), &coded);
        return coded.Ptr() ? coded.Ptr() : L"";
    }
    static std::wstring Box(FrameId edit, int32_t code) {
        wchar_t text[32] = {};
        CtlEditGetText(FrameGetChild(edit, code), 32, text);
        return text;
    }
    // What a paste does: the whole text replaced, one change notified.
    static void Paste(FrameId edit, int32_t code, const wchar_t* text) {
        const FrameId box = FrameGetChild(edit, code);
        CtlEditSetText(box, text);
        FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    static uint32_t Ask(FrameId edit, uint32_t msg) {
        uint32_t value = 0;
        FrameSendMsg(edit, msg, nullptr, &value);
        return value;
    }
    static void Send(FrameId edit, uint32_t msg, uint32_t value) { FrameSendMsg(edit, msg, &value, nullptr); }
    FrameId Edit(uint32_t style) { return Control(panel, GmGoldEditProc, style, {100, 100}, {190, 24}, 7); }

    agt::Scripter* server = nullptr;
    FrameId        panel = 0;
};

// The Part's own figures: 999 has no platinum part, 1000 is "1" and "0",
// the always-platinum style shows "0" for 5; a price is red only past what
// the player may spend (the account variant counts the storage too).
TEST_F(GmGoldTest, DisplayShowsPlatinumAndGoldAndColoursWhatCannotBeAfforded) {
    const struct {
        const char* what;
        uint32_t    style, value, character, storage;
        bool        platinum;
        uint32_t    colour;
    } cases[] = {
        {"999", 0, 999, 0, 0, false, GM_GOLD_COLOR},
        {"1000", 0, 1000, 0, 0, true, GM_GOLD_COLOR},
        {"5 always platinum", GM_GOLD_STYLE_ALWAYS_PLATINUM, 5, 0, 0, true, GM_GOLD_COLOR},
        {"price past the gold", GM_GOLD_STYLE_AFFORD, 1500, 1400, 100, true, GM_GOLD_COLOR_UNAFFORDABLE},
        {"price within the account", GM_GOLD_STYLE_AFFORD_ACCOUNT, 1500, 1400, 100, true, GM_GOLD_COLOR},
        {"price past the account", GM_GOLD_STYLE_AFFORD_ACCOUNT, 1500, 1400, 99, true, GM_GOLD_COLOR_UNAFFORDABLE},
        {"price within the gold", GM_GOLD_STYLE_AFFORD, 1400, 1400, 0, true, GM_GOLD_COLOR},
    };
    for (const auto& c : cases) {
        Gold(c.character, c.storage);
        const FrameId display = Control(panel, GmGoldProc, c.style, {100, 100}, {200, 32});
        Send(display, GM_GOLD_MSG_SET_VALUE, c.value);
        Pass();
        const FrameId platinum = FrameGetChild(display, GM_GOLD_CHILD_PLATINUM_TEXT);
        EXPECT_EQ(FrameIsShown(platinum) != 0, c.platinum) << c.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(display, GM_GOLD_CHILD_PLATINUM_ICON)) != 0, c.platinum) << c.what;
        EXPECT_TRUE(Text(display, GM_GOLD_CHILD_GOLD_TEXT) == Number(c.value % 1000)) << c.what;
        if (c.platinum) {
            EXPECT_TRUE(Text(display, GM_GOLD_CHILD_PLATINUM_TEXT) == Number(c.value / 1000)) << c.what;
        }
        EXPECT_EQ(CtlTextGetColor(FrameGetChild(display, GM_GOLD_CHILD_GOLD_TEXT)), c.colour) << c.what;
        // Laid out from the right edge: the gold icon ends there.
        EXPECT_EQ(Placed(FrameGetChild(display, GM_GOLD_CHILD_GOLD_ICON)).x1, 200) << c.what;
        FrameDestroy(display);
    }
}

// The character's gold display follows the server's changes, and the
// colour of a price follows the gold it is measured against.
TEST_F(GmGoldTest, DisplayFollowsTheServersGold) {
    Gold(2500, 0);
    const FrameId own = Control(panel, GmGoldProc, GM_GOLD_STYLE_CHARACTER, {100, 100}, {200, 32});
    const FrameId price = Control(panel, GmGoldProc, GM_GOLD_STYLE_AFFORD, {100, 200}, {200, 32});
    Send(price, GM_GOLD_MSG_SET_VALUE, 2000);
    Pass();
    EXPECT_TRUE(Text(own, GM_GOLD_CHILD_PLATINUM_TEXT) == Number(2));
    EXPECT_TRUE(Text(own, GM_GOLD_CHILD_GOLD_TEXT) == Number(500));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(price, GM_GOLD_CHILD_GOLD_TEXT)), GM_GOLD_COLOR);
    Gold(750, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(own, GM_GOLD_CHILD_PLATINUM_TEXT)));
    EXPECT_TRUE(Text(own, GM_GOLD_CHILD_GOLD_TEXT) == Number(750));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(price, GM_GOLD_CHILD_GOLD_TEXT)), GM_GOLD_COLOR_UNAFFORDABLE);
    EXPECT_TRUE(Text(price, GM_GOLD_CHILD_PLATINUM_TEXT) == Number(2)) << "a price keeps its value";
}

// The limits of a transfer between character (100,000) and storage
// (1,000,000).
TEST_F(GmGoldTest, TransferLimits) {
    const struct {
        uint32_t character, storage, deposit, withdraw;
    } cases[] = {
        {99500, 2000, 99500, 500},    // the character's room bounds the withdrawal
        {100000, 5000, 100000, 0},    // a full purse takes nothing more
        {400, 1000000, 0, 99600},     // a full storage takes nothing more
        {300, 999900, 100, 99700},    // the storage's room bounds the deposit
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Gold(c.character, c.storage);
        EXPECT_EQ(GmGoldMaxDeposit(), c.deposit) << c.character << " " << c.storage;
        EXPECT_EQ(GmGoldMaxWithdraw(), c.withdraw) << c.character << " " << c.storage;
    }
}

// Typing: "12" into the platinum box at 345 gives 12,345, "500" into the
// gold box at 2,000 gives 2,500 (each notified once); what lies past the
// maximum, a 20-digit paste and a text that is not a number are refused
// and the boxes show the value again.
TEST_F(GmGoldTest, TypedAmountsWithinTheLimitsAreTakenAndOthersRefused) {
    const FrameId edit = Edit(0);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 50000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 345);
    EXPECT_EQ(TakeNotes(), "") << "set by message: no notification";
    EXPECT_EQ(Box(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD), L"345");
    EXPECT_EQ(Box(edit, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM), L"0");

    const FrameId plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM);
    FrameSetFocus(plat);
    ASSERT_TRUE(FrameHasFocus(plat));
    CtlEditSetText(plat, L"");
    for (wchar_t c : std::wstring(L"12")) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(c, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
    Pass();
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 12345u);
    EXPECT_EQ(TakeNotes(), "7:6:1345 7:6:12345");

    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 2000);
    Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD, L"500");
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 2500u);
    EXPECT_EQ(TakeNotes(), "7:6:2500");

    for (const wchar_t* refused : {L"99999999", L"51", L"12345678901234567890", L"4294967296"}) {
        Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM, refused);
        EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 2500u);
        EXPECT_EQ(Box(edit, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM), L"2");
        EXPECT_EQ(Box(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD), L"500");
    }
    EXPECT_EQ(TakeNotes(), "");
    // Below the minimum: refused too.
    Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 2100);
    Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD, L"0");
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 2500u);
    EXPECT_EQ(Box(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD), L"500");
}

// Spins step by 1 and 1000; a step below 0 is ignored, one past the
// maximum stops there, and one past 2^32 saturates before the clamp.
TEST_F(GmGoldTest, SpinsStepWithinTheLimits) {
    const FrameId edit = Edit(0);
    const FrameId gold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_GOLD);
    const FrameId plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_PLATINUM);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 0xFFFFFFFF);
    const struct {
        uint32_t start;
        FrameId  spin;
        uint32_t notify;
        uint32_t value;
        const char* notes;
    } cases[] = {
        {999, plat, UI_SPIN_NOTIFY_DOWN, 999, ""},
        {0, gold, UI_SPIN_NOTIFY_DOWN, 0, ""},
        {999, gold, UI_SPIN_NOTIFY_UP, 1000, "7:6:1000"},
        {1500, plat, UI_SPIN_NOTIFY_DOWN, 500, "7:6:500"},
        {0xFFFFFF00, plat, UI_SPIN_NOTIFY_UP, 0xFFFFFFFF, "7:6:4294967295"},
        {0xFFFFFFFF, gold, UI_SPIN_NOTIFY_UP, 0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, c.start);
        FrameNotify(c.spin, c.notify, 0, 0);
        EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.value) << c.start;
        EXPECT_EQ(TakeNotes(), c.notes) << c.start;
    }
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 1200);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 500);
    FrameNotify(plat, UI_SPIN_NOTIFY_UP, 0, 0);
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 1200u);
}

// The modes follow the gold: a withdrawal at 99,500 carried and 2,000
// stored may take 500; a deposit whose storage fills up to 1,000,000 has
// maximum 0, which notifies 7 and then 8 under a minimum of 1.  Message 70
// stops the following.
TEST_F(GmGoldTest, ModesFollowTheGoldAndTellWhenTheMaximumFallsBelowTheMinimum) {
    Gold(99500, 2000);
    const FrameId withdraw = Edit(GM_GOLD_EDIT_STYLE_WITHDRAW);
    EXPECT_EQ(Ask(withdraw, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 500u);
    FrameDestroy(withdraw);

    Gold(5000, 999000);
    const FrameId deposit = Edit(GM_GOLD_EDIT_STYLE_DEPOSIT);
    EXPECT_EQ(Ask(deposit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 1000u);
    Send(deposit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 1);
    FrameSendMsg(deposit, GM_GOLD_EDIT_MSG_SET_LARGEST, nullptr, nullptr);
    TakeNotes();
    Gold(5000, 1000000);
    EXPECT_EQ(Ask(deposit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 0u);
    EXPECT_EQ(TakeNotes(), "7:6:1 7:7:0 7:8:0") << "clamped to the minimum, the maximum, below it";

    FrameSendMsg(deposit, GM_GOLD_EDIT_MSG_FOLLOW, nullptr, nullptr);
    Gold(5000, 0);
    EXPECT_EQ(Ask(deposit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 0u);
    FrameSendMsg(deposit, GM_GOLD_EDIT_MSG_FOLLOW, (const void*)1, nullptr);
    Gold(6000, 0);
    EXPECT_EQ(Ask(deposit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 6000u);
}

// The split dialog: OK is enabled only for an amount above 0, Max takes the
// largest, OK notifies the amount and closes; the Max button names the
// maximum; a maximum below the minimum closes it; Cancel closes silently.
TEST_F(GmGoldTest, SplitDialogAnswersTheChosenAmount) {
    Gold(1234, 0);
    const GmGoldSplitCreate param = {TextEncode(809), TextEncode(808)};
    auto open = [&] {
        const FrameId dialog = FrameCreate(panel, 0, 5, GmGoldSplitProc, (uintptr_t)&param, nullptr);
        FrameSetRect(dialog, {100, 100}, {300, 160});
        Pass();
        return dialog;
    };
    FrameId dialog = open();
    const FrameId edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
    const FrameId ok = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_OK);
    ASSERT_TRUE(edit && ok);
    EXPECT_TRUE(FrameHasFocus(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD)));
    EXPECT_FALSE(FrameIsEnabled(ok));
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 1234u) << "spends the character's gold";
    EXPECT_NE(Asked().find("963(c1=2500(n1=1,n2=234))"), std::string::npos);

    Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD, L"20");
    EXPECT_TRUE(FrameIsEnabled(ok));
    Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD, L"0");
    EXPECT_FALSE(FrameIsEnabled(ok));
    CtlBtnClick(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_MAX));
    EXPECT_TRUE(FrameIsEnabled(ok));
    TakeNotes();
    CtlBtnClick(ok);
    Pass();
    EXPECT_EQ(TakeNotes(), "5:6:1234");
    EXPECT_FALSE(FrameIsValid(dialog));

    dialog = open();
    CtlBtnClick(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_CANCEL));
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeNotes(), "");

    dialog = open();
    Send(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_MINIMUM, 1000);
    Gold(900, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeNotes(), "");
}

// The game view made by the Game frame's own table drops gold through the
// real split dialog (child 105): 500 from the server, 20 typed, OK.
TEST_F(GmGoldTest, TheGameViewsGoldDropDialogIsTheSplitDialog) {
    PrefResetForTest();
    PrefInitialize();
    static std::vector<uint32_t> dropped;
    dropped.clear();
    GmViewLinks links = uih::GameMapViewLinks();
    links.charDropGold = [](uint32_t gold) { dropped.push_back(gold); };
    TLinksSwap<GmViewLinks> swap(links);
    Gold(500, 0);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();

    const uint32_t     data[3] = {0, 0, 0};
    int32_t            accept = 5;
    FrameMsgDragTarget drag = {0, 0, GM_GOLD_DRAG_CHARACTER, data, &accept, 0, 0};
    GmViewDrop(view, &drag);
    Pass();
    const FrameId dialog = FrameGetChild(view, 105);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, GmGoldSplitProc));
    const FrameId edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
    EXPECT_EQ(Ask(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 500u);
    Paste(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD, L"20");
    CtlBtnClick(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_OK));
    Pass();
    EXPECT_EQ(dropped, std::vector<uint32_t>{20});
    EXPECT_FALSE(FrameGetChild(view, 105));
    FrameDestroy(view);
    Pass();
    PrefResetForTest();
}

}  // namespace gmgold_test
