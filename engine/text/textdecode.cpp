// Decode requests: from a coded string to its display text, string by
// string as the cache delivers them, then the fix-ups and the callback.
#include "engine/text/textdecode.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/textcache.h"
#include "engine/text/textctx.h"
#include "engine/text/textfixup.h"
#include "engine/text/textparser.h"

#include <string.h>

// ---------------------------------------------------------------------------
// String records

// Codes 1 to 31 of packed text.
static const wchar_t s_packedAlphabet[32] = {
    0,    L'0', L'1', L'2', L'3', L'4', L'5', L'6', L's', L't', L'r', L'n', L'u', L'm', L'(', L')',
    L'[', L']', L'<', L'>', L'%', L'#', L'/', L':', L'-', L'\'', L'"', L' ', L',', L'.', L'!', L'\n',
};

static void DecodePacked(const uint8_t* data, uint32_t bytes, unsigned width, wchar_t baseChar,
                         TArray<wchar_t>* text) {
    uint32_t chars = (uint32_t)((uint64_t)bytes * 8 / width);
    text->SetCount(chars + 1);
    wchar_t* out = text->Ptr();
    uint32_t accumulator = 0;
    unsigned held = 0;
    uint32_t next = 0;
    const uint32_t mask = (1u << width) - 1;
    for (uint32_t i = 0; i < chars; ++i) {
        while (held <= 24 && next < bytes) {
            accumulator |= (uint32_t)data[next++] << held;
            held += 8;
        }
        uint32_t code = accumulator & mask;
        accumulator >>= width;
        held = held >= width ? held - width : 0;
        if (code < 32)
            out[i] = s_packedAlphabet[code];
        else
            out[i] = (wchar_t)(baseChar + code - 32);
    }
    // The last code's padding bits never stand as a character: the text
    // always ends here.
    out[chars] = 0;
}

// Logs a text with control characters: the marker line, then its words,
// eight to a line.
static void LogInvalidText(const wchar_t* text, uint32_t chars) {
    LogMsg(LOG_WARNING, "Invalid string:");
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (uint32_t i = 0; i < chars; ++i) {
        used += StrPrintf(line + used, sizeof(line) - used, "%04x ", (unsigned)(uint16_t)text[i]);
        if (used == sizeof(line) - 1 || i + 1 == chars) {
            LogMsg(LOG_WARNING, "%s", line);
            used = 0;
        }
    }
}

