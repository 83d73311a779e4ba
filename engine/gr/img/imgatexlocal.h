// ATEX level coding, inside the image library: the bit stream, the four
// block-half modes and the level record.  Shared by the file reader
// (imgatex.cpp) and its level decoders (imgatexcode.cpp) and the writer with
// its level encoders (imgatexwrite.cpp); the tests drive the pieces directly.
#pragma once

#include "engine/gr/img/imgatex.h"

#include <string.h>

// The small helpers below are static: each file keeps its own copy, built
// with its own flags (the fuzz build traces the reader's compares, not the
// writer's).

// Little-endian words of the file and of the blocks.
static inline uint32_t AtexLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static inline uint64_t AtexLoad64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
static inline void AtexStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

constexpr uint32_t ATEX_HEADER_BYTES = 12;
constexpr uint32_t ATEX_MAX_RUN = 18;

static inline Coord2u AtexLevelDims(Coord2u dims) {
    return { dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1 };
}
static inline uint32_t AtexBlockCount(Coord2u dims) { return ((dims.x + 3) / 4) * ((dims.y + 3) / 4); }

// Level record header; the level data follows.
struct AtexLevel {
    uint32_t bytes;  // the whole record, header included
    uint32_t flags;
};
static_assert(sizeof(AtexLevel) == 8, "file layout");

enum : uint32_t {
    ATEX_LEVEL_TRANSPARENT = 0x01,
    ATEX_LEVEL_ALPHA4      = 0x02,
    ATEX_LEVEL_ALPHA8      = 0x04,
    ATEX_LEVEL_COLOR       = 0x08,
    ATEX_LEVEL_TERRAIN     = 0x10,
    ATEX_LEVEL_FLAGS       = 0x20,  // flags are below this
};

// The file's block formats: which halves a block has and where.
struct AtexFormatInfo {
    uint32_t fourCC;
    uint32_t blockBytes;   // 8 or 16
    uint32_t alphaBits;    // 0 none, 4 explicit, 8 interpolated
    bool     colorHalf;    // at byte blockBytes - 8
};
// Null for a format the file cannot hold.
const AtexFormatInfo* AtexGetFormatInfo(GrFormat format);
// GR_FORMATS for an unknown FourCC.
GrFormat AtexFormatFromFourCC(uint32_t fourCC);

// Stream writer: words are stored little-endian, the first bit of the stream
// in bit 31.  Stores at or beyond `end` are dropped.
class AtexBitWriter {
public:
    AtexBitWriter(uint8_t* out, const uint8_t* end) : m_out(out), m_end(end) {}
    void Write(uint32_t value, uint32_t bitCount);
    // Stores the partly filled word, if it holds a bit; returns the end of the stream.
    uint8_t* Flush();

private:
    void Store(uint32_t word);
    uint32_t m_acc = 0;
    uint32_t m_free = 32;
    uint8_t* m_out;
    const uint8_t* m_end;
};

// Stream reader over [data, end): zero bits past the end, nothing read there.
class AtexBitReader {
public:
    AtexBitReader(const uint8_t* data, const uint8_t* end);
    // The next 32 bits of the stream, not consumed.
    uint32_t Peek() const { return (uint32_t)(m_window >> 32); }
    // Inline: the run decoders take a few bits a block.
    void Skip(uint32_t bitCount) {
        ASSERT_TEXT(bitCount < 32, "bitCount < 8 * sizeof(m_rackData0)");
        m_window <<= bitCount;
        m_valid = m_valid > bitCount ? m_valid - bitCount : 0;
        m_consumed += bitCount;
        if (m_valid <= 32)
            Refill();
    }
    uint32_t Read(uint32_t bitCount) {
        uint32_t v = bitCount ? Peek() >> (32 - bitCount) : 0;
        Skip(bitCount);
        return v;
    }
    // The first word that holds no bit of the stream read so far.
    const uint8_t* End() const;

private:
    void Refill() {
        while (m_valid <= 32 && m_end - m_next >= 4) {
            uint32_t word;
            memcpy(&word, m_next, 4);
            m_window |= (uint64_t)word << (32 - m_valid);
            m_valid += 32;
            m_next += 4;
        }
    }

