// Travel, the game greeting and commands, districts, characters, friends and
// server mail: messages go through the client's channels and are decoded by a
// peer's, so what arrives is what the server reads.
#include "vxtest.h"

#include "../msg/msgtest.h"
#include "base/rtl/program.h"
#include "net/login/gccharlist.h"
#include "net/login/gcworldmsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "base/rtl/log.h"
#include "vx/net/cli/gcaccountlocal.h"
#include "vx/net/cli/gcapi.h"

#include <string.h>
#include <string>

namespace {

const int s_peer = 0;

class GcWorld : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLayerModulesAndPeers(&s_peer);
        GcFreeCharacterList();
        GcMailFree();
    }
};

const uint8_t s_extra[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

}  // namespace

TEST_F(GcWorld, TravelMessageByGameType) {
    const struct {
        int32_t  type;
        uint32_t msg;
    } cases[] = { { 2, 37 }, { 34, 37 }, { 66, 37 }, { -2, 41 }, { 3, 41 }, { 0, 41 }, { 16, 41 }, { -30, 41 } };
    for (const auto& c : cases) {
        GcTravelArgs args = { c.type, 5, 6, 4, 99, {} };
        memcpy(args.extra, s_extra, 16);
        GcWorldMsgTravelAny msg;
        uint32_t bytes = GcTravelBuild(12, &args, &msg);
        ASSERT_EQ(msg.id, c.msg) << c.type;
        if (c.msg == 37) {
            GcWorldMsgTravelTo got = PeerReceives(3, &s_peer, msg.to, bytes);
            EXPECT_EQ(got.gameType, c.type);
            EXPECT_EQ(got.territory, 4);
            EXPECT_EQ(memcmp(got.extra, s_extra, 16), 0);
        } else {
            GcWorldMsgTravel got = PeerReceives(3, &s_peer, msg.plain, bytes);
            EXPECT_EQ(got.gameType, c.type);
            EXPECT_EQ(got.b + got.c, 11u);
            EXPECT_EQ(got.d, 99u);
        }
    }
    GcTravelArgs def;
    GcTravelDefaultArgs(6, &def);
    GcWorldMsgTravelAny msg;
    GcTravelBuild(13, &def, &msg);
    GcWorldMsgTravel got = PeerReceives(3, &s_peer, msg.plain, sizeof(msg.plain));
    EXPECT_EQ(got.id, 41u);
    EXPECT_EQ(got.gameType, 11);
    EXPECT_EQ(got.territory, 6);
    EXPECT_EQ(got.b | got.c | got.d, 0u);
}

TEST_F(GcWorld, TravelAnswersFillTheRecord) {
    GcTravelArgs args = { 2, 5, 6, 4, 99, {} };
    memcpy(args.extra, s_extra, 16);
    const uint8_t charId[16] = { 0xC1, 0xC2 };
    GcTravelRecord rec;
    GcTravelRecordInit(&args, charId, &rec);
    GcWorldMsgRecvTravel answer = { GC_WORLD_RECV_TRAVEL, 12, 77, 88, { 2, 0x1234, 0x0100007F, {} }, 555 };
    GcTravelOnAnswer(&rec, &answer);
    EXPECT_EQ(rec.gameType, 77);
    EXPECT_EQ(rec.b, 88u);
    EXPECT_EQ(rec.c, 6u);
    EXPECT_EQ(rec.territory, 4);
    EXPECT_EQ(rec.address.port, 0x1234);
    EXPECT_EQ(rec.finalValue, 555u);
    EXPECT_EQ(rec.characterId[1], 0xC2);
    EXPECT_EQ(rec.extra[15], 16);
    NetAddress other = { 2, 0x5678, 0x0200007F, {} };
    GcTravelOnAddress(&rec, 3, &other);
    EXPECT_EQ(rec.territory, 3);
    EXPECT_EQ(rec.address.address, 0x0200007Fu);
}

