// The guild's vendor pages against the character, item and guild clients
// fed through the codec: services bought for gold, faction points pledged
// for the alliance, a guild registered, and the tabard designed on the
// player's own figure.
#include "gmitemfixture.h"

#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constguild.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/ui/uinamecreator.h"

#include <string.h>

#include <array>
#include <string>
#include <vector>

namespace vnguild_test {

using Strings = std::vector<std::string>;
using Tabard = std::array<uint32_t, VN_TABARD_WORDS>;
using namespace gmitemfix;
using game::charmsg::Words;

constexpr uint32_t VENDOR = 44, OWN_GUILD = 3, LEADING_GUILD = 8;
constexpr uint32_t TABARD_PRICE = 5000, REGISTER_PRICE = 1000;
constexpr uint32_t RANK_LEADER = 5;

// The tabards the figure was dressed in since the last look.
std::vector<Tabard> s_dressed;
int32_t DollSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == AGENT_DOLL_MSG_SET_TABARD) {
        const GmDollOverride* o = (const GmDollOverride*)payload;
        Tabard t = {};
        if (o && o->record)
            memcpy(t.data(), o->record, sizeof(t));
        s_dressed.push_back(t);
    }
    return FrameDefProc(hdr, payload, reply);
}

class GuildVendorTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        GuildCliMsgRegister();
        s_dressed.clear();
    }
    void TearDown() override {
        GuildCliClearAll();
        GuildCliMsgUnregister();
        ItemFixture::TearDown();
    }
    // A guild's short record (message 287) as the server sends it.
    void Record(uint32_t guild, const wchar_t* name, uint32_t status, uint32_t faction, const Tabard& tabard = {}) {
        game::MsgBuilder m(287);
        m.U32(guild).U32(guild).U32(0).U32(0).U32(0).Text(name, 32).Text(L"GT", 6).U32(status);
        for (uint32_t w : tabard)
            m.U32(w);
        Send(m.U32(faction).U32(100).U32(0));
    }
    // The player joins guild 3 at a rank; leaves it.
    void Join(uint32_t rank) {
        Send(game::MsgBuilder(279).U32(OWN_GUILD).U32(OWN_GUILD).U32(0).U32(0).U32(0).U32(rank));
        Pass();
    }
    void Leave() {
        Send(Words(280, {}));
        Pass();
    }
    void Gold(uint32_t gold) {
        ItemCliSrvGoldAdd(INVENTORY, gold - ItemCliGetGold());
        Pass();
    }
    // The player's points of faction 0 (statistic 1) and 1 (statistic 3),
    // reached by the server's gains.
    void Stats(uint32_t first, uint32_t second) {
        Send(Words(237, {1, first - CharCliStatGet(1)}));
        Send(Words(237, {3, second - CharCliStatGet(3)}));
        Pass();
    }
    // A vendor window with one service record; its first page.
    FrameId Window(const UiMsgAccumHeader* service) {
        window = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, service, nullptr);
        Pass();
        record.Take();
        return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0);
    }
    FrameId Services(uint32_t offered, uint32_t owned) {
        const UiMsgAccumWords s = {{CHAR_TRANSACTION_GUILD_ADD_SERVICE, VENDOR, 0, 1}, {offered, owned, 0}};
        return Window(&s.header);
    }
    FrameId Faction(uint32_t faction) {
        const UiMsgAccumWords s = {{CHAR_TRANSACTION_GUILD_ADJUST_FACTION, VENDOR, 0, 1}, {faction, 0, 0}};
        return Window(&s.header);
    }
    FrameId Offer(uint32_t kind, uint32_t price) {
        const UiMsgAccumHeader s = {kind, VENDOR, price, 1};
        return Window(&s);
    }
    void Click(FrameId page, int32_t code) {
        FrameNotify(FrameGetChild(page, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }
    bool Shown(FrameId page, int32_t code) {
        const FrameId c = FrameGetChild(page, code);
        return c && FrameIsShown(c);
    }
    Strings Sends() { return record.Take("send "); }
    static std::string CodedOf(FrameId textMl) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(textMl, &coded);
        return gmskfix::Tree(coded.Count() ? coded.Ptr() : L"");
    }
    static void Type(FrameId edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        Pass();
    }

    FrameId window = 0;
};

