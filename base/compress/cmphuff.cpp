/*
 * Turns symbol frequencies into length-limited canonical Huffman codes for the writer, and
 * transmitted code lengths into look-up tables for the reader. Both sides derive their codes from
 * the lengths alone through CanonicalLayout, so a change there alters encoder and decoder
 * together. The encoder builds a tree, caps its depths, writes the lengths and then assigns codes;
 * the decoder reads the lengths back and fills the table that CmpHuffDecode indexes. The lengths
 * travel in a fixed pair code, built on first use. An alphabet with one used symbol gets a code of
 * length 0, which costs no bits and needs special handling on both sides.
 */
#include "base/compress/cmphuff.h"
#include "base/rtl/mem.h"

#include <algorithm>
#include <string.h>

// Code lengths of the fixed pair code; row = transmitted length, column = run - 1.
static const uint8_t s_pairLengths[32][8] = {
    {4, 6, 6, 9, 10, 9, 10, 5},            // 0
    {10, 16, 16, 16, 16, 16, 16, 16},      // 1
    {10, 13, 16, 16, 16, 16, 16, 16},      // 2
    {7, 9, 10, 9, 12, 16, 16, 16},         // 3
    {6, 8, 10, 11, 11, 11, 13, 13},        // 4
    {6, 7, 10, 10, 11, 11, 16, 11},        // 5
    {5, 7, 9, 10, 12, 12, 14, 13},         // 6
    {4, 7, 8, 9, 10, 12, 12, 12},          // 7
    {3, 6, 7, 9, 9, 10, 11, 9},            // 8
    {3, 5, 7, 8, 9, 10, 10, 10},           // 9
    {3, 5, 6, 8, 10, 11, 12, 15},          // 10
    {4, 6, 8, 11, 11, 15, 16, 16},         // 11
    {4, 6, 8, 11, 13, 15, 15, 14},         // 12
    {7, 10, 11, 14, 15, 16, 16, 16},       // 13
    {11, 13, 14, 16, 16, 16, 16, 16},      // 14
    {15, 16, 16, 16, 16, 16, 16, 16},      // 15
    {15, 16, 16, 16, 16, 16, 16, 16},      // 16
    {15, 16, 16, 16, 16, 16, 16, 16},      // 17
    {16, 16, 16, 16, 16, 16, 16, 16},      // 18 to 31
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {16, 16, 16, 16, 16, 16, 16, 16},
};

// Canonical count-down codes from lengths.  `order` receives the symbols in
// code order (by length, then symbol); `start[L]` the first (largest) code of
// length L and `count[L]` how many there are.  A length of 0xFF is unused.
// Returns false when the lengths are over-subscribed.
static bool CanonicalLayout(unsigned symbolCount, const uint8_t* lengths, uint16_t* order,
                            int64_t start[CMP_HUFF_MAX_BITS + 1], unsigned count[CMP_HUFF_MAX_BITS + 1],
                            unsigned pos[CMP_HUFF_MAX_BITS + 1]) {
    memset(count, 0, sizeof(unsigned) * (CMP_HUFF_MAX_BITS + 1));
    for (unsigned s = 0; s < symbolCount; ++s)
        if (lengths[s] <= CMP_HUFF_MAX_BITS)
            ++count[lengths[s]];
    // c is the largest code still free at the current length. Lengths {1, 2, 2} give the codes 1,
    // 01 and 00, after which c is -1: the code space is used up. It then stays there, as 2 * -1 +
    // 1 = -1, which is why c must be signed.
    int64_t c = 0;
    unsigned p = 0;
    for (unsigned bits = 0; bits <= CMP_HUFF_MAX_BITS; ++bits) {
        start[bits] = c;
        pos[bits] = p;
        p += count[bits];
        // The smallest code of this length is c - count + 1 and must not be negative. On failure
        // the later lengths and `order` are left unfilled, so callers must not use them.
        if (count[bits] && c - (int64_t)count[bits] + 1 < 0)
            return false;
        c -= count[bits];
        c = 2 * c + 1;
    }
    unsigned next[CMP_HUFF_MAX_BITS + 1];
    // Advance a copy: callers still need `pos` to point at the first symbol of each length.
    memcpy(next, pos, sizeof(next));
    for (unsigned s = 0; s < symbolCount; ++s)
        if (lengths[s] <= CMP_HUFF_MAX_BITS)
            order[next[lengths[s]]++] = (uint16_t)s;
    return true;
}

