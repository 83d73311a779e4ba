// The image functions that reach files: loading and saving by path or
// archive id through the file layer.
#include "engine/gr/grimage.h"

#include "base/rtl/err.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <wchar.h>

bool GrImageLoadFile(const wchar_t* path, uint8_t*** bits, uint32_t** palette, GrFormat* format, Coord2u* dims,
                     uint32_t* levels) {
    HFile file = path ? FileOpenPath(path, FILE_OPEN_READ, nullptr) : nullptr;
    if (!file)
        return GrImageLoadFromMemory(0, nullptr, bits, palette, format, dims, levels);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    bool result = GrImageLoadFromMemory(bytes, data, bits, palette, format, dims, levels);
    FileUnlock(file, data);
    HandleClose(file);
    return result;
}

// The extension of a path as ASCII ("" when it holds anything else), for the
// writer table.
static void PathExtension(const wchar_t* path, char* ext, size_t extChars) {
    const wchar_t* dot = wcsrchr(path, L'.');
    const wchar_t* s = dot ? dot + 1 : path;
    size_t i = 0;
    for (; s[i] && i + 1 < extChars; ++i) {
        if (s[i] >= 0x80 || s[i] < 0x20) {
            ext[0] = 0;
            return;
        }
        ext[i] = (char)s[i];
    }
    ext[s[i] ? 0 : i] = 0;
}

static bool PathIsPresent(const wchar_t* path) {
    if (ExtractArchiveFileId(path))
        return ArchiveFileExists(nullptr, path);
    return PathFileExists(path);
}

bool GrImageSaveFile(const wchar_t* path, const uint8_t* const* bits, const uint32_t* palette, GrFormat format,
                     Coord2u dims, uint32_t levels) {
    if (!ALWAYS(path))
        return false;
    char ext[8];
    PathExtension(path, ext, sizeof(ext));
    GrImageBytes data(65536);
    if (!GrImageSaveToMemory(&data, ext, bits, palette, format, dims, levels))
        return false;

    // A disk file is replaced whole (written and flushed beside it, then moved
    // over it), so a failed write is reported and never leaves half a file.
    const bool existed = PathIsPresent(path);
    unsigned flags = FILE_OPEN_WRITE | (ExtractArchiveFileId(path) ? 0u : (unsigned)FILE_OPEN_SAFE_REPLACE);
    unsigned error = 0;
    HFile file = FileOpenPath(path, flags, &error);
    if (!file) {
        LogMsg(LOG_WARNING, L"Cannot write the image %s (error %u)", path, error);
        return false;
    }
    bool written = FileWrite(file, data.Ptr(), data.Count());
    HandleClose(file);
    if (!written) {
        LogMsg(LOG_WARNING, L"Writing the image %s failed", path);
        if (!existed)
            FileDeletePath(path, nullptr);
    }
    return written;
}

