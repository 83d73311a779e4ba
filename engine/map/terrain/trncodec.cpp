/*
 * Turns packed terrain data into samples and bitmaps, and encodes shadow rows and light blocks.
 * Decoding rests on a bit cursor: a peek assembles 32 bits without moving, and the callers then
 * advance the position by what they used. A height record supplies its value ranges and its own
 * Huffman table, then 64 blocks whose coefficients go through the inverse transform, so the table
 * passed in is scratch that is rebuilt for each record. The bit writer gathers bits in a 32-bit
 * word and has to be flushed to store the last ones. The shadow and light coders work on bytes
 * directly and keep no state between calls.
 */
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/map/terrain/trntables.h"

#include <algorithm>

// ---- Bit reader ----
void TerrainBitReaderInit(TerrainBitReader* r, const void* data, uint32_t bytes) {
    r->data = (const uint8_t*)data;
    // A null pointer counts as an empty store, so reads give zeros without touching it.
    r->bytes = data ? bytes : 0;
    r->pos = 0;
}

uint32_t TerrainBitPeek(const TerrainBitReader* r) {
    const uint64_t byte = r->pos >> 3;
    const uint32_t shift = (uint32_t)(r->pos & 7);
    uint64_t v = 0;
    // 32 bits from an arbitrary bit position can span five bytes, so 40 bits are gathered. At bit
    // 3 the value is shifted right by 5 and the cast drops the three bits already used.
    if (byte + 5 <= r->bytes) {
        const uint8_t* p = r->data + byte;
        v = (uint64_t)p[0] << 32 | (uint64_t)p[1] << 24 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 8 | p[4];
    } else {
        for (uint32_t i = 0; i < 5; ++i)
            v = v << 8 | (byte + i < r->bytes ? r->data[byte + i] : 0);
    }
    return (uint32_t)(v >> (8 - shift));
}

