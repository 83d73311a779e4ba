#include "engine/text/text.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textctx.h"
#include "engine/text/textparser.h"

// ---------------------------------------------------------------------------
// The context and its temporary buffers

void* TextContextCreate() { return new TextContext(); }

void TextContextDestroy(void* value) {
    TextContext* context = (TextContext*)value;
    while (TextBuffer* buffer = context->buffers.Head())
        delete buffer;
    while (TextBuffer* buffer = context->freeBuffers.Head())
        delete buffer;
    delete context;
}

[[maybe_unused]] static const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_TEXT, TextContextCreate);
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_TEXT, TextContextDestroy);

TextContext* TextContextGet() {
    TextContext* context = (TextContext*)PropContextGetSlot(PROP_SLOT_TEXT);
    if (!context) {
        // A thread without a property context of its own (start-up code, tools).
        context = (TextContext*)TextContextCreate();
        PropContextSetSlot(PROP_SLOT_TEXT, context);
    }
    return context;
}

static TextBuffer* TextBufferGet(TextContext* context) {
    TextBuffer* buffer = context->freeBuffers.Head();
    if (buffer) {
        ASSERT_TEXT(context->freeCount, "m_freeCount");
        --context->freeCount;
    } else {
        buffer = new TextBuffer;
    }
    context->buffers.LinkTail(buffer);
    ++context->bufferCount;
    buffer->words.SetCount(0);
    return buffer;
}

TextBuffer* TextBufferGet() { return TextBufferGet(TextContextGet()); }

