// The mission client's displays through the game protocol's codec: the
// mission clock on the context clock (ahead of and across the millisecond
// counter's wrap), the counters, the progress bars and hostile bar ids, the
// notice text, and the feat lists with their expiry; UI messages recorded
// with their payloads, coded texts as trees of text ids.
#include "gameharness.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/frame/frtree.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclicomp.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include <tuple>
#include <math.h>
#include <string.h>

using namespace game;

namespace {

using DisplayEvents = std::vector<std::string>;

Record* s_mdRecord;

std::string MdHex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

// Windows still read a bar while they hear of its removal.
int32_t MdUiProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (const UiMsgProgressBar* m = UiMsgPayload<UI_MSG_PROGRESS_REMOVED>(hdr->msgId, payload))
        s_mdRecord->Add(std::string("bar ") + std::to_string(m->barId) +
                        (MissionCliProgressGet(m->barId, nullptr) ? " readable" : " gone"));
    return 0;
}

MsgBuilder MdClockStart(const std::wstring& text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
    return std::move(MsgBuilder(383).Text(text.c_str(), 122).U32(flags).U32(elapsed).U32(duration));
}
MsgBuilder MdBarAdd(uint32_t id, const std::wstring& text1, uint32_t kind, float rate, float value) {
    return std::move(MsgBuilder(415).U32(id).Text(text1.c_str(), 122).Text(L"", 122).U32(kind).F32(rate).F32(value).U32(5)
                         .U32(6));
}
MsgBuilder MdBarValues(uint32_t id, float rate, float value) {
    return std::move(MsgBuilder(417).U32(id).U32(0).F32(rate).F32(value).U32(0).U32(0));
}
MsgBuilder MdCounter(uint32_t index, uint32_t flags, uint32_t duration, const std::wstring& text1) {
    return std::move(MsgBuilder(421).U32(index).U32(flags).U32(duration).Text(text1.c_str(), 122).U32(7)
                         .Text(L"", 122).U32(8).U32(9).U32(10));
}
MsgBuilder MdFeat(uint32_t list, uint32_t sub, uint32_t index, const wchar_t* text,
                  std::initializer_list<const wchar_t*> strings) {
    MsgBuilder m(401);
    m.U32(list).U32(3).U32(sub).U32(index).U32(4000).Text(text, 64).U32((uint32_t)strings.size());
    auto s = strings.begin();
    for (unsigned i = 0; i < MISSION_FEAT_STRINGS; ++i)
        m.Text(i < strings.size() ? *s++ : L"", 20);
    return m;
}

class MissionDisplayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_mdRecord = &record;
        links = LinksProgram<MissionCliLinks>();
        links.gameSend = LinksGet<CharCliLinks>().gameSend;  // recorded as "send ..."
        previous = LinksSet<MissionCliLinks>(&links);
        MissionCliRegister();
        frame = FrameCreate(0, 0, 0, MdUiProc, 0, nullptr);
        UiMsgSubscribe<UI_MSG_PROGRESS_REMOVED>(frame);
        record.Take();
    }
    void TearDown() override {
        MissionCliReset();
        FrameDestroy(frame);
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previous);
        s_mdRecord = nullptr;
        GameTest::TearDown();
    }
    static uint32_t ClockMs() {
        uint32_t ms = 0xDEAD;
        return MissionCliClockGet(&ms) ? ms : 0xFFFFFFFF;
    }

    MissionCliLinks links;
    const MissionCliLinks* previous = nullptr;
    FrameId frame = 0;
    const std::wstring dusk = Coded(L"Dusk falls");
};

}  // namespace

