// The diagnostic's six tests and the run that writes them into the report.
#include "net/diaglib/diag.h"
#include "net/diaglib/diagexec.h"
#include "net/diaglib/diaghttp.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exesock.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

#include <windows.h>

#include <string.h>

// These two times drive DiagAwait: a batch gets ten seconds to finish by itself, and after that
// its cancel is repeated once a second.
constexpr unsigned DIAG_WAIT_MS        = 10000;
constexpr unsigned DIAG_CANCEL_STEP_MS = 1000;
constexpr unsigned DIAG_MAX_ADDRESSES  = 16;
constexpr unsigned DIAG_PORT_SERVER    = 6112;
constexpr unsigned DIAG_PORT_HTTP      = 80;
constexpr unsigned DIAG_DX_MAX_BYTES   = 4u << 20;

const wchar_t* DiagGetLogName() { return L"NetworkDiag.log"; }

// Deployment names under the reserved ".invalid" domain until set.
static char s_hosts[DIAG_HOSTS][DIAG_HOST_CHARS] = {
    "whoami.vexholm.invalid", "diag.vexholm.invalid", "file1.vexholm.invalid",
    "login1.vexholm.invalid", "gateway.vexholm-publisher.invalid", "route.vexholm.invalid",
};

// The name ends up inside the Host line of an HTTP request, where a line break would start a new
// header line, so blanks and control characters are refused. The cast to unsigned char lets bytes
// from 0x80 up pass instead of comparing as negative. An empty name passes too; DiagResolve later
// reports it as a failed look-up.
bool DiagSetHost(unsigned host, const char* name) {
    if (NEVER(host >= DIAG_HOSTS) || NEVER(!name))
        return false;
    for (const char* c = name; *c; ++c) {
        if ((unsigned char)*c <= ' ' || *c == 0x7F) {
            LogMsg(LOG_WARNING, "Diagnostic host %u refused: it holds blanks or control characters", host);
            return false;
        }
    }
    StrCopy(s_hosts[host], name, DIAG_HOST_CHARS);
    return true;
}

const char* DiagGetHost(unsigned host) {
    ASSERT(host < DIAG_HOSTS);
    return host < DIAG_HOSTS ? s_hosts[host] : "";
}

struct DiagRunContext {
    DiagReport* report;
    HANDLE      cancel;  // manual reset
    HANDLE      done;    // auto reset: the awaited batch has finished
};

// Polls without blocking. The event has to be manual reset, because with an auto-reset event this
// very wait would consume the cancel and later checks would miss it.
static bool DiagIsCancelled(DiagRunContext* run) { return WaitForSingleObject(run->cancel, 0) == WAIT_OBJECT_0; }

// Waits for a batch of look-ups or connects.  After a time-out or a cancel
// the batch is cancelled, again every second, until its calls have all come.
template <class Cancel> static void DiagAwait(DiagRunContext* run, Cancel cancel) {
    // When both events are set, the lower index wins, so a finished batch counts as finished even
    // during a cancel. If the cancel event was already set, the wait returns at once and the batch
    // is cancelled without the ten seconds.
    HANDLE waits[2] = {run->done, run->cancel};
    if (WaitForMultipleObjects(2, waits, FALSE, DIAG_WAIT_MS) == WAIT_OBJECT_0)
        return;
    // There is no way out before done is set: the callbacks write into objects that the caller
    // frees or that live on its stack, so returning early would leave them with dead memory.
    do
        cancel();
    while (WaitForSingleObject(run->done, DIAG_CANCEL_STEP_MS) != WAIT_OBJECT_0);
}

//============================================================================
// Look-ups
//============================================================================

struct DiagLookup {
    DiagRunContext* run;
    unsigned        count;
    NetAddress      addrs[DIAG_MAX_ADDRESSES];
};

