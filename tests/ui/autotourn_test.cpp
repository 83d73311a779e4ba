// The automated tournament window against the real mission client fed by
// messages 366 to 376: how a tournament record reads (one distinct value per
// field, read back through the detail pane's texts), the list's order,
// selection and entered marks, the party viewer's pairing, groups and rows,
// the dialog's remembered instances and 5-second requests (148), and the
// game view's row 9 and its routing of the battle guide's show message.
#include "gmskfixture.h"

#include "base/os/win32/ostime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmview.h"

#include <string>
#include <vector>

namespace autotourn_test {

using game::MsgBuilder;

// Message 368 with a value of its own in every field.
struct Tourn {
    uint32_t id;
    uint32_t type = 1, name = 7001, description = 7002, age = 3600, end = 7200, field7 = 77, next = 1800;
    uint32_t field9 = 9, field10 = 10, progress = 11, stateKind = 1, total = 13;
    uint32_t instances = 4, format1 = 15, format2 = 16, own = 3, extra = 18, tickets = 19, ticketKind = 2;
    uint32_t field21 = 21, field22 = 22, period = 2;
};
MsgBuilder Tourn368(const Tourn& t, uint32_t msgId = 368) {
    MsgBuilder m(msgId);
    m.U32(t.id).U32(t.type).U32(t.name).U32(t.description).U32(t.age).U32(t.end).U32(t.field7).U32(t.next);
    m.U32(t.field9).U32(t.field10).U32(t.progress).U32(t.stateKind).U32(t.total);
    m.U32(t.instances).U32(t.format1).U32(t.format2).U32(t.own).U32(t.extra).U32(t.tickets);
    return std::move(m.U32(t.ticketKind).U32(t.field21).U32(t.field22).U32(t.period));
}
struct Party {
    const wchar_t* name;
    uint32_t       opponent;  // 0xFFFF none
    uint32_t       active = 1, state = 1;
    const wchar_t* tag = L"";
    uint32_t       nameNumber = 0;
    std::vector<uint32_t> resultsA = {1, 2, 3, 4, 7, 6}, resultsB = {21, 22, 23, 24, 25, 26};
};
MsgBuilder Party375(const Party& p) {
    MsgBuilder m(375);
    m.U32(0).Text(p.name, 64).Text(p.tag, 6).U32(p.opponent);
    for (uint32_t w : p.resultsA)
        m.U32(w);
    for (uint32_t w : p.resultsB)
        m.U32(w);
    return std::move(m.U32(p.nameNumber).U32(p.active).U32(0).U32(p.state));
}

std::string TextOf(FrameId text) {
    TArray<wchar_t> coded;
    if (FrameHasClass(text, CtlTextMlProc))
        CtlTextMlGetCodedText(text, &coded);
    else
        CtlTextGetCodedText(text, &coded);
    return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
}
uint64_t FileTime(uint32_t unixSeconds) { return ((uint64_t)unixSeconds + 11644473600ull) * 10000000ull; }

class AtnTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        // The program's game-UI context, which makes the tournament context.
        SkillListContextDestroy();
        GmContextCreate();
        record.Take();
    }
    void TearDown() override {
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmContextDestroy();
        SkillListContextCreate();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        SkillTest::TearDown();
    }
    void List(const std::vector<Tourn>& tourns) {
        Send(MsgBuilder(366));
        for (const Tourn& t : tourns)
            Send(Tourn368(t));
        Send(MsgBuilder(367));
        Pass();
    }
    void Parties(uint32_t id, uint32_t instance, const std::vector<Party>& parties) {
        for (const Party& p : parties)
            Send(Party375(p));
        Send(MsgBuilder(376).U32(id).U32(instance).U32(1));
        Pass();
    }
    void Open() {
        dialog = Control(Parent(), AtnMainProc, 0, {100, 50}, {700, 650}, GMVIEW_DLG_AUTO_TOURN + GMVIEW_DLG_CODE);
        ASSERT_TRUE(dialog);
        Pass();
    }
    FrameId Pane() const { return FrameGetChild(dialog, ATN_MAIN_CHILD_LIST); }
    FrameId Viewer() const { return FrameGetChild(dialog, ATN_MAIN_CHILD_VIEWER); }
    FrameId TournList() const {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_LIST), ATN_TLIST_CHILD_VIEW));
    }
    FrameId ListDetail() const { return FrameGetChild(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_LIST), ATN_TLIST_CHILD_DETAIL); }
    std::vector<uint32_t> Listed() const {
        std::vector<uint32_t> ids;
        int32_t code = 0;
        for (FrameId i = CtlFrameListGetRelatedItem(TournList(), CTL_FRAMELIST_RELATION_FIRST, 0, &code); i;
             i = CtlFrameListGetRelatedItem(TournList(), CTL_FRAMELIST_RELATION_NEXT, code, &code))
            ids.push_back((uint32_t)code);
        return ids;
    }
    uint32_t Selected() const {
        uint32_t id = 99;
        FrameSendMsg(Pane(), ATN_LIST_MSG_GET_SELECTED, nullptr, &id);
        return id;
    }
    bool Shown(FrameId f) const { return f && FrameIsShown(f); }
    std::string Line(FrameId detail, int32_t code) const {
        const FrameId line = FrameGetChild(detail, code);
        return Shown(line) ? TextOf(line) : "(hidden)";
    }
    FrameId Drop() const { return FrameGetChild(Viewer(), ATN_VIEWER_CHILD_INSTANCES); }
    // The dialog's 5-second timer on the frame clock and the mission
    // client's 2-second rule on the millisecond clock.
    void FiveSeconds() {
        TimeAdvance(5000);
        for (int i = 0; i < 10; ++i)
            Pass(500);
    }
    FrameId Groups() const {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_PARTIES), ATN_PLIST_CHILD_VIEW));
    }
    FrameId Group(uint32_t g) const { return CtlFrameListGetItemFrameId(Groups(), (int32_t)g); }
    // The rows of a group: "index:kind" would need the record; the names
    // and row kinds in list order.
    std::string Rows(uint32_t g) const {
        std::string out;
        const FrameId list = FrameGetChild(Group(g), ATN_GROUP_CHILD_ENTRIES);
        int32_t code = 0;
        for (FrameId e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
             e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            uint32_t kind = 9;
            FrameSendMsg(e, ATN_PENTRY_MSG_GET_ROW, nullptr, &kind);
            const std::string name = TextOf(FrameGetChild(e, ATN_PENTRY_CHILD_NAME));
            const size_t q = name.find('\'');
            out += (out.empty() ? "" : " ") + name.substr(q + 1, name.find('\'', q + 1) - q - 1) + ":" + std::to_string(kind);
        }
        return out;
    }
    FrameId Row(uint32_t g, int32_t n) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(g), ATN_GROUP_CHILD_ENTRIES), n);
    }
    std::string Sent() { return Join(record.Take("send 148"), " | "); }

    FrameId                dialog = 0;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
};

