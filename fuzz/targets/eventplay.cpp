// Event playback files: the input is a whole file as a playback source maps
// it.  The header is checked; a playable file's records are fed to a stream
// queue the way the source feeds them, once whole and once in two pieces
// split where the first input byte says, and both feeds must queue the same
// records.  Every queued record is then read the way the replay step and the
// handlers read it: fixed payloads at their size, variable payloads by their
// counted heads, which must lie inside the record.  Records the replay step
// holds (a signal, a tick) are pushed back and read again.
#include "engine/event/eventfile.h"
#include "engine/event/eventqueue.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

#include <string>

static uint32_t Word(const EventRecord& r, unsigned index) {
    uint32_t w;
    ASSERT_TEXT((index + 1) * 4 <= r.bytes, "a handler's word lies inside the payload");
    memcpy(&w, (const uint8_t*)r.data + index * 4, 4);
    return w;
}

// What the replay step, the built-in handling and the handlers read.
static void Consume(const EventRecord& r, std::string* trace) {
    ASSERT_TEXT(r.id < EVENT_IDS, "queued ids are known");
    uint32_t fixed = EventRecordFixedSize(r.id);
    ASSERT_TEXT(fixed == EVENT_SIZE_VARIABLE || fixed == r.bytes, "fixed payloads have their size");
    uint32_t rest = 0;
    switch (r.id) {
    case EVENT_START: rest = Word(r, 3); ASSERT_TEXT(Word(r, 0) | Word(r, 1), "a start has a file time"); break;
    case EVENT_APP_MESSAGE: rest = Word(r, 2); break;
    case EVENT_IME_CANDIDATE:
    case EVENT_IME_CANDIDATE_OPEN: rest = Word(r, 7); break;
    case EVENT_IME_READING: rest = Word(r, 3); break;
    case EVENT_IME_COMPOSITION:
        rest = Word(r, 8);
        ASSERT_TEXT((uint64_t)Word(r, 6) + Word(r, 7) == rest, "the composition's counts add up");
        break;
    default: break;
    }
    if (fixed == EVENT_SIZE_VARIABLE) {
        uint32_t head = r.id == EVENT_START ? 16 : r.id == EVENT_APP_MESSAGE ? 12 : r.id == EVENT_IME_READING ? 16
                      : r.id == EVENT_IME_COMPOSITION ? 36 : 32;
        ASSERT_TEXT(head + (uint64_t)rest == r.bytes, "counted data ends with the payload");
    }
    // A checksum of every byte read, so both feeds can be compared.
    uint32_t sum = r.id * 0x9E3779B1u + r.bytes + (r.source ? 0x80000000u : 0);
    for (uint32_t i = 0; i < r.bytes; ++i)
        sum = sum * 31 + ((const uint8_t*)r.data)[i];
    trace->append((const char*)&sum, sizeof(sum));
}

static std::string Replay(EventQueue* stream) {
    std::string trace;
    for (unsigned step = 0; step < 1000000; ++step) {
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, stream);
        EventRecord r;
        bool any = false;
        bool held = false;
        while (!held && EventQueueReaderRead(&reader, &r)) {
            any = true;
            Consume(r, &trace);
            // A held record is read again in the next step.
            if ((r.id == EVENT_SIGNAL || r.id == EVENT_TICK) && !(step & 1)) {
                EventQueueReaderUnread(&reader, &r);
                trace.resize(trace.size() - sizeof(uint32_t));
                held = true;
            }
        }
        EventQueueReaderClose(&reader);
        if (!any)
            break;
    }
    return trace;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint32_t build;
    if (EventFileCheckHeader(data, (uint32_t)size, &build) != EVENT_FILE_HEADER_OK)
        return 0;
    const uint8_t* records = data + EVENT_FILE_HEADER_BYTES;
    uint32_t bytes = (uint32_t)size - EVENT_FILE_HEADER_BYTES;

    EventQueue whole;
    uint32_t consumed = bytes;
    EventStreamFeed(&whole, records, &consumed);
    ASSERT_TEXT(consumed <= bytes, "a feed consumes what it was given");
    std::string once = Replay(&whole);

    // Two pieces: the first ends anywhere, even inside a record; the second
    // starts where the first feed stopped.
    uint32_t split = bytes ? (uint32_t)(data[0] * (uint64_t)bytes / 256) : 0;
    EventQueue pieces;
    uint32_t first = split;
    EventStreamFeed(&pieces, records, &first);
    ASSERT_TEXT(first <= split, "a feed consumes what it was given");
    uint32_t second = bytes - first;
    if (second)
        EventStreamFeed(&pieces, records + first, &second);
    ASSERT_TEXT(first + second == consumed, "fed in pieces, the same bytes are taken");
    ASSERT_TEXT(Replay(&pieces) == once, "fed in pieces, the same records are queued");
    return 0;
}
