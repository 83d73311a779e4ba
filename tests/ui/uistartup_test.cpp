// The interface's start-up and shutdown: the display mode the preferences
// and the display choose, the fallback modes, the video-card check, what
// start-up leaves and what shutdown takes away; and the small operations of
// the UI API.
#include "uiharness.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/event/eventctx.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "vx/const/constskill.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiframerate.h"
#include "vx/ui/uimsg.h"

#include <string>
#include <vector>

namespace {

using uih::UiStartTest;

unsigned HandlersOf(EventContext* context, unsigned id) {
    unsigned count = 0;
    for (auto it = context->dispatcher.handlers[id].Head(); it; it = context->dispatcher.handlers[id].Next(it))
        ++count;
    return count;
}

std::string FullScreenMode(HGrDevice device) {
    return std::to_string(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_CX)) + "x" +
           std::to_string(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_CY)) + "x" +
           std::to_string(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS)) + "@" +
           std::to_string(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
}

// What a start-up on the default preferences (the user's language, English
// here) tells the modules that follow the text and audio languages.
const std::vector<std::string>& LanguagesStarted() {
    static const std::vector<std::string> s_lines = {"language text 0",          "language gc 0",
                                                     "language url 0",           "language mission text 0",
                                                     "font set 0 0",             "language mission audio 0"};
    return s_lines;
}

// Settings records the back end received.
void CountApply(void* count, DdiId, const DdiCmd* cmd) {
    if (cmd->kind == DDI_CMD_APPLY_SETTINGS)
        ++*static_cast<unsigned*>(count);
}

}  // namespace

// The full-screen mode from the preferences and what the display offers
// (the script's modes: 640 x 480 and 1024 x 768 at 24 bits and 60 Hz).
TEST_F(UiStartTest, TheFullScreenModeIsThePreferredOneWhereTheDisplayOffersIt) {
    const struct {
        const char* what;
        uint32_t    width, height, refresh;
        bool        safe;
        const char* mode;
    } cases[] = {
        {"offered", 1024, 768, 60, false, "1024x768x24@60"},
        {"a rate the mode lacks: the device's own", 1024, 768, 75, false, "1024x768x24@0"},
        {"a size the display lacks", 1280, 1024, 60, false, "800x600x24@0"},
        {"safe mode, whatever the preferences say", 1024, 768, 60, true, "800x600x24@0"},
    };
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    for (const auto& c : cases) {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, c.width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, c.height);
        PrefSetValue(PREF_VALUE_REFRESH, c.refresh);
        HGrDevice device = nullptr;
        EXPECT_EQ(UiCreateGraphicsDevice(&device, c.safe), 1) << c.what;
        ASSERT_TRUE(device);
        EXPECT_EQ(GrDeviceGetMode(device), (uint32_t)GR_MODE_FULLSCREEN) << c.what;
        EXPECT_EQ(FullScreenMode(device), c.mode) << c.what;
        HandleClose(device);
    }
}

// A window when the preferences ask for one; the borderless full-window
// choice moves into ScreenBorderless once and is cleared.
TEST_F(UiStartTest, AWindowedStartTakesTheWindowPreferences) {
    PrefSetFlag(PREF_FLAG_WINDOWED, 1);
    PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 1);
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, 900);
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    HGrDevice device = nullptr;
    ASSERT_EQ(UiCreateGraphicsDevice(&device, false), 1);
    EXPECT_EQ(GrDeviceGetMode(device), (uint32_t)GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX), 900u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN), 0u);
    HandleClose(device);
}

// When the preferred mode and the window fail, the plain full-screen modes
// follow in their order, quietly, and the first that validates stays: each
// further failure moves one step down the chain.
TEST_F(UiStartTest, FailedModesFallBackThroughThePlainFullScreenModes) {
    const char* chain[] = {"1024x768x32@0", "1024x768x16@0", "800x600x32@0", "800x600x16@0", "640x480x16@0"};
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1024);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 768);
    PrefSetValue(PREF_VALUE_REFRESH, 60);
    PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, 2);
    for (unsigned step = 0; step < 5; ++step) {
        unsigned applied = 0;
        recorder->SetHook(CountApply, &applied);
        recorder->script.applyFailures = 2 + step;  // full screen, the window, then the chain's first steps
        HGrDevice device = nullptr;
        EXPECT_EQ(UiCreateGraphicsDevice(&device, false), 1) << step;
        recorder->SetHook(nullptr, nullptr);
        EXPECT_EQ(applied, 3 + step) << "one validation a mode";
        EXPECT_EQ(GrDeviceGetMode(device), (uint32_t)GR_MODE_FULLSCREEN);
        EXPECT_EQ(FullScreenMode(device), chain[step]);
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE), 0u);
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE), 0u);
        HandleClose(device);
    }
    EXPECT_TRUE(record.Take().empty()) << "nothing is reported";
}

