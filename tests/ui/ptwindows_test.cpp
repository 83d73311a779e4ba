// The party windows on the real party and mission clients, fed by the
// server's messages through the codec: the window by map kind, the enter
// button's starts and the small-party question, invites and their
// throttle, kick and leave, the join section, the observer's team switch,
// the observed-parties HUD and the redirect bar; and the game view's
// children 88, 89 and 90 made by the program's own procedures.
#include "gmskfixture.h"

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "vx/agentview/agentview.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constmission.h"
#include "vx/main/mainstart.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptwindows.h"

#include <functional>
#include <string>
#include <vector>

namespace ptwindows_test {

using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t PLAYER = 5, PARTY = 7;

// The first map of the program's table that passes the test; 0 when none.
uint32_t FindMap(const std::function<bool(const MissionClientData&)>& test) {
    for (uint32_t map = 1; map < CONST_MAPS; ++map)
        if (const MissionClientData* m = ConstMissionGetClientData(map))
            if (test(*m))
                return map;
    return 0;
}

constexpr uint32_t ENTER_TYPES = 0x9BF3, NO_ENTER = 0x1000000, NO_FORMATION = 1u << 19, LOCAL = 0x100000;
bool HasEnter(const MissionClientData& m) {
    return m.mapType < 16 && (ENTER_TYPES >> m.mapType & 1) && !(m.flags & NO_ENTER);
}

class PtWindowTest : public gmskfix::PartySkillTest {
protected:
    void TearDown() override {
        if (window)
            FrameDestroy(window);
        ConstMissionTestSetRow(0, nullptr);
        PartySkillTest::TearDown();
    }
    // A map of the tests' own: map 1's row with the type, flags and sizes given.
    uint32_t OwnMap(uint32_t type, uint32_t flags, uint32_t sizeMin = 1, uint32_t sizeMax = 8) {
        ConstMissionTestSetRow(0, nullptr);
        row = *ConstMissionGetClientData(TEST_MAP);
        row.mapType = type;
        row.flags = flags;
        row.partySizeMin = sizeMin;
        row.partySizeMax = row.partySizeMax2 = sizeMax;
        ConstMissionTestSetRow(TEST_MAP, &row);
        return TEST_MAP;
    }
    static constexpr uint32_t TEST_MAP = 1;
    MissionClientData row = {};
    void Enter(uint32_t map, uint32_t kind, uint32_t observer = 0) {
        charLinks->mapKind = kind;
        Send(MsgBuilder(408).U32(PLAYER).U32(map).U32(kind).U32(1).U32(0).U32(observer));
        Pass();
    }
    // The own party: the player and further players, led by the player or not.
    void OwnParty(bool leader = true, std::initializer_list<uint32_t> others = {}) {
        Send(Words(465, {PARTY}));
        Send(Words(458, {PARTY, PLAYER, 1}));
        for (uint32_t p : others)
            Send(Words(458, {PARTY, p, 1}));
        Send(Words(466, {PARTY}));
        Send(Words(433, {PARTY, leader ? 1u : 0u}));
        Pass();
    }
    FrameId Window(uintptr_t param = 0) {
        window = Control(panel, PtFrameProc, 0x20, {100, 100}, {400, 500}, 89, param);
        Pass();
        return window;
    }
    FrameId Formation() const { return FrameGetChild(window, PT_FRAME_CHILD_FORMATION); }
    FrameId FormationChild(int32_t code) const { return FrameGetChild(Formation(), code); }
    FrameId InviteChild(int32_t code) const { return FrameGetChild(FormationChild(PT_FORMATION_CHILD_INVITE), code); }
    uint32_t RequestFlags() const {
        uint32_t flags = 99;
        FrameSendMsg(Formation(), PT_FORMATION_MSG_GET_REQUEST_FLAGS, nullptr, &flags);
        return flags;
    }
    std::string Sent() { return Join(record.Take("send "), " | "); }
    // A name as message 159 carries it: twenty UTF-16 units, two a word.
    static std::string Name(const wchar_t* name) {
        std::string out = "send 159";
        wchar_t     units[20] = {};
        for (unsigned i = 0; i < 20 && name[i]; ++i)
            units[i] = name[i];
        for (unsigned i = 0; i < 20; i += 2)
            out += " " + std::to_string((uint32_t)units[i] | (uint32_t)units[i + 1] << 16);
        return out;
    }
    static void SetClock(uint32_t ms) { ((TimeContext*)PropContextGetSlot(PROP_SLOT_TIME))->msCounter = ms; }
    static void Click(FrameId button) { FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    static bool Shown(FrameId f) { return f && FrameIsShown(f); }
    static std::string Tree(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    void TeamParty(uint32_t party, uint32_t token, uint32_t color, uint32_t emblem = ~0u) {
        Send(MsgBuilder(428).U32(party).U32(token).U32(emblem == ~0u ? 0 : 6).U32(color).U32(0).Text(L"Team", 20));
        if (emblem != ~0u) {
            MsgBuilder m(429);
            m.U32(party).U32(emblem);
            for (int i = 0; i < 6; ++i)
                m.U32(0);
            m.U32(0).U32(0).Text(L"Guild", 32).Text(L"GT", 6);
            Send(m);
        }
    }

    FrameId window = 0;
};

// ---- the window by map kind ----

// An outpost with formation controls gets the formation; one with flag bit
// 19 only the enter and search buttons at 150 x 50; a game map the
// read-only roster; an observer the team switch.
TEST_F(PtWindowTest, ContentByMapKind) {
    const uint32_t formation = FindMap([](const MissionClientData& m) { return HasEnter(m) && !(m.flags & NO_FORMATION); });
    const uint32_t small = FindMap([](const MissionClientData& m) { return HasEnter(m) && (m.flags & NO_FORMATION); });
    ASSERT_TRUE(formation);
    Enter(formation, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    ASSERT_TRUE(Formation());
    EXPECT_TRUE(FrameHasClass(window, UiCtlDlgProc));
    for (int32_t code : {PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_INVITE, PT_FORMATION_CHILD_KICK,
                         PT_FORMATION_CHILD_LEAVE, PT_FORMATION_CHILD_JOIN, PT_FORMATION_CHILD_DIVIDER})
        EXPECT_TRUE(FormationChild(code)) << code;
    EXPECT_FALSE(Shown(FormationChild(PT_FORMATION_CHILD_JOIN))) << "no invitation yet";
    EXPECT_TRUE(Shown(FormationChild(PT_FORMATION_CHILD_ENTER)));
    uint32_t placement = 0;
    FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 2u);
    FrameDestroy(window);

    if (small) {
        Enter(small, MISSION_MAP_OUTPOST);
        Window();
        ASSERT_TRUE(Formation());
        EXPECT_TRUE(FormationChild(PT_FORMATION_CHILD_ENTER));
        EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_INVITE));
        EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_KICK));
        int32_t w = 0, h = 0;
        FrameGetDefaultSize(window, &w, &h);
        EXPECT_EQ(w, 150);
        EXPECT_EQ(h, 50);
        FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(placement, 3u);
        FrameDestroy(window);
    }

    Enter(formation, MISSION_MAP_GAME);
    OwnParty();
    Window();
    const FrameId view = FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(CtlViewGetPage(view), PtRosterProc));
    EXPECT_FALSE(Formation());
    FrameDestroy(window);

    Enter(formation, MISSION_MAP_GAME, 1);
    Window();
    EXPECT_TRUE(FrameGetChild(window, PT_FRAME_CHILD_OBSERVE));
    FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 1u);
}

