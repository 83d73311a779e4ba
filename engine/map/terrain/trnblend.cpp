// Tile blending: the order of a cell's corner types, the layers a cell draws
// from its corner tiles, the tile atlas with the layers' texture coordinates
// (chunks textured on the device), and the colour texture composed on the
// processor, block by block in compressed form, by texture phases 3 and 4.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"

using namespace ITerrain;

// Indexed by the mask of corners a tile covers. Quadrants 0 to 3 show the shapes of masks 12, 2, 5
// and 8, and a half turn sends corner c to 3 - c, so mask 3 is quadrant 0 rotated. The other masks
// are unions: 14 = 12 | 2 takes quadrants 0 and 1, and 6 = 4 | 2 takes quadrant 1 both ways round.
// TerrainCellGroups looks up masks 1 to 14 only, since an empty group is skipped and the base
// corner is never in a mask.
const int32_t g_terrainShapePieces[16][2] = {
    {0x8000, 0},            {0x8003, TRN_NO_PIECE}, {1, TRN_NO_PIECE},      {0x8000, TRN_NO_PIECE},
    {0x8001, TRN_NO_PIECE}, {2, TRN_NO_PIECE},      {0x8001, 1},            {2, 1},
    {3, TRN_NO_PIECE},      {0x8003, 3},            {0x8002, TRN_NO_PIECE}, {0x8000, 3},
    {0, TRN_NO_PIECE},      {0, 0x8003},            {0, 1},                 {0x8002, 2},
};

namespace {

// The shape image that shows plain quadrant v (a cell's base layer).
const uint32_t s_variantShape[4] = {12, 2, 5, 8};

// These three tables are indexed by tile level, not by the level within the chunk's image. A row
// is one row of cells: at level 0 it has 32 cells of 8 x 8 blocks, hence 2048.
const uint32_t s_blockCost[TILE_LEVELS] = {700, 748, 983, 1147};
const uint32_t s_rowsPerPass[TILE_LEVELS] = {1, 4, 16, 32};
const uint32_t s_blocksPerRow[TILE_LEVELS] = {2048, 512, 128, 32};
constexpr int64_t MIPS_COST = 265;

uint32_t TypeOf(const TerrainMap& map, uint32_t tileId) {
    // An id outside the type table counts as type 0, so such a corner still sorts and groups like
    // any other.
    const bool known = tileId < map.tileTypes.Count();
    ASSERT_TEXT(known, "tileType");
    return known ? map.tileTypes[tileId] : 0;
}

}  // namespace

// ---- Corner orders ----
uint8_t TerrainCornerOrder(const uint32_t type[4]) {
    // Sorts corner numbers by exchanges, comparing their types. For types {3, 1, 2, 1} the rising
    // order is corners 1, 3, 2, 0, which packs to 0 << 6 | 2 << 4 | 3 << 2 | 1 = 0x2D. Equal types
    // don't have to come out in corner order, which matters when different tiles share a type: the
    // first corner of a group supplies the tile for the whole group.
    uint32_t low = 0, high = 1;
    if (type[low] > type[high]) {
        low = 1;
        high = 0;
    }
    uint32_t slot2 = 2, slot3 = 3;
    if (type[low] > type[slot2]) {
        const uint32_t t = low;
        low = slot2;
        slot2 = t;
    }
    if (type[low] > type[slot3]) {
        const uint32_t t = low;
        low = slot3;
        slot3 = t;
    }
    // The smallest is settled in low by now. The next two comparisons pick the smallest of the
    // remaining three, and the last one orders the final pair.
    if (type[high] > type[slot2]) {
        const uint32_t t = high;
        high = slot2;
        slot2 = t;
    }
    uint32_t second;
    if (type[high] > type[slot3]) {
        second = slot3;
        slot3 = high;
    } else {
        second = high;
    }
    uint32_t third = slot2, largest = slot3;
    if (type[third] > type[largest]) {
        third = slot3;
        largest = slot2;
    }
    return (uint8_t)(largest << 6 | third << 4 | second << 2 | low);
}

