// The guild client through the game protocol's codec: guild records in both
// forms, the alliance, the own guild, members with their pending updates and
// per-rank counts, invitations, the location list, the requests' rank tests,
// and messages carrying ranks, kinds and categories that have no count.
#include "gameharness.h"

#include "vx/guild/cli/gucliapi.h"


using namespace game;
using namespace game::charmsg;
using namespace game::guildmsg;

namespace {

using Events = std::vector<std::string>;

// The words after the tabard get values of their own, and 285, 303 and 292 match the numbers in
// the getters' names. A getter that read its neighbour's word would then show: GuildCliGetValue285
// must answer 285. The flags word comes last and is 0 unless the caller passes one.
MsgBuilder FullRecord(uint32_t guild, uint32_t guid, const wchar_t* name, uint32_t status, uint32_t territory,
                      uint32_t flags = 0) {
    MsgBuilder m(288);
    GuidWords(m.U32(guild), guid).Text(name, 32).Text(L"VX", 6).U32(status).U32(territory);
    Tabard(m, 20);
    // The chain ends in a reference to the local m, so a plain return would copy. The move hands
    // the built message out instead.
    return std::move(m.U32(1).U32(500).U32(285).U32(303).U32(292).U32(flags));
}

// The kind is the word the tests vary: 2 is an ordinary entry and 3 the leader. The trailing 9 is
// the same in each message.
MsgBuilder Alliance(uint32_t guild, uint32_t guid, uint32_t kind) {
    MsgBuilder m(277);
    return std::move(GuidWords(m.U32(guild), guid).U32(kind).U32(9));
}

MsgBuilder OwnGuild(uint32_t guild, uint32_t guid, uint32_t rank) {
    MsgBuilder m(279);
    return std::move(GuidWords(m.U32(guild), guid).U32(rank));
}

// An empty character name is allowed and is how the tests reach the fallback to the account name.
// The rank is the very last word, after the online word and a fixed 8.
MsgBuilder Member(const wchar_t* account, const wchar_t* character, uint32_t rank, uint32_t online = 1) {
    return std::move(MsgBuilder(294).Text(account, 20).Text(character, 20).Text(L"", 20).Text(L"hi", 64).U32(0)
                         .U32(7).U32(online).U32(8).U32(rank));
}

// An invitation is named by GUID and kind together, not by the index the client gave it, so a test
// can send the right GUID with the wrong kind.
MsgBuilder InviteRemove(uint32_t guid, uint32_t kind) {
    MsgBuilder m(291);
    return std::move(GuidWords(m, guid).U32(kind));
}

MsgBuilder Location(uint32_t mapId, uint32_t category) {
    MsgBuilder m(281);
    m.U32(mapId).U32(1).U32(category).U32(2).Text(L"Emberwatch", 32).Text(L"EW", 6);
    Tabard(m, 30);
    return m;
}

// Serves the three messages that hold a single name: 295 removes a member by account, 296 brings a
// new character name, and 297 names the account a pending update belongs to.
MsgBuilder Name(uint32_t msgId, const wchar_t* name) { return std::move(MsgBuilder(msgId).Text(name, 20)); }

// Feeds server messages to the guild client and compares what comes out, UI messages, chat lines
// and sent requests, as strings taken from record. Taking the events empties the list, so each
// expectation covers only what happened since the previous Take.
class GuildTest : public GameTest {
protected:
    // The base fixture comes first and the fake social links exist before the handlers are
    // registered. TearDown goes backwards, so no guild handler is left registered when the fake is
    // deleted. The character name set here is what GuildCliGetOwnName later answers.
    void SetUp() override {
        GameTest::SetUp();
        social = new FakeSocialLinks(&record);
        social->characterName = L"Ilsa Vantreed";
        GuildCliMsgRegister();
    }
    void TearDown() override {
        GuildCliMsgUnregister();
        delete social;
        GameTest::TearDown();
    }
    // Guild 3 (GUID 3) is the own guild with the given rank.
    void Own(uint32_t rank, uint32_t status = 40) {
        // The record has to precede message 279, which is refused when it names a guild without a
        // record. The events of both are thrown away, so a test starts counting after its own
        // guild is in place.
        Send(ShortRecord(3, 3, L"Ashen Lantern", status, 1, 100));
        Send(OwnGuild(3, 3, rank));
        record.Take();
    }
    FakeSocialLinks* social = nullptr;
};

}  // namespace

