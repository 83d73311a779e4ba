/*
 * Replaces the program's files on disk and passes control from one copy to the next.
 * OsPatchWriteAndRun writes a new image beside the program and starts it; OsPatchApply, in a copy
 * not named .exe, writes itself over the .exe and starts that, while in the .exe copy it clears
 * leftover side files. A named mutex orders the copies: the one handing over keeps it, and the
 * next waits in OsPatchLock until the holder is gone. OsPatch does the writing and records the
 * paths it completes; OsPatchWriteAndRun checks that record when it is given no bytes to write.
 */
#include "base/os/win32/ospatch.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/osstr.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <shellapi.h>

static HANDLE s_mutex;
static int (*s_startProc)(const wchar_t* programPath, bool image) = OsPatchStartProcess;

// Null brings back the default. Only OsPatchWriteAndRun goes through this pointer; OsPatchApply
// calls OsPatchStartProcess directly.
void OsPatchSetStartProc(int (*start)(const wchar_t* programPath, bool image)) {
    s_startProc = start ? start : OsPatchStartProcess;
}

// Paths this process wrote with OsPatch: the only program files it may start
// as a patch until downloads carry a verified signature.
static const unsigned OSPATCH_TRUSTED_MAX = 8;
static wchar_t  s_trusted[OSPATCH_TRUSTED_MAX][MAX_PATH];
static unsigned s_trustedCount;

static void OsPatchTrust(const wchar_t* path) {
    for (unsigned i = 0; i < s_trustedCount; ++i)
        if (!StrCmpI(s_trusted[i], path))
            return;
    // Once all eight slots are taken the last is overwritten: a ninth path replaces the eighth,
    // and the first seven stay.
    unsigned slot = s_trustedCount < OSPATCH_TRUSTED_MAX ? s_trustedCount++ : OSPATCH_TRUSTED_MAX - 1;
    StrCopy(s_trusted[slot], path, MAX_PATH);
}

bool OsPatchIsTrusted(const wchar_t* path) {
    if (!path)
        return false;
    // Resolved by the same call OsPatch uses before recording a path, so both sides of the
    // comparison have the same form.
    wchar_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return false;
    for (unsigned i = 0; i < s_trustedCount; ++i)
        if (!StrCmpI(s_trusted[i], full))
            return true;
    return false;
}

// Taking the lock again in the same process returns at once and is not counted, so a single
// OsPatchUnlock gives it up.
void OsPatchLock() {
    if (s_mutex)
        return;
    for (;;) {
        s_mutex = CreateMutexW(nullptr, TRUE, L"ZY-Mutex-OsPatch");
        ASSERT(s_mutex);
        // Initial ownership goes only to the creator of the mutex. If the name existed already,
        // this process has just a handle and must still wait for ownership.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
        DWORD wait = WaitForSingleObject(s_mutex, INFINITE);
        if (wait != WAIT_ABANDONED)
            return;
        // The other copy ended without releasing it: start over with a new mutex.
        ReleaseMutex(s_mutex);
        CloseHandle(s_mutex);
        s_mutex = nullptr;
        Sleep(100);
    }
}

// A Win32 mutex is owned by a thread, so this must run on the thread that took the lock;
// ReleaseMutex fails on another.
void OsPatchUnlock() {
    if (!s_mutex)
        return;
    BOOL result = ReleaseMutex(s_mutex);
    ASSERT(result);
    CloseHandle(s_mutex);
    s_mutex = nullptr;
}

// The path with its extension replaced by ".%03u" of index.
static bool OsPatchSideName(wchar_t* dst, const wchar_t* path, unsigned index) {
    wchar_t ext[8];
    StrPrintf(ext, 8, L".%03u", index);
    return PathSetExtension(dst, path, ext, MAX_PATH);
}

bool OsPatchMoveAside(const wchar_t* path) {
    wchar_t side[MAX_PATH];
    for (unsigned i = 0; i < 100; ++i) {
        if (!OsPatchSideName(side, path, i))
            return false;
        DeleteFileW(side);
        if (MoveFileW(path, side))
            return true;
    }
    return false;
}