void TerrainComputeCornerOrders(Terrain* terrain, ChunkCoord coord) {
    TerrainTexState& s = terrain->tex.state;
    // The cache is keyed by chunk coordinates alone. When tile ids or types change, cachedChunk
    // has to be reset, or the old orders of that chunk are used again. Its initial -1 pair matches
    // no real chunk.
    if (s.cachedChunk[0] == (int32_t)coord.x && s.cachedChunk[1] == (int32_t)coord.y)
        return;
    const TerrainMap& map = terrain->mapMgr;
    const uint32_t bx = coord.x * CHUNK_SIZE, by = coord.y * CHUNK_SIZE;
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
            const uint32_t x = bx + c, y = by + r;
            // Bit 0 of a corner number is the step in x and bit 1 the step in y; the masks and
            // vertex numbers elsewhere follow the same numbering. The last column and row of cells
            // read samples that belong to the neighbouring chunks.
            const uint32_t type[4] = {TypeOf(map, TiledGridAt1(&map.tiles, x, y)),
                                      TypeOf(map, TiledGridAt1(&map.tiles, x + 1, y)),
                                      TypeOf(map, TiledGridAt1(&map.tiles, x, y + 1)),
                                      TypeOf(map, TiledGridAt1(&map.tiles, x + 1, y + 1))};
            s.cornerOrders[r * CHUNK_SIZE + c] = TerrainCornerOrder(type);
        }
    s.cachedChunk[0] = (int32_t)coord.x;
    s.cachedChunk[1] = (int32_t)coord.y;
}

static uint32_t StoredVariant(const Terrain* terrain, uint32_t x, uint32_t y) {
    const TerrainMap& map = terrain->mapMgr;
    // Zero doubles as "nothing stored", so a missing table and a cell beyond its dimensions both
    // lead to the random variant.
    if (!map.twoBit || x >= map.twoBitDims.x || y >= map.twoBitDims.y)
        return 0;
    // Four cells share a byte, the lowest bits first, and a row takes twoBitDims.x / 4 bytes,
    // which presumes a width divisible by 4. With a width of 64, cell (6, 1) is in byte 16 + 1 =
    // 17, at bits 4 and 5.
    const uint8_t byte = map.twoBit[(uint64_t)y * (map.twoBitDims.x / 4) + x / 4];
    return byte >> (2 * (x & 3)) & 3;
}

uint32_t TerrainNextVariant(Terrain* terrain, uint32_t x, uint32_t y) {
    const uint32_t stored = StoredVariant(terrain, x, y);
    // Drawn before the choice is made, so a stored variant uses up a number too and the later
    // cells keep theirs. Only 1 to 3 can be fixed by the map; variant 0 comes from a draw.
    const uint32_t drawn = RandomLcgNext(&terrain->tex.state.rng) & 3;
    return stored ? stored : drawn;
}

void TerrainSeedChunk(Terrain* terrain, ChunkCoord coord) {
    // The seed depends on the chunk alone, so its cells get the same variants each time it is
    // composed, whatever was composed before. Chunk (3, 5) gives 0x30005.
    RandomLcgSeed(&terrain->tex.state.rng, coord.x << 16 ^ coord.y);
}

// ---- Layers of a cell ----
uint32_t TerrainCellGroups(const Terrain* terrain, const uint32_t tileIds[4], uint8_t order, uint32_t variant,
                           bool pieces, uint32_t layers[3]) {
    const TerrainMap& map = terrain->mapMgr;
    uint32_t type[4];
    for (uint32_t c = 0; c < 4; ++c)
        type[c] = TypeOf(map, tileIds[c]);
    uint32_t count = 0;
    // Four tile types at a cell's corners (or two groups of two pieces)
    // need more layers than a cell has: the map's data asks for it, so the
    // layers beyond the third are left out rather than asserted.
    auto add = [&](uint32_t tile, uint32_t piece) {
        if (count < 3)
            layers[count++] = (tile & 0xFFFF) | piece << 16;
    };
    // The corner with the smallest type supplies the base, which fills the whole cell with a plain
    // quadrant; the others are laid over it in rising type order. The variant must be below 4
    // because it indexes s_variantShape.
    const uint32_t base = order & 3;
    add(tileIds[base], pieces ? variant : s_variantShape[variant]);
    uint32_t groupTile = 0, groupType = type[base], mask = 0;
    // Emits the group collected so far. A shape image covers any mask with one layer, while the
    // quadrant pieces may need two for the same mask.
    auto close = [&]() {
        if (!mask)
            return;
        if (!pieces) {
            add(groupTile, mask);
        } else {
            for (int32_t piece : g_terrainShapePieces[mask])
                if (piece != TRN_NO_PIECE)
                    add(groupTile, (uint32_t)piece);
        }
        mask = 0;
    };
    // Because the order is sorted, corners of equal type are adjacent and one pass forms the
    // groups. With types {1, 1, 2, 2} corner 0 is the base, corner 1 is skipped and corners 2 and
    // 3 give mask 4 | 8 = 12: one more layer, either shape 12 or quadrant 0.
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t corner = order >> (2 * k) & 3;
        if (type[corner] == type[base])
            continue;
        if (!mask || type[corner] != groupType) {
            close();
            groupTile = tileIds[corner];
            groupType = type[corner];
        }
        mask |= 1u << corner;
    }
    close();
    // The marker can't be mistaken for a layer: the upper half of a real word is at most 0x8003.
    for (uint32_t i = count; i < 3; ++i)
        layers[i] = TRN_NO_LAYER;
    return count;
}