// Start, run, stop, retext and remove; a second start replaces the clock
// (removed first); a clock of duration 0 counts up without end.
TEST_F(MissionDisplayTest, ClockLife) {
    EXPECT_EQ(ClockMs(), 0xFFFFFFFFu);
    uint32_t ms = 5;
    EXPECT_FALSE(MissionCliClockGet(&ms));
    EXPECT_EQ(ms, 0u);

    Send(MdClockStart(dusk, 0x03, 2000, 10000));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockChanged 1 1 2729(s1='Dusk falls')" }));
    EXPECT_EQ(ClockMs(), 8000u);
    TimeAdvance(3000);
    EXPECT_EQ(ClockMs(), 5000u);
    TimeAdvance(5000);
    EXPECT_EQ(ClockMs(), 0u);  // exactly at the duration
    TimeAdvance(60000);
    EXPECT_EQ(ClockMs(), 0u);

    Send(charmsg::Words(384, { 4000 }));  // stopped: the stored elapsed value, no message
    TimeAdvance(9000);
    EXPECT_EQ(ClockMs(), 6000u);
    Send(MsgBuilder(385).Text(L"", 122).U32(0));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockChanged 0 1 " }));

    Send(MdClockStart(L"", 0x01, 500, 0));  // replaces the clock; counts up
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockRemoved", "ui MissionClockChanged 1 0 " }));
    TimeAdvance(1000000);
    EXPECT_EQ(ClockMs(), 1000500u);

    Send(MsgBuilder(381));
    Send(MsgBuilder(381));  // no clock: nothing
    Send(charmsg::Words(382, { 10 }));
    Send(charmsg::Words(384, { 10 }));
    Send(MsgBuilder(385).Text(dusk.c_str(), 122).U32(1));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockRemoved" }));
    EXPECT_EQ(ClockMs(), 0xFFFFFFFFu);
}

// A correction never makes the clock jump ahead: a larger elapsed value on a
// running clock is ignored, a smaller one taken; on a stopped clock any other
// value is taken.  Across the millisecond counter's wrap the comparison
// still reads which start is later.
TEST_F(MissionDisplayTest, ClockCorrections) {
    for (uint32_t counter : { 1000000u, 0xFFFFFFFFu - 500 }) {
        SCOPED_TRACE(counter);
        TimeAdvance(counter - TimeGetMs());
        Send(MdClockStart(dusk, 0, 1000, 20000));  // started 1 s ago
        record.Take();
        TimeAdvance(5000);  // the wrapping case crosses zero here, and its correction below
        EXPECT_EQ(ClockMs(), 14000u);

        Send(charmsg::Words(382, { 9000 }));  // would jump 3 s ahead
        EXPECT_EQ(record.Take(), DisplayEvents{});
        EXPECT_EQ(ClockMs(), 14000u);
        Send(charmsg::Words(382, { 4000 }));  // 2 s back
        EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockChanged 0 0 2729(s1='Dusk falls')" }));
        EXPECT_EQ(ClockMs(), 16000u);

        Send(charmsg::Words(384, { 7000 }));
        Send(charmsg::Words(382, { 7000 }));  // the same: nothing
        EXPECT_EQ(record.Take(), DisplayEvents{});
        Send(charmsg::Words(382, { 12000 }));  // stopped: taken, even ahead
        EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionClockChanged 0 0 2729(s1='Dusk falls')" }));
        EXPECT_EQ(ClockMs(), 8000u);
        Send(MsgBuilder(381));
        record.Take();
    }
}

// A counter with a clock starts it at once; stop and start keep its elapsed
// time; one without a clock, and an unknown index, read 0; removing a
// counter that does not exist still tells the windows.
TEST_F(MissionDisplayTest, Counters) {
    Send(MdCounter(200, 0x12, 30000, dusk));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui CounterSet 200 flags 26 30000 2729(s1='Dusk falls') 7 - 8 9 10" }));
    TimeAdvance(4000);
    EXPECT_EQ(MissionCliCounterGetTime(200), 26000u);
    Send(charmsg::Words(423, { 200, 0 }));  // already running: left alone
    EXPECT_EQ(MissionCliCounterGetTime(200), 26000u);

    Send(charmsg::Words(424, { 200, 10000 }));
    TimeAdvance(7000);
    EXPECT_EQ(MissionCliCounterGetTime(200), 20000u);
    Send(charmsg::Words(424, { 200, 500 }));  // already stopped: left alone
    EXPECT_EQ(MissionCliCounterGetTime(200), 20000u);
    Send(charmsg::Words(423, { 200, 0 }));
    TimeAdvance(2500);
    EXPECT_EQ(MissionCliCounterGetTime(200), 17500u);

    Send(MdCounter(200, 0x01, 30000, L""));  // replaced, without a clock
    Send(MdCounter(3, 0x02, 0, L""));         // counts up
    TimeAdvance(1200);
    EXPECT_EQ(MissionCliCounterGetTime(200), 0u);
    EXPECT_EQ(MissionCliCounterGetTime(3), 1200u);
    EXPECT_EQ(MissionCliCounterGetTime(4), 0u);
    EXPECT_EQ(MissionCliCounterGetTime(100000), 0u);
    Send(charmsg::Words(423, { 9, 0 }));
    Send(charmsg::Words(424, { 9, 0 }));
    Send(charmsg::Words(422, { 9 }));
    Send(charmsg::Words(422, { 3 }));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui CounterSet 200 flags 1 30000 - 7 - 8 9 10",
                                             "ui CounterSet 3 flags 10 0 - 7 - 8 9 10", "ui CounterRemoved 9",
                                             "ui CounterRemoved 3" }));
    EXPECT_EQ(MissionCliCounterGetTime(3), 0u);
}

