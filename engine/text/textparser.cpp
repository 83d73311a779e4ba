/*
 * Walks coded strings: lists of segments, each either literal text or a text id with an optional
 * key and parameters, where a parameter can hold a nested list. Validation, id collection, key
 * search, substitution and resolving all share this recursion and the same sub-parsers, which take
 * a position and return the one after what they read. A Walk carries the bounds and the failure
 * policy. The TextParser functions also open a ParserPass, which records the range for the dump,
 * so they must not overlap. TextParserCollectIds gives the ids that can be resolved first; each
 * TextParserResolve adds those it made ready, working from the inside outwards.
 */
#include "engine/text/textparser.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/text/textctx.h"

namespace {

// One walk over [start, term).  Asserting walks dump the debug data and end
// in the assertion handler at the first violation; silent walks record where
// it happened and return null all the way out.
struct Walk {
    const wchar_t* start;
    const wchar_t* term;
    bool           assertOnError;
    unsigned       maxNesting;
    // Set by a silent walk only, at the word that broke a rule; DumpKeyMask reads it to know where
    // the walk stopped.
    const wchar_t* fault = nullptr;
    // The dump's key mask: keys met so far (one flag per word from start),
    // and the start of a key being read.
    TArray<uint8_t>* keyMask = nullptr;
    // Stays set when ReadId fails inside a key, so that the digits before the fault can be hidden
    // too; cleared once the key is complete.
    const wchar_t*   openKey = nullptr;

    // maxNesting counts levels of nested lists below the top one: 0 allows none, and 1 allows a
    // nested list that holds no further list.
    Walk(const wchar_t* data, const wchar_t* term_, bool assertOnError_, unsigned maxNesting_ = TEXT_MAX_NESTING)
        : start(data), term(term_), assertOnError(assertOnError_), maxNesting(maxNesting_) {}

    // Returns null so that WALK_CHECK can hand it on as the result of the failed sub-parser.
    const wchar_t* Fail(const wchar_t* at, const char* expression, const char* file, int line);
};

}  // namespace

// Returns from the function it stands in, so it fits only functions that return a position; those
// returning bool or void call Fail themselves. The do-while makes it one statement, which lets
// ListEnd use it in an unbraced if and else.
#define WALK_CHECK(walk, cond, at, text)                                \
    do {                                                                \
        if (!(cond))                                                    \
            return (walk).Fail((at), (text), __FILE__, __LINE__);       \
    } while (0)

// ---------------------------------------------------------------------------
// The debug dump

// Words of the dump: enough to see the shape of a string without flooding
// the log queue the crash report reads.
static const unsigned DUMP_MAX_WORDS = 2048;

// Logs eight words to a line in hex, with stars for those whose flag in masked is set; a null
// masked shows them all.
static void DumpWords(const wchar_t* data, unsigned count, const uint8_t* masked) {
    // Eight words of five characters each, four digits or stars and a space, plus the terminating
    // zero.
    char line[8 * 5 + 1];
    unsigned shown = count < DUMP_MAX_WORDS ? count : DUMP_MAX_WORDS;
    for (unsigned i = 0; i < shown; i += 8) {
        unsigned used = 0;
        for (unsigned j = i; j < shown && j < i + 8; ++j) {
            if (masked && masked[j])
                used += StrPrintf(line + used, sizeof(line) - used, "**** ");
            else
                used += StrPrintf(line + used, sizeof(line) - used, "%04x ", (unsigned)data[j]);
        }
        LogMsg(LOG_WARNING, "%s", line);
    }
    if (shown < count)
        LogMsg(LOG_WARNING, "(%u more words)", count - shown);
    LogMsg(LOG_WARNING, "%s", "");
}

static const wchar_t* ValidateList(Walk& walk, const wchar_t* data, unsigned depth);

