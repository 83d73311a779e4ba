// Coded strings from outside: the input is a stream of 16-bit words (little
// endian).  The silent validation must never read past the words or assert;
// what it accepts must survive every asserting pass: collecting ids, finding
// keys, substitution, and resolving string after string the way the decoder
// does, until only literal text is left.  The same words, zero-terminated,
// also go through the text interface as joined strings, nested strings and
// literal text; every result must be valid.
#include "engine/text/text.h"
#include "engine/text/textparser.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const unsigned MAX_WORDS = 4096;

static const wchar_t* NameOf(uint32_t value) {
    if (value % 3 == 0)
        return nullptr;
    return TextEncodeParams(value % 1000, TEXT_PARAM_NUM1, value, TEXT_PARAM_STR1, L"[n<a>me]", 0);
}

static void CheckValid(const wchar_t* coded, bool displayReady) {
    const wchar_t* term = coded;
    while (*term++) {
    }
    ASSERT_TEXT(CParser::Validate(coded, term, false) == term, "interface results are valid");
    ASSERT_TEXT(!displayReady || TextValidateCoded(coded), "results begin with a text id");
}

// Resolves the string the way the decoder does: every listed id arrives in
// turn and may list further ids; at the end no coded segment is left.
static void ResolveAll(const wchar_t* data, const wchar_t* term) {
    TArray<wchar_t> current, next;
    current.AddRange(data, (unsigned)(term - data));
    TArray<TextId> pending, listed;
    TextParserCollectIds(current.Ptr(), current.Ptr() + current.Count(), &pending);
    for (unsigned i = 0; i < pending.Count(); ++i) {
        TextId id = pending[i];
        uint64_t key;
        TextParserFindKey(current.Ptr(), current.Ptr() + current.Count(), id, &key);
        next.Clear();
        listed.Clear();
        TextParserResolve(current.Ptr(), current.Ptr() + current.Count(), id, L"<%num1%|%STR1%|%str2%|%str3%>%%", &next,
                          &listed);
        ASSERT_TEXT(CParser::Validate(next.Ptr(), next.Ptr() + next.Count(), false) == next.Ptr() + next.Count(),
                    "a resolved string is valid");
        pending.AddRange(listed.Ptr(), listed.Count());
        current = std::move(next);
    }
    listed.Clear();
    TextParserCollectIds(current.Ptr(), current.Ptr() + current.Count(), &listed);
    ASSERT_TEXT(listed.IsEmpty(), "every segment resolved");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    unsigned count = (unsigned)(size / 2);
    if (count > MAX_WORDS)
        return 0;
    // Exactly sized, so a read past the words is an overrun.
    wchar_t* words = (wchar_t*)malloc(count ? count * sizeof(wchar_t) : 1);
    memcpy(words, bytes, count * sizeof(wchar_t));
    const wchar_t* term = words + count;

    const wchar_t* end = CParser::Validate(words, term, false);
    ASSERT_TEXT(!end || (end > words && end <= term), "validation ends inside the words");
    bool valid = end == term;
    bool ready = TextValidateCodedRange(words, term);
    ASSERT_TEXT(valid || !ready, "a display-ready string is valid");
    if (valid) {
        ResolveAll(words, term);
        TArray<wchar_t> substituted;
        TextParserSubstitute(words, term, 13, 15, NameOf, &substituted);
    }

    // The same words up to their first 0, as a zero-terminated string.
    wchar_t* text = (wchar_t*)malloc((count + 1) * sizeof(wchar_t));
    memcpy(text, words, count * sizeof(wchar_t));
    text[count] = 0;
    CheckValid(TextConcatCoded(TextEncode(1), text), true);
    CheckValid(TextConcat(text, 2), false);
    CheckValid(TextAddParams(text, TEXT_PARAM_NUM1, count, 0), true);
    CheckValid(TextSubstituteParams(text, 13, 15, NameOf), false);
    CheckValid(TextEncodeParams(3, TEXT_PARAM_CODED1, text, TEXT_PARAM_STR1 + 1, text, 0), true);
    TArray<wchar_t> array;
    array.AddRange(words, count);
    CheckValid(TextAppendParamsToBuffer(&array, 4, TEXT_PARAM_NUM1, 1u, 0), false);
    CheckValid(TextAppendCodedToBuffer(&array, text), false);
    TextBufferRecycle();

    free(text);
    free(words);
    return 0;
}
