#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <string.h>

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

static const wchar_t* const s_fmts[] = {L"%S", L"%S:%u"};

static bool AddrIsBlank(wchar_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// One number as the address parts and the port are written: decimal, hex
// after "0x", octal after a leading 0.  Must begin with a digit; false when it
// does not or when it exceeds limit (an overflow saturates, so it does too).
template <class C> static bool AddrParseNumber(const C*& s, uint32_t limit, uint32_t* value) {
    if (*s < '0' || *s > '9')
        return false;
    uint32_t v = StrToUnsigned(s, &s, 0);
    if (v > limit)
        return false;
    *value = v;
    return true;
}

void AddrSetPort(unsigned port, NetAddress* addr) { addr->port = htons((u_short)port); }

unsigned AddrGetPort(const NetAddress* addr) { return ntohs(addr->port); }

bool AddrFromString(NetAddress* addr, const wchar_t* str, unsigned defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    memset(addr, 0, sizeof(*addr));
    while (AddrIsBlank(*str))
        ++str;

    uint8_t bytes[4] = {};
    for (unsigned part = 0;; ++part) {
        uint32_t value;
        if (!AddrParseNumber(str, 255, &value))
            return false;
        bytes[part] = (uint8_t)value;
        if (!*str || *str == ':' || AddrIsBlank(*str))
            break;
        if (*str != '.' || part == 3)
            return false;
        ++str;
    }
    uint32_t address;
    memcpy(&address, bytes, 4);  // first part first: network byte order
    if (!address)
        return false;

    uint32_t port = defaultPort;
    if (*str == ':') {
        ++str;
        if (!AddrParseNumber(str, 65535, &port) || (*str && !AddrIsBlank(*str)))
            return false;
    }
    if (port < 1 || port > 65535)
        return false;

    addr->family = AF_INET;
    AddrSetPort(port, addr);
    addr->address = address;
    return true;
}

unsigned AddrToString(const NetAddress* addr, wchar_t* dst, unsigned chars, unsigned format) {
    ASSERT(format < arrsize(s_fmts));
    const uint8_t* b = (const uint8_t*)&addr->address;
    char dotted[16];
    StrPrintf(dotted, sizeof(dotted), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    int written = StrPrintf(dst, chars, s_fmts[format], dotted, AddrGetPort(addr));
    return written < 0 ? StrLen(dst) : (unsigned)written;
}

int AddrCompare(const NetAddress* a, const NetAddress* b) {
    if (a->address != b->address)
        return a->address < b->address ? -1 : 1;
    return (int)a->port - (int)b->port;
}

bool AddrSameHost(const NetAddress* a, const NetAddress* b) { return a->address == b->address; }

// Look-ups.
//
// Each name is resolved by a blocking call on a worker of the system's pool;
// the answer comes back to the look-up thread as a message naming the key.
// A blocking call cannot be cancelled: a cancel answers the caller at once,
// and the record lives on, shared with its worker, until the call returns
// (the system's asynchronous look-up kept writing into a cancelled record's
// buffer on some systems, and its memory was out of sight until then).

static const UINT WM_LOOKUP_DONE = WM_APP + 1;
static const unsigned ADDR_LOOKUP_ADDRESSES_MAX = 128;
static const UINT WM_LOOKUP_QUIT = WM_APP;

namespace {
struct LookupRecord {
    TLink<LookupRecord> link;
    unsigned            key;
    LONG volatile       refs;       // the caller's answer and the worker
    AddrLookupProc      proc;
    unsigned            port;
    uintptr_t           user;
    bool                cancelled;  // answered with no addresses
    unsigned            count;      // written by the worker before its message
    NetAddress*         addrs;
    wchar_t             name[ADDR_LOOKUP_NAME_CHARS];
    char                narrow[ADDR_LOOKUP_NAME_CHARS];
};

struct LookupState {
    CCritSect          lock;
    TList<LookupRecord> pending{offsetof(LookupRecord, link)};
    unsigned           nextKey = 1;
    HANDLE             thread = nullptr;
    DWORD              threadId = 0;
    HANDLE             startEvent = nullptr;
};
}  // namespace

static HWND volatile s_lookupWindow;

static LookupState& Lookups() {
    static LookupState* s_state = new LookupState;
    return *s_state;
}

// The last of the caller's answer and the worker frees the record.
static void AddrLookupRelease(LookupRecord* lookup) {
    if (InterlockedDecrement(&lookup->refs))
        return;
    delete[] lookup->addrs;
    delete lookup;
    ExeIoPerfDecrement(IOPERF_LOOKUPS_RUNNING);
}

static void AddrLookupComplete(LookupRecord* lookup) {
    ASSERT(!lookup->link.IsLinked());
    unsigned count = lookup->cancelled ? 0 : lookup->count;
    lookup->proc(lookup->user, lookup->name, count, count ? lookup->addrs : nullptr);
    AddrLookupRelease(lookup);
}

// The first message for a key answers it: the worker's, or a refusal's or a
// cancel's; a later one finds nothing.
static void AddrLookupAnswer(unsigned key) {
    LookupState& s = Lookups();
    s.lock.Enter();
    LookupRecord* lookup = s.pending.Head();
    while (lookup && lookup->key != key)
        lookup = s.pending.Next(lookup);
    if (lookup)
        lookup->link.Unlink();
    s.lock.Leave();
    if (lookup)
        AddrLookupComplete(lookup);
}

static DWORD WINAPI AddrLookupWork(void* param) {
    LookupRecord* lookup = (LookupRecord*)param;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    unsigned count = 0;
    if (!getaddrinfo(lookup->narrow, nullptr, &hints, &list)) {
        auto usable = [](const addrinfo* a) {
            return a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in);
        };
        for (const addrinfo* a = list; a && count < ADDR_LOOKUP_ADDRESSES_MAX; a = a->ai_next)
            count += usable(a);
        lookup->addrs = count ? new NetAddress[count] : nullptr;
        unsigned n = 0;
        for (const addrinfo* a = list; a && n < count; a = a->ai_next) {
            if (!usable(a))
                continue;
            NetAddress* addr = &lookup->addrs[n++];
            memset(addr, 0, sizeof(*addr));
            addr->family = AF_INET;
            AddrSetPort(lookup->port, addr);
            addr->address = ((const sockaddr_in*)a->ai_addr)->sin_addr.s_addr;
        }
        freeaddrinfo(list);
    }
    lookup->count = count;
    if (HWND window = s_lookupWindow)
        PostMessageW(window, WM_LOOKUP_DONE, lookup->key, 0);
    AddrLookupRelease(lookup);
    return 0;
}

static unsigned AddrLookupThread(ThreadRecord*) {
    LookupState& s = Lookups();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"IoLookupWnd";
    RegisterClassW(&wc);
    // Message-only, as the socket thread's: no display needed.
    HWND window = CreateWindowExW(0, L"IoLookupWnd", L"IoLookupWnd", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    if (!window)
        ErrFatal("CreateWindow %#lx", GetLastError());
    s_lookupWindow = window;
    SetEvent(s.startEvent);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == window && msg.message == WM_LOOKUP_DONE) {
            AddrLookupAnswer((unsigned)msg.wParam);
            continue;
        }
        if (msg.hwnd == window && msg.message == WM_LOOKUP_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    s_lookupWindow = nullptr;
    for (;;) {
        s.lock.Enter();
        LookupRecord* lookup = s.pending.Head();
        if (lookup) {
            lookup->cancelled = true;
            lookup->link.Unlink();
        }
        s.lock.Leave();
        if (!lookup)
            break;
        AddrLookupComplete(lookup);
    }
    DestroyWindow(window);
    return 0;
}

// Under the look-up lock.
static void AddrLookupStartThread() {
    LookupState& s = Lookups();
    if (s.thread)
        return;
    if (!s.startEvent) {
        s.startEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!s.startEvent)
            ErrFatal("CreateEvent %#lx", GetLastError());
    }
    ResetEvent(s.startEvent);
    s.thread = (HANDLE)ThreadCreate(AddrLookupThread, nullptr, L"ExeLookup");
    s.threadId = GetThreadId(s.thread);
    WaitForSingleObject(s.startEvent, INFINITE);
}

// The name up to a ':' in the ANSI code page, and the port after it, which
// must be 1..65535.  False when the name does not fit or the port is bad.
static bool AddrLookupSplitName(const wchar_t* name, char* narrow, unsigned* port) {
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, ADDR_LOOKUP_NAME_CHARS, nullptr, nullptr) <= 0)
        return false;
    char* colon = strchr(narrow, ':');
    if (colon) {
        *colon = 0;
        const char* p = colon + 1;
        uint32_t value;
        if (!AddrParseNumber(p, 65535, &value) || *p || !value)
            return false;
        *port = value;
    }
    return narrow[0] != 0;
}

