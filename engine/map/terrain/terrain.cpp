// The terrain object: creation from the map rectangle, import of the bloated
// Terrain chunk, destruction, the texturing state's setters and the
// preferences.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <new>

namespace {

// Builds terrains in two ways, as level ground over a map rectangle or from a chunk of bytes, then
// holds their texturing state and serves reads of their grids. Both ways allocate through
// TerrainAlloc, and TerrainDestroy undoes either. An import runs the step table over one
// ImportContext: each step consumes data at the shared cursor, the header step allocates the
// terrain, later steps fill it, and the dependency names are applied last. The texturing setters
// write into the terrain's tex state. Preferences are shared by the process and reach a terrain at
// allocation or through TerrainPrefsApply.
struct TerrainPrefs {
    uint32_t reflections;
    uint32_t texQuality;
};
// Starts with reflections 1 and texture quality 2. Each terrain keeps its own copy of the quality
// in tex, and TerrainPrefsApply compares the two to detect a change.
TerrainPrefs s_prefs = {1, 2};

// Allocates and constructs a terrain of `dims` (creation steps 2 to 5);
// null when the storage cannot be had.
Terrain* TerrainAlloc(TerrainDims dims, const MapRect& rect, uint32_t flags, bool level = false) {
    void* block = MEM_ALLOC(sizeof(Terrain), 0);
    Terrain* terrain = new (block) Terrain;
    // The type must be set before any setter runs on this terrain, because the setters check it on
    // entry.
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    // Both callers pass non-zero dimensions that are multiples of 32.
    terrain->m_gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->flags = flags;
    terrain->mapRect = rect;
    // sunDir is read here before TerrainTexStateInit runs, so the flat intensity matches the
    // direction that construction left. The level is passed on only for created terrains; an
    // import fills its grids from the data.
    const TerrainLevel ground = {-100.0f, TerrainFlatIntensity(terrain->tex.sunDir)};
    // On failure only the object itself is undone. TerrainFree would not fit here, since the
    // queues, chunk manager and texturing state are not initialised yet.
    if (!TerrainMapStorageInit(&terrain->mapMgr, dims, level ? &ground : nullptr)) {
        terrain->~Terrain();
        MemFree(block);
        return nullptr;
    }
    TerrainTaskQueuesInit(&terrain->tasks);
    TerrainChunkMgrInit(&terrain->chunkMgr, {terrain->m_gridDims.x, terrain->m_gridDims.y});
    TerrainTexStateInit(terrain);
    // With the terrain's quality already equal to the preference, the TerrainPrefsApply call below
    // returns early and queues no chunk work for a terrain that has no content yet.
    terrain->tex.texQuality = s_prefs.texQuality;
    // The same choice is made in TerrainTexSetQuality, so change both together: qualities 0 to 2
    // take 0x180, 3 and above take 0x2180.
    terrain->tex.samplerWord = s_prefs.texQuality < 3 ? 0x180 : 0x2180;
    TerrainPrefsApply(terrain);
    if (flags & TERRAIN_FLAG_ALT_PROGRAMS)
        TerrainTexSetAltPrograms(terrain, 1);
    return terrain;
}

// Takes a fully initialised terrain. Queued work is flushed first, while the grids, queues and
// chunk manager it may use still exist; the parts go next, then the object and its block.
void TerrainFree(Terrain* terrain) {
    TerrainUpdateFlush(terrain);
    TerrainUpdateFree(terrain);
    TerrainTexStateFree(terrain);
    TerrainTaskQueuesDestroy(&terrain->tasks);
    TerrainChunkMgrDestroy(&terrain->chunkMgr);
    TerrainMapStorageFree(&terrain->mapMgr);
    terrain->~Terrain();
    MemFree(terrain);
    // These releases take no terrain: they act on state kept outside the object, after the object
    // is gone.
    TrnChunkLodRelease();
    TerrainGeoQueryRelease();
    TerrainLineRelease();
}

}  // namespace