// Bars: the kind byte is signed, an empty text is none, values and texts are
// replaced; a bar of rate -0.5 and value 1 reads 0 after two seconds and
// stays there, one rising stops at 1; the windows hear of a removal while
// they can still read the bar.
TEST_F(MissionDisplayTest, ProgressBars) {
    MissionProgress bar;
    memset(&bar, 0x5A, sizeof(bar));
    EXPECT_FALSE(MissionCliProgressGet(7, &bar));
    EXPECT_EQ(bar.id, 0u);
    EXPECT_EQ(bar.codedText1, nullptr);

    Send(MdBarAdd(7, dusk, 0xFF, -0.5f, 1.0f));
    Send(MdBarAdd(31, L"", 4, 0.75f, 0.5f));
    ASSERT_TRUE(MissionCliProgressGet(7, &bar));
    EXPECT_EQ(bar.id, 7u);
    EXPECT_EQ(bar.kind, -1);
    EXPECT_EQ(CodedTree(bar.codedText1), "2729(s1='Dusk falls')");
    EXPECT_EQ(bar.codedText2, nullptr);
    EXPECT_EQ(bar.rate, -0.5f);
    EXPECT_EQ(bar.value, 1.0f);
    EXPECT_EQ(bar.a, 5u);
    EXPECT_EQ(bar.b, 6u);

    for (int i = 0; i < 4; ++i)
        MissionCliProgressUpdate(0.5f);
    MissionCliProgressGet(7, &bar);
    EXPECT_EQ(bar.value, 0.0f);
    MissionCliProgressUpdate(3.0f);
    MissionCliProgressGet(7, &bar);
    EXPECT_EQ(bar.value, 0.0f);
    MissionCliProgressGet(31, &bar);
    EXPECT_EQ(bar.value, 1.0f);

    Send(MsgBuilder(417).U32(7).U32(2).F32(0.25f).F32(0.125f).U32(11).U32(12));
    Send(MsgBuilder(418).U32(31).Text(L"", 122).Text(dusk.c_str(), 122));
    MissionCliProgressGet(7, &bar);
    EXPECT_EQ(bar.kind, 2);
    EXPECT_EQ(bar.value, 0.125f);
    EXPECT_EQ(bar.a, 11u);
    MissionCliProgressGet(31, &bar);
    EXPECT_EQ(bar.codedText1, nullptr);
    EXPECT_EQ(CodedTree(bar.codedText2), "2729(s1='Dusk falls')");

    Send(charmsg::Words(416, { 7 }));
    EXPECT_FALSE(MissionCliProgressGet(7, nullptr));
    MissionCliProgressUpdate(1.0f);  // the list no longer holds bar 7
    Send(MdBarAdd(7, L"", 0, 0.0f, 0.5f));  // the id is free again
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui ProgressAdded 7", "ui ProgressAdded 31", "ui ProgressChanged 7",
                                             "ui ProgressChanged 31", "ui ProgressRemoved 7", "bar 7 readable",
                                             "ui ProgressAdded 7" }));
}

