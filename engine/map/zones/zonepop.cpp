// Zone population: the objects of one chunk of one level, a pure function of
// the map data (chunk coordinates, zone seed, definitions and terrain), so a
// chunk released and populated again gets the same objects on every build.
// Floats are SSE singles on both targets; seeds are 32-bit unsigned.
#include "engine/map/zones/zonesint.h"
#include "engine/map/terrain/terrain.h"

#include <math.h>
#include <string.h>

#include <utility>

using namespace IZones;

namespace {

// Lower left corners of the slots, as fractions of a chunk. Each slot owns a square 0.4 chunks
// wide, and these squares do not overlap, even across chunk borders. Slot 0 reaches 0.2 over the
// top edge and slot 1 as far over the right edge, which TooClose has to allow for.
const float OFFSET_X[SLOTS_PER_CHUNK] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
const float OFFSET_Y[SLOTS_PER_CHUNK] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};

// Value noise: any fixed table in [0, 1) serves; client and tools share this
// one.  The first row is fixed, the rest a minimal-standard sequence.
struct NoiseTable {
    float v[16][16];
    NoiseTable() {
        const float first[16] = {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f,
                                 0.415f,  0.0197f, 0.2829f, 0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f};
        memcpy(v[0], first, sizeof(first));
        RandomLcg lcg;
        RandomLcgSeed(&lcg, 0x5A0E5);
        // Values stay below 0.99. Seed, modulus and filling order all shape the placements, so
        // changing one of them moves objects.
        for (uint32_t i = 16; i < 256; ++i)
            v[i / 16][i % 16] = (float)(RandomLcgNext(&lcg) % 990) / 1000.0f;
    }
};
const NoiseTable s_noise;

float Rnd(RandomLcg* lcg) { return RandomLcgFloat(lcg); }

// Sine and cosine of a heading in [0, 2 pi) in single-precision arithmetic
// alone, so that both targets place the same objects (the C library's forms
// differ between the 32-bit and the 64-bit runtime).
float SinPoly(float x) {
    // x in [-pi/2, pi/2]: the odd series to degree 11.
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.6666667e-1f + x2 * (8.3333333e-3f + x2 * (-1.9841270e-4f +
                x2 * (2.7557319e-6f + x2 * -2.5052108e-8f)))));
}

void SinCos(float a, float* s, float* c) {
    const float pi = 3.14159265f, half = 1.57079633f;
    // sin a = sin(pi - a) folds a into [-pi/2, pi/2]; cos a = sin(a + pi/2).
    auto fold = [&](float v) {
        v = v - 6.2831853f * floorf(v / 6.2831853f + 0.5f);  // [-pi, pi]
        // The series is accurate only near 0. A value of 2.5 folds to pi - 2.5 = 0.64, which has
        // the same sine.
        if (v > half)
            v = pi - v;
        else if (v < -half)
            v = -pi - v;
        return SinPoly(v);
    };
    *s = fold(a);
    *c = fold(a + half);
}

struct Surface {
    uint32_t result;  // 0 accept, 1 accept shaded, 2 reject
    // Set when the slope test has queried the normal, which saves Orient a second query.
    bool     hasNormal;
    Vec3     normal;
};

