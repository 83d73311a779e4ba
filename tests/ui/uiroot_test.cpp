// The Root frame: the per-frame pump, the global keys, the notices and the
// chat lines it routes, the web pages, exit and Options commands.
#include "uiharness.h"

#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/controls/ctlbtn.h"
#include "engine/gr/grdevice.h"
#include "vx/const/consttime.h"
#include "vx/mission/msclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiroot.h"
#include "vx/ui/uirootcmd.h"
#include "vx/ui/options/uioptwnd.h"
#include "engine/controls/ctlpage.h"

#include <math.h>

namespace {

class UiRootTest : public uih::UiRootWindowTest {
protected:
    // Frames of rendered time, one second each.
    void Seconds(unsigned seconds) {
        for (unsigned i = 0; i < seconds; ++i)
            Pass(1000);
    }
    FrameId Child(int32_t code) { return FrameGetChild(root, code); }
    // A button of a message dialog under the root, clicked.
    void Click(int32_t dialogCode, int32_t buttonCode) {
        const FrameId button = FrameGetChild(Child(dialogCode), buttonCode);
        ASSERT_TRUE(button) << dialogCode << "/" << buttonCode;
        FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
    void SetState(uint32_t state) { responder->state = state; }
};

// One frame's pump, the texts told the frame's smoothed time in ms.
std::vector<std::string> OnePump() {
    float smoothed, raw;
    FrameGetPassTimes(&smoothed, &raw);
    return {"pump downloads", "pump texts " + std::to_string(lroundf(smoothed * 1000)), "pump recycle",
            "pump queue 16", "pump sound"};
}

// ---- the pump and the one root --------------------------------------------

// The root pumps each frame in its order until the game view announces
// itself (either message), and again after a log-out.
TEST_F(UiRootTest, ThePumpRunsUntilTheGameViewAndAgainAfterALogOut) {
    for (uint32_t worldUp : {UI_MSG_AGENT_INIT_REPORTING, UI_MSG_MARKER_FOLLOWED}) {
        Pass(16);
        EXPECT_EQ(Take("pump"), OnePump());
        const UiMsgMarkerFollowed marker = {};
        FrameMsgBroadcast(worldUp, worldUp == UI_MSG_MARKER_FOLLOWED ? &marker : nullptr, nullptr);
        EXPECT_EQ(TakeJoined("whispers"), "whispers enable");
        Pass(16);
        Pass(16);
        EXPECT_EQ(Take("pump"), std::vector<std::string>()) << std::hex << worldUp;
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({0, 0});
        EXPECT_EQ(TakeJoined(""), "ui LogoutState 0 0 | whispers hold | mission cancel");
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, 1});  // subscribing twice pumps once
        Pass(16);
        EXPECT_EQ(Take("pump"), OnePump());
    }
}

// One root at a time: a second is refused with a log line and does nothing;
// once both are gone a new root works again.
TEST_F(UiRootTest, ASecondRootIsRefusedAndChangesNothing) {
    LogQueueReader* log = LogQueueOpen(0);
    const FrameId second = FrameCreate(0, 0, 1, UiRootProc, 0, L"Root2");
    bool logged = false;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(log, &severity))
        logged = logged || std::wstring(text).find(L"second root frame was refused") != std::wstring::npos;
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    EXPECT_EQ(FrameGetChild(second, 3), 0u);  // no caption buttons
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());

    FrameDestroy(second);
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());
    FrameDestroy(root);
    EXPECT_EQ(Take("chat"), std::vector<std::string>{"chat shutdown"});
    Pass(16);
    EXPECT_EQ(Take("pump"), std::vector<std::string>());
    root = FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());
}

// Creation names the application; a moved window keeps its place in the
// preferences (full screen does not), and the handler goes with the root.
TEST_F(UiRootTest, AMovedWindowKeepsItsPlaceWhileTheRootLives) {
    EXPECT_STREQ(ExeGetAppName(), "Vexholm");
    ASSERT_EQ(links->handlers.count(EVENT_WINDOW_MOVE), 1u);
    const EventHandler moved = links->handlers[EVENT_WINDOW_MOVE];
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 120);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 80);
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    moved(nullptr, nullptr);
    EXPECT_NE(PrefGetValue(PREF_VALUE_WINDOW_POS_X), 120u);
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    moved(nullptr, nullptr);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_WINDOW_POS_X), 120u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_WINDOW_POS_Y), 80u);
    record.Take();
    FrameDestroy(root);
    EXPECT_EQ(TakeJoined("event"), "event unregister 34");
    EXPECT_EQ(links->handlers.count(EVENT_WINDOW_MOVE), 0u);
}

