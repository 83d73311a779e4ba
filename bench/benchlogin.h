// The login road's far side for benchmarks that log in on loopback: a
// portal service (one line each way, a fixed token) and a login server that
// starts the session and answers every login with the account and its end
// (messages 17 and 27), both
// threads of the benchmark's own process on 127.0.0.1, and the portal
// library of this build put into the default archive with its signed
// companion.  BenchLoginStart starts both and points the client at them.
#pragma once

#include "bench/benchpeer.h"
#include "base/rtl/file.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "tests/common/updatesign.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcportal.h"
#include "vx/param/param.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace benchlogin {

inline const int s_peerOwner = 0;

inline SOCKET Listen(uint16_t* port) {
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

inline SOCKET s_portalListener;

inline DWORD WINAPI PortalThread(void*) {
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

inline SOCKET    s_loginListener;
inline MsgCipher s_send;
inline SOCKET    s_client = INVALID_SOCKET;

inline void SendWire(MsgWriter* writer) {
    uint8_t out[4096];
    MsgCipherApply(&s_send, writer->used, writer->buf, out);
    send(s_client, reinterpret_cast<const char*>(out), (int)writer->used, 0);
    writer->used = 0;
}

inline void Reply(const void* msg, uint32_t bytes) {
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(3, &s_peerOwner, &maxBytes);
    uint8_t buf[512];
    MsgWriter writer{ buf, 0, sizeof(buf), SendWire, nullptr };
    MsgEncode(channel, bytes, msg, &writer);
    SendWire(&writer);
    MsgChannelRelease(channel);
}

inline int ServerDispatch(const void* msg, void*) {
    uint32_t words[2];
    memcpy(words, msg, sizeof(words));
    if (words[0] == 2) {
        uint32_t session[5] = { 1, 0x5A17, 0x1234, 0, 0 };
        Reply(session, sizeof(session));
    } else if (words[0] == 56) {
        // The account (message 17, 280 bytes) of home territory 4, whose
        // agreement has no version: a login screen's login ends without one.
        uint32_t account[70] = { 17, words[1], 4 };
        Reply(account, sizeof(account));
        uint32_t done[5] = { 27, words[1], 0, 0, 0 };
        Reply(done, sizeof(done));
    }
    return 1;
}

inline DWORD WINAPI LoginThread(void*) {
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

inline bool PutFile(uint32_t id, const std::string& data) {
    unsigned error = 0;
    HFile    file  = FileOpen(id, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    bool ok = FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
    return ok;
}

inline bool PutPortalLibrary() {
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

// Registers the server's side of the login protocol, puts the portal
// library into the default archive and starts both servers; false (said)
// when something is missing.
inline bool BenchLoginStart() {
    MsgCatalogRegisterPeer(MSG_MODULE_AUTH, &s_peerOwner, ServerDispatch);
    if (!PutPortalLibrary()) {
        printf("VxLoginClient.dll not found beside the build\n");
        return false;
    }
    uint16_t portalPort = 0, loginPort = 0;
    s_portalListener = Listen(&portalPort);
    s_loginListener  = Listen(&loginPort);
    if (s_portalListener == INVALID_SOCKET || s_loginListener == INVALID_SOCKET) {
        printf("no loopback listeners\n");
        return false;
    }
    CreateThread(nullptr, 0, PortalThread, nullptr, 0, nullptr);
    CreateThread(nullptr, 0, LoginThread, nullptr, 0, nullptr);
    wchar_t text[64];
    swprintf(text, 64, L"127.0.0.1:%u", portalPort);
    ParamSetString(PARAM_STRING_PORTAL, text);
    swprintf(text, 64, L"127.0.0.1:%u", loginPort);
    GcSetAuthServer(text);
    return true;
}

inline void BenchLoginStop() {
    closesocket(s_portalListener);
    closesocket(s_loginListener);
}

}  // namespace benchlogin
