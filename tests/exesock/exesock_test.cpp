// Asynchronous sockets against peers of the test's own: threads with blocking
// WinSock on 127.0.0.1, each ending by itself once its script is done.
#include "vxtest.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exesock.h"
#include "base/rtl/log.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const DWORD WAIT_MS = 30000;  // generous: only a fault ever reaches it

// A peer that accepts `connections` connections and runs its script with
// them; it stops by itself when the script returns.  The fallback in the
// destructor shuts the accepted sockets down, which ends any blocking read.
class TestPeer {
public:
    // Runs on the peer's own thread. An empty function is allowed: the peer then only listens,
    // starts no thread and accepts nothing.
    typedef std::function<void(TestPeer&)> Script;

    // The socket is already listening when the constructor returns, so a client may connect before
    // the thread reaches accept; the connection waits in the queue. A failed setup is reported as
    // a test failure and does not throw.
    explicit TestPeer(Script script, unsigned connections = 1, int backlog = SOMAXCONN)
        : m_script(std::move(script)), m_connections(connections) {
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(at);
        // The port in the zeroed address is 0, so bind lets the system pick a free one.
        // getsockname must come last because it overwrites the address with the port really
        // chosen.
        if (bind(m_listener, (sockaddr*)&at, sizeof(at)) || listen(m_listener, backlog) ||
            getsockname(m_listener, (sockaddr*)&at, &len))
            ADD_FAILURE() << "listen: " << WSAGetLastError();
        // Cleared in full before the copy, so that whatever part of NetAddress the sockaddr_in
        // does not cover is zero.
        memset(&m_address, 0, sizeof(m_address));
        memcpy(&m_address, &at, sizeof(at));
        // Manual reset: a release that comes before the script waits is not lost, and it stays in
        // force for later waits.
        m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Started last, since the thread uses the listener and the release event from its first
        // steps on.
        if (m_script)
            m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // The order matters. The release and the shutdowns unblock the script, the wait lets the
    // thread finish, and only then are the sockets and the event closed. Closing them earlier
    // would pull handles away from a script that is still using them.
    ~TestPeer() {
        SetEvent(m_release);
        for (SOCKET s : m_accepted)
            shutdown(s, SD_BOTH);
        if (m_thread) {
            EXPECT_EQ(WaitForSingleObject(m_thread, WAIT_MS), WAIT_OBJECT_0) << "peer did not stop";
            CloseHandle(m_thread);
        }
        for (SOCKET s : m_accepted)
            closesocket(s);
        closesocket(m_listener);
        CloseHandle(m_release);
    }

    const NetAddress& Address() const { return m_address; }
    SOCKET Listener() const { return m_listener; }
    // The index is the order of acceptance, not the order in which the clients called connect.
    SOCKET Conn(unsigned i = 0) const { return m_accepted[i]; }

    // Script helpers.
    void Send(const std::string& bytes, unsigned i = 0) {
        ::send(m_accepted[i], bytes.data(), (int)bytes.size(), 0);
    }
    // Everything until the end of stream.
    std::string ReadToEnd(unsigned i = 0) {
        std::string all;
        char buf[65536];
        for (;;) {
            int got = recv(m_accepted[i], buf, sizeof(buf), 0);
            // Zero is the peer's orderly end and a negative value an error such as a reset. Both
            // end the read, and the bytes gathered so far are returned either way.
            if (got <= 0)
                return all;
            all.append(buf, (size_t)got);
        }
    }
    // Sends back whatever arrives until the stream ends or a call fails.
    void Echo(unsigned i = 0) {
        char buf[65536];
        for (;;) {
            int got = recv(m_accepted[i], buf, sizeof(buf), 0);
            if (got <= 0)
                return;
            // A send may take only part of the block, so the rest is sent again from the offset
            // reached; otherwise bytes would be missing from the echo.
            for (int sent = 0; sent < got;) {
                int n = ::send(m_accepted[i], buf + sent, got - sent, 0);
                if (n <= 0)
                    return;
                sent += n;
            }
        }
    }
    // Waits until the test releases the peer (or the peer is destroyed).
    void WaitRelease() { WaitForSingleObject(m_release, WAIT_MS); }
    void Release() { SetEvent(m_release); }
    void CloseConn(unsigned i = 0) {
        closesocket(m_accepted[i]);
        // The slot stays in the vector so that the other indexes keep their meaning. The invalid
        // value makes the destructor's later shutdown and closesocket fail instead of hitting a
        // handle value the system may have given out again.
        m_accepted[i] = INVALID_SOCKET;
    }

    std::string result;  // what the script wants the test to see
    // Set after the script has returned, so a test that has waited for it may read the result
    // without a lock. It stays unset if an accept fails.
    HANDLE      done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

private:
    // Accepts all the connections first and runs the script afterwards, so a script for two
    // connections can use both indexes from its first line.
    static DWORD WINAPI Run(void* param) {
        TestPeer* peer = (TestPeer*)param;
        for (unsigned i = 0; i < peer->m_connections; ++i) {
            SOCKET s = accept(peer->m_listener, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return 1;
            peer->m_accepted.push_back(s);
        }
        peer->m_script(*peer);
        SetEvent(peer->done);
        return 0;
    }

    Script              m_script;
    unsigned            m_connections;
    SOCKET              m_listener;
    NetAddress          m_address;
    HANDLE              m_release;
    // Stays null for a peer without a script, and the destructor then has nothing to wait for.
    HANDLE              m_thread = nullptr;
    std::vector<SOCKET> m_accepted;
};

// One connection seen from its notify procedure.  Codes 0 and 1 find the
// client through the connect record's user value, later codes through the
// socket's own word, which code 1 sets.
struct Client {
    // Guards what the socket thread writes in ClientNotify and the test thread reads while
    // notifications can still arrive.
    CRITICAL_SECTION  lock;
    // Auto reset, for a single waiting thread. A set with nobody waiting is kept until the next
    // wait, so a notification between the check and the wait in WaitFor still wakes it.
    HANDLE            changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    AsyncSocket*      socket = nullptr;
    // Filled in by SocketConnect through the pointer that Connect passes; SocketConnectCancel
    // takes it to pick out one connect.
    unsigned          key = 0;
    // One entry for each notification in order of arrival; the thread ids below run parallel to
    // it.
    std::vector<unsigned> codes;
    std::vector<DWORD>    threads;
    // Each block exactly as it was offered. Bytes left unconsumed therefore appear again in the
    // next entry, while the received string holds them once.
    std::vector<std::string> offers;
    std::string       received;   // consumed bytes, in order
    SocketConnectInfo connectInfo;
    bool              nullSocketOnFail = false;

    // Behaviour.
    unsigned    resultOnConnect = 1;
    unsigned    resultOnData = 1;
    // The default is larger than any offer and so means everything.
    uint32_t    firstConsume = ~0u;  // bytes reported consumed at the first offer
    uint32_t    consume = ~0u;       // ... and at every later one
    std::string sendOnConnect;
    bool        disconnectOnConnect = false;

    Client() {
        InitializeCriticalSection(&lock);
        memset(&connectInfo, 0, sizeof(connectInfo));
    }
    ~Client() {
        CloseHandle(changed);
        DeleteCriticalSection(&lock);
    }

    // A snapshot under the lock; more notifications may arrive as soon as it returns.
    unsigned Count(unsigned code) {
        EnterCriticalSection(&lock);
        unsigned n = 0;
        for (unsigned c : codes)
            n += c == code;
        LeaveCriticalSection(&lock);
        return n;
    }
    // Waits for a state, never for a time.
    bool WaitFor(const std::function<bool(Client&)>& ready) {
        // The condition is tested before the first wait, so a state already reached returns at
        // once. It runs with the lock held and may read the fields directly.
        DWORD start = GetTickCount();
        for (;;) {
            EnterCriticalSection(&lock);
            bool ok = ready(*this);
            LeaveCriticalSection(&lock);
            if (ok)
                return true;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32 ms.
            DWORD waited = GetTickCount() - start;
            if (waited >= WAIT_MS)
                return false;
            // A wake-up only says that some notification came, so the loop tests the condition
            // again and waits just for what is left of the total time.
            WaitForSingleObject(changed, WAIT_MS - waited);
        }
    }
    // Satisfied by at least this many, so a test that needs an exact number must compare the codes
    // itself.
    bool WaitCode(unsigned code, unsigned count = 1) {
        return WaitFor([&](Client& c) {
            unsigned n = 0;
            for (unsigned x : c.codes)
                n += x == code;
            return n >= count;
        });
    }
    bool WaitReceived(size_t bytes) {
        return WaitFor([&](Client& c) { return c.received.size() >= bytes; });
    }
    std::string Received() {
        EnterCriticalSection(&lock);
        std::string r = received;
        LeaveCriticalSection(&lock);
        return r;
    }
};

// Runs on the socket thread. It records the notification, acts as the Client's behaviour fields
// ask, and wakes the test. The Client must live until its last notification, since both ways of
// finding it yield a plain pointer.
unsigned ClientNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    Client* c = code <= SOCKET_NOTIFY_CONNECTED ? (Client*)((SocketConnectInfo*)info)->user : (Client*)*userWord;
    unsigned result = 1;
    EnterCriticalSection(&c->lock);
    c->codes.push_back(code);
    c->threads.push_back(GetCurrentThreadId());
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
            c->connectInfo = *(SocketConnectInfo*)info;
            c->nullSocketOnFail = socket == nullptr;
            break;
        case SOCKET_NOTIFY_CONNECTED:
            c->connectInfo = *(SocketConnectInfo*)info;
            c->socket = socket;
            *userWord = (uintptr_t)c;
            // The send comes before the disconnect, so that with both set the disconnect finds
            // bytes still to be sent.
            if (!c->sendOnConnect.empty())
                SocketSend(socket, c->sendOnConnect.data(), (unsigned)c->sendOnConnect.size());
            if (c->disconnectOnConnect)
                SocketDisconnect(socket, 1);
            result = c->resultOnConnect;
            break;
        case SOCKET_NOTIFY_DATA: {
            SocketDataInfo* data = (SocketDataInfo*)info;
            EXPECT_EQ(data->consumed, 0u);
            EXPECT_LE(data->bytes, SOCKET_RECEIVE_BYTES);
            c->offers.emplace_back((const char*)data->data, data->bytes);
            // The offer has already been added to the list, so a size of 1 means this is the first
            // one.
            data->consumed = c->offers.size() == 1 ? c->firstConsume : c->consume;
            // Limited to the bytes offered: 10 consumed of 30 appends 10, and the default of ~0u
            // appends all 30.
            c->received.append((const char*)data->data, std::min(data->consumed, data->bytes));
            result = c->resultOnData;
            break;
        }
    }
    LeaveCriticalSection(&c->lock);
    // Set after the lock is left, so the woken thread can take it straight away.
    SetEvent(c->changed);
    return result;
}

