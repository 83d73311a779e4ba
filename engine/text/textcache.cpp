// The string cache: which string files to read, the records read from them,
// and the hand-over of each record to the requests waiting for it.
#include "engine/text/textcache.h"

#include "base/rtl/log.h"
#include "engine/text/textctx.h"
#include "engine/text/textdecode.h"

#include <string.h>

// Tens of thousands of strings may be cached in a long session.
constexpr unsigned TEXT_CACHE_MAX_SLOTS = 1u << 16;
constexpr unsigned WAITERS_ROOM_KEPT = 4;

// The string a language without files gets for every id: an empty plain text.
static const TextStringHeader s_emptyRecord = {sizeof(TextStringHeader), 0, 16, 0};

TextCache::TextCache() {
    table.Init(offsetof(TextStringEntry, hashLink), 256);
    table.SetMaxSlotCount(TEXT_CACHE_MAX_SLOTS);
}

static void EntryDestroy(TextCache* cache, TextStringEntry* entry) {
    delete[] entry->record;
    entry->hashLink.Unlink();
    entry->useLink.Unlink();
    entry->readyLink.Unlink();
    --cache->entryCount;
    delete entry;
}

TextCache::~TextCache() {
    while (TextStringEntry* entry = useList.Head())
        EntryDestroy(this, entry);
    for (TArray<TextStringFile*>& array : files) {
        for (TextStringFile* file : array) {
            if (file->file)
                HandleClose(file->file);
            delete file;
        }
        array.Free();
    }
}