// Opens a patch file, moving an existing one aside once and waiting out
// sharing violations until the time-out.
static HANDLE OsPatchOpen(const wchar_t* path, bool write, unsigned timeoutMs) {
    DWORD access = write ? GENERIC_WRITE : GENERIC_READ;
    DWORD share = write ? 0 : FILE_SHARE_READ;
    DWORD disposition = write ? OPEN_ALWAYS : OPEN_EXISTING;
    DWORD start = GetTickCount();
    for (unsigned attempt = 0;; ++attempt) {
        HANDLE file = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        // The first failure, whatever its cause, moves the file aside and retries without a pause.
        // After that only a sharing violation is waited out, in steps of at most 50 ms, so a
        // time-out of 0 means two tries at most.
        if (attempt == 0) {
            OsPatchMoveAside(path);
            continue;
        }
        DWORD spent = GetTickCount() - start;
        if (error != ERROR_SHARING_VIOLATION || spent >= timeoutMs)
            return INVALID_HANDLE_VALUE;
        DWORD remaining = timeoutMs - spent;
        Sleep(remaining < 50 ? remaining : 50);
    }
}

bool OsPatch(const wchar_t* path, const void* buffer, unsigned bytes, unsigned timeoutMs) {
    ASSERT(path);
    // Windows refuses to open a read-only file for writing, so the attribute has to go first.
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    HANDLE file = OsPatchOpen(path, true, timeoutMs);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    const uint8_t* at = (const uint8_t*)buffer;
    for (unsigned left = bytes; left && ok;) {
        // Written in pieces of up to 64 KB: 150000 bytes go out as 65536, 65536 and 18928. A short
        // write counts as a failure.
        DWORD chunk = left < 0x10000 ? left : 0x10000, written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written != chunk) {
            LogMsg(2, "OsPatch: write failed [%u]", (unsigned)GetLastError());
            ok = false;
            break;
        }
        at += chunk;
        left -= chunk;
    }
    // OPEN_ALWAYS keeps old contents, so without this cut a shorter new file would end in leftover
    // bytes. With zero bytes the loop is skipped and the file ends up empty.
    if (ok && !SetEndOfFile(file))
        ok = false;
    if (!CloseHandle(file)) {
        LogMsg(2, "OsPatch: close failed [%u]", (unsigned)GetLastError());
        ok = false;
    }
    OsFileOpenDacl(path);
    if (ok) {
        wchar_t full[MAX_PATH];
        if (PathFromString(full, path, MAX_PATH))
            OsPatchTrust(full);
    }
    return ok;
}

// The result points into commandLine just after the program name, quoted or not, with the
// separating space still in front: "C:\a b\x.exe" -w gives " -w".
const wchar_t* OsPatchCommandArguments(const wchar_t* commandLine) {
    if (!commandLine)
        return L"";
    const wchar_t* at = commandLine;
    if (*at == '"') {
        ++at;
        while (*at && *at != '"')
            ++at;
        if (*at)
            ++at;
    }
    while (*at && *at != ' ')
        ++at;
    return at;
}

void OsPatchForwardArguments(const wchar_t* commandLine, wchar_t* dst, unsigned chars) {
    ASSERT(dst && chars);
    dst[0] = 0;
    if (!commandLine)
        return;
    const wchar_t *start, *end;
    unsigned used = 0;
    bool dropNext = false;
    for (const wchar_t* cursor = OsPatchCommandArguments(commandLine); OsCommandLineNextArg(cursor, &start, &end);
         cursor = end) {
        if (dropNext) {
            dropNext = false;
            continue;
        }
        // The password never goes on to another process: "-password=x",
        // "/password:x", "-passwordx" and "-password x" all stay behind.
        bool joined = false;
        if (OsCommandLineIsOption(start, end, L"password", &joined)) {
            dropNext = !joined;
            continue;
        }
        unsigned n = (unsigned)(end - start);
        // Counts the separator, the argument and the terminator: with chars 8 and "-a" stored,
        // "-bcd" needs 2 + 1 + 4 + 1 = 8 and fits. The first argument that does not fit ends the
        // copying, so none is cut in half.
        if (used + (used ? 1 : 0) + n + 1 > chars)
            break;
        if (used)
            dst[used++] = ' ';
        for (unsigned i = 0; i < n; ++i)
            dst[used++] = start[i];
        dst[used] = 0;
    }
}

