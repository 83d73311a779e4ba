// The word format: numbers and keys, and what the silent validation accepts.
#include "texttest.h"
#include "base/rtl/random.h"
#include "engine/text/textparser.h"

#include <string>

namespace {

// One row of the number table. For values below one radix (0x7F00) the flag changes the encoding:
// 5 is {0x0105} as a plain number but {0x8100, 0x0105} as a key.
struct NumberCase {
    uint64_t value;
    bool     isKey;
    // Most significant digit first. Each word is digit + 0x100, plus 0x8000 when more follow:
    // 100000 = 3 * 0x7F00 + 0x9A0 gives 0x8103, 0x0AA0.
    Words    words;
};

// Expected words worked out by hand from the format (the examples of the
// format's description) and, for the large values, by a separate script.
const NumberCase kNumbers[] = {
    {0, false, {0x0100}},
    {5, false, {0x0105}},
    {1234, false, {0x05D2}},
    {0x7EFF, false, {0x7FFF}},
    {0x7F00, false, {0x8101, 0x0100}},
    {100000, false, {0x8103, 0x0AA0}},
    {123456789, false, {0x8FD5, 0x2315}},
    {0xDEADBEEF, false, {0x8103, 0xC4DD, 0x1CEF}},
    {0xFFFFFFFF, false, {0x8104, 0x8908, 0x08FF}},
    {0, true, {0x8100, 0x0100}},
    {5, true, {0x8100, 0x0105}},
    {0x7F00, true, {0x8101, 0x0100}},
    {0x100000000ull, true, {0x8104, 0x8908, 0x0900}},
    {0x0123456789ABCDEFull, true, {0x8A51, 0xD324, 0xDAC3, 0x11EF}},
    {0xFFFFFFFFFFFFFFFFull, true, {0x8110, 0xC1C2, 0xC443, 0x8481, 0x01FF}},
};

Words Encode(uint64_t value, bool isKey) {
    // The largest 64-bit key in the table takes five words, so the buffer must hold at least that
    // many.
    wchar_t words[TEXT_NUMBER_MAX_WORDS];
    unsigned count = CodedNumberEncode(value, isKey, words);
    return Words(words, words + count);
}

uint64_t ReadBack(const Words& words) {
    std::wstring data(words.begin(), words.end());
    // Preset so that a read which never stores its result shows up as a mismatch for every value
    // but the all-ones one.
    uint64_t value = ~0ull;
    const wchar_t* end = CodedNumberRead(data.c_str(), data.c_str() + data.size(), &value);
    // The read must stop exactly behind the last digit. EXPECT rather than ASSERT, because a fatal
    // assertion cannot be used in a function returning a value.
    EXPECT_EQ(end, data.c_str() + data.size());
    return value;
}

}  // namespace

TEST(CodedNumber, TableEncodesAndReadsBack) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Encode(c.value, c.isKey), c.words);
        EXPECT_EQ(ReadBack(c.words), c.value);
        // CodedAppendNumber takes 32 bits and has no key flag, so only plain rows can be compared
        // with it.
        if (!c.isKey && c.value <= 0xFFFFFFFF) {
            TArray<wchar_t> appended;
            CodedAppendNumber(&appended, (uint32_t)c.value);
            EXPECT_EQ(WordsOf(appended), c.words);
        }
    }
}

