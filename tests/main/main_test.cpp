// Start-up and shutdown: the login record, the install check, the sound and
// frame-rate choices, the client context's life, and the program itself.
#include "vxtest.h"
#include "fcpeer.h"
#include "updatesign.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/eventctx.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlsound.h"
#include "engine/sound/mix/mixkit.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "ddirecorder.h"
#include "../model/mdlwriter.h"
#include "net/file/dnbloat.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "imgconverters.h"
#include "base/rtl/program.h"
#include "net/diaglib/diag.h"
#include "base/rtl/file.h"
#include "vx/const/constmanifest.h"
#include "vx/const/consttext.h"
#include "vx/main/mainstart.h"
#include "vx/net/cli/gcapi.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiapi.h"
#include "base/services/url.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uiframerate.h"
#include "vx/ui/uilinks.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"
#include "base/rtl/err.h"
#include "../model/mdlstored.h"

#include <windows.h>
#include <shlobj.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const unsigned WORKER = 1;
EventContext* s_started;

void OnStart(const EVENT_INFO*, const void*) { s_started = EventContextGetActive(); }

// Log lines written while it is open.
struct LogLines {
    LogQueueReader* reader = LogQueueOpen(0);
    ~LogLines() { LogQueueClose(reader); }
    bool Has(const wchar_t* part) {
        unsigned severity;
        bool found = false;
        while (const wchar_t* text = LogQueueRead(reader, &severity))
            found = found || std::wstring(text).find(part) != std::wstring::npos;
        return found;
    }
    // The lines holding part, in the order they were written.
    std::vector<std::wstring> With(const wchar_t* part) {
        std::vector<std::wstring> lines;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(reader, &severity))
            if (std::wstring(text).find(part) != std::wstring::npos)
                lines.push_back(text);
        return lines;
    }
};

// What the client's shutdown handler closes, in its order.
const std::vector<std::wstring> SHUTDOWN_TRACE = {
    L"Client shutdown: preferences",
    L"Client shutdown: user interface",
    L"Client shutdown: agent view",
    L"Client shutdown: agents",
    L"Client shutdown: login and game connections",
    L"Client shutdown: composites",
    L"Client shutdown: models",
    L"Client shutdown: sound",
};

// Passes of every context until none is left (a replay waits for its file
// to be read on a worker); false when they have not ended within 20 s.
bool RunUntilNoContext(uint32_t& now) {
    uint32_t start = TimeGetRealMs();
    for (uint32_t i = 0; EventContextCountForTest() && TimeGetRealMs() - start < 20000; ++i) {
        now = TimeGetRealMs() + i * 20;
        EventSchedule(now, WORKER);
        if (EventContextCountForTest())
            Sleep(1);
    }
    return EventContextCountForTest() == 0;
}

}  // namespace

// Contexts are scheduled by hand; the preferences live in a client context of
// the test's own (without an archive nothing is saved).
class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EventContextCountForTest(), 0u);
        EventSetManualSchedule(true);
        EventSetFrameRate(0);
        ParamResetForTest();
        PrefResetForTest();
        MainResetForTest();
    }
    void TearDown() override {
        PropContextSet(nullptr);
        EventStop();
        uint32_t now;
        RunUntilNoContext(now);
        EventSchedulerReset();
        PropContextSet(nullptr);
        // The client's focus outlives its context: the next test starts
        // inactive, with the sound layer's focus as at start-up.
        MainSetActive(false);
        SndSetAppActive(true);
        // The interface's start registered the fonts; its shutdown only
        // closes them, and the next test's start registers them again.
        FrameFontReset();
        EventSetFrameRate(0);
        PrefResetForTest();
        ParamResetForTest();
    }
    // A client context whose create handler does nothing, entered.
    void EnterClient() {
        s_started = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        for (int i = 0; i < 100 && !s_started; ++i)
            EventSchedule(TimeGetRealMs() + i, WORKER);
        ASSERT_TRUE(s_started);
        PropContextSet(s_started->property);
        PrefInitialize();
    }
    // A client entered with the sound the start-up opens on the mixer kit's
    // capture at `rate`, the listener at the origin looking along y, every
    // type at full volume.
    void EnterClientMixing(unsigned rate) {
        EnterClient();
        SndSetWindow(this);
        MixKitSetCapture(true, rate);
        SndSetHardware3d(false);  // software mixing: the mixer kit
        MainStartSound();
        ASSERT_EQ(SndGetDeviceKind(), SND_DEVICE_FMOD);
        SndSetListener(Vec3{0, 0, 0}, Vec3{0, 1, 0});
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
    }
};

TEST_F(MainTest, LoginRecordTakesOptionsElseStoredPreferences) {
    EnterClient();
    const std::wstring longEmail(300, L'e');
    const struct {
        std::wstring cmdLine;
        const wchar_t* storedEmail;
        const wchar_t* storedCharacter;
        std::wstring account;
        std::wstring password;
        std::wstring character;
    } cases[] = {
        {L"-email=ayla@vex.invalid -password=s3cret -character=Orla.Fen", L"kept@vex.invalid", L"Brann",
         L"ayla@vex.invalid", L"s3cret", L"Orla.Fen"},
        // Empty options fall back to what is stored; the password never does.
        {L"", L"kept@vex.invalid", L"Brann", L"kept@vex.invalid", L"", L"Brann"},
        {L"-password=s3cret", L"", L"", L"", L"s3cret", L""},
        // Bounded copies always terminate: 255 and 19 units.
        {L"-email=" + longEmail + L" -character=Abcdefghijklmnopqrstuvwxy", L"", L"",
         std::wstring(255, L'e'), L"", L"Abcdefghijklmnopqrs"},
    };
    for (const auto& c : cases) {
        ParamResetForTest();
        ParamParseCommandLineText(c.cmdLine.c_str());
        PrefSetString(PREF_STRING_EMAIL, c.storedEmail);
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, c.storedCharacter);
        PrefSetValue(PREF_VALUE_VOL_MUSIC, 37);
        PrefSetFlag(PREF_FLAG_NO_LOD, 1);
        LOGIN_RECORD record;
        memset(&record, 0xCC, sizeof(record));
        MainFillLoginRecord(&record, false);
        EXPECT_EQ(std::wstring(record.accountName), c.account) << c.cmdLine;
        EXPECT_EQ(std::wstring(record.password), c.password) << c.cmdLine;
        EXPECT_EQ(std::wstring(record.characterName), c.character) << c.cmdLine;
        EXPECT_EQ(record.loginFlags, 0u);  // neither flag has an option
        EXPECT_EQ(record.modifiersHeld, 0u);
        EXPECT_EQ(record.volMusic, 37u);
        EXPECT_EQ(record.noLod, 1u);
        // Nothing of the old memory survives behind the texts.
        EXPECT_EQ(record.password[255], 0);
        // A record holding a password is a live secret until it is wiped.
        EXPECT_EQ(ErrSecretIsLive(), !c.password.empty()) << c.cmdLine;
        MainLoginRecordWipe(&record);
        EXPECT_FALSE(ErrSecretIsLive());
        EXPECT_EQ(record.password[0], 0);
    }
}

TEST_F(MainTest, HoldingAltControlAndShiftAtStartIsRecorded) {
    EnterClient();
    const BYTE keys[] = {VK_MENU, VK_CONTROL, VK_SHIFT};
    LOGIN_RECORD record;
    for (unsigned held = 0; held <= 3; ++held) {
        for (unsigned i = 0; i < held; ++i)
            keybd_event(keys[i], 0, 0, 0);
        MainFillLoginRecord(&record);
        for (unsigned i = 0; i < held; ++i)
            keybd_event(keys[i], 0, KEYEVENTF_KEYUP, 0);
        if (held == 3 && !record.modifiersHeld)
            GTEST_SKIP() << "injected keys do not reach the key state on this display";
        EXPECT_EQ(record.modifiersHeld, held == 3 ? 1u : 0u) << held << " keys held";
    }
}

