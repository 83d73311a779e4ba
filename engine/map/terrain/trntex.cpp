// Terrain texturing: the display modes, the overlay, the light and shiny
// constants of the terrain's programs, and the last phase of a chunk's
// texture task, which turns the light and colour images into textures and
// gives the chunk its material.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnprog.h"

#include <math.h>

using namespace ITerrain;

namespace {

// The device's capability word: pixel programs (model 1.1 up) and usable
// vertex programs.
constexpr uint32_t CAPS_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_PROGRAM_MATERIAL = 0x8000 | 0x400000;
constexpr uint32_t SAMPLER_OVERLAY = 0x980;
constexpr uint32_t SAMPLER_BLACK = 0x400180;
constexpr uint32_t SAMPLER_VERTEX_COLOR = 0x62;
constexpr uint32_t TERRAIN_SORT = 1;
// Charged against the allowance of TerrainTexComposeChunk, indexed by the chunk's texture level.
const int64_t s_composeCost[TILE_LEVELS] = {1300, 900, 90, 50};

enum : uint32_t { VARIANT_PROGRAM_0, VARIANT_STAGES_0, VARIANT_PROGRAM_LOWER };

uint32_t Caps(const Terrain* terrain) {
    // A stored metric overrides the device; ~0 means that none is set and the device is asked.
    const uint32_t m = terrain->tex.state.metric;
    return m != ~0u ? m : GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
}

void SetConstant(const char* name, const float value[4]) {
    GrDeviceSetConstant(nullptr, GrMatConstGetIndex(name), value);
}

HGrMaterial FileMaterial(uint32_t which, uint32_t count, const HGrTexture* textures) {
    const TerrainMaterialBytes file = TerrainGetMaterialFile(which);
    return GrMaterialCreateFromMemory(file.bytes, file.data, count, textures, 0, nullptr, 0);
}

// A variant tried once on the device: kept while the device accepts it.
HGrMaterial Validated(uint32_t* variant, HGrMaterial material) {
    // Bit 0 of a variant means not tried yet, bit 1 accepted by the device. A first try turns 1
    // into 2 or 0, and later calls reuse that verdict. The function takes over the material: it
    // comes back to the caller or is closed here. A null material leaves bit 0 set, so the variant
    // is tried again next time.
    if (material && (*variant & 1)) {
        *variant &= ~1u;
        if (GrDeviceValidateMaterial(nullptr, material)) {
            *variant |= 2;
        } else {
            *variant &= ~2u;
            HandleClose(material);
            material = nullptr;
        }
    }
    // Reached with a material only when it was accepted or when an earlier call settled the
    // verdict; a variant refused before is closed here without asking the device again.
    if (material && !(*variant & 2)) {
        HandleClose(material);
        material = nullptr;
    }
    return material;
}

// False only for a refused variant, which spares the callers from creating a material that
// Validated would close at once.
bool VariantOpen(uint32_t variant) { return (variant & 1) || (variant & 2); }

}  // namespace

// ---- State ----
void TerrainTexStateInit(Terrain* terrain) {
    TerrainTexState& s = terrain->tex.state;
    s.lightBuffer = (uint8_t*)MEM_ALLOC(TERRAIN_LIGHT_BUFFER_BYTES, MEM_FLAG_ZERO);
    s.lightHalf = (uint8_t*)MEM_ALLOC(TERRAIN_LIGHT_BUFFER_BYTES, MEM_FLAG_ZERO);
    s.black = GrBuildColorTexture(0x00000000);
    TerrainTexApplyLight(terrain);
}

// Until the environment sets them, the programs light the terrain with its
// own white sun and sky of the texturing's strengths.
void TerrainTexApplyLight(const Terrain* terrain) {
    const TerrainTexturing& tex = terrain->tex;
    TerrainSetLightConstants(0xFFFFFFFF, tex.diffuse, 0xFFFFFFFF, tex.ambient, tex.sunDir);
}