// The title counts players, heroes, henchmen and the extra count against
// the map's limit, and follows the membership messages of the own party.
TEST_F(PtWindowTest, TitleCountsEveryMember) {
    Enter(OwnMap(1, 0, 1, 8), MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(window)), "52068(n1=1,n2=8)");
    Send(Words(449, {PARTY, PLAYER, 50, 0, 0}));
    Send(Words(446, {PARTY, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Send(Words(473, {PARTY, 2}));
    Pass();
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(window)), "52068(n1=5,n2=8)");
}

// ---- the enter button ----

// Each label row, and each start row: the message sent (or the local path)
// and the request bits that keep the button disabled until an answer.
TEST_F(PtWindowTest, EnterLabelsAndStarts) {
    // The label table, each row on a map of the tests' own.
    const struct {
        uint32_t type, flags, label;
    } labels[] = {
        {15, LOCAL, 1214}, {9, 0, 36701}, {2, 1u << 18, 31436}, {2, 0, 31437}, {15, 0, 61768}, {4, 0, 61767},
    };
    for (const auto& l : labels) {
        Enter(OwnMap(l.type, l.flags), MISSION_MAP_OUTPOST);
        EXPECT_EQ(PtFormationEnterLabel(), l.label) << l.type << " " << l.flags;
    }
    ConstMissionTestSetRow(0, nullptr);

    const uint32_t plain = FindMap([](const MissionClientData& m) {
        return HasEnter(m) && !(m.flags & (LOCAL | NO_FORMATION | 0x100)) && m.mapType != 4 && m.mapType != 15;
    });
    ASSERT_TRUE(plain);
    Enter(plain, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    const FrameId enter = FormationChild(PT_FORMATION_CHILD_ENTER);
    ASSERT_TRUE(enter);
    record.Take();
    Click(enter);
    EXPECT_EQ(Sent(), "send 163 1");
    EXPECT_EQ(RequestFlags(), PT_REQUEST_IN_FLIGHT);
    EXPECT_FALSE(FrameIsEnabled(enter));
    // The party client's refusal clears the flag; a second press while the
    // request is pending is the party client's to refuse (result 2).
    Send(Words(481, {12}));
    Pass();
    EXPECT_EQ(RequestFlags(), 0u);
    EXPECT_TRUE(FrameIsEnabled(enter));
    // Queued: the press leaves the queue (161).
    Send(MsgBuilder(472).U32(1).U32(0).Text(L"", 122));
    Pass();
    Click(enter);
    EXPECT_EQ(Sent(), "send 161");
    // A mission chosen by the game view: 164 with the map; 877 and past is refused.
    const uintptr_t bad[2] = {877, 0};
    FrameSendMsg(window, PT_FRAME_MSG_START, bad, nullptr);
    EXPECT_EQ(Sent(), "");
}

// A queue map: join (150) or, once launched, cancel (151); a map with the
// local flag asks its server list (152) and holds the button until the
// game view releases it.
TEST_F(PtWindowTest, QueueAndLocalStarts) {
    Enter(OwnMap(4, 0), MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    record.Take();
    Click(FormationChild(PT_FORMATION_CHILD_ENTER));
    EXPECT_EQ(Sent(), "send 150");
    Send(Words(440, {}));
    Send(Words(439, {80}));
    Pass();
    Click(FormationChild(PT_FORMATION_CHILD_ENTER));
    EXPECT_EQ(Sent(), "send 151");
    FrameDestroy(window);
    Send(Words(441, {}));

    Enter(OwnMap(1, LOCAL), MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    record.Take();
    Click(FormationChild(PT_FORMATION_CHILD_ENTER));
    EXPECT_EQ(Sent(), "send 152");
    EXPECT_EQ(RequestFlags(), PT_REQUEST_HELD);
    EXPECT_FALSE(FrameIsEnabled(FormationChild(PT_FORMATION_CHILD_ENTER)));
    const uint32_t zero = 0;
    FrameSendMsg(window, PT_FRAME_MSG_HOLD, &zero, nullptr);
    EXPECT_EQ(RequestFlags(), 0u);
    EXPECT_TRUE(FrameIsEnabled(FormationChild(PT_FORMATION_CHILD_ENTER)));
}

// A party below the map's size is asked first (dialog 11 with the map's
// name, its limit and the size); yes enters with argument 1.  The mission
// status window's request goes the same way.
TEST_F(PtWindowTest, SmallPartyIsAskedFirst) {
    const uint32_t map = OwnMap(1, 0x100, 4, 6);
    const MissionClientData& m = row;
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    record.Take();
    Asked();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            Click(FormationChild(PT_FORMATION_CHILD_ENTER));
        } else {
            const UiMsgValue request = {map};
            UiMsgBroadcast<UI_MSG_MISSION_ENTER_REQUEST>(&request);
        }
        Pass();
        EXPECT_EQ(Sent(), "") << "nothing before the answer";
        const FrameId box = FormationChild(PT_FORMATION_CHILD_SIZE_DIALOG);
        ASSERT_TRUE(box);
        const std::string asked = Asked();
        EXPECT_NE(asked.find(std::to_string(PT_TEXT_SMALL_PARTY)), std::string::npos) << asked;
        EXPECT_NE(asked.find(std::to_string(m.partySizeMax)), std::string::npos) << asked;
        FrameNotify(box, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
        Pass();
        EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_SIZE_DIALOG));
        EXPECT_EQ(Sent(), "send 163 1");
        Send(Words(481, {12}));
        Pass();
    }
    // Flag bit 19 turns the question off.
    FrameDestroy(window);
    Enter(OwnMap(1, 0x100 | 0x80000, 4, 6), MISSION_MAP_OUTPOST);
    Window();
    record.Take();
    Click(FormationChild(PT_FORMATION_CHILD_ENTER));
    EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_SIZE_DIALOG));
    EXPECT_EQ(Sent(), "send 163 1");
}

