// The composite data file in the archive.
#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

namespace {

// Opens the composite data file by its archive id, hands the locked bytes to the parser and
// releases everything before returning. It also turns file ids into archive paths, refusing ids
// that are zero, above the limit or carry the reserved bit.
constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000;

}  // namespace

void CpsStartup() { CpsDataLoad(CPS_DATA_FILE_ID); }

bool CpsDataLoad(uint32_t fileId) {
    CpsDataClear();
    HFile file = FileOpen(fileId, FILE_OPEN_READ, nullptr);
    if (!file) {
        LogMsg(LOG_FAILURE, "Failed to open composite data file %#x", fileId);
        return false;
    }
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    bool parsed = false;
    if (!data) {
        LogMsg(LOG_FAILURE, "Failed to read composite data file %#x", fileId);
    } else {
        parsed = CpsDataParse(data, bytes);
        FileUnlock(file, data);
    }
    HandleClose(file);
    // A file that opened but could not be locked is kept; only one that was read and then failed
    // to parse is deleted.
    if (data && !parsed) {
        // Deleted so that the next start downloads it again; the archive's
        // header is written when it is next idle.
        LogMsg(LOG_FAILURE, "Failed to parse composite data file (corrupt)");
        ArchiveDeleteFile(nullptr, fileId);
        ArchiveSetFlushMode(nullptr, true);
    }
    return parsed;
}

bool CpsFileIdToPath(uint32_t fileId, wchar_t* path, unsigned pathChars) {
    if (NEVER(!path))
        return false;
    ASSERT(pathChars >= CPS_FILE_ID_PATH_CHARS);
    // Emptied before the checks, so a refused id leaves an empty string.
    if (pathChars)
        path[0] = 0;
    if (pathChars < CPS_FILE_ID_PATH_CHARS || !fileId || (fileId & FILE_ID_RESERVED_BIT) || fileId > FILE_ID_MAX)
        return false;
    FileIdToPath(fileId, path);
    return true;
}