// ---- Atlas ----
void TerrainAtlasFree(TerrainTileAtlas* atlas) {
    // At most one of texture and image is held, since TerrainAtlasFinish clears the image pointer
    // when the texture takes it over. The tiles in entries are not freed here.
    if (atlas->texture)
        HandleClose(atlas->texture);
    atlas->texture = nullptr;
    GrImageFree(atlas->image);
    atlas->image = nullptr;
}

// The transparent mid-grey of the atlas's first cell.
static void FillSolidCell(uint8_t* const* image, const TerrainTileAtlas& atlas) {
    // The first 8 bytes of a DXT3 block are alpha, zero here for full transparency. Both end
    // colours are 0x8410, which is red 16, green 32, blue 16, and the zero indices select the
    // first of them for all 16 texels.
    uint8_t block[16] = {};
    block[8] = block[10] = 0x10;
    block[9] = block[11] = 0x84;
    uint8_t** cell = GrImageAlloc(GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 0, nullptr);
    if (!cell)
        return;
    TerrainImageFillBlocks(cell, HTILE_TEXEL_CX, GrImageCalcLevels({HTILE_TEXEL_CX, HTILE_TEXEL_CY}), block);
    // The 6 has to agree with the level count the atlas image is allocated with and the texture is
    // created with.
    GrImageBltRect(const_cast<uint8_t**>(image), nullptr, GR_FORMAT_DXT3, {0, 0},
                   {atlas.m_tileDims[0] * HTILE_TEXEL_CX, atlas.m_tileDims[1] * HTILE_TEXEL_CY}, nullptr, cell,
                   nullptr, GR_FORMAT_DXT3, {0, 0, HTILE_TEXEL_CX, HTILE_TEXEL_CY}, {HTILE_TEXEL_CX, HTILE_TEXEL_CY},
                   6, 0);
    GrImageFree(cell);
}

static void Advance(TerrainTileAtlas* atlas) {
    ASSERT_TEXT(atlas->m_advTilePos[0] < atlas->m_tileDims[0], "m_advTilePos.x < m_tileDims.x");
    ASSERT_TEXT(atlas->m_advTilePos[1] < atlas->m_tileDims[1], "m_advTilePos.y < m_tileDims.y");
    // Cells fill row by row. After the last one the row number equals m_tileDims[1], which is how
    // TerrainAtlasAddTile recognises a full atlas.
    if (++atlas->m_advTilePos[0] >= atlas->m_tileDims[0]) {
        atlas->m_advTilePos[0] = 0;
        ++atlas->m_advTilePos[1];
    }
    atlas->advUV[0] = (float)atlas->m_advTilePos[0] * atlas->cell[0];
    atlas->advUV[1] = (float)atlas->m_advTilePos[1] * atlas->cell[1];
}

