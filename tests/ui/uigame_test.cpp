// The Game frame: the UI state table, the download mode's two-frame delay,
// travel targets, connection results, disconnection, the map load and the
// orders of server-driven messages it must survive.  Its screens are the
// test's own procedures (one per child code) that record what reaches them.
#include "uiharness.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frameint.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiscreen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

game::Record* s_record;
uint32_t      s_pregameState = UI_STATE_PREGAME;
bool          s_recordDestroy;
bool          s_destroyGame;  // the next child told something destroys the Game frame
std::wstring  s_password;  // the password of the last auto-login message

// Every child: its creation and the Game frame's control messages; the
// pre-game answers the state query and keeps the auto-login's password
// out of the record.
int32_t ChildProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (!hdr->frameId)  // the class's own messages
        return FrameDefProc(hdr, payload, reply);
    const int32_t     code = FrameGetChildCode(hdr->frameId);
    const std::string child = "child " + std::to_string(code);
    // The sweep: a child that takes the Game frame down with it when told something.
    if (s_destroyGame && hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_MSG_BASE) {
        const FrameId game = FrameGetParent(hdr->frameId);
        s_destroyGame = false;
        if (game && !FrameIsDestroying(game))
            FrameDestroy(game);
    }
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (s_record)
            s_record->Add(child + " create");
        break;
    case FRAME_MSG_DESTROY:
        if (s_record && s_recordDestroy)
            s_record->Add(child + " destroy, state " + std::to_string(UiGetState()));
        break;
    case UI_GAME_MSG_QUERY_STATE:
        if (reply)
            *(uint32_t*)reply = s_pregameState;
        return 1;
    case UI_GAME_MSG_AUTO_LOGIN: {
        const UiGameAutoLogin* login = (const UiGameAutoLogin*)payload;
        s_password = login->password;
        s_record->Add(child + " auto-login " + game::Narrow(login->account) + " " + game::Narrow(login->character));
        return 1;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_MSG_BASE && s_record) {
            std::string line = child + " msg " + std::to_string(hdr->msgId);
            if (hdr->msgId == UI_GAME_MSG_SHOW && payload)
                line += " " + std::to_string(*(const uint32_t*)payload);
            s_record->Add(line);
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

const FrameProc s_children[UI_GAME_CHILDREN] = {
    ChildProc, ChildProc, ChildProc, ChildProc, ChildProc, ChildProc, ChildProc, ChildProc, ChildProc,
    ChildProc, ChildProc, ChildProc, ChildProc, ChildProc, nullptr,   nullptr,   nullptr,   nullptr,
};

// A frame answering creation's queries.
uint32_t s_crCancelled, s_crPending;
int32_t  CreationQueryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_MSG_CR_QUERY_CANCELLED && reply)
        *(uint32_t*)reply = s_crCancelled;
    else if (hdr->msgId == UI_MSG_CR_QUERY_PENDING && reply)
        *(uint32_t*)reply = s_crPending;
    return FrameDefProc(hdr, payload, reply);
}

class UiGameTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        delete responder;  // the Game frame answers the state itself
        responder = nullptr;
        PrefResetForTest();
        PrefInitialize();
        ParamResetForTest();
        s_record = &record;
        s_pregameState = UI_STATE_PREGAME;
        s_recordDestroy = false;
        s_destroyGame = false;
        s_crCancelled = s_crPending = 0;
        previous = UiGameChildProcsSet(s_children);
        queries = FrameCreate(0, 0, 0, CreationQueryProc, 0, nullptr);
        UiMsgSubscribe<UI_MSG_CR_QUERY_CANCELLED>(queries);
        UiMsgSubscribe<UI_MSG_CR_QUERY_PENDING>(queries);
        log = LogQueueOpen(0);
        game = UiGameCreate(0);
        ASSERT_TRUE(game);
    }
    void TearDown() override {
        if (game)
            FrameDestroy(game);
        FrameDestroy(queries);
        LogQueueClose(log);
        UiGameChildProcsSet(previous);
        s_record = nullptr;
        ParamResetForTest();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }

    // The record since the last take, without the state queries'.
    std::vector<std::string> Take() {
        std::vector<std::string> events = record.Take();
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const std::string& e) {
                                        return e == "ui QueryUiState" || e == "ui CrQueryCancelled" ||
                                               e == "ui CrQueryPending";
                                    }),
                     events.end());
        return events;
    }
    bool Took(const std::string& event) {
        std::vector<std::string> events = Take();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    FrameId Child(int32_t code) { return FrameGetChild(game, code); }
    // Children as "0 6" in code order.
    std::string Children() {
        std::string out;
        for (int32_t code = 0; code < UI_GAME_CHILDREN; ++code) {
            const FrameId child = Child(code);
            if (child && !FrameIsDestroying(child))
                out += (out.empty() ? "" : " ") + std::to_string(code);
        }
        return out;
    }
    void Make(int32_t code) { FrameCreate(game, 0, code, ChildProc, 0, nullptr); }

    void Connecting(uint32_t map = 5) { UiMsgBroadcast<UI_MSG_MISSION_CONNECTING>({map, 0, 1}); }
    void ConnectResult(uint32_t result) {
        UiMsgMissionConnectResult msg = {result, {0, 0, 0, 0, 0, 0}, 0};
        UiMsgBroadcast<UI_MSG_MISSION_CONNECT_RESULT>(&msg);
    }
    void Disconnected(uint32_t reason) { UiMsgBroadcast<UI_MSG_MISSION_DISCONNECTED>({reason}); }
    uint32_t LoadMap(uint32_t fileId, uint32_t extra = 0) {
        wchar_t path[3];
        FileIdToPath(fileId, path);
        UiMsgMissionLoadMap msg = {path, 5, MISSION_MAP_OUTPOST, 100, 200, 0, extra};
        uint32_t loaded = 0;
        UiMsgBroadcast<UI_MSG_MISSION_LOAD_MAP>(&msg, &loaded);
        return loaded;
    }
    void Play(const UiGameCharacter& character) {
        FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_PLAY, (uintptr_t)&character, 0);
    }
    std::string Log() { return TestDrainLog(log); }

    FrameId          game = 0;
    FrameId          queries = 0;
    const FrameProc* previous = nullptr;
    LogQueueReader*  log = nullptr;
};