bool TerrainIsValid(const Terrain* terrain) { return terrain && terrain->type == TERRAIN_TYPE_CLIENT; }

// ---- Dimensions ----
void TerrainAdjustDims(const MapRect& mapRect, TerrainDims* adjDims, MapRect* adjRect) {
    const float extent[2] = {mapRect.x1 - mapRect.x0, mapRect.y1 - mapRect.y0};
    ASSERT_TEXT(extent[0] >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT_TEXT(extent[1] >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    uint32_t n[2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // Outside the unsigned range (a negative or huge extent) the axis
        // takes the largest size, which the check below reports.
        const float samples = extent[axis] / (float)XY_DIST;
        // Rounds to the nearest sample count. The negated test also catches NaN, so a NaN or
        // negative extent becomes 0 and then the default of 64; above 65536 samples the value is
        // held at 65536, which keeps the conversion in range and is cut to 4096 below.
        n[axis] = !(samples >= 0.0f) ? 0 : samples > 65536.0f ? 65536 : (uint32_t)lrintf(samples);
        if (!n[axis])
            n[axis] = TERRAIN_DEFAULT_DIM;
        // Rounds up to a multiple of 32. An extent of 9600 is 100 samples and becomes 128; an
        // extent of 40 rounds to 0 samples, takes the default and stays 64.
        n[axis] = (n[axis] + 31) / 32 * 32;
    }
    ASSERT_TEXT(n[0] <= TERRAIN_MAX_DIM, "adjDims->x <= 4096");
    ASSERT_TEXT(n[1] <= TERRAIN_MAX_DIM, "adjDims->y <= 4096");
    adjDims->x = n[0] <= TERRAIN_MAX_DIM ? n[0] : TERRAIN_MAX_DIM;
    adjDims->y = n[1] <= TERRAIN_MAX_DIM ? n[1] : TERRAIN_MAX_DIM;
    // The corner (x0, y1) stays fixed and the rectangle is resized from there, x upwards and y
    // downwards. With 128 samples the edge is 128 * 96 = 12288, so x1 = x0 + 12288 and y0 = y1 -
    // 12288.
    adjRect->x0 = mapRect.x0;
    adjRect->y1 = mapRect.y1;
    adjRect->x1 = mapRect.x0 + (float)(adjDims->x * XY_DIST);
    adjRect->y0 = mapRect.y1 - (float)(adjDims->y * XY_DIST);
}

// ---- Creation ----
Terrain* TerrainCreate(const MapRect& mapRect, uint32_t flags) {
    TerrainDims dims;
    MapRect rect;
    TerrainAdjustDims(mapRect, &dims, &rect);
    // Level ground at -100 everywhere, the far edges included, so queries
    // at the edge and the chunk bounds agree with the samples.  The grids
    // share one tile until something writes them: the cost of a map
    // without terrain data does not grow with its rectangle.
    Terrain* terrain = TerrainAlloc(dims, rect, flags, true);
    if (!terrain) {
        // A created terrain is at most 4096 x 4096: only an exhausted heap
        // fails here, and that is the heap's fatal report.
        MemFailOutOfMemory(__FILE__, __LINE__);
    }
    TerrainMap& map = terrain->mapMgr;
    // The height ranges must agree with the level ground of -100 given to the storage.
    for (float& range : map.ranges)
        range = -100.0f;
    // One type and one flag word, both 0, give the tile lists a single entry, so tile id 0 is
    // valid in both.
    const uint8_t type = 0;
    const uint32_t tileFlag = 0;
    TerrainMapSetTileTypes(&map, 1, &type);
    TerrainMapSetTileFlags(&map, 1, &tileFlag);
    TerrainMapInitShadow(&map);
    // No names are given, so the tile set falls back to the single solid white texture.
    TerrainSetTileTextures(terrain, 0, nullptr);
    TerrainTexSetShadowColor(terrain, 0, 0, 0);
    return terrain;
}

void TerrainDestroy(Terrain* terrain) {
    if (ALWAYS(terrain))
        TerrainFree(terrain);
}

// ---- Import ----
namespace {

// State passed from step to step. cur moves forward through the data towards end, and terrain
// stays null until StepHeader allocates it. From then on the import owns the terrain, until it is
// returned or destroyed after a failed step.
struct ImportContext {
    MapRect        mapRect;
    uint32_t       flags;
    const uint8_t* cur;
    const uint8_t* end;
    Terrain*       terrain;
};

// The payload of the sub-chunk `tag` at the cursor, at least `need` bytes;
// the cursor moves past the sub-chunk.
const uint8_t* TakeSection(ImportContext* ctx, uint32_t tag, uint64_t need, uint32_t* bytes = nullptr) {
    const uint8_t* p = ctx->cur;
    uint32_t size;
    // The header is read through the local p, so a refused section leaves the cursor where it was.
    // StepShiny relies on this kind of retry for its optional record.
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &p, ctx->end, tag, &size) || size < need)
        return nullptr;
    // The cursor now marks the end of this payload, which is why the steps pass ctx->cur as the
    // end limit to the import functions.
    ctx->cur = p + size;
    if (bytes)
        *bytes = size;
    return p;
}

bool StepSignature(ImportContext* ctx) {
    MapReader in(ctx->cur, (uint32_t)(ctx->end - ctx->cur));
    if (in.U32() != TERRAIN_SIGNATURE || in.U32() != TERRAIN_VERSION)
        return 0;
    // The reader keeps its own position, so the cursor is moved by hand past the two 4-byte words.
    ctx->cur += 8;
    return 1;
}

bool StepHeader(ImportContext* ctx) {
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_HEADER, TERRAIN_HEADER_BYTES);
    if (!p)
        return 0;
    // The fields add up to the 26 header bytes: two sizes, two floats, a 16-bit colour and two
    // more floats, 4 + 4 + 4 + 4 + 2 + 4 + 4. They must be read in this order.
    MapReader in(p, TERRAIN_HEADER_BYTES);
    const uint32_t dimsX = in.U32();
    const TerrainDims dims = {dimsX, in.U32()};
    const float viewDistance = in.F32();
    const float sun = in.F32();
    const uint32_t shadow = in.U16();
    const float ambient = in.F32();
    const float diffuse = in.F32();
    // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits. The limit is on the
    // area, not the edge, so 8192 x 2048 is accepted while 8192 x 4096 is refused.
    const uint64_t samples = (uint64_t)dims.x * dims.y;
    if (!samples || samples > TERRAIN_MAX_SAMPLES || dims.x % 32 || dims.y % 32) {
        LogMsg(LOG_WARNING, "Terrain: refused size %u x %u", dims.x, dims.y);
        return 0;
    }
    // The comparisons are negated so that NaN is refused too.
    if (!(viewDistance >= 0.0f) || !(sun >= 0.0f && sun <= TERRAIN_MAX_SUN_ELEVATION))
        return 0;
    // Every query maps world positions to samples through the rectangle.
    if ((float)((uint64_t)dims.x * XY_DIST) != ctx->mapRect.x1 - ctx->mapRect.x0 ||
        (float)((uint64_t)dims.y * XY_DIST) != ctx->mapRect.y1 - ctx->mapRect.y0) {
        // The match is exact, with no tolerance: 128 samples need an extent of 12288, and a
        // rectangle that TerrainAdjustDims would have rounded is refused.
        LogMsg(LOG_WARNING, "Terrain: size %u x %u does not match the map rectangle", dims.x, dims.y);
        return 0;
    }
    // The grids that follow must be there before their storage is taken:
    // a short file never costs the memory its header claims.
    const uint64_t need = samples * 4 + samples + samples / 4 + samples + (samples / 1024) * (4 + 128);
    // A lower bound, without section headers or tile lists. A 64 x 64 terrain needs 16384 bytes of
    // heights, 4096 of tiles, 1024 of two-bit data, 4096 of intensity and 4 * 132 of shadow, 26128
    // in all.
    if ((uint64_t)(ctx->end - ctx->cur) < need)
        return 0;
    ctx->terrain = TerrainAlloc(dims, ctx->mapRect, ctx->flags);
    if (!ctx->terrain)
        return 0;
    TerrainUpdateSetViewDistance(ctx->terrain, viewDistance);
    // Ambient and diffuse are held at 0.01 or more; NaN fails the comparison and also gives 0.01.
    TerrainTexSetAmbient(ctx->terrain, ambient > 0.01f ? ambient : 0.01f);
    TerrainTexSetSunAngle(ctx->terrain, sun);
    TerrainTexSetShadowColor565(ctx->terrain, shadow);
    TerrainTexSetDiffuse(ctx->terrain, diffuse > 0.01f ? diffuse : 0.01f);
    return 1;
}

