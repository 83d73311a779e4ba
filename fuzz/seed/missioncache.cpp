// Manifest caches as the client saves them, behind the target's hours byte:
// fresh, a day old, and empty.
#include "fuzz/seed/seed.h"
#include "vx/mission/mscliman.h"

#include <string.h>

static void Seed(const char* dir, const char* name, uint8_t hours, bool filled) {
    static MissionManifestCache cache;
    memset(&cache, 0, sizeof(cache));
    cache.time = 0x01D0000000000000ull;
    if (filled) {
        for (unsigned i = 0; i < MISSIONS; i += 3)
            cache.versions[i] = 1000 + i;
        memset(cache.mask, 0x5A, sizeof(cache.mask));
    }
    TArray<uint8_t> bytes;
    MissionManifestCacheEncode(cache, &bytes);
    std::string out(1, (char)hours);
    out.append((const char*)bytes.Ptr(), bytes.Count());
    SeedWrite(dir, name, out.data(), out.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "fresh", 2, true);
    Seed(dir, "day-old", 25, true);
    Seed(dir, "empty", 0, false);
    return 0;
}
