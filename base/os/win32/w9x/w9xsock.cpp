// Asynchronous sockets: WinSock's asynchronous selection, every socket's
// notifications arriving as messages of one hidden window on "W9xSock".
//
// Locks: the socket lock guards the registry, the counters, the window and
// the thread's start and stop; each socket's own lock guards its send buffer,
// its pending connect and its flags.  Neither is held while a notify
// procedure runs, and neither is taken inside the other.
#include "base/os/win32/w9x/w9xio.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exesock.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"

#include <winsock2.h>
#include <windows.h>
#include <string.h>

static const unsigned SEND_GROWTH_STEP = 256;
static const UINT     WM_SOCKET_FIRST = 0x8000;  // 0x8000 + a 14-bit counter
static const UINT     WM_SOCKET_LAST = 0xBFFF;
static const UINT     WM_SOCKET_CANCEL = WM_USER;  // wParam: the key

enum : unsigned {
    SOCK_FLAG_CONNECTED    = 1,
    SOCK_FLAG_DISCONNECTED = 2,
    // Shut down by this side (SocketDisconnect, a full send buffer): sends are
    // refused and code 2 follows.
    SOCK_FLAG_CLOSING = 4,
};

namespace {

struct SockConnectCmd {
    unsigned  code;  // 0
    uintptr_t user;
    uint32_t  firstByte;
};

struct SockEntry {
    unsigned         key;
    SOCKET           sock;
    UINT             msgId;
    AsyncSocket*     object;
    SocketNotifyProc notifyProc;
};

struct SockState {
    CCritSect         lock;
    TArray<SockEntry> registry;
    unsigned          lastKey = 0;
    unsigned          msgCounter = 0;
    HANDLE            thread = nullptr;
    DWORD             threadId = 0;
    HANDLE            readyEvent = nullptr;
    // The socket whose code 2 is being delivered: a delete from another
    // thread waits until the call has returned.
    AsyncSocket*      closing = nullptr;
};

}  // namespace

struct AsyncSocket {
    CCritSect        lock;
    SockConnectCmd*  connect = nullptr;
    TArray<uint8_t>  sendBuf{SEND_GROWTH_STEP};
    UINT             msgId = 0;
    SocketNotifyProc notifyProc = nullptr;
    unsigned         key = 0;
    SOCKET           sock = INVALID_SOCKET;
    unsigned         flags = 0;
    unsigned         recvCount = 0;
    uintptr_t        userWord = 0;
    uint8_t          recvBuf[SOCKET_RECEIVE_BYTES];

    bool IsConnected() {
        CCritSectLock hold(lock);
        return (flags & SOCK_FLAG_CONNECTED) != 0;
    }
    bool IsDisconnected() {
        CCritSectLock hold(lock);
        return (flags & SOCK_FLAG_DISCONNECTED) != 0;
    }
};

static HWND volatile s_window;

// Made on first use and never destroyed: a thread left running at exit may
// still reach it.
static SockState& Sockets() {
    static SockState* s_state = new SockState;
    return *s_state;
}

// Registry, under the socket lock.

static SockEntry* SockFind(UINT msgId, SOCKET sock) {
    for (SockEntry& e : Sockets().registry) {
        if (e.msgId == msgId && e.sock == sock)
            return &e;
    }
    return nullptr;
}

