/*
 * Builds the text of a crash report and appends it to the log file. A report is one block of
 * system pages from ErrReportCreate; the section functions add to its text at used, so the order
 * of calls is the order of the sections, and what no longer fits is cut or dropped.
 * ErrCollectAddresses has to run before ErrReportSystem, or the address line stays empty.
 * ErrReportAppendToLog writes what has been gathered so far, and ErrReportRelease frees the block.
 */
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/str.h"

#include <winsock2.h>
#include <windows.h>
#include <string.h>

static const wchar_t s_logFile[] = L"Zyphora.log";

// dst must have room for 260 wide characters. A backslash is added only where the folder lacks
// one: "C:\Data" gets it, "D:\" does not.
void ErrReportDataPath(wchar_t* dst, const wchar_t* name) {
    ExeGetDataDir(260, dst);
    unsigned len = StrLen(dst);
    if (len && dst[len - 1] != L'\\' && len + 1 < 260)
        dst[len++] = L'\\';
    StrCopy(dst + len, name, 260 - len);
}

ErrReport* ErrReportCreate() {
    // Fresh pages are zeroed, so used starts at 0 and the text is empty without further set-up.
    ErrReport* report = (ErrReport*)VirtualAlloc(nullptr, sizeof(ErrReport), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!report)
        return nullptr;
    ErrReportDataPath(report->logPath, s_logFile);
    return report;
}

void ErrReportRelease(ErrReport* report) {
    if (report)
        VirtualFree(report, 0, MEM_RELEASE);
}

static void ErrReportPrintfV(ErrReport* report, const char* format, va_list args) {
    uint32_t space = ERR_REPORT_TEXT_BYTES - report->used;
    // One byte left is needed for the terminator, so nothing more can be added.
    if (space <= 1)
        return;
    char* start = report->text + report->used;
    int n = StrPrintfV(start, space, format, args);
    // A negative result is taken as output cut at the end of the buffer; the length is then
    // measured from what was written.
    uint32_t written = n < 0 ? StrLen(start) : (uint32_t)n;
    for (uint32_t i = 0; i < written; ++i) {
        // A line feed without a CR before it becomes a blank: "a\nb\r\n" turns into "a b\r\n". The
        // look back may reach into text from an earlier call.
        if (start[i] == '\n' && (report->used + i == 0 || report->text[report->used + i - 1] != '\r'))
            start[i] = ' ';
    }
    report->used += written;
}

void ErrReportPrintf(ErrReport* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrReportPrintfV(report, format, args);
    va_end(args);
}

void ErrReportPrintable(ErrReport* report, const void* bytes, uint32_t count) {
    // Adds the whole run or nothing; the comparison leaves a byte for the terminator.
    if (report->used + count >= ERR_REPORT_TEXT_BYTES)
        return;
    const uint8_t* b = (const uint8_t*)bytes;
    for (uint32_t i = 0; i < count; ++i)
        report->text[report->used++] = (b[i] < 32 || b[i] > 126) ? '.' : (char)b[i];
    report->text[report->used] = 0;
}

void ErrReportSectionTitle(ErrReport* report, const char* title) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", title);
}

void ErrReportHeader(ErrReport* report) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    ErrReportPrintf(report,
                    "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                    "Vx.exe", (void*)GetModuleHandleW(nullptr), ProgramGetId(), ProgramGetBuild(), t.wMonth, t.wDay,
                    t.wYear, t.wHour, t.wMinute, t.wSecond, ExeGetAppFlags() ? 1u : 0u);
}

namespace {
struct ErrLogLines {
    ErrReport* report;
    wchar_t    last[4][LOG_LINE_CHARS];  // the last four lines printed; empty lines never print
    // The slot overwritten next, so the oldest remembered line goes first.
    unsigned   next;
};
}  // namespace

