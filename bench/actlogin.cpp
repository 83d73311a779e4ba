// The login screen's login on loopback: "BtnLogin" pressed to the screen's
// notification of a completed login (the scene's fade is not counted),
// against the login layer's own round trip, GcLogin to its code 14, on the
// same portal service and login server.  Both run on one client context with
// the frame system on a device whose commands are dropped; the context runs
// unpaced and flushes its message queue on every pass.  One screen a login:
// made, filled, pressed, and destroyed once it has notified.
#include "bench/benchframe.h"
#include "bench/benchlogin.h"
#include "bench/benchtime.h"

#include "base/rtl/exe/exeio.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "engine/frame/frameplaceint.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/ui/uilinks.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const unsigned ROUNDS = BenchQuick() ? 10 : 100;
const wchar_t  ACCOUNT[] = L"alice@vexholm.test";

enum class Phase { LAYER, SCREEN, DONE };

Phase               s_phase = Phase::LAYER;
std::vector<double> s_layer, s_screenTimes;
Clock::time_point   s_start;
bool                s_failed, s_nextScreen;
HGrDevice           s_device;
FrameId             s_owner, s_screen;

double Since() { return std::chrono::duration<double>(Clock::now() - s_start).count(); }

void Fail(const char* what) {
    printf("%s\n", what);
    s_failed = true;
    EventStop();
}

void LayerLogin() {
    wchar_t password[] = L"bench-secret";
    s_start = Clock::now();
    GcLogin(ACCOUNT, password, nullptr);
}

// Typed as a player types: the fields answer whether a login is possible.
void Type(FrameId field, const wchar_t* text) {
    FrameSetFocus(field);
    for (const wchar_t* c = text; *c; ++c) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(*c, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
}

// A new screen, its fields filled, and its login button pressed.
void ScreenLogin() {
    s_screen = FrameCreate(s_owner, 0, 0, ActFrLoginProc, 0, nullptr);
    FrameSetRect(s_screen, Vec2{0, 0}, Vec2{1024, 768});
    BenchFramePass();
    const FrameId dialog = FrameGetChild(s_screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    // The benchmark's archive has no forms: the fields get a place by hand.
    const FrameId container = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_FIELDS);
    FrameSetRect(container, Vec2{0, 0}, Vec2{300, 200});
    const FrameId fields = FrameGetChild(container, 0);
    FrameLayoutPass();
    Type(FrameGetChild(fields, ACT_LOGIN_CHILD_ACCOUNT), ACCOUNT);
    Type(FrameGetChild(fields, ACT_LOGIN_CHILD_PASSWORD), L"bench-secret");
    FrameLayoutPass();
    const FrameId button = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_LOGIN);
    if (!button || !FrameIsEnabled(button))
        return Fail("the login button is not ready");
    s_start = Clock::now();
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

// The screen's parent: the completed login ends a round.
int32_t OwnerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->controlId == 0 && n->notifyId == ACT_FR_LOGIN_NOTIFY_DONE && s_phase == Phase::SCREEN) {
            s_screenTimes.push_back(Since());
            s_nextScreen = true;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

void OnMessage(const EVENT_INFO*, const void* data) {
    EventAppMessage head;
    memcpy(&head, data, sizeof(head));
    if (head.code == GC_CODE_SESSION_START && s_layer.empty() && s_phase == Phase::LAYER) {
        LayerLogin();
    } else if (head.code == GC_CODE_LOGIN && s_phase == Phase::LAYER) {
        uint32_t result;
        memcpy(&result, static_cast<const uint8_t*>(data) + sizeof(head), sizeof(result));
        s_layer.push_back(Since());
        if (result)
            return Fail("a login failed");
        if (s_layer.size() < ROUNDS)
            return LayerLogin();
        s_phase = Phase::SCREEN;
        s_nextScreen = true;
    }
}

void OnTick(const EVENT_INFO*, const void*) {
    GcMsgQueuePump(0);

    if (!s_nextScreen)
        return;
    s_nextScreen = false;
    if (s_screen)
        FrameDestroy(s_screen);
    s_screen = 0;
    if (s_screenTimes.size() == ROUNDS) {
        s_phase = Phase::DONE;
        EventStop();
        return;
    }
    ScreenLogin();
}

void OnTimeout(const EVENT_INFO*, const void*) {
    printf("timed out after %u and %u logins\n", (unsigned)s_layer.size(), (unsigned)s_screenTimes.size());
    s_failed = true;
    EventStop();
}

void OnStop(const EVENT_INFO*, const void*) {
    if (s_device) {
        FrameShutdown();
        FrameReleaseIds();
        GrDeviceFlush(s_device);
        HandleClose(s_device);
        s_device = nullptr;
    }
    GcShutdown();
}

void OnStart(const EVENT_INFO*, const void*) {
    EventRegister(EVENT_APP_MESSAGE, OnMessage, 2);
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_STOP, OnStop, 0);
    EventTimerAdd(120.0f, OnTimeout, 0);
    PrefInitialize();
    IGrDeviceSetExecutor(BenchFrameSession::DropCommands);
    s_device = GrDeviceCreate(0, 0, nullptr);
    if (!s_device)
        return Fail("no device");
    FrameStartOn(s_device, true);
    FrameWindowSize(1024, 768);
    s_owner = FrameCreate(0, 0, 1, OwnerProc, 0, nullptr);
    FrameSetRect(s_owner, Vec2{0, 0}, Vec2{1024, 768});
    if (!GcStart(GC_DEFAULT_PORT))
        Fail("the login layer did not start");
}

// The program's links but for the installation's territory: a benchmark
// has no installation to read it from.
UiLinks s_links;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    wchar_t temp[MAX_PATH], archivePath[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"vxb", 0, archivePath);
    DeleteFileW(archivePath);
    HArchive archive = ArchiveOpen(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("no archive\n");
        return 1;
    }
    ArchiveSetDefault(archive);
    if (!benchlogin::BenchLoginStart())
        return 1;
    s_links = LinksProgram<UiLinks>();
    s_links.installGetTerritory = [] { return -1; };
    LinksSet<UiLinks>(&s_links);

    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();
    EventSetManualSchedule(false);
    EventSetFrameRate(0);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    ExeMainLoopRun();
    benchlogin::BenchLoginStop();
    LinksSet<UiLinks>(nullptr);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(archivePath);

    if (s_failed || s_layer.size() != ROUNDS || s_screenTimes.size() != ROUNDS)
        return 1;
    const double layer = Median(s_layer), screen = Median(s_screenTimes);
    printf("login on loopback (%u logins each, medians): BtnLogin to the screen's login done %.0f us; "
           "GcLogin to code 14 %.0f us (%.2fx)\n",
           ROUNDS, screen * 1e6, layer * 1e6, layer > 0 ? screen / layer : 0.0);
    return 0;
}
