/*
 * Builds paths by taking one apart into drive, directory, name and extension and joining the parts
 * that are wanted. The functions that start from a whole path split it into a local PathParts
 * through PathBegin, then pass the parts they keep to PathMake, directly or through PathJoin.
 * PathCombine has nothing to split and copies its inputs instead. Failures found before the join
 * empty dst through PathFail; PathMake empties it itself when the result does not fit.
 */
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/ospath.h"
#include "base/rtl/err.h"

namespace {
// The parts of a path, copied out so that dst may be the path itself.
struct PathParts {
    wchar_t drive[MAX_PATH];
    wchar_t dir[MAX_PATH];
    wchar_t fname[MAX_PATH];
    wchar_t ext[MAX_PATH];
};
}  // namespace

static bool PathFail(wchar_t* dst) {
    dst[0] = 0;
    return false;
}

static bool PathSplitParts(const wchar_t* src, PathParts* parts) {
    // MAX_PATH counts the terminator, so 259 characters is the longest source accepted.
    if (StrLen(src) >= MAX_PATH)
        return false;  // the split would cut it
    PathSplit(src, parts->drive, parts->dir, parts->fname, parts->ext);
    return true;
}

static bool PathJoin(wchar_t* dst, unsigned dstChars, const PathParts& parts, const wchar_t* fname, const wchar_t* ext) {
    return PathMake(dst, dstChars, parts.drive, parts.dir, fname, ext) == 0;
}

// Checks the common arguments and splits src.
static bool PathBegin(wchar_t* dst, const wchar_t* src, unsigned dstChars, PathParts* parts) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    return PathSplitParts(src, parts);
}

bool PathCombine(wchar_t* dst, const wchar_t* dir, const wchar_t* fname, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dir);
    ASSERT(fname);
    ASSERT(dstChars);
    wchar_t dirCopy[MAX_PATH], fnameCopy[MAX_PATH];
    if (StrLen(dir) >= MAX_PATH || StrLen(fname) >= MAX_PATH)
        return PathFail(dst);
    // dst may be dir or fname, and PathMake would then write over its own input.
    StrCopy(dirCopy, dir, MAX_PATH);
    StrCopy(fnameCopy, fname, MAX_PATH);
    return PathMake(dst, dstChars, nullptr, dirCopy, fnameCopy, nullptr) == 0;
}

bool PathGetProgramDir(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar_t file[MAX_PATH];
    PathGetProgramFile(file, MAX_PATH);
    // An empty string is the only sign of failure PathGetProgramFile gives.
    if (!*file)
        return PathFail(dst);
    return PathRemoveFilename(dst, file, dstChars);
}

bool PathGetFilename(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    PathParts parts;
    if (!PathBegin(dst, src, dstChars, &parts))
        return PathFail(dst);
    return PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext) == 0;
}

bool PathRemoveExtension(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    PathParts parts;
    if (!PathBegin(dst, src, dstChars, &parts))
        return PathFail(dst);
    return PathJoin(dst, dstChars, parts, parts.fname, nullptr);
}

bool PathRemoveFilename(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    PathParts parts;
    if (!PathBegin(dst, src, dstChars, &parts))
        return PathFail(dst);
    return PathJoin(dst, dstChars, parts, nullptr, nullptr);
}

bool PathSetExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars) {
    // Unlike src, ext is not copied into the parts, so it is still being read while dst is
    // written.
    ASSERT(dst != ext);
    PathParts parts;
    if (!PathBegin(dst, src, dstChars, &parts))
        return PathFail(dst);
    return PathJoin(dst, dstChars, parts, parts.fname, ext);
}

bool PathSetDefaultExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars) {
    ASSERT(dst != ext);
    PathParts parts;
    if (!PathBegin(dst, src, dstChars, &parts))
        return PathFail(dst);
    // With ext "log", "a\b" becomes "a\b.log", while "a\b.txt" keeps its ".txt".
    return PathJoin(dst, dstChars, parts, parts.fname, *parts.ext ? parts.ext : ext);
}