// Within a length, codes fall from start[L] while positions rise from pos[L]. Symbols marked 0xFF
// are not in the order, so their entries in `codes` keep whatever the caller put there.
static void AssignCodes(unsigned symbolCount, const uint8_t* lengths, CmpHuffCode* codes, uint16_t* orderScratch) {
    int64_t start[CMP_HUFF_MAX_BITS + 1];
    unsigned count[CMP_HUFF_MAX_BITS + 1], pos[CMP_HUFF_MAX_BITS + 1];
    bool complete = CanonicalLayout(symbolCount, lengths, orderScratch, start, count, pos);
    ASSERT(complete);
    for (unsigned bits = 0; bits <= CMP_HUFF_MAX_BITS; ++bits)
        for (unsigned i = 0; i < count[bits]; ++i)
            codes[orderScratch[pos[bits] + i]] = {(uint32_t)(start[bits] - i), bits};
}

namespace {
struct PairCodes {
    CmpHuffCode codes[CMP_HUFF_PAIR_SYMBOLS];
    PairCodes() {
        uint8_t lengths[CMP_HUFF_PAIR_SYMBOLS];
        uint16_t order[CMP_HUFF_PAIR_SYMBOLS];
        // The low five bits of i are the transmitted length, the upper three run - 1. So i = 72 is
        // length 8 with run 3, coded in s_pairLengths[8][2] = 7 bits.
        for (unsigned i = 0; i < CMP_HUFF_PAIR_SYMBOLS; ++i)
            lengths[i] = s_pairLengths[i & 31][i >> 5];
        AssignCodes(CMP_HUFF_PAIR_SYMBOLS, lengths, codes, order);
    }
};

// The table points into this object's own arrays, so a copy of the object would still refer to the
// original's storage.
struct PairDecoder {
    CmpHuffDecodeTable table;
    uint16_t symbols[CMP_HUFF_PAIR_SYMBOLS];
    uint8_t lengths[CMP_HUFF_PAIR_SYMBOLS];
    PairDecoder() {
        table.capacity = CMP_HUFF_PAIR_SYMBOLS;
        table.symbols = symbols;
        table.lengths = lengths;
        for (unsigned i = 0; i < CMP_HUFF_PAIR_SYMBOLS; ++i)
            lengths[i] = s_pairLengths[i & 31][i >> 5];
        bool complete = CmpHuffTableBuild(&table, CMP_HUFF_PAIR_SYMBOLS);
        ASSERT(complete);
    }
};
}  // namespace

const CmpHuffCode* CmpHuffPairCodes() {
    static const PairCodes s_codes;
    return s_codes.codes;
}

static const CmpHuffDecodeTable* PairDecodeTable() {
    static const PairDecoder s_decoder;
    return &s_decoder.table;
}

// `count` is the run less one, so that runs of 1 to 8 fit in three bits.
static void WritePair(CmpBitWriter* writer, unsigned bitCount, unsigned count) {
    ASSERT(count <= 7);
    ASSERT(bitCount <= 0x1f);
    CmpHuffWriteSymbol(writer, CmpHuffPairCodes(), bitCount + 32 * count);
}

void CmpHuffTableWrite(CmpBitWriter* writer, unsigned symbolCount, const uint8_t* lengths) {
    ASSERT(symbolCount <= CMP_HUFF_MAX_SYMBOLS);
    writer->Write(16, symbolCount);
    int s = (int)symbolCount - 1;
    while (s >= 0) {
        unsigned run = 1;
        // Ten symbols of length 8 go out as a run of 8 and a run of 2, symbols 232 and 40 of the
        // pair code, in 9 + 6 bits. The index test comes before the read of lengths[s - run].
        while (run < 8 && s - (int)run >= 0 && lengths[s - run] == lengths[s])
            ++run;
        WritePair(writer, lengths[s], run - 1);
        s -= (int)run;
    }
}