TEST_F(MainTest, TheFirstMatchingSoundOptionWins) {
    const struct {
        const wchar_t* cmdLine;
        unsigned kind;
        uint32_t variable;
    } cases[] = {
        {L"", MAIN_SOUND_AUTO, 0},
        {L"-nosound -mute -dsound -sndasio -sndwinmm -sndfastbuf", MAIN_SOUND_NONE, 0},
        {L"-mute -dsound -sndasio", MAIN_SOUND_MUTE, 0},
        {L"-dsound -sndasio -sndfastbuf", MAIN_SOUND_DIRECTSOUND, 0},
        {L"-sndasio -sndwinmm", MAIN_SOUND_FMOD, 0x30027BEA},
        {L"-sndwinmm -sndfastbuf", MAIN_SOUND_FMOD, 0x30311CD0},
        {L"-sndfastbuf", MAIN_SOUND_AUTO, 0x636FFF0F},
    };
    for (const auto& c : cases) {
        ParamResetForTest();
        ParamParseCommandLineText(c.cmdLine);
        MainSoundChoice choice = MainChooseSound();
        EXPECT_EQ(choice.kind, c.kind) << c.cmdLine;
        EXPECT_EQ(choice.variable, c.variable) << c.cmdLine;
    }
}

TEST(MainFrameRate, TheLimitFollowsTheSettings) {
    const struct {
        unsigned fps, param, pref, refresh;
        bool     vsync;
        unsigned rate;
    } cases[] = {
        {0, 0, 0, 0, false, 400},    // unlimited
        {60, 0, 0, 0, false, 60},
        {0, 0, 1, 0, false, 30},     // FpsLimit 1
        {0, 0, 2, 0, false, 60},
        {0, 0, 3, 75, false, 75},    // the refresh rate
        {0, 0, 3, 0, false, 400},    // refresh rate not known
        {60, 30, 2, 0, false, 30},   // the fps option wins over FpsLimit
        {0, 10, 0, 0, false, 15},    // never below 15
        {0, 1000, 0, 0, false, 400}, // nor above 400
        {0, 0, 0, 60, true, 0},      // vertical sync paces at the refresh rate
        {30, 0, 0, 60, true, 30},    // below it the limit stays
        {0, 0, 0, 1, true, 400},     // a stored refresh of 1 is not a rate
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiFrameRateFor(c.fps, c.param, c.pref, c.refresh, c.vsync), c.rate)
            << c.fps << " " << c.param << " " << c.pref << " " << c.refresh << " " << c.vsync;
}

TEST(MainSettings, TheFileServerDomainMustBeAHostName) {
    const std::wstring label63(63, L'a'), label64(64, L'a');
    const struct {
        std::wstring text;
        bool         taken;
    } cases[] = {
        {L"p12.vxfc.invalid", true},
        {L"File-net.example0.invalid", true},
        {label63 + L".invalid", true},
        {L"", false},
        {L"two words.invalid", false},
        {L"evil.invalid\r\nHost: x", false},
        {L"..\\x", false},
        {L".lead.invalid", false},
        {L"trail.invalid.", false},
        {L"double..dot", false},
        {L"-lead.invalid", false},
        {label64 + L".invalid", false},
        {std::wstring(40, L'a') + L"." + std::wstring(40, L'b') + L"." + std::wstring(20, L'c'), false},  // 102 > 95
    };
    for (const auto& c : cases) {
        char out[MAIN_DOMAIN_CHARS] = "unchanged";
        EXPECT_EQ(MainDomainIsValid(c.text.c_str(), out, MAIN_DOMAIN_CHARS), c.taken) << c.text.size();
        if (c.taken) {
            EXPECT_EQ(std::string(out), std::string(c.text.begin(), c.text.end()));
        }
    }
}

TEST_F(MainTest, FocusSwitchesTheFrameRateLimitOnEveryPass) {
    EnterClient();
    uint32_t word = 0;
    EVENT_INFO info = {EVENT_MODE_LIVE, 0, 0, &word, nullptr};
    uint32_t active = 0;
    EVENT_INFO activate = {EVENT_MODE_LIVE, EVENT_ACTIVATE, sizeof(active), &word, nullptr};

    MainClientOnSetFocus(&info, nullptr);
    EXPECT_TRUE(MainIsActive());
    EXPECT_TRUE(SndGetAppActive());
    EXPECT_EQ(EventGetFrameRate(), UI_FPS_UNLIMITED);
    MainClientOnKillFocus(&info, nullptr);
    EXPECT_FALSE(MainIsActive());
    EXPECT_FALSE(SndGetAppActive());
    EXPECT_EQ(EventGetFrameRate(), 60u);
    // Something else lifting the limit is undone on the next pass.
    EventSetFrameRate(0);
    MainClientOnClock(&info, nullptr);
    EXPECT_EQ(EventGetFrameRate(), 60u);
    MainClientOnSetFocus(&info, nullptr);
    EXPECT_EQ(EventGetFrameRate(), UI_FPS_UNLIMITED);
    // The start-up windows are windowed: activation changes nothing there.
    MainClientOnActivate(&activate, &active);
    EXPECT_TRUE(MainIsActive());
    MainClientOnClock(&info, nullptr);
    EXPECT_EQ(EventGetFrameRate(), UI_FPS_UNLIMITED);
    // The user's FpsLimit caps even an active client.
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 1);
    MainClientOnClock(&info, nullptr);
    EXPECT_EQ(EventGetFrameRate(), 30u);
}

//============================================================================
// The install check
//============================================================================

namespace {

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ProgramDir() {
    std::wstring path = ProgramPath();
    return path.substr(0, path.rfind(L'\\') + 1);
}

void SetInstalledPath(HKEY root, const std::wstring& path) {
    HKEY key = OsRegCreateKey(root, InInstallGetRegistryFolder(), KEY_ALL_ACCESS);
    if (path.empty())
        OsRegDeleteValue(key, L"Path");
    else
        OsRegSetString(key, L"Path", path.c_str());
    OsRegCloseKey(key);
}

void InstallTexts() {
    static bool s_done;
    if (s_done)
        return;
    s_done = true;
    static const char* const texts[INSTR_COUNT] = {"Vexholm Test", "", "", "", "", "", "", "", "", "", "", "",
                                                   "", "", ""};
    static const GUID guid = {0x2b4f8e10, 0x61c3, 0x4d2a, {0x8e, 0x07, 0x93, 0x5c, 0x1a, 0x44, 0xd0, 0x6b}};
    InInstallInitialize(texts, guid);
}

}  // namespace

namespace {

// The player's answer in the splash: keep this copy, or close when asked to uninstall.
std::wstring s_asked;
int AnswerSplash(const wchar_t* installedPath, bool uninstall) {
    EXPECT_TRUE(installedPath && installedPath[0]);
    s_asked = uninstall ? L"asked uninstall=1" : L"asked run=1";
    return uninstall ? MAIN_INSTALL_CLOSED : MAIN_INSTALL_RUN_HERE;
}

}  // namespace

TEST_F(MainTest, InstallCheckActsOnlyOnTheMachineEntryForThisProgram) {
    InstallTexts();
    MainSetInstallChoiceProc(AnswerSplash);
    const std::wstring self = ProgramPath();
    const std::wstring selfName = self.substr(self.rfind(L'\\') + 1);
    const std::wstring elsewhere = TestDataDir() + L"installed\\" + selfName;
    const std::wstring marker = ProgramDir() + L"Vx.dat";
    std::wstring upper = self;
    for (wchar_t& c : upper)
        c = towupper(c);
    const struct {
        const char*  name;
        std::wstring machine;
        std::wstring user;
        bool         marker;
        const wchar_t* cmdLine;
        unsigned     result;
        bool         installedCopy;
        const wchar_t* logged;
    } cases[] = {
        {"none registered", L"", L"", false, L"", 1, false, nullptr},
        {"only the user's entry", L"", self, false, L"", 1, false, nullptr},
        {"this program", self, L"", false, L"", 1, true, nullptr},
        {"this program in capitals", upper, L"", false, L"", 1, true, nullptr},
        {"another program", L"C:\\windows\\system32\\notepad.exe", L"", false, L"", 1, false,
         L"does not name this program"},
        {"another folder with the data file here", elsewhere, L"", true, L"", 1, true, nullptr},
        // Elsewhere, or to be removed: the player is asked.
        {"another folder", elsewhere, L"", false, L"", 1, false, L"asked run=1"},
        {"uninstall from another folder", elsewhere, L"", false, L"-uninstall", 0, false, L"asked uninstall=1"},
        {"uninstall this program", self, L"", true, L"-uninstall", 0, false, L"asked uninstall=1"},
    };
    for (const auto& c : cases) {
        SetInstalledPath(HKEY_LOCAL_MACHINE, c.machine);
        SetInstalledPath(HKEY_CURRENT_USER, c.user);
        if (c.marker)
            TestWriteFile(marker, "x", 1);
        ParamResetForTest();
        ParamParseCommandLineText(c.cmdLine);
        MainResetForTest();
        LogLines log;
        s_asked.clear();
        EXPECT_EQ(MainInstallCheck(0), c.result) << c.name;
        EXPECT_EQ(MainIsInstalledCopy(), c.installedCopy) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged) || s_asked == c.logged) << c.name;
        } else {
            EXPECT_TRUE(s_asked.empty()) << c.name;
        }
        DeleteFileW(marker.c_str());
    }
    SetInstalledPath(HKEY_LOCAL_MACHINE, L"");
    SetInstalledPath(HKEY_CURRENT_USER, L"");
    MainSetInstallChoiceProc(nullptr);
}

