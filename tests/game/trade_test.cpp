// The trade client through the game protocol's codec: a session from the
// partner's request to the exchange, the requests' preconditions and the
// one-byte quantity, refusals and cancellation, and server messages that
// carry what the session cannot hold.
#include "gameharness.h"
#include "tradetext.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/trade/cli/trdcliapi.h"

using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

MsgBuilder Result(uint32_t status) { return Words(1, { status }); }

// The trade client's messages go where the recording character links'
// do, so the record keeps them in order with the rest.
const TradeCliLinks s_tradeLinks = {
    .gameSend = [](uint32_t bytes, const void* msg) { LinksGet<CharCliLinks>().gameSend(bytes, msg); },
};

class TradeTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        TradeCliMsgRegister();
    }
    void TearDown() override {
        TradeCliMsgUnregister();
        GameTest::TearDown();
    }
    TLinksSwap<TradeCliLinks> tradeLinks{ s_tradeLinks };
    // A session the partner (player 5) opened.
    void Open() {
        Send(Words(0, { 5 }));
        record.Take();
    }
    // Item `item` x `quantity` in the player's offer, confirmed.
    void Offered(uint32_t item, uint32_t quantity) {
        ASSERT_TRUE(TradeCliOfferItem(item, quantity));
        Send(Result(0));
        record.Take();
    }
    static std::string Offer(bool mine) { return TradeOfferText(mine); }
};

}  // namespace

TEST_F(TradeTest, SessionFromRequestToExchange) {
    Send(Words(0, { 5 }));
    EXPECT_EQ(record.Take(), (Events{ "send 0 5", "ui TradeOpened 1 5" }));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);

    // One request at a time.
    EXPECT_TRUE(TradeCliOfferItem(100, 3));
    EXPECT_TRUE(TradeCliIsPending());
    EXPECT_FALSE(TradeCliOfferItem(101, 1));
    EXPECT_FALSE(TradeCliSubmitOffer(10));
    Send(Result(0));
    EXPECT_EQ(record.Take(), (Events{ "send 2 100 3", "ui TradeItemOffered 100", "ui TradeRequestDone" }));

    // The partner's side.
    Send(Words(4, { 200, 7 }));
    Send(Words(4, { 201, 255 }));
    Send(Words(3, { 900 }));
    Send(Words(2, { 0, 4 }));
    EXPECT_EQ(record.Take(), (Events{ "ui TradePartnerGold", "ui TradeOfferCount 4" }));
    EXPECT_EQ(Offer(false), "900 200x7 201x255");

    // Submitted, accepted by both, exchanged.
    EXPECT_TRUE(TradeCliSubmitOffer(50));
    EXPECT_EQ(Offer(true), "0 100x3");  // the gold counts once the server confirms
    Send(Result(0));
    EXPECT_EQ(Offer(true), "50 100x3");
    EXPECT_TRUE(TradeCliAccept());
    Send(Result(0));
    Send(Words(6, {}));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
    Send(Words(9, {}));
    EXPECT_EQ(record.Take(), (Events{ "send 3 50", "ui TradeRequestDone", "send 7", "ui TradeRequestDone", "ui TradePartnerAccepted",
                                      "ui TradeItemWithdrawn 100", "ui TradeCompleted" }));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_EQ(Offer(true), "0");
    EXPECT_EQ(Offer(false), "0");
    // A result outside a session is ignored.
    Send(Result(0));
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(TradeTest, RequestPreconditions) {
    // Closed: cancel succeeds without sending; every other request is
    // refused (its answer would never come and block the next session).
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_FALSE(TradeCliOfferItem(100, 1));
    EXPECT_FALSE(TradeCliSubmitOffer(5));
    EXPECT_FALSE(TradeCliAccept());
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_TRUE(record.Take().empty());
    Open();
    EXPECT_FALSE(TradeCliChangeOffer());      // not submitted
    EXPECT_FALSE(TradeCliWithdrawAccept());   // not accepted
    EXPECT_FALSE(TradeCliRemoveItem(100));    // not offered
    // The quantity travels in one byte: 255 goes, 256 is refused.
    EXPECT_FALSE(TradeCliOfferItem(100, 256));
    EXPECT_NE(Log().find("Trade: offer of 256 of item 100 refused"), std::string::npos);
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_TRUE(record.Take().empty());
    Offered(100, 255);
    EXPECT_EQ(Offer(true), "0 100x255");

    EXPECT_TRUE(TradeCliSubmitOffer(5));
    Send(Result(0));
    EXPECT_FALSE(TradeCliSubmitOffer(6));     // already submitted
    EXPECT_TRUE(TradeCliChangeOffer());
    Send(Result(0));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
    EXPECT_TRUE(TradeCliAccept());
    Send(Result(0));
    EXPECT_TRUE(TradeCliWithdrawAccept());
    Send(Result(0));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_FALSE(TradeCliCancel());           // pending
    EXPECT_EQ(record.Take(), (Events{ "send 3 5", "ui TradeRequestDone", "send 6", "ui TradeRequestDone", "send 7", "ui TradeRequestDone",
                                      "send 4", "ui TradeRequestDone", "send 1" }));

    // The player's offer has a bound like the partner's.
    Send(Result(0));
    TradeCliReset();
    Open();
    for (uint32_t i = 0; i < TRADE_OFFER_ITEMS_LIMIT; ++i)
        Offered(1000 + i, 1);
    EXPECT_FALSE(TradeCliOfferItem(2000, 1));
    EXPECT_NE(Log().find("the offer holds 64 items"), std::string::npos);
}

