// Zone definitions by id, the prop model records read from collision data,
// the ground-cover table and the ground-cover atlas layout.
#include "engine/map/zones/zonesint.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"

#include <math.h>
#include <string.h>

using namespace IZones;

namespace {

const int32_t  s_viewDistance[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
const uint32_t s_pad[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
const int32_t  s_fadeRange[3] = {500, 1000, 2000};

wchar_t* DupName(const wchar_t* name) {
    const uint32_t n = StrLen(name) + 1;
    wchar_t* copy = new wchar_t[n];
    memcpy(copy, name, n * sizeof(wchar_t));
    return copy;
}

}  // namespace

uint32_t IZones::LevelChunkSize(uint32_t level) { return 96u << level; }

// Level 0 has a rate of its own from detail 2 on: detail 1 gives 1920, detail 2 gives 7680.
int32_t IZones::LevelViewDistance(uint32_t level, uint32_t detail) {
    if (!level && detail >= 2)
        return 3840 * (int32_t)detail;
    return (int32_t)detail * s_viewDistance[level];
}

// Counted in chunks: level 0 at detail 1 gives 1920 / 96 + 4 = 24.
uint32_t IZones::LevelHalfWindow(uint32_t level, uint32_t detail) {
    return (uint32_t)LevelViewDistance(level, detail) / LevelChunkSize(level) + s_pad[level];
}

float IZones::LevelCutoff(uint32_t level, uint32_t detail) {
    return (float)(LevelChunkSize(level) * (LevelHalfWindow(level, detail) - 1));
}

// ---- Definitions ----

CZoneDefs::~CZoneDefs() {
    ZoneDefPurge(this);
    for (ZoneDef* def : m_defArray)
        ASSERT_TEXT(!def, "!*ptr");
}

// Fills a new definition from the caller's arrays and files it under id; 0 picks the id freed
// last, or else the next new one. The per-model arrays must hold as many entries as the layer
// counts add up to. Returns null for an id above the maximum.
ZoneDef* IZones::ZoneDefCreate(CZoneDefs* defs, uint32_t id, const ZoneDefArrays& a) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < a.layerCount; ++i)
        total += a.modelCounts[i];
    if (!defs->m_defArray.Count())
        defs->m_defArray.Add(nullptr);
    if (!id) {
        if (defs->m_freeIds.Count()) {
            id = defs->m_freeIds.Last();
            defs->m_freeIds.SetCount(defs->m_freeIds.Count() - 1);
        } else {
            id = defs->m_defArray.Count();
        }
    }
    if (!total)
        LogMsg(LOG_WARNING, "Zones: Zone id #%d has zero models", (int)id);
    if (NEVER(id > ZONE_MAX_DEF_ID))
        return nullptr;
    while (defs->m_defArray.Count() <= id)
        defs->m_defArray.Add(nullptr);
    ASSERT_TEXT(!defs->m_defArray[id], "!m_defArray[id]");
    if (ZoneDef* old = defs->m_defArray[id]) {
        // Overwritten: the old definition stays alive only for its zones.
        if (!old->refCount)
            delete old;
    }

    ZoneDef* def = new ZoneDef;
    def->id = id;
    def->refCount = 0;
    def->layers.SetCount(a.layerCount);
    def->cumulative.Assign(a.cumulative, (uint32_t)total);
    def->flags.Assign(a.modelFlags, (uint32_t)total);
    def->models.SetCount((uint32_t)total);
    def->modelFade.SetCount((uint32_t)total);
    def->nameOffsets.SetCount((uint32_t)total);
    for (uint32_t m = 0; m < total; ++m) {
        def->models[m] = nullptr;
        def->modelFade[m] = 0.0f;
        // An offset, not a pointer, because the block may move as names are added.
        def->nameOffsets[m] = def->namesBlock.Count();
        def->namesBlock.AddRange(a.names[m], StrLen(a.names[m]) + 1);
    }
    uint32_t first = 0;
    for (uint32_t i = 0; i < a.layerCount; ++i) {
        ZoneLayer& l = def->layers[i];
        l.def = def;
        l.radius = a.radius[i];
        l.clearance = a.clearance[i];
        l.density = a.density[i];
        l.scale = a.scale[i];
        ASSERT_TEXT(l.scale >= 0 && l.scale <= 0.5f, "curr->scale >= 0 && curr->scale <= 0.5f");
        l.pattern = a.pattern[i];
        l.modelCount = a.modelCounts[i];
        // The layers share the model arrays in consecutive ranges: counts of 2 and 3 give first
        // models 0 and 2.
        l.firstModel = first;
        first += l.modelCount;
        l.fadeClass = a.fadeClass[i] <= 2 ? a.fadeClass[i] : 1;
        // The loop picks the first level whose limit exceeds the radius, the limits being 9.6,
        // 19.2, 38.4, 76.8 and 153.6: a radius of 20 gives level 2. A radius beyond the last limit
        // keeps the top level set here.
        l.level = ZONE_LEVEL_COUNT - 1;
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            if (l.radius < 9.6f * (float)(1u << level)) {
                l.level = level;
                break;
            }
        }
        const int32_t v = LevelViewDistance(l.level, defs->m_detail);
        // The view distance less the class's range, but at least half the view distance. At level
        // 0 and detail 1, class 0 gives 1920 - 500 = 1420, while class 2 would give -80 and gets
        // 960. The detail is the one in force at creation.
        const int32_t faded = v - s_fadeRange[l.fadeClass], half = v / 2;
        l.fadeDistance = (float)(faded > half ? faded : half);
    }
    defs->m_defArray[id] = def;
    return def;
}