void CmpHuffBuild(unsigned symbolCount, const uint32_t* frequencies, CmpHuffCode* codes, CmpBitWriter* writer) {
    ASSERT(symbolCount <= CMP_HUFF_MAX_SYMBOLS);
    // AssignCodes fills in used symbols only; the others keep this empty code.
    for (unsigned s = 0; s < symbolCount; ++s)
        codes[s] = {0, 0};
    unsigned n = symbolCount;
    // Drop unused symbols at the top. This shortens the table, and also makes n - 1 a used symbol,
    // which the reader relies on when only one symbol is in use.
    while (n && !frequencies[n - 1])
        --n;

    // Scratch: sorted symbols, lengths, and the tree (2k - 1 entries).
    unsigned used = 0;
    for (unsigned s = 0; s < n; ++s)
        used += frequencies[s] != 0;
    // A tree with `used` leaves has used - 1 joins, hence 2 * used - 1 entries in all.
    unsigned entries = used ? 2 * used - 1 : 0;
    size_t bytes = entries * (sizeof(uint64_t) + 2 * sizeof(uint32_t) + 1) + n * (2 * sizeof(uint16_t) + 1);
    uint8_t* scratch = (uint8_t*)MEM_ALLOC(bytes ? bytes : 1, 0);
    // The arrays share one block in order of falling element size, which keeps each of them
    // aligned without padding.
    uint64_t* weight = (uint64_t*)scratch;
    uint32_t* parent = (uint32_t*)(weight + entries);
    uint32_t* depth = parent + entries;
    uint16_t* sorted = (uint16_t*)(depth + entries);
    uint16_t* order = sorted + n;
    uint8_t* lengths = (uint8_t*)(order + n);
    uint8_t* isLeaf = lengths + n;

    unsigned k = 0;
    for (unsigned s = 0; s < n; ++s)
        if (frequencies[s])
            sorted[k++] = (uint16_t)s;
    // Ties go to the lower symbol, so the order, and with it the output, does not depend on how
    // std::sort treats equal elements.
    std::sort(sorted, sorted + k, [frequencies](uint16_t a, uint16_t b) {
        return frequencies[a] != frequencies[b] ? frequencies[a] > frequencies[b] : a < b;
    });
    memset(lengths, 0, n);

    if (k >= 2) {
        // Two queues: the leaves by ascending weight (the sorted list read
        // backwards) and the entries created so far, in creation order, which
        // is ascending weight; the next two unpaired entries form a pair.
        unsigned leaf = 0, created = 0, unpaired = 0;
        auto leafWeight = [&] { return (uint64_t)frequencies[sorted[k - 1 - leaf]]; };
        while (created < entries) {
            // A leaf goes first when it weighs no more than the next pair. Frequencies 5, 2, 1, 1
            // create the weights 1, 1, 2, 2 (1 + 1), 4 (2 + 2), 5, 9 and end with the lengths 1,
            // 2, 3, 3.
            bool takeLeaf = created < 2 ||
                (leaf < k && (created - unpaired < 2 || weight[unpaired] + weight[unpaired + 1] >= leafWeight()));
            if (takeLeaf) {
                weight[created] = leafWeight();
                ++leaf;
            } else {
                weight[created] = weight[unpaired] + weight[unpaired + 1];
                parent[unpaired] = parent[unpaired + 1] = created;
                unpaired += 2;
            }
            isLeaf[created] = takeLeaf;
            ++created;
        }

        int groupCount[MAX_POSSIBLE_BITS + 1] = {};
        // Depths from the root down; parents are always created after their children.
        depth[entries - 1] = 0;
        for (int e = (int)entries - 2; e >= 0; --e) {
            uint32_t d = depth[parent[e]] + 1;
            if (isLeaf[e]) {
                unsigned bitCount = d;
                ASSERT(bitCount < MAX_POSSIBLE_BITS);
                ++groupCount[bitCount];
            }
            depth[e] = d;
        }

        // Limit to 31 bits (the JPEG adjustment, Annex K.3).
        for (int g = MAX_POSSIBLE_BITS; g > (int)CMP_HUFF_MAX_BITS; --g) {
            // Two codes of length g go: one becomes a code of length g - 1, the other joins a code
            // of length j, and both get length j + 1. The number of codes and the code space they
            // fill stay the same. With g = 32 and j = 30, length 32 loses two, 31 gains three and
            // 30 loses one.
            while (groupCount[g] > 0) {
                int j = g - 2;
                while (j > 0 && !groupCount[j])
                    --j;
                ASSERT(j > 0);
                groupCount[g] -= 2;
                groupCount[g - 1] += 1;
                groupCount[j + 1] += 2;
                groupCount[j] -= 1;
            }
        }
        ASSERT(!groupCount[0]);

        // Limiting changed only the counts per length, so lengths are dealt out afresh, the
        // shortest to the most frequent symbols.
        unsigned next = 0;
        for (unsigned bits = 1; bits <= CMP_HUFF_MAX_BITS; ++bits)
            for (int i = 0; i < groupCount[bits]; ++i)
                lengths[sorted[next++]] = (uint8_t)bits;
        ASSERT(next == k);
    }

    // Must come before unused symbols are marked 0xFF: the stream writes them as 0, and a pair has
    // only five bits for the length.
    if (writer)
        CmpHuffTableWrite(writer, n, lengths);

    // With one used symbol its length is still 0 and it gets an empty code. The 0xFF marks keep
    // the unused symbols, also at 0 until now, from being counted as codes of that length.
    if (k) {
        // Unused symbols take no code.
        for (unsigned s = 0; s < n; ++s)
            if (!frequencies[s])
                lengths[s] = 0xFF;
        AssignCodes(n, lengths, codes, order);
    }
    MemFree(scratch);
}