TEST_F(GuildTest, RecordsInBothForms) {
    // Without a record the territory is 7 and the faction 4, not 0. points starts at 9 to prove
    // that the getter writes its 0 and does not leave the caller's value alone.
    EXPECT_EQ(GuildCliGetTerritory(4), 7u);
    uint32_t faction = 0, points = 9;
    GuildCliGetFaction(4, &faction, &points);
    EXPECT_EQ(faction, 4u);
    EXPECT_EQ(points, 0u);

    Send(FullRecord(4, 4, L"Iron Vigil", 19, 2, 2));
    // The message's flags word was 0, yet the event shows 2 | 8 = 10. The short record below, sent
    // with 1 as its last argument, adds 4 and leaves these two bits set.
    EXPECT_EQ(record.Take(), Events{ "ui GuildMemberUpdated 4 " + std::to_string(2 | 8) + " Iron Vigil" });
    // Status 19 is the last value that hides the tabard; the short record below raises it to 20,
    // and the same getter answers a pointer.
    EXPECT_EQ(GuildCliGetTabard(4), nullptr);  // status 19
    EXPECT_EQ(GuildCliGetValue285(4), 285u);
    EXPECT_EQ(GuildCliGetMarkedGuild(), 4u);

    // Short over full with the same GUID: flag 1 and the territory stay.
    Send(ShortRecord(4, 4, L"Iron Vigil", 20, 1, 50, 1));
    EXPECT_EQ(GuildCliGetTerritory(4), 2u);
    EXPECT_EQ(GuildCliGetRecord(4)->flags, 2u | 8u | 4u);
    // Value 285 does not survive a short record, unlike the territory: it was 285 a few lines
    // above and is 0 now.
    EXPECT_EQ(GuildCliGetValue285(4), 0u);
    ASSERT_NE(GuildCliGetTabard(4), nullptr);
    EXPECT_EQ(GuildCliGetTabard(4)[6], 16u);
    // Another GUID in the slot: a fresh record.
    Send(ShortRecord(4, 9, L"Pale Ford", 20, 1, 50));
    EXPECT_EQ(GuildCliGetTerritory(4), 7u);
    EXPECT_EQ(GuildCliGetRecord(4)->flags, 0u);
    EXPECT_EQ(GuildCliGetValue303(4), 0u);

    // The hall only with status 40.
    Own(5, 39);
    // The hall map is kept although status 39 hides it. The getter answers 877 until message 293
    // gives guild 3 the value 40, and then 120 without message 301 being sent again.
    Send(Words(301, { 120 }));
    EXPECT_EQ(GuildCliGetHallMapId(), 877u);
    Send(Words(293, { 3, 40 }));
    EXPECT_EQ(GuildCliGetHallMapId(), 120u);
    EXPECT_EQ(record.Take(), (Events{ "ui GuildHallChanged 120", "ui GuildValueChanged 3 40" }));
}

