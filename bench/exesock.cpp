// Asynchronous sockets on 127.0.0.1: throughput with 1460-byte sends (the
// network layer's buffer) in both directions against a blocking send/recv
// pair, and the latency from a peer's one-byte send to the notify call.
#include "bench/benchtime.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exesock.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

// Compares four loopback transfers, blocking send and receive and the same two through the socket
// layer, then times single bytes. A run opens a port with Listen, starts PeerThread in one Role on
// the accepting end, and drives the connecting end with plain socket calls or through a Client
// whose state Notify updates. Peer and Client are locals of the measuring function, so a completed
// run waits for the thread to end, and in Close for the disconnect notify, before they go out of
// scope. Both threads read the same performance counter, so their times can be subtracted.
static const unsigned CHUNK = 1460;
// The send loops step by CHUNK until they reach TOTAL, so they overshoot it: 8 MiB is 8,388,608
// bytes, which takes 5,746 sends or 8,389,160 bytes. The timed reads stop once TOTAL has arrived
// and may leave the last bytes unread.
static const uint64_t TOTAL = BenchQuick() ? 1ull << 20 : 8ull << 20;
static const unsigned ACK_EVERY = 256 << 10;  // the reading peer acknowledges every 256 KiB
// Three times ACK_EVERY, so acknowledgements can arrive before the window is full. With a window
// of 128 KiB, say, the sender would stop before the peer had enough bytes to acknowledge, and both
// would wait for ever.
static const unsigned WINDOW = 768 << 10;      // bytes in flight, well below the send buffer cap
static const unsigned PINGS = BenchQuick() ? 50 : 2000;

static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// Binds to port 0, so the system picks a free port, and getsockname reads it back before the
// address is copied out. The sockaddr_in sits at the front of the zeroed NetAddress, which is why
// the blocking tests can cast it back for connect.
static SOCKET Listen(NetAddress* address) {
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(at);
    bind(l, (sockaddr*)&at, sizeof(at));
    listen(l, 4);
    getsockname(l, (sockaddr*)&at, &len);
    memset(address, 0, sizeof(*address));
    memcpy(address, &at, sizeof(at));
    return l;
}

static void SetBuffers(SOCKET s) {
    int size = 65535;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&size, sizeof(size));
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof(size));
}

// send may take fewer bytes than asked, so the loop carries on from where it stopped. On false,
// part of the data may already have gone out.
static bool SendAll(SOCKET s, const char* data, int bytes) {
    while (bytes > 0) {
        int n = send(s, data, bytes, 0);
        if (n <= 0)
            return false;
        data += n;
        bytes -= n;
    }
    return true;
}

// Peer roles, each on its own thread with blocking calls.
enum Role { ROLE_READ, ROLE_READ_ACK, ROLE_WRITE, ROLE_PING };

// The main thread sets listener and role before it starts the thread, and reads the results only
// after done is set or the thread has ended.
struct Peer {
    SOCKET   listener;
    Role     role;
    uint64_t bytes = 0;
    double   doneAt = 0;
    // Manual reset, so it stays set once the reader has finished. pong is auto-reset: one notify
    // lets one more ping go.
    HANDLE   done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE   pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<double> sentAt;
};

static DWORD WINAPI PeerThread(void* param) {
    Peer* p = (Peer*)param;
    SOCKET s = accept(p->listener, nullptr, nullptr);
    SetBuffers(s);
    std::vector<char> buf(65536, 'b');
    switch (p->role) {
        case ROLE_READ:
        case ROLE_READ_ACK: {
            // Acknowledgements go out at 262,144 bytes, 524,288 and so on. A recv returns at most
            // 64 KiB, less than one step, so each pass sends one at most.
            uint64_t nextAck = ACK_EVERY;
            for (;;) {
                int got = recv(s, buf.data(), (int)buf.size(), 0);
                if (got <= 0)
                    break;
                p->bytes += (uint64_t)got;
                while (p->role == ROLE_READ_ACK && p->bytes >= nextAck) {
                    send(s, "a", 1, 0);
                    nextAck += ACK_EVERY;
                }
                if (p->bytes >= TOTAL)
                    break;
            }
            // doneAt has to be written before the event is set, as the main thread reads it right
            // after its wait. A lost connection comes through here too, so the waiter is released
            // either way.
            p->doneAt = Now();
            SetEvent(p->done);
            break;
        }
        case ROLE_WRITE:
            for (uint64_t sent = 0; sent < TOTAL; sent += CHUNK)
                if (!SendAll(s, buf.data(), CHUNK))
                    break;
            break;
        case ROLE_PING:
            for (unsigned i = 0; i < PINGS; ++i) {
                // Taken before the send, since the notify may run before send returns. Waiting for
                // pong keeps one byte in flight, so pings cannot merge into one notify and
                // sentAt[i] pairs with receivedAt[i].
                p->sentAt.push_back(Now());
                send(s, "p", 1, 0);
                WaitForSingleObject(p->pong, INFINITE);
            }
            break;
    }
    // Ends this side's stream, then reads until the other end closes or the connection fails.
    // Closing with unread data could reset the connection and lose bytes still on their way.
    shutdown(s, SD_SEND);
    char drain[256];
    while (recv(s, drain, sizeof(drain), 0) > 0) {
    }
    closesocket(s);
    return 0;
}

