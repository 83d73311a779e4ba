// The store's model without a window: the replies read from records the
// connection layer's own writers build, the cart and its product rules over
// the login layer's real account data, and the store file cache over a
// scripted file layer and, once, the real one.  A spy frame hears the
// store's UI messages.
#include "vxtest.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/login/gcstoremsg.h"
#include "vx/const/conststore.h"
#include "vx/net/cli/gcaccount.h"
#include "gameharness.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeprice.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>
#include <windows.h>
#include <map>
#include <set>
#include <string.h>
#include <string>
#include <vector>

namespace {

// ---- the account ----

struct AccountFake {
    // The defaults let a case table write {1} for the first mask alone and {} for an empty
    // account.
    AccountFake(uint32_t a_ = 0, uint64_t b_ = 0, std::map<uint16_t, uint16_t> counts_ = {})
        : a(a_), b(b_), counts(counts_) {}
    uint32_t a;  // the first mask's low word
    uint64_t b;  // the second mask
    // Being a map, it gives SetAccount the records in ascending order with none twice.
    std::map<uint16_t, uint16_t> counts;
};

void SetAccount(const AccountFake& account) {
    // Both words start at zero, so the upper half of the first mask stays empty whatever the fake
    // holds.
    uint8_t wordA[8] = {}, wordB[8] = {};
    memcpy(wordA, &account.a, 4);
    memcpy(wordB, &account.b, 8);
    std::vector<uint32_t> entries;
    // The count goes in the high half and the record number in the low half: record 1 with count 4
    // becomes 0x00040001.
    for (const auto& [record, count] : account.counts)
        entries.push_back((uint32_t)count << 16 | record);
    // The length is in bytes, not entries: three records give 12.
    GcAccountSetWords(wordA, wordB, (const uint8_t*)entries.data(), (uint32_t)(entries.size() * 4));
}

// ---- what the store announced and asked ----

std::vector<std::string>* s_heard;
// Read by the gcGetHomeTerritory link that SetUp installs. A test changes it before calling code
// that works out the region.
int s_homeTerritory = -1;

// Writes decimal despite its name, so the expected lines hold plain numbers such as "download
// 240154".
std::string Hex(uint32_t value) { return std::to_string(value); }

int32_t SpyProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    // Both ends of the range are included and match the ids SetUp subscribes to. With no test
    // listening, or for another message, the answer is 0 and nothing is recorded.
    if (!s_heard || hdr->msgId < 0x20000000 || hdr->msgId > 0x20000010)
        return 0;
    // The removed line uses std::to_string directly so that a row of -1 reads "-1"; through Hex it
    // would become 4294967295.
    std::string line;
    if (auto* p = UiMsgPayload<UI_MSG_STORE_CART_ADDED>(hdr->msgId, payload))
        line = "added " + Hex(p->row);
    else if (auto* p = UiMsgPayload<UI_MSG_STORE_CART_COUNT>(hdr->msgId, payload))
        line = "count " + Hex(p->row) + " " + Hex(p->count);
    else if (auto* p = UiMsgPayload<UI_MSG_STORE_CART_REMOVED>(hdr->msgId, payload))
        line = "removed " + std::to_string(p->row);
    else if (auto* p = UiMsgPayload<UI_MSG_STORE_ROW_REPLACED>(hdr->msgId, payload))
        line = "replaced " + Hex(p->oldRow) + " " + Hex(p->newRow);
    else if (hdr->msgId == (uint32_t)UI_MSG_STORE_ROWS_REPLACED)
        line = "rows replaced";
    else if (auto* p = UiMsgPayload<UI_MSG_STORE_FILE_READY>(hdr->msgId, payload))
        line = "ready " + Hex(p->fileId);
    else if (auto* p = UiMsgPayload<UI_MSG_STORE_PAY_BY_PHONE>(hdr->msgId, payload))
        line = "phone " + Hex(p->row);
    else
        line = "other " + Hex(hdr->msgId);
    s_heard->push_back(line);
    return 1;
}

class StoreTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        FrameRootCreate();
        // Set before the spy frame exists, because SpyProc and the download link both write
        // through this pointer.
        s_heard = &heard;
        m_spy = FrameCreate(0, 0, 0, SpyProc, 0, nullptr);
        for (uint32_t id = 0x20000000; id <= 0x20000010; ++id)
            FrameMsgSubscribe(m_spy, id);
        // Starts from the program's own table, so the links that are not replaced below keep their
        // real functions.
        m_links = LinksProgram<UiLinks>();
        // Records one line per file and answers 1 without fetching anything. Whether a file is
        // ready is decided elsewhere, by the file layer.
        m_links.downloadRequestFiles = [](unsigned count, const uint32_t* ids, unsigned flags) {
            for (unsigned i = 0; i < count; ++i)
                s_heard->push_back("download " + Hex(ids[i]) + " flags " + Hex(flags));
            return 1u;
        };
        m_links.gcGetHomeTerritory = [] { return s_homeTerritory; };
        // Made after both replacements are filled in. m_links is a member, so it outlives the
        // swap, which TearDown deletes.
        m_swap = new TLinksSwap<UiLinks>(m_links);
        s_homeTerritory = -1;
        // The account words are held outside the fixture. Resetting them here and in TearDown
        // keeps one test's purchases out of the next.
        SetAccount(AccountFake());
    }
    void TearDown() override {
        // Comes first because clearing closes files that are still open, and that should happen
        // while the links, the spy and the line list are all in place.
        StoreFileCacheClear();
        SetAccount(AccountFake());
        delete m_swap;
        FrameDestroy(m_spy);
        s_heard = nullptr;
        FrameRootDestroy();
        FrameReleaseIds();
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    // Swapping leaves the list empty, so an expected sequence covers just the lines since the
    // previous call. Tests also call it without looking at the result, to drop the lines of their
    // preparation.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    std::string Log() { return TestDrainLog(m_log); }
    // The display language: a language whose string files are set.
    static void SetLanguage(TextLanguage language) {
        if (TextSetLanguage(language))
            return;
        // Gives each language a different file id: language 3 gets 0x1237.
        const uint32_t file = 0x1234 + language;
        TextSetDownloadFunc(nullptr, 1000);
        TextSetLanguageFiles(language, 1, &file);
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_TRUE(TextSetLanguage(language));
    }

    std::vector<std::string> heard;
    LogQueueReader* m_log = nullptr;
    FrameId m_spy = 0;
    UiLinks m_links;
    TLinksSwap<UiLinks>* m_swap = nullptr;
};

