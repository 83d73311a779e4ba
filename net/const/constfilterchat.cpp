#include "net/const/constfilterchatlocal.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

static constexpr FilterRec s_filter[] = {
#include "net/const/constfilterchatdata.inc"
};
static_assert(sizeof(s_filter) / sizeof(s_filter[0]) == 2139, "the word list's size");

const FilterRec* ChatFilterGetTable(unsigned* count) {
    ASSERT(count);
    *count = sizeof(s_filter) / sizeof(s_filter[0]);
    return s_filter;
}

namespace {

constexpr wchar_t BLANK = L' ';
constexpr wchar_t MASK  = L'-';

// Half-width katakana U+FF66..U+FF9F as offsets from U+3041.  Two entries are
// corrected from the table this one replaces: U+FF82 (tsu) is the full-size
// つ, not the small っ, and U+FF70 (the long-vowel mark) is the full-width
// mark U+30FC, not the semi-voiced mark.
constexpr uint8_t s_halfWidthKana[0xFF9F - 0xFF66 + 1] = {
    81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 187, 1,  3,  5,  7,  9,  10, 12, 14, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 35, 37, 39,  41, 42, 43, 44, 45, 46, 49, 52, 55,
    58, 61, 62, 63, 64, 65, 67, 69, 71, 72, 73,  74, 75, 76, 78, 82, 90, 91,
};

struct Matcher {
    unsigned start;
    unsigned end;        // behind the marked match; 0 for none (a match is never empty)
    uint16_t first;
    uint16_t count;
    bool     wordStart;  // the start position began a word
    bool     spaced;     // a blank lies between the start and the current position
};

// The entry among count entries from first that holds c, or null.
constexpr const FilterRec* Find(unsigned first, unsigned count, wchar_t c) {
    const FilterRec* lo = s_filter + first;
    const FilterRec* end = lo + count;
    if (count <= 16) {
        // Short runs: a scan is quicker than the bisection's unpredictable branches.
        for (; lo < end && lo->ch < c; ++lo) {
        }
        return (lo < end && lo->ch == c) ? lo : nullptr;
    }
    unsigned n = count;
    while (n) {
        unsigned half = n / 2;
        if (lo[half].ch < c) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return (lo < end && lo->ch == c) ? lo : nullptr;
}

// The root's child of each unit below 0x80 (index + 1, 0 for none): most chat
// is ASCII, and the root is the widest node.
struct RootIndex {
    uint8_t ascii[0x80] = {};
    constexpr RootIndex() {
        for (unsigned c = 0; c < 0x80; ++c) {
            const FilterRec* r = Find(0, CHAT_FILTER_ROOT_CHILDREN, (wchar_t)c);
            ascii[c] = r ? (uint8_t)(r - s_filter + 1) : 0;
        }
    }
};
static_assert(CHAT_FILTER_ROOT_CHILDREN < 0xFF, "root indices fit a byte");

constexpr RootIndex s_root;

constexpr wchar_t NormalizeSlow(wchar_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = (wchar_t)(c - 0xFEE0);
    if (c <= 0xFF) {
        if (c >= L'A' && c <= L'Z')
            return (wchar_t)(c + (L'a' - L'A'));
        if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
            (c >= 0x7B && c <= 0xBF))
            return BLANK;
        return c;
    }
    if ((c >= 0x3000 && c <= 0x301F) || (c >= 0x2010 && c <= 0x2670) || (c >= 0xFF61 && c <= 0xFF65))
        return BLANK;
    if (c >= 0x30A1 && c <= 0x30F6)
        return (wchar_t)(c - 0x60);
    if (c >= 0xFF66 && c <= 0xFF9F)
        return (wchar_t)(0x3041 + s_halfWidthKana[c - 0xFF66]);
    return c;
}

// Units below 0x100 by table: most chat is written in them.
struct LatinTable {
    wchar_t to[0x100] = {};
    constexpr LatinTable() {
        for (unsigned c = 0; c < 0x100; ++c)
            to[c] = NormalizeSlow((wchar_t)c);
    }
};
constexpr LatinTable s_latin;

const FilterRec* FindRoot(wchar_t c) {
    if (c < 0x80)
        return s_root.ascii[c] ? s_filter + s_root.ascii[c] - 1 : nullptr;
    return Find(0, CHAT_FILTER_ROOT_CHILDREN, c);
}

}  // namespace

