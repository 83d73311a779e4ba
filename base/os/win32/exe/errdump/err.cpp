#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errhook.h"
#include "base/os/win32/osexcept.h"
#include "base/os/win32/exe/errdump/errmail.h"
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <dbghelp.h>
#include <string.h>

static const char s_errFile[] = "base/os/win32/exe/errdump/err.cpp";
static const char s_exceptionFile[] = "p:\\code\\base\\os\\win32\\exe\\errdump\\ederror";

static const char* s_reportTexts[10] = {
    "&Send report to Zyphora",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Zyphora. Please press the "
    "send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for "
    "any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Zyphora. Your help is appreciated!",
    "An error prevented your email from being sent to Zyphora!",
    "Cancel send:%u",
    "Sho&w details >>",
};

static char     s_emailAddress[128];
static unsigned s_options;

// Context that subsystems add to every later report.
static char*    s_extraText;
static uint32_t s_extraUsed;

// The thread that writes the report; 0 while none does.
static volatile LONG s_reportingThread;

// Loaded at start-up: a crash may happen while another thread holds the loader lock.
static HMODULE s_dbgHelp;

static ErrCrashHook s_crashHook;
static ErrAssertHook s_assertHook;

static volatile LONG s_secrets;

void ErrSecretEnter() { InterlockedIncrement(&s_secrets); }

void ErrSecretLeave() {
    LONG left = InterlockedDecrement(&s_secrets);
    if (NEVER(left < 0))
        InterlockedIncrement(&s_secrets);
}

bool ErrSecretIsLive() { return InterlockedCompareExchange(&s_secrets, 0, 0) > 0; }

void ErrSetReportOptions(unsigned options) { s_options = options; }

void ErrSetCrashHook(ErrCrashHook hook) { s_crashHook = hook; }

void ErrSetAssertHook(ErrAssertHook hook) { s_assertHook = hook; }

static bool s_checksFatal;

// The sites' flags hold the round they last logged in.
static volatile long s_checkRound = 1;

void ErrSetChecksFatal(bool fatal) {
    if (!fatal && s_checksFatal)
        InterlockedIncrement(&s_checkRound);
    s_checksFatal = fatal;
}

void ErrCheckFail(const char* expression, const char* file, int line, long* logged) {
    if (s_checksFatal)
        ErrAssertFail(expression, file, line);
    const long round = s_checkRound;
    if (InterlockedExchange(logged, round) != round)
        LogMsg(LOG_FAILURE, "Check failed: %s (%s line %d)", expression, file, line);
}

void ErrSetReportText(unsigned index, const char* text) {
    if (index < 10)
        s_reportTexts[index] = text;
}

const char* ErrGetReportText(unsigned index) {
    return index < 10 ? s_reportTexts[index] : "";
}

void ErrSetEmailAddress(const wchar_t* address) {
    int n = WideCharToMultiByte(CP_ACP, 0, address, -1, s_emailAddress, sizeof(s_emailAddress), nullptr, nullptr);
    if (n <= 0)
        s_emailAddress[0] = 0;
    s_emailAddress[sizeof(s_emailAddress) - 1] = 0;
}

const char* ErrGetEmailAddress() { return s_emailAddress; }

static void ErrExtraAppend(const char* text) {
    uint32_t len = text ? StrLen(text) : 0;
    s_extraText = (char*)MEM_REALLOC(s_extraText, s_extraUsed + len + 1, 0);
    memcpy(s_extraText + s_extraUsed, text ? text : "", len + 1);
    s_extraUsed += len;
}

// "*--> title <--*\r\n" and "text\r\n", whole however long the text is.
void ErrReportSection(const char* title, const char* text) {
    for (const char* part : {"*--> ", title, " <--*\r\n", text, "\r\n"})
        ErrExtraAppend(part);
}

void ErrReportExtraText(ErrReport* report) {
    if (!s_extraText)
        return;
    uint32_t space = ERR_REPORT_TEXT_BYTES - report->used;
    uint32_t count = s_extraUsed < space ? s_extraUsed : space;
    memcpy(report->text + report->used, s_extraText, count);
    report->used += count;
    if (report->used < ERR_REPORT_TEXT_BYTES)
        report->text[report->used] = 0;  // a full buffer ends in its own terminator
}