// A map of a client-data map type, MISSIONS when none.
uint32_t MapOfType(uint32_t type) {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->mapType == type)
            return map;
    }
    return MISSIONS;
}

// The game type a travel to the map asks for, and the record's line.
uint32_t GameTypeOf(uint32_t map) {
    const uint32_t type = ConstMissionGetClientData(map)->mapType;
    return MissionCliGetMapGameType(map, type == 2 || type == 14 || type == 18);
}
std::string TravelLine(uint32_t map, int32_t territory = -3, int32_t language = -1) {
    return "mission travel map " + std::to_string(GameTypeOf(map)) + " " + std::to_string(map) + " " +
           std::to_string(territory) + " 0 " + std::to_string(language);
}

//============================================================================
// The UI state
//============================================================================

TEST_F(UiGameTest, TheStateIsTheFirstChildOfTheTable) {
    EXPECT_EQ(Children(), "5") << "the pre-game at creation";
    const struct {
        std::vector<int32_t> children;
        uint32_t             pregame;  // its answer to the query
        bool                 loggingOut;
        uint32_t             state;
    } cases[] = {
        {{}, 5, false, UI_STATE_NONE},
        {{5}, 1, false, UI_STATE_PREGAME_LOGIN},
        {{5}, 2, false, UI_STATE_PREGAME_CHAR_SELECT},
        {{5}, 3, false, UI_STATE_PREGAME_CHAR_CREATE_PREPARE},
        {{5}, 5, false, UI_STATE_PREGAME},
        {{5}, 42, false, UI_STATE_PREGAME},  // an answer of no state
        {{5, 2}, 2, false, UI_STATE_ACCOUNT},
        {{5, 0}, 2, false, UI_STATE_LOADING},
        {{0, 6}, 5, false, UI_STATE_GAME},  // the game view beats the loading screen
        {{0, 6}, 5, true, UI_STATE_GAME_LOGOUT},
        {{6, 4}, 5, false, UI_STATE_STORE},
        {{6, 4, 3}, 5, false, UI_STATE_CHAR_CREATE},
        {{7, 8, 9, 11, 12, 13}, 5, false, UI_STATE_NONE},
    };
    for (const auto& c : cases) {
        FrameDestroyChildren(game);
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({0, 0});
        Connecting();  // clears the logging-out flags
        FrameDestroyChildren(game);
        for (int32_t code : c.children)
            Make(code);
        if (c.loggingOut)
            UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, 1});
        s_pregameState = c.pregame;
        EXPECT_EQ(UiGetState(), c.state) << Children() << " pre-game " << c.pregame;
    }
    EXPECT_NE(Log().find("the pre-game answered state 42"), std::string::npos);

    // A child being destroyed no longer counts: the view asks on its way out.
    FrameDestroyChildren(game);
    Make(UI_GAME_CHILD_LOADING);
    Make(UI_GAME_CHILD_VIEW);
    Take();
    s_recordDestroy = true;
    FrameDestroy(Child(UI_GAME_CHILD_VIEW));
    EXPECT_EQ(Take(), std::vector<std::string>({"child 6 destroy, state 7"}));

    // Without the Game frame nobody answers; a query without a reply is logged.
    FrameMsgBroadcast(UI_MSG_QUERY_UI_STATE, nullptr, nullptr);
    EXPECT_NE(Log().find("state query without a reply"), std::string::npos);
    FrameDestroy(game);
    game = 0;
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);
}

