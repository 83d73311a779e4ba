// Terrain tile texture files.  A tile file as shipped is a 256 x 256 DXT3
// image; on first use it is expanded: the image in the program's own
// texture format with all its levels, then a chunked container of type 7
// with the shape set (sub-chunk 1, a DDS image) and the average colour
// (sub-chunk 2), then the trailer {offset of the container, 0, "XTTA"}.
//
// File bytes are untrusted: a tile that does not decode to exactly these
// images is drawn solid white.  Only archive content is rewritten in place;
// a tile named by a plain path is expanded in memory on every load.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"

namespace {

// The three trailer words are stored low byte first, so the magic 0x41545458 lies in the file as
// the bytes 58 54 54 41.
constexpr uint32_t TRAILER_BYTES = 12;
constexpr uint32_t TRAILER_MAGIC = 0x41545458;  // "XTTA"
constexpr uint32_t TILE_RIFF_TYPE = 7;
constexpr uint32_t CHUNK_SHAPES = 1;
constexpr uint32_t CHUNK_COLOR = 2;
// A 256 texel side halves down to 1 in nine levels: 256, 128, 64, 32, 16, 8, 4, 2, 1. The last one
// is the single texel AverageColor reads.
constexpr uint32_t HTILE_LEVELS = 9;

// Assembles the value byte by byte, low byte first, so p needs no alignment. The caller must have
// checked that four bytes are readable.
uint32_t U32At(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PutU32(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    out->AddRange(b, 4);
}

// Moves the blocks of each shape image together: level l of the 128 x 128
// image holds 4 x 4 shapes of (8 >> l) blocks a side.
void Regroup(const uint8_t* const* from, uint8_t* const* to, bool toGrouped) {
    for (uint32_t level = 0; level < TILE_LEVELS; ++level) {
        // At level 0 a shape is 8 blocks a side and an image row 32 blocks; both halve with each
        // level.
        const uint32_t side = 8 >> level, row = 4 * side;
        for (uint32_t s = 0; s < 16; ++s)
            for (uint32_t by = 0; by < side; ++by)
                for (uint32_t bx = 0; bx < side; ++bx) {
                    // In grouped order shape s owns side * side consecutive blocks. At level 0,
                    // shape 5, by 1, bx 2 is block (5 * 8 + 1) * 8 + 2 = 330, while its plain
                    // position is (1 * 8 + 1) * 32 + 1 * 8 + 2 = 298.
                    const uint32_t grouped = (s * side + by) * side + bx;
                    const uint32_t plain = ((s / 4) * side + by) * row + (s % 4) * side + bx;
                    // The same pair of indices serves both directions. Source and destination must
                    // be separate images, since a copy in place would overwrite blocks not yet
                    // moved.
                    const uint32_t src = toGrouped ? plain : grouped, dst = toGrouped ? grouped : plain;
                    MemCopy(to[level] + 16 * dst, from[level] + 16 * src, 16);
                }
    }
}

// A block turned by 180 degrees: texel k takes texel 15 - k.
void RotateBlock(const uint8_t* in, uint8_t* out) {
    // The first 8 bytes hold a 4-bit alpha per texel, the even texel in the low half of its byte.
    // Texel 0 takes texel 15, the high half of byte 7. Each write keeps the other half, so after
    // both passes over a byte nothing of its old content is left. The input and output blocks must
    // not overlap.
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t src = 15 - k;
        const uint8_t alpha = in[src / 2] >> (4 * (src & 1)) & 15;
        if (k & 1)
            out[k / 2] = (uint8_t)((out[k / 2] & 0x0F) | alpha << 4);
        else
            out[k / 2] = (uint8_t)((out[k / 2] & 0xF0) | alpha);
    }
    // The two end colours keep their order, so the palette stays the same and the 2-bit indices
    // only have to change places.
    MemCopy(out + 8, in + 8, 4);
    const uint32_t indices = U32At(in + 12);
    uint32_t turned = 0;
    // Texel k has its index at bit 2 * k, so texel 0 receives bits 30 and 31 and texel 15 receives
    // bits 0 and 1.
    for (uint32_t k = 0; k < 16; ++k)
        turned |= (indices >> (2 * (15 - k)) & 3) << (2 * k);
    for (uint32_t i = 0; i < 4; ++i)
        out[12 + i] = (uint8_t)(turned >> (8 * i));
}

// Decodes texel 0 of a DXT3 block to 5:6:5. Given the block of the 1 x 1 level, that texel is the
// mean of the whole tile as the mip chain computed it.
uint16_t AverageColor(const uint8_t* block) {
    const uint32_t c[2] = {(uint32_t)(block[8] | block[9] << 8), (uint32_t)(block[10] | block[11] << 8)};
    uint32_t pal[4][3];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t r = c[i] >> 11 & 31, g = c[i] >> 5 & 63, b = c[i] & 31;
        // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 =
        // 255 and 0 stays 0.
        pal[i][0] = r << 3 | r >> 2;
        pal[i][1] = g << 2 | g >> 4;
        pal[i][2] = b << 3 | b >> 2;
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // DXT3 colour blocks use the four-colour palette whatever the order of the end colours, so
        // c[0] and c[1] need no comparison. The added 1 rounds the thirds to nearest: 255 and 0
        // give 170 and 85.
        pal[2][ch] = (2 * pal[0][ch] + pal[1][ch] + 1) / 3;
        pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch] + 1) / 3;
    }
    const uint32_t* p = pal[block[12] & 3];
    // Rounds back to 5 and 6 bits. Taking off p / 32 first keeps the top value in range: 255 gives
    // (255 - 7 + 4) / 8 = 31, where plain rounding would give 32 and spill into the next field.
    const uint32_t r5 = (p[0] - p[0] / 32 + 4) / 8, g6 = (p[1] - p[1] / 64 + 2) / 4, b5 = (p[2] - p[2] / 32 + 4) / 8;
    return (uint16_t)(r5 << 11 | g6 << 5 | b5);
}

}  // namespace