static SockEntry* SockFindKey(unsigned key) {
    for (SockEntry& e : Sockets().registry) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

static void SockUnregister(AsyncSocket* s) {
    TArray<SockEntry>& registry = Sockets().registry;
    for (unsigned i = 0; i < registry.Count(); ++i) {
        if (registry[i].object == s) {
            registry.RemoveAt(i);
            return;
        }
    }
}

// Leaves the registry, closes the system socket and frees the object.
static void SockDestroy(AsyncSocket* s) {
    {
        CCritSectLock lock(Sockets().lock);
        SockUnregister(s);
    }
    closesocket(s->sock);
    s->sock = INVALID_SOCKET;
    delete s->connect;
    delete s;
}

// To the socket thread's window; never to the calling thread's queue, which
// a null window would mean (after the thread was stopped at exit).
static void SockPost(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (HWND window = s_window)
        PostMessageW(window, msg, wParam, lParam);
}

// Has "W9xSock" drive the close of a connection.
static void SockPostClose(AsyncSocket* s) { SockPost(s->msgId, (WPARAM)s->sock, WSAMAKESELECTREPLY(FD_CLOSE, 0)); }

// Under the socket's lock: sends buffered bytes until the system stops taking
// them.  False on a send error other than "would block".
static bool SockSendBuffered(AsyncSocket* s) {
    TArray<uint8_t>& buf = s->sendBuf;
    unsigned sent = 0;
    bool ok = true;
    while (sent < buf.Count()) {
        int n = send(s->sock, (const char*)buf.Ptr() + sent, (int)(buf.Count() - sent), 0);
        if (n == SOCKET_ERROR) {
            ok = WSAGetLastError() == WSAEWOULDBLOCK;
            break;
        }
        sent += (unsigned)n;
    }
    if (sent == buf.Count()) {
        buf.Free();
    } else if (sent) {
        memmove(buf.Ptr(), buf.Ptr() + sent, buf.Count() - sent);
        buf.SetCount(buf.Count() - sent);
    }
    return ok;
}

// Notification handling, all on "W9xSock".  Each step that can end in code 2
// returns false when it did: the owner may delete the object from then on.

static bool SockConnectComplete(AsyncSocket* s, unsigned error);

// Close handling.
static void SockClosed(AsyncSocket* s) {
    unsigned flags;
    {
        CCritSectLock lock(s->lock);
        flags = s->flags;
    }
    if (!(flags & SOCK_FLAG_CONNECTED)) {
        SockConnectComplete(s, WSAECONNRESET);
        return;
    }
    if (flags & SOCK_FLAG_DISCONNECTED)
        return;
    SockState& st = Sockets();
    {
        CCritSectLock lock(st.lock);
        SockUnregister(s);
        st.closing = s;
    }
    {
        CCritSectLock lock(s->lock);
        s->flags |= SOCK_FLAG_DISCONNECTED;
        s->sendBuf.Free();
    }
    s->notifyProc(s, SOCKET_NOTIFY_DISCONNECTED, nullptr, &s->userWord);
    CCritSectLock lock(st.lock);
    st.closing = nullptr;
}

// Shuts both directions down and refuses further sends.  Bytes that
// SocketSend accepted are handed to the system first, as far as it takes them
// without blocking: a caller that sends and then disconnects expects them to
// leave.
static void SockShutDown(AsyncSocket* s) {
    unsigned dropped = 0;
    {
        CCritSectLock lock(s->lock);
        s->flags |= SOCK_FLAG_CLOSING;
        if ((s->flags & SOCK_FLAG_CONNECTED) && !(s->flags & SOCK_FLAG_DISCONNECTED) && !s->sendBuf.IsEmpty()) {
            SockSendBuffered(s);
            dropped = s->sendBuf.Count();
        }
    }
    if (dropped)
        LogMsg(LOG_WARNING, "Socket shut down with %u bytes unsent", dropped);
    shutdown(s->sock, SD_BOTH);
}

// The connection is over: a read or send error, the peer's end of stream, or
// a notify procedure that asked for the end.
static void SockConnectionOver(AsyncSocket* s) {
    shutdown(s->sock, SD_BOTH);
    SockClosed(s);
}

static void SockEndAsAsked(AsyncSocket* s) {
    SockShutDown(s);
    SockClosed(s);
}

// Receives until the system has no more bytes, offering them to the owner.
static bool SockRead(AsyncSocket* s) {
    for (;;) {
        if (s->recvCount >= SOCKET_RECEIVE_BYTES) {
            LogMsg(LOG_WARNING, "Socket receive buffer full (%u bytes); connection closed", SOCKET_RECEIVE_BYTES);
            SockConnectionOver(s);
            return false;
        }
        int got = recv(s->sock, (char*)s->recvBuf + s->recvCount, (int)(SOCKET_RECEIVE_BYTES - s->recvCount), 0);
        if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return true;
        if (got <= 0) {
            SockConnectionOver(s);
            return false;
        }
        s->recvCount += (unsigned)got;

        SocketDataInfo info = {0, 0, s->recvBuf, s->recvCount, 0};
        unsigned result = s->notifyProc(s, SOCKET_NOTIFY_DATA, &info, &s->userWord);
        if (info.consumed >= s->recvCount) {
            s->recvCount = 0;
        } else if (info.consumed) {
            memmove(s->recvBuf, s->recvBuf + info.consumed, s->recvCount - info.consumed);
            s->recvCount -= info.consumed;
        }
        if (!result) {
            SockEndAsAsked(s);
            return false;
        }
    }
}

static bool SockWrite(AsyncSocket* s) {
    bool ok;
    {
        CCritSectLock lock(s->lock);
        if ((s->flags & (SOCK_FLAG_CONNECTED | SOCK_FLAG_DISCONNECTED | SOCK_FLAG_CLOSING)) != SOCK_FLAG_CONNECTED ||
            s->sendBuf.IsEmpty())
            return true;
        ok = SockSendBuffered(s);
    }
    if (!ok)
        SockConnectionOver(s);
    return ok;
}

// Runs once per socket, from its connect notification, a cancel, or a close
// before the connect completed.  A non-zero error fails the connect whatever
// the system says.
static bool SockConnectComplete(AsyncSocket* s, unsigned error) {
    SockConnectCmd* cmd;
    {
        CCritSectLock lock(s->lock);
        if ((s->flags & SOCK_FLAG_CONNECTED) || !s->connect)
            return true;
        cmd = s->connect;
        s->connect = nullptr;
        if (s->flags & SOCK_FLAG_CLOSING)
            error = WSAECONNABORTED;
    }
    SocketConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.user = cmd->user;
    info.firstByte = cmd->firstByte;
    delete cmd;
    if (!error) {
        int soError = 0;
        int len = sizeof(soError);
        if (getsockopt(s->sock, SOL_SOCKET, SO_ERROR, (char*)&soError, &len))
            soError = WSAGetLastError();
        error = (unsigned)soError;
    }
    if (!error) {
        sockaddr_in peer;
        int len = sizeof(peer);
        if (getpeername(s->sock, (sockaddr*)&peer, &len) || len > (int)sizeof(peer))
            error = WSAENOTCONN;
        else
            memcpy(&info.peer, &peer, (size_t)len);
    }

    if (error) {
        // The owner never saw this socket.
        s->notifyProc(nullptr, SOCKET_NOTIFY_CONNECT_FAILED, &info, &s->userWord);
        SockDestroy(s);
        return false;
    }
    // Connected before the call, so that a delete from inside it is refused
    // and a send from it queues behind the initial data.
    {
        CCritSectLock lock(s->lock);
        s->flags |= SOCK_FLAG_CONNECTED;
    }
    if (!s->notifyProc(s, SOCKET_NOTIFY_CONNECTED, &info, &s->userWord)) {
        SockEndAsAsked(s);
        return false;
    }
    // The initial data and whatever was sent meanwhile leave now; bytes that
    // came before this notification are read.
    return SockWrite(s) && SockRead(s);
}

static void SockDispatch(UINT msgId, SOCKET sock, unsigned event, unsigned error) {
    AsyncSocket* s;
    {
        SockState& st = Sockets();
        CCritSectLock lock(st.lock);
        SockEntry* entry = SockFind(msgId, sock);
        if (!entry)
            return;  // already gone
        s = entry->object;
    }
    ASSERT_TEXT(!s || !s->IsDisconnected(), "!object || !object->IsDisconnected()");
    switch (event) {
        case FD_READ:
            if (s->IsConnected())
                SockRead(s);
            break;
        case FD_WRITE:
            SockWrite(s);
            break;
        case FD_CONNECT:
            SockConnectComplete(s, error);
            break;
        case FD_CLOSE:
            // Bytes that arrived before the peer's close are delivered first;
            // the read ends the connection when it meets the end of stream.
            if (!s->IsConnected() || SockRead(s))
                SockClosed(s);
            break;
    }
}

static void SockCancel(unsigned key) {
    AsyncSocket* s;
    {
        CCritSectLock lock(Sockets().lock);
        SockEntry* entry = SockFindKey(key);
        if (!entry)
            return;
        s = entry->object;
    }
    SockConnectComplete(s, WSAECANCELLED);
}

static LRESULT CALLBACK SockWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_SOCKET_FIRST && msg <= WM_SOCKET_LAST) {
        SockDispatch(msg, (SOCKET)wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        return 0;
    }
    if (msg == WM_SOCKET_CANCEL) {
        SockCancel((unsigned)wParam);
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

// The socket thread.

static unsigned SockThread(ThreadRecord*) {
    SockState& st = Sockets();
    ASSERT(!s_window);
    HWND window;
    {
        CCritSectLock lock(st.lock);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = SockWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"IoSelectWindow";
        RegisterClassW(&wc);  // an earlier run of the thread may have registered it
        // Message-only: it never shows, and needs no display (Wine refuses
        // even a hidden top-level window when its display is gone).
        window = CreateWindowExW(0, L"IoSelectWindow", L"IoSelectWindow", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        if (!window)
            ErrFatal("CreateWindow %#lx", GetLastError());
        s_window = window;
    }
    SetEvent(st.readyEvent);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == window && msg.message == WM_CLOSE)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    CCritSectLock lock(st.lock);
    DestroyWindow(window);
    if (s_window == window)
        s_window = nullptr;
    return 0;
}

// Starts "W9xSock" when it does not run and returns its window.  Every caller
// that finds the window missing waits until the thread is ready, not only the
// one that started it.
static HWND SockStartThread() {
    SockState& st = Sockets();
    st.lock.Enter();
    if (!s_window) {
        if (!st.thread) {
            ASSERT_TEXT(!st.readyEvent, "!s_readyEvent");
            st.readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!st.readyEvent)
                ErrFatal("CreateEvent %#lx", GetLastError());
            st.thread = (HANDLE)ThreadCreate(SockThread, nullptr, L"W9xSock");
            st.threadId = GetThreadId(st.thread);
        }
        HANDLE ready = st.readyEvent;
        st.lock.Leave();
        WaitForSingleObject(ready, INFINITE);
        st.lock.Enter();
    }
    HWND window = s_window;
    st.lock.Leave();
    ASSERT(window);
    return window;
}

void W9xSockShutdown(unsigned timeoutMs) {
    SockState& st = Sockets();
    HANDLE thread;
    DWORD threadId;
    {
        CCritSectLock lock(st.lock);
        thread = st.thread;
        threadId = st.threadId;
        st.thread = nullptr;
        st.threadId = 0;
        if (s_window)
            PostMessageW(s_window, WM_CLOSE, 0, 0);
        s_window = nullptr;
    }
    if (!thread)
        return;
    // Never waits for itself (the exit may run inside a notify procedure).
    bool ended = threadId != GetCurrentThreadId() && WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (ended) {
        CloseHandle(st.readyEvent);
        st.readyEvent = nullptr;
    }
}

// Slots.

static unsigned W9xSocketConnect(unsigned* key, const NetAddress* address, SocketNotifyProc notifyProc, unsigned,
                                 uintptr_t user, const void* data, unsigned bytes, unsigned, unsigned,
                                 unsigned sendBufferBytes, unsigned receiveBufferBytes) {
    ASSERT(key);
    ASSERT(address);
    ASSERT(notifyProc);
    ASSERT(data || !bytes);
    ASSERT(bytes <= SOCKET_SEND_BUFFER_MAX);
    *key = 0;
    ExeIoInit();
    HWND window = SockStartThread();

    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET)
        return (unsigned)WSAGetLastError();
    if (sendBufferBytes) {
        int size = (int)sendBufferBytes;
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, (const char*)&size, sizeof(size));
    }
    if (receiveBufferBytes) {
        int size = (int)receiveBufferBytes;
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof(size));
    }

    AsyncSocket* s = new AsyncSocket;
    s->connect = new SockConnectCmd{0, user, bytes ? ((const uint8_t*)data)[0] : 0u};
    if (bytes)
        s->sendBuf.AddRange((const uint8_t*)data, bytes);
    s->notifyProc = notifyProc;
    s->sock = sock;

    SockState& st = Sockets();
    unsigned result = 0;
    {
        CCritSectLock lock(st.lock);
        if (!++st.lastKey)
            st.lastKey = 1;  // 0 never names a socket
        s->key = *key = st.lastKey;
        s->msgId = WM_SOCKET_FIRST + (st.msgCounter++ & 0x3FFF);
        st.registry.Add(SockEntry{s->key, sock, s->msgId, s, notifyProc});
        if (WSAAsyncSelect(sock, window, s->msgId, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE))
            result = (unsigned)WSAGetLastError();
    }
    if (!result && connect(sock, (const sockaddr*)address, sizeof(sockaddr_in)))
        result = (unsigned)WSAGetLastError();
    // A connect the system refused at once still ends with code 0.
    if (result && result != WSAEWOULDBLOCK)
        PostMessageW(window, WM_SOCKET_CANCEL, s->key, 0);
    return result;
}