// Usable only after StepHeader, which sets ctx->terrain.
uint64_t Samples(const ImportContext* ctx) { return (uint64_t)ctx->terrain->dims.x * ctx->terrain->dims.y; }

bool StepHeights(ImportContext* ctx) {
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_HEIGHTS, 4 * Samples(ctx));
    return p && TerrainMapImportHeights(&ctx->terrain->mapMgr, &p, ctx->cur);
}

bool StepTiles(ImportContext* ctx) {
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_TILES, Samples(ctx));
    return p && TerrainMapImportBytes(&ctx->terrain->mapMgr, &ctx->terrain->mapMgr.tiles, &p, ctx->cur);
}

bool StepTileTypes(ImportContext* ctx) {
    uint32_t size;
    // Asking for one byte makes the count p[0] readable; the size is then checked against it. A
    // count of 5 needs 6 bytes.
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_TILE_TYPES, 1, &size);
    if (!p || size < 1u + p[0])
        return 0;
    TerrainMapSetTileTypes(&ctx->terrain->mapMgr, p[0], p + 1);
    return 1;
}

bool StepTileFlags(ImportContext* ctx) {
    uint32_t size;
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_TILE_FLAGS, 1, &size);
    if (!p || size < 1u + p[0])
        return 0;
    // The count is a single byte, at most 255, so the array cannot overflow.
    uint32_t flags[256];
    // The top bit of each stored flag byte is dropped: 0x85 becomes 0x05.
    for (uint32_t i = 0; i < p[0]; ++i)
        flags[i] = p[1 + i] & 0x7F;
    TerrainMap& map = ctx->terrain->mapMgr;
    TerrainMapSetTileFlags(&map, p[0], flags);

    // Every tile id names an entry of both lists.
    if (map.tileFlags.Count() < map.GetTileCount()) {
        LogMsg(LOG_WARNING, "Terrain: %u tile flags for %u tiles", map.tileFlags.Count(), map.GetTileCount());
        return 0;
    }
    // StepTiles read the ids before the tile lists were known, so they can be checked only here.
    // Later lookups use an id as an index into these lists.
    for (uint32_t cy = 0; cy < ctx->terrain->m_gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < ctx->terrain->m_gridDims.x; ++cx) {
            const uint8_t* tile = (const uint8_t*)TiledGridTile(&map.tiles, cx, cy);
            for (uint32_t i = 0; i < TILED_GRID_TILE_ELEMS; ++i)
                if (tile[i] >= map.GetTileCount()) {
                    LogMsg(LOG_WARNING, "Terrain: tile id %u of chunk %u,%u beyond %u tiles", tile[i], cx, cy,
                           map.GetTileCount());
                    return 0;
                }
        }
    return 1;
}

