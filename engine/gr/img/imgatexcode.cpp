#include "engine/gr/img/imgatexlocal.h"

#include "engine/gr/img/imgdxt.h"

#include <algorithm>
#include <string.h>

static uint32_t AtexRead32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void AtexWrite32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// ---------------------------------------------------------------------------
// Formats

static const AtexFormatInfo s_formats[] = {
    { 0x31545844, 8, 0, true },   // DXT1
    { 0x32545844, 16, 4, true },  // DXT2
    { 0x33545844, 16, 4, true },  // DXT3
    { 0x34545844, 16, 8, true },  // DXT4
    { 0x35545844, 16, 8, true },  // DXT5
    { 0x41545844, 8, 8, false },  // DXTA
    { 0x4C545844, 16, 8, true },  // DXTL
    { 0x4E545844, 16, 8, true },  // DXTN: its alpha half is only ever stored raw
};

const AtexFormatInfo* AtexGetFormatInfo(GrFormat format) {
    if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN)
        return nullptr;
    return &s_formats[format - GR_FORMAT_DXT1];
}

GrFormat AtexFormatFromFourCC(uint32_t fourCC) {
    for (uint32_t i = 0; i < sizeof(s_formats) / sizeof(s_formats[0]); ++i)
        if (s_formats[i].fourCC == fourCC)
            return (GrFormat)(GR_FORMAT_DXT1 + i);
    return GR_FORMATS;
}

// ---------------------------------------------------------------------------
// Bit stream

void AtexBitWriter::Store(uint32_t word) {
    if (m_out + 4 <= m_end)
        AtexWrite32(m_out, word);
    m_out += 4;
}

void AtexBitWriter::Write(uint32_t value, uint32_t bitCount) {
    ASSERT(bitCount < 8 * sizeof(value));
    ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (bitCount <= m_free) {
        m_free -= bitCount;
        m_acc |= value << m_free;
        return;
    }
    uint32_t rest = bitCount - m_free;
    m_acc |= value >> rest;
    Store(m_acc);
    m_free = 32 - rest;
    m_acc = value << m_free;
}

uint8_t* AtexBitWriter::Flush() {
    if (m_free < 32)
        Store(m_acc);
    m_acc = 0;
    m_free = 32;
    return m_out;
}

AtexBitReader::AtexBitReader(const uint8_t* data, const uint8_t* end) : m_start(data), m_next(data), m_end(end) {
    Refill();
}

const uint8_t* AtexBitReader::End() const {
    uint64_t words = (m_consumed + 31) / 32;
    uint64_t room = (uint64_t)(m_end - m_start) / 4;
    // Past the data every position is as good as the end: nothing is read there.
    return words <= room ? m_start + words * 4 : m_end;
}

// ---------------------------------------------------------------------------
// Runs

constexpr uint32_t ATEX_MAX_RUN = 18;

