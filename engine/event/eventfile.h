// Event record files: the bytes "rtve", the build number, then the records a
// context delivered, back to back:
//   u8  header: the event id (bits 0..6), bit 7 set when the event was live
//   u16 payload bytes, only for ids of variable size
//   the payload (fixed ids: their size below)
// Little-endian.  A file is outside data: the parser never reads past the
// end it is given, and a record whose id is unknown or whose payload is not
// what its event carries is refused, never fed.
//
// Platform-free: the fuzz host builds this file as it stands.
#pragma once

#include "base/rtl/list.h"

#include <stdint.h>

struct EventQueue;

constexpr uint32_t EVENT_FILE_MAGIC        = 0x65767472;  // "rtve"
constexpr uint32_t EVENT_FILE_HEADER_BYTES = 8;
constexpr uint8_t  HDR_ID_FLAG_SOURCE      = 0x80;
constexpr uint32_t EVENT_SIZE_VARIABLE     = 0xFFFFFFFF;

// The payload size of an id (EVENT_SIZE_VARIABLE for variable ones); the id
// must be below EVENT_IDS.
uint32_t EventRecordFixedSize(unsigned id);
// Whether a payload holds exactly what its event's handlers read: the
// counted heads of the variable events must add up to the payload.
bool     EventPayloadIsValid(unsigned id, uint32_t bytes, const void* data);

enum EventFileHeader : unsigned {
    EVENT_FILE_HEADER_OK,
    EVENT_FILE_HEADER_INVALID,     // too short or not "rtve"
    EVENT_FILE_HEADER_OTHER_BUILD, // *build is the file's build
};
EventFileHeader EventFileCheckHeader(const void* data, uint32_t bytes, uint32_t* build);

enum EventParseResult : unsigned {
    EVENT_PARSE_RECORD,
    EVENT_PARSE_END,      // no byte left
    EVENT_PARSE_PARTIAL,  // the record runs past the end: nothing consumed
    EVENT_PARSE_INVALID,  // an unknown id or a payload its event cannot carry
};

struct EventFileRecord {
    unsigned    id;
    uint32_t    bytes;
    bool        source;
    const void* data;
};

// Parses the record at *ptr (before term); on EVENT_PARSE_RECORD *ptr moves
// past it.
EventParseResult EventFileParse(const uint8_t** ptr, const uint8_t* term, EventFileRecord* record);

// Appends the complete records to the queue under its lock; *bytes becomes
// the bytes consumed.  Logs "Event log file invalid" at a refused record.
// False when the queue took no more (it is closed).
bool EventStreamFeed(EventQueue* queue, const void* data, uint32_t* bytes);

// A context's recording in memory: chunks of 8 KB, or one record's size
// rounded up to 1 KB when that is larger.
struct EventRecorderChunk {
    TLink<EventRecorderChunk> link;
    uint32_t                  used;
    uint32_t                  size;
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

struct EventRecorder {
    EventRecorder() = default;
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    uint32_t                  used = 0;
    uint32_t                  budget = 0;
    bool                      full = false;  // a record was refused: nothing more is taken
    TList<EventRecorderChunk> chunks{offsetof(EventRecorderChunk, link)};
};

// Adds one record.  Returns where its payload was written, or null when the
// record would exceed the budget (the recorder is full from then on).
uint8_t* EventRecorderAdd(EventRecorder* recorder, unsigned id, uint32_t bytes, const void* data, bool source);
void     EventRecorderClear(EventRecorder* recorder);