// ---- services ----

// An offered mask of all ones lists the fifteen services and no more; the
// owned mask marks its entries; the Buy button needs the whole price, and its
// tip names what is missing.
TEST_F(GuildVendorTest, ServicesListTheFifteenAndBuyNeedsTheWholePrice) {
    const FrameId page = Services(0xFFFFFFFF, 0xFFFF0004);
    ASSERT_TRUE(FrameHasClass(page, VnGuildAddServiceProc));
    const FrameId list = CtlViewGetPage(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST));
    ASSERT_TRUE(list);
    for (int32_t code = 0; code < 20; ++code)
        EXPECT_EQ(CtlFrameListGetItemFrameId(list, code) != 0, code < 15) << code;
    for (int32_t code : {1, 2, 3}) {
        const FrameId entry = CtlFrameListGetItemFrameId(list, code);
        EXPECT_EQ(Shown(entry, VN_GUILD_ENTRY_CHILD_OWNED), code == 2) << code;
        EXPECT_EQ(Shown(entry, VN_GUILD_ENTRY_CHILD_GOLD), code != 2) << code;
    }

    // Service 1 costs 10,000: the price enables Buy, one gold less does not.
    FrameNotify(CtlFrameListGetItemFrameId(list, 1), VN_ITEM_NOTIFY_CLICKED, 0, 0);
    Pass();
    const FrameId buy = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_BUY);
    EXPECT_FALSE(FrameIsEnabled(buy)) << "no gold";
    Gold(10000);
    EXPECT_TRUE(FrameIsEnabled(buy));
    EXPECT_FALSE(FrameHasTip(buy));
    Gold(9999);
    EXPECT_FALSE(FrameIsEnabled(buy));
    EXPECT_TRUE(FrameHasTip(buy));
    EXPECT_EQ(gmskfix::Tree(VnGuildServiceBuyTip(1, false, 9999)),
              "983(c1=986,c2=" + gmskfix::Tree(ItemCliFormatGold(1, 0)) + ")");
    EXPECT_EQ(gmskfix::Tree(VnGuildServiceBuyTip(2, true, 1000000)), "984(c1=988)");
    EXPECT_EQ(VnGuildServiceBuyTip(1, false, 10000), nullptr);

    // The detail shows the selection; an owned one keeps Buy off whatever the gold.
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ENTRY_MSG_GET_SERVICE, nullptr, &shown);
    EXPECT_EQ(shown, 1u);
    Gold(1000000);
    FrameNotify(CtlFrameListGetItemFrameId(list, 2), VN_ITEM_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_FALSE(FrameIsEnabled(buy));
    EXPECT_TRUE(FrameHasTip(buy));
}

// A purchase waits only when it left; its completion prints the service's
// line in channel 10 and marks the entry owned; a second completion and a
// completion of another service change nothing.
TEST_F(GuildVendorTest, APurchaseLeavesOnceAndItsCompletionOwnsTheEntry) {
    Gold(20000);
    const FrameId page = Services(0x6, 0);
    const FrameId list = CtlViewGetPage(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST));
    FrameNotify(CtlFrameListGetItemFrameId(list, 1), VN_ITEM_NOTIFY_CLICKED, 0, 0);
    Pass();

    Send(Words(239, {CONTROLLED, CHAR_SERVER_FLAG_DEAD}));
    record.Take();
    Click(page, VN_GUILD_SERVICE_CHILD_BUY);
    EXPECT_EQ(Sends(), Strings{});
    EXPECT_TRUE(Enabled(page, VN_GUILD_SERVICE_CHILD_BUY)) << "nothing waits for a request that never left";
    CharCliTransactionDone(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    Pass();
    EXPECT_EQ(record.Take("comm print"), Strings{});

    Send(Words(239, {CONTROLLED, 0}));
    record.Take();
    Click(page, VN_GUILD_SERVICE_CHILD_BUY);
    const Strings sent = Sends();
    ASSERT_EQ(sent.size(), 1u);
    // The message carries the service and the price's low byte (10,000 & 0xFF).
    EXPECT_EQ(sent[0].rfind("send 50 1 16 0", 0), 0u) << sent[0];
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_CHILD_BUY)) << "one purchase at a time";

    CharCliTransactionDone(CHAR_TRANSACTION_GUILD_REGISTER);
    CharCliTransactionDone(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    CharCliTransactionDone(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    Pass();
    EXPECT_EQ(record.Take("comm print"), Strings{"comm print 10 1834(c1=986)"});
    const FrameId entry = CtlFrameListGetItemFrameId(list, 1);
    EXPECT_TRUE(Shown(entry, VN_GUILD_ENTRY_CHILD_OWNED));
    EXPECT_TRUE(Shown(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ENTRY_CHILD_OWNED));
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_CHILD_BUY)) << "owned now";

    // A refusal shows its text and frees Buy for the next service.
    FrameNotify(CtlFrameListGetItemFrameId(list, 2), VN_ITEM_NOTIFY_CLICKED, 0, 0);
    Gold(200000);
    Click(page, VN_GUILD_SERVICE_CHILD_BUY);
    ASSERT_EQ(Sends().size(), 1u);
    CharCliTransactionResult(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 3);
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_MESSAGE));
    EXPECT_TRUE(Enabled(page, VN_GUILD_SERVICE_CHILD_BUY));
}