// Bar ids the server has no right to: out of range, taken, or naming no bar.
// Each is logged and changes nothing; values that are not numbers are drawn
// as 0 and a rate that is not a number does not move the bar.
TEST_F(MissionDisplayTest, HostileBars) {
    Send(MdBarAdd(3, dusk, 1, 0.0f, 0.5f));
    record.Take();
    const struct {
        MsgBuilder  msg;
        const char* logged;
    } cases[] = {
        { MdBarAdd(32, L"", 0, 0, 0), "Progress bar 32: the id is out of range or taken" },
        { MdBarAdd(255, L"", 0, 0, 0), "Progress bar 255: the id is out of range or taken" },
        { MdBarAdd(3, L"", 9, 0, 0), "Progress bar 3: the id is out of range or taken" },
        { charmsg::Words(416, { 4 }), "Progress bar message 416: no bar 4" },
        { charmsg::Words(416, { 200 }), "Progress bar message 416: no bar 200" },
        { charmsg::Words(417, { 31, 0, 0, 0, 0, 0 }), "Progress bar message 417: no bar 31" },
        { std::move(MsgBuilder(418).U32(255).Text(L"", 122).Text(L"", 122)), "Progress bar message 418: no bar 255" },
    };
    for (const auto& c : cases)
        SendRefused(c.msg, c.logged);
    MissionProgress bar;
    ASSERT_TRUE(MissionCliProgressGet(3, &bar));
    EXPECT_EQ(bar.kind, 1);
    EXPECT_EQ(CodedTree(bar.codedText1), "2729(s1='Dusk falls')");
    for (uint32_t id = 0; id < 256; ++id)
        EXPECT_EQ(MissionCliProgressGet(id, nullptr), id == 3) << id;

    Send(MdBarValues(3, NAN, NAN));
    MissionCliProgressGet(3, &bar);
    EXPECT_EQ(bar.value, 0.0f);
    MissionCliProgressUpdate(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_EQ(bar.value, 0.0f);
    Send(MdBarValues(3, INFINITY, 7.0f));
    MissionCliProgressUpdate(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_EQ(bar.value, 1.0f);
}

// The notice text comes in pieces (430) and ends as a notice line (377,
// green when good, else red) or a mission text (378); each use empties it.
// An invalid coded text is shown empty, a text past its bound is refused.
TEST_F(MissionDisplayTest, NoticeText) {
    std::wstring text = Coded(L"The gate holds");
    Send(MsgBuilder(430).Text(text.substr(0, 5).c_str(), 122));
    Send(MsgBuilder(430).Text(text.substr(5).c_str(), 122));
    Send(charmsg::Words(377, { 1 }));
    Send(charmsg::Words(377, { 0 }));  // nothing collected: an empty text (null)
    Send(MsgBuilder(430).Text(text.c_str(), 122));
    Send(MsgBuilder(378));
    Send(MsgBuilder(378));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui ScreenLabel [2729(s1='The gate holds')] [-] 0 -1.000000 FF00FF00",
                                             "ui ScreenLabel [-] [-] 0 -1.000000 FFFF0000",
                                             "ui MissionText [2729(s1='The gate holds')]", "ui MissionText []" }));

    Send(MsgBuilder(430).Text(L"\x0004\x0005", 122));
    Send(charmsg::Words(377, { 1 }));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui ScreenLabel [-] [-] 0 -1.000000 FF00FF00" }));
    EXPECT_NE(Log().find("Notice text: invalid coded text from the server"), std::string::npos);

    std::wstring piece(121, L'x');
    for (int i = 0; i < 40; ++i)
        Send(MsgBuilder(430).Text(piece.c_str(), 122));
    EXPECT_NE(Log().find("Notice text: a text of more than 4096 units refused"), std::string::npos);
    MissionCliReset();  // the collected text goes with the reset
    Send(MsgBuilder(430).Text(text.c_str(), 122));
    Send(MsgBuilder(378));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui MissionText [2729(s1='The gate holds')]" }));
}