void TerrainTexReleaseImages(Terrain* terrain) {
    TerrainTexState& s = terrain->tex.state;
    GrImageFree(s.m_lightMap);
    GrImageFree(s.m_loResBuffer);
    // The compose functions clear these pointers when a texture takes an image over, so what is
    // freed here is only what was never composed. Clearing them again lets a later release start
    // from null.
    s.m_lightMap = nullptr;
    s.m_loResBuffer = nullptr;
}

void TerrainTexStateFree(Terrain* terrain) {
    TerrainTexState& s = terrain->tex.state;
    TerrainTexReleaseImages(terrain);
    // The loop goes over the addresses of the fields, so that the null is stored in the state and
    // not in a copy of the handle.
    for (HGrTexture* t : {&s.overlay, &s.black, &s.shiny})
        if (*t) {
            HandleClose(*t);
            *t = nullptr;
        }
    MemFree(s.lightBuffer);
    MemFree(s.lightHalf);
    s.lightBuffer = s.lightHalf = nullptr;
    TerrainTileSetFree(&s);
}

static void InvalidateAll(Terrain* terrain, uint32_t level) {
    ++terrain->tex.invalidations;
    TerrainUpdateFlush(terrain);
    // The rectangle is in chunks and spans the whole grid, since a new display mode or overlay
    // concerns the material of each chunk.
    TerrainUpdateInvalidate(terrain, {0, 0, terrain->chunkMgr.m_gridDims.x, terrain->chunkMgr.m_gridDims.y}, level);
    TerrainUpdateFlush(terrain);
}

void TerrainSetDisplayMode(Terrain* terrain, uint32_t mode) {
    TERRAIN_CHECK(terrain, );
    // An unknown mode is rejected, and setting the current mode again returns before the costly
    // invalidation of the whole terrain.
    if (!ALWAYS_TEXT(mode < TERRAIN_DISPLAY_MODES, "No valid case for switch variable 'm_displayMode'") ||
        mode == terrain->tex.m_displayMode)
        return;
    // This flush comes before the mode changes, so it still runs under the old mode.
    TerrainUpdateFlush(terrain);
    terrain->tex.m_displayMode = mode;
    InvalidateAll(terrain, 1);
}

void TerrainSetOverlayTexture(Terrain* terrain, HGrTexture texture) {
    TERRAIN_CHECK(terrain, );
    TerrainTexState& s = terrain->tex.state;
    if (s.overlay)
        HandleClose(s.overlay);
    // The state holds its own duplicate, so the caller keeps its handle and remains responsible
    // for closing it. Null removes the overlay, but building a material in display mode 1 requires
    // one.
    s.overlay = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
    InvalidateAll(terrain, 1);
}

void TerrainSetShinyConstants(const TerrainTexturing& tex) {
    if (!GrDeviceIsCreated())
        return;
    // A zero scale gives 0 instead of a division by zero; the height below is treated the same
    // way.
    const float inv = tex.shinyScale != 0.0f ? 1.0f / tex.shinyScale : 0.0f;
    const float scale[4] = {inv, inv, inv, inv};
    const float strength[4] = {tex.shinyStrength, tex.shinyStrength, tex.shinyStrength, tex.shinyStrength};
    // Only the first component is used: a height of 2 gives -0.25, and a height of 0.5 gives -1.
    const float height[4] = {tex.shinyHeight != 0.0f ? -1.0f / (2.0f * tex.shinyHeight) : 0.0f, 0, 0, 0};
    const float nscale[4] = {tex.normalScale, 0, 0, 0};
    const float one[4] = {1, 0, 0, 0};
    const float step[4] = {-0.472f, 17.857141f, -2.0f, 3.0f};
    SetConstant("trnShinyScale", scale);
    SetConstant("trnShinyStrength", strength);
    SetConstant("trnShinyHeight", height);
    SetConstant("trnNScale", nscale);
    SetConstant("trnConst0", one);
    SetConstant("trnShinyStep", step);
}