TEST_F(GuildTest, AllianceAndOwnGuild) {
    Send(Alliance(6, 6, 2));  // no record yet: logged, nothing stored
    EXPECT_NE(Log().find("Guild: 6 Rank: 2"), std::string::npos);
    EXPECT_EQ(GuildCliGetAllianceLeader(), 0u);
    // Guilds 3 and 5 have faction 1 with 100 and 30 points, guild 6 has faction 2 with 70. The
    // alliance sum below depends on these numbers.
    Send(ShortRecord(3, 3, L"Ashen Lantern", 40, 1, 100));
    Send(ShortRecord(5, 5, L"Grey Oath", 40, 1, 30));
    Send(ShortRecord(6, 6, L"Red Tide", 40, 2, 70));
    record.Take();
    Send(Alliance(5, 5, 2));
    Send(Alliance(3, 3, 3));
    Send(Alliance(6, 6, 2));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildAllianceChanged 5 2", "ui GuildAllianceChanged 3 3", "ui GuildAllianceChanged 6 2" }));
    EXPECT_TRUE(GuildCliIsInAlliance(5));
    // The leader's faction; points of every entry of kind 2 or more with it.
    uint32_t faction = 0, points = 0;
    // Guild 3 leads, so its faction 1 is the answer. The sum is 100 + 30 = 130; guild 6 is in the
    // alliance too, but its 70 points belong to faction 2 and stay out.
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(faction, 1u);
    EXPECT_EQ(points, 130u);

    Send(OwnGuild(3, 3, 5));
    EXPECT_EQ(record.Take(), Events{ "ui GuildInfo Ashen Lantern [VX] 10 16" });
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    EXPECT_EQ(std::wstring(GuildCliGetOwnName()), L"Ilsa Vantreed");
    EXPECT_FALSE(GuildCliRequest186(1));  // the own guild leads: nothing sent
    EXPECT_TRUE(record.Take().empty());

    // A second leader replaces the first; removing another guild keeps the rest.
    Send(Alliance(5, 5, 3));
    // Guild 5 already had an entry of kind 2, so that one goes first, then the old leader 3, and
    // only then does 5 come back with kind 3. Guild 6 is not touched.
    EXPECT_EQ(record.Take(), (Events{ "ui GuildAllianceRemoved 5", "ui GuildAllianceRemoved 3", "ui GuildAllianceChanged 5 3" }));
    MsgBuilder leave(278);
    Send(GuidWords(leave, 6));
    EXPECT_EQ(record.Take(), Events{ "ui GuildAllianceRemoved 6" });
    EXPECT_FALSE(GuildCliIsInAlliance(6));
    MsgBuilder leaveOwn(278);
    // Guild 3 lost its entry when guild 5 took the lead, but it is still the own guild. Its GUID
    // in message 278 therefore empties the whole alliance, guild 5 included, with one event in
    // place of one for each entry.
    Send(GuidWords(leaveOwn, 3));
    EXPECT_EQ(record.Take(), Events{ "ui GuildAllianceCleared" });
    EXPECT_EQ(GuildCliAllianceGetNext(nullptr), nullptr);
}

TEST_F(GuildTest, MembersAndRankCounts) {
    Own(4);
    // Members get indices from 1 in order of arrival. With no character name the event shows the
    // account twice, acct-a/acct-a.
    Send(Member(L"acct-a", L"", 5));
    Send(Member(L"acct-b", L"Brannoc", 3));
    Send(Member(L"acct-c", L"Cress", 0));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildMemberAdded 1 5 acct-a/acct-a", "ui GuildMemberAdded 2 3 acct-b/Brannoc",
                                      "ui GuildMemberAdded 3 0 acct-c/Cress" }));
    // Ranks 5 and 3 count as officers and rank 0 does not. The replacement below takes acct-b from
    // 3 to 1, and the count falls to 1.
    EXPECT_EQ(GuildCliCountOfficers(), 2u);

    // The same account again replaces the member and takes its index.
    Send(Member(L"acct-b", L"Brannoc", 1));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildMemberRemoved 2", "ui GuildMemberAdded 2 1 acct-b/Brannoc" }));
    EXPECT_EQ(GuildCliMemberCount(), 3u);
    EXPECT_EQ(GuildCliCountOfficers(), 1u);

    // A pending update waits for its member; a rank change moves the counts.
    Send(Name(296, L"Cressida"));
    Send(Words(299, { 11, 0 }));
    Send(Words(300, { 4 }));
    // An account that is not a member must not use up the update: nothing is reported, and the
    // name, words and rank collected from 296, 299 and 300 are still there for acct-c.
    Send(Name(297, L"acct-z"));
    EXPECT_TRUE(record.Take().empty());
    Send(Name(297, L"acct-c"));
    EXPECT_EQ(record.Take(), Events{ "ui GuildMemberStatus 3 4 1 0" });
    EXPECT_EQ(std::wstring(GuildCliMemberGet(3)->characterName), L"Cressida");
    // The rank 0 count goes from 1 to 0 and the rank 4 count from 0 to 1, which makes acct-c the
    // second officer beside acct-a.
    EXPECT_EQ(GuildCliMemberCountOfRank(0), 0u);
    EXPECT_EQ(GuildCliMemberCountOfRank(4), 1u);
    EXPECT_EQ(GuildCliCountOfficers(), 2u);
    Send(Name(297, L"acct-c"));  // consumed: nothing pending
    EXPECT_NE(Log().find("Guild: member update applied with none pending"), std::string::npos);

    // Removing every member leaves every count at 0.
    Send(Name(295, L"acct-a"));
    // Two members leave with another rank than they first came with: acct-b went from 3 to 1,
    // acct-c from 0 to 4. Lowering the count of the first rank would leave a remainder behind.
    Send(Name(295, L"acct-b"));
    Send(Name(295, L"acct-c"));
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
        EXPECT_EQ(GuildCliMemberCountOfRank(rank), 0u) << rank;
    EXPECT_EQ(GuildCliMemberCount(), 0u);
}