// ---- faction ----

class GuildFactionTest : public GuildVendorTest {
protected:
    // The mission client knows the player (5), whose name the page asks for.
    void SetUp() override {
        GuildVendorTest::SetUp();
        mission.Start();
        Send(game::MsgBuilder(408).U32(5).U32(3).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0));
        Pass();
        record.Take();
    }
    void TearDown() override {
        mission.Stop();
        GuildVendorTest::TearDown();
    }
    // Guild 3 in the alliance that guild 8 leads (faction 0); the page of
    // faction 0 with the player's name decoded.
    FrameId Open(const wchar_t* leaderName = L"Ember Oath") {
        Record(OWN_GUILD, L"Ashen Lantern", 40, 0);
        Record(LEADING_GUILD, leaderName, 40, 0);
        Join(2);
        Send(game::MsgBuilder(277).U32(LEADING_GUILD).U32(LEADING_GUILD).U32(0).U32(0).U32(0).U32(3).U32(0));
        Pass();
        const FrameId page = Faction(0);
        EXPECT_TRUE(Deliver(page, L"Ilsa", 1)) << "the page decodes the player's name";
        Pass();
        return page;
    }
    std::string Status(FrameId page) { return CodedOf(FrameGetChild(page, VN_GUILD_FACTION_CHILD_STATUS)); }

    gmskfix::HarnessMission mission;
};

// The status by the player's points and allegiance; the box and Adjust show
// from 5000 points on.
TEST_F(GuildFactionTest, StatusFollowsPointsAndAllegiance) {
    const FrameId page = Open();
    const struct {
        uint32_t first, second;
        const char* status;
        bool        ready, points;
    } rows[] = {
        {4999, 0, "1016(", false, true},
        {5000, 0, "1011(", true, true},
        {2499, 0, "1014(", false, true},
        {5000, 6000, "1013(", false, false},  // the player's allegiance is the other faction
        {5000, 5000, "1011(", true, true},    // equal points: no allegiance
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + " " + std::to_string(r.second));
        Stats(r.first, r.second);
        EXPECT_EQ(Status(page).rfind(r.status, 0), 0u) << Status(page);
        EXPECT_EQ(Shown(page, VN_GUILD_FACTION_CHILD_CONFIRM), r.ready);
        EXPECT_EQ(Shown(page, VN_GUILD_FACTION_CHILD_ADJUST), r.ready);
        EXPECT_EQ(Shown(page, VN_GUILD_FACTION_CHILD_POINTS), r.points);
    }
    Leave();
    EXPECT_EQ(Status(page).rfind("1017(", 0), 0u) << Status(page);
}