TEST_F(MainTest, TheSplashAnswerDecidesWhetherStartUpGoesOn) {
    const std::wstring missing = TestDataDir() + L"nowhere\\Vx.exe";
    const struct {
        unsigned result;
        unsigned goOn;
    } cases[] = {
        {MAIN_INSTALL_COPY_OVER, 1},  // no installed file to run: this copy runs
        {MAIN_INSTALL_RUN_HERE, 1},
        {MAIN_INSTALL_CLOSED, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainInstallApply(c.result, missing.c_str()), c.goOn) << c.result;
    EXPECT_ASSERTION(MainInstallApply(4, missing.c_str()), "No valid case for switch variable 'inst'");
}

//============================================================================
// The client context
//============================================================================

namespace {

std::vector<std::string> s_alerts;
void RecordAlert(const char* message, int urlId) {
    s_alerts.push_back(std::string(message) + " @" + std::to_string(urlId));
}
int RecordChoice(const char* message, const char* question, int urlId) {
    s_alerts.push_back(std::string(message) + " / " + question + " @" + std::to_string(urlId));
    return 0;
}
bool NoUrl(int) { return false; }
// The program's links with the alerts recorded and no browser.
const UiLinks s_recordedLinks = [] {
    UiLinks links = LinksProgram<UiLinks>();
    links.alertShow = RecordAlert;
    links.alertShowChoice = RecordChoice;
    links.urlOpen = NoUrl;
    return links;
}();

// The client's set-up: the installation's texts, preferences, the command
// line, the links and a login server nobody serves (its first connect fails).
bool PrepareClient(const wchar_t* cmdLine, const UiLinks* links) {
    InstallTexts();
    PrefInitialize();
    ParamParseCommandLineText(cmdLine);
    LinksSet<UiLinks>(links);
    return GcSetAuthServer(L"127.0.0.1:1");
}

// Handlers of an event in the client context.
unsigned HandlersOf(EventContext* context, unsigned id) {
    unsigned count = 0;
    for (auto it = context->dispatcher.handlers[id].Head(); it; it = context->dispatcher.handlers[id].Next(it))
        ++count;
    return count;
}

// The client's create handler, noting its context.
void CreateClientNoted(const EVENT_INFO* info, const void* data) {
    s_started = EventContextGetActive();
    MainClientCreate(info, data);
}

bool Zeros(const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (((const uint8_t*)data)[i])
            return false;
    return true;
}

}  // namespace

// No display mode validates: the player is told once, by the interface,
// and the client stops; its replay ends by itself without the alert.
TEST_F(MainTest, TheClientStopsWithoutAWindowAndItsReplayEndsByItself) {
    const std::wstring recording = TestDataDir() + L"client.rtve";
    DeleteFileW(recording.c_str());
    DdiRecorder recorder;
    recorder.script.applyFailures = 1000;
    InstallTexts();  // the client reads the territory from the installation
    PrefInitialize();
    ParamParseCommandLineText(L"-password=s3cret");
    // The login layer starts too: its first connect goes to a port nobody serves.
    ASSERT_TRUE(GcSetAuthServer(L"127.0.0.1:1"));
    LinksSet<UiLinks>(&s_recordedLinks);
    s_alerts.clear();
    LOGIN_RECORD record;
    MainFillLoginRecord(&record, false);
    {
        LogLines log, trace;
        EventContextCreate(MainClientCreate, sizeof(record), &record, recording.c_str());
        uint32_t now;
        EXPECT_TRUE(RunUntilNoContext(now));
        EXPECT_TRUE(log.Has(L"The user interface could not start; the client stops"));
        EXPECT_EQ(EventGetFrameRate(), 60u);
        // Everything it started is closed, once and in order.
        EXPECT_EQ(trace.With(L"Client shutdown: "), SHUTDOWN_TRACE);
    }
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    EXPECT_FALSE(ErrSecretIsLive());
    // The player is told once, with the help page of a 3D start failure.
    ASSERT_EQ(s_alerts.size(), 1u);
    EXPECT_EQ(s_alerts[0].rfind("Unable to initialize 3D output.", 0), 0u) << s_alerts[0];
    EXPECT_EQ(s_alerts[0].substr(s_alerts[0].size() - 3), " @1");
    EventSchedulerReset();
    std::string bytes = TestReadFile(recording);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(std::string("s\0003\000c\000r\000e\000t", 11)), std::string::npos);

    // The replay runs the same procedure and ends when its recording does,
    // without a modal window nobody would answer.
    LogLines log;
    EventContextCreatePlayback(MainClientCreate, recording.c_str());
    uint32_t now;
    EXPECT_TRUE(RunUntilNoContext(now));
    EXPECT_TRUE(log.Has(L"The user interface could not start; the client stops"));
    EXPECT_EQ(s_alerts.size(), 1u);
    LinksSet<UiLinks>(nullptr);
}

// The client's start brings the interface up on the device the preferences
// choose, with the root frame on the form file's screen; the password lives
// only in the auto-login record.  The shutdown leaves no frame, no handler
// of the interface and no copy of the password.
TEST_F(MainTest, TheInterfaceStartsWithTheClientAndItsShutdownLeavesNothing) {
    DdiRecorder recorder;
    ASSERT_TRUE(PrepareClient(L"-password=s3cret -email=ayla@vex.invalid -nosound", &s_recordedLinks));
    s_alerts.clear();
    const unsigned framesBefore = FrameGetLiveCount();
    LOGIN_RECORD record;
    MainFillLoginRecord(&record, false);
    s_started = nullptr;
    // The record's secret goes with it: the client's create handler wipes it.
    EventContextCreate(CreateClientNoted, sizeof(record), &record, nullptr);
    for (int i = 0; i < 200 && !(UiIsStarted() && FrameGetChild(0, 0)); ++i)
        EventSchedule(TimeGetRealMs() + i * 20, WORKER);
    EventContext* client = s_started;
    ASSERT_TRUE(UiIsStarted());
    ASSERT_TRUE(client);
    const FrameId root = FrameGetChild(0, 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(FrameFindChildByName(FrameGetRoot(), L"Root"), FrameGetObject(root));
    EXPECT_EQ(HandlersOf(client, EVENT_GR_LOST), 1u);
    EXPECT_TRUE(s_alerts.empty());
    EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);  // the preference's default

    // The record the interface keeps has its settings and no names or secret.
    const LOGIN_RECORD* kept = UiGetStartupRecord();
    EXPECT_TRUE(Zeros(kept->password, sizeof(kept->password)));
    EXPECT_TRUE(Zeros(kept->accountName, sizeof(kept->accountName)));
    // The Root's Game frame took the login record for its pre-game and wiped
    // it (without a character name there is nothing to log in with); the
    // secret still live is the login screen's password field (gone with the
    // interface below).
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    ASSERT_TRUE(game);
    const FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(pregame);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    EXPECT_TRUE(ErrSecretIsLive());

    EventStop();
    uint32_t now;
    EXPECT_TRUE(RunUntilNoContext(now));
    EventSchedulerReset();
    EXPECT_FALSE(UiIsStarted());
    EXPECT_FALSE(UiAutoLoginHoldsSecret());
    EXPECT_FALSE(ErrSecretIsLive());
    EXPECT_EQ(FrameGetLiveCount(), framesBefore);
    EXPECT_FALSE(GrDeviceIsCreated());
    UiAutoLogin login;
    EXPECT_FALSE(UiAutoLoginTake(&login));
    EXPECT_TRUE(Zeros(&login, sizeof(login)));
    LinksSet<UiLinks>(nullptr);
}