// ---- keys -----------------------------------------------------------------

// The interface key hides and shows the interface and the agents with its
// exact modifiers only; the screenshot key takes one shot after the next
// drawn frame, however often it was pressed; the graphs key switches the
// device's debug mode and makes the graphs the account may see.
TEST_F(UiRootTest, GlobalKeysActOnTheirModifiers) {
    Key(72, 2);
    EXPECT_EQ(Take("agents"), std::vector<std::string>());
    Key(72, 6);
    EXPECT_EQ(Take("agents"), std::vector<std::string>{"agents hide"});
    EXPECT_FALSE(FrameIsInterfaceShown());
    Key(72, 6);
    EXPECT_EQ(Take("agents"), std::vector<std::string>{"agents show"});
    EXPECT_TRUE(FrameIsInterfaceShown());

    Key(174, 0);
    Key(174, 4);
    EXPECT_EQ(TakeJoined("screenshot"), "screenshot begin | screenshot begin bare");
    Pass(16);
    Pass(16);
    EXPECT_EQ(TakeJoined("screenshot"), "screenshot take");

    links->gameMaster = true;
    Key(41, 0);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 0u);
    Key(41, 4);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 1u);
    EXPECT_EQ(TakeJoined("event timer"), "event timer 0");
    ASSERT_TRUE(links->timer);
    links->timer(nullptr, nullptr);  // a sample of each graph made; the timer again in a second
    EXPECT_EQ(TakeJoined("event timer"), "event timer 1");
    Pass(16);  // the samples reach the device with the frame
    EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
    Key(41, 4);
    Key(41, 4);  // the graphs are made once
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 1u);
    EXPECT_EQ(TakeJoined("event timer"), "");
    FrameDestroy(root);
    EXPECT_EQ(TakeJoined("event timer"), "event timer removed");
}

// ---- caption buttons, layout and font scale -------------------------------

// The caption buttons show in full screen and in a borderless window only;
// restore in a borderless window turns the border on and stays windowed;
// exit stops the client and minimise minimises.  The mode goes to the
// preferences at each layout.
TEST_F(UiRootTest, CaptionButtonsByMode) {
    const FrameId buttons[] = {Child(3), Child(4), Child(5)};
    auto shown = [&] {
        Pass(16);
        return FrameIsShown(buttons[0]) && FrameIsShown(buttons[1]) && FrameIsShown(buttons[2]);
    };
    auto hidden = [&] {
        Pass(16);
        return !FrameIsShown(buttons[0]) && !FrameIsShown(buttons[1]) && !FrameIsShown(buttons[2]);
    };
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 1);
    FrameLayoutResetAll();
    EXPECT_TRUE(shown());
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 1u);
    FrameNotify(buttons[1], CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 0u);
    FrameLayoutResetAll();
    EXPECT_TRUE(hidden());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 0u);

    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    FrameLayoutResetAll();
    EXPECT_TRUE(shown());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    FrameNotify(buttons[1], CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);

    record.Take();
    FrameNotify(buttons[2], CTL_BTN_NOTIFY_CLICKED, 0, 0);
    FrameNotify(buttons[0], CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeJoined(""), "minimize | stop");
}

// 800 x 600 or less in either direction takes font scale -1 whatever the
// setting; a larger screen takes the setting.
TEST_F(UiRootTest, ASmallScreenTakesTheSmallestFontScale) {
    struct Case {
        uint32_t mode, width, height;
        int32_t  scale;
    };
    const Case cases[] = {{GR_MODE_FULLSCREEN, 800, 600, -1}, {GR_MODE_FULLSCREEN, 1024, 600, -1},
                          {GR_MODE_FULLSCREEN, 1280, 1024, 1}, {GR_MODE_WINDOWED, 640, 900, -1},
                          {GR_MODE_WINDOWED, 1024, 768, 1}};
    PrefSetEnum(PREF_ENUM_UI_SCALE, 1);
    for (const Case& c : cases) {
        GrDeviceSetMode(nullptr, c.mode);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_CX, c.width);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_CY, c.height);
        FrameBroadcastSystem(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
        EXPECT_EQ(FrameGetFontScale(), c.scale) << c.mode << " " << c.width << "x" << c.height;
    }
}