bool StepTwoBit(ImportContext* ctx) {
    // Four samples share a byte. The division is exact because both dimensions are multiples of
    // 32.
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_TWOBIT, Samples(ctx) / 4);
    return p && TerrainMapImportTwoBit(&ctx->terrain->mapMgr, &p, ctx->cur);
}

bool StepIntensity(ImportContext* ctx) {
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_INTENSITY, Samples(ctx));
    return p && TerrainMapImportBytes(&ctx->terrain->mapMgr, &ctx->terrain->mapMgr.intensity, &p, ctx->cur);
}

bool StepShadow(ImportContext* ctx) {
    // No minimum is set here; TerrainMapReadShadow gets the payload's bounds instead.
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_SHADOW, 0);
    return p && TerrainMapReadShadow(&ctx->terrain->mapMgr.shadow, &p, ctx->cur);
}

bool StepShiny(ImportContext* ctx) {
    const uint8_t* at = ctx->cur;
    const uint8_t* p = TakeSection(ctx, TERRAIN_TAG_TWOBIT, TERRAIN_SHINY_BYTES);
    // The record is optional, so its absence is a success and StepEnd looks for its tag at the
    // same position.
    if (!p) {
        ctx->cur = at;
        return 1;
    }
    // A kind byte, then normal scale, height, scale and strength.
    MapReader in(p + 1, TERRAIN_SHINY_BYTES - 1);
    // Separate declarators are evaluated left to right, so the reads follow the data. Reading
    // inside the call below would leave the order open, and its parameters are in another order
    // anyway.
    const float normalScale = in.F32(), height = in.F32(), scale = in.F32(), strength = in.F32();
    TerrainSetShiny(ctx->terrain, nullptr, strength, scale, normalScale, height);
    return 1;
}

