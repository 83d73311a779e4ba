// Decoding: the display text of a coded string in the current text
// language, delivered through a callback once every string it names has been
// read from the string files (textcache.h).  The innermost strings load
// first; each string is formatted into the coded string as it arrives, the
// strings that become formattable load next, and the fix-ups run last.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"

#include <stdint.h>

constexpr unsigned TEXT_DECODE_BUFFER_STEP = 128;

struct TextDecodeRequest {
    TextResultFunc  resultFunc;  // null once cancelled
    void*           param;
    unsigned        current;     // which buffer holds the coded string's latest state
    TArray<wchar_t> buffers[2]{TArray<wchar_t>(TEXT_DECODE_BUFFER_STEP), TArray<wchar_t>(TEXT_DECODE_BUFFER_STEP)};
    TextLanguage    language;
    uint32_t        pendingCount;  // strings asked for and not arrived, +1 while starting
    uint32_t        feminine;
    TLink<TextDecodeRequest> link;  // active or free list
    CHashLink       hashLink;       // keyed by callback XOR parameter while it may call back
};

struct TextDecoder {
    TList<TextDecodeRequest>      active{offsetof(TextDecodeRequest, link)};
    TList<TextDecodeRequest>      free{offsetof(TextDecodeRequest, link)};
    THashTable<TextDecodeRequest> table{offsetof(TextDecodeRequest, hashLink)};

    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;
};

// Starts decoding codedString (a valid coded string beginning with a text
// id).  resultFunc(param, text) runs once with the display text, possibly
// before TextDecode returns when every string is cached.  Callers may ignore
// the request returned.
TextDecodeRequest* TextDecode(const wchar_t* codedString, TextResultFunc resultFunc, void* param);
// Cancels every request started with exactly this pair; none of them calls back.
void TextDecodeCancel(TextResultFunc resultFunc, void* param);

// Told by the download service when fetching a string file failed: the file
// is asked for again at its next look.
void TextDownloadFailed(uint32_t fileId);

// The text of one string record: decoded (deciphered with key when it is
// not 0) into text, zero-terminated.  A record whose text holds characters
// 1 to 9 is logged as "Invalid string:" and gives an empty text.  Reads no
// more than header->bytes bytes; malformed headers give an empty text.
void TextRecordDecode(const uint8_t* record, uint64_t key, TArray<uint8_t>* decipherBuffer, TArray<wchar_t>* text);

struct TextContext;
struct TextStringWaiter;
// The string cache hands a record to a waiting request.
void TextDecodeArrive(TextContext* context, const TextStringWaiter& waiter, const uint8_t* record);