TEST_F(GuildTest, InvitationsAndLeaving) {
    Send(Invite(8, L"Grey Oath", 0));
    Send(Invite(9, L"Red Tide", 2));
    Send(Invite(10, L"Pale Ford", 0));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildInviteAdded 1 0 Grey Oath", "ui GuildInviteAdded 2 2 Red Tide",
                                      "ui GuildInviteAdded 3 0 Pale Ford" }));
    // GUID 8 was invited with kind 0. The message with kind 1 finds nothing, and the single event
    // below belongs to the second one.
    Send(InviteRemove(8, 1));  // kind differs: nothing
    Send(InviteRemove(8, 0));
    EXPECT_EQ(record.Take(), Events{ "ui GuildInviteRemoved 1" });
    EXPECT_EQ(GuildCliInviteCount(0), 1u);

    // Index 0 is no invitation, and index 1 was freed by the removal above. Both end in a local
    // notice with the caller's number and 17, and nothing is sent.
    EXPECT_FALSE(GuildCliInviteAnswer1(0, 41));
    EXPECT_FALSE(GuildCliInviteAnswer1(1, 42));  // freed
    EXPECT_TRUE(GuildCliInviteAnswer2(3, 43));
    auto events = record.Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "ui GuildNotice 41 17");
    EXPECT_EQ(events[1], "ui GuildNotice 42 17");
    // The request carries the caller's number 43 and the invitation's GUID, 10, not its index 3.
    EXPECT_EQ(events[2], "send 181 43 10 0 0 0 0");

    // 279 drops kind 2 invitations silently; 280 keeps the rest and the
    // high-water value, 304 clears both.
    Send(Words(306, { 5 }));
    // The smaller 3 does not lower the value: the getter answers the largest number received since
    // the last clearing.
    Send(Words(306, { 3 }));
    EXPECT_EQ(GuildCliGetHighWater(), 5u);
    // Message 279 inside Own drops the kind 2 invitation of Red Tide. Pale Ford, kind 0, stays
    // until message 304.
    Own(1);
    EXPECT_EQ(GuildCliInviteCount(2), 0u);
    EXPECT_EQ(GuildCliInviteCount(0), 1u);
    Send(Words(280, {}));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildAllianceCleared", "ui GuildReset" }));
    EXPECT_EQ(GuildCliGetHighWater(), 5u);
    EXPECT_EQ(GuildCliInviteCount(0), 1u);
    Send(Words(304, {}));
    EXPECT_EQ(GuildCliGetHighWater(), 0u);
    EXPECT_EQ(GuildCliInviteCount(0), 0u);
    EXPECT_EQ(GuildCliInviteGet(3), nullptr);
    Send(Words(306, { 0 }));
    EXPECT_EQ(GuildCliGetHighWater(), 0u);
}

TEST_F(GuildTest, LocationsAnnouncementAndEvents) {
    // The maps arrive as 300, 120, 200, deliberately unsorted, since the lookups by map id below
    // must not depend on the order of arrival.
    Send(Location(300, 1));
    Send(Location(120, 0));
    Send(Location(200, 1));
    EXPECT_EQ(GuildCliLocationCount(1), 2u);
    // Message 282 closes the list, and only then does the UI hear of it, once for all three
    // locations. Its second word, 4, is what GuildCliLocationGetValue answers.
    Send(Words(282, { 9, 4 }));
    EXPECT_EQ(record.Take(), Events{ "ui MapListChanged" });
    ASSERT_NE(GuildCliLocationGet(200), nullptr);
    EXPECT_EQ(GuildCliLocationGet(200)->mapId, 200u);
    EXPECT_EQ(GuildCliLocationGet(120)->category, 0u);
    EXPECT_EQ(GuildCliLocationGet(150), nullptr);
    EXPECT_EQ(GuildCliLocationGetValue(), 4u);
    // The previous list was closed by 282, so this entry starts from nothing: map 300 and both
    // category 1 locations are gone at once, before any new 282.
    Send(Location(90, 0));  // a new list
    EXPECT_EQ(GuildCliLocationGet(300), nullptr);
    EXPECT_EQ(GuildCliLocationCount(1), 0u);

    // An empty text clears the announcement. The author is blanked as well, although Orrin was
    // sent, and no chat line appears.
    Send(MsgBuilder(302).Text(L"", 256).Text(L"Orrin", 20));
    Send(MsgBuilder(302).Text(L"Muster <b>at dusk</b>", 256).Text(L"Orrin", 20));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildAnnouncement '' ''", "chat 10",
                                      "ui GuildAnnouncement 'Muster <b>at dusk</b>' 'Orrin'" }));
    EXPECT_NE(links->lastChat.find(L"Muster"), std::wstring::npos);
    EXPECT_EQ(links->lastChat.find(L"<b>"), std::wstring::npos);  // shown as plain text

    // Events are numbered from 0, whereas members and invitations start at 1.
    Send(MsgBuilder(286).U32(4).Text(L"Joined", 64));
    Send(MsgBuilder(286).U32(5).Text(L"Left", 64));
    EXPECT_EQ(record.Take(), (Events{ "ui GuildEventAdded 0 4 Joined", "ui GuildEventAdded 1 5 Left" }));
}