// ---- how a record reads --------------------------------------------------------------

// Every field the windows read comes from its own field of message 368: the
// detail pane's lines, the instance list and the status line show each
// value where it belongs.
TEST_F(AtnTest, EveryFieldOfTheRecordReadsBackThroughTheTexts) {
    Tourn t{5};
    List({t});
    Send(MsgBuilder(372).U32(5).U32(0).U32(1).Text(L"Kestrel Row", 64));
    const MissionTourn* r = MissionCliTournGet(5);
    ASSERT_TRUE(r);
    const uint32_t start = MissionTournGetStart(*r);
    EXPECT_EQ(start, (uint32_t)(TimeGetFileTime() / 10000000ull - 11644473600ull) - t.age)
        << "the start is the arrival less the age";
    Open();
    const FrameId detail = ListDetail();
    OsTimeDesc end = {};
    OsTimeToDesc(FileTime(start + t.end), &end);
    const AtnMonthTexts month = AtnTournMonthTexts(end.month);
    const std::string date = game::CodedTree(ConstTimeFormatDateShort(FileTime(start), false));
    const std::string state = "73499(n1=11,n2=13)";
    const struct {
        int32_t     line;
        std::string text;
    } lines[] = {
        {ATN_DETAIL_CHILD_TITLE, "61756(c1=7001,c2=" + date + ")"},
        {ATN_DETAIL_CHILD_DESCRIPTION,
         "7002(c1=" + std::to_string(month.first) + ",c2=88057(c1=" + std::to_string(month.inner[0]) + ",c2=" +
             std::to_string(month.inner[1]) + ",c3=" + std::to_string(month.inner[2]) + "),c3=" +
             std::to_string(month.last) + ")"},
        {ATN_DETAIL_CHILD_SCHEDULE, "62465(c1=73510(c1=" + state + "))"},
        {ATN_DETAIL_CHILD_FORMAT, "61748(n1=15,n2=16)"},
        {ATN_DETAIL_CHILD_EXTRA, "63452(n1=18)"},
        {ATN_DETAIL_CHILD_COST, "69946(n1=19,c1=" + std::to_string(ConstTournamentGetTicketName(2)) + ")"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(Line(detail, l.line), l.text) << l.line;

    // Period 1 shows the next event's time (start + field 8); period 0 the
    // start's clock and date and the end's clock.
    for (uint32_t period : {1u, 0u}) {
        Tourn p = t;
        p.period = period;
        Send(Tourn368(p, 371));
        Pass();
        FrameSendMsg(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        const std::string clockStart = game::CodedTree(ConstTimeFormatClock(FileTime(start), 2));
        const std::string expected =
            period == 1 ? "62465(c1=59862(c1=" + game::CodedTree(ConstTimeFormatClock(FileTime(start + t.next), 2)) +
                              ",c2=" + game::CodedTree(ConstTimeFormatDateShort(FileTime(start + t.next), true)) + "))"
                        : "62465(c1=59861(c1=" + clockStart + ",c2=" +
                              game::CodedTree(ConstTimeFormatDateShort(FileTime(start), true)) + ",c3=" +
                              game::CodedTree(ConstTimeFormatClock(FileTime(start + t.end), 2)) + "))";
        EXPECT_EQ(Line(detail, ATN_DETAIL_CHILD_SCHEDULE), expected) << period;
    }
    Send(Tourn368(t, 371));
    Pass();

    // The viewer: field 14 instances, field 17 the own one (registered),
    // fields 11 to 13 the status line's state text.
    Asked();
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)5, nullptr);
    ASSERT_EQ(CtlDropListGetCount(Drop()), 4u);
    const std::string asked = Asked();
    for (const char* item : {"63059(n1=1)", "63059(n1=2)", "63060(n1=3)", "63059(n1=4)"})
        EXPECT_NE(asked.find(item), std::string::npos) << item << " in " << asked;
    EXPECT_EQ(CtlDropListGetSelection(Drop()), 2) << "opened on the own instance";
    EXPECT_EQ(TextOf(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_STATUS)), "73505(c1=" + state + ")");
}

