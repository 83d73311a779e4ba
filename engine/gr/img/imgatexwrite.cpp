// The ATEX and ATTX writer and its level encoders.  Apart from the reader
// (imgatex.cpp, imgatexcode.cpp): the encoders read only images the program
// made or decoded, and the fuzz build compiles them without comparison
// tracing, which cost the terrain tile expansion much of its time.
#include "engine/gr/img/imgatexlocal.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <string.h>

// ---------------------------------------------------------------------------
// Bit stream

void AtexBitWriter::Store(uint32_t word) {
    // The position moves on even when the word is dropped, so the end that Flush returns counts
    // every word of the stream, stored or not.
    if (m_out + 4 <= m_end)
        AtexStore32(m_out, word);
    m_out += 4;
}

// Packs bits from the top of m_acc downwards. A word that becomes exactly full stays in m_acc with
// m_free 0 and is stored by the next non-empty Write or by Flush.
void AtexBitWriter::Write(uint32_t value, uint32_t bitCount) {
    ASSERT(bitCount < 8 * sizeof(value));
    // A stray high bit would be ORed over bits already in the accumulator.
    ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (bitCount <= m_free) {
        m_free -= bitCount;
        m_acc |= value << m_free;
        return;
    }
    // The value straddles two words: its upper bits fill this one and the low `rest` bits open the
    // next. With m_free 3, the 6-bit value 13 (001101) puts 001 at the bottom of the old word and
    // leaves 101 on top of the new one, 0xA0000000, with 29 bits free.
    uint32_t rest = bitCount - m_free;
    m_acc |= value >> rest;
    Store(m_acc);
    m_free = 32 - rest;
    m_acc = value << m_free;
}

uint8_t* AtexBitWriter::Flush() {
    // m_free is 32 when no bit is pending, so a level where no mode paid gets no stream word at
    // all.
    if (m_free < 32)
        Store(m_acc);
    m_acc = 0;
    m_free = 32;
    return m_out;
}

// ---------------------------------------------------------------------------
// Runs

void AtexRunCode(uint32_t length, uint32_t* code, uint32_t* bitCount) {
    ASSERT(length >= 1 && length <= ATEX_MAX_RUN);
    // The three shapes form a prefix code: 1 for a single block, 01 for 18 blocks, and 00 with
    // four bits of 17 - length for 2 to 17. A run of 5 gives 12, written as 001100.
    if (length == 1) {
        *code = 1;
        *bitCount = 1;
    } else if (length == ATEX_MAX_RUN) {
        *code = 1;
        *bitCount = 2;
    } else {
        *code = 17 - length;
        *bitCount = 6;
    }
}

namespace {

// Class codes: 0 keep, 1 replace (or zero), 2 common.
struct AtexClassCode {
    uint32_t code, bits;
};

AtexClassCode AtexClassBits(uint32_t cls, bool threeClasses) {
    // With three classes a kept run takes one bit, 0, and the others two: 10 for class 1 and 11
    // for class 2.
    if (!threeClasses)
        return { cls, 1 };
    return cls == 0 ? AtexClassCode{ 0, 1 } : AtexClassCode{ cls + 1, 2 };
}

// Calls emit(length, class) for every run of the visible blocks.
template <class Classify, class Emit>
void AtexWalkRuns(const AtexLevelCtx* level, const uint32_t* readMask, Classify classify, Emit emit) {
    uint32_t runClass = 0, runLength = 0;
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        // Settled blocks neither count towards a run nor end it, so a run can reach across them.
        // The decoder has to skip the same blocks for the lengths to fit.
        if (AtexMaskGet(readMask, i))
            continue;
        uint32_t cls = classify(i);
        // A longer stretch of one class is split at the longest codable run: 40 equal blocks are
        // emitted as 18, 18 and 4.
        if (runLength && (cls != runClass || runLength == ATEX_MAX_RUN)) {
            emit(runLength, runClass);
            runLength = 0;
        }
        runClass = cls;
        ++runLength;
    }
    if (runLength)
        emit(runLength, runClass);
}