// The program's own pump, each call noted before it runs.
std::vector<std::string> s_pumped;
const UiLinks s_pumpNoted = [] {
    UiLinks links = s_recordedLinks;
    links.downloadPump = [] {
        s_pumped.push_back("downloads");
        LinksProgram<UiLinks>().downloadPump();
    };
    links.textUpdate = [](uint32_t elapsedMs) {
        s_pumped.push_back("texts");
        LinksProgram<UiLinks>().textUpdate(elapsedMs);
    };
    links.textBufferRecycle = [] {
        s_pumped.push_back("recycle");
        LinksProgram<UiLinks>().textBufferRecycle();
    };
    links.gcMsgQueuePump = [](uint32_t periodMs) {
        s_pumped.push_back("queue " + std::to_string(periodMs));
        LinksProgram<UiLinks>().gcMsgQueuePump(periodMs);
    };
    links.sndUpdate = [] {
        s_pumped.push_back("sound");
        LinksProgram<UiLinks>().sndUpdate();
    };
    return links;
}();

// The client context's tick reaches the root frame's pump: downloads,
// texts, recycle, the game connection's queue, sound, every frame; the
// root opens web pages through the program's links.
TEST_F(MainTest, TheClientsTickRunsTheRootFramesPump) {
    DdiRecorder recorder;
    ASSERT_TRUE(PrepareClient(L"-nosound", &s_pumpNoted));
    s_alerts.clear();
    s_pumped.clear();
    FrameFontReset();  // the fonts of an earlier start in this process

    LOGIN_RECORD record;
    MainFillLoginRecord(&record, false);
    EventContextCreate(CreateClientNoted, sizeof(record), &record, nullptr);
    for (int i = 0; i < 400 && s_pumped.size() < 10; ++i)
        EventSchedule(TimeGetRealMs() + i * 20, WORKER);
    ASSERT_GE(s_pumped.size(), 10u);
    const std::vector<std::string> pump = {"downloads", "texts", "recycle", "queue 16", "sound"};
    EXPECT_EQ(std::vector<std::string>(s_pumped.begin(), s_pumped.begin() + 5), pump);
    EXPECT_EQ(std::vector<std::string>(s_pumped.begin() + 5, s_pumped.begin() + 10), pump);

    // A web page through the root and the program's links reaches the shell
    // call; an address that is not a web page does not.
    ASSERT_TRUE(s_started);
    PropContextSet(s_started->property);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
    static std::vector<std::wstring> s_opened;
    s_opened.clear();
    UrlOpenProc previous = UrlSetOpenProc([](const wchar_t* url) { s_opened.push_back(url); });
    UiOpenUrl("file:///C:/Windows/notepad.exe");
    UiOpenUrl("https://www.vexholm.example/support");
    UrlSetOpenProc(previous);
    EXPECT_EQ(s_opened, std::vector<std::wstring>{L"https://www.vexholm.example/support"});

    EventStop();
    uint32_t now;
    EXPECT_TRUE(RunUntilNoContext(now));
    EventSchedulerReset();
    LinksSet<UiLinks>(nullptr);
}

// A replay of the client, run where a "Capture" folder is, writes each
// frame it draws there as a picture, except while a capture hold is on (the
// store keeps one while card, address or account entries are shown).  The
// replay runs in a private folder: a "Capture" folder beside other test
// programs would make their replays capture too.
namespace {

// The pictures in the current folder's "Capture", deleted when asked.
uint32_t CapturedPictures(bool remove = false) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(L"Capture\\*.bmp", &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do
        names.push_back(std::wstring(L"Capture\\") + found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    if (remove)
        for (const std::wstring& name : names)
            DeleteFileW(name.c_str());
    return (uint32_t)names.size();
}

}  // namespace

TEST_F(MainTest, AReplayCapturesEachDrawnFrameButTheHeldOnes) {
    DdiRecorder recorder;
    ASSERT_TRUE(PrepareClient(L"-nosound", &s_recordedLinks));
    FrameFontReset();
    const std::wstring recording = TestDataDir() + L"capture.rtve";
    DeleteFileW(recording.c_str());
    LOGIN_RECORD record;
    MainFillLoginRecord(&record, false);
    EventContextCreate(MainClientCreate, sizeof(record), &record, recording.c_str());
    for (int i = 0; i < 400 && !UiIsStarted(); ++i)
        EventSchedule(TimeGetRealMs() + i * 20, WORKER);
    ASSERT_TRUE(UiIsStarted());
    // The device's window is a stand-in: its size comes as a window's would.
    const OsMsg size = {nullptr, WM_SIZE, 0, MAKELPARAM(1024, 768), nullptr};
    OsInputQueueRecord(&size);
    const uint32_t RECORDED = 40;
    for (int i = 0; i < 1000 && FrameRenderPassCount() < RECORDED; ++i)
        EventSchedule(TimeGetRealMs() + i * 20, WORKER);
    ASSERT_GE(FrameRenderPassCount(), RECORDED);
    EventStop();
    uint32_t now;
    ASSERT_TRUE(RunUntilNoContext(now));
    EventSchedulerReset();
    FrameFontReset();

    wchar_t before[MAX_PATH] = {};
    ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, before));
    const std::wstring run = TestDataDir() + L"capture-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(run.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(run.c_str()));
    CreateDirectoryW(L"Capture", nullptr);
    CapturedPictures(true);
    // Passes of the replay until `done` holds or the replay ends (it waits
    // for its file to be read on a worker, as RunUntilNoContext knows).
    uint32_t pass = 0;
    auto replayUntil = [&](auto done) {
        const uint32_t start = TimeGetRealMs();
        while (EventContextCountForTest() && !done() && TimeGetRealMs() - start < 60000) {
            EventSchedule(TimeGetRealMs() + ++pass * 20, WORKER);
            Sleep(1);
        }
        return done();
    };
    uint32_t drawn = 0, pictures = 0, heldDrawn = 0, heldPictures = 0, afterDrawn = 0, afterPictures = 0;
    EventContextCreatePlayback(MainClientCreate, recording.c_str());
    if (replayUntil([] { return CapturedPictures() >= 2; })) {
        // Drawn frames and pictures go one for one...
        drawn = FrameRenderPassCount();
        pictures = CapturedPictures();
        // ... none is written while a hold is on ...
        FrameCaptureHold(1);
        replayUntil([&] { return FrameRenderPassCount() >= drawn + 3; });
        heldDrawn = FrameRenderPassCount() - drawn;
        heldPictures = CapturedPictures() - pictures;
        FrameCaptureHold(0);
        // ... and the frames drawn after it are again (a pass of the replay
        // may draw more than one).
        const uint32_t released = FrameRenderPassCount();
        replayUntil([&] { return FrameRenderPassCount() > released; });
        afterDrawn = FrameRenderPassCount() - released;
        afterPictures = CapturedPictures() - pictures;
    }
    const bool ended = RunUntilNoContext(now);
    EventSchedulerReset();
    CapturedPictures(true);
    RemoveDirectoryW(L"Capture");
    SetCurrentDirectoryW(before);
    RemoveDirectoryW(run.c_str());
    LinksSet<UiLinks>(nullptr);
    EXPECT_TRUE(ended);
    EXPECT_EQ(pictures, drawn);
    EXPECT_GE(heldDrawn, 3u);
    EXPECT_EQ(heldPictures, 0u);
    EXPECT_GE(afterDrawn, 1u);
    EXPECT_EQ(afterPictures, afterDrawn);
}

// The sound device the command line chooses is opened with the archive's
// settings, and the shutdown handler closes it last.
TEST_F(MainTest, SoundOpensAsTheCommandLineChoosesAndShutdownClosesItLast) {
    const struct {
        const wchar_t* cmdLine;
        uint32_t       kind;
    } cases[] = {
        {L"-nosound -mute", SND_DEVICE_NONE},
        {L"-mute -dsound", SND_DEVICE_SILENT},
    };
    for (const auto& c : cases) {
        EnterClient();
        ParamResetForTest();
        ParamParseCommandLineText(c.cmdLine);
        MainStartSound();
        EXPECT_EQ(SndGetDeviceKind(), c.kind) << c.cmdLine;
        EXPECT_EQ(SndGetVariable(SND_KEY_DEVICE_FASTBUF), 0u);
        LogLines trace;
        MainClientOnShutdown(nullptr, nullptr);
        EXPECT_EQ(trace.With(L"Client shutdown: "), SHUTDOWN_TRACE) << c.cmdLine;
        EXPECT_TRUE(SndIsDeviceNone()) << c.cmdLine;
        PropContextSet(nullptr);
        EventStop();
        uint32_t now;
        ASSERT_TRUE(RunUntilNoContext(now));
        EventSchedulerReset();
    }
}