// The month table of type-1 descriptions, its "other" row, and the bounds
// the server's numbers meet: a ticket kind past the table and a schedule
// kind past 5 show no line; a description of 100298 none either.
TEST_F(AtnTest, DescriptionsSchedulesAndBounds) {
    const AtnMonthTexts march = AtnTournMonthTexts(3);
    EXPECT_EQ(march.first, 10660u);
    EXPECT_EQ(march.inner[0], 10666u);
    EXPECT_EQ(march.inner[1], 41564u);
    EXPECT_EQ(march.inner[2], 39732u);
    EXPECT_EQ(march.last, 10690u);
    for (uint32_t month : {0u, 13u, 0xFFFFFFFFu}) {
        const AtnMonthTexts other = AtnTournMonthTexts(month);
        EXPECT_TRUE(other.first == 10666 && other.inner[1] == 10666 && other.last == 10666) << month;
    }
    const struct {
        uint32_t    period;
        std::string schedule;
    } periods[] = {{2, "62465(c1=73510(c1=73499(n1=11,n2=13)))"}, {3, "62465(c1=73510(c1=73499(n1=11,n2=13)))"},
                   {4, "62465(c1=73511(c1=73499(n1=11,n2=13)))"}, {5, "62465(c1=59879)"},
                   {6, "(hidden)"},                                {0xFFFFFFFF, "(hidden)"}};
    Tourn t{8};
    t.type = 0;
    List({t});
    Open();
    EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_DESCRIPTION), "7002(c1=76871,c2=76873,c3=76875)") << "type 0";
    for (const auto& p : periods) {
        t.period = p.period;
        Send(Tourn368(t, 371));
        Pass();
        EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_SCHEDULE), p.schedule) << p.period;
        EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_FORMAT), "59856(n1=15,n2=16)");
    }
    t.ticketKind = 40;
    t.extra = 0;
    t.description = 100298;
    Send(Tourn368(t, 371));
    Pass();
    EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_COST), "(hidden)") << "ticket kind 40";
    EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_EXTRA), "(hidden)");
    EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_DESCRIPTION), "(hidden)");
}

