// The chat window on the window harness over the character, mission and
// guild clients fed by the server's messages: the lines it sends (client
// message 98 as the comm client hands it to the game connection), its
// commands, keys, tabs and preferences, the territory's marks, link inserts,
// and the game view's child 12 being this window.
#include "gmskfixture.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "vx/main/mainstart.h"
#include "vx/agentview/avapi.h"
#include "vx/chat/ctchatedit.h"
#include "vx/comm/commcli.h"
#include "vx/guild/cli/gucliapi.h"
#include "net/gamelib/gmname.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/game/gmchat.h"
#include "vx/ui/game/gmchatlog.h"
#include "vx/ui/game/gmchatstrip.h"

#include <string>
#include <vector>

namespace gmchat_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

constexpr uint32_t ENTER = 20, ESCAPE = 9, UP = 31, DOWN = 28, SHIFT = 4;
constexpr AgentId  OTHER = 30;

// Message 98 as the comm client puts it on the game connection.
struct Msg98 {
    uint32_t msgId;
    uint32_t target;
    wchar_t  text[COMM_SEND_CHARS + 1];
};

// The keystroke check: one flag a typed character, set where the territory's
// rules replace it, from a cut on; none at all when nothing was replaced.
TEST(GmChatMarkTest, MarksExactlyTheRefusedCharacters) {
    const struct {
        std::wstring          text;
        unsigned              unrestricted;
        unsigned              flags;
        std::vector<uint32_t> marks;
    } rows[] = {
        {L"ab\uAC00c", 0, GM_CHAT_FAIL_TERRITORY, {0, 0, 1, 0}},
        {L"ab\uAC00c", 1, 0, {}},
        {L"a\uE000", 1, GM_CHAT_FAIL_CONTROL, {0, 1}},
        {L"plain words", 0, 0, {}},
        {std::wstring(121, L'x') + L"yz", 0, GM_CHAT_FAIL_CUT, {}},
    };
    for (const auto& row : rows) {
        uint32_t       marks[GMCHAT_LINE_CHARS] = {};
        unsigned       flags = 0;
        const unsigned count = GmChatMarkRefused(row.text.c_str(), 2, row.unrestricted, marks, &flags);
        EXPECT_EQ(flags, row.flags) << game::Narrow(row.text.c_str());
        std::vector<uint32_t> expected = row.marks;
        if (row.flags == GM_CHAT_FAIL_CUT) {
            expected.assign(GMCHAT_LINE_CHARS, 0);
            expected.back() = 1;
        }
        EXPECT_EQ(std::vector<uint32_t>(marks, marks + count), expected) << game::Narrow(row.text.c_str());
    }
}

class ChatTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        MainLinksInstall();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        GuildCliMsgRegister();
        s_sent = &sent;
        comm.gameSend = [](uint32_t bytes, const void* msg) {
            Msg98 m = {};
            if (bytes != sizeof(m))
                return;
            memcpy(&m, msg, sizeof(m));
            m.text[COMM_SEND_CHARS] = 0;
            s_sent->push_back(std::to_string(m.msgId) + " " + game::Narrow(m.text) +
                              (m.target ? " @" + std::to_string(m.target) : ""));
        };
        comm.loginSend = [](uint32_t, const void*) {};
        previousComm = LinksSet<CommCliLinks>(&comm);
        ChatEditStartup();
        GcSetTerritory(2);
        plainMap = MapWhere([](const MissionClientData& d) {
            return d.mapType != 4 && d.mapType != 6 && !(d.flags & MISSION_FLAG_NO_LIMITED_SKILLS);
        });
        hallMap = MapWhere([](const MissionClientData& d) { return d.mapType == 4; });
        ASSERT_TRUE(plainMap && hallMap);
        EnterMap(plainMap, MISSION_MAP_GAME);
        // The player in a guild, so its pages are there; another player to select.
        Send(game::guildmsg::ShortRecord(3, 3, L"Ashen Oath", 19, 1, 0));
        Send(MsgBuilder(279).U32(3).U32(3).U32(0).U32(0).U32(0).U32(5));
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5);
        AgentMsgCreate other = agt::Scripter::Standing(OTHER, 150, 100);
        other.createData = gmskfix::PLAYER + 7;
        server->Create(other);
        AvCreateChar(OTHER, gmskfix::PLAYER + 7);
        parent = Control(Parent(), FrameDefProc, 0, {8, 48}, {420, 200}, 12);
        record.Take();
    }
    void TearDown() override {
        if (FrameIsValid(chat))
            FrameDestroy(chat);
        FrameDestroy(parent);
        Pass();
        ChatEditShutdown();
        LinksSet<CommCliLinks>(previousComm);
        GuildCliMsgUnregister();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        MainLinksRemove();
        s_sent = nullptr;
        SkillTest::TearDown();
    }
    void EnterMap(uint32_t map, uint32_t kind, uint32_t observer = 0) {
        Send(MsgBuilder(408).U32(5).U32(map).U32(kind).U32(1).U32(0).U32(observer));
    }
    template <class Test> static uint32_t MapWhere(Test test) {
        for (uint32_t map = 1; map < CONST_MAPS; ++map)
            if (const MissionClientData* d = ConstMissionGetClientData(map); d && test(*d))
                return map;
        return 0;
    }
    void Open() {
        chat = FrameCreate(parent, 0, 12, GmChatFrameProc, 0, L"Chat");
        FrameSetRect(chat, {0, 0}, {420, 200});
        Pass();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(chat, code); }
    FrameId Message() const { return Child(GMCHAT_CHILD_MESSAGE); }
    FrameId Name() const { return Child(GMCHAT_CHILD_NAME); }
    FrameId Tabs() const { return Child(GMCHAT_CHILD_TABS); }
    static std::string Text(FrameId edit) {
        wchar_t text[200] = {};
        CtlEditGetText(edit, 200, text);
        return game::Narrow(text);
    }
    uint32_t State() const {
        uint32_t logOnly = 0;
        FrameSendMsg(chat, GMCHAT_MSG_IS_LOG_ONLY, nullptr, &logOnly);
        return logOnly ? GMCHAT_STATE_LOG : FrameIsShown(Child(GMCHAT_CHILD_FILTERS)) ? GMCHAT_STATE_OPEN
                                                                                  : GMCHAT_STATE_INPUT;
    }
    int32_t Tab() const { return CtlPageGetCurrent(Tabs()); }
    // The player picks a tab on the strip.
    void Pick(uint32_t tab) {
        FrameNotify(Tabs(), CTL_PAGE_NOTIFY_CHOSEN, tab, 0);
        Pass();
    }
    // Typed into the message edit (the input state opened from the log
    // state, the edit focused) and sent with Enter.
    void Say(const std::wstring& text) {
        FrameSendMsg(chat, GMCHAT_MSG_OPEN_INPUT, nullptr, nullptr);
        FrameSetFocus(Message());
        CtlEditSetText(Message(), text.c_str());
        Pass();
        Key(ENTER);
        Pass();
    }
    // The edit emptied, then the text typed into it key by key.
    static void Retype(FrameId edit, const std::wstring& text) {
        FrameSetFocus(edit);
        CtlEditSetText(edit, L"");
        for (wchar_t c : text) {
            FrameKeyDown(60, 0, 0);
            FrameKeyChar(c, 0, 0);
            FrameKeyUp(60, 0, 0);
        }
        Pass();
    }
    Strings Sent() {
        Strings out;
        out.swap(sent);
        return out;
    }

    static inline Strings* s_sent = nullptr;
    Strings                sent;
    CommCliLinks           comm = {};
    const CommCliLinks*    previousComm = nullptr;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
    FrameId                parent = 0, chat = 0;
    uint32_t               plainMap = 0, hallMap = 0;
};