// No mode at all: the player is told once (text 59, link 1), the device is
// closed and the client context closes.
TEST_F(UiStartTest, WithoutAUsableModeStartUpTellsThePlayerAndClosesTheContext) {
    recorder->script.applyFailures = 1000;
    EXPECT_EQ(Start(L"s3cret"), 0);
    EXPECT_EQ(record.Take(), std::vector<std::string>{"alert Unable to initialize 3D @1"});
    EXPECT_FALSE(GrDeviceIsCreated());
    EXPECT_FALSE(UiIsStarted());
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    Pass();
    EXPECT_EQ(contextStops, 1u);
}

// The video-card check over (vendor, device, LastDevice): the warning, what
// the player answers, and what LastDevice holds afterwards.
TEST_F(UiStartTest, TheVideoCardCheckWarnsAboutUnsupportedCards) {
    const struct {
        const char* what;
        uint32_t    vendor, device, lastDevice;
        int         answer;
        int         started;
        bool        warned;
        uint32_t    lastAfter;
    } cases[] = {
        {"always refused, even when seen before", 0x10DE, 0x002A, 0x002A, 1, 1, true, 0x002A},
        {"always refused, declined", 0x5333, 0x8D04, 0x1234, 0, 0, true, 0x1234},
        {"refused when new", 0x1002, 0x4C5A, 0x1234, 1, 1, true, 0x4C5A},
        {"refused when new, seen before", 0x1002, 0x4C5A, 0x4C5A, 1, 1, false, 0x4C5A},
        {"refused when new, declined", 0x8086, 0x7125, 0x1234, 0, 0, true, 0x7125},
        {"unknown vendor", 0x1AB8, 0x0010, 0x1234, 1, 1, true, 0x0010},
        {"a known card", 0x10DE, 0x0400, 0x1234, 1, 1, false, 0x0400},
    };
    for (const auto& c : cases) {
        LeaveContext();
        EnterContext();
        contextStops = 0;
        recorder->script.vendorId = c.vendor;
        recorder->script.deviceId = c.device;
        PrefSetValue(PREF_VALUE_LAST_DEVICE, c.lastDevice);
        links->answers = {c.answer};
        EXPECT_EQ(Start(), c.started) << c.what;
        std::vector<std::string> expected;
        if (c.warned)
            expected.push_back("choice Vexholm has detected that @0 -> " + std::to_string(c.answer));
        if (c.started)
            expected.insert(expected.end(), LanguagesStarted().begin(), LanguagesStarted().end());
        EXPECT_EQ(record.Take(), expected) << c.what;
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LAST_DEVICE), c.lastAfter) << c.what;
        EXPECT_EQ(GrDeviceIsCreated(), c.started == 1) << c.what;
        Pass();
        EXPECT_EQ(contextStops, c.started ? 0u : 1u) << c.what << ": a refusal closes the context";
    }
}

