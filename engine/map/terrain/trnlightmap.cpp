// The light map of a chunk (texture phase 2): the vertex intensities
// interpolated across each cell at 8 >> level texels a side, darkened by the
// chunk's shadow bits, then coded as a DXT5 chain whose alpha is the
// darkness and whose colour is the shadow colour.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"

using namespace ITerrain;

namespace {

// Costs are charged against the caller's allowance in TerrainLightStep and indexed by level, where
// level 0 is the finest.
const int64_t  s_composeCost[TILE_LEVELS] = {1500, 1300, 210, 125};
const int64_t  s_compressCost[TILE_LEVELS] = {1000, 601, 151, 38};
const uint32_t s_steps[TILE_LEVELS] = {2, 1, 1, 1};
// Must agree with s_steps: steps times (CHUNK_SIZE >> shift) has to cover all rows. Level 0 takes
// two steps of 16 rows.
const uint32_t s_rowShift[TILE_LEVELS] = {1, 0, 0, 0};
// Values of task->step below this count compose steps; from here up to twice this value the task
// is due for compression.
constexpr uint32_t COMPRESS_STEP = 0x10000;

// TerrainLightCompose refills this for each cell, and the level functions only read it. The
// pointers refer to buffers owned elsewhere.
struct CellContext {
    uint32_t       shadow;  // always 0: a shadowed sub-sample is black
    // Intensities at the cell's corners; the first digit steps in x, the second in y. They are
    // signed because Interpolate takes differences.
    int32_t        c00, c10, c01, c11;
    const uint8_t* bits;    // the shadow bitmap
    uint32_t       bitX, bitY;  // the cell's first bit
    uint8_t*       out;
    uint32_t       stride;
};

// The highest bit of a byte is the leftmost sample. Offsets may be negative, because the bitmap
// has a margin of 8 samples: bitX = 8 with dx = -2 reads bit 6 of the row.
inline uint32_t Bit(const CellContext& c, int32_t dx, int32_t dy) {
    const uint32_t x = (uint32_t)((int32_t)c.bitX + dx), y = (uint32_t)((int32_t)c.bitY + dy);
    return c.bits[y * TRN_SHADOW_ROW_BYTES + x / 8] >> (7 - (x & 7)) & 1;
}

// Blends by the shadowed weight w out of n. The caller's filter weights must add up to n, or n - w
// would wrap. With shadow 0, a texel of 200 and w = 16 of 64 give 48 * 200 / 64 = 150.
inline uint8_t Shade(uint32_t texel, uint32_t w, uint32_t shadow, uint32_t log2n) {
    const uint32_t n = 1u << log2n;
    return (uint8_t)((w * shadow + (n - w) * texel) >> log2n);
}

// The cell's single texel takes corner c00 as its light and all 64 shadow samples at equal weight.
void Level3(const CellContext& c) {
    uint32_t w = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            w += Bit(c, x, y);
    c.out[0] = Shade((uint32_t)c.c00, w, c.shadow, 6);
}

void Level2(const CellContext& c) {
    // Corner, two edge midpoints and the middle, each rounded up at a half. The middle averages
    // c01 and c10 because it lies on the cell's diagonal.
    const uint32_t texel[2][2] = {{(uint32_t)c.c00, (uint32_t)(c.c00 + c.c10 + 1) >> 1},
                                  {(uint32_t)(c.c00 + c.c01 + 1) >> 1, (uint32_t)(c.c01 + c.c10 + 1) >> 1}};
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i) {
            uint32_t w = 0;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    w += Bit(c, 4 * i + x, 4 * j + y);
            c.out[j * c.stride + i] = Shade(texel[j][i], w, c.shadow, 4);
        }
}

// Cells split along the diagonal from (x+1, y) to (x, y+1): the near half
// interpolates from c00, the far half from c11.
inline uint32_t Interpolate(const CellContext& c, int32_t i, int32_t j, int32_t n, int32_t shift, bool farHalf) {
    // Adding n / 2 rounds to nearest. With n = 4, corners c00 = 100, c10 = 140, c01 = 120 and i =
    // j = 1 this is (400 + 2 + 40 + 20) >> 2 = 115.
    if (!farHalf)
        return (uint32_t)((n * c.c00 + n / 2 + i * (c.c10 - c.c00) + j * (c.c01 - c.c00)) >> shift);
    // Works back from c11, so i = 0, j = n gives c01 and i = n, j = 0 gives c10, just as in the
    // near half.
    return (uint32_t)((n * c.c11 + n / 2 - (n - i) * (c.c11 - c.c01) - (n - j) * (c.c11 - c.c10)) >> shift);
}

