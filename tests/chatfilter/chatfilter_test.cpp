#include "net/const/constfilterchatlocal.h"

#include "vxtest.h"

#include <random>
#include <string>
#include <vector>

namespace {

std::wstring Filter(const std::wstring& text, int level) {
    std::wstring copy = text;
    ChatFilterText(&copy[0], level);
    return copy;
}

// Every word of the table with its entry, by walking the trie.
struct Word {
    std::wstring     text;
    const FilterRec* rec;
};
void Walk(const FilterRec* table, unsigned first, unsigned count, std::wstring prefix, std::vector<Word>* out,
          unsigned* maxDepth) {
    for (unsigned i = first; i < first + count; ++i) {
        std::wstring word = prefix + (wchar_t)table[i].ch;
        if (word.size() > *maxDepth)
            *maxDepth = (unsigned)word.size();
        if (table[i].level[0] || table[i].level[1] || table[i].level[2])
            out->push_back({ word, &table[i] });
        Walk(table, table[i].firstChild, table[i].childCount, word, out, maxDepth);
    }
}

}  // namespace

// The list has the shape its users rely on: sizes, sorted children for the
// bisection, actions per level, words in the form they are compared in.
TEST(ChatFilter, WordListShape) {
    unsigned count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    ASSERT_EQ(count, 2139u);
    unsigned reached = 0;
    for (unsigned i = 0; i < count; ++i) {
        const FilterRec& r = table[i];
        EXPECT_NE(r.ch, 0) << i;
        EXPECT_EQ(r.zero, 0) << i;
        EXPECT_EQ(r.level[1], r.level[2]) << i;
        EXPECT_EQ(ChatFilterNormalize((wchar_t)r.ch), (wchar_t)r.ch) << i;
        EXPECT_LE((unsigned)r.firstChild + r.childCount, count) << i;
        for (unsigned k = 1; k < r.childCount; ++k)
            EXPECT_LT(table[r.firstChild + k - 1].ch, table[r.firstChild + k].ch) << i;
        reached += r.childCount;
    }
    for (unsigned k = 1; k < CHAT_FILTER_ROOT_CHILDREN; ++k)
        EXPECT_LT(table[k - 1].ch, table[k].ch);
    EXPECT_EQ(reached + CHAT_FILTER_ROOT_CHILDREN, count);  // every entry is somebody's child once

    std::vector<Word> words;
    unsigned maxDepth = 0;
    Walk(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &words, &maxDepth);
    EXPECT_EQ(words.size(), 682u);
    EXPECT_EQ(maxDepth, 16u);
    unsigned perLevel[3][5] = {};
    for (const Word& w : words) {
        for (unsigned l = 0; l < 3; ++l)
            ++perLevel[l][w.rec->level[l]];
    }
    const unsigned level1[4] = { 325, 56, 21, 196 }, level23[4] = { 392, 61, 26, 202 };
    for (unsigned a = 1; a <= 4; ++a) {
        EXPECT_EQ(perLevel[0][a], level1[a - 1]) << "action " << a;
        EXPECT_EQ(perLevel[1][a], level23[a - 1]) << "action " << a;
    }
    EXPECT_EQ(682u - perLevel[0][0], 598u);
    EXPECT_EQ(682u - perLevel[1][0], 681u);
}

TEST(ChatFilter, Normalisation) {
    const struct {
        wchar_t in, out;
    } cases[] = {
        { L'G', L'g' },   { 0xFF27, L'g' },  { 0xFF11, L'1' },   { L'!', L' ' },     { L'/', L' ' },
        { L':', L' ' },   { L'@', L' ' },    { L'[', L' ' },     { L'`', L' ' },     { L'{', L' ' },
        { 0xBF, L' ' },   { 0xA0, L' ' },    { 0xC0, 0xC0 },     { 0xFC, 0xFC },     { 0x07, 0x07 },
        { L'7', L'7' },   { 0x3000, L' ' },  { 0x301F, L' ' },   { 0x2010, L' ' },   { 0x2670, L' ' },
        { 0x2671, 0x2671 }, { 0xFF61, L' ' }, { 0xFF65, L' ' },  { 0x30A1, 0x3041 }, { 0x30F6, 0x3096 },
        { 0x30F7, 0x30F7 }, { 0x30FC, 0x30FC }, { 0x0416, 0x0416 },
        // Half-width katakana: the kana they stand for.
        { 0xFF66, 0x3092 },  // wo
        { 0xFF67, 0x3041 },  // small a
        { 0xFF6F, 0x3063 },  // small tsu
        { 0xFF70, 0x30FC },  // long-vowel mark (was mapped to the semi-voiced mark)
        { 0xFF71, 0x3042 },  // a
        { 0xFF82, 0x3064 },  // tsu (was mapped to the small tsu)
        { 0xFF9C, 0x308F },  // wa
        { 0xFF9D, 0x3093 },  // n
        { 0xFF9E, 0x309B },  // voiced mark
        { 0xFF9F, 0x309C },  // semi-voiced mark
    };
    for (const auto& c : cases)
        EXPECT_EQ((unsigned)ChatFilterNormalize(c.in), (unsigned)c.out) << std::hex << (unsigned)c.in;
}