// The same under another name, for cancels by procedure.
unsigned OtherNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    return ClientNotify(socket, code, info, userWord);
}

// The address of the Client travels as the user value, by which ClientNotify finds it again. An
// empty initial string is passed as a null pointer with length 0.
unsigned Connect(Client& c, const NetAddress& to, const std::string& initial = "",
                 SocketNotifyProc proc = ClientNotify) {
    return SocketConnect(&c.key, &to, proc, 0, (uintptr_t)&c, initial.empty() ? nullptr : initial.data(),
                         (unsigned)initial.size(), 0, 0, 65535, 65535);
}

// Reads on to the end of the queue even after a match, so the reader is left with no old lines.
// The reader has to be opened before the action whose message is looked for.
bool LogContains(LogQueueReader* reader, const wchar_t* text) {
    unsigned severity;
    bool found = false;
    while (const wchar_t* line = LogQueueRead(reader, &severity))
        found |= wcsstr(line, text) != nullptr;
    return found;
}

// Repeatable bytes: the same seed gives the same string, so a test can build the expected data
// again instead of keeping it. The state wraps at 32 bits and each byte is bits 23 to 30. Seed 3
// steps to 3310558080, the shift gives 394, and the byte is 394 - 256 = 138.
std::string Pattern(size_t bytes, uint32_t seed) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 23);
    }
    return s;
}

}  // namespace

