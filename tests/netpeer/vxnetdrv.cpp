// Console driver of the network client for the peer tests: connects to a
// test peer the way the connection layer does (greeting, message connection,
// the first login messages) and prints what happens as lines the tests read.
//
//   vxnetdrv connect ADDRESS:PORT PROTOCOL COUNT
//       COUNT connections one after the other; for each:
//         "connected", "status N", "msg PROTOCOL ID HEX" (every message
//         received, coded again by the other side's tables, so HEX is the
//         wire form the peer sent), "refused" (the connection ended it),
//         "closed", and "end"; "failed" when the connect fails.
//   vxnetdrv ksl HEX1 HEX2 ...      the card block of each pair of UTF-16LE
//                                   texts: "ksl HEX" or "ksl refused"
//   vxnetdrv kslzero HEX1 HEX2 ...  the same, encrypting until a block
//                                   starts with a zero byte
//   vxnetdrv storecard HEX1 .. HEX14  the card order's message as it goes
//                                   on the wire: "wire HEX" or "refused"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/program.h"
#include "net/gamelib/gamelib.h"
#include "net/login/gcstoremsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/services/kslencrypt/kslencrypt.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

CRITICAL_SECTION s_printLock;
const int        s_peerOwner = 0;  // the other side's channels, for coding messages again

void Print(const std::string& line) {
    EnterCriticalSection(&s_printLock);
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    LeaveCriticalSection(&s_printLock);
}

std::string Hex(const void* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(2 * bytes);
    for (size_t i = 0; i < bytes; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

bool FromHex(const char* text, std::vector<uint8_t>* out) {
    size_t n = strlen(text);
    if (n % 2)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned v;
        if (sscanf(text + i, "%2x", &v) != 1)
            return false;
        out->push_back((uint8_t)v);
    }
    return true;
}

std::wstring WideFromHex(const char* text) {
    std::vector<uint8_t> bytes;
    std::wstring out;
    if (!FromHex(text, &bytes))
        return out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += (wchar_t)(bytes[i] | bytes[i + 1] << 8);
    return out;
}

// --- Connections ------------------------------------------------------------

struct Conn {
    uint32_t     protocol;
    MsgConn*     mc = nullptr;
    AsyncSocket* socket = nullptr;
    HANDLE       done = nullptr;
};

void CollectWire(MsgWriter* writer) {
    std::string* wire = static_cast<std::string*>(writer->param);
    wire->append(reinterpret_cast<const char*>(writer->buf), writer->used);
    writer->used = 0;
}

// Every received message, coded again with the peer side's definition.
int Sink(unsigned module, const void* msg, void*) {
    const MsgCatalogModule* m = MsgCatalogGetModule(module);
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    uint32_t structBytes = 0;
    for (uint32_t i = 0; i < m->recvCount; ++i) {
        if (m->recv[i].cmds[0] == id)
            structBytes = m->recv[i].structBytes;
    }
    uint32_t maxBytes = 0;
    MsgChannel* peer = MsgChannelAcquire(m->protocol, &s_peerOwner, &maxBytes);
    std::string wire;
    uint8_t buf[64];
    MsgWriter writer{ buf, 0, sizeof(buf), CollectWire, &wire };
    MsgEncode(peer, structBytes, msg, &writer);
    CollectWire(&writer);
    MsgChannelRelease(peer);
    Print("msg " + std::to_string(m->protocol) + " " + std::to_string(id) + " " + Hex(wire.data(), wire.size()));
    return 1;
}

const wchar_t s_userName[] = L"drv-user";
const wchar_t s_computerName[] = L"drv-host";

// The connection layer's first messages once the handshake has succeeded.
int Status(void* param, unsigned status) {
    Conn* conn = static_cast<Conn*>(param);
    Print("status " + std::to_string(status));
    if (status)
        return 0;
    if (conn->protocol == 3) {
        struct {
            uint32_t id;
            wchar_t  user[32];
            wchar_t  computer[32];
        } names = { 1, {}, {} };
        static_assert(sizeof(names) == 132, "message 1");
        wcscpy(names.user, s_userName);
        wcscpy(names.computer, s_computerName);
        MsgConnSend(conn->mc, sizeof(names), &names);
        struct {
            uint32_t id;
            uint32_t build;
            uint8_t  machine[16];
        } hello = { 2, ProgramGetBuild(), {} };
        for (unsigned i = 0; i < 16; ++i)
            hello.machine[i] = (uint8_t)(0xA0 + i);
        MsgConnSend(conn->mc, sizeof(hello), &hello);
    } else {
        uint32_t ping[2] = { 9, 0x5EED };
        MsgConnSend(conn->mc, sizeof(ping), ping);
    }
    MsgConnFlush(conn->mc);
    MsgConnSetDelay(conn->mc, 0);
    return 1;
}

unsigned Notify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
        Conn* conn = reinterpret_cast<Conn*>(static_cast<SocketConnectInfo*>(info)->user);
        Print("failed");
        SetEvent(conn->done);
        return 0;
    }
    case SOCKET_NOTIFY_CONNECTED: {
        Conn* conn = reinterpret_cast<Conn*>(static_cast<SocketConnectInfo*>(info)->user);
        *userWord = reinterpret_cast<uintptr_t>(conn);
        conn->socket = socket;
        uint8_t seed[20] = {};
        GmRandomFill(sizeof(seed), seed);
        unsigned recordBytes = 0;
        const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
        conn->mc = MsgConnCreate(socket, conn->protocol, Status, recordBytes, record, sizeof(seed), seed);
        Print(conn->mc ? "connected" : "no connection");
        return conn->mc ? 1 : 0;
    }
    case SOCKET_NOTIFY_DATA: {
        Conn* conn = reinterpret_cast<Conn*>(*userWord);
        SocketDataInfo* data = static_cast<SocketDataInfo*>(info);
        data->consumed = data->bytes;
        if (!conn || !conn->mc)
            return 0;
        if (MsgConnReceive(conn->mc, data->data, data->bytes, conn))
            return 1;
        Print("refused");
        return 0;
    }
    case SOCKET_NOTIFY_DISCONNECTED: {
        Conn* conn = reinterpret_cast<Conn*>(*userWord);
        Print("closed");
        if (conn)
            SetEvent(conn->done);
        return 1;
    }
    }
    return 1;
}