void TerrainSetLightConstants(uint32_t diffuseColor, float diffuseScale, uint32_t ambientColor, float ambientScale,
                              const Vec3& lightDir) {
    // The constants live in the current device: none yet, nothing to set.
    if (!GrDeviceIsCreated())
        return;
    float ambient[4], lit[4];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // Words are ARGB: byte 0 blue, 1 green, 2 red.
        const float a = (float)(ambientColor >> (8 * (2 - ch)) & 0xFF) / 255.0f * ambientScale;
        // Channel 0 shifts by 16 and picks red, channel 2 shifts by 0 and picks blue, so the
        // constants come out in the order red, green, blue.
        const float d = (float)(diffuseColor >> (8 * (2 - ch)) & 0xFF) / 255.0f;
        // The light on level ground, where only the z part of the direction counts. For white
        // colours, ambient 0.4, diffuse 0.8 and z 0.5 the sum is 0.4 + 0.5 * 0.8 = 0.8.
        const float sum = a + lightDir.z * diffuseScale * d;
        ambient[ch] = a;
        // Only the combined constant is capped at 1; the ambient one is passed on as computed.
        lit[ch] = sum < 1.0f ? sum : 1.0f;
    }
    ambient[3] = lit[3] = 1.0f;
    // The constant indices are looked up by name once and kept for later calls, with ~0 meaning
    // not looked up yet. That happens only after the device check above.
    static uint32_t s_ambient = ~0u, s_lit = ~0u;
    if (s_ambient == ~0u) {
        s_ambient = GrMatConstGetIndex("lightAmbient");
        s_lit = GrMatConstGetIndex("lightDiffusePlusAmbient");
    }
    GrDeviceSetConstant(nullptr, s_ambient, ambient);
    GrDeviceSetConstant(nullptr, s_lit, lit);
}

const uint16_t* TerrainGetTileColors(const Terrain* terrain, uint32_t* count) {
    // Cleared first, so that a failed terrain check leaves the caller with a count of 0 next to
    // the null pointer.
    if (ALWAYS(count))
        *count = 0;
    TERRAIN_CHECK(terrain, nullptr);
    if (count)
        *count = terrain->tex.state.tileColors.Count();
    // This points into the state's own array, so the caller must not free it or keep it past a
    // change of the tile colours.
    return terrain->tex.state.tileColors.Ptr();
}

HGrTexture TerrainGetChunkLightTexture(Terrain* terrain, const uint32_t vertexCoord[2], uint32_t* level) {
    // Set before the checks, so each null return comes with level 0.
    if (level)
        *level = 0;
    TERRAIN_CHECK(terrain, nullptr);
    const bool inside = vertexCoord[0] < terrain->dims.x && vertexCoord[1] < terrain->dims.y;
    if (NEVER(!inside))
        return nullptr;
    // Vertex coordinates become chunk coordinates by whole division: vertex 40 belongs to chunk 1.
    const TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, {vertexCoord[0] / CHUNK_SIZE, vertexCoord[1] / CHUNK_SIZE});
    if (!chunk || !chunk->lightTexture)
        return nullptr;
    if (level)
        *level = (uint32_t)chunk->textureLevel;
    // The caller gets a handle of its own and has to close it, as TerrainIsPointDark does.
    return (HGrTexture)HandleDuplicate(chunk->lightTexture);
}