// Copies at most DIAG_MAX_ADDRESSES results, so 20 addresses are cut to the first 16. The event
// comes last, since the waiting thread reads the count and may drop the lookup as soon as it is
// set.
static void DiagLookupDone(uintptr_t user, const wchar_t*, unsigned count, const NetAddress* addrs) {
    DiagLookup* lookup = (DiagLookup*)user;
    lookup->count = count < DIAG_MAX_ADDRESSES ? count : DIAG_MAX_ADDRESSES;
    if (lookup->count)
        memcpy(lookup->addrs, addrs, lookup->count * sizeof(NetAddress));
    SetEvent(lookup->run->done);
}

// The addresses of host (port as given, else defaultPort); 0 after writing
// the failure line.
static unsigned DiagResolve(DiagRunContext* run, const char* host, unsigned defaultPort, DiagLookup* lookup) {
    lookup->run = run;
    lookup->count = 0;
    wchar_t name[DIAG_HOST_CHARS];
    // An empty name, or one that does not fit the wide buffer, starts no look-up and falls through
    // to the failure line with the count still 0.
    if (host[0] && MultiByteToWideChar(CP_ACP, 0, host, -1, name, DIAG_HOST_CHARS)) {
        unsigned key = 0;
        AddrLookup(&key, DiagLookupDone, name, defaultPort, (uintptr_t)lookup);
        // The key is captured by reference, so a cancel uses the value AddrLookup stored.
        DiagAwait(run, [&] { AddrLookupCancel(DiagLookupDone, key); });
    }
    if (!lookup->count)
        DiagReportPrintf(run->report, "%s - address lookup failed\n", host);
    return lookup->count;
}

//============================================================================
// Commands
//============================================================================

static void DiagRunCommand(DiagRunContext* run, const char* command, const char* target) {
    char text[512];
    StrPrintf(text, sizeof(text), "%s %s", command, target);
    DiagExec(run->report, text, run->cancel);
}

// The route tool by the system's class: 0 the 9x platform, 1 NT 4 or older,
// 2 Windows 2000, 3 anything later.
static const char* DiagRouteCommand() {
    // Only 5.0 gives class 2: version 5.1 gives 3, and NT 4.0 gives 1. If the version call fails,
    // the platform id stays 0, matches neither branch and leaves the class at 3.
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    unsigned osClass = 3;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        osClass = 0;
    else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        osClass = version.dwMajorVersion <= 4 ? 1 : version.dwMajorVersion == 5 && version.dwMinorVersion == 0 ? 2 : 3;
    static const char* const commands[] = {"tracert -w 500", "tracert -w 500", "pathping -w 500 -q 3",
                                           "pathping -w 500 -q 3 -4"};
    return commands[osClass];
}

// One trace running on its own thread. Each job has its own report so that the outputs of traces
// running side by side do not mix.
struct DiagRouteJob {
    DiagReport* report;
    HANDLE      cancel;
    char        command[256];
    void*       thread;
};

static unsigned DiagRouteProc(ThreadRecord* thread) {
    DiagRouteJob* job = (DiagRouteJob*)thread->param;
    DiagExec(job->report, job->command, job->cancel);
    return 0;
}

