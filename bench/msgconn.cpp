// Message connection: the stream cipher's throughput, the CPU time of a
// connection's key exchange (the private exponent, g^x and V^x, 512 bits),
// and loopback latency from the client's send to the server's receive, with a
// blocking WinSock server thread on 127.0.0.1 in this process (one clock for
// both ends).  The cipher against OpenSSL's, timed in turns in one process:
// bench/native/rc4peers (make bench-native).  Compare the key exchange with
// `openssl speed rsa512` (a private-key operation is two 256-bit
// exponentiations, a verify one short one).
#include "bench/benchpeer.h"
#include "base/crypt/bignum.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exesock.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgconn.h"
#include "net/msg/msghex.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Reports three figures in turn from main. The cipher and key exchange figures repeat a step for
// at least one second and turn the count into a rate. The latency figure needs two sides: Latency
// starts ServerThread, waits until LoopNotify and LoopStatus have brought the client's connection
// up, then sends one message per round and waits for the server to signal it. Both sides share
// s_loop, so its listener and events are set before the server thread starts.
template <class Step> double RunsPerSecond(Step step) {
    unsigned runs = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        step();
        ++runs;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 1.0);
    return runs / seconds;
}

int Accept(void*, unsigned status) {
    return status == 0;
}

double Now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// --- Loopback: a blocking server thread ---------------------------------------

constexpr unsigned ROUNDS = 300;
constexpr unsigned WIRE_BYTES = 6;  // message 0 of the login protocol: u16 id, u32

struct Loop {
    SOCKET   listener = INVALID_SOCKET;
    uint16_t port = 0;
    HANDLE   received = nullptr;   // the server read one message
    HANDLE   connected = nullptr;  // the client's handshake is done
    double   sentAt[ROUNDS] = {};
    double   latency[ROUNDS] = {};
    MsgConn* mc = nullptr;
    bool     failed = false;
};
Loop s_loop;

DWORD WINAPI ServerThread(void*) {
    SOCKET s = accept(s_loop.listener, nullptr, nullptr);
    MsgCipher cipher;
    if (s == INVALID_SOCKET || !BenchServerHandshake(s, 16, &cipher)) {
        // Wakes the client at once on a failure; otherwise it would sit out its 20-second wait.
        s_loop.failed = true;
        SetEvent(s_loop.connected);
        return 1;
    }
    for (unsigned r = 0; r < ROUNDS; ++r) {
        uint8_t wire[WIRE_BYTES], plain[WIRE_BYTES];
        if (!BenchRecvAll(s, wire, WIRE_BYTES)) {
            s_loop.failed = true;
            break;
        }
        // Taken before the decryption, so the figure holds the client's send work and the socket's
        // transfer but not the server's cipher work.
        s_loop.latency[r] = Now() - s_loop.sentAt[r];
        // The cipher is a stream: the received bytes have to pass through it in order and without
        // gaps, or later messages would decrypt wrongly.
        MsgCipherApply(&cipher, WIRE_BYTES, wire, plain);
        if (plain[0] != 0 || plain[1] != 0)
            s_loop.failed = true;
        SetEvent(s_loop.received);
    }
    closesocket(s);
    return 0;
}

// Signals on any status, so a refused handshake ends the wait too; Latency then tells success by
// the connection's mode.
int LoopStatus(void*, unsigned status) {
    SetEvent(s_loop.connected);
    return status == 0;
}

unsigned LoopNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t*) {
    if (code == SOCKET_NOTIFY_CONNECTED) {
        uint8_t seed[20] = { 7 };
        unsigned recordBytes = 0;
        const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
        s_loop.mc = MsgConnCreate(socket, 3, LoopStatus, recordBytes, record, sizeof(seed), seed);
        return s_loop.mc ? 1 : 0;
    }
    if (code == SOCKET_NOTIFY_DATA) {
        SocketDataInfo* data = static_cast<SocketDataInfo*>(info);
        data->consumed = data->bytes;
        return MsgConnReceive(s_loop.mc, data->data, data->bytes, nullptr);
    }
    if (code == SOCKET_NOTIFY_CONNECT_FAILED || code == SOCKET_NOTIFY_DISCONNECTED)
        SetEvent(s_loop.connected);
    return 1;
}

