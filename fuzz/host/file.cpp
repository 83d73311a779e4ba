// The file layer's whole-file reads on the host, over the in-memory files
// (hostfile.h): a file opens when the fuzz target has placed it, and is
// ready at once.  Archive ids name files by their path strings, as in the
// product.
#include "base/rtl/file.h"
#include "base/rtl/err.h"
#include "fuzz/host/hostfile.h"

#include <stdlib.h>
#include <string.h>

namespace {
class HostOpenFile : public CHandleObject {
public:
    const uint8_t* data = nullptr;
    size_t         bytes = 0;
};
}  // namespace

constexpr uint32_t ID_UNITS = 0xFF00;
constexpr wchar_t  ID_BASE = 0x100;

void FileIdToPath(uint32_t fileId, wchar_t path[3]) {
    ASSERT(fileId);
    ASSERT(fileId <= FILE_ID_MAX);
    path[0] = (wchar_t)((fileId - 1) % ID_UNITS + ID_BASE);
    path[1] = (wchar_t)((fileId - 1) / ID_UNITS + ID_BASE);
    path[2] = 0;
}

uint32_t ExtractArchiveFileId(const wchar_t* path, unsigned* stream) {
    if (stream)
        *stream = 0;
    if (!path || path[0] < ID_BASE || path[1] < ID_BASE || (path[2] && (path[2] < ID_BASE || path[3])))
        return 0;
    if (stream)
        *stream = path[2] & 0xFF;
    return (uint32_t)path[0] + (uint32_t)path[1] * ID_UNITS - 0xFF00FF;
}

HFile FileOpenPath(const wchar_t* path, unsigned flags, unsigned* error) {
    ASSERT(path);
    ASSERT(flags == FILE_OPEN_READ);
    size_t bytes = 0;
    const uint8_t* data = HostFileGet(path, &bytes);
    if (error)
        *error = data ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND;
    if (!data)
        return nullptr;
    HostOpenFile* file = new HostOpenFile;
    file->data = data;
    file->bytes = bytes;
    return (HFile)HandleCreate(file, "HFile", HandleKey("file"));
}

bool FileIsReady(HFile file) { return HandleGet<HostOpenFile>(file, HandleKey("file")) != nullptr; }

const void* FileLock(HFile handle, uint32_t* bytes) {
    HostOpenFile* file = HandleGet<HostOpenFile>(handle, HandleKey("file"));
    ASSERT(file);
    *bytes = (uint32_t)file->bytes;
    return file->data;
}

void FileUnlock(HFile, const void*) {}
// Host files are read-only: a rewrite fails and keeps the old contents.
bool FileWrite(HFile, const void*, uint32_t) { return false; }