using Lines = std::vector<std::string>;

// ---- records, as the connection layer writes them ----

GcStoreMsgRecvRow Row(uint32_t productId, const float prices[3][4]) {
    GcStoreMsgRecvRow row = {};
    row.id = GC_STORE_RECV_ROW;
    row.value = productId;
    // Copies the four floats of one price table bit for bit, which is why the tests can compare
    // prices with EXPECT_EQ.
    for (unsigned t = 0; t < 3; ++t)
        memcpy(row.fields[t], prices[t], 16);
    return row;
}

struct ListWriter {
    GcStoreProductListRecord list = {};
    ListWriter(uint32_t currency, uint32_t discount) {
        // The message holds the discount before the currency, the reverse of this constructor's
        // parameters.
        GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, discount, currency};
        GcStoreListSetValues(&list, &values);
    }
    void Add(uint32_t productId, const float prices[3][4]) {
        GcStoreMsgRecvRow row = Row(productId, prices);
        // The writer itself has to accept the row. On failure only Add returns, so the test goes
        // on with a shorter list.
        ASSERT_TRUE(GcStoreListAddRow(&list, &row));
    }
    // The event points into this object's list, so the writer must outlive the event and a later
    // Add shows through it.
    FrameMsgAppEvent Event(uint32_t bytes = sizeof(GcStoreProductListRecord)) const {
        return FrameMsgAppEvent{0, GC_STORE_CODE_PRODUCT_LIST, bytes, &list};
    }
};

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

GcStoreOrderRecord Order(uint32_t currency, float charged) {
    // The charged amount is sent negated: 4.99 goes out as -4.99, and the tests expect
    // StoreReadPurchase to give 4.99 back. The 4242 should return as the record's value.
    GcStoreMsgRecvTotals msg = {GC_STORE_RECV_TOTALS, 1, {4242, 2, currency, FloatBits(1.5f), FloatBits(2.5f),
                                                          FloatBits(-charged), FloatBits(4.5f), FloatBits(5.5f)}};
    GcStoreTotals totals;
    GcStoreTotalsSet(&totals, &msg, true);
    GcStoreOrderRecord order = {};
    GcStoreOrderSetTotals(&order, &totals);
    return order;
}

// The first index picks the price table and the second the price in it. All twelve numbers differ,
// so a mixed-up table or column cannot pass unnoticed.
const float kPrices[3][4] = {{1.25f, 4.99f, 6.74f, 2.99f}, {2, 3, 4, 5}, {6, 7, 8, 9}};

}  // namespace

TEST_F(StoreTest, RecordsFromTheConnectionLayersWritersDecodeFieldByField) {
    ListWriter writer(2, 1);
    writer.Add(2, kPrices);
    // The second product has numbers of its own, so reading 6.5 for item 1 shows that the items
    // are kept apart.
    const float other[3][4] = {{9.5f, 8.5f, 7.5f, 6.5f}, {}, {}};
    writer.Add(77, other);
    FrameMsgAppEvent event = writer.Event();
    StoreShopList list;
    ASSERT_TRUE(StoreReadShopList(&event, &list));
    EXPECT_EQ(list.status, 0u);
    EXPECT_EQ(list.currency, 2u);
    EXPECT_EQ(list.discount, 1u);
    ASSERT_EQ(list.itemCount, 2u);
    EXPECT_EQ(StoreShopListProductId(list, 0), 2u);
    EXPECT_EQ(StoreShopListProductId(list, 1), 77u);
    for (unsigned t = 0; t < 3; ++t)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(StoreShopListPrice(list, t, c, 0), kPrices[t][c]) << t << " " << c;
    EXPECT_EQ(StoreShopListPrice(list, 0, 3, 1), 6.5f);

    // Card and phone replies carry the same order record and differ only in their code, so one
    // reader must take both.
    for (uint32_t code : {GC_STORE_CODE_CARD, GC_STORE_CODE_PHONE}) {
        GcStoreOrderRecord order = Order(1, 4.99f);
        FrameMsgAppEvent orderEvent = {0, code, sizeof(order), &order};
        StorePurchase purchase;
        ASSERT_TRUE(StoreReadPurchase(&orderEvent, &purchase)) << code;
        EXPECT_EQ(purchase.status, 0u);
        EXPECT_EQ(purchase.currency, 1u);
        EXPECT_EQ(purchase.amount, 4.99f);
        EXPECT_TRUE(purchase.totalsShown);
        EXPECT_EQ(purchase.record.value, 4242u);
    }

    GcStoreQuoteRecord quote = {};
    // Two lists of two entries each. Reading 8 from the end of the first and 9 from the start of
    // the second checks where one stops and the other begins.
    GcStoreMsgRecvQuote lists = {GC_STORE_RECV_QUOTE, 1, {2, {7, 8}}, {2, {9, 10}}};
    ASSERT_EQ(GcStoreQuoteSetLists(&quote, &lists), 1);
    FrameMsgAppEvent quoteEvent = {0, GC_STORE_CODE_QUOTE, sizeof(quote), &quote};
    GcStoreQuoteRecord readQuote;
    ASSERT_TRUE(StoreReadQuote(&quoteEvent, &readQuote));
    EXPECT_EQ(readQuote.count, 2u);
    EXPECT_EQ(readQuote.firstList[1], 8u);
    EXPECT_EQ(readQuote.secondList[0], 9u);

    GcStoreMsgRecvInfo infoMsg = {GC_STORE_RECV_INFO, 1, 31, FloatBits(12.5f), L"EUR", L"Vexholm Pack", L"ok"};
    GcStoreProductInfoRecord info = {};
    GcStoreInfoSet(&info, &infoMsg);
    FrameMsgAppEvent infoEvent = {0, GC_STORE_CODE_PRODUCT_INFO, sizeof(info), &info};
    GcStoreProductInfoRecord readInfo;
    ASSERT_TRUE(StoreReadProductInfo(&infoEvent, &readInfo));
    EXPECT_EQ(readInfo.value, 31u);
    EXPECT_EQ(readInfo.price, 12.5f);
    EXPECT_EQ(std::wstring(readInfo.text20), L"Vexholm Pack");
}

