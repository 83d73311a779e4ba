// Store requests: every message built goes through the client's channel of
// the authentication protocol and is decoded by a peer's, so what arrives is
// what the server reads; answers are applied as the decoder hands them over.
#include "vxtest.h"

#include "../msg/msgtest.h"
#include "net/login/gcstoremsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// Only its address matters: it names the peer, so the fixture and every PeerReceives call must use
// this same object.
const int s_peer = 0;

class GcStore : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLayerModulesAndPeers(&s_peer);
    }
};

// Steps of 7 make every entry different, so a shifted or repeated item shows up. Sequence(3, 2)
// gives 2, 9 and 16.
std::vector<uint32_t> Sequence(unsigned n, uint32_t base) {
    std::vector<uint32_t> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = base + i * 7;
    return v;
}

// Tests replace entries by index: 5 is the card text, 7 the date and 13 the code.
const wchar_t* const s_cardTexts[GC_STORE_CARD_TEXTS] = {
    L"Orla", L"Stonewright", L"Harbour Row 4", L"VX", L"12", L"4000123412341234", L"Tidemark",
    L"1/12", L"orla@vexholm.invalid", L"Saltgate", L"Northreach", L"Isle of Vex", L"0800", L"123",
};

}  // namespace

TEST_F(GcStore, QuoteOfAFullCartArrivesWhole) {
    std::vector<uint32_t> ids = Sequence(GC_STORE_ROWS, 1000), quantities = Sequence(GC_STORE_ROWS, 1);
    GcStoreCart cart = { GC_STORE_ROWS, ids.data(), quantities.data() };
    GcStoreMsgQuote msg;
    GcStoreBuildQuote(77, &cart, &msg);
    GcStoreMsgQuote got = PeerReceives(3, &s_peer, msg);
    EXPECT_EQ(got.transId, 77u);
    ASSERT_EQ(got.ids.count, GC_STORE_ROWS);
    ASSERT_EQ(got.quantities.count, GC_STORE_ROWS);
    EXPECT_EQ(std::vector<uint32_t>(got.ids.items, got.ids.items + GC_STORE_ROWS), ids);
    EXPECT_EQ(std::vector<uint32_t>(got.quantities.items, got.quantities.items + GC_STORE_ROWS), quantities);

    // With a count of 0 the arrays may be null. The message still holds the full cart from before,
    // so the builder must overwrite the old count.
    GcStoreCart empty = { 0, nullptr, nullptr };
    GcStoreBuildQuote(78, &empty, &msg);
    EXPECT_EQ(PeerReceives(3, &s_peer, msg).ids.count, 0u);
}

TEST_F(GcStore, OrderTextsAreCutToTheirFields) {
    std::wstring texts[GC_STORE_ORDER_TEXTS];
    const wchar_t* ptrs[GC_STORE_ORDER_TEXTS];
    // Sizes in characters, including the terminator. Every text is 300 long, so each must be cut
    // to its size less one: the tenth, with room for 4, arrives as "jjj".
    const unsigned rooms[GC_STORE_ORDER_TEXTS] = { 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64 };
    for (unsigned i = 0; i < GC_STORE_ORDER_TEXTS; ++i) {
        texts[i] = std::wstring(300, (wchar_t)(L'a' + i));
        ptrs[i] = texts[i].c_str();
    }
    // A null text is allowed and must arrive as an empty string.
    ptrs[3] = nullptr;
    const uint32_t values[5] = { 1, 2, 3, 4, 5 };
    GcStoreMsgOrder msg;
    GcStoreBuildOrder(9, values, ptrs, &msg);
    GcStoreMsgOrder got = PeerReceives(3, &s_peer, msg);
    EXPECT_EQ(got.values[4], 5u);
    // The fields are separate members, so this table lets the loop reach them by index, in the
    // same order as rooms.
    const wchar_t* fields[GC_STORE_ORDER_TEXTS] = { got.t1, got.t2, got.t3, got.t4, got.t5, got.t6, got.t7, got.t8,
                                                    got.t9, got.t10, got.t11, got.t12, got.t13, got.t14, got.t15,
                                                    got.t16 };
    for (unsigned i = 0; i < GC_STORE_ORDER_TEXTS; ++i) {
        std::wstring want = i == 3 ? L"" : std::wstring(rooms[i] - 1, (wchar_t)(L'a' + i));
        EXPECT_EQ(std::wstring(fields[i]), want) << "text " << i + 1;
    }
}