TEST(CodedNumber, RandomValuesUseFewestDigitsAndReadBack) {
    RandomLcg lcg;
    RandomLcgSeed(&lcg, 2024);
    for (int i = 0; i < 20000; ++i) {
        uint64_t value = (uint64_t)RandomLcgNext(&lcg) << 33 ^ (uint64_t)RandomLcgNext(&lcg) << 2 ^ RandomLcgNext(&lcg);
        // Shifting by 0 to 63 bits varies the magnitude, so that short encodings turn up as well
        // as long ones.
        value >>= RandomLcgNext(&lcg) % 64;
        bool isKey = i & 1;
        Words words = Encode(value, isKey);
        ASSERT_EQ(ReadBack(words), value);
        // Every digit but the last carries the continuation bit, and only a
        // key below one radix has a leading zero digit.
        for (size_t j = 0; j < words.size(); ++j)
            ASSERT_EQ((words[j] & WORD_BIT_MORE) != 0, j + 1 < words.size());
        ASSERT_GE(words.size(), isKey ? 2u : 1u);
        // A leading zero digit is padding that brings a small key up to two words; anywhere else
        // it would mean a digit too many.
        if (words.size() > 1 && words[0] == 0x8100) {
            ASSERT_TRUE(isKey && value < TEXT_NUMBER_RADIX);
        }
    }
}

TEST(CodedNumber, ReadRefusesNonDigitsAndRunningOut) {
    // In order: a digit word below 0x100 with and without the continuation bit, a continued number
    // with nothing after it, and one followed by a control word.
    for (Words bad : {Words{0x80FF}, Words{0x00FF}, Words{0x8105}, Words{0x8105, 0x0001}}) {
        std::wstring data(bad.begin(), bad.end());
        uint64_t value;
        EXPECT_EQ(CodedNumberRead(data.c_str(), data.c_str() + data.size(), &value), nullptr);
    }
}

namespace {

// GRAMMAR_ONLY means that CParser::Validate consumes the whole buffer but TextValidateCodedRange
// refuses it; DISPLAY_READY passes both.
enum Verdict { INVALID, GRAMMAR_ONLY, DISPLAY_READY };

struct ValidCase {
    const char* name;
    Words       words;  // the whole buffer: term is its end
    Verdict     verdict;
};

// In "nested list", id 5 has parameter 10 holding id 6, whose parameter 1 is 2. The word 1 closes
// that inner list, so the next 0x0101, 0x0103 sets parameter 1 of id 5 to 3, and 0 ends the
// string.
const ValidCase kValidity[] = {
    {"id 0", {0x0100, 0}, DISPLAY_READY},
    {"two-digit id with numbers", {0x8103, 0x0AA0, 0x0101, 0x05D2, 0x010D, 0x0105, 0}, DISPLAY_READY},
    {"key after the id", {0x0105, 0x8100, 0x0107, 0x0101, 0x0109, 0}, DISPLAY_READY},
    {"literal text a[b", {0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x0001, 0}, DISPLAY_READY},
    {"line feed in a literal", {0x0105, 0x0107, 0x000A, 0x0001, 0}, DISPLAY_READY},
    {"joined segments", {0x0105, 0x0101, 0x0102, 2, 0x0106, 0}, DISPLAY_READY},
    {"nested list", {0x0105, 0x010A, 0x0106, 0x0101, 0x0102, 1, 0x0101, 0x0103, 0}, DISPLAY_READY},
    {"empty nested list", {0x0105, 0x010B, 1, 0}, DISPLAY_READY},
    {"resolved form", {3, 'h', 'i', 1, 3, '!', 1, 0}, GRAMMAR_ONLY},
    {"literal then an id", {3, 'a', 1, 0x0105, 0}, GRAMMAR_ONLY},
    {"leading CONCAT_CODED", {2, 0x0105, 0}, GRAMMAR_ONLY},
    {"empty string", {0}, GRAMMAR_ONLY},
    {"ends in TERM_INTERMEDIATE", {0x0105, 1}, INVALID},
    {"TERM_INTERMEDIATE before the end", {0x0105, 1, 0}, INVALID},
    {"word after TERM_FINAL", {0x0105, 0, 0x0105}, INVALID},
    {"no final word", {0x0105}, INVALID},
    {"digit word 0x80FF", {0x80FF, 0x0105, 0}, INVALID},
    {"digit word 0x00FF", {0x00FF, 0}, INVALID},
    {"number value 0x00FF", {0x0105, 0x0101, 0x00FF, 0}, INVALID},
    {"character 9 in a literal", {0x0105, 0x0107, 0x0009, 0x0001, 0}, INVALID},
    {"reserved word 4", {0x0105, 4, 0}, INVALID},
    {"reserved word 9 in a resolved form", {3, 9, 1, 0}, INVALID},
    {"id after a coded segment without a join", {0x0105, 0x0120, 0}, INVALID},
    {"small id read as a parameter code", {0x0105, 0x0106, 0}, INVALID},
    {"literal joined as coded", {0x0105, 2, 3, 'a', 1, 0}, INVALID},
    {"nested list ends the buffer", {0x0105, 0x010A, 0x0106, 0}, INVALID},
    {"parameter code 0x110", {0x0105, 0x0110, 0x0101, 0}, INVALID},
    {"key cut off", {0x0105, 0x8100}, INVALID},
};

// A string of depth levels: id 5 holding parameter 10 holding id 5 ...
Words Nested(unsigned depth) {
    Words w;
    for (unsigned i = 0; i < depth; ++i) {
        w.push_back(0x0105);
        w.push_back(0x010A);
    }
    // The innermost id has no parameters. One TERM_INTERMEDIATE closes each nested list and
    // TERM_FINAL the outermost, so depth 1 gives 0x0105, 0x010A, 0x0106, 1, 0.
    w.push_back(0x0106);
    for (unsigned i = 0; i < depth; ++i)
        w.push_back(TERM_INTERMEDIATE);
    w.push_back(TERM_FINAL);
    return w;
}

Verdict Check(const Words& words) {
    std::wstring data(words.begin(), words.end());
    // The range ends by length, since rows contain zeros of their own. The wstring's terminator
    // sits at term, outside the range, and must not stand in for a missing final word.
    const wchar_t* term = data.c_str() + data.size();
    // Comparing with term also rejects a parse that stops early, as at a TERM_FINAL with words
    // behind it.
    bool grammar = CParser::Validate(data.c_str(), term, false) == term;
    bool ready = TextValidateCodedRange(data.c_str(), term);
    // Display readiness must imply valid grammar; a disagreement fails here, whatever verdict the
    // row expects.
    EXPECT_TRUE(grammar || !ready);
    return ready ? DISPLAY_READY : grammar ? GRAMMAR_ONLY : INVALID;
}

}  // namespace

