// Assertions and the crash reporter.
//
// A failed assertion writes the "Assertion" crash report to "Zyphora.log" in
// the data folder and ends the process with exit code 1.  It never returns.
#pragma once

#include <stdarg.h>

[[noreturn]] void ErrAssertFail(const char* expression, const char* file, int line);

// Fatal set-up failures ("CreateEvent %#x" and the like): formatted into at
// most 256 characters and raised as an assertion without file, line 0.
[[noreturn]] void ErrFatal(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Ten texts of the report dialog, handed in at start-up; index 10 or more is ignored.
void ErrSetReportText(unsigned index, const char* text);
const char* ErrGetReportText(unsigned index);

// The player's address for the mailed report (UTF-16, stored in the ANSI code page).
void ErrSetEmailAddress(const wchar_t* address);

// Adds a titled section of context to every later report.
void ErrReportSection(const char* title, const char* text);

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssertFail(#expr, __FILE__, __LINE__))
#define ASSERT_TEXT(expr, text) ((expr) ? (void)0 : ErrAssertFail((text), __FILE__, __LINE__))
