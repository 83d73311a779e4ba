// Thread sections of crash reports and the watchdog's thread dump.
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <dbghelp.h>
#include <string.h>

// Copies what a report shows of a thread into a fixed-size record, and later turns the record into
// text. ErrThreadCapture fills the record: registers, the memory around them, the code and the
// stack. ErrReportThread prints it in the order registers, Code, Trace, Stack. The frames come
// from the system's unwinder during the capture on x86_64; on i686 they come from the symbol
// engine during the printing, so there ErrSymbolsStart must run before the first report and
// ErrSymbolsStop after the last. ErrReportThreads puts the steps together for a whole list:
// suspend, capture, resume, and only then print and log.
ErrThreadState* ErrThreadStatesCreate(unsigned count) {
    // VirtualAlloc refuses a size of zero, so a count of 0 still asks for one record and null
    // keeps its single meaning of no memory.
    if (!count)
        count = 1;
    return (ErrThreadState*)VirtualAlloc(nullptr, (SIZE_T)count * sizeof(ErrThreadState), MEM_COMMIT | MEM_RESERVE,
                                         PAGE_READWRITE);
}

void ErrThreadStatesRelease(ErrThreadState* states) {
    // Null is accepted because ErrReportThreads passes on whatever the allocation gave.
    // MEM_RELEASE demands a size of 0 and frees the whole block, so `states` must be the pointer
    // ErrThreadStatesCreate returned.
    if (states)
        VirtualFree(states, 0, MEM_RELEASE);
}

// Six 16-byte lines from `address`, each kept only when readable.
static void ErrCopyBlock(ErrMemoryBlock* block, uintptr_t address) {
    block->address = address;
    // Bits are set one by one as lines succeed: if the first two lines cannot be read and the
    // other four can, the mask ends as 0x3c. The bytes of a line whose bit is clear mean nothing,
    // so printing has to test the bit first.
    block->readable = 0;
    for (unsigned line = 0; line < 6; ++line) {
        if (OsSafeRead(block->bytes + 16 * line, (const void*)(address + 16 * line), 16))
            block->readable |= (uint8_t)(1 << line);
    }
}

#if defined(__x86_64__)
#define ERR_TRACE_FRAME_NAME "Sp"
// Names and values are matched by index alone, so this order must stay the same as in
// ErrRegister's array.
static const char* const s_registerNames[ERR_DUMP_REGISTERS] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "r8",
                                                                "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
static uintptr_t ErrRegister(const CONTEXT* c, unsigned i) {
    const DWORD64 values[ERR_DUMP_REGISTERS] = {c->Rax, c->Rbx, c->Rcx, c->Rdx, c->Rsi, c->Rdi, c->R8,
                                                c->R9,  c->R10, c->R11, c->R12, c->R13, c->R14, c->R15};
    return (uintptr_t)values[i];
}
static uintptr_t ErrInstructionPointer(const CONTEXT* c) { return (uintptr_t)c->Rip; }
static uintptr_t ErrStackPointer(const CONTEXT* c) { return (uintptr_t)c->Rsp; }