ZoneDef* IZones::ZoneDefAddRef(CZoneDefs*, ZoneDef* def) {
    ++def->refCount;
    return def;
}

// A count of zero does not delete the definition; it stays under its id until ZoneDefPurge.
void IZones::ZoneDefRelease(CZoneDefs*, ZoneDef* def) {
    if (ALWAYS(def->refCount))
        --def->refCount;
}

void IZones::ZoneDefPurge(CZoneDefs* defs) {
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id) {
        ZoneDef* def = defs->m_defArray[id];
        if (def && !def->refCount) {
            delete def;
            defs->m_defArray[id] = nullptr;
            defs->m_freeIds.Add(id);
        }
    }
}

// Appends the model names of level-0 layers, ignoring case when it looks for repeats; names
// already in the list count as well. The list receives pointers, not copies.
void IZones::ZoneDefCollectGroundCover(CZoneDefs* defs, bool referencedOnly, TArray<const wchar_t*>* names) {
    for (uint32_t id = 1; id < defs->m_defArray.Count(); ++id) {
        const ZoneDef* def = defs->m_defArray[id];
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (const ZoneLayer& l : def->layers) {
            if (l.level)
                continue;
            for (uint32_t m = l.firstModel; m < l.firstModel + l.modelCount; ++m) {
                const wchar_t* name = def->Name(m);
                bool seen = false;
                for (const wchar_t* n : *names)
                    seen = seen || !StrCmpI(n, name);
                if (!seen)
                    names->Add(name);
            }
        }
    }
}

// ---- Models ----

CZoneModels::~CZoneModels() {
    for (ZoneModel* m : m_models) {
        delete[] m->name;
        delete m;
    }
    for (GroundCoverModel* g : m_groundCover) {
        delete[] g->name;
        delete g;
    }
}

// Looks the model up by name, ignoring case, and reads its shapes on first use. The record is
// stored before the read, so a model whose read fails keeps its default values and is not read
// again.
ZoneModel* IZones::ZoneModelGet(CZoneModels* models, const wchar_t* name) {
    for (ZoneModel* m : models->m_models)
        if (!StrCmpI(m->name, name))
            return m;
    ZoneModel* m = new ZoneModel{DupName(name), 0.0f, 0.0f, 3000.0f, 0};
    models->m_models.Add(m);
    models->m_shapes.SetCount(0);
    uint32_t fileFlags = 0;
    if (!g_zonesOps->readShapes(name, &models->m_shapes, &fileFlags))
        return m;
    m->noFade = (fileFlags >> 6) & 1;
    // Shapes come as triples of kind, a and b; an incomplete tail is ignored. Kind 1 sets radius
    // and height outright, while kind 0 gives a height only if none is set.
    for (uint32_t i = 0; i + 3 <= models->m_shapes.Count(); i += 3) {
        const float kind = models->m_shapes[i], a = models->m_shapes[i + 1], b = models->m_shapes[i + 2];
        if (kind == 0.0f) {
            if (m->height == 0.0f)
                m->height = b;
            // With a = 400 and b = 500 the size is 800 * 5.2083335 / 0.767327, about 5430. The
            // result is held between 3000 and 16000.
            const float size = fmaxf(2.0f * a, b) * 5.2083335f / 0.767327f;
            m->fade = fminf(fmaxf(size, 3000.0f), 16000.0f);
        } else if (kind == 1.0f) {
            m->radius = a;
            m->height = b;
        }
    }
    return m;
}

// Deletes the old entries first, so names must not point into them, and pointers from
// GroundCoverFind become invalid. Of repeated names the first wins, and the numbers run from 1
// without gaps.
void IZones::GroundCoverTableSet(CZoneModels* models, uint32_t count, const wchar_t* const* names,
                                 const uint32_t (*sizes)[2]) {
    for (GroundCoverModel* g : models->m_groundCover) {
        delete[] g->name;
        delete g;
    }
    models->m_groundCover.SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        if (GroundCoverFind(models, names[i]))
            continue;
        models->m_groundCover.Add(new GroundCoverModel{DupName(names[i]), models->m_groundCover.Count() + 1,
                                                       sizes[i][0], sizes[i][1]});
    }
}

