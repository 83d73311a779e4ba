#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscrit.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <winsock2.h>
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

static const UINT WM_LOOKUP_DONE = WM_APP + 1;
static const UINT WM_LOOKUP_QUIT = WM_APP;

namespace {
struct LookupRecord {
    TLink<LookupRecord> link;
    unsigned            key;
    HANDLE              request;  // none once answered or cancelled
    AddrLookupProc      proc;
    unsigned            port;
    uintptr_t           user;
    bool                refused;  // never handed to the system
    wchar_t             name[ADDR_LOOKUP_NAME_CHARS];
    char                buffer[MAXGETHOSTSTRUCT];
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

// Builds the addresses of a successful answer and calls the procedure.
static void AddrLookupComplete(LookupRecord* lookup, unsigned error) {
    ASSERT(!lookup->link.IsLinked());
    NetAddress addrs[MAXGETHOSTSTRUCT / 8];
    unsigned count = 0;
    const hostent* host = (const hostent*)lookup->buffer;
    const char* begin = lookup->buffer;
    const char* end = lookup->buffer + sizeof(lookup->buffer);
    if (!error && !lookup->refused && host->h_addrtype == AF_INET && host->h_length == 4) {
        // The system lays the entry out inside the buffer; never follow a
        // pointer out of it.
        char** list = host->h_addr_list;
        for (; count < arrsize(addrs); ++count) {
            const char* slot = (const char*)(list + count);
            if (slot < begin || slot + sizeof(char*) > end)
                break;
            const char* a = list[count];
            if (!a || a < begin || a + 4 > end)
                break;
            NetAddress* addr = &addrs[count];
            memset(addr, 0, sizeof(*addr));
            addr->family = AF_INET;
            AddrSetPort(lookup->port, addr);
            memcpy(&addr->address, a, 4);
        }
    }
    lookup->proc(lookup->user, lookup->name, count, count ? addrs : nullptr);
    delete lookup;
    ExeIoPerfDecrement(IOPERF_LOOKUPS_RUNNING);
}

static void AddrLookupAnswer(HANDLE request, unsigned error) {
    LookupState& s = Lookups();
    s.lock.Enter();
    LookupRecord* lookup = s.pending.Head();
    while (lookup && lookup->request != request)
        lookup = s.pending.Next(lookup);
    if (lookup) {
        lookup->request = nullptr;
        lookup->link.Unlink();
    }
    s.lock.Leave();
    // An answer that crossed its cancel finds nothing: the cancel's own
    // message completes the record.
    if (lookup)
        AddrLookupComplete(lookup, error);
}

static unsigned AddrLookupThread(ThreadRecord*) {
    LookupState& s = Lookups();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"IoLookupWnd";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"IoLookupWnd", L"IoLookupWnd", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (!window)
        ErrFatal("CreateWindow %#lx", GetLastError());
    s_lookupWindow = window;
    SetEvent(s.startEvent);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == window && msg.message == WM_LOOKUP_DONE) {
            AddrLookupAnswer((HANDLE)msg.wParam, WSAGETASYNCERROR(msg.lParam));
            continue;
        }
        if (msg.hwnd == window && msg.message == WM_LOOKUP_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    for (;;) {
        s.lock.Enter();
        LookupRecord* lookup = s.pending.Head();
        if (lookup) {
            if (lookup->request)
                WSACancelAsyncRequest(lookup->request);
            lookup->request = nullptr;
            lookup->link.Unlink();
        }
        s.lock.Leave();
        if (!lookup)
            break;
        AddrLookupComplete(lookup, WSAECANCELLED);
    }
    s_lookupWindow = nullptr;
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
    char narrow[ADDR_LOOKUP_NAME_CHARS];
    lookup->port = defaultPort;
    lookup->refused = !AddrLookupSplitName(name, narrow, &lookup->port);
    lookup->request = nullptr;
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

    unsigned error = WSAEINVAL;
    if (!lookup->refused) {
        lookup->request = WSAAsyncGetHostByName(s_lookupWindow, WM_LOOKUP_DONE, narrow, lookup->buffer,
                                                sizeof(lookup->buffer));
        if (!lookup->request) {
            error = WSAGetLastError();
            lookup->refused = true;
        }
    }
    if (lookup->refused)
        PostMessageW(s_lookupWindow, WM_LOOKUP_DONE, 0, WSAMAKEASYNCREPLY(0, error ? error : WSAEINVAL));
}

void AddrLookupCancel(AddrLookupProc lookupProc, unsigned key) {
    LookupState& s = Lookups();
    CCritSectLock lock(s.lock);
    for (LookupRecord* lookup = s.pending.Head(); lookup; lookup = s.pending.Next(lookup)) {
        if ((lookupProc && lookup->proc != lookupProc) || (key && lookup->key != key) || !lookup->request)
            continue;
        WSACancelAsyncRequest(lookup->request);
        lookup->request = nullptr;
        PostMessageW(s_lookupWindow, WM_LOOKUP_DONE, 0, WSAMAKEASYNCREPLY(0, WSAECANCELLED));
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
