/*
 * Serialises delivered events into compact records and turns such bytes back into queued events.
 * Recording goes through EventRecorderAdd, which packs header, optional length and payload into a
 * chain of memory chunks. Replay goes through EventStreamFeed, which walks a buffer with
 * EventFileParse and posts each accepted record. Both directions take record sizes from s_sizeof,
 * so its entries must stay in event id order. Input bytes are treated as outside data: a payload
 * is checked against its event's layout before it is posted.
 */
#include "engine/event/eventfile.h"
#include "engine/event/eventqueue.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"

#include <new>
#include <string.h>

constexpr uint32_t VAR = EVENT_SIZE_VARIABLE;

// Payload bytes by event id.
static const uint32_t s_sizeof[] = {
    4,  4,  4,  12, VAR, 4,   0,  16, 0,  0,  4,  4,   28, 8, 8,  VAR, 0, VAR, 12, 12, VAR,
    0,  12, VAR, 4, 12,  12,  0,  24, 24, 0,  24, 24,  24, 8, VAR, 0,  8, 0,   8,  4,  8,
};
static_assert(sizeof(s_sizeof) / sizeof(s_sizeof[0]) == EVENT_IDS, "one size per event id");
// The id shares its byte with the live flag in bit 7, so an id of 128 or more would read back as a
// different event.
static_assert(EVENT_IDS <= HDR_ID_FLAG_SOURCE, "ids fit the header's seven bits");

constexpr uint32_t EVENT_CHUNK_BYTES = 8192;
constexpr uint32_t EVENT_CHUNK_ROUND = 1024;