TEST_F(GcStore, CardOrderDatesTailAndRefusals) {
    std::vector<uint32_t> ids = Sequence(3, 50), quantities = Sequence(3, 2);
    GcStoreCart cart = { 3, ids.data(), quantities.data() };
    const uint32_t values[5] = { 10, 20, 30, 40, 50 };
    // Only a single digit before the slash gets a leading zero, so "1/12" becomes "01/12". A full
    // date, an empty one and fragments such as "1" or "/" pass unchanged.
    const struct {
        const wchar_t* date;
        const wchar_t* sent;
    } dates[] = { { L"1/12", L"01/12" }, { L"11/12", L"11/12" }, { L"", L"" }, { L"1", L"1" }, { L"/", L"/" } };
    for (const auto& d : dates) {
        const wchar_t* texts[GC_STORE_CARD_TEXTS];
        // Each round works on its own copy of the pointers, so a replaced entry doesn't carry over
        // to the next.
        memcpy(texts, s_cardTexts, sizeof(texts));
        texts[7] = d.date;
        GcStoreMsgOrderCard msg;
        ASSERT_TRUE(GcStoreBuildOrderCard(5, &cart, values, texts, &msg));
        GcStoreMsgOrderCard got = PeerReceives(3, &s_peer, msg);
        EXPECT_EQ(std::wstring(got.t8), d.sent);
        EXPECT_EQ(std::wstring(got.cardTail), L"1234");
        EXPECT_EQ(std::wstring(got.t1), L"Orla");
        EXPECT_EQ(std::wstring(got.t7), L"Tidemark");
        EXPECT_EQ(std::wstring(got.t13), L"0800");
        EXPECT_EQ(got.values[0], 10u);
        EXPECT_EQ(got.ids.count, 3u);
        // Third item of Sequence(3, 2): 2 + 2 * 7.
        EXPECT_EQ(got.quantities.items[2], 16u);
        // The card text and its code appear nowhere in the clear.
        std::string wire(reinterpret_cast<const char*>(&got), sizeof(got));
        // The search looks for the raw bytes of the text, two per character, so 32 bytes for these
        // 16 digits, anywhere in the decoded struct.
        std::wstring card = s_cardTexts[5];
        EXPECT_EQ(wire.find(std::string(reinterpret_cast<const char*>(card.c_str()), card.size() * 2)),
                  std::string::npos);
    }

    // A card text or code longer than its field is refused, never cut.
    std::wstring longCard(32, L'9'), longCode(6, L'1');
    for (int which = 0; which < 2; ++which) {
        const wchar_t* texts[GC_STORE_CARD_TEXTS];
        memcpy(texts, s_cardTexts, sizeof(texts));
        if (which == 0)
            texts[5] = longCard.c_str();
        else
            texts[13] = longCode.c_str();
        GcStoreMsgOrderCard msg;
        // The fill makes the zeros checked below meaningful: they can only come from the builder
        // clearing the message when it refuses.
        memset(&msg, 0xCC, sizeof(msg));
        EXPECT_FALSE(GcStoreBuildOrderCard(5, &cart, values, texts, &msg));
        EXPECT_EQ(msg.id, 0u);
        // The OR is zero only if both the first and the last byte of the block were cleared.
        EXPECT_EQ(msg.block[0] | msg.block[255], 0);
    }
    // 31 and 5 units are the most each field holds.
    const wchar_t* texts[GC_STORE_CARD_TEXTS];
    memcpy(texts, s_cardTexts, sizeof(texts));
    // Skipping the first character shortens the texts to 31 and 5, which leaves just enough room
    // for the terminator.
    texts[5] = longCard.c_str() + 1;
    texts[13] = longCode.c_str() + 1;
    GcStoreMsgOrderCard msg;
    EXPECT_TRUE(GcStoreBuildOrderCard(5, &cart, values, texts, &msg));
    EXPECT_EQ(std::wstring(PeerReceives(3, &s_peer, msg).cardTail), L"9999");
}