//============================================================================
// Download mode
//============================================================================

TEST_F(UiGameTest, TheDownloadModeChangesOnTheSecondFrameAndRestartsOnAChange) {
    EXPECT_FALSE(Took("download mode 1")) << "not at once";
    Pass();
    EXPECT_EQ(Take(), std::vector<std::string>()) << "the first frame only counts";
    Pass();
    EXPECT_EQ(Take(), std::vector<std::string>({"download mode 1", "download manifests"}));
    Pass();
    Pass();
    EXPECT_EQ(Take(), std::vector<std::string>()) << "once";

    // A second change within the two frames restarts the count.
    FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_STORE, 0, 0);
    Pass();
    Take();
    Connecting();
    Pass();
    EXPECT_FALSE(Took("download mode 3"));
    Pass();
    EXPECT_EQ(Take(), std::vector<std::string>({"download mode 3"})) << "never mode 2";

    // The map load sets its mode at once and drops a pending one.
    Connecting();
    EXPECT_EQ(LoadMap(0x10101), 1u);
    Pass();
    Pass();
    const std::vector<std::string> load = Take();
    EXPECT_EQ(std::count(load.begin(), load.end(), "download mode 4"), 1);
    EXPECT_EQ(std::count(load.begin(), load.end(), "download mode 3"), 0);
}

//============================================================================
// Connecting, loading, playing, logging out
//============================================================================

TEST_F(UiGameTest, ConnectingLoadingPlayingAndLoggingOut) {
    // The player picks a character: play starts with a travel request.
    UiGameCharacter hero = {{9}, L"Rell Tamberlane", 4, 0, {}};
    Take();
    Play(hero);
    std::vector<std::string> events = Take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "mission character 9 Rell Tamberlane");
    EXPECT_EQ(events[1], "ui GameExit 1 0");
    EXPECT_EQ(events[2], "friend status 1") << "playing counts as online";
    EXPECT_EQ(Children(), "5 13") << "the network wait while travelling";
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));

    // The mission client connects: the loading screen replaces everything.
    Connecting(5);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui MissionConnecting 5 0 1", "download indicator off", "child 0 create"}));
    EXPECT_EQ(Children(), "0");
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);

    // The map load: one first frame, and the mission client is told.
    EXPECT_EQ(LoadMap(0x10101), 1u);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui MissionLoadMap 65793 5 0", "download mode 4", "sound stop 500",
                                                "map load 65793", "map enter 5 0", "camera start 100 200",
                                                "map first frame 100 200"}));

    // The agent reports: the game view, the loading screen told it is done.
    UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
    EXPECT_EQ(Take(), std::vector<std::string>({"ui AgentInitReporting", "child 6 create", "child 0 msg 70",
                                                "download indicator on"}));
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);

    // Logging out to the pre-game, then the connection ends.
    UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, 1});
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_LOGOUT);
    Take();
    Disconnected(0);
    events = Take();
    const std::vector<std::string> tail(events.end() - std::min<size_t>(events.size(), 6), events.end());
    EXPECT_EQ(tail, std::vector<std::string>({"chat shutdown", "friend status 0", "gc logout", "ui GameExit 0 0",
                                              "child 5 create", "ui CharSelectLeft"}));
    EXPECT_EQ(Children(), "5");
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME);
}

TEST_F(UiGameTest, AFailedMapLoadLeavesTheLoadingScreen) {
    links->mapLoads = false;
    Connecting();
    Take();
    EXPECT_EQ(LoadMap(0x10101), 0u);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui MissionLoadMap 65793 5 0", "download mode 4", "sound stop 500",
                                                "map load 65793"}));
    EXPECT_EQ(Children(), "0");
}

// The loading screen waits for the cinematic when the map says so.
TEST_F(UiGameTest, TheCinematicEndsTheLoadingScreenWhenTheMapAsks) {
    Connecting();
    LoadMap(0x10101, 1);
    Take();
    UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
    EXPECT_FALSE(Took("child 0 msg 70"));
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>({1});
    EXPECT_TRUE(Took("child 0 msg 70"));
}

//============================================================================
// Travel
//============================================================================

