/*
 * Splits, builds and resolves Windows path strings, and creates, removes, lists and measures the
 * folders and files they name. PathRootChars decides where the volume part ends, and PathWriter
 * does the bounded joining, so an overlong joined path comes out empty instead of cut. The folder
 * functions first make their path full through PathFromString. Creation then enters what it made
 * or found in a process-wide table under a lock, and removal consults that table before it climbs
 * to parents. Listing collects matches into an array folder by folder, and PathPickNumber hands
 * such a list to a callback.
 */
#include "base/rtl/ospath.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <shlobj.h>
#include <string.h>

constexpr unsigned PATH_EXT_CHARS = 256;

// The leading part that names a volume: "\\server\share" or "X:"; 0 without one.
static unsigned PathRootChars(const wchar_t* path) {
    // For "\\server\share\x" this gives 14, stopping before the slash that follows the share;
    // "\\server" alone gives 8.
    if (PathIsSlash(path[0]) && PathIsSlash(path[1])) {
        const wchar_t* p = path + 2;
        while (*p && !PathIsSlash(*p))
            ++p;
        if (*p) {
            ++p;
            while (*p && !PathIsSlash(*p))
                ++p;
        }
        return (unsigned)(p - path);
    }
    return path[0] && path[1] == L':' ? 2 : 0;
}

static bool PathCharsEqualNoCase(const wchar_t* a, const wchar_t* b, unsigned chars) {
    return !StrCmpI(a, b, chars);
}

// Copies chars characters into an output part of `capacity`, cut when needed.
static void PathCopyPart(wchar_t* dst, unsigned capacity, const wchar_t* src, unsigned chars) {
    if (!dst)
        return;
    // One unit is kept for the terminator, so capacity must be at least 1: with 0 the unsigned
    // subtraction would wrap.
    if (chars > capacity - 1)
        chars = capacity - 1;
    memcpy(dst, src, chars * sizeof(wchar_t));
    dst[chars] = 0;
}

// Each output may be null when that part is not wanted; otherwise drive, dir and fname need
// MAX_PATH units and ext needs PATH_EXT_CHARS. "C:\a\b.tar.gz" gives "C:", "\a\", "b.tar" and
// ".gz": the folder keeps its slashes and only the last dot of the name counts.
void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* fname, wchar_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);

    unsigned root = PathRootChars(path);
    PathCopyPart(drive, MAX_PATH, path, root);

    const wchar_t* rest = path + root;
    const wchar_t* name = rest;
    for (const wchar_t* p = rest; *p; ++p)
        if (PathIsSlash(*p))
            name = p + 1;
    PathCopyPart(dir, MAX_PATH, rest, (unsigned)(name - rest));

    const wchar_t* dot = nullptr;
    const wchar_t* end = name;
    for (; *end; ++end)
        if (*end == L'.')
            dot = end;
    // Without a dot the extension starts at the terminator, so it comes out empty and the name
    // takes everything.
    if (!dot)
        dot = end;
    PathCopyPart(fname, MAX_PATH, name, (unsigned)(dot - name));
    PathCopyPart(ext, PATH_EXT_CHARS, dot, (unsigned)(end - dot));
}

namespace {
// Appends to a bounded path, turning '/' into '\'; remembers an overflow.
struct PathWriter {
    wchar_t* dst;
    unsigned chars;
    unsigned used;
    bool     overflow;

    void Put(wchar_t c) {
        // The last unit is reserved for the terminator that Finish writes, so chars must not be 0.
        // Once set, overflow stays set and Finish discards the whole path.
        if (used + 1 >= chars) {
            overflow = true;
            return;
        }
        dst[used++] = c == L'/' ? L'\\' : c;
    }
    void Put(const wchar_t* s) {
        while (*s)
            Put(*s++);
    }
    bool EndsInSlash() const { return used && dst[used - 1] == L'\\'; }
    // Terminates; an overflowed path is no path at all.
    unsigned Finish() {
        if (overflow) {
            dst[0] = 0;
            return ERROR_FILENAME_EXCED_RANGE;
        }
        dst[used] = 0;
        return 0;
    }
};
}  // namespace