// The leading guild's name, another player's text, shows as a literal in
// the status and the prompt; the pledge needs the own name typed exactly
// and leaves once.
TEST_F(GuildFactionTest, ThePledgeNeedsTheExactNameAndLeavesOnce) {
    const FrameId page = Open(L"<b>Oath</b>");
    Stats(5000, 0);
    const std::string status = Status(page);
    EXPECT_NE(status.find("s1='Ilsa'"), std::string::npos) << status;
    EXPECT_NE(status.find("s2='"), std::string::npos) << status;
    EXPECT_EQ(status.find("c2="), std::string::npos) << "never a coded (markup) parameter: " << status;
    const FrameId box = FrameGetChild(page, VN_GUILD_FACTION_CHILD_CONFIRM);
    const std::string prompt = CodedOf(FrameGetChild(box, VN_GUILD_CONFIRM_CHILD_PROMPT));
    EXPECT_EQ(prompt.rfind("1020(s1='Ilsa',s2='", 0), 0u) << prompt;
    // The literal keeps the markup characters as text.
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(page, VN_GUILD_FACTION_CHILD_STATUS), &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()).find(L"<b>"), std::wstring::npos) << "escaped in the coded text";

    const FrameId edit = FrameGetChild(box, VN_GUILD_CONFIRM_CHILD_EDIT);
    EXPECT_FALSE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));
    Type(edit, L"Ils");
    EXPECT_FALSE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));
    Type(edit, L"ilsa");  // the box capitalises what is typed
    EXPECT_TRUE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));
    // The comparison itself is exact: the same letters in another case differ.
    uint32_t match = 1;
    FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_SET_NAME, L"ILSA", nullptr);
    FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_CAN_EXECUTE, nullptr, &match);
    EXPECT_EQ(match, 0u);
    FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_SET_NAME, L"Ilsa", nullptr);
    FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_CAN_EXECUTE, nullptr, &match);
    EXPECT_EQ(match, 1u);
    record.Take();
    Click(page, VN_GUILD_FACTION_CHILD_ADJUST);
    EXPECT_EQ(Sends(), Strings{"send 51 0 0 5000"});
    EXPECT_FALSE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));
    EXPECT_FALSE(FrameIsEnabled(box));
    Log();
    Click(page, VN_GUILD_FACTION_CHILD_ADJUST);
    EXPECT_EQ(Sends(), Strings{}) << "a second pledge while one is on its way";
    EXPECT_NE(Log().find("second pledge"), std::string::npos);

    CharCliTransactionResult(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 3);
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_FACTION_CHILD_MESSAGE));
    EXPECT_TRUE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));
}

// Before the name is known an empty box matches nothing; a faction word
// other than 0 or 1 refuses the page with a log line and the window goes on.
TEST_F(GuildFactionTest, NoNameMatchesNothingAndAnUnknownFactionShowsNothing) {
    Record(OWN_GUILD, L"Ashen Lantern", 40, 0);
    Join(2);
    Stats(5000, 0);
    const FrameId page = Faction(0);
    EXPECT_FALSE(Enabled(page, VN_GUILD_FACTION_CHILD_ADJUST));

    Log();
    const UiMsgAccumWords bad = {{CHAR_TRANSACTION_GUILD_ADJUST_FACTION, VENDOR, 0, 1}, {2, 0, 0}};
    FrameSendMsg(window, VN_MSG_ADD_SERVICE, &bad.header, nullptr);
    Pass();
    EXPECT_NE(Log().find("faction 2"), std::string::npos);
    const FrameId refused = CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 1);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(FrameGetChild(refused, VN_GUILD_FACTION_CHILD_STATUS)) << "nothing shown";
    EXPECT_TRUE(FrameIsValid(window));
}

// ---- register ----

