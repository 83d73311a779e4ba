// The map's Sound chunk from arbitrary bytes, read against a fixed list of
// three names.  What the reader accepts is mixed the way a walk across it
// would be: the listener at every zone's centre and radii and far off, with
// the cinematic's switch between; then every name is released.
#include "base/rtl/err.h"
#include "engine/map/sound/mapsound.h"

#include <math.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    static const wchar_t s_names[] = L"wind.wav\0surf.wav\0bells.wav\0";
    const uint32_t pooled = EnvNameGetPoolCount();
    if (MapSound* sound = MapSoundImport((uint32_t)size, data, s_names)) {
        const uint32_t zones = sound->zones.Count() < 64 ? sound->zones.Count() : 64;
        for (uint32_t i = 0; i < zones; ++i) {
            const MapSoundZone& z = sound->zones[i];
            ASSERT_TEXT(z.inner2 > 0 && z.inner2 <= z.mid2 && z.mid2 <= z.outer2, "a kept zone's radii are ordered");
            const float radii[4] = {0.0f, sqrtf(z.inner2), sqrtf(z.mid2), sqrtf(z.outer2)};
            for (float r : radii)
                MapSoundUpdate(sound, {z.x + r, z.y, 0.0f});
            MapSoundEnable(sound, i & 1, true);
            ASSERT_TEXT(sound->ambient.entries.Count() <= MAP_SOUND_LAYER_PLAYING, "at most four sounds a layer");
            ASSERT_TEXT(sound->second.entries.Count() <= MAP_SOUND_LAYER_PLAYING, "at most four sounds a layer");
        }
        MapSoundUpdate(sound, {1e30f, -1e30f, 0.0f});
        MapSoundUpdate(sound, {NAN, 0.0f, 0.0f});
        MapSoundDestroy(sound);
    }
    ASSERT_TEXT(EnvNameGetPoolCount() == pooled, "every pooled name is released");
    return 0;
}