bool TerrainIsPointDark(Terrain* terrain, const Vec2& point) {
    TERRAIN_CHECK(terrain, false);
    const MapRect& m = terrain->mapRect;
    // Written as a negated test so that a NaN coordinate is turned away as well. The right and
    // lower limits follow the half-open form, with x1 and y1 themselves outside.
    if (!(point.x >= m.x0 && point.x < m.x1 && point.y >= m.y0 && point.y < m.y1))
        return false;
    constexpr float CHUNK_WORLD = (float)(CHUNK_SIZE * XY_DIST);
    // World y grows upwards while chunk rows run down from the top edge, so v is measured from y1.
    // A point 1.25 chunks right of x0 has u = 1.25: chunk column 1, vertex 32, and 0.25 of the way
    // across its texture.
    const float u = (point.x - m.x0) / CHUNK_WORLD, v = (m.y1 - point.y) / CHUNK_WORLD;
    const float cu = floorf(u), cv = floorf(v);
    const uint32_t vertex[2] = {(uint32_t)cu * CHUNK_SIZE, (uint32_t)cv * CHUNK_SIZE};
    // A map rectangle larger than the terrain's grid has no chunk there.
    if (vertex[0] >= terrain->dims.x || vertex[1] >= terrain->dims.y)
        return false;
    // Levels 0, 1 and 2 sample mips 2, 1 and 0. Their light textures are 256, 128 and 64 texels
    // wide, so all three lookups happen at 64 texels; coarser levels use mip 0 of what they have.
    uint32_t level = 0;
    HGrTexture light = TerrainGetChunkLightTexture(terrain, vertex, &level);
    if (!light)
        return false;
    // The coarser the chunk's textures, the finer the mip its texel spans.
    const uint32_t alpha = GrTextureSampleAlpha(light, Vec2{u - cu, v - cv}, level < 2 ? 2 - level : 0);
    // The handle is the duplicate made for this call, so it is closed before the result is
    // returned.
    HandleClose(light);
    return alpha == 255;  // the texture stores 255 minus the light
}

void TerrainToggleSwitch(Terrain* terrain) {
    TERRAIN_CHECK(terrain, );
    terrain->debugBorders = !terrain->debugBorders;
}

