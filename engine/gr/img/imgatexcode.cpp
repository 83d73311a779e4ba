/*
 * Supplies the format table, the run-length reading and the block filling behind the ATEX decoder.
 * Each stage reads its shared value, if it has one, from the bit stream and then lets
 * AtexDecodeRuns hand it the blocks that are still unmarked, writing a constant half and marking
 * it. The marks carry over from stage to stage, so the stages must run in the order in which the
 * stream was written. The terrain functions work outside the stream: borders are marked before the
 * stages and filled by mirroring once all other blocks are complete.
 */
#include "engine/gr/img/imgatexlocal.h"

#include "engine/gr/img/imgdxt.h"

#include <string.h>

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

// The table is indexed by distance from GR_FORMAT_DXT1, so its rows must stay in the order of the
// enum. Formats outside the range give null.
const AtexFormatInfo* AtexGetFormatInfo(GrFormat format) {
    if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN)
        return nullptr;
    return &s_formats[format - GR_FORMAT_DXT1];
}

// Uses the same row order in reverse; GR_FORMATS stands for no match.
GrFormat AtexFormatFromFourCC(uint32_t fourCC) {
    for (uint32_t i = 0; i < sizeof(s_formats) / sizeof(s_formats[0]); ++i)
        if (s_formats[i].fourCC == fourCC)
            return (GrFormat)(GR_FORMAT_DXT1 + i);
    return GR_FORMATS;
}

// ---------------------------------------------------------------------------
// Bit stream (the writer is with the encoder, imgatexwrite.cpp)

AtexBitReader::AtexBitReader(const uint8_t* data, const uint8_t* end) : m_start(data), m_next(data), m_end(end) {
    Refill();
}

// Raw words begin at the next whole 32-bit word after the bits consumed: 33 bits round up to 2
// words, 8 bytes from the start.
const uint8_t* AtexBitReader::End() const {
    uint64_t words = (m_consumed + 31) / 32;
    uint64_t room = (uint64_t)(m_end - m_start) / 4;
    // Past the data every position is as good as the end: nothing is read there.
    return words <= room ? m_start + words * 4 : m_end;
}

// ---------------------------------------------------------------------------
// Runs

uint32_t AtexReadRun(AtexBitReader* reader) {
    // A run code is 1, 2 or 6 bits long, told apart by its leading bits: 1 is a run of one, 01 the
    // longest run, and 00 plus four bits a run of 17 down to 2. For example 000101 gives top 5 and
    // a run of 12.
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

// Class 0 leaves a block to later stages or the raw words. With two classes a single 1 bit means
// class 1; with three, 10 is class 1 and 11 is class 2.
uint32_t AtexReadClass(AtexBitReader* reader, bool threeClasses) {
    if (!reader->Read(1))
        return 0;
    if (!threeClasses)
        return 1;
    return 1 + reader->Read(1);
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
    // Both live outside the loop because a run may cross from one mask word to the next.
    uint32_t left = 0, cls = 0;
    for (uint32_t base = 0; base < count; base += 32) {
        // Blocks already marked are passed over without using up the run: a run of 3 from block 5
        // with block 6 marked covers 5, 7 and 8. In the last word the bits past the block count
        // are cleared, and the test for fewer than 32 also keeps the shift below the word width.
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
            // Class 0 still uses up its place in the run, but the block stays unmarked.
            if (cls) {
                apply(base + bit, cls);
                applied |= 1u << bit;
            }
        }
        readMask[base >> 5] |= applied;
    }
    *reader = bits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transparent DXT1 halves

void AtexDecodeTransparent(AtexLevelCtx* level, AtexBitReader* reader) {
    // Runs go by the colour mask, and the alpha mask is marked along with it. The first endpoint,
    // 0xFFFE, is below the second, 0xFFFF, which selects the DXT1 mode with a transparent entry;
    // all index bits set then pick that entry for every texel.
    AtexDecodeRuns(level, reader, level->colorMask, false, [level](uint32_t i, uint32_t) {
        uint8_t* c = AtexColorHalf(level, i);
        AtexStore32(c, 0xFFFFFFFE);
        AtexStore32(c + 4, 0xFFFFFFFF);
        AtexMaskSet(level->alphaMask, i);
    });
}

// ---------------------------------------------------------------------------
// Uniform alpha halves

void AtexDecodeAlpha4(AtexLevelCtx* level, AtexBitReader* reader) {
    // The shared alpha precedes the runs in the stream. Multiplying repeats it in all eight 4-bit
    // places of a word: 0xA becomes 0xAAAAAAAA.
    uint32_t bestAlpha = reader->Read(4);
    uint32_t common = bestAlpha * 0x11111111;
    uint8_t* const blocks = level->blocks;
    const uint32_t stride = level->info->blockBytes;
    uint32_t* const mask = level->alphaMask;
    AtexDecodeRuns(level, reader, mask, true, [=](uint32_t i, uint32_t cls) {
        uint8_t* a = blocks + (size_t)i * stride;
        // Class 1 is fully transparent, class 2 takes the shared alpha.
        uint32_t w = cls == 1 ? 0 : common;
        AtexStore32(a, w);
        AtexStore32(a + 4, w);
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
        // Both endpoint bytes get the same alpha, 0x80 giving 0x8080, and the six index bytes are
        // zero, so every texel takes the first endpoint.
        AtexStore32(a, cls == 1 ? 0 : common * 0x101);
        AtexStore32(a + 4, 0);
    });
}

// ---------------------------------------------------------------------------
// Solid colour halves

void AtexDecodeColor(AtexLevelCtx* level, AtexBitReader* reader) {
    uint32_t color = reader->Read(24);
    uint32_t half[2];
    // The colour block is built once and then copied as eight bytes into each block of the runs.
    DxtBuildColorBlock(half, color, level->format == GR_FORMAT_DXT1);
    uint64_t solid;
    memcpy(&solid, half, 8);
    // The colour half is the last 8 bytes of a block: offset 0 in an 8-byte block, 8 in a 16-byte
    // one.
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

// The position is taken modulo 32 because each of the four tiles is 32 blocks wide and high. A
// block counts as border if either its column or its row does.
bool AtexIsTerrainBorder(uint32_t blockX, uint32_t blockY) {
    return ((1u << (blockX & 31)) | (1u << (blockY & 31))) & TERRAIN_BORDERS;
}

void AtexMarkTerrainBorders(uint32_t* mask) {
    for (uint32_t y = 0; y < ATEX_TERRAIN_BLOCKS; ++y)
        for (uint32_t x = 0; x < ATEX_TERRAIN_BLOCKS; ++x)
            if (AtexIsTerrainBorder(x, y))
                AtexMaskSet(mask, y * ATEX_TERRAIN_BLOCKS + x);
}

// Each 16-bit half is one row of four alpha values, so this swaps the two rows a word holds.
static uint32_t AtexRotate16(uint32_t v) { return v << 16 | v >> 16; }

// The four 4-bit values of each 16-bit row reversed.
static uint32_t AtexMirrorNibbleRows(uint32_t v) {
    // The row 0x4321 becomes 0x1234, which flips it left to right.
    uint32_t out = 0;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t i = 0; i < 4; ++i)
            out |= (v >> (16 * row + 4 * i) & 0xF) << (16 * row + 4 * (3 - i));
    return out;
}

// The four 2-bit indices of each byte reversed.
static uint32_t AtexMirrorIndexRows(uint32_t v) {
    // Each byte is one row of texels: 0xE4, indices 0, 1, 2, 3 from the low bits up, becomes 0x1B.
    uint32_t out = 0;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t i = 0; i < 4; ++i)
            out |= (v >> (8 * row + 2 * i) & 3) << (8 * row + 2 * (3 - i));
    return out;
}