// Starts one trace per address of the route host, then joins them and appends their reports. The
// jobs array is on this stack and the threads point into it, so each started thread must be waited
// for before returning.
static void DiagTestRoute(DiagRunContext* run) {
    DiagLookup lookup;
    unsigned count = DiagResolve(run, s_hosts[DIAG_HOST_ROUTE], DIAG_PORT_HTTP, &lookup);
    DiagRouteJob jobs[DIAG_MAX_ADDRESSES];
    for (unsigned i = 0; i < count; ++i) {
        DiagRouteJob& job = jobs[i];
        job.report = DiagReportCreate();
        job.cancel = run->cancel;
        wchar_t address[32];
        AddrToString(&lookup.addrs[i], address, 32, ADDR_FORMAT_ADDRESS);
        StrPrintf(job.command, sizeof(job.command), "%s %S", DiagRouteCommand(), address);
        job.thread = ThreadCreate(DiagRouteProc, &job, L"Exec");
        // This line goes to the run's report, so it stands before the traces' outputs. The job
        // keeps a null thread and an empty report, which the second loop still copies and
        // destroys.
        if (!job.thread)
            DiagReportPrintf(run->report, "%s() failed %u\n", "ThreadCreate", (unsigned)GetLastError());
    }
    // Every trace runs at once; their outputs follow in address order.
    for (unsigned i = 0; i < count; ++i) {
        // The join comes before the copy; otherwise the text could be taken while the trace is
        // still appending to it.
        if (jobs[i].thread)
            ThreadWaitAndClose(jobs[i].thread);
        unsigned chars;
        char* text = DiagReportCopyText(jobs[i].report, &chars);
        DiagReportAppend(run->report, text, chars);
        MemFree(text);
        DiagReportDestroy(jobs[i].report);
    }
}

// Has dxdiag write its text into a temporary file and copies that file into the report. The file
// is removed whether or not it could be read.
static void DiagTestDirectX(DiagRunContext* run) {
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the needed size when the buffer is too small, hence the test against
    // MAX_PATH. With a unique number of 0, GetTempFileNameW also creates the file, so if dxdiag
    // writes nothing an empty file is read and nothing is added.
    if (!n || n >= MAX_PATH || !GetTempFileNameW(folder, L"VxT", 0, file)) {
        DiagReportPrintf(run->report, "%s() failed %u\n", "GetTempFileName", (unsigned)GetLastError());
        return;
    }
    char target[MAX_PATH * 2];
    StrPrintf(target, sizeof(target), "/whql:off /t %S", file);
    DiagRunCommand(run, "dxdiag", target);

    HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DiagReportPrintf(run->report, "Error %u: unable to read file %S\n", (unsigned)GetLastError(), file);
    } else {
        char* buffer = (char*)MEM_ALLOC(64 * 1024, 0);
        DWORD got = 0;
        unsigned total = 0;
        // The cap is tested before each read. Full reads of 64 KB stop after 64 of them, at
        // exactly 4 MB; after short reads the last one can pass the cap by less than one chunk.
        while (total < DIAG_DX_MAX_BYTES && ReadFile(handle, buffer, 64 * 1024, &got, nullptr) && got) {
            DiagReportAppend(run->report, buffer, got);
            total += got;
        }
        MemFree(buffer);
        CloseHandle(handle);
    }
    // The handle is closed by now. It was opened without delete sharing, so deleting the file
    // earlier would fail.
    DeleteFileW(file);
}

//============================================================================
// The external address
//============================================================================

struct DiagHttp {
    DiagRunContext* run;
    // Guards socket, which a notification sets while the waiting thread may be choosing how to
    // cancel.
    CCritSect       lock;
    AsyncSocket*    socket;
    bool            failed;
    unsigned        key;
    char*           answer;  // DIAG_HTTP_MAX_BYTES
    // Never above DIAG_HTTP_MAX_BYTES. The answer gets no terminator, so this count is its only
    // length.
    unsigned        bytes;
};

// The owner arrives with the connect record; the socket's word keeps it for later calls.
static uintptr_t DiagSocketOwner(unsigned code, void* info, uintptr_t* userWord) {
    if (code == SOCKET_NOTIFY_CONNECT_FAILED || code == SOCKET_NOTIFY_CONNECTED) {
        uintptr_t owner = ((SocketConnectInfo*)info)->user;
        if (userWord)
            *userWord = owner;
        return owner;
    }
    // Codes other than the two connect results carry no owner, so this relies on the word stored
    // when the socket connected.
    return *userWord;
}