void TerrainAtlasBuild(TerrainTileAtlas* atlas, uint32_t count) {
    if (NEVER(count >= MAP_TILE_MAX_COUNT))
        count = MAP_TILE_MAX_COUNT - 1;
    TerrainAtlasFree(atlas);
    // One cell more than there are tiles, for the solid cell. The cell count is rounded up to a
    // power of two and an odd factor goes to the width: 20 tiles need 21 cells, so l = 5 and the
    // atlas is 8 x 4. The largest count, 63, gives 8 x 8.
    uint32_t n = count + 1;
    uint32_t l = 0;
    while ((1u << l) < n)
        ++l;
    const uint32_t cy = 1u << (l / 2), cx = 1u << (l - l / 2);
    atlas->m_tileDims[0] = cx;
    atlas->m_tileDims[1] = cy;
    atlas->cell[0] = 1.0f / (float)cx;
    atlas->cell[1] = 1.0f / (float)cy;
    atlas->texel[0] = 1.0f / (256.0f * (float)cx);
    atlas->texel[1] = 1.0f / (256.0f * (float)cy);
    const float tx = atlas->texel[0], ty = atlas->texel[1];
    // Each quadrant is inset by 8.5 texels a side: in a 256-texel cell, quadrant 0 spans 8.5 to
    // 119.5 and quadrant 1 spans 136.5 to 247.5. A bilinear sample reaches half a texel, which is
    // 8 level-0 texels at level 4, so down to that level it doesn't pick up the neighbouring
    // quadrant or cell.
    atlas->quadExtent[0] = 0.5f / (float)cx - 17.0f * tx;
    atlas->quadExtent[1] = 0.5f / (float)cy - 17.0f * ty;
    const float half[2] = {0.5f / (float)cx, 0.5f / (float)cy};
    for (uint32_t q = 0; q < 4; ++q) {
        atlas->quadOrigin[q][0] = (q & 1 ? half[0] : 0.0f) + 8.5f * tx;
        atlas->quadOrigin[q][1] = (q & 2 ? half[1] : 0.0f) + 8.5f * ty;
    }
    atlas->m_advTilePos[0] = atlas->m_advTilePos[1] = 0;
    atlas->advUV[0] = atlas->advUV[1] = 0.0f;
    atlas->image = GrImageAlloc(GR_FORMAT_DXT3, {cx * HTILE_TEXEL_CX, cy * HTILE_TEXEL_CY}, 6, nullptr);
    if (atlas->image)
        FillSolidCell(atlas->image, *atlas);
    // advUV is still zero, so this is the centre of the first cell. The Advance that follows
    // reserves that cell, and the first tile goes into the second one.
    atlas->solid[0] = atlas->advUV[0] + half[0];
    atlas->solid[1] = atlas->advUV[1] + half[1];
    Advance(atlas);
}