int Connect(const char* addressText, uint32_t protocol, unsigned count) {
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, addressText, -1, wide, 64);
    NetAddress address;
    if (!AddrFromString(&address, wide, 6112)) {
        Print("bad address");
        return 2;
    }
    for (unsigned i = 0; i < MSG_MODULES; ++i)
        MsgCatalogSetSink(i, Sink);

    for (unsigned n = 0; n < count; ++n) {
        Conn conn;
        conn.protocol = protocol;
        conn.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        uint32_t greeting[16] = { protocol == 3 ? 0x000C0400u : 0x000C0500u, ProgramGetBuild(), ProgramGetId(), 4 };
        unsigned greetingBytes = protocol == 3 ? 16 : 64;
        if (protocol != 3)
            greeting[3] = 0;
        unsigned key = 0;
        SocketConnect(&key, &address, Notify, 0, reinterpret_cast<uintptr_t>(&conn), greeting, greetingBytes, 0, 0,
                      65535, 65535);
        if (WaitForSingleObject(conn.done, 60000) != WAIT_OBJECT_0) {
            Print("timeout");
            return 3;
        }
        if (conn.mc)
            MsgConnDestroy(conn.mc, 0, 0);
        SocketDelete(conn.socket);
        CloseHandle(conn.done);
        Print("end");
    }
    return 0;
}

int Card(const char* hex1, const char* hex2, bool zeroFirst) {
    std::wstring first = WideFromHex(hex1), second = WideFromHex(hex2);
    if (!KslTextsFit(first.c_str(), second.c_str())) {
        Print("ksl refused");
        return 0;
    }
    uint8_t block[KSL_BLOCK_BYTES];
    for (unsigned tries = 0; tries < 20000; ++tries) {
        KslEncrypt(sizeof(block), block, first.c_str(), second.c_str());
        if (!zeroFirst || !block[0]) {
            Print("ksl " + Hex(block, sizeof(block)));
            return 0;
        }
    }
    Print("ksl none");
    return 1;
}

// The card order of a two-item cart with the fourteen texts given.
int StoreCard(char** hex) {
    std::wstring texts[GC_STORE_CARD_TEXTS];
    const wchar_t* ptrs[GC_STORE_CARD_TEXTS];
    for (unsigned i = 0; i < GC_STORE_CARD_TEXTS; ++i) {
        texts[i] = WideFromHex(hex[i]);
        ptrs[i] = texts[i].c_str();
    }
    const uint32_t ids[2] = { 301, 302 }, quantities[2] = { 1, 5 }, values[5] = { 1, 2, 3, 4, 5 };
    GcStoreCart cart = { 2, ids, quantities };
    GcStoreMsgOrderCard msg;
    if (!GcStoreBuildOrderCard(42, &cart, values, ptrs, &msg)) {
        Print("refused");
        return 0;
    }
    MsgChannel* channel = MsgChannelAcquire(3, nullptr, nullptr);
    std::string wire;
    uint8_t buf[64];
    MsgWriter writer{ buf, 0, sizeof(buf), CollectWire, &wire };
    MsgEncode(channel, sizeof(msg), &msg, &writer);
    CollectWire(&writer);
    MsgChannelRelease(channel);
    Print("wire " + Hex(wire.data(), wire.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InitializeCriticalSection(&s_printLock);
    ErrSetReportOptions(ERR_REPORT_NO_DIALOG | ERR_REPORT_NO_DUMP);
    MsgCatalogRegister(MSG_MODULE_AUTH);
    MsgCatalogRegister(MSG_MODULE_GAMECMD);
    for (unsigned i = 0; i < MSG_MODULES; ++i)
        MsgCatalogRegisterPeer(i, &s_peerOwner, [](const void*, void*) { return 1; });

    if (argc == 5 && !strcmp(argv[1], "connect"))
        return Connect(argv[2], (uint32_t)atoi(argv[3]), (unsigned)atoi(argv[4]));
    if (argc >= 4 && argc % 2 == 0 && (!strcmp(argv[1], "ksl") || !strcmp(argv[1], "kslzero"))) {
        int rc = 0;
        for (int i = 2; i < argc; i += 2)
            rc |= Card(argv[i], argv[i + 1], !strcmp(argv[1], "kslzero"));
        return rc;
    }
    if (argc == 2 + (int)GC_STORE_CARD_TEXTS && !strcmp(argv[1], "storecard"))
        return StoreCard(argv + 2);
    fprintf(stderr, "usage: vxnetdrv connect ADDRESS:PORT PROTOCOL COUNT | ksl HEX HEX ... | kslzero HEX HEX ...\n");
    return 2;
}
