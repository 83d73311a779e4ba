// The context's manifest cache and archive file 5.
#include "vx/mission/msclictx.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/download/download.h"
#include "vx/download/dntrack.h"
#include "vx/uimsg/uimsg.h"

#include <utility>

using namespace IMissionCli;

// Keeps the record of which missions' files are fully downloaded and drives the downloads that
// bring it up to date. Server bytes gather in two phase buffers; ManifestComplete decodes them
// into one file list for the download client, and DownloadDone records the version once the client
// is idle. The version check takes one mission at a time: ManifestCheckVersions queues those that
// differ, and ManifestCheckContinue asks for the next until the queue is empty and the mask is
// sent. All of this shares state in the context, so a phase must be opened before its bytes come,
// and both precede the completion.
const MissionManifestCache& MissionManifestGet() { return Ctx()->manifest; }

// Returns at once when the loaded flag is set, so it can be called before every use. A missing
// file, or one that does not open, leaves data null; the decoder turns that into an empty cache
// that counts as loaded, so the archive is not tried again until a reset.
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
    // The decoder copies what it keeps into the cache, so the lock and the handle can go right
    // after it.
    MissionManifestCacheDecode(data, bytes, TimeGetFileTime(), cache);
    if (data)
        FileUnlock(file, data);
    if (file)
        HandleClose(file);
}

void MissionManifestSave() {
    MissionManifestCache* cache = &Ctx()->manifest;
    // Both flags are required: a cache zeroed by a reset has neither, and must not replace the
    // file with zeros.
    if ((cache->flags & (MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED)) != (MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED))
        return;
    // Cleared before the open, so a failed write is logged once and tried again only after the
    // cache changes anew.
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
    // Loaded first, or a later load would bring the file's old mask back over the cleared one.
    MissionManifestLoad();
    MissionManifestCache* cache = &Ctx()->manifest;
    MemZero(cache->mask, sizeof(cache->mask));
    // A new stamp restarts the 24 hours for which the decoder accepts a stored mask.
    cache->time = TimeGetFileTime();
    cache->flags |= MISSION_CACHE_CHANGED;
    MissionManifestSave();
}

void MissionManifestReset() {
    IMissionCli::ManifestCancelDownload();
    // Must come before the zeroing, which wipes the flags the save tests along with the data. The
    // zeroed flags then make the next load read the file again.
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
    // With no phase open, ManifestAppend drops bytes until the server opens one.
    c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
    c->checkQueue.Clear();
    c->download.skillFilesFound.Clear();
}

void IMissionCli::ManifestOpenPhase(uint32_t phase) {
    MissionCliContext* c = Ctx();
    if (phase >= MISSION_MANIFEST_PHASES) {
        LogMsg(LOG_WARNING, "Manifest: invalid phase %u", phase);
        // The phase open until now is closed too, so bytes meant for the invalid one cannot land
        // in it.
        c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
        return;
    }
    // Opening a phase again starts it over; bytes from before are not joined to the new ones.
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
    // The phase holds at most 4194304 bytes and message 405 adds at most 1024, so the sum cannot
    // wrap.
    if (phase.Count() + bytes > MISSION_MANIFEST_PHASE_BYTES_MAX) {
        LogMsg(LOG_WARNING, "Manifest: phase %u over %u bytes, dropped", c->manifestOpenPhase,
               MISSION_MANIFEST_PHASE_BYTES_MAX);
        phase.Clear();
        // Closed as well as cleared, so the bytes still to come are refused above instead of
        // starting the phase from its middle.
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
    // The lowest bit comes first: mission 19 is bit 3 (0x08) of byte 2, and the last mission, 876,
    // is bit 4 of byte 109.
    uint8_t bit = (uint8_t)(1u << (mission & 7));
    // Both must match. After the mask was cleared or grew too old, the version can be right while
    // the bit is missing, and the bit still has to be set.
    if ((cache->mask[mission / 8] & bit) && cache->versions[mission] == version)
        return;
    cache->mask[mission / 8] |= bit;
    cache->versions[mission] = version;
    // Only marks the change; the callers save, so a whole list of versions costs one write.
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
        // A match only sets the mask bit. An empty cache holds version 0 for each mission, so any
        // other version from the server queues the mission.
        if (c->manifest.versions[mission] == version)
            ManifestRecordVersion(mission, version);
        else
            c->checkQueue.Add(mission);
    }
    MissionManifestSave();
    // Asks for the first queued mission, or sends the mask at once when nothing is queued.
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
        LinksGet<MissionCliLinks>().gameSend(sizeof(msg), &msg);
        return;
    }
    struct {
        uint32_t msgId;
        uint32_t count;
        uint8_t  mask[MISSION_MASK_BYTES];
    } msg;
    // 4 + 4 + 112 bytes without padding, so the struct can be sent as it lies in memory.
    static_assert(sizeof(msg) == 120, "message 144");
    msg.msgId = 144;
    msg.count = MISSION_MASK_BYTES;
    MemCopy(msg.mask, c->manifest.mask, sizeof(msg.mask));
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), &msg);
}