// ---- Solid images ----
void TerrainImageFillBlocks(uint8_t* const* bits, uint32_t size, uint32_t levels, const uint8_t block[16]) {
    // Sizes round up to whole blocks, so the 2 x 2 and 1 x 1 levels still get one block each.
    // Level 0 of a 256 texel image takes 64 * 64 = 4096 blocks.
    for (uint32_t l = 0, n = size; l < levels; ++l, n = n > 1 ? n / 2 : 1) {
        const uint32_t blocks = ((n + 3) / 4) * ((n + 3) / 4);
        for (uint32_t b = 0; b < blocks; ++b)
            MemCopy(bits[l] + 16 * b, block, 16);
    }
}

// Replaces whatever images the tile holds with white ones. If an allocation fails, that image
// pointer stays null, but the colour is set all the same.
void TerrainTileSetSolid(TerrainTile* tile) {
    GrImageFree(tile->hiRes);
    GrImageFree(tile->loRes);
    // Full alpha in all 16 texels, first end colour 0xFFFF, and indices of zero that make each
    // texel take that first colour.
    static const uint8_t s_white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    // No level count is named here, yet the fill below writes HTILE_LEVELS levels, so a count of 0
    // has to yield the full chain.
    tile->hiRes = GrImageAlloc(GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, 0, nullptr);
    tile->loRes = GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, TILE_LEVELS, nullptr);
    if (tile->hiRes)
        TerrainImageFillBlocks(tile->hiRes, HTILE_TEXEL_CX, HTILE_LEVELS, s_white);
    if (tile->loRes)
        TerrainImageFillBlocks(tile->loRes, LTILE_TEXEL_CX, TILE_LEVELS, s_white);
    tile->color = 0xFFFF;
}

// Undoes NewTile: the tile was constructed in memory from MEM_ALLOC, so its destructor is run by
// hand before the memory is returned. Null is accepted because TerrainTileSetBuild leaves null
// entries for the tiles it reused.
void TerrainTileFree(TerrainTile* tile) {
    if (!tile)
        return;
    GrImageFree(tile->hiRes);
    GrImageFree(tile->loRes);
    tile->~TerrainTile();
    MemFree(tile);
}