// Skips a line equal to one of the last four printed, whatever its severity. A B A prints A B, but
// after A B C D E the slot of A holds E, so A would print again. Unused slots are zeroed, which is
// why empty lines match and are dropped.
static void ErrReportLogLine(unsigned severity, const wchar_t* text, void* param) {
    ErrLogLines* lines = (ErrLogLines*)param;
    for (unsigned i = 0; i < 4; ++i) {
        if (!StrCmp(lines->last[i], text))
            return;
    }
    ErrReportPrintf(lines->report, "(%u) %S\r\n", severity, text);
    StrCopy(lines->last[lines->next], text, LOG_LINE_CHARS);
    lines->next = (lines->next + 1) % 4;
}

void ErrReportErrorLogs(ErrReport* report) {
    ErrReportSectionTitle(report, "Error Logs");
    // The remembered lines live in memory from the system, not the heap.
    ErrLogLines* lines = (ErrLogLines*)VirtualAlloc(nullptr, sizeof(ErrLogLines), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (lines) {
        lines->report = report;
        LogQueueWalk(ErrReportLogLine, lines, 2000);
        VirtualFree(lines, 0, MEM_RELEASE);
    }
    ErrReportPrintf(report, "\r\n");
}

void ErrReportAppendToLog(ErrReport* report) {
    HANDLE file = CreateFileW(report->logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // OPEN_ALWAYS starts at the beginning of an existing file; without this move the report would
    // overwrite earlier ones.
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written;
    WriteFile(file, report->text, report->used, &written, nullptr);
    CloseHandle(file);
}

// The host's IPv4 addresses, blank-separated, found at start-up.
static char s_addresses[257];

void ErrCollectAddresses() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return;
    char name[256];
    char text[257] = "";
    if (!gethostname(name, sizeof(name))) {
        if (hostent* host = gethostbyname(name)) {
            if (host->h_addrtype == AF_INET && host->h_length == 4) {
                unsigned used = 0;
                for (char** a = host->h_addr_list; *a; ++a) {
                    const uint8_t* b = (const uint8_t*)*a;
                    char one[20];
                    int n = StrPrintf(one, sizeof(one), "%s%u.%u.%u.%u", used ? " " : "", b[0], b[1], b[2], b[3]);
                    // Stops before an address that would not fit with its terminator, so the list
                    // ends on a whole address.
                    if (n <= 0 || used + (unsigned)n >= sizeof(text))
                        break;
                    memcpy(text + used, one, (unsigned)n + 1);
                    used += (unsigned)n;
                }
            }
        }
    }
    WSACleanup();
    memcpy(s_addresses, text, sizeof(text));
}

typedef BOOL(WINAPI* ErrIsWow64ProcessProc)(HANDLE, BOOL*);

static bool ErrIs64BitWindows() {
#if defined(__x86_64__)
    return true;
#else
    // Looked up at run time, so the program still starts where kernel32 lacks the function. A
    // 32-bit process runs under WOW64 only on 64-bit Windows, which makes the answer usable here.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto isWow64 = kernel ? (ErrIsWow64ProcessProc)(void*)GetProcAddress(kernel, "IsWow64Process") : nullptr;
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
#endif
}

void ErrReportSystem(ErrReport* report) {
    char name[129];
    // Passed in as the buffer size and overwritten with the name's length.
    DWORD chars = sizeof(name);
    if (!GetComputerNameA(name, &chars) || !name[0])
        StrCopy(name, "*unknown*", sizeof(name));
    OsSystemDescription system;
    OsGetSystemBasics(&system);
    ErrReportSectionTitle(report, "System");
    // The vendor prints as at most 12 characters and so needs no terminator. The signature is
    // split into its three lowest hex digits: 0x106A5 prints as 6:10:5, and the higher bits are
    // left out.
    ErrReportPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
                    name, s_addresses, system.processors, 12, system.cpuVendor, system.cpuSignature >> 8 & 0xF,
                    system.cpuSignature >> 4 & 0xF, system.cpuSignature & 0xF, system.osMajor, system.osMinor,
                    ErrIs64BitWindows() ? "64" : "32");
}