// What start-up leaves (device, frame system, forms, handler, the record
// without secrets) and that shutdown takes all of it away again.
TEST_F(UiStartTest, StartUpThenShutdownLeavesNoFrameHandlerDeviceOrPassword) {
    ParamParseCommandLineText(L"-email=ayla@vex.invalid -character=Tamsin");
    const unsigned handles = HandleGetAllocCount();
    ASSERT_EQ(Start(L"s3cret"), 1);
    EXPECT_TRUE(UiIsStarted());
    EXPECT_TRUE(GrDeviceIsCreated());
    EXPECT_EQ(HandlersOf(context, EVENT_GR_LOST), 1u);
    EXPECT_EQ(FrameFormCount(), 111u) << "the fixture's form file";
    EXPECT_TRUE(UiAutoLoginHoldsSecret());
    EXPECT_TRUE(ErrSecretIsLive());
    const LOGIN_RECORD* kept = UiGetStartupRecord();
    EXPECT_EQ(kept->password[0], 0);
    EXPECT_EQ(kept->accountName[0], 0);
    EXPECT_EQ(kept->characterName[0], 0);

    // The login record is handed out once, then it is gone (the Root's Game
    // frame would take it first).
    UiAutoLogin login;
    ASSERT_TRUE(UiAutoLoginTake(&login));
    EXPECT_EQ(std::wstring(login.account), L"ayla@vex.invalid");
    EXPECT_EQ(std::wstring(login.password), L"s3cret");
    EXPECT_EQ(std::wstring(login.character), L"Tamsin");
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    EXPECT_TRUE(ErrSecretIsLive()) << "the taken password is still a secret";
    UiAutoLoginWipe(&login);
    EXPECT_EQ(login.password[0], 0);
    EXPECT_FALSE(ErrSecretIsLive());
    EXPECT_FALSE(UiAutoLoginTake(&login));

    UiRootCreate();
    const Frame* root = FrameFindChildByName(FrameGetRoot(), L"Root");
    ASSERT_TRUE(root);
    FrameLayoutPass();
    Vec2 pos, size;
    FrameGetLayoutInfo(root->msg.id, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, FrameGetScreenSize().x) << "placed by the form SCREEN";
    EXPECT_EQ(size.y, FrameGetScreenSize().y) << "placed by the form SCREEN";
    // The window's caption buttons are the root's.
    for (const wchar_t* name : {L"BtnExit", L"BtnRestore", L"BtnMin"}) {
        const Frame* button = FrameFindChildByName(root, name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(FrameHasClass(button->msg.id, UiCaptionButtonProc));
    }
    // Text style 0 draws with font 0 of set 0: the fixture's fixed-width font,
    // its glyphs taken at the cell height of the font table.
    LogQueueReader* log = LogQueueOpen(0);
    auto width = [&](const wchar_t* text) {
        return FrameMeasureText(root->msg.id, text, (uint32_t)wcslen(text), FrameRectF{0, 0, 1e6f, 1e6f}, 0x10, 0, 0,
                                nullptr).x;
    };
    EXPECT_EQ(width(L"ABCDE"), 5 * width(L"W"));
    EXPECT_EQ(TestDrainLog(log).find("refused"), std::string::npos);
    LogQueueClose(log);


    Stop();
    EXPECT_FALSE(UiIsStarted());
    EXPECT_EQ(HandlersOf(context, EVENT_GR_LOST), 0u);
    EXPECT_EQ(FrameGetLiveCount(), 0u);
    // The event system draws with the device to the context's end.
    LeaveContext();
    EXPECT_FALSE(GrDeviceIsCreated());
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

// The camera starts with the field of view and rotation speed the player
// chose, and the options reach it through the program's links.
TEST_F(UiStartTest, TheCameraTakesItsFieldOfViewAndRotationSpeedFromThePreferences) {
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 60);
    PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, 150);
    ASSERT_EQ(Start(), 1);
    EXPECT_NEAR(IGmCamGetFovSetting(), 60 * 3.14159265f / 180, 1e-6f);
    EXPECT_NEAR(IGmCamGetRotateSpeed(), 1.5f, 1e-6f);

    LinksProgram<UiLinks>().camSetFovDegrees(90);
    LinksProgram<UiLinks>().camSetPrefFactor(0);
    EXPECT_NEAR(IGmCamGetFovSetting(), 3.14159265f / 2, 1e-6f);
    EXPECT_EQ(IGmCamGetRotateSpeed(), 0.001f) << "never stopped altogether";
    Stop();
    GmCamSetFov(75);
    GmCamSetRotateSpeed(1);
}

// An unused auto-login record is wiped at shutdown.
TEST_F(UiStartTest, ShutdownWipesAnAutoLoginRecordNobodyTook) {
    ASSERT_EQ(Start(L"s3cret"), 1);
    EXPECT_TRUE(ErrSecretIsLive());
    Stop();
    EXPECT_FALSE(ErrSecretIsLive());
    UiAutoLogin login;
    EXPECT_FALSE(UiAutoLoginTake(&login));
}

// The driver's unrecoverable failure (event 8) tells the player and closes
// the context while the interface runs; after shutdown nobody hears it.
TEST_F(UiStartTest, ADriverFailureTellsThePlayerUntilShutdown) {
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(record.Take(), LanguagesStarted());
    Stop();
    Raise(EVENT_GR_LOST);
    EXPECT_TRUE(record.Take().empty());
    LeaveContext();
    EnterContext();
    ASSERT_EQ(Start(), 1);
    record.Take();
    Raise(EVENT_GR_LOST);
    EXPECT_EQ(record.Take(), std::vector<std::string>{"alert Vexholm has encountered an @6"});
    Pass();
    EXPECT_EQ(contextStops, 1u);
    EXPECT_FALSE(UiIsStarted());
}