void TerrainAtlasAddTile(TerrainTileAtlas* atlas, TerrainTile* tile) {
    const bool room = atlas->m_advTilePos[1] < atlas->m_tileDims[1];
    if (NEVER(!room))
        return;
    // The origin is set even without an atlas image or tile image, so texture coordinates remain
    // defined; the cell's content is then simply not written.
    tile->origin[0] = atlas->advUV[0];
    tile->origin[1] = atlas->advUV[1];
    if (atlas->image && tile->hiRes)
        GrImageBltRect(atlas->image, nullptr, GR_FORMAT_DXT3,
                       {atlas->m_advTilePos[0] * HTILE_TEXEL_CX, atlas->m_advTilePos[1] * HTILE_TEXEL_CY},
                       {atlas->m_tileDims[0] * HTILE_TEXEL_CX, atlas->m_tileDims[1] * HTILE_TEXEL_CY}, nullptr,
                       tile->hiRes, nullptr, GR_FORMAT_DXT3, {0, 0, HTILE_TEXEL_CX, HTILE_TEXEL_CY},
                       {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 6, 0);
    Advance(atlas);
}

// The texture takes the image once every cell is filled.
void TerrainAtlasFinish(TerrainTileAtlas* atlas) {
    if (!atlas->image)
        return;
    const Coord2u dims = {atlas->m_tileDims[0] * HTILE_TEXEL_CX, atlas->m_tileDims[1] * HTILE_TEXEL_CY};
    atlas->texture = GrTextureCreate(atlas->image, GR_FORMAT_DXT3, dims, 6,
                                     GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
    // The texture owns the image from here on. Keeping the pointer would make TerrainAtlasFree
    // release it a second time.
    atlas->image = nullptr;
}

void TerrainCellLayers(Terrain* terrain, const uint32_t cornerTileIds[4], uint8_t cornerOrder, uint32_t variant,
                       TrnFullVertex vertices[4]) {
    const TerrainTileAtlas& atlas = terrain->tex.state.atlas;
    const TArray<TerrainTile*>& slots = terrain->tex.state.slots;
    uint32_t layers[3];
    // Fills coordinate pairs 1 to 3 of the four vertices, one pair per layer, with vertex k at
    // corner k. The fourth pair is left for the caller.
    TerrainCellGroups(terrain, cornerTileIds, cornerOrder, variant & 3, true, layers);
    const float w = atlas.quadExtent[0], h = atlas.quadExtent[1];
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t tile = layers[i] & 0xFFFF;
        // An absent layer, or a tile id without a slot, samples a one-texel square in the middle
        // of the solid cell. Its zero alpha lets the layers below show through.
        if (layers[i] == TRN_NO_LAYER || tile >= slots.Count() || !slots[tile]) {
            const float s0 = atlas.solid[0], s1 = atlas.solid[1], tx = atlas.texel[0], ty = atlas.texel[1];
            const float uv[4][2] = {{s0, s1}, {s0 + tx, s1}, {s0, s1 + ty}, {s0 + tx, s1 + ty}};
            for (uint32_t k = 0; k < 4; ++k) {
                vertices[k].uv[i][0] = uv[k][0];
                vertices[k].uv[i][1] = uv[k][1];
            }
            continue;
        }
        const uint32_t piece = layers[i] >> 16;
        const uint32_t q = piece & 3;
        const float a = slots[tile]->origin[0] + atlas.quadOrigin[q][0];
        const float b = slots[tile]->origin[1] + atlas.quadOrigin[q][1];
        const float normal[4][2] = {{a, b}, {a + w, b}, {a, b + h}, {a + w, b + h}};
        for (uint32_t k = 0; k < 4; ++k) {
            // A half turn exchanges vertices 0 and 3, and 1 and 2. For piece 0x8003, vertex 0 gets
            // the far corner (a + w, b + h) of quadrant 3.
            const uint32_t from = piece & TRN_PIECE_ROTATED ? 3 - k : k;
            vertices[k].uv[i][0] = normal[from][0];
            vertices[k].uv[i][1] = normal[from][1];
        }
    }
}

// ---- Block compositing ----
struct Rgb565Block {
    int32_t c[16][3];  // red 0-31, green 0-63, blue 0-31
};

static void Unpack565(uint32_t word, int32_t out[3]) {
    out[0] = (int32_t)(word >> 11 & 31);
    out[1] = (int32_t)(word >> 5 & 63);
    out[2] = (int32_t)(word & 31);
}

// Decodes the four-colour half of a DXT block into 5:6:5 channel values.
void TerrainDecodeColorHalf(const uint8_t* half, int32_t out[16][3]) {
    int32_t pal[4][3];
    Unpack565((uint32_t)(half[0] | half[1] << 8), pal[0]);
    Unpack565((uint32_t)(half[2] | half[3] << 8), pal[1]);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // Adding 1 before dividing rounds to the nearest value: ends 31 and 0 give 21 and 10. The
        // palette is built in four-colour mode whatever the order of the ends, as DXT3 requires; a
        // DXT1 block passed in must therefore be in four-colour order, as the encoder and
        // CopyColorHalf arrange.
        pal[2][ch] = (2 * pal[0][ch] + pal[1][ch] + 1) / 3;
        pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch] + 1) / 3;
    }
    const uint32_t indices = (uint32_t)(half[4] | half[5] << 8 | half[6] << 16 | (uint32_t)half[7] << 24);
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t ch = 0; ch < 3; ++ch)
            out[k][ch] = pal[indices >> (2 * k) & 3][ch];
}