// Returning 0 ends the connection and nonzero keeps it. A request sets done through one of two
// codes, a failed connect or the disconnect, and http must not be touched after that because the
// waiting thread may delete it.
static unsigned DiagHttpNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    DiagHttp* http = (DiagHttp*)DiagSocketOwner(code, info, userWord);
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED:
        http->failed = true;
        SetEvent(http->run->done);
        return 0;
    case SOCKET_NOTIFY_CONNECTED: {
        CCritSectLock lock(http->lock);
        http->socket = socket;
        return 1;
    }
    case SOCKET_NOTIFY_DATA: {
        SocketDataInfo* data = (SocketDataInfo*)info;
        // With 100 bytes of room and 300 arriving, 100 are copied, the count reaches the limit and
        // the return value turns false. All 300 are still marked consumed.
        unsigned room = DIAG_HTTP_MAX_BYTES - http->bytes;
        unsigned take = data->bytes < room ? data->bytes : room;
        memcpy(http->answer + http->bytes, data->data, take);
        http->bytes += take;
        data->consumed = data->bytes;
        // A full answer ends the connection: nothing past it is read.
        return http->bytes < DIAG_HTTP_MAX_BYTES;
    }
    case SOCKET_NOTIFY_DISCONNECTED:
        SetEvent(http->run->done);
        return 0;
    default:
        return 1;
    }
}

static void DiagTestExternalAddress(DiagRunContext* run) {
    const char* host = s_hosts[DIAG_HOST_EXTERNAL];
    DiagLookup lookup;
    if (!DiagResolve(run, host, DIAG_PORT_HTTP, &lookup))
        return;
    // The parentheses zero the members, so socket, failed, key and bytes start out empty.
    DiagHttp* http = new DiagHttp();
    http->run = run;
    http->answer = (char*)MEM_ALLOC(DIAG_HTTP_MAX_BYTES, 0);
    char request[DIAG_HOST_CHARS + 64];
    // The fixed text is 36 characters, so with the host name and the terminator it stays within
    // the 64 extra characters.
    StrPrintf(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    unsigned error = SocketConnect(&http->key, &lookup.addrs[0], DiagHttpNotify, 0, (uintptr_t)http, request,
                                   StrLen(request), 0, 0, 0, 0);
    if (!http->key) {
        http->failed = true;  // the system refused the socket: no call follows
    } else {
        (void)error;
        // Before the connect completes there is only a key to cancel by; afterwards there is a
        // socket to disconnect. If the connect completes just as the key is cancelled, the next
        // round a second later finds the socket and disconnects it.
        DiagAwait(run, [&] {
            CCritSectLock lock(http->lock);
            if (http->socket)
                SocketDisconnect(http->socket, 1);
            else
                SocketConnectCancel(DiagHttpNotify, http->key);
        });
    }
    // A time-out alone does not count as a failed connect: whatever bytes had arrived before the
    // disconnect are still searched for a body.
    if (http->failed) {
        DiagReportPrintf(run->report, "Connect failed\n");
    } else {
        const char* body;
        unsigned chars;
        if (DiagHttpFindBody(http->answer, http->bytes, &body, &chars)) {
            DiagReportAppend(run->report, body, chars);
            DiagReportAppend(run->report, "\n\n", 2);
        } else
            DiagReportPrintf(run->report, "Invalid http response\n");
    }
    // The socket goes before http, because its notifications point to http. It is null here if the
    // connect never succeeded.
    SocketDelete(http->socket);
    MemFree(http->answer);
    delete http;
}

//============================================================================
// Server connectivity
//============================================================================

struct DiagConnectBatch;

struct DiagConnectAttempt {
    DiagConnectBatch* batch;
    NetAddress        address;
    AsyncSocket*      socket;  // connected, to be deleted after its end
};

// The connects to one host, two ports for each address, which is why there are twice
// DIAG_MAX_ADDRESSES slots. The last release of outstanding ends the batch.
struct DiagConnectBatch {
    DiagRunContext*    run;
    volatile LONG      outstanding;
    DiagConnectAttempt attempts[DIAG_MAX_ADDRESSES * 2];
};

// Results are written before their release, so the blank line follows all of them. The event is
// set last, since the testing thread may delete the batch right after it.
static void DiagConnectRelease(DiagConnectBatch* batch) {
    if (InterlockedDecrement(&batch->outstanding) == 0) {
        DiagReportAppend(batch->run->report, "\n", 1);
        SetEvent(batch->run->done);
    }
}

static void DiagConnectResult(DiagConnectAttempt* attempt, bool succeeded) {
    wchar_t address[32];
    AddrToString(&attempt->address, address, 32, ADDR_FORMAT_ADDRESS_PORT);
    DiagReportPrintf(attempt->batch->run->report, "%20S - connect %s\n", address,
                     succeeded ? "succeeded" : "failed");
}

// Each attempt releases its share exactly once: at the failed connect, or, for a connect that
// succeeded, only at the disconnect that follows. Releasing at the connect would let the batch be
// deleted while the disconnect is still to come.
static unsigned DiagConnectNotify(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord) {
    DiagConnectAttempt* attempt = (DiagConnectAttempt*)DiagSocketOwner(code, info, userWord);
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED:
        DiagConnectResult(attempt, false);
        DiagConnectRelease(attempt->batch);
        return 0;
    case SOCKET_NOTIFY_CONNECTED:
        attempt->socket = socket;
        DiagConnectResult(attempt, true);
        return 0;  // disconnected at once; its end follows as code 2
    case SOCKET_NOTIFY_DISCONNECTED:
        DiagConnectRelease(attempt->batch);
        return 0;
    default:
        return 0;
    }
}