    uint64_t m_window = 0;     // next bits, left-aligned
    uint32_t m_valid = 0;      // bits of m_window loaded from the data
    uint64_t m_consumed = 0;   // bits consumed
    const uint8_t* m_start;
    const uint8_t* m_next;
    const uint8_t* m_end;
};

// One level being coded: its packed blocks and the two done masks (one bit a
// block, set for a half that is settled).
struct AtexLevelCtx {
    GrFormat format;
    const AtexFormatInfo* info;
    uint8_t* blocks;
    uint32_t blockCount;
    uint32_t* alphaMask;
    uint32_t* colorMask;
};

static inline uint8_t* AtexAlphaHalf(const AtexLevelCtx* level, uint32_t i) {
    return level->blocks + i * level->info->blockBytes;
}
static inline uint8_t* AtexColorHalf(const AtexLevelCtx* level, uint32_t i) {
    return level->blocks + i * level->info->blockBytes + level->info->blockBytes - 8;
}

static inline bool AtexMaskGet(const uint32_t* mask, uint32_t i) { return mask[i >> 5] >> (i & 31) & 1; }
static inline void AtexMaskSet(uint32_t* mask, uint32_t i) { mask[i >> 5] |= 1u << (i & 31); }

// Calls f(block) for every block below count whose bit is clear, in order;
// 32 blocks a mask word.
template <class F> void AtexForEachOpen(const uint32_t* mask, uint32_t count, F f) {
    for (uint32_t base = 0; base < count; base += 32) {
        uint32_t open = ~mask[base >> 5];
        if (count - base < 32)
            open &= (1u << (count - base)) - 1;
        if (open == 0xFFFFFFFF) {
            for (uint32_t i = base; i < base + 32; ++i)
                f(i);
            continue;
        }
        while (open) {
            f(base + (uint32_t)__builtin_ctz(open));
            open &= open - 1;
        }
    }
}

// Blocks below count whose bit is clear.
static inline uint32_t AtexCountOpen(const uint32_t* mask, uint32_t count) {
    uint32_t n = 0;
    for (uint32_t base = 0; base < count; base += 32) {
        uint32_t open = ~mask[base >> 5];
        if (count - base < 32)
            open &= (1u << (count - base)) - 1;
        n += (uint32_t)__builtin_popcount(open);
    }
    return n;
}

// Run-length code of a run of 1 to 18 blocks (value and bit count).
void AtexRunCode(uint32_t length, uint32_t* code, uint32_t* bitCount);
// The run length at the top of the stream; consumes its bits.
uint32_t AtexReadRun(AtexBitReader* reader);

// The modes, in flag order.  The encoders run their cost test and answer the
// flag they set (0 when the mode does not pay: nothing written, nothing marked).
uint32_t AtexEncodeTransparent(AtexLevelCtx* level, AtexBitWriter* writer);
uint32_t AtexEncodeAlpha4(AtexLevelCtx* level, AtexBitWriter* writer);
uint32_t AtexEncodeAlpha8(AtexLevelCtx* level, AtexBitWriter* writer);
uint32_t AtexEncodeColor(AtexLevelCtx* level, AtexBitWriter* writer);
void AtexDecodeTransparent(AtexLevelCtx* level, AtexBitReader* reader);
void AtexDecodeAlpha4(AtexLevelCtx* level, AtexBitReader* reader);
void AtexDecodeAlpha8(AtexLevelCtx* level, AtexBitReader* reader);
void AtexDecodeColor(AtexLevelCtx* level, AtexBitReader* reader);

// The decoded alpha of a uniform interpolated-alpha half, and whether the half is uniform.
bool     AtexIsUniformAlpha8(const uint8_t* half);
uint32_t AtexGetUniformAlpha(const uint8_t* half);
// The ARGB colour of a colour half whose pixels all use one index.
uint32_t AtexGetUniformColor(const uint8_t* half);

// Terrain levels: 256 x 256 DXT2/DXT3 tops of ATTX files.
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
constexpr uint32_t ATEX_TERRAIN_DIM = 256;
static inline bool AtexIsTerrainLevel(GrFormat format, Coord2u dims) {
    return dims.x == ATEX_TERRAIN_DIM && dims.y == ATEX_TERRAIN_DIM &&
           (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3);
}
bool AtexIsTerrainBorder(uint32_t blockX, uint32_t blockY);
void AtexMarkTerrainBorders(uint32_t* mask);
void AtexFillTerrainBorders(uint8_t* blocks);
