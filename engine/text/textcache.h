// The string cache: string records read from the string files of each text
// language, kept by (text id, language) and handed to the decode requests
// that wait for them.  Part of the text context; the frame step runs from
// TextUpdate and, with 0 ms, from every new decode request.
//
// String file f of a language holds the records of ids f * stringsPerFile to
// f * stringsPerFile + stringsPerFile - 1, back to back from offset 0.  Each
// record is a TextStringHeader and its character data (textdecode.h reads it).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#pragma pack(push, 1)
struct TextStringHeader {
    uint16_t bytes;     // the whole record, header included
    uint16_t baseChar;  // what packed code 32 stands for; 0 for plain text
    uint8_t  bits;      // bits per character, 1 to 16
    uint8_t  reserved;
};
#pragma pack(pop)
static_assert(sizeof(TextStringHeader) == 6, "string records begin with a 6-byte header");

constexpr uint32_t TEXT_STRING_MAX_BITS = 16;
// Entries unused for longer than this are forgotten, at most
// TEXT_EVICT_PER_STEP of them per frame step.
constexpr uint32_t TEXT_EVICT_AFTER_MS = 60000;
constexpr unsigned TEXT_EVICT_PER_STEP = 128;
// A pending file is looked at when it becomes pending, then at each multiple
// of 32 ms up to 256 ms, then of 128 ms.
constexpr uint32_t TEXT_POLL_FAST_LIMIT_MS = 256;
constexpr uint32_t TEXT_POLL_FAST_MASK = 31;
constexpr uint32_t TEXT_POLL_SLOW_MASK = 127;

struct TextDecodeRequest;

// One decode request waiting for a string.  `id` is the id the request
// resolves with the string; the entry's own id differs only when the request
// was redirected to id 0 (an id outside the language's files).
struct TextStringWaiter {
    TextDecodeRequest* request;
    TextId             id;
};

struct TextStringFile {
    bool                  downloadRequested;
    uint32_t              elapsed;  // ms since it became pending, reset after each read
    uint32_t              fileId;
    wchar_t               path[3];  // the archive id as a path
    HFile                 file;
    TextLanguage          language;
    TextId                first;
    TextId                end;
    TLink<TextStringFile> pendingLink;
};

struct TextStringEntry {
    CHashLink               hashLink;  // keyed by the text id
    TLink<TextStringEntry>  useLink;
    TLink<TextStringEntry>  readyLink;
    TextId                  id;
    TextLanguage            language;
    TArray<TextStringWaiter> waiters{64};  // served last first
    uint8_t*                record;        // header included; null until read
    uint32_t                lastUse;
    unsigned                delivering;  // nested deliveries under way: never evicted then
};

struct TextCache {
    TextDownloadFunc               downloadFunc = nullptr;
    TList<TextStringEntry>         ready{offsetof(TextStringEntry, readyLink)};
    THashTable<TextStringEntry>    table;
    TList<TextStringEntry>         useList{offsetof(TextStringEntry, useLink)};  // least recently used first
    TArray<TextStringFile*>        files[TEXT_LANGUAGES];
    TList<TextStringFile>          pending{offsetof(TextStringFile, pendingLink)};
    uint32_t                       stringsPerFile = 0;
    uint32_t                       clockMs = 0;
    uint32_t                       entryCount = 0;

    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
};

struct TextContext;

// The ids a language's files hold (0 when it has none).
uint32_t TextCacheIdSpace(const TextCache* cache, TextLanguage language);
// Registers a request as waiting for (language, id).  A language without
// files is served an empty string at once (by the next frame step); other
// ids must lie inside its files.
void TextCacheRequest(TextContext* context, TextLanguage language, TextId id, const TextStringWaiter& waiter);
// Stores the records of ids [first, end) from one file's data.  False, with
// the warning naming the first bad id, when a record is not valid; records
// before it stay stored.
bool TextCacheStore(TextCache* cache, TextLanguage language, TextId first, TextId end, const uint8_t* data,
                    uint32_t bytes);
// The frame step: clock, eviction, pending files, ready entries.
void TextCacheUpdate(TextContext* context, uint32_t elapsedMs);

// Checks the records of ids [first, end) of one file's data and calls
// store(id, header) for each, in order, while they are valid.  Returns end
// when all are, else the first invalid id (with nothing stored for it or
// after it).  Reads nothing outside [data, data + bytes).
template <class Store>
TextId TextCacheParse(const uint8_t* data, uint32_t bytes, TextId first, TextId end, Store store) {
    uint32_t offset = 0;
    for (TextId id = first; id < end; ++id) {
        if (bytes - offset < sizeof(TextStringHeader))
            return id;
        TextStringHeader header;
        memcpy(&header, data + offset, sizeof(header));
        if (header.bytes < sizeof(TextStringHeader) || header.bytes > bytes - offset || !header.bits ||
            header.bits > TEXT_STRING_MAX_BITS)
            return id;
        store(id, (const TextStringHeader*)(data + offset));
        offset += header.bytes;
    }
    return end;
}