// ---- Expansion ----
bool TerrainTextureBloat(const void* sourceBytes, uint32_t size, TArray<uint8_t>* out) {
    // All four images start out null because every path past the load ends in the one clean-up at
    // the bottom.
    uint8_t** image = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0;
    if (!GrImageLoadFromMemory(size, sourceBytes, &image, nullptr, &format, &dims, &levels))
        return false;
    // Checked before anything else, since the block arithmetic below is written for exactly this
    // format and size.
    bool ok = format == GR_FORMAT_DXT3 && dims.x == HTILE_TEXEL_CX && dims.y == HTILE_TEXEL_CY && levels >= 1;
    uint8_t** turned = nullptr;
    uint8_t** shapes = nullptr;
    uint8_t** grouped = nullptr;
    TArray<uint8_t> saved, dds;
    if (ok) {
        // A file with a shorter chain gets the remaining levels built here; image[2] and image[8]
        // are both read later.
        if (levels < HTILE_LEVELS)
            GrImageBuildMips(image, nullptr, GR_FORMAT_DXT3, dims, levels, HTILE_LEVELS, 0.0f);
        ok = GrImageSaveToMemory(&saved, "attx", image, nullptr, GR_FORMAT_DXT3, dims, HTILE_LEVELS);
    }
    if (ok) {
        // Level 2 (64 x 64) and a copy with each 32 x 32 quadrant turned.
        const Coord2u quarter = {64, 64};
        turned = GrImageAlloc(GR_FORMAT_DXT3, quarter, 0, nullptr);
        shapes = GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, TILE_LEVELS, nullptr);
        grouped = GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, TILE_LEVELS, nullptr);
        ok = turned && shapes && grouped;
        if (ok) {
            for (uint32_t by = 0; by < 16; ++by)
                for (uint32_t bx = 0; bx < 16; ++bx) {
                    // A quadrant is 8 blocks a side, and qx, qy is its first block. Block column
                    // 10 lies in the quadrant starting at 8 and moves to 8 + 7 - 2 = 13. Mirroring
                    // the block positions and turning each block inside gives an exact half turn
                    // without recompressing.
                    const uint32_t qx = bx / 8 * 8, qy = by / 8 * 8;
                    const uint32_t tx = qx + 7 - (bx - qx), ty = qy + 7 - (by - qy);
                    RotateBlock(image[2] + 16 * (by * 16 + bx), turned[0] + 16 * (ty * 16 + tx));
                }
            // The turned copy gets its own lower levels, so that it can stand in for image + 2 as
            // a source at each level of the blit.
            GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, quarter, 1, 0, 0.0f);
            // A shape is made of up to two pieces. The first is copied into the shape's cell and
            // the second is blended over it, so the order of p matters.
            for (uint32_t s = 0; s < 16; ++s)
                for (uint32_t p = 0; p < 2; ++p) {
                    const int32_t piece = g_terrainShapePieces[s][p];
                    if (piece == TRN_NO_PIECE)
                        continue;
                    // The low two bits pick the quadrant: bit 0 the right half, bit 1 the lower
                    // half. A value of 3 gives the rectangle from 32, 32 to 64, 64.
                    const uint32_t q = (uint32_t)piece & 3;
                    // Starting at level 2 makes the 64 x 64 level the top one, so both sources
                    // have the dimensions passed as quarter.
                    const uint8_t* const* from = piece & TRN_PIECE_ROTATED ? turned : image + 2;
                    const ImgBltRect rect = {q & 1 ? 32u : 0u, q & 2 ? 32u : 0u, (q & 1 ? 32u : 0u) + 32,
                                             (q & 2 ? 32u : 0u) + 32};
                    // Shapes fill a 4 x 4 grid of 32 texel cells row by row; shape 6 lands at 64,
                    // 32.
                    GrImageBltRect(shapes, nullptr, GR_FORMAT_DXT3, {(s % 4) * 32, (s / 4) * 32},
                                   {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, nullptr, from, nullptr, GR_FORMAT_DXT3, rect,
                                   quarter, TILE_LEVELS, p ? (uint32_t)GR_BLT_BLEND : 0u);
                }
            // Grouping comes after the last blit because the blits address the image in its plain
            // layout. The DDS is stored grouped, and TerrainTileParse keeps that order.
            Regroup(shapes, grouped, true);
            ok = GrImageSaveToMemory(&dds, "dds", grouped, nullptr, GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY},
                                     TILE_LEVELS);
        }
    }
    if (ok) {
        const uint16_t color = AverageColor(image[HTILE_LEVELS - 1]);
        HRiff riff = RiffCreate(TILE_RIFF_TYPE);
        ok = riff != nullptr;
        if (ok) {
            RiffChunkWriteLock(riff, CHUNK_SHAPES)->AddRange(dds.Ptr(), dds.Count());
            RiffChunkWriteUnlock(riff, CHUNK_SHAPES);
            const uint8_t bytes[2] = {(uint8_t)color, (uint8_t)(color >> 8)};
            RiffChunkWriteLock(riff, CHUNK_COLOR)->AddRange(bytes, 2);
            RiffChunkWriteUnlock(riff, CHUNK_COLOR);
            // The output is touched only once everything has succeeded, so a failed expansion
            // leaves the caller's array as it was.
            out->Clear();
            out->AddRange(saved.Ptr(), saved.Count());
            RiffSave(riff, out);
            HandleClose(riff);
            // The image starts at byte 0, so its size is also the offset of the container that
            // follows it. TerrainTileParse splits the file at this number.
            PutU32(out, saved.Count());
            PutU32(out, 0);
            PutU32(out, TRAILER_MAGIC);
        }
    }
    GrImageFree(image);
    GrImageFree(turned);
    GrImageFree(shapes);
    GrImageFree(grouped);
    return ok;
}