TEST(Socket, InitialDataFirstThenLaterSendsInOrder) {
    TestPeer peer([](TestPeer& p) { p.result = p.ReadToEnd(); });
    Client c;
    c.sendOnConnect = "-during-";  // sent from inside code 1, before the connect has completed here
    unsigned result = Connect(c, peer.Address(), "HELLO");
    // The connect may finish at once or still be under way; either way the outcome arrives as a
    // notification.
    EXPECT_TRUE(result == 0 || result == WSAEWOULDBLOCK) << result;
    EXPECT_NE(c.key, 0u);
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECTED));
    EXPECT_EQ(SocketSend(c.socket, "after", 5), 1u);
    SocketDisconnect(c.socket, 1);
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    ASSERT_EQ(WaitForSingleObject(peer.done, WAIT_MS), WAIT_OBJECT_0);
    EXPECT_EQ(peer.result, "HELLO-during-after");

    // The connect record: user value, the peer as the system names it, the first byte.
    EXPECT_EQ(c.connectInfo.user, (uintptr_t)&c);
    EXPECT_EQ(c.connectInfo.reserved, 0u);
    EXPECT_EQ(c.connectInfo.firstByte, (uint32_t)'H');
    EXPECT_EQ(c.connectInfo.peer.family, AF_INET);
    EXPECT_EQ(c.connectInfo.peer.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(AddrGetPort(&c.connectInfo.peer), AddrGetPort(&peer.Address()));
    for (uint8_t b : c.connectInfo.zero)
        EXPECT_EQ(b, 0);
    // Its window is message-only, so sockets work without a display.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"IoSelectWindow", nullptr);
    ASSERT_TRUE(window);
    EXPECT_NE(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    // Every notification on the one socket thread, never the caller's.
    ASSERT_EQ(c.threads.size(), 2u);
    EXPECT_EQ(c.threads[0], c.threads[1]);
    EXPECT_NE(c.threads[0], GetCurrentThreadId());
    // After code 2 the socket object still exists and refuses sends, until SocketDelete ends its
    // life.
    EXPECT_EQ(SocketSend(c.socket, "x", 1), 0u);
    SocketDelete(c.socket);
}

// The table's send with a completion record has no back end here: it is
// refused as a send that took nothing, and the connection goes on as before.
TEST(Socket, SendWithARecordIsRefusedAndTheConnectionGoesOn) {
    TestPeer peer([](TestPeer& p) { p.result = p.ReadToEnd(); });
    LogQueueReader* reader = LogQueueOpen(0);
    Client c;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECTED));
    char record[64] = {};
    EXPECT_EQ(ExeApiGet().socketSendWithRecord(c.socket, record), 0u);
    EXPECT_TRUE(LogContains(reader, L"Socket send with a completion record is not available"));
    EXPECT_EQ(SocketSend(c.socket, "after", 5), 1u);
    SocketDisconnect(c.socket, 1);
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    ASSERT_EQ(WaitForSingleObject(peer.done, WAIT_MS), WAIT_OBJECT_0);
    // Only the later send arrived, so nothing of the record reached the stream.
    EXPECT_EQ(peer.result, "after");
    LogQueueClose(reader);
    SocketDelete(c.socket);
}