Surface SurfaceTest(CZoneSet* set, float px, float py, float r, float altitude, uint32_t flags) {
    Surface s = {2, false, {0, 0, -1}};
    const MapRect& m = set->m_rect;
    // The negated form rejects NaN too. The right and top edges count as outside.
    if (!(px >= m.x0 && px < m.x1 && py >= m.y0 && py < m.y1))
        return s;
    Terrain* terrain = set->m_terrain;
    if (terrain) {
        // The tiles under the disc, with one more tile to the right and below. Rows count down
        // from the top edge. With x0 = 0, px = 200 and r = 20 the columns run from floor(180 / 96)
        // = 1 to ceil(316 / 96) = 4, the end excluded.
        const float left = fmaxf(px - r, m.x0), right = fminf(px + r + 96.0f, m.x1);
        const float bottom = fmaxf(py - r - 96.0f, m.y0), top = fminf(py + r, m.y1);
        const TerrainDims dims = TerrainGetDims(terrain);
        const int64_t c0 = (int64_t)floorf((left - m.x0) / 96.0f), c1 = (int64_t)ceilf((right - m.x0) / 96.0f);
        const int64_t r0 = (int64_t)floorf((m.y1 - top) / 96.0f), r1 = (int64_t)ceilf((m.y1 - bottom) / 96.0f);
        const uint32_t x0 = (uint32_t)(c0 < 0 ? 0 : c0), y0 = (uint32_t)(r0 < 0 ? 0 : r0);
        // Clamped while still signed, as a negative number would turn into a huge tile index.
        const uint32_t x1 = (uint32_t)(c1 > (int64_t)dims.x ? dims.x : c1 < 0 ? 0 : c1);
        const uint32_t y1 = (uint32_t)(r1 > (int64_t)dims.y ? dims.y : r1 < 0 ? 0 : r1);
        if (x0 < x1 && y0 < y1) {
            for (uint32_t y = y0; y < y1; ++y) {
                for (uint32_t x = x0; x < x1; ++x) {
                    // One unfit tile rejects the whole disc.
                    const uint32_t tile = TerrainGetTileFlags(terrain, x, y);
                    if (((tile & 0x2) && !(flags & ZONE_MODEL_ON_BLOCKED)) ||
                        ((flags & ZONE_MODEL_MARKED_ONLY) && !(tile & 0x40)))
                        return s;
                }
            }
            if (!(flags & ZONE_MODEL_NO_HEIGHT_TEST)) {
                TiledGridIter it;
                TerrainMapHeightIter(&it, terrain, {x0, y0, x1, y1});
                for (uint32_t y = y0; y < y1; ++y) {
                    for (uint32_t x = x0; x < x1; ++x) {
                        const float h = TiledGridIterFloat(&it);
                        TerrainMapIterNext(&it);
                        // Up is -z, so a larger h means deeper ground. At altitude 0, deep models
                        // need h of at least 120 on every tile, floating and underwater ones at
                        // least 0, and the others at most -16, which is ground 16 or more above
                        // that altitude.
                        if (flags & ZONE_MODEL_DEEP) {
                            if (h < altitude + 120.0f)
                                return s;
                        } else if (flags & (ZONE_MODEL_FLOAT | ZONE_MODEL_UNDERWATER)) {
                            if (h < altitude)
                                return s;
                        } else if (h > altitude - 16.0f) {
                            return s;
                        }
                    }
                }
            }
        }
        if (flags & (ZONE_MODEL_FLAT | ZONE_MODEL_CLIFF)) {
            TerrainQueryNormal(terrain, {px, py}, &s.normal);
            s.hasNormal = true;
            const float horizontal = s.normal.x * s.normal.x + s.normal.y * s.normal.y, z2 = s.normal.z * s.normal.z;
            // Compares squares to avoid a root: 2.9929 is 1.73 squared and 0.332929 is 0.577
            // squared. Flat models accept slopes up to about 30 degrees, cliff models only those
            // from about 60 degrees. Flat wins if both flags are set.
            if ((flags & ZONE_MODEL_FLAT) ? z2 < horizontal * 2.9929f : horizontal * 0.332929f < z2)
                return s;
        }
    }
    // Only discs up to this radius are tested for darkness; larger ones are accepted unshaded.
    s.result = r <= 76.8f && g_zonesOps->isDark(terrain, px, py) ? 1 : 0;
    return s;
}

// A zero vector stays zero instead of being divided by 0, and Orient uses that to detect a cross
// product without direction.
Vec3 Normalise(Vec3 v) {
    const float l = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0, 0, 0};
}

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

