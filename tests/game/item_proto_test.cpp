// The item protocol through the codec: timers of message 308 with the item
// agents, book texts, market lists, the file table, the messages that only
// tell the windows, and the requests as the server receives them.
#include "itemharness.h"

#include "vx/item/cli/itcliproto.h"
#include "vx/item/cli/itclireq.h"
#include "vx/download/download.h"
#include "base/rtl/err.h"

#include <math.h>
#include <algorithm>
#include <string.h>

namespace item_proto_test {

using namespace game;

// Messages carry 32-bit words, so a float travels as its raw bits: 1.5f becomes 0x3FC00000, where
// a plain conversion to uint32_t would give 1.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The fixture swaps the protocol's link table for one that writes a text line per call, so a test
// compares one ordered list of downloads, agent view changes and window events.
class ItemProtoTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        s_record = &record;
        static const ItemCliProtoLinks s_links = {
            [](unsigned count, const uint32_t* ids, unsigned flags) {
                // Each request is checked here before it is recorded. The flags go last, after the
                // ids, so "dl files 1792 20" means the single id 0x700 with flags 20.
                ASSERT_TEXT(DownloadRequestIsSound(count, ids, flags), "DownloadRequestIsSound(count, ids, flags)");
                std::vector<uint32_t> words(ids, ids + count);
                words.push_back(flags);
                Add("dl files", words);
            },
            [](void (*proc)()) {
                // The callback is only stored, never run by itself; a test calls s_idle() when it
                // wants the idle moment to come. A null s_idle therefore means that no call has
                // been queued or that it was cancelled.
                s_idle = proc;
                Add("dl idle", {});
            },
            [](void (*)()) {
                s_idle = nullptr;
                Add("dl cancel", {});
            },
            [](AgentId agent, uint32_t item) { Add("av item create", {agent, item}); },
            [](AgentId agent) { Add("av item remove", {agent}); },
            [](AgentId agent, uint32_t value) { Add("av item timer", {agent, value}); },
            [](AgentId item, AgentId agent) { Add("av item attach", {item, agent}); },
            [](uint32_t value, AgentId agent) { Add("av agent value", {value, agent}); },
        };
        // The table installed before is kept so that TearDown can put it back; otherwise later
        // tests would call into this fixture's recorder.
        m_previous = LinksSet<ItemCliProtoLinks>(&s_links);
        ItemCliMsgRegister();
        ItemCliAgentRegister();
    }
    void TearDown() override {
        // The reset must run while the recording table is still installed, because it calls the
        // cancel link when an idle call is queued. s_record is cleared only after the old table is
        // back.
        ItemCliProtoReset();
        ItemCliMsgUnregister();
        LinksSet<ItemCliProtoLinks>(m_previous);
        s_idle = nullptr;
        s_record = nullptr;
        ItemTest::TearDown();
    }
    // Words are written in decimal, so ids given in hex look different in the expected lines:
    // 0x702 is recorded as 1794. Without a record the line is dropped.
    static void Add(const char* what, const std::vector<uint32_t>& words) {
        std::string line = what;
        for (uint32_t w : words)
            line += " " + std::to_string(w);
        if (s_record)
            s_record->Add(line);
    }
    void Words(uint32_t msgId, std::initializer_list<uint32_t> words) { Send(charmsg::Words(msgId, words)); }
    void Timer(uint32_t item, uint32_t value, float seconds) { Words(308, {item, value, Bits(seconds)}); }
    // The item's id travels in createData; that is how the new agent is tied to an item whose
    // timer value it may show.
    void ItemAgent(AgentId agent, uint32_t item) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 100, 100);
        m.agentDef = VX_AGENTDEF_ITEM;
        m.createData = item;
        server->Create(m);
    }
    // Value 0 doubles as "no timer", so a test that relies on this must send a value other than 0.
    bool Assigned(uint32_t item) { return ItemCliGetTimerValue(item) != 0; }

    // These are static because the lambdas in the link table become plain function pointers and
    // cannot capture the fixture.
    static inline Record* s_record = nullptr;
    static inline void (*s_idle)() = nullptr;
    const ItemCliProtoLinks* m_previous = nullptr;
};