bool StepEnd(ImportContext* ctx) { return TakeSection(ctx, TERRAIN_TAG_END, 0) != nullptr; }

// The order is that of the sections in the data. StepHeader must precede every step that uses the
// terrain, and StepTileFlags must follow the tiles and tile types it checks.
const MapProgressStep<ImportContext> s_importSteps[] = {
    {StepSignature, 0.04f}, {StepHeader, 0.1f},    {StepHeights, 0.1f},   {StepTiles, 0.1f},
    {StepTileTypes, 0.1f},  {StepTileFlags, 0.1f}, {StepTwoBit, 0.1f},    {StepIntensity, 0.12f},
    {StepShadow, 0.12f},    {StepShiny, 0.04f},    {StepEnd, 0.12f},
};

// With the shiny flag, a list of A, B, C makes A the shiny texture and B, C the tile textures;
// without it all three are tile textures. A null or empty list leaves the tiles solid white.
void SetDependencies(Terrain* terrain, const wchar_t* deps) {
    const wchar_t* name = deps;
    if (name && (terrain->flags & TERRAIN_FLAG_SHINY_NAME) && *name) {
        const TerrainTexturing& tex = terrain->tex;
        // Passes the stored values back unchanged, so only the name is replaced; StepShiny had set
        // the values with a null name.
        TerrainSetShiny(terrain, name, tex.shinyStrength, tex.shinyScale, tex.normalScale, tex.shinyHeight);
        name += StrLen(name) + 1;
    }
    // Holds pointers into deps, so the list must stay in place until TerrainSetTileTextures
    // returns.
    TArray<const wchar_t*> names;
    for (; name && *name; name += StrLen(name) + 1)
        names.Add(name);
    TerrainSetTileTextures(terrain, names.Count(), names.Ptr());
}

Terrain* TerrainImportData(const MapRect& mapRect, uint32_t flags, uint32_t dataLength, const void* data,
                           const wchar_t* paths, MapProgress* progress) {
    ASSERT_TEXT(!dataLength || data, "!dataLength || data");
    ImportContext ctx = {mapRect, flags, (const uint8_t*)data, (const uint8_t*)data + (data ? dataLength : 0),
                         nullptr};
    if (!MapProgressRunSteps(progress, s_importSteps, &ctx)) {
        // The terrain is still null when the signature or header step failed.
        if (ctx.terrain)
            TerrainDestroy(ctx.terrain);
        return nullptr;
    }
    SetDependencies(ctx.terrain, paths);
    return ctx.terrain;
}

}  // namespace