void TerrainEncodeColorHalf(const int32_t texels[16][3], uint8_t out[8]) {
    const TrnTables& t = TrnTablesGet();
    uint32_t minKey = ~0u, maxKey = 0;
    uint32_t sums[16];
    for (uint32_t k = 0; k < 16; ++k) {
        // Texels are ranked by the weighted sum 3r + 5g + b, at most 93 + 315 + 31 = 439, and the
        // two extremes become the end colours. The texel number in the low 4 bits of the key lets
        // the minimum and maximum name their texels without a second search.
        sums[k] = (uint32_t)(3 * texels[k][0] + 5 * texels[k][1] + texels[k][2]);
        const uint32_t key = sums[k] * 16 + k;
        minKey = key < minKey ? key : minKey;
        maxKey = key > maxKey ? key : maxKey;
    }
    const uint32_t lo = minKey & 15, hi = maxKey & 15;
    uint32_t range = sums[hi] - sums[lo];
    // Keeps the table index below 440; channel values within their 5:6:5 ranges can't exceed 439.
    if (range >= 440)
        range = 0;
    const uint32_t r = (uint32_t)(t.blendDiv[range] & 0xFFFF), h = (uint32_t)(t.blendHalf[range] & 0xFFFF);
    auto pack = [&](uint32_t k) {
        return (uint32_t)(texels[k][0] << 11 | texels[k][1] << 5 | texels[k][2]);
    };
    const uint32_t wordLo = pack(lo), wordHi = pack(hi);
    // DXT1 reads a block as four-colour only if the first word is the larger, and the ranking
    // doesn't guarantee that. Pure red has sum 93 and word 0xF800, pure green sum 315 and word
    // 0x07E0: green ranks higher, yet red must come first.
    const bool loFirst = wordLo >= wordHi;
    const uint32_t c0 = loFirst ? wordLo : wordHi, c1 = loFirst ? wordHi : wordLo;
    // Positions 0 to 3 run from the low to the high end, whereas DXT indices 0 and 1 are the ends
    // and 2 and 3 lie between, 2 being nearer to the first. Each table translates for one order of
    // the ends.
    static const uint32_t s_fromLo[4] = {0, 2, 3, 1}, s_fromHi[4] = {1, 3, 2, 0};
    uint32_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        // The table factors stand in for a division by the range. The unsigned subtraction may
        // wrap, but adding sums[k], which is never below sums[lo], brings it back.
        int64_t pos = ((int64_t)(h - sums[lo] + sums[k]) * r) >> 16;
        pos = pos < 0 ? 0 : pos > 3 ? 3 : pos;
        indices |= (loFirst ? s_fromLo : s_fromHi)[pos] << (2 * k);
    }
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    for (uint32_t i = 0; i < 4; ++i)
        out[4 + i] = (uint8_t)(indices >> (8 * i));
}

// A DXT3 colour half copied into a DXT1 block: DXT1 reads colour0 <= colour1
// as its three-colour mode, so such a half is turned into the same colours
// in four-colour order.
static void CopyColorHalf(const uint8_t* half, uint8_t out[8]) {
    const uint32_t c0 = (uint32_t)(half[0] | half[1] << 8), c1 = (uint32_t)(half[2] | half[3] << 8);
    MemCopy(out, half, 8);
    if (c0 > c1)
        return;
    uint32_t indices = (uint32_t)(half[4] | half[5] << 8 | half[6] << 16 | (uint32_t)half[7] << 24);
    // With equal words DXT1 is in three-colour mode, where index 3 means black. Index 0 is the one
    // colour the half holds.
    if (c0 == c1) {
        indices = 0;
    } else {
        out[0] = half[2];
        out[1] = half[3];
        out[2] = half[0];
        out[3] = half[1];
        indices ^= 0x55555555;  // 0 <-> 1, 2 <-> 3
    }
    for (uint32_t i = 0; i < 4; ++i)
        out[4 + i] = (uint8_t)(indices >> (8 * i));
}

// Each alpha byte holds two 4-bit values, so 0xFF means both texels are opaque and 0 that both are
// transparent.
static bool AlphaAll(const uint8_t* block, uint8_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        if (block[i] != value)
            return false;
    return true;
}

void TerrainCompositeBlock(const uint8_t* const layers[3], uint8_t out[8]) {
    static const uint8_t s_clear[16] = {};
    const uint8_t* l[3] = {layers[0] ? layers[0] : s_clear, layers[1] ? layers[1] : s_clear,
                           layers[2] ? layers[2] : s_clear};
    // The highest opaque layer starts; the base counts as opaque.
    uint32_t start = 0;
    // Whatever lies under a fully opaque block is invisible, so decoding it would be wasted work.
    // A missing layer reads as clear; a missing base therefore gives black, because the base's own
    // alpha is ignored.
    for (uint32_t i = 2; i > 0; --i)
        if (AlphaAll(l[i], 0xFF)) {
            start = i;
            break;
        }
    uint32_t above[2], count = 0;
    for (uint32_t i = start + 1; i < 3; ++i)
        if (!AlphaAll(l[i], 0))
            above[count++] = i;
    // With nothing to mix, the colours are carried over as they are, which avoids both the cost
    // and the loss of coding them again.
    if (!count) {
        CopyColorHalf(l[start] + 8, out);
        return;
    }
    int32_t lower[16][3], upper[16][3];
    TerrainDecodeColorHalf(l[start] + 8, lower);
    for (uint32_t n = 0; n < count; ++n) {
        const uint8_t* block = l[above[n]];
        TerrainDecodeColorHalf(block + 8, upper);
        for (uint32_t k = 0; k < 16; ++k) {
            // Multiplying by 17 stretches the 4-bit alpha to 0 to 255. The even texel is in the
            // low half of the byte.
            const int32_t a = (block[k / 2] >> (4 * (k & 1)) & 15) * 17;
            // Multiplying by 258 and shifting by 16 replaces the division by 255. At full weight
            // 31 stays 31: 31 * 255 * 258 >> 16 = 31, whereas 257 would give 30. Two equal colours
            // likewise mix to themselves.
            for (uint32_t ch = 0; ch < 3; ++ch)
                lower[k][ch] = ((a * upper[k][ch] + (255 - a) * lower[k][ch]) * 258) >> 16;
        }
    }
    TerrainEncodeColorHalf(lower, out);
}