TEST_F(GuildTest, RequestsByRank) {
    Own(4);
    // Each answers whether it sent.
    EXPECT_FALSE(GuildCliSendText0(L"a", 1));
    EXPECT_TRUE(GuildCliSendText1(L"b", 2));
    EXPECT_TRUE(GuildCliSendText2(L"c", 3));
    EXPECT_FALSE(GuildCliRequest178(L"Orrin", 4));
    EXPECT_TRUE(GuildCliRequest185(5));
    auto events = record.Take();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "ui GuildNotice 1 25");
    // Searching backwards from position 0 tests for a prefix. 2 is the caller's number and 98 the
    // code of the letter b; the last word tells text 1 from text 2.
    EXPECT_EQ(events[1].rfind("send 179 2 98", 0), 0u) << events[1];
    EXPECT_EQ(events[1].substr(events[1].rfind(' ')), " 1");
    EXPECT_EQ(events[2].substr(events[2].rfind(' ')), " 2");
    EXPECT_EQ(events[3], "ui GuildNotice 4 25");
    EXPECT_EQ(events[4], "send 185 5");
    // Raises the player's own rank from 4 to 5, after which request 178, refused above, goes out.
    Send(Words(284, { 5 }));
    record.Take();
    GuildCliRequest178(L"Orrin", 6);
    GuildCliRequest183(0x1234, 7);
    events = record.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("send 178 6 ", 0), 0u);
    EXPECT_EQ(events[1], "send 183 7 4660");
    // The server's answer to request 6 reaches the UI as the same notice a local refusal raises,
    // here with 12.
    Send(Words(305, { 6, 12 }));
    EXPECT_EQ(record.Take(), Events{ "ui GuildNotice 6 12" });
}

// Ranks, kinds and categories without a count, and guilds without a record:
// logged, and nothing changes.
TEST_F(GuildTest, ValuesWithoutCountsChangeNothing) {
    Own(4);
    Send(Member(L"acct-a", L"", 2));
    record.Take();
    // Reading the log also empties it, so lines from the setup cannot satisfy a case below.
    Log();
    // Most cases sit just past an accepted value: ranks end at 5, kinds of invitation at 2,
    // categories at 1. The case with acct-a and rank 255 names an existing member, who must be
    // neither removed nor replaced.
    const struct {
        MsgBuilder  msg;
        const char* logged;
    } cases[] = {
        { Member(L"acct-x", L"", 6), "Guild: message 294 carries rank 6" },
        { Member(L"acct-a", L"", 255), "Guild: message 294 carries rank 255" },
        { Words(300, { 9 }), "Guild: message 300 carries rank 9" },
        { Words(284, { 6 }), "Guild: message 284 carries rank 6" },
        { OwnGuild(3, 3, 7), "Guild: message 279 carries rank 7" },
        { OwnGuild(44, 44, 1), "Guild: message 279 names guild 44 without a record" },
        { Invite(8, L"Grey Oath", 3), "Guild: invitation of kind 3" },
        { Location(300, 2), "Guild: location of map 300 in category 2" },
        { Words(285, { 44, 1 }), "Guild: message 285 names guild 44 without a record" },
        { Words(293, { 0, 1 }), "Guild: message 293 names guild 0 without a record" },
        { ShortRecord(0, 1, L"Nobody", 1, 1, 1), "Guild: message 287 stores guild 0" },
        { Name(295, L"acct-z"), "Guild: removed member is not in the guild" },
    };
    for (const auto& c : cases)
        SendRefused(c.msg, c.logged);
    // One member, the old own rank 4 and no invitations: a refused message must be checked before
    // it touches any state, or one of these would move.
    EXPECT_EQ(GuildCliMemberCount(), 1u);
    EXPECT_EQ(GuildCliMemberCountOfRank(2), 1u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 4u);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 3u);
    EXPECT_EQ(GuildCliInviteCount(0) + GuildCliInviteCount(1) + GuildCliInviteCount(2), 0u);
    // The refused rank left no update pending.
    Send(Name(297, L"acct-a"));
    EXPECT_NE(Log().find("with none pending"), std::string::npos);
    EXPECT_EQ(GuildCliMemberCountOfRank(2), 1u);
}