static void W9xSocketConnectCancel(SocketNotifyProc notifyProc, unsigned key) {
    SockState& st = Sockets();
    CCritSectLock lock(st.lock);
    for (const SockEntry& e : st.registry) {
        if ((key && e.key != key) || (notifyProc && e.notifyProc != notifyProc))
            continue;
        // Connected sockets ignore it.
        SockPost(WM_SOCKET_CANCEL, e.key, 0);
    }
}

static unsigned W9xSocketSend(AsyncSocket* s, const void* data, unsigned bytes) {
    ASSERT(s);
    ASSERT(data || !bytes);
    const uint8_t* p = (const uint8_t*)data;
    {
        CCritSectLock lock(s->lock);
        if (s->flags & (SOCK_FLAG_DISCONNECTED | SOCK_FLAG_CLOSING))
            return 0;
        if ((s->flags & SOCK_FLAG_CONNECTED) && s->sendBuf.IsEmpty()) {
            // Any failure counts as nothing sent: the bytes wait for the
            // write notification, and an error shows up there.
            while (bytes) {
                int n = send(s->sock, (const char*)p, (int)bytes, 0);
                if (n == SOCKET_ERROR)
                    break;
                p += n;
                bytes -= (unsigned)n;
            }
        }
        if (bytes <= SOCKET_SEND_BUFFER_MAX - s->sendBuf.Count()) {
            if (bytes)
                s->sendBuf.AddRange(p, bytes);
            return 1;
        }
        s->flags |= SOCK_FLAG_CLOSING;
        s->sendBuf.Free();
    }
    // A peer that stops reading would otherwise make the buffer grow without end.
    LogMsg(LOG_WARNING, "Socket send buffer over %u bytes; connection closed", SOCKET_SEND_BUFFER_MAX);
    shutdown(s->sock, SD_BOTH);
    SockPostClose(s);
    return 0;
}