// ---- Materials ----
// `colour` is the atlas for level 0 (an atlas-textured chunk), else the
// chunk's colour texture.
HGrMaterial TerrainBuildMaterial(Terrain* terrain, bool level0, HGrTexture colour, HGrTexture light) {
    // Returns a new material that the caller must close, or null. Modes 1, 3 and 4 each have one
    // fixed recipe for atlas chunks and one for the rest. Mode 0 depends on the device and falls
    // back in steps, from a program material to simpler ones, remembering in the state's variants
    // what the device refused.
    TerrainTexturing& tex = terrain->tex;
    TerrainTexState& s = tex.state;
    const uint32_t S = tex.samplerWord;
    const uint32_t caps = Caps(terrain);
    uint32_t mode = tex.m_displayMode;
    // The shiny pass is not drawn: mode 2 is mode 0 unless the shiny test
    // would pass, then mode 3.
    if (mode == 2)
        mode = tex.shinyStrength != 0.0f ? 3 : 0;
    switch (mode) {
    case 1: {
        ASSERT_TEXT(s.overlay, "m_overlayTexture");
        // An atlas chunk draws three layers from the same atlas, each with its own coordinate set,
        // blended by alpha, and the overlay is added last. Other chunks have their layers already
        // merged in one colour texture, so two stages are enough.
        const HGrTexture textures[4] = {colour, colour, colour, s.overlay};
        const uint32_t ops[4] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_ADD};
        const uint32_t flags[4] = {S, S, S, SAMPLER_OVERLAY};
        const int32_t sets[4] = {0, 1, 2, 3}, transforms[4] = {-1, -1, -1, 0};
        if (level0)
            return GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, TERRAIN_SORT);
        const HGrTexture two[2] = {colour, s.overlay};
        const uint32_t twoOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_ADD}, twoFlags[2] = {S, SAMPLER_OVERLAY};
        // Both stages read coordinate set 0 here; the overlay differs only by having transform 0
        // applied.
        const int32_t twoSets[2] = {0, 0}, twoTransforms[2] = {-1, 0};
        return GrMaterialCreate(2, two, twoOps, twoFlags, twoSets, twoTransforms, 0, TERRAIN_SORT);
    }
    case 3: {
        // Built like mode 1, but with the state's black texture in the last stage, multiplied in
        // rather than added. The chunk's light texture is not used.
        const HGrTexture textures[4] = {colour, colour, colour, s.black};
        const uint32_t ops[4] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_MODULATE};
        const uint32_t flags[4] = {S, S, S, SAMPLER_BLACK};
        const int32_t sets[4] = {0, 1, 2, 3};
        if (level0)
            return GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, TERRAIN_SORT);
        const HGrTexture two[2] = {colour, s.black};
        const uint32_t twoOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE}, twoFlags[2] = {S, SAMPLER_BLACK};
        return GrMaterialCreate(2, two, twoOps, twoFlags, nullptr, nullptr, 0, TERRAIN_SORT);
    }
    case 4: {
        // Mode 4 goes straight to the material files. It ignores the capability word and the
        // variants, and altPrograms alone chooses between the two files.
        const HGrTexture textures[4] = {colour, colour, colour, light};
        const HGrTexture two[2] = {colour, light};
        if (level0)
            return FileMaterial(tex.altPrograms ? TERRAIN_MTL_TILES_ALT : TERRAIN_MTL_TILES, 4, textures);
        return FileMaterial(tex.altPrograms ? TERRAIN_MTL_LOWER_ALT : TERRAIN_MTL_LOWER, 2, two);
    }
    case 0:
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
    const bool programs = (caps & CAPS_PROGRAMS) != 0;
    // Both bits are required, so the masked word is compared with the whole constant and not with
    // zero.
    const bool programMaterial = (caps & CAPS_PROGRAM_MATERIAL) == CAPS_PROGRAM_MATERIAL;
    // The stage material is put to the device before any program material:
    // a device that refuses a program material can refuse the next material
    // it is asked about too.
    if (programs && (s.variants[VARIANT_STAGES_0] & 1)) {
        // This material is built only to get the verdict into the variant, and is closed again
        // even when accepted. Once bit 0 is clear, later calls skip this block.
        const HGrTexture four[4] = {colour, colour, colour, light};
        if (HGrMaterial m = Validated(&s.variants[VARIANT_STAGES_0], FileMaterial(TERRAIN_MTL_TILES_ALT, 4, four)))
            HandleClose(m);
    }
    if (level0) {
        const HGrTexture textures[4] = {colour, colour, colour, light};
        if (!programs)
            return FileMaterial(TERRAIN_MTL_TILES_ALT, 4, textures);
        // The order is one of preference: the program material, then the stage material, then the
        // plain blend below. Validated closes what it refuses, so falling through leaves no handle
        // open.
        if (programMaterial && VariantOpen(s.variants[VARIANT_PROGRAM_0]))
            if (HGrMaterial m = Validated(&s.variants[VARIANT_PROGRAM_0], FileMaterial(TERRAIN_MTL_TILES, 4, textures)))
                return m;
        if (VariantOpen(s.variants[VARIANT_STAGES_0]))
            if (HGrMaterial m = Validated(&s.variants[VARIANT_STAGES_0], FileMaterial(TERRAIN_MTL_TILES_ALT, 4, textures)))
                return m;
        // The last resort uses only the first three textures, so the light texture is not sampled;
        // instead the vertex colour flag is added to each layer's sampler word.
        const uint32_t ops[3] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA};
        const uint32_t flags[3] = {S | SAMPLER_VERTEX_COLOR, S | SAMPLER_VERTEX_COLOR, S | SAMPLER_VERTEX_COLOR};
        const int32_t sets[3] = {0, 1, 2};
        return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, 0, TERRAIN_SORT);
    }
    const HGrTexture two[2] = {colour, light};
    if (!programs)
        return FileMaterial(TERRAIN_MTL_LOWER_ALT, 2, two);
    // Chunks without the atlas have one step fewer: if the program material is refused, only the
    // single-texture material below remains.
    if (programMaterial && VariantOpen(s.variants[VARIANT_PROGRAM_LOWER]))
        if (HGrMaterial m = Validated(&s.variants[VARIANT_PROGRAM_LOWER], FileMaterial(TERRAIN_MTL_LOWER, 2, two)))
            return m;
    // A count of 1 means that only the colour texture is read, although the array also holds the
    // light.
    const uint32_t op = GR_TEXOP_LOAD, flags = S | SAMPLER_VERTEX_COLOR;
    return GrMaterialCreate(1, two, &op, &flags, nullptr, nullptr, 0, TERRAIN_SORT);
}