// The system's unwinder, while the thread stands: unwind tables say how each
// frame's caller is found; a function without one is a leaf whose return
// address is at the stack pointer.
static void ErrWalkProc(void* param) {
    // The frame counter lives in the state, not in a local, so that a fault in mid-walk loses none
    // of the frames already stored. The context is a copy, since each unwind step overwrites it
    // and the report still needs the original registers.
    ErrThreadState* state = (ErrThreadState*)param;
    CONTEXT context = state->context;
    while (state->frames < ERR_TRACE_FRAMES) {
        DWORD64 pc = context.Rip, sp = context.Rsp;
        // A zero pc marks the end of the chain; a stack pointer that is not a multiple of 8 cannot
        // belong to an intact x86_64 frame.
        if (!pc || (sp & 7))
            break;
        DWORD64 base = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(pc, &base, nullptr);
        if (function) {
            void*   handlerData = nullptr;
            DWORD64 establisher = 0;
            // Rewrites `context` into the caller's registers, so Rip becomes the return address
            // and Rsp the caller's stack pointer. With UNW_FLAG_NHANDLER no exception handler is
            // looked up for the frame.
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, pc, function, &context, &handlerData, &establisher, nullptr);
        } else {
            DWORD64 ret;
            if (!OsSafeRead(&ret, (const void*)(uintptr_t)sp, sizeof(ret)))
                break;
            context.Rip = ret;
            // Does what the function's own return would do: with sp at 0x1000 the return address
            // is taken from there and the caller goes on at 0x1008.
            context.Rsp = sp + 8;
        }
        // Stored only after the unwind step, because the return address is the Rip that step
        // produced; pc and sp were saved before it.
        ErrTraceFrame& frame = state->trace[state->frames++];
        frame.pc = pc;
        frame.frame = sp;
        frame.ret = context.Rip;
        // The stack grows down, so a caller's stack pointer must be higher than its callee's.
        // Without this test a looping chain would fill all the frames with repeats.
        if (context.Rsp <= sp)
            break;  // no progress: a damaged stack
    }
}
#else
#define ERR_TRACE_FRAME_NAME "Fr"
static const char* const s_registerNames[ERR_DUMP_REGISTERS] = {"eax", "ebx", "ecx", "edx", "esi", "edi"};
static uintptr_t ErrRegister(const CONTEXT* c, unsigned i) {
    const DWORD values[ERR_DUMP_REGISTERS] = {c->Eax, c->Ebx, c->Ecx, c->Edx, c->Esi, c->Edi};
    return values[i];
}
static uintptr_t ErrInstructionPointer(const CONTEXT* c) { return c->Eip; }
static uintptr_t ErrStackPointer(const CONTEXT* c) { return c->Esp; }
#endif

// Runs on memory the caller already owns. `context` must be fully filled in beforehand, and a
// thread other than the current one must stay suspended until this returns, or the registers and
// the stack would not match.
void ErrThreadCapture(ErrThreadState* state, const CONTEXT* context, uintptr_t handle, const wchar_t* name, bool live) {
    state->context = *context;
    state->handle = handle;
    StrCopy(state->name, name ? name : L"", 16);
    state->live = live;
    // Each block begins 32 bytes below the register's value rounded down to 4, and holds 64 bytes
    // from that value on. For 0x1007 that is 0x1004 - 32 = 0xfe4, up to but not including 0x1044.
    for (unsigned i = 0; i < ERR_DUMP_REGISTERS; ++i)
        ErrCopyBlock(&state->registers[i], (ErrRegister(context, i) & ~(uintptr_t)3) - 32);
    // Not rounded, unlike the registers, so the third line starts exactly at the instruction
    // pointer.
    ErrCopyBlock(&state->code, ErrInstructionPointer(context) - 32);

    // The stack from its pointer up, to the first line that cannot be read.
    state->stackAddress = ErrStackPointer(context);
    // Grows by 16 only after a successful read, so it is always a multiple of 16 and counts valid
    // bytes only. A pointer 0x40 bytes below the end of readable memory gives 0x40.
    state->stackBytes = 0;
    while (state->stackBytes < ERR_STACK_COPY_BYTES &&
           OsSafeRead(state->stack + state->stackBytes, (const void*)(state->stackAddress + state->stackBytes), 16))
        state->stackBytes += 16;

    // Both walkers append at this index, and on i686 it stays 0 when the walk cannot run, which
    // leaves the Trace section empty.
    state->frames = 0;
    state->traceArgs = false;
#if defined(__x86_64__)
    // A damaged stack can fault inside the unwinder: the frames found so far stay.
    OsGuardedCall(ErrWalkProc, state, OsExceptionFilterExecute, nullptr, nullptr);
#endif
}

