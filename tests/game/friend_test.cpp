// The friend list: the player's changes (local categories at once, server
// ones as login requests), the login server's answers and notifications as
// event 35 records (also damaged ones), the table's ids and look-ups, and
// the list's life with the Game frame.
#include "friendrecords.h"
#include "gameharness.h"

#include "vx/friend/friendtable.h"

#include "base/rtl/mem.h"
#include "engine/event/event.h"
#include "engine/text/text.h"

#include <string.h>

using namespace game;

namespace {

using Events = std::vector<std::string>;

using friendrec::FriendRecord38;
using friendrec::Guid;
using friendrec::StatusRecord44;

// The login connection's side: requests recorded as "login ..." with the
// wire category and names, the status as "login status N"; refused results
// map to a text as the comm client's table does for these two codes.
class FakeFriendLinks {
public:
    explicit FakeFriendLinks(Record* record) {
        s_record = record;
        m_links.requestAdd = [](const wchar_t* characterName, const wchar_t* friendName, uint32_t category) {
            s_record->Add("login add " + std::to_string(category) + " " + Narrow(characterName) + "/" +
                          Narrow(friendName));
        };
        m_links.requestById = [](const uint8_t guid[16], const wchar_t* characterName, uint32_t category) {
            s_record->Add("login byid " + std::to_string(category) + " guid" + std::to_string(guid[0]) + " " +
                          Narrow(characterName));
        };
        m_links.requestRename = [](const uint8_t guid[16], const wchar_t* friendName) {
            s_record->Add("login rename guid" + std::to_string(guid[0]) + " " + Narrow(friendName));
        };
        m_links.sendStatus = [](uint32_t status) { s_record->Add("login status " + std::to_string(status)); };
        m_links.commPrintCoded = [](uint32_t channel, const wchar_t* text) { LinksGet<CharCliLinks>().commPrintCoded(channel, text); };
        m_links.commErrorTextId = [](uint32_t result) -> uint32_t { return result == 36 ? 499 : result == 37 ? 500 : 0; };
        m_links.eventListen = [](bool on) { s_record->Add(on ? "listen on" : "listen off"); };
        m_previous = LinksSet<FriendLinks>(&m_links);
    }
    ~FakeFriendLinks() { LinksSet<FriendLinks>(m_previous); }

private:
    static Record*     s_record;
    FriendLinks        m_links;
    const FriendLinks* m_previous;
};
Record* FakeFriendLinks::s_record = nullptr;

// Event 35 records as the login connection posts them.
std::vector<uint8_t> RenameRecord39(uint32_t result, const Guid& guid, const wchar_t* name) {
    std::vector<uint8_t> r(60, 0);
    memcpy(&r[0], &result, 4);
    memcpy(&r[4], guid.bytes, 16);
    memcpy(&r[20], name, std::min<size_t>(wcslen(name), 20) * 2);
    return r;
}
std::vector<uint8_t> MapRecord40(const wchar_t* name, uint32_t mapId) {
    std::vector<uint8_t> r(56, 0);
    memcpy(&r[0], name, std::min<size_t>(wcslen(name), 20) * 2);
    memcpy(&r[40], &mapId, 4);
    return r;
}

class FriendTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        friends = new FakeFriendLinks(&record);
        FriendClear();
    }
    void TearDown() override {
        IFriend::Table().CheckConsistent();
        FriendClear();
        delete friends;
        GameTest::TearDown();
    }
    // Posts one event 35 record to the list's handler; headBytes and
    // infoBytes stand in for what the queue says when set.
    void Event(uint32_t code, const std::vector<uint8_t>& data, uint32_t key = 0, int headBytes = -1,
               int infoBytes = -1) {
        std::vector<uint8_t> buffer(sizeof(EventAppMessage) + data.size());
        EventAppMessage head = { code, key, headBytes < 0 ? (uint32_t)data.size() : (uint32_t)headBytes };
        memcpy(buffer.data(), &head, sizeof(head));
        if (!data.empty())
            memcpy(buffer.data() + sizeof(head), data.data(), data.size());
        EVENT_INFO info = { 0, EVENT_APP_MESSAGE, infoBytes < 0 ? (uint32_t)buffer.size() : (uint32_t)infoBytes,
                            nullptr, nullptr };
        FriendOnEvent(&info, buffer.data());
    }
    // A server contact added by its answer (status 4 until reported).
    uint32_t ServerContact(const wchar_t* name, uint32_t category, uint8_t guid, const wchar_t* character = L"") {
        Event(38, FriendRecord38(0, category, Guid(guid), character, name));
        const FriendRecord* r = FriendFindByName(name);
        EXPECT_NE(r, nullptr) << Narrow(name);
        record.Take();
        return r ? r->friendId : 0;
    }
    FakeFriendLinks* friends = nullptr;
};

}  // namespace