TEST_F(GcStore, PhoneFormInfoAndSmallRequests) {
    const uint32_t values[3] = { 7, 8, 9 };
    GcStoreMsgOrderPhone phone;
    // 22 digits go in and 17 arrive; this text is cut, unlike a card text.
    GcStoreBuildOrderPhone(3, values, L"0123456789012345678901", &phone);
    GcStoreMsgOrderPhone gotPhone = PeerReceives(3, &s_peer, phone);
    EXPECT_EQ(std::wstring(gotPhone.text), L"01234567890123456");
    EXPECT_EQ(gotPhone.values[2], 9u);

    GcStoreMsgForm form;
    GcStoreBuildSubmitForm(4, L"https://pay.vexholm.invalid/form", nullptr, &form);
    GcStoreMsgForm gotForm = PeerReceives(3, &s_peer, form);
    EXPECT_EQ(std::wstring(gotForm.text1), L"https://pay.vexholm.invalid/form");
    EXPECT_EQ(std::wstring(gotForm.text2), L"");

    GcStoreMsgInfo info;
    GcStoreBuildProductInfo(5, 11, 12, &info);
    GcStoreMsgInfo gotInfo = PeerReceives(3, &s_peer, info);
    EXPECT_EQ(gotInfo.a + gotInfo.b, 23u);

    GcStoreMsgValue begin;
    GcStoreBuildBegin(6, 99, &begin);
    EXPECT_EQ(PeerReceives(3, &s_peer, begin).value, 99u);
    // These requests share one struct and differ only in their id, so the transaction id is
    // derived from it to give each a different value.
    for (uint32_t id : { GC_STORE_SEND_OPEN, GC_STORE_SEND_PRODUCT_LIST, GC_STORE_SEND_PRODUCT_LIST2,
                         GC_STORE_SEND_QUERY }) {
        GcStoreMsgId msg;
        GcStoreBuildId(id, 40 + id, &msg);
        GcStoreMsgId got = PeerReceives(3, &s_peer, msg);
        EXPECT_EQ(got.id, id);
        EXPECT_EQ(got.transId, 40 + id);
    }
}

TEST_F(GcStore, ProductRowsFillByColumnUpToTheirLimit) {
    GcStoreProductListRecord list = {};
    for (unsigned i = 0; i < GC_STORE_ROWS; ++i) {
        GcStoreMsgRecvRow row = {};
        row.id = GC_STORE_RECV_ROW;
        row.value = 500 + i;
        for (unsigned f = 0; f < 3; ++f) {
            for (unsigned c = 0; c < 4; ++c) {
                // The value encodes row, field and column, so any mix-up of the three gives a
                // wrong number: row 5, field 2, column 3 is 523.
                float v = (float)(i * 100 + f * 10 + c);
                // The row carries its floats as raw bytes, four for each column, so they are
                // copied and not converted.
                memcpy(row.fields[f] + 4 * c, &v, 4);
            }
        }
        swprintf(row.text, 16, L"row %u", i);
        ASSERT_TRUE(GcStoreListAddRow(&list, &row)) << i;
    }
    GcStoreMsgRecvRow extra = {};
    EXPECT_FALSE(GcStoreListAddRow(&list, &extra));  // row 129: the request ends with 10
    EXPECT_EQ(list.count, GC_STORE_ROWS);
    EXPECT_EQ(list.rowValues[127], 627u);
    // The list is turned round from the rows: the indexes are field, column, then row.
    EXPECT_EQ(list.columns[2][3][5], 523.0f);
    EXPECT_EQ(list.columns[0][1][127], 12701.0f);
    // The list keeps one text, that of the last row accepted; the refused row with its empty text
    // must not replace it.
    EXPECT_EQ(std::wstring(list.text), L"row 127");

    GcStoreMsgRecvListValues values = { GC_STORE_RECV_LIST_VALUES, 1, 111, 222 };
    GcStoreListSetValues(&list, &values);
    // The two values are stored in the opposite order to the message: 222 comes second there and
    // first here.
    EXPECT_EQ(list.values[0], 222u);
    EXPECT_EQ(list.values[1], 111u);
}

