// The map's ambient sound beds: circular zones whose ambient sounds mix by
// distance (layer 1) and whose second sounds play only for the best-placed
// zone (layer 2); a map-wide default fills in where no zone reaches.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/environment/envdata.h"
#include "engine/sound/sndapi.h"

#include <stdint.h>

constexpr uint32_t MAP_SOUND_MAGIC = 0x6D736E64;
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint32_t MAP_SOUND_NONE = 0xFFFF;       // sound index of no sound
constexpr uint32_t MAP_SOUND_ZONE_BYTES = 24;
constexpr uint32_t MAP_SOUND_LAYER_PLAYING = 4;   // at most this many sounds a layer
constexpr uint32_t MAP_SOUND_FADE_OUT_MS = 1000;  // a sound no longer asked for
constexpr uint32_t MAP_SOUND_DISABLE_MS = 500;    // a layer switched off
constexpr uint32_t MAP_SOUND_FLAGS_AMBIENT = 0;
constexpr uint32_t MAP_SOUND_FLAGS_SECOND = 3;

struct MapSoundZone {
    EnvName ambient = nullptr;  // one pool reference each
    EnvName second = nullptr;
    float   x = 0, y = 0;
    float   inner2 = 0, mid2 = 0, outer2 = 0;  // squared radii, inner <= mid <= outer
};

struct MapSoundEntry {
    uint32_t failed;  // starting it failed: not tried again
    uint32_t frame;
    int32_t  key;     // zone index, -1 for the default
    EnvName  sound;   // the zone's reference
    HSound   handle;
    float    weight;
};

struct MapSoundLayer {
    uint32_t               enabled = 1;
    uint32_t               frame = 0;
    TArray<MapSoundEntry>  entries;
};

struct MapSound {
    MapSoundZone         defaults;  // only its two sounds
    TArray<MapSoundZone> zones;
    MapSoundLayer        ambient;   // layer 1
    MapSoundLayer        second;    // layer 2
};

MapSound* MapSoundCreate();
// The bloated chunk (which holds the stripped sub-chunk layout); names: the
// chunk's dependency list.  Null (nothing kept) on a bad header or a sound
// index past the list; a zone with bad radii is skipped.
MapSound* MapSoundImport(uint32_t bytes, const void* data, const wchar_t* names);
void      MapSoundDestroy(MapSound* sound);
// Once a frame with the listener's point.
void      MapSoundUpdate(MapSound* sound, const Vec3& listener);
// A layer switched off fades its sounds out and forgets them.
void      MapSoundEnable(MapSound* sound, bool secondEnabled, bool ambientEnabled);

// The sound calls, replaceable by tests; null restores the sound layer's.
struct IMapSoundOps {
    HSound (*play)(const wchar_t* filename, uint32_t flags);
    void (*stop)(HSound sound, uint32_t fadeMs);
    void (*setVolume)(HSound sound, float volume);
    void (*close)(HSound sound);
};
const IMapSoundOps* IMapSoundSetOps(const IMapSoundOps* ops);
// The sound layer's calls (mapsoundops.cpp; the fuzz host has its own).
extern const IMapSoundOps g_mapSoundLayerOps;