TEST(ChatFilter, MaskingByAction) {
    const struct {
        const wchar_t* in;
        int            level;
        const wchar_t* out;
    } cases[] = {
        // Letters together, or spelled out where the word allows it.
        { L"a grobnak here", 1, L"a ------- here" },
        { L"g r o b n a k", 1, L"- - - - - - -" },
        { L"g.r.o-b, n a!k?", 2, L"-.-.---, - -!-?" },
        { L"g r o b", 1, L"g r o b" },            // grob wants its letters together
        { L"grobnax", 1, L"----nax" },            // the shorter word of a longer path
        { L"grobgrob", 1, L"--------" },
        { L"gr0bnak", 1, L"-------" },
        // Start of a word.
        { L"murkles", 1, L"------s" },
        { L"smurkle", 1, L"smurkle" },
        // Whole words.
        { L"drub", 1, L"----" },
        { L"the drub.", 1, L"the ----." },
        { L"(drub)", 3, L"(----)" },
        { L"drubbing", 1, L"drubbing" },
        { L"undrub", 1, L"undrub" },
        { L"d r u b", 1, L"d r u b" },
        // Per level.
        { L"skeevlit", 1, L"skeevlit" },
        { L"skeevlit", 2, L"--------" },
        { L"snargle", 1, L"-------" },
        { L"snargle", 2, L"snargle" },
        { L"grobnak", 0, L"grobnak" },
        { L"grobnak", 4, L"grobnak" },
        // Folded forms.
        { L"GrObNaK", 1, L"-------" },
        { L"\xFF27\xFF32\xFF2F\xFF22\xFF2E\xFF21\xFF2B", 1, L"-------" },        // full-width
        { L"\x306C\x3064\x30FC\x3089!", 1, L"----!" },                          // hiragana
        { L"\x30CC\x30C4\x30FC\x30E9", 1, L"----" },                            // katakana
        { L"\xFF87\xFF82\xFF70\xFF97", 1, L"----" },                            // half-width katakana
        { L"\xFF87\xFF6F\xFF70\xFF97", 1, L"\xFF87\xFF6F\xFF70\xFF97" },        // small tsu is another kana
        { L"x\x0436\x043C\x044B\x0440\x043A", 1, L"x-----" },                   // Cyrillic inside a word
        { L"gr\x00FC" L"del", 2, L"------" },
        { L"\xBDC1\xC0AD\x9F2F\x9F37", 1, L"----" },                            // Hangul, then ideographs
        // The longest word, and a masked text keeps its length.
        { L"frotchgnashwitly", 1, L"----------------" },
        { L"", 1, L"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filter(c.in, c.level), std::wstring(c.out)) << "level " << c.level;
}

// Random texts of words, pieces of words, blanks and punctuation: levels 2 and
// 3 agree, the length stays, and only non-blank units turn into "-".
TEST(ChatFilter, RandomTextsKeepTheirShape) {
    unsigned count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    std::vector<Word> words;
    unsigned maxDepth = 0;
    Walk(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &words, &maxDepth);
    std::mt19937 rng(33);
    const wchar_t noise[] = L" .,!?-abcXYZ\x3000\xFF01\x30A2";
    unsigned masked = 0;
    for (unsigned n = 0; n < 3000; ++n) {
        std::wstring text;
        while (text.size() < 40 + n % 400) {
            if (rng() % 3 == 0) {
                std::wstring w = words[rng() % words.size()].text;
                if (rng() % 4 == 0)
                    w = w.substr(0, 1 + rng() % w.size());
                text += w;
            } else {
                text += noise[rng() % (sizeof(noise) / sizeof(noise[0]) - 1)];
            }
        }
        std::wstring two = Filter(text, 2), three = Filter(text, 3), one = Filter(text, 1);
        ASSERT_EQ(two, three) << n;
        for (const std::wstring* out : { &one, &two }) {
            ASSERT_EQ(out->size(), text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                if ((*out)[i] == text[i])
                    continue;
                ASSERT_EQ((*out)[i], L'-') << n << " at " << i;
                ASSERT_NE(ChatFilterNormalize(text[i]), L' ') << n << " at " << i;
                ++masked;
            }
        }
    }
    EXPECT_GT(masked, 10000u);
}

// Texts longer than the filter's local copy take the heap: the word at the end
// is still found.
TEST(ChatFilter, LongTexts) {
    std::wstring text(5000, L'z');
    text += L" grobnak";
    std::wstring out = Filter(text, 1);
    EXPECT_EQ(out.substr(0, 5000), text.substr(0, 5000));
    EXPECT_EQ(out.substr(5000), L" -------");
}

TEST(ChatFilterDeathTest, NegativeLevelAsserts) {
    wchar_t text[] = L"grobnak";
    EXPECT_ASSERTION(ChatFilterText(text, -1), "filterLevelIndex < marrsize(FilterRec, level)");
}