#if defined(__i386__)
// StackWalk64 of the symbol engine, looked up at run time; what is missing
// makes the walk refuse its first frame.
typedef BOOL(WINAPI* ErrSymInitializeProc)(HANDLE, const char*, BOOL);
typedef BOOL(WINAPI* ErrSymCleanupProc)(HANDLE);
typedef BOOL(WINAPI* ErrStackWalk64Proc)(DWORD, HANDLE, HANDLE, STACKFRAME64*, void*, PREAD_PROCESS_MEMORY_ROUTINE64,
                                         PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                         PTRANSLATE_ADDRESS_ROUTINE64);

static HMODULE                          s_imageHlp;
// True only after SymInitialize has succeeded; it guards every use of the pointers below and
// decides whether SymCleanup is due.
static bool                             s_symbolsReady;
static ErrStackWalk64Proc               s_stackWalk;
static PFUNCTION_TABLE_ACCESS_ROUTINE64 s_functionTableAccess;
static PGET_MODULE_BASE_ROUTINE64       s_getModuleBase;

static void* WINAPI ErrNoFunctionTable(HANDLE, DWORD64) { return nullptr; }
static DWORD64 WINAPI ErrNoModuleBase(HANDLE, DWORD64) { return 0; }

void ErrSymbolsStart() {
    s_imageHlp = LoadLibraryW(L"ImageHlp.dll");
    if (!s_imageHlp)
        return;
    auto initialize = (ErrSymInitializeProc)(void*)GetProcAddress(s_imageHlp, "SymInitialize");
    s_stackWalk = (ErrStackWalk64Proc)(void*)GetProcAddress(s_imageHlp, "StackWalk64");
    s_functionTableAccess = (PFUNCTION_TABLE_ACCESS_ROUTINE64)(void*)GetProcAddress(s_imageHlp, "SymFunctionTableAccess64");
    s_getModuleBase = (PGET_MODULE_BASE_ROUTINE64)(void*)GetProcAddress(s_imageHlp, "SymGetModuleBase64");
    if (!s_functionTableAccess)
        s_functionTableAccess = ErrNoFunctionTable;
    if (!s_getModuleBase)
        s_getModuleBase = ErrNoModuleBase;
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    // A result equal to the buffer size means the path was cut off. The folder is then left empty
    // and null is passed below, which selects the engine's default search path.
    if (n == 0 || n >= MAX_PATH)
        folder[0] = 0;
    if (char* slash = strrchr(folder, '\\'))
        *slash = 0;
    // The program's own folder is the symbol search path. TRUE makes the engine enumerate the
    // modules already loaded, which its table and module-base look-ups depend on.
    s_symbolsReady = initialize && s_stackWalk && initialize(GetCurrentProcess(), folder[0] ? folder : nullptr, TRUE);
}

void ErrSymbolsStop() {
    // Clean-up has to come before FreeLibrary, as its code is in that library. The looked-up
    // pointers keep their old values afterwards, so the flag must be false by then.
    if (s_symbolsReady) {
        auto cleanup = (ErrSymCleanupProc)(void*)GetProcAddress(s_imageHlp, "SymCleanup");
        if (cleanup)
            cleanup(GetCurrentProcess());
    }
    s_symbolsReady = false;
    if (s_imageHlp)
        FreeLibrary(s_imageHlp);
    s_imageHlp = nullptr;
}

// The walk reads the copied stack; the current thread's also what lies beyond.
static ErrThreadState* s_walkState;

static BOOL WINAPI ErrWalkRead(HANDLE, DWORD64 address, void* buffer, DWORD bytes, DWORD* read) {
    // The engine's read callback has no parameter for user data, so the state arrives through
    // s_walkState, which is valid only while ErrWalkTrace holds s_walking.
    ErrThreadState* state = s_walkState;
    uint64_t offset = address - state->stackAddress;
    bool ok;
    // The whole read must fit in the copy. With 0x2000 bytes copied from 0x1000, four bytes at
    // 0x2ffc end exactly at the limit and are served; at 0x2ffe they are not. The first test is
    // needed because an address below the copy makes the unsigned offset wrap.
    if (address >= state->stackAddress && offset + bytes <= state->stackBytes) {
        memcpy(buffer, state->stack + offset, bytes);
        ok = true;
    } else {
        // A thread that was suspended for its capture is running again by now, so its real stack
        // may no longer agree with the copy and is not read. The UINTPTR_MAX test keeps a 64-bit
        // address from being cut down to a wrong 32-bit one.
        ok = state->live && address <= UINTPTR_MAX && OsSafeRead(buffer, (const void*)(uintptr_t)address, bytes);
    }
    if (read)
        *read = ok ? bytes : 0;
    return ok;
}