// ---- the list ------------------------------------------------------------------------

// By start, then id; the first rebuild selects the first; a removed
// selection empties the details and disables View; the entered marks follow
// the registrations; a double click views.
TEST_F(AtnTest, ListOrderSelectionMarksAndDoubleClick) {
    Tourn a{30}, b{10}, c{20};
    a.age = 100;   // the latest start
    b.age = 5000;  // b and c start together: by id
    c.age = 5000;
    List({a, b, c});
    Open();
    EXPECT_TRUE(Shown(Pane()));
    EXPECT_FALSE(Shown(Viewer()));
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(Selected(), 10u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_VIEW)));
    EXPECT_NE(Line(ListDetail(), ATN_DETAIL_CHILD_TITLE), "(hidden)");

    const FrameId entry = CtlFrameListGetItemFrameId(TournList(), 20);
    EXPECT_FALSE(FrameGetChild(entry, ATN_TENTRY_CHILD_ENTERED));
    Send(MsgBuilder(372).U32(20).U32(0).U32(1).Text(L"Kestrel Row", 64));
    Pass();
    ASSERT_TRUE(FrameGetChild(entry, ATN_TENTRY_CHILD_ENTERED)) << "marked on the registration";
    EXPECT_EQ(TextOf(FrameGetChild(entry, ATN_TENTRY_CHILD_ENTERED)), "65453");
    Send(MsgBuilder(373).U32(20).U32(0));
    Pass();
    EXPECT_FALSE(FrameGetChild(entry, ATN_TENTRY_CHILD_ENTERED));

    Send(MsgBuilder(369).U32(10));
    Pass();
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{20, 30}));
    EXPECT_EQ(Selected(), 0u) << "the removed selection is none";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_VIEW)));
    EXPECT_EQ(Line(ListDetail(), ATN_DETAIL_CHILD_TITLE), "(hidden)") << "the details emptied";

    CtlFrameListSelectItem(TournList(), 30);
    FrameNotify(CtlFrameListGetItemFrameId(TournList(), 30), 9, 0, 0);
    Pass();
    EXPECT_TRUE(Shown(Viewer()));
    EXPECT_FALSE(Shown(Pane()));
    EXPECT_EQ(Sent(), "send 148 30 1 0");
    EXPECT_TRUE(Shown(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_BACK)));
}

// ---- the party viewer ----------------------------------------------------------------

// Pairs under alternating bands, the rest alone after them: a party pairs
// only with a listed opponent inside the list, other than itself, not yet
// paired, that names it back, the two not both in state 5.
TEST_F(AtnTest, PairingRules) {
    List({Tourn{4}});
    const struct {
        const char*           what;
        std::vector<uint32_t> opponents;
        std::vector<uint32_t> states, active;
        uint32_t              group;
        std::string           rows;  // index:kind
    } cases[] = {
        {"a pair and one alone", {1, 0, 0xFFFF}, {}, {}, 2, "0:0 1:1 2:4"},
        {"two pairs", {1, 0, 3, 2}, {}, {}, 2, "0:0 1:1 2:2 3:3"},
        {"a third pair bands as the first", {1, 0, 3, 2, 5, 4}, {}, {}, 2, "0:0 1:1 2:2 3:3 4:0 5:1"},
        {"past the list", {65534, 0}, {}, {}, 2, "0:4 1:4"},
        {"itself", {0, 1}, {}, {}, 2, "0:4 1:4"},
        {"no back-pointer", {1, 2, 1}, {}, {}, 2, "1:0 2:1 0:4"},
        {"both in state 5", {1, 0}, {5, 5}, {}, 2, "0:4 1:4"},
        {"one in state 5", {1, 0}, {5, 1}, {}, 2, "0:0 1:1"},
        {"group 1: the inactive opponent leaves the other alone", {1, 0, 3, 2}, {}, {1, 0, 1, 1}, 1, "2:0 3:1 0:4"},
        {"group 2 lists the inactive", {1, 0}, {}, {0, 0}, 2, "0:0 1:1"},
    };
    uint32_t instance = 1;
    for (const auto& c : cases) {
        std::vector<Party> parties;
        for (size_t i = 0; i < c.opponents.size(); ++i) {
            Party p{L"P", c.opponents[i]};
            if (i < c.states.size())
                p.state = c.states[i];
            if (i < c.active.size())
                p.active = c.active[i];
            parties.push_back(p);
        }
        Parties(4, instance, parties);
        TArray<AtnPartyRow> rows;
        AtnPartyRowsBuild(4, instance, c.group, true, &rows);
        std::string got;
        for (const AtnPartyRow& r : rows)
            got += (got.empty() ? "" : " ") + std::to_string(r.index) + ":" + std::to_string(r.rowKind);
        EXPECT_EQ(got, c.rows) << c.what;
        AtnPartyRowsBuild(4, instance, c.group, false, &rows);
        for (const AtnPartyRow& r : rows)
            EXPECT_EQ(r.rowKind, (uint32_t)ATN_ROW_ALONE) << c.what;
        ++instance;
    }
    TArray<AtnPartyRow> rows;
    AtnPartyRowsBuild(4, 999, 2, true, &rows);
    EXPECT_EQ(rows.Count(), 0u) << "an instance without parties";
    AtnPartyRowsBuild(0xFFFFFFFF, 1, 2, true, &rows);
    EXPECT_EQ(rows.Count(), 0u) << "an unknown tournament";
}