void Level1(const CellContext& c) {
    // Each texel covers 2 x 2 samples, but the filter reaches 2 further on every side and so
    // smooths shadows across cell borders. The weights add up to 8 per axis, hence 64 and the
    // shift of 6.
    static const int32_t h[6] = {1, 1, 2, 2, 1, 1};
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            uint32_t w = 0;
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    w += Bit(c, 2 * i - 2 + x, 2 * j - 2 + y) * (uint32_t)(h[x] * h[y]);
            const uint32_t texel = Interpolate(c, i, j, 4, 2, i + j > 4);
            c.out[j * c.stride + i] = Shade(texel, w, c.shadow, 6);
        }
}

void Level0(const CellContext& c) {
    // One sample per texel plus its direct neighbours; the weights add up to 4 * 4 = 16, hence the
    // shift of 4.
    static const int32_t tent[3] = {1, 2, 1};
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t i = 0; i < 8; ++i) {
            uint32_t w = 0;
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 3; ++x)
                    w += Bit(c, i - 1 + x, j - 1 + y) * (uint32_t)(tent[x] * tent[y]);
            // On the diagonal both halves reduce to i * c10 + j * c01 with the same rounding, so
            // the half chosen for (4, 4) does not alter its value.
            const bool farHalf = i + j > 8 || (i == 4 && j == 4);
            const uint32_t texel = Interpolate(c, i, j, 8, 3, farHalf);
            c.out[j * c.stride + i] = Shade(texel, w, c.shadow, 4);
        }
}

void (*const s_tileShader[TILE_LEVELS])(const CellContext&) = {Level0, Level1, Level2, Level3};

}  // namespace

void TerrainLightCompose(Terrain* terrain, ChunkCoord coord, uint32_t level, const uint8_t* shadowBits,
                         const uint8_t* mask, uint32_t row0, uint32_t rows) {
    if (NEVER(level >= TILE_LEVELS))
        return;
    const TerrainMap& map = terrain->mapMgr;
    const uint32_t side = 8 >> level, stride = side * CHUNK_SIZE;
    uint8_t* buffer = terrain->tex.state.lightBuffer;
    CellContext c = {};
    c.bits = shadowBits;
    c.stride = stride;
    const uint32_t bx = coord.x * CHUNK_SIZE, by = coord.y * CHUNK_SIZE;
    for (uint32_t r = row0; r < row0 + rows && r < CHUNK_SIZE; ++r)
        for (uint32_t col = 0; col < CHUNK_SIZE; ++col) {
            // At level 1 a cell is 4 texels wide and the stride is 128, so row 1, column 2 starts
            // at 1 * 4 * 128 + 2 * 4 = 520.
            c.out = buffer + r * side * stride + col * side;
            const uint32_t cell = r * CHUNK_SIZE + col;
            // A set mask bit marks a cell as wholly in shadow, which needs neither intensities nor
            // the bitmap. A null mask sends every cell through the shader.
            if (mask && (mask[cell / 8] >> (7 - cell % 8) & 1)) {
                for (uint32_t j = 0; j < side; ++j)
                    MemSet(c.out + j * stride, (int)c.shadow, side);
                continue;
            }
            const uint32_t x = bx + col, y = by + r;
            c.c00 = TiledGridAt1(&map.intensity, x, y);
            c.c10 = TiledGridAt1(&map.intensity, x + 1, y);
            c.c01 = TiledGridAt1(&map.intensity, x, y + 1);
            c.c11 = TiledGridAt1(&map.intensity, x + 1, y + 1);
            // Each cell spans 8 x 8 shadow samples, after the margin of 8 that the filters reach
            // into.
            c.bitX = 8 + 8 * col;
            c.bitY = 8 + 8 * r;
            s_tileShader[level](c);
        }
}