// A member sees the info text; leaving turns it into the form; a
// registration leaves once; the name taken result names the typed name;
// joining a guild closes the window.
TEST_F(GuildVendorTest, RegisterFollowsMembership) {
    Record(OWN_GUILD, L"Ashen Lantern", 40, 0);
    Join(2);
    Gold(5000);
    const FrameId page = Offer(CHAR_TRANSACTION_GUILD_REGISTER, REGISTER_PRICE);
    ASSERT_TRUE(FrameHasClass(page, VnGuildRegisterProc));
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_INFO));
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_REGISTER));

    Leave();
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_INFO));
    const FrameId names = CtlViewGetPage(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_NAMES));
    ASSERT_TRUE(names);
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER)) << "no name yet";
    Type(FrameGetChild(FrameGetChild(names, VN_GUILD_NAMES_CHILD_NAME), UI_NAME_CREATOR_CHILD_EDIT), L"Harbour Watch");
    Type(FrameGetChild(FrameGetChild(names, VN_GUILD_NAMES_CHILD_TAG), UI_NAME_CREATOR_CHILD_EDIT), L"HW");
    EXPECT_TRUE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER));
    Gold(REGISTER_PRICE - 1);
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER));
    Gold(REGISTER_PRICE);
    EXPECT_TRUE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER));

    record.Take();
    Click(page, VN_GUILD_REGISTER_CHILD_REGISTER);
    const Strings sent = Sends();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 52 1000 ", 0), 0u) << sent[0];
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER));
    Asked();
    CharCliTransactionResult(CHAR_TRANSACTION_GUILD_REGISTER, 14);
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_MESSAGE));
    const std::string asked = Asked();
    EXPECT_NE(asked.find("1034(s1='Harbour Watch')"), std::string::npos) << asked;
    EXPECT_TRUE(Enabled(page, VN_GUILD_REGISTER_CHILD_REGISTER));

    Join(RANK_LEADER);
    EXPECT_FALSE(FrameIsValid(window));
}

// ---- tabard ----

