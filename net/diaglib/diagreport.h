// The network diagnostic's report: narrow text that the diagnostic's threads
// append to under one lock, written out with Windows line ends.
#pragma once

#include <stdint.h>

struct DiagReport;

DiagReport* DiagReportCreate();
void        DiagReportDestroy(DiagReport* report);
void        DiagReportAppend(DiagReport* report, const char* text, unsigned chars);
void        DiagReportPrintf(DiagReport* report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
// A copy of the text so far (terminated); the caller frees it with MemFree.
char*       DiagReportCopyText(DiagReport* report, unsigned* chars);
// Writes the report to path with every "\n" as "\r\n" (carriage returns and
// terminators of the text dropped); false when the file cannot be written.
bool        DiagReportWrite(DiagReport* report, const wchar_t* path);
