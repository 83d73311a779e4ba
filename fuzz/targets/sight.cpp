// The sight chunk of a map from arbitrary bytes: the input is the expanded
// chunk of a map 2048 units square.  What imports is then queried the way
// the map world does: thin and thick segments across and along the map, with
// both classes, after switching the states of the first keys.
#include "base/rtl/err.h"
#include "engine/map/sight/sight.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // An exact copy: reads past the end are caught.
    uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    const MapRect rect = {-1024, -1024, 1024, 1024};
    Sight* sight = SightImport(rect, rect, (uint32_t)size, copy);
    if (sight) {
        for (int32_t key = -1; key < 4; ++key)
            SightSetPlacementState(sight, key, (uint32_t)(key & 3));
        for (uint32_t i = 0; i < 24; ++i) {
            const float s = (float)i;
            const Vec3 a = {-1000 + 90 * s, -900 + 70 * (float)(i % 5), -50 + 5 * s};
            const Vec3 b = {900 - 80 * s, i % 3 ? 1000 - 60 * s : a.y, 40 - 3 * s};
            float fraction = -1;
            const bool hit = SightIntersectLine(sight, a, b, i % 4 ? 0 : 0xC, &fraction, i % 2 ? 0 : 12.5f);
            ASSERT_TEXT(hit == (fraction < 1) && fraction >= 0 && fraction <= 1, "fraction in range");
        }
    }
    SightDestroy(sight);
    free(copy);
    return 0;
}