// A model's sound event plays through the sound layer the start-up opened
// (the mixer kit on its capture output), and after the shutdown the models
// have no sound calls left.
TEST_F(MainTest, AModelSoundEventPlaysThroughTheSoundLayerTheStartUpOpened) {
    constexpr unsigned RATE = 22050;
    // The layer decodes MP3 data (a file of another kind plays nothing).
    const std::string mp3 = TestReadFile(L"" VX_SOUND_FILES L"/m1_trans_mono.mp3");
    ASSERT_FALSE(mp3.empty());
    ASSERT_TRUE(TestWriteFile(TestDataDir() + L"tone.mp3", mp3.data(), mp3.size()));
    mdlwriter::Model m;
    m.skeleton.sequences = {{0, 1, 0, 5000}};
    m.soundPaths = {u"tone.mp3"};
    m.skeleton.soundEmitters = {{0, 0, 0}};
    mdlwriter::Bytes bytes = mdlwriter::Build(m);
    const std::wstring modelPath = TestDataDir() + L"chime.mdl";
    ASSERT_TRUE(TestWriteFile(modelPath, bytes.data(), bytes.size()));

    LogLines sounds;
    DdiRecorder recorder;
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    ASSERT_TRUE(device);
    EnterClientMixing(RATE);
    ASSERT_FALSE(HasFatalFailure());

    static const float s_origin[3] = {0, 0, 0};
    HModel model = ModelCreate(modelPath.c_str(), s_origin, 0, nullptr);
    ASSERT_TRUE(model);
    ModelAnimate(model, 0.01f, nullptr, 0);
    EXPECT_EQ(SndGetStatistic(0), 1u) << "the event's sound is in the layer";
    EXPECT_EQ(sounds.With(L"Sound '"), std::vector<std::wstring>()) << "its file was found";
    // ... and comes out of the mixer's capture once the decode thread has
    // read it into a sound of the mixer.
    std::vector<int16_t> out(RATE / 20 * 2);
    int peak = 0;
    for (unsigned step = 0; step < 5000 && !peak && SndGetStatistic(0); ++step) {
        SndUpdate();
        if (!MixKitLiveSounds()) {
            Sleep(1);
            continue;
        }
        ASSERT_EQ(MixKitRender(out.data(), RATE / 20), RATE / 20);
        for (int16_t sample : out)
            peak = std::max(peak, abs((int)sample));
    }
    EXPECT_GT(peak, 1000) << "the sound reached the capture";

    HandleClose(model);
    MainClientOnShutdown(nullptr, nullptr);
    EXPECT_EQ(MixKitLiveSounds(), 0u);
    EXPECT_FALSE(IMdlSoundCalls()) << "the models play nothing once the sound layer is gone";

    SndResetOptions();
    MixKitSetCapture(false, RATE);
    SndSetWindow(nullptr);
    HandleClose(device);
    PropContextSet(nullptr);
    EventStop();
    uint32_t now;
    ASSERT_TRUE(RunUntilNoContext(now));
    EventSchedulerReset();
}

// The room environment reaches the mixer the start-up opened: the layer's
// blend of a loaded environment becomes the mixer's reverb, so a 3D sound
// leaves a tail after its end; with environment effects off the mix ends
// with the sound.
TEST_F(MainTest, TheEnvironmentIsHeardAsTheStartUpMixersReverb) {
    constexpr unsigned RATE = 22050;
    const std::string mp3 = TestReadFile(L"" VX_SOUND_FILES L"/m1_trans_mono.mp3");
    ASSERT_FALSE(mp3.empty());
    const std::wstring tone = TestDataDir() + L"room-tone.mp3";
    ASSERT_TRUE(TestWriteFile(tone, mp3.data(), mp3.size()));
    const char room[] = "[hall]\r\nRoomEffect=0\r\nRoomEffectHF=0\r\nReverb=0\r\nDecayTime=2.0\r\n";
    const std::wstring reverb = TestDataDir() + L"room.ini";
    ASSERT_TRUE(TestWriteFile(reverb, room, sizeof(room) - 1));

    EnterClientMixing(RATE);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SndLoadReverb(reverb.c_str()));

    // The level left once the sound has ended: the peak of the next tenth of a second.
    auto tailPeak = [&] {
        HSound sound = SndPlay3d(tone.c_str(), 1, Vec3{0, 30, 0}, 0);
        EXPECT_TRUE(sound);
        std::vector<int16_t> out(RATE / 20 * MixKitOutputChannels());
        int played = 0;
        for (unsigned step = 0; step < 5000 && (SndIsPlaying(sound) || !played); ++step) {
            SndUpdate();
            if (!MixKitLiveSounds()) {
                Sleep(1);
                continue;
            }
            MixKitRender(out.data(), RATE / 20);
            for (int16_t sample : out)
                played = std::max(played, abs((int)sample));
        }
        EXPECT_GT(played, 1000) << "the sound reached the capture";
        HandleClose(sound);
        int peak = 0;
        for (int i = 0; i < 2; ++i) {
            MixKitRender(out.data(), RATE / 20);
            for (int16_t sample : out)
                peak = std::max(peak, abs((int)sample));
        }
        return peak;
    };
    SndSetEaxEnabled(false);
    EXPECT_EQ(tailPeak(), 0);
    SndSetEaxEnabled(true);
    const int32_t hall[] = {0};
    const float full[] = {1.0f};
    SndEnvironmentBlend(hall, full, 1);
    EXPECT_GT(tailPeak(), 100) << "the room rings on";

    MainClientOnShutdown(nullptr, nullptr);
    SndResetOptions();
    MixKitSetCapture(false, RATE);
    SndSetWindow(nullptr);
    PropContextSet(nullptr);
    EventStop();
    uint32_t now;
    ASSERT_TRUE(RunUntilNoContext(now));
    EventSchedulerReset();
}

// The game protocol's channel leaves with the connection layer at shutdown
// and a later start of the layer finds every client module's table again.
TEST_F(MainTest, TheGameProtocolIsUnregisteredAtShutdownAndBackAtTheNextStart) {
    auto tables = [] {
        MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, nullptr);
        if (!channel)
            return std::string("none");
        std::string ids;
        for (unsigned id : {48u, 253u, 365u, 433u})  // character, cinematic, mission, party
            ids += MsgChannelGetRecvDef(channel, id) ? "+" : "-";
        MsgChannelRelease(channel);
        return ids;
    };
    for (int run = 0; run < 2; ++run) {
        EnterClient();
        ASSERT_TRUE(GcStart(0)) << run;
        EXPECT_EQ(tables(), "++++") << run;
        MainClientOnShutdown(nullptr, nullptr);
        EXPECT_EQ(tables(), "none") << run;
        PropContextSet(nullptr);
        EventStop();
        uint32_t now;
        ASSERT_TRUE(RunUntilNoContext(now));
        EventSchedulerReset();
    }
    // The process's other users of the tables find them as before.
    MsgCatalogRestoreStartTables(GC_PROTOCOL_GAME);
    EXPECT_EQ(tables(), "++++");
}

TEST_F(MainTest, AStartEventWithoutALoginRecordStopsTheClient) {
    LogLines log;
    const char junk[10] = {};
    EventContextCreate(MainClientCreate, sizeof(junk), junk, nullptr);
    uint32_t now;
    EXPECT_TRUE(RunUntilNoContext(now));
    EXPECT_TRUE(log.Has(L"not a login record"));
}

//============================================================================
// The program
//============================================================================

