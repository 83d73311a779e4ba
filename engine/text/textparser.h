// Walks over coded strings (codedstr.h): validation, and the passes that the
// text interface and the decoder run.  Every pass takes the words
// [data, term), term just past the final TERM_FINAL.
//
// Only CParser::Validate with assertOnError false is meant for data from
// outside: it reads nothing outside [data, term), refuses lists nested deeper
// than TEXT_MAX_NESTING and returns null on the first fault.  The passes run
// in asserting mode: they are given strings that were validated first.
//
// Passes record the range they walk (and, while resolving, the loaded string)
// in the text context, so an assertion can dump it; they do not nest through
// their entry points.  Keys are masked in the dump.
#pragma once

#include "engine/text/codedstr.h"

class CParser {
public:
    // The position after the terminating word of the top-level segment list
    // (term when the string is valid); with assertOnError false, null on the
    // first violation.  Asserting mode dumps the debug data before it fails.
    static const wchar_t* Validate(const wchar_t* data, const wchar_t* term, bool assertOnError);
    // The same with the nesting allowed below the top level given.
    static const wchar_t* Validate(const wchar_t* data, const wchar_t* term, bool assertOnError,
                                   unsigned maxNesting);
};

// Appends the ids of all innermost coded segments (those holding no coded
// segment in their parameters), in parse order, once per segment.
void TextParserCollectIds(const wchar_t* data, const wchar_t* term, TArray<TextId>* ids);

// The key of the last coded segment with this id that carries one; 0 when none.
void TextParserFindKey(const wchar_t* data, const wchar_t* term, TextId id, uint64_t* key);

// Appends a copy in which numeric parameters with codes in [firstCode,
// lastCode] are replaced through func (see TextSubstituteParams).
typedef const wchar_t* (*TextParserSubstituteFunc)(uint32_t value);
void TextParserSubstitute(const wchar_t* data, const wchar_t* term, unsigned firstCode, unsigned lastCode,
                          TextParserSubstituteFunc func, TArray<wchar_t>* output);

// Appends a copy in which every coded segment with this id whose parameters
// hold no coded segment becomes a literal segment of text (the loaded string,
// zero-terminated) formatted with the segment's parameters; appends to ids
// the ids of segments that became innermost through it.
//
// Formatting: "%%" gives "%"; %num1%..%num6% give the parameter's decimal
// digits with "[sep]" between groups of three and "[plur]" or "[sing]" after;
// %str1%..%str3% give a literal text parameter (escapes kept) or a resolved
// nested one; other placeholders and a "%" without a closing one give nothing.
void TextParserResolve(const wchar_t* data, const wchar_t* term, TextId id, const wchar_t* text,
                       TArray<wchar_t>* output, TArray<TextId>* ids);