// Which words of [start, term) to hide: the keys a silent walk meets, and
// from where that walk stops (or the key it was reading) every word that can
// be a digit of a longer number.
static void DumpKeyMask(const wchar_t* start, const wchar_t* term, TArray<uint8_t>* mask) {
    // One flag per word, so an index into the mask is the word's distance from start.
    unsigned count = (unsigned)(term - start);
    mask->SetCount(count);
    MemZero(mask->Ptr(), count);
    // The walk must be silent: an asserting one would fail at the same fault, enter the dump again
    // and recurse without end.
    Walk walk(start, term, false);
    walk.keyMask = mask;
    // On success this is the position after the top-level list. That is term after TERM_FINAL,
    // leaving the loop below nothing to do; after a TERM_INTERMEDIATE the words beyond it are
    // still scanned.
    const wchar_t* from = ValidateList(walk, start, 0);
    if (!from)
        from = walk.openKey ? walk.openKey : walk.fault;
    for (const wchar_t* p = from; p < term; ++p)
        if (*p & WORD_BIT_MORE)
            (*mask)[(unsigned)(p - start)] = 1;
}

// Logs the failing data and, while a text is being resolved, that text. It runs inside a failure,
// so it relies on nothing but the context and the silent walk of DumpKeyMask.
static void TextParserDump(const wchar_t* start, const wchar_t* term) {
    TextContext* context = TextContextGet();
    // The range of an open pass replaces the one passed in, so the log shows the whole string
    // being worked on even if a different walk failed during the pass.
    if (context->parserDebugDataStart && context->parserDebugDataTerm) {
        start = context->parserDebugDataStart;
        term = context->parserDebugDataTerm;
    }
    if (start && term > start) {
        TArray<uint8_t> mask;
        DumpKeyMask(start, term, &mask);
        LogMsg(LOG_WARNING, "Text parser data string:");
        DumpWords(start, (unsigned)(term - start), mask.Ptr());
    }
    // Set by TextParserResolve for the length of its pass, otherwise null.
    if (const wchar_t* text = context->parserDebugSubstituteString) {
        LogMsg(LOG_WARNING, "Text parser substitute string %u:", context->parserDebugSubstituteId);
        DumpWords(text, StrLen(text), nullptr);
    }
}