TEST_F(GcStore, TotalsAndQuoteLists) {
    GcStoreMsgRecvTotals msg = { GC_STORE_RECV_TOTALS, 1, {} };
    const float floats[5] = { 1.5f, 2.25f, 3.0f, -4.5f, 0.0f };
    msg.val[0] = 11;
    msg.val[1] = 22;
    msg.val[2] = 33;
    // The first three values are integers and the next five are float bits. Assigning the floats
    // would convert them to whole numbers, so the bits are copied.
    memcpy(&msg.val[3], floats, sizeof(floats));
    GcStoreTotals order, quote;
    // The flag decides whether the second value is kept: an order stores 22, a quote stores 0.
    GcStoreTotalsSet(&order, &msg, true);
    GcStoreTotalsSet(&quote, &msg, false);
    EXPECT_EQ(order.val2, 22u);
    EXPECT_EQ(quote.val2, 0u);
    EXPECT_EQ(order.negVal6, -3.0f);  // the sixth value's sign inverted
    EXPECT_EQ(order.val7, -4.5f);

    GcStoreOrderRecord record = {};
    GcStoreOrderSetTotals(&record, &order);
    EXPECT_EQ(record.value, 11u);
    EXPECT_EQ(record.val3, 33u);
    EXPECT_EQ(record.negVal6, -3.0f);

    GcStoreQuoteRecord q = {};
    GcStoreQuoteSetTotals(&q, &quote);
    GcStoreMsgRecvQuote lists = {};
    lists.listA.count = lists.listB.count = 2;
    // All sixteen entries are filled although the counts say 2, so the check of entry 15 can tell
    // a full copy from one that stops at the count.
    for (unsigned i = 0; i < GC_STORE_QUOTE_LIST; ++i) {
        lists.listA.items[i] = 100 + i;
        lists.listB.items[i] = 200 + i;
    }
    EXPECT_EQ(GcStoreQuoteSetLists(&q, &lists), 1);
    EXPECT_EQ(q.count, 2u);
    EXPECT_EQ(q.firstList[15], 115u);   // all sixteen copied whatever the count
    EXPECT_EQ(q.secondList[0], 200u);
    // 11 + 33 + 0; a second value that slipped through would make it 66.
    EXPECT_EQ(q.val1 + q.val3 + q.zero, 44u);
    lists.listB.count = 3;
    // The lists are compared before anything is stored, so the refused message leaves the earlier
    // count of 2 in place.
    EXPECT_EQ(GcStoreQuoteSetLists(&q, &lists), 0);  // unequal lists end the connection
    EXPECT_EQ(q.count, 2u);

    GcStoreMsgRecvInfo infoMsg = { GC_STORE_RECV_INFO, 1, 8, 0, L"abc", L"Ember Blade", L"sword" };
    const float price = 12.5f;
    // The price travels as the bits of a float in an integer field; 12.5 must come back exactly.
    memcpy(&infoMsg.floatBits, &price, 4);
    GcStoreProductInfoRecord info = {};
    GcStoreInfoSet(&info, &infoMsg);
    EXPECT_EQ(info.price, 12.5f);
    EXPECT_EQ(std::wstring(info.text20), L"Ember Blade");
}

TEST_F(GcStore, QuoteOfMoreThan128ItemsAsserts) {
    std::vector<uint32_t> ids(GC_STORE_ROWS + 1, 1);
    // One item over the limit. The same array serves for both lists because the values don't
    // matter: the count alone must trigger the assertion.
    GcStoreCart cart = { GC_STORE_ROWS + 1, ids.data(), ids.data() };
    GcStoreMsgQuote msg;
    EXPECT_ASSERTION(GcStoreBuildQuote(1, &cart, &msg), "itemCount <= arrsize(trans->m_productIds)");
}