// The line of each tab: its designator, the whisper name and a comma, or the
// text as typed when it starts a line itself; blanks alone send nothing.
TEST_F(ChatTest, EachTabBuildsItsLine) {
    Open();
    const struct {
        uint32_t     tab;
        const char*  name;
        std::wstring text;
        std::string  sent;
    } rows[] = {
        {0, "", L"hello", "98 !hello"},
        {2, "", L"hello", "98 @hello"},
        {3, "", L"hello", "98 #hello"},
        {4, "", L"hello", "98 $hello"},
        {1, "", L"hello", "98 %hello"},
        {5, "Bob", L"hi", "98 \"Bob,hi"},
        {5, "", L"hi", "98 \",hi"},
        {0, "", L"@x", "98 @x"},
        {4, "", L"!all of you", "98 !all of you"},
        {0, "", L"   ", ""},
        {3, "", L" \t ", ""},
        {0, "", L"", ""},
    };
    for (const auto& row : rows) {
        Pick(row.tab);
        ASSERT_EQ(Tab(), (int32_t)row.tab);
        CtlEditSetText(Name(), std::wstring(row.name, row.name + strlen(row.name)).c_str());
        Say(row.text);
        EXPECT_EQ(Sent(), row.sent.empty() ? Strings{} : Strings{row.sent}) << row.tab << " " << row.name;
    }
}

// A command word ignores the case of A to Z; help in any of its words opens
// the guide and sends nothing; what a player may not do, or a condition not
// met, goes to the server as a plain line; "/hello" carries the target only
// while an agent is selected by hand.
TEST_F(ChatTest, CommandsRunHereOrGoOutAsLines) {
    Open();
    for (const wchar_t* help : {L"/HeLp", L"/aide", L"/hilfe", L"/\uB3C4\uC6C0", L"/\u30D8\u30EB\u30D7"}) {
        Say(help);
        EXPECT_EQ(record.Take("ui HelpGuideOpen").size(), 1u) << game::Narrow(help);
    }
    EXPECT_EQ(Sent(), Strings{});
    Say(L"/.examine");
    EXPECT_EQ(Sent(), Strings{"98 /.examine"}) << "not a game master";
    Say(L"/report");
    EXPECT_EQ(Sent(), Strings{"98 /report"}) << "no whisper name";
    Say(L"/wiki a b");
    Say(L"/wiki \u00E4");
    const Strings urls = record.Take("ui OpenUrl");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_NE(urls[0].find("?search=a+b"), std::string::npos) << urls[0];
    EXPECT_NE(urls[1].find("?search=%C3%A4"), std::string::npos) << urls[1];
    EXPECT_EQ(Sent(), Strings{});

    Say(L"/hello");
    EXPECT_EQ(Sent(), Strings{"98 /hello"});
    AvSelectSetManual(OTHER);
    AvUpdate(0.1f);
    ASSERT_EQ(AvSelectGetManual(), OTHER);
    Say(L"/hello");
    EXPECT_EQ(Sent(), Strings{"98 /hello @30"});
    Say(L"hello");
    EXPECT_EQ(Sent(), Strings{"98 !hello"}) << "a plain line names no target";

    // A game master examines the hand-selected agent; with an argument the
    // command goes out.
    Send(game::charmsg::Words(365, {4}));
    ASSERT_TRUE(MissionCliIsGameMaster());
    Say(L"/.EXAMINE");
    EXPECT_EQ(record.Take("ui ExamineTarget").size(), 1u);
    Say(L"/.examine 3");
    EXPECT_EQ(Sent(), Strings{"98 /.examine 3 @30"});
    Say(L"/.toggleexamine");
    EXPECT_EQ(record.Take("ui ExamineToggle").size(), 1u);

    // Report names the whisper partner.
    Pick(GMCHAT_TAB_WHISPER);
    CtlEditSetText(Name(), L"Orla");
    Say(L"/report");
    EXPECT_EQ(record.Take("ui Vote"), Strings{"ui Vote 0 text"});
    EXPECT_EQ(Sent(), Strings{});
}