const wchar_t* Walk::Fail(const wchar_t* at, const char* expression, const char* file, int line) {
    // The dump has to come first, because control is not expected back from the assertion handler.
    if (assertOnError) {
        TextParserDump(start, term);
        ErrAssertFail(expression, file, line);
    }
    fault = at;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Sub-parsers shared by every walk

static const wchar_t* ReadNumber(Walk& walk, const wchar_t* data, uint64_t* value) {
    // Digits come most significant first, and every word but the last carries WORD_BIT_MORE. Two
    // words with digits a and b give a * TEXT_NUMBER_RADIX + b. The sum is kept modulo 2 to the
    // 64th, and value is written only when the number is complete.
    uint64_t v = 0;
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        // Keeps the subtraction below from going under zero, and stops the number at any
        // terminator or segment mark.
        WALK_CHECK(walk, (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, data,
                   "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        v += (uint64_t)((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        ++data;
        if (!(word & WORD_BIT_MORE)) {
            *value = v;
            return data;
        }
        v *= TEXT_NUMBER_RADIX;
    }
}

static const wchar_t* SkipNumber(Walk& walk, const wchar_t* data) {
    uint64_t value;
    return ReadNumber(walk, data, &value);
}

// A text id and the key after it (0 when there is none).
static const wchar_t* ReadId(Walk& walk, const wchar_t* data, TextId* id, uint64_t* key, bool* hasKey) {
    uint64_t value;
    data = ReadNumber(walk, data, &value);
    if (!data)
        return nullptr;
    *id = (TextId)value;
    *key = 0;
    *hasKey = data < walk.term && (*data & WORD_BIT_MORE);
    // A key is recognised only by WORD_BIT_MORE on its first word, so it takes at least two words.
    // A number of one word after the id would be read as a parameter code instead.
    if (*hasKey) {
        // Must be set before the key is read, as a failure in ReadNumber leaves it behind for the
        // dump.
        walk.openKey = data;
        const wchar_t* keyStart = data;
        data = ReadNumber(walk, data, key);
        if (!data)
            return nullptr;
        walk.openKey = nullptr;
        // Only the walk made by DumpKeyMask has a mask; there the words of the finished key are
        // flagged, its last digit included.
        if (walk.keyMask)
            for (const wchar_t* p = keyStart; p < data; ++p)
                (*walk.keyMask)[(unsigned)(p - walk.start)] = 1;
    }
    return data;
}

static const wchar_t* SkipId(Walk& walk, const wchar_t* data) {
    TextId id;
    uint64_t key;
    bool hasKey;
    return ReadId(walk, data, &id, &key, &hasKey);
}

// Literal characters up to and including TERM_INTERMEDIATE.
static const wchar_t* SkipLiteral(Walk& walk, const wchar_t* data) {
    // Any word below STRING_CHAR_FIRST other than TERM_INTERMEDIATE is a violation, so a literal
    // cannot run on into the structure after it. An empty literal, just the terminator, is
    // accepted.
    for (;; ++data) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        if (*data == TERM_INTERMEDIATE)
            return data + 1;
        WALK_CHECK(walk, *data >= STRING_CHAR_FIRST, data,
                   "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    }
}

// A parameter other than a nested list: its code word and value.
static const wchar_t* SkipParam(Walk& walk, const wchar_t* data) {
    // Reads the code word without a bounds check: callers have already tested data against term.
    // They must also have sent nested lists elsewhere, since those need the depth.
    WALK_CHECK(walk, IsParam(*data), data, "IsParam(data)");
    WALK_CHECK(walk, !IsParamSegment(*data), data, "!IsParamSegment(data)");
    return IsParamLiteral(*data) ? SkipLiteral(walk, data + 1) : SkipNumber(walk, data + 1);
}

// The terminating word of a list: TERM_INTERMEDIATE never ends the buffer,
// TERM_FINAL always does.
static const wchar_t* ListEnd(Walk& walk, const wchar_t* data) {
    // The caller has seen that the word is one of the two terminators. A nested list closed by
    // TERM_FINAL passes here, but then ends at term, and the enclosing list fails its next bounds
    // check; in effect nested lists must close with TERM_INTERMEDIATE.
    if (*data == TERM_INTERMEDIATE)
        WALK_CHECK(walk, data + 1 < walk.term, data, "data + 1 < term");
    else
        WALK_CHECK(walk, data + 1 == walk.term, data, "data + 1 == term");
    return data + 1;
}

// Called with the depth of the enclosing list before stepping into depth + 1, which bounds the
// recursion. The returned position matters only to silent walks, which test it for null.
static const wchar_t* CheckNesting(Walk& walk, const wchar_t* data, unsigned depth) {
    WALK_CHECK(walk, depth < walk.maxNesting, data, "depth < TEXT_MAX_NESTING");
    return data;
}

// Copies literal characters up to (not including) TERM_INTERMEDIATE; returns
// the position after it.
static const wchar_t* CopyLiteral(Walk& walk, const wchar_t* data, TArray<wchar_t>* output) {
    // SkipLiteral returns the position after the terminator, so end - 1 is the terminator itself
    // and is left out. The result is used untested, which needs an asserting walk.
    const wchar_t* end = SkipLiteral(walk, data);
    output->AddRange(data, (unsigned)(end - 1 - data));
    return end;
}

// ---------------------------------------------------------------------------
// Validation

static const wchar_t* ValidateList(Walk& walk, const wchar_t* data, unsigned depth) {
    // Each turn reads one segment or the list's terminator, so an empty list is valid. The
    // comparisons here rely on the order of the control words: both terminators come first, and
    // nothing up to CONCAT_LITERAL can begin a parameter.
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        if (word <= TERM_INTERMEDIATE)
            return ListEnd(walk, data);
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(walk, data + 1);
        } else {
            // CONCAT_CODED may be missing at the start of a list or after a literal, where a bare
            // id is unambiguous. After a coded segment it is required, as the loop below would
            // take the id for a parameter.
            data = SkipId(walk, word == CONCAT_CODED ? data + 1 : data);
            // Ends with data null after a failure, or at the word that closes the segment, which
            // is left for the outer loop to read.
            while (data) {
                WALK_CHECK(walk, data < walk.term, data, "data < term");
                word = *data;
                if (word <= CONCAT_LITERAL)
                    break;
                // A list that is too deep is not entered; null takes the same way out as any other
                // failure.
                if (IsParamSegment(word))
                    data = CheckNesting(walk, data, depth) ? ValidateList(walk, data + 1, depth + 1) : nullptr;
                else
                    data = SkipParam(walk, data);
            }
        }
        if (!data)
            return nullptr;
    }
}

const wchar_t* CParser::Validate(const wchar_t* data, const wchar_t* term, bool assertOnError) {
    return Validate(data, term, assertOnError, TEXT_MAX_NESTING);
}

// Returns the position after the top-level list, which is term when it closes with TERM_FINAL, or
// null when a silent walk fails. It opens no ParserPass, so it can run while a pass is open.
const wchar_t* CParser::Validate(const wchar_t* data, const wchar_t* term, bool assertOnError, unsigned maxNesting) {
    ASSERT(data && term);
    Walk walk(data, term, assertOnError, maxNesting);
    return ValidateList(walk, data, 0);
}

// Gives null, with value untouched, if the range is empty, the number is cut off or a word is not
// a digit.
const wchar_t* CodedNumberRead(const wchar_t* data, const wchar_t* term, uint64_t* value) {
    Walk walk(data, term, false);
    return ReadNumber(walk, data, value);
}

// ---------------------------------------------------------------------------
// Passes

namespace {

// Records the range of a pass in the debug data for its duration.
class ParserPass {
public:
    ParserPass(const wchar_t* data, const wchar_t* term) : m_context(TextContextGet()) {
        // One range at a time: opening a second pass before the first has closed asserts here. The
        // substitute function runs inside a pass, so it must not start one of its own.
        ASSERT_TEXT(!m_context->parserDebugDataStart, "!context->parserDebugDataStart");
        ASSERT_TEXT(!m_context->parserDebugDataTerm, "!context->parserDebugDataTerm");
        ASSERT(data);
        ASSERT(term);
        m_context->parserDebugDataStart = data;
        m_context->parserDebugDataTerm = term;
    }
    ~ParserPass() {
        ASSERT_TEXT(m_context->parserDebugDataStart, "context->parserDebugDataStart");
        ASSERT_TEXT(m_context->parserDebugDataTerm, "context->parserDebugDataTerm");
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
        // TextParserResolve sets these two after opening its pass and leaves the clearing to this
        // destructor.
        m_context->parserDebugSubstituteId = 0;
        m_context->parserDebugSubstituteString = nullptr;
    }
    TextContext* Context() const { return m_context; }

private:
    TextContext* m_context;
};

}  // namespace

// Collects the ids of innermost segments; *holdsCoded is set when the list
// holds a coded segment at its own level.
static const wchar_t* CollectList(Walk& walk, const wchar_t* data, unsigned depth, TArray<TextId>* ids,
                                  bool* holdsCoded) {
    // Takes asserting walks only: the results of the sub-parsers are used without a null test. Ids
    // are added in the order of the string, and repeated ids are kept.
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        if (word <= TERM_INTERMEDIATE)
            return ListEnd(walk, data);
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(walk, data + 1);
            continue;
        }
        // The flag covers this level alone, and that is enough: a deeper coded segment can only
        // sit within the parameters of one at this level.
        if (holdsCoded)
            *holdsCoded = true;
        TextId id;
        uint64_t key;
        bool hasKey, innermost = true;
        data = ReadId(walk, word == CONCAT_CODED ? data + 1 : data, &id, &key, &hasKey);
        for (;;) {
            WALK_CHECK(walk, data < walk.term, data, "data < term");
            word = *data;
            if (word <= CONCAT_LITERAL)
                break;
            if (IsParamSegment(word)) {
                bool nestedCoded = false;
                CheckNesting(walk, data, depth);
                data = CollectList(walk, data + 1, depth + 1, ids, &nestedCoded);
                // One coded child in any nested list is enough to rule the segment out. If A holds
                // a list with B, and B holds only numbers, B is added and A is not.
                innermost = innermost && !nestedCoded;
            } else {
                data = SkipParam(walk, data);
            }
        }
        // Added only after all parameters are read, since the last one may still hold a coded
        // segment.
        if (innermost)
            ids->Add(id);
    }
}