// The frames of the walk, argument words and all, into the state: formatting
// comes after, the same on both targets.
static void ErrWalkTrace(ErrThreadState* state) {
    // The symbol engine is not reentrant: reports on two threads walk one at a time.
    static volatile LONG s_walking;
    // Takes s_walking by changing it from 0 to 1, trying again every 10 ms. After about two
    // seconds it gives up with no frames, so a walk that never finishes cannot hang another
    // report.
    for (unsigned waited = 0; InterlockedCompareExchange(&s_walking, 1, 0); waited += 10) {
        if (waited >= 2000)
            return;
        Sleep(10);
    }
    if (s_symbolsReady) {
        s_walkState = state;
        // StackWalk64 modifies the context it is given, so it works on a copy. The first frame is
        // seeded from Eip, Ebp and Esp; later calls advance `frame` by themselves.
        CONTEXT context = state->context;
        STACKFRAME64 frame = {};
        frame.AddrPC.Offset = context.Eip;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = context.Ebp;
        frame.AddrFrame.Mode = AddrModeFlat;
        frame.AddrStack.Offset = context.Esp;
        frame.AddrStack.Mode = AddrModeFlat;
        HANDLE thread = state->live ? GetCurrentThread() : (HANDLE)state->handle;
        state->frames = 0;
        state->traceArgs = true;
        while (state->frames < ERR_TRACE_FRAMES) {
            if (!s_stackWalk(IMAGE_FILE_MACHINE_I386, GetCurrentProcess(), thread, &frame, &context, ErrWalkRead,
                             s_functionTableAccess, s_getModuleBase, nullptr))
                break;
            ErrTraceFrame& f = state->trace[state->frames++];
            f.pc = frame.AddrPC.Offset;
            f.frame = frame.AddrFrame.Offset;
            f.ret = frame.AddrReturn.Offset;
            for (unsigned i = 0; i < 4; ++i)
                f.args[i] = (uint32_t)frame.Params[i];
        }
    }
    // Reached also when the engine is not ready; each path that took the flag must give it back.
    InterlockedExchange(&s_walking, 0);
}
#else
void ErrSymbolsStart() {}
void ErrSymbolsStop() {}

// The frames were walked at capture time.
static void ErrWalkTrace(ErrThreadState*) {}
#endif

// Argument words are stack memory, left out with it while a secret is live.
static void ErrReportTrace(ErrReport* report, ErrThreadState* state, bool secret) {
    ErrWalkTrace(state);
    // Two hex digits per byte of a pointer: 16 on x86_64 and 8 on i686, where a pc of 0x401000
    // prints as 00401000. The fields are 64 bits wide on both, hence the I64 format.
    const int  width = (int)sizeof(uintptr_t) * 2;
    const bool args = state->traceArgs && !secret;
    for (unsigned i = 0; i < state->frames && i < ERR_TRACE_FRAMES; ++i) {
        const ErrTraceFrame& f = state->trace[i];
        ErrReportPrintf(report, "Pc:%0*I64x %s:%0*I64x Rt:%0*I64x ", width, f.pc, ERR_TRACE_FRAME_NAME, width, f.frame,
                        width, f.ret);
        if (args)
            ErrReportPrintf(report, "Arg:%08x %08x %08x %08x ", f.args[0], f.args[1], f.args[2], f.args[3]);
        ErrReportPrintf(report, "\r\n");
    }
}

static uint32_t ErrWord(const uint8_t* bytes) {
    uint32_t word;
    // The copy avoids an unaligned read through a cast pointer. The words are little-endian, so
    // the bytes 78 56 34 12 print as 12345678.
    memcpy(&word, bytes, 4);
    return word;
}