TEST_F(GcWorld, GameGreetingAndCommands) {
    uint8_t account[16], character[16];
    for (unsigned i = 0; i < 16; ++i) {
        account[i] = (uint8_t)(0xA0 + i);
        character[i] = (uint8_t)(0xB0 + i);
    }
    uint8_t greeting[GC_GAME_GREETING_SIZE];
    GcGameBuildGreeting(11, 22, 33, account, character, 44, 55, greeting);
    uint32_t words[16];
    memcpy(words, greeting, 64);
    EXPECT_EQ(words[0], 0x000C0500u);
    EXPECT_EQ(words[1], ProgramGetBuild());
    EXPECT_EQ(words[2], ProgramGetId());
    EXPECT_EQ(words[3], 11u);
    EXPECT_EQ(words[4], 22u);
    EXPECT_EQ(words[5], 33u);
    EXPECT_EQ(memcmp(greeting + 24, account, 16), 0);
    EXPECT_EQ(memcmp(greeting + 40, character, 16), 0);
    EXPECT_EQ(words[14], 44u);
    EXPECT_EQ(words[15], 55u);

    const struct {
        uint32_t counter, value;
    } periods[] = { { 0, 40 }, { 16, 62 }, { 25, 40 }, { 1, 1000 }, { 2000, 0 } };
    for (const auto& p : periods) {
        GcGameMsgFramePeriod msg;
        GcGameBuildFramePeriod(p.counter, &msg);
        GcGameMsgFramePeriod got = PeerReceives(0, &s_peer, msg);
        EXPECT_EQ(got.id, 9u);
        EXPECT_EQ(got.value, p.value) << p.counter;
    }
    GcGameMsgLeave leave = { GC_GAME_SEND_LEAVE };
    EXPECT_EQ(PeerReceives(0, &s_peer, leave).id, 8u);

    GcGameMsgText text = { GC_GAME_RECV_TEXT, { 7, 8 }, {} };
    for (unsigned i = 0; i < 255; ++i)
        text.text[0][i] = (wchar_t)(L'a' + i % 26);
    wcscpy(text.text[1], L"The gate closes at dusk.");
    GcServerTextRecord rec;
    GcServerTextFromMsg(&text, &rec);
    EXPECT_EQ(rec.value[1], 8u);
    EXPECT_EQ(std::wstring(rec.text[0]).size(), 255u);
    EXPECT_EQ(std::wstring(rec.text[1]), L"The gate closes at dusk.");

    EXPECT_EQ(GcGameStatusOnError(0, 1234), 1234u);
    EXPECT_EQ(GcGameStatusOnError(7, 1234), 7u);
}

TEST_F(GcWorld, DistrictCountsAddEveryPairToTheTotal) {
    GcWorldMsgDistricts msg;
    GcDistrictCountsRecord rec;
    GcDistrictsBuild(3, 1, 2, 3, &msg, &rec);
    GcWorldMsgDistricts got = PeerReceives(3, &s_peer, msg);
    uint32_t words[5];
    memcpy(words, &got, sizeof(words));
    EXPECT_EQ(words[2], 1u);  // sent as a, c, b
    EXPECT_EQ(words[3], 3u);
    EXPECT_EQ(words[4], 2u);
    GcWorldMsgRecvDistricts answer = {};
    answer.pairs = 4;
    answer.pair[0] = { 0, 10 };
    answer.pair[1] = { 10, 20 };
    answer.pair[2] = { 11, 300 };  // beyond the districts: the total only
    answer.pair[3] = { 255, 4000 };
    GcDistrictsOnAnswer(&rec, &answer);
    EXPECT_EQ(rec.total, 4330u);
    EXPECT_EQ(rec.counts[0], 10u);
    EXPECT_EQ(rec.counts[10], 20u);
    EXPECT_EQ(rec.a + rec.b + rec.c, 6u);
}