// ---- Manifest downloads -------------------------------------------------------------

namespace {

struct ManifestType {
    unsigned flags;     // the download client's
    unsigned priority;  // a lower one is cancelled, a higher one drops the newcomer
    bool     whenIdle;  // completes through DownloadDone
    unsigned idleList;
};
// Indexed by the message's type, so the order of the rows counts. A type 0 manifest (3) cancels a
// running type 1 (2), while a type 3 (1) is dropped beside either of them.
const ManifestType s_types[MISSION_MANIFEST_TYPES] = {
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_TRACKED, 3, true, 1 },
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 2, true, 1 },
    { DOWNLOAD_FLAG_CANCELABLE, 3, false, 1 },
    { DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 1, true, 0 },
};

void RequestFiles(unsigned count, const uint32_t* fileIds, unsigned flags) {
    DownloadRequestFiles(count, fileIds, flags);
}
void CallWhenIdle(MissionManifestIdleProc proc, unsigned list) { DownloadCallWhenIdle(proc, list != 0); }


void ClearPhases(MissionCliContext* c) {
    for (TArray<uint8_t>& phase : c->manifestPhase)
        phase.Clear();
}

// Leaves skillFilesFound alone, since DownloadDone still reads it after this call.
void SetNone(MissionManifestDownload* d) {
    d->type = MISSION_MANIFEST_TYPES;
    d->mission = MISSIONS;
    d->value = 0;
}

// Called by the download client once the manifest's files are in.
void DownloadDone() {
    MissionCliContext* c = Ctx();
    MissionManifestDownload& d = c->download;
    // Copied and cleared first: the calls below may lead to another manifest, which must not find
    // this finished one in progress.
    const uint32_t type = d.type, mission = d.mission, value = d.value;
    SetNone(&d);
    switch (type) {
        case 3:
            ManifestRecordVersion(mission, value);
            // Saved after each mission, so a check that is broken off keeps what it has finished.
            MissionManifestSave();
            ManifestCheckContinue();
            break;
        case 0:
            // The version is recorded on this map kind only, but message 134 below answers a type
            // 0 manifest on the other kinds too.
            if (c->map == MISSION_MAP_GAME) {
                ManifestRecordVersion(mission, value);
                MissionManifestSave();
                if (d.skillFilesFound.Count()) {
                    // Moved out first: a window may start another download.
                    TArray<uint32_t> files = std::move(d.skillFilesFound);
                    d.skillFilesFound.Clear();
                    UiMsgSkillFiles msg = { files.Count(), files.Ptr() };
                    UiMsgBroadcast<UI_MSG_SKILL_FILES_LOADED>(&msg);
                }
            }
            SendEmpty(134);
            break;
        default: break;
    }
}

}  // namespace

template <> const MissionManifestLinks TLinks<MissionManifestLinks>::program = {
    .loadingScreen = DownloadIsLoadingScreen,
    .requestFiles = RequestFiles,
    .callWhenIdle = CallWhenIdle,
    .cancelCallback = DownloadCancelCallback,
    .requestsClear = DownloadRequestsClear,
};

const MissionManifestDownload& MissionManifestGetDownload() { return Ctx()->download; }

