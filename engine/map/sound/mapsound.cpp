// The map's ambient sound beds: chunk import and the per-frame mix.
#include "engine/map/sound/mapsound.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/map.h"

#include <math.h>
#include <stdlib.h>

namespace {
// Turns a stored chunk into a default sound pair and a list of circular zones, then mixes them
// around the listener. An update weighs the zones by squared distance and requests sounds on two
// layers, keyed by zone index or -1. Each layer then fades out what was not requested, keeps its
// heaviest entries, starts the missing ones and sets volumes. Entries borrow their names from the
// zones, so the layers must be emptied before the zones are released. Sound calls go through the
// table held here.
const IMapSoundOps* s_ops = &g_mapSoundLayerOps;

void ZoneRelease(MapSoundZone* zone) {
    if (zone->ambient)
        EnvNameUnref(zone->ambient);
    if (zone->second)
        EnvNameUnref(zone->second);
    zone->ambient = zone->second = nullptr;
}

// A sound index into the dependency names; false past the list.
bool InternIndex(uint32_t index, const TArray<const wchar_t*>& names, EnvName* out) {
    *out = nullptr;
    if (index == MAP_SOUND_NONE)
        return true;
    if (index >= names.Count())
        return false;
    *out = EnvNameIntern(names[index]);
    return true;
}

// Takes 24 bytes per zone, checked for the whole list up front. The kept zones are numbered
// without gaps, and those positions become the entry keys.
bool ReadZones(MapReader* r, const TArray<const wchar_t*>& names, MapSound* sound) {
    const uint32_t count = r->U16();
    if (r->bad || !r->Has((uint64_t)count * MAP_SOUND_ZONE_BYTES))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ambient = r->U16(), second = r->U16();
        const float    x = r->F32(), y = r->F32();
        const uint32_t inner = r->U32(), outer = r->U32(), mid = r->U32();
        // Skipping comes before interning, so a dropped zone holds no name references and its
        // sound indices are not checked.
        if (!inner || inner > mid || mid > outer || !isfinite(x) || !isfinite(y))
            continue;
        MapSoundZone zone;
        zone.x = x;
        zone.y = y;
        // Converted before multiplying: 70000 squared is 4.9e9, which would wrap in 32 bits.
        zone.inner2 = (float)inner * (float)inner;
        zone.mid2 = (float)mid * (float)mid;
        zone.outer2 = (float)outer * (float)outer;
        const bool ok = InternIndex(ambient, names, &zone.ambient) && InternIndex(second, names, &zone.second);
        if (!ok) {
            // The first name may already be interned when the second index fails, so its reference
            // is given back here.
            ZoneRelease(&zone);
            return false;
        }
        sound->zones.Add(zone);
    }
    return true;
}

void StopEntry(MapSoundEntry* entry, uint32_t fadeMs) {
    if (entry->handle) {
        s_ops->stop(entry->handle, fadeMs);
        s_ops->close(entry->handle);
        entry->handle = nullptr;
    }
}

void LayerClear(MapSoundLayer* layer, uint32_t fadeMs) {
    for (MapSoundEntry& entry : layer->entries)
        StopEntry(&entry, fadeMs);
    layer->entries.Clear();
}

// Only records the wish; playback starts in LayerUpdate. The first request of a frame replaces
// last frame's weight, and further ones for the same key add to it.
void Request(MapSoundLayer* layer, int32_t key, EnvName sound, float weight) {
    if (!layer->enabled)
        return;
    for (MapSoundEntry& entry : layer->entries) {
        if (entry.key != key)
            continue;
        if (entry.frame == layer->frame) {
            entry.weight += weight;
        } else {
            entry.frame = layer->frame;
            entry.weight = weight;
        }
        return;
    }
    layer->entries.Add({0, layer->frame, key, sound, nullptr, weight});
}

void LayerUpdate(MapSoundLayer* layer, uint32_t flags) {
    if (!layer->enabled || layer->entries.IsEmpty())
        return;
    // Sounds not asked for this frame fade out.
    for (uint32_t i = 0; i < layer->entries.Count();) {
        MapSoundEntry& entry = layer->entries[i];
        if (entry.frame == layer->frame) {
            ++i;
            continue;
        }
        StopEntry(&entry, MAP_SOUND_FADE_OUT_MS);
        // The last entry fills the gap and i stays put, so the moved entry is examined next. Order
        // does not matter before the sort.
        entry = layer->entries.Last();
        layer->entries.SetCount(layer->entries.Count() - 1);
    }
    // Of the rest the heaviest play.
    qsort(layer->entries.Ptr(), layer->entries.Count(), sizeof(MapSoundEntry), [](const void* a, const void* b) {
        const float x = ((const MapSoundEntry*)a)->weight, y = ((const MapSoundEntry*)b)->weight;
        return x > y ? -1 : x < y ? 1 : 0;
    });
    // Entries past the limit are forgotten along with their failed mark, so a later request starts
    // them afresh.
    for (uint32_t i = MAP_SOUND_LAYER_PLAYING; i < layer->entries.Count(); ++i)
        StopEntry(&layer->entries[i], MAP_SOUND_FADE_OUT_MS);
    if (layer->entries.Count() > MAP_SOUND_LAYER_PLAYING)
        layer->entries.SetCount(MAP_SOUND_LAYER_PLAYING);
    float total = 0.0f;
    for (MapSoundEntry& entry : layer->entries) {
        total += entry.weight;
        if (!entry.handle && !entry.failed) {
            entry.handle = s_ops->play(entry.sound, flags);
            if (!entry.handle)
                entry.failed = 1;
        }
    }
    // Scales down only when the weights exceed 1: weights 1.0 and 0.6 become 0.625 and 0.375,
    // while a lone 0.3 stays 0.3.
    total = fmaxf(total, 1.0f);
    for (MapSoundEntry& entry : layer->entries)
        if (entry.handle)
            s_ops->setVolume(entry.handle, entry.weight / total);
}
}  // namespace