TEST_F(UiGameTest, EnteringChoosesTheTarget) {
    const uint32_t noEntry = MapOfType(21);
    const uint32_t stays = MapOfType(2);
    ASSERT_LT(noEntry, MISSIONS);
    ASSERT_LT(stays, MISSIONS);
    // The last district lies outside the home region: no district asked for.
    links->homeTerritory = 5;
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 1, 1);
    const struct {
        const wchar_t* commandLine;
        uint32_t       lastMap;
        uint8_t        savedKey;
        std::string    travel;
    } cases[] = {
        {L"", 7, 0, TravelLine(7)},
        {L"", stays, 0, TravelLine(stays)},
        {L"", 7, 44, "mission travel key 2 44"},  // the saved instance
        {L"-resetmap", 7, 44, TravelLine(0)},
        {L"-map=7", 12, 0, TravelLine(7)},
        {L"-map=877", 7, 0, TravelLine(7)},  // names no map
        {L"", MISSIONS, 0, TravelLine(0)},
        {L"", 5000, 0, TravelLine(0)},
        {L"", noEntry, 0, TravelLine(0)},
    };
    for (const auto& c : cases) {
        ParamResetForTest();
        ParamParseCommandLineText(c.commandLine);
        UiGameCharacter hero = {{1}, L"Rell", 1, c.lastMap, {c.savedKey}};
        Take();
        Play(hero);
        const std::vector<std::string> events = Take();
        EXPECT_NE(std::find(events.begin(), events.end(), c.travel), events.end())
            << game::Narrow(c.commandLine) << " last map " << c.lastMap << ": " << ::testing::PrintToString(events);
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
    }
}

// The last district's territory and language are asked for when the home
// territory shares its region.
TEST_F(UiGameTest, EnteringTakesTheLastDistrictInTheHomeRegion) {
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, 2);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 1, 1);
    for (int home : {0, 5}) {
        links->homeTerritory = home;
        int32_t  territory = 0;
        uint32_t language = 0;
        UiGetMissionTerritoryLanguage(7, &territory, &language);
        ASSERT_EQ(territory, 1);
        const std::string travel = home == 0 ? TravelLine(7, territory, (int32_t)language) : TravelLine(7);
        UiGameCharacter hero = {{1}, L"Rell", 1, 7, {}};
        Take();
        Play(hero);
        const std::vector<std::string> events = Take();
        EXPECT_NE(std::find(events.begin(), events.end(), travel), events.end())
            << "home " << home << ": " << ::testing::PrintToString(events);
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
    }
}

TEST_F(UiGameTest, TravelRequestsOutsideTheGameWaitAndConnect) {
    // The retry dialog's "try again" before any travel: the wait and the
    // disabled screens, but nothing is asked of the mission client.
    UiMsgRetryDialog retry = {0, L"\x108\x101"};
    UiMsgBroadcast<UI_MSG_RETRY_DIALOG>(&retry);
    Take();
    FrameNotify(Child(UI_GAME_CHILD_RETRY), UI_GAME_NOTIFY_CHAR_LIST, 0, 0);
    EXPECT_EQ(Take(), std::vector<std::string>({"child 13 create"}));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    // Cancelling the wait cancels the requests and says travel was aborted.
    FrameNotify(Child(UI_GAME_CHILD_NET_WAIT), UI_GAME_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(Take(), std::vector<std::string>({"mission cancel all", "ui TravelAborted"}));
    EXPECT_EQ(Children(), "5 12");
    EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));

    const struct {
        void (*send)();
        std::string travel;
    } cases[] = {
        {[] { UiMsgBroadcast<UI_MSG_TRAVEL_TO_LAST_OUTPOST>(); }, "mission travel map 1 0 -3 0 -1"},
        {[] {
             UiMsgTravelKey key = {{77}};
             UiMsgBroadcast<UI_MSG_TRAVEL_BY_KEY>(&key);
         },
         "mission travel key 2 77"},
        {[] { UiMsgBroadcast<UI_MSG_TRAVEL_TO_HUB>(); }, TravelLine(549)},
        {[] {
             UiDistrict district = {7, 1, 2, 3};
             UiMsgBroadcast<UI_MSG_TRAVEL_TO_DISTRICT>(&district);
         },
         "mission travel map " + std::to_string(GameTypeOf(7)) + " 7 1 3 2"},
    };
    for (const auto& c : cases) {
        Take();
        c.send();
        const std::vector<std::string> events = Take();
        EXPECT_NE(std::find(events.begin(), events.end(), c.travel), events.end())
            << c.travel << ": " << ::testing::PrintToString(events);
        EXPECT_EQ(Children(), "5 12 13");
        EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
        // The wait's end enables the screens again.
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
        EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    }
    // The play style of a new character travels to a creation game server,
    // whose 393 opens creation; the pre-game stays, waiting for it.
    for (uint32_t style : {0u, 1u}) {
        Take();
        FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_CREATE_KIND, style, 0);
        const std::vector<std::string> events = Take();
        const std::string travel = "mission travel creation " + std::to_string(style);
        EXPECT_NE(std::find(events.begin(), events.end(), travel), events.end())
            << travel << ": " << ::testing::PrintToString(events);
        EXPECT_EQ(Children(), "5 12 13");
        EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
        EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    }

    // A district of a map beyond the table is refused before a row is read.
    Take();
    UiDistrict district = {MISSIONS + 3, 1, 2, 3};
    UiMsgBroadcast<UI_MSG_TRAVEL_TO_DISTRICT>(&district);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui TravelToDistrict 880 1 2 3"}));
    EXPECT_NE(Log().find("travel to map 880 refused"), std::string::npos);

    // Nor does a map without a game type (a server names a new character's
    // entry map) ask the mission client, which asserted on it.
    ASSERT_GE(GameTypeOf(1), MISSION_GAME_TYPES);
    UiDistrict typeless = {1, 1, 2, 3};
    UiMsgBroadcast<UI_MSG_TRAVEL_TO_DISTRICT>(&typeless);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui TravelToDistrict 1 1 2 3"}));
    EXPECT_NE(Log().find("map 1 has no game type; travel refused"), std::string::npos);
}

