// Login round trip on loopback: GcLogin to its code 14, through the portal
// library of this build (loaded from a test archive with its companion signed
// by the build's update key) and its portal service,
// and the login transaction on a login server.  The portal service and the
// login server are threads of this process on 127.0.0.1; the client context
// runs unpaced and flushes its message queue on every pass.
#include "bench/benchlogin.h"
#include "bench/benchtime.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/param/param.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const unsigned ROUNDS = BenchQuick() ? 20 : 200;

// --- The client -------------------------------------------------------------------

std::vector<double> s_times;
Clock::time_point   s_start;
bool                s_failed;

void Login() {
    wchar_t password[] = L"bench-secret";
    s_start = Clock::now();
    GcLogin(L"alice", password, L"Brannoc");
}

void OnMessage(const EVENT_INFO*, const void* data) {
    EventAppMessage head;
    memcpy(&head, data, sizeof(head));
    if (head.code == GC_CODE_SESSION_START && s_times.empty()) {
        Login();
    } else if (head.code == GC_CODE_LOGIN) {
        uint32_t result;
        memcpy(&result, static_cast<const uint8_t*>(data) + sizeof(head), sizeof(result));
        s_times.push_back(std::chrono::duration<double>(Clock::now() - s_start).count());
        if (result) {
            printf("login failed with %u\n", result);
            s_failed = true;
        }
        if (s_failed || s_times.size() == ROUNDS)
            EventStop();
        else
            Login();
    }
}

void OnTick(const EVENT_INFO*, const void*) {
    GcMsgQueuePump(0);
}

void OnTimeout(const EVENT_INFO*, const void*) {
    printf("timed out after %u logins\n", (unsigned)s_times.size());
    s_failed = true;
    EventStop();
}

void OnStop(const EVENT_INFO*, const void*) {
    GcShutdown();
}

void OnStart(const EVENT_INFO*, const void*) {
    EventRegister(EVENT_APP_MESSAGE, OnMessage, 2);
    EventRegister(EVENT_TICK, OnTick, 0);
    EventRegister(EVENT_STOP, OnStop, 0);
    EventTimerAdd(60.0f, OnTimeout, 0);
    if (!GcStart(GC_DEFAULT_PORT)) {
        s_failed = true;
        EventStop();
    }
}

}  // namespace

int main() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    wchar_t temp[MAX_PATH], archivePath[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"vxb", 0, archivePath);
    DeleteFileW(archivePath);
    unsigned error = 0;
    HArchive archive = ArchiveOpen(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        printf("no archive (%u)\n", error);
        return 1;
    }
    ArchiveSetDefault(archive);
    if (!benchlogin::BenchLoginStart())
        return 1;

    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();
    EventSetManualSchedule(false);
    EventSetFrameRate(0);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    ExeMainLoopRun();
    benchlogin::BenchLoginStop();
    HandleClose(archive);
    DeleteFileW(archivePath);

    if (s_failed || s_times.size() != ROUNDS)
        return 1;
    std::sort(s_times.begin(), s_times.end());
    printf("login round trip, GcLogin to code 14 (%u logins, portal service and login server on loopback): "
           "p50 %.0f us, p90 %.0f us, p99 %.0f us\n",
           ROUNDS, s_times[ROUNDS / 2] * 1e6, s_times[ROUNDS * 9 / 10] * 1e6, s_times[ROUNDS * 99 / 100] * 1e6);
    return 0;
}
