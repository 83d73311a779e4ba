// Paths and the file system: splitting and joining UTF-16 paths, full and
// relative paths, the program, temporary and personal folders, creating and
// removing directory trees, file search and free disk space.
//
// Every path holds at most MAX_PATH (260) characters with its terminator.
// Both '\' and '/' are accepted on input; built paths use '\'.
// Declared for the runtime, implemented by the OS layer.
#pragma once

#include "base/rtl/array.h"

#include <windows.h>
#include <stdint.h>

inline bool PathIsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// Splits a path into its parts; any output may be null and none may be the
// input.  drive, dir and fname hold MAX_PATH characters, ext 256.  A UNC
// prefix ("\\server\share") goes to drive, as does "X:"; dir keeps its slashes;
// ext keeps its dot.
void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* fname, wchar_t* ext);

// Joins the parts (any may be null): a '\' follows the dir unless it ends in
// one, a '.' goes before the extension unless it starts with one.  Returns 0,
// or ERROR_FILENAME_EXCED_RANGE with dst empty when the result does not fit.
unsigned PathMake(wchar_t* dst, unsigned dstChars, const wchar_t* drive, const wchar_t* dir, const wchar_t* fname,
                  const wchar_t* ext);

// Just after the last slash or ':' (and after a UNC prefix); the last '.' of
// the file name, or the end of the path.
const wchar_t* PathFindFileName(const wchar_t* path);
const wchar_t* PathFindExtension(const wchar_t* path);

// False when the path starts with a slash or has ':' as its second character.
bool PathIsRelative(const wchar_t* path);

// The full path of src (dst may be src): 1, or 0 with dst empty.
unsigned PathFromString(wchar_t* dst, const wchar_t* src, unsigned dstChars);

// The full path of `path` taken relative to the folder baseDir.  The current
// directory is never touched.  0 with dst empty when baseDir is not a folder
// or the result does not fit.
unsigned PathGetFullRelative(wchar_t* dst, const wchar_t* path, unsigned dstChars, const wchar_t* baseDir);

enum : unsigned {
    PATH_RELATIVE_IS_DIR = 2,  // `from` names a folder (else its folder is taken)
};

// The relative path that leads from the folder of `from` to `to` (".\x",
// "..\c\f"): 1, or 0 with dst empty when they share no leading component or
// the result does not fit.  toFlags has no effect.
unsigned PathMakeRelative(wchar_t* dst, unsigned fromFlags, const wchar_t* from, unsigned toFlags, const wchar_t* to,
                          unsigned dstChars);

// The full path of the program file; dst is empty on failure.
void PathGetProgramFile(wchar_t* dst, unsigned dstChars);
// The per-user temporary folder, ending in '\'; false with dst empty when the
// system gives none or it does not fit.
bool PathGetTempDir(wchar_t* dst, unsigned dstChars);
// The user's documents folder, created when missing: its length, or 0 with
// dst empty.  dstChars must be at least MAX_PATH.
unsigned GetPersonalDir(wchar_t* dst, unsigned dstChars);
void PathSetCurrentToProgramDir();

enum : unsigned {
    PATH_CREATE_ALL_LEVELS    = 1,  // create every missing level after the drive or share
    PATH_CREATE_MUST_BE_NEW   = 2,  // an existing directory is an error
    PATH_CREATE_SYSTEM_ERRORS = 4,  // answer system error codes
    PATH_CREATE_FILE_PATH     = 8,  // the path names a file: create its folder
};

// Results of PathCreateDirectory without PATH_CREATE_SYSTEM_ERRORS.
enum : unsigned {
    PATH_CREATE_OK            = 0,
    PATH_CREATE_FAILED        = 1,
    PATH_CREATE_ACCESS_DENIED = 2,
    PATH_CREATE_NOT_DIRECTORY = 3,
    PATH_CREATE_EXISTS        = 4,
};

// Creates a directory (or every missing level).  The levels this process
// creates are remembered, so that PathRemoveDirectory never climbs into a
// folder that was there before.
unsigned PathCreateDirectory(const wchar_t* path, unsigned flags);

enum : unsigned {
    PATH_REMOVE_PARENTS   = 1,  // also the parents this process created, bottom up
    PATH_REMOVE_FILE_PATH = 8,  // the path names a file: take its folder
};

// Removes an empty directory.  With PATH_REMOVE_PARENTS the directory itself
// is kept when this process found it already there, and each parent goes only
// when this process created it; the climb stops at the first failure.
// Reparse points are never removed.
void PathRemoveDirectory(const wchar_t* path, unsigned flags);

enum : unsigned {
    PATH_FIND_FILES   = 1,
    PATH_FIND_DIRS    = 2,   // never "." and ".."
    PATH_FIND_HIDDEN  = 4,   // else hidden entries are skipped
    PATH_FIND_SYSTEM  = 8,   // else system entries are skipped
    PATH_FIND_RECURSE = 16,  // also below every subdirectory (as does "**" in the pattern)
};

enum : uint32_t {
    PATH_ENTRY_FILE   = 1,
    PATH_ENTRY_DIR    = 2,
    PATH_ENTRY_HIDDEN = 4,
    PATH_ENTRY_SYSTEM = 8,
};

struct PathFindEntry {
    uint32_t flags;
    uint32_t unused;
    uint64_t size;
    uint64_t writeTime;  // 100-ns units since 1601
    wchar_t  path[MAX_PATH];
};

// The array for search results grows by at least this step.
constexpr unsigned PATH_FIND_GROWTH_STEP = 64;

// Appends an entry for every admitted match of the pattern (and, recursing,
// of the same file-name pattern in every admitted subdirectory; reparse
// points are never entered).
void PathFindFiles(TArray<PathFindEntry>* array, const wchar_t* pattern, unsigned flags);
// The number a new numbered file of folder takes: pick is handed the path of
// every entry matching pattern (a file name pattern), whatever its kind, so
// the number never names an entry already there; 0 when pick gives none or
// the pattern's path does not fit.
unsigned PathPickNumber(const wchar_t* folder, const wchar_t* pattern,
                        unsigned (*pick)(const wchar_t* const* names, unsigned count));

bool PathDeleteFile(const wchar_t* path);
// True when the path exists and is not a directory.
bool PathFileExists(const wchar_t* path);

// Bytes free for the caller on the volume of path; 0 when unknown.
uint64_t OsGetDiskFreeSpace(const wchar_t* path);

// Thin wrappers of the system's file calls, for callers that want the
// program's own names.
inline BOOL   OsCreateDirectory(const wchar_t* path) { return CreateDirectoryW(path, nullptr); }
inline BOOL   OsRemoveDirectory(const wchar_t* path) { return RemoveDirectoryW(path); }
inline BOOL   OsDeleteFile(const wchar_t* path) { return DeleteFileW(path); }
inline BOOL   OsMoveFile(const wchar_t* from, const wchar_t* to) { return MoveFileW(from, to); }
inline DWORD  OsGetFileAttributes(const wchar_t* path) { return GetFileAttributesW(path); }
inline BOOL   OsSetFileAttributes(const wchar_t* path, DWORD attributes) { return SetFileAttributesW(path, attributes); }
inline HANDLE OsCreateFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
inline HANDLE OsFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* data) { return FindFirstFileW(pattern, data); }
inline BOOL   OsFindNextFile(HANDLE find, WIN32_FIND_DATAW* data) { return FindNextFileW(find, data); }
DWORD OsGetCurrentDirectory(unsigned chars, wchar_t* dst);
BOOL  OsSetCurrentDirectory(const wchar_t* dir);