// The wait is the interface's network wait: its Cancel aborts the travel,
// a connection result ends it.
TEST_F(UiGameTest, TheProgramsNetworkWaitCancelsTheTravel) {
    FrameProc procs[UI_GAME_CHILDREN];
    std::copy(s_children, s_children + UI_GAME_CHILDREN, procs);
    procs[UI_GAME_CHILD_NET_WAIT] = UiGameChildProcsDefault()[UI_GAME_CHILD_NET_WAIT];
    UiGameChildProcsSet(procs);
    for (bool cancel : {true, false}) {
        UiMsgBroadcast<UI_MSG_TRAVEL_TO_LAST_OUTPOST>();
        const FrameId wait = Child(UI_GAME_CHILD_NET_WAIT);
        ASSERT_TRUE(wait);
        EXPECT_TRUE(FrameHasClass(wait, DlgNetCancelProc));
        EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
        Take();
        if (cancel) {
            FrameNotify(wait, DLG_NET_CANCEL_NOTIFY_CANCEL, 0, 0);
            EXPECT_EQ(Take(), std::vector<std::string>({"mission cancel all", "ui TravelAborted"}));
        } else
            ConnectResult(0);
        EXPECT_EQ(Children(), "5");
        EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    }
    UiGameChildProcsSet(s_children);
}

// The server's text and the retry question are the interface's skinned
// message dialogs; the retry's buttons reach the Game frame as its answers.
TEST_F(UiGameTest, TheProgramsServerDialogs) {
    FrameProc procs[UI_GAME_CHILDREN];
    std::copy(s_children, s_children + UI_GAME_CHILDREN, procs);
    for (int32_t code : {UI_GAME_CHILD_SERVER_TEXT, UI_GAME_CHILD_RETRY})
        procs[code] = UiGameChildProcsDefault()[code];
    UiGameChildProcsSet(procs);
    auto click = [](FrameId dialog, int32_t button) {
        FrameNotify(FrameGetChild(dialog, button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    };

    Asked();
    const std::wstring serverText = Coded(1260);
    UiMsgBroadcast<UI_MSG_SERVER_TEXT_DIALOG>(serverText.c_str());
    const FrameId text = Child(UI_GAME_CHILD_SERVER_TEXT);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrameHasClass(text, UiDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(text, UiCtlDlgProc));
    EXPECT_TRUE(FrameTestStyles(text, DLG_MSG_STYLE_BTN_OK));
    EXPECT_FALSE(FrameTestStyles(text, DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_STAY_OPEN));
    Pass();
    const std::string asked = Asked();
    EXPECT_NE(asked.find("23"), std::string::npos) << asked;
    EXPECT_NE(asked.find("1260"), std::string::npos) << asked;
    click(text, DLG_MSG_CHILD_BTN_OK);
    EXPECT_FALSE(FrameIsValid(text));

    for (bool again : {true, false}) {
        UiMsgRetryDialog retry = {0, serverText.c_str()};
        UiMsgBroadcast<UI_MSG_RETRY_DIALOG>(&retry);
        Pass();
        const FrameId dialog = Child(UI_GAME_CHILD_RETRY);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        EXPECT_TRUE(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_YES) && FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_NO));
        const std::string texts = Asked();
        EXPECT_NE(texts.find("25"), std::string::npos) << texts;
        EXPECT_NE(texts.find("26"), std::string::npos) << texts;
        EXPECT_NE(texts.find("1260"), std::string::npos) << texts;
        Take();
        click(dialog, again ? DLG_MSG_CHILD_BTN_YES : DLG_MSG_CHILD_BTN_NO);
        EXPECT_EQ(Take(), again ? std::vector<std::string>({"child 13 create"})
                                : std::vector<std::string>({"ui TravelAborted"}));
        EXPECT_FALSE(FrameIsValid(dialog));
        FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));
    }
    UiGameChildProcsSet(s_children);
}