// Feat entries by list, sub id and index; an entry replaced at its index;
// expiry: a request within a minute only repeats the expiry, after it asks
// the server; entries arriving after the expiry start the list afresh.
TEST_F(MissionDisplayTest, FeatLists) {
    Send(MdFeat(600, 2, 0, L"Stormwatch", { L"Ilse", L"Toma" }));
    Send(MdFeat(600, 2, 5, L"Saltmarsh", {}));
    Send(MdFeat(600, 3, 0, L"Other sub", {}));
    const MissionFeatEntry* e = MissionCliFeatGet(600, 2, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ e->listId, e->value8, e->subId, e->index, e->value, e->stringCount }),
              (std::vector<uint32_t>{ 600, 3, 2, 0, 4000, 2 }));
    EXPECT_EQ(Narrow(e->text), "Stormwatch");
    EXPECT_EQ(Narrow(e->strings[0]) + "," + Narrow(e->strings[1]), "Ilse,Toma");
    EXPECT_EQ(e->strings[2], nullptr);
    EXPECT_EQ(MissionCliFeatGet(600, 2, 1), nullptr);  // a hole
    EXPECT_EQ(MissionCliFeatGet(600, 2, 6), nullptr);
    EXPECT_EQ(MissionCliFeatGet(601, 2, 0), nullptr);
    Send(MdFeat(600, 2, 5, L"Saltmarsh east", { L"Wren" }));
    EXPECT_EQ(Narrow(MissionCliFeatGet(600, 2, 5)->text), "Saltmarsh east");
    EXPECT_EQ(Narrow(MissionCliFeatGet(600, 2, 5)->strings[0]), "Wren");

    MissionCliFeatRequest(600, 2);  // not expired: asked for
    Send(charmsg::Words(402, { 601, 2 }));  // unknown: ignored
    Send(charmsg::Words(402, { 600, 2 }));
    EXPECT_NE(MissionCliFeatGet(600, 2, 0), nullptr);  // kept until new entries come
    TimeAdvance(30000);
    MissionCliFeatRequest(600, 2);
    TimeAdvance(31000);
    MissionCliFeatRequest(600, 2);
    EXPECT_EQ(record.Take(), (DisplayEvents{ "send 139 600 2", "ui FeatureExpired 600 2", "ui FeatureExpired 600 2",
                                             "send 139 600 2" }));

    Send(MdFeat(600, 2, 1, L"Fresh", {}));
    EXPECT_EQ(MissionCliFeatGet(600, 2, 0), nullptr);
    EXPECT_EQ(MissionCliFeatGet(600, 2, 5), nullptr);
    EXPECT_EQ(Narrow(MissionCliFeatGet(600, 2, 1)->text), "Fresh");
    EXPECT_NE(MissionCliFeatGet(600, 3, 0), nullptr);  // another sub id is another list

    // Expired twice: the entries go with the second expiry.
    Send(charmsg::Words(402, { 600, 3 }));
    Send(charmsg::Words(402, { 600, 3 }));
    EXPECT_EQ(MissionCliFeatGet(600, 3, 0), nullptr);
    MissionCliReset();
    EXPECT_EQ(MissionCliFeatGet(600, 2, 1), nullptr);
    MissionCliFeatRequest(600, 3);  // gone with the reset: asked for
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui FeatureExpired 600 3", "ui FeatureExpired 600 3", "send 139 600 3" }));
}

// The server cannot make the client keep lists without bound: past the
// limit new lists are dropped with a log line, known ones still take entries.
TEST_F(MissionDisplayTest, FeatListBound) {
    for (uint32_t list = 0; list < 1024; ++list)
        Send(MdFeat(list, 0, 255, L"", {}));
    SendRefused(MdFeat(5000, 0, 0, L"One too many", {}), "Feat list 5000/0: more than 1024 lists, dropped");
    EXPECT_EQ(MissionCliFeatGet(5000, 0, 0), nullptr);
    Send(MdFeat(1023, 0, 0, L"Known", {}));
    EXPECT_EQ(Narrow(MissionCliFeatGet(1023, 0, 0)->text), "Known");
    EXPECT_NE(MissionCliFeatGet(7, 0, 255), nullptr);
}