// Tries each address of each connect host on both ports at once and waits for the whole batch
// before the next host. A cancel is checked between hosts, while DiagAwait handles one that
// arrives during a batch.
static void DiagTestConnect(DiagRunContext* run) {
    for (unsigned host = DIAG_HOST_CONNECT_0; host <= DIAG_HOST_CONNECT_3 && !DiagIsCancelled(run); ++host) {
        DiagLookup lookup;
        unsigned count = DiagResolve(run, s_hosts[host], DIAG_PORT_SERVER, &lookup);
        if (!count)
            continue;
        DiagReportPrintf(run->report, "%s\n", s_hosts[host]);
        DiagConnectBatch* batch = new DiagConnectBatch();
        batch->run = run;
        // With three addresses the count runs up to 7, six attempts and this one. Without it, a
        // first attempt that failed quickly would bring the count to 0 and end the batch while
        // others were still being started.
        batch->outstanding = 1;  // the starter's own
        unsigned attempts = 0;
        static const unsigned ports[] = {DIAG_PORT_SERVER, DIAG_PORT_HTTP};
        for (unsigned i = 0; i < count; ++i) {
            for (unsigned port : ports) {
                DiagConnectAttempt* attempt = &batch->attempts[attempts++];
                attempt->batch = batch;
                attempt->address = lookup.addrs[i];
                AddrSetPort(port, &attempt->address);
                // Counted before the connect starts, as its notification can arrive on another
                // thread before SocketConnect returns.
                InterlockedIncrement(&batch->outstanding);
                unsigned key = 0;
                SocketConnect(&key, &attempt->address, DiagConnectNotify, 0, (uintptr_t)attempt, nullptr, 0, 0, 0,
                              0, 0);
                if (!key) {
                    // Refused by the system at once: no call follows.
                    DiagConnectResult(attempt, false);
                    DiagConnectRelease(batch);
                }
            }
        }
        DiagConnectRelease(batch);
        // The attempts' keys are not kept, so the cancel names the notify procedure with key 0
        // instead of one connect.
        DiagAwait(run, [] { SocketConnectCancel(DiagConnectNotify, 0); });
        // Done has been set, so no attempt is still using its slot. Slots of failed connects hold
        // a null socket.
        for (unsigned i = 0; i < attempts; ++i)
            SocketDelete(batch->attempts[i].socket);
        delete batch;
    }
}

