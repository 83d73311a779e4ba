/*
 * Filters breakpoint exceptions and restores the stack guard after an overflow. The filter
 * inspects the code bytes at the exception address, then either chooses the handler or advances
 * the saved context and resumes. Restoring the guard is a separate step that works from the
 * current stack pointer.
 */
#include "base/os/win32/osexcept.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/err.h"

#include <stdint.h>

void OsContextStepOverBreakpoint(CONTEXT* context) {
#if defined(__x86_64__)
    context->Rip += 1;
#else
    context->Eip += 1;
#endif
}

LONG OsExceptionFilterBreakpoint(EXCEPTION_POINTERS* pointers, void* param) {
    (void)param;
    ASSERT(pointers);
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_EXECUTE_HANDLER;
    uint8_t code[2];
    if (OsSafeRead(code, pointers->ExceptionRecord->ExceptionAddress, 2) && code[0] == 0xCC &&
        (code[1] == 0xC3 || code[1] == 0xCC))
        return EXCEPTION_EXECUTE_HANDLER;
    OsContextStepOverBreakpoint(pointers->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

typedef BOOL(WINAPI* OsSetThreadStackGuaranteeProc)(ULONG*);

bool OsResetStackGuard(DWORD exceptionCode) {
    if (exceptionCode != (DWORD)STATUS_STACK_OVERFLOW)
        return false;
    uintptr_t sp;
#if defined(__x86_64__)
    __asm__ volatile("movq %%rsp, %0" : "=r"(sp));
#else
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
#endif
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery((void*)sp, &info, sizeof(info)))
        return false;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uintptr_t page = system.dwPageSize;

    ULONG guarantee = 0;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    OsSetThreadStackGuaranteeProc query =
        kernel ? (OsSetThreadStackGuaranteeProc)(void*)GetProcAddress(kernel, "SetThreadStackGuarantee") : nullptr;
    if (!query || !query(&guarantee))
        guarantee = 0;

    // With 4096-byte pages, a guarantee of 5000 rounds up to 8192 and gains a page, giving 12288;
    // without a guarantee the minimum of two pages applies.
    uintptr_t size = (guarantee + page - 1) / page * page;
    if (guarantee)
        size += page;
    if (size < 2 * page)
        size = 2 * page;
    uintptr_t guard = (sp & ~(page - 1)) - size;
    // A guard address above sp means the subtraction wrapped.
    if (guard < (uintptr_t)info.AllocationBase + page || guard > sp)
        return false;
    // Pages below the stack pointer may be merely reserved, and VirtualProtect needs them
    // committed.
    if (!VirtualAlloc((void*)guard, size, MEM_COMMIT, PAGE_READWRITE))
        return false;
    DWORD old;
    return VirtualProtect((void*)guard, size, PAGE_READWRITE | PAGE_GUARD, &old) != FALSE;
}