// Open handles do not record which table made them, so swap tables only while no entry holds a
// handle.
const IMapSoundOps* IMapSoundSetOps(const IMapSoundOps* ops) {
    const IMapSoundOps* previous = s_ops;
    s_ops = ops ? ops : &g_mapSoundLayerOps;
    return previous;
}

MapSound* MapSoundCreate() { return new MapSound; }

MapSound* MapSoundImport(uint32_t bytes, const void* data, const wchar_t* names) {
    TArray<const wchar_t*> list;
    // The names lie end to end and an empty one ends the list. The list only points into the
    // caller's text, which must last through the import.
    for (const wchar_t* name = names; name && *name; name += StrLen(name) + 1)
        list.Add(name);
    MapSound* sound = new MapSound;
    MapReader r(data, bytes);
    bool ok = r.U32() == MAP_SOUND_MAGIC && r.U32() == MAP_SOUND_VERSION && !r.bad;
    // The chunk has no expansion step: its sub-chunks keep the stripped layout.
    ok = ok && MsChunkReadHeader(MAP_STAGE_STRIP, &r.cur, r.end, 0, nullptr);
    if (ok) {
        const uint32_t ambient = r.U16(), second = r.U16();
        ok = !r.bad && InternIndex(ambient, list, &sound->defaults.ambient) &&
             InternIndex(second, list, &sound->defaults.second);
    }
    ok = ok && MsChunkReadHeader(MAP_STAGE_STRIP, &r.cur, r.end, 1, nullptr) && ReadZones(&r, list, sound);
    ok = ok && MsChunkReadHeader(MAP_STAGE_STRIP, &r.cur, r.end, MS_CHUNK_TAG_END, nullptr);
    if (!ok) {
        // Also gives back the names gathered before the failure.
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundDestroy(MapSound* sound) {
    if (!sound)
        return;
    LayerClear(&sound->ambient, 0);
    LayerClear(&sound->second, 0);
    ZoneRelease(&sound->defaults);
    for (MapSoundZone& zone : sound->zones)
        ZoneRelease(&zone);
    delete sound;
}

void MapSoundUpdate(MapSound* sound, const Vec3& listener) {
    if (!sound)
        return;
    // Advancing the frame makes every existing entry stale until it is requested again, so this
    // must precede the requests.
    ++sound->ambient.frame;
    ++sound->second.frame;
    float sum = 0.0f;
    int32_t best = -1;
    uint32_t bestClass = 3;
    float bestD2 = 0.0f;
    for (uint32_t i = 0; i < sound->zones.Count(); ++i) {
        const MapSoundZone& zone = sound->zones[i];
        const float dx = listener.x - zone.x, dy = listener.y - zone.y;
        const float d2 = dx * dx + dy * dy;
        // Written negated so that a NaN distance is skipped too.
        if (!(d2 <= zone.outer2))
            continue;
        // Linear in squared distance: with radii 10 and 20, a listener at 15 gives (400 - 225) /
        // 300, about 0.58. The last arm avoids dividing by zero when the radii are equal.
        const float w = d2 < zone.inner2         ? 1.0f
                        : zone.outer2 > zone.inner2 ? (zone.outer2 - d2) / (zone.outer2 - zone.inner2)
                                                    : 0.0f;
        if (zone.ambient) {
            Request(&sound->ambient, (int32_t)i, zone.ambient, w);
            sum += w;
        }
        if (zone.second) {
            const uint32_t cls = d2 <= zone.inner2 ? 0 : d2 <= zone.mid2 ? 1 : 2;
            // A nearer band beats a smaller distance; within a band the closer centre wins, and on
            // a tie the later zone.
            if (cls < bestClass || (cls == bestClass && d2 <= bestD2)) {
                best = (int32_t)i;
                bestClass = cls;
                bestD2 = d2;
            }
        }
    }
    if (sum < 1.0f && sound->defaults.ambient)
        Request(&sound->ambient, -1, sound->defaults.ambient, 1.0f - sum);
    if (best >= 0) {
        const MapSoundZone& zone = sound->zones[(uint32_t)best];
        // Past the middle radius the default fades in instead of the zone's own sound. The divisor
        // is positive, since bestD2 lies above mid2 and at most at outer2.
        if (bestD2 > zone.mid2) {
            if (sound->defaults.second)
                Request(&sound->second, -1, sound->defaults.second,
                        (bestD2 - zone.mid2) / (zone.outer2 - zone.mid2));
        } else {
            const float w = bestD2 > zone.inner2 ? (zone.mid2 - bestD2) / (zone.mid2 - zone.inner2) : 1.0f;
            Request(&sound->second, best, zone.second, w);
        }
    } else if (sound->defaults.second) {
        Request(&sound->second, -1, sound->defaults.second, 1.0f);
    }
    LayerUpdate(&sound->ambient, MAP_SOUND_FLAGS_AMBIENT);
    LayerUpdate(&sound->second, MAP_SOUND_FLAGS_SECOND);
}

void MapSoundEnable(MapSound* sound, bool secondEnabled, bool ambientEnabled) {
    if (!sound)
        return;
    MapSoundLayer* layers[2] = {&sound->second, &sound->ambient};
    const bool     enabled[2] = {secondEnabled, ambientEnabled};
    for (int i = 0; i < 2; ++i) {
        // Clearing must accompany the switch, because LayerUpdate skips a disabled layer and would
        // leave its sounds playing.
        if (!enabled[i])
            LayerClear(layers[i], MAP_SOUND_DISABLE_MS);
        layers[i]->enabled = enabled[i];
    }
}