TEST_F(FriendTest, LocalCategoriesChangeTheTableAtOnce) {
    FriendAdd(L"Vessa Dunmore", L"Vessa", FRIEND_CATEGORY_LOCAL1);
    FriendAdd(L"Other", L"Vessa", FRIEND_CATEGORY_LOCAL2);  // the name is taken: nothing
    FriendAdd(L"Orrin", L"Orrin", FRIEND_CATEGORY_LOCAL2);
    EXPECT_EQ(record.Take(), (Events{ "ui FriendAdded 1 3 1 Vessa/Vessa Dunmore", "ui FriendAdded 2 4 1 Orrin/Orrin" }));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL1), 1u);
    EXPECT_TRUE(IFriend::GuidIsZero(FriendGet(1)->guid));

    // Server categories are only asked for; any value above 4 travels as 3.
    FriendAdd(L"Brannoc", L"Bran", FRIEND_CATEGORY_FRIEND);
    FriendAdd(L"Brannoc", L"Bran", FRIEND_CATEGORY_IGNORED);
    FriendAdd(L"Brannoc", L"Bran", 9);
    EXPECT_EQ(record.Take(), (Events{ "login add 1 Brannoc/Bran", "login add 2 Brannoc/Bran", "login add 3 Brannoc/Bran" }));
    EXPECT_EQ(FriendFindByName(L"Bran"), nullptr);

    // Names are cut to 19 units.
    FriendAdd(L"A name of more than nineteen units", L"A label of more than nineteen", FRIEND_CATEGORY_LOCAL1);
    const FriendRecord* cut = FriendFindByName(L"A label of more tha");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::wstring(cut->characterName), L"A name of more than");
    record.Take();

    // Removing a local entry is at once; freed ids come back last-freed
    // first, id 0 never; the cursor skips freed slots.
    FriendRemove(1);
    FriendRemove(2);
    EXPECT_EQ(record.Take(), (Events{ "ui FriendRemoved 1", "ui FriendRemoved 2" }));
    uint32_t cursor = 0;
    const FriendRecord* next = FriendGetNext(&cursor);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->friendId, 3u);
    EXPECT_EQ(cursor, 4u);
    EXPECT_EQ(FriendGetNext(&cursor), nullptr);
    FriendAdd(L"Kest", L"Kest", FRIEND_CATEGORY_LOCAL1);
    FriendAdd(L"Ilsa", L"Ilsa", FRIEND_CATEGORY_LOCAL1);
    FriendAdd(L"Tamsin", L"Tamsin", FRIEND_CATEGORY_LOCAL1);
    EXPECT_EQ(FriendFindByName(L"Kest")->friendId, 2u);
    EXPECT_EQ(FriendFindByName(L"Ilsa")->friendId, 1u);
    EXPECT_EQ(FriendFindByName(L"Tamsin")->friendId, 4u);
}