// Shift and a tab's key on an empty line picks the tab and the character the
// key goes on to make never reaches the line; key action 192 opens the input
// state with "/"; the arrows walk the sent lines; Escape from the input state
// returns to the log.
TEST_F(ChatTest, KeysPickTabsRecallLinesAndClose) {
    Open();
    ASSERT_EQ(State(), GMCHAT_STATE_LOG);
    Key(192);
    Pass();
    EXPECT_EQ(State(), GMCHAT_STATE_INPUT);
    EXPECT_EQ(Text(Message()), "/");
    EXPECT_TRUE(FrameHasFocus(Message()));

    Pick(3);
    CtlEditSetText(Message(), L"");
    FrameKeyDown(49, 0, SHIFT);
    FrameKeyChar(L'!', 0, 0);
    FrameKeyUp(49, 0, SHIFT);
    Pass();
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(Text(Message()), "");
    FrameKeyDown(60, 0, 0);
    FrameKeyChar(L'a', 0, 0);
    FrameKeyUp(60, 0, 0);
    Pass();
    EXPECT_EQ(Text(Message()), "a") << "later characters reach the line again";
    FrameKeyDown(50, 0, SHIFT);
    Pass();
    EXPECT_EQ(Tab(), 0) << "not on a line that holds text";

    Say(L"first");
    Key(192);
    Say(L"second");
    Key(192);
    CtlEditSetText(Message(), L"");
    Key(UP);
    EXPECT_EQ(Text(Message()), "second");
    Key(UP);
    EXPECT_EQ(Text(Message()), "first");
    Key(DOWN);
    EXPECT_EQ(Text(Message()), "second");
    Sent();

    Key(ESCAPE);
    Pass();
    EXPECT_EQ(State(), GMCHAT_STATE_LOG);
    EXPECT_EQ(Text(Message()), "");
    EXPECT_FALSE(FrameHasFocus(Message()));
    FrameSendMsg(chat, GMCHAT_MSG_OPEN, nullptr, nullptr);
    Say(L"kept open");
    EXPECT_EQ(State(), GMCHAT_STATE_OPEN) << "a sent line leaves the open window open";
}

// Leaving the guild disables the guild's pages and moves off them, and a
// window made without a guild opens without them; the state and tab are kept
// in values 1 and 2, and a new window comes back with them, the unsent text
// and its focus.
TEST_F(ChatTest, GuildTabsPreferencesAndTheUnsentLine) {
    PrefSetValue(1, GMCHAT_STATE_OPEN);
    PrefSetValue(2, 2);
    Open();
    EXPECT_EQ(Tab(), 2);
    Send(MsgBuilder(280));
    Pass();
    EXPECT_FALSE(CtlPageIsPageEnabled(Tabs(), 1));
    EXPECT_FALSE(CtlPageIsPageEnabled(Tabs(), 2));
    EXPECT_TRUE(CtlPageIsPageEnabled(Tabs(), 3));
    EXPECT_EQ(Tab(), 0) << "off the guild's page to the lowest enabled one";
    EXPECT_EQ(State(), GMCHAT_STATE_OPEN);
    FrameDestroy(chat);
    PrefSetValue(2, 2);
    Open();
    EXPECT_FALSE(CtlPageIsPageEnabled(Tabs(), 2)) << "made without a guild";
    EXPECT_EQ(Tab(), 0) << "a stored guild tab opens on the lowest enabled one";

    Pick(4);
    EXPECT_EQ(PrefGetValue(2), 4u);
    FrameNotify(Child(GMCHAT_CHILD_STATE_BUTTON), 6, 0, 0);
    Pass();
    EXPECT_EQ(State(), GMCHAT_STATE_LOG);
    EXPECT_EQ(PrefGetValue(1), (uint32_t)GMCHAT_STATE_LOG);
    FrameNotify(Child(GMCHAT_CHILD_STATE_BUTTON), 6, 0, 0);
    Pass();
    FrameSetFocus(Message());
    CtlEditSetText(Message(), L"half a thou");
    FrameDestroy(chat);
    Pass();

    Open();
    EXPECT_EQ(State(), GMCHAT_STATE_OPEN);
    EXPECT_EQ(Tab(), 4);
    EXPECT_EQ(Text(Message()), "half a thou");
    EXPECT_TRUE(FrameHasFocus(Message()));
}