// State 2: group 1 lists the active parties, group 2 all of them in grey;
// the row texts; collapsing group 1 is kept in preference flag 0 and the
// next rebuild makes it collapsed; state 0 lists one group without a header,
// with names only and no sort menu.
TEST_F(AtnTest, GroupsRowsAndCollapse) {
    Tourn t{6};
    t.progress = 1;  // state 2: 1 of 13
    List({t});
    Parties(6, 1, {Party{L"Amber Host", 1}, Party{L"Brine Guard", 0, 1, 11, L"BG"}, Party{L"Cinder Oath", 0xFFFF, 0}});
    Open();
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)6, nullptr);
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_SORT, 0, 0);
    Pass();
    EXPECT_FALSE(Shown(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_BACK))) << "opened at a tournament";
    EXPECT_TRUE(Shown(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_SORT)));
    EXPECT_EQ(Rows(1), "Amber Host:0 Brine Guard:1");
    EXPECT_EQ(Rows(2), "Amber Host:4 Brine Guard:4 Cinder Oath:4");
    const FrameId first = Row(1, 0), tagged = Row(1, 1), grey = Row(2, 2);
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(grey, ATN_PENTRY_CHILD_NAME), CTL_TEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFA0A0A0u);
    FrameSendMsg(FrameGetChild(first, ATN_PENTRY_CHILD_NAME), CTL_TEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFF0F0F0u);
    EXPECT_EQ(TextOf(FrameGetChild(first, ATN_PENTRY_CHILD_NAME)), "64873(c1=8(s1='Amber Host'))");
    EXPECT_EQ(TextOf(FrameGetChild(tagged, ATN_PENTRY_CHILD_NAME)), "64873(c1=2654(s1='Brine Guard',s2='BG'))");
    EXPECT_EQ(TextOf(FrameGetChild(first, ATN_PENTRY_CHILD_SEED)), "4(n1=1)");
    EXPECT_EQ(TextOf(FrameGetChild(first, ATN_PENTRY_CHILD_RESULTS)), "59857(n1=45,n2=22,n3=23)") << "group 1: B";
    EXPECT_EQ(TextOf(FrameGetChild(grey, ATN_PENTRY_CHILD_RESULTS)), "59857(n1=5,n2=2,n3=3)") << "group 2: A";
    EXPECT_EQ(TextOf(FrameGetChild(grey, ATN_PENTRY_CHILD_RESULTS2)), "59855(n1=6,s1='007')");
    EXPECT_EQ(TextOf(FrameGetChild(first, ATN_PENTRY_CHILD_STATE)), "61760");
    EXPECT_EQ(TextOf(FrameGetChild(tagged, ATN_PENTRY_CHILD_STATE)), "100298") << "state 11 has no text";

    FrameNotify(FrameGetChild(Group(1), ATN_GROUP_CHILD_HEADER), UI_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_AUTO_TOURN_ACTIVE_COLLAPSED), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(1), ATN_GROUP_CHILD_ENTRIES)));
    Parties(6, 1, {Party{L"Amber Host", 1}, Party{L"Brine Guard", 0}});
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(1), ATN_GROUP_CHILD_ENTRIES))) << "rebuilt collapsed";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(2), ATN_GROUP_CHILD_ENTRIES)));

    t.period = 1;  // state 0
    Send(Tourn368(t, 371));
    Parties(6, 1, {Party{L"Amber Host", 1}, Party{L"Brine Guard", 0}});
    EXPECT_EQ(Rows(0), "Amber Host:4 Brine Guard:4");
    EXPECT_FALSE(Group(1));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(0), ATN_GROUP_CHILD_HEADER)));
    EXPECT_FALSE(Shown(FrameGetChild(Row(0, 0), ATN_PENTRY_CHILD_SEED)));
    EXPECT_EQ(TextOf(FrameGetChild(Row(0, 0), ATN_PENTRY_CHILD_NAME)), "8(s1='Amber Host')");
    EXPECT_FALSE(Shown(FrameGetChild(Viewer(), ATN_VIEWER_CHILD_SORT))) << "no sort menu in period 1";
}