// Appends to ids without emptying it first.
void TextParserCollectIds(const wchar_t* data, const wchar_t* term, TArray<TextId>* ids) {
    ParserPass pass(data, term);
    Walk walk(data, term, true);
    CollectList(walk, data, 0, ids, nullptr);
}

// Visits every coded segment at every depth and does not stop at a match. Like CollectList it
// needs an asserting walk.
static const wchar_t* FindKeyList(Walk& walk, const wchar_t* data, unsigned depth, TextId wanted, uint64_t* found) {
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        if (word <= TERM_INTERMEDIATE)
            return ListEnd(walk, data);
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(walk, data + 1);
            continue;
        }
        TextId id;
        uint64_t key;
        bool hasKey;
        data = ReadId(walk, word == CONCAT_CODED ? data + 1 : data, &id, &key, &hasKey);
        // A later match overwrites an earlier one, and parameters are visited after their segment,
        // so the last match in the string wins. A match without a key leaves the value as it was.
        if (id == wanted && hasKey)
            *found = key;
        for (;;) {
            WALK_CHECK(walk, data < walk.term, data, "data < term");
            word = *data;
            if (word <= CONCAT_LITERAL)
                break;
            if (IsParamSegment(word)) {
                CheckNesting(walk, data, depth);
                data = FindKeyList(walk, data + 1, depth + 1, wanted, found);
            } else {
                data = SkipParam(walk, data);
            }
        }
    }
}