static void ErrReportRegisters(ErrReport* report, const ErrThreadState* state) {
    const CONTEXT& c = state->context;
    // In the Microsoft formats %S in a narrow string takes a wide one. The name runs straight into
    // the word after it: "Io" with handle 0x1a4 gives "*--> IoThread 0x1a4 <--*".
    ErrReportPrintf(report, "*--> %SThread %#x <--*\r\n", state->name, (unsigned)state->handle);
#if defined(__x86_64__)
    ErrReportPrintf(report,
                    "rax=%016I64x rbx=%016I64x rcx=%016I64x rdx=%016I64x\r\n"
                    "rsi=%016I64x rdi=%016I64x rbp=%016I64x rsp=%016I64x\r\n"
                    "r8=%016I64x r9=%016I64x r10=%016I64x r11=%016I64x\r\n"
                    "r12=%016I64x r13=%016I64x r14=%016I64x r15=%016I64x\r\n"
                    "rip=%016I64x efl=%08lx\r\n"
                    "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x\r\n\r\n",
                    c.Rax, c.Rbx, c.Rcx, c.Rdx, c.Rsi, c.Rdi, c.Rbp, c.Rsp, c.R8, c.R9, c.R10, c.R11, c.R12, c.R13,
                    c.R14, c.R15, c.Rip, c.EFlags, c.SegCs, c.SegSs, c.SegDs, c.SegEs, c.SegFs, c.SegGs);
#else
    ErrReportPrintf(report,
                    "eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx esi=%08lx edi=%08lx\r\n"
                    "eip=%08lx esp=%08lx ebp=%08lx\r\n"
                    "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                    c.Eax, c.Ebx, c.Ecx, c.Edx, c.Esi, c.Edi, c.Eip, c.Esp, c.Ebp, c.SegCs, c.SegSs, c.SegDs, c.SegEs,
                    c.SegFs, c.SegGs, c.EFlags);
#endif
}

