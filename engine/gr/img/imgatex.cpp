/*
 * Checks and unpacks ATEX and ATTX data. The header check walks the level records and hands back
 * format, dims and level count; the decoder takes these as given and only asserts them, so the
 * check has to run first on the same bytes. For each level the decoder runs the bit stream stages,
 * which fill whole block halves and mark them in two bit masks, then deals out the raw words that
 * follow to the halves still unmarked. Terrain levels finish by mirroring their borders from the
 * inner blocks.
 */
#include "engine/gr/img/imgatexlocal.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

#include <string.h>

constexpr uint32_t ATEX_MIN_FILE_BYTES = 20;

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

    // Held in 64 bits so that a large record size from the file does not wrap the sum round to a
    // small value that would pass the tests below.
    uint64_t offset = ATEX_HEADER_BYTES;
    uint32_t n = 0;
    // The walk ends either exactly at the end of the data or once the chain is full; whatever
    // follows a full chain is not looked at.
    while (offset != bytes) {
        if (n == chain || (!(size.x >> n) && !(size.y >> n)))
            break;
        if (offset + sizeof(AtexLevel) > bytes)
            return 0;  // a record header cut off by the end of the data
        AtexLevel level;
        memcpy(&level, p + offset, sizeof(level));
        // A record must hold more than its own header. This also guarantees that each pass moves
        // offset forward.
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
    // The outputs are written only after the whole walk has succeeded, so a refusal leaves the
    // caller's variables untouched.
    return 1;
}

// Raw words of a level, read in order; past the record they read as 0.
namespace {
struct AtexRawReader {
    const uint8_t* pos;
    const uint8_t* end;
    uint32_t Next() {
        // A tail shorter than a word is dropped whole: with 6 bytes left, the first call returns a
        // word and each later one returns 0.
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
    // One bit per block, rounded up to whole words: 4096 blocks take 128 words. The size comes
    // from level 0, the largest, so one allocation holding the alpha mask and then the colour mask
    // serves every level.
    uint32_t maskWords = (AtexBlockCount(dims) + 31) / 32;
    uint32_t* masks = MEM_NEW_ZERO(uint32_t, 2 * (size_t)maskWords);
    uint64_t offset = ATEX_HEADER_BYTES;
    for (uint32_t l = 0; l < levels; ++l) {
        ASSERT(offset + sizeof(AtexLevel) < bytes);
        AtexLevel levelInfo;
        memcpy(&levelInfo, p + offset, sizeof(levelInfo));
        ASSERT(levelInfo.bytes > sizeof(AtexLevel));
        ASSERT(offset + levelInfo.bytes <= bytes);
        // Skipped levels still advance offset and shrink dims, so that level `first` starts at its
        // own record with its own size.
        if (l < first) {
            offset += levelInfo.bytes;
            dims = AtexLevelDims(dims);
            continue;
        }
        // A set bit means that this half needs no raw words, which holds for one level only.
        memset(masks, 0, 2 * (size_t)maskWords * 4);

        AtexLevelCtx level = { format, info, bits[l - first], AtexBlockCount(dims), masks, masks + maskWords };
        const uint8_t* start = p + offset + sizeof(AtexLevel);
        const uint8_t* end = p + offset + levelInfo.bytes;
        const uint8_t* raw = start;
        bool terrain = (levelInfo.flags & ATEX_LEVEL_TERRAIN) && AtexIsTerrainLevel(format, dims);
        // With no flags there is no bit stream, and the raw words start right after the record
        // header.
        if (levelInfo.flags) {
            AtexBitReader reader(start, end);
            // Borders are marked before any stage runs, so they use up neither run lengths nor raw
            // words.
            if (terrain) {
                AtexMarkTerrainBorders(level.alphaMask);
                AtexMarkTerrainBorders(level.colorMask);
            }
            // The stages share one reader, so their order is the order of the stream. Transparent
            // blocks come first because they mark both masks, which keeps the colour stage off
            // them.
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
        // One comparison for the whole level replaces an end test per word.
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
                // The raw colour data holds the first word of every open block, then the second
                // word of every open block. With 3 open blocks colorWords is 6, so the second
                // group starts 12 bytes after pos, which the alpha loop has already moved past the
                // alpha words.
                const uint8_t* second = pos + colorWords * 2;
                AtexForEachOpen(level.colorMask, level.blockCount, [&](uint32_t i) {
                    memcpy(blocks + i * stride + colorAt, pos, 4);
                    memcpy(blocks + i * stride + colorAt + 4, second, 4);
                    pos += 4;
                    second += 4;
                });
            }
        } else {
            // Too little data: the same order as above, word by word, with zeros once the record
            // runs out.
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
        // Has to follow the raw words, since the borders are copied from blocks that may only now
        // be complete.
        if (terrain)
            AtexFillTerrainBorders(blocks);

        // Steps by the recorded size, not by what was consumed, so damage in one level does not
        // shift the next.
        offset += levelInfo.bytes;
        dims = AtexLevelDims(dims);
    }
    MemFree(masks);
}