// The reset (leaving the map) clears every display; a clock, counters and
// bars can be made again afterwards.
TEST_F(MissionDisplayTest, ResetClearsDisplays) {
    Send(MdClockStart(dusk, 0, 0, 1000));
    Send(MdCounter(1, 2, 1000, L""));
    Send(MdBarAdd(1, L"", 0, 0, 0));
    MissionCliReset();
    record.Take();
    EXPECT_EQ(ClockMs(), 0xFFFFFFFFu);
    EXPECT_EQ(MissionCliCounterGetTime(1), 0u);
    EXPECT_FALSE(MissionCliProgressGet(1, nullptr));
    MissionCliProgressUpdate(1.0f);
    Send(MdBarAdd(1, L"", 0, 0, 0));
    EXPECT_EQ(record.Take(), (DisplayEvents{ "ui ProgressAdded 1" }));
}

// ---- Mission notices (message 399) ----

namespace {

class MissionNoticeTest : public MissionDisplayTest {
protected:
    void SetUp() override {
        MissionDisplayTest::SetUp();
        social = new FakeSocialLinks(&record);
        PartyCliMsgRegister();
        // The own party 7, with players 5 and 6.
        Send(charmsg::Words(465, { 7 }));
        Send(charmsg::Words(458, { 7, 5, 0 }));
        Send(charmsg::Words(466, { 7 }));
        Send(charmsg::Words(433, { 7, 1 }));
        Send(charmsg::Words(390, { 77 }));  // the notice parameter
        for (uint32_t map = MISSIONS - 1; map > 0; --map) {
            uint32_t type = ConstMissionGetClientData(map)->mapType;
            if (type == 1)
                typeOneMap = map;
            if (type == 3)
                typeThreeMap = map;
        }
        ASSERT_NE(typeOneMap, 0u);
        ASSERT_NE(typeThreeMap, 0u);
        record.Take();
    }
    void TearDown() override {
        PartyCliMsgUnregister();
        delete social;
        MissionDisplayTest::TearDown();
    }
    // Enters a match map (kind 1) as a player or an observer.  Team 100:
    // the own party, colour 2; team 200: parties 8 (no colour) and 9
    // (colour 3).
    void Enter(uint32_t mapId, uint32_t observer) {
        Send(charmsg::Words(408, { 3, mapId, MISSION_MAP_GAME, 2, 0, observer }));
        for (auto [party, token, color] : { std::tuple{ 7u, 100u, 2u }, { 8u, 200u, 0u }, { 9u, 200u, 3u } }) {
            if (!teamsAnnounced)  // once a map
                Send(std::move(MsgBuilder(428).U32(party).U32(token).U32(0).U32(color).U32(0).Text(L"", 20)));
        }
        teamsAnnounced = true;
        record.Take();
    }
    // The notice line of a message 399, or "" when none is shown.
    std::string NoticeOf(uint32_t type, uint32_t token) {
        Send(charmsg::Words(399, { type, token }));
        std::vector<std::string> events = record.Take();
        EXPECT_LE(events.size(), 1u);
        return events.empty() ? "" : events[0];
    }
    FakeSocialLinks* social = nullptr;
    uint32_t typeOneMap = 0, typeThreeMap = 0;
    bool teamsAnnounced = false;
};

std::string MdLine(const std::string& text, const std::string& second, uint32_t color) {
    return "ui ScreenLabel [" + text + "] [" + second + "] 0 -1.000000 " + MdHex(color);
}

}  // namespace