// Party state: a pending mission goes to the battle entry of its map; with
// none, flag 1 asks the game view for the battle guide and flag 0 nothing.
TEST_F(PtWindowTest, StateChangeShowsTheBattleGuide) {
    const uint32_t map = FindMap([](const MissionClientData& m) { return HasEnter(m) && !(m.flags & NO_FORMATION); });
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    record.Take();
    Send(Words(440, {}));
    Pass();
    EXPECT_EQ(record.Take("ui PartyBattleGuideShow"), Strings{"ui PartyBattleGuideShow 1"});
    Send(Words(441, {}));
    Pass();
    EXPECT_EQ(record.Take("ui PartyBattleGuideShow"), Strings{});
}

// ---- invites ----

// The throttle: two clicks within 1 s send one request, also when the
// clock passes 0x80000000 between them; a new target allows the second;
// Enter in the field invites by name; losing the focus empties it.
TEST_F(PtWindowTest, InviteThrottleAndNames) {
    const uint32_t map = FindMap([](const MissionClientData& m) {
        return HasEnter(m) && !(m.flags & NO_FORMATION) && m.partySizeMax > 2 && m.partySizeMax2 > 2;
    });
    ASSERT_TRUE(map);
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    const FrameId name = InviteChild(PT_INVITE_CHILD_NAME);
    const FrameId button = InviteChild(PT_INVITE_CHILD_BUTTON);
    ASSERT_TRUE(Shown(name));
    ASSERT_TRUE(Shown(button));
    EXPECT_FALSE(FrameIsEnabled(button)) << "no name, no target";
    record.Take();
    const std::string once = Name(L"Ulla"), twice = once + " | " + once;
    const struct {
        uint32_t           start, second;
        bool               newTarget;
        const std::string& sent;
    } rows[] = {
        {0x7FFF0000, 0x7FFF0000 + 999, false, once},
        {0x7FFF0000, 0x7FFF0000 + 1000, false, twice},
        {0x7FFF0000u + 70000, 0x7FFF0000u + 70500, false, once},  // past 0x80000000
        {0xFFFFFF00, 0x00000100, false, once},                    // the clock wraps
        {0x7FFF0000, 0x7FFF0000 + 10, true, twice},
        {0, 10, false, once},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        // A fresh target each row restarts the throttle.
        UiMsgSelection sel = {};
        UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&sel);
        CtlEditSetText(name, L"Ulla");
        FrameNotify(name, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        SetClock(row.start);
        FrameNotify(button, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        if (row.newTarget)
            UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&sel);
        SetClock(row.second);
        FrameNotify(button, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(Sent(), row.sent);
    }
    // Enter invites by the typed name and leaves the field; losing the
    // focus empties it.
    SetClock(0x10000000);
    FrameSetFocus(name);
    CtlEditSetText(name, L"Brannoc");
    FrameNotify(name, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(Sent(), Name(L"Brannoc"));
    EXPECT_NE(CtlEditGetFocus(), name);
    FrameNotify(name, CTL_EDIT_NOTIFY_FOCUS_LOST, 0, 0);
    EXPECT_EQ(CtlEditGetLength(name), 0u);
    // Without party flag 7 the invite controls go.
    Send(Words(457, {0}));
    Pass();
    EXPECT_FALSE(Shown(name));
    EXPECT_FALSE(Shown(button));
    EXPECT_FALSE(Shown(FormationChild(PT_FORMATION_CHILD_ENTER)));
}

// Who may be invited: a player's agent (by the view's player) unless the
// player is in the own party or in a party the own party invited; a
// recruitable character unless it is already the own party's henchman.
// Views of the agent view through the program's own links.
TEST_F(PtWindowTest, InvitableAgentsAndInvitingTheTarget) {
    struct ProgramLinks {
        ProgramLinks() { MainLinksInstall(); }
        ~ProgramLinks() { MainLinksRemove(); }
    } program;
    constexpr uint32_t STRANGER = 9, INVITED = 11, INVITED_PARTY = 21;
    constexpr AgentId STRANGER_AGENT = 80, INVITED_AGENT = 81, RECRUIT = 90, HENCHMAN = 91, PLAIN = 92, NOBODY = 99;
    constexpr uint32_t RECRUITABLE = 0x10;
    const uint32_t map = FindMap([](const MissionClientData& m) {
        return HasEnter(m) && !(m.flags & NO_FORMATION) && m.partySizeMax > 3 && m.partySizeMax2 > 2;
    });
    ASSERT_TRUE(map);
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + PLAYER, PLAYER);
    for (const auto& [player, agent] : {std::pair{STRANGER, STRANGER_AGENT}, std::pair{INVITED, INVITED_AGENT}}) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 150 + agent, 100);
        m.createData = gmskfix::PLAYER + player;
        server->Create(m);
        Send(game::charmsg::PlayerCharacter(player, agent, 0, 0, 0, L"Orrin"));
        AvCreateChar(agent, gmskfix::PLAYER + player, player);
    }
    for (const auto& [agent, flags] : {std::pair{RECRUIT, RECRUITABLE}, std::pair{HENCHMAN, RECRUITABLE}, std::pair{PLAIN, 0u}}) {
        uint32_t block[CHAR_CLASS_INFO_WORDS] = {};
        block[CHAR_INFO_FLAGS] = flags;
        CharCliMonsterClassSet(agent, block, L"");
        AgentMsgCreate m = agt::Scripter::Standing(agent, 200 + agent, 200);
        m.createData = CHAR_CLASS_MONSTER_BASE + agent;
        server->Create(m);
    }
    Send(Words(446, {PARTY, HENCHMAN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Send(Words(465, {INVITED_PARTY}));
    Send(Words(458, {INVITED_PARTY, INVITED, 1}));
    Send(Words(466, {INVITED_PARTY}));
    Send(Words(451, {INVITED_PARTY}));  // the own party invited it
    Pass();
    const struct {
        AgentId     agent;
        bool        invitable;
        uint32_t    player;
        const char* what;
    } cases[] = {
        {gmskfix::CONTROLLED, false, PLAYER, "the player, in the own party"},
        {STRANGER_AGENT, true, STRANGER, "a player in no party of ours"},
        {INVITED_AGENT, false, INVITED, "a player of an invited party"},
        {RECRUIT, true, 0, "a recruitable character"},
        {HENCHMAN, false, 0, "the own party's henchman"},
        {PLAIN, false, 0, "a character that cannot be recruited"},
        {NOBODY, false, 0, "no agent"},
        {0, false, 0, "none"},
    };
    for (const auto& c : cases) {
        uint32_t player = 77;
        EXPECT_EQ(PtUtilCanInviteAgent(c.agent, &player), c.invitable) << c.what;
        EXPECT_EQ(player, c.player) << c.what;
    }

    // The window invites the selected target: a player by player id (158),
    // a character by agent (157); at most once a second for one target, a
    // new target starts afresh; a typed name wins over the target (159).
    Window();
    const FrameId name = InviteChild(PT_INVITE_CHILD_NAME);
    const FrameId button = InviteChild(PT_INVITE_CHILD_BUTTON);
    ASSERT_TRUE(Shown(button));
    const auto select = [](AgentId agent) {
        UiMsgSelection sel = {};
        sel.manual = agent;
        sel.manualChanged = 1;
        UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&sel);
    };
    const std::string stranger = "send 158 " + std::to_string(STRANGER);
    const struct {
        AgentId            target;
        uint32_t           start, second;
        bool               newTarget;
        std::string        sent;
    } rows[] = {
        {STRANGER_AGENT, 0x7FFF0000, 0x7FFF0000 + 999, false, stranger},
        {STRANGER_AGENT, 0x7FFF0000, 0x7FFF0000 + 1000, false, stranger + " | " + stranger},
        {STRANGER_AGENT, 0x7FFF0000u + 70000, 0x7FFF0000u + 70500, false, stranger},
        {STRANGER_AGENT, 0x7FFF0000, 0x7FFF0000 + 10, true, stranger + " | " + stranger},
        {RECRUIT, 0x7FFF0000, 0x7FFF0000 + 10, false, "send 157 " + std::to_string(RECRUIT)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        select(0);
        select(row.target);
        EXPECT_TRUE(FrameIsEnabled(button));
        record.Take();
        SetClock(row.start);
        FrameNotify(button, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        if (row.newTarget)
            select(row.target);
        SetClock(row.second);
        FrameNotify(button, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(Sent(), row.sent);
    }
    // A target the own party cannot invite leaves the button off.
    select(HENCHMAN);
    EXPECT_FALSE(FrameIsEnabled(button));
    select(STRANGER_AGENT);
    SetClock(0x10000000);
    FrameSetFocus(name);
    CtlEditSetText(name, L"Brannoc");
    FrameNotify(name, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(Sent(), Name(L"Brannoc"));
    select(0);
}

// ---- kick, leave and the join section ----

// Kick tips by selection, cancelling an outgoing invitation (155), and the
// leave rule: one player alone hides the button, a second member shows it;
// leaving always dismisses the heroes (29 {38}) and sends 160 only with two.
TEST_F(PtWindowTest, KickLeaveAndJoin) {
    const uint32_t map = FindMap([](const MissionClientData& m) { return HasEnter(m) && !(m.flags & NO_FORMATION); });
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    const FrameId kick = FormationChild(PT_FORMATION_CHILD_KICK);
    const FrameId leave = FormationChild(PT_FORMATION_CHILD_LEAVE);
    ASSERT_TRUE(kick);
    ASSERT_TRUE(leave);
    EXPECT_FALSE(Shown(leave)) << "alone";
    record.Take();
    FrameSendMsg(leave, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 29 38");

    const struct {
        PtRosterSelection selection;
        bool              flag7, enabled;
        uint32_t          tip;
    } rows[] = {
        {{MEMBER_TYPE_PLAYER, 1, PLAYER}, true, false, PT_TEXT_KICK},  // the table wins: 1209
        {{MEMBER_TYPE_PLAYER, 1, 9}, true, true, PT_TEXT_KICK},
        {{MEMBER_TYPE_PLAYER, 1, 9}, false, false, PT_TEXT_KICK_DENIED},
        {{MEMBER_TYPE_HENCHMAN, 1, 70}, false, false, PT_TEXT_KICK_DENIED},
        {{MEMBER_TYPE_HERO, 1, (PLAYER << 16) | 50}, false, true, PT_TEXT_KICK},
        {{MEMBER_TYPE_HERO, 1, (9u << 16) | 51}, true, false, PT_TEXT_KICK_HERO_DENIED},
        {{MEMBER_TYPE_INVITE_OUT, 1, 21}, true, true, PT_TEXT_CANCEL_INVITE},
        {{MEMBER_TYPE_NONE, 0, 0}, true, false, PT_TEXT_KICK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.selection.memberType) + ":" + std::to_string(row.selection.id));
        Send(Words(457, {row.flag7 ? 1u : 0u}));
        Pass();
        FrameSendMsg(kick, PT_BUTTON_MSG_SELECTION, &row.selection, nullptr);
        EXPECT_EQ(FrameIsEnabled(kick) != 0, row.enabled);
        uint32_t tip = 0;
        FrameSendMsg(kick, PT_BUTTON_MSG_GET_TIP, nullptr, &tip);
        EXPECT_EQ(tip, row.tip);
    }

    // An own hero the character client does not hold: logged, nothing sent.
    Send(Words(457, {1}));
    Pass();
    Log();
    record.Take();
    const PtRosterSelection stray = {MEMBER_TYPE_HERO, 1, (PLAYER << 16) | 77};
    FrameSendMsg(kick, PT_BUTTON_MSG_SELECTION, &stray, nullptr);
    FrameSendMsg(kick, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), "");
    EXPECT_NE(Log().find("hero agent 77 has no hero record"), std::string::npos);

    // An outgoing invitation, selected and kicked: 155.
    Send(Words(457, {1}));
    Send(Words(465, {21}));
    Send(Words(458, {21, 9, 1}));
    Send(Words(466, {21}));
    Send(Words(451, {21}));
    Pass();
    record.Take();
    const PtRosterSelection out = {MEMBER_TYPE_INVITE_OUT, 1, 21};
    FrameSendMsg(kick, PT_BUTTON_MSG_SELECTION, &out, nullptr);
    FrameSendMsg(kick, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 155 21");

    // A second player: leave shows, and sends 160 before dismissing the heroes.
    Send(Words(458, {PARTY, 9, 1}));
    Pass();
    EXPECT_TRUE(Shown(leave));
    record.Take();
    FrameSendMsg(leave, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 160 | send 29 38");

    // An incoming invitation shows the join section; accept sends 154 once.
    const FrameId join = FormationChild(PT_FORMATION_CHILD_JOIN);
    EXPECT_FALSE(Shown(join));
    Send(Words(465, {22}));
    Send(Words(458, {22, 11, 1}));
    Send(Words(466, {22}));
    Send(Words(452, {22}));
    Pass();
    EXPECT_TRUE(Shown(join));
    EXPECT_TRUE(Shown(FormationChild(PT_FORMATION_CHILD_DIVIDER)));
    const FrameId accept = FrameGetChild(join, PT_JOIN_CHILD_ACCEPT);
    ASSERT_TRUE(Shown(accept));
    EXPECT_TRUE(FrameIsEnabled(accept)) << "the first invitation is selected";
    record.Take();
    Click(accept);
    EXPECT_EQ(Sent(), "send 154 22");
    EXPECT_FALSE(FrameIsEnabled(accept));
}

// A refusal's text shows in dialog 10 (yes starts again with argument 0);
// an empty coded text shows nothing.
TEST_F(PtWindowTest, PartyTextDialog) {
    const uint32_t map = FindMap([](const MissionClientData& m) {
        return HasEnter(m) && !(m.flags & (NO_FORMATION | LOCAL | 0x100)) && m.mapType != 4 && m.mapType != 15;
    });
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    Window();
    const wchar_t empty[] = {0};
    const UiMsgPartyText none = {12, 3, empty};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&none);
    EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_TEXT_DIALOG));
    const UiMsgPartyText battle = {12, 8, TextEncode(812)};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&battle);
    EXPECT_FALSE(FormationChild(PT_FORMATION_CHILD_TEXT_DIALOG)) << "kind 8 is the battle's";
    const UiMsgPartyText text = {12, 3, TextEncode(812)};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&text);
    const FrameId box = FormationChild(PT_FORMATION_CHILD_TEXT_DIALOG);
    ASSERT_TRUE(box);
    record.Take();
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    EXPECT_EQ(Sent(), "send 163 0");
}

// ---- the observer ----

// Where N team buttons and the detach button go at width W: x, row.
TEST(PtObserveSwitchPlaceTest, ButtonsWrap) {
    const struct {
        unsigned    teams;
        float       width;
        const char* places;
        float       w, h;
    } rows[] = {
        {1, 200, "0,0 32,0", 56, 24},             // 24 + 8 before the detach button
        {3, 200, "0,0 25,0 50,0 82,0", 106, 24},
        {3, 80, "0,0 25,0 50,0 0,1", 74, 49},     // 82 > 80 - 24: the detach wraps
        {4, 60, "0,0 25,0 0,1 25,1 0,2", 49, 74},
        {2, 0, "0,0 0,1 0,2", 24, 74},
    };
    for (const auto& row : rows) {
        PtSwitchPlace places[8] = {};
        float         w = 0, h = 0;
        PtObserveSwitchPlace(row.teams, row.width, places, &w, &h);
        std::string got;
        for (unsigned i = 0; i <= row.teams; ++i)
            got += (i ? " " : "") + std::to_string((int)places[i].x) + "," + std::to_string((int)places[i].row);
        EXPECT_EQ(got, row.places) << row.teams << " at " << row.width;
        EXPECT_EQ(w, row.w) << row.teams << " at " << row.width;
        EXPECT_EQ(h, row.h) << row.teams << " at " << row.width;
    }
}

// Three teams: a button each (party id + 1), the first checked and shown;
// checking another shows its roster and tints and titles the window; the
// detach button asks for another window with the shown party.
TEST_F(PtWindowTest, ObserverSwitchesTeams) {
    const uint32_t map = FindMap([](const MissionClientData&) { return true; });
    Enter(map, MISSION_MAP_GAME, 1);
    TeamParty(30, 1, 2);
    TeamParty(31, 2, 0, 3);
    TeamParty(32, 3, 4, 5);
    Pass();
    Window();
    const FrameId observe = FrameGetChild(window, PT_FRAME_CHILD_OBSERVE);
    ASSERT_TRUE(observe);
    const FrameId sw = FrameGetChild(observe, PT_OBSERVE_CHILD_SWITCH);
    ASSERT_TRUE(sw);
    for (uint32_t party : {30u, 31u, 32u})
        EXPECT_TRUE(FrameGetChild(sw, (int32_t)party + 1)) << party;
    EXPECT_TRUE(FrameGetChild(sw, PT_SWITCH_CHILD_DETACH));
    EXPECT_EQ(FrameGetUserData(observe), 30u);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(sw, 31)));
    const FrameId firstView = FrameGetChild(observe, PT_OBSERVE_CHILD_VIEW);
    ASSERT_TRUE(firstView);
    FrameSendMsg(FrameGetChild(sw, 33), CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)1, nullptr);
    FrameNotify(FrameGetChild(sw, 33), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    Pass();
    EXPECT_EQ(FrameGetUserData(observe), 32u);
    EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(sw, 31)));
    notes.clear();
    FrameNotify(FrameGetChild(sw, PT_SWITCH_CHILD_DETACH), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "89:7:32");
    // A spawned window shows the party it was made for.
    const FrameId spawned = Control(panel, PtFrameProc, 0x20, {500, 100}, {300, 300}, 134, 31);
    Pass();
    EXPECT_EQ(FrameGetUserData(FrameGetChild(spawned, PT_FRAME_CHILD_OBSERVE)), 31u);
    FrameDestroy(spawned);
}