// ---- play sessions, notices and chat lines ----------------------------------

// Entering play starts the chat log and the play-time check every 300 s; the
// notice goes out at most once an hour, the long one after 120 minutes of
// play; leaving play stops the check.
TEST_F(UiRootTest, ThePlayTimeNoticeComesAtMostOnceAnHour) {
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({1, 0});
    EXPECT_EQ(TakeJoined(""), "ui GameExit 1 0 | comm free history | chat startup");
    auto notices = [&](unsigned minutes) {
        TimeAdvance(minutes * 60000u);
        std::vector<std::string> seen;
        for (int i = 0; i < 330; ++i) {  // a little more than one check
            Pass(1000);
            for (const std::string& line : Take("comm"))
                seen.push_back(line);
        }
        return Join(seen, " | ");
    };
    EXPECT_EQ(notices(59), "");
    EXPECT_EQ(notices(1), "comm print 2 31476(c1=" + game::CodedTree(ConstTimeFormatElapsedSecs(3600)) + ")");
    EXPECT_EQ(notices(59), "");
    EXPECT_EQ(notices(62), "comm print 2 31477(c1=" + game::CodedTree(ConstTimeFormatElapsedSecs(181 * 60)) + ")");

    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
    EXPECT_EQ(TakeJoined(""), "ui GameExit 0 0 | comm free history");
    EXPECT_EQ(notices(120), "");
}

// Chat lines reach the chat log only during play, each as its coded line:
// the speaker's name and tag as plain text, never markup.
TEST_F(UiRootTest, ChatLinesGoToTheChatLogAsCodedLines) {
    const std::wstring text = TextEncode(5000);
    const std::wstring sender = TextEncode(5001);
    const UiMsgChatLine plain = {3, text.c_str()};
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&plain);
    EXPECT_EQ(Take("chat log"), std::vector<std::string>());

    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 1});
    record.Take();
    const UiMsgChatLineAgent agent = {4, text.c_str(), sender.c_str(), 7, 0};
    const UiMsgChatLineNamed tagged = {5, text.c_str(), L"Ayla<b>", L"VX]"};
    const UiMsgChatLineNamed untagged = {6, text.c_str(), L"Ayla", L""};
    const UiMsgChatLinePlayer player = {11, text.c_str(), 12345};
    const UiMsgChatLine noText = {3, nullptr};
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&plain);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&agent);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_NAMED>(&tagged);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_NAMED>(&untagged);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&player);
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&noText);
    const std::vector<std::string> expected = {
        "chat log 3 5000",
        "chat log 4 1643(c1=5001,c2=5000)",
        "chat log 5 1643(c1=2067(s1='Ayla\\<b\\>',s2='VX\\]'),c2=5000)",
        "chat log 6 1643(s1='Ayla',c2=5000)",
        "chat log 11 1643(c1=,c2=5000)",
    };
    EXPECT_EQ(Take("chat log"), expected);

    // An observer of a match sees the match channel's lines in its own frame.
    IMissionCli::Ctx()->playerFlags |= PLAYER_FLAG_OBSERVER;
    const UiMsgChatLinePlayer team = {4, text.c_str(), 12345};
    UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&player);
    UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&team);
    IMissionCli::Ctx()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(Take("chat log"), (std::vector<std::string>{"chat log 11 1644(c1=,c2=5000)", "chat log 4 1643(c1=,c2=5000)"}));
}

// Guild and party changes rebuild the chat line's names; the character
// choice starts the rating check and leaving it stops it.
TEST_F(UiRootTest, GuildAndPartyChangesRebuildTheChatNames) {
    const uint32_t ids[] = {0x100000C9, 0x100000CA, 0x100000D6, 0x100000D7, 0x100000D8, 0x10000112, 0x10000121,
                            0x10000126};
    for (uint32_t id : ids) {
        const uint32_t zeros[16] = {};
        FrameSendMsg(root, id, zeros, nullptr);
        EXPECT_EQ(Take("chat names"), std::vector<std::string>{"chat names"}) << std::hex << id;
    }
}