void IMissionCli::ManifestCancelDownload() {
    MissionManifestDownload& d = Ctx()->download;
    if (d.type >= MISSION_MANIFEST_TYPES)
        return;
    // The callback goes first: clearing the requests may leave the client idle, and DownloadDone
    // would then record a mission whose files never came.
    LinksGet<MissionManifestLinks>().cancelCallback(DownloadDone);
    LinksGet<MissionManifestLinks>().requestsClear();
    SetNone(&d);
}

// Every way out of here empties the phase buffers, so a dropped manifest leaves nothing behind for
// the next one.
void IMissionCli::ManifestComplete(uint32_t type, uint32_t mission, uint32_t value) {
    MissionCliContext* c = Ctx();
    if (c->map >= MISSION_MAPS || type >= MISSION_MANIFEST_TYPES) {
        LogMsg(LOG_WARNING, "Manifest: type %u on map kind %u dropped", type, c->map);
        ClearPhases(c);
        return;
    }
    const ManifestType& row = s_types[type];
    // Low-priority requests may not start under the loading screen.
    if ((row.flags & DOWNLOAD_FLAG_LOW_PRIORITY) && LinksGet<MissionManifestLinks>().loadingScreen()) {
        ClearPhases(c);
        return;
    }
    // Decoded before anything changes: a manifest out of format carries
    // nothing usable and must not cancel a download in progress.
    TArray<uint32_t> files, composites;
    // Phase 1 lists plain files and phase 0 composites, which are expanded into the same list
    // below. An empty phase decodes to no ids, so either may be absent.
    if (!MissionManifestDecode(c->manifestPhase[1].Ptr(), c->manifestPhase[1].Count(), &files) ||
        !MissionManifestDecode(c->manifestPhase[0].Ptr(), c->manifestPhase[0].Count(), &composites)) {
        LogMsg(LOG_WARNING, "Manifest: type %u of mission %u out of format, dropped", type, mission);
        ClearPhases(c);
        return;
    }
    MissionManifestDownload& d = c->download;
    // Equal priorities pass both tests: the new files are requested beside the running ones.
    if (d.type < MISSION_MANIFEST_TYPES) {
        unsigned running = s_types[d.type].priority;
        if (running < row.priority) {
            ManifestCancelDownload();
        } else if (running > row.priority) {
            ClearPhases(c);
            return;
        }
    }
    if (type == 0 && c->map == MISSION_MAP_OUTPOST)
        CpsManifestAddAllFiles(&files);
    CpsManifestAddFiles(composites.Count(), composites.Ptr(), &files);
    // The set is empty until ManifestBuildSkillFiles has run. Type 2 is left out because it has no
    // completion that could report the files.
    if (type != 2 && c->map == MISSION_MAP_GAME && d.skillFiles.count) {
        for (uint32_t id : files)
            if (IdCacheContains(&d.skillFiles, id))
                d.skillFilesFound.Add(id);
    }
    // Only a type with a completion stands as the download in progress:
    // nothing would ever clear a background download's record (type 2), which
    // would then drop every later manifest of lower priority until the map
    // is left.  Beside a running download it keeps the running one's record,
    // whose completion (message 134, the recorded version) is still due.
    if (row.whenIdle) {
        d.type = type;
        d.mission = mission;
        d.value = value;
    }
    c->manifestOpenPhase = MISSION_MANIFEST_PHASE_NONE;
    ClearPhases(c);
    // The record is filled in and the files are requested before the idle call, because an idle
    // client runs DownloadDone inside that call, for example when the list is empty.
    LinksGet<MissionManifestLinks>().requestFiles(files.Count(), files.Ptr(), row.flags);
    if (row.whenIdle)
        LinksGet<MissionManifestLinks>().callWhenIdle(DownloadDone, row.idleList);
}

void IMissionCli::ManifestBuildSkillFiles() {
    IdCache* cache = &Ctx()->download.skillFiles;
    if (cache->count)
        return;
    // Two icon ids per skill is the most that can be added.
    IdCacheInit(cache, 2 * CONST_SKILLS);
    for (unsigned skill = 0; skill < CONST_SKILLS; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        const uint32_t ids[2] = { row->iconFile, row->iconFile2 };
        IdCacheAdd(cache, 2, ids);  // zeros are left out
    }
}