Terrain* TerrainImport(const MapRect& mapRect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                       const wchar_t* deps, MapProgress* progress) {
    ASSERT(bloatDataLength);
    ASSERT(bloatData);
    ASSERT(progress);
    Terrain* terrain = nullptr;
    // Repeats the asserted conditions as a plain test, so that bad arguments still end in the
    // warning and a null result.
    if (bloatDataLength && bloatData && progress)
        terrain = TerrainImportData(mapRect, flags, bloatDataLength, bloatData, deps, progress);
    if (!terrain)
        LogMsg(LOG_WARNING, "Terrain: Failed to import data.");
    return terrain;
}

// ---- Texturing state (data only) ----
static void TexInvalidate(Terrain* terrain) { ++terrain->tex.invalidations; }

// The value is stored before TerrainTexApplyLight, which receives only the terrain; the diffuse
// and sun setters follow the same order. No lower limit is applied here, unlike on import.
void TerrainTexSetAmbient(Terrain* terrain, float value) {
    TERRAIN_CHECK(terrain, );
    terrain->tex.ambient = value;
    TexInvalidate(terrain);
    TerrainTexApplyLight(terrain);
}

void TerrainTexSetDiffuse(Terrain* terrain, float value) {
    TERRAIN_CHECK(terrain, );
    terrain->tex.diffuse = value;
    TexInvalidate(terrain);
    TerrainTexApplyLight(terrain);
}

void TerrainTexSetSunAngle(Terrain* terrain, float radians) {
    TERRAIN_CHECK(terrain, );
    terrain->tex.sunElevation = radians;
    // The direction stays in the x-z plane, as TerrainComputeIntensity requires y to be 0. An
    // angle of 0 gives (1, 0, 0), and a quarter turn points along z.
    terrain->tex.sunDir = {cosf(radians), 0.0f, sinf(radians)};
    TexInvalidate(terrain);
    TerrainTexApplyLight(terrain);
}

void TerrainTexSetShadowColor565(Terrain* terrain, uint32_t color565) {
    TERRAIN_CHECK(terrain, );
    // Masked first so that stray high bits cannot mix with the copy in the upper half: 0xF800 is
    // stored as 0xF800F800.
    color565 &= 0xFFFF;
    terrain->tex.shadowColor = color565 | color565 << 16;
    TexInvalidate(terrain);
}

void TerrainTexSetShadowColor(Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red) {
    TERRAIN_CHECK(terrain, );
    uint32_t c[3] = {blue, green, red};
    const uint32_t brightest = c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
    // Limits the brightest channel to 15 percent, which is 38.25 of 255, and scales all three by
    // one factor to keep their proportions. White (255, 255, 255) becomes (38, 38, 38).
    if ((float)brightest / 255.0f > 0.15f) {
        const float scale = 0.15f / ((float)brightest / 255.0f);
        for (uint32_t& v : c)
            v = (uint32_t)lrintf((float)v * scale);
    }
    // Adding 128 before dividing by 255 rounds to the nearest step. A channel of 38 gives 5 in
    // five bits and 9 in six bits, so white ends as 0x2925.
    const uint32_t r5 = (c[2] * 31 + 128) / 255, g6 = (c[1] * 63 + 128) / 255, b5 = (c[0] * 31 + 128) / 255;
    TerrainTexSetShadowColor565(terrain, r5 << 11 | g6 << 5 | b5);
}