void TerrainBitSkip(TerrainBitReader* r, uint32_t bitCount) {
    ASSERT_TEXT(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    r->pos += bitCount;
}

uint32_t TerrainBitRead(TerrainBitReader* r, uint32_t bitCount) {
    // Zero is refused because the shift below would then be by 32, which is undefined. The
    // position does not move in either refused case.
    if (NEVER(!bitCount) || bitCount >= 32)
        return 0;
    const uint32_t v = TerrainBitPeek(r) >> (32 - bitCount);
    r->pos += bitCount;
    return v;
}

void TerrainBitAlign(TerrainBitReader* r) {
    if (TerrainBitHasReal(r))
        r->pos = (r->pos + 7) & ~(uint64_t)7;
}

// Rounds up to whole bytes after clamping, as the position may have run past the end: 13 bits
// count as 2 bytes.
uint32_t TerrainBitConsumed(const TerrainBitReader* r) {
    const uint64_t bits = std::min<uint64_t>(r->pos, (uint64_t)r->bytes * 8);
    return (uint32_t)((bits + 7) / 8);
}

// ---- Bit writer ----
void TerrainBitWriterInit(TerrainBitWriter* w, void* data, uint32_t bytes) {
    *w = {};
    w->data = (uint8_t*)data;
    w->bytes = bytes;
}

// A byte that does not fit is dropped and overflow stays set, so used never exceeds bytes.
static void WriterPut(TerrainBitWriter* w, uint8_t byte) {
    if (w->used < w->bytes)
        w->data[w->used++] = byte;
    else
        w->overflow = true;
}

void TerrainBitWrite(TerrainBitWriter* w, uint32_t bitCount, uint32_t value) {
    ASSERT_TEXT(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (bitCount >= 32)
        return;
    value &= (1u << bitCount) - 1;
    // Bits enter from the most significant end and full words are stored high byte first, which is
    // the order TerrainBitPeek expects.
    for (uint32_t i = bitCount; i-- > 0;) {
        w->acc = w->acc << 1 | ((value >> i) & 1);
        if (++w->accBits == 32) {
            for (int b = 3; b >= 0; --b)
                WriterPut(w, (uint8_t)(w->acc >> (8 * b)));
            w->acc = 0;
            w->accBits = 0;
        }
    }
}

uint32_t TerrainBitFlush(TerrainBitWriter* w) {
    while (w->accBits) {
        const uint32_t take = std::min<uint32_t>(8, w->accBits);
        // Takes the oldest bits first and pads the last byte on the right: 11 pending bits give
        // one full byte, then 3 bits shifted up by 5.
        const uint32_t byte = (w->acc >> (w->accBits - take)) << (8 - take);
        WriterPut(w, (uint8_t)byte);
        w->accBits -= take;
        w->acc &= w->accBits ? (1u << w->accBits) - 1 : 0;
    }
    return w->used;
}

// ---- Huffman ----
bool TerrainHuffmanRead(TerrainHuffmanTable* table, TerrainBitReader* r) {
    const uint32_t width = TerrainBitRead(r, 8) + 1;
    if (width >= 32)
        return false;  // counts wider than one read
    uint32_t count[TRN_HUFF_MAX_LEN + 1] = {};
    // 64 bits wide because 18 counts of up to 31 bits could overflow a 32-bit sum.
    uint64_t total = 0;
    for (uint32_t l = 1; l <= TRN_HUFF_MAX_LEN; ++l) {
        count[l] = TerrainBitRead(r, width);
        total += count[l];
    }
    if (!TerrainBitHasReal(r) || total > TRN_HUFF_SYMBOLS)
        return false;
    table->total = (uint32_t)total;
    const uint32_t symbolBits = 10;  // the bit length of the escape symbol 1023
    for (uint32_t i = 0; i < table->total; ++i)
        table->symbol[i] = (uint16_t)TerrainBitRead(r, symbolBits);

    // A length of zero tells the decoder that no code of 8 bits or fewer matches, so stale entries
    // must not survive.
    MemZero(table->fastLength, sizeof(table->fastLength));
    MemZero(table->fastSymbol, sizeof(table->fastSymbol));
    uint32_t code = 0, index = 0;
    for (uint32_t l = 1; l <= TRN_HUFF_MAX_LEN; ++l) {
        // Codes of this length run from `code` to code + count - 1, all
        // below 2^l in a table that is not over-subscribed.
        if ((uint64_t)code + count[l] > (1ull << l))
            return false;
        table->firstIndex[l] = index;
        table->firstCode[l] = code;
        table->lastCode[l] = count[l] ? code + count[l] - 1 : ~0u;
        for (uint32_t i = 0; i < count[l]; ++i, ++code, ++index) {
            // Longer codes get no fast entries, but the loop still advances code and index for
            // them.
            if (l > TRN_HUFF_FAST_BITS)
                continue;
            // A short code fills the entries for every possible tail: code 10 of length 2 has a
            // span of 64 and covers entries 128 to 191.
            const uint32_t span = 1u << (TRN_HUFF_FAST_BITS - l);
            for (uint32_t e = code * span; e < (code + 1) * span; ++e) {
                table->fastSymbol[e] = table->symbol[index];
                table->fastLength[e] = (uint8_t)l;
            }
        }
        // Canonical step to the next length: with one code of length 1, code becomes 1 and doubles
        // to 2, so the codes of length 2 start at binary 10.
        code *= 2;
    }
    return true;
}

uint32_t TerrainHuffmanDecode(const TerrainHuffmanTable* table, TerrainBitReader* r) {
    uint32_t v = TerrainBitPeek(r) >> (32 - TRN_HUFF_FAST_BITS);
    if (const uint32_t l = table->fastLength[v]) {
        r->pos += l;
        return table->fastSymbol[v];
    }
    // The slow path keeps the 8 bits already in v and appends one bit at a time until v falls in
    // the code range of its length. If none matches by 18 bits, the result is symbol 0.
    r->pos += TRN_HUFF_FAST_BITS;
    for (uint32_t l = TRN_HUFF_FAST_BITS + 1; l <= TRN_HUFF_MAX_LEN; ++l) {
        v = v * 2 + (TerrainBitPeek(r) >> 31);
        r->pos += 1;
        if (table->lastCode[l] != ~0u && v <= table->lastCode[l] && v >= table->firstCode[l]) {
            const uint32_t at = table->firstIndex[l] + v - table->firstCode[l];
            return at < table->total ? table->symbol[at] : 0;
        }
    }
    return 0;
}

// ---- Heights ----
void TerrainHeightInverse(const int32_t c[16], int32_t out[16]) {
    int32_t t[16];
    // Columns first, then rows. In each group of four, b separates the two halves while cc and d
    // separate the pairs: 100, 10, 2, 3 become 88, 92, 107, 113. A block with just c[0] set comes
    // out flat.
    for (uint32_t j = 0; j < 4; ++j) {
        const int32_t a = c[j], b = c[4 + j], cc = c[8 + j], d = c[12 + j];
        t[j] = a - b - cc;
        t[4 + j] = a - b + cc;
        t[8 + j] = a + b - d;
        t[12 + j] = a + b + d;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t a = t[4 * i], b = t[4 * i + 1], cc = t[4 * i + 2], d = t[4 * i + 3];
        out[4 * i] = a - b - cc;
        out[4 * i + 1] = a - b + cc;
        out[4 * i + 2] = a + b - d;
        out[4 * i + 3] = a + b + d;
    }
}

static int32_t SignExtend16(uint32_t v) { return (int32_t)(int16_t)(uint16_t)v; }

bool TerrainHeightDecodeChunk(TerrainBitReader* r, TerrainHuffmanTable* table, float out[TRN_CHUNK_SAMPLES]) {
    // The bases are signed and the widths are stored less one, giving 1 to 16 bits. These fields
    // take 40 bits, so the alignment below moves nothing when the record starts on a byte.
    const int32_t dcBase = SignExtend16(TerrainBitRead(r, 16));
    const uint32_t dcWidth = TerrainBitRead(r, 4) + 1;
    const int32_t escBase = SignExtend16(TerrainBitRead(r, 16));
    const uint32_t escWidth = TerrainBitRead(r, 4) + 1;
    TerrainBitAlign(r);
    if (!TerrainHuffmanRead(table, r))
        return false;
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx) {
            int32_t c[16], s[16];
            if (!TerrainBitHasReal(r))
                return false;
            c[0] = dcBase + (int32_t)TerrainBitRead(r, dcWidth);
            for (uint32_t k = 1; k < 16; ++k) {
                if (!TerrainBitHasReal(r))
                    return false;
                const uint32_t sym = TerrainHuffmanDecode(table, r);
                // Plain symbols are centred on 512, so 500 means -12. The escape symbol is
                // followed by an offset from escBase, for values outside that range.
                c[k] = sym == TRN_HUFF_ESCAPE ? escBase + (int32_t)TerrainBitRead(r, escWidth) : (int32_t)sym - 512;
            }
            TerrainHeightInverse(c, s);
            for (uint32_t row = 0; row < 4; ++row)
                for (uint32_t col = 0; col < 4; ++col)
                    out[(4 * by + row) * 32 + 4 * bx + col] = (float)s[4 * row + col];
        }
    }
    TerrainBitAlign(r);
    return true;
}

