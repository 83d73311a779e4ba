// Assertions and the crash reporter.
//
// A failed assertion writes the "Assertion" crash report to "Zyphora.log" in
// the data folder, writes "Crash.dmp" beside it, offers the report for
// mailing in a dialog and ends the process with exit code 1.  It never
// returns.  An exception that no handler takes gets the "Exception" report
// the same way (the filter is installed before main) and ends the process
// through the system; a breakpoint instruction is stepped over instead.
//
// No report holds a secret: nothing reads the command line or the login
// record; subsystems must not hand either to ErrReportSection.  While a
// secret is live in memory (a login with its password, a password box with
// text), a report leaves out the memory around the registers and the raw
// stack, and its dump holds the threads' registers and the modules only.
//
// Declared here for every layer; the reporter is the OS layer's
// (base/os/win32/exe/errdump).
#pragma once

#include <stdarg.h>

[[noreturn]] void ErrAssertFail(const char* expression, const char* file, int line);

// Fatal set-up failures ("CreateEvent %#x" and the like): formatted into at
// most 256 characters and raised as an assertion without file, line 0.
[[noreturn]] void ErrFatal(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Start-up, once: collects the machine's addresses for the reports and loads
// the dump library ahead, so a crash needs neither a look-up nor a load.
void ErrReportInit();

// Keeps room at the end of the calling thread's stack, so that a stack
// overflow still reaches the report.  Named threads and the main thread call
// it themselves.
void ErrThreadPrepare();

// Report options.
enum : unsigned {
    ERR_REPORT_NO_DIALOG = 1,  // unattended runs: no dialog, no mail
    ERR_REPORT_NO_DUMP = 2,    // no "Crash.dmp" (the dump library may take seconds)
};
void ErrSetReportOptions(unsigned options);

// Ten texts of the report dialog, handed in at start-up; index 10 or more is ignored.
void ErrSetReportText(unsigned index, const char* text);
const char* ErrGetReportText(unsigned index);

// The player's address for the mailed report (UTF-16, stored in the ANSI code page).
void ErrSetEmailAddress(const wchar_t* address);

// Where reports are mailed.  The endpoint is "host:port" (port 25 when
// missing) with the time-out of a send; recipients are ';'-separated.  All
// default to names under the reserved ".invalid" domain.  Texts with control
// characters or angle brackets, empty or of 128 characters or more are
// refused (false) and the old values stay.
bool ErrSetReportEndpoint(const char* endpoint, unsigned timeoutMs);
bool ErrSetReportMail(const char* sender, const char* recipients, const char* greetingDomain);

// A secret comes into memory and goes (wiped); counted, any thread.
void ErrSecretEnter();
void ErrSecretLeave();
bool ErrSecretIsLive();

// Adds a titled section of context to every later report.
void ErrReportSection(const char* title, const char* text);

// Run once by a report before its dump and dialog, to give back system-wide
// settings the program changed (the process ends without its exit handlers).
// One hook; null removes it.
typedef void (*ErrCrashHook)();
void ErrSetCrashHook(ErrCrashHook hook);

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssertFail(#expr, __FILE__, __LINE__))
#define ASSERT_TEXT(expr, text) ((expr) ? (void)0 : ErrAssertFail((text), __FILE__, __LINE__))

// "Cannot happen" checks that the program survives: ALWAYS(x) and NEVER(x)
// are the condition, for the branch after them to handle, as in
// `if (NEVER(index >= count)) return nullptr;`.  When one fails (x false for
// ALWAYS, true for NEVER) the test programs assert with the expression text,
// and the program logs the failure once per site and goes on.
void ErrCheckFail(const char* expression, const char* file, int line, long* logged);

// A flag of each site's own, so a site that fails every frame logs once.
#define ERR_CHECK_SITE_ ([]() -> long* { static long s_logged; return &s_logged; }())
#define ALWAYS(expr) ((expr) ? true : (ErrCheckFail(#expr, __FILE__, __LINE__, ERR_CHECK_SITE_), false))
#define ALWAYS_TEXT(expr, text) ((expr) ? true : (ErrCheckFail((text), __FILE__, __LINE__, ERR_CHECK_SITE_), false))
#define NEVER(expr) ((expr) ? (ErrCheckFail("!(" #expr ")", __FILE__, __LINE__, ERR_CHECK_SITE_), true) : false)