// In home territory 1 with its flag set, the character choice shows the
// rating notice a second later, which fades away by itself.
TEST_F(UiRootTest, TheRatingNoticeShowsInItsTerritoryOnly) {
    for (int territory : {0, 1}) {
        links->homeTerritory = territory;
        PrefSetFlag(18, 1);
        UiMsgBroadcast<UI_MSG_CHAR_SELECT_ENTERED>();
        for (int i = 0; i < 5 && !Child(6); ++i)
            Pass(1000);
        EXPECT_EQ(Child(6) != 0, territory == 1) << territory;
        UiMsgBroadcast<UI_MSG_CHAR_SELECT_LEFT>();
    }
    const FrameId notice = Child(6);
    ASSERT_TRUE(notice);
    EXPECT_EQ(FrameFindChildByName(FrameGetObject(root), L"RatingNotice"), FrameGetObject(notice));
    for (int i = 0; i < 10 && FrameIsValid(notice); ++i)
        Pass(1000);
    EXPECT_FALSE(FrameIsValid(notice));
}

}  // namespace

namespace {

// ---- web pages ----------------------------------------------------------------

const std::string GENERIC_URL = "https://news.vexholm.example/today";
const std::string WIKI_URL = "http://wiki.vexholm.example/Stones";

std::string OpenedAtOnce(const std::string& url) {
    return "ui OpenUrl " + url + " | open " + url + " | ui UrlOpened " + url;
}

// Each warning flag guards its kind of page: a page whose flag is clear
// opens at once, else the warning asks first.
TEST_F(UiRootTest, APageWarnsWhileTheFlagOfItsKindIsSet) {
    struct Case {
        uint32_t           genericFlag, wikiFlag;
        const std::string& url;
        bool               warns;
    };
    const Case cases[] = {{0, 0, GENERIC_URL, false}, {0, 0, WIKI_URL, false}, {1, 0, GENERIC_URL, true},
                          {1, 0, WIKI_URL, false},    {0, 1, WIKI_URL, true},  {0, 1, GENERIC_URL, false},
                          {1, 1, WIKI_URL, true}};
    for (const Case& c : cases) {
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, c.genericFlag);
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, c.wikiFlag);
        UiOpenUrl(c.url.c_str());
        const std::string where = c.url + " " + std::to_string(c.genericFlag) + std::to_string(c.wikiFlag);
        EXPECT_EQ(Child(UI_ROOT_CHILD_URL_WARNING) != 0, c.warns) << where;
        EXPECT_EQ(TakeJoined(""), c.warns ? "ui OpenUrl " + c.url : OpenedAtOnce(c.url)) << where;
        if (const FrameId box = Child(UI_ROOT_CHILD_URL_WARNING))
            FrameDestroy(box);
    }
}

// The warning's answers: open (clearing the flag of the page's kind when
// "don't ask again" is ticked, keeping it otherwise) or decline.
TEST_F(UiRootTest, TheWarningsAnswerOpensOrDeclines) {
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 1);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 1);

    UiOpenUrl(WIKI_URL.c_str());
    record.Take();
    Click(UI_ROOT_CHILD_URL_WARNING, DLG_MSG_CHILD_BTN_CANCEL);
    EXPECT_EQ(TakeJoined(""), "ui UrlDeclined " + WIKI_URL);
    EXPECT_EQ(Child(UI_ROOT_CHILD_URL_WARNING), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 1u);

    UiOpenUrl(WIKI_URL.c_str());
    record.Take();
    Click(UI_ROOT_CHILD_URL_WARNING, DLG_MSG_CHILD_BTN_OK);
    EXPECT_EQ(TakeJoined(""), "open " + WIKI_URL + " | ui UrlOpened " + WIKI_URL);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 1u);

    UiOpenUrl(WIKI_URL.c_str());
    record.Take();
    FrameSendMsg(Child(UI_ROOT_CHILD_URL_WARNING), DLG_MSG_MSG_SET_CHECKED, (const void*)(uintptr_t)1, nullptr);
    Click(UI_ROOT_CHILD_URL_WARNING, DLG_MSG_CHILD_BTN_OK);
    EXPECT_EQ(TakeJoined(""), "open " + WIKI_URL + " | ui UrlOpened " + WIKI_URL);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), 1u);
    UiOpenUrl(WIKI_URL.c_str());
    EXPECT_EQ(TakeJoined(""), OpenedAtOnce(WIKI_URL));
}