TEST_F(ItemProtoTest, TimersOfMessage308AndTheItemAgents) {
    MakeItem(5, 2);
    record.Take();
    Timer(5, 7, 1.5f);
    EXPECT_EQ(ItemCliGetTimerValue(5), 7u);
    // 1.5 seconds are 1500 ms: the value must still stand at 1499 and be gone one millisecond
    // later.
    server->Advance(1499);
    EXPECT_TRUE(Assigned(5));
    // An agent made while the item is assigned shows the value.
    ItemAgent(60, 5);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"av item create 60 5", "av item timer 60 7"}));
    server->Advance(1);
    EXPECT_FALSE(Assigned(5));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"av item timer 60 0"}));

    // A second 308 replaces the first timer and its value.
    Timer(5, 7, 1.0f);
    // The first timer would have ended at 1000 ms. Value 9 still standing at 2000 ms shows that
    // its expiry no longer acts, and the new one ends at 3000 ms.
    Timer(5, 9, 3.0f);
    server->Advance(2000);
    EXPECT_EQ(ItemCliGetTimerValue(5), 9u);
    server->Advance(1000);
    EXPECT_FALSE(Assigned(5));
    // Agent 60 still shows item 5, so this expiry recorded lines too; they are dropped before the
    // next step.
    record.Take();

    // 344: the timer ends and the agent's view goes to the taker.
    Timer(5, 4, 10.0f);
    // Agent 60 is still there from the first part. Its timer is set to 0 before the view is
    // attached to agent 70, and the expected list fixes that order.
    Words(344, {5, 70});
    EXPECT_FALSE(Assigned(5));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"av item timer 60 0", "av item attach 60 70"}));

    // After the expiry a new agent shows nothing; its end removes the view.
    ItemAgent(61, 5);
    server->Destroy(61);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"av item create 61 5", "av item remove 61"}));
}

// Durations that are no time are refused before conversion; 0 ends at once.
TEST_F(ItemProtoTest, TimerDurationsAreCheckedBeforeConversion) {
    MakeItem(5, 2);
    // The last value sits just past the limit: 2147484 s is 2147484000 ms, above the signed 32-bit
    // maximum of 2147483647, while 2147483 s gives 2147483000 and fits. A NaN fails every ordered
    // comparison, so both signs are tried.
    const float refused[] = {NAN, -NAN, INFINITY, -INFINITY, -0.5f, 1e30f, 2147484.0f};
    for (float seconds : refused) {
        Timer(5, 7, seconds);
        EXPECT_FALSE(Assigned(5)) << seconds;
    }
    EXPECT_NE(Log().find("timer duration"), std::string::npos);
    Timer(5, 7, 2147483.0f);  // the longest that fits
    EXPECT_TRUE(Assigned(5));
    // This replaces the long timer started just before, so the earlier assignment has to go as
    // well.
    Timer(5, 8, 0.0f);
    EXPECT_FALSE(Assigned(5)) << "expired within the message";
    Timer(77, 1, 1.0f);  // no such item
    EXPECT_FALSE(Assigned(77));
}

TEST_F(ItemProtoTest, BookTextsStayWithinTheBooksAndPages) {
    Send(MsgBuilder(311).U32(2).U32(3).Text(L"a", 8).Text(L"b", 8).Text(L"", 8).Text(L"d", 8));
    const wchar_t* texts[ITEM_BOOK_TEXTS];
    ASSERT_TRUE(ItemCliBookGetTexts(2, 3, texts));
    EXPECT_EQ(std::wstring(texts[0]), L"a");
    EXPECT_EQ(std::wstring(texts[3]), L"d");
    EXPECT_FALSE(ItemCliBookGetTexts(2, 4, texts));
    // A failed lookup clears the caller's array, so the pointers from the successful call above do
    // not linger.
    EXPECT_FALSE(texts[0]);
    // A book or page the game does not have grows nothing.
    Send(MsgBuilder(311).U32(ITEM_BOOKS).U32(0).Text(L"x", 8).Text(L"", 8).Text(L"", 8).Text(L"", 8));
    Send(MsgBuilder(311).U32(0xFFFFFFFF).U32(0).Text(L"x", 8).Text(L"", 8).Text(L"", 8).Text(L"", 8));
    Send(MsgBuilder(311).U32(1).U32(ITEM_BOOK_PAGES).Text(L"x", 8).Text(L"", 8).Text(L"", 8).Text(L"", 8));
    // Book 2 made the table three entries long, 0 to 2, and the refused messages leave it so.
    EXPECT_EQ(ItemCliProtoGet()->books.GetBookCount(), 3u);
    EXPECT_FALSE(ItemCliBookGetTexts(1, ITEM_BOOK_PAGES, texts));
}