// ---- the observed-parties HUD ----

// The HUD shows ⌈w / 220⌉ rosters of the parties present; widening shows
// the others and keeps the first ones' frames; changes while the mouse is
// over the list are dropped; width 0 places nothing.
TEST_F(PtWindowTest, ObservedPartiesHud) {
    const uint32_t map = FindMap([](const MissionClientData&) { return true; });
    Enter(map, MISSION_MAP_GAME, 1);
    for (uint32_t i = 0; i < 4; ++i)
        TeamParty(40 + i, 1 + i, 1 + i);
    Pass();
    const FrameId hud = Control(panel, PtObservedPartiesHudProc, 0, {600, 500}, {400, 200}, 88);
    Pass();
    EXPECT_FALSE(FrameGetChild(hud, PT_HUD_CHILD_LIST));
    UiMsgBroadcast<UI_MSG_PARTY_FLAG8_SET>();
    const FrameId list = FrameGetChild(hud, PT_HUD_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_FALSE(FrameIsShown(list));
    const uint32_t tokens[] = {1, 2, 3, 4};
    const UiMsgTeamsRanked ranked = {4, tokens};
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&ranked);
    Pass();
    EXPECT_TRUE(FrameIsShown(list));
    const auto shown = [&] {
        std::string out;
        for (FrameId c = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, c))
            if (FrameIsShown(c))
                out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(c) - PT_HUD_ROSTER_CODE);
        return out;
    };
    EXPECT_EQ(shown(), "40 41") << "400 wide: two rosters";
    const FrameId first = FrameGetChild(list, PT_HUD_ROSTER_CODE + 40);
    // The upper-right quarter anchors the list at the top right.
    Vec2 pos = {}, size = {};
    FrameGetLayoutInfo(list, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x + size.x, 400.0f);
    EXPECT_EQ(pos.y + size.y, 200.0f);

    FrameSetRect(hud, {100, 500}, {900, 200});
    Pass();
    EXPECT_EQ(shown(), "40 41 42 43");
    EXPECT_EQ(FrameGetChild(list, PT_HUD_ROSTER_CODE + 40), first) << "kept, not made again";

    // Hovered: a change is dropped; after the mouse leaves, the next one counts.
    const Vec2 inside = FrameMapPoint(first, {2, 2}, 0);
    MoveTo(inside);
    Pass();
    const uint32_t two[] = {3, 1};
    const UiMsgTeamsRanked fewer = {2, two};
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&fewer);
    Pass();
    EXPECT_EQ(shown(), "40 41 42 43");
    MoveTo({2, 2});
    Pass();
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&fewer);
    Pass();
    EXPECT_EQ(shown(), "40 42") << "shown rosters keep their places";

    // Width 0: nothing divided by it.
    FrameSetRect(hud, {100, 500}, {0, 200});
    Pass();
    const UiMsgTeamsRanked none = {0, nullptr};
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&none);
    Pass();
    EXPECT_FALSE(FrameIsShown(list));
    FrameDestroy(hud);
}