// The frame-rate limit reads refresh rate and vertical sync from the device
// once there is one (the stored preference no longer decides).
TEST_F(UiStartTest, TheFrameRateLimitReadsVerticalSyncFromTheDevice) {
    ParamParseCommandLineText(L"");
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 2);
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 1);
    UiSetFrameRateLimit(0);
    EXPECT_EQ(EventGetFrameRate(), 60u) << "no device yet: no vertical sync";
    ASSERT_EQ(Start(), 1);
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 0);
    UiSetFrameRateLimit(0);
    EXPECT_EQ(EventGetFrameRate(), 0u) << "the device paces the frames";
    Stop();
}

// The UI state comes from whoever answers the query; none: UI_STATE_NONE.
TEST_F(UiStartTest, TheUiStateIsTheQuerysAnswer) {
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);
    {
        uih::Responder responder;
        responder.state = 4;
        EXPECT_EQ(UiGetState(), 4u);
    }
    Stop();
}

TEST(UiApi, TheAnchorKeepsAFrameAtItsNearerEdges) {
    const Vec2 parent = {800, 600}, size = {100, 50};
    const struct {
        Vec2     pos;
        bool     exact;
        uint32_t anchor;
    } cases[] = {
        {{10, 10}, false, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{690, 540}, false, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP},
        {{350, 275}, false, 0},
        {{350, 275}, true, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{600, 20}, false, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM},
        {{340, 540}, false, FRAME_ANCHOR_TOP},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiChooseAnchor(c.pos, size, parent, c.exact), c.anchor) << c.pos.x << "," << c.pos.y << " " << c.exact;
}

TEST(UiApi, TerritoryNames) {
    const std::pair<int32_t, uint32_t> cases[] = {{0, 2576}, {1, 2580}, {2, 2578},   {3, 2581},   {4, 2579},
                                                  {5, 2577}, {6, 2577}, {-2, 2575}, {7, 100298}, {-1, 100298}};
    for (const auto& c : cases)
        EXPECT_EQ(UiTerritoryGetNameTextId(c.first), c.second) << c.first;
}

TEST(UiApi, ChoiceListsOfTheSkillListsTheTournamentSortAndNoneForOthers) {
    const PrefValueMapping* list = (const PrefValueMapping*)1;
    unsigned count = 99;
    const std::pair<unsigned, unsigned> lists[] = {{PREF_VALUE_SKILL_LIST_FILTER_RARITY, 3},
                                                   {PREF_VALUE_SKILL_LIST_SORT_METHOD, 8},
                                                   {PREF_VALUE_SKILL_LIST_VIEW_MODE, 3}};
    for (const auto& l : lists) {
        UiPrefGetChoices(l.first, &list, &count);
        ASSERT_EQ(count, l.second) << l.first;
        for (unsigned i = 0; i < count; ++i)
            EXPECT_TRUE(list[i].clientValue == i && list[i].storedValue == i) << l.first << " " << i;
    }
    // The tournament window's party sort: pairs stored as 1, one by one as 0.
    UiPrefGetChoices(PREF_VALUE_AUTO_TOURN_PARTY_SORT, &list, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(list[0].clientValue == 1 && list[0].storedValue == 0);
    EXPECT_TRUE(list[1].clientValue == 0 && list[1].storedValue == 1);
    list = (const PrefValueMapping*)1;
    count = 99;
    UiPrefGetChoices(PREF_VALUE_VOL_MUSIC, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
}

namespace {
int s_homeTerritory;
int HomeTerritory() { return s_homeTerritory; }
}  // namespace

// Skill icons: the alternative art for home territories 5 and 6, where the
// skill has one.
TEST(UiApi, SkillIconsTakeTheAlternativeArtWhereTheHomeTerritoryShowsIt) {
    unsigned withAlt = 0, without = 0;
    for (unsigned skill = 1; skill < 3433 && !(withAlt && without); ++skill) {  // below the none row
        if (ConstSkillGet(skill)->iconFile2)
            withAlt = withAlt ? withAlt : skill;
        else if (ConstSkillGet(skill)->iconFile)
            without = without ? without : skill;
    }
    ASSERT_TRUE(withAlt && without);
    MissionCliLinks links = LinksProgram<MissionCliLinks>();
    links.gcGetHomeTerritory = HomeTerritory;
    const MissionCliLinks* previous = LinksSet<MissionCliLinks>(&links);
    for (int territory : {-1, 0, 4, 5, 6}) {
        s_homeTerritory = territory;
        const bool alt = territory == 5 || territory == 6;
        EXPECT_EQ(UiSkillGetIconFileId(withAlt),
                  alt ? ConstSkillGet(withAlt)->iconFile2 : ConstSkillGet(withAlt)->iconFile) << territory;
        EXPECT_EQ(UiSkillGetIconFileId(without), ConstSkillGet(without)->iconFile) << territory;
    }
    LinksSet<MissionCliLinks>(previous);
}