// ---- Loading ----
bool TerrainTileHasTrailer(const uint8_t* data, uint32_t bytes) {
    // The offset word is deliberately not looked at: a file with a bad offset still counts as
    // expanded, and TerrainTileLoad then refuses it. The size test comes first because the reads
    // count back from the end.
    return data && bytes >= TRAILER_BYTES && U32At(data + bytes - 4) == TRAILER_MAGIC &&
           U32At(data + bytes - 8) == 0;
}

// Reads both parts into locals and hands them to the tile only when all checks have passed, so
// after a failure the tile still has its former images and colour.
bool TerrainTileParse(const uint8_t* data, uint32_t bytes, TerrainTile* tile) {
    if (!data || bytes < TRAILER_BYTES)
        return false;
    const uint8_t* trailer = data + bytes - TRAILER_BYTES;
    const uint32_t at = U32At(trailer);
    // The size was checked above, so the subtraction cannot wrap. The limit on the offset keeps
    // the container's length, computed next, from going below zero.
    if (U32At(trailer + 4) != 0 || U32At(trailer + 8) != TRAILER_MAGIC || at > bytes - TRAILER_BYTES)
        return false;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes - TRAILER_BYTES - at, data + at);
    if (!riff)
        return false;
    bool ok = RiffGetType(riff) == TILE_RIFF_TYPE;
    uint8_t** loRes = nullptr;
    uint8_t** hiRes = nullptr;
    uint16_t color = 0;
    if (ok) {
        uint32_t shapeBytes = 0;
        const void* shapeData = RiffChunkLock(riff, CHUNK_SHAPES, &shapeBytes);
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        uint8_t** loaded = nullptr;
        ok = shapeData && GrImageLoadFromMemory(shapeBytes, shapeData, &loaded, nullptr, &format, &dims, &levels);
        // Format, dimensions and level count have values only after a successful load; the
        // short-circuit on ok keeps them from being read otherwise.
        ok = ok && format == GR_FORMAT_DXT3 && dims.x == LTILE_TEXEL_CX && dims.y == LTILE_TEXEL_CY &&
             levels >= TILE_LEVELS;
        if (ok) {
            // The tile gets an image of exactly TILE_LEVELS levels, even when the stored DDS has
            // more.
            loRes = GrImageAlloc(GR_FORMAT_DXT3, dims, TILE_LEVELS, nullptr);
            ok = loRes != nullptr;
            // Level l is 32 >> l blocks a side, so level 0 is 1024 blocks or 16384 bytes. The
            // blocks stay in grouped order.
            for (uint32_t l = 0; ok && l < TILE_LEVELS; ++l)
                MemCopy(loRes[l], loaded[l], 16 * ((32 >> l) * (32 >> l)));
        }
        GrImageFree(loaded);
        if (shapeData)
            RiffChunkUnlock(riff, CHUNK_SHAPES);
        uint32_t colorBytes = 0;
        const uint8_t* c = (const uint8_t*)RiffChunkLock(riff, CHUNK_COLOR, &colorBytes);
        ok = ok && c && colorBytes == 2;
        if (c) {
            color = (uint16_t)(c[0] | c[1] << 8);
            RiffChunkUnlock(riff, CHUNK_COLOR);
        }
    }
    HandleClose(riff);
    if (ok) {
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        // Only the bytes in front of the container are offered to the image loader.
        ok = GrImageLoadFromMemory(at, data, &hiRes, nullptr, &format, &dims, &levels) && format == GR_FORMAT_DXT3 &&
             dims.x == HTILE_TEXEL_CX && dims.y == HTILE_TEXEL_CY && levels >= 1;
        if (ok && levels < HTILE_LEVELS)
            GrImageBuildMips(hiRes, nullptr, GR_FORMAT_DXT3, dims, levels, HTILE_LEVELS, 0.0f);
    }
    if (!ok) {
        GrImageFree(loRes);
        GrImageFree(hiRes);
        return false;
    }
    // From here on nothing can fail, so the old images can go.
    GrImageFree(tile->hiRes);
    GrImageFree(tile->loRes);
    tile->hiRes = hiRes;
    tile->loRes = loRes;
    tile->color = color;
    return true;
}