void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile) {
    TextCache* cache = &TextContextGet()->cache;
    cache->downloadFunc = func;
    cache->stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(TextLanguage language, uint32_t fileCount, const uint32_t* fileIds) {
    TextCache* cache = &TextContextGet()->cache;
    ASSERT_TEXT(language < TEXT_LANGUAGES, "language < LANGUAGES");
    ASSERT_TEXT(!cache->files[language].Count(), "!m_fileArray[language].Count()");
    ASSERT_TEXT(cache->stringsPerFile, "m_stringsPerFile");
    ASSERT(fileIds || !fileCount);
    // The id space must fit in a text id.
    ASSERT(!fileCount || cache->stringsPerFile <= 0xFFFFFFFFu / fileCount);
    for (uint32_t i = 0; i < fileCount; ++i) {
        TextStringFile* file = new TextStringFile();
        file->fileId = fileIds[i];
        FileIdToPath(fileIds[i], file->path);
        file->language = language;
        file->first = i * cache->stringsPerFile;
        file->end = file->first + cache->stringsPerFile;
        cache->files[language].Add(file);
    }
}

void TextDownloadFailed(uint32_t fileId) {
    TextCache* cache = &TextContextGet()->cache;
    for (TArray<TextStringFile*>& array : cache->files)
        for (TextStringFile* file : array)
            if (file->fileId == fileId)
                file->downloadRequested = false;
}

uint32_t TextCacheIdSpace(const TextCache* cache, TextLanguage language) {
    return cache->stringsPerFile * cache->files[language].Count();
}

// ---------------------------------------------------------------------------
// Entries

static TextStringEntry* EntryFind(TextCache* cache, TextId id, TextLanguage language) {
    return cache->table.Find(id, [&](const TextStringEntry* entry) { return entry->language == language; });
}

static TextStringEntry* EntryCreate(TextCache* cache, TextId id, TextLanguage language) {
    TextStringEntry* entry = new TextStringEntry();
    entry->id = id;
    entry->language = language;
    cache->table.Add(entry, id);
    ++cache->entryCount;
    return entry;
}

static void EntryTouch(TextCache* cache, TextStringEntry* entry) {
    entry->lastUse = cache->clockMs;
    entry->useLink.Unlink();
    cache->useList.LinkTail(entry);
}

static void EntrySetRecord(TextStringEntry* entry, const TextStringHeader* header) {
    ASSERT_TEXT(header->bytes, "data->bytes");
    entry->record = new uint8_t[header->bytes];
    memcpy(entry->record, header, header->bytes);
}

// Serves the entry's waiters, last first; a waiter may register new ones,
// which this loop serves too.
static void EntryDeliver(TextContext* context, TextStringEntry* entry) {
    if (!ALWAYS_TEXT(entry->record, "entry->record")) {
        entry->readyLink.Unlink();  // its file's next read serves it
        return;
    }
    ++entry->delivering;
    while (entry->waiters.Count()) {
        TextStringWaiter waiter = entry->waiters.Last();
        entry->waiters.SetCount(entry->waiters.Count() - 1);
        TextDecodeArrive(context, waiter, entry->record);
    }
    // The room of a few waiters stays for the string's next requests (asked
    // again each time a list refills); a crowd's room goes.
    if (entry->waiters.Capacity() > WAITERS_ROOM_KEPT)
        entry->waiters.Free();
    else
        entry->waiters.Clear();
    entry->readyLink.Unlink();
    --entry->delivering;
}

void TextCacheRequest(TextContext* context, TextLanguage language, TextId id, const TextStringWaiter& waiter) {
    TextCache* cache = &context->cache;
    ASSERT_TEXT(language < TEXT_LANGUAGES, "language < arrsize(m_fileArray)");
    uint32_t space = TextCacheIdSpace(cache, language);
    ASSERT_TEXT(!space || id < space, "index < m_stringsPerFile * m_fileArray[language].Count()");
    TextStringEntry* entry = EntryFind(cache, id, language);
    if (!entry)
        entry = EntryCreate(cache, id, language);
    if (!space && !entry->record)
        EntrySetRecord(entry, &s_emptyRecord);
    EntryTouch(cache, entry);
    entry->waiters.Add(waiter);
    if (entry->record) {
        entry->readyLink.Unlink();
        cache->ready.LinkTail(entry);
    } else {
        TextStringFile* file = cache->files[language][id / cache->stringsPerFile];
        file->pendingLink.Unlink();
        cache->pending.LinkTail(file);
    }
}

static void Store(TextCache* cache, TextLanguage language, TextId id, const TextStringHeader* header) {
    TextStringEntry* entry = EntryFind(cache, id, language);
    if (!entry) {
        if (header->bytes <= sizeof(TextStringHeader))
            return;
        entry = EntryCreate(cache, id, language);
    }
    EntryTouch(cache, entry);
    if (!entry->record)
        EntrySetRecord(entry, header);
}

bool TextCacheStore(TextCache* cache, TextLanguage language, TextId first, TextId end, const uint8_t* data,
                    uint32_t bytes) {
    TextId stop = TextCacheParse(data, bytes, first, end,
                                 [&](TextId id, const TextStringHeader* header) { Store(cache, language, id, header); });
    if (stop == end)
        return true;
    LogMsg(LOG_WARNING, "Invalid text string file data at language %u string %u", language, stop);
    return false;
}

// ---------------------------------------------------------------------------
// The frame step

// Forgets entries unused for a minute.  Entries still waited for (with or
// without their record) are passed over, so one slow string file does not
// keep every older string alive.
static void Evict(TextCache* cache) {
    unsigned destroyed = 0;
    TextStringEntry* entry = cache->useList.Head();
    while (entry && destroyed < TEXT_EVICT_PER_STEP) {
        if (cache->clockMs - entry->lastUse <= TEXT_EVICT_AFTER_MS)
            break;  // the rest were used later
        TextStringEntry* next = cache->useList.Next(entry);
        if (entry->record && !entry->waiters.Count() && !entry->delivering) {
            ASSERT_TEXT(!entry->waiters.Count(), "!m_pendingArray.Count()");
            EntryDestroy(cache, entry);
            ++destroyed;
        }
        entry = next;
    }
}

static bool FileDue(TextStringFile* file, uint32_t elapsedMs) {
    uint32_t old = file->elapsed;
    uint32_t now = old + elapsedMs;
    file->elapsed = now;
    if (!old)
        return true;
    uint32_t mask = old <= TEXT_POLL_FAST_LIMIT_MS ? TEXT_POLL_FAST_MASK : TEXT_POLL_SLOW_MASK;
    return ((old ^ now) & ~mask) != 0;
}

static void FileStep(TextContext* context, TextStringFile* file, uint32_t elapsedMs) {
    TextCache* cache = &context->cache;
    if (!FileDue(file, elapsedMs))
        return;
    if (!file->downloadRequested) {
        file->downloadRequested = true;
        if (cache->downloadFunc)
            cache->downloadFunc(file->fileId);
    }
    if (!file->file) {
        file->file = FileOpenPath(file->path, FILE_OPEN_READ, nullptr);
        if (!file->file)
            return;  // not there yet: looked at again later
    }
    if (!FileIsReady(file->file))
        return;

    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLock(file->file, &bytes);
    bool valid = TextCacheStore(cache, file->language, file->first, file->end, data, data ? bytes : 0);
    FileUnlock(file->file, data);
    HandleClose(file->file);
    file->file = nullptr;
    file->elapsed = 0;
    file->pendingLink.Unlink();

    if (!valid)
        return;
    // A waiter served here may ask for a later id of this file whose empty
    // record this read dropped: that entry has no record yet and waits for
    // the read its request made pending.
    for (TextId id = file->first; id < file->end; ++id)
        if (TextStringEntry* entry = EntryFind(cache, id, file->language))
            if (entry->record && entry->waiters.Count())
                EntryDeliver(context, entry);
}

void TextCacheUpdate(TextContext* context, uint32_t elapsedMs) {
    TextCache* cache = &context->cache;
    cache->clockMs += elapsedMs;
    Evict(cache);

    // Files are never destroyed before the context, so the pointers stay
    // good while deliveries start new requests; one that stops being pending
    // meanwhile is skipped, one that becomes pending waits for the next step.
    if (!cache->pending.IsEmpty()) {
        TArray<TextStringFile*> files;
        for (TextStringFile* file = cache->pending.Head(); file; file = cache->pending.Next(file))
            files.Add(file);
        for (TextStringFile* file : files)
            if (file->pendingLink.IsLinked())
                FileStep(context, file, elapsedMs);
    }

    while (TextStringEntry* entry = cache->ready.Head())
        EntryDeliver(context, entry);
}