TEST_F(FriendTest, ServerAnswersAddMoveAndRemove) {
    // An add answered: status unknown until reported; an answer for a
    // category outside 0 to 2 or 0 for an unknown name adds nothing.
    Event(38, FriendRecord38(0, 1, Guid(7), L"Brannoc", L"Bran"));
    Event(38, FriendRecord38(0, 3, Guid(8), L"Nobody", L"Nobody"));
    Event(38, FriendRecord38(0, 0, Guid(9), L"Nobody", L"Nobody"));
    EXPECT_EQ(record.Take(), Events{ "ui FriendAdded 1 1 4 Bran/Brannoc" });

    // Moving a server entry asks by GUID; the answer without a friend name
    // (a by-id completion) finds the record by its GUID.
    FriendSetCategory(1, FRIEND_CATEGORY_IGNORED);
    EXPECT_EQ(record.Take(), Events{ "login byid 2 guid7 Brannoc" });
    EXPECT_EQ(FriendGet(1)->category, FRIEND_CATEGORY_FRIEND);
    Event(38, FriendRecord38(0, 2, Guid(7), L"Brannoc", L""));
    EXPECT_EQ(record.Take(), Events{ "ui FriendChanged 1 2 4 Bran/Brannoc was 1 4" });
    EXPECT_TRUE(FriendIsIgnored(L"Brannoc"));
    // Category 3 on the wire leaves the category; the answer's character
    // name and GUID are taken.
    Event(38, FriendRecord38(0, 3, Guid(11), L"Brannoc Vale", L"Bran"));
    EXPECT_EQ(record.Take(), Events{ "ui FriendChanged 1 2 4 Bran/Brannoc Vale was 2 4" });
    EXPECT_EQ(FriendFindByGuid(Guid(7).bytes), nullptr);
    EXPECT_EQ(FriendFindByGuid(Guid(11).bytes)->friendId, 1u);
    EXPECT_EQ(FriendFindByCharacterName(L"Brannoc"), nullptr);

    // Removal is asked for; the record goes with the answer.
    FriendRemove(1);
    EXPECT_EQ(record.Take(), Events{ "login byid 0 guid11 Brannoc Vale" });
    Event(38, FriendRecord38(0, 0, Guid(11), L"Brannoc Vale", L""));
    EXPECT_EQ(record.Take(), Events{ "ui FriendRemoved 1" });
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 0u);

    // A local entry moved to a server category: asked by name and removed;
    // the server's answer brings one record back, not two.
    FriendAdd(L"Vessa", L"Vess", FRIEND_CATEGORY_LOCAL1);
    record.Take();
    FriendSetCategory(FriendFindByName(L"Vess")->friendId, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(record.Take(), (Events{ "login add 1 Vessa/Vess", "ui FriendRemoved 1" }));
    Event(38, FriendRecord38(0, 1, Guid(), L"Vessa", L"Vess"));
    Event(38, FriendRecord38(0, 1, Guid(12), L"", L"Vess"));  // message 10's own answer
    EXPECT_EQ(record.Take(), (Events{ "ui FriendAdded 1 1 4 Vess/Vessa", "ui FriendChanged 1 1 4 Vess/Vessa was 1 4" }));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL1), 0u);
    EXPECT_EQ(FriendFindByGuid(Guid(12).bytes)->friendId, 1u);

    // Between the local categories (also onto its own) the entry moves at
    // once and stays: the server keeps no local entry to answer with.
    FriendAdd(L"Orrin", L"Orrin", FRIEND_CATEGORY_LOCAL1);
    record.Take();
    const uint32_t orrin = FriendFindByName(L"Orrin")->friendId;
    FriendSetCategory(orrin, FRIEND_CATEGORY_LOCAL2);
    FriendSetCategory(orrin, FRIEND_CATEGORY_LOCAL2);
    EXPECT_EQ(record.Take(), (Events{ "ui FriendChanged 2 4 1 Orrin/Orrin was 3 1",
                                      "ui FriendChanged 2 4 1 Orrin/Orrin was 4 1" }));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL1), 0u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL2), 1u);
    FriendRemove(orrin);
    record.Take();

    // Without a friend name or a GUID nothing can be matched or added.
    Event(38, FriendRecord38(0, 1, Guid(), L"Vessa", L""));
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(FriendTest, RefusedRequestsPrintAndChangeNothing) {
    uint32_t id = ServerContact(L"Bran", 1, 7);
    // A result with a text: the line on channel 7 names the contact as plain text.
    Event(38, FriendRecord38(36, 0, Guid(7), L"Brannoc", L"Bran<b>"));
    EXPECT_EQ(record.Take(), (Events{ "chat 7", "ui FriendRequestFailed" }));
    EXPECT_EQ(links->lastChat, std::wstring(TextEncodeParams(499, TEXT_PARAM_STR1, L"Bran<b>", 0)));
    // A result without a text is only reported.
    Event(38, FriendRecord38(99, 0, Guid(7), L"Brannoc", L"Bran"));
    EXPECT_EQ(record.Take(), Events{ "ui FriendRequestFailed" });
    EXPECT_EQ(FriendGet(id)->category, FRIEND_CATEGORY_FRIEND);

    // Renames: only server entries are asked; a refusal only reports.
    FriendAdd(L"Orrin", L"Orrin", FRIEND_CATEGORY_LOCAL1);
    record.Take();
    FriendRename(FriendFindByName(L"Orrin")->friendId, L"Orr");
    FriendRename(id, L"Brannoc the Bold");
    EXPECT_EQ(record.Take(), Events{ "login rename guid7 Brannoc the Bold" });
    Event(39, RenameRecord39(37, Guid(7), L"Brannoc the Bold"));
    EXPECT_EQ(record.Take(), Events{ "ui FriendRenameResult Brannoc the Bold 37" });
    Event(39, RenameRecord39(0, Guid(7), L"Brannoc the Bold"));
    EXPECT_EQ(record.Take(), (Events{ "ui FriendChanged 1 1 4 Brannoc the Bold/Bran was 1 4",
                                      "ui FriendRenameResult Brannoc the Bold 0" }));
    EXPECT_EQ(FriendFindByName(L"Bran"), nullptr);
    // A rename onto another entry's name: that entry gives way, so the name
    // stays a unique key.
    Event(39, RenameRecord39(0, Guid(7), L"Orrin"));
    EXPECT_EQ(record.Take(), (Events{ "ui FriendRemoved 2", "ui FriendChanged 1 1 4 Orrin/Bran was 1 4",
                                      "ui FriendRenameResult Orrin 0" }));
    // An unknown GUID renames nothing.
    Event(39, RenameRecord39(0, Guid(3), L"Kest"));
    EXPECT_EQ(record.Take(), Events{ "ui FriendRenameResult Kest 0" });
}