void TerrainTexSetAltPrograms(Terrain* terrain, uint32_t flag) {
    TERRAIN_CHECK(terrain, );
    // Any non-zero flag counts as 1, so setting an equivalent value again causes no invalidation.
    flag = flag ? 1 : 0;
    if (terrain->tex.altPrograms == flag)
        return;
    terrain->tex.altPrograms = flag;
    TexInvalidate(terrain);
}

// Changes only the stored settings. Chunks already built are requeued by TerrainPrefsApply, not
// here.
void TerrainTexSetQuality(Terrain* terrain, uint32_t quality) {
    TERRAIN_CHECK(terrain, );
    terrain->tex.texQuality = quality;
    terrain->tex.samplerWord = quality < 3 ? 0x180 : 0x2180;
}

// A null name leaves the array empty, while an empty string stores its terminator. The name must
// not point into out, which is cleared first.
static void NameAssign(TerrainName* out, const wchar_t* name) {
    out->Clear();
    if (name)
        out->AddRange(name, StrLen(name) + 1);
}

void TerrainSetShiny(Terrain* terrain, const wchar_t* shinyTextureName, float strength, float scale,
                     float normalScale, float height) {
    TERRAIN_CHECK(terrain, );
    TerrainTexturing& tex = terrain->tex;
    tex.shinyStrength = strength;
    tex.shinyScale = scale;
    tex.normalScale = normalScale;
    tex.shinyHeight = height;
    // The name is always replaced, so a null one removes the previous texture name.
    NameAssign(&tex.shinyTexture, shinyTextureName);
    TerrainSetShinyConstants(tex);
}