// ---- the redirect bar ----

// Text 1224 and the button with party flag 7, 1225 without; the button
// sends 165 once the party may follow the redirect.
TEST_F(PtWindowTest, RedirectBar) {
    const uint32_t map = FindMap([](const MissionClientData&) { return true; });
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty(false);
    const FrameId bar = Control(panel, PtRedirectProc, 0, {100, 100}, {300, 60}, 90);
    Pass();
    const FrameId text = FrameGetChild(bar, PT_REDIRECT_CHILD_TEXT);
    const FrameId button = FrameGetChild(bar, PT_REDIRECT_CHILD_BUTTON);
    EXPECT_NE(Tree(text).find("1225"), std::string::npos) << Tree(text);
    EXPECT_FALSE(FrameIsShown(button));
    Send(Words(457, {1}));
    Send(Words(471, {}));
    Pass();
    EXPECT_NE(Tree(text).find("1224"), std::string::npos) << Tree(text);
    EXPECT_TRUE(FrameIsShown(button));
    Vec2 size = {};
    FrameGetLayoutInfo(button, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 120.0f) << "placed by the form PtRedirect";
    record.Take();
    Click(button);
    EXPECT_EQ(Sent(), "send 165");
    FrameDestroy(bar);
}

// ---- the program's game view ----

