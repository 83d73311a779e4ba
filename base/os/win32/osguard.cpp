#include "base/os/win32/osguard.h"
#include "base/os/win32/exe/errdump/err.h"

#include <stdint.h>
#include <string.h>

// An exception registration record as the system walks it (fs:[0] chain),
// followed by what the handler needs to resume at the guarded call.
struct OsGuardFrame {
    OsGuardFrame* next;         // 0
    void*         handler;      // 4
    uint32_t      savedEsp;     // 8
    uint32_t      savedEbp;     // 12
    OsGuardFilter filter;       // 16
    void*         filterParam;  // 20
    DWORD         code;         // 24
};
static_assert(offsetof(OsGuardFrame, savedEbp) == 12, "the assembly below knows the layout");

extern "C" int OsGuardRun(OsGuardFrame* frame, OsGuardProc proc, void* param);
extern "C" [[noreturn]] void OsGuardResume(OsGuardFrame* frame);

// OsGuardRun links the frame, calls proc(param), unlinks it and returns 0.
// OsGuardResume unlinks the frame, returns to OsGuardRun's saved stack and
// makes it return 1 to its caller.  Callee-saved registers come back from
// OsGuardRun's own pushes.
__asm__(
    ".text\n"
    ".globl _OsGuardRun\n"
    ".def _OsGuardRun; .scl 2; .type 32; .endef\n"
    "_OsGuardRun:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl %esp, 8(%eax)\n"
    "    movl %ebp, 12(%eax)\n"
    "    movl %fs:0, %edx\n"
    "    movl %edx, 0(%eax)\n"
    "    movl %eax, %fs:0\n"
    "    pushl 16(%ebp)\n"
    "    call *12(%ebp)\n"
    "    addl $4, %esp\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 0(%eax), %edx\n"
    "    movl %edx, %fs:0\n"
    "    xorl %eax, %eax\n"
    "OsGuardRunDone:\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n"
    ".globl _OsGuardResume\n"
    ".def _OsGuardResume; .scl 2; .type 32; .endef\n"
    "_OsGuardResume:\n"
    "    movl 4(%esp), %eax\n"
    "    movl 0(%eax), %edx\n"
    "    movl %edx, %fs:0\n"
    "    movl 8(%eax), %esp\n"
    "    movl 12(%eax), %ebp\n"
    "    movl $1, %eax\n"
    "    jmp OsGuardRunDone\n");

enum : DWORD {
    OS_GUARD_UNWINDING = 0x2 | 0x4,  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
};

extern "C" EXCEPTION_DISPOSITION __cdecl OsGuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                        void* dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & OS_GUARD_UNWINDING)
        return ExceptionContinueSearch;
    OsGuardFrame* frame = (OsGuardFrame*)establisher;
    EXCEPTION_POINTERS pointers = {record, context};
    LONG answer = frame->filter ? frame->filter(&pointers, frame->filterParam) : EXCEPTION_EXECUTE_HANDLER;
    if (answer == EXCEPTION_CONTINUE_EXECUTION)
        return ExceptionContinueExecution;
    if (answer != EXCEPTION_EXECUTE_HANDLER)
        return ExceptionContinueSearch;

    frame->code = record->ExceptionCode;
    // Lets the frames above ours (nested guards among them) see the unwind,
    // and leaves ours at the head of the chain.
    RtlUnwind(frame, nullptr, record, nullptr);
    OsGuardResume(frame);
}

bool OsGuardedCall(OsGuardProc proc, void* param, OsGuardFilter filter, void* filterParam, DWORD* code) {
    ASSERT(proc);
    OsGuardFrame frame = {};
    frame.handler = (void*)OsGuardHandler;
    frame.filter = filter;
    frame.filterParam = filterParam;
    if (!OsGuardRun(&frame, proc, param))
        return true;
    if (code)
        *code = frame.code;
    return false;
}

LONG OsExceptionFilterExecute(EXCEPTION_POINTERS* pointers, void* param) {
    (void)pointers;
    (void)param;
    return EXCEPTION_EXECUTE_HANDLER;
}

static bool OsGuardIsReadable(const void* src, size_t bytes) {
    uintptr_t at = (uintptr_t)src;
    uintptr_t end = at + bytes;
    if (end < at)
        return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery((const void*)at, &info, sizeof(info)) || info.State != MEM_COMMIT)
            return false;
        DWORD protect = info.Protect;
        if (protect & (PAGE_GUARD | PAGE_NOACCESS))
            return false;
        if (!(protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY)))
            return false;
        at = (uintptr_t)info.BaseAddress + info.RegionSize;
        if (!at)
            break;  // the region reaches the top of the address space
    }
    return true;
}

namespace {
struct OsSafeCopy {
    void*       dst;
    const void* src;
    size_t      bytes;
};
}  // namespace

static void OsSafeCopyProc(void* param) {
    OsSafeCopy* copy = (OsSafeCopy*)param;
    memcpy(copy->dst, copy->src, copy->bytes);
}

bool OsSafeRead(void* dst, const void* src, size_t bytes) {
    ASSERT(dst);
    if (!bytes)
        return true;
    // The check spares the guard pages; the guard catches what changes meanwhile.
    OsSafeCopy copy = {dst, src, bytes};
    if (OsGuardIsReadable(src, bytes) && OsGuardedCall(OsSafeCopyProc, &copy, OsExceptionFilterExecute, nullptr, nullptr))
        return true;
    memset(dst, 0, bytes);
    return false;
}