// Every notice type from the own team, another team and without a team, as
// a player and as an observer: text, team name, second text and colour.
TEST_F(MissionNoticeTest, NoticeTypes) {
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, white = 0xFFFFFFFF;
    const std::string team2 = std::to_string(ConstColorGetNameText(2));
    const uint32_t argb2 = ConstColorGetArgb2(2);
    struct Case {
        uint32_t    observer, type, token;
        std::string line;  // "" for no notice
    };
    const Case cases[] = {
        // A player of the own team (100), of another team (200; its first
        // party has no colour), and without a team (0).
        { 0, 0, 100, MdLine("2628", "-", red) },      { 0, 0, 200, "" },
        { 0, 1, 100, MdLine("2629", "-", red) },      { 0, 1, 200, "" },
        { 0, 2, 100, MdLine("2630", "-", green) },    { 0, 2, 200, MdLine("2631", "-", red) },
        { 0, 3, 100, MdLine("37712", "-", green) },   { 0, 3, 200, MdLine("54519", "-", red) },
        { 0, 4, 100, MdLine("2636", "-", green) },    { 0, 4, 200, MdLine("2638(c1=3)", "-", red) },
        { 0, 5, 100, MdLine("2633", "-", green) },    { 0, 5, 200, MdLine("2634", "-", red) },
        { 0, 6, 100, MdLine("2639", "-", red) },      { 0, 6, 200, "" },
        { 0, 7, 200, MdLine("2641", "-", white) },    { 0, 8, 0, MdLine("2642", "-", white) },
        { 0, 9, 100, MdLine("2643", "-", green) },    { 0, 9, 200, MdLine("2644", "-", red) },
        { 0, 10, 100, MdLine("28139", "-", green) },  { 0, 10, 200, MdLine("28139", "-", red) },
        { 0, 11, 100, MdLine("54746", "-", red) },    { 0, 11, 200, MdLine("54745", "-", green) },
        { 0, 12, 100, MdLine("58608", "-", red) },    { 0, 12, 200, MdLine("58608", "-", green) },
        { 0, 13, 100, "" },                           { 0, 14, 200, MdLine("2646", "2653", white) },
        { 0, 15, 100, MdLine("2647", "-", white) },   { 0, 16, 100, MdLine("2648", "2652(n1=77)", green) },
        { 0, 16, 200, "" },                           { 0, 17, 100, MdLine("2650", "2652(n1=77)", green) },
        { 0, 17, 200, "" },                           { 0, 18, 100, "" },
        { 0, 255, 100, "" },                          { 0, 2, 0, MdLine("2631", "-", red) },
        { 0, 7, 999, "" },  // a token no team has
        // An observer: the event party's colour and team name.
        { 1, 0, 100, "" },                            { 1, 1, 200, "" },
        { 1, 2, 100, MdLine("2632(c1=" + team2 + ")", "-", argb2) },
        { 1, 2, 200, MdLine("2632(c1=3)", "-", green) },
        { 1, 3, 200, MdLine("54520(c1=3)", "-", green) },
        { 1, 4, 100, MdLine("2636", "-", argb2) },    { 1, 4, 200, MdLine("2638(c1=3)", "-", green) },
        { 1, 5, 0, MdLine("2635(c1=3)", "-", green) },
        { 1, 6, 100, MdLine("2640(c1=" + team2 + ")", "-", argb2) },
        { 1, 7, 100, MdLine("2641", "-", white) },
        { 1, 9, 200, MdLine("2645(c1=3)", "-", green) },
        { 1, 10, 100, MdLine("28139", "-", argb2) },
        { 1, 11, 100, MdLine("54747(c1=" + team2 + ")", "-", red) },
        { 1, 11, 200, MdLine("54747(c1=3)", "-", white) },
        { 1, 12, 100, MdLine("58608", "-", red) },    { 1, 12, 200, MdLine("58608", "-", white) },
        { 1, 14, 0, MdLine("2646", "2653", white) },  { 1, 16, 100, MdLine("2649(c1=" + team2 + ")", "-", argb2) },
        { 1, 17, 200, MdLine("2651(c1=3)", "-", green) },
    };
    for (uint32_t observer : { 0u, 1u }) {
        Enter(typeOneMap, observer);
        for (const Case& c : cases) {
            if (c.observer == observer) {
                EXPECT_EQ(NoticeOf(c.type, c.token), c.line) << "observer " << observer << " type " << c.type
                                                              << " token " << c.token;
            }
        }
    }
}

// The second text of types 16 and 17 is left out on maps of type 0, 3 and
// 16; a team token names no team outside a match map.
TEST_F(MissionNoticeTest, SecondTextAndMapKind) {
    Enter(typeThreeMap, 0);
    EXPECT_EQ(NoticeOf(16, 100), MdLine("2648", "-", 0xFF00FF00));
    Send(charmsg::Words(408, { 3, typeOneMap, MISSION_MAP_OUTPOST, 2, 0, 0 }));
    record.Take();
    EXPECT_EQ(NoticeOf(7, 100), "");
    EXPECT_EQ(NoticeOf(7, 0), MdLine("2641", "-", 0xFFFFFFFF));
}