CmpHuffDecodeTable* CmpHuffDecodeTableCreate(unsigned capacity) {
    ASSERT(capacity <= CMP_HUFF_MAX_SYMBOLS);
    // The struct, the symbols and the lengths share one block, so a single MemFree releases them
    // all.
    size_t bytes = sizeof(CmpHuffDecodeTable) + capacity * (sizeof(uint16_t) + 1);
    CmpHuffDecodeTable* table = (CmpHuffDecodeTable*)MEM_ALLOC(bytes, MEM_FLAG_ZERO);
    table->capacity = capacity;
    table->symbols = (uint16_t*)(table + 1);
    table->lengths = (uint8_t*)(table->symbols + capacity);
    // A zeroed look-up entry would decode as symbol 0 with no bits; building an empty table sets
    // every entry to invalid.
    CmpHuffTableBuild(table, 0);
    return table;
}

void CmpHuffDecodeTableDestroy(CmpHuffDecodeTable* table) { MemFree(table); }

static void TableClear(CmpHuffDecodeTable* table) {
    table->symbolCount = 0;
    table->longCount = 0;
    for (uint32_t& entry : table->lookup)
        entry = CMP_HUFF_ENTRY_INVALID;
}

bool CmpHuffTableBuild(CmpHuffDecodeTable* table, unsigned symbolCount) {
    ASSERT(symbolCount <= table->capacity);
    TableClear(table);
    int64_t start[CMP_HUFF_MAX_BITS + 1];
    unsigned count[CMP_HUFF_MAX_BITS + 1], pos[CMP_HUFF_MAX_BITS + 1];
    if (!CanonicalLayout(symbolCount, table->lengths, table->symbols, start, count, pos))
        return false;
    table->symbolCount = symbolCount;

    const unsigned lookupBits = CMP_HUFF_LOOKUP_BITS;
    for (unsigned bits = 0; bits <= CMP_HUFF_MAX_BITS; ++bits) {
        if (!count[bits])
            continue;
        if (bits <= lookupBits) {
            for (unsigned i = 0; i < count[bits]; ++i) {
                uint32_t code = (uint32_t)(start[bits] - i);
                // A short code owns every slot that begins with it: the 3-bit code 5 fills slots
                // 640 to 767. A code of length 0 fills all 1024, so its symbol decodes without
                // consuming bits.
                uint32_t first = code << (lookupBits - bits);
                uint32_t entry = table->symbols[pos[bits] + i] | (bits << 16);
                for (uint32_t slot = first; slot < first + (1u << (lookupBits - bits)); ++slot)
                    table->lookup[slot] = entry;
            }
        } else {
            for (unsigned i = 0; i < count[bits]; ++i) {
                uint32_t code = (uint32_t)(start[bits] - i);
                // Long codes that share their first ten bits mark the same slot; the thresholds
                // tell them apart.
                table->lookup[code >> (bits - lookupBits)] = CMP_HUFF_ENTRY_LONG;
            }
            CmpHuffLongLength& l = table->longLengths[table->longCount++];
            l.threshold = (uint32_t)(start[bits] - count[bits] + 1) << (32 - bits);
            l.first = (uint16_t)pos[bits];
            l.last = (uint16_t)(pos[bits] + count[bits] - 1);
            l.bitCount = bits;
        }
    }
    return true;
}

