// The mission manifest cache (archive file 5) from arbitrary bytes.  The
// first byte is how many hours after MISSIONCACHE_BASE the client reads it;
// the rest is the file.  Whatever the bytes, the cache comes out loaded, and
// what it saves reads back as the same cache, unchanged.
#include "base/rtl/err.h"
#include "vx/mission/mscliman.h"

#include <stdint.h>
#include <string.h>

namespace {
constexpr uint64_t MISSIONCACHE_BASE = 0x01D0000000000000ull;
constexpr uint64_t HOUR = 36000000000ull;
MissionManifestCache s_cache, s_again;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192)
        return 0;
    uint64_t now = MISSIONCACHE_BASE + data[0] * HOUR;
    MissionManifestCacheDecode(data + 1, (uint32_t)(size - 1), now, &s_cache);
    ASSERT_TEXT(s_cache.flags & MISSION_CACHE_LOADED, "a read cache is loaded");
    ASSERT_TEXT(now - s_cache.time <= MISSION_CACHE_FRESH_UNITS || (s_cache.time == 0 && !s_cache.mask[0]),
                "a kept mask is young");
    TArray<uint8_t> saved;
    MissionManifestCacheEncode(s_cache, &saved);
    MissionManifestCacheDecode(saved.Ptr(), saved.Count(), now, &s_again);
    bool same = s_again.time == s_cache.time && !memcmp(s_again.mask, s_cache.mask, sizeof(s_cache.mask)) &&
                !memcmp(s_again.versions, s_cache.versions, sizeof(s_cache.versions));
    ASSERT_TEXT(same || s_cache.time == 0, "a saved cache reads back the same");
    return 0;
}