void AtexRunCode(uint32_t length, uint32_t* code, uint32_t* bitCount) {
    ASSERT(length >= 1 && length <= ATEX_MAX_RUN);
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

uint32_t AtexReadRun(AtexBitReader* reader) {
    uint32_t top = reader->Peek() >> 26;
    if (top >= 32) {
        reader->Skip(1);
        return 1;
    }
    if (top >= 16) {
        reader->Skip(2);
        return ATEX_MAX_RUN;
    }
    reader->Skip(6);
    return 17 - top;
}

namespace {

// Class codes: 0 keep, 1 replace (or zero), 2 common.
struct AtexClassCode {
    uint32_t code, bits;
};

AtexClassCode AtexClassBits(uint32_t cls, bool threeClasses) {
    if (!threeClasses)
        return { cls, 1 };
    return cls == 0 ? AtexClassCode{ 0, 1 } : AtexClassCode{ cls + 1, 2 };
}

uint32_t AtexReadClass(AtexBitReader* reader, bool threeClasses) {
    if (!reader->Read(1))
        return 0;
    if (!threeClasses)
        return 1;
    return 1 + reader->Read(1);
}

// Calls emit(length, class) for every run of the visible blocks.
template <class Classify, class Emit>
void AtexWalkRuns(const AtexLevelCtx* level, const uint32_t* readMask, Classify classify, Emit emit) {
    uint32_t runClass = 0, runLength = 0;
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        if (AtexMaskGet(readMask, i))
            continue;
        uint32_t cls = classify(i);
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
    uint64_t cost = headerBits, savings = 0;
    AtexWalkRuns(level, readMask, classify, [&](uint32_t length, uint32_t cls) {
        uint32_t code, bits;
        AtexRunCode(length, &code, &bits);
        cost += bits + AtexClassBits(cls, threeClasses).bits;
        if (cls)
            savings += 64 * (uint64_t)length;
    });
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
        if (AtexMaskGet(readMask, i) || !classify(i))
            continue;
        AtexMaskSet(setMask, i);
        if (setMask2)
            AtexMaskSet(setMask2, i);
    }
    return true;
}

// Applies apply(block, class) to the visible blocks run by run and marks
// each applied block in readMask.  The marks of a mask word are gathered
// and stored once: a store a block would chain every block on the last.
// The reader is worked on in a copy no store of apply can reach.
template <class Apply>
void AtexDecodeRuns(AtexLevelCtx* level, AtexBitReader* reader, uint32_t* readMask, bool threeClasses,
                    Apply apply) {
    AtexBitReader bits = *reader;
    const uint32_t count = level->blockCount;
    uint32_t left = 0, cls = 0;
    for (uint32_t base = 0; base < count; base += 32) {
        uint32_t open = ~readMask[base >> 5];
        if (count - base < 32)
            open &= (1u << (count - base)) - 1;
        uint32_t applied = 0;
        while (open) {
            const uint32_t bit = (uint32_t)__builtin_ctz(open);
            open &= open - 1;
            if (!left) {
                left = AtexReadRun(&bits);
                cls = AtexReadClass(&bits, threeClasses);
            }
            --left;
            if (cls) {
                apply(base + bit, cls);
                applied |= 1u << bit;
            }
        }
        readMask[base >> 5] |= applied;
    }
    *reader = bits;
}

uint8_t* AtexAlphaHalf(const AtexLevelCtx* level, uint32_t i) { return level->blocks + i * level->info->blockBytes; }
uint8_t* AtexColorHalf(const AtexLevelCtx* level, uint32_t i) {
    return level->blocks + i * level->info->blockBytes + level->info->blockBytes - 8;
}

uint64_t AtexRead64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// 16 for an explicit-alpha half whose sixteen values differ, else the value.
uint32_t AtexUniformAlpha4(const uint8_t* half) {
    uint64_t h = AtexRead64(half);
    uint32_t v = (uint32_t)(h & 0xF);
    return h == v * 0x1111111111111111ull ? v : 16;
}

bool AtexIsUniformIndexWord(uint32_t indices) {
    return indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transparent DXT1 halves

uint32_t AtexEncodeTransparent(AtexLevelCtx* level, AtexBitWriter* writer) {
    ASSERT(level->blockCount);
    auto classify = [level](uint32_t i) -> uint32_t {
        const uint8_t* c = AtexColorHalf(level, i);
        uint32_t colors = AtexRead32(c);
        return AtexRead32(c + 4) == 0xFFFFFFFF && (colors & 0xFFFF) <= colors >> 16;
    };
    return AtexEncodeRuns(level, writer, level->colorMask, level->alphaMask, level->colorMask, false, 0, 0, classify)
               ? (uint32_t)ATEX_LEVEL_TRANSPARENT
               : 0u;
}

void AtexDecodeTransparent(AtexLevelCtx* level, AtexBitReader* reader) {
    AtexDecodeRuns(level, reader, level->colorMask, false, [level](uint32_t i, uint32_t) {
        uint8_t* c = AtexColorHalf(level, i);
        AtexWrite32(c, 0xFFFFFFFE);
        AtexWrite32(c + 4, 0xFFFFFFFF);
        AtexMaskSet(level->alphaMask, i);
    });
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
        if (v == 0 || v >= values)
            continue;
        if (++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    }
    ASSERT_TEXT(headerBits != 4 || best <= 0x0f, "bestAlpha <= 0x0f");
    auto classify = [&](uint32_t i) -> uint32_t {
        uint32_t v = value(i);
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

void AtexDecodeAlpha4(AtexLevelCtx* level, AtexBitReader* reader) {
    uint32_t bestAlpha = reader->Read(4);
    uint32_t common = bestAlpha * 0x11111111;
    uint8_t* const blocks = level->blocks;
    const uint32_t stride = level->info->blockBytes;
    uint32_t* const mask = level->alphaMask;
    AtexDecodeRuns(level, reader, mask, true, [=](uint32_t i, uint32_t cls) {
        uint8_t* a = blocks + (size_t)i * stride;
        uint32_t w = cls == 1 ? 0 : common;
        AtexWrite32(a, w);
        AtexWrite32(a + 4, w);
    });
}

bool AtexIsUniformAlpha8(const uint8_t* half) {
    uint32_t high = AtexRead32(half + 4);
    uint32_t low = (uint32_t)half[2] | (uint32_t)half[3] << 8;
    if (low != (high >> 8 & 0xFFFF))
        return false;
    static const uint32_t uniform[8] = { 0x00000000, 0x24924924, 0x49249249, 0x6DB6DB6D,
                                         0x92492492, 0xB6DB6DB6, 0xDB6DB6DB, 0xFFFFFFFF };
    for (uint32_t w : uniform)
        if (high == w)
            return true;
    return false;
}

uint32_t AtexGetUniformAlpha(const uint8_t* half) {
    uint32_t a0 = half[0], a1 = half[1], k = half[2] & 7;
    if (k == 0)
        return a0;
    if (k == 1)
        return a1;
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
        return AtexIsUniformAlpha8(a) ? AtexGetUniformAlpha(a) : 256;
    });
}

void AtexDecodeAlpha8(AtexLevelCtx* level, AtexBitReader* reader) {
    uint32_t common = reader->Read(8);
    // The level's fields held aside: the stores below may alias anything.
    uint8_t* const blocks = level->blocks;
    const uint32_t stride = level->info->blockBytes;
    uint32_t* const mask = level->alphaMask;
    AtexDecodeRuns(level, reader, mask, true, [=](uint32_t i, uint32_t cls) {
        uint8_t* a = blocks + (size_t)i * stride;
        AtexWrite32(a, cls == 1 ? 0 : common * 0x101);
        AtexWrite32(a + 4, 0);
    });
}

// ---------------------------------------------------------------------------
// Solid colour halves

uint32_t AtexGetUniformColor(const uint8_t* half) {
    uint32_t palette[4];
    uint32_t colors = AtexRead32(half);
    DxtBuildPalette(palette, (uint16_t)colors, (uint16_t)(colors >> 16), true);
    return palette[half[4] & 3];
}

uint32_t AtexEncodeColor(AtexLevelCtx* level, AtexBitWriter* writer) {
    TArray<uint32_t> colors;
    for (uint32_t i = 0; i < level->blockCount; ++i) {
        if (AtexMaskGet(level->colorMask, i))
            continue;
        const uint8_t* c = AtexColorHalf(level, i);
        if (!AtexIsUniformIndexWord(AtexRead32(c + 4)))
            continue;
        uint32_t color = AtexGetUniformColor(c);
        if (color > 0x00FFFFFF)
            colors.Add(color);
    }
    // Without an opaque candidate there is nothing to take: a transparent
    // half would otherwise match the colour 0 and come back opaque black.
    if (colors.IsEmpty())
        return 0;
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
        return AtexIsUniformIndexWord(AtexRead32(c + 4)) && AtexGetUniformColor(c) == most;
    };
    return AtexEncodeRuns(level, writer, level->colorMask, level->colorMask, nullptr, false, 24, stored & 0xFFFFFF,
                          classify)
               ? (uint32_t)ATEX_LEVEL_COLOR
               : 0u;
}

void AtexDecodeColor(AtexLevelCtx* level, AtexBitReader* reader) {
    uint32_t color = reader->Read(24);
    uint32_t half[2];
    DxtBuildColorBlock(half, color, level->format == GR_FORMAT_DXT1);
    uint64_t solid;
    memcpy(&solid, half, 8);
    uint8_t* const colors = level->blocks + level->info->blockBytes - 8;
    const uint32_t stride = level->info->blockBytes;
    uint32_t* const mask = level->colorMask;
    AtexDecodeRuns(level, reader, mask, false, [=](uint32_t i, uint32_t) {
        memcpy(colors + (size_t)i * stride, &solid, 8);
    });
}

// ---------------------------------------------------------------------------
// Terrain borders

constexpr uint32_t ATEX_TERRAIN_BLOCKS = ATEX_TERRAIN_DIM / 4;

bool AtexIsTerrainBorder(uint32_t blockX, uint32_t blockY) {
    return ((1u << (blockX & 31)) | (1u << (blockY & 31))) & TERRAIN_BORDERS;
}

void AtexMarkTerrainBorders(uint32_t* mask) {
    for (uint32_t y = 0; y < ATEX_TERRAIN_BLOCKS; ++y)
        for (uint32_t x = 0; x < ATEX_TERRAIN_BLOCKS; ++x)
            if (AtexIsTerrainBorder(x, y))
                AtexMaskSet(mask, y * ATEX_TERRAIN_BLOCKS + x);
}

static uint32_t AtexRotate16(uint32_t v) { return v << 16 | v >> 16; }

// The four 4-bit values of each 16-bit row reversed.
static uint32_t AtexMirrorNibbleRows(uint32_t v) {
    uint32_t out = 0;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t i = 0; i < 4; ++i)
            out |= (v >> (16 * row + 4 * i) & 0xF) << (16 * row + 4 * (3 - i));
    return out;
}

