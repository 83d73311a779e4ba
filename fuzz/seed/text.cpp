// Coded strings written by the text interface: ids and numbers of every
// width, keys, literal texts with escapes, nested strings, joins,
// substitution results, resolved forms and the deepest nesting allowed.
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/textparser.h"
#include "fuzz/seed/seed.h"

// Encodes text ids with parameters, nests and joins the results, and stores each coded string as
// raw wchar_t units. This overload measures the string and includes its terminator, while the
// array overload writes exactly the counted elements. Later seeds reuse the nested string built
// earlier, so the order of the steps matters.
static void Seed(const char* dir, const char* name, const wchar_t* coded) {
    SeedWrite(dir, name, coded, (StrLen(coded) + 1) * sizeof(wchar_t));
}

static void Seed(const char* dir, const char* name, const TArray<wchar_t>& array) {
    SeedWrite(dir, name, array.Ptr(), array.Count() * sizeof(wchar_t));
}

// Zero yields null instead of a coded name; the substituted seed carries 9, 0 and 3 as its
// parameter values.
static const wchar_t* Name(uint32_t value) { return value ? TextEncodeParams(value, TEXT_PARAM_STR1, L"Orl", 0) : nullptr; }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "id0", TextEncode(0));
    // Arguments run in pairs of tag and value, and the final 0 closes the list.
    Seed(dir, "numbers", TextEncodeParams(100000, TEXT_PARAM_NUM1, 1234u, TEXT_PARAM_NUM1 + 1, 4294967295u, 13, 32512u, 0));
    Seed(dir, "literal", TextEncodeParams(5, TEXT_PARAM_STR1, L"a[b]\\c<d>", TEXT_PARAM_STR1 + 2, L"", 0));
    const wchar_t* inner = TextEncodeParams(30, TEXT_PARAM_NUM1, 1u, 0);
    const wchar_t* middle = TextEncodeParams(20, TEXT_PARAM_CODED1, inner, TEXT_PARAM_STR1, L"x", 0);
    const wchar_t* outer = TextEncodeParams(10, TEXT_PARAM_CODED1, middle, TEXT_PARAM_CODED1 + 2, TextEncode(31), 0);
    Seed(dir, "nested", outer);
    Seed(dir, "joined", TextConcatCoded(outer, TextConcat(TextEncode(40), 41)));
    Seed(dir, "substituted", TextSubstituteParams(TextEncodeParams(7, 13, 9u, 14, 0u, 15, 3u, 0), 13, 15, Name));

    TArray<wchar_t> keyed;
    // The call order is the order in the array: number, key, terminator, then the parameters.
    CodedAppendNumber(&keyed, 70000);
    CodedAppendKey(&keyed, 0x0123456789ABCDEFull);
    keyed.Add(TERM_FINAL);
    TextAppendParamsToBuffer(&keyed, 5, TEXT_PARAM_NUM1, 2u, 0);
    Seed(dir, "keyed", keyed);

    TArray<wchar_t> resolved;
    TArray<TextId> ids;
    const wchar_t* joined = TextConcatCoded(outer, TextEncode(40));
    // The end pointer lies one past the terminator, hence the + 1.
    TextParserResolve(joined, joined + StrLen(joined) + 1, 30, L"%num1%:%%", &resolved, &ids);
    Seed(dir, "resolved", resolved);

    const wchar_t* deep = TextEncode(1);
    // Each pass wraps the previous string, so id 0 sits innermost among the wrappers.
    for (unsigned i = 0; i < TEXT_MAX_NESTING; ++i)
        deep = TextEncodeParams(i, TEXT_PARAM_CODED1, deep, 0);
    Seed(dir, "deepest", deep);
    return 0;
}
