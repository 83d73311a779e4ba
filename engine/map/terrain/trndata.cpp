// Expansion of the stripped Terrain chunk (as shipped) into the bloated one
// (as loaded): heights decoded, packed lists unpacked, the intensity grid
// computed from the heights and the sun, every sub-chunk given its size.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <math.h>

namespace {

// State passed from step to step. Each step that finds its section moves cur past it and appends
// the bloated section to out; dims and sunElevation hold nothing useful until StepHeader has run.
struct BloatContext {
    MapRect          mapRect;
    TerrainDims      dims;
    float            sunElevation;
    // An offset and not a pointer, as the array's storage may move when it grows.
    uint32_t         heightsAt;  // offset of the decoded heights in the output
    const uint8_t*   cur;
    const uint8_t*   end;
    TArray<uint8_t>* out;
};

// The size goes out before the payload, so the caller must append exactly that many bytes
// afterwards.
void PutSection(TArray<uint8_t>* out, uint32_t tag, uint32_t bytes) {
    MsChunkWriteHeader(MAP_STAGE_BLOAT, tag, bytes, nullptr, out);
}

// The stripped tag byte; in this stage it is consumed whether it matches or not.
bool TakeTag(BloatContext* ctx, uint32_t tag) {
    if (ctx->cur >= ctx->end)
        return false;
    return *ctx->cur++ == tag;
}

uint64_t Samples(const BloatContext* ctx) { return (uint64_t)ctx->dims.x * ctx->dims.y; }
uint64_t Left(const BloatContext* ctx) { return (uint64_t)(ctx->end - ctx->cur); }

bool StepSignature(BloatContext* ctx) {
    MapReader in(ctx->cur, (uint32_t)Left(ctx));
    if (in.U32() != TERRAIN_SIGNATURE || in.U32() != TERRAIN_VERSION)
        return 0;
    ctx->out->AddRange(ctx->cur, 8);
    // The reader above works from its own position, so cur is advanced by hand. These 8 bytes have
    // no tag and are copied unchanged.
    ctx->cur += 8;
    return 1;
}

bool StepHeader(BloatContext* ctx) {
    if (!TakeTag(ctx, TERRAIN_TAG_HEADER) || Left(ctx) < TERRAIN_STRIP_HEADER_BYTES)
        return 0;
    const uint8_t* p = ctx->cur;
    const uint32_t word = MapReader(p, 4).U32();
    if (((word >> 6) & 3) != 2 || ((word >> 8) & 0xFF) != XY_DIST)
        return 0;
    // The top two bytes hold the size in chunks less one, so a byte of 7 means 8 chunks or 256
    // samples, and 255 gives the largest side, 8192.
    ctx->dims = {((word >> 24) + 1) * 32, (((word >> 16) & 0xFF) + 1) * 32};
    if (Samples(ctx) > TERRAIN_MAX_SAMPLES) {
        LogMsg(LOG_WARNING, "Terrain: refused size %u x %u", ctx->dims.x, ctx->dims.y);
        return 0;
    }
    // The rectangle sizes every map component; a terrain of another size
    // would be read through the wrong scale.
    if ((float)(ctx->dims.x * XY_DIST) != ctx->mapRect.x1 - ctx->mapRect.x0 ||
        (float)(ctx->dims.y * XY_DIST) != ctx->mapRect.y1 - ctx->mapRect.y0) {
        LogMsg(LOG_WARNING, "Terrain: size %u x %u does not match the map rectangle", ctx->dims.x, ctx->dims.y);
        return 0;
    }
    // Each step of the byte is pi / 508 radians, so 254 is a right angle. StepIntensity needs the
    // value later.
    ctx->sunElevation = (float)p[4] * 282.74334716796875f / 45720.0f;
    PutSection(ctx->out, TERRAIN_TAG_HEADER, TERRAIN_HEADER_BYTES);
    MapWriteU32(ctx->out, ctx->dims.x);
    MapWriteU32(ctx->out, ctx->dims.y);
    MapWriteF32(ctx->out, (float)((word & 0x3F) * 3072));
    MapWriteF32(ctx->out, ctx->sunElevation);
    ctx->out->AddRange(p + 5, 2);
    MapWriteF32(ctx->out, (float)p[7] * 2.0f / 255.0f);
    MapWriteF32(ctx->out, (float)p[8] * 2.0f / 255.0f);
    ctx->cur += TERRAIN_STRIP_HEADER_BYTES;
    return 1;
}

bool StepHeights(BloatContext* ctx) {
    if (!TakeTag(ctx, TERRAIN_TAG_HEIGHTS))
        return 0;
    // Both sides are multiples of 32, so the division into 32 x 32 chunks is exact.
    const uint32_t chunks = (uint32_t)(Samples(ctx) / TRN_CHUNK_SAMPLES);
    PutSection(ctx->out, TERRAIN_TAG_HEIGHTS, (uint32_t)(Samples(ctx) * 4));
    ctx->heightsAt = ctx->out->Count();
    TerrainBitReader r;
    // One reader runs through all the chunk records; each ends byte-aligned, so the next starts on
    // a whole byte. The samples are stored chunk by chunk, not as rows of the whole map.
    TerrainBitReaderInit(&r, ctx->cur, (uint32_t)Left(ctx));
    TerrainHuffmanTable* table = (TerrainHuffmanTable*)MEM_ALLOC(sizeof(TerrainHuffmanTable), 0);
    float heights[TRN_CHUNK_SAMPLES];
    bool ok = true;
    // The output grows with what decodes, never ahead of the data.
    for (uint32_t c = 0; c < chunks && ok; ++c) {
        ok = TerrainHeightDecodeChunk(&r, table, heights);
        if (ok)
            ctx->out->AddRange((const uint8_t*)heights, sizeof(heights));
    }
    // Freed before the result is tested, so both exits release the table.
    MemFree(table);
    if (!ok)
        return 0;
    ctx->cur += TerrainBitConsumed(&r);
    return 1;
}

// For sections that are the same in both stages apart from the header: the length follows from the
// map size and is not stored in the stripped data.
bool StepCopy(BloatContext* ctx, uint32_t tag, uint64_t bytes) {
    if (!TakeTag(ctx, tag) || Left(ctx) < bytes)
        return 0;
    PutSection(ctx->out, tag, (uint32_t)bytes);
    ctx->out->AddRange(ctx->cur, (uint32_t)bytes);
    ctx->cur += bytes;
    return 1;
}

bool StepTiles(BloatContext* ctx) { return StepCopy(ctx, TERRAIN_TAG_TILES, Samples(ctx)); }
bool StepTwoBit(BloatContext* ctx) { return StepCopy(ctx, TERRAIN_TAG_TWOBIT, Samples(ctx) / 4); }

// Packed list: 8 bits n, 3 bits w, n values of w bits, byte-aligned.  An
// empty list is written as an empty list, so the import can judge the tile
// ids against it.
bool StepList(BloatContext* ctx, uint32_t tag) {
    if (!TakeTag(ctx, tag))
        return 0;
    TerrainBitReader r;
    TerrainBitReaderInit(&r, ctx->cur, (uint32_t)Left(ctx));
    if (!TerrainBitHasReal(&r))
        return 0;
    const uint32_t n = TerrainBitRead(&r, 8);
    uint8_t values[256];
    if (n) {
        const uint32_t w = TerrainBitRead(&r, 3);
        // The 18 is 11 header bits plus 7 to round up: ten values of 3 bits take 41 bits, and (30
        // + 18) / 8 gives 6 bytes. A width of zero is refused for a list that has values.
        if (!w || Left(ctx) < (w * n + 18) / 8)
            return 0;
        for (uint32_t i = 0; i < n; ++i)
            values[i] = (uint8_t)TerrainBitRead(&r, w);
        TerrainBitAlign(&r);
    }
    // An empty list is just its count byte, with no width after it, so one byte is taken although
    // the reader stands at bit 8 without having aligned.
    ctx->cur += n ? TerrainBitConsumed(&r) : 1;
    PutSection(ctx->out, tag, n + 1);
    ctx->out->Add((uint8_t)n);
    ctx->out->AddRange(values, n);
    return 1;
}

bool StepTileTypes(BloatContext* ctx) { return StepList(ctx, TERRAIN_TAG_TILE_TYPES); }
bool StepTileFlags(BloatContext* ctx) { return StepList(ctx, TERRAIN_TAG_TILE_FLAGS); }

bool StepIntensity(BloatContext* ctx) {
    // Takes nothing from the stripped data: the grid, one byte per sample, is derived from what
    // StepHeader and StepHeights produced, so this step must follow both.
    PutSection(ctx->out, TERRAIN_TAG_INTENSITY, (uint32_t)Samples(ctx));
    // The decoded heights are read where they were written.
    const Vec3 sun = {cosf(ctx->sunElevation), 0.0f, sinf(ctx->sunElevation)};
    TerrainComputeIntensity(ctx->dims, sun, ctx->out->Ptr() + ctx->heightsAt, ctx->out);
    return 1;
}

bool StepShadow(BloatContext* ctx) {
    if (!TakeTag(ctx, TERRAIN_TAG_SHADOW))
        return 0;
    TerrainShadowTable table;
    if (!TerrainShadowTableInit(&table, ctx->dims.x / 32, ctx->dims.y / 32))
        return 0;
    const uint8_t* p = ctx->cur;
    const bool ok = TerrainMapReadShadow(&table, &p, ctx->end);
    if (ok) {
        // The size written is the number of stripped bytes the read consumed, so writing the table
        // back must produce that same number.
        PutSection(ctx->out, TERRAIN_TAG_SHADOW, (uint32_t)(p - ctx->cur));
        TerrainMapWriteShadow(&table, ctx->out);
        ctx->cur = p;
    }
    TerrainShadowTableFree(&table);
    return ok;
}

// This section is optional. The tag is peeked at and not taken with TakeTag, which would swallow
// the end tag when the section is absent. It shares its tag with the earlier two-bit section, so
// its place in the order tells them apart.
bool StepShiny(BloatContext* ctx) {
    if (Left(ctx) < 1 + TERRAIN_SHINY_BYTES || *ctx->cur != TERRAIN_TAG_TWOBIT)
        return 1;
    PutSection(ctx->out, TERRAIN_TAG_TWOBIT, TERRAIN_SHINY_BYTES);
    ctx->out->AddRange(ctx->cur + 1, TERRAIN_SHINY_BYTES);
    ctx->cur += 1 + TERRAIN_SHINY_BYTES;
    return 1;
}

bool StepEnd(BloatContext* ctx) {
    // Bytes after the end tag are not examined.
    if (!TakeTag(ctx, TERRAIN_TAG_END))
        return 0;
    PutSection(ctx->out, TERRAIN_TAG_END, 0);
    return 1;
}

// The order follows the stripped layout, as each step expects cur to stand at its own section. The
// header must come before the steps that derive lengths from dims.
const MapProgressStep<BloatContext> s_bloatSteps[] = {
    {StepSignature, 0.04f}, {StepHeader, 0.1f},    {StepHeights, 0.1f},   {StepTiles, 0.1f},
    {StepTileTypes, 0.1f},  {StepTileFlags, 0.1f}, {StepTwoBit, 0.1f},    {StepIntensity, 0.1f},
    {StepShadow, 0.1f},     {StepShiny, 0.04f},    {StepEnd, 0.04f},
};

}  // namespace

int TerrainBloat(const MapRect& mapRect, uint32_t stripDataLength, const void* stripData, MapProgress* progress,
                 TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!stripDataLength || stripData, "!stripDataLength || stripData");
    if ((stripDataLength && !stripData) || NEVER(!buffer) || NEVER(!progress))
        return 0;
    BloatContext ctx = {};
    ctx.mapRect = mapRect;
    ctx.cur = (const uint8_t*)stripData;
    ctx.end = ctx.cur + (stripData ? stripDataLength : 0);
    ctx.out = buffer;
    // Output is appended, so a failed run cuts the buffer back to this count and the caller's
    // earlier contents remain.
    const uint32_t start = buffer->Count();
    if (!MapProgressRunSteps(progress, s_bloatSteps, &ctx)) {
        buffer->SetCount(start);
        return 0;
    }
    return 1;
}