void ErrReportThread(ErrReport* report, ErrThreadState* state, bool registerDumps) {
    ErrReportRegisters(report, state);
    // The memory a secret may be in: around the registers, on the stack.
    bool secret = ErrSecretIsLive();
    if (secret)
        ErrReportPrintf(report, "Memory and stack left out: a secret is live\r\n");
    if (registerDumps && !secret) {
        for (unsigned r = 0; r < ERR_DUMP_REGISTERS; ++r) {
            const ErrMemoryBlock& block = state->registers[r];
            for (unsigned line = 0; line < 6; ++line) {
                if (!(block.readable >> line & 1))
                    continue;
                const uint8_t* b = block.bytes + 16 * line;
                // The label is the distance from the rounded register value: -32 for the first
                // line, +0 for the third, +48 for the last. The cast to int comes before the
                // subtraction, which would wrap if it were unsigned.
                ErrReportPrintf(report, "%s%+3d %p  %08x %08x %08x %08x \r\n", s_registerNames[r],
                                (int)(16 * line) - 32, (void*)(block.address + 16 * line), ErrWord(b), ErrWord(b + 4),
                                ErrWord(b + 8), ErrWord(b + 12));
            }
        }
    }
    ErrReportPrintf(report, "\r\n");

    ErrReportSectionTitle(report, "Code");
    for (unsigned line = 0; line < 6; ++line) {
        if (!(state->code.readable >> line & 1))
            continue;
        const uint8_t* b = state->code.bytes + 16 * line;
        ErrReportPrintf(report,
                        "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                        (void*)(state->code.address + 16 * line), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                        b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        ErrReportPrintable(report, b, 16);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");

    ErrReportSectionTitle(report, "Trace");
    ErrReportTrace(report, state, secret);
    ErrReportPrintf(report, "\r\n");

    if (secret)
        return;
    ErrReportSectionTitle(report, "Stack");
    // At most 64 lines are printed; the rest of the copy serves the i686 walk, which reads it
    // through ErrWalkRead.
    for (uint32_t at = 0; at < 1024 && at < state->stackBytes; at += 16) {
        const uint8_t* b = state->stack + at;
        ErrReportPrintf(report, "%p  %08x %08x %08x %08x ", (void*)(state->stackAddress + at), ErrWord(b),
                        ErrWord(b + 4), ErrWord(b + 8), ErrWord(b + 12));
        ErrReportPrintable(report, b, 16);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// Called by the watchdog while it holds the thread-list lock.  The threads
// are suspended only while their registers and memory are copied: formatting
// and the log write come after they run again, so a thread that holds the
// heap, the loader or the C runtime's locks cannot stop the dump.
void ErrReportThreads(TList<ThreadRecord>& threads) {
    DWORD self = GetCurrentThreadId();
    unsigned count = 0;
    // Uses the same filter as the loop that opens the threads, under the same lock, so `count` is
    // never less than the number of states filled below.
    for (ThreadRecord* t = threads.Head(); t; t = threads.Next(t))
        count += t->id != self;

    ErrReport* report = ErrReportCreate();
    if (!report)
        return;
    ErrThreadState* states = ErrThreadStatesCreate(count);
    ErrReportSectionTitle(report, "Crash");
    ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
    // Loads a library and so takes the loader lock, which a suspended thread might hold; it has to
    // happen before the first SuspendThread.
    ErrSymbolsStart();
    ErrReportHeader(report);
    ErrReportSystem(report);

    if (states) {
        // The guarded read sets itself up on first use (a handler, a slot):
        // done now, while no thread that may hold the heap is stopped.
        uint8_t probe;
        OsSafeRead(&probe, &self, 1);
        // Opened by id: the handle in a record belongs to the thread's creator,
        // who may have closed it.  A listed thread is alive (it leaves the
        // list under the lock the caller holds).
        unsigned n = 0;
        // These arrays are on the stack so that nothing is allocated while threads are stopped.
        // Threads past the 256th are neither suspended nor listed.
        ThreadRecord* list[256];
        HANDLE        opened[256];
        bool          suspended[256];
        for (ThreadRecord* t = threads.Head(); t && n < 256; t = threads.Next(t)) {
            if (t->id == self)
                continue;
            list[n] = t;
            opened[n] = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, t->id);
            // SuspendThread returns the previous suspend count, so only -1 is a failure; 0 is the
            // usual success.
            suspended[n] = opened[n] && SuspendThread(opened[n]) != (DWORD)-1;
            ++n;
        }
        bool captured[256];
        // A second pass, so that all the threads are stopped before the first is copied and the
        // states show nearly the same moment, as a deadlock needs. GetThreadContext also waits
        // until the suspension has really taken effect.
        for (unsigned i = 0; i < n; ++i) {
            CONTEXT context = {};
            // Must be set before the call, which fills in only the register groups named here.
            context.ContextFlags = CONTEXT_FULL;
            captured[i] = suspended[i] && GetThreadContext(opened[i], &context);
            if (captured[i])
                ErrThreadCapture(&states[i], &context, (uintptr_t)list[i]->handle, list[i]->name, false);
        }
        for (unsigned i = 0; i < n; ++i) {
            // Tests `suspended`, not `captured`: a thread whose context could not be read still
            // has to run on. Closing the handle would not resume it, so the resume comes first.
            if (suspended[i])
                ResumeThread(opened[i]);
            if (opened[i])
                CloseHandle(opened[i]);
        }
        for (unsigned i = 0; i < n; ++i) {
            // A thread that could not be opened, stopped or read still gets its title line, so the
            // dump shows that it exists.
            if (captured[i])
                ErrReportThread(report, &states[i], true);
            else
                ErrReportPrintf(report, "*--> %SThread %#x <--*\r\n\r\n", list[i]->name, (unsigned)(uintptr_t)list[i]->handle);
        }
    }
    // Also reached when there was no memory for the states; the log then gets the header and the
    // System section without threads.
    ErrReportAppendToLog(report);
    ErrThreadStatesRelease(states);
    ErrReportRelease(report);
    // Last, because on i686 each ErrReportThread above walks its stack with the engine.
    ErrSymbolsStop();
}
