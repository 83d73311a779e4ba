#include "base/os/win32/exe/errdump/err.h"
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/os/win32/exe/mem.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

static const char s_errFile[] = "base/os/win32/exe/errdump/err.cpp";

static const char* s_reportTexts[10] = {
    "&Send report to Zyphora",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Zyphora. Please press the "
    "send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for "
    "any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Zyphora. Your help is appreciated!",
    "An error prevented your email from being sent to Zyphora!",
    "Cancel send:%u",
    "Sho&w details >>",
};

static char s_emailAddress[128];

// Context that subsystems add to every later report.
static char*    s_extraText;
static uint32_t s_extraUsed;

// The thread that writes the report; 0 while none does.
static volatile LONG s_reportingThread;

void ErrSetReportText(unsigned index, const char* text) {
    if (index < 10)
        s_reportTexts[index] = text;
}

const char* ErrGetReportText(unsigned index) {
    return index < 10 ? s_reportTexts[index] : "";
}

void ErrSetEmailAddress(const wchar_t* address) {
    int n = WideCharToMultiByte(CP_ACP, 0, address, -1, s_emailAddress, sizeof(s_emailAddress), nullptr, nullptr);
    if (n <= 0)
        s_emailAddress[0] = 0;
    s_emailAddress[sizeof(s_emailAddress) - 1] = 0;
}

static void ErrExtraAppend(const char* text) {
    uint32_t len = text ? StrLen(text) : 0;
    s_extraText = (char*)MEM_REALLOC(s_extraText, s_extraUsed + len + 1, 0);
    memcpy(s_extraText + s_extraUsed, text ? text : "", len + 1);
    s_extraUsed += len;
}

// "*--> title <--*\r\n" and "text\r\n", whole however long the text is.
void ErrReportSection(const char* title, const char* text) {
    for (const char* part : {"*--> ", title, " <--*\r\n", text, "\r\n"})
        ErrExtraAppend(part);
}

void ErrReportExtraText(ErrReport* report) {
    if (!s_extraText)
        return;
    uint32_t space = ERR_REPORT_TEXT_BYTES - report->used;
    uint32_t count = s_extraUsed < space ? s_extraUsed : space;
    memcpy(report->text + report->used, s_extraText, count);
    report->used += count;
    if (report->used < ERR_REPORT_TEXT_BYTES)
        report->text[report->used] = 0;  // a full buffer ends in its own terminator
}

// Echo of the report's first lines for a console or a parent process.
static void ErrWriteStderr(const char* text, uint32_t bytes) {
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(out, text, bytes, &written, nullptr);
    }
}

// Only one report at a time: a second failing thread waits for the first to
// end the process; a failure inside the report itself ends it at once.
static void ErrEnterReport() {
    LONG self = (LONG)GetCurrentThreadId();
    LONG owner = InterlockedCompareExchange(&s_reportingThread, self, 0);
    if (owner == 0)
        return;
    if (owner == self)
        ExitProcess(1);
    for (;;)
        Sleep(INFINITE);
}

void ErrAssertFail(const char* expression, const char* file, int line) {
    ErrEnterReport();
    if (!file)
        file = s_errFile;

    ErrReport* report = ErrReportCreate();
    if (report) {
        ErrReportSectionTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, file, line);
        uint32_t head = report->used;
        ErrReportHeader(report);
        ErrReportErrorLogs(report);
        ErrReportExtraText(report);
        ErrReportAppendToLog(report);
        ErrWriteStderr(report->text, head);
        ErrReportRelease(report);
    } else {
        ErrWriteStderr("Assertion: ", 11);
        ErrWriteStderr(expression, StrLen(expression));
        ErrWriteStderr("\r\n", 2);
    }
    // Never the ordinary exit: it waits for worker threads, and the game runs on one.
    ExitProcess(1);
}

void ErrFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFail(text, nullptr, 0);
}