uint32_t EventRecordFixedSize(unsigned id) {
    ASSERT_TEXT(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    return s_sizeof[id];
}

// Copies the word out because a payload may start at any byte offset; the caller must have checked
// that the word lies inside it.
static uint32_t Word(const void* data, unsigned index) {
    uint32_t word;
    memcpy(&word, (const uint8_t*)data + index * sizeof(word), sizeof(word));
    return word;
}

// The counted data must be exactly what follows `headWords` words.
static bool CountedIs(uint32_t bytes, unsigned headWords, uint64_t counted) {
    // The length test comes first so the subtraction cannot wrap. With 3 head words and 20 bytes,
    // `counted` must be 8; both a shortfall and trailing bytes are refused.
    return bytes >= headWords * sizeof(uint32_t) && counted == bytes - headWords * sizeof(uint32_t);
}

bool EventPayloadIsValid(unsigned id, uint32_t bytes, const void* data) {
    if (id >= EVENT_IDS)
        return false;
    if (s_sizeof[id] != VAR)
        return bytes == s_sizeof[id];
    switch (id) {
    case EVENT_START:  // EventStartHead: a file time (never 0), the parameter's size as word 3
        return bytes >= sizeof(EventStartHead) && (Word(data, 0) | Word(data, 1)) && CountedIs(bytes, 4, Word(data, 3));
    case EVENT_APP_MESSAGE:
        return bytes >= sizeof(EventAppMessage) && CountedIs(bytes, 3, Word(data, 2));
    case EVENT_IME_CANDIDATE:
    case EVENT_IME_CANDIDATE_OPEN:
        return bytes >= 32 && CountedIs(bytes, 8, Word(data, 7));
    case EVENT_IME_READING:
        return bytes >= 16 && CountedIs(bytes, 4, Word(data, 3));
    // The two counts are added in 64 bits, so a pair that would wrap to a matching 32-bit total is
    // still refused.
    case EVENT_IME_COMPOSITION:  // text and runs, then their sum as word 8
        return bytes >= 36 && CountedIs(bytes, 9, Word(data, 8)) &&
               (uint64_t)Word(data, 6) + Word(data, 7) == Word(data, 8);
    default:
        return false;
    }
}

EventFileHeader EventFileCheckHeader(const void* data, uint32_t bytes, uint32_t* build) {
    *build = 0;
    if (!data || bytes < EVENT_FILE_HEADER_BYTES || Word(data, 0) != EVENT_FILE_MAGIC)
        return EVENT_FILE_HEADER_INVALID;
    *build = Word(data, 1);
    return *build == ProgramGetBuild() ? EVENT_FILE_HEADER_OK : EVENT_FILE_HEADER_OTHER_BUILD;
}

EventParseResult EventFileParse(const uint8_t** ptr, const uint8_t* term, EventFileRecord* record) {
    ASSERT(ptr);
    ASSERT(*ptr);
    ASSERT(term);
    ASSERT(record);
    // Works on a copy of the position; *ptr moves only on success, so a caller can offer a partial
    // record again once more bytes have arrived.
    const uint8_t* at = *ptr;
    if (at >= term)
        return EVENT_PARSE_END;
    uint8_t header = *at++;
    unsigned id = header & ~HDR_ID_FLAG_SOURCE;
    if (id >= EVENT_IDS)
        return EVENT_PARSE_INVALID;
    uint32_t bytes = s_sizeof[id];
    if (bytes == VAR) {
        if (term - at < 2)
            return EVENT_PARSE_PARTIAL;
        uint16_t size;
        memcpy(&size, at, sizeof(size));
        at += sizeof(size);
        bytes = size;
    }
    // Compares the bytes left instead of computing at + bytes, which could point beyond the
    // buffer.
    if ((size_t)(term - at) < bytes)
        return EVENT_PARSE_PARTIAL;
    // Runs only once the whole payload is known to be present, since the check itself reads words
    // from it.
    if (!EventPayloadIsValid(id, bytes, at))
        return EVENT_PARSE_INVALID;
    record->id = id;
    record->bytes = bytes;
    record->source = (header & HDR_ID_FLAG_SOURCE) != 0;
    // Points into the caller's buffer, so the record is usable only as long as that buffer is.
    record->data = at;
    *ptr = at + bytes;
    return EVENT_PARSE_RECORD;
}

bool EventStreamFeed(EventQueue* queue, const void* data, uint32_t* bytes) {
    ASSERT(queue);
    ASSERT(data);
    ASSERT(bytes);
    const uint8_t* start = (const uint8_t*)data;
    const uint8_t* at = start;
    const uint8_t* term = start + *bytes;
    bool appended = true;
    {
        CCritSectLock lock(queue->lock);
        // The lock is held across the whole loop, so the batch goes in as one run. A partial or
        // refused record ends the loop but still returns true; *bytes then stops before it. If 100
        // bytes hold complete records up to byte 90, *bytes becomes 90.
        for (;;) {
            const uint8_t* record = at;
            EventFileRecord r;
            EventParseResult result = EventFileParse(&at, term, &r);
            if (result == EVENT_PARSE_INVALID)
                LogMsg(LOG_WARNING, "Event log file invalid");
            if (result != EVENT_PARSE_RECORD)
                break;
            if (!EventQueuePostSource(queue, r.id, r.source, r.data, r.bytes)) {
                // The parser has already moved past this record; stepping back keeps it out of the
                // consumed count.
                at = record;
                appended = false;
                break;
            }
        }
    }
    *bytes = (uint32_t)(at - start);
    return appended;
}

EventRecorder::~EventRecorder() { EventRecorderClear(this); }

uint8_t* EventRecorderAdd(EventRecorder* recorder, unsigned id, uint32_t bytes, const void* data, bool source) {
    ASSERT_TEXT(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    ASSERT_TEXT(s_sizeof[id] == VAR || s_sizeof[id] == bytes, "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERT_TEXT(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    ASSERT(!bytes || data);
    bool variable = s_sizeof[id] == VAR;
    ASSERT(!variable || bytes <= 0xFFFF);
    if (recorder->full)
        return nullptr;
    uint32_t need = 1 + (variable ? 2 : 0) + bytes;
    // Compares with the remaining budget, so the sum cannot overflow. Once one record is refused,
    // later smaller ones are too, which keeps the recording a prefix without gaps.
    if (need > recorder->budget - recorder->used) {
        recorder->full = true;
        return nullptr;
    }
    EventRecorderChunk* chunk = recorder->chunks.Tail();
    // A record is never split between chunks, so the tail's leftover space is abandoned when it is
    // too small. A record needing 9000 bytes gets its own chunk of 9216, that is 9 * 1024.
    if (!chunk || chunk->size - chunk->used < need) {
        uint32_t size = need > EVENT_CHUNK_BYTES ? (need + EVENT_CHUNK_ROUND - 1) / EVENT_CHUNK_ROUND * EVENT_CHUNK_ROUND
                                                 : EVENT_CHUNK_BYTES;
        chunk = (EventRecorderChunk*)MEM_ALLOC(sizeof(EventRecorderChunk) + size, 0);
        // The allocation is raw memory, so the link has to be constructed before the chunk can
        // join the list.
        new (&chunk->link) TLink<EventRecorderChunk>();
        chunk->used = 0;
        chunk->size = size;
        recorder->chunks.LinkTail(chunk);
    }
    uint8_t* at = chunk->Data() + chunk->used;
    *at++ = (uint8_t)(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (variable) {
        uint16_t size = (uint16_t)bytes;
        memcpy(at, &size, sizeof(size));
        at += sizeof(size);
    }
    if (bytes)
        memcpy(at, data, bytes);
    chunk->used += need;
    recorder->used += need;
    // Chunks never move, so this address holds until EventRecorderClear. It is non-null even for
    // an empty payload, which tells success from refusal.
    return at;
}

void EventRecorderClear(EventRecorder* recorder) {
    while (EventRecorderChunk* chunk = recorder->chunks.Head()) {
        // Unlinking first keeps the list from pointing at freed memory and makes the next chunk
        // the head.
        chunk->link.Unlink();
        MemFree(chunk);
    }
    recorder->used = 0;
}