class GuildTabardTest : public GuildVendorTest {
protected:
    // The page for a player of guild 3 at a rank, the guild at a status
    // with a tabard; the figure watched from then on.
    FrameId Open(uint32_t rank, uint32_t status, const Tabard& tabard) {
        Record(OWN_GUILD, L"Ashen Lantern", status, 0, tabard);
        Join(rank);
        const FrameId page = Offer(CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE);
        if (const FrameId doll = FrameGetChild(page, VN_TABARD_CHILD_DOLL))
            FrameAddClass(doll, DollSpy, 0);
        s_dressed.clear();
        return page;
    }
    // The record the pickers hold, as the page reads it from them.
    static Tabard Held(FrameId page) {
        Tabard t = {};
        for (int32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
            FrameSendMsg(FrameGetChild(page, code), VN_TABARD_MSG_WRITE, t.data(), nullptr);
        return t;
    }
    Tabard LastDressed() {
        EXPECT_FALSE(s_dressed.empty());
        const Tabard t = s_dressed.empty() ? Tabard{} : s_dressed.back();
        s_dressed.clear();
        return t;
    }
    void Arrow(FrameId page, int32_t code) { Click(FrameGetChild(page, VN_TABARD_CHILD_PATTERN), code); }
};

const Tabard s_plain = {0x18, 0x28, 0x38, 0, 0, 5, 0};

// The arrows wrap shape into pattern both ways; the colour radio buttons
// choose background, emblem and pattern colours in the record's own order.
TEST_F(GuildTabardTest, ArrowsWrapAndColourSlotsMapToTheirWords) {
    Gold(TABARD_PRICE);
    const FrameId page = Open(RANK_LEADER, 40, s_plain);
    EXPECT_EQ(Held(page), s_plain);
    Arrow(page, VN_TABARD_PATTERN_CHILD_LEFT);
    Tabard t = LastDressed();
    EXPECT_EQ(t[3], 8u);
    EXPECT_EQ(t[4], 31u);
    Arrow(page, VN_TABARD_PATTERN_CHILD_RIGHT);
    EXPECT_EQ(LastDressed(), s_plain);
    Arrow(page, VN_TABARD_PATTERN_CHILD_LEFT_LARGE);
    EXPECT_EQ(LastDressed()[3], 8u);
    Arrow(page, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE);
    EXPECT_EQ(LastDressed(), s_plain);

    // Each radio button, then a swatch: the word it lands in.
    const FrameId colors = FrameGetChild(page, VN_TABARD_CHILD_COLOR);
    const struct {
        int32_t  radio;
        uint32_t swatch, word;
    } rows[] = {{VN_TABARD_COLOR_CHILD_BACKGROUND, 3, 0}, {VN_TABARD_COLOR_CHILD_PATTERN, 5, 1},
                {VN_TABARD_COLOR_CHILD_EMBLEM, 7, 2}};
    for (const auto& r : rows) {
        Click(colors, r.radio);
        FrameNotify(FrameGetChild(colors, VN_TABARD_COLOR_CHILD_SWATCHES), GM_CTL_COLOR_PICK_NOTIFY_PICKED, r.swatch, 0);
        Pass();
        const Tabard dressed = LastDressed();
        EXPECT_EQ(dressed[r.word], r.swatch << 4 | 8) << r.word;
    }
}

// The guild's own tabard disables Accept until a field changes, and again
// when changed back; a server record is normalised when taken; below the
// leader's rank or the price Accept never enables.
TEST_F(GuildTabardTest, AcceptNeedsAChangeTheRankAndThePrice) {
    Gold(TABARD_PRICE);
    const Tabard wild = {0x1FF, 0x28, 0x38, 200, 40, 900, 2};
    const FrameId page = Open(RANK_LEADER, 40, wild);
    const uint32_t emblems = ConstGuildGetValidEmblemCount();
    EXPECT_EQ(Held(page), (Tabard{0xFF, 0x28, 0x38, 200 % 9, 40 % 32, 900 % emblems, 2}));
    EXPECT_FALSE(Enabled(page, VN_TABARD_CHILD_ACCEPT)) << "unchanged";
    Arrow(page, VN_TABARD_PATTERN_CHILD_RIGHT);
    EXPECT_TRUE(Enabled(page, VN_TABARD_CHILD_ACCEPT));
    Gold(TABARD_PRICE - 1);
    EXPECT_FALSE(Enabled(page, VN_TABARD_CHILD_ACCEPT)) << "short of the price";
    Gold(TABARD_PRICE);
    Arrow(page, VN_TABARD_PATTERN_CHILD_LEFT);
    EXPECT_FALSE(Enabled(page, VN_TABARD_CHILD_ACCEPT)) << "changed back";

    // Rank 4 never gets it.
    Send(Words(284, {4}));
    Pass();
    Arrow(page, VN_TABARD_PATTERN_CHILD_RIGHT);
    Click(page, VN_TABARD_CHILD_RANDOM);
    EXPECT_FALSE(Enabled(page, VN_TABARD_CHILD_ACCEPT));
}

// Accept sends the record in the message's small fields; a refusal shows
// its text and frees Accept; the completion closes the window.
TEST_F(GuildTabardTest, AcceptSendsTheRecordAndFollowsTheReply) {
    Gold(TABARD_PRICE);
    const FrameId page = Open(RANK_LEADER, 40, s_plain);
    Arrow(page, VN_TABARD_PATTERN_CHILD_RIGHT);
    record.Take();
    Click(page, VN_TABARD_CHILD_ACCEPT);
    EXPECT_EQ(Sends(), Strings{"send 54 5000 24 40 56 0 1 5 0"});
    EXPECT_FALSE(Enabled(page, VN_TABARD_CHILD_ACCEPT));
    CharCliTransactionResult(CHAR_TRANSACTION_GUILD_TABARD, 3);
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_MESSAGE));
    EXPECT_TRUE(Enabled(page, VN_TABARD_CHILD_ACCEPT));
    Click(page, VN_TABARD_CHILD_ACCEPT);
    ASSERT_EQ(Sends().size(), 1u);
    CharCliTransactionDone(CHAR_TRANSACTION_GUILD_TABARD);
    Pass();
    EXPECT_FALSE(FrameIsValid(window));
}

// Outside a guild only the help and Cancel show; joining one whose status
// is below 20 builds the designer with a random design, the same for the
// same seed; leaving returns to the help.
TEST_F(GuildTabardTest, TheDesignerFollowsMembershipAndStartsRandom) {
    Gold(TABARD_PRICE);
    Record(OWN_GUILD, L"Ashen Lantern", 10, 0, s_plain);
    const FrameId page = Offer(CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE);
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_HELP));
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_CANCEL));
    EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));

    std::vector<Tabard> designs;
    for (int round = 0; round < 2; ++round) {
        RandomSeed(11, 29);
        Join(RANK_LEADER);
        ASSERT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
        designs.push_back(Held(page));
        EXPECT_TRUE(Enabled(page, VN_TABARD_CHILD_ACCEPT)) << "no current tabard: any design is new";
        Leave();
        EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
        EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_HELP));
    }
    EXPECT_EQ(designs[0], designs[1]);
    EXPECT_LT(designs[0][3], 9u);
    EXPECT_LT(designs[0][4], 32u);
    EXPECT_LT(designs[0][5], ConstGuildGetValidEmblemCount());

    // Random draws a new emblem every time.
    Join(RANK_LEADER);
    const uint32_t before = Held(page)[5];
    Click(page, VN_TABARD_CHILD_RANDOM);
    EXPECT_NE(Held(page)[5], before);
}