// The character list: the account's name and settings, the record to the
// pre-game, the account window for an account without a home territory,
// the home territory kept.
TEST_F(UiGameTest, TheCharacterListAppliesTheAccount) {
    const struct {
        int32_t                  home;
        uint32_t                 access;
        bool                     offer;
        std::vector<std::string> events;
        std::string              children;
    } cases[] = {
        // The offer's flag is the account's: reset with the account's
        // preferences, the blob (none here) decides it.
        {-1, 0, true,
         {"mission account ayla@vex.invalid", "err email ayla@vex.invalid", "gc account data", "child 5 msg 80",
          "child 5 msg 83 0", "child 2 create"},
         "2 5"},
        {-1, 5, false,
         {"mission account ayla@vex.invalid", "err email ayla@vex.invalid", "gc account data", "child 5 msg 80"},
         "5"},
        {3, 0, false,
         {"mission account ayla@vex.invalid", "err email ayla@vex.invalid", "gc account data", "child 5 msg 80",
          "install territory 3"},
         "5"},
    };
    UiContextCreate();
    for (const auto& c : cases) {
        FrameDestroyChildren(game);
        Make(UI_GAME_CHILD_PREGAME);
        PrefSetFlag(37, c.offer);
        PrefSetValue(PREF_VALUE_TERRITORY, 0);
        UiGameAccountRecord account = {{7}, L"ayla@vex.invalid", c.home, c.access, {}};
        Take();
        FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_CHAR_LIST, (uintptr_t)&account, 0);
        EXPECT_EQ(Take(), c.events) << c.home << " " << c.access;
        EXPECT_EQ(Children(), c.children) << c.home << " " << c.access;
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TERRITORY), c.home >= 0 ? (uint32_t)c.home : 0u);
        EXPECT_EQ(UiContextGet()->key[0], 7) << "the district key";
    }
    UiContextDestroy();
}

//============================================================================
// Connection results and disconnection
//============================================================================

TEST_F(UiGameTest, ConnectionResults) {
    const std::vector<std::string> logout = {"chat shutdown", "friend status 0", "gc logout", "ui GameExit 0 0",
                                             "child 5 create", "ui CharSelectLeft"};
    const struct {
        uint32_t                 result;
        std::vector<std::string> events;  // after the result's own line
        std::string              children;
    } cases[] = {
        {0, {}, "5"},  // the wait goes with any answer
        {1, {}, "5"},  // a log-out: below
        {106, {"mission record delete", "child 5 msg 83 0", "child 2 create"}, "2 5 14"},
        {116, {"mission record delete", "child 5 msg 83 0", "child 2 create"}, "2 5 14"},
        {5, {"mission record delete"}, "5 16"},  // no reconnect record: an error box
        {77, {"mission record delete"}, "5 16"},
    };
    for (const auto& c : cases) {
        FrameDestroyChildren(game);
        Make(UI_GAME_CHILD_PREGAME);
        Make(UI_GAME_CHILD_NET_WAIT);
        Take();
        ConnectResult(c.result);
        std::vector<std::string> events = Take();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "ui MissionConnectResult " + std::to_string(c.result));
        events.erase(events.begin());
        if (c.result == 1) {
            std::vector<std::string> expected = {"mission record delete"};
            expected.insert(expected.end(), logout.begin(), logout.end());
            EXPECT_EQ(events, expected);
        } else
            EXPECT_EQ(events, c.events) << c.result;
        EXPECT_EQ(Children(), c.children) << c.result;
    }

    // The error box's OK logs out and aborts the travel.
    Take();
    FrameNotify(Child(UI_GAME_CHILD_CONNECT_ERROR), UI_BOX_NOTIFY_DONE, 0, 0);
    std::vector<std::string> expected = logout;
    expected.push_back("ui TravelAborted");
    EXPECT_EQ(Take(), expected);
}

TEST_F(UiGameTest, Disconnection) {
    const std::vector<std::string> reset = {"friend status 0", "ui GameExit 0 0", "child 5 create"};
    const std::vector<std::string> logout = {"chat shutdown", "friend status 0", "gc logout", "ui GameExit 0 0",
                                             "child 5 create", "ui CharSelectLeft"};
    const struct {
        uint32_t                 reason;
        int                      logout;     // the log-out state's second word first, -1: none
        std::vector<std::string> events;     // after the common leave
        std::string              children;
    } cases[] = {
        {0, -1, reset, "5"},
        {1, -1, reset, "5"},
        {9, -1, reset, "5 17"},  // other reasons show the error box
        {0, 1, logout, "5"},     // logging out to the pre-game logs out of the login server too
        {0, 0, reset, "5"},      // quitting
        {7, -1, reset, "5 17"},  // no reconnect record
    };
    for (const auto& c : cases) {
        Connecting();
        UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
        if (c.logout >= 0)
            UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, (uint32_t)c.logout});
        Take();
        Disconnected(c.reason);
        std::vector<std::string> events = Take();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0], "ui MissionDisconnected " + std::to_string(c.reason));
        EXPECT_EQ(events[1], "skill images purge");
        events.erase(events.begin(), events.begin() + 2);
        EXPECT_EQ(events, c.events) << c.reason;
        EXPECT_EQ(Children(), c.children) << c.reason;
    }

    // Creation waits for its own answer; a cancelled creation returns to the
    // pre-game it came from.
    s_crPending = 1;
    Connecting();
    Take();
    Disconnected(9);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui MissionDisconnected 9", "skill images purge"}));
    EXPECT_EQ(Children(), "0");
    s_crPending = 0;
    s_crCancelled = 1;
    FrameDestroyChildren(game);
    Make(UI_GAME_CHILD_PREGAME);
    Make(UI_GAME_CHILD_CHAR_CREATE);
    Take();
    Disconnected(0);
    EXPECT_EQ(Take(), std::vector<std::string>({"ui MissionDisconnected 0", "skill images purge", "child 5 msg 70"}));
    EXPECT_EQ(Children(), "5");
}