// A window may ask with a guild id, member, invitation or event index from an
// earlier UI message: each getter answers its neutral value and the log names
// the id; the own guild's id 0 without an own guild is no window's mistake.
TEST_F(GuildTest, StaleIdsFromWindowsAnswerNeutralValues) {
    Own(4);
    Send(Member(L"acct-a", L"", 2));
    Send(Invite(8, L"Grey Oath", 0));
    record.Take();
    Log();

    struct Word {
        const char* name;
        uint32_t (*get)(uint32_t guildId);
        uint32_t neutral;
    };
    // Territory is the only word whose neutral answer is not 0. Each getter is asked with 44, a
    // small id that was never stored, and with 70000, which does not fit in 16 bits.
    const Word words[] = {
        { "status", GuildCliGetStatus, 0 },
        { "value 292", GuildCliGetValue292, 0 },
        { "value 303", GuildCliGetValue303, 0 },
        { "value 285", GuildCliGetValue285, 0 },
        { "territory", GuildCliGetTerritory, GUILD_NO_TERRITORY },
    };
    for (const Word& w : words) {
        EXPECT_EQ(w.get(44), w.neutral) << w.name;
        EXPECT_EQ(w.get(70000), w.neutral) << w.name;
    }
    EXPECT_EQ(GuildCliGetName(44), nullptr);
    EXPECT_EQ(GuildCliGetTag(44), nullptr);
    EXPECT_EQ(GuildCliGetTabard(44), nullptr);
    EXPECT_EQ(GuildCliGetRecord(44), nullptr);
    EXPECT_FALSE(GuildCliIsInAlliance(44));
    EXPECT_FALSE(GuildCliGetFlag2(44));
    uint32_t faction = 0, points = 9;
    GuildCliGetFaction(44, &faction, &points);
    EXPECT_EQ(faction, GUILD_NO_FACTION);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(GuildCliMemberGet(9), nullptr);
    EXPECT_EQ(GuildCliInviteGet(5), nullptr);
    EXPECT_EQ(GuildCliInviteGetGuid(5), nullptr);
    EXPECT_EQ(GuildCliEventGet(3), nullptr);
    GuildCliInviteAnswer2(5, 61);
    EXPECT_EQ(record.Take(), Events{ "ui GuildNotice 61 17" }) << "refused locally, nothing sent";

    // Kept in a string because reading empties the log, and the loop searches the same text once
    // for each line.
    std::string log = Log();
    for (const char* line : { "GuildCliGetStatus: guild 44 has no record", "GuildCliGetTerritory: guild 70000 has no record",
                              "GuildCliGetName: guild 44 has no record", "GuildCliGetFaction: guild 44 has no record",
                              "GuildCliMemberGet: member 9 is not known", "Guild: invitation 5 is not known",
                              "GuildCliEventGet: event 3 is not known" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Held ids answer as before, quietly; so does id 0 once the own guild is gone.
    EXPECT_STREQ(GuildCliGetName(3), L"Ashen Lantern");
    EXPECT_NE(GuildCliMemberGet(1), nullptr);
    EXPECT_NE(GuildCliInviteGet(1), nullptr);
    // Without an own guild, id 0 answers null and logs nothing. The last check also covers the
    // three lookups of held ids above.
    GuildCliClearOwnGuild();
    EXPECT_EQ(GuildCliGetName(0), nullptr);
    EXPECT_EQ(Log(), "");
}
