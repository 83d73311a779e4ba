// Pure parts of the download tasks, kept free of platform calls so that the
// native fuzz build takes them: the saved-download layout of stream 255 and
// the comparison of an old and a new dependency table.
#pragma once

#include "base/rtl/array.h"
#include "net/file/fcdep.h"
#include <stdint.h>

// A download saved before it was processed: the payload (compressed bytes,
// or the expanded bytes when compressedBytes is 0), zeros up to a multiple
// of 4, then u32 CRC, u32 output bytes, u32 compressed bytes.
constexpr unsigned FC_SAVED_TRAILER_BYTES = 12;

struct FcSavedHeader {
    uint32_t crc;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t payloadBytes;  // compressedBytes, or outputBytes when that is 0
};

// The bytes of the saved layout of a payload of payloadBytes bytes.
uint32_t FcSavedBytes(uint32_t payloadBytes);
// Writes the layout into out (FcSavedBytes bytes).
void     FcSavedWrite(uint8_t* out, const FcSavedHeader& header, const void* payload);
// Reads the trailer of a stream of `bytes` bytes.  False for a stream too
// short to hold one, a payload of 0 bytes or one that does not fit before
// the trailer, and sizes no download can have (above FCSRV_FILE_MAX): the
// stream is then worthless and the file is fetched again.
bool     FcSavedRead(const void* data, uint32_t bytes, FcSavedHeader* header);

// The (file id, base id) pairs of an old dependency table whose base id the
// new table no longer lists.  False when either table is malformed (nothing
// is then removed).
bool FcTablesDropped(const void* oldData, uint32_t oldBytes, const void* newData, uint32_t newBytes,
                     TArray<FcDepItem>* dropped);