// Returns 0, or ERROR_FILENAME_EXCED_RANGE with dst empty. No slash is put between drive and dir,
// so the caller's dir decides: "C:" with "\a/b", "c" and "txt" gives "C:\a\b\c.txt", while "a/b"
// would give the drive-relative "C:a\b\c.txt".
unsigned PathMake(wchar_t* dst, unsigned dstChars, const wchar_t* drive, const wchar_t* dir, const wchar_t* fname,
                  const wchar_t* ext) {
    ASSERT(dst);
    ASSERT(dstChars);
    PathWriter out = {dst, dstChars, 0, false};
    if (drive && *drive) {
        out.Put(drive);
        const wchar_t* path = dst + out.used;
        // A drive part must not end in a slash, because dir brings its own. The overflow test
        // comes first since nothing may have been written before path[-1].
        ASSERT_TEXT(out.overflow || !PathIsSlash(path[-1]), "!IsSlash(path[-1])");
    }
    if (dir && *dir) {
        out.Put(dir);
        if (!out.EndsInSlash())
            out.Put(L'\\');
    }
    if (fname) {
        // Leading slashes are dropped because dir has already ended in one.
        while (PathIsSlash(*fname))
            ++fname;
        out.Put(fname);
    }
    if (ext && *ext) {
        if (*ext != L'.')
            out.Put(L'.');
        out.Put(ext);
    }
    return out.Finish();
}

// Points into path itself. The search starts behind the volume, so a bare "\\server\share" has an
// empty name, as has a path ending in a slash. A colon also ends a prefix: "C:a.txt" gives
// "a.txt".
const wchar_t* PathFindFileName(const wchar_t* path) {
    ASSERT(path);
    const wchar_t* name = path + PathRootChars(path);
    for (const wchar_t* p = name; *p; ++p)
        if (PathIsSlash(*p) || *p == L':')
            name = p + 1;
    return name;
}

// Searches only the file name, so the dot in "C:\v1.2\readme" is not taken. Without an extension
// the result points at the terminator and is never null.
const wchar_t* PathFindExtension(const wchar_t* path) {
    const wchar_t* p = PathFindFileName(path);
    const wchar_t* dot = nullptr;
    for (; *p; ++p)
        if (*p == L'.')
            dot = p;
    return dot ? dot : p;
}

// A drive-relative "C:name" and a rooted "\name" both count as not relative, though each still
// depends on a current drive or folder. PathGetFullRelative handles these forms before it asks
// here.
bool PathIsRelative(const wchar_t* path) {
    ASSERT(path);
    return !PathIsSlash(path[0]) && !(path[0] && path[1] == L':');
}

unsigned PathFromString(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    wchar_t full[MAX_PATH];
    DWORD n = *src ? GetFullPathNameW(src, MAX_PATH, full, nullptr) : 0;
    // On success GetFullPathNameW returns the length without the terminator; for a short buffer it
    // returns the size needed, which is caught here as well. n must stay below dstChars so that n
    // + 1 units fit.
    if (!n || n >= MAX_PATH || n >= dstChars) {
        dst[0] = 0;
        return 0;
    }
    memcpy(dst, full, (n + 1) * sizeof(wchar_t));
    return 1;
}

// Resolved by joining and normalising rather than by changing the current
// directory, which belongs to every thread of the process.
unsigned PathGetFullRelative(wchar_t* dst, const wchar_t* path, unsigned dstChars, const wchar_t* baseDir) {
    // Returns 1, or 0 with dst empty. dst is cleared before the inputs are read, so neither path
    // nor baseDir may share its memory. With base "D:\a", "x" gives "D:\a\x", "\x" gives "D:\x",
    // "d:x" gives "D:\a\x" and "..\x" gives "D:\x".
    ASSERT(dst);
    ASSERT(path);
    ASSERT(dstChars);
    ASSERT(baseDir);
    dst[0] = 0;

    wchar_t base[MAX_PATH];
    if (!PathFromString(base, baseDir, MAX_PATH))
        return 0;
    DWORD attributes = GetFileAttributesW(base);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;

    // Twice the usual size, because a joined path may be too long before its ".." parts are
    // resolved and fit afterwards.
    wchar_t joined[2 * MAX_PATH];
    PathWriter out = {joined, 2 * MAX_PATH, 0, false};
    unsigned baseRoot = PathRootChars(base);
    if (PathIsSlash(path[0]) && !PathIsSlash(path[1])) {
        // Rooted on the base folder's volume.
        for (unsigned i = 0; i < baseRoot; ++i)
            out.Put(base[i]);
        out.Put(path);
    } else if (path[0] && path[1] == L':' && !PathIsSlash(path[2]) && baseRoot == 2 &&
               PathCharsEqualNoCase(path, base, 1)) {
        // "X:name" on the base folder's own drive.
        out.Put(base);
        if (!out.EndsInSlash())
            out.Put(L'\\');
        out.Put(path + 2);
    } else if (!PathIsRelative(path)) {
        // Full paths, UNC paths and "X:name" on another drive do not use the base folder;
        // PathFromString resolves them by itself.
        out.Put(path);
    } else {
        out.Put(base);
        if (!out.EndsInSlash())
            out.Put(L'\\');
        out.Put(path);
    }
    if (out.Finish())
        return 0;
    return PathFromString(dst, joined, dstChars);
}