// This back end has no send that reports through a record.  The slot is in
// the public table, so a call is refused as a send that took nothing (the
// result callers already handle), never an assertion; the socket is untouched.
static unsigned W9xSocketSendWithRecord(AsyncSocket*, void*) {
    LogMsg(LOG_FAILURE, "Socket send with a completion record is not available; nothing was sent");
    return 0;
}

static void W9xSocketDisconnect(AsyncSocket* s, unsigned notify) {
    ASSERT(s);
    SockShutDown(s);
    if (notify)
        SockPostClose(s);
}

static void W9xSocketDelete(AsyncSocket* s) {
    if (!s)
        return;
    ASSERT_TEXT(s->IsDisconnected() || !s->IsConnected(), "IsDisconnected() || !IsConnected()");
    // A delete that crosses the code 2 call on "W9xSock" lets the call finish.
    SockState& st = Sockets();
    st.lock.Enter();
    while (st.closing == s && GetCurrentThreadId() != st.threadId) {
        st.lock.Leave();
        Sleep(0);
        st.lock.Enter();
    }
    st.lock.Leave();
    SockDestroy(s);
}

static void W9xSocketSetDelay(AsyncSocket* s, unsigned delay) {
    ASSERT(s);
    BOOL noDelay = !delay;
    setsockopt(s->sock, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
}

void W9xSockApiInit(ExeApi* table) {
    table->socketConnect = W9xSocketConnect;
    table->socketConnectCancel = W9xSocketConnectCancel;
    table->socketSend = W9xSocketSend;
    table->socketSendWithRecord = W9xSocketSendWithRecord;
    table->socketDisconnect = W9xSocketDisconnect;
    table->socketDelete = W9xSocketDelete;
    table->socketSetDelay = W9xSocketSetDelay;
}