// Runs the cost test; when the mode pays writes the runs after `header` and
// marks every replaced block in both given masks (the second may be null).
template <class Classify>
bool AtexEncodeRuns(AtexLevelCtx* level, AtexBitWriter* writer, const uint32_t* readMask, uint32_t* setMask,
                    uint32_t* setMask2, bool threeClasses, uint32_t headerBits, uint32_t header, Classify classify) {
    // The cost is in bits, set against the 64 bits each replaced half would take as raw data. One
    // solid half followed by 999 kept ones costs 24 + 2 + 55 * 3 + 7 = 198 bits with a 24-bit
    // header and two classes, against a saving of 64, so the mode is refused.
    uint64_t cost = headerBits, savings = 0;
    AtexWalkRuns(level, readMask, classify, [&](uint32_t length, uint32_t cls) {
        uint32_t code, bits;
        AtexRunCode(length, &code, &bits);
        cost += bits + AtexClassBits(cls, threeClasses).bits;
        if (cls)
            savings += 64 * (uint64_t)length;
    });
    // Savings are multiples of 64, so a cost strictly below them still fits after the stream is
    // padded to a whole 32-bit word, also when several modes share the stream.
    if (cost >= savings)
        return false;
    if (headerBits)
        writer->Write(header, headerBits);
    AtexWalkRuns(level, readMask, classify, [&](uint32_t length, uint32_t cls) {
        uint32_t code, bits;
        AtexRunCode(length, &code, &bits);
        writer->Write(code, bits);
        AtexClassCode cc = AtexClassBits(cls, threeClasses);
        writer->Write(cc.code, cc.bits);
    });
    // Marked after both walks: the walks must see the same visible blocks.
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        // classify runs again here, as in both walks, so it must give the same answer for a block
        // every time. Setting bit i is harmless even when setMask is readMask, because no later
        // step of the loop looks at block i.
        if (AtexMaskGet(readMask, i) || !classify(i))
            continue;
        AtexMaskSet(setMask, i);
        if (setMask2)
            AtexMaskSet(setMask2, i);
    }
    return true;
}

// 16 for an explicit-alpha half whose sixteen values differ, else the value.
uint32_t AtexUniformAlpha4(const uint8_t* half) {
    uint64_t h = AtexLoad64(half);
    // Multiplying the lowest nibble by 0x1111111111111111 copies it into all sixteen places, so
    // one compare checks the whole half.
    uint32_t v = (uint32_t)(h & 0xF);
    return h == v * 0x1111111111111111ull ? v : 16;
}