// Returns 1, or 0 with dst empty when nothing is shared or the result does not fit. From the file
// "C:\a\b\f.txt" to "C:\a\c\g.txt", the shared prefix is "C:\a" (4 characters), one level "b"
// remains, and the result is "..\c\g.txt".
unsigned PathMakeRelative(wchar_t* dst, unsigned fromFlags, const wchar_t* from, unsigned toFlags, const wchar_t* to,
                          unsigned dstChars) {
    (void)toFlags;
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    dst[0] = 0;

    // Unless flagged as a folder, from is a file whose name is not a level to climb out of.
    unsigned fromLen = (fromFlags & PATH_RELATIVE_IS_DIR) ? StrLen(from) : (unsigned)(PathFindFileName(from) - from);
    while (fromLen && PathIsSlash(from[fromLen - 1]))
        --fromLen;

    // The longest run of whole leading components both share.
    unsigned prefix = 0;
    for (unsigned pos = 0; pos < fromLen;) {
        unsigned a = pos;
        while (a < fromLen && !PathIsSlash(from[a]))
            ++a;
        unsigned b = pos;
        while (to[b] && !PathIsSlash(to[b]))
            ++b;
        // Components of different length cannot match, so "C:\ab" never passes as a prefix of
        // "C:\abc".
        if (a != b)
            break;
        // Empty components, such as those before a UNC server name, are stepped over but do not
        // count as shared. Two different servers therefore leave prefix at 0.
        if (a > pos) {
            if (!PathCharsEqualNoCase(from + pos, to + pos, a - pos))
                break;
            prefix = a;
        }
        // Stepping on past the end of either path would read behind its terminator.
        if (a >= fromLen || !to[a])
            break;
        pos = a + 1;
    }
    if (!prefix)
        return 0;
    ASSERT_TEXT(!to[prefix] || PathIsSlash(to[prefix]), "IsSlash(to[prefixLength])");

    // Counts the starts of the components of from behind the prefix, each of which costs one "..".
    // prefix is at least 1 here, so from[i - 1] is valid.
    unsigned levels = 0;
    for (unsigned i = prefix; i < fromLen; ++i)
        if (!PathIsSlash(from[i]) && PathIsSlash(from[i - 1]))
            ++levels;

    PathWriter out = {dst, dstChars, 0, false};
    if (!levels)
        out.Put(L'.');
    for (unsigned i = 0; i < levels; ++i)
        out.Put(i + 1 < levels ? L"..\\" : L"..");
    // The rest of to begins with its own slash or is empty, so a file in the same folder gives
    // ".\g.txt" and the folder itself gives ".".
    out.Put(to + prefix);
    return out.Finish() ? 0 : 1;
}

void PathGetProgramFile(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when it had to cut the name, so that value
    // counts as failure.
    if (!n || n >= MAX_PATH) {
        LOG_AT(LOG_WARNING, "GetModuleName() failed %#x", (unsigned)GetLastError());
        return;
    }
    if (!PathFromString(dst, module, dstChars))
        LOG_AT(LOG_WARNING, "GetFullPathName() failed %#x", (unsigned)GetLastError());
}

bool PathGetTempDir(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (!n || n >= MAX_PATH || n >= dstChars) {
        dst[0] = 0;
        return false;
    }
    memcpy(dst, temp, (n + 1) * sizeof(wchar_t));
    return true;
}

unsigned GetPersonalDir(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    // SHGetFolderPathW takes no buffer size and may write up to MAX_PATH units, whatever dstChars
    // says.
    ASSERT_TEXT(dstChars >= MAX_PATH, "chars>=MAX_PATH");
    HRESULT result = SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, dst);
    if (FAILED(result)) {
        LOG_AT(LOG_WARNING, "GetPersonalDir() failed %#x", (unsigned)result);
        dst[0] = 0;
        return 0;
    }
    dst[MAX_PATH - 1] = 0;
    return StrLen(dst);
}

