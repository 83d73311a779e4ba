// The mission manifest cache (archive file 5): per mission the manifest
// version whose files are fully downloaded, a mask of the missions known to
// be complete at their version, and when the mask was last started afresh.
//
// The file is a chunked container of type 4 with three chunks, each written
// field by field, little-endian:
//   0  12 bytes    u64 time (100 ns since 1601), u32 mission count 877
//   1  112 bytes   the mission mask, bit n of byte n / 8
//   2  3508 bytes  877 u32 versions
// The file is outside data: anything else gives an empty cache marked
// changed (it is replaced on the next save, never an error for the player).
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/array.h"
#include "base/services/idcache.h"
#include "vx/mission/mscli.h"

#include <stdint.h>

constexpr unsigned MISSION_MASK_BYTES = 112;
constexpr uint32_t MISSION_ARCHIVE_FILE_MANIFEST = 5;
constexpr uint32_t MISSION_CACHE_RIFF_TYPE = 4;
constexpr uint32_t MISSION_MANIFEST_PHASES = 2;
constexpr uint32_t MISSION_MANIFEST_PHASE_NONE = 2;
constexpr uint64_t MISSION_CACHE_FRESH_UNITS = 864000000000ull;  // 24 hours
constexpr uint32_t MISSION_MANIFEST_TYPES = 4;  // also no download in progress

enum : uint32_t {
    MISSION_CACHE_CHANGED = 1u << 1,
    MISSION_CACHE_LOADED  = 1u << 2,
};

struct MissionManifestCache {
    uint32_t versions[MISSIONS];
    uint8_t  mask[MISSION_MASK_BYTES];
    uint64_t time;
    uint32_t flags;
};

// The cache read from the file's bytes at `now`: a valid file younger than
// 24 hours as it is; an older one (or one from the future) with its versions
// but an empty mask stamped now; anything else empty and stamped now too, so
// the mask a first session fills is still young when the next one reads it.
// Loaded afterwards in every case.
void MissionManifestCacheDecode(const void* data, uint32_t bytes, uint64_t now, MissionManifestCache* cache);
void MissionManifestCacheEncode(const MissionManifestCache& cache, TArray<uint8_t>* out);

// Manifest bytes (one phase): u16 count (a reservation hint only), u32
// first file id, then delta codes to the end: a byte 0..253 adds itself plus
// 1, 254 is followed by a u16 that adds itself plus 255, 255 by a u32 that is
// added (ids wrap at 32 bits).  An id that can name no file (0 or of the
// old-version space, FileCliIsBaseId) is logged and left out; the next step
// goes on from it.  No bytes or a count of 0 give no ids.  A
// buffer that ends inside its header or inside a delta code is server data
// out of format: false with a log line and no ids appended; the decoder
// reads nothing beyond `bytes`.  Ids are appended to `ids`.
bool MissionManifestDecode(const void* data, uint32_t bytes, TArray<uint32_t>* ids);

// The context's cache: read from archive file 5 when not loaded; written
// back when loaded and changed; cleared for a new language; saved and
// forgotten when the player leaves (read again on the next use).
void MissionManifestLoad();
void MissionManifestSave();
void MissionManifestClearMask();
void MissionManifestReset();
const MissionManifestCache& MissionManifestGet();

// ---- Manifest downloads ---------------------------------------------------------------
//
// Message 406 completes a manifest of a type (0 the map's content, answered
// with message 134; 1 and 2 further files; 3 one mission of the outpost
// check): its phases are decoded, composites become their component files,
// and the list goes to the download client with the type's flags.  A
// download of lower priority in progress is cancelled; one of higher
// priority makes the new manifest be dropped; a background download (type
// 2) has no completion and never stands as the one in progress.  A manifest
// with no map, a type above 3 or a phase out of format carries nothing
// usable: it is dropped with a log line before it can cancel anything.
// When the download
// client is idle the completion records the mission's version (types 0 and
// 3), tells the windows of the skill files that arrived, sends message 134
// (type 0) or asks for the next mission of the check (type 3).

// The download in progress and what it found; survives a map change only
// as far as the reset lets it (the running download is cancelled then).
struct MissionManifestDownload {
    uint32_t type = MISSION_MANIFEST_TYPES;  // none
    uint32_t mission = MISSIONS;
    uint32_t value = 0;
    TArray<uint32_t> skillFilesFound;
    // Skill icon files, built on the first map-server connection.
    IdCache skillFiles = {};
    MissionManifestDownload() = default;
    MissionManifestDownload(const MissionManifestDownload&) = delete;
    MissionManifestDownload& operator=(const MissionManifestDownload&) = delete;
    ~MissionManifestDownload() { IdCacheDestroy(&skillFiles); }
};

// What the manifest downloads ask of the download client.  The program row
// (msclimanfile.cpp) calls the download layer; tests put a recording table
// in its place (base/rtl/links.h).
typedef void (*MissionManifestIdleProc)();
struct MissionManifestLinks {
    // The loading screen's tracking is running (low-priority requests are
    // not allowed then).
    bool (*loadingScreen)();
    void (*requestFiles)(unsigned count, const uint32_t* fileIds, unsigned flags);
    // Idle list 1 runs once every request is complete, list 0 once nothing
    // is downloading; an idle client calls at once.
    void (*callWhenIdle)(MissionManifestIdleProc proc, unsigned list);
    void (*cancelCallback)(MissionManifestIdleProc proc);
    void (*requestsClear)();
};
template <> const MissionManifestLinks TLinks<MissionManifestLinks>::program;

// The download in progress: its type (MISSION_MANIFEST_TYPES none), mission
// and value.
const MissionManifestDownload& MissionManifestGetDownload();
