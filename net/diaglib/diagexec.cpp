#include "net/diaglib/diagexec.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/osstr.h"
#include "base/rtl/str.h"

#include <windows.h>

#include <string.h>

constexpr unsigned DIAG_READ_BYTES = 8192;
// How often a reader looks at an empty pipe while the tool runs.
constexpr DWORD DIAG_READ_POLL_MS = 10;

struct DiagReader {
    DiagReport* report;
    HANDLE      pipe;
    HANDLE      toolGone;  // set once the tool has ended
};

// "%s() failed %u\n%s" with the system's text of the error.
static void DiagWriteFailure(DiagReport* report, const char* what, DWORD error) {
    wchar_t text[512];
    OsGetErrorText(error, 512, text);
    DiagReportPrintf(report, "%s() failed %u\n%S\n", what, (unsigned)error, text);
}

// Appends whole lines as they come; a full buffer without a line end goes
// whole.  Reads only what the pipe holds: a process the tool started may
// keep the pipe's far end open after the tool is gone (a console host the
// tool started and was ended before it could close), so the end of the pipe
// may never come; once the tool is gone, what it wrote is read and the
// reader stops.
static unsigned DiagReaderProc(ThreadRecord* thread) {
    DiagReader* reader = (DiagReader*)thread->param;
    char buffer[DIAG_READ_BYTES];
    unsigned held = 0;
    for (bool last = false;;) {
        DWORD waiting = 0;
        const bool open = PeekNamedPipe(reader->pipe, nullptr, 0, nullptr, &waiting, nullptr) != 0;
        // Every writer gone: the reads below return what is left, then fail.
        if (!open && GetLastError() != ERROR_BROKEN_PIPE)
            break;
        if (open && !waiting) {
            if (last)
                break;
            // Checked before the next look: what the tool wrote before it
            // ended is in the pipe by then.
            last = WaitForSingleObject(reader->toolGone, DIAG_READ_POLL_MS) == WAIT_OBJECT_0;
            continue;
        }
        DWORD want = DIAG_READ_BYTES - held, got = 0;
        if (open && want > waiting)
            want = waiting;
        if (!ReadFile(reader->pipe, buffer + held, want, &got, nullptr) || !got)
            break;
        held += got;
        unsigned end = held;
        while (end && buffer[end - 1] != '\n')
            --end;
        if (!end && held == DIAG_READ_BYTES)
            end = held;
        if (end) {
            DiagReportAppend(reader->report, buffer, end);
            memmove(buffer, buffer + end, held - end);
            held -= end;
        }
    }
    if (held)
        DiagReportAppend(reader->report, buffer, held);
    return 0;
}

// A pipe whose child end (read end for input, write end for output) is
// inheritable and whose own end is not.
static bool DiagMakePipe(DiagReport* report, bool childReads, HANDLE* own, HANDLE* child) {
    HANDLE read, write;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        DiagWriteFailure(report, "CreatePipe", GetLastError());
        return false;
    }
    HANDLE childEnd = childReads ? read : write;
    *own = childReads ? write : read;
    if (!DuplicateHandle(GetCurrentProcess(), childEnd, GetCurrentProcess(), child, 0, TRUE,
                         DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) {
        DiagWriteFailure(report, "DupHandle", GetLastError());
        CloseHandle(childEnd);
        CloseHandle(*own);
        return false;
    }
    return true;
}

// "\"<system folder>\\tool.exe\" arguments" for "tool arguments".
static bool DiagBuildCommandLine(const char* command, wchar_t* application, wchar_t* cmdLine, unsigned chars) {
    wchar_t wide[1024];
    if (!MultiByteToWideChar(CP_ACP, 0, command, -1, wide, 1024))
        return false;
    wchar_t* args = wide;
    while (*args && *args != L' ')
        ++args;
    wchar_t tool[MAX_PATH];
    unsigned toolChars = (unsigned)(args - wide);
    if (!toolChars || toolChars >= MAX_PATH - 5)
        return false;
    for (unsigned i = 0; i < toolChars; ++i) {
        // A tool is a bare name: no folder, drive or quote can come into it.
        if (wide[i] == L'\\' || wide[i] == L'/' || wide[i] == L':' || wide[i] == L'"')
            return false;
        tool[i] = wide[i];
    }
    tool[toolChars] = 0;
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return false;
    if (StrPrintf(application, MAX_PATH, L"%s\\%s.exe", system, tool) < 0)
        return false;
    return StrPrintf(cmdLine, chars, L"\"%s\"%s", application, args) >= 0;
}

void DiagExec(DiagReport* report, const char* command, void* cancelEvent) {
    ASSERT(report);
    ASSERT(command);
    DiagReportPrintf(report, "*--> %s <--*\n", command);

    HANDLE input = nullptr, output = nullptr, error = nullptr;
    HANDLE childInput = nullptr, childOutput = nullptr, childError = nullptr;
    if (!DiagMakePipe(report, true, &input, &childInput))
        return;
    if (!DiagMakePipe(report, false, &output, &childOutput)) {
        CloseHandle(input);
        CloseHandle(childInput);
        return;
    }
    if (!DiagMakePipe(report, false, &error, &childError)) {
        CloseHandle(input);
        CloseHandle(childInput);
        CloseHandle(output);
        CloseHandle(childOutput);
        return;
    }

    wchar_t application[MAX_PATH];
    wchar_t cmdLine[2048];
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childError;
    PROCESS_INFORMATION process = {};
    bool started = DiagBuildCommandLine(command, application, cmdLine, 2048);
    DWORD startError = started ? 0 : ERROR_BAD_PATHNAME;
    if (started) {
        started = CreateProcessW(application, cmdLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &process) != 0;
        if (!started)
            startError = GetLastError();
    }
    CloseHandle(childInput);
    CloseHandle(childOutput);
    CloseHandle(childError);
    if (!started) {
        DiagWriteFailure(report, "Exec", startError);
        CloseHandle(input);
        CloseHandle(output);
        CloseHandle(error);
        return;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    HANDLE toolGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!toolGone) {
        DiagWriteFailure(report, "CreateEvent", GetLastError());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(input);
        CloseHandle(output);
        CloseHandle(error);
        return;
    }
    DiagReader readers[2] = {{report, output, toolGone}, {report, error, toolGone}};
    void* threads[2] = {};
    for (unsigned i = 0; i < 2; ++i) {
        threads[i] = ThreadCreate(DiagReaderProc, &readers[i], L"Reader");
        if (!threads[i])
            DiagWriteFailure(report, "ThreadCreate", GetLastError());
    }

    bool ended = false;
    HANDLE waits[2] = {process.hProcess, (HANDLE)cancelEvent};
    DWORD result = WaitForMultipleObjects(cancelEvent ? 2 : 1, waits, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) {
        ended = true;
    } else {
        if (result != WAIT_OBJECT_0 + 1)
            DiagReportPrintf(report, "'%s' failed to end\n", command);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    // The tool is gone: the readers take what it wrote and stop.
    SetEvent(toolGone);
    for (unsigned i = 0; i < 2; ++i) {
        if (threads[i])
            ThreadWaitAndClose(threads[i]);
    }
    CloseHandle(toolGone);
    DWORD code = 0;
    if (ended && GetExitCodeProcess(process.hProcess, &code) && code)
        DiagReportPrintf(report, "'%s' exit code %d\n", command, (int)code);
    CloseHandle(process.hProcess);
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
}