TEST_F(TextTest, SilentValidationTable) {
    for (const ValidCase& c : kValidity)
        EXPECT_EQ(Check(c.words), c.verdict) << c.name;
    // Whole zero-terminated strings, through the pointer form.
    EXPECT_TRUE(TextValidateCoded(Coded({0x0105, 0x0107, 'x', 1, 0}).c_str()));
    EXPECT_FALSE(TextValidateCoded(L""));
    EXPECT_FALSE(TextValidateCoded(nullptr));
}

TEST_F(TextTest, NestingIsCappedWithoutExhaustingTheStack) {
    EXPECT_EQ(Check(Nested(TEXT_MAX_NESTING)), DISPLAY_READY);
    EXPECT_EQ(Check(Nested(TEXT_MAX_NESTING + 1)), INVALID);
    // Far deeper input must be refused by returning, not by running out of stack; depth 100000 is
    // 300,002 words.
    EXPECT_EQ(Check(Nested(1000)), INVALID);
    EXPECT_EQ(Check(Nested(100000)), INVALID);
}

TEST_F(TextTest, EveryPrefixOfAValidStringIsRefused) {
    // Id 100000 with key 5, a literal parameter, a nested id and a joined literal, so the cuts
    // fall inside every kind of element. The only 0 is the last word, so no shorter prefix is
    // complete.
    Words full = {0x8103, 0x0AA0, 0x8100, 0x0105, 0x0107, 'a', 1, 0x010A, 0x0106, 1, 3, 'b', 1, 0};
    for (size_t cut = 0; cut < full.size(); ++cut) {
        std::wstring data(full.begin(), full.begin() + cut);
        EXPECT_EQ(CParser::Validate(data.c_str(), data.c_str() + cut, false), nullptr) << cut;
    }
}
