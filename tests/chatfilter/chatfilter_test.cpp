// The chat filter: the built-in word table and its masking, and the word
// lists of the player's file and the message of the day against a naive scan.
#include "net/const/constfilterchatlocal.h"
#include "vx/chat/ctfilterint.h"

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

struct Entry {
    std::wstring key;
    bool         suppress;
    bool         word;
};

// The profile text of a word list (the file's form).
std::wstring FileText(const std::vector<std::wstring>& lines) {
    std::wstring text = L"\xFEFF[ChatFilter]\r\n";
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    return text;
}

ChatFilterLists ListsOf(const std::wstring& text) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.c_str(), (unsigned)text.size());
    ChatFilterLists lists;
    ChatFilterListsRead(&lists, profile);
    HandleClose(profile);
    return lists;
}

// The lists one entry at a time and through the matcher, which must agree.
std::wstring Filtered(const ChatFilterLists& lists, std::wstring line) {
    line.push_back(0);
    std::wstring matched = line;
    const bool suppressed = ChatFilterListsApply(lists, &matched[0]);
    if (!ChatFilterListApply(lists.suppress, &line[0], true))
        ChatFilterListApply(lists.censor, &line[0], false);
    else
        EXPECT_TRUE(suppressed) << "the matcher suppresses too";
    EXPECT_EQ(std::wstring(matched.c_str()), std::wstring(line.c_str())) << "the matcher agrees";
    return line.c_str();
}

// The reference: each entry in turn looked for at every position of the
// line, with A to Z folded by hand.
std::wstring Naive(const std::vector<Entry>& entries, std::wstring line) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c + 32) : c; };
    auto boundary = [](wchar_t c) { return std::wstring(L" .,:;<>\"-").find(c) != std::wstring::npos; };
    for (bool suppressPass : { true, false }) {
        for (const Entry& e : entries) {
            if (e.suppress != suppressPass || e.key.empty() || e.key.size() > line.size())
                continue;
            size_t at = std::wstring::npos;
            for (size_t i = 0; i + e.key.size() <= line.size() && at == std::wstring::npos; ++i) {
                bool same = true;
                for (size_t k = 0; k < e.key.size() && same; ++k)
                    same = fold(line[i + k]) == fold(e.key[k]);
                if (same)
                    at = i;
            }
            if (at == std::wstring::npos)
                continue;
            size_t after = at + e.key.size();
            if (e.word && ((at > 0 && !boundary(line[at - 1])) || (after < line.size() && !boundary(line[after]))))
                continue;
            if (e.suppress)
                return L"";
            for (size_t k = at; k < after; ++k)
                line[k] = L'-';
        }
    }
    return line;
}

std::wstring EntryLine(const Entry& e) {
    return e.key + L"=" + (e.suppress ? L"Suppress" : L"Censor") + (e.word ? L",Word" : L"");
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

// ---- The word lists of the player's file and the message of the day ----------------------

TEST(ChatFilterList, EntriesMatchAsTheirKindAndScopeSay) {
    const struct {
        std::vector<std::wstring> file;
        const wchar_t*            line;
        const wchar_t*            shown;
    } cases[] = {
        { { L"ab=Censor" }, L"xaby", L"x--y" },
        { { L"ab=Censor,Word" }, L"xaby", L"xaby" },
        { { L"ab=Censor,Word" }, L"ab.", L"--." },
        { { L"ab=censor,WORD" }, L"say AB", L"say --" },
        { { L"ab" }, L"xABy", L"x--y" },  // no value: censor anywhere
        { { L"cd=Suppress" }, L"abcCDe", L"" },
        { { L"cd=Suppress,Word" }, L"abcde", L"abcde" },
        { { L"ab=Censor" }, L"ab and ab", L"-- and ab" },  // the first occurrence only
        { { L"ab=Kick" }, L"ab", L"ab" },
        { { L"ab=Censor,Word" }, L"abab ab", L"abab ab" },  // a failed first occurrence ends the entry
        { { L"ab=Censor", L"cd=Censor,Word" }, L"abcd", L"----" },  // a mask is a boundary
        { { L"cd=Censor,Word", L"ab=Censor" }, L"abcd", L"--cd" },
        { { L"\x00E9t\x00E9=Censor" }, L"\x00C9T\x00C9 \x00E9t\x00E9", L"\x00C9T\x00C9 ---" },  // only A to Z fold
        { { L"ab=Censor,Word" }, L"<ab>", L"<-->" },
        { { L"ab=Censor,Word" }, L"\"ab\"", L"\"--\"" },
        { { L"ab=Censor,Word" }, L"(ab)", L"(ab)" },
        { { L"ab=Censor", L"cd=Suppress" }, L"ab cd", L"" },  // suppress before censor
    };
    for (const auto& c : cases) {
        ChatFilterLists lists = ListsOf(FileText(c.file));
        EXPECT_EQ(Filtered(lists, c.line), c.shown) << c.file[0] << " | " << ::testing::PrintToString(std::wstring(c.line));
    }
}

TEST(ChatFilterList, ListsAgreeWithANaiveScanOnRandomCases) {
    std::mt19937 rng(123);
    const wchar_t alphabet[] = L"abAB x.-:\"\x00E9";
    auto text = [&](unsigned max) {
        std::wstring s;
        for (unsigned n = rng() % (max + 1); n; --n)
            s += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<Entry> entries;
        std::vector<std::wstring> file;
        for (unsigned n = rng() % 5; n; --n) {
            Entry e{ text(3), rng() % 4 == 0, rng() % 2 == 0 };
            // Keys the profile keeps as written: no blanks at the ends, no
            // separator or quote, and each key once.
            while (!e.key.empty() && (e.key.back() == L' ' || e.key[0] == L' '))
                e.key.erase(e.key.back() == L' ' ? e.key.size() - 1 : 0, 1);
            if (e.key.empty() || e.key.find(L'"') != std::wstring::npos)
                continue;
            bool seen = false;
            for (const Entry& o : entries)
                seen |= _wcsicmp(o.key.c_str(), e.key.c_str()) == 0;
            if (seen)
                continue;
            entries.push_back(e);
            file.push_back(EntryLine(e));
        }
        std::wstring line = text(12);
        ChatFilterLists lists = ListsOf(FileText(file));
        ASSERT_EQ(Filtered(lists, line), Naive(entries, line)) << "round " << round;
    }
}

TEST(ChatFilterList, AFileThatCannotBeReadGivesEndedEmptyLists) {
    ChatFilterLists failed;
    EXPECT_FALSE(ChatFilterListsLoad(&failed, (TestDataDir() + L"none.ini").c_str()));
    EXPECT_EQ(failed.censor.Count(), 1u);
    EXPECT_EQ(failed.suppress.Count(), 1u);
    EXPECT_EQ(Filtered(failed, L"anything"), L"anything");
}
