#include "base/os/win32/exe/errdump/errreport.h"
#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

#include <windows.h>

static const wchar_t s_logFile[] = L"Zyphora.log";

ErrReport* ErrReportCreate() {
    ErrReport* report = (ErrReport*)VirtualAlloc(nullptr, sizeof(ErrReport), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!report)
        return nullptr;
    ExeGetDataDir(260, report->logPath);
    unsigned len = StrLen(report->logPath);
    if (len && report->logPath[len - 1] != L'\\' && len + 1 < 260)
        report->logPath[len++] = L'\\';
    StrCopy(report->logPath + len, s_logFile, 260 - len);
    return report;
}

void ErrReportRelease(ErrReport* report) {
    if (report)
        VirtualFree(report, 0, MEM_RELEASE);
}

static void ErrReportPrintfV(ErrReport* report, const char* format, va_list args) {
    uint32_t space = ERR_REPORT_TEXT_BYTES - report->used;
    if (space <= 1)
        return;
    char* start = report->text + report->used;
    int n = StrPrintfV(start, space, format, args);
    uint32_t written = n < 0 ? StrLen(start) : (uint32_t)n;
    for (uint32_t i = 0; i < written; ++i) {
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
    unsigned   next;
};
}  // namespace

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
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written;
    WriteFile(file, report->text, report->used, &written, nullptr);
    CloseHandle(file);
}