wchar_t ChatFilterNormalize(wchar_t c) { return c < 0x100 ? s_latin.to[c] : NormalizeSlow(c); }

void ChatFilterText(wchar_t* text, int level) {
    ASSERT(text);
    if (level == 0 || level > CHAT_FILTER_LEVELS)
        return;
    unsigned filterLevelIndex = (unsigned)(level - 1);
    ASSERT_TEXT(filterLevelIndex < CHAT_FILTER_LEVELS, "filterLevelIndex < marrsize(FilterRec, level)");

    // The normalised copy: position i stands for text[i]; masking changes the
    // text only, so later matchers still see the letters.
    wchar_t  local[256];
    wchar_t* norm = local;
    unsigned length = 0;
    while (length < sizeof(local) / sizeof(local[0]) - 1 && text[length]) {
        wchar_t c = text[length];
        local[length++] = c < 0x100 ? s_latin.to[c] : NormalizeSlow(c);
    }
    if (text[length]) {
        length += StrLen(text + length);
        norm = static_cast<wchar_t*>(MEM_ALLOC((length + 1) * sizeof(wchar_t), 0));
        for (unsigned i = 0; i < length; ++i)
            norm[i] = ChatFilterNormalize(text[i]);
    }
    norm[length] = 0;

    // The live matchers, oldest first.  A matcher lives at most as many units
    // as the longest word has letters, so there are never more than
    // CHAT_FILTER_MATCHERS; were there more, the oldest would give way, as
    // the slot a new matcher takes is the one started that many units before.
    Matcher  live[CHAT_FILTER_MATCHERS];
    unsigned liveCount = 0;
    bool     wordStart = true;
    for (unsigned pos = 0; pos <= length; ++pos) {
        wchar_t c = norm[pos];
        if (c == BLANK) {
            // Not fed: letters on either side of it reach a matcher as neighbours.
            wordStart = true;
            for (unsigned k = 0; k < liveCount; ++k)
                live[k].spaced = true;
            continue;
        }
        if (liveCount == CHAT_FILTER_MATCHERS) {
            for (unsigned k = 1; k < liveCount; ++k)
                live[k - 1] = live[k];
            --liveCount;
        }
        live[liveCount++] = Matcher{ pos, 0, 0, (uint16_t)CHAT_FILTER_ROOT_CHILDREN, wordStart, false };
        wordStart = false;

        unsigned kept = 0;
        for (unsigned k = 0; k < liveCount; ++k) {
            Matcher& m = live[k];
            const FilterRec* node = m.first == 0 && m.count == CHAT_FILTER_ROOT_CHILDREN ? FindRoot(c)
                                                                                          : Find(m.first, m.count, c);
            if (!node) {
                for (unsigned i = m.start; i < m.end; ++i) {
                    if (norm[i] != BLANK)
                        text[i] = MASK;
                }
                continue;
            }
            m.first = node->firstChild;
            m.count = node->childCount;
            bool mark;
            switch (node->level[filterLevelIndex]) {
            case CHAT_FILTER_TOGETHER: mark = !m.spaced; break;
            case CHAT_FILTER_SPACED:   mark = true; break;
            case CHAT_FILTER_START:    mark = !m.spaced && m.wordStart; break;
            case CHAT_FILTER_WHOLE:
                // c is not the terminator (it is never in the list), so pos + 1 is in the copy.
                mark = !m.spaced && m.wordStart && (norm[pos + 1] == BLANK || norm[pos + 1] == 0);
                break;
            default: mark = false; break;
            }
            if (mark)
                m.end = pos + 1;
            if (kept != k)
                live[kept] = m;
            ++kept;
        }
        liveCount = kept;
    }
    if (norm != local)
        MemFree(norm);
}