TEST(Socket, DisconnectSendsWhatWasAcceptedFirst) {
    // From inside code 1 nothing has left yet: the initial data and this
    // send are both still buffered when the disconnect comes.
    TestPeer peer([](TestPeer& p) { p.result = p.ReadToEnd(); });
    Client c;
    c.sendOnConnect = "-during-";
    c.disconnectOnConnect = true;
    Connect(c, peer.Address(), "HELLO");
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(c.codes, (std::vector<unsigned>{SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_DISCONNECTED}));
    ASSERT_EQ(WaitForSingleObject(peer.done, WAIT_MS), WAIT_OBJECT_0);
    EXPECT_EQ(peer.result, "HELLO-during-");
    EXPECT_EQ(SocketSend(c.socket, "x", 1), 0u);
    SocketDelete(c.socket);
}

TEST(Socket, UnconsumedBytesAreOfferedFirstAtTheNextCall) {
    // The first string is 26 letters and 4 digits, 30 bytes, so in the table below the kept count
    // is 30 less what is consumed.
    const std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", later = "new";
    const struct {
        uint32_t consumed;
        size_t   kept;
    } cases[] = {
        {10, 20},   // the rest comes first, then the new bytes
        {0, 30},    // nothing consumed: all of it again
        {30, 0},
        {~0u, 0},   // more than offered counts as everything
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.consumed);
        TestPeer peer([&](TestPeer& p) {
            p.Send(first);
            // Holds the second send back until the test has seen the first offer; otherwise both
            // strings could arrive as one block.
            p.WaitRelease();
            p.Send(later);
            p.ReadToEnd();
        });
        Client c;
        c.firstConsume = k.consumed;
        Connect(c, peer.Address());
        ASSERT_TRUE(c.WaitFor([](Client& x) { return x.offers.size() >= 1; }));
        peer.Release();
        ASSERT_TRUE(c.WaitFor([](Client& x) { return x.offers.size() >= 2; }));
        EXPECT_EQ(c.offers[0], first);
        // With 10 consumed, 20 are kept, and substr(10) plus the new bytes gives
        // "KLMNOPQRSTUVWXYZ0123new". With none kept, substr(30) is the empty string, which is
        // valid at exactly the length.
        EXPECT_EQ(c.offers[1], first.substr(30 - k.kept) + later);
        EXPECT_EQ(c.Received(), first + later);  // every byte delivered once when counted as consumed
        SocketDisconnect(c.socket, 1);
        ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
        SocketDelete(c.socket);
    }
}

