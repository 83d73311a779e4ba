// Parser passes: collecting ids, finding keys, resolving and formatting.
#include "texttest.h"
#include "engine/text/textparser.h"

#include <string>

namespace {

// The result points into the caller's string, which must stay alive while it is used.
const wchar_t* TermOf(const wchar_t* coded) { return coded + WordsOf(coded).size(); }

struct Resolved {
    // TERM_FINAL is shown as $. Ordinary > characters look the same as the structural ones, so in
    // "><...>|$" the first is the opening word and the last is text.
    std::wstring        text;  // the output with its structural words shown as | (TERM_INTERMEDIATE) and > (CONCAT_LITERAL)
    std::vector<TextId> ids;
};

Resolved Resolve(const wchar_t* coded, TextId id, const wchar_t* loaded) {
    TArray<wchar_t> out;
    TArray<TextId> ids;
    TextParserResolve(coded, TermOf(coded), id, loaded, &out, &ids);
    Resolved r;
    // Each resolved output must itself be a well-formed coded string, since the next pass reads
    // it. Validation has to stop exactly at its end.
    EXPECT_EQ(CParser::Validate(out.Ptr(), out.Ptr() + out.Count(), false), out.Ptr() + out.Count());
    for (wchar_t w : out)
        r.text += w == TERM_INTERMEDIATE ? L'|' : w == CONCAT_LITERAL ? L'>' : w == TERM_FINAL ? L'$' : w;
    r.ids.assign(ids.begin(), ids.end());
    return r;
}

// Ids come in string order and repeats are kept, so one that occurs twice is listed twice.
std::vector<TextId> Collect(const wchar_t* coded) {
    TArray<TextId> ids;
    TextParserCollectIds(coded, TermOf(coded), &ids);
    return std::vector<TextId>(ids.begin(), ids.end());
}

}  // namespace

TEST_F(TextTest, FormatPlaceholders) {
    struct Case {
        const wchar_t* coded;
        const wchar_t* loaded;
        const wchar_t* expected;
    };
    // Id 5 with two string parameters: 0x010A holds the two literals "hi" and "!", which join to
    // "hi!", and 0x010B is closed at once and gives an empty text.
    const std::wstring nestedLiteral = Coded({0x0105, 0x010A, 3, 'h', 'i', 1, 3, '!', 1, 1, 0x010B, 1, 0});
    // Just the value 1 gets [sing]; 0 gets [plur]. Names match in any case and %% gives one
    // percent sign. An unknown name, an absent parameter or a placeholder without its closing %
    // gives nothing. Brackets in a string parameter are escaped, so [k] cannot act as a tag later,
    // while those of the loaded text stay as they are.
    const Case cases[] = {
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 1234u, 0), L"%num1%", L">1[sep]234[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 1u, 0), L"%num1%", L">1[sing]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 1000000u, 0), L"%num1%", L">1[sep]000[sep]000[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 0u, 0), L"%num1%", L">0[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 4294967295u, 0), L"%num1%", L">4[sep]294[sep]967[sep]295[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1 + 5, 100u, 0), L"%NUM6%%% of %Num6%", L">100[plur]% of 100[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 7u, 0), L"a%num1x%b", L">ab|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 7u, 0), L"%foo%bar%num2%.", L">bar.|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 7u, 0), L"x%num1", L">x|$"},
        {TextEncodeParams(5, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1, 6u, 0), L"%num1%/%num1%", L">5[plur]/5[plur]|$"},
        {TextEncodeParams(5, TEXT_PARAM_STR1 + 2, L"[k]", TEXT_PARAM_NUM1, 2u, 0), L"<%str3%:%num1%>",
         L"><\\[k\\]:2[plur]>|$"},
        {nestedLiteral.c_str(), L"(%str1%)(%str2%)", L">(hi!)()|$"},
        // Substitutable numbers have no placeholder.
        {TextEncodeParams(5, 13, 9u, 0), L"[%num1%][%str1%]", L">[][]|$"},
    };
    for (const Case& c : cases) {
        Resolved r = Resolve(c.coded, 5, c.loaded);
        EXPECT_EQ(r.text, c.expected) << c.loaded;
        EXPECT_TRUE(r.ids.empty());
    }
}