// The key is 0 when the id does not occur or has no key.
void TextParserFindKey(const wchar_t* data, const wchar_t* term, TextId id, uint64_t* key) {
    ParserPass pass(data, term);
    Walk walk(data, term, true);
    *key = 0;
    FindKeyList(walk, data, 0, id, key);
}

namespace {
// Both ends are included. A code's distance from firstCode picks the parameter that replaces it.
struct SubstituteRange {
    unsigned                 firstCode;
    unsigned                 lastCode;
    TextParserSubstituteFunc func;
};
}  // namespace

// Copies the list to output word for word, except numeric parameters whose code lies in the range.
// Each of those becomes a nested list, or an empty literal when the function has no string for its
// value.
static const wchar_t* SubstituteList(Walk& walk, const wchar_t* data, unsigned depth, const SubstituteRange& range,
                                     TArray<wchar_t>* output) {
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        if (word <= TERM_INTERMEDIATE) {
            // Checked before it is copied; the terminator is kept as it stood, so nested and outer
            // lists close as in the input.
            const wchar_t* end = ListEnd(walk, data);
            output->Add(word);
            return end;
        }
        const wchar_t* end = word == CONCAT_LITERAL ? SkipLiteral(walk, data + 1)
                                                    : SkipId(walk, word == CONCAT_CODED ? data + 1 : data);
        output->AddRange(data, (unsigned)(end - data));
        data = end;
        if (word == CONCAT_LITERAL)
            continue;
        for (;;) {
            WALK_CHECK(walk, data < walk.term, data, "data < term");
            word = *data;
            if (word <= CONCAT_LITERAL)
                break;
            unsigned code = word - WORD_VALUE_BASE;
            // Tested before the range, so a nested list is always entered and not replaced, even
            // if its code falls in the range.
            if (IsParamSegment(word)) {
                CheckNesting(walk, data, depth);
                output->Add(word);
                data = SubstituteList(walk, data + 1, depth + 1, range, output);
            } else if (IsParam(word) && code >= range.firstCode && code <= range.lastCode) {
                WALK_CHECK(walk, IsParamNumeric(word), data, "IsParamNumeric(data)");
                uint64_t value;
                data = ReadNumber(walk, data + 1, &value);
                // With a code of firstCode + 1 the new parameter is TEXT_PARAM_CODED1 + 1 holding
                // the returned string, or TEXT_PARAM_STR1 + 1 holding nothing. The string is
                // copied up to its zero and not searched for parameters itself; the
                // TERM_INTERMEDIATE added below closes either form.
                if (const wchar_t* coded = range.func((uint32_t)value)) {
                    output->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_CODED1 + code - range.firstCode));
                    output->AddRange(coded, StrLen(coded));
                } else {
                    output->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_STR1 + code - range.firstCode));
                }
                output->Add(TERM_INTERMEDIATE);
            } else {
                end = SkipParam(walk, data);
                output->AddRange(data, (unsigned)(end - data));
                data = end;
            }
        }
    }
}