TEST_F(ItemProtoTest, MarketListsArriveInPiecesAndLoseReleasedItems) {
    const uint32_t now = TimeGetSeconds();
    for (uint32_t item : {11u, 12u, 11u, 13u})
        Words(342, {item, item * 10, 1, 60});
    Words(342, {0, 1, 1, 1});  // no item: refused
    // The 342 entries gather until 343 names the list they belong to, here list 1 with value 44.
    // The repeated item 11 is kept, which makes four entries.
    Words(343, {1, 44});
    uint32_t value = 0;
    const TArray<ItemMarketEntry>* list = ItemCliMarketGetList(1, &value);
    ASSERT_TRUE(list);
    EXPECT_EQ(value, 44u);
    ASSERT_EQ(list->Count(), 4u);
    EXPECT_EQ((*list)[1].value1, 120u);
    // The last word of 342 is an age in seconds, stored as a time of about now - 60. The two
    // checks allow now - 65 to now - 59, as the clock may tick between the readings.
    EXPECT_LE((*list)[0].time, now - 60 + 1);
    EXPECT_GE((*list)[0].time + 60 + 5, now);
    // A commit without entries empties the list and still reports it.
    Words(343, {2, 5});
    EXPECT_EQ(ItemCliMarketGetList(2, &value)->Count(), 0u);
    EXPECT_EQ(value, 5u);
    Words(343, {6, 5});  // no such list
    EXPECT_FALSE(ItemCliMarketGetList(6, &value));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"ui MarketListChanged 1", "ui MarketListChanged 2"}));

    // Item 11, twice in list 1, is released by 350: its first entry goes,
    // the last entry taking its place.
    MakeItem(11, 2);
    record.Take();
    // The order 11, 12, 11, 13 becomes 13, 12, 11: one release removes one entry, so the second 11
    // stays.
    Send(MsgBuilder(350).U32(11).U32(0x1011).U32(2).U32(1).U32(2).U32(0).U32(0).U32(0).U32(10));
    list = ItemCliMarketGetList(1, &value);
    ASSERT_EQ(list->Count(), 3u);
    EXPECT_EQ((*list)[0].itemId, 13u);
    EXPECT_EQ((*list)[2].itemId, 11u);
    std::vector<std::string> events = record.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "ui MarketListChanged 1"), events.end());

    // Too long a list stops growing.
    for (unsigned i = 0; i < ITEM_MARKET_ENTRIES_MAX + 10; ++i)
        ItemCliProtoGet()->market.Append(20, 0, 0, 0);
    // Nothing was committed, so the count is read from the entries still being received.
    EXPECT_EQ(ItemCliProtoGet()->market.GetReceivingCount(), ITEM_MARKET_ENTRIES_MAX);
}

// A server's file id no download can hold (0, the old-version space) is
// logged and never asked for, nor kept as known; the good ids beside it are.
TEST_F(ItemProtoTest, FileIdsThatNameNoFileAreDropped) {
    Send(MsgBuilder(349).U32(5).U32(0).U32(2).U32(1).U32(2).U32(0).U32(0).U32(0).U32(10));
    record.Take();
    // Called only to empty the log, so that the search below sees just what the two 314 messages
    // wrote.
    Log();
    Words(314, {5, 0});
    Words(314, {5, 0x80000700});
    EXPECT_EQ(record.Take(), (std::vector<std::string>{}));
    const std::string log = Log();
    EXPECT_NE(log.find("item 5 names file id 0, dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("item 5 names file id 0x80000700, dropped"), std::string::npos) << log;
    FileTableAdd(5, 3, std::vector<uint32_t>{0, 0x700, 0xFFFFFFFF}.data());
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"dl files 1792 20"}));
    EXPECT_EQ(ItemCliProtoGet()->files.known.Count(), 1u);
}

TEST_F(ItemProtoTest, FileTableAsksOnceAndReportsArrivalsWhenEnabled) {
    MakeItem(5, 2);
    MakeItem(6, 2);
    record.Take();
    Words(314, {5, 0x700});
    Words(314, {6, 0x700});  // known: nothing asked, nothing pending
    // One unknown id is enough to send the whole list: 0x700 is already known, yet it is asked for
    // again together with 0x701.
    FileTableAdd(6, 2, std::vector<uint32_t>{0x700, 0x701}.data());
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"dl files 1792 20", "dl files 1792 1793 20"}));
    EXPECT_FALSE(s_idle);

    ItemCliEnableFileNotify();
    Words(314, {5, 0x702});
    Words(314, {6, 0x703});
    // Two items wait for files but only one idle call is queued; the second item joins the pending
    // one, and a single run then reports both.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"dl files 1794 20", "dl idle", "dl files 1795 20"}));
    ASSERT_TRUE(s_idle);
    s_idle();
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"ui ItemFilesReady 5", "ui ItemFilesReady 6"}));
    // The reset cancels a queued call.
    Words(314, {5, 0x704});
    record.Take();
    ItemCliProtoReset();
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"dl cancel"}));
}