void PathSetCurrentToProgramDir() {
    wchar_t dir[MAX_PATH];
    // Cutting at the file name leaves the folder with its trailing slash, so a program in a
    // drive's root gives "C:\" and not the drive-relative "C:".
    PathGetProgramFile(dir, MAX_PATH);
    if (!dir[0])
        return;
    *(wchar_t*)PathFindFileName(dir) = 0;
    SetCurrentDirectoryW(dir);
}

// The result is the length on success, 0 on failure, and the size needed with the terminator when
// chars is too small, so callers must compare it with chars.
DWORD OsGetCurrentDirectory(unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    return GetCurrentDirectoryW(chars, dst);
}

BOOL OsSetCurrentDirectory(const wchar_t* dir) {
    ASSERT(dir);
    return SetCurrentDirectoryW(dir);
}

// Folders this process has created (or found already there when asked to
// create them), so removals never climb into a folder that was there before.
namespace {
struct PathDirRecord {
    TLink<PathDirRecord> link;
    bool                 created;
    wchar_t              path[MAX_PATH];  // full, without a trailing slash
};

// The lock must be held from Find until the caller is done with the record, because PathDirForget
// may delete it on another thread. Paths are compared as text without case, so they must be full
// and trimmed.
struct PathDirTable {
    CCritSect           lock;
    TList<PathDirRecord> records{offsetof(PathDirRecord, link)};

    PathDirRecord* Find(const wchar_t* path) {
        unsigned len = StrLen(path);
        for (PathDirRecord* r = records.Head(); r; r = records.Next(r))
            if (StrLen(r->path) == len && PathCharsEqualNoCase(r->path, path, len))
                return r;
        return nullptr;
    }
};
}  // namespace

// Made on first use and never destroyed: workers still running during the
// exit processing may create folders.
static PathDirTable& PathDirs() {
    static PathDirTable* s_table = new PathDirTable;
    return *s_table;
}

// The path without trailing slashes (a bare root keeps its own).
static void PathTrimSlashes(wchar_t* path) {
    unsigned len = StrLen(path);
    unsigned root = PathRootChars(path);
    // "C:\a\" becomes "C:\a", but "C:\" has length 3 with a root of 2 and stays, since "C:" would
    // mean the drive's current folder.
    while (len > root + 1 && PathIsSlash(path[len - 1]))
        path[--len] = 0;
}

// Trims its own copy so that "C:\a\" and "C:\a" share one record.
static void PathDirRemember(const wchar_t* level, bool created) {
    wchar_t path[MAX_PATH];
    StrCopy(path, level, MAX_PATH);
    PathTrimSlashes(path);
    PathDirTable& table = PathDirs();
    CCritSectLock hold(table.lock);
    PathDirRecord* r = table.Find(path);
    if (r) {
        // A folder found there before stays so, unless it is made anew.
        r->created = r->created || created;
        return;
    }
    r = new PathDirRecord;
    r->created = created;
    StrCopy(r->path, path, MAX_PATH);
    table.records.LinkTail(r);
}

// 1 created by this process, 0 found there before, -1 unknown.
static int PathDirOrigin(const wchar_t* path) {
    PathDirTable& table = PathDirs();
    CCritSectLock hold(table.lock);
    PathDirRecord* r = table.Find(path);
    return r ? (r->created ? 1 : 0) : -1;
}

static void PathDirForget(const wchar_t* path) {
    PathDirTable& table = PathDirs();
    CCritSectLock hold(table.lock);
    // A folder without a record gives null, which delete ignores.
    delete table.Find(path);
}

// Overwrites *error on success too, so after a run of levels only the outcome of the last one
// remains.
static bool PathCreateLevel(const wchar_t* level, DWORD* error) {
    if (CreateDirectoryW(level, nullptr)) {
        PathDirRemember(level, true);
        *error = 0;
        return true;
    }
    *error = GetLastError();
    return false;
}

