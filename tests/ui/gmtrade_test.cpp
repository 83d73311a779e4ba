// The trade window against the real trade client fed by the server's trade
// messages through the codec: the requests each step sends and the states
// they lead to, removals from a submitted offer, refusals, cancelling a
// session already closed, and the summary of a completed trade.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/ui/game/gmtrade.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmtradecart.h"

#include <string>
#include <vector>

namespace gmtrade_test {

using Strings = std::vector<std::string>;
using game::charmsg::Words;

constexpr uint32_t PARTNER = 8;

const TradeCliLinks s_tradeLinks = {
    .gameSend = [](uint32_t bytes, const void* msg) { LinksGet<CharCliLinks>().gameSend(bytes, msg); },
};

class TradeWindowTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        TradeCliMsgRegister();
        swap = new TLinksSwap<TradeCliLinks>(s_tradeLinks);
        Send(game::charmsg::PlayerCharacter(PARTNER, 81, 0, 0, 0, L"Orrin"));
        record.Take();
    }
    void TearDown() override {
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
        TradeCliReset();
        delete swap;
        TradeCliMsgUnregister();
        SkillTest::TearDown();
    }
    // A session the partner opened and the window past its prompt.
    void Open() {
        Send(Words(0, {PARTNER}));
        const UiMsgTradeOpened started = {0, PARTNER};
        dialog = Control(Parent(), DlgTradeFrameProc, 0, {100, 100}, {400, 500}, 71, (uintptr_t)&started);
        ASSERT_TRUE(dialog);
        Pass();
        record.Take();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    uint32_t State() const {
        uint32_t state = 99;
        FrameSendMsg(dialog, DLGTRADE_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    uint32_t CartCount() const {
        uint32_t count = 0;
        FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_GET_COUNT, nullptr, &count);
        return count;
    }
    void Click(int32_t code) { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    void Result(uint32_t status) { Send(Words(1, {status})); }
    std::string Sent() {
        std::string out;
        for (const std::string& line : record.Take("send "))
            out += (out.empty() ? "" : ";") + line;
        return out;
    }
    // Offer item x quantity from the player's cart, confirmed.
    void Offer(uint32_t item, uint32_t quantity) {
        FrameNotify(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_NOTIFY_ADDED, item, quantity);
        Result(0);
    }

    FrameId                    dialog = 0;
    TLinksSwap<TradeCliLinks>* swap = nullptr;
};

// Offer, submit and accept go out one at a time as 2, 3 and 7 with the
// states 1, 2, 3; the partner taking their offer back returns the player to
// 2; the summary names only the side that gave something.
TEST_F(TradeWindowTest, OfferSubmitAcceptAndTheSummary) {
    Open();
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    FrameNotify(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_NOTIFY_ADDED, 100, 3);
    EXPECT_FALSE(FrameIsEnabled(Child(DLGTRADE_CHILD_MODIFY))) << "a request in flight";
    Result(0);
    EXPECT_TRUE(FrameIsEnabled(Child(DLGTRADE_CHILD_MODIFY)));
    EXPECT_EQ(CartCount(), 1u);
    Click(DLGTRADE_CHILD_MODIFY);
    Result(0);
    EXPECT_EQ(State(), TRADE_STATE_OFFERED);
    EXPECT_FALSE(FrameIsEnabled(Child(DLGTRADE_CHILD_ACCEPT))) << "the partner has not offered";
    Send(Words(3, {0}));
    EXPECT_TRUE(FrameIsEnabled(Child(DLGTRADE_CHILD_ACCEPT)));
    Click(DLGTRADE_CHILD_ACCEPT);
    Result(0);
    EXPECT_EQ(State(), TRADE_STATE_ACCEPTED);
    EXPECT_EQ(Sent(), "send 2 100 3;send 3 0;send 7");

    Send(Words(7, {}));
    EXPECT_EQ(State(), TRADE_STATE_OFFERED);
    EXPECT_FALSE(FrameIsShown(Child(DLGTRADE_CHILD_WARN_MODIFIED)));
    Send(Words(3, {0}));
    EXPECT_TRUE(FrameIsShown(Child(DLGTRADE_CHILD_WARN_MODIFIED))) << "changed after submitting";
    Click(DLGTRADE_CHILD_ACCEPT);
    Result(0);
    record.Take();
    Send(Words(9, {}));
    EXPECT_FALSE(FrameIsValid(dialog));
    const Strings printed = record.Take("comm print 10 ");
    ASSERT_EQ(printed.size(), 1u) << ::testing::PrintToString(printed);
    EXPECT_EQ(printed[0].rfind("comm print 10 1101", 0), 0u) << printed[0];
}

// A removal from a submitted offer takes the offer back first (6, then 5);
// a refused removal shows its item again; a change the server refuses is
// asked for once and the removals waiting on it are dropped.
TEST_F(TradeWindowTest, RemovalsTakeTheOfferBackAndRefusalsResync) {
    Open();
    Offer(100, 3);
    Click(DLGTRADE_CHILD_MODIFY);
    Result(0);
    record.Take();
    FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 6");
    Result(0);
    EXPECT_EQ(Sent(), "send 5 100 3");
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    Result(0);
    EXPECT_EQ(CartCount(), 0u);

    Offer(101, 1);
    record.Take();
    FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(CartCount(), 0u);
    EXPECT_EQ(Sent(), "send 5 101 1");
    Result(1);
    EXPECT_EQ(CartCount(), 1u) << "refused: the item is still offered and shows";
    EXPECT_TRUE(FrameIsEnabled(Child(DLGTRADE_CHILD_MODIFY)));

    Click(DLGTRADE_CHILD_MODIFY);
    Result(0);
    record.Take();
    FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    Result(1);
    Result(1);
    EXPECT_EQ(Sent(), "send 6") << "no loop of change requests";
    EXPECT_EQ(State(), TRADE_STATE_OFFERED);
    EXPECT_EQ(CartCount(), 1u);
    EXPECT_TRUE(FrameIsEnabled(Child(DLGTRADE_CHILD_MODIFY)));
}

// Cancel with the session already closed sends nothing and closes at once;
// the prompt's View starts trading; a cancel prints 1113.
TEST_F(TradeWindowTest, CancelAndThePrompt) {
    const UiMsgTradeOpened incoming = {1, PARTNER};
    const FrameId parent = Parent();
    RecordNotifications(parent);
    dialog = Control(parent, DlgTradeFrameProc, 0, {100, 100}, {400, 300}, 71, (uintptr_t)&incoming);
    ASSERT_TRUE(Child(DLGTRADE_CHILD_PROMPT) && Child(DLGTRADE_CHILD_VIEW));
    EXPECT_EQ(State(), TRADE_STATE_NONE);
    FrameSendMsg(dialog, DLGTRADE_MSG_VIEW, nullptr, nullptr);
    EXPECT_EQ(State(), TRADE_STATE_OFFERING);
    EXPECT_FALSE(Child(DLGTRADE_CHILD_PROMPT));
    EXPECT_TRUE(Child(DLGTRADE_CHILD_CART_PLAYER));
    EXPECT_EQ(TakeNotes(), "71:7:0");
    record.Take();
    Click(DLGTRADE_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog)) << "no session: closed at once";
    EXPECT_EQ(TakeNotes(), "71:6:0");
    Strings printed, sent;
    for (const std::string& line : record.Take(""))
        if (line.rfind("comm print", 0) == 0)
            printed.push_back(line);
        else if (line.rfind("send ", 0) == 0)
            sent.push_back(line);
    EXPECT_EQ(printed, Strings{"comm print 10 1113"});
    EXPECT_EQ(sent, Strings{});
}

}  // namespace gmtrade_test