TEST_F(FriendTest, StatusAndMapNotifications) {
    uint32_t id = ServerContact(L"Bran", 1, 7, L"Brannoc");
    struct {
        uint32_t wire, stored;
    } const statuses[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 7, 4 }, { 0xFFFFFFFF, 4 } };
    for (const auto& s : statuses) {
        Event(44, StatusRecord44(Guid(), L"Bran", L"", s.wire));
        EXPECT_EQ(FriendGet(id)->status, s.stored) << s.wire;
    }
    record.Take();
    Event(44, StatusRecord44(Guid(9), L"Bran", L"Brannoc Vale", 1));
    EXPECT_EQ(record.Take(), Events{ "ui FriendChanged 1 1 1 Bran/Brannoc Vale was 1 4" });
    EXPECT_EQ(FriendFindByGuid(Guid(9).bytes)->friendId, id);
    Event(44, StatusRecord44(Guid(9), L"Nobody", L"Nobody", 1));  // unknown: ignored

    Event(40, MapRecord40(L"Bran", 120));
    EXPECT_EQ(FriendGet(id)->mapId, 120u);
    Event(40, MapRecord40(L"Bran", 877));  // beyond the mission table
    EXPECT_EQ(FriendGet(id)->mapId, 0u);
    EXPECT_NE(Log().find("Friend: map 877"), std::string::npos);
    Event(40, MapRecord40(L"Nobody", 5));
    EXPECT_EQ(record.Take(), (Events{ "ui FriendChanged 1 1 1 Bran/Brannoc Vale was 1 1",
                                      "ui FriendChanged 1 1 1 Bran/Brannoc Vale was 1 1" }));

    // Moving to the ignored category clears the map before the answer.
    Event(40, MapRecord40(L"Bran", 120));
    FriendSetCategory(id, FRIEND_CATEGORY_IGNORED);
    EXPECT_EQ(FriendGet(id)->mapId, 0u);
    EXPECT_FALSE(FriendIsIgnored(L"Brannoc Vale"));
    // Only category 2 is ignored.
    const uint32_t categories[] = { FRIEND_CATEGORY_FRIEND, FRIEND_CATEGORY_LOCAL1, FRIEND_CATEGORY_LOCAL2 };
    for (uint32_t category : categories) {
        FriendAdd(L"Kest", L"Kest", FRIEND_CATEGORY_LOCAL1);
        IFriend::Table().SetCategory(IFriend::Table().FindByName(L"Kest"), category);
        EXPECT_FALSE(FriendIsIgnored(L"Kest")) << category;
        IFriend::Table().Remove(FriendFindByName(L"Kest")->friendId);
    }
}

TEST_F(FriendTest, DamagedRecordsAreRefused) {
    uint32_t id = ServerContact(L"Bran", 1, 7, L"Brannoc");
    record.Take();
    std::vector<uint8_t> status = StatusRecord44(Guid(), L"Bran", L"", 2);
    Event(44, std::vector<uint8_t>(status.begin(), status.begin() + 99));  // one byte short
    EXPECT_NE(Log().find("Friend: event record of 99 bytes, 100 expected"), std::string::npos);
    Event(44, status, 3);                            // another connection's key
    Event(44, status, 0, 200);                       // says more than the event holds
    Event(44, status, 0, -1, 8);                     // the event shorter than its head
    Event(38, {}, 0);                                // empty
    Event(41, MapRecord40(L"Bran", 5));              // another code
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(FriendGet(id)->status, FRIEND_STATUS_UNKNOWN);

    // Names that fill their 20 units without a terminator are cut to 19.
    std::vector<uint8_t> add = FriendRecord38(0, 1, Guid(5), L"", L"");
    for (unsigned i = 0; i < 20; ++i) {
        add[24 + 2 * i] = 'c';
        add[64 + 2 * i] = 'f';
    }
    Event(38, add);
    const FriendRecord* full = FriendFindByName(std::wstring(19, L'f').c_str());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::wstring(full->characterName), std::wstring(19, L'c'));
}

TEST_F(FriendTest, LifeWithTheGameFrame) {
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    FriendAdd(L"Orrin", L"Orrin", FRIEND_CATEGORY_LOCAL1);
    FriendStartup();
    EXPECT_EQ(FriendFindByName(L"Orrin"), nullptr);
    FriendSetPlayerStatus(1);
    EXPECT_EQ(FriendGetPlayerStatus(), 1u);
    EXPECT_EQ(record.Take(), (Events{ "ui FriendAdded 1 3 1 Orrin/Orrin", "listen on", "login status 1" }));
    ServerContact(L"Bran", 1, 7);
    FriendShutdown();
    EXPECT_EQ(record.Take(), (Events{ "login status 0", "listen off" }));
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 0u);
    IFriend::Table().CheckEmpty();
}