TEST(Socket, PeerCloseGivesCodeTwoOnceAfterItsLastBytes) {
    TestPeer peer([](TestPeer& p) {
        p.Send("bye");
        p.CloseConn();
    });
    Client c;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(c.Received(), "bye");
    EXPECT_EQ(SocketSend(c.socket, "late", 4), 0u);

    // A whole connection of another socket later, every notification the
    // first one could still get has been delivered.
    TestPeer other([](TestPeer& p) { p.ReadToEnd(); });
    Client d;
    Connect(d, other.Address());
    ASSERT_TRUE(d.WaitCode(SOCKET_NOTIFY_CONNECTED));
    SocketDisconnect(d.socket, 1);
    ASSERT_TRUE(d.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    // Comparing the whole list also shows that code 2 came once and after the data.
    EXPECT_EQ(c.codes, (std::vector<unsigned>{SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_DATA,
                                              SOCKET_NOTIFY_DISCONNECTED}));
    SocketDelete(c.socket);
    SocketDelete(d.socket);
    // Deleting a null socket is allowed and must simply return.
    SocketDelete(nullptr);
}

TEST(Socket, ProcedureThatAsksForTheEndGetsCodeTwo) {
    const struct {
        const char* name;
        unsigned    onConnect, onData;
        std::vector<unsigned> codes;
    } cases[] = {
        {"connect", 0, 1, {SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_DISCONNECTED}},
        {"data", 1, 0, {SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_DATA, SOCKET_NOTIFY_DISCONNECTED}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestPeer peer([&](TestPeer& p) {
            // Only the data case gets a byte; in the connect case a byte could add a data code to
            // the expected list.
            if (k.onData == 0)
                p.Send("x");
            p.result = p.ReadToEnd();  // ends: the client shut its side down
        });
        Client c;
        c.resultOnConnect = k.onConnect;
        c.resultOnData = k.onData;
        Connect(c, peer.Address());
        ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
        EXPECT_EQ(c.codes, k.codes);
        EXPECT_EQ(c.threads.front(), c.threads.back());
        EXPECT_EQ(SocketSend(c.socket, "y", 1), 0u);
        EXPECT_EQ(WaitForSingleObject(peer.done, WAIT_MS), WAIT_OBJECT_0);
        SocketDelete(c.socket);
    }
}

TEST(SocketDeath, DeletingAConnectedSocketAsserts) {
    TestPeer peer([](TestPeer& p) { p.ReadToEnd(); });
    Client c;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECTED));
    EXPECT_ASSERTION(SocketDelete(c.socket), "IsDisconnected() || !IsConnected()");
    // The connection is still up in this process after the check, so it is ended in the regular
    // way before the real delete.
    SocketDisconnect(c.socket, 1);
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    SocketDelete(c.socket);
}

