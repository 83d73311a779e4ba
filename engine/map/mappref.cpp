// The map preferences: the visibility debug mode, the reflection level and
// the terrain texture quality (both also the terrain's own preferences),
// and the detail switch that raises every component's detail at once.
#include "engine/map/mapview.h"

#include "base/rtl/prop.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapint.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/model/mdlapi.h"

namespace {
uint32_t s_visDebug;
uint32_t s_reflections;
bool     s_detail;

// Looked up at each use, so no pointer to an unloaded map is kept here; null when the slot is
// empty.
MapObject* Map() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }
}  // namespace

// The texture quality has no copy here: it is read back from the terrain's own preference, so the
// two cannot disagree.
uint32_t MapPrefGet(uint32_t pref) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG: return s_visDebug;
    case MAP_PREF_REFLECTIONS: return s_reflections;
    case MAP_PREF_TEX_QUALITY: return TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY);
    default: ASSERT_TEXT(false, "No valid case for switch variable 'pref'"); return 0;
    }
}

void MapPrefSet(uint32_t pref, uint32_t value) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG: s_visDebug = value; break;
    case MAP_PREF_REFLECTIONS:
        // A value out of range returns before either copy is written, which keeps this level and
        // the terrain's equal.
        if (NEVER(value >= MAP_PREF_REFLECTIONS_TERM))
            return;
        s_reflections = value;
        TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, value);
        break;
    case MAP_PREF_TEX_QUALITY:
        if (NEVER(value >= MAP_PREF_TEX_QUALITY_TERM))
            return;
        TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, value);
        break;
    case MAP_PREF_DETAIL: {
        // Any nonzero value counts as on. Setting the state it already has returns early and
        // touches no component; since the switch starts off, a first 0 does nothing.
        const bool on = value != 0;
        if (on == s_detail)
            return;
        s_detail = on;
        EnvSetFogScale(on ? 1.55f : 1.0f);
        ZonesSetDetail(on ? 2 : 1);
        PropsSetDetail(on ? 2 : 1);
        TerrainSetDetailScale(on ? 2 : 1);
        // The factor belongs to a terrain object, not to the module, so it is skipped without a
        // loaded terrain while the other settings still take effect.
        if (MapObject* map = Map())
            if (map->terrain)
                TerrainSetLodFactor(map->terrain, on ? 10.0f : 1.0f);
        ModelLodForceFull(on ? 1 : 0);
        ModelAnimForceAll(on ? 1 : 0);
        break;
    }
    default: ASSERT_TEXT(false, "No valid case for switch variable 'pref'"); break;
    }
}

// Hands the preferences to the loaded map's terrain; without one there is nothing to do.
void MapPrefsApply() {
    if (MapObject* map = Map())
        if (map->terrain)
            TerrainPrefsApply(map->terrain);
}
