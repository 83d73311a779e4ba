#include "base/compress/cmpdict.h"
#include "base/rtl/array.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/mem.h"
#include "base/rtl/math.h"

#include <atomic>
#include <string.h>

// ---------------------------------------------------------------------------
// Code tables

static const uint8_t s_lengthBase[29] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   10,  12,  14,  16,  20, 24,
                                         28, 32, 40, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224, 255};
static const uint8_t s_lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

CmpLengthCode CmpLengthCodeOf(unsigned excess) {
    ASSERT(excess <= 255);
    unsigned code = 28;
    if (excess < 255)
        while (s_lengthBase[code] > excess)
            --code;
    return {(uint8_t)code, s_lengthExtra[code], (uint8_t)(excess - s_lengthBase[code])};
}

unsigned CmpDistanceCodeOf(uint32_t value) {
    if (value < 4)
        return value;
    unsigned top = MathHighBitPos(value);
    return 2 * top + ((value >> (top - 1)) & 1);
}

uint32_t CmpDistanceBase(unsigned code) {
    if (code < 4)
        return code;
    return (2u + (code & 1)) << ((code >> 1) - 1);
}

unsigned CmpDistanceExtraBits(unsigned code) { return code < 4 ? 0 : (code >> 1) - 1; }

// Fixed pseudo-random words for the match hashes.
namespace {
struct HashWords {
    uint32_t t[256];
    constexpr HashWords() : t() {
        uint32_t x = 0x6A09E667;
        for (uint32_t& w : t) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x * 0x9E3779B1u;
        }
    }
};
}  // namespace
static constexpr HashWords s_hash;

// ---------------------------------------------------------------------------
// Writer