// The client side through the socket layer.
struct Client {
    AsyncSocket*        socket = nullptr;
    HANDLE              event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    volatile LONG64     received = 0;
    // Counts bytes, and each acknowledgement is one byte, so two that arrive in one notify still
    // count as two.
    volatile LONG64     acks = 0;
    Peer*               pingPeer = nullptr;
    std::vector<double> receivedAt;
    bool                closed = false;
};

static unsigned Notify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    // Codes up to CONNECTED find the Client in the connect info, as Open passed it to
    // SocketConnect. Later codes take it from the user word, which the CONNECTED case fills.
    Client* c = code <= SOCKET_NOTIFY_CONNECTED ? (Client*)((SocketConnectInfo*)info)->user : (Client*)*userWord;
    switch (code) {
        case SOCKET_NOTIFY_CONNECTED:
            c->socket = socket;
            *userWord = (uintptr_t)c;
            SocketSetDelay(socket, 0);
            break;
        case SOCKET_NOTIFY_DATA: {
            SocketDataInfo* data = (SocketDataInfo*)info;
            double at = Now();
            data->consumed = data->bytes;
            // Latency mode leaves event alone: pong is what lets the peer send its next byte.
            if (c->pingPeer) {
                c->receivedAt.push_back(at);
                SetEvent(c->pingPeer->pong);
                return 1;
            }
            InterlockedExchangeAdd64(&c->received, data->bytes);
            InterlockedExchangeAdd64(&c->acks, data->bytes);
            break;
        }
        case SOCKET_NOTIFY_CONNECT_FAILED:
        case SOCKET_NOTIFY_DISCONNECTED:
            c->closed = true;
            break;
    }
    SetEvent(c->event);
    return 1;
}

static bool Open(Client* c, const NetAddress& address) {
    unsigned key;
    SocketConnect(&key, &address, Notify, 0, (uintptr_t)c, nullptr, 0, 0, 0, 65535, 65535);
    // The auto-reset event keeps a set that comes before the wait, and the state is tested again
    // after each wake-up because other notifies set the same event.
    while (!c->socket && !c->closed)
        WaitForSingleObject(c->event, INFINITE);
    return c->socket != nullptr;
}

// If the peer ended the connection first, closed may already be set and the loop falls through.
// The socket is deleted only after closed is seen.
static void Close(Client* c) {
    SocketDisconnect(c->socket, 1);
    while (!c->closed)
        WaitForSingleObject(c->event, INFINITE);
    SocketDelete(c->socket);
}

// Blocking send/recv pair: the main thread sends, the peer reads.
static double BlockingSend() {
    NetAddress address;
    Peer peer;
    peer.listener = Listen(&address);
    peer.role = ROLE_READ;
    HANDLE thread = CreateThread(nullptr, 0, PeerThread, &peer, 0, nullptr);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SetBuffers(s);
    connect(s, (const sockaddr*)&address, sizeof(sockaddr_in));
    std::vector<char> chunk(CHUNK, 's');
    double start = Now();
    for (uint64_t sent = 0; sent < TOTAL; sent += CHUNK)
        SendAll(s, chunk.data(), CHUNK);
    // The clock stops when the peer has read TOTAL bytes, not when the last send returns, because
    // send only hands bytes to the system's buffer.
    WaitForSingleObject(peer.done, INFINITE);
    double seconds = peer.doneAt - start;
    // Must come before the wait for the thread, which keeps draining until this end closes.
    closesocket(s);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    closesocket(peer.listener);
    // Decimal megabytes: 8,388,608 bytes in 10 ms give about 839 MB/s.
    return (double)TOTAL / seconds / 1e6;
}

// Blocking pair the other way: the peer sends, the main thread reads.
static double BlockingReceive() {
    NetAddress address;
    Peer peer;
    peer.listener = Listen(&address);
    peer.role = ROLE_WRITE;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SetBuffers(s);
    HANDLE thread = CreateThread(nullptr, 0, PeerThread, &peer, 0, nullptr);
    connect(s, (const sockaddr*)&address, sizeof(sockaddr_in));
    std::vector<char> buf(SOCKET_RECEIVE_BYTES);
    double start = Now();
    uint64_t got = 0;
    while (got < TOTAL) {
        int n = recv(s, buf.data(), (int)buf.size(), 0);
        if (n <= 0)
            break;
        got += (uint64_t)n;
    }
    double seconds = Now() - start;
    closesocket(s);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    closesocket(peer.listener);
    return (double)TOTAL / seconds / 1e6;
}