// Each reply checked before it is read: a bad size, currency or count is
// refused with a log line; a bad discount or purchase currency is not.
TEST_F(StoreTest, RepliesAreCheckedBeforeTheyAreRead) {
    struct Case {
        const char* name;
        uint32_t    code;
        int         bytesDelta;       // from the record's size
        uint32_t    word, wordOffset;  // written into the record (offset ~0: none)
        bool        accepted;
        const char* logged;            // "" none
    };
    // The logged sizes give the record sizes: one byte short of a list is 10767 and of an order
    // 35, so they are 10768 and 36 bytes. A status reply is accepted at 4 bytes but refused at 5.
    // For items the limit lies between 128 and 129.
    const Case cases[] = {
        {"list short", 56, -1, 0, ~0u, false, "reply 56 of 10767 bytes refused"},
        {"list long", 56, +1, 0, ~0u, false, "refused"},
        {"list currency 4", 56, 0, 4, 4, false, "currency 4"},
        {"list 129 items", 56, 0, 129, 12, false, "129 items"},
        {"list 128 items", 56, 0, 128, 12, true, ""},
        {"list 79 items", 56, 0, 79, 12, true, ""},
        {"list discount 4", 56, 0, 4, 8, true, "discount 4 read as 0"},
        {"card short", 59, -1, 0, ~0u, false, "reply 59 of 35 bytes refused"},
        {"card currency 4", 59, 0, 4, 8, true, "currency 4"},
        {"phone currency 9", 201, 0, 9, 8, true, "currency 9"},
        {"quote short", 60, -1, 0, ~0u, false, "refused"},
        {"quote 17 entries", 60, 0, 17, 36, false, "17 entries"},
        {"info long", 190, +1, 0, ~0u, false, "refused"},
        {"status 4 bytes", 55, -4, 0, ~0u, true, ""},
        {"status 5 bytes", 55, -3, 0, ~0u, false, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 spare bytes make room for the shift by one below and for the list that is one byte
        // too long.
        std::vector<uint8_t> bytes(sizeof(GcStoreProductListRecord) + 8);
        uint32_t size = c.code == 56 ? sizeof(GcStoreProductListRecord)
                      : c.code == 60 ? sizeof(GcStoreQuoteRecord)
                      : c.code == 190 ? sizeof(GcStoreProductInfoRecord)
                      : c.code == 55 ? sizeof(GcStoreResult)
                                     : sizeof(GcStoreOrderRecord);
        // Goes through int so that a negative delta shortens the size.
        size = (uint32_t)((int)size + c.bytesDelta);
        if (c.wordOffset != ~0u)
            memcpy(bytes.data() + c.wordOffset, &c.word, 4);
        // Records from recordings need not be aligned.
        const FrameMsgAppEvent event = {0, c.code, size, bytes.data() + 1};
        // The event already points one byte in; this moves the record to that odd address. Source
        // and target overlap, so memmove is needed rather than memcpy.
        memmove(bytes.data() + 1, bytes.data(), bytes.size() - 1);
        bool read = false;
        if (c.code == 56) {
            StoreShopList list;
            read = StoreReadShopList(&event, &list);
            if (read && c.wordOffset == 8) {
                EXPECT_EQ(list.discount, 0u);
            }
        } else if (c.code == 59 || c.code == 201) {
            StorePurchase purchase;
            read = StoreReadPurchase(&event, &purchase);
            if (read) {
                EXPECT_FALSE(purchase.totalsShown);
            }
        } else if (c.code == 60) {
            GcStoreQuoteRecord quote;
            read = StoreReadQuote(&event, &quote);
        } else if (c.code == 190) {
            GcStoreProductInfoRecord info;
            read = StoreReadProductInfo(&event, &info);
        } else {
            // Starts as 1, so a 0 afterwards proves that the reader wrote the status.
            uint32_t status = 1;
            read = StoreReadStatus(&event, &status);
            if (read) {
                EXPECT_EQ(status, 0u);
            }
        }
        EXPECT_EQ(read, c.accepted);
        const std::string log = Log();
        if (*c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        // Moves the test clock on by the log's repeat interval, so that a case logging the same
        // line as an earlier one still finds it in the log.
        TimeAdvance(LOG_REPEAT_MS);
    }
}

TEST_F(StoreTest, ProductIdsOfRows) {
    // Several rows can share a product, so ids do not follow row numbers: rows 0 and 5 both give
    // 1, row 6 gives 15 and row 19 gives 3.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {5, 1}, {6, 15}, {19, 3}, {28, 12}, {43, 20},
                                                   {63, 40}, {84, 58}, {96, 75}, {97, 74}, {99, 77}, {100, 31}};
    for (auto [row, id] : cases)
        EXPECT_EQ(StoreRowGetProductId(row), id) << row;
}

// ---- the rules ----

TEST_F(StoreTest, RulesOverTheAccountAndTheCart) {
    struct Case {
        const char* name;
        AccountFake account;
        std::vector<uint32_t> cart;  // rows added in order
        uint32_t row;
        uint32_t available;  // counting the cart
        uint32_t reason;
    };
    // The shift needs a 64-bit operand; shifting a plain int by 32 is undefined.
    const uint64_t B32 = 1ull << 32;
    // Reasons as the cases show them: 0 can be bought, 1 is owned, in conflict or past its limit,
    // 2 needs some campaign, 3 needs campaign 1, 4 needs a particular campaign. Bit 0 of the first
    // mask is campaign 1, so {2} owns a campaign but still gets reason 3 for row 37. Row 58 allows
    // 250, so 10 owned leave 240.
    const Case cases[] = {
        {"row 19, f = 4, two campaigns: 24 of 26", {3, 0, {{1, 4}}}, {}, 19, 24, 0},
        {"row 19 needs a campaign", {}, {}, 19, 0, 2},
        {"row 19 with a campaign in the cart", {}, {31}, 19, 26, 0},
        {"a row without kind", {1}, {}, 20, 0, 1},
        {"row 37 needs campaign 1", {2}, {}, 37, 0, 3},
        {"row 37 with campaign 1", {1}, {}, 37, 1, 0},
        {"row 50 needs its campaign", {}, {}, 50, 0, 4},
        {"row 50 with campaign 1 in the cart", {}, {31}, 50, 1, 0},
        {"row 50 with row 54 in the cart", {}, {54}, 50, 1, 0},
        {"row 50 owned", {0, 0, {{29, 1}}}, {31}, 50, 0, 1},
        {"row 53 with B bit 32", {0, B32}, {}, 53, 1, 0},
        {"row 53 without", {}, {}, 53, 0, 4},
        {"row 57 without a campaign", {}, {}, 57, 0, 2},
        {"row 57 with one", {1}, {}, 57, 1, 0},
        {"row 17 without a campaign", {}, {}, 17, 0, 2},
        {"row 17 with one", {1}, {}, 17, 1, 0},
        {"row 63 with two campaigns", {3}, {}, 63, 0, 1},
        {"row 7 of an owned campaign", {2}, {}, 7, 0, 1},
        {"row 8 beside row 7 in the cart", {}, {7}, 8, 0, 1},
        {"row 16 owned as a feature", {1, 0x10000}, {}, 16, 0, 1},
        {"row 99 with a score of 6", {1, 0, {{131, 1}, {110, 1}, {101, 1}}}, {}, 99, 0, 1},
        {"row 99 with a score of 5", {1, 0, {{131, 1}, {110, 1}, {98, 1}}}, {}, 99, 1, 0},
        {"row 83 with two parts", {1, 0, {{112, 1}}}, {81}, 83, 0, 1},
        {"row 89 beside row 87", {1}, {87}, 89, 0, 1},
        {"row 88 past 5", {1, 0, {{119, 2}}}, {}, 88, 0, 1},
        {"row 88 from 1 to 2 by Add", {1}, {88}, 88, 1, 0},
        {"row 70 with rows 69 and 68", {1}, {69, 68}, 70, 0, 1},
        {"row 70 with row 69 only", {1}, {69}, 70, 1, 0},
        {"row 58: 250 less those owned", {1, 0, {{91, 10}}}, {}, 58, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAccount(c.account);
        StoreShopCart cart;
        for (uint32_t row : c.cart)
            cart.Add(row);
        EXPECT_EQ(cart.GetAvailable(c.row, true), c.available);
        // The two answers must agree: in these cases the number available is 0 exactly when there
        // is a reason.
        EXPECT_EQ(cart.GetBlockReason(c.row), c.reason);
        EXPECT_EQ(cart.GetAvailable(STORE_ROW_NONE, true), 0u);
    }
}

TEST_F(StoreTest, ACartOf128UnitsIsFull) {
    SetAccount({1});
    StoreShopCart cart;
    // All units are of one row, so the limit is on units and not on entries: this cart has one
    // entry.
    for (unsigned i = 0; i < 127; ++i)
        cart.Add(58);
    // At 127 units another may still be added; the next Add makes it 128 and changes the answer to
    // 5.
    EXPECT_EQ(cart.GetBlockReason(59), 0u);
    cart.Add(58);
    for (uint32_t row : {59u, 0u, 19u, 99u})
        EXPECT_EQ(cart.GetBlockReason(row), 5u) << row;
}

TEST_F(StoreTest, CartChangesAreAnnounced) {
    StoreShopCart cart;
    cart.Add(7);
    cart.Add(7);
    ASSERT_EQ(cart.ItemCount(), 1u);
    EXPECT_EQ(cart.CountOf(7), 2u);
    EXPECT_EQ(cart.IndexOf(8), -1);
    // The first Add makes the entry and a second Add of the same row raises its count, so the
    // messages differ.
    EXPECT_EQ(Take(), (Lines{"added 7", "count 7 2"}));

    // Removing row 63 leaves row 50 without its campaign: it goes too.
    cart.Clear();
    cart.Add(63);
    cart.Add(50);
    cart.Add(19);  // needs any campaign: row 63 was its only one
    Take();
    cart.Remove(63);
    EXPECT_EQ(Take(), (Lines{"removed 63", "removed 19", "removed 50"}));  // 19 comes first among the dependents
    EXPECT_EQ(cart.ItemCount(), 0u);

    // With campaign 1 still in the cart row 50 stays.
    cart.Add(63);
    cart.Add(31);
    cart.Add(50);
    Take();
    cart.Remove(63);
    EXPECT_EQ(Take(), (Lines{"removed 63"}));

    cart.SetPhoneRow(9);
    EXPECT_EQ(Take(), (Lines{"phone 9"}));
    // Row 9 is one of rows 7 to 12, which all belong to product 2.
    EXPECT_EQ(cart.GetPhoneProductId(), 2u);
}

TEST_F(StoreTest, ANewCartHasNoPhoneRowAndRemovingAnAbsentRowAsserts) {
    StoreShopCart cart;
    EXPECT_EQ(cart.GetPhoneRow(), STORE_ROW_NONE);
    EXPECT_EQ(cart.GetBaseCampaign(), STORE_ROW_NONE);
    // Remove and SetCount require the row to be in the cart already. IndexOf answers -1 for an
    // absent row, and that is the value the assertion catches.
    EXPECT_ASSERTION(cart.Remove(7), "index != (unsigned)-1");
    EXPECT_ASSERTION(cart.SetCount(7, 1), "index != (unsigned)-1");
    EXPECT_EQ(cart.ItemCount(), 0u);
}

TEST_F(StoreTest, SetCountStoresWhatTheRulesAllow) {
    SetAccount({3, 0, {{1, 4}}});
    StoreShopCart cart;
    cart.Add(19);
    // Asks for the full 26, but this account leaves 24, as in the rule table. The count is cut
    // down rather than refused.
    cart.SetCount(19, 26);
    EXPECT_EQ(cart.CountOf(19), 24u);

    // Rows 87 and 88: the row's own count is not counted twice.
    SetAccount({1});
    StoreShopCart a;
    a.Add(87);
    a.SetCount(87, 5);
    // Seven fits under the limit of 8 although 5 are in the cart already; taking those 5 off first
    // would have left 3. Asking for 9 then stores 8.
    a.SetCount(87, 7);
    EXPECT_EQ(a.CountOf(87), 7u);
    a.SetCount(87, 9);
    EXPECT_EQ(a.CountOf(87), 8u);
    StoreShopCart b;
    b.Add(88);
    b.SetCount(88, 2);
    EXPECT_EQ(b.CountOf(88), 2u);
    b.SetCount(88, 3);
    EXPECT_EQ(b.CountOf(88), 2u);
}

TEST_F(StoreTest, BaseCampaignAndMarks) {
    StoreShopCart cart;
    cart.SetAccountFlags(4);
    cart.Add(31);
    EXPECT_EQ(cart.GetBaseCampaign(), 31u);
    cart.Add(7);
    EXPECT_EQ(cart.GetBaseCampaign(), 7u);  // ahead of 31 in the priority list
    // With flag 4, row 7 is exempt as the base campaign while row 31 beside it is marked. Row 14
    // is not in the cart and counts as marked only when the second argument is false.
    EXPECT_FALSE(cart.IsMarked(7, true));
    EXPECT_TRUE(cart.IsMarked(31, true));
    EXPECT_FALSE(cart.IsMarked(14, true));
    EXPECT_TRUE(cart.IsMarked(14, false));
    cart.Remove(7);
    EXPECT_EQ(cart.GetBaseCampaign(), 31u);

    // Clearing an unpaid cart with a base campaign: discount 2 marks every
    // campaign row until the next list.
    Take();
    cart.Clear();
    // After the row itself comes a second removal with row -1.
    EXPECT_EQ(Take(), (Lines{"removed 31", "removed -1"}));
    EXPECT_EQ(cart.GetDiscount(), 2u);
    EXPECT_TRUE(cart.IsMarked(31, true));
    EXPECT_TRUE(cart.IsMarked(14, true));
    // An empty list with discount 0 is enough: importing it replaces the discount of 2 that Clear
    // left behind.
    ListWriter writer(1, 0);
    FrameMsgAppEvent event = writer.Event();
    StoreShopList list;
    ASSERT_TRUE(StoreReadShopList(&event, &list));
    cart.ImportShopList(list);
    EXPECT_FALSE(cart.IsMarked(31, true));

    // A paid cart keeps its discount.
    StoreShopCart paid;
    paid.Add(14);
    GcStoreOrderRecord order = Order(1, 4.99f);
    FrameMsgAppEvent orderEvent = {0, GC_STORE_CODE_CARD, sizeof(order), &order};
    StorePurchase purchase;
    ASSERT_TRUE(StoreReadPurchase(&orderEvent, &purchase));
    // Must come before Clear, since an unpaid cart would get discount 2 there instead of keeping
    // its 0.
    paid.MarkPaid(purchase);
    paid.Clear();
    EXPECT_EQ(paid.GetDiscount(), 0u);

    // The flag words of the other rows.
    StoreShopCart flags;
    flags.SetAccountFlags(0x10 | 0x800);
    EXPECT_TRUE(flags.IsMarked(63, true));
    EXPECT_TRUE(flags.IsMarked(50, true));
    EXPECT_TRUE(flags.IsMarked(7, true));
    EXPECT_FALSE(flags.IsMarked(19, true));
    EXPECT_FALSE(flags.IsMarked(70, true));
    // The answer is the matching bits themselves, not 0 or 1.
    EXPECT_EQ(flags.TestFlags(0x800), 0x800u);
}

// ---- prices ----

TEST_F(StoreTest, AShopListPricesEveryRegionalRow) {
    ListWriter writer(2, 1);
    writer.Add(2, kPrices);                 // rows 7 to 12
    writer.Add(999, kPrices);               // no row: ignored
    FrameMsgAppEvent event = writer.Event();
    StoreShopList list;
    ASSERT_TRUE(StoreReadShopList(&event, &list));
    StoreShopCart cart;
    // Put in before the import to show that a new list changes prices and currency but not what is
    // in the cart.
    cart.Add(8);
    cart.ImportShopList(list);
    EXPECT_EQ(cart.GetCurrency(), 2u);
    EXPECT_EQ(cart.GetDiscount(), 1u);
    EXPECT_EQ(cart.CountOf(8), 1u);  // the entries stay
    // One list entry prices all six rows, because they share product 2.
    for (uint32_t row = 7; row <= 12; ++row) {
        float prices[4];
        StoreGetPrices(row, prices);
        EXPECT_EQ(std::vector<float>(prices, prices + 4), std::vector<float>(kPrices[0], kPrices[0] + 4)) << row;
    }
    float prices[4], half[4];
    StoreGetPrices(13, prices);
    // Row 13 lies outside that product and has no entry in the list, so its price reads as 0.
    EXPECT_EQ(prices[1], 0.0f);
    StoreGetHalfPrices(9, half);
    // Half of 1.25 is 0.625, which a float holds exactly, so the comparison can be exact.
    EXPECT_EQ(half[0], 0.625f);
    cart.SetPhoneRow(10);
    cart.GetPhonePricesB(prices);
    // The phone row's prices come from the other two tables: B reads the last price of the second
    // and C the first price of the third.
    EXPECT_EQ(prices[3], 5.0f);
    cart.GetPhonePricesC(prices);
    EXPECT_EQ(prices[0], 6.0f);

    // A second list replaces every price.
    ListWriter second(0, 0);
    FrameMsgAppEvent secondEvent = second.Event();
    ASSERT_TRUE(StoreReadShopList(&secondEvent, &list));
    cart.ImportShopList(list);
    StoreGetPrices(7, prices);
    EXPECT_EQ(prices[1], 0.0f);
}

TEST_F(StoreTest, RegularPricesCompareExactly) {
    struct Case {
        uint32_t currency;
        float    price, regular;
    };
    // A price has to match to the last bit: the next float above 4.99 already gives 0. Pairs
    // belong to a currency, so 4.99 has a regular price in currency 1 but none in currency 2.
    const Case cases[] = {
        {1, 4.99f, 9.99f}, {0, 4.99f, 9.99f}, {0, 4.95f, 9.95f}, {1, 7.49f, 9.99f},
        {2, 6.74f, 8.99f}, {2, 4.49f, 8.99f}, {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f},
        {1, nextafterf(4.99f, 10.0f), 0}, {2, nextafterf(6.74f, 0.0f), 0},
        {2, 4.99f, 0}, {4, 4.99f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreGetRegularPrice(c.currency, c.price), c.regular) << c.currency << " " << c.price;
}

TEST_F(StoreTest, PricesAreWrittenWithTwoDecimals) {
    struct Case {
        float       price;
        wchar_t     separator;
        unsigned    chars;
        const wchar_t* text;
    };
    // The length counts the terminator: 3 leaves room for "4." and 1 for an empty text. Values
    // round to the nearest cent, and negative, NaN or infinite prices are written as 0.00.
    const Case cases[] = {
        {4.99f, L'.', 16, L"4.99"}, {4.99f, L',', 16, L"4,99"}, {9.95f, L'.', 16, L"9.95"},
        {0.1f, L'.', 16, L"0.10"}, {1234.5f, L'.', 16, L"1234.50"}, {0.006f, L'.', 16, L"0.01"}, {0.004f, L'.', 16, L"0.00"},
        {-1.0f, L'.', 16, L"0.00"}, {NAN, L'.', 16, L"0.00"}, {INFINITY, L'.', 16, L"0.00"},
        {4.99f, L'.', 3, L"4."}, {4.99f, L'.', 1, L""},
    };
    for (const Case& c : cases) {
        wchar_t out[16];
        StorePriceFormat(c.price, c.separator, out, c.chars);
        EXPECT_EQ(std::wstring(out), c.text) << c.price;
    }
}

// ---- regions ----

TEST_F(StoreTest, UpdateRegionMovesTheEntriesToTheRegionsRows) {
    StoreShopCart cart;
    cart.Add(0);
    cart.Add(7);
    cart.Add(31);
    cart.Add(15);  // of every region
    EXPECT_EQ(cart.GetBaseCampaign(), 7u);
    Take();
    // Territory 2 together with language 3 means region 5.
    s_homeTerritory = 2;
    SetLanguage(3);
    cart.UpdateRegion();
    // Going from region 1 to region 5 moves each regional row on by four: 0 to 4, 7 to 11, 31 to
    // 35. Row 15 gets no line, and one closing message follows the single replacements.
    EXPECT_EQ(Take(), (Lines{"replaced 0 4", "replaced 7 11", "replaced 31 35", "rows replaced"}));
    EXPECT_EQ(cart.Item(0).row->id, 4u);
    EXPECT_EQ(cart.Item(3).row->id, 15u);
    EXPECT_EQ(cart.GetBaseCampaign(), 11u);
    // Already regional: nothing.
    cart.UpdateRegion();
    // With nothing to move, the closing "rows replaced" is not sent either.
    EXPECT_EQ(Take(), Lines{});

    // A row added in another region beside its product's row of this one:
    // one entry keeps both counts.
    SetLanguage(0);
    StoreShopCart mixed;
    mixed.Add(3);  // region 4
    mixed.Add(1);  // region 2
    mixed.Add(1);
    Take();
    mixed.UpdateRegion();  // region 2
    // Row 3 becomes row 1, which is in the cart already, so the entries merge: 1 unit and 2 units
    // give 3.
    EXPECT_EQ(Take(), (Lines{"replaced 3 1", "removed 3", "count 1 3", "rows replaced"}));
    ASSERT_EQ(mixed.ItemCount(), 1u);
    EXPECT_EQ(mixed.CountOf(1), 3u);
}

// ---- files ----

namespace {

// The lambdas below capture nothing, so what they consult is kept at file scope; SetUp clears it
// for each test.
std::set<uint32_t> s_readyFiles, s_failingFiles;
unsigned s_opens;

const StoreFileLinks s_fileFake = {
    .fileOpen =
        [](uint32_t fileId) {
            // Counted before the result is chosen, so failed opens are included.
            ++s_opens;
            // The handle is the file id itself in pointer form, which lets the other two functions
            // get the id back. A failing file gives null.
            return s_failingFiles.count(fileId) ? nullptr : (HFile)(uintptr_t)fileId;
        },
    .fileIsReady = [](HFile file) { return s_readyFiles.count((uint32_t)(uintptr_t)file) != 0; },
    .fileClose = [](HFile file) { s_heard->push_back("close " + Hex((uint32_t)(uintptr_t)file)); },
};

class StoreFileTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        s_readyFiles.clear();
        s_failingFiles.clear();
        s_opens = 0;
        m_fileSwap = new TLinksSwap<StoreFileLinks>(s_fileFake);
    }
    void TearDown() override {
        // Must run before the swap is deleted: the cached handles are only numbers, and closing
        // them has to reach the fake, not the program's file layer.
        StoreFileCacheClear();
        delete m_fileSwap;
        StoreTest::TearDown();
    }
    TLinksSwap<StoreFileLinks>* m_fileSwap = nullptr;
};

}  // namespace

TEST_F(StoreFileTest, EachFileIsAskedForAndAnnouncedOnce) {
    EXPECT_EQ(StoreFileRequest(0, true), 0);
    EXPECT_EQ(Take(), Lines{});

    EXPECT_EQ(StoreFileRequest(240154, true), 0);
    // Still not ready, but the download was asked for by the first request and must not be
    // repeated.
    EXPECT_EQ(StoreFileRequest(240154, true), 0);
    EXPECT_EQ(Take(), (Lines{"download 240154 flags 16"}));
    s_readyFiles.insert(240154);
    EXPECT_EQ(StoreFileRequest(240154, true), 1);
    // The file is closed before it is announced, because the request passed the close flag.
    EXPECT_EQ(Take(), (Lines{"close 240154", "ready 240154"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StoreFileRequest(240154, true), 1);
    EXPECT_EQ(Take(), Lines{});

    // Kept open without the close flag, closed with the cache.
    s_readyFiles.insert(240155);
    EXPECT_EQ(StoreFileRequest(240155, false), 1);
    // A file that is ready at once goes through both steps in one call. There is no close line,
    // since the flag was false.
    EXPECT_EQ(Take(), (Lines{"download 240155 flags 16", "ready 240155"}));
    StoreFileCacheClear();
    EXPECT_EQ(Take(), (Lines{"close 240155"}));

    // A cleared cache asks and announces again.
    EXPECT_EQ(StoreFileRequest(240154, true), 1);
    EXPECT_EQ(Take(), (Lines{"download 240154 flags 16", "close 240154", "ready 240154"}));
}

TEST_F(StoreFileTest, AFailedOpenIsTriedAgainAtMostOnceASecond) {
    s_failingFiles.insert(240160);
    EXPECT_EQ(StoreFileRequest(240160, true), 0);
    EXPECT_EQ(s_opens, 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(StoreFileRequest(240160, true), 0);
    // Stops one millisecond short of the retry interval, where a request must not open the file;
    // the next millisecond makes it due.
    TimeAdvance(STORE_FILE_RETRY_MS - 1);
    EXPECT_EQ(StoreFileRequest(240160, true), 0);
    EXPECT_EQ(s_opens, 1u);
    TimeAdvance(1);
    s_failingFiles.clear();
    s_readyFiles.insert(240160);
    EXPECT_EQ(StoreFileRequest(240160, true), 1);
    EXPECT_EQ(s_opens, 2u);
    // The file was opened twice but its download was asked for once.
    EXPECT_EQ(Take(), (Lines{"download 240160 flags 16", "close 240160", "ready 240160"}));
}

TEST_F(StoreFileTest, ACategoryLoadsTheArtOfItsRegionsRows) {
    s_homeTerritory = 2;
    SetLanguage(3);  // region 5
    StoreFileRequestCategory(0);
    // A line reads "download 240033 flags 16". The prefix is 9 characters long, and stoul stops at
    // the space after the number.
    std::set<uint32_t> asked;
    for (const std::string& line : Take())
        if (line.rfind("download ", 0) == 0)
            asked.insert((uint32_t)std::stoul(line.substr(9)));
    // Rows 4 (region 5) and 6 (every region) of category 0; not row 0 (region 1).
    for (uint32_t id : {240033u, 240034u, 240035u, 240050u})
        EXPECT_TRUE(asked.count(id)) << id;
    for (uint32_t id : {240000u, 240009u, 240040u})
        EXPECT_FALSE(asked.count(id)) << id;
    // Unused places in a row's file list hold 0 and must not be requested.
    EXPECT_FALSE(asked.count(0));
    // Checks the other way round: a row that names a requested file must be of category 0 and
    // belong to region 5 or, with variant 0, to every region.
    for (uint32_t row = 0; row < STORE_ROWS; ++row) {
        const StoreData* data = ConstStoreGet(row);
        for (uint32_t id : data->files)
            if (id && asked.count(id)) {
                EXPECT_TRUE(data->category == 0 && (data->variant == 0 || data->variant == 5)) << row;
            }
    }

    // Once every file is ready a pass announces each once and then asks
    // nothing more until the cache is cleared.
    s_readyFiles.insert(asked.begin(), asked.end());
    StoreFileRequestCategory(0);
    unsigned announced = 0;
    for (const std::string& line : Take())
        announced += line.rfind("ready ", 0) == 0;
    EXPECT_EQ(announced, asked.size());
    // Compared after the next pass to show that files already announced are not opened again.
    const unsigned opens = s_opens;
    StoreFileRequestCategory(0);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(s_opens, opens);
    StoreFileCacheClear();
    EXPECT_EQ(Take().size(), asked.size());  // each file closed
    StoreFileRequestCategory(0);
    // Two lines for each file, the download and the ready message. There are no close lines,
    // because a category pass keeps its files open.
    EXPECT_EQ(Take().size(), 2 * asked.size());  // asked and announced again
    SetLanguage(0);
}

// The program's file layer: a file of the default archive is opened and
// read, one it lacks is not.  (The default archive is set outside the test's
// clock context.)
class StoreProgramFileTest : public StoreTest {
protected:
    void SetUp() override {
        archive = TestArchiveOpenDefault(L"storefile.dat");
        StoreTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the fixture clears its file cache while the archive is still open.
        StoreTest::TearDown();
        // TearDown runs even when the test stopped at its first assertion because no archive was
        // opened.
        if (archive)
            TestArchiveCloseDefault(archive);
    }
    HArchive archive = nullptr;
};

TEST_F(StoreProgramFileTest, OpensArchiveFiles) {
    ASSERT_TRUE(archive);
    const char art[] = "placeholder art";
    ASSERT_TRUE(TestArchiveStore(archive, 240154, art, sizeof(art)));
    // The archive's read runs on its own: each pass asks until it is done.
    int ready = StoreFileRequest(240154, true);
    // Waits in real time, as the test clock does not drive the read. The pass limit makes a read
    // that does not finish fail the test instead of hanging it.
    for (unsigned pass = 0; pass < 5000 && !ready; ++pass) {
        Sleep(1);
        ready = StoreFileRequest(240154, true);
    }
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(StoreFileRequest(240155, true), 0);
    // No close line appears although the close flag was set, because this test uses the program's
    // file functions and not the recording fake. The absent file is still asked for.
    EXPECT_EQ(Take(), (Lines{"download 240154 flags 16", "ready 240154", "download 240155 flags 16"}));
}

// ---- price texts ----

TEST_F(StoreTest, PriceTextsShowTheCurrencysDigits) {
    struct Case {
        StorePriceRecord record;
        const char*      tree;
    };
    // The currency picks the price: 1 reads the second with a point, 2 the third with a comma, and
    // 0 shows the third and fourth together. 3 reads the fourth, and 7 is treated like 1. A
    // regular price is put in front for currency 1 but leaves the double text of currency 0
    // unchanged.
    const Case cases[] = {
        {{{1, 2, 4.99f, 3}, 2, 0}, "34889(s1='4,99')"},
        {{{1, 4.99f, 2, 3}, 1, 0}, "33142(s1='4.99')"},
        {{{1, 4.99f, 2, 3}, 1, 9.99f}, "78936(c1=33142(s1='9.99'),c2=33142(s1='4.99'))"},
        {{{1, 2, 6.74f, 2.99f}, 0, 8.99f}, "34889(s1='6,74') + 2 + 34891(s1='2.99')"},
        {{{1, 2, 3, 2.99f}, 3, 0}, "34891(s1='2.99')"},
        {{{1, 4.99f, 2, 3}, 7, 0}, "33142(s1='4.99')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::CodedTree(StorePriceText(c.record)), c.tree) << c.tree;
    TextBufferRecycle();
}