void ErrReportInit() {
    ErrCollectAddresses();
    if (!s_dbgHelp)
        s_dbgHelp = LoadLibraryW(L"DbgHelp.dll");
}

// Echo of the report's first lines for a console or a parent process.
static void ErrWriteStderr(const char* text, uint32_t bytes) {
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(out, text, bytes, &written, nullptr);
    }
}

// What the report being written is about, for a failure inside it: the
// assertion's expression or the exception's code.
static const char* s_reportKind;
static const char* s_reportExpression;
static char        s_reportCode[16];

// Only one report at a time: a second failing thread waits for the first to
// end the process; a failure inside the report itself ends it at once, and
// says what was being reported, since the report may not have reached the
// error output yet.
static void ErrEnterReport(const char* kind, const char* expression, DWORD code) {
    LONG self = (LONG)GetCurrentThreadId();
    LONG owner = InterlockedCompareExchange(&s_reportingThread, self, 0);
    if (owner == 0) {
        s_reportKind = kind;
        StrPrintf(s_reportCode, sizeof(s_reportCode), "%08lx", code);
        s_reportExpression = expression ? expression : s_reportCode;
        if (ErrCrashHook hook = s_crashHook) {
            s_crashHook = nullptr;
            hook();
        }
        return;
    }
    if (owner == self) {
        char second[16], text[512];
        StrPrintf(second, sizeof(second), "%08lx", code);
        StrPrintf(text, sizeof(text),
                  "\r\nCrash: a second failure (%s: %s) while the report of %s: %s was written; the program ends\r\n",
                  kind, expression ? expression : second, s_reportKind, s_reportExpression);
        ErrWriteStderr(text, StrLen(text));
        ExitProcess(1);
    }
    for (;;)
        Sleep(INFINITE);
}

typedef BOOL(WINAPI* ErrMiniDumpWriteDumpProc)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                               PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// With a secret live: the threads' registers, no stack, no memory beyond.
static BOOL CALLBACK ErrDumpWithoutMemory(void*, PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
    if (!input || !output)
        return TRUE;
    switch (input->CallbackType) {
    case ThreadCallback:
    case ThreadExCallback:
        output->ThreadWriteFlags &= ~(ThreadWriteStack | ThreadWriteInstructionWindow | ThreadWriteBackingStore);
        return TRUE;
    case ModuleCallback:
        output->ModuleWriteFlags &= ~ModuleWriteDataSeg;
        return TRUE;
    case MemoryCallback:
        return FALSE;
    default:
        return TRUE;
    }
}

static void ErrWriteMinidump(EXCEPTION_POINTERS* pointers) {
    HMODULE dbgHelp = s_dbgHelp ? s_dbgHelp : LoadLibraryW(L"DbgHelp.dll");
    auto write = dbgHelp ? (ErrMiniDumpWriteDumpProc)(void*)GetProcAddress(dbgHelp, "MiniDumpWriteDump") : nullptr;
    if (write) {
        wchar_t path[260];
        ErrReportDataPath(path, L"Crash.dmp");
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), pointers, FALSE};
            MINIDUMP_CALLBACK_INFORMATION  filter = {ErrDumpWithoutMemory, nullptr};
            bool secret = ErrSecretIsLive();
            write(GetCurrentProcess(), GetCurrentProcessId(), file,
                  secret ? MiniDumpNormal : MiniDumpWithIndirectlyReferencedMemory, pointers ? &info : nullptr,
                  nullptr, secret ? &filter : nullptr);
            CloseHandle(file);
        }
    }
    if (dbgHelp && dbgHelp != s_dbgHelp)
        FreeLibrary(dbgHelp);
}

