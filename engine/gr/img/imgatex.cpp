#include "engine/gr/img/imgatexlocal.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

#include <string.h>

constexpr uint32_t ATEX_HEADER_BYTES = 12;
constexpr uint32_t ATEX_MIN_FILE_BYTES = 20;

static uint32_t AtexLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void AtexStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

static Coord2u AtexLevelDims(Coord2u dims) {
    return { dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1 };
}

static uint32_t AtexBlockCount(Coord2u dims) { return ((dims.x + 3) / 4) * ((dims.y + 3) / 4); }

static bool AtexIsTerrainLevel(GrFormat format, Coord2u dims) {
    return dims.x == ATEX_TERRAIN_DIM && dims.y == ATEX_TERRAIN_DIM &&
           (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3);
}

uint32_t ImgAtexCheckHeader(const void* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels) {
    const uint8_t* p = (const uint8_t*)data;
    if (!p || bytes < ATEX_MIN_FILE_BYTES)
        return 0;
    uint32_t magic = AtexLoad32(p);
    if (magic != ATEX_MAGIC && magic != ATTX_MAGIC)
        return 0;
    GrFormat fmt = AtexFormatFromFourCC(AtexLoad32(p + 4));
    if (fmt == GR_FORMATS)
        return 0;
    Coord2u size = { (uint32_t)p[8] | (uint32_t)p[9] << 8, (uint32_t)p[10] | (uint32_t)p[11] << 8 };
    // An empty image gives the loader nothing to lay out; a chain that no
    // process could hold is refused before anyone allocates for it.
    if (!size.x || !size.y)
        return 0;
    uint32_t chain = ImgCalcLevelCount(size);
    uint32_t tableBytes, paletteBytes, levelBytes;
    if (!ImgMemCalcLayout(ImgFmtGetBitCount(fmt), ImgFmtGetBlockDims(fmt), size, chain, ImgMemLevelSlots(chain),
                          false, &tableBytes, &paletteBytes, &levelBytes))
        return 0;

    uint64_t offset = ATEX_HEADER_BYTES;
    uint32_t n = 0;
    while (offset != bytes) {
        if (n == chain || (!(size.x >> n) && !(size.y >> n)))
            break;
        if (offset + sizeof(AtexLevel) > bytes)
            return 0;  // a record header cut off by the end of the data
        AtexLevel level;
        memcpy(&level, p + offset, sizeof(level));
        if (level.bytes <= sizeof(AtexLevel))
            return 0;
        offset += level.bytes;
        if (offset > bytes || level.flags >= ATEX_LEVEL_FLAGS)
            return 0;
        ++n;
    }
    *format = fmt;
    *dims = size;
    *levels = n;
    return 1;
}

// Raw words of a level, read in order; past the record they read as 0.
namespace {
struct AtexRawReader {
    const uint8_t* pos;
    const uint8_t* end;
    uint32_t Next() {
        if (end - pos < 4) {
            pos = end;
            return 0;
        }
        uint32_t v = AtexLoad32(pos);
        pos += 4;
        return v;
    }
};
}  // namespace

void ImgAtexDecode(const void* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                   uint8_t* const* bits, const uint32_t* palette) {
    ASSERT(!palette);
    ImgAtexDecodeFrom(data, bytes, format, dims, levels, 0, bits);
}