void Orient(CZoneSet* set, const Surface& surface, float px, float py, float a, uint32_t flags, float forward[3],
            float up[3]) {
    float sa, ca;
    SinCos(a, &sa, &ca);
    forward[0] = sa, forward[1] = ca, forward[2] = 0.0f;
    up[0] = 0.0f, up[1] = 0.0f, up[2] = -1.0f;
    if (!(flags & (ZONE_MODEL_CLIFF | ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_ALIGN_PARTIAL)))
        return;
    Vec3 n = surface.normal;
    if (!surface.hasNormal) {
        n = {0, 0, -1};
        if (set->m_terrain)
            TerrainQueryNormal(set->m_terrain, {px, py}, &n);
    }
    if (flags & ZONE_MODEL_CLIFF) {
        // A normal without a horizontal part gives no direction to face, so the random heading
        // stays.
        if (n.x != 0.0f || n.y != 0.0f) {
            const Vec3 f = Normalise({n.x, n.y, 0.0f});
            forward[0] = f.x, forward[1] = f.y, forward[2] = 0.0f;
        }
        return;
    }
    // Partial alignment mixes 35 percent of the ground's normal with 65 percent of straight up,
    // (0, 0, -1).
    if (!(flags & ZONE_MODEL_ALIGN_NORMAL))
        n = Normalise({0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
    const Vec3 d = {sa, ca, 0.0f};
    const Vec3 s = Normalise(Cross(n, d));
    // A heading parallel to the normal yields no side vector; the upright orientation set above
    // then stands.
    if (s.x == 0.0f && s.y == 0.0f && s.z == 0.0f)
        return;
    const Vec3 f = Normalise(Cross(s, n));
    forward[0] = f.y, forward[1] = s.y, forward[2] = n.y;
    up[0] = f.z, up[1] = s.z, up[2] = n.z;
}

// Tests a disc against the coarser levels only, so these must be populated before this one.
// Objects of the same level are kept apart by their slot squares instead.
bool TooClose(CZones* zones, uint32_t level, int32_t x, int32_t y, float px, float py, float r) {
    CZoneMap* map = &zones->m_map;
    auto near = [&](const Prop& prop) {
        // The gap kept is r plus the clearance of the other prop's layer, not its radius. Discs at
        // exactly that distance pass.
        const float dx = px - prop.position[0], dy = py - prop.position[1], c = r + prop.layer->clearance;
        return dx * dx + dy * dy < c * c;
    };
    for (uint32_t i = level + 1; i < ZONE_LEVEL_COUNT; ++i) {
        // q names the quadrant of the coarser chunk that holds this one, bit 0 for the right half
        // and bit 1 for the upper, and must be taken before x and y are halved.
        const uint32_t q = (uint32_t)(x & 1) | (uint32_t)(y & 1) << 1;
        x >>= 1, y >>= 1;
        uint32_t mask;
        Prop* run;
        uint32_t count = ZoneMapReadChunk(map, i, x, y, &mask, &run);
        for (uint32_t k = 0; k < count; ++k)
            if (near(run[k]))
                return true;
        const ZoneLevel& l = map->m_levels[i];
        // Slot squares reach over chunk edges: slot 0 of the chunk below comes up into the lower
        // right quadrant, q = 1, and slot 1 of the chunk to the left is tested for the lower left
        // one, q = 0. The mask bits tell whether that slot is taken.
        if (q == 1 && y - 1 >= l.map[1]) {
            count = ZoneMapReadChunk(map, i, x, y - 1, &mask, &run);
            if (count && (mask & 1) && near(run[0]))
                return true;
        } else if (q == 0 && x - 1 >= l.map[0]) {
            count = ZoneMapReadChunk(map, i, x - 1, y, &mask, &run);
            if (count && (mask & 2) && near(run[(mask & 1) ? 1 : 0]))
                return true;
        }
    }
    return false;
}

// The export cache: an open-addressed set of the chunks already exported.
uint32_t KeyHash(uint32_t level, int32_t x, int32_t y) {
    uint32_t h = ((level << 8) ^ (uint32_t)x) << 8 ^ (uint32_t)y;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

// Probes onwards until it meets the key or an unused entry, marked by level ~0. AddExported keeps
// at least half of the entries unused, so the search ends.
bool ExportedBefore(CZoneSet* set, uint32_t level, int32_t x, int32_t y) {
    TArray<PlacementChunkKey>& t = set->m_exported;
    if (!t.Count())
        return false;
    for (uint32_t i = KeyHash(level, x, y) & (t.Count() - 1);; i = (i + 1) & (t.Count() - 1)) {
        const PlacementChunkKey& k = t[i];
        if (k.level == ~0u)
            return false;
        if (k.level == level && k.x == x && k.y == y)
            return true;
    }
}

void AddExported(CZoneSet* set, uint32_t level, int32_t x, int32_t y) {
    TArray<PlacementChunkKey>& t = set->m_exported;
    // Grows when more than half would be used: the 513th key doubles a table of 1024. Sizes stay
    // powers of two, which masking with Count() - 1 requires. Duplicates are not looked for, so
    // callers ask ExportedBefore first.
    if ((set->m_exportedCount + 1) * 2 > t.Count()) {
        TArray<PlacementChunkKey> old(std::move(t));
        const uint32_t size = old.Count() ? old.Count() * 2 : 1024;
        t = TArray<PlacementChunkKey>(size);
        t.SetCount(size);
        for (PlacementChunkKey& k : t)
            k.level = ~0u;
        set->m_exportedCount = 0;
        // Positions depend on the table size, so each key is entered anew. The doubled table is at
        // most a quarter full by then, so this recursion cannot make it grow again.
        for (const PlacementChunkKey& k : old)
            if (k.level != ~0u)
                AddExported(set, k.level, k.x, k.y);
    }
    for (uint32_t i = KeyHash(level, x, y) & (t.Count() - 1);; i = (i + 1) & (t.Count() - 1)) {
        if (t[i].level == ~0u) {
            t[i] = {level, x, y};
            ++set->m_exportedCount;
            return;
        }
    }
}

}  // namespace

// Blends the four table entries around the scaled point. With ix = 3, iy = 0 and f = 0.5, u is
// 1.5, halfway between 0.5044 and 0.0287 in the first row, which gives about 0.2666.
float IZones::ZoneNoise(int32_t ix, int32_t iy, float f) {
    const float u = f * (float)ix, v = f * (float)iy;
    const float c = floorf(u), d = floorf(v), a = u - c, b = v - d;
    // The mask wraps negative points as well, so -1 becomes 15. The pattern repeats every 16 / f
    // chunks, 32 for f = 0.5.
    const uint32_t ci = (uint32_t)(int64_t)c & 15, di = (uint32_t)(int64_t)d & 15;
    const uint32_t cn = (ci + 1) & 15, dn = (di + 1) & 15;
    const float (&N)[16][16] = s_noise.v;
    const float lower = N[di][ci] + a * (N[di][cn] - N[di][ci]);
    const float upper = N[dn][ci] + a * (N[dn][cn] - N[dn][ci]);
    return lower + b * (upper - lower);
}

// The order of the random draws is part of the result: adding, dropping or moving one changes the
// objects that follow in the layer.
void IZones::ZonePopulateChunk(CZones* zones, uint32_t level, int32_t x, int32_t y) {
    CZoneSet* set = &zones->m_set;
    // Both arrays are shared scratch space, expected empty on entry and left empty on each way
    // out.
    ASSERT_TEXT(!set->m_reusableZoneArray.Count(), "!m_reusableZoneArray.Count()");
    ASSERT_TEXT(!set->m_reusableLayerArray.Count(), "!m_reusableLayerArray.Count()");
    ZoneSetQueryChunk(set, level, x, y);
    for (Zone* zone : set->m_reusableZoneArray) {
        if (!zone->def)
            continue;
        const uint32_t c = ZoneCoverage(set, zone, level, x, y);
        if (!c)
            continue;
        for (ZoneLayer& layer : zone->def->layers)
            if (layer.level == level)
                set->m_reusableLayerArray.Add({zone, &layer, c});
    }
    set->m_reusableZoneArray.SetCount(0);
    if (!set->m_reusableLayerArray.Count())
        return;

    const float S = (float)LevelChunkSize(level);
    const float cx0 = S * (float)x, cy0 = S * (float)y;
    uint32_t used[SLOTS_PER_CHUNK] = {};
    Prop props[SLOTS_PER_CHUNK];
    uint32_t count = 0;
    const bool exporting = set->m_export != nullptr;
    const bool cached = exporting && ExportedBefore(set, level, x, y);
    CZoneMap* map = &zones->m_map;

    for (const ZoneCandidate& cand : set->m_reusableLayerArray) {
        Zone* zone = cand.zone;
        ZoneLayer* layer = cand.layer;
        ZoneDef* def = layer->def;
        RandomLcg lcg;
        // Layers of one zone start from the same seed in a given chunk, since the layer does not
        // enter into it.
        const uint32_t seed = (((((uint32_t)x << 4) ^ (uint32_t)y) << 8 ^ level) << 12) ^ zone->seed;
        RandomLcgSeed(&lcg, seed);
        // Keeps each disc within its slot's square, as long as r is at most 0.2 * S. With S = 100
        // and r = 10 the range is 20: in slot 2 the centre falls between 50 and 70 and the disc
        // between 40 and 80.
        const float r = layer->radius, range = 0.4f * S - 2.0f * r;
        bool stop = false;
        for (uint32_t k = 0; k < SLOTS_PER_CHUNK && !stop; ++k) {
            // A slot taken by an earlier layer is passed over without a draw, so the order of the
            // candidates is their priority.
            if (used[k])
                continue;
            float v;
            // Zones with different seeds read the noise at different points. The value does not
            // depend on k, so the noise patterns treat all slots of a chunk alike.
            const int32_t nx = x ^ (int32_t)zone->seed, ny = y ^ (int32_t)zone->seed;
            switch (layer->pattern) {
            case 0: v = Rnd(&lcg); break;
            case 1: v = ZoneNoise(nx, ny, 0.5f) + ZoneNoise(nx, ny, 0.125f); break;
            case 2: v = 2.0f * ZoneNoise(nx, ny, 0.5f); break;
            case 3: v = 2.5f * ZoneNoise(nx, ny, 0.5f); break;
            case 4: v = 1.0f; break;
            default:
                // Outside data: the chunk keeps what was placed before.
                stop = true;
                continue;
            }
            // Patterns 1 to 3 can exceed 1, and there the layer leaves the chunk bare. Elsewhere
            // density * v is the chance for each slot: 0.5 and 0.6 give 30 percent.
            if (v > 1.0f)
                continue;
            if (layer->density * v < Rnd(&lcg))
                continue;
            float jx = range, jy = range;
            // Pattern 4 draws no jitter and uses the far corner of the range, so its objects form
            // a regular grid.
            if (layer->pattern != 4) {
                jx = Rnd(&lcg) * range;
                jy = Rnd(&lcg) * range;
            }
            const float px = cx0 + S * OFFSET_X[k] + r + jx, py = cy0 + S * OFFSET_Y[k] + r + jy;
            if (cand.coverage != 3 && !ZoneContainsDisc(set, zone, px, py, r))
                continue;
            if (level < ZONE_LEVEL_COUNT - 1 && TooClose(zones, level, x, y, px, py, r))
                continue;
            if (!layer->modelCount)
                continue;
            const float t = Rnd(&lcg);
            // Takes the first model whose cumulative share reaches t: shares of 0.2, 0.7 and 1.0
            // with t = 0.5 give model 1. The last model is preset in case the shares end short of
            // t.
            uint32_t m = layer->modelCount - 1;
            for (uint32_t i = 0; i < layer->modelCount; ++i) {
                if (def->cumulative[layer->firstModel + i] >= t) {
                    m = i;
                    break;
                }
            }
            const uint32_t modelSlot = layer->firstModel + m;
            const uint32_t flags = def->flags[modelSlot];
            const Surface surface = SurfaceTest(set, px, py, r, zone->altitude, flags);
            if (surface.result == 2)
                continue;
            ZoneModel* record = nullptr;
            uint32_t groundCover = 0;
            if (level) {
                // Looked up on first use and kept in the definition, with the shorter of the
                // model's and the layer's fade distance.
                if (!def->models[modelSlot]) {
                    def->models[modelSlot] = ZoneModelGet(&zones->m_models, def->Name(modelSlot));
                    def->modelFade[modelSlot] = fminf(def->models[modelSlot]->fade, layer->fadeDistance);
                }
                record = def->models[modelSlot];
            } else {
                const GroundCoverModel* g = GroundCoverFind(&zones->m_models, def->Name(modelSlot));
                if (!g)
                    continue;
                groundCover = g->index;
            }
            ASSERT_TEXT(m < 256, "modelIndex < 256");
            Prop& prop = props[count];
            prop.model = 0;
            prop.level = (uint8_t)level;
            prop.modelIndex = (uint8_t)m;
            prop.position[0] = px, prop.position[1] = py;
            prop.position[2] = zone->altitude;
            // Floating models stay at the zone's altitude; the others are set on the terrain.
            if (!(flags & ZONE_MODEL_FLOAT) && set->m_terrain) {
                float z = 0.0f;
                TerrainQueryAltitude(set->m_terrain, {px, py, 0.0f}, &z, nullptr);
                prop.position[2] = z;
            }
            prop.occlusionTimer = 1.5f;
            prop.opacity = 1.0f;
            prop.scale = 1.0f;
            prop.layer = layer;
            prop.stamp = ~0u;
            const float a = Rnd(&lcg) * ZONE_TWO_PI;
            Orient(set, surface, px, py, a, flags, prop.forward, prop.up);
            if (level) {
                if (layer->scale != 0.0f) {
                    const float u = Rnd(&lcg);
                    // The spread runs both ways, or only downwards with the flag, and the scale is
                    // rounded to steps of 0.004. A layer scale of 0.2 and u = 0.75 give a spread
                    // of 0.1 and 275 steps, which is 1.1.
                    const float spread = layer->scale * ((flags & ZONE_MODEL_SCALE_DOWN) ? u - 1.0f : 2.0f * u - 1.0f);
                    prop.scale = floorf((spread + 1.0f) * 250.0f + 0.5f) * 0.004f;
                }
                // Needs the position, level and layer set above. A prop populated between fade
                // distance and cutoff thus starts out already faded.
                prop.opacity = ZonePropDistanceOpacity(map, prop);
                // While exporting no model is created, yet the prop is stored, so finer levels
                // still keep clear of it.
                if (!exporting) {
                    HModel model = g_zonesOps->create(def->Name(modelSlot), prop.position, surface.result == 1 ? 64 : 0);
                    if (model) {
                        g_zonesOps->setGrParam(model, 8);
                        g_zonesOps->setPosition(model, prop.position, prop.forward, prop.up);
                        g_zonesOps->setScale(model, prop.scale);
                        g_zonesOps->setVisibleDistance(model, def->modelFade[modelSlot]);
                        g_zonesOps->setAlpha(model, (uint32_t)floorf(prop.opacity * 255.0f + 0.5f));
                    }
                    prop.model = (uintptr_t)model;
                }
            } else {
                // An index and not a handle, so code that closes models must leave level 0 out.
                prop.model = groundCover;
            }
            // A chunk populated again is exported once only. Ground cover has no record and counts
            // as radius 0, so m_onlySized leaves it out.
            if (exporting && !cached && !(flags & ZONE_MODEL_NO_PLACEMENT)) {
                const float radius = record ? prop.scale * record->radius : 0.0f;
                if (!(set->m_onlySized && radius == 0.0f)) {
                    ZonePlacement out;
                    out.modelName = def->Name(modelSlot);
                    memcpy(out.position, prop.position, sizeof(out.position));
                    memcpy(out.forward, prop.forward, sizeof(out.forward));
                    memcpy(out.up, prop.up, sizeof(out.up));
                    out.radius = radius;
                    out.scale = prop.scale;
                    set->m_export->Add(out);
                }
            }
            ++count;
            used[k] = 1;
        }
        if (stop)
            break;
    }
    set->m_reusableLayerArray.SetCount(0);
    if (exporting && !cached)
        AddExported(set, level, x, y);
    // A chunk without objects keeps slot word 0. Otherwise each taken slot sets its bit: slots 0
    // and 2 give mask 5.
    if (count) {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k)
            mask |= used[k] << k;
        ZoneMapStoreChunk(map, level, x, y, mask, count, props);
    }
}