// Only an absolute http or https address with a host opens: anything else
// is declined before any warning, whatever the flags, and never reaches the
// shell.
TEST_F(UiRootTest, AnAddressThatIsNotAWebPageIsDeclined) {
    const char* const refused[] = {
        "file:///C:/Windows/system32/calc.exe", "\\\\fileserver\\share\\run.exe", "C:\\Games\\setup.exe",
        "setup.exe", "javascript:alert(1)", "ftp://files.vexholm.example/", "http://", "https:///path",
        "http://:8080/", "http://user@/", "https://vexholm.example/a b", "https://vexholm.example\\..\\x",
        "http://vexholm.example/\r\nX",
    };
    for (uint32_t flags : {0u, 1u}) {
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, flags);
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, flags);
        for (const char* url : refused) {
            UiOpenUrl(url);
            EXPECT_EQ(TakeJoined(""), "ui OpenUrl " + std::string(url) + " | ui UrlDeclined " + url) << url;
            EXPECT_EQ(Child(UI_ROOT_CHILD_URL_WARNING), 0u) << url;
            EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), flags);
        }
    }
    // Hosts with ports and users, and upper-case schemes, are pages.
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 0);
    for (const char* url : {"HTTPS://vexholm.example:8443/x?y#z", "http://guest@vexholm.example", "http://a"}) {
        UiOpenUrl(url);
        EXPECT_EQ(TakeJoined(""), OpenedAtOnce(url));
    }
}

// UTF-16 addresses are encoded as UTF-8 up to 2048 bytes; a longer one is
// refused with a log line and nothing is sent.
TEST_F(UiRootTest, AWideAddressIsBoundedInUtf8Bytes) {
    const std::wstring prefix = L"https://vexholm.example/";  // 24 bytes
    struct Case {
        std::wstring url;
        bool         sent;
    };
    const Case cases[] = {
        {prefix + std::wstring(2024, L'a'), true},
        {prefix + std::wstring(2025, L'a'), false},
        {prefix + std::wstring(674, L'\x20AC') + L"aa", true},  // 3 bytes a unit: 2048 in all
        {prefix + std::wstring(675, L'\x20AC'), false},          // 2049
    };
    for (const Case& c : cases) {
        LogQueueReader* log = LogQueueOpen(0);
        UiOpenUrlW(c.url.c_str());
        const std::vector<std::string> sent = Take("ui OpenUrl");
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.url.size();
        if (c.sent) {
            EXPECT_EQ(sent[0].size(), strlen("ui OpenUrl ") + 2048);
        }
        bool logged = false;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(log, &severity))
            logged = logged || std::wstring(text).find(L"longer than 2048 bytes") != std::wstring::npos;
        LogQueueClose(log);
        EXPECT_EQ(logged, !c.sent);
        record.Take();
    }
}

// ---- exit, Options and the character-select prompt ---------------------------

// The exit key and request ask only where leaving makes sense; in game the
// question offers log-out (button 4) besides quitting (button 6).
TEST_F(UiRootTest, ExitAsksByStateAndLogsOutByItsAnswer) {
    for (uint32_t state = 0; state <= UI_STATE_NONE; ++state) {
        SetState(state);
        Key(135);
        const bool asks = !(state == 0 || state == 1 || state == 7 || state == 9);
        EXPECT_EQ(Child(UI_ROOT_CHILD_EXIT) != 0, asks) << state;
        if (const FrameId box = Child(UI_ROOT_CHILD_EXIT))
            FrameDestroy(box);
    }
    struct Case {
        uint32_t    state;
        int32_t     button;
        const char* answer;
    };
    const Case cases[] = {
        {8, DLG_MSG_CHILD_BTN_NO, "ui LogoutState 1 1"},  {8, DLG_MSG_CHILD_BTN_YES, "ui LogoutState 1 0"},
        {8, DLG_MSG_CHILD_BTN_CANCEL, ""},                {2, DLG_MSG_CHILD_BTN_YES, "ui LogoutState 1 0"},
        {2, DLG_MSG_CHILD_BTN_NO, ""},
    };
    for (const Case& c : cases) {
        SetState(c.state);
        UiMsgBroadcast<UI_MSG_OPTIONS_REQUEST>();  // the Options window goes with a log-out
        UiMsgBroadcast<UI_MSG_EXIT_REQUEST>();
        ASSERT_TRUE(Child(UI_ROOT_CHILD_OPTIONS));
        record.Take();
        Click(UI_ROOT_CHILD_EXIT, c.button);
        EXPECT_EQ(Join(Take("ui LogoutState"), " | "), c.answer) << c.state << " " << c.button;
        EXPECT_EQ(Child(UI_ROOT_CHILD_EXIT), 0u);
        EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS) != 0, c.answer[0] == 0) << c.state << " " << c.button;
        if (const FrameId options = Child(UI_ROOT_CHILD_OPTIONS))
            FrameDestroy(options);
    }
}