namespace {

// The copy of Vx.exe in dir started there with the arguments; null when it
// cannot start.
HANDLE StartClientIn(const std::wstring& dir, const std::wstring& args) {
    std::wstring program = dir + L"Vx.exe";
    std::wstring cmdLine = L"\"" + program + L"\" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> text(cmdLine.begin(), cmdLine.end());
    text.push_back(0);
    if (!CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                        &process)) {
        ADD_FAILURE() << "the program did not start: error " << GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

HANDLE StartClient(const std::wstring& args) { return StartClientIn(ProgramDir(), args); }

// Its exit code once it has ended; -1 when it never started, 99 when it is
// stopped after two minutes.  A failed wait or read is a failure of its own,
// so an exit code of -1 from the program itself can be told apart.
int FinishClient(HANDLE process) {
    if (!process)
        return -1;
    DWORD code = (DWORD)-1;
    const DWORD waited = WaitForSingleObject(process, 120000);
    if (waited == WAIT_OBJECT_0) {
        if (!GetExitCodeProcess(process, &code))
            ADD_FAILURE() << "no exit code: error " << GetLastError();
    } else if (waited == WAIT_TIMEOUT) {
        TerminateProcess(process, 99);
        code = 99;
    } else {
        ADD_FAILURE() << "the wait for the program failed: error " << GetLastError();
    }
    CloseHandle(process);
    return (int)code;
}

int RunClient(const std::wstring& args) { return FinishClient(StartClient(args)); }

std::vector<std::wstring> FolderListing(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// A folder of its own holding a copy of the program and nothing else: the
// program keeps its archive and its side files beside itself.
std::wstring FreshProgramFolder(const wchar_t* name) {
    const std::wstring dir = TestDataDir() + name + L"\\";
    for (const std::wstring& file : FolderListing(dir))
        DeleteFileW((dir + file).c_str());
    CreateDirectoryW(dir.c_str(), nullptr);
    EXPECT_TRUE(CopyFileW((ProgramDir() + L"Vx.exe").c_str(), (dir + L"Vx.exe").c_str(), FALSE));
    return dir;
}

struct DialogSearch {
    DWORD pid;
    HWND  found;
};

BOOL CALLBACK FindProgramDialog(HWND window, LPARAM param) {
    DialogSearch* search = (DialogSearch*)param;
    DWORD pid = 0;
    wchar_t name[64];
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window) || !GetClassNameW(window, name, 64) ||
        wcscmp(name, L"Zyphora_Dialog_Class"))
        return TRUE;
    search->found = window;
    return FALSE;
}

// The program's own plain window (splash, error or alert) once it shows;
// null when the process ended or nothing showed within two minutes.
HWND WaitForProgramWindow(HANDLE process) {
    DialogSearch search = {GetProcessId(process), nullptr};
    for (uint32_t start = GetTickCount(); GetTickCount() - start < 120000; Sleep(50)) {
        EnumWindows(FindProgramDialog, (LPARAM)&search);
        if (search.found || WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            break;
    }
    return search.found;
}

// A file of the program's data folder: the player's documents and the
// product's name.
std::wstring DataFolderFile(const wchar_t* name) {
    wchar_t documents[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
    wchar_t product[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, ConstTextEmbGet(27), -1, product, MAX_PATH);
    return std::wstring(documents) + L"\\" + product + L"\\" + name;
}

// Waits for the program's window and closes it as the player would.
bool ClosePlayersWindow(HANDLE process) {
    HWND window = WaitForProgramWindow(process);
    return window && PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace

TEST(MainProgram, ExitOptionEndsAtOnceWithoutAWindowOrAnArchive) {
    const std::wstring dir = ProgramDir();
    ASSERT_NE(GetFileAttributesW((dir + L"Vx.exe").c_str()), INVALID_FILE_ATTRIBUTES) << "Vx.exe is built first";
    std::vector<std::wstring> before = FolderListing(dir);
    EXPECT_EQ(RunClient(L"-exit"), 0);
    // Nothing was created beside the program: no archive, no report.
    EXPECT_EQ(FolderListing(dir), before);
}

// No file server can be found (the built names do not resolve): the splash
// says so and waits for the player, and a second copy only brings it to the
// front.  Closing it ends the program.
TEST(MainProgram, WithoutAServerTheSplashWaitsForThePlayerAndASecondCopyStops) {
    const std::wstring dir = FreshProgramFolder(L"plainstart");
    HANDLE first = StartClientIn(dir, L"-email=ayla@vex.invalid -authsrv=127.0.0.1:1");
    ASSERT_TRUE(first);
    HWND splash = WaitForProgramWindow(first);
    ASSERT_TRUE(splash) << "no splash";
    EXPECT_NE(GetFileAttributesW((dir + L"Vx.dat").c_str()), INVALID_FILE_ATTRIBUTES) << "the archive is opened";
    EXPECT_EQ(WaitForSingleObject(first, 1000), (DWORD)WAIT_TIMEOUT) << "it waits for the player";

    EXPECT_EQ(FinishClient(StartClientIn(dir, L"")), 0);
    EXPECT_TRUE(IsWindow(splash));

    PostMessageW(splash, WM_CLOSE, 0, 0);
    EXPECT_EQ(FinishClient(first), 0);
}

// An archive another program holds: ten tries, then the error window.
TEST(MainProgram, ALockedArchiveShowsTheErrorWindow) {
    const std::wstring dir = FreshProgramFolder(L"lockedarchive");
    HANDLE lock = CreateFileW((dir + L"Vx.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    HANDLE process = StartClientIn(dir, L"");
    ASSERT_TRUE(process);
    EXPECT_TRUE(ClosePlayersWindow(process));
    EXPECT_EQ(FinishClient(process), 0);
    DWORD size = GetFileSize(lock, nullptr);
    CloseHandle(lock);
    EXPECT_EQ(size, 0u) << "the held file is left alone";
}

// Registrations live in static objects of the engine library; the program
// must keep every one of them, not only the test programs.
TEST(MainProgram, EveryConverterIsRegisteredInTheLinkedProgram) {
    const std::wstring path = TestDataDir() + L"vxout.txt";
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    std::wstring program = ProgramDir() + L"Vx.exe";
    std::vector<wchar_t> cmdLine;
    for (wchar_t c : L"\"" + program + L"\" -exit")
        cmdLine.push_back(c);
    cmdLine.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(program.c_str(), cmdLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(out);
    ASSERT_TRUE(started);
    CloseHandle(process.hThread);
    ASSERT_EQ(FinishClient(process.hProcess), 0);

    std::string expected = "Converters:";
    for (unsigned kind = 0; kind < IMG_CONVERTER_KINDS; ++kind)
        expected += (kind ? ", " : " ") + std::to_string(IMG_EXPECTED_CONVERTERS[kind]) + " " +
                    ImgConverterKindName((ImgConverterKind)kind);
    std::string output = TestReadFile(path);
    size_t at = output.find(expected);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_TRUE(output.compare(at + expected.size(), 1, "\r") == 0 || output.compare(at + expected.size(), 1, "\n") == 0)
        << output;
    // The graphics core's start-up objects, as they stand when main begins.
    EXPECT_NE(output.find("Graphics: 44 vertex converters, 8 assemblers, model functions installed, "
                          "transforms at rest, 0 materials"),
              std::string::npos)
        << output;
}

// A run that never shows the game's interface still leaves its lines in the
// data folder's log file: here the refused file-server domain and the refused
// host of the store's phone payment pages.  The password given on the
// command line is in no line.
TEST(MainProgram, TheLogFileInTheDataFolderKeepsARunsRefusals) {
    const std::wstring log = DataFolderFile(MAIN_LOG_FILE);
    DeleteFileW(log.c_str());

    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Zyphora\\Vexholm", KEY_ALL_ACCESS);
    OsRegSetString(key, L"FileDomain", L"two words.invalid");
    OsRegSetString(key, L"PhonePayHost", L"pay.invalid/x?");
    const std::wstring dir = FreshProgramFolder(L"logfile");
    HANDLE process = StartClientIn(dir, L"-email=ayla@vex.invalid -password=Tern4Quill -authsrv=127.0.0.1:1");
    ASSERT_TRUE(process);
    EXPECT_TRUE(ClosePlayersWindow(process));
    EXPECT_EQ(FinishClient(process), 0);
    OsRegDeleteValue(key, L"FileDomain");
    OsRegDeleteValue(key, L"PhonePayHost");
    OsRegCloseKey(key);

    std::string text = TestReadFile(log);
    EXPECT_NE(text.find(" 2 The file server domain 'two words.invalid' is not a host name; it is ignored\r\n"),
              std::string::npos)
        << text.substr(0, 2000);
    EXPECT_NE(text.find(" 2 Store: the phone payment host 'pay.invalid/x?' is not a host name; it is ignored\r\n"),
              std::string::npos)
        << text.substr(0, 2000);
    EXPECT_EQ(text.find("Tern4Quill"), std::string::npos);
}

TEST(MainProgram, DiagWritesItsReportIntoTheDataFolder) {
    const std::wstring report = DataFolderFile(DiagGetLogName());
    DeleteFileW(report.c_str());

    // The deployment's hosts point at this machine: nothing listens, and the
    // route tool is run on 127.0.0.1.
    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Zyphora\\Vexholm", KEY_ALL_ACCESS);
    const wchar_t* hosts[DIAG_HOSTS] = {L"127.0.0.1:1", L"127.0.0.1", L"nohost.vexholm.invalid", L"127.0.0.1",
                                        L"127.0.0.1", L"127.0.0.1"};
    for (unsigned i = 0; i < DIAG_HOSTS; ++i)
        OsRegSetString(key, (L"DiagHost" + std::to_wstring(i)).c_str(), hosts[i]);

    HANDLE process = StartClient(L"-diag");
    ASSERT_TRUE(process);
    // The dialog offers the results once every test has run.
    HWND dialog = nullptr;
    wchar_t button[64] = L"";
    for (uint32_t start = GetTickCount(); GetTickCount() - start < 120000; Sleep(50)) {
        dialog = FindWindowW(L"#32770", ProgramGetName());
        if (dialog && GetDlgItemTextW(dialog, IDCANCEL, button, 64) && !wcscmp(button, L"&View results"))
            break;
    }
    EXPECT_STREQ(button, L"&View results");
    if (dialog)
        PostMessageW(dialog, WM_APP, 0, 0);  // closes it without opening the report
    EXPECT_EQ(FinishClient(process), 0);
    for (unsigned i = 0; i < DIAG_HOSTS; ++i)
        OsRegDeleteValue(key, (L"DiagHost" + std::to_wstring(i)).c_str());
    OsRegCloseKey(key);

    std::string text = TestReadFile(report);
    EXPECT_EQ(text.rfind("Zyphora diagnostic utility [", 0), 0u) << text.substr(0, 200);
    size_t sections = 0;
    for (size_t at = text.find("\r\n= "); at != std::string::npos; at = text.find("\r\n= ", at + 1))
        ++sections;
    EXPECT_EQ(sections, DIAG_TESTS + 1u);  // six tests and the result
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_NE(text.find("Connect failed\r\n"), std::string::npos);
    EXPECT_NE(text.find("nohost.vexholm.invalid - address lookup failed\r\n"), std::string::npos);
    EXPECT_NE(text.find("Exec() failed 2\r\n"), std::string::npos);  // no route tool under Wine
    const std::string end = "Test complete\r\n<EOF>\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

//============================================================================
// The start-up flow against the file peer
//============================================================================

namespace {

constexpr uint32_t FLOW_TABLE_ID    = 0x3A0001;
constexpr uint32_t FLOW_NEW_PROGRAM = 0x5D0C01;  // another program file than this build's
constexpr unsigned FLOW_PEER_HOST   = 20;        // 127.0.0.20 and up: apart from the file client's tests

uint32_t FlowFileId(uint32_t baseId) { return 0x1000000 + baseId; }

std::string FlowWords(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((char)(w >> (8 * i)));
    return out;
}

std::string FlowContent(uint32_t id) {
    std::string out(16 + id % 200, '\0');
    uint32_t    x = id * 2654435761u + 11;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    return out;
}

std::string FlowSpec(uint32_t fileId, const std::string& bytes) {
    return "\"" + std::to_string(fileId) + "\": {\"hex\": \"" + PeerHex(bytes) + "\"}";
}

struct WindowList {
    DWORD             pid;
    std::vector<HWND> found;
};

bool IsGameWindow(HWND window) {
    wchar_t name[64];
    return GetClassNameW(window, name, 64) && !wcscmp(name, L"Zyphora_Dx_Window_Class");
}

// The program's plain windows and its game window, once visible.
BOOL CALLBACK CollectProgramWindows(HWND window, LPARAM param) {
    WindowList*  list = (WindowList*)param;
    DialogSearch one  = {list->pid, nullptr};
    FindProgramDialog(window, (LPARAM)&one);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (one.found || (pid == list->pid && IsWindowVisible(window) && IsGameWindow(window)))
        list->found.push_back(window);
    return TRUE;
}

bool IsAlertWindow(HWND window) {
    RECT r;
    return GetClientRect(window, &r) && r.right == 600 && r.bottom == 200;
}

// The next window of the program not yet in known (which it joins); null
// when the process ended first or after three minutes.  Windows that came
// between two looks are taken oldest first: the enumeration lists the top
// (the newest) first.
HWND WaitForNewWindow(HANDLE process, std::vector<HWND>* known) {
    for (uint32_t start = GetTickCount(); GetTickCount() - start < 180000; Sleep(50)) {
        WindowList list = {GetProcessId(process), {}};
        EnumWindows(CollectProgramWindows, (LPARAM)&list);
        for (auto window = list.found.rbegin(); window != list.found.rend(); ++window)
            if (std::find(known->begin(), known->end(), *window) == known->end()) {
                known->push_back(*window);
                return *window;
            }
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

// The download windows: the splash has its close box, the error window
// (which waits for its OK) has none.
bool IsErrorWindow(HWND window) { return !(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU); }

// The program's windows up to an alert or the game window, which is closed
// as the player would, by kind ("splash", "error", "alert" or "game"); with
// closeErrors, every error window is closed too.  Each window is told by
// what it is, never by when it was seen: on a busy machine the splash and
// the error window over it can both be new at one look.
std::vector<std::string> CloseUpToTheAlert(HANDLE process, bool closeErrors) {
    std::vector<HWND>        known;
    std::vector<std::string> kinds;
    while (HWND window = WaitForNewWindow(process, &known)) {
        bool game = IsGameWindow(window);
        bool alert = !game && IsAlertWindow(window);
        bool error = !game && !alert && IsErrorWindow(window);
        kinds.push_back(game ? "game" : alert ? "alert" : error ? "error" : "splash");
        if (game || alert || (closeErrors && error))
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (game || alert)
            break;
    }
    return kinds;
}

class MainFlow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = FilePeerUnavailable(&m_peer); !why.empty())
            GTEST_SKIP() << why;
        InstallTexts();
        m_key = OsRegCreateKey(HKEY_CURRENT_USER, InInstallGetRegistryFolder(), KEY_ALL_ACCESS);
        std::wstring domain(m_domain.begin(), m_domain.end());
        OsRegSetString(m_key, L"FileDomain", domain.c_str());
        m_dir = FreshProgramFolder(L"startflow");
        // The installed copy: patched, not installed again.
        SetInstalledPath(HKEY_LOCAL_MACHINE, m_dir + L"Vx.exe");
    }
    void TearDown() override {
        if (m_key) {
            OsRegDeleteValue(m_key, L"FileDomain");
            OsRegCloseKey(m_key);
            SetInstalledPath(HKEY_LOCAL_MACHINE, L"");
        }
        m_hosts.Remove();
    }
    // Every server name resolves to one peer server naming this program file.
    // The last one goes first (its client has ended): an address is held
    // machine-wide while served, and a run of another checkout waits for it.
    void Serve(unsigned host, uint32_t programFileId) {
        if (m_served) {
            EXPECT_TRUE(m_peer.Unserve(m_served, 6112));
            m_served = 0;
        }
        m_hosts.Remove();
        for (unsigned n = 1; n <= 12; ++n)
            ASSERT_TRUE(m_hosts.Add(n, host));
        ASSERT_TRUE(m_peer.Serve(host, 6112, 0, programFileId, FLOW_TABLE_ID));
        m_served = host;
    }
    HANDLE Start() {
        m_logMark = TestReadFile(DataFolderFile(MAIN_LOG_FILE)).size();
        return StartClientIn(m_dir, L"-authsrv=127.0.0.1:1");
    }
    // The end of what the last started client wrote to its log: a failed
    // run says where the client stopped.
    std::string RunLog() const {
        std::string text = TestReadFile(DataFolderFile(MAIN_LOG_FILE));
        size_t from = text.size() > m_logMark + 6000 ? text.size() - 6000 : m_logMark;
        return "the end of the client's log of the run:\n" + (text.size() > from ? text.substr(from) : "");
    }
    static std::string ReadArchived(HArchive archive, uint32_t id) {
        HFile file = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
        if (!file)
            return "<missing>";
        uint32_t    bytes = 0;
        const void* data  = FileLock(file, &bytes);
        std::string out(static_cast<const char*>(data), bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }

    FilePeer     m_peer;
    std::string  m_domain = FileTestDomain();
    FileHosts    m_hosts{m_domain};
    HKEY         m_key = nullptr;
    std::wstring m_dir;
    size_t       m_logMark = 0;
    unsigned     m_served = 0;
};

}  // namespace

// What `make run` shows: on the demo archive (the content_demo check builds
// it and names it in VX_DEMO_ARCHIVE), once the splash has its files, the
// client opens its game window; closing it ends the program.
TEST_F(MainFlow, TheGameWindowOpensOnTheDemoArchive) {
    const char* demo = getenv("VX_DEMO_ARCHIVE");
    if (!demo || !*demo)
        GTEST_SKIP() << "run by the archivemgr_content_demo check, which builds the demo archive";
    std::wstring demoPath(demo, demo + strlen(demo));
    ASSERT_TRUE(CopyFileW(demoPath.c_str(), (m_dir + L"Vx.dat").c_str(), FALSE));
    unsigned        count = 0;
    const uint32_t* ids   = ConstManifestGet(MANIFEST_BASE, &count);
    std::string     table = FlowWords({0});
    std::string     files;
    for (unsigned i = 0; i < count; ++i) {
        table += FlowWords({FlowFileId(ids[i]), ids[i], 0});
        files += ", " + FlowSpec(FlowFileId(ids[i]), FlowContent(ids[i]));
    }
    ASSERT_TRUE(m_peer.SetFiles("{" + FlowSpec(FLOW_TABLE_ID, table) + files + "}"));
    Serve(FLOW_PEER_HOST + 4, ConstProgramFileId());
    HANDLE process = Start();
    ASSERT_TRUE(process);
    EXPECT_EQ(CloseUpToTheAlert(process, false), (std::vector<std::string>{"splash", "game"})) << RunLog();
    EXPECT_EQ(FinishClient(process), 0) << RunLog();
}

// The whole start: a fresh archive fills with the start-up manifest, byte for
// byte; a new program with a bad signature, or validly signed but of an older
// build, is neither written nor run (the error window, then the client goes
// on with its own); with a valid one it is written beside the program and
// started, and the old program ends.
TEST_F(MainFlow, TheStartUpManifestAndSignedNewProgramsEndToEnd) {
    unsigned        count = 0;
    const uint32_t* ids   = ConstManifestGet(MANIFEST_BASE, &count);
    std::string     table = FlowWords({0});
    std::string     files;
    for (unsigned i = 0; i < count; ++i) {
        table += FlowWords({FlowFileId(ids[i]), ids[i], 0});
        files += ", " + FlowSpec(FlowFileId(ids[i]), FlowContent(ids[i]));
    }
    ASSERT_TRUE(m_peer.SetFiles("{" + FlowSpec(FLOW_TABLE_ID, table) + files + "}"));
    Serve(FLOW_PEER_HOST, ConstProgramFileId());
    {
        HANDLE process = Start();
        ASSERT_TRUE(process);
        // Downloads done, the login layer started, the interface's game window.
        EXPECT_EQ(CloseUpToTheAlert(process, false), (std::vector<std::string>{"splash", "game"})) << RunLog();
        EXPECT_EQ(FinishClient(process), 0) << RunLog();
    }
    {
        unsigned error   = 0;
        HArchive archive = ArchiveOpen((m_dir + L"Vx.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
        ASSERT_TRUE(archive) << error;
        EXPECT_TRUE(ReadArchived(archive, FLOW_TABLE_ID) == table);
        unsigned wrong = 0;
        for (unsigned i = 0; i < count; ++i)
            if (ReadArchived(archive, ids[i]) != FlowContent(ids[i]) && ++wrong < 5)
                ADD_FAILURE() << "base id " << ids[i];
        EXPECT_EQ(wrong, 0u);
        HandleClose(archive);
    }

    // The peer names another program; its signature does not match.
    std::string program = TestReadFile(ProgramDir() + L"vxmarker.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(m_peer.SetFiles("{" + FlowSpec(FLOW_NEW_PROGRAM, program) + ", " +
                                FlowSpec(FcSignCompanion(FLOW_NEW_PROGRAM),
                                         UpdateSign(program + "!", FLOW_NEW_PROGRAM, ProgramGetBuild())) + "}"));
    Serve(FLOW_PEER_HOST + 1, FLOW_NEW_PROGRAM);
    {
        HANDLE process = Start();
        ASSERT_TRUE(process);
        EXPECT_EQ(CloseUpToTheAlert(process, true), (std::vector<std::string>{"splash", "error", "game"}))
            << RunLog();
        EXPECT_EQ(FinishClient(process), 0) << RunLog();
        EXPECT_NE(TestReadFile(m_dir + L"Vx.tmp"), program);
        EXPECT_EQ(GetFileAttributesW((m_dir + L"vxmarker.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }

    // Validly signed, but an older build than this one: the client keeps its own.
    ASSERT_TRUE(m_peer.SetFiles("{" + FlowSpec(FLOW_NEW_PROGRAM, program) + ", " +
                                FlowSpec(FcSignCompanion(FLOW_NEW_PROGRAM),
                                         UpdateSign(program, FLOW_NEW_PROGRAM, ProgramGetBuild() - 1)) + "}"));
    Serve(FLOW_PEER_HOST + 2, FLOW_NEW_PROGRAM);
    {
        HANDLE process = Start();
        ASSERT_TRUE(process);
        EXPECT_EQ(CloseUpToTheAlert(process, true), (std::vector<std::string>{"splash", "error", "game"}))
            << RunLog();
        EXPECT_EQ(FinishClient(process), 0) << RunLog();
        EXPECT_NE(TestReadFile(m_dir + L"Vx.tmp"), program);
        EXPECT_EQ(GetFileAttributesW((m_dir + L"vxmarker.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }

    // Signed by the update key for this build: written beside the program and started.
    ASSERT_TRUE(m_peer.SetFiles("{" + FlowSpec(FLOW_NEW_PROGRAM, program) + ", " +
                                FlowSpec(FcSignCompanion(FLOW_NEW_PROGRAM),
                                         UpdateSign(program, FLOW_NEW_PROGRAM, ProgramGetBuild())) + "}"));
    Serve(FLOW_PEER_HOST + 3, FLOW_NEW_PROGRAM);
    {
        HANDLE process = Start();
        ASSERT_TRUE(process);
        EXPECT_EQ(FinishClient(process), 0);
        std::string marker;
        for (uint32_t start = GetTickCount(); marker.empty() && GetTickCount() - start < 60000; Sleep(50))
            marker = TestReadFile(m_dir + L"vxmarker.txt");
        EXPECT_FALSE(marker.empty()) << "the new program did not run";
        EXPECT_EQ(TestReadFile(m_dir + L"Vx.tmp"), program);
    }
}

TEST(MainExpansions, DownloadedTexturesAreStoredWithTheirMipChain) {
    MainRegisterExpansions();
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {64, 64}, 1, nullptr);
    for (uint32_t i = 0; i < 16 * 16 * 8; ++i)
        bits[0][i] = (uint8_t)(i * 7);
    TArray<uint8_t> atex;
    ASSERT_TRUE(ImgAtexEncode(bits, GR_FORMAT_DXT1, {64, 64}, 1, ATEX_MAGIC, &atex));
    MemFree(bits);
    bool failed = false;
    TArray<uint8_t> stored;
    DnBloat(4242, atex.Count(), atex.Ptr(), &failed, &stored, nullptr);
    ASSERT_FALSE(failed);
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0;
    ASSERT_TRUE(ImgFileFindCodec(stored.Ptr(), stored.Count(), &format, &dims, &levels));
    EXPECT_EQ(levels, 7u);

    // Step by step, as the client context runs it; a broken file fails.
    void* state = nullptr;
    stored.SetCount(0);
    do
        MainTextureExpand(4242, atex.Count(), atex.Ptr(), &failed, &stored, &state);
    while (state);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(ImgFileFindCodec(stored.Ptr(), stored.Count(), &format, &dims, &levels));
    const uint8_t junk[16] = {'A', 'T', 'E', 'X', 0xFF, 0xFF, 0xFF, 0xFF};
    MainTextureExpand(4242, sizeof(junk), junk, &failed, &stored, nullptr);
    EXPECT_TRUE(failed);
}

TEST(MainExpansions, DownloadedModelsAreExpandedIntoTheirStreams) {
    HArchive archive = TestArchiveOpenDefault(L"main-models.dat");
    ASSERT_TRUE(archive);
    MainRegisterExpansions();
    // A model with its interface picture: two steps, the stored bytes kept.
    mdlstored::Model model;
    model.containerType = 5;
    model.extra = {{4003, {1, 2, 3}}};
    mdlwriter::Bytes stored = mdlstored::Build(model);
    bool failed = false;
    TArray<uint8_t> newData;
    void* state = nullptr;
    unsigned calls = 0;
    do {
        DnBloat(0x4343, (uint32_t)stored.size(), stored.data(), &failed, &newData, &state);
        ++calls;
    } while (state && calls < 5);
    EXPECT_EQ(calls, 2u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(newData.Count(), 0u);
    for (unsigned stream : {2u, 11u, 1u})
        EXPECT_TRUE(ArchiveFileExists(archive, 0x4343, stream)) << stream;
    TestArchiveCloseDefault(archive);
}
