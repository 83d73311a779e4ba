// Chunked containers: the signature "ffyz", a type byte, then chunks of
// {u32 identifier, u32 size, data} back to back up to the end of the data.
// Map, model, sound and mission files and some downloads use them.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <stdint.h>

HANDLE_DECLARE(HRiff);

constexpr uint32_t RIFF_SIGNATURE = 0x7A79'6666;  // "ffyz" in file order
constexpr unsigned RIFF_TYPE_INVALID = 0;
constexpr unsigned RIFF_TYPES = 9;
constexpr unsigned RIFF_HEADER_BYTES = 5;

enum : unsigned {
    RIFF_OPEN_IN_PLACE = 1,  // the caller's buffer is used, not copied; it must outlive the handle
    RIFF_CREATE_WRITE  = 2,  // chunks may be written
    RIFF_CREATE_APPEND = 4,  // only new chunks may be added
};

struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;
};

// Parses a container held in memory; null, with a log line, when the data is
// not a container.
HRiff    RiffOpen(unsigned flags, uint32_t dataBytes, const void* data);
HRiff    RiffCreate(unsigned type);
unsigned RiffGetType(uint32_t dataBytes, const void* data);
unsigned RiffGetType(HRiff riff);

// A chunk's data for reading (counts a read lock); null with size 0 when the
// chunk is absent or empty.
const void* RiffChunkLock(HRiff riff, uint32_t id, uint32_t* bytes);
void        RiffChunkUnlock(HRiff riff, uint32_t id);

// The chunk's byte array, emptied, for the caller to fill; creates the chunk.
TArray<uint8_t>* RiffChunkWriteLock(HRiff riff, uint32_t id);
void             RiffChunkWriteUnlock(HRiff riff, uint32_t id);

// Appends the serialised container.
void RiffSave(HRiff riff, TArray<uint8_t>* dest);
