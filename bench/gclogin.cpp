// Login round trip on loopback: GcLogin to its code 14, through the portal
// library of this build (loaded from a test archive with its companion signed
// by the build's update key) and its portal service,
// and the login transaction on a login server.  The portal service and the
// login server are threads of this process on 127.0.0.1; the client context
// runs unpaced and flushes its message queue on every pass.
#include "bench/benchpeer.h"
#include "bench/benchtime.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msghex.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcportal.h"
#include "tests/common/updatesign.h"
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
const int          s_peerOwner = 0;

SOCKET Listen(uint16_t* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family      = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int bytes = sizeof(at);
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) || listen(s, 16) ||
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &bytes))
        return INVALID_SOCKET;
    *port = ntohs(at.sin_port);
    return s;
}

// --- The portal service: one line each way --------------------------------------

SOCKET s_portalListener;

DWORD WINAPI PortalThread(void*) {
    while (true) {
        SOCKET s = accept(s_portalListener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return 0;
        char line[2048];
        int used = 0;
        while (used < (int)sizeof(line) - 1) {
            int n = recv(s, line + used, (int)sizeof(line) - 1 - used, 0);
            if (n <= 0)
                break;
            used += n;
            line[used] = 0;
            if (strchr(line, '\n'))
                break;
        }
        // One game account ("Alice-Vx" in UTF-16LE hex) and a fixed token.
        const char* answer = !strncmp(line, "login ", 6)
                                 ? "ok 00112233445566778899aabbccddeeff 1 41006c006900630065002d0056007800\n"
                                 : "ok 0f0e0d0c0b0a09080706050403020100\n";
        send(s, answer, (int)strlen(answer), 0);
        closesocket(s);
    }
}

// --- The login server: session start, then answers every login with 27 ----------

SOCKET    s_loginListener;
MsgCipher s_send;
SOCKET    s_client = INVALID_SOCKET;

void SendWire(MsgWriter* writer) {
    uint8_t out[4096];
    MsgCipherApply(&s_send, writer->used, writer->buf, out);
    send(s_client, reinterpret_cast<const char*>(out), (int)writer->used, 0);
    writer->used = 0;
}

void Reply(const void* msg, uint32_t bytes) {
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(3, &s_peerOwner, &maxBytes);
    uint8_t buf[512];
    MsgWriter writer{ buf, 0, sizeof(buf), SendWire, nullptr };
    MsgEncode(channel, bytes, msg, &writer);
    SendWire(&writer);
    MsgChannelRelease(channel);
}

int ServerDispatch(const void* msg, void*) {
    uint32_t words[2];
    memcpy(words, msg, sizeof(words));
    if (words[0] == 2) {
        uint32_t session[5] = { 1, 0x5A17, 0x1234, 0, 0 };
        Reply(session, sizeof(session));
    } else if (words[0] == 56) {
        uint32_t done[5] = { 27, words[1], 0, 0, 0 };
        Reply(done, sizeof(done));
    }
    return 1;
}

DWORD WINAPI LoginThread(void*) {
    s_client = accept(s_loginListener, nullptr, nullptr);
    MsgCipher receive;
    if (s_client == INVALID_SOCKET || !BenchServerHandshake(s_client, 16, &receive))
        return 1;
    s_send = receive;

    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(3, &s_peerOwner, &maxBytes);
    std::vector<uint8_t> recvStruct(maxBytes);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recvStruct.data(), maxBytes);
    uint8_t wire[4096], plain[4096];
    while (true) {
        int n = recv(s_client, reinterpret_cast<char*>(wire), sizeof(wire), 0);
        if (n <= 0)
            break;
        MsgCipherApply(&receive, (unsigned)n, wire, plain);
        if (!MsgDecode(&decoder, plain, (uint32_t)n, nullptr))
            break;
    }
    MsgChannelRelease(channel);
    closesocket(s_client);
    return 0;
}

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

bool PutFile(uint32_t id, const std::string& data) {
    unsigned error = 0;
    HFile    file  = FileOpen(id, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    bool ok = FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
    return ok;
}

bool PutPortalLibrary() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.find_last_of(L'\\'));
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"VxLoginClient.dll";  // the build's top folder
    HANDLE f = CreateFileW(dll.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> bytes(GetFileSize(f, nullptr));
    DWORD done = 0;
    bool ok = ReadFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr) && done == bytes.size();
    CloseHandle(f);
    // The client loads the library only with its signed companion beside it,
    // made as the maker's servers make it (the tests' signer, this build's key).
    std::string library(bytes.begin(), bytes.end());
    return ok && PutFile(GC_PORTAL_FILE_ID, library) &&
           PutFile(FcSignCompanion(GC_PORTAL_FILE_ID), UpdateSign(library, GC_PORTAL_FILE_ID, 1));
}

}  // namespace

int main() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    MsgCatalogRegisterPeer(MSG_MODULE_AUTH, &s_peerOwner, ServerDispatch);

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
    if (!PutPortalLibrary()) {
        printf("VxLoginClient.dll not found beside the build\n");
        return 1;
    }

    uint16_t portalPort = 0, loginPort = 0;
    s_portalListener = Listen(&portalPort);
    s_loginListener  = Listen(&loginPort);
    CreateThread(nullptr, 0, PortalThread, nullptr, 0, nullptr);
    CreateThread(nullptr, 0, LoginThread, nullptr, 0, nullptr);
    wchar_t text[64];
    swprintf(text, 64, L"127.0.0.1:%u", portalPort);
    ParamSetString(PARAM_STRING_PORTAL, text);
    swprintf(text, 64, L"127.0.0.1:%u", loginPort);
    GcSetAuthServer(text);

    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();
    EventSetManualSchedule(false);
    EventSetFrameRate(0);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    ExeMainLoopRun();
    closesocket(s_portalListener);
    closesocket(s_loginListener);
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