void TextBufferRecycle() {
    TextContext* context = TextContextGet();
    if (context->bufferCount)
        context->freeBuffers.Splice(&context->buffers, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    context->freeCount += context->bufferCount;
    context->bufferCount = 0;
    while (context->freeCount > TEXT_BUFFERS_KEPT) {
        delete context->freeBuffers.Head();
        --context->freeCount;
    }
}

void TextUpdate(uint32_t elapsedMs) { TextCacheUpdate(TextContextGet(), elapsedMs); }

// ---------------------------------------------------------------------------
// Checking coded strings from outside

static const wchar_t* Term(const wchar_t* codedString) { return codedString + StrLen(codedString) + 1; }
static const wchar_t* Term(const TArray<wchar_t>* buffer) { return buffer->Ptr() + buffer->Count(); }

static bool IsValid(const wchar_t* data, const wchar_t* term, unsigned maxNesting = TEXT_MAX_NESTING) {
    return data < term && CParser::Validate(data, term, false, maxNesting) == term;
}

// Display-ready: begins with a text id and is valid to its end.
static bool IsDisplayReady(const wchar_t* data, const wchar_t* term) {
    return data < term && (data[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE && IsValid(data, term);
}

static void LogRefused(const wchar_t* data, const wchar_t* term) {
    LogMsg(LOG_WARNING, "Text: refused an invalid coded string of %u words", (unsigned)(term - data));
}

bool TextValidateCodedRange(const wchar_t* data, const wchar_t* term) {
    if (!data || !term)
        return false;
    if (IsDisplayReady(data, term))
        return true;
    LogRefused(data, term);
    return false;
}

bool TextValidateCoded(const wchar_t* codedString) {
    return codedString && TextValidateCodedRange(codedString, Term(codedString));
}

// The harmless stand-in for a refused string: text id 0.
static const wchar_t s_textIdZero[] = {WORD_VALUE_BASE, TERM_FINAL};

// ---------------------------------------------------------------------------
// The encoder

static void AssertValid(const TArray<wchar_t>* buffer) {
    ASSERT_TEXT(CParser::Validate(buffer->Ptr(), Term(buffer), true) == Term(buffer),
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

// Opens a new segment after the array's coded string: its TERM_FINAL becomes
// CONCAT_CODED, and an empty coded string is dropped so the segment stands alone.
static void BeginSegment(TArray<wchar_t>* buffer) {
    if (!buffer->Count())
        return;
    ASSERT_TEXT(buffer->Last() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    if (buffer->Count() == 1)
        buffer->SetCount(0);
    else
        buffer->Last() = CONCAT_CODED;
}

static const wchar_t* FinishSegment(TArray<wchar_t>* buffer) {
    ASSERT_TEXT(buffer->Count(), "m_buffer->Count()");
    wchar_t last = buffer->Last();
    ASSERT_TEXT(last != TERM_FINAL && last != CONCAT_CODED && last != CONCAT_LITERAL,
                "(*m_buffer->Top() != TERM_FINAL) && (*m_buffer->Top() != CONCAT_CODED) && "
                "(*m_buffer->Top() != CONCAT_LITERAL)");
    buffer->Add(TERM_FINAL);
    AssertValid(buffer);
    return buffer->Ptr();
}

// A player's text as a literal parameter: characters that cannot stand in a
// coded string are dropped, and the ones the fix-ups and markup read as tags
// are escaped.
static void AppendLiteralText(TArray<wchar_t>* buffer, const wchar_t* text) {
    for (; *text; ++text) {
        wchar_t ch = *text;
        if (ch < STRING_CHAR_FIRST)
            continue;
        if (ch == L'[' || ch == L'\\' || ch == L']' || ch == L'<' || ch == L'>')
            buffer->Add(L'\\');
        buffer->Add(ch);
    }
    buffer->Add(TERM_INTERMEDIATE);
}

// A coded string as a nested list.  It must leave room for its own level
// below the nesting limit; a string that does not is refused as text id 0.
static void AppendNested(TArray<wchar_t>* buffer, const wchar_t* codedString) {
    const wchar_t* term = Term(codedString);
    if (!IsValid(codedString, term, TEXT_MAX_NESTING - 1)) {
        LogRefused(codedString, term);
        codedString = s_textIdZero;
        term = s_textIdZero + 2;
    }
    buffer->AddRange(codedString, (unsigned)(term - 1 - codedString));
    buffer->Add(TERM_INTERMEDIATE);
}

static void AppendParams(TArray<wchar_t>* buffer, va_list params) {
    for (;;) {
        unsigned code = va_arg(params, unsigned);
        if (!code)
            return;
        // Codes are not range-checked here: the final validation refuses a wrong one.
        buffer->Add((wchar_t)(WORD_VALUE_BASE + code));
        if (code >= TEXT_PARAM_STR1 && code < TEXT_PARAM_SUBST1) {
            const wchar_t* string = va_arg(params, const wchar_t*);
            ASSERT(string);
            if (code < TEXT_PARAM_CODED1)
                AppendLiteralText(buffer, string);
            else
                AppendNested(buffer, string);
        } else {
            CodedAppendNumber(buffer, va_arg(params, unsigned));
        }
    }
}

static bool IsEncrypted(const TextContext* context, TextId id) {
    return context->encryptedMask && id < context->strCount &&
           (context->encryptedMask[id >> 5] & (1u << (id & 31)));
}

// Joins one coded segment to the array's coded string (the encoder shared
// by every operation).
static const wchar_t* EncodeSegment(TextContext* context, TArray<wchar_t>* buffer, TextId id, va_list params) {
    BeginSegment(buffer);
    if (IsEncrypted(context, id)) {
        LogMsg(LOG_WARNING, "Text: Encoding encrypted string (%u). Check this string's security field.", id);
        id = 0;
    }
    CodedAppendNumber(buffer, id);
    AppendParams(buffer, params);
    return FinishSegment(buffer);
}

// The array's coded string if it is empty or valid; else it is refused and
// stands as text id 0.
static void CheckExisting(TArray<wchar_t>* buffer) {
    if (!buffer->Count() || IsValid(buffer->Ptr(), Term(buffer)))
        return;
    LogRefused(buffer->Ptr(), Term(buffer));
    buffer->Assign(s_textIdZero, 2);
}

// A temporary buffer holding a copy of codedString ("" kept as a lone
// TERM_FINAL), or text id 0 when it is not valid.
static TArray<wchar_t>* CopyToTemporary(const wchar_t* codedString) {
    ASSERT(codedString);
    TArray<wchar_t>* buffer = &TextBufferGet()->words;
    buffer->AddRange(codedString, (unsigned)(Term(codedString) - codedString));
    CheckExisting(buffer);
    return buffer;
}

const wchar_t* TextEncodeParamsV(TextId id, va_list params) {
    TextContext* context = TextContextGet();
    return EncodeSegment(context, &TextBufferGet(context)->words, id, params);
}

const wchar_t* TextEncodeParams(TextId id, ...) {
    va_list params;
    va_start(params, id);
    const wchar_t* result = TextEncodeParamsV(id, params);
    va_end(params);
    return result;
}

const wchar_t* TextEncode(TextId id) { return TextEncodeParams(id, 0); }

const wchar_t* TextEncodeParamsToBuffer(TArray<wchar_t>* buffer, TextId id, ...) {
    ASSERT(buffer);
    buffer->SetCount(0);
    va_list params;
    va_start(params, id);
    const wchar_t* result = EncodeSegment(TextContextGet(), buffer, id, params);
    va_end(params);
    return result;
}

const wchar_t* TextEncodeToBuffer(TArray<wchar_t>* buffer, TextId id) { return TextEncodeParamsToBuffer(buffer, id, 0); }

const wchar_t* TextAppendParamsToBuffer(TArray<wchar_t>* buffer, TextId id, ...) {
    ASSERT(buffer);
    CheckExisting(buffer);
    va_list params;
    va_start(params, id);
    const wchar_t* result = EncodeSegment(TextContextGet(), buffer, id, params);
    va_end(params);
    return result;
}

const wchar_t* TextAppendToBuffer(TArray<wchar_t>* buffer, TextId id) { return TextAppendParamsToBuffer(buffer, id, 0); }

// Joins a whole coded string; one that is empty, not valid or not beginning
// with a text id is refused and joined as text id 0.
static const wchar_t* JoinCoded(TArray<wchar_t>* buffer, const wchar_t* codedString) {
    ASSERT(codedString);
    const wchar_t* term = Term(codedString);
    if (!IsDisplayReady(codedString, term)) {
        LogRefused(codedString, term);
        codedString = s_textIdZero;
        term = s_textIdZero + 2;
    }
    BeginSegment(buffer);
    buffer->AddRange(codedString, (unsigned)(term - 1 - codedString));
    return FinishSegment(buffer);
}

const wchar_t* TextAppendCodedToBuffer(TArray<wchar_t>* buffer, const wchar_t* codedString) {
    ASSERT(buffer);
    CheckExisting(buffer);
    return JoinCoded(buffer, codedString);
}

const wchar_t* TextConcatParams(const wchar_t* codedString, TextId id, ...) {
    TArray<wchar_t>* buffer = CopyToTemporary(codedString);
    va_list params;
    va_start(params, id);
    const wchar_t* result = EncodeSegment(TextContextGet(), buffer, id, params);
    va_end(params);
    return result;
}

const wchar_t* TextConcat(const wchar_t* codedString, TextId id) { return TextConcatParams(codedString, id, 0); }

const wchar_t* TextConcatCoded(const wchar_t* codedString, const wchar_t* codedString2) {
    return JoinCoded(CopyToTemporary(codedString), codedString2);
}

const wchar_t* TextAddParams(const wchar_t* codedString, ...) {
    ASSERT(codedString);
    const wchar_t* term = Term(codedString);
    if (!IsDisplayReady(codedString, term)) {
        LogRefused(codedString, term);
        codedString = s_textIdZero;
    }
    TArray<wchar_t>* buffer = &TextBufferGet()->words;
    // The leading id, then the key when the next word carries WORD_BIT_MORE.
    const wchar_t* data = codedString;
    do {
        ASSERT_TEXT((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    } while (*data++ & WORD_BIT_MORE);
    if (*data & WORD_BIT_MORE) {
        do {
            ASSERT_TEXT((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        } while (*data++ & WORD_BIT_MORE);
    }
    buffer->AddRange(codedString, (unsigned)(data - codedString));
    va_list params;
    va_start(params, codedString);
    AppendParams(buffer, params);
    va_end(params);
    return FinishSegment(buffer);
}

const wchar_t* TextSubstituteParams(const wchar_t* codedString, unsigned firstCode, unsigned lastCode,
                                    TextSubstituteFunc func) {
    ASSERT(codedString);
    const wchar_t* term = Term(codedString);
    TArray<wchar_t>* buffer = &TextBufferGet()->words;
    if (IsValid(codedString, term)) {
        TextParserSubstitute(codedString, term, firstCode, lastCode, func, buffer);
        if (IsValid(buffer->Ptr(), Term(buffer)))
            return buffer->Ptr();
    } else {
        LogRefused(codedString, term);
    }
    buffer->Assign(s_textIdZero, 2);
    return buffer->Ptr();
}

// ---------------------------------------------------------------------------
// Settings

bool TextSetLanguage(TextLanguage language) {
    ASSERT(language < TEXT_LANGUAGES);
    // Only a language whose string files are set: every id of it then has a file.
    if (!TextCacheIdSpace(&TextContextGet()->cache, language)) {
        LogMsg(LOG_WARNING, "Text: language %u has no string files; the text language stays %u", language,
               TextGetLanguage());
        return false;
    }
    TextContextGet()->language = language;
    return true;
}

TextLanguage TextGetLanguage() { return TextContextGet()->language; }

void TextSetDecodeOption(uint32_t feminine) { TextContextGet()->feminine = feminine ? 1 : 0; }

uint32_t TextGetDecodeOption() { return TextContextGet()->feminine; }

void TextSetEncryptedMask(uint32_t count, const uint32_t* mask) {
    TextContext* context = TextContextGet();
    ASSERT_TEXT(!context->strCount || (context->strCount == count), "!context->strCount || (context->strCount == count)");
    ASSERT(mask || !count);
    context->strCount = count;
    context->encryptedMask = mask;
}