//============================================================================
// The run
//============================================================================

static const char* const s_testLabels[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

const char* DiagGetTestLabel(unsigned test) {
    ASSERT(test < DIAG_TESTS);
    return test < DIAG_TESTS ? s_testLabels[test] : "";
}

// The numbers are the positions in s_testLabels, so a reordered or added test needs both changed
// together with DIAG_TESTS.
static void DiagRunTest(DiagRunContext* run, unsigned test) {
    switch (test) {
    case 0: DiagRunCommand(run, "ipconfig", "/all"); break;
    case 1: DiagRunCommand(run, "netstat -n", ""); break;
    case 2: DiagTestExternalAddress(run); break;
    case 3: DiagTestConnect(run); break;
    case 4: DiagTestRoute(run); break;
    case 5: DiagTestDirectX(run); break;
    default: ASSERT_TEXT(false, "No valid case for switch variable 'test'"); break;
    }
}

static void DiagWriteSection(DiagReport* report, const char* title) {
    static const char separator[] =
        "==============================================================================\n";
    DiagReportPrintf(report, "\n%s= %s\n%s", separator, title, separator);
}

static void DiagWriteHeader(DiagReport* report) {
    DiagReportPrintf(report, "Zyphora diagnostic utility [%u]\n\n", ProgramGetBuild());
    typedef LONG(WINAPI * RtlGetVersionProc)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // RtlGetVersion is preferred because GetVersionExW can report an older version to programs
    // whose manifest does not name the running system. Zero is its success status; anything else
    // falls back to GetVersionExW.
    RtlGetVersionProc getVersion = ntdll ? (RtlGetVersionProc)(void*)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!getVersion || getVersion(&version) != 0)
        GetVersionExW(&version);
    DiagReportPrintf(report, "Windows version: %u.%u\nBuild %u\n%S\n\n", (unsigned)version.dwMajorVersion,
                     (unsigned)version.dwMinorVersion, (unsigned)version.dwBuildNumber, version.szCSDVersion);
}

// Runs the tests in order on the calling thread and returns false only for a cancel. A report that
// cannot be written is logged but does not change the result.
bool DiagRunTests(const wchar_t* reportPath, void* cancelEvent, DiagProgressProc progress, uintptr_t user) {
    ASSERT(reportPath);
    DiagRunContext run;
    run.report = DiagReportCreate();
    // Without a caller's event a private one is made that nothing sets, so the waits and checks
    // need no special case for null.
    run.cancel = cancelEvent ? (HANDLE)cancelEvent : CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TEXT(run.cancel, "s_cancelEvent");
    ASSERT_TEXT(run.done, "s_testEvent");

    DiagWriteHeader(run.report);
    for (unsigned test = 0; test < DIAG_TESTS && !DiagIsCancelled(&run); ++test) {
        if (progress)
            progress(user, test, false);
        DiagWriteSection(run.report, s_testLabels[test]);
        uint32_t start = GetTickCount();
        DiagRunTest(&run, test);
        // The unsigned difference survives the tick counter's wrap: from 4294967000 to 704 it is
        // 1000, printed as 1.00.
        DiagReportPrintf(run.report, "Completed in %3.2f seconds\n\n", (GetTickCount() - start) / 1000.0);
        if (progress)
            progress(user, test, true);
    }
    // Read once, so that the result line and the return value agree even if the event is set in
    // between. A cancel during the last test counts as well.
    bool cancelled = DiagIsCancelled(&run);
    DiagWriteSection(run.report, "Result");
    DiagReportPrintf(run.report, "Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    if (!DiagReportWrite(run.report, reportPath))
        LogMsg(LOG_FAILURE, L"The network diagnostic could not write '%s'", reportPath);

    DiagReportDestroy(run.report);
    CloseHandle(run.done);
    // An event passed in still belongs to the caller and is left open.
    if (!cancelEvent)
        CloseHandle(run.cancel);
    return !cancelled;
}
