// The stripped path chunk from arbitrary bytes, expanded over a fixed ground
// of 24 x 24 samples (a flat field with a walled block and a ridge of steep
// slopes) on a map 2208 units square: whatever expands must import and give
// its rebuilt checksum.  The same bytes taken as an expanded stage for the
// rebuilt checksum alone.
#include "base/rtl/err.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/path/pathmap.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static float s_heights[24 * 24];
    static bool s_made = false;
    if (!s_made) {
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 24; ++x)
                s_heights[y * 24 + x] = (x >= 8 && x < 12 && y >= 8 && y < 12) ? 200.0f : (x == 16 ? -60.0f * (y % 3) : 0.0f);
        s_made = true;
    }
    uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    uint32_t checksum = 0;
    PathDataRebuiltChecksum((uint32_t)size, copy, &checksum);
    PathExpandSources src = {{0, 0, 2208, 2208}, 0, nullptr, nullptr, nullptr};
    src.heights = s_heights;
    src.columns = src.rows = 24;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out;
    const bool expanded = PathDataExpand(src, (uint32_t)size, copy, &progress, &out);
    ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
    MapProgressFree(&progress);
    free(copy);
    if (!expanded) {
        ASSERT_TEXT(!out.Count(), "a refused expansion writes nothing");
        return 0;
    }
    ASSERT_TEXT(PathDataRebuiltChecksum(out.Count(), out.Ptr(), &checksum), "an expansion has its checksum");
    PathState* path = PathImport(src.rect, out.Count(), out.Ptr(), nullptr);
    ASSERT_TEXT(path, "an expansion imports");
    if (!path)
        abort();
    for (float y = 100; y < 2200; y += 500)
        for (float x = 100; x < 2200; x += 500)
            PathCanLocate(path, {x, y, 0, nullptr});
    PathDestroy(path);
    return 0;
}