void AddrLookup(unsigned* key, AddrLookupProc lookupProc, const wchar_t* name, unsigned defaultPort,
                uintptr_t user) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeIoInit();
    ExeIoPerfIncrement(IOPERF_LOOKUPS_RUNNING);
    ExeIoPerfIncrement(IOPERF_LOOKUPS_STARTED);

    LookupRecord* lookup = new LookupRecord;
    lookup->refs = 1;
    lookup->port = defaultPort;
    lookup->cancelled = !AddrLookupSplitName(name, lookup->narrow, &lookup->port);
    lookup->count = 0;
    lookup->addrs = nullptr;
    lookup->proc = lookupProc;
    lookup->user = user;
    StrCopy(lookup->name, name, ADDR_LOOKUP_NAME_CHARS);

    LookupState& s = Lookups();
    CCritSectLock lock(s.lock);
    AddrLookupStartThread();
    s.pending.LinkTail(lookup);
    // Odd keys: never 0, even when the counter wraps.
    ASSERT_TEXT(s.nextKey & 1, "s_nextLookupCancelId & 1");
    lookup->key = s.nextKey;
    s.nextKey += 2;
    *key = lookup->key;

    if (!lookup->cancelled) {
        lookup->refs = 2;
        if (!QueueUserWorkItem(AddrLookupWork, lookup, WT_EXECUTELONGFUNCTION)) {
            lookup->refs = 1;
            lookup->cancelled = true;
        }
    }
    if (lookup->cancelled)
        PostMessageW(s_lookupWindow, WM_LOOKUP_DONE, lookup->key, 0);
}

void AddrLookupCancel(AddrLookupProc lookupProc, unsigned key) {
    LookupState& s = Lookups();
    CCritSectLock lock(s.lock);
    for (LookupRecord* lookup = s.pending.Head(); lookup; lookup = s.pending.Next(lookup)) {
        if ((lookupProc && lookup->proc != lookupProc) || (key && lookup->key != key) || lookup->cancelled)
            continue;
        lookup->cancelled = true;
        PostMessageW(s_lookupWindow, WM_LOOKUP_DONE, lookup->key, 0);
    }
}

void AddrLookupShutdown(unsigned timeoutMs) {
    LookupState& s = Lookups();
    HANDLE thread;
    DWORD threadId;
    {
        CCritSectLock lock(s.lock);
        thread = s.thread;
        threadId = s.threadId;
        s.thread = nullptr;
        s.threadId = 0;
        if (thread)
            PostMessageW(s_lookupWindow, WM_LOOKUP_QUIT, 0, 0);
    }
    if (!thread)
        return;
    bool ended = threadId != GetCurrentThreadId() && WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (ended)
        ASSERT(!s_lookupWindow);
}