// ---- Low-resolution colour texture ----
// The block of shape image `shape` at tile level `level`: (bx, by) within it.
static const uint8_t* ShapeBlock(const TerrainTile* tile, uint32_t shape, uint32_t level, uint32_t bx, uint32_t by) {
    if (!tile || !tile->loRes)
        return nullptr;
    // A shape is 8 blocks wide at level 0 and one block at level 3. At level 1, block (1, 2) of
    // shape 12 is number (12 * 4 + 2) * 4 + 1 = 201, at byte 3216.
    const uint32_t side = 8 >> level;
    return tile->loRes[level] + 16 * ((shape * side + by) * side + bx);
}

bool TerrainBlendLowStep(Terrain* terrain, TerrainChunk* chunk, TextureTask* task, int64_t* allowance) {
    TerrainTexState& s = terrain->tex.state;
    const uint32_t chunkLevel = (uint32_t)chunk->textureLevel;
    // The upper half of step counts levels from the chunk's own texture level and the lower half
    // is the next row of cells. With chunk level 1, step 0x10010 means tile level 2 from row 16.
    const uint32_t L = chunkLevel + (task->step >> 16);
    if (NEVER(L >= TILE_LEVELS)) {
        task->phase = 4;
        task->step = 0;
        return true;
    }
    // The four levels come to 1400, 1496, 1966 and 1147, so the limit applies to each and a step
    // costs 1000. A smaller allowance returns false before anything has changed, and the same step
    // can be tried again.
    int64_t cost = ((int64_t)s_blocksPerRow[L] * s_rowsPerPass[L] * s_blockCost[L]) >> 10;
    cost = cost < 1000 ? cost : 1000;
    if (cost > *allowance)
        return false;
    *allowance -= cost;
    const ChunkCoord coord = task->coord;
    // Repeated in each step because work on another chunk may have replaced the cached orders in
    // between; otherwise it returns at once.
    TerrainComputeCornerOrders(terrain, coord);
    // Step is zero only at the very start of the phase, as later levels have a nonzero upper half.
    // The image is therefore allocated once and kept across the steps.
    if (!task->step) {
        TerrainSeedChunk(terrain, coord);
        ASSERT_TEXT(!s.m_loResBuffer, "!m_loResBuffer");
        GrImageFree(s.m_loResBuffer);
        const uint32_t size = 1024 >> chunkLevel;
        s.m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {size, size}, 0, nullptr);
    }
    const TerrainMap& map = terrain->mapMgr;
    const uint32_t row0 = task->step & 0xFFFF;
    const uint32_t rows = s_rowsPerPass[L];
    const uint32_t side = 8 >> L;                      // output blocks per cell side
    // Chunk level 1 and tile level 2 give 1024 >> 1 >> 1 = 256 texels, or 64 blocks, which is 32
    // cells of 2 blocks.
    const uint32_t imageBlocks = (1024 >> chunkLevel >> (L - chunkLevel)) / 4;  // blocks per image row
    uint8_t* level = s.m_loResBuffer ? s.m_loResBuffer[L - chunkLevel] : nullptr;
    const uint32_t bx0 = coord.x * CHUNK_SIZE, by0 = coord.y * CHUNK_SIZE;
    for (uint32_t r = row0; r < row0 + rows && r < CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
            const uint32_t x = bx0 + c, y = by0 + r;
            const uint32_t ids[4] = {TiledGridAt1(&map.tiles, x, y), TiledGridAt1(&map.tiles, x + 1, y),
                                     TiledGridAt1(&map.tiles, x, y + 1), TiledGridAt1(&map.tiles, x + 1, y + 1)};
            // The generator keeps its position between the steps of a level, so cells must be
            // visited in row order. The draw also comes before the test for a missing image, so
            // the sequence doesn't depend on the allocation.
            const uint32_t variant = TerrainNextVariant(terrain, x, y);
            uint32_t layers[3];
            TerrainCellGroups(terrain, ids, s.cornerOrders[r * CHUNK_SIZE + c], variant, false, layers);
            if (!level)
                continue;
            const TerrainTile* tiles[3];
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t id = layers[i] & 0xFFFF;
                tiles[i] = layers[i] != TRN_NO_LAYER && id < s.slots.Count() ? s.slots[id] : nullptr;
            }
            for (uint32_t by = 0; by < side; ++by)
                for (uint32_t bx = 0; bx < side; ++bx) {
                    const uint8_t* sources[3];
                    for (uint32_t i = 0; i < 3; ++i)
                        sources[i] = tiles[i] ? ShapeBlock(tiles[i], layers[i] >> 16, L, bx, by) : nullptr;
                    uint8_t* out = level + 8 * ((r * side + by) * imageBlocks + c * side + bx);
                    TerrainCompositeBlock(sources, out);
                }
        }
    const uint32_t next = row0 + rows;
    if (next < CHUNK_SIZE) {
        task->step = (task->step & 0xFFFF0000) | next;
        return true;
    }
    // Starting the sequence again makes the next level draw the same variants as this one. Without
    // it a cell would change its quadrant from one mip level to the next.
    TerrainSeedChunk(terrain, coord);
    if (L + 1 >= TILE_LEVELS) {
        task->phase = 4;
        task->step = 0;
    } else {
        task->step = (L + 1 - chunkLevel) << 16;
    }
    return true;
}