// Appends to output without emptying it. The function is called once for each parameter in range,
// equal values included.
void TextParserSubstitute(const wchar_t* data, const wchar_t* term, unsigned firstCode, unsigned lastCode,
                          TextParserSubstituteFunc func, TArray<wchar_t>* output) {
    ParserPass pass(data, term);
    ASSERT(func);
    Walk walk(data, term, true);
    SubstituteList(walk, data, 0, SubstituteRange{firstCode, lastCode, func}, output);
}

// ---------------------------------------------------------------------------
// Resolving and formatting

namespace {

// What stays the same through all levels of one resolving pass. The ids array is both result and
// scratch space, as ParamsHoldCoded appends to it and then trims it back.
struct ResolveJob {
    TextId           id;
    const wchar_t*   text;
    TArray<wchar_t>* output;
    TArray<TextId>*  ids;
};

// What the coded segments of a nested list told their enclosing segment.
struct ResolveChildren {
    bool resolved = false;
    bool unresolved = false;
};

// The name includes the closing "%", so matching five characters also proves that the placeholder
// is closed there.
struct Placeholder {
    const wchar_t* name;  // the five characters after the opening "%"
    unsigned       code;  // 1 to 9
    uint32_t       hash;
};

}  // namespace

// The parameter code a placeholder names (1 to 9), 0 for none.
static unsigned PlaceholderCode(const wchar_t* name) {
    static const struct Placeholders {
        Placeholder rows[9] = {
            {L"num1%", 1, 0}, {L"num2%", 2, 0}, {L"num3%", 3, 0}, {L"num4%", 4, 0}, {L"num5%", 5, 0},
            {L"num6%", 6, 0}, {L"str1%", 7, 0}, {L"str2%", 8, 0}, {L"str3%", 9, 0},
        };
        // Fills in the hashes once, on the first call, because the rows are written with 0.
        Placeholders() {
            for (Placeholder& p : rows)
                p.hash = StrHashI(p.name, 5);
        }
    } s_placeholders;
    uint32_t hash = StrHashI(name, 5);
    // The hash weeds out most names cheaply; the comparison then settles it, so a chance hash
    // match cannot pick a wrong parameter. Case is ignored in both.
    for (const Placeholder& p : s_placeholders.rows)
        if (p.hash == hash && !StrCmpI(p.name, name, 5))
            return p.code;
    return 0;
}

// The position after a parameter, nested lists included.
static const wchar_t* SkipAnyParam(Walk& walk, const wchar_t* data, unsigned depth) {
    // Used to step over parameters without copying. The result of CheckNesting is ignored, so the
    // walk must be an asserting one.
    if (!IsParamSegment(*data))
        return SkipParam(walk, data);
    CheckNesting(walk, data, depth);
    return ValidateList(walk, data + 1, depth + 1);
}