void TextRecordDecode(const uint8_t* record, uint64_t key, TArray<uint8_t>* decipherBuffer, TArray<wchar_t>* text) {
    TextStringHeader header;
    memcpy(&header, record, sizeof(header));
    ASSERT_TEXT(header.bytes >= sizeof(TextStringHeader), "data->bytes >= sizeof(StringHeader)");
    text->Clear();
    uint32_t bytes = header.bytes - (uint32_t)sizeof(TextStringHeader);
    const uint8_t* data = record + sizeof(TextStringHeader);
    if (key) {
        TArray<uint8_t> cipherKey;
        CryptDeriveKey(CRYPT_ALG_RC4, 0, sizeof(key), &key, &cipherKey);
        HCryptKey cryptKey = CryptKeyCreate(CRYPT_ALG_RC4, cipherKey.Count(), cipherKey.Ptr());
        CryptKeyApply(cryptKey, decipherBuffer, bytes, data);
        HandleClose(cryptKey);
    } else {
        // Copied keeping the buffer's room (Assign would size it exactly,
        // a reallocation for nearly every record).
        decipherBuffer->Clear();
        decipherBuffer->AddRange(data, bytes);
    }
    data = decipherBuffer->Ptr();

    if (!header.bits || header.bits > TEXT_STRING_MAX_BITS) {
        text->Add(0);  // never stored; kept harmless for callers of outside records
        return;
    }
    if (!header.baseChar && header.bits == 16 && !(bytes & 1)) {
        text->SetCount(bytes / 2 + 1);
        for (uint32_t i = 0; i < bytes / 2; ++i)
            text->At(i) = (wchar_t)(data[2 * i] | (data[2 * i + 1] << 8));
        text->Last() = 0;
    } else {
        DecodePacked(data, bytes, header.bits, (wchar_t)header.baseChar, text);
    }

    // Characters 1 to 9 are the words that structure coded strings: a record
    // holding one cannot be formatted into one.
    uint32_t chars = StrLen(text->Ptr());
    for (uint32_t i = 0; i < chars; ++i) {
        if (text->At(i) < STRING_CHAR_FIRST) {
            LogInvalidText(text->Ptr(), chars);
            text->SetCount(1);
            text->At(0) = 0;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Requests

static uint32_t RequestKey(TextResultFunc resultFunc, void* param) {
    return (uint32_t)((uintptr_t)resultFunc ^ (uintptr_t)param);
}

static const wchar_t* Term(const TArray<wchar_t>& buffer) { return buffer.Ptr() + buffer.Count(); }

static void AssertValid(const TArray<wchar_t>& buffer, const char* text) {
    ASSERT_TEXT(CParser::Validate(buffer.Ptr(), Term(buffer), true) == Term(buffer), text);
}

static void RequestRelease(TextDecoder* decoder, TextDecodeRequest* request) {
    request->link.Unlink();
    decoder->free.LinkTail(request);
}

// Asks the cache for every id the last parser pass listed.  An id outside
// the language's files stands for id 0 of that language.
static void RequestListedIds(TextContext* context, TextDecodeRequest* request) {
    uint32_t space = TextCacheIdSpace(&context->cache, request->language);
    for (TextId id : context->decodeIdArray) {
        ++request->pendingCount;
        TextStringWaiter waiter = {request, id};
        TextCacheRequest(context, request->language, id < space ? id : 0, waiter);
    }
    context->decodeIdArray.Clear();
}

static void RequestFinish(TextContext* context, TextDecodeRequest* request) {
    ASSERT_TEXT(request->pendingCount, "m_pendingCount");
    if (--request->pendingCount)
        return;
    TextDecoder* decoder = &context->decoder;
    if (!request->resultFunc) {
        RequestRelease(decoder, request);  // cancelled: no text wanted
        return;
    }
    TArray<wchar_t>& source = request->buffers[request->current];
    request->current ^= 1;
    TArray<wchar_t>& dest = request->buffers[request->current];
    TextFixupApply(&dest, source.Ptr(), request->language, request->feminine);
    ASSERT_TEXT(dest.Count(), "dest->Count()");
    ASSERT_TEXT(!dest.Last(), "!*dest->Top()");
    uint32_t chars = dest.Count() - 1;
    for (uint32_t i = 0; i < chars; ++i) {
        wchar_t ch = dest[i];
        if (ch < 32 && ch != L'\n') {
            LogInvalidText(dest.Ptr(), chars);
            dest.SetCount(1);
            dest[0] = 0;
            break;
        }
    }
    // Out of the table before the callback: a cancel from inside it finds
    // nothing, so the request is released exactly once, here.
    request->hashLink.Unlink();
    request->resultFunc(request->param, dest.Ptr());
    RequestRelease(decoder, request);
}

TextDecodeRequest* TextDecode(const wchar_t* codedString, TextResultFunc resultFunc, void* param) {
    ASSERT_TEXT(codedString, "codedString");
    ASSERT_TEXT(resultFunc, "resultFunc");
    ASSERT_TEXT((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
                "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    const wchar_t* codedStringTerm = codedString + StrLen(codedString) + 1;
    ASSERT_TEXT(CParser::Validate(codedString, codedStringTerm, true) == codedStringTerm,
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");

    TextContext* context = TextContextGet();
    TextDecoder* decoder = &context->decoder;
    TextDecodeRequest* request = decoder->free.Head();
    if (request)
        request->link.Unlink();
    else
        request = new TextDecodeRequest();
    decoder->active.LinkTail(request);
    request->resultFunc = resultFunc;
    request->param = param;
    decoder->table.Add(request, RequestKey(resultFunc, param));

    ASSERT_TEXT(!request->pendingCount, "!m_pendingCount");
    request->current = 0;
    // Both buffers keep their room from request to request: the fix-ups
    // write into this one once the strings have come.
    request->buffers[0].Clear();
    request->buffers[0].AddRange(codedString, (unsigned)(codedStringTerm - codedString));
    request->language = context->language;
    request->feminine = context->feminine;
    // The copy of the string checked above; each resolve's result is checked
    // as it is made: a buffer is never checked twice.

    request->pendingCount = 1;  // the start guard
    ASSERT_TEXT(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
    TextParserCollectIds(request->buffers[0].Ptr(), Term(request->buffers[0]), &context->decodeIdArray);
    ASSERT_TEXT(context->decodeIdArray.Count(), "context->decodeIdArray.Count()");
    RequestListedIds(context, request);
    TextCacheUpdate(context, 0);
    RequestFinish(context, request);
    return request;
}

void TextDecodeArrive(TextContext* context, const TextStringWaiter& waiter, const uint8_t* record) {
    TextDecodeRequest* request = waiter.request;
    if (request->resultFunc) {
        TArray<wchar_t>& source = request->buffers[request->current];
        request->current ^= 1;
        TArray<wchar_t>& dest = request->buffers[request->current];
        dest.Clear();

        // A request redirected to id 0 gets id 0's plain text: the key of
        // the id it asked for would only garble it.
        uint64_t key = 0;
        if (TextCacheIdSpace(&context->cache, request->language) > waiter.id)
            TextParserFindKey(source.Ptr(), Term(source), waiter.id, &key);
        TextRecordDecode(record, key, &context->decipherBuffer, &context->decodedText);

        ASSERT_TEXT(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
        TextParserResolve(source.Ptr(), Term(source), waiter.id, context->decodedText.Ptr(), &dest,
                          &context->decodeIdArray);
        AssertValid(dest, "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == destBuffer.Term()");
        RequestListedIds(context, request);
    }
    // A cancelled request only counts its strings in until it can be freed.
    RequestFinish(context, request);
}

void TextDecodeCancel(TextResultFunc resultFunc, void* param) {
    TextDecoder* decoder = &TextContextGet()->decoder;
    uint32_t key = RequestKey(resultFunc, param);
    while (TextDecodeRequest* request = decoder->table.Find(key, [&](const TextDecodeRequest* r) {
               return r->resultFunc == resultFunc && r->param == param;
           })) {
        request->hashLink.Unlink();
        request->resultFunc = nullptr;
        request->param = nullptr;
        ASSERT_TEXT(!request->hashLink.IsLinked(), "!m_hashLink.IsLinked()");
        if (!request->pendingCount)
            RequestRelease(decoder, request);
    }
}

TextDecoder::~TextDecoder() {
    ASSERT_TEXT(!table.Head(), "!m_table.Head()");
    while (TextDecodeRequest* request = active.Head())
        delete request;
    while (TextDecodeRequest* request = free.Head())
        delete request;
}
