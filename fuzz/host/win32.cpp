// The Win32 subset of include/windows.h for the host build.
#include <windows.h>

#include "fuzz/host/hostfile.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    // The system's critical sections are recursive.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_destroy(&cs->mutex); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return pthread_mutex_trylock(&cs->mutex) == 0; }

constexpr DWORD HOST_TLS_SLOTS = 16;
static DWORD s_tlsUsed;
static thread_local void* t_tls[HOST_TLS_SLOTS];

DWORD TlsAlloc() {
    for (DWORD i = 0; i < HOST_TLS_SLOTS; ++i) {
        if (!(__atomic_fetch_or(&s_tlsUsed, 1u << i, __ATOMIC_SEQ_CST) & (1u << i)))
            return i;
    }
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    if (index >= HOST_TLS_SLOTS)
        return FALSE;
    __atomic_fetch_and(&s_tlsUsed, ~(1u << index), __ATOMIC_SEQ_CST);
    return TRUE;
}

void* TlsGetValue(DWORD index) { return index < HOST_TLS_SLOTS ? t_tls[index] : nullptr; }

BOOL TlsSetValue(DWORD index, void* value) {
    if (index >= HOST_TLS_SLOTS)
        return FALSE;
    t_tls[index] = value;
    return TRUE;
}

DWORD GetLastError() { return 0; }

void Sleep(DWORD ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

int MultiByteToWideChar(unsigned, DWORD, const char* src, int srcBytes, wchar_t* dst, int dstChars) {
    // -1: the text and its terminator.  Too small a buffer answers 0.
    int n = srcBytes < 0 ? (int)strlen(src) + 1 : srcBytes;
    if (!dstChars)
        return n;
    if (dstChars < n)
        return 0;
    for (int i = 0; i < n; ++i)
        dst[i] = (wchar_t)(unsigned char)src[i];
    return n;
}

// ---- In-memory files ----

namespace {
struct HostFile {
    wchar_t* path;
    uint8_t* data;
    size_t   bytes;
};

struct HostOpenFile {
    HostFile* file;
    size_t    position;
};
}  // namespace

constexpr unsigned HOST_FILES = 16;
static HostFile s_files[HOST_FILES];

static size_t PathUnits(const wchar_t* path) {
    size_t n = 0;
    while (path[n])
        ++n;
    return n;
}

static HostFile* FindFile(const wchar_t* path, bool create) {
    size_t units = PathUnits(path);
    HostFile* empty = nullptr;
    for (HostFile& f : s_files) {
        if (!f.path) {
            if (!empty)
                empty = &f;
        } else if (PathUnits(f.path) == units && !memcmp(f.path, path, units * sizeof(wchar_t))) {
            return &f;
        }
    }
    if (!create || !empty)
        return nullptr;
    empty->path = (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    memcpy(empty->path, path, (units + 1) * sizeof(wchar_t));
    empty->data = nullptr;
    empty->bytes = 0;
    return empty;
}

void HostFileSet(const wchar_t* path, const void* data, size_t bytes) {
    HostFile* f = FindFile(path, true);
    if (!f)
        abort();  // more files than the harness ever needs
    free(f->data);
    f->data = (uint8_t*)malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(f->data, data, bytes);
    f->bytes = bytes;
}

const uint8_t* HostFileGet(const wchar_t* path, size_t* bytes) {
    HostFile* f = FindFile(path, false);
    *bytes = f ? f->bytes : 0;
    return f ? f->data : nullptr;
}

void HostFileRemoveAll() {
    for (HostFile& f : s_files) {
        free(f.path);
        free(f.data);
        f = HostFile{};
    }
}

HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    HostFile* f = nullptr;
    if (disposition == OPEN_EXISTING && access == GENERIC_READ) {
        f = FindFile(path, false);
    } else if (disposition == CREATE_ALWAYS && access == GENERIC_WRITE) {
        f = FindFile(path, true);
        if (f) {
            free(f->data);
            f->data = nullptr;
            f->bytes = 0;
        }
    }
    if (!f)
        return INVALID_HANDLE_VALUE;
    HostOpenFile* open = (HostOpenFile*)malloc(sizeof(HostOpenFile));
    open->file = f;
    open->position = 0;
    return open;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    size->QuadPart = (int64_t)((HostOpenFile*)file)->file->bytes;
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* done, void*) {
    HostOpenFile* open = (HostOpenFile*)file;
    size_t left = open->file->bytes - open->position;
    size_t n = bytes < left ? bytes : left;
    if (n)
        memcpy(buffer, open->file->data + open->position, n);
    open->position += n;
    *done = (DWORD)n;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* done, void*) {
    HostFile* f = ((HostOpenFile*)file)->file;
    uint8_t* grown = (uint8_t*)realloc(f->data, f->bytes + bytes + 1);
    if (!grown)
        return FALSE;
    memcpy(grown + f->bytes, buffer, bytes);
    f->data = grown;
    f->bytes += bytes;
    *done = bytes;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    free(handle);
    return TRUE;
}