// One level of a DXT1 chain from the level above: each texel the 2 x 2
// average (rounded down) of the texels above it, coded again.
void TerrainDxt1HalveLevel(const uint8_t* source, uint32_t sourceSize, uint8_t* dest) {
    const uint32_t destSize = sourceSize > 1 ? sourceSize / 2 : 1;
    const uint32_t sourceBlocks = (sourceSize + 3) / 4, destBlocks = (destSize + 3) / 4;
    auto texel = [&](uint32_t x, uint32_t y, int32_t out[3]) {
        // Clamping handles a source of a single texel, where the 2 x 2 footprint would reach past
        // the edge.
        x = x < sourceSize ? x : sourceSize - 1;
        y = y < sourceSize ? y : sourceSize - 1;
        int32_t block[16][3];
        TerrainDecodeColorHalf(source + 8 * ((y / 4) * sourceBlocks + x / 4), block);
        for (uint32_t ch = 0; ch < 3; ++ch)
            out[ch] = block[(y & 3) * 4 + (x & 3)][ch];
    };
    for (uint32_t by = 0; by < destBlocks; ++by)
        for (uint32_t bx = 0; bx < destBlocks; ++bx) {
            int32_t texels[16][3];
            for (uint32_t k = 0; k < 16; ++k) {
                uint32_t x = bx * 4 + (k & 3), y = by * 4 + k / 4;
                // A level smaller than 4 texels still occupies a whole block, so its edge texels
                // are repeated to fill it. At size 1 all 16 entries are the same average.
                x = x < destSize ? x : destSize - 1;
                y = y < destSize ? y : destSize - 1;
                int32_t sum[3] = {}, t[3];
                for (uint32_t d = 0; d < 4; ++d) {
                    texel(2 * x + (d & 1), 2 * y + (d >> 1), t);
                    for (uint32_t ch = 0; ch < 3; ++ch)
                        sum[ch] += t[ch];
                }
                for (uint32_t ch = 0; ch < 3; ++ch)
                    texels[k][ch] = sum[ch] / 4;
            }
            TerrainEncodeColorHalf(texels, dest + 8 * (by * destBlocks + bx));
        }
}

bool TerrainBlendLowMips(Terrain* terrain, TerrainChunk* chunk, TextureTask* task, int64_t* allowance) {
    if (MIPS_COST > *allowance)
        return false;
    *allowance -= MIPS_COST;
    TerrainTexState& s = terrain->tex.state;
    const uint32_t chunkLevel = (uint32_t)chunk->textureLevel;
    const uint32_t size = 1024 >> chunkLevel;
    const uint32_t levels = GrImageCalcLevels({size, size});
    if (s.m_loResBuffer)
        for (uint32_t level = TILE_LEVELS - chunkLevel; level < levels; ++level)
            TerrainDxt1HalveLevel(s.m_loResBuffer[level - 1], size >> (level - 1), s.m_loResBuffer[level]);
    task->phase = 5;
    task->step = 0;
    return true;
}