void Latency() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    s_loop.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int atBytes = sizeof(at);
    // Port 0 from the zeroed address lets the system choose a free port, and getsockname, which
    // has to follow bind, reads it back. It is in network byte order and is copied unchanged into
    // the address below.
    if (bind(s_loop.listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)) ||
        listen(s_loop.listener, 1) ||
        getsockname(s_loop.listener, reinterpret_cast<sockaddr*>(&at), &atBytes)) {
        printf("loopback: no listener\n");
        return;
    }
    // Auto-reset: each wait uses up one signal, so each round needs its own.
    s_loop.received = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual reset: it stays signalled, however many callbacks set it.
    s_loop.connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE server = CreateThread(nullptr, 0, ServerThread, nullptr, 0, nullptr);

    NetAddress address = {};
    address.family = AF_INET;
    address.port = at.sin_port;
    address.address = htonl(INADDR_LOOPBACK);
    uint32_t greeting[4] = { 0x000C0400, 0, 0, 4 };
    unsigned key = 0;
    SocketConnect(&key, &address, LoopNotify, 0, 0, greeting, sizeof(greeting), 0, 0, 65535, 65535);
    if (WaitForSingleObject(s_loop.connected, 20000) != WAIT_OBJECT_0 || s_loop.failed || !s_loop.mc ||
        MsgConnGetMode(s_loop.mc) != MSGCONN_MODE_ENCRYPTED) {
        printf("loopback: no handshake\n");
        return;
    }
    MsgConnSetDelay(s_loop.mc, 0);
    // After the handshake the server sends nothing: the connection is used
    // from this thread alone.
    for (unsigned r = 0; r < ROUNDS && !s_loop.failed; ++r) {
        // The struct is 8 bytes with the id widened to 32 bits; on the wire the id takes 16 bits,
        // which gives the 6 bytes the server reads.
        uint32_t msg[2] = { 0, r };
        // Stored before the send, because the server subtracts it as soon as the bytes arrive. The
        // wait below keeps one message in flight, so no round's latency includes queueing behind
        // another.
        s_loop.sentAt[r] = Now();
        MsgConnSend(s_loop.mc, sizeof(msg), msg);
        MsgConnFlush(s_loop.mc);
        if (WaitForSingleObject(s_loop.received, 5000) != WAIT_OBJECT_0)
            s_loop.failed = true;
    }
    WaitForSingleObject(server, 5000);
    if (s_loop.failed) {
        printf("loopback: the server did not read every message\n");
        return;
    }
    // With 300 sorted samples the percentile indexes are 150, 270 and 297.
    std::vector<double> v(s_loop.latency, s_loop.latency + ROUNDS);
    std::sort(v.begin(), v.end());
    printf("loopback send to server receive (%u messages of %u bytes): p50 %.0f us, p90 %.0f us, p99 %.0f us\n",
           ROUNDS, WIRE_BYTES, v[ROUNDS / 2] * 1e6, v[ROUNDS * 9 / 10] * 1e6, v[ROUNDS * 99 / 100] * 1e6);
}

}  // namespace

int main() {
    MsgCatalogRegister(MSG_MODULE_AUTH);

    std::vector<uint8_t> in(16384), out(16384);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (uint8_t)(i * 7);
    MsgCipher cipher;
    MsgCipherInit(&cipher, 5, "Vexhm");
    double blocks = RunsPerSecond([&] {
        // 64 blocks, or 1,048,576 bytes, per step keep the clock reading a small part of the time.
        for (int i = 0; i < 64; ++i)
            MsgCipherApply(&cipher, (unsigned)in.size(), in.data(), out.data());
    });
    printf("rc4 (16384-byte blocks): %.0f MB/s\n", blocks * 64 * 16384 / 1e6);

    unsigned recordBytes = 0;
    const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
    uint8_t seed[20] = {};
    // No socket is given, so the step has no network transfer in it; destroying the connection is
    // part of the time. The seed's first byte changes on each run and wraps after 256.
    double creates = RunsPerSecond([&] {
        ++seed[0];
        MsgConn* mc = MsgConnCreate(nullptr, 3, Accept, recordBytes, record, sizeof(seed), seed);
        MsgConnDestroy(mc, 0, 0);
    });
    printf("key exchange (512-bit group, two exponentiations): %.0f us each\n", 1e6 / creates);

    Latency();
    return 0;
}