// Codes the composed buffer into a DXT5 chain of (256 >> level) texels a
// side; each level's 2 x 2 reduction is the next level's source.
uint8_t** TerrainLightCompress(Terrain* terrain, uint32_t level) {
    TerrainTexState& s = terrain->tex.state;
    const uint32_t size = 256 >> level;
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT5, {size, size}, 0, nullptr);
    if (!image)
        return nullptr;
    const uint32_t stride = size;
    const uint32_t levels = GrImageCalcLevels({size, size});
    // The two buffers swap roles after each level and keep the full stride throughout. The
    // composed picture is overwritten on the way, so it has to be composed again before another
    // compression.
    uint8_t* source = s.lightBuffer;
    uint8_t* half = s.lightHalf;
    for (uint32_t l = 0, n = size; l < levels; ++l, n = n > 1 ? n / 2 : 1) {
        const uint32_t blocks = (n + 3) / 4;
        if (n < 4) {
            // Below a block's size the level is padded by repeating its edge.
            uint8_t padded[4 * 4];
            // For n = 2 the four rows and columns read source positions 0, 1, 1, 1.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    padded[y * 4 + x] = source[(y < n ? y : n - 1) * stride + (x < n ? x : n - 1)];
            uint8_t reduced[4 * 4];
            TerrainLightBlockEncode(padded, 4, terrain->tex.shadowColor, image[l], reduced);
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 2; ++x)
                    half[y * stride + x] = reduced[y * 4 + x];
        } else {
            // Each 4 x 4 block becomes 16 bytes of output and a 2 x 2 patch at half its position
            // in the next level's source.
            for (uint32_t y = 0; y < blocks; ++y)
                for (uint32_t x = 0; x < blocks; ++x)
                    TerrainLightBlockEncode(source + 4 * y * stride + 4 * x, stride, terrain->tex.shadowColor,
                                            image[l] + 16 * (y * blocks + x), half + 2 * y * stride + 2 * x);
        }
        uint8_t* t = source;
        source = half;
        half = t;
    }
    return image;
}

// Does at most one unit of work per call. False means the allowance was too small and nothing
// changed, so the same call can be repeated later.
bool TerrainLightStep(Terrain* terrain, TerrainChunk* chunk, TextureTask* task, const uint8_t* shadowBits,
                      int64_t* allowance) {
    TerrainTexState& s = terrain->tex.state;
    // A negative or too large level falls back to the coarsest. It is read anew on each call and
    // sets the buffer's stride, so it must not change between composing and compressing.
    const uint32_t level = (uint32_t)chunk->textureLevel < TILE_LEVELS ? (uint32_t)chunk->textureLevel : TILE_LEVELS - 1;
    if (task->step < COMPRESS_STEP) {
        // With the cap, an allowance of 1000 is enough for any single step: levels 0 and 1 are
        // charged 1000 instead of 1500 and 1300.
        const int64_t cost = s_composeCost[level] < 1000 ? s_composeCost[level] : 1000;
        if (cost > *allowance)
            return false;
        *allowance -= cost;
        const uint32_t rows = CHUNK_SIZE >> s_rowShift[level];
        const TerrainShadowTable& table = terrain->mapMgr.shadow;
        const ChunkCoord c = task->coord;
        const uint8_t* mask = c.x < table.gridX && c.y < table.gridY ? table.chunks[c.y * table.gridX + c.x].mask
                                                                      : nullptr;
        TerrainLightCompose(terrain, c, level, shadowBits, mask, task->step * rows, rows);
        // After the last batch of rows the step jumps to the compress range instead of counting
        // on.
        task->step = task->step + 1 >= s_steps[level] ? COMPRESS_STEP : task->step + 1;
        return true;
    }
    if (task->step < 2 * COMPRESS_STEP) {
        if (s_compressCost[level] > *allowance)
            return false;
        *allowance -= s_compressCost[level];
        ASSERT_TEXT(!s.m_lightMap, "!m_lightMap");
        GrImageFree(s.m_lightMap);
        s.m_lightMap = TerrainLightCompress(terrain, level);
        task->step = 0;
        task->phase = chunk->FlagTest(CHUNK_FLAG_FULL_MESH) ? 5 : 3;
        return true;
    }
    // Reached only with a step of twice COMPRESS_STEP or more; the reset makes the next call
    // compose from the first row.
    ASSERT_TEXT(false, "No valid case for switch variable 'task->step'");
    task->step = 0;
    return true;
}