TEST_F(TradeTest, RefusalsAndRemovals) {
    Open();
    Offered(100, 3);
    Offered(100, 5);
    // Removing uses the first entry's quantity and takes exactly that entry.
    EXPECT_TRUE(TradeCliRemoveItem(100));
    Send(Result(0));
    EXPECT_EQ(record.Take(), (Events{ "send 5 100 3", "ui TradeItemWithdrawn 100", "ui TradeRequestDone" }));
    EXPECT_EQ(Offer(true), "0 100x5");

    // A refused submission takes the flag back; a refused accept clears
    // only its own flag; a refused offer adds nothing.
    EXPECT_TRUE(TradeCliSubmitOffer(40));
    Send(Result(1));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
    EXPECT_EQ(Offer(true), "0 100x5");
    EXPECT_TRUE(TradeCliSubmitOffer(40));
    Send(Result(0));
    EXPECT_TRUE(TradeCliAccept());
    Send(Result(1));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED);
    EXPECT_TRUE(TradeCliOfferItem(101, 1));
    Send(Result(1));
    EXPECT_EQ(Offer(true), "40 100x5");
    EXPECT_EQ(record.Take(), (Events{ "send 3 40", "ui TradeRequestRefused", "send 3 40", "ui TradeRequestDone", "send 7",
                                      "ui TradeRequestRefused", "send 2 101 1", "ui TradeRequestRefused" }));

    // A partner's change clears the player's acceptance and the partner's offer.
    Send(Words(4, { 200, 1 }));
    Send(Words(3, { 70 }));
    EXPECT_TRUE(TradeCliAccept());
    Send(Result(0));
    Send(Words(7, {}));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED);
    EXPECT_EQ(Offer(false), "0");
    // Status 3 locks; with nothing pending a result still reports.
    Send(Result(3));
    Send(Result(0));
    record.Take();
    // A cancel by the server withdraws every item of the player's offer.
    EXPECT_TRUE(TradeCliOfferItem(102, 2));
    Send(Result(2));
    EXPECT_EQ(record.Take(), (Events{ "send 2 102 2", "ui TradeItemWithdrawn 100", "ui TradeCancelled" }));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_EQ(Offer(true), "0");

    TradeCliSetPartnerName(L"Orla");
    EXPECT_TRUE(TradeCliIsPartnerName(L"Orla"));
    EXPECT_FALSE(TradeCliIsPartnerName(L"orla"));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartnerName(L"Orla"));
}

TEST_F(TradeTest, ServerValuesOutOfRangeAreRefused) {
    SendRefused(Words(0, { 0 }), "Trade: message 0 names player 0");
    SendRefused(Words(0, { CHAR_PLAYER_ID_LIMIT }), "Trade: message 0 names player");
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    Open();
    SendRefused(Result(4), "Trade: result status 4");
    SendRefused(Words(2, { 1, 9 }), "Trade: message 2 carries status 1");
    SendRefused(Words(4, { 0, 1 }), "Trade: message 4 names item 0");
    SendRefused(Words(4, { ITEM_ID_LIMIT, 1 }), "Trade: message 4 names item");
    for (uint32_t i = 0; i < TRADE_OFFER_ITEMS_LIMIT; ++i)
        Send(Words(4, { 300 + i, 1 }));
    SendRefused(Words(4, { 999, 1 }), "Trade: partner item 999 beyond 64 items");
    uint32_t count = 0;
    TradeCliGetPartnerOffer(nullptr, &count, nullptr);
    EXPECT_EQ(count, TRADE_OFFER_ITEMS_LIMIT);

    // The partner's offer arriving after the session's end is refused and
    // does not reach the next session.
    Send(Words(9, {}));
    record.Take();
    SendRefused(Words(3, { 500 }), "Trade: message 3 outside a session");
    SendRefused(Words(4, { 400, 2 }), "Trade: message 4 outside a session");
    EXPECT_EQ(Offer(false), "0");
    Open();
    EXPECT_EQ(Offer(false), "0");

    // Leaving a map empties the session.
    Offered(100, 1);
    TradeCliReset();
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_EQ(Offer(true), "0");
    EXPECT_EQ(Offer(false), "0");
    // A session the player asked for (message 5).
    Send(Words(5, { 12 }));
    EXPECT_EQ(record.Take(), Events{ "ui TradeOpened 0 12" });
}

// The player's own request names the partner in client message 0; player 0
// is no one and sends nothing.  It leaves nothing pending: the answer is a
// session or a refusal, never a result.
TEST_F(TradeTest, TheSessionRequestNamesThePlayer) {
    EXPECT_FALSE(TradeCliRequest(0));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_TRUE(TradeCliRequest(7));
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_EQ(record.Take(), (Events{ "send 0 7" }));
}