bool AtexIsUniformIndexWord(uint32_t indices) {
    // The sixteen 2-bit indices are all 0, all 1, all 2 or all 3.
    return indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transparent DXT1 halves

uint32_t AtexEncodeTransparent(AtexLevelCtx* level, AtexBitWriter* writer) {
    ASSERT(level->blockCount);
    auto classify = [level](uint32_t i) -> uint32_t {
        const uint8_t* c = AtexColorHalf(level, i);
        uint32_t colors = AtexLoad32(c);
        // Index 3 means transparent only when the first 5:6:5 colour is not above the second. With
        // 0xFFFF before 0x0000 the same index is an opaque mix, and the half is kept.
        return AtexLoad32(c + 4) == 0xFFFFFFFF && (colors & 0xFFFF) <= colors >> 16;
    };
    // Both masks are set because a DXT1 block is a single half. The mark in the colour mask keeps
    // AtexEncodeColor and the raw colour copy away from it. The mode has no header, just runs.
    return AtexEncodeRuns(level, writer, level->colorMask, level->alphaMask, level->colorMask, false, 0, 0, classify)
               ? (uint32_t)ATEX_LEVEL_TRANSPARENT
               : 0u;
}

// ---------------------------------------------------------------------------
// Uniform alpha halves

namespace {

// Uniform alpha halves, `values` possible values (a value of `values` or
// more means not uniform): the most frequent non-zero value as the blocks are
// walked takes the lead only by passing the leader's count; halves of value
// 0 are zero, halves of that value common.
template <class Value>
uint32_t AtexEncodeUniformAlpha(AtexLevelCtx* level, AtexBitWriter* writer, uint32_t values, uint32_t headerBits,
                                uint32_t flag, Value value) {
    uint32_t counts[256] = {};
    uint32_t best = 0, bestCount = 0;
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        if (AtexMaskGet(level->alphaMask, i))
            continue;
        uint32_t v = value(i);
        // Zero has a class of its own and needs no header value, so it does not compete for the
        // lead. The upper test also keeps the "not uniform" results, 16 and 256, out of counts.
        if (v == 0 || v >= values)
            continue;
        // Among equally frequent values, the first to reach the final count wins: for 5, 7, 7, 5
        // the value 7 gets to two first and stays best.
        if (++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    }
    ASSERT_TEXT(headerBits != 4 || best <= 0x0f, "bestAlpha <= 0x0f");
    auto classify = [&](uint32_t i) -> uint32_t {
        uint32_t v = value(i);
        // When no non-zero uniform value was found, best is 0: the header holds 0 and class 2 does
        // not occur.
        return v == 0 ? 1 : best && v == best ? 2 : 0;
    };
    return AtexEncodeRuns(level, writer, level->alphaMask, level->alphaMask, nullptr, true, headerBits, best, classify)
               ? flag
               : 0u;
}

}  // namespace

uint32_t AtexEncodeAlpha4(AtexLevelCtx* level, AtexBitWriter* writer) {
    return AtexEncodeUniformAlpha(level, writer, 16, 4, ATEX_LEVEL_ALPHA4,
                                  [level](uint32_t i) { return AtexUniformAlpha4(AtexAlphaHalf(level, i)); });
}

bool AtexIsUniformAlpha8(const uint8_t* half) {
    // The sixteen 3-bit indices fill bytes 2 to 7: low holds index bits 0 to 15 and high holds
    // bits 16 to 47. A uniform half repeats every 3 bits, hence also every 24, so bits 0 to 15
    // must equal bits 24 to 39, which are bits 8 to 23 of high.
    uint32_t high = AtexLoad32(half + 4);
    uint32_t low = (uint32_t)half[2] | (uint32_t)half[3] << 8;
    if (low != (high >> 8 & 0xFFFF))
        return false;
    // Entry k is what high holds when every index is k. Bit 16 is not the start of an index, so
    // the patterns look rotated: index 1 sets bit 18 of the indices, which is bit 2 of high.
    static const uint32_t uniform[8] = { 0x00000000, 0x24924924, 0x49249249, 0x6DB6DB6D,
                                         0x92492492, 0xB6DB6DB6, 0xDB6DB6DB, 0xFFFFFFFF };
    for (uint32_t w : uniform)
        if (high == w)
            return true;
    return false;
}

uint32_t AtexGetUniformAlpha(const uint8_t* half) {
    // Only the first pixel's index is read, so the half must already have passed
    // AtexIsUniformAlpha8.
    uint32_t a0 = half[0], a1 = half[1], k = half[2] & 7;
    if (k == 0)
        return a0;
    if (k == 1)
        return a1;
    // A larger first endpoint selects six blended steps, otherwise there are four and the fixed
    // values 0 and 255. The added 3 or 2 rounds to nearest. Endpoints 200 and 60 with index 3 give
    // (5 * 200 + 2 * 60 + 3) / 7 = 160; endpoints 60 and 200 with index 2 give (4 * 60 + 200 + 2)
    // / 5 = 88.
    if (a0 > a1)
        return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    if (k == 6)
        return 0;
    if (k == 7)
        return 255;
    return ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
}

uint32_t AtexEncodeAlpha8(AtexLevelCtx* level, AtexBitWriter* writer) {
    return AtexEncodeUniformAlpha(level, writer, 256, 8, ATEX_LEVEL_ALPHA8, [level](uint32_t i) -> uint32_t {
        const uint8_t* a = AtexAlphaHalf(level, i);
        // Halves are compared by decoded alpha, so different endpoints and indices that show the
        // same value count as one.
        return AtexIsUniformAlpha8(a) ? AtexGetUniformAlpha(a) : 256;
    });
}

// ---------------------------------------------------------------------------
// Solid colour halves

uint32_t AtexGetUniformColor(const uint8_t* half) {
    uint32_t palette[4];
    uint32_t colors = AtexLoad32(half);
    DxtBuildPalette(palette, (uint16_t)colors, (uint16_t)(colors >> 16), true);
    // The index of the first pixel stands for all sixteen, so callers check the index word
    // beforehand.
    return palette[half[4] & 3];
}

uint32_t AtexEncodeColor(AtexLevelCtx* level, AtexBitWriter* writer) {
    TArray<uint32_t> colors;
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        if (AtexMaskGet(level->colorMask, i))
            continue;
        const uint8_t* c = AtexColorHalf(level, i);
        if (!AtexIsUniformIndexWord(AtexLoad32(c + 4)))
            continue;
        uint32_t color = AtexGetUniformColor(c);
        // Anything above 0x00FFFFFF has a non-zero alpha byte; fully transparent colours are left
        // out.
        if (color > 0x00FFFFFF)
            colors.Add(color);
    }
    // Without an opaque candidate there is nothing to take: a transparent
    // half would otherwise match the colour 0 and come back opaque black.
    if (colors.IsEmpty())
        return 0;
    // Sorting brings equal colours together, so the longest stretch is the most frequent one. The
    // strict compare below gives a tie to the numerically smallest colour.
    std::sort(colors.begin(), colors.end());
    uint32_t most = colors[0], mostCount = 0;
    for (uint32_t i = 0; i < colors.Count();) {
        uint32_t j = i;
        while (j < colors.Count() && colors[j] == colors[i])
            ++j;
        if (j - i > mostCount) {
            mostCount = j - i;
            most = colors[i];
        }
        i = j;
    }
    colors.Free();

    bool dxt1 = level->format == GR_FORMAT_DXT1;
    // The colour the decoder's solid half shows: rebuilt until it holds.
    uint32_t stored = most;
    // Packing a colour into a block and decoding it may change it, so the result is fed back until
    // it reproduces itself, for at most eight rounds.
    for (uint32_t round = 0; round < 8; ++round) {
        uint32_t half[2];
        DxtBuildColorBlock(half, stored, dxt1);
        uint32_t shown = AtexGetUniformColor((const uint8_t*)half);
        if (shown == stored)
            break;
        stored = shown;
    }
    auto classify = [&](uint32_t i) -> uint32_t {
        const uint8_t* c = AtexColorHalf(level, i);
        // Blocks are matched against `most`, the colour they show now, while the header carries
        // `stored`.
        return AtexIsUniformIndexWord(AtexLoad32(c + 4)) && AtexGetUniformColor(c) == most;
    };
    // The header has room for RGB alone; the alpha byte is cut off.
    return AtexEncodeRuns(level, writer, level->colorMask, level->colorMask, nullptr, false, 24, stored & 0xFFFFFF,
                          classify)
               ? (uint32_t)ATEX_LEVEL_COLOR
               : 0u;
}