// The emblem strip scrolls the selection into view once it is laid out and
// stops looking; a strip wide enough for every emblem has nothing to scroll
// and stops after its first layout pass instead of looking for ever.
uint32_t s_timers;
int32_t TimerSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_TIMER)
        ++s_timers;
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(GuildTabardTest, TheEmblemStripLooksUntilLaidOutThenStops) {
    const Tabard chosen = {0x18, 0x28, 0x38, 0, 0, 40, 0};
    const FrameId page = Open(RANK_LEADER, 40, chosen);
    const FrameId strip = FrameGetChild(page, VN_TABARD_CHILD_EMBLEM);
    ASSERT_TRUE(strip);
    FrameAddClass(strip, TimerSpy, 0);
    s_timers = 0;
    for (int i = 0; i < 40; ++i)
        Pass();
    EXPECT_EQ(s_timers, 1u);
    CtlViewScrollData scroll = {};
    CtlViewGetHorzScroll(FrameGetChild(strip, VN_TABARD_EMBLEM_CHILD_VIEW), &scroll);
    EXPECT_GT(scroll.rangeMax, 0);
    EXPECT_EQ(scroll.pos, (int32_t)((40 % (ConstGuildGetValidEmblemCount() / 2)) * 64));

    const FrameId wide = Control(Parent(), VnGuildTabardEmblemProc, 0, {0, 0}, {8000, 140}, 9, (uintptr_t)chosen.data());
    FrameAddClass(wide, TimerSpy, 0);
    s_timers = 0;
    for (int i = 0; i < 40; ++i)
        Pass();
    CtlViewGetHorzScroll(FrameGetChild(wide, VN_TABARD_EMBLEM_CHILD_VIEW), &scroll);
    EXPECT_EQ(scroll.rangeMax, 0) << "every emblem in view";
    EXPECT_EQ(s_timers, 1u) << "the timer gave up";
    FrameDestroy(wide);
}

// Through the codec and the game view's own dispatcher: the service
// deliveries open the vendor window with the guild's pages, the faction
// page in the game view's second vendor window (its kind is the
// conversation's).
TEST_F(GuildVendorTest, TheGameViewOpensTheGuildPagesFromTheServer) {
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    Send(Words(195, {VENDOR}));
    Send(Words(199, {CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0xFFFFFFFF, 0}));
    Send(Words(194, {CHAR_TRANSACTION_GUILD_REGISTER, REGISTER_PRICE}));
    Send(Words(194, {CHAR_TRANSACTION_GUILD_TABARD, TABARD_PRICE}));
    Send(Words(200, {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 1}));
    Pass();
    const FrameId w = FrameGetChild(gm, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE);
    ASSERT_TRUE(w);
    const FrameProc pages[] = {VnGuildAddServiceProc, VnGuildRegisterProc, VnGuildTabardProc};
    for (int32_t i = 0; i < 3; ++i) {
        const FrameId page = CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), i);
        EXPECT_TRUE(page && FrameHasClass(page, pages[i])) << i;
    }
    const FrameId services = CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), 0);
    const FrameId list = CtlViewGetPage(FrameGetChild(services, VN_GUILD_SERVICE_CHILD_LIST));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 14));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 15));
    const FrameId talk = FrameGetChild(gm, GMVIEW_DLG_VENDOR_INTERACT + GMVIEW_DLG_CODE);
    ASSERT_TRUE(talk);
    const FrameId faction = CtlPageGetPage(FrameGetChild(talk, VN_CHILD_PAGES), 0);
    EXPECT_TRUE(faction && FrameHasClass(faction, VnGuildAdjustFactionProc));
    FrameDestroy(gm);
}

}  // namespace vnguild_test