// The first parameter from params on whose code (a nested list's less 3) is code.
static const wchar_t* FindParam(Walk& walk, const wchar_t* params, unsigned depth, unsigned code) {
    // Scans from the segment's first parameter each time, so placeholders may come in any order
    // and more than once. Of two parameters with the same code the first is used.
    for (const wchar_t* data = params;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        if (*data <= CONCAT_LITERAL)
            return nullptr;
        unsigned own = *data - WORD_VALUE_BASE;
        // Lets a nested list fill a string placeholder: code 10 less 3 is 7, the code of %str1%.
        if ((IsParamSegment(*data) ? own - 3 : own) == code)
            return data;
        data = SkipAnyParam(walk, data, depth);
    }
}

static void FormatNumber(uint32_t value, TArray<wchar_t>* output) {
    // Enough for the largest 32-bit value, 4294967295, which has ten digits.
    wchar_t digits[10];
    unsigned count = 0;
    // Stores the digits lowest first; the test on count makes 0 yield one digit instead of none.
    for (uint32_t v = value; count == 0 || v; v /= 10)
        digits[count++] = (wchar_t)(L'0' + v % 10);
    // i is the number of digits still to come, so a separator follows when that is a multiple of
    // three but not 0. 1234567 gives 1[sep]234[sep]567[plur]. The tags are left for TextFixupApply
    // to turn into text.
    for (unsigned i = count; i-- > 0;) {
        output->Add(digits[i]);
        if (i && !(i % 3))
            output->AddRange(L"[sep]", 5);
    }
    // Tells the fix-ups whether the number before it is singular; 0 counts as plural.
    if (value == 1)
        output->AddRange(L"[sing]", 6);
    else
        output->AddRange(L"[plur]", 6);
}

static void FormatParam(Walk& walk, const wchar_t* data, TArray<wchar_t>* output) {
    wchar_t word = *data++;
    if (IsParamLiteral(word)) {
        CopyLiteral(walk, data, output);
    } else if (IsParamSegment(word)) {
        // A ready segment's nested lists hold literal segments only.
        while (*data != TERM_INTERMEDIATE) {
            // Cannot fail for a segment that passed ParamsHoldCoded, which is why that test must
            // come before formatting. The literals are joined with nothing between them.
            if (*data != CONCAT_LITERAL) {
                walk.Fail(data, "*data == CONCAT_LITERAL", __FILE__, __LINE__);
                return;
            }
            data = CopyLiteral(walk, data + 1, output);
        }
    } else {
        // Only the low 32 bits of the number are shown.
        uint64_t value;
        ReadNumber(walk, data, &value);
        FormatNumber((uint32_t)value, output);
    }
}

// Writes the loaded text with its placeholders filled from the parameters at
// params; returns the segment's terminating word.
static const wchar_t* FormatSegment(Walk& walk, const wchar_t* params, unsigned depth, const ResolveJob& job) {
    // Copies the text character by character and acts only on "%": a doubled one gives a single
    // "%", and a known placeholder gives its parameter.
    for (const wchar_t* text = job.text; *text;) {
        if (*text != L'%') {
            job.output->Add(*text++);
            continue;
        }
        if (text[1] == L'%') {
            job.output->Add(L'%');
            text += 2;
            continue;
        }
        // An unknown name gives 0 and is dropped together with both its percent signs: "a%foo%b"
        // comes out as "ab". A known name without a matching parameter vanishes the same way.
        unsigned code = PlaceholderCode(text + 1);
        const wchar_t* close = StrChr(text + 1, L'%');
        // Without a closing "%" the rest of the text is dropped.
        if (!close)
            break;
        text = close + 1;
        if (const wchar_t* param = code ? FindParam(walk, params, depth, code) : nullptr)
            FormatParam(walk, param, job.output);
    }
    // The text may have used the parameters in any order or not at all, so they are stepped over
    // separately to find where the segment ends.
    const wchar_t* data = params;
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        if (*data <= CONCAT_LITERAL)
            return data;
        data = SkipAnyParam(walk, data, depth);
    }
}