// Log file, dump, dialog.  The dump comes before the dialog, so a report
// that the player leaves open (or that hangs) has its dump on disk.  True
// when a mail sender still reads the report.
static bool ErrReportSave(ErrReport* report, const char* kind, EXCEPTION_POINTERS* pointers, const char* file,
                          int line) {
    ErrReportAppendToLog(report);
    HWND active = GetActiveWindow();
    if (active && (GetWindowLongW(active, GWL_STYLE) & WS_POPUP) &&
        (GetWindowLongW(active, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        SetWindowPos(active, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(active, SW_HIDE);
    }
    if (!(s_options & ERR_REPORT_NO_DUMP))
        ErrWriteMinidump(pointers);
    if (s_options & ERR_REPORT_NO_DIALOG)
        return false;
    return ErrReportDialog(report, kind, file, line);
}

// The crash header, System, the thread and what follows it.
static void ErrReportBody(ErrReport* report, ErrThreadState* thread, bool registerDumps) {
    ErrSymbolsStart();
    ErrReportHeader(report);
    ErrReportSystem(report);
    if (thread)
        ErrReportThread(report, thread, registerDumps);
    ErrReportErrorLogs(report);
    ErrReportExtraText(report);
}

void ErrAssertFail(const char* expression, const char* file, int line) {
    if (!file)
        file = s_errFile;
    if (ErrAssertHook hook = s_assertHook)
        hook(expression, file, line);
    ErrEnterReport("Assertion", expression, 0);

    // What failed reaches the error output before anything that could fail
    // in turn (the capture reads the stack).
    ErrReport* report = ErrReportCreate();
    if (report) {
        ErrReportSectionTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, file, line);
        ErrWriteStderr(report->text, report->used);
    } else {
        ErrWriteStderr("Assertion: ", 11);
        ErrWriteStderr(expression, StrLen(expression));
        ErrWriteStderr("\r\n", 2);
    }

    // The trace starts in this function, at the failing call's return.
    ErrThreadState* thread = ErrThreadStatesCreate(1);
    if (thread) {
        CONTEXT context;
        memset(&context, 0, sizeof(context));
        RtlCaptureContext(&context);
#if defined(__i386__)
        context.Ebp = (DWORD)(uintptr_t)__builtin_frame_address(0);
#endif
        ErrThreadCapture(thread, &context, (uintptr_t)GetCurrentThread(), L"", true);
    }

    bool senderRunning = false;
    if (report) {
        ErrReportBody(report, thread, true);
        senderRunning = ErrReportSave(report, "Assertion", nullptr, file, line);
        ErrSymbolsStop();
    }
    if (!senderRunning) {
        ErrReportRelease(report);
        ErrThreadStatesRelease(thread);
    }
    // Never the ordinary exit: it waits for worker threads, and the game runs on one.
    ExitProcess(1);
}

void ErrFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFail(text, nullptr, 0);
}

static void ErrReportException(void* param) {
    EXCEPTION_POINTERS* pointers = (EXCEPTION_POINTERS*)param;
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    bool overflow = record->ExceptionCode == (DWORD)STATUS_STACK_OVERFLOW;
    // What failed reaches the error output before the capture reads the stack.
    ErrReport* report = ErrReportCreate();
    if (report) {
        ErrReportSectionTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %08lx %s\r\n", "Exception", record->ExceptionCode, "");
        if (record->ExceptionCode == (DWORD)EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
            ErrReportPrintf(report, "Memory at address %08I64x could not be %s\r\n",
                            (unsigned long long)record->ExceptionInformation[1],
                            record->ExceptionInformation[0] ? "written" : "read");
        ErrWriteStderr(report->text, report->used);
    }
    ErrThreadState* thread = ErrThreadStatesCreate(1);
    if (thread)
        ErrThreadCapture(thread, pointers->ContextRecord, (uintptr_t)GetCurrentThread(), L"", true);
    bool senderRunning = false;
    if (report) {
        ErrReportBody(report, thread, !overflow);
        senderRunning = ErrReportSave(report, "Exception", pointers, s_exceptionFile, 1085);
        ErrSymbolsStop();
    }
    if (!senderRunning) {
        ErrReportRelease(report);
        ErrThreadStatesRelease(thread);
    }
}

// Runs proc(param) on the stack whose top is `top`, and comes back.
extern "C" void ErrCallOnStack(void (*proc)(void*), void* param, void* top);
#if defined(__x86_64__)
// The frame pointer links the new stack to the old one, so the system's
// unwinder still finds the callers.
__asm__(
    ".text\n"
    ".globl ErrCallOnStack\n"
    ".def ErrCallOnStack; .scl 2; .type 32; .endef\n"
    ".seh_proc ErrCallOnStack\n"
    "ErrCallOnStack:\n"
    "    pushq %rbp\n"
    "    .seh_pushreg %rbp\n"
    "    movq %rsp, %rbp\n"
    "    .seh_setframe %rbp, 0\n"
    "    .seh_endprologue\n"
    "    movq %r8, %rsp\n"
    "    subq $32, %rsp\n"
    "    movq %rcx, %rax\n"
    "    movq %rdx, %rcx\n"
    "    callq *%rax\n"
    "    movq %rbp, %rsp\n"
    "    popq %rbp\n"
    "    retq\n"
    ".seh_endproc\n");
#else
__asm__(
    ".text\n"
    ".globl _ErrCallOnStack\n"
    ".def _ErrCallOnStack; .scl 2; .type 32; .endef\n"
    "_ErrCallOnStack:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    movl 8(%ebp), %ecx\n"
    "    movl 12(%ebp), %edx\n"
    "    movl 16(%ebp), %esp\n"
    "    subl $12, %esp\n"
    "    pushl %edx\n"
    "    call *%ecx\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");
#endif

constexpr SIZE_T ERR_OVERFLOW_STACK_BYTES = 0x80000;
// What a stack overflow leaves for the system to reach the filter.
constexpr ULONG ERR_STACK_GUARANTEE_BYTES = 0x8000;

// After a stack overflow the thread has a few KB left: the report (and its
// dialog) runs on a stack of its own.  The thread's stack limits follow the
// switch, since the system checks exception frames against them.
static void ErrReportOnFreshStack(EXCEPTION_POINTERS* pointers) {
    uint8_t* stack = (uint8_t*)VirtualAlloc(nullptr, ERR_OVERFLOW_STACK_BYTES, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!stack) {
        ErrReportException(pointers);
        return;
    }
    NT_TIB* tib;
#if defined(__x86_64__)
    __asm__ volatile("movq %%gs:0x30, %0" : "=r"(tib));
#else
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(tib));
#endif
    void* oldBase = tib->StackBase;
    void* oldLimit = tib->StackLimit;
    tib->StackBase = stack + ERR_OVERFLOW_STACK_BYTES;
    tib->StackLimit = stack;
    ErrCallOnStack(ErrReportException, pointers, stack + ERR_OVERFLOW_STACK_BYTES - 64);
    tib->StackBase = oldBase;
    tib->StackLimit = oldLimit;
    VirtualFree(stack, 0, MEM_RELEASE);
}

LONG WINAPI ErrExceptionFilter(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == (DWORD)EXCEPTION_BREAKPOINT) {
        OsContextStepOverBreakpoint(pointers->ContextRecord);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    ErrEnterReport("Exception", nullptr, pointers->ExceptionRecord->ExceptionCode);
    if (pointers->ExceptionRecord->ExceptionCode == (DWORD)STATUS_STACK_OVERFLOW)
        ErrReportOnFreshStack(pointers);
    else
        ErrReportException(pointers);
    return EXCEPTION_EXECUTE_HANDLER;
}

typedef BOOL(WINAPI* ErrSetThreadStackGuaranteeProc)(ULONG*);

void ErrThreadPrepare() {
    static ErrSetThreadStackGuaranteeProc s_guarantee = (ErrSetThreadStackGuaranteeProc)(void*)GetProcAddress(
        GetModuleHandleW(L"kernel32.dll"), "SetThreadStackGuarantee");
    ULONG bytes = ERR_STACK_GUARANTEE_BYTES;
    if (!s_guarantee || !s_guarantee(&bytes))
        return;
    // A stack committed whole at creation has its only guard page at the
    // bottom, so the reserve is never kept: a guard page where the reserve
    // begins makes the system raise the overflow there instead.
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(&info, &info, sizeof(info)))
        return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uintptr_t page = system.dwPageSize;
    uintptr_t guard = (uintptr_t)info.AllocationBase + 2 * page + ERR_STACK_GUARANTEE_BYTES;
    MEMORY_BASIC_INFORMATION at;
    if ((uintptr_t)&info < guard + 16 * page || !VirtualQuery((void*)guard, &at, sizeof(at)) ||
        at.State != MEM_COMMIT || (at.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
        return;
    DWORD old;
    VirtualProtect((void*)guard, page, PAGE_READWRITE | PAGE_GUARD, &old);
}

// Installed before main and never removed; the main thread gets its reserve here.
static const bool s_filterInstalled = (SetUnhandledExceptionFilter(ErrExceptionFilter), ErrThreadPrepare(), true);
