// The crash report writer: a plain-text report assembled in memory taken
// straight from the system (it must work after "Out of memory"), then saved.
#pragma once

#include "base/os/win32/exe/exethread.h"

#include <windows.h>
#include <stdarg.h>
#include <stdint.h>

constexpr uint32_t ERR_REPORT_TEXT_BYTES = 0x80000;

struct ErrReport {
    uint32_t used;
    wchar_t  logPath[260];
    char     text[ERR_REPORT_TEXT_BYTES];
    char     terminator;
};

ErrReport* ErrReportCreate();
// The data folder's file `name` (260 units).
void       ErrReportDataPath(wchar_t* dst, const wchar_t* name);
void       ErrReportRelease(ErrReport* report);

// Formats into the free space; a line feed that does not follow a carriage
// return becomes a blank, so arguments cannot break the report's lines.
void ErrReportPrintf(ErrReport* report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
// Appends raw bytes as printable text ("." for anything outside 32..126).
void ErrReportPrintable(ErrReport* report, const void* bytes, uint32_t count);

void ErrReportSectionTitle(ErrReport* report, const char* title);
void ErrReportHeader(ErrReport* report);
void ErrReportErrorLogs(ErrReport* report);
void ErrReportExtraText(ErrReport* report);  // the text of ErrReportSection

// Appends the report to the log file.
void ErrReportAppendToLog(ErrReport* report);

// The report's System section (machine name, addresses collected at start-up,
// processor and Windows version).
void ErrReportSystem(ErrReport* report);

// One thread as a report shows it.  Everything the thread section prints is
// copied here first, so a thread that was stopped to be captured can run on
// before anything is formatted (formatting may take locks the thread holds).
#if defined(__x86_64__)
constexpr unsigned ERR_DUMP_REGISTERS = 14;  // rax rbx rcx rdx rsi rdi r8-r15
#else
constexpr unsigned ERR_DUMP_REGISTERS = 6;   // eax ebx ecx edx esi edi
#endif
constexpr unsigned ERR_TRACE_FRAMES = 100;
constexpr unsigned ERR_STACK_COPY_BYTES = 0x2000;  // the Stack section prints the first 1024

struct ErrMemoryBlock {
    uintptr_t address;    // the first of six 16-byte lines
    uint8_t   bytes[96];
    uint8_t   readable;   // bit n: line n was readable
};

struct ErrTraceFrame {
    uint64_t pc, frame, ret;
    uint32_t args[4];     // i686 only
};

struct ErrThreadState {
    CONTEXT        context;  // first, so it keeps its alignment
    uintptr_t      handle;
    wchar_t        name[16];
    bool           live;     // the current thread: the walk may read beyond the copy
    ErrMemoryBlock registers[ERR_DUMP_REGISTERS];
    ErrMemoryBlock code;
    uintptr_t      stackAddress;
    uint32_t       stackBytes;
    uint8_t        stack[ERR_STACK_COPY_BYTES];
    uint32_t       frames;   // x86_64: walked at capture time; i686: at report time
    bool           traceArgs;  // the frames carry argument words (i686)
    ErrTraceFrame  trace[ERR_TRACE_FRAMES];
};

// Both from the system's memory (never the heap); null when it has none.
ErrThreadState* ErrThreadStatesCreate(unsigned count);
void            ErrThreadStatesRelease(ErrThreadState* states);

// Copies the registers and the memory around them; takes no lock and does not
// allocate, so it may run while other threads are suspended.
void ErrThreadCapture(ErrThreadState* state, const CONTEXT* context, uintptr_t handle, const wchar_t* name, bool live);
// Writes the thread section: registers, memory around them (registerDumps),
// Code, Trace and Stack.  While a secret is live (ErrSecretIsLive) the memory
// around the registers, the trace's argument words and the Stack stay out.
void ErrReportThread(ErrReport* report, ErrThreadState* state, bool registerDumps);

// The symbol engine of the i686 stack walk (no-ops on x86_64, whose walk
// uses the system's unwind tables).
void ErrSymbolsStart();
void ErrSymbolsStop();

// The thread dump "Check Deadlock" of every named thread but the caller, to
// the log file only.  The caller holds the thread-list lock.
void ErrReportThreads(TList<ThreadRecord>& threads);

// Start-up: the machine's addresses for the System section (no look-up is
// made in a crash), and the dump library loaded ahead.
void ErrCollectAddresses();