// The game view's children come from the program's own procedures: the
// party window (89), the observed-parties HUD (88) for observers, and the
// redirect bar (90) on the party's offer.
TEST_F(PtWindowTest, GameViewMakesThePartyWindows) {
    const uint32_t map = FindMap([](const MissionClientData& m) { return HasEnter(m) && !(m.flags & NO_FORMATION); });
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.missionGetDistrictNumber = [] { return (int32_t)-1; };
    TLinksSwap<GmViewLinks> swap(links);
    Enter(map, MISSION_MAP_OUTPOST);
    OwnParty();
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    GmViewPartyOpen(view);
    const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY);
    ASSERT_TRUE(party);
    EXPECT_TRUE(FrameHasClass(party, PtFrameProc));
    EXPECT_TRUE(FrameGetChild(party, PT_FRAME_CHILD_FORMATION));
    Send(Words(471, {}));
    Pass();
    const FrameId redirect = FrameGetChild(view, GMVIEW_CHILD_REDIRECT);
    ASSERT_TRUE(redirect);
    EXPECT_TRUE(FrameHasClass(redirect, PtRedirectProc));
    FrameDestroy(view);
    Pass();

    Enter(map, MISSION_MAP_GAME, 1);
    const FrameId observerView = uih::GameViewCreate();
    ASSERT_TRUE(observerView);
    Pass();
    const FrameId hud = FrameGetChild(observerView, 88);
    ASSERT_TRUE(hud);
    EXPECT_TRUE(FrameHasClass(hud, PtObservedPartiesHudProc));
    FrameDestroy(observerView);
    Pass();
}

}  // namespace ptwindows_test