// Archive content is logged by its id in hexadecimal, other files by their name. The format must
// contain exactly one string argument.
static void LogName(const wchar_t* format, const wchar_t* name, unsigned severity) {
    const uint32_t id = ExtractArchiveFileId(name);
    if (id) {
        wchar_t number[16];
        // Width 8 includes the 0x, so id 0x1234 prints as 0x001234. The longest result is 10
        // characters, which fits the buffer with its terminator.
        StrPrintf(number, 16, L"%#08x", id);
        LogMsg(severity, format, number);
    } else {
        LogMsg(severity, format, name);
    }
}

// Leaves the tile drawable in either case; the result only tells whether the named texture or the
// white substitute is in it.
bool TerrainTileLoad(TerrainTile* tile, const wchar_t* name) {
    unsigned error = 0;
    HFile file = FileOpenPath(name, FILE_OPEN_READ, &error);
    bool ok = false;
    if (file) {
        uint32_t bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLock(file, &bytes);
        ok = TerrainTileParse(data, bytes, tile);
        // An expanded file that does not read is refused, not expanded again.
        if (!ok && data && !TerrainTileHasTrailer(data, bytes)) {
            LogName(L"Bloating terrain texture: '%s'", name, LOG_NOTE);
            TArray<uint8_t> expanded;
            const bool bloated = TerrainTextureBloat(data, bytes, &expanded);
            // The file is unlocked and closed before the expanded form is used, as the same name
            // may be opened for writing below. Clearing both variables keeps the clean-up at the
            // end from releasing them twice.
            FileUnlock(file, data);
            data = nullptr;
            HandleClose(file);
            file = nullptr;
            if (bloated) {
                // The fresh expansion goes through the same parser as a stored one, and is written
                // back only if that parser accepts it.
                ok = TerrainTileParse(expanded.Ptr(), expanded.Count(), tile);
                // Archive content keeps its expanded form; a file of the
                // user's own is left as it is.
                if (ok && ExtractArchiveFileId(name)) {
                    // Failing to open the file for writing does not change the result, since the
                    // tile is already loaded from memory.
                    HFile out = FileOpenPath(name, FILE_OPEN_WRITE, &error);
                    if (out) {
                        FileWrite(out, expanded.Ptr(), expanded.Count());
                        HandleClose(out);
                    }
                }
            }
        }
        if (data)
            FileUnlock(file, data);
        if (file)
            HandleClose(file);
    }
    if (!ok)
        TerrainTileSetSolid(tile);
    return ok;
}