TEST_F(ItemProtoTest, MessagesThatTellTheWindows) {
    MakeItem(5, 2, 0, L"Lantern", {}, 1);
    record.Take();
    Words(312, {5, 70000});
    // The quantity is kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(ItemCliGetQuantity(5), 4464u);
    record.Take();
    // An empty ui list means the message must stay silent. 346 needs the same live item twice; 348
    // carries the new item and then the old one, and the same id in both places means unchanged.
    const struct {
        uint32_t                 msgId;
        std::vector<uint32_t>    words;
        std::vector<std::string> ui;
    } cases[] = {
        {315, {2, 9}, {}},
        {315, {3, 9}, {"ui EquipSetNotice 0 9"}},
        {346, {0, 0}, {}},
        {346, {5, 6}, {}},
        {346, {5, 5}, {"ui ItemAcknowledged 5"}},
        {348, {5, 5}, {"ui ItemUnchanged 5"}},
        {348, {8, 0}, {"ui ItemCreated 8"}},
        {348, {0, 77}, {}},
        {309, {3}, {"ui BookChanged 3"}},
        {310, {3, 4}, {"ui BookOpen 3 4"}},
        {339, {5, 1, 2}, {"ui SkillTomeOpen 5 1 2"}},
        {355, {}, {"ui SalvageClose"}},
        {358, {6}, {"ui ItemNotice358 6"}},
        {359, {6, 60}, {"av agent value 6 60"}},
        {362, {}, {"ui UpgradeClose"}},
    };
    for (const auto& c : cases) {
        MsgBuilder m(c.msgId);
        for (uint32_t w : c.words)
            m.U32(w);
        Send(m);
        EXPECT_EQ(record.Take(), c.ui) << c.msgId;
    }
    // The array is sent with two values for a length of three, and the window receives 0 for the
    // third.
    Send(MsgBuilder(354).U32(7).U32(5).Array({1, 2}, 3));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"ui SalvageOpen 7 5 1 2 0"}));
    // 348 with only the old item: it is released.
    Words(348, {0, 5});
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"ui ItemDestroyed 5"}));
    EXPECT_FALSE(ItemCliValidate(5));
}

TEST_F(ItemProtoTest, RequestsAsTheServerReceivesThem) {
    MakeInventory();
    MakeItem(5, 2, 0, L"Lantern", {}, 3);
    MakeItem(6, 2);
    ItemCliSrvItemPlace(9, 5, 31, 0);
    record.Take();
    ItemCliDestroyItem(5);
    ItemCliDestroyItem(77);  // not live: nothing
    ItemCliEquipBag(5, -1);  // not a bag: nothing
    ItemCliMoveItemQuantity(5, 5, 0, 1);  // more than the stack
    // Bag slots count from 0 while the request carries the bag's id, so slot 1 is sent as 32 and
    // slot 0 is 31.
    EXPECT_TRUE(ItemCliMoveItemQuantity(5, 2, 1, 1));
    EXPECT_FALSE(ItemCliMoveItem(5, 0, 0)) << "already there";
    // A bag slot of -1 is sent as 31, the first bag.
    EXPECT_TRUE(ItemCliMoveItem(6, -1, 3));
    ItemCliAcceptAll(5);
    ItemCliBookRemove(5, 3, 21, 0);
    const uint32_t dyes[] = {6, 5};
    // The request has room for four dyes and fills the unused places with 0. The count of 5 below
    // must be refused before the ids are read, since the array holds only two.
    ItemCliDyeItem(5, 2, dyes);
    ItemCliDyeItem(5, 5, dyes);  // too many
    ItemCliSetEquippedColor(9, 0);  // no such slot
    ItemCliTransferGold(10, 20);
    // The full list is compared in order, which also proves that the refused calls sent nothing.
    // Item 5 still serves later requests after its destroy request, so asking alone does not
    // remove it here.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"item send 103 5", "item send 115 5 2 32 1",
                                                       "item send 112 6 31 3", "item send 101 5 3 0 0",
                                                       "item send 104 5 2 6 5 0 0", "item send 122 10 20"}));
}

}  // namespace item_proto_test