// The Options key toggles the Options window outside loading and without a
// state; the in-game key works in game only; the request is the key.
TEST_F(UiRootTest, OptionsToggleByStateAndKey) {
    for (uint32_t state = 0; state <= UI_STATE_NONE; ++state) {
        SetState(state);
        const bool opens = state != 7 && state != UI_STATE_NONE;
        Key(141);
        EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS) != 0, opens) << state;
        Key(141);
        EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS), 0u) << state;
        Key(193);
        EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS) != 0, state == 8) << state;
        UiMsgBroadcast<UI_MSG_OPTIONS_REQUEST>();
        EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS) != 0, opens && state != 8) << state;
        if (const FrameId options = Child(UI_ROOT_CHILD_OPTIONS))
            FrameDestroy(options);
    }
    SetState(2);
    Key(141);
    const FrameId options = Child(UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(options);
    EXPECT_EQ(FrameFindChildByName(FrameGetObject(root), L"Options"), FrameGetObject(options));
    EXPECT_TRUE(FrameTestStyles(options, 0x1020) == 0x1020);
    // It holds the real pages; before play the key and customisation tabs are off.
    for (int32_t tab : {UI_OPT_PAGE_GENERAL, UI_OPT_PAGE_GRAPHICS, UI_OPT_PAGE_SOUND})
        EXPECT_TRUE(UiOptionsGetPage(options, tab)) << tab;
    EXPECT_FALSE(CtlPageIsPageEnabled(FrameGetChild(options, UI_OPT_CHILD_TABS), UI_OPT_PAGE_KEYS));
    UiMsgBroadcast<UI_MSG_MISSION_CONNECTING>({1, 0, 0});
    EXPECT_EQ(Child(UI_ROOT_CHILD_OPTIONS), 0u);
    // The in-game key opens it on the customisation page.
    SetState(8);
    Key(193);
    const FrameId inGame = Child(UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(inGame);
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(inGame, UI_OPT_CHILD_TABS)), UI_OPT_PAGE_CUSTOMIZE);
    for (int32_t tab : {UI_OPT_PAGE_KEYS, UI_OPT_PAGE_CUSTOMIZE})
        EXPECT_TRUE(UiOptionsGetPage(inGame, tab)) << tab;
    FrameDestroy(inGame);
}

// The prompt back to the character choice: its word is kept and answered to
// the query; accepting it logs out.
TEST_F(UiRootTest, TheCharacterSelectPromptKeepsItsWord) {
    uint32_t word = 7;
    FrameMsgBroadcast(UI_MSG_QUERY_CHAR_SELECT_PROMPT, nullptr, &word);
    EXPECT_EQ(word, 0u);
    UiMsgBroadcast<UI_MSG_CHAR_SELECT_PROMPT>({2});
    ASSERT_TRUE(Child(UI_ROOT_CHILD_CHAR_SELECT_PROMPT));
    FrameMsgBroadcast(UI_MSG_QUERY_CHAR_SELECT_PROMPT, nullptr, &word);
    EXPECT_EQ(word, 2u);
    record.Take();
    Click(UI_ROOT_CHILD_CHAR_SELECT_PROMPT, DLG_MSG_CHILD_BTN_OK);
    EXPECT_EQ(TakeJoined("ui LogoutState"), "ui LogoutState 1 1");
    FrameMsgBroadcast(UI_MSG_QUERY_CHAR_SELECT_PROMPT, nullptr, &word);
    EXPECT_EQ(word, 1u);
    UiMsgBroadcast<UI_MSG_CHAR_SELECT_PROMPT>({0});
    EXPECT_EQ(Child(UI_ROOT_CHILD_CHAR_SELECT_PROMPT), 0u);
    FrameMsgBroadcast(UI_MSG_QUERY_CHAR_SELECT_PROMPT, nullptr, &word);
    EXPECT_EQ(word, 0u);
}

}  // namespace
