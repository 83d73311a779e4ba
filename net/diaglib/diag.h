// The network diagnostic: a small dialog that runs six tests one after
// another on the thread "Diag" and writes what they found into a text
// report.  It needs no event context, so it runs before the client starts.
#pragma once

#include <stdint.h>

constexpr unsigned DIAG_TESTS = 6;

// "NetworkDiag.log": the report's file name in the data folder.
const wchar_t* DiagGetLogName();

// Shows the dialog modally and returns when it closes; when the player asks
// to view the results, opens the report with the shell.
void DiagRun(const wchar_t* reportPath);

// Hosts the tests reach, as "name" or "name:port" (a deployment setting).
enum : unsigned {
    DIAG_HOST_EXTERNAL  = 0,  // echoes the caller's address in an HTML body (port 80)
    DIAG_HOST_CONNECT_0 = 1,  // four servers tried on ports 6112 and 80
    DIAG_HOST_CONNECT_3 = 4,
    DIAG_HOST_ROUTE     = 5,  // traced (port 80)
    DIAG_HOSTS          = 6,
};
constexpr unsigned DIAG_HOST_CHARS = 128;  // including the terminator
// A name with blanks or control characters is refused (false, logged): it
// goes into a request line.
bool        DiagSetHost(unsigned host, const char* name);
const char* DiagGetHost(unsigned host);

// The external-address answer is read up to this many bytes.
constexpr unsigned DIAG_HTTP_MAX_BYTES = 64 * 1024;

// The dialog label of a test (below DIAG_TESTS).
const char* DiagGetTestLabel(unsigned test);

// The tests without the dialog: runs them in order on the calling thread and
// writes the report to reportPath.  progress (may be null) is told when a
// test starts and when it is done; a set cancel event stops the run between
// tests and ends a running command.  Returns false when the run was cancelled.
typedef void (*DiagProgressProc)(uintptr_t user, unsigned test, bool done);
bool DiagRunTests(const wchar_t* reportPath, void* cancelEvent, DiagProgressProc progress, uintptr_t user);