// A reconnect record the player cannot resume sends them back to the
// pre-game with the box that says so; one that resumes keeps them waiting.
TEST_F(UiGameTest, TheReconnectDialogResumesOrLogsOut) {
    for (bool resumes : {true, false}) {
        links->resumes = resumes;
        FrameDestroyChildren(game);
        Make(UI_GAME_CHILD_RECONNECT);
        Take();
        FrameNotify(Child(UI_GAME_CHILD_RECONNECT), UI_GAME_NOTIFY_OK, 0, 0);
        std::vector<std::string> events = Take();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "mission resume");
        EXPECT_EQ(std::count(events.begin(), events.end(), "gc logout"), resumes ? 0 : 1) << resumes;
        EXPECT_EQ(Children(), resumes ? "" : "5 17") << resumes;
    }
    FrameDestroyChildren(game);
    Make(UI_GAME_CHILD_RECONNECT);
    Take();
    FrameNotify(Child(UI_GAME_CHILD_RECONNECT), UI_GAME_NOTIFY_CANCEL, 0, 0);
    const std::vector<std::string> events = Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "mission record delete");
    EXPECT_EQ(Children(), "5");
}

//============================================================================
// A child that destroys the Game frame
//============================================================================

// Whatever a child is told, it may take the Game frame down: the frame does
// nothing more to itself (no assertion, no frame of a dead parent).
TEST_F(UiGameTest, AChildMayDestroyTheGameFrameFromAnyHandler) {
    static UiGameAccountRecord account = {{7}, L"ayla@vex.invalid", -1, 0, {}};
    const struct {
        const char* name;
        void (*setUp)(FrameId game);  // children before the trigger
        void (*trigger)(FrameId game);
    } cases[] = {
        {"state query", nullptr, [](FrameId) { UiGetState(); }},
        {"agent init", [](FrameId g) { FrameCreate(g, 0, UI_GAME_CHILD_LOADING, ChildProc, 0, nullptr); },
         [](FrameId) { UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>(); }},
        {"account result", nullptr,
         [](FrameId) {
             UiMsgMissionConnectResult msg = {106, {}, 0};
             UiMsgBroadcast<UI_MSG_MISSION_CONNECT_RESULT>(&msg);
         }},
        {"creation cancelled",
         [](FrameId g) {
             FrameCreate(g, 0, UI_GAME_CHILD_CHAR_CREATE, ChildProc, 0, nullptr);
             s_crCancelled = 1;
         },
         [](FrameId) { UiMsgBroadcast<UI_MSG_MISSION_DISCONNECTED>({9}); }},
        {"store", nullptr,
         [](FrameId g) { FrameNotify(FrameGetChild(g, UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_STORE, 0, 0); }},
        {"character list", nullptr,
         [](FrameId g) {
             FrameNotify(FrameGetChild(g, UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_CHAR_LIST, (uintptr_t)&account, 0);
         }},
        {"creation ready",
         [](FrameId g) {
             FrameNotify(FrameGetChild(g, UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_CREATE_KIND, 1, 0);
             s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
         },
         [](FrameId) { UiMsgBroadcast<UI_MSG_CHAR_CREATE_READY>(); }},
    };
    UiContextCreate();
    for (const auto& c : cases) {
        if (!FrameIsValid(game))
            game = UiGameCreate(0);
        ASSERT_TRUE(game) << c.name;
        s_pregameState = UI_STATE_PREGAME;
        s_crCancelled = 0;
        if (c.setUp)
            c.setUp(game);
        s_destroyGame = true;
        c.trigger(game);
        EXPECT_FALSE(FrameIsValid(game)) << c.name;
        s_destroyGame = false;
    }
    UiContextDestroy();
    if (!FrameIsValid(game))
        game = 0;
}

//============================================================================
// Server-driven orders
//============================================================================

TEST_F(UiGameTest, ServerMessagesInHostileOrdersAreLoggedAndIgnored) {
    // Agent init without a loading screen: the view comes, the log says why
    // the loading screen was not told.
    FrameDestroyChildren(game);
    UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
    EXPECT_EQ(Children(), "6");
    EXPECT_NE(Log().find("while there was no load screen"), std::string::npos);
    // A second report keeps the view it has.
    Take();
    UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
    EXPECT_EQ(Take(), std::vector<std::string>({"ui AgentInitReporting"}));
    EXPECT_NE(Log().find("agent init reported again"), std::string::npos);
    // The agent view's placement creates the view only when there is none.
    UiMsgMarkerFollowed marker = {};
    UiMsgBroadcast<UI_MSG_MARKER_FOLLOWED>(&marker);
    EXPECT_EQ(Children(), "6");

    // Creation ready: only while the pre-game prepares it, and once.
    FrameDestroyChildren(game);
    Make(UI_GAME_CHILD_PREGAME);
    FrameNotify(Child(UI_GAME_CHILD_PREGAME), UI_GAME_NOTIFY_CREATE_KIND, 1, 0);
    FrameDestroy(Child(UI_GAME_CHILD_NET_WAIT));  // connected to the creation server
    s_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    UiMsgBroadcast<UI_MSG_CHAR_CREATE_READY>();
    EXPECT_EQ(Children(), "5");
    EXPECT_NE(Log().find("character creation is ready in UI state 2"), std::string::npos);
    s_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    Take();
    UiMsgBroadcast<UI_MSG_CHAR_CREATE_READY>();
    EXPECT_EQ(Take(), std::vector<std::string>({"ui CharCreateReady", "download clear", "child 5 msg 71",
                                                "child 3 create"}));
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
    UiMsgBroadcast<UI_MSG_CHAR_CREATE_READY>();
    EXPECT_EQ(Children(), "3 5");
    EXPECT_NE(Log().find("ready again while it is open"), std::string::npos);

    // The server's dialogs replace the one they find.
    for (int i = 0; i < 2; ++i) {
        UiMsgBroadcast<UI_MSG_SERVER_TEXT_DIALOG>(L"\x108\x101");
        UiMsgRetryDialog retry = {0, L"\x108\x101"};
        UiMsgBroadcast<UI_MSG_RETRY_DIALOG>(&retry);
    }
    UiMsgRetryDialog none = {0, nullptr};
    UiMsgBroadcast<UI_MSG_RETRY_DIALOG>(&none);
    EXPECT_EQ(Children(), "3 5 11 12");
}

}  // namespace

namespace {

//============================================================================
// The one-shot login record, through the interface's start-up and the Root
//============================================================================

class UiGameStartTest : public uih::UiStartTest {
protected:
    void SetUp() override {
        UiStartTest::SetUp();
        s_record = &record;
        s_pregameState = UI_STATE_PREGAME_LOGIN;
        previous = UiGameChildProcsSet(s_children);
    }
    void TearDown() override {
        UiStartTest::TearDown();
        UiGameChildProcsSet(previous);
        s_record = nullptr;
        s_password.clear();
    }
    const FrameProc* previous = nullptr;
};

// The login record goes to the first pre-game only, then it is wiped: a
// log-out shows the login screen without logging in again, and the
// password is in no record and no longer a live secret.
TEST_F(UiGameStartTest, TheStartUpLoginGoesToTheFirstPregameOnly) {
    ParamParseCommandLineText(L"-email=ayla@vex.invalid -character=Tamsin");
    ASSERT_EQ(Start(L"s3cret"), 1);
    record.Take();
    UiRootCreate();
    const Frame* root = FrameFindChildByName(FrameGetRoot(), L"Root");
    ASSERT_TRUE(root);
    ASSERT_TRUE(FrameGetChild(root->msg.id, UI_GAME_CHILD_CODE));
    std::vector<std::string> events = record.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "child 5 auto-login ayla@vex.invalid Tamsin"), events.end())
        << ::testing::PrintToString(events);
    EXPECT_NE(std::find(events.begin(), events.end(), "mission account ayla@vex.invalid"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "err email ayla@vex.invalid"), events.end());
    EXPECT_EQ(s_password, L"s3cret");
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    EXPECT_FALSE(ErrSecretIsLive());
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);

    // Log out: the new pre-game gets no login.
    s_password.clear();
    UiMsgMissionConnectResult logout = {1, {0, 0, 0, 0, 0, 0}, 0};
    UiMsgBroadcast<UI_MSG_MISSION_CONNECT_RESULT>(&logout);
    events = record.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "gc logout"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "child 5 create"), events.end());
    for (const std::string& e : events)
        EXPECT_EQ(e.find("auto-login"), std::string::npos) << e;
    EXPECT_TRUE(s_password.empty());
    for (const std::string& e : record.events)
        EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
}

}  // namespace