void TerrainSetTileTextures(Terrain* terrain, uint32_t count, const wchar_t* const* names) {
    TERRAIN_CHECK(terrain, );
    TArray<TerrainName>& tiles = terrain->tex.tileTextures;
    tiles.Clear();
    // There is at least one entry even without names, since the fallback writes to tiles[0].
    tiles.SetCount(count && names ? count : 1);
    if (!count || !names) {
        NameAssign(&tiles[0], TERRAIN_SOLID_WHITE);
        TerrainTileSetBuild(terrain, 0, nullptr);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        NameAssign(&tiles[i], names[i]);
    TerrainTileSetBuild(terrain, count, names);
}

// ---- Preferences ----
uint32_t TerrainPrefGet(uint32_t pref) {
    switch (pref) {
        case TERRAIN_PREF_REFLECTIONS:
            return s_prefs.reflections;
        case TERRAIN_PREF_TEX_QUALITY:
            return s_prefs.texQuality;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable '\"Invalid pref\"'");
            // An unknown id asserts and still returns a value, the texture quality.
            return s_prefs.texQuality;
    }
}

// Changes only the shared value; existing terrains take a new quality when TerrainPrefsApply is
// called on them. Reflections accept 0 to 3 and quality 0 to 4, and an unknown id is ignored.
void TerrainPrefSet(uint32_t pref, uint32_t value) {
    switch (pref) {
        // A value past the range is refused: the stored one stays usable.
        case TERRAIN_PREF_REFLECTIONS:
            ASSERT_TEXT(value < MAP_PREF_REFLECTIONS_TERM, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
            if (value < MAP_PREF_REFLECTIONS_TERM)
                s_prefs.reflections = value;
            break;
        case TERRAIN_PREF_TEX_QUALITY:
            ASSERT_TEXT(value < MAP_PREF_TEX_QUALITY_TERM, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
            if (value < MAP_PREF_TEX_QUALITY_TERM)
                s_prefs.texQuality = value;
            break;
        default:
            break;
    }
}

void TerrainPrefsApply(Terrain* terrain) {
    TERRAIN_CHECK(terrain, );
    if (s_prefs.texQuality == terrain->tex.texQuality)
        return;
    // The new quality must be in place before the requeue and flush, because the flush runs queued
    // work at once.
    TerrainTexSetQuality(terrain, s_prefs.texQuality);
    // The window's chunks are textured again under the new quality and
    // their far levels decided again.
    TerrainUpdateRequeue(terrain, terrain->update.window, 0);
    terrain->update.flags |= TERRAIN_UPDATE_FLAG_REEVALUATE;
    TerrainUpdateFlush(terrain);
}

// ---- Accessors ----
TerrainDims TerrainGetDims(const Terrain* terrain) {
    TERRAIN_CHECK(terrain, TerrainDims{});
    return terrain->dims;
}

const MapRect& TerrainGetRect(const Terrain* terrain) {
    // Static, so the returned reference stays valid after a failed check.
    static const MapRect s_empty = {};
    TERRAIN_CHECK(terrain, s_empty);
    return terrain->mapRect;
}

const TerrainMap* TerrainGetMap(const Terrain* terrain) {
    TERRAIN_CHECK(terrain, nullptr);
    return &terrain->mapMgr;
}

uint32_t TerrainGetTileFlags(const Terrain* terrain, uint32_t x, uint32_t y) {
    // A coordinate equal to the dimension is accepted: it addresses the apron sample past the last
    // one.
    if (NEVER(!terrain) || x > terrain->dims.x || y > terrain->dims.y)
        return 0;
    const uint32_t tileId = TiledGridAt1(&terrain->mapMgr.tiles, x, y);
    if (NEVER(tileId >= terrain->mapMgr.GetTileCount()) || tileId >= terrain->mapMgr.tileFlags.Count())
        return 0;
    return terrain->mapMgr.tileFlags[tileId];
}

// The count returned is the number of tiles, not the length of the flag list; an import refuses a
// flag list shorter than that.
const uint32_t* TerrainGetTileFlagTable(const Terrain* terrain, uint32_t* count) {
    if (NEVER(!terrain) || NEVER(!count))
        return nullptr;
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileFlags.Ptr();
}

static void SampleIter(TiledGridIter* it, const TiledGrid* grid, const Terrain* terrain,
                       const TerrainSampleRect& rect) {
    ASSERT_TEXT(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_TEXT(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT_TEXT(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERT_TEXT(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
    // The apron allows ends up to dims + 1, so 65 on a 64-sample edge. The columns are clamped as
    // well as asserted, and a start past the end becomes an empty span.
    const uint32_t x1 = rect.x1 <= terrain->dims.x + 1 ? rect.x1 : terrain->dims.x + 1;
    TiledGridIterInit(it, grid, rect.x0 <= x1 ? rect.x0 : x1, x1);
    // The iterator receives the column span and the first row only; the caller must stop at
    // rect.y1 itself.
    TiledGridIterSeek(it, it->x0, rect.y0);
}

void TerrainMapHeightIter(TiledGridIter* it, const Terrain* terrain, const TerrainSampleRect& rect) {
    if (ALWAYS(terrain))
        SampleIter(it, &terrain->mapMgr.heights, terrain, rect);
}

void TerrainMapTileIter(TiledGridIter* it, const Terrain* terrain, const TerrainSampleRect& rect) {
    if (ALWAYS(terrain))
        SampleIter(it, &terrain->mapMgr.tiles, terrain, rect);
}

void TerrainMapCopyHeights(const Terrain* terrain, TerrainDims* dims, TArray<float>* heights) {
    TERRAIN_CHECK(terrain, );
    *dims = terrain->dims;
    // Creation and import both limit a terrain to 0x1000000 samples, so the count fits in 32 bits.
    heights->SetCount((uint32_t)((uint64_t)dims->x * dims->y));
    float* out = heights->Ptr();
    // Turns the tiled storage into plain rows: sample (x, y) lands at y * dims.x + x, so (3, 2) of
    // a 64-wide terrain is element 131.
    for (uint32_t y = 0; y < dims->y; ++y)
        for (uint32_t x = 0; x < dims->x; ++x)
            *out++ = TiledGridAt4(&terrain->mapMgr.heights, x, y);
}