// True when a nested list in the parameters at data holds a coded segment.
static bool ParamsHoldCoded(Walk& walk, const wchar_t* data, unsigned depth, TArray<TextId>* ids) {
    // Any coded segment, however deep, has an innermost one within it or is one itself, so
    // CollectList adds at least one id exactly when something coded is there. The count tells, and
    // SetCount then removes the ids again.
    unsigned listed = ids->Count();
    for (;;) {
        if (data >= walk.term) {
            walk.Fail(data, "data < term", __FILE__, __LINE__);
            break;
        }
        if (*data <= CONCAT_LITERAL)
            break;
        if (IsParamSegment(*data)) {
            CheckNesting(walk, data, depth);
            data = CollectList(walk, data + 1, depth + 1, ids, nullptr);
        } else {
            data = SkipParam(walk, data);
        }
    }
    bool holds = ids->Count() != listed;
    ids->SetCount(listed);
    return holds;
}

// Copies the list to output, turning each ready segment with the wanted id into a literal one.
// enclosing belongs to the segment whose parameter this list is, and is null at the top level; all
// nested lists of one segment report to the same one.
static const wchar_t* ResolveList(Walk& walk, const wchar_t* data, unsigned depth, const ResolveJob& job,
                                  ResolveChildren* enclosing) {
    TArray<wchar_t>* output = job.output;
    for (;;) {
        WALK_CHECK(walk, data < walk.term, data, "data < term");
        wchar_t word = *data;
        if (word <= TERM_INTERMEDIATE) {
            const wchar_t* end = ListEnd(walk, data);
            output->Add(word);
            return end;
        }
        if (word == CONCAT_LITERAL) {
            const wchar_t* end = SkipLiteral(walk, data + 1);
            output->AddRange(data, (unsigned)(end - data));
            data = end;
            continue;
        }
        const wchar_t* segment = data;
        TextId id;
        uint64_t key;
        bool hasKey;
        const wchar_t* params = ReadId(walk, word == CONCAT_CODED ? data + 1 : data, &id, &key, &hasKey);
        // A segment whose parameters still hold coded text must wait, even if the id matches,
        // because FormatParam can only join literals.
        if (id == job.id && !ParamsHoldCoded(walk, params, depth, job.ids)) {
            // The literal mark replaces the id and the CONCAT_CODED before it. FormatSegment
            // returns the word after the parameters, so the next segment is copied with its own
            // mark.
            output->Add(CONCAT_LITERAL);
            data = FormatSegment(walk, params, depth, job);
            output->Add(TERM_INTERMEDIATE);
            if (enclosing)
                enclosing->resolved = true;
            continue;
        }
        // Also set for a segment that becomes ready in this very pass, as its own text is still to
        // come and the enclosing one must wait for it.
        if (enclosing)
            enclosing->unresolved = true;
        // Id and key are copied as they stand, with CONCAT_CODED if there was one, so the segment
        // can be resolved by a later pass.
        output->AddRange(segment, (unsigned)(params - segment));
        ResolveChildren children;
        for (data = params;;) {
            WALK_CHECK(walk, data < walk.term, data, "data < term");
            word = *data;
            if (word <= CONCAT_LITERAL)
                break;
            if (IsParamSegment(word)) {
                CheckNesting(walk, data, depth);
                output->Add(word);
                data = ResolveList(walk, data + 1, depth + 1, job, &children);
            } else {
                const wchar_t* end = SkipParam(walk, data);
                output->AddRange(data, (unsigned)(end - data));
                data = end;
            }
        }
        // Every child is text now: this segment's own string can be asked for.
        if (children.resolved && !children.unresolved)
            job.ids->Add(id);
    }
}

// Handles one id per call, replacing every ready segment that has it. Both output and ids are
// appended to, not emptied.
void TextParserResolve(const wchar_t* data, const wchar_t* term, TextId id, const wchar_t* text,
                       TArray<wchar_t>* output, TArray<TextId>* ids) {
    ParserPass pass(data, term);
    ASSERT(text);
    // Set after the pass opens, so that a failure dump shows the text as well as the string.
    pass.Context()->parserDebugSubstituteId = id;
    pass.Context()->parserDebugSubstituteString = text;
    Walk walk(data, term, true);
    ResolveList(walk, data, 0, ResolveJob{id, text, output, ids}, nullptr);
}