namespace {

constexpr unsigned WINDOW_SIZE = 32768;
constexpr unsigned WINDOW_MASK = WINDOW_SIZE - 1;
constexpr unsigned MAX_MATCH = 258;
constexpr unsigned MAX_DELTA_MATCH = 261;
constexpr unsigned OLD_HASH_BITS = 18;
constexpr unsigned MAX_CANDIDATES = 255;
constexpr unsigned CODE_BLOCK_STEP = 4096;
constexpr unsigned MAX_CODE_BLOCK = 65536;

// The shared stop rule of the match searches: the match reaches the end,
// or enough candidates were tried (fewer once the match is already long).
inline bool SearchDone(unsigned candidates, uint32_t best, uint32_t left, uint32_t goodLength) {
    if (best == left || candidates == MAX_CANDIDATES)
        return true;
    return (candidates == 63 || candidates == 127 || candidates == 191) && best > goodLength;
}

// Length of the common prefix of a and b, known to be at least `from`, up to `limit`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
    uint32_t len = from;
    while (len + 4 <= limit) {
        uint32_t x, y;
        memcpy(&x, a + len, 4);
        memcpy(&y, b + len, 4);
        if (x != y)
            return len + (__builtin_ctz(x ^ y) >> 3);  // little-endian: the first byte is the lowest
        len += 4;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

struct Symbol {
    uint16_t code;       // literal/length symbol
    uint8_t lengthExtra;
    uint8_t distanceCode;
    uint32_t distanceExtra;
};

struct Match {
    uint32_t length;  // 0: none
    uint32_t source;  // window: source position; delta: old position
    bool delta;
};

// The match finder's tables, kept from one call to the next: a small buffer
// costs far less to compress than fresh tables cost to allocate and clear.
// Entries hold positions plus the call's base, which rises past every entry
// of earlier calls, so those read as empty without a clear.
struct Tables {
    uint32_t* head;      // WINDOW_SIZE heads, then WINDOW_SIZE 16-bit chain links
    uint64_t nextBase;   // above every entry of the window tables
    uint32_t* oldHead;   // 1 << OLD_HASH_BITS heads, made by the first delta call
    uint64_t nextOldBase;
    uint32_t* oldChain;  // one link per old byte
    uint32_t oldChainCapacity;
    Symbol* symbols;
    uint32_t symbolCapacity;
};

// An old chain larger than this goes back to the heap after its call.
constexpr uint32_t KEPT_OLD_CHAIN = 1u << OLD_HASH_BITS;

// One set waits for the next call; a call that finds none (another thread
// holds it) makes its own.
std::atomic<Tables*> s_spareTables;

Tables* TablesTake() {
    if (Tables* t = s_spareTables.exchange(nullptr, std::memory_order_acquire))
        return t;
    Tables* t = (Tables*)MEM_ALLOC(sizeof(Tables), MEM_FLAG_ZERO);
    t->head = (uint32_t*)MEM_ALLOC(WINDOW_SIZE * (sizeof(uint32_t) + sizeof(uint16_t)), MEM_FLAG_ZERO);
    t->nextBase = t->nextOldBase = 1;  // 0: empty
    return t;
}

void TablesFree(Tables* t) {
    MemFree(t->head);
    MemFree(t->oldHead);
    MemFree(t->oldChain);
    MemFree(t->symbols);
    MemFree(t);
}

void TablesGive(Tables* t) {
    if (t->oldChainCapacity > KEPT_OLD_CHAIN) {
        MemFree(t->oldChain);
        t->oldChain = nullptr;
        t->oldChainCapacity = 0;
    }
    Tables* none = nullptr;
    if (!s_spareTables.compare_exchange_strong(none, t, std::memory_order_release))
        TablesFree(t);
}

// The base of a call over `count` positions: above the earlier entries, or
// 1 over cleared heads when the positions would pass the top of 32 bits.
uint32_t TablesBase(uint64_t* next, uint32_t* heads, size_t headCount, uint32_t count) {
    if (*next + count > UINT32_MAX) {
        memset(heads, 0, headCount * sizeof(uint32_t));
        *next = 1;
    }
    uint32_t base = (uint32_t)*next;
    *next += count;
    return base;
}

class Encoder {
public:
    Encoder(CmpBitWriter* writer, const uint8_t* data, uint32_t size, const uint8_t* old, uint32_t oldSize)
        : m_writer(writer), m_data(data), m_size(size), m_old(old), m_oldSize(oldSize), m_deltaMode(old != nullptr) {
        m_tables = TablesTake();
        m_head = m_tables->head;
        m_chain = (uint16_t*)(m_head + WINDOW_SIZE);
        m_base = TablesBase(&m_tables->nextBase, m_head, WINDOW_SIZE, size);
        m_symbolCapacity = size < MAX_CODE_BLOCK ? size : MAX_CODE_BLOCK;
        if (m_tables->symbolCapacity < (m_symbolCapacity ? m_symbolCapacity : 1)) {
            MemFree(m_tables->symbols);
            m_tables->symbolCapacity = m_symbolCapacity ? m_symbolCapacity : 1;
            m_tables->symbols = (Symbol*)MEM_ALLOC(m_tables->symbolCapacity * sizeof(Symbol), 0);
        }
        m_symbols = m_tables->symbols;
        if (m_deltaMode)
            IndexOld();
        ResetCodeBlock();
    }

    ~Encoder() { TablesGive(m_tables); }

    void Run();

private:
    void IndexOld();
    uint32_t Hash3(uint32_t p) const {
        const uint8_t* d = m_data + p;
        return (s_hash.t[d[0]] + s_hash.t[d[1]] + s_hash.t[d[2]]) & WINDOW_MASK;
    }
    void Insert(uint32_t p) {
        if (p + 3 >= m_size)
            return;
        uint32_t h = Hash3(p);
        // The link is the distance back to the bucket's previous position,
        // 0 when there is none in this call's window: half the memory of a
        // position, and the walk is bound by how fast its links load.
        uint32_t previous = m_head[h], distance = m_base + p - previous;
        m_chain[p & WINDOW_MASK] = (uint16_t)(previous >= m_base && distance <= WINDOW_SIZE ? distance : 0);
        m_head[h] = m_base + p;
    }
    Match FindWindow(uint32_t p) const;
    Match FindOld(uint32_t t) const;
    Match Find(uint32_t p) const;

    void EmitLiteral(uint8_t b);
    void EmitMatch(uint32_t position, const Match& m);
    void AfterSymbol();
    void WriteCodeBlock();
    void ResetCodeBlock();

    CmpBitWriter* m_writer;
    const uint8_t* m_data;
    uint32_t m_size;
    const uint8_t* m_old;
    uint32_t m_oldSize;
    bool m_deltaMode;

    Tables* m_tables;
    uint32_t* m_head;
    uint16_t* m_chain;
    uint32_t m_base;  // entries below it belong to earlier calls
    uint32_t* m_oldHead = nullptr;
    uint32_t* m_oldChain = nullptr;
    uint32_t m_oldBase = 0;

    Symbol* m_symbols;
    uint32_t m_symbolCapacity;
    uint32_t m_symbolCount;
    uint32_t m_copies;
    uint32_t m_copiesMark;
    uint32_t m_literalFreq[CMP_DELTA_SYMBOLS];
    uint32_t m_distanceFreq[CMP_DISTANCE_CODES];
    uint32_t m_offsetFreq[CMP_OFFSET_CODES];

    int64_t m_predicted = 0;  // P: where the old data is expected to continue
    int64_t m_lastDelta = 0;  // H: source of the last delta copy
};

void Encoder::IndexOld() {
    // One chain entry per old byte: counted so that a large old version is
    // refused by the size check, never wrapped into a short block.
    size_t chainBytes = ArrayBytes(m_oldSize, sizeof(uint32_t));
    Tables* t = m_tables;
    if (!t->oldHead)
        t->oldHead = (uint32_t*)MEM_ALLOC(((size_t)1 << OLD_HASH_BITS) * sizeof(uint32_t), MEM_FLAG_ZERO);
    if (t->oldChainCapacity < m_oldSize) {
        MemFree(t->oldChain);
        t->oldChain = (uint32_t*)MEM_ALLOC(chainBytes, 0);
        t->oldChainCapacity = m_oldSize;
    }
    m_oldHead = t->oldHead;
    m_oldChain = t->oldChain;
    m_oldBase = TablesBase(&t->nextOldBase, m_oldHead, (size_t)1 << OLD_HASH_BITS, m_oldSize);
    if (m_oldSize < 7)
        return;
    const uint32_t mask = (1u << OLD_HASH_BITS) - 1;
    uint32_t sum = 0;
    for (unsigned i = 0; i < 6; ++i)
        sum += s_hash.t[m_old[i]];
    for (uint32_t i = 0;; ++i) {
        uint32_t h = sum & mask;
        m_oldChain[i] = m_oldHead[h];
        m_oldHead[h] = m_oldBase + i;
        if (i == m_oldSize - 7)
            break;
        sum += s_hash.t[m_old[i + 6]] - s_hash.t[m_old[i]];
    }
}

Match Encoder::FindWindow(uint32_t p) const {
    Match best = {0, 0, false};
    if (p + 3 > m_size)
        return best;
    const uint8_t* d = m_data;
    uint32_t left = m_size - p;
    uint32_t limit = left < MAX_MATCH ? left : MAX_MATCH;
    unsigned candidates = 0;
    uint32_t entry = m_head[Hash3(p)];
    if (entry < m_base || p + m_base - entry > WINDOW_SIZE)
        return best;
    const uint32_t head = d[p] | d[p + 1] << 8 | d[p + 2] << 16;
    for (uint32_t cand = entry - m_base, distance;; cand -= distance) {
        ++candidates;
        // One rarely taken branch: the first three bytes and the four that
        // end at the best length so far must agree for a longer match.
        // (The word at cand ends within the data: cand < p and p + 3 <= size.)
        uint32_t len = best.length;
        uint32_t differ = (CmpLoadWord(d + cand) ^ head) & 0xFFFFFF;
        if (len)
            differ |= CmpLoadWord(d + cand + len - 3) ^ CmpLoadWord(d + p + len - 3);
        if (!differ) {
            len = MatchLength(d + cand, d + p, 3, limit);
            if (len > best.length) {
                best.length = len;
                best.source = cand;
                if (len == MAX_MATCH)
                    break;
            }
        }
        if (SearchDone(candidates, best.length, left, 9))
            break;
        distance = m_chain[cand & WINDOW_MASK];
        if (!distance || p - cand + distance > WINDOW_SIZE)
            break;
    }
    return best;
}

Match Encoder::FindOld(uint32_t t) const {
    Match best = {0, 0, true};
    if (t + 6 > m_size || m_oldSize < 7)
        return best;
    const uint8_t* d = m_data + t;
    uint32_t sum = 0;
    for (unsigned i = 0; i < 6; ++i)
        sum += s_hash.t[d[i]];
    uint32_t left = m_size - t;
    uint32_t shorter = m_oldSize < m_size ? m_oldSize : m_size;
    unsigned candidates = 0;
    for (uint32_t entry = m_oldHead[sum & ((1u << OLD_HASH_BITS) - 1)]; entry >= m_oldBase;
         entry = m_oldChain[entry - m_oldBase]) {
        uint32_t cand = entry - m_oldBase;
        ++candidates;
        uint32_t len = best.length;
        const uint8_t* o = m_old + cand;
        if (cand + len < shorter && o[len] == d[len] && !memcmp(o, d, 6)) {
            uint32_t limit = MAX_DELTA_MATCH;
            if (m_oldSize - cand < limit)
                limit = m_oldSize - cand;
            if (left < limit)
                limit = left;
            len = MatchLength(o, d, 6, limit);
            if (len > best.length) {
                best.length = len;
                best.source = cand;
                if (len == MAX_DELTA_MATCH)
                    break;
            }
        }
        if (SearchDone(candidates, best.length, left, 12))
            break;
    }
    return best;
}

Match Encoder::Find(uint32_t p) const {
    Match window = FindWindow(p);
    if (!m_deltaMode)
        return window;
    Match old = FindOld(p);
    return old.length > window.length ? old : window;
}

void Encoder::ResetCodeBlock() {
    m_symbolCount = 0;
    m_copies = 0;
    m_copiesMark = 0;
    memset(m_literalFreq, 0, sizeof(m_literalFreq));
    memset(m_distanceFreq, 0, sizeof(m_distanceFreq));
    memset(m_offsetFreq, 0, sizeof(m_offsetFreq));
}

void Encoder::EmitLiteral(uint8_t b) {
    m_symbols[m_symbolCount++] = {b, 0, 0, 0};
    ++m_literalFreq[b];
    ++m_predicted;
    AfterSymbol();
}

void Encoder::EmitMatch(uint32_t position, const Match& m) {
    Symbol& s = m_symbols[m_symbolCount++];
    if (!m.delta) {
        CmpLengthCode lc = CmpLengthCodeOf(m.length - MIN_LENGTH);
        uint32_t v = position - m.source - 1;
        unsigned dc = CmpDistanceCodeOf(v);
        s = {(uint16_t)(256 + lc.code), lc.extra, (uint8_t)dc, v - CmpDistanceBase(dc)};
        ++m_distanceFreq[dc];
        m_predicted += m.length;
    } else {
        CmpLengthCode lc = CmpLengthCodeOf(m.length - MIN_DELTA_LENGTH);
        int64_t g = m.source;
        int64_t offset = g - m_predicted;
        uint64_t magnitude = offset < 0 ? (uint64_t)-offset : (uint64_t)offset;
        ASSERT(magnitude < 0x80000000u);
        unsigned dc = CmpDistanceCodeOf((uint32_t)magnitude);
        unsigned q = 2 * dc + (offset <= 0);
        s = {(uint16_t)(256 + 29 + lc.code), lc.extra, (uint8_t)q, (uint32_t)magnitude - CmpDistanceBase(dc)};
        ++m_offsetFreq[q];
        int64_t gap = g - m_lastDelta;
        if (gap < 0)
            gap = -gap;
        m_predicted = gap <= MIN_DELTA_LENGTH + 255 ? g + m.length : m_predicted + m.length;
        m_lastDelta = g;
    }
    ++m_literalFreq[s.code];
    ++m_copies;
    AfterSymbol();
}

void Encoder::AfterSymbol() {
    if (m_symbolCount % CODE_BLOCK_STEP)
        return;
    if (m_symbolCount == MAX_CODE_BLOCK || 2 * m_copies - m_copiesMark >= 5120)
        WriteCodeBlock();
    else
        m_copiesMark = m_copies;
}

void Encoder::WriteCodeBlock() {
    CmpHuffCode literalCodes[CMP_DELTA_SYMBOLS];
    CmpHuffCode distanceCodes[CMP_DISTANCE_CODES];
    CmpHuffCode offsetCodes[CMP_OFFSET_CODES];
    CmpBitWriter* w = m_writer;
    CmpHuffBuild(m_deltaMode ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS, m_literalFreq, literalCodes, w);
    CmpHuffBuild(CMP_DISTANCE_CODES, m_distanceFreq, distanceCodes, w);
    if (m_deltaMode)
        CmpHuffBuild(CMP_OFFSET_CODES, m_offsetFreq, offsetCodes, w);
    unsigned totalCode = ((m_symbolCount + CODE_BLOCK_STEP - 1) >> 12) - 1;
    ASSERT(totalCode < 0x10);
    w->Write(4, totalCode);
    for (uint32_t i = 0; i < m_symbolCount; ++i) {
        const Symbol& s = m_symbols[i];
        CmpHuffWriteSymbol(w, literalCodes, s.code);
        if (s.code < 256)
            continue;
        unsigned k = s.code - 256;
        if (k < 29) {
            w->Write(s_lengthExtra[k], s.lengthExtra);
            CmpHuffWriteSymbol(w, distanceCodes, s.distanceCode);
            w->Write(CmpDistanceExtraBits(s.distanceCode), s.distanceExtra);
        } else {
            w->Write(s_lengthExtra[k - 29], s.lengthExtra);
            CmpHuffWriteSymbol(w, offsetCodes, s.distanceCode);
            w->Write(CmpDistanceExtraBits(s.distanceCode >> 1), s.distanceExtra);
        }
    }
    ResetCodeBlock();
}

void Encoder::Run() {
    m_writer->Write(4, m_deltaMode ? CMP_MODE_DELTA : CMP_MODE_WINDOW);
    m_writer->Write(4, MIN_LENGTH - 1);
    if (m_deltaMode)
        m_writer->Write(4, MIN_DELTA_LENGTH - 1);

    // Lazy evaluation: a match found at p waits one position for a longer one.
    Match pending = {0, 0, false};
    uint32_t p = 0;
    while (p < m_size) {
        if (m_writer->Overflowed())
            return;  // stored raw anyway
        Match m = Find(p);
        Insert(p);
        if (!pending.length) {
            if (m.length)
                pending = m;
            else
                EmitLiteral(m_data[p]);
            ++p;
        } else if (m.length > pending.length) {
            EmitLiteral(m_data[p - 1]);
            pending = m;
            ++p;
        } else {
            EmitMatch(p - 1, pending);
            uint32_t next = p - 1 + pending.length;
            for (uint32_t q = p + 1; q < next; ++q)
                Insert(q);
            p = next;
            pending.length = 0;
        }
    }
    if (pending.length)
        EmitMatch(p - 1, pending);
    if (m_symbolCount)
        WriteCodeBlock();
}

}  // namespace

void CmpDictEncode(CmpBitWriter* writer, const uint8_t* source, uint32_t sourceBytes, const uint8_t* old,
                   uint32_t oldBytes) {
    Encoder encoder(writer, source, sourceBytes, old, oldBytes);
    encoder.Run();
}

// ---------------------------------------------------------------------------
// Reader

namespace {

// Per code block, the literal/length and distance look-ups are expanded so
// that one look-up gives a literal, or a length or distance base with its
// extra bits, and one shift consumes code and extra bits together.  Entry:
// code bits (0-4), kind (5-7), extra bits (8-12), value (16-31).
constexpr unsigned FAST_BITS = CMP_HUFF_LOOKUP_BITS;
constexpr uint32_t KIND_LITERAL = 0 << 5;
constexpr uint32_t KIND_COPY = 1 << 5;
constexpr uint32_t KIND_SLOW = 7 << 5;  // long code, delta copy or no code: the general path
constexpr uint32_t KIND_MASK = 7 << 5;

struct DecodeTables {
    CmpHuffDecodeTable* literals;
    CmpHuffDecodeTable* distances;
    CmpHuffDecodeTable* offsets;
    uint32_t fastLiterals[1u << FAST_BITS];
    uint32_t fastDistances[1u << FAST_BITS];
};

void ExpandTables(DecodeTables* t, uint32_t windowMin) {
    for (unsigned i = 0; i < (1u << FAST_BITS); ++i) {
        uint32_t e = t->literals->lookup[i], x = KIND_SLOW;
        if (e < CMP_HUFF_ENTRY_LONG) {
            uint32_t sym = e & 0xFFFF, bits = e >> 16;
            if (sym < 256)
                x = sym << 16 | KIND_LITERAL | bits;
            else if (sym - 256 < 29)
                x = (s_lengthBase[sym - 256] + windowMin) << 16 | s_lengthExtra[sym - 256] << 8 | KIND_COPY | bits;
        }
        t->fastLiterals[i] = x;
        e = t->distances->lookup[i];
        x = KIND_SLOW;
        if (e < CMP_HUFF_ENTRY_LONG && (e & 0xFFFF) < 30) {
            uint32_t code = e & 0xFFFF;
            x = CmpDistanceBase(code) << 16 | CmpDistanceExtraBits(code) << 8 | KIND_COPY | e >> 16;
        }
        t->fastDistances[i] = x;
    }
}

// The value of an expanded entry plus its extra bits, which follow the code in the window.
inline uint32_t FastValue(uint32_t entry, uint32_t window) {
    uint32_t bits = entry & 31, extra = (entry >> 8) & 31;
    return (entry >> 16) + (((window << bits) >> (31 - extra)) >> 1);
}

inline unsigned FastBits(uint32_t entry) { return (entry & 31) + ((entry >> 8) & 31); }

// Copies `length` bytes from `distance` bytes back; overlapping copies repeat.
inline void CopyBack(uint8_t* out, uint32_t distance, uint32_t length, const uint8_t* end) {
    const uint8_t* src = out - distance;
    if (distance >= 8 && (size_t)(end - out) >= (size_t)length + 8) {
        // Whole 8-byte steps may run up to 7 bytes past the copy; there is room.
        uint8_t* stop = out + length;
        do {
            memcpy(out, src, 8);
            out += 8;
            src += 8;
        } while (out < stop);
    } else if (distance == 1) {
        memset(out, *src, length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            out[i] = src[i];
    }
}

struct DecodeState {
    uint8_t* output;
    uint8_t* out;
    uint8_t* end;
    uint32_t windowMin;
    uint32_t deltaMin;
    const uint8_t* old;
    uint32_t oldBytes;
    int64_t predicted;  // P
    int64_t lastDelta;  // H
};

// Decodes up to `symbols` symbols of a code block; false on corrupt data.
template <bool DELTA>
bool DecodeSymbols(CmpBitReader* reader, const DecodeTables& t, uint32_t symbols, DecodeState* state) {
    // Working copies in locals: stores through the byte pointer could
    // otherwise alias them and force reloads.
    CmpBitReader br = *reader;
    CmpBitReader* r = &br;
    uint8_t* const output = state->output;
    uint8_t* const end = state->end;
    uint8_t* out = state->out;
    int64_t predicted = state->predicted;
    bool ok = false;
    do {
        uint32_t window = r->Peek();
        uint32_t e = t.fastLiterals[window >> (32 - FAST_BITS)];
        uint32_t length;
        if ((e & KIND_MASK) == KIND_LITERAL) {
            *out++ = (uint8_t)(e >> 16);
            r->Skip(e & 31);
            if (DELTA)
                ++predicted;
            continue;
        }
        if ((e & KIND_MASK) == KIND_COPY) {
            length = FastValue(e, window);
            r->Skip(FastBits(e));
        } else {
            uint32_t sym = CmpHuffDecode(r, t.literals);
            if (sym < 256) {
                *out++ = (uint8_t)sym;
                if (DELTA)
                    ++predicted;
                continue;
            }
            if (sym == CMP_HUFF_INVALID)
                goto done;
            uint32_t k = sym - 256;
            if (DELTA && k >= 29) {
                k -= 29;
                length = s_lengthBase[k] + r->Read(s_lengthExtra[k]) + state->deltaMin;
                uint32_t q = CmpHuffDecode(r, t.offsets);
                if (q >= CMP_OFFSET_CODES)
                    goto done;
                uint32_t magnitude = CmpDistanceBase(q >> 1) + r->Read(CmpDistanceExtraBits(q >> 1));
                int64_t g = predicted + ((q & 1) ? -(int64_t)magnitude : (int64_t)magnitude);
                if (length > (size_t)(end - out) || g < 0 || g + length > state->oldBytes)
                    goto done;
                memcpy(out, state->old + g, length);
                out += length;
                int64_t gap = g - state->lastDelta;
                if (gap < 0)
                    gap = -gap;
                predicted = gap <= (int64_t)state->deltaMin + 255 ? g + length : predicted + length;
                state->lastDelta = g;
                continue;
            }
            length = s_lengthBase[k] + r->Read(s_lengthExtra[k]) + state->windowMin;
        }
        // The window distance.
        window = r->Peek();
        e = t.fastDistances[window >> (32 - FAST_BITS)];
        uint32_t v;
        if ((e & KIND_MASK) == KIND_COPY) {
            v = FastValue(e, window);
            r->Skip(FastBits(e));
        } else {
            uint32_t dc = CmpHuffDecode(r, t.distances);
            if (dc >= 30)
                goto done;
            v = CmpDistanceBase(dc) + r->Read(CmpDistanceExtraBits(dc));
        }
        if (length > (size_t)(end - out) || v >= (size_t)(out - output))
            goto done;
        CopyBack(out, v + 1, length, end);
        out += length;
        if (DELTA)
            predicted += length;
    } while (--symbols && out < end);
    ok = true;
done:
    *reader = br;
    state->out = out;
    state->predicted = predicted;
    return ok;
}

template <bool DELTA>
bool DecodeStream(CmpBitReader* r, DecodeTables* t, DecodeState* state) {
    state->windowMin = r->Read(4) + 1;
    state->deltaMin = DELTA ? r->Read(4) + 1 : 0;
    while (state->out < state->end) {
        if (r->Overrun())
            return false;
        if (CmpHuffTableRead(r, t->literals) == CMP_HUFF_READ_TOO_MANY ||
            CmpHuffTableRead(r, t->distances) == CMP_HUFF_READ_TOO_MANY ||
            (DELTA && CmpHuffTableRead(r, t->offsets) == CMP_HUFF_READ_TOO_MANY))
            return false;
        ExpandTables(t, state->windowMin);
        uint32_t symbols = (r->Read(4) + 1) * 4096;
        if (!DecodeSymbols<DELTA>(r, *t, symbols, state))
            return false;
    }
    return !r->Overrun();
}

}  // namespace

bool CmpDictDecode(unsigned mode, CmpBitReader* reader, uint8_t* output, uint32_t outputBytes, const uint8_t* old,
                   uint32_t oldBytes) {
    bool delta = mode == CMP_MODE_DELTA;
    DecodeTables* t = (DecodeTables*)MEM_ALLOC(sizeof(DecodeTables), 0);
    t->literals = CmpHuffDecodeTableCreate(delta ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS);
    t->distances = CmpHuffDecodeTableCreate(CMP_DISTANCE_CODES);
    t->offsets = delta ? CmpHuffDecodeTableCreate(CMP_OFFSET_CODES) : nullptr;
    DecodeState state = {output, output, output + outputBytes, 0, 0, old, oldBytes, 0, 0};
    bool ok = delta ? DecodeStream<true>(reader, t, &state) : DecodeStream<false>(reader, t, &state);
    CmpHuffDecodeTableDestroy(t->literals);
    CmpHuffDecodeTableDestroy(t->distances);
    if (t->offsets)
        CmpHuffDecodeTableDestroy(t->offsets);
    MemFree(t);
    return ok;
}