TEST_F(GcWorld, CharacterRequestsArriveAndChangeTheList) {
    GcWorldMsgName name;
    GcCharBuildName(GC_WORLD_SEND_SELECT, 4, L"Orla Stonewright of the Reach", &name);
    EXPECT_EQ(std::wstring(PeerReceives(3, &s_peer, name).name), L"Orla Stonewright of");
    GcCharBuildName(GC_WORLD_SEND_DELETE, 5, L"Edda", &name);
    EXPECT_EQ(PeerReceives(3, &s_peer, name).id, 7u);

    uint8_t appearance[80];
    for (unsigned i = 0; i < sizeof(appearance); ++i)
        appearance[i] = (uint8_t)i;
    GcWorldMsgCreate create;
    GcCharBuildCreate(6, L"Edda", sizeof(appearance), appearance, &create);
    GcWorldMsgCreate gotCreate = PeerReceives(3, &s_peer, create);
    EXPECT_EQ(gotCreate.appearanceBytes, 64u);
    EXPECT_EQ(gotCreate.appearance[63], 63);

    GcWorldMsgRename rename;
    GcCharBuildRename(GC_WORLD_SEND_RENAME_PAID, 7, L"Edda", L"Edda Vane", &rename);
    GcWorldMsgRename gotRename = PeerReceives(3, &s_peer, rename);
    EXPECT_EQ(gotRename.id, 55u);
    EXPECT_EQ(std::wstring(gotRename.newName), L"Edda Vane");

    // The list: login records, then what successful requests change.
    GcWorldMsgRecvCharacter login = { 7, 1, { 0x11 }, 900, L"Orla", 200, {} };
    login.appearance[0] = 0x5A;
    GcCharacterOnLogin(&login);  // a count above the field is held to it
    login.characterId[0] = 0x22;
    wcscpy(login.name, L"Edda");
    login.appearanceBytes = 3;
    GcCharacterOnLogin(&login);
    ASSERT_EQ(GcCharacterCount(), 2u);
    GcCharacterRecord132 rec;
    ASSERT_EQ(GcGetCharacterByIndex(0, &rec), 1);
    EXPECT_EQ(std::wstring(rec.name), L"Orla");
    EXPECT_EQ(rec.appearanceBytes, 64u);
    EXPECT_EQ(rec.value, 900u);
    EXPECT_EQ(GcGetCharacterByIndex(2, &rec), 0);
    EXPECT_EQ(rec.value | rec.state | rec.name[0], 0u);

    GcCharacterOnDeleted(L"Orla");
    GcGetCharacterInfo(L"Orla", &rec);
    EXPECT_EQ(rec.state, GC_CHARACTER_DELETED);
    EXPECT_EQ(GcCharacterCount(), 2u);  // the record stays
    GcCharacterOnRenamed(L"Edda", L"Edda Vane");
    GcGetCharacterInfo(L"Edda Vane", &rec);
    EXPECT_EQ(rec.characterId[0], 0x22);
    EXPECT_EQ(rec.value, 0u);
    GcGetCharacterInfo(L"Edda", &rec);
    EXPECT_EQ(rec.characterId[0], 0);  // no such record: zeros
    GcAccountSetCharacter(L"Edda Vane", nullptr);
    GcGetCharacterInfo(nullptr, &rec);  // the current character's
    EXPECT_EQ(rec.characterId[0], 0x22);
    GcAccountSetCharacter(nullptr, nullptr);
    GcGetCharacterInfo(nullptr, &rec);
    EXPECT_EQ(rec.name[0], 0);
    const uint8_t newId[16] = { 0x33 };
    GcCharacterOnCreated(L"Brann", newId, 2, appearance);
    GcGetCharacterInfo(L"Brann", &rec);
    EXPECT_EQ(rec.appearanceBytes, 2u);
    EXPECT_EQ(rec.appearance[1], 1);
    EXPECT_EQ(GcCharacterCount(), 3u);
    EXPECT_EQ(GcCharacterFind(L"brann", false), nullptr);  // names compare case-sensitively
    GcFreeCharacterList();
    EXPECT_EQ(GcCharacterCount(), 0u);
}

TEST_F(GcWorld, FriendRequestsAndLongTextAnswers) {
    GcWorldMsgFriend msg;
    GcFriendRecord rec;
    GcFriendBuild(8, 3, L"Orla", L"Brann", &msg, &rec);
    GcWorldMsgFriend got = PeerReceives(3, &s_peer, msg);
    EXPECT_EQ(std::wstring(got.friendName), L"Brann");
    EXPECT_EQ(got.value, 3u);
    // A text answer of up to 2048 units lands cut in the 20-unit name.
    std::wstring answer(2047, L'x');
    GcFriendOnText(&rec, answer.c_str());
    EXPECT_EQ(std::wstring(rec.name2), std::wstring(19, L'x'));
    GcFriendOnText(&rec, L"");
    EXPECT_EQ(std::wstring(rec.name2), std::wstring(19, L'x'));

    GcWorldMsgFriendById byId;
    GcFriendBuildById(9, 1, s_extra, L"Brann", &byId, &rec);
    EXPECT_EQ(PeerReceives(3, &s_peer, byId).friendId[15], 16);
    EXPECT_EQ(rec.id[0], 1);

    GcWorldMsgFriendRename ren;
    GcFriendRenameRecord renRec;
    GcFriendBuildRename(10, s_extra, L"Old Friend", &ren, &renRec);
    EXPECT_EQ(std::wstring(PeerReceives(3, &s_peer, ren).name), L"Old Friend");
    GcFriendRenameOnText(&renRec, answer.c_str());
    EXPECT_EQ(std::wstring(renRec.name).size(), 19u);
}