TEST(Socket, ConnectFailureIsCodeZeroWithoutSocket) {
    NetAddress closed;
    {
        // Without a script there is no thread, and the closing brace closes the listener. The
        // copied address then names a port where nobody listens.
        TestPeer gone(nullptr);  // a port that was just free again
        closed = gone.Address();
    }
    Client c;
    Connect(c, closed, "Q");
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_TRUE(c.nullSocketOnFail);
    EXPECT_EQ(c.connectInfo.user, (uintptr_t)&c);
    EXPECT_EQ(c.connectInfo.firstByte, (uint32_t)'Q');
    EXPECT_EQ(c.codes.size(), 1u);

    // An address the system refuses outright fails the same way, later.
    NetAddress none;
    // Address and port both stay zero; only the family is set.
    memset(&none, 0, sizeof(none));
    none.family = AF_INET;
    Client d;
    Connect(d, none);
    // No SocketDelete follows, because a failed connect never hands out a socket.
    ASSERT_TRUE(d.WaitCode(SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_TRUE(d.nullSocketOnFail);
}

TEST(Socket, CancelWithoutKeyFailsOnlyPendingConnectsOfThatProcedure) {
    // A listener whose queue is full: connects to it stay pending.
    TestPeer stalled(nullptr, 0, 0);
    SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(filler, (const sockaddr*)&stalled.Address(), sizeof(sockaddr_in)), 0);
    TestPeer echo([](TestPeer& p) { p.Echo(); });

    Client live, pendingA, pendingB, other;
    Connect(live, echo.Address());
    ASSERT_TRUE(live.WaitCode(SOCKET_NOTIFY_CONNECTED));
    Connect(pendingA, stalled.Address());
    Connect(pendingB, stalled.Address(), "z");
    Connect(other, stalled.Address(), "", OtherNotify);

    // Key 0 stands for all pending connects of the procedure. The connect to the same listener
    // under OtherNotify must survive it, which the counts below check.
    SocketConnectCancel(ClientNotify, 0);
    ASSERT_TRUE(pendingA.WaitCode(SOCKET_NOTIFY_CONNECT_FAILED));
    ASSERT_TRUE(pendingB.WaitCode(SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_TRUE(pendingA.nullSocketOnFail);
    EXPECT_EQ(pendingB.connectInfo.firstByte, (uint32_t)'z');

    // The connected socket carries on.
    SocketSend(live.socket, "ping", 4);
    ASSERT_TRUE(live.WaitReceived(4));
    EXPECT_EQ(live.Received(), "ping");
    EXPECT_EQ(other.Count(SOCKET_NOTIFY_CONNECT_FAILED), 0u);
    EXPECT_EQ(other.Count(SOCKET_NOTIFY_CONNECTED), 0u);

    // By key, the other procedure's.
    SocketConnectCancel(OtherNotify, other.key);
    ASSERT_TRUE(other.WaitCode(SOCKET_NOTIFY_CONNECT_FAILED));
    // Still one code: the second cancel did not report the earlier failure again.
    EXPECT_EQ(pendingA.codes.size(), 1u);
    EXPECT_EQ(live.Count(SOCKET_NOTIFY_CONNECT_FAILED), 0u);

    SocketDisconnect(live.socket, 1);
    ASSERT_TRUE(live.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    SocketDelete(live.socket);
    closesocket(filler);
}

TEST(Socket, OneMebibyteRoundTripIsByteIdentical) {
    TestPeer peer([](TestPeer& p) { p.Echo(); });
    Client c;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECTED));
    SocketSetDelay(c.socket, 0);
    const std::string data = Pattern(1 << 20, 17);
    uint32_t seed = 5;
    for (size_t at = 0; at < data.size();) {
        seed = seed * 1103515245u + 12345u;
        // Pieces of 1 to 6000 bytes, the last one cut to what remains. Seed 5 steps to 1222621274,
        // the shift by 16 gives 18655, the remainder is 655, and the first piece is 656 bytes.
        size_t n = std::min(data.size() - at, (size_t)1 + (seed >> 16) % 6000);
        ASSERT_EQ(SocketSend(c.socket, data.data() + at, (unsigned)n), 1u);
        at += n;
    }
    ASSERT_TRUE(c.WaitReceived(data.size()));
    // Compared as a plain truth value, so a mismatch does not print two strings of a mebibyte
    // each.
    EXPECT_TRUE(c.Received() == data);
    for (const std::string& offer : c.offers)
        EXPECT_LE(offer.size(), SOCKET_RECEIVE_BYTES);
    SocketDisconnect(c.socket, 1);
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    SocketDelete(c.socket);
}

TEST(Socket, SendBufferCapEndsAConnectionToAPeerThatNeverReads) {
    TestPeer peer([](TestPeer& p) { p.WaitRelease(); });
    LogQueueReader* reader = LogQueueOpen(0);
    Client c;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_CONNECTED));
    const std::string chunk(16384, 'k');
    uint64_t accepted = 0;
    // Ends at the first refused send, or at 64 MiB, which is 4096 chunks, if none is refused. Only
    // chunks that were taken are counted.
    while (accepted < (64u << 20) && SocketSend(c.socket, chunk.data(), (unsigned)chunk.size()))
        accepted += chunk.size();
    // More than the cap went in (the system holds some of it), yet not without end.
    EXPECT_GT(accepted, (uint64_t)SOCKET_SEND_BUFFER_MAX);
    EXPECT_LT(accepted, (uint64_t)(64u << 20));
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(SocketSend(c.socket, "x", 1), 0u);
    EXPECT_TRUE(LogContains(reader, L"Socket send buffer over 1048576 bytes"));
    LogQueueClose(reader);
    SocketDelete(c.socket);
}

