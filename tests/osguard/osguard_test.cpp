/*
 * Checks that a guarded call runs a function and turns an exception in it into a false result plus
 * the exception code. A filter decides whether the guard takes the exception, passes it to an
 * outer guard or resumes execution. Small callbacks provoke each kind of fault, and results come
 * back through their void pointer. The memory reader and the stack guard reset are tested with
 * real protected pages and a real stack overflow.
 */
#include "vxtest.h"
#include "base/os/win32/osexcept.h"
#include "base/os/win32/osguard.h"

#include <windows.h>

#include <string.h>

namespace {

void ReadNull(void* param) {
    // The volatile read keeps the compiler from dropping the access. With a null `param` it faults
    // here.
    volatile int* p = (volatile int*)param;
    *(int*)param = *p + 1;
}

void Raise(void* param) { RaiseException(*(DWORD*)param, 0, 0, nullptr); }

void Count(void* param) { ++*(int*)param; }

TEST(OsGuard, ReturnsOrCatches) {
    int n = 0;
    DWORD code = 0;
    EXPECT_TRUE(OsGuardedCall(Count, &n, nullptr, nullptr, &code));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(code, 0u);

    // Without a filter the guard catches the exception itself.
    EXPECT_FALSE(OsGuardedCall(ReadNull, nullptr, nullptr, nullptr, &code));
    EXPECT_EQ(code, (DWORD)EXCEPTION_ACCESS_VIOLATION);

    DWORD raised = 0xE0001234;
    EXPECT_FALSE(OsGuardedCall(Raise, &raised, OsExceptionFilterExecute, nullptr, &code));
    EXPECT_EQ(code, raised);
}

// Many caught exceptions in a row: the caller's registers and stack survive.
TEST(OsGuard, CallerStateSurvivesRepeatedCatches) {
    volatile int a = 11, b = 22, c = 33;
    int caught = 0;
    for (int i = 0; i < 2000; ++i) {
        // Filled with new values on each round, so a stack or register not restored after a catch
        // would show up in the comparison below.
        int local[8];
        for (int j = 0; j < 8; ++j)
            local[j] = i + j;
        if (!OsGuardedCall(ReadNull, nullptr, nullptr, nullptr, nullptr))
            ++caught;
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(local[j], i + j);
    }
    EXPECT_EQ(caught, 2000);
    EXPECT_EQ(a + b + c, 66);
}

struct Nested {
    int   innerFilterCalls;
    DWORD innerCode;
    bool  innerResult;
};

// Counts its calls and declines, which sends the exception on to the next guard outward.
LONG SearchOn(EXCEPTION_POINTERS*, void* param) {
    ++((Nested*)param)->innerFilterCalls;
    return EXCEPTION_CONTINUE_SEARCH;
}

void InnerGuard(void* param) {
    Nested* nested = (Nested*)param;
    nested->innerResult = OsGuardedCall(ReadNull, nullptr, SearchOn, nested, &nested->innerCode);
    nested->innerResult = true;  // never reached: the outer guard took the exception
}

TEST(OsGuard, FilterCanPassToTheOuterGuard) {
    Nested nested = {0, 0, false};
    DWORD code = 0;
    EXPECT_FALSE(OsGuardedCall(InnerGuard, &nested, nullptr, nullptr, &code));
    EXPECT_EQ(code, (DWORD)EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(nested.innerFilterCalls, 1);
    // Still false: control went from the fault straight to the outer guard and skipped the rest of
    // InnerGuard.
    EXPECT_FALSE(nested.innerResult);
    // The chain is whole again: a later exception is caught as before.
    EXPECT_FALSE(OsGuardedCall(ReadNull, nullptr, nullptr, nullptr, &code));
}

DWORD WINAPI GuardOnThread(void*) {
    DWORD code = 0;
    // The result travels as the exit code, 5 for success, and is checked on the main thread.
    return !OsGuardedCall(ReadNull, nullptr, nullptr, nullptr, &code) && code == EXCEPTION_ACCESS_VIOLATION ? 5 : 0;
}

TEST(OsGuard, WorksOnAnyThread) {
    HANDLE t = CreateThread(nullptr, 0, GuardOnThread, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(t, &exitCode);
    CloseHandle(t);
    EXPECT_EQ(exitCode, 5u);
}

TEST(OsSafeRead, ReadableUnreadableAndGuardPages) {
    char src[16] = "readable bytes";
    char dst[16];
    EXPECT_TRUE(OsSafeRead(dst, src, sizeof(src)));
    EXPECT_STREQ(dst, "readable bytes");
    // Reading no bytes succeeds even from null.
    EXPECT_TRUE(OsSafeRead(dst, nullptr, 0));

    memset(dst, 'x', sizeof(dst));
    EXPECT_FALSE(OsSafeRead(dst, nullptr, 4));
    // A failed read clears the destination, so the old 'x' is gone.
    EXPECT_EQ(dst[0], 0);

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    DWORD page = si.dwPageSize;
    char* mem = (char*)VirtualAlloc(nullptr, 2 * page, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(mem, nullptr);
    DWORD old;
    // A read that runs from a readable page into an unreadable one fails whole.
    ASSERT_TRUE(VirtualProtect(mem + page, page, PAGE_NOACCESS, &old));
    // Half of the 16 bytes lie in the unreadable page. The next read ends exactly at the boundary
    // and works.
    EXPECT_FALSE(OsSafeRead(dst, mem + page - 8, 16));
    EXPECT_TRUE(OsSafeRead(dst, mem + page - 16, 16));
    // A guard page is refused and stays armed.
    ASSERT_TRUE(VirtualProtect(mem + page, page, PAGE_READWRITE | PAGE_GUARD, &old));
    EXPECT_FALSE(OsSafeRead(dst, mem + page, 4));
    MEMORY_BASIC_INFORMATION info;
    // An ordinary access would raise an exception and clear PAGE_GUARD, so the flag still being
    // set shows that the page was not touched.
    ASSERT_TRUE(VirtualQuery(mem + page, &info, sizeof(info)));
    EXPECT_TRUE(info.Protect & PAGE_GUARD);
    VirtualFree(mem, 0, MEM_RELEASE);

    EXPECT_FALSE(OsSafeRead(dst, (void*)(uintptr_t)0xFFFFFFF8u, 16));  // wraps the address space
}

// A breakpoint in the middle of code: int3 followed by a nop.
void LoneBreakpoint(void* param) {
    __asm__ volatile("int3\n\tnop");
    ++*(int*)param;
}

void CallDebugBreak(void* param) {
    DebugBreak();
    ++*(int*)param;
}

TEST(OsExceptionFilter, BreakpointSteppedOverOrHandled) {
    int after = 0;
    DWORD code = 0;
    // The filter resumes behind the int3, so the function finishes: the call returns true and the
    // counter is 1.
    EXPECT_TRUE(OsGuardedCall(LoneBreakpoint, &after, OsExceptionFilterBreakpoint, nullptr, &code));
    EXPECT_EQ(after, 1);

    after = 0;
    // The breakpoint inside DebugBreak is handled instead: the call ends there and the counter
    // stays 0.
    EXPECT_FALSE(OsGuardedCall(CallDebugBreak, &after, OsExceptionFilterBreakpoint, nullptr, &code));
    EXPECT_EQ(code, (DWORD)EXCEPTION_BREAKPOINT);
    EXPECT_EQ(after, 0);

    EXPECT_FALSE(OsGuardedCall(ReadNull, nullptr, OsExceptionFilterBreakpoint, nullptr, &code));
    EXPECT_EQ(code, (DWORD)EXCEPTION_ACCESS_VIOLATION);
}

TEST(OsResetStackGuard, OnlyForStackOverflow) {
    EXPECT_FALSE(OsResetStackGuard(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_FALSE(OsResetStackGuard(0));
}

// Recursion that only the end of the stack stops.
volatile int s_depthLimit = 0x7FFFFFFF;

// Each frame holds at least 512 bytes, so a 256 KB stack ends after fewer than 512 levels. Using
// `pad` after the inner call keeps the recursion from being turned into a loop.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[512];
    pad[0] = (char)depth;
    if (depth >= s_depthLimit)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

void Overflow(void*) { Recurse(0); }

struct OverflowResult {
    DWORD first;
    bool  rearmed;
    DWORD second;
};

DWORD WINAPI OverflowTwice(void* param) {
    OverflowResult* r = (OverflowResult*)param;
    OsGuardedCall(Overflow, nullptr, nullptr, nullptr, &r->first);
    // Has to come between the two overflows. The first uses up the guard page, and without a new
    // one the second would end the process instead of raising an exception.
    r->rearmed = OsResetStackGuard(r->first);
    OsGuardedCall(Overflow, nullptr, nullptr, nullptr, &r->second);
    return 0;
}

TEST(OsResetStackGuard, SecondOverflowIsCaughtAfterRearming) {
    OverflowResult r = {0, false, 0};
    // A separate thread keeps the overflow off the test runner's own stack. The flag makes 256 KB
    // the reserved size; without it the number would set only the initially committed part.
    HANDLE t = CreateThread(nullptr, 256 * 1024, OverflowTwice, &r, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(r.first, (DWORD)STATUS_STACK_OVERFLOW);
    EXPECT_TRUE(r.rearmed);
    EXPECT_EQ(r.second, (DWORD)STATUS_STACK_OVERFLOW);
}

}  // namespace