int OsPatchStartProcess(const wchar_t* programPath, bool image) {
    ASSERT(programPath);
    // Each of these buffers takes 64 KB and is static to stay off the stack, so calls must not
    // overlap. CreateProcessW also needs a command line it may write to.
    static wchar_t s_arguments[32768];
    static wchar_t s_commandLine[32768];
    OsPatchForwardArguments(OsGetCommandLine(), s_arguments, sizeof(s_arguments) / sizeof(s_arguments[0]));
    StrPrintf(s_commandLine, sizeof(s_commandLine) / sizeof(s_commandLine[0]), L"\"%s\"%s%s%s", programPath,
              s_arguments[0] ? L" " : L"", s_arguments, image ? L" -image" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(programPath, s_commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 1;
    }
    // The log names the program, never the command line: it can carry the password.
    LogMsg(2, L"CreateProcess(%s) failed [%u]", programPath, (unsigned)GetLastError());
    static char s_narrow[32768];
    OsStrWideToAnsi(s_narrow, s_commandLine, sizeof(s_narrow));
    UINT result = WinExec(s_narrow, SW_SHOWNORMAL);
    // WinExec reports success with a value above 31.
    if (result < 32) {
        LogMsg(2, L"WinExec(%s) failed [%u, %u]", programPath, result, (unsigned)GetLastError());
        return 0;
    }
    return 1;
}

// Returns with the patch mutex still held, so a started copy that calls OsPatchApply waits until
// this process ends.
void OsPatchWriteAndRun(const void* buffer, unsigned bytes, const wchar_t* installedPath, bool image) {
    OsPatchLock();
    wchar_t target[MAX_PATH];
    if (installedPath && PathFileExists(installedPath))
        StrCopy(target, installedPath, MAX_PATH);
    else
        PathGetProgramFile(target, MAX_PATH);
    wchar_t run[MAX_PATH];
    StrCopy(run, target, MAX_PATH);
    if (bytes) {
        bool written = PathSetExtension(run, target, L".tmp", MAX_PATH) && OsPatch(run, buffer, bytes, 0);
        // When .tmp cannot be written, .000 to .999 are tried in turn, passing over a name whose
        // existing file cannot be deleted.
        for (unsigned i = 0; !written && i < 1000; ++i) {
            if (!OsPatchSideName(run, target, i))
                break;
            if (PathFileExists(run) && !DeleteFileW(run))
                continue;
            written = OsPatch(run, buffer, bytes, 0);
        }
        if (!written)
            ErrFatal("Unable to write patch file '%S'", run);
    } else if (!OsPatchIsTrusted(run)) {
        // Nothing written here: only a file this process wrote itself may run.
        ErrFatal("Unable to execute patch file '%S'", run);
    }
    if (!s_startProc(run, image))
        ErrFatal("Unable to execute patch file '%S'", run);
}

// Returns 0 when the .exe was rewritten and started, and this copy should exit; 1 when it is to
// carry on, also after a failed hand-over.
int OsPatchApply() {
    OsPatchLock();
    wchar_t self[MAX_PATH];
    PathGetProgramFile(self, MAX_PATH);
    if (StrCmpI(PathFindExtension(self), L".exe")) {
        // A fresh copy: put it in place of the ".exe" and hand over.
        wchar_t exe[MAX_PATH];
        HANDLE file = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE && PathSetExtension(exe, self, L".exe", MAX_PATH)) {
            LARGE_INTEGER size = {};
            void* data = nullptr;
            DWORD read = 0;
            // The limit of 1 GiB keeps the size within the DWORD that ReadFile takes, and the
            // extra byte keeps the request non-zero for an empty file.
            if (GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000 &&
                (data = MEM_ALLOC((size_t)size.QuadPart + 1, MEM_FLAG_MAY_FAIL)) != nullptr &&
                ReadFile(file, data, (DWORD)size.QuadPart, &read, nullptr) && read == (DWORD)size.QuadPart) {
                CloseHandle(file);
                // Marks the handle as closed, so that the CloseHandle shared by the failure paths
                // skips it.
                file = INVALID_HANDLE_VALUE;
                bool ok = OsPatch(exe, data, read, 2000) && OsPatchStartProcess(exe, false);
                MemFree(data);
                if (ok)
                    return 0;  // the patch mutex stays held until this copy exits
            } else if (data) {
                MemFree(data);
            }
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    } else {
        wchar_t side[MAX_PATH];
        if (PathSetExtension(side, self, L".tmp", MAX_PATH))
            OsPatch(side, nullptr, 0, 0);
        // Side files are numbered from .000 up, so the clearing stops at the first number that is
        // missing or still in use.
        for (unsigned i = 0; i < 100; ++i)
            if (!OsPatchSideName(side, self, i) || !DeleteFileW(side))
                break;
    }
    OsPatchUnlock();
    return 1;
}

void OsLaunchMediaCenter() {
    if (!GetSystemMetrics(SM_MEDIACENTER))
        return;
    wchar_t shell[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsW(L"%SystemRoot%\\ehome\\ehshell.exe", shell, MAX_PATH);
    // The count includes the terminator; above MAX_PATH it means the buffer was too small.
    if (!n || n > MAX_PATH || !PathFileExists(shell))
        return;
    ShellExecuteW(nullptr, L"open", shell, nullptr, nullptr, SW_SHOWNORMAL);
}