// ---------------------------------------------------------------------------
// Files

uint32_t ImgAtexEncode(const uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels,
                       uint32_t magic, TArray<uint8_t>* out) {
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return 0;
    // Width and height are stored as 16-bit fields in the file header.
    if (!dims.x || !dims.y || dims.x >= 65536 || dims.y >= 65536 || !levels)
        return 0;
    const AtexFormatInfo* info = AtexGetFormatInfo(format);
    if (!info)
        ErrAssertFail("No valid case for switch variable 'format'", __FILE__, __LINE__);
    uint32_t bitCount = ImgFmtGetBitCount(format);
    const Coord2u blockSize = { DXT_BLOCK_CX, DXT_BLOCK_CY };

    // Worst case: every level raw, plus its record header. A mode is used only when it shrinks the
    // level, so the buffer need not grow. The sum is 64-bit and is checked before it is narrowed
    // for SetCount.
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

    // Sized for level 0, the largest, and reused: the alpha mask comes first and the colour mask
    // maskWords later, at every level.
    uint32_t maskWords = (AtexBlockCount(dims) + 31) / 32;
    uint32_t* masks = MEM_NEW_ZERO(uint32_t, 2 * (size_t)maskWords);
    uint8_t* pos = base + ATEX_HEADER_BYTES;
    Coord2u levelDims = dims;
    for (uint32_t l = 0; l < levels; ++l) {
        uint8_t* record = pos;
        uint32_t flags = 0;
        // Marks left from the previous level would make this one drop blocks.
        memset(masks, 0, 2 * (size_t)maskWords * 4);
        // The encoders only read the blocks.
        AtexLevelCtx level = { format, info, const_cast<uint8_t*>(bits[l]), AtexBlockCount(levelDims), masks,
                               masks + maskWords };
        // The stream starts past the record header, which is filled in once the level's size is
        // known.
        AtexBitWriter writer(record + sizeof(AtexLevel), outEnd);
        if (magic == ATTX_MAGIC && l == 0 && AtexIsTerrainLevel(format, levelDims)) {
            ASSERT(level.blockCount);
            flags |= ATEX_LEVEL_TERRAIN;
            // The borders are marked before any encoder runs, so they appear neither in the runs
            // nor in the raw halves.
            AtexMarkTerrainBorders(level.alphaMask);
            AtexMarkTerrainBorders(level.colorMask);
        }
        // All modes append to one bit stream, so this order is part of the format. Transparent
        // comes before colour so that its blocks are already hidden from the colour runs.
        if (format == GR_FORMAT_DXT1)
            flags |= AtexEncodeTransparent(&level, &writer);
        if (info->alphaBits == 4)
            flags |= AtexEncodeAlpha4(&level, &writer);
        if (info->alphaBits == 8 && format != GR_FORMAT_DXTN)
            flags |= AtexEncodeAlpha8(&level, &writer);
        if (info->colorHalf)
            flags |= AtexEncodeColor(&level, &writer);
        // The stream is padded to a whole word here; the raw halves follow directly.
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
            // The colour words of all open blocks come first, then all their index words. With
            // blocks 0 and 2 open the order is colours 0, colours 2, indices 0, indices 2.
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint32_t i = 0; i < level.blockCount; ++i) {
                    if (AtexMaskGet(level.colorMask, i))
                        continue;
                    memcpy(pos, blocks + i * info->blockBytes + colorAt + 4 * half, 4);
                    pos += 4;
                }
            }
        }
        // The size includes the 8-byte record header. A single solid opaque DXT1 block needs 24 +
        // 1 + 1 = 26 bits, one word, so its record is 12 bytes instead of 16.
        AtexLevel levelInfo = { (uint32_t)(pos - record), flags };
        ASSERT_TEXT(levelInfo.bytes <= 2 * sizeof(uint32_t) + ImgCalcLevelSize(bitCount, blockSize, dims, l),
                    "levelInfo->bytes <= 2 * sizeof(dword) + ImgCalcLevelSize(bitCount, Coord2u(DXT_BLOCK_CX, "
                    "DXT_BLOCK_CY), dims, level)");
        memcpy(record, &levelInfo, sizeof(levelInfo));
        levelDims = AtexLevelDims(levelDims);
    }
    MemFree(masks);
    // Trims the worst-case buffer to the bytes actually used.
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