// The bands: kind 0 shades 0x40FFFFFF and kind 2 0x20FFFFFF from 4 inside
// the left to 4 inside the right over two rows, under the pair's art 48
// wide and 3 short at the top; the second rows and lone rows draw nothing.
TEST_F(AtnTest, PairsDrawTheirBands) {
    Tourn t{7};
    t.progress = 1;
    List({t});
    Parties(7, 3, {Party{L"A", 1}, Party{L"B", 0}, Party{L"C", 3}, Party{L"D", 2}, Party{L"E", 0xFFFF}});
    Open();
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)7, nullptr);
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_SORT, 0, 0);
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_INSTANCE, 3, 0);
    Pass();
    ASSERT_EQ(Rows(1), "A:0 B:1 C:2 D:3 E:4");
    for (int32_t n = 0; n < 5; ++n) {
        const FrameId row = Row(1, n);
        Vec2 size = {};
        FrameGetLayoutInfo(row, nullptr, &size, nullptr, nullptr);
        const FrameInsets in = FrameGetInsets(row);
        const float w = size.x - in.left - in.right, h = size.y - in.top - in.bottom;
        const std::vector<uih::LayerItem> bands = uih::LayerItems(row, 0);
        const std::vector<uih::LayerItem> art = uih::LayerItems(row, 2);
        if (n == 0 || n == 2) {
            ASSERT_EQ(bands.size(), 1u) << n;
            EXPECT_FLOAT_EQ(bands[0].rect.x0, 4);
            EXPECT_FLOAT_EQ(bands[0].rect.x1, w - 4);
            EXPECT_FLOAT_EQ(bands[0].rect.y1 - bands[0].rect.y0, 2 * h) << "two rows";
            ASSERT_EQ(art.size(), 1u);
            EXPECT_EQ(art[0].art, 294240u);
            EXPECT_FLOAT_EQ(art[0].rect.x1 - art[0].rect.x0, 48);
            EXPECT_FLOAT_EQ(art[0].rect.y1 - art[0].rect.y0, 2 * h - 3);
        } else {
            EXPECT_TRUE(bands.empty() && art.empty()) << n;
        }
    }
}

// ---- the dialog ------------------------------------------------------------------------