TEST_F(GcWorld, ServerMail) {
    const uint8_t a[16] = { 1 }, b[16] = { 2 };
    // 36524 days after 1900-01-01 is 2000-01-01; plus 90 minutes.
    GcMailAdd(a, 5, 36524 | (90u << 16), L"Harbourmaster", L"Orla", L"Your ship has come in.");
    GcMailAdd(b, 6, 36524, L"Second", L"Orla", std::wstring(300, L'm').c_str());
    GcMailAdd(a, 7, 0, L"Later copy", L"Orla", L"");
    GcMailRecord624 rec;
    ASSERT_EQ(GcGetMail(a, &rec), 1);
    EXPECT_EQ(rec.value, 5u);  // the first with that identifier
    EXPECT_EQ(rec.time, 125911584000000000ull + 90ull * 60 * 10000000);
    EXPECT_EQ(std::wstring(rec.name1), L"Harbourmaster");
    ASSERT_EQ(GcGetMail(b, &rec), 1);
    EXPECT_EQ(std::wstring(rec.text).size(), 255u);
    const uint8_t none[16] = { 3 };
    EXPECT_EQ(GcGetMail(none, &rec), 0);
    EXPECT_EQ(GcMailRecordCount(), 3u);
}

// A login server that keeps sending new names or mail cannot grow the lists
// past their ceilings; the records held still take their updates.
TEST_F(GcWorld, HostileServerCannotGrowTheListsWithoutBound) {
    LogQueueReader* log = LogQueueOpen(0);
    GcWorldMsgRecvCharacter login = { 7, 1, { 0x11 }, 1, L"", 0, {} };
    for (unsigned i = 0; i <= GC_CHARACTER_LIST_MAX; ++i) {
        wcscpy(login.name, (L"N" + std::to_wstring(i)).c_str());
        GcCharacterOnLogin(&login);
    }
    EXPECT_EQ(GcCharacterCount(), GC_CHARACTER_LIST_MAX);
    const uint8_t id[16] = { 9 };
    GcCharacterOnCreated(L"Newcomer", id, 0, nullptr);
    GcCharacterOnDeleted(L"Stranger");
    GcCharacterOnRenamed(L"Ghost", L"Ghost Two");
    EXPECT_EQ(GcCharacterCount(), GC_CHARACTER_LIST_MAX);
    EXPECT_EQ(GcCharacterFind(L"Newcomer", false), nullptr);
    login.value = 77;
    wcscpy(login.name, L"N5");
    GcCharacterOnLogin(&login);  // a held record still updates
    GcCharacterRecord132 rec;
    GcGetCharacterInfo(L"N5", &rec);
    EXPECT_EQ(rec.value, 77u);
    GcCharacterOnDeleted(L"N6");
    GcGetCharacterInfo(L"N6", &rec);
    EXPECT_EQ(rec.state, GC_CHARACTER_DELETED);

    for (unsigned i = 0; i < GC_MAIL_LIST_MAX; ++i)
        ASSERT_TRUE(GcMailAdd(id, i, 0, L"Sender", L"Orla", L"Again"));
    EXPECT_FALSE(GcMailAdd(id, 0, 0, L"Sender", L"Orla", L"One more"));
    EXPECT_EQ(GcMailRecordCount(), GC_MAIL_LIST_MAX);
    const std::string text = TestDrainLog(log);
    EXPECT_NE(text.find("Character list: record refused"), std::string::npos);
    EXPECT_NE(text.find("Server mail: record refused"), std::string::npos);
    LogQueueClose(log);
}

// Client modules send and forget: with no game connection a message is
// dropped with a log line, never an assertion.
TEST_F(GcWorld, GameSendWithoutConnectionIsDroppedAndLogged) {
    LogQueueReader* log = LogQueueOpen(0);
    ASSERT_EQ(GcGameConnGet(), nullptr);
    const uint32_t msg[3] = { 143, 1, 2 };
    EXPECT_FALSE(GcGameSend(sizeof(msg), msg));
    EXPECT_NE(TestDrainLog(log).find("Game message 143 dropped: no game connection"), std::string::npos);
    LogQueueClose(log);

    float load = 0;
    uint32_t rate = 0;
    GcSetServerLoad(0.25f, 30);
    GcGetServerLoad(&load, &rate);
    EXPECT_EQ(load, 0.25f);
    EXPECT_EQ(rate, 30u);
}
