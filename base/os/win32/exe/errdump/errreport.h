// The crash report writer: a plain-text report assembled in memory taken
// straight from the system (it must work after "Out of memory"), then saved.
#pragma once

#include <stdarg.h>
#include <stdint.h>

constexpr uint32_t ERR_REPORT_TEXT_BYTES = 0x80000;

struct ErrReport {
    uint32_t used;
    wchar_t  logPath[260];
    char     text[ERR_REPORT_TEXT_BYTES];
    char     terminator;
};

ErrReport* ErrReportCreate();
void       ErrReportRelease(ErrReport* report);

// Formats into the free space; a line feed that does not follow a carriage
// return becomes a blank, so arguments cannot break the report's lines.
void ErrReportPrintf(ErrReport* report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
// Appends raw bytes as printable text ("." for anything outside 32..126).
void ErrReportPrintable(ErrReport* report, const void* bytes, uint32_t count);

void ErrReportSectionTitle(ErrReport* report, const char* title);
void ErrReportHeader(ErrReport* report);
void ErrReportErrorLogs(ErrReport* report);
void ErrReportExtraText(ErrReport* report);  // the text of ErrReportSection

// Appends the report to the log file.
void ErrReportAppendToLog(ErrReport* report);