// SocketSend in 1460-byte pieces, keeping at most WINDOW bytes unacknowledged.
static double LayerSend() {
    NetAddress address;
    Peer peer;
    peer.listener = Listen(&address);
    peer.role = ROLE_READ_ACK;
    HANDLE thread = CreateThread(nullptr, 0, PeerThread, &peer, 0, nullptr);
    Client c;
    if (!Open(&c, address))
        return 0;
    std::vector<char> chunk(CHUNK, 'l');
    double start = Now();
    for (uint64_t sent = 0; sent < TOTAL; sent += CHUNK) {
        // With no acknowledgement yet, 539 sends make 786,940 bytes, past the 786,432 of WINDOW,
        // so the loop waits; one acknowledgement lowers the difference to 524,796 and sending
        // resumes. The peer acknowledges only what it has read, so the subtraction cannot go below
        // zero.
        while (sent - (uint64_t)c.acks * ACK_EVERY >= WINDOW && !c.closed)
            WaitForSingleObject(c.event, INFINITE);
        if (!SocketSend(c.socket, chunk.data(), CHUNK))
            break;
    }
    WaitForSingleObject(peer.done, INFINITE);
    double seconds = peer.doneAt - start;
    Close(&c);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    closesocket(peer.listener);
    return (double)TOTAL / seconds / 1e6;
}

static double LayerReceive() {
    NetAddress address;
    Peer peer;
    peer.listener = Listen(&address);
    peer.role = ROLE_WRITE;
    HANDLE thread = CreateThread(nullptr, 0, PeerThread, &peer, 0, nullptr);
    Client c;
    // Connecting is part of the time here, as the peer writes as soon as it accepts and data may
    // arrive before Open returns.
    double start = Now();
    if (!Open(&c, address))
        return 0;
    while ((uint64_t)c.received < TOTAL && !c.closed)
        WaitForSingleObject(c.event, INFINITE);
    double seconds = Now() - start;
    Close(&c);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    closesocket(peer.listener);
    return (double)TOTAL / seconds / 1e6;
}

static void Latency(double* p50, double* p99) {
    NetAddress address;
    Peer peer;
    peer.listener = Listen(&address);
    peer.role = ROLE_PING;
    HANDLE thread = CreateThread(nullptr, 0, PeerThread, &peer, 0, nullptr);
    Client c;
    // Set before Open, because the first ping can arrive as soon as the connection stands.
    c.pingPeer = &peer;
    Open(&c, address);
    // The thread returns only after its ping loop, so both time lists are complete when they are
    // compared.
    WaitForSingleObject(thread, INFINITE);
    std::vector<double> us;
    for (size_t i = 0; i < c.receivedAt.size() && i < peer.sentAt.size(); ++i)
        us.push_back((c.receivedAt[i] - peer.sentAt[i]) * 1e6);
    // With 2,000 samples the median is element 1,000 and p99 element 1,980; an empty list gives 0
    // for both.
    std::sort(us.begin(), us.end());
    *p50 = us.empty() ? 0 : us[us.size() / 2];
    *p99 = us.empty() ? 0 : us[us.size() * 99 / 100];
    Close(&c);
    CloseHandle(thread);
    closesocket(peer.listener);
}

int main() {
    double blockingSend = 0, blockingReceive = 0, layerSend = 0, layerReceive = 0;
    // Keeps the highest rate of each test. Blocking and layer runs alternate, so a slow spell of
    // the machine is less likely to hit only one side.
    for (int round = 0; round < (BenchQuick() ? 1 : 3); ++round) {
        blockingSend = std::max(blockingSend, BlockingSend());
        layerSend = std::max(layerSend, LayerSend());
        blockingReceive = std::max(blockingReceive, BlockingReceive());
        layerReceive = std::max(layerReceive, LayerReceive());
    }
    double p50, p99;
    Latency(&p50, &p99);
    printf("loopback, 1460-byte sends of %llu MiB (best of 3):\n", (unsigned long long)(TOTAL >> 20));
    printf("  send:    SocketSend %.0f MB/s, blocking send/recv %.0f MB/s (%.0f%%)\n", layerSend, blockingSend,
           100.0 * layerSend / blockingSend);
    printf("  receive: notify      %.0f MB/s, blocking send/recv %.0f MB/s (%.0f%%)\n", layerReceive,
           blockingReceive, 100.0 * layerReceive / blockingReceive);
    printf("one byte from the peer's send to the notify call (%u round trips): p50 %.0f us, p99 %.0f us\n", PINGS,
           p50, p99);
    return 0;
}