unsigned PathCreateDirectory(const wchar_t* path, unsigned flags) {
    ASSERT(path);
    wchar_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        if (!(flags & PATH_CREATE_SYSTEM_ERRORS))
            return PATH_CREATE_FAILED;
        DWORD error = GetLastError();
        return error ? error : ERROR_FILENAME_EXCED_RANGE;  // never 0: that is success
    }
    if (flags & PATH_CREATE_FILE_PATH)
        *(wchar_t*)PathFindFileName(full) = 0;

    DWORD error = 0;
    if (flags & PATH_CREATE_ALL_LEVELS) {
        // Starts behind the root, which cannot be created. For "C:\a\b" the loop tries "C:\a\" and
        // the step after it tries the full path. Failures on upper levels are passed over: they
        // usually just exist, and a real obstacle makes the last level fail as well.
        unsigned i = PathRootChars(full);
        while (PathIsSlash(full[i]))
            ++i;
        wchar_t level[MAX_PATH];
        for (; full[i]; ++i) {
            if (!PathIsSlash(full[i]) || PathIsSlash(full[i - 1]))
                continue;
            memcpy(level, full, (i + 1) * sizeof(wchar_t));
            level[i + 1] = 0;
            PathCreateLevel(level, &error);
        }
        // A path ending in a slash had its last level tried in the loop; a second try would report
        // the new folder as already existing.
        if (!PathIsSlash(full[i - 1]))
            PathCreateLevel(full, &error);
    } else {
        PathCreateLevel(full, &error);
    }
    if (!error)
        return PATH_CREATE_OK;

    // The name may belong to a file, so the attributes tell whether a folder is really there.
    // Recording it as found keeps a later removal with PATH_REMOVE_PARENTS from taking it.
    DWORD attributes = error == ERROR_ALREADY_EXISTS ? GetFileAttributesW(full) : INVALID_FILE_ATTRIBUTES;
    bool isDir = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (isDir)
        PathDirRemember(full, false);

    if (flags & PATH_CREATE_SYSTEM_ERRORS)
        return error == ERROR_ALREADY_EXISTS && isDir && !(flags & PATH_CREATE_MUST_BE_NEW) ? 0 : error;
    if (error == ERROR_ACCESS_DENIED)
        return PATH_CREATE_ACCESS_DENIED;
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
        return PATH_CREATE_FAILED;
    if (!isDir)
        return PATH_CREATE_NOT_DIRECTORY;
    return (flags & PATH_CREATE_MUST_BE_NEW) ? PATH_CREATE_EXISTS : PATH_CREATE_OK;
}

// Reparse points are left alone. RemoveDirectoryW refuses a folder that is not empty, which is
// also what ends the climb in PathRemoveDirectory. The record goes only after the folder has gone.
static bool PathRemoveOne(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (!RemoveDirectoryW(path))
        return false;
    PathDirForget(path);
    return true;
}

void PathRemoveDirectory(const wchar_t* path, unsigned flags) {
    ASSERT(path);
    wchar_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return;
    if (flags & PATH_REMOVE_FILE_PATH)
        *(wchar_t*)PathFindFileName(full) = 0;
    PathTrimSlashes(full);

    if (!(flags & PATH_REMOVE_PARENTS)) {
        PathRemoveOne(full);
        return;
    }
    // The named folder is kept only when known to have been there before; an unknown one may go.
    // Parents are held to a stricter rule below: they must be known as created by this process.
    if (PathDirOrigin(full) == 0 || !PathRemoveOne(full))
        return;
    unsigned root = PathRootChars(full);
    for (;;) {
        wchar_t* name = (wchar_t*)PathFindFileName(full);
        // Stops below the root: for "C:\a\b" the name is at 5, above root + 1 = 3, so "C:\a" is
        // tried next; there the name is at 3 and the climb ends.
        if (name <= full + root + 1)
            return;
        name[-1] = 0;  // the parent
        PathTrimSlashes(full);
        if (PathDirOrigin(full) != 1 || !PathRemoveOne(full))
            return;
    }
}

bool PathDeleteFile(const wchar_t* path) {
    ASSERT(path);
    return DeleteFileW(path) != FALSE;
}

bool PathFileExists(const wchar_t* path) {
    ASSERT(path);
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t OsGetDiskFreeSpace(const wchar_t* path) {
    ASSERT(path);
    // The extra unit leaves room for the slash added to a path that fills MAX_PATH.
    wchar_t root[MAX_PATH + 1];
    StrCopy(root, path, MAX_PATH);
    unsigned len = StrLen(root);
    if (!len || !PathIsSlash(root[len - 1])) {
        root[len] = L'\\';
        root[len + 1] = 0;
    }
    ULARGE_INTEGER available, total, totalFree;
    // The space available to the caller can be below the volume's free space when quotas apply, so
    // the smaller one counts.
    if (GetDiskFreeSpaceExW(root, &available, &total, &totalFree))
        return available.QuadPart < totalFree.QuadPart ? available.QuadPart : totalFree.QuadPart;
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    // The cast makes the product 64-bit: 8 sectors of 512 bytes in 2,000,000 clusters are
    // 8,192,000,000 bytes, more than 32 bits hold. A result of 0 can mean a full volume or a
    // failed query.
    if (GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return (uint64_t)sectorsPerCluster * bytesPerSector * freeClusters;
    return 0;
}

// Also applied to subfolders during the descent, so without PATH_FIND_HIDDEN nothing below a
// hidden folder is listed.
static bool PathFindAdmits(const WIN32_FIND_DATAW& data, unsigned flags) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
        return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FIND_SYSTEM))
        return false;
    return true;
}