void ImgAtexDecodeFrom(const void* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                       uint32_t first, uint8_t* const* bits) {
    ASSERT(first < levels);
    const AtexFormatInfo* info = AtexGetFormatInfo(format);
    ASSERT(info);
    const uint8_t* p = (const uint8_t*)data;
    uint32_t maskWords = (AtexBlockCount(dims) + 31) / 32;
    uint32_t* masks = MEM_NEW_ZERO(uint32_t, 2 * (size_t)maskWords);
    uint64_t offset = ATEX_HEADER_BYTES;
    for (uint32_t l = 0; l < levels; ++l) {
        ASSERT(offset + sizeof(AtexLevel) < bytes);
        AtexLevel levelInfo;
        memcpy(&levelInfo, p + offset, sizeof(levelInfo));
        ASSERT(levelInfo.bytes > sizeof(AtexLevel));
        ASSERT(offset + levelInfo.bytes <= bytes);
        if (l < first) {
            offset += levelInfo.bytes;
            dims = AtexLevelDims(dims);
            continue;
        }
        memset(masks, 0, 2 * (size_t)maskWords * 4);

        AtexLevelCtx level = { format, info, bits[l - first], AtexBlockCount(dims), masks, masks + maskWords };
        const uint8_t* start = p + offset + sizeof(AtexLevel);
        const uint8_t* end = p + offset + levelInfo.bytes;
        const uint8_t* raw = start;
        bool terrain = (levelInfo.flags & ATEX_LEVEL_TERRAIN) && AtexIsTerrainLevel(format, dims);
        if (levelInfo.flags) {
            AtexBitReader reader(start, end);
            if (terrain) {
                AtexMarkTerrainBorders(level.alphaMask);
                AtexMarkTerrainBorders(level.colorMask);
            }
            if ((levelInfo.flags & ATEX_LEVEL_TRANSPARENT) && format == GR_FORMAT_DXT1)
                AtexDecodeTransparent(&level, &reader);
            if ((levelInfo.flags & ATEX_LEVEL_ALPHA4) && info->alphaBits == 4)
                AtexDecodeAlpha4(&level, &reader);
            if ((levelInfo.flags & ATEX_LEVEL_ALPHA8) && info->alphaBits == 8 && format != GR_FORMAT_DXTN)
                AtexDecodeAlpha8(&level, &reader);
            if ((levelInfo.flags & ATEX_LEVEL_COLOR) && info->colorHalf)
                AtexDecodeColor(&level, &reader);
            raw = reader.End();
        }

        uint32_t colorAt = info->blockBytes - 8;
        uint8_t* blocks = bits[l - first];
        uint32_t stride = info->blockBytes;
        uint64_t alphaWords = info->alphaBits ? 2 * (uint64_t)AtexCountOpen(level.alphaMask, level.blockCount) : 0;
        uint64_t colorWords = info->colorHalf ? 2 * (uint64_t)AtexCountOpen(level.colorMask, level.blockCount) : 0;
        if (raw <= end && (uint64_t)(end - raw) >= 4 * (alphaWords + colorWords)) {
            // Every raw word is there: straight copies.
            const uint8_t* pos = raw;
            if (info->alphaBits) {
                AtexForEachOpen(level.alphaMask, level.blockCount, [&](uint32_t i) {
                    memcpy(blocks + i * stride, pos, 8);
                    pos += 8;
                });
            }
            if (info->colorHalf) {
                const uint8_t* second = pos + colorWords * 2;
                AtexForEachOpen(level.colorMask, level.blockCount, [&](uint32_t i) {
                    memcpy(blocks + i * stride + colorAt, pos, 4);
                    memcpy(blocks + i * stride + colorAt + 4, second, 4);
                    pos += 4;
                    second += 4;
                });
            }
        } else {
            AtexRawReader words = { raw, end };
            if (info->alphaBits) {
                AtexForEachOpen(level.alphaMask, level.blockCount, [&](uint32_t i) {
                    AtexStore32(blocks + i * stride, words.Next());
                    AtexStore32(blocks + i * stride + 4, words.Next());
                });
            }
            if (info->colorHalf) {
                for (uint32_t half = 0; half < 2; ++half)
                    AtexForEachOpen(level.colorMask, level.blockCount, [&](uint32_t i) {
                        AtexStore32(blocks + i * stride + colorAt + 4 * half, words.Next());
                    });
            }
        }
        if (terrain)
            AtexFillTerrainBorders(blocks);

        offset += levelInfo.bytes;
        dims = AtexLevelDims(dims);
    }
    MemFree(masks);
}