// The four 2-bit indices of each byte reversed.
static uint32_t AtexMirrorIndexRows(uint32_t v) {
    uint32_t out = 0;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t i = 0; i < 4; ++i)
            out |= (v >> (8 * row + 2 * i) & 3) << (8 * row + 2 * (3 - i));
    return out;
}

static uint32_t AtexReverseBytes(uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

void AtexFillTerrainBorders(uint8_t* blocks) {
    for (uint32_t y = 0; y < ATEX_TERRAIN_BLOCKS; ++y) {
        for (uint32_t x = 0; x < ATEX_TERRAIN_BLOCKS; ++x) {
            bool borderX = (1u << (x & 31)) & TERRAIN_BORDERS;
            bool borderY = (1u << (y & 31)) & TERRAIN_BORDERS;
            if (!borderX && !borderY)
                continue;
            uint32_t xSource = borderX ? x ^ 3 : x;
            uint32_t ySource = borderY ? y ^ 3 : y;
            ASSERT_TEXT(!(1 << (xSource & 31) & TERRAIN_BORDERS), "!(1 << (xSource & 31) & TERRAIN_BORDERS)");
            ASSERT_TEXT(!(1 << (ySource & 31) & TERRAIN_BORDERS), "!(1 << (ySource & 31) & TERRAIN_BORDERS)");
            const uint8_t* src = blocks + 16 * (ySource * ATEX_TERRAIN_BLOCKS + xSource);
            uint32_t alpha0 = AtexRead32(src), alpha1 = AtexRead32(src + 4);
            uint32_t colors = AtexRead32(src + 8), indices = AtexRead32(src + 12);
            if (borderX) {
                alpha0 = AtexMirrorNibbleRows(alpha0);
                alpha1 = AtexMirrorNibbleRows(alpha1);
                indices = AtexMirrorIndexRows(indices);
            }
            if (borderY) {
                uint32_t t = alpha0;
                alpha0 = AtexRotate16(alpha1);
                alpha1 = AtexRotate16(t);
                indices = AtexReverseBytes(indices);
            }
            uint8_t* dst = blocks + 16 * (y * ATEX_TERRAIN_BLOCKS + x);
            AtexWrite32(dst, alpha0);
            AtexWrite32(dst + 4, alpha1);
            AtexWrite32(dst + 8, colors);
            AtexWrite32(dst + 12, indices);
        }
    }
}
