// Helpers of the exception filters and handlers of event passes.
#pragma once

#include <windows.h>

// EXCEPTION_EXECUTE_HANDLER for every exception but a breakpoint.  A lone
// breakpoint compiled into the code is stepped over (EXCEPTION_CONTINUE_EXECUTION);
// one followed by a return or another breakpoint (DebugBreak and padding)
// goes to the handler.
// Moves the context past the one-byte breakpoint instruction it stopped at.
void OsContextStepOverBreakpoint(CONTEXT* context);

LONG OsExceptionFilterBreakpoint(EXCEPTION_POINTERS* pointers, void* param = nullptr);

// After a caught stack overflow: re-arms the thread's stack guard page below
// the current stack pointer.  False for any other code or when it cannot.
bool OsResetStackGuard(DWORD exceptionCode);