static bool PathIsDotName(const wchar_t* name) {
    return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]));
}

// folder + name into dst; false when it does not fit.
static bool PathJoin(wchar_t* dst, const wchar_t* folder, unsigned folderChars, const wchar_t* name,
                     const wchar_t* tail = nullptr) {
    PathWriter out = {dst, MAX_PATH, 0, false};
    for (unsigned i = 0; i < folderChars; ++i)
        out.Put(folder[i]);
    out.Put(name);
    if (tail) {
        out.Put(L'\\');
        out.Put(tail);
    }
    return !out.Finish();
}

// Adds the matches of this folder first, then descends. For "C:\a\*.txt" the folder part is
// "C:\a\", and a subfolder "b" is searched as "C:\a\b\*.txt".
static void PathFindIn(TArray<PathFindEntry>* array, const wchar_t* pattern, unsigned flags) {
    const wchar_t* namePart = PathFindFileName(pattern);
    unsigned folderChars = (unsigned)(namePart - pattern);

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            LOG_AT(LOG_WARNING, L"PathFindFiles(%s) failed %#x", pattern, (unsigned)error);
            // Puts the code back after logging, which may have changed the thread's last error.
            // Finding nothing is not logged.
            SetLastError(error);
        }
    } else {
        do {
            bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The dot-name test belongs to the folder case only. continue goes to the loop
            // condition, so a skipped entry still advances the search.
            if (isDir ? !(flags & PATH_FIND_DIRS) || PathIsDotName(data.cFileName) : !(flags & PATH_FIND_FILES))
                continue;
            if (!PathFindAdmits(data, flags))
                continue;
            PathFindEntry entry;
            if (!PathJoin(entry.path, pattern, folderChars, data.cFileName))
                continue;
            entry.flags = isDir ? PATH_ENTRY_DIR : PATH_ENTRY_FILE;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                entry.flags |= PATH_ENTRY_HIDDEN;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)
                entry.flags |= PATH_ENTRY_SYSTEM;
            entry.unused = 0;
            entry.size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
            entry.writeTime = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
            array->Add(entry);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }

    if (!(flags & PATH_FIND_RECURSE) && !StrStr(pattern, L"**"))
        return;
    wchar_t sub[MAX_PATH];
    // Subfolders need a search of their own with "*", because their names seldom match a pattern
    // such as "*.txt".
    if (!PathJoin(sub, pattern, folderChars, L"*"))
        return;
    find = FindFirstFileW(sub, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // Reparse points (junctions, links) may lead anywhere, even back up the tree.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            PathIsDotName(data.cFileName) || !PathFindAdmits(data, flags))
            continue;
        // The name part is carried along, so a "**" in it keeps the descent going on deeper levels
        // without the flag. Subfolders whose path would not fit are left out.
        if (PathJoin(sub, pattern, folderChars, data.cFileName, namePart))
            PathFindIn(array, sub, flags);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void PathFindFiles(TArray<PathFindEntry>* array, const wchar_t* pattern, unsigned flags) {
    ASSERT(array);
    ASSERT(pattern);
    PathFindIn(array, pattern, flags);
}

// pick receives full paths, not bare names, and its result is returned unchanged; 0 is also
// returned for a null argument or a path that does not fit.
unsigned PathPickNumber(const wchar_t* folder, const wchar_t* pattern,
                        unsigned (*pick)(const wchar_t* const* names, unsigned count)) {
    wchar_t path[MAX_PATH];
    if (!ALWAYS(folder && pattern && pick) || !PathCombine(path, folder, pattern, MAX_PATH))
        return 0;
    TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
    PathFindFiles(&found, path, PATH_FIND_FILES | PATH_FIND_DIRS | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    TArray<const wchar_t*> names;
    // Iterates by reference because names keeps pointers into the entries; found must stay alive
    // and unchanged until pick returns.
    for (const PathFindEntry& entry : found)
        names.Add(entry.path);
    return pick(names.Ptr(), names.Count());
}