// ---- The terrain's tile set ----
static TerrainTile* NewTile(const wchar_t* name) {
    TerrainTile* tile = new (MEM_ALLOC(sizeof(TerrainTile), MEM_FLAG_ZERO)) TerrainTile;
    // The terminator is stored too, because the name is later compared as a plain string.
    tile->name.AddRange(name, StrLen(name) + 1);
    return tile;
}

// The atlas entries own the tiles, while slots only point at them. Freeing through the entries
// releases a tile once even if several slots share it.
void TerrainTileSetFree(TerrainTexState* s) {
    for (TerrainTile* tile : s->atlas.entries)
        TerrainTileFree(tile);
    s->atlas.entries.Free();
    s->slots.Free();
    s->tileColors.Free();
    TerrainAtlasFree(&s->atlas);
}

void TerrainTileSetBuild(Terrain* terrain, uint32_t count, const wchar_t* const* names) {
    TerrainTexState& s = terrain->tex.state;
    // The atlas has room for 63 tiles; the ids beyond draw nothing.
    const uint32_t slotCount = count;
    if (count >= MAP_TILE_MAX_COUNT) {
        LogMsg(LOG_WARNING, L"Terrain: %u tile textures named, the first %u are used", count, MAP_TILE_MAX_COUNT - 1);
        count = MAP_TILE_MAX_COUNT - 1;
    }
    // The previous tiles are set aside, so that a name appearing again is reused without reading
    // its file.
    TArray<TerrainTile*> old;
    old.AddRange(s.atlas.entries.Ptr(), s.atlas.entries.Count());
    s.atlas.entries.Clear();
    s.slots.Clear();
    s.slots.SetCount(slotCount ? slotCount : 1);
    for (TerrainTile*& slot : s.slots)
        slot = nullptr;
    s.tileColors.Clear();
    s.tileColors.SetCount(slotCount ? slotCount : 1);
    for (uint16_t& c : s.tileColors)
        c = 0xFFFF;
    TerrainAtlasBuild(&s.atlas, count ? count : 1);
    // Looks among the tiles already placed in this build first, so a repeated name shares one tile
    // and fresh is false. Otherwise it looks among the old tiles and clears the entry it takes,
    // which moves ownership. A null result with fresh true means the caller must create the tile.
    auto take = [&](const wchar_t* name, bool* fresh) -> TerrainTile* {
        for (TerrainTile* t : s.atlas.entries)
            if (!StrCmp(t->name.Ptr(), name)) {
                *fresh = false;
                return t;
            }
        *fresh = true;
        for (uint32_t i = 0; i < old.Count(); ++i)
            if (old[i] && !StrCmp(old[i]->name.Ptr(), name)) {
                TerrainTile* t = old[i];
                old[i] = nullptr;
                return t;
            }
        return nullptr;
    };
    // Without names the set still has one white tile in slot 0, kept under its own name so that
    // the next build can reuse it.
    if (!count || !names) {
        bool fresh;
        TerrainTile* tile = take(TERRAIN_SOLID_WHITE, &fresh);
        if (!tile) {
            tile = NewTile(TERRAIN_SOLID_WHITE);
            TerrainTileSetSolid(tile);
        }
        s.atlas.entries.Add(tile);
        TerrainAtlasAddTile(&s.atlas, tile);
        s.slots[0] = tile;
        s.tileColors[0] = tile->color;
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            bool fresh;
            TerrainTile* tile = take(names[i], &fresh);
            if (!tile) {
                tile = NewTile(names[i]);
                // A tile that failed to load is kept under its name with its white images. Later
                // builds find it by that name and do not try the file again while the name stays
                // in the set.
                if (!TerrainTileLoad(tile, names[i]))
                    LogMsg(LOG_WARNING, L"Terrain texture '%s' failed to load.Solid texture substituted.", names[i]);
            }
            // Only the first use of a name takes a place in the atlas.
            if (fresh) {
                s.atlas.entries.Add(tile);
                TerrainAtlasAddTile(&s.atlas, tile);
            }
            s.slots[i] = tile;
            s.tileColors[i] = tile->color;
        }
    }
    TerrainAtlasFinish(&s.atlas);
    // Reused tiles left a null behind, so this frees just the ones no longer named.
    for (TerrainTile* tile : old)
        TerrainTileFree(tile);
}
