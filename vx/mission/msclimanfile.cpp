// The context's manifest cache and archive file 5.
#include "vx/mission/msclictx.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"

using namespace IMissionCli;

const MissionManifestCache& MissionManifestGet() { return Ctx()->manifest; }

void MissionManifestLoad() {
    MissionManifestCache* cache = &Ctx()->manifest;
    if (cache->flags & MISSION_CACHE_LOADED)
        return;
    const void* data = nullptr;
    uint32_t bytes = 0;
    HFile file = nullptr;
    if (ArchiveFileExists(nullptr, MISSION_ARCHIVE_FILE_MANIFEST, 0)) {
        unsigned error = 0;
        file = FileOpen(MISSION_ARCHIVE_FILE_MANIFEST, FILE_OPEN_READ, &error);
        if (file)
            data = FileLock(file, &bytes);
    }
    MissionManifestCacheDecode(data, bytes, TimeGetFileTime(), cache);
    if (data)
        FileUnlock(file, data);
    if (file)
        HandleClose(file);
}

void MissionManifestSave() {
    MissionManifestCache* cache = &Ctx()->manifest;
    if ((cache->flags & (MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED)) != (MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED))
        return;
    cache->flags &= ~MISSION_CACHE_CHANGED;
    TArray<uint8_t> bytes;
    MissionManifestCacheEncode(*cache, &bytes);
    unsigned error = 0;
    HFile file = FileOpen(MISSION_ARCHIVE_FILE_MANIFEST, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_WARNING, "Failed to write archive file %u (%u)", MISSION_ARCHIVE_FILE_MANIFEST, error);
        return;
    }
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
}

void MissionManifestClearMask() {
    MissionManifestLoad();
    MissionManifestCache* cache = &Ctx()->manifest;
    MemZero(cache->mask, sizeof(cache->mask));
    cache->time = TimeGetFileTime();
    cache->flags |= MISSION_CACHE_CHANGED;
    MissionManifestSave();
}

void MissionManifestReset() {
    MissionManifestSave();
    MemZero(&Ctx()->manifest, sizeof(MissionManifestCache));
}