// ---- Compose (texture phase 5) ----
static HGrTexture TextureFrom(uint8_t** image, GrFormat format, uint32_t size, uint32_t levels) {
    // The new texture takes over the image memory, so callers must clear their pointer afterwards.
    // Without an image there is no texture, and Install copes with a null light.
    if (!image)
        return nullptr;
    return GrTextureCreate(image, format, {size, size}, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

static void Install(TerrainChunk* chunk, HGrTexture light, HGrMaterial material) {
    // A missing light or material leaves the chunk's present one in place.
    if (light)
        ChunkSetLightTexture(chunk, light);
    if (material) {
        ChunkSetPendingMaterial(chunk, material);
        // The material handle ends here, while the light handle stays with the caller, which
        // closes it after this call.
        HandleClose(material);
    }
}

bool TerrainTexComposeAtlasChunk(Terrain* terrain, TerrainChunk* chunk, int64_t* allowance) {
    // On false nothing has been changed, so the same phase can be run again when there is more
    // allowance.
    if (500 > *allowance)
        return false;
    *allowance -= 500;
    TerrainTexState& s = terrain->tex.state;
    ASSERT_TEXT(chunk->textureLevel == 0, "level == 0");
    // Nine levels are the full chain from 256 down to 1.
    HGrTexture light = TextureFrom(s.m_lightMap, GR_FORMAT_DXT5, 256, 9);
    // The texture owns the image now; a pointer left here would be freed a second time by
    // TerrainTexReleaseImages.
    s.m_lightMap = nullptr;
    // The atlas belongs to the state and is shared by the chunks, so unlike the light its handle
    // is not closed here.
    HGrMaterial material = TerrainBuildMaterial(terrain, true, s.atlas.texture, light);
    Install(chunk, light, material);
    if (light)
        HandleClose(light);
    return true;
}

bool TerrainTexComposeChunk(Terrain* terrain, TerrainChunk* chunk, int64_t* allowance) {
    TerrainTexState& s = terrain->tex.state;
    // The cast to unsigned sends a negative level to the last entry too, so the cost table is not
    // read out of range.
    const uint32_t level = (uint32_t)chunk->textureLevel < TILE_LEVELS ? (uint32_t)chunk->textureLevel : TILE_LEVELS - 1;
    const int64_t cost = s_composeCost[level];
    // The threshold is capped at 1000 but the full cost is charged. Level 0 may start with an
    // allowance of 1000 and leave it at -300; without the cap it would wait for 1300.
    if ((cost < 1000 ? cost : 1000) > *allowance)
        return false;
    *allowance -= cost;
    // Level 1 gives a 512 texel colour texture and a 128 texel light texture. A quarter of the
    // size means two halvings fewer, hence levels - 2 for the light.
    const uint32_t size = 1024 >> level;
    const uint32_t levels = GrImageCalcLevels({size, size});
    HGrTexture colour = TextureFrom(s.m_loResBuffer, GR_FORMAT_DXT1, size, levels);
    HGrTexture light = TextureFrom(s.m_lightMap, GR_FORMAT_DXT5, size / 4, levels - 2);
    // Both images now belong to their textures, so the state has to forget them before the next
    // chunk or a release.
    s.m_loResBuffer = nullptr;
    s.m_lightMap = nullptr;
    HGrMaterial material = TerrainBuildMaterial(terrain, false, colour, light);
    Install(chunk, light, material);
    // These are the handles made in this function; they are closed only after the material has
    // been built from them and the chunk has been given its light.
    if (colour)
        HandleClose(colour);
    if (light)
        HandleClose(light);
    return true;
}
