// Guarded calls: the program's stand-in for __try/__except, which the i686
// mingw compiler does not have.
//
// OsGuardedCall runs a procedure under a structured exception frame of its
// own.  An exception raised inside it, or in anything it calls, is first
// shown to the filter, which answers as an __except filter does:
//   EXCEPTION_EXECUTE_HANDLER (1): the procedure's frames are abandoned (no
//     destructors run in them, locks they hold stay held) and the call returns
//     false with the exception code;
//   EXCEPTION_CONTINUE_SEARCH (0): outer handlers see the exception, finally
//     the crash reporter;
//   EXCEPTION_CONTINUE_EXECUTION (-1): execution resumes with the context,
//     which the filter may have changed.
// A null filter takes every exception.  Filters run on the faulting thread,
// possibly with little stack left; they must not take locks.
//
// On i686 the frame's handler is plain code of the program image, so the
// image must carry no SafeSEH table and must not be linked with --no-seh.  On
// x86_64 a vectored handler offers exceptions to the thread's guarded calls
// before frame-based handlers see them.
#pragma once

#include <windows.h>
#include <stddef.h>

typedef void (*OsGuardProc)(void* param);
typedef LONG (*OsGuardFilter)(EXCEPTION_POINTERS* pointers, void* param);

// True when proc returned; false when the filter took an exception (its code
// goes to *code when code is not null).
bool OsGuardedCall(OsGuardProc proc, void* param, OsGuardFilter filter, void* filterParam, DWORD* code);

// The filter that always takes the handler.
LONG OsExceptionFilterExecute(EXCEPTION_POINTERS* pointers, void* param = nullptr);

// Copies bytes from memory that may be unreadable (crash reports, dumps of
// registers and stacks): false, with dst zeroed, when any of it cannot be
// read.  Guard pages are never touched, so a thread's stack guard stays armed.
bool OsSafeRead(void* dst, const void* src, size_t bytes);