// ---- Shadow run-length code ----
uint32_t TerrainShadowEncodeRow(const uint8_t row[TRN_SHADOW_ROW_BYTES], uint8_t* out, uint32_t room) {
    uint32_t used = 0;
    bool ok = true;
    auto put = [&](uint8_t b) {
        if (used < room)
            out[used++] = b;
        else
            ok = false;
    };
    uint32_t value = 0, bit = 0;
    while (bit < TRN_SHADOW_ROW_BITS) {
        uint32_t run = 0;
        while (bit + run < TRN_SHADOW_ROW_BITS &&
               ((row[(bit + run) / 8] >> (7 - (bit + run) % 8)) & 1) == value)
            ++run;
        bit += run;
        // 255 stands for 254 bits without a change of value, so a row of 272 clear bits is coded
        // as 255, 18.
        while (run > 254) {
            put(255);
            run -= 254;
        }
        // A zero-length run (a row that starts with a set bit) flips at once.
        put((uint8_t)run);
        value ^= 1;
    }
    return ok ? used : 0;
}

bool TerrainShadowDecode(const uint8_t* data, uint32_t bytes, uint8_t out[TRN_SHADOW_BYTES]) {
    // Cleared up front, because the loop below writes set runs and merely skips clear ones.
    MemZero(out, TRN_SHADOW_BYTES);
    if (!data && bytes)
        return false;
    uint32_t at = 0;
    for (uint32_t rowIndex = 0; rowIndex < TRN_SHADOW_ROWS; ++rowIndex) {
        uint8_t* row = out + rowIndex * TRN_SHADOW_ROW_BYTES;
        uint32_t sum = 0, value = 0;
        while (sum < TRN_SHADOW_ROW_BITS && at < bytes) {
            const uint8_t b = data[at++];
            const uint32_t run = b == 255 ? 254 : b;
            if (sum + run > TRN_SHADOW_ROW_BITS)
                return false;  // a run past the row
            if (value)
                for (uint32_t i = sum; i < sum + run; ++i)
                    row[i / 8] |= (uint8_t)(0x80 >> (i % 8));
            sum += run;
            if (b != 255)
                value ^= 1;
        }
        // Reached with a short sum when the data ends inside a row; null data with zero bytes
        // fails here on the first row.
        if (sum != TRN_SHADOW_ROW_BITS)
            return false;
    }
    return true;
}

// ---- Light blocks ----
void TerrainLightBlockEncode(const uint8_t* source, uint32_t stride, uint32_t colorWord, uint8_t block[16],
                             uint8_t* half) {
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            const uint8_t* p = source + 2 * y * stride + 2 * x;
            half[y * stride + x] = (uint8_t)((p[0] + p[1] + p[stride] + p[stride + 1]) >> 2);
        }
    uint32_t lo = 255, hi = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            lo = std::min<uint32_t>(lo, source[y * stride + x]);
            hi = std::max<uint32_t>(hi, source[y * stride + x]);
        }
    const uint32_t v = TrnTablesGet().recip[hi - lo];
    // The product may wrap, but the wrap cancels when v * p is added, leaving v * (p - lo) plus a
    // rounding half. A flat block therefore gets level 0 throughout.
    const uint32_t w = 0x8000 - lo * v;
    // DXT5 gives codes 0 and 1 to the two end alphas and 2 to 7 to the steps between, so level 7
    // maps to 1 and the middle levels move up by one.
    static const uint8_t remap[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    uint64_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t p = source[(k / 4) * stride + k % 4];
        const uint32_t level = ((v * p + w) >> 16) & 7;
        indices |= (uint64_t)remap[level] << (3 * k);
    }
    block[0] = (uint8_t)(255 - lo);
    block[1] = (uint8_t)(255 - hi);
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = (uint8_t)(indices >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i)
        block[8 + i] = (uint8_t)(colorWord >> (8 * i));
    // Zero colour indices select the first colour, the low 16 bits of colorWord, for the whole
    // block.
    block[12] = block[13] = block[14] = block[15] = 0;
}