uint32_t ImgAtexEncode(const uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels,
                       uint32_t magic, TArray<uint8_t>* out) {
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return 0;
    if (!dims.x || !dims.y || dims.x >= 65536 || dims.y >= 65536 || !levels)
        return 0;
    const AtexFormatInfo* info = AtexGetFormatInfo(format);
    if (!info)
        ErrAssertFail("No valid case for switch variable 'format'", __FILE__, __LINE__);
    uint32_t bitCount = ImgFmtGetBitCount(format);
    const Coord2u blockSize = { DXT_BLOCK_CX, DXT_BLOCK_CY };

    uint64_t largest = ATEX_HEADER_BYTES;
    for (uint32_t l = 0; l < levels; ++l)
        largest += ImgCalcLevelBytes(bitCount, blockSize, dims, l) + sizeof(AtexLevel);
    if (largest >= MAX_ALLOC)
        return 0;
    out->SetCount((uint32_t)largest);
    uint8_t* base = out->Ptr();
    const uint8_t* outEnd = base + largest;
    AtexStore32(base, magic);
    AtexStore32(base + 4, info->fourCC);
    base[8] = (uint8_t)dims.x;
    base[9] = (uint8_t)(dims.x >> 8);
    base[10] = (uint8_t)dims.y;
    base[11] = (uint8_t)(dims.y >> 8);

    uint32_t maskWords = (AtexBlockCount(dims) + 31) / 32;
    uint32_t* masks = MEM_NEW_ZERO(uint32_t, 2 * (size_t)maskWords);
    uint8_t* pos = base + ATEX_HEADER_BYTES;
    Coord2u levelDims = dims;
    for (uint32_t l = 0; l < levels; ++l) {
        uint8_t* record = pos;
        uint32_t flags = 0;
        memset(masks, 0, 2 * (size_t)maskWords * 4);
        // The encoders only read the blocks.
        AtexLevelCtx level = { format, info, const_cast<uint8_t*>(bits[l]), AtexBlockCount(levelDims), masks,
                               masks + maskWords };
        AtexBitWriter writer(record + sizeof(AtexLevel), outEnd);
        if (magic == ATTX_MAGIC && l == 0 && AtexIsTerrainLevel(format, levelDims)) {
            ASSERT(level.blockCount);
            flags |= ATEX_LEVEL_TERRAIN;
            AtexMarkTerrainBorders(level.alphaMask);
            AtexMarkTerrainBorders(level.colorMask);
        }
        if (format == GR_FORMAT_DXT1)
            flags |= AtexEncodeTransparent(&level, &writer);
        if (info->alphaBits == 4)
            flags |= AtexEncodeAlpha4(&level, &writer);
        if (info->alphaBits == 8 && format != GR_FORMAT_DXTN)
            flags |= AtexEncodeAlpha8(&level, &writer);
        if (info->colorHalf)
            flags |= AtexEncodeColor(&level, &writer);
        pos = writer.Flush();

        const uint8_t* blocks = bits[l];
        uint32_t colorAt = info->blockBytes - 8;
        if (info->alphaBits) {
            for (uint32_t i = 0; i < level.blockCount; ++i) {
                if (AtexMaskGet(level.alphaMask, i))
                    continue;
                memcpy(pos, blocks + i * info->blockBytes, 8);
                pos += 8;
            }
        }
        if (info->colorHalf) {
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint32_t i = 0; i < level.blockCount; ++i) {
                    if (AtexMaskGet(level.colorMask, i))
                        continue;
                    memcpy(pos, blocks + i * info->blockBytes + colorAt + 4 * half, 4);
                    pos += 4;
                }
            }
        }
        AtexLevel levelInfo = { (uint32_t)(pos - record), flags };
        ASSERT_TEXT(levelInfo.bytes <= 2 * sizeof(uint32_t) + ImgCalcLevelSize(bitCount, blockSize, dims, l),
                    "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, Coord2u(DXT_BLOCK_CX, "
                    "DXT_BLOCK_CY), dims, level)");
        memcpy(record, &levelInfo, sizeof(levelInfo));
        levelDims = AtexLevelDims(levelDims);
    }
    MemFree(masks);
    out->SetCount((uint32_t)(pos - base));
    return 1;
}

uint32_t ImgAtexWrite(const uint8_t* const* bits, const uint32_t*, GrFormat format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t>* out) {
    return ImgAtexEncode(bits, format, dims, levels, ATEX_MAGIC, out);
}

uint32_t ImgAttxWrite(const uint8_t* const* bits, const uint32_t*, GrFormat format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t>* out) {
    return ImgAtexEncode(bits, format, dims, levels, ATTX_MAGIC, out);
}