// Instance 3 is remembered across Back and View, and after the context's
// reset the own instance (or 1) returns; the viewed instance's parties are
// asked for every 5 s, at most once per 2 s; a parties message of another
// instance changes nothing; the shown query answers 1 while open.
TEST_F(AtnTest, RemembersInstancesAndAsksEveryFiveSeconds) {
    Tourn t{9}, other{12};
    other.own = 0;
    List({t, other});
    Open();
    uint32_t shown = 0;
    FrameMsgBroadcast(UI_MSG_AUTO_TOURN_QUERY_SHOWN, nullptr, &shown);
    EXPECT_EQ(shown, 1u);
    FrameNotify(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_VIEW), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Sent(), "send 148 9 1 0") << "not registered: instance 1";
    TimeAdvance(2500);
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_INSTANCE, 3, 0);
    EXPECT_EQ(Sent(), "send 148 9 3 0");
    EXPECT_EQ(AtnContextGetInstance(9), 3u);
    FiveSeconds();
    FiveSeconds();
    EXPECT_EQ(Sent(), "send 148 9 3 0 | send 148 9 3 0") << "every 5 s";
    // A refresh within 2 s of the last request sends nothing.
    Parties(9, 3, {Party{L"A", 0xFFFF}});
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_SORT, 1, 0);
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_INSTANCE, 3, 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);
    EXPECT_EQ(Rows(1), "A:4");
    Parties(9, 2, {Party{L"B", 0xFFFF}});
    EXPECT_EQ(Rows(1), "A:4") << "another instance's parties are not shown";

    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_BACK, 0, 0);
    EXPECT_TRUE(Shown(Pane()));
    FiveSeconds();
    EXPECT_EQ(Sent(), "") << "nothing asked while the list shows";
    CtlFrameListSelectItem(TournList(), 9);
    FrameNotify(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_VIEW), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(CtlDropListGetSelection(Drop()), 2) << "instance 3 again";

    GmContextReset();
    FrameNotify(Viewer(), ATN_VIEWER_NOTIFY_BACK, 0, 0);
    FrameNotify(FrameGetChild(Pane(), ATN_LISTPANE_CHILD_VIEW), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(CtlDropListGetSelection(Drop()), 0) << "after the reset: not registered, instance 1";
    Send(MsgBuilder(372).U32(9).U32(0).U32(1).Text(L"Kestrel Row", 64));
    GmContextReset();
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)9, nullptr);
    EXPECT_EQ(CtlDropListGetSelection(Drop()), 2) << "registered: the own instance";

    // An unknown id shows the list and remembers nothing.
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)0xFFFFFFFF, nullptr);
    EXPECT_TRUE(Shown(Pane()));
    EXPECT_EQ(AtnContextGetInstance(0xFFFFFFFF), 0u);

    // The viewed tournament leaving the table closes a dialog without Back.
    FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)9, nullptr);
    Send(MsgBuilder(369).U32(9));
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog) && !FrameIsDestroying(dialog)) << "closed";
    shown = 0;
    FrameMsgBroadcast(UI_MSG_AUTO_TOURN_QUERY_SHOWN, nullptr, &shown);
    EXPECT_EQ(shown, 0u);
}

// Through the program's tables: the battle guide's UI_MSG_AUTO_TOURN_SHOW
// opens row 9 of the game view on that tournament's parties without Back,
// and Close closes it.
TEST_F(AtnTest, TheGameViewOpensTheDialogOnATournament) {
    List({Tourn{11}});
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    record.Take();
    UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOW>({11});
    Pass();
    const FrameId d = FrameGetChild(gm, (int32_t)(GMVIEW_DLG_AUTO_TOURN + GMVIEW_DLG_CODE));
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, AtnMainProc));
    EXPECT_EQ(Sent(), "send 148 11 1 0") << "not registered: instance 1";
    const FrameId viewer = FrameGetChild(d, ATN_MAIN_CHILD_VIEWER);
    EXPECT_TRUE(FrameIsShown(viewer));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(viewer, ATN_VIEWER_CHILD_BACK)));
    FrameNotify(FrameGetChild(viewer, ATN_VIEWER_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_FALSE(FrameGetChild(gm, (int32_t)(GMVIEW_DLG_AUTO_TOURN + GMVIEW_DLG_CODE)));

    // Opened for an agent: the title is its name, or 63120 for one not known.
    for (uint32_t agent : {gmskfix::CONTROLLED, 999u}) {
        const UiMsgOpenWindow open = {agent, {0, 0}};
        UiMsgBroadcast<UI_MSG_OPEN_AUTO_TOURN>(&open);
        Pass();
        const FrameId opened = FrameGetChild(gm, (int32_t)(GMVIEW_DLG_AUTO_TOURN + GMVIEW_DLG_CODE));
        ASSERT_TRUE(opened);
        EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(opened)),
                  agent == 999 ? std::string("63120") : game::CodedTree(CharCliAgentGetName(agent)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(opened, ATN_MAIN_CHILD_LIST))) << "the list first";
    }
    FrameDestroy(gm);
}

}  // namespace autotourn_test
