/*
 * Collects the report's text in one growing buffer that several threads may append to, then writes
 * it out as a file. Formatted lines and raw tool output both go through DiagReportAppend, which
 * holds the lock for one whole piece, so pieces don't mix. Writing works on a copy, so the lock
 * isn't held during file access.
 */
#include "net/diaglib/diagreport.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

#include <windows.h>

#include <stdarg.h>
#include <string.h>

struct DiagReport {
    CCritSect     lock;
    TArray<char>  text;  // without a terminator
};

DiagReport* DiagReportCreate() { return new DiagReport(); }

void DiagReportDestroy(DiagReport* report) { delete report; }

void DiagReportAppend(DiagReport* report, const char* text, unsigned chars) {
    ASSERT(report);
    ASSERT(text || !chars);
    CCritSectLock lock(report->lock);
    unsigned count = report->text.Count();
    report->text.SetCount(count + chars);
    memcpy(report->text.Ptr() + count, text, chars);
}

void DiagReportPrintf(DiagReport* report, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    StrPrintfV(line, sizeof(line), format, args);
    va_end(args);
    DiagReportAppend(report, line, StrLen(line));
}

char* DiagReportCopyText(DiagReport* report, unsigned* chars) {
    ASSERT(report);
    CCritSectLock lock(report->lock);
    unsigned count = report->text.Count();
    // One byte more for the terminator, which the count leaves out. The caller frees the copy with
    // MemFree.
    char* copy = (char*)MEM_ALLOC(count + 1, 0);
    memcpy(copy, report->text.Ptr(), count);
    copy[count] = 0;
    if (chars)
        *chars = count;
    return copy;
}

bool DiagReportWrite(DiagReport* report, const wchar_t* path) {
    ASSERT(report);
    ASSERT(path);
    unsigned count;
    char* text = DiagReportCopyText(report, &count);
    TArray<char> out;
    for (unsigned i = 0; i < count; ++i) {
        char c = text[i];
        // Existing carriage returns go first, so "a\r\n" and "a\n" both come out as "a\r\n" and
        // never with a doubled one.
        if (c == '\r' || c == 0)
            continue;
        if (c == '\n')
            out.Add('\r');
        out.Add(c);
    }
    MemFree(text);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure too.
    bool ok = WriteFile(file, out.Ptr(), out.Count(), &written, nullptr) && written == out.Count();
    CloseHandle(file);
    return ok;
}