TEST(Socket, ReceiveBufferFullWithNothingConsumedEndsTheConnection) {
    TestPeer peer([](TestPeer& p) {
        p.Send(Pattern(4000, 3));
        p.ReadToEnd();
    });
    LogQueueReader* reader = LogQueueOpen(0);
    Client c;
    // With nothing consumed each offer starts again at the first byte, and the kept bytes grow
    // until the buffer has no room.
    c.firstConsume = c.consume = 0;
    Connect(c, peer.Address());
    ASSERT_TRUE(c.WaitCode(SOCKET_NOTIFY_DISCONNECTED));
    ASSERT_FALSE(c.offers.empty());
    // The last offer is the full buffer: the start of the pattern with nothing lost or moved.
    EXPECT_EQ(c.offers.back(), Pattern(4000, 3).substr(0, SOCKET_RECEIVE_BYTES));
    EXPECT_TRUE(LogContains(reader, L"Socket receive buffer full"));
    LogQueueClose(reader);
    SocketDelete(c.socket);
}

namespace {

// Holds borrowed pointers, so the owner must keep all three alive until the threads have ended.
struct RacingConnect {
    Client*           client;
    const NetAddress* to;
    HANDLE            go;
};

DWORD WINAPI RacingConnectThread(void* param) {
    RacingConnect* r = (RacingConnect*)param;
    WaitForSingleObject(r->go, INFINITE);
    Connect(*r->client, *r->to);
    return 0;
}

// Two threads connect at once while the socket thread does not run yet;
// ends the process with 0 when both connections worked.
void TwoConnectsAtStartUp() {
    // The script starts once both connections are accepted. Reading them one after the other is
    // fine whichever ends first, since the end of the second stream waits in its socket.
    TestPeer peer(
        [](TestPeer& p) {
            p.ReadToEnd(0);
            p.ReadToEnd(1);
        },
        2);
    Client a, b;
    // Manual reset, so that a single SetEvent lets both threads go.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RacingConnect starts[2] = {{&a, &peer.Address(), go}, {&b, &peer.Address(), go}};
    HANDLE threads[2];
    for (unsigned i = 0; i < 2; ++i)
        threads[i] = CreateThread(nullptr, 0, RacingConnectThread, &starts[i], 0, nullptr);
    SetEvent(go);
    WaitForMultipleObjects(2, threads, TRUE, WAIT_MS);
    bool both = a.WaitCode(SOCKET_NOTIFY_CONNECTED) && b.WaitCode(SOCKET_NOTIFY_CONNECTED);
    if (both) {
        SocketDisconnect(a.socket, 1);
        SocketDisconnect(b.socket, 1);
        both = a.WaitCode(SOCKET_NOTIFY_DISCONNECTED) && b.WaitCode(SOCKET_NOTIFY_DISCONNECTED);
    }
    // The parent test matches this text on stderr as well as the exit code, so the wording has to
    // agree with its pattern.
    fprintf(stderr, both ? "both connected\n" : "a connect was lost\n");
    // exit does not destroy the locals of this function, so the peer's destructor with its waits
    // does not run here.
    exit(both ? 0 : 2);
}

}  // namespace

// In a fresh process, so that both connects find the socket thread not
// started yet.
TEST(SocketDeath, TwoConnectsDuringStartUpBothSucceed) {
    EXPECT_EXIT(TwoConnectsAtStartUp(), ::testing::ExitedWithCode(0), "both connected");
}
