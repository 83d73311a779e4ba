#include "base/os/win32/osguard.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

#if defined(__i386__)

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

#elif defined(__x86_64__)

// x86_64 has no frame chain to link into: exceptions are dispatched through
// unwind tables.  A vectored handler sees every exception first; it offers it
// to the thread's guarded calls, innermost first, and resumes a taken call by
// pointing the context at the end of OsGuardRun with its saved stack.
// Handlers of frame-based code inside the procedure see an exception only
// after the guards passed it on.
struct OsGuardFrame {
    OsGuardFrame* next;         // 0: the next outer guarded call of this thread
    uint64_t      savedRsp;     // 8
    OsGuardFilter filter;       // 16
    void*         filterParam;  // 24
    DWORD         code;         // 32
};
static_assert(offsetof(OsGuardFrame, savedRsp) == 8, "the assembly below knows the layout");

extern "C" int OsGuardRun(OsGuardFrame* frame, OsGuardProc proc, void* param);
extern "C" void OsGuardRunDone();

// OsGuardRun saves the callee-saved registers (xmm6-15 included) on its own
// stack, records the stack pointer in the frame and calls proc(param); it
// returns 0.  A taken exception resumes at OsGuardRunDone with that stack and
// rax = 1, so the same epilogue restores the registers and returns 1.
__asm__(
    ".text\n"
    ".globl OsGuardRun\n"
    ".def OsGuardRun; .scl 2; .type 32; .endef\n"
    ".seh_proc OsGuardRun\n"
    "OsGuardRun:\n"
    "    pushq %rbp\n"
    "    .seh_pushreg %rbp\n"
    "    pushq %rbx\n"
    "    .seh_pushreg %rbx\n"
    "    pushq %rsi\n"
    "    .seh_pushreg %rsi\n"
    "    pushq %rdi\n"
    "    .seh_pushreg %rdi\n"
    "    pushq %r12\n"
    "    .seh_pushreg %r12\n"
    "    pushq %r13\n"
    "    .seh_pushreg %r13\n"
    "    pushq %r14\n"
    "    .seh_pushreg %r14\n"
    "    pushq %r15\n"
    "    .seh_pushreg %r15\n"
    "    subq $200, %rsp\n"
    "    .seh_stackalloc 200\n"
    "    movdqu %xmm6, 32(%rsp)\n"
    "    .seh_savexmm %xmm6, 32\n"
    "    movdqu %xmm7, 48(%rsp)\n"
    "    .seh_savexmm %xmm7, 48\n"
    "    movdqu %xmm8, 64(%rsp)\n"
    "    .seh_savexmm %xmm8, 64\n"
    "    movdqu %xmm9, 80(%rsp)\n"
    "    .seh_savexmm %xmm9, 80\n"
    "    movdqu %xmm10, 96(%rsp)\n"
    "    .seh_savexmm %xmm10, 96\n"
    "    movdqu %xmm11, 112(%rsp)\n"
    "    .seh_savexmm %xmm11, 112\n"
    "    movdqu %xmm12, 128(%rsp)\n"
    "    .seh_savexmm %xmm12, 128\n"
    "    movdqu %xmm13, 144(%rsp)\n"
    "    .seh_savexmm %xmm13, 144\n"
    "    movdqu %xmm14, 160(%rsp)\n"
    "    .seh_savexmm %xmm14, 160\n"
    "    movdqu %xmm15, 176(%rsp)\n"
    "    .seh_savexmm %xmm15, 176\n"
    "    .seh_endprologue\n"
    "    movq %rsp, 8(%rcx)\n"
    "    movq %r8, %rcx\n"
    "    callq *%rdx\n"
    "    xorl %eax, %eax\n"
    ".globl OsGuardRunDone\n"
    "OsGuardRunDone:\n"
    "    movdqu 32(%rsp), %xmm6\n"
    "    movdqu 48(%rsp), %xmm7\n"
    "    movdqu 64(%rsp), %xmm8\n"
    "    movdqu 80(%rsp), %xmm9\n"
    "    movdqu 96(%rsp), %xmm10\n"
    "    movdqu 112(%rsp), %xmm11\n"
    "    movdqu 128(%rsp), %xmm12\n"
    "    movdqu 144(%rsp), %xmm13\n"
    "    movdqu 160(%rsp), %xmm14\n"
    "    movdqu 176(%rsp), %xmm15\n"
    "    addq $200, %rsp\n"
    "    popq %r15\n"
    "    popq %r14\n"
    "    popq %r13\n"
    "    popq %r12\n"
    "    popq %rdi\n"
    "    popq %rsi\n"
    "    popq %rbx\n"
    "    popq %rbp\n"
    "    retq\n"
    ".seh_endproc\n");

// The thread's innermost guarded call.  A TLS slot rather than thread_local:
// the handler must not allocate, and emulated TLS allocates on first use.
static DWORD     s_guardSlot = TLS_OUT_OF_INDEXES;
static INIT_ONCE s_guardOnce = INIT_ONCE_STATIC_INIT;

static LONG CALLBACK OsGuardVectoredHandler(EXCEPTION_POINTERS* pointers) {
    // Unwinds of frame-based code pass through here too; they are not ours.
    if (pointers->ExceptionRecord->ExceptionFlags & (0x2 | 0x4))
        return EXCEPTION_CONTINUE_SEARCH;
    for (OsGuardFrame* frame = (OsGuardFrame*)TlsGetValue(s_guardSlot); frame; frame = frame->next) {
        LONG answer = frame->filter ? frame->filter(pointers, frame->filterParam) : EXCEPTION_EXECUTE_HANDLER;
        if (answer == EXCEPTION_CONTINUE_EXECUTION)
            return EXCEPTION_CONTINUE_EXECUTION;
        if (answer != EXCEPTION_EXECUTE_HANDLER)
            continue;
        frame->code = pointers->ExceptionRecord->ExceptionCode;
        // Inner calls are abandoned with their procedures' frames.
        TlsSetValue(s_guardSlot, frame);
        CONTEXT* context = pointers->ContextRecord;
        context->Rsp = frame->savedRsp;
        context->Rip = (DWORD64)(uintptr_t)OsGuardRunDone;
        context->Rax = 1;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

static BOOL CALLBACK OsGuardInitOnce(INIT_ONCE* once, void* param, void** context) {
    (void)once;
    (void)param;
    (void)context;
    s_guardSlot = TlsAlloc();
    if (s_guardSlot == TLS_OUT_OF_INDEXES)
        return FALSE;
    // First in line, so a guard sees its exceptions before any other handler.
    return AddVectoredExceptionHandler(1, OsGuardVectoredHandler) != nullptr;
}

bool OsGuardedCall(OsGuardProc proc, void* param, OsGuardFilter filter, void* filterParam, DWORD* code) {
    ASSERT(proc);
    if (!InitOnceExecuteOnce(&s_guardOnce, OsGuardInitOnce, nullptr, nullptr))
        ErrFatal("OsGuardedCall: no vectored handler");
    OsGuardFrame frame = {};
    frame.filter = filter;
    frame.filterParam = filterParam;
    frame.next = (OsGuardFrame*)TlsGetValue(s_guardSlot);
    TlsSetValue(s_guardSlot, &frame);
    bool taken = OsGuardRun(&frame, proc, param) != 0;
    TlsSetValue(s_guardSlot, frame.next);
    if (!taken)
        return true;
    if (code)
        *code = frame.code;
    return false;
}

#else
#error "guarded calls are written for i686 and x86_64"
#endif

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
