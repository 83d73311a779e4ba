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

// ---- Manifest phases and the mission check ----------------------------------------

const unsigned MISSION_MANIFEST_PHASE_BYTES_MAX = 4u << 20;
// The server's bytes are kept as they come; a message out of order (a phase
// number above 1, bytes with no open phase) carries nothing usable and is
// dropped with a log line.

void IMissionCli::ManifestClearState(MissionCliContext* c) {
    for (TArray<uint8_t>& phase : c->manifestPhase)
        phase.Clear();
    c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
    c->checkQueue.Clear();
}

void IMissionCli::ManifestOpenPhase(uint32_t phase) {
    MissionCliContext* c = Ctx();
    if (phase >= MISSION_MANIFEST_PHASES) {
        LogMsg(LOG_WARNING, "Manifest: invalid phase %u", phase);
        c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
        return;
    }
    c->manifestPhase[phase].Clear();
    c->manifestOpenPhase = phase;
}

void IMissionCli::ManifestAppend(uint32_t bytes, const uint8_t* data) {
    MissionCliContext* c = Ctx();
    if (c->manifestOpenPhase >= MISSION_MANIFEST_PHASES) {
        LogMsg(LOG_WARNING, "Manifest: %u bytes with no open phase", bytes);
        return;
    }
    // A manifest lists file ids a few bytes each: a phase far past any real
    // one is a server fault, and is dropped rather than grown without end.
    TArray<uint8_t>& phase = c->manifestPhase[c->manifestOpenPhase];
    if (phase.Count() + bytes > MISSION_MANIFEST_PHASE_BYTES_MAX) {
        LogMsg(LOG_WARNING, "Manifest: phase %u over %u bytes, dropped", c->manifestOpenPhase,
               MISSION_MANIFEST_PHASE_BYTES_MAX);
        phase.Clear();
        c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
        return;
    }
    phase.AddRange(data, bytes);
}

void IMissionCli::ManifestRecordVersion(uint32_t mission, uint32_t version) {
    if (mission >= MISSIONS) {
        LogMsg(LOG_WARNING, "Manifest: mission %u out of range", mission);
        return;
    }
    MissionManifestLoad();
    MissionManifestCache* cache = &Ctx()->manifest;
    uint8_t bit = (uint8_t)(1u << (mission & 7));
    if ((cache->mask[mission / 8] & bit) && cache->versions[mission] == version)
        return;
    cache->mask[mission / 8] |= bit;
    cache->versions[mission] = version;
    cache->flags |= MISSION_CACHE_CHANGED;
}

void IMissionCli::ManifestCheckVersions(uint32_t count, const uint32_t (*pairs)[2]) {
    MissionCliContext* c = Ctx();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t mission = pairs[i][0], version = pairs[i][1];
        if (mission >= MISSIONS) {
            LogMsg(LOG_WARNING, "Manifest: mission %u out of range", mission);
            continue;
        }
        MissionManifestLoad();
        if (c->manifest.versions[mission] == version)
            ManifestRecordVersion(mission, version);
        else
            c->checkQueue.Add(mission);
    }
    MissionManifestSave();
    ManifestCheckContinue();
}

void IMissionCli::ManifestCheckContinue() {
    MissionCliContext* c = Ctx();
    MissionManifestLoad();
    if (c->checkQueue.Count()) {
        struct {
            uint32_t msgId;
            uint32_t mission;
        } msg = { 145, c->checkQueue[0] };
        c->checkQueue.RemoveAt(0);
        Links().gameSend(sizeof(msg), &msg);
        return;
    }
    struct {
        uint32_t msgId;
        uint32_t count;
        uint8_t  mask[MISSION_MASK_BYTES];
    } msg;
    static_assert(sizeof(msg) == 120, "message 144");
    msg.msgId = 144;
    msg.count = MISSION_MASK_BYTES;
    MemCopy(msg.mask, c->manifest.mask, sizeof(msg.mask));
    Links().gameSend(sizeof(msg), &msg);
}