// Lengths are stored in ascending order and longer codes lie lower once left-justified, so the
// first threshold not above the window gives the length. A window below all of them belongs to no
// code.
uint32_t CmpHuffDecodeLong(uint32_t window, const CmpHuffDecodeTable* table, uint32_t entry) {
    if (entry != CMP_HUFF_ENTRY_LONG)
        return CMP_HUFF_ENTRY_INVALID;
    for (unsigned i = 0; i < table->longCount; ++i) {
        const CmpHuffLongLength& l = table->longLengths[i];
        if (window < l.threshold)
            continue;
        // Codes fall as positions rise, so count back from the last symbol. If length 12 holds the
        // codes 5, 4, 3 and the window starts with 4, back is 1 and the middle symbol is chosen.
        uint32_t back = (window - l.threshold) >> (32 - l.bitCount);
        if (back > (uint32_t)(l.last - l.first))
            return CMP_HUFF_ENTRY_INVALID;
        return table->symbols[l.last - back] | l.bitCount << 16;
    }
    return CMP_HUFF_ENTRY_INVALID;
}

// The loop ends even on exhausted input, as each pair covers at least one symbol. A failure leaves
// the table empty but the reader wherever it stopped, so the stream cannot be resumed from there.
ECmpHuffRead CmpHuffTableRead(CmpBitReader* reader, CmpHuffDecodeTable* table) {
    unsigned n = reader->Read(16);
    if (n > table->capacity) {
        TableClear(table);
        return CMP_HUFF_READ_TOO_MANY;
    }
    uint8_t* lengths = table->lengths;
    memset(lengths, 0xFF, n);
    const CmpHuffDecodeTable* pairs = PairDecodeTable();
    int c = (int)n - 1;
    unsigned recorded = 0;
    while (c >= 0) {
        // The pair code is complete: every window decodes.
        uint32_t pair = CmpHuffDecode(reader, pairs);
        unsigned bitCount = pair & 31, run = pair >> 5;
        // The pair covers symbols c down to c - run, which must not pass symbol 0.
        if ((int)run > c) {
            TableClear(table);
            return CMP_HUFF_READ_BAD;
        }
        // Length 0 normally means unused and leaves the 0xFF in place; in a table of one symbol it
        // is that symbol's real length.
        if (bitCount || n < 2) {
            for (unsigned i = 0; i <= run; ++i)
                lengths[c - i] = (uint8_t)bitCount;
            recorded += run + 1;
        }
        c -= (int)run + 1;
    }
    // All lengths were 0, so only the top symbol is in use. If symbol 65 alone occurs, the writer
    // sends a count of 66 and 66 zero lengths, and this restores length 0 for symbol 65.
    if (n && !recorded)
        lengths[n - 1] = 0;
    return CmpHuffTableBuild(table, n) ? CMP_HUFF_READ_OK : CMP_HUFF_READ_BAD;
}
