// The log file: a sink of the log that appends each line to a file in the
// data folder, bounded in size and rotated.  A file of its own, as it is the
// only part of the log that needs the system's file calls.
#include "base/rtl/log.h"
#include "base/rtl/logint.h"
#include "base/rtl/str.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/err.h"

#include <windows.h>

namespace {
struct LogFileState {
    CCritSect lock;
    HANDLE    handle = INVALID_HANDLE_VALUE;
    wchar_t   path[MAX_PATH] = {};
    wchar_t   old[MAX_PATH] = {};
    uint32_t  maxBytes = 0;
    uint32_t  bytes = 0;
};
}  // namespace

// Lives for the process: a send may reach the sink after the file closed.
static LogFileState& LogFile() {
    static LogFileState* s_file = new LogFileState;
    return *s_file;
}

static bool LogFileStart(LogFileState& f, DWORD disposition) {
    f.handle = CreateFileW(f.path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    f.bytes = GetFileSizeEx(f.handle, &size) && size.QuadPart < (LONGLONG)f.maxBytes ? (uint32_t)size.QuadPart
                                                                                       : f.maxBytes;
    return true;
}

// The full file moves aside and a new one starts.
static void LogFileRotate(LogFileState& f) {
    CloseHandle(f.handle);
    f.handle = INVALID_HANDLE_VALUE;
    MoveFileExW(f.path, f.old, MOVEFILE_REPLACE_EXISTING);
    LogFileStart(f, CREATE_ALWAYS);
}

static void LogFileSink(unsigned severity, const wchar_t* text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[32 + 3 * LOG_LINE_CHARS];
    unsigned head = (unsigned)StrPrintf(line, 32, "%04u-%02u-%02u %02u:%02u:%02u %u ", now.wYear, now.wMonth,
                                        now.wDay, now.wHour, now.wMinute, now.wSecond, severity);
    unsigned used = head + StrWideToUtf8(line + head, text, (unsigned)sizeof(line) - head - 2);
    line[used++] = '\r';
    line[used++] = '\n';
    LogFileState& f = LogFile();
    CCritSectLock hold(f.lock);
    if (f.handle == INVALID_HANDLE_VALUE)
        return;
    if (f.bytes + used > f.maxBytes) {
        LogFileRotate(f);
        if (f.handle == INVALID_HANDLE_VALUE)
            return;
    }
    DWORD written = 0;
    WriteFile(f.handle, line, used, &written, nullptr);
    f.bytes += written;
}

bool LogFileOpen(const wchar_t* path, uint32_t maxBytes) {
    ASSERT(path);
    LogFileClose();
    LogFileState& f = LogFile();
    {
        CCritSectLock hold(f.lock);
        // A path that does not fit with its ".old" twin is refused, not cut.
        if (!path || StrLen(path) + 5 > MAX_PATH)
            return false;
        StrCopy(f.path, path, MAX_PATH);
        StrCopy(f.old, path, MAX_PATH);
        StrCat(f.old, L".old", MAX_PATH);
        f.maxBytes = maxBytes < LOG_FILE_MIN_BYTES ? LOG_FILE_MIN_BYTES : maxBytes;
        if (!LogFileStart(f, OPEN_ALWAYS))
            return false;
        if (f.bytes >= f.maxBytes)
            LogFileRotate(f);
        if (f.handle == INVALID_HANDLE_VALUE)
            return false;
    }
    if (LogSinkAdd(LogFileSink))
        return true;
    LogFileClose();
    return false;
}

void LogFileClose() {
    LogSinkRemove(LogFileSink);
    LogFileState& f = LogFile();
    CCritSectLock hold(f.lock);
    if (f.handle != INVALID_HANDLE_VALUE)
        CloseHandle(f.handle);
    f.handle = INVALID_HANDLE_VALUE;
}