GroundCoverModel* IZones::GroundCoverFind(CZoneModels* models, const wchar_t* name) {
    for (GroundCoverModel* g : models->m_groundCover)
        if (!StrCmpI(g->name, name))
            return g;
    return nullptr;
}

void IZones::GroundCoverGetSizes(CZoneModels* models, uint32_t count, const wchar_t* const* names,
                                 uint32_t (*sizes)[2]) {
    for (uint32_t i = 0; i < count; ++i) {
        const GroundCoverModel* def = GroundCoverFind(models, names[i]);
        ASSERT_TEXT(def, "def");
        sizes[i][0] = def ? def->width : 8;
        sizes[i][1] = def ? def->height : 8;
    }
}

// ---- Atlas ----

namespace {

constexpr uint32_t ATLAS_CLASSES = 17;

// Each class doubles the area of the one before: 8 x 8 is 0, 16 x 8 is 1, 16 x 16 is 2 and 512 x
// 512 is 12. Sizes taller than wide, wider than twice the height or outside 8 to 512 count as 8 x
// 8.
uint32_t SizeClass(uint32_t w, uint32_t h) {
    if (!(h >= 8 && h <= w && w <= 2 * h && w <= 512 && h <= 512))
        w = h = 8;
    return MathHighBitPos(w * h) - 6;
}

// Assigns the textures of classes up to `k`, largest first, into the block
// at (x, y) of class k; `next[c]` walks the textures of class c in order.
void PlaceBlock(uint32_t k, uint32_t x, uint32_t y, TArray<uint32_t> (&byClass)[ATLAS_CLASSES],
                uint32_t (&next)[ATLAS_CLASSES], uint32_t (*places)[2], bool* filled) {
    // Larger textures get the first choice of a block; it is split for smaller ones once none of
    // its own class is left.
    if (next[k] < byClass[k].Count()) {
        const uint32_t t = byClass[k][next[k]++];
        places[t][0] = x;
        places[t][1] = y;
        *filled = true;
        return;
    }
    if (!k)
        return;
    // A class-k block is two class-(k - 1) blocks: side by side for odd k,
    // stacked for even k.
    bool any = false;
    PlaceBlock(k - 1, x, y, byClass, next, places, &any);
    if (k & 1)
        PlaceBlock(k - 1, x + GroundCoverClassWidth(k) / 2, y, byClass, next, places, &any);
    else
        PlaceBlock(k - 1, x, y + GroundCoverClassHeight(k) / 2, byClass, next, places, &any);
    *filled = *filled || any;
}

}  // namespace

void IZones::GroundCoverPackAtlas(uint32_t t, const uint32_t (*sizes)[2], uint32_t (*places)[2], uint32_t* width,
                                  uint32_t* height) {
    *width = *height = 0;
    if (!t)
        return;
    uint32_t count[ATLAS_CLASSES] = {};
    TArray<uint32_t> byClass[ATLAS_CLASSES];
    for (uint32_t i = 0; i < t; ++i) {
        const uint32_t k = SizeClass(sizes[i][0], sizes[i][1]);
        ++count[k];
        byClass[k].Add(i);
        places[i][0] = places[i][1] = 0;
    }
    // Turns count[k] into the number of class-k blocks needed, two smaller blocks sharing one,
    // rounded up. Three textures of class 0 and one of class 1 give 3, 3, 2, 1 and then 1 up to
    // the top class.
    for (uint32_t k = 1; k < ATLAS_CLASSES; ++k)
        count[k] += (count[k - 1] + 1) / 2;
    // Two top-class blocks do not fit one atlas. The places stay zero, as set above.
    if (count[ATLAS_CLASSES - 1] >= 2) {
        LogMsg(LOG_WARNING, "Maximum groundcover texture budget exceeded");
        *width = *height = 2048;
        return;
    }
    uint32_t atlas = ATLAS_CLASSES - 1;
    // Halves the atlas while one smaller block still holds everything. In the example above
    // count[2] is 2, so it stops at class 3, which is 32 x 16.
    while (atlas > 0 && count[atlas - 1] == 1)
        --atlas;
    uint32_t next[ATLAS_CLASSES] = {};
    bool filled = false;
    // The same example puts the class-1 texture at (0, 0) and the class-0 ones at (0, 8), (8, 8)
    // and (16, 0).
    PlaceBlock(atlas, 0, 0, byClass, next, places, &filled);
    *width = GroundCoverClassWidth(atlas);
    *height = GroundCoverClassHeight(atlas);
}
