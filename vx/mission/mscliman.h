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

#include "base/rtl/array.h"
#include "vx/mission/mscli.h"

#include <stdint.h>

constexpr unsigned MISSION_MASK_BYTES = 112;
constexpr uint32_t MISSION_ARCHIVE_FILE_MANIFEST = 5;
constexpr uint32_t MISSION_CACHE_RIFF_TYPE = 4;
constexpr uint32_t MISSION_MANIFEST_PHASES = 2;
constexpr uint32_t MISSION_MANIFEST_PHASE_NONE = 2;
constexpr uint64_t MISSION_CACHE_FRESH_UNITS = 864000000000ull;  // 24 hours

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
// but an empty mask stamped now; anything else empty.  Loaded afterwards in
// every case.
void MissionManifestCacheDecode(const void* data, uint32_t bytes, uint64_t now, MissionManifestCache* cache);
void MissionManifestCacheEncode(const MissionManifestCache& cache, TArray<uint8_t>* out);

// Manifest bytes (one phase): u16 count (a reservation hint only), u32
// first file id, then delta codes to the end: a byte 0..253 adds itself plus
// 1, 254 is followed by a u16 that adds itself plus 255, 255 by a u32 that is
// added (ids wrap at 32 bits).  No bytes or a count of 0 give no ids.  A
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
