/*
 * Wraps the dictionary coder with the choice between packed and raw storage. CmpCompress encodes
 * straight into the output buffer and replaces the result with a plain copy when it saves too
 * little. CmpDecompress tells the two apart by size alone, so callers must keep both sizes
 * exactly, and for mode 1 also the same old data.
 */
#include "base/compress/cmpapi.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmpio.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <string.h>

typedef uintptr_t unsigned_ptr;

void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags) {
    ASSERT(!flags);
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) || ((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData));
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)oldSourceData) || ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));

    // Mode 1 only pays when the old version is of about the same size.
    uint64_t oldBytes = oldSourceData ? oldSourceBytes : 0;
    // The sizes may differ by a factor of two at most: 1000 new bytes accept an old version of 500
    // to 2000 bytes.
    bool delta = oldBytes && 2 * oldBytes >= sourceBytes && 2 * (uint64_t)sourceBytes >= oldBytes;

    CmpBitWriter writer;
    writer.Init(outputData, sourceBytes & ~3u);
    CmpDictEncode(&writer, (const uint8_t*)sourceData, sourceBytes, delta ? (const uint8_t*)oldSourceData : nullptr,
                  delta ? oldSourceBytes : 0);
    uint32_t words = writer.Flush();
    // For 100 source bytes, 24 words pass (96 + 4), while 25 words would equal the raw size and be
    // read back as raw.
    if (writer.Overflowed() || (uint64_t)words * 4 + 4 > sourceBytes) {
        if (sourceBytes)
            memcpy(outputData, sourceData, sourceBytes);
        *outputBytes = sourceBytes;
    } else {
        *outputBytes = words * 4;
    }
    ASSERT(*outputBytes <= sourceBytes);
}

int CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                  const void* oldSourceData, unsigned oldSourceBytes) {
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)compressedData) || ((unsigned_ptr)compressedData + compressedBytes <= (unsigned_ptr)outputData));
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)oldSourceData) || ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));

    bool ok = false;
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            memcpy(outputData, compressedData, outputBytes);
        return 1;
    }
    // A block is never larger than its data; one that claims so is damaged,
    // not a programming error.
    if (compressedBytes < outputBytes) {
        CmpBitReader reader;
        reader.Init(compressedData, compressedBytes);
        // Takes the mode off the stream first, since CmpDictDecode expects the reader to stand
        // just behind it.
        unsigned mode = reader.Read(4);
        if (mode == CMP_MODE_WINDOW || mode == CMP_MODE_DELTA)
            ok = CmpDictDecode(mode, &reader, (uint8_t*)outputData, outputBytes, (const uint8_t*)oldSourceData,
                               oldSourceBytes);
    }
    // Also reached by a block larger than its output or with an unknown mode, as neither sets ok.
    if (!ok) {
        LOG_AT(LOG_WARNING, "CmpDecompress(): corrupt data");
        return 0;
    }
    return 1;
}