// Territory 2 refuses Hangul in the all channel: the character is marked,
// the tip reads 714 (715 for a character of no class) and Enter sends
// nothing; a fixed text takes the tip away.  The line holds 121 characters,
// in the whisper tab 120 less the name; a link joins the line while it fits,
// else the player reads 63457 and the line stays.
TEST_F(ChatTest, RefusedCharactersLengthsAndLinks) {
    Open();
    FrameSendMsg(chat, GMCHAT_MSG_OPEN_INPUT, nullptr, nullptr);
    Pass();
    const auto tipText = [&]() -> std::string {
        const FrameId t = FrameGetChild(Message(), GMCHAT_EDIT_CHILD_TIP);
        if (!t)
            return "none";
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(t, &coded);
        return game::CodedTree(coded.Ptr());
    };
    FrameSetFocus(Message());
    Retype(Message(), L"ab\uAC00c");
    EXPECT_EQ(tipText(), "714");
    Key(ENTER);
    Pass();
    EXPECT_EQ(Sent(), Strings{});
    EXPECT_EQ(CtlEditGetLength(Message()), 4u) << "the line stays";
    Retype(Message(), L"a\uE000");
    EXPECT_EQ(tipText(), "715");
    Retype(Message(), L"abc");
    EXPECT_EQ(tipText(), "none");
    Key(ENTER);
    EXPECT_EQ(Sent(), Strings{"98 !abc"});
    // A guild hall takes any script; so does a channel of no territory rule.
    EnterMap(hallMap, MISSION_MAP_OUTPOST);
    Key(192);
    Retype(Message(), L"ab\uAC00c");
    EXPECT_EQ(tipText(), "none");
    EnterMap(plainMap, MISSION_MAP_GAME);
    Pick(2);
    Retype(Message(), L"ab\uAC00c");
    EXPECT_EQ(tipText(), "none");
    Pick(0);
    EXPECT_EQ(tipText(), "714") << "the tab's change validates again";

    const std::wstring full(121, L'x');
    Key(192);
    Retype(Message(), (full + L"yz"));
    EXPECT_EQ(CtlEditGetLength(Message()), 121u);
    Pick(GMCHAT_TAB_WHISPER);
    Retype(Name(), L"Orla");
    Retype(Message(), full);
    EXPECT_EQ(CtlEditGetLength(Message()), 116u);

    // Links: 116 with the name's 4 is the whisper line's whole room.
    CtlEditSetText(Message(), std::wstring(110, L'x').c_str());
    UiMsgChatText link = {L"[ab;c]"};
    UiMsgBroadcast<UI_MSG_CHAT_INSERT_LINK>(&link);
    EXPECT_EQ(CtlEditGetLength(Message()), 116u);
    record.Take();
    UiMsgBroadcast<UI_MSG_CHAT_INSERT_LINK>(&link);
    EXPECT_EQ(CtlEditGetLength(Message()), 116u) << "no room left";
    EXPECT_EQ(record.Take("comm print"), Strings{"comm print 7 63457"});
}

// The game view's child 12 is this window, starting with the log alone.
TEST_F(ChatTest, TheGameViewsChatIsTheWindow) {
    const GmViewLinks       links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const FrameId child = FrameGetChild(view, 12);
    ASSERT_TRUE(child);
    EXPECT_TRUE(FrameHasClass(child, GmChatFrameProc));
    uint32_t logOnly = 0;
    FrameSendMsg(child, GMCHAT_MSG_IS_LOG_ONLY, nullptr, &logOnly);
    EXPECT_EQ(logOnly, 1u);
    EXPECT_TRUE(FrameGetChild(child, GMCHAT_CHILD_LOG));
    FrameDestroy(view);
    Pass();
}

}  // namespace gmchat_test