TEST_F(TextTest, InnermostSegmentsResolveFirst) {
    // A(10) holds B(20) holds C(30); D(40) is joined after A.
    const wchar_t* c = TextEncode(30);
    const wchar_t* b = TextEncodeParams(20, TEXT_PARAM_CODED1, c, 0);
    const wchar_t* a = TextEncodeParams(10, TEXT_PARAM_CODED1, b, TEXT_PARAM_NUM1, 3u, 0);
    const wchar_t* s = TextConcatCoded(a, TextEncode(40));
    // 10 and 20 are absent because each still holds a coded string.
    EXPECT_EQ(Collect(s), (std::vector<TextId>{30, 40}));

    // B's string is not formattable while C is coded: resolving 20 changes nothing.
    TArray<wchar_t> same;
    TArray<TextId> none;
    TextParserResolve(s, TermOf(s), 20, L"b", &same, &none);
    EXPECT_EQ(WordsOf(same), WordsOf(s));
    EXPECT_TRUE(none.IsEmpty());

    // Each pass lists the segment that became innermost through it.
    TArray<wchar_t> s1, s2, s3;
    TArray<TextId> ids;
    TextParserResolve(s, TermOf(s), 30, L"c", &s1, &ids);
    EXPECT_EQ(std::vector<TextId>(ids.begin(), ids.end()), (std::vector<TextId>{20}));
    ids.Clear();
    TextParserResolve(s1.Ptr(), s1.Ptr() + s1.Count(), 20, L"b%str1%", &s2, &ids);
    EXPECT_EQ(std::vector<TextId>(ids.begin(), ids.end()), (std::vector<TextId>{10}));
    ids.Clear();
    // The %% here is no escape: the first sign closes %str1% and the second opens %num1%, which
    // gives "abc3".
    TextParserResolve(s2.Ptr(), s2.Ptr() + s2.Count(), 10, L"a%str1%%num1%", &s3, &ids);
    EXPECT_TRUE(ids.IsEmpty());
    // The joined segment 40 has come through all three passes untouched.
    EXPECT_EQ(Collect(s3.Ptr()), (std::vector<TextId>{40}));
    EXPECT_EQ(Resolve(s3.Ptr(), 40, L"d").text, L">abc3[plur]|>d|$");
}

TEST_F(TextTest, SameIdTwiceResolvesTogether) {
    // The second 30 is a bare id without parameters, so its %num1% comes out empty while the first
    // gives 2.
    const wchar_t* s = TextConcat(TextEncodeParams(30, TEXT_PARAM_NUM1, 2u, 0), 30);
    EXPECT_EQ(Collect(s), (std::vector<TextId>{30, 30}));
    EXPECT_EQ(Resolve(s, 30, L"x%num1%").text, L">x2[plur]|>x|$");
    // A resolved form: a literal followed by an id without a join word.
    const std::wstring mixed = Coded({3, 'x', 1, 0x0105, 0});
    EXPECT_EQ(Collect(mixed.c_str()), (std::vector<TextId>{5}));
    EXPECT_EQ(Resolve(mixed.c_str(), 5, L"y").text, L">x|>y|$");
}

TEST_F(TextTest, FindKeyTakesTheLastKeyedSegment) {
    // 5 with key 7, then 6, then 5 without a key, then 9 holding 5 with key 0x0123456789ABCDEF.
    const std::wstring s = Coded({0x0105, 0x8100, 0x0107, 2, 0x0106, 2, 0x0105, 0x0101, 0x0102, 2, 0x0109, 0x010A, 0x0105,
                                  0x8A51, 0xD324, 0xDAC3, 0x11EF, 1, 0});
    ASSERT_TRUE(TextValidateCoded(s.c_str()));
    uint64_t key = 1;
    TextParserFindKey(s.c_str(), TermOf(s.c_str()), 5, &key);
    EXPECT_EQ(key, 0x0123456789ABCDEFull);
    // The key still holds the earlier result, so 0 proves that a segment without a key clears it.
    TextParserFindKey(s.c_str(), TermOf(s.c_str()), 6, &key);
    EXPECT_EQ(key, 0u);
    // A later 5 without a key does not hide the earlier key 7.
    const std::wstring first = Coded({0x0105, 0x8100, 0x0107, 2, 0x0105, 0});
    TextParserFindKey(first.c_str(), TermOf(first.c_str()), 5, &key);
    EXPECT_EQ(key, 7u);
    // 9 is missing because it holds another coded string, whose id 5 is listed instead.
    EXPECT_EQ(Collect(s.c_str()), (std::vector<TextId>{5, 6, 5, 5}));
}