// With one row of indices per byte, this turns the block upside down.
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
            // Flipping the low two bits reflects a block across the edge of the two-block border:
            // 0 takes 3, 1 takes 2, 30 takes 29 and 31 takes 28. A corner block reflects both ways
            // and so reads a diagonal neighbour.
            uint32_t xSource = borderX ? x ^ 3 : x;
            uint32_t ySource = borderY ? y ^ 3 : y;
            // Sources are never border blocks themselves, so nothing is read that this loop writes
            // and the order of the blocks does not matter.
            ASSERT_TEXT(!(1 << (xSource & 31) & TERRAIN_BORDERS), "!(1 << (xSource & 31) & TERRAIN_BORDERS)");
            ASSERT_TEXT(!(1 << (ySource & 31) & TERRAIN_BORDERS), "!(1 << (ySource & 31) & TERRAIN_BORDERS)");
            const uint8_t* src = blocks + 16 * (ySource * ATEX_TERRAIN_BLOCKS + xSource);
            uint32_t alpha0 = AtexLoad32(src), alpha1 = AtexLoad32(src + 4);
            uint32_t colors = AtexLoad32(src + 8), indices = AtexLoad32(src + 12);
            if (borderX) {
                alpha0 = AtexMirrorNibbleRows(alpha0);
                alpha1 = AtexMirrorNibbleRows(alpha1);
                indices = AtexMirrorIndexRows(indices);
            }
            // Rows 0 and 1 are in alpha0, rows 2 and 3 in alpha1. A vertical flip therefore
            // exchanges the words as well as the rows inside each, and t keeps the old alpha0
            // until it is needed.
            if (borderY) {
                uint32_t t = alpha0;
                alpha0 = AtexRotate16(alpha1);
                alpha1 = AtexRotate16(t);
                indices = AtexReverseBytes(indices);
            }
            uint8_t* dst = blocks + 16 * (y * ATEX_TERRAIN_BLOCKS + x);
            AtexStore32(dst, alpha0);
            AtexStore32(dst + 4, alpha1);
            // The endpoints are copied unchanged, since mirroring moves texels but leaves the
            // block's palette as it is.
            AtexStore32(dst + 8, colors);
            AtexStore32(dst + 12, indices);
        }
    }
}
