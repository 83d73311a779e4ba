/*
 * Reads, skips, copies and writes tagged sections. The reading functions go through ReadHeader,
 * which moves the cursor only after header and payload are known to fit, so a caller can step over
 * the payload without another bounds check. Writing a section of unknown size takes two steps: the
 * header call notes where its size word sits, and MsChunkWriteSize fills it in once the payload is
 * appended.
 */
#include "engine/map/services/mschunk.h"
#include "engine/map/map.h"

static bool ReadHeader(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* bytes) {
    ASSERT(cursor);
    const uint8_t* p = *cursor;
    if (!p || p >= end)
        return false;
    if (stage == MAP_STAGE_STRIP) {
        ASSERT_TEXT(!bytes, "bytes == NULL");
        *tag = p[0];
        *cursor = p + 1;
        return true;
    }
    if (end - p < 5)
        return false;
    uint32_t size = (uint32_t)p[1] | ((uint32_t)p[2] << 8) | ((uint32_t)p[3] << 16) | ((uint32_t)p[4] << 24);
    // The payload must fit too: with 12 bytes left, 7 is the largest size accepted.
    if (size > (uint64_t)(end - p - 5))
        return false;
    *tag = p[0];
    if (bytes)
        *bytes = size;
    *cursor = p + 5;
    return true;
}

bool MsChunkReadHeader(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* bytes) {
    ASSERT_TEXT(tag < 256, "tag < 256");
    const uint8_t* start = *cursor;
    uint32_t found;
    if (!ReadHeader(stage, cursor, end, &found, bytes))
        return false;
    // A valid header with another tag is rewound, so the caller can try a different tag at the
    // same place.
    if (found != tag) {
        *cursor = start;
        return false;
    }
    return true;
}

bool MsChunkReadAny(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* bytes) {
    ASSERT(tag);
    return ReadHeader(stage, cursor, end, tag, bytes);
}

bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    uint32_t tag, bytes;
    if (!ReadHeader(stage, cursor, end, &tag, &bytes))
        return false;
    *cursor += bytes;
    return true;
}

void MsChunkWriteHeader(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t* sizePos, TArray<uint8_t>* out) {
    ASSERT_TEXT(tag < 256, "tag < 256");
    out->Add((uint8_t)tag);
    if (stage == MAP_STAGE_STRIP)
        return;
    if (sizePos)
        *sizePos = out->Count();
    const uint8_t size[4] = {(uint8_t)bytes, (uint8_t)(bytes >> 8), (uint8_t)(bytes >> 16), (uint8_t)(bytes >> 24)};
    out->AddRange(size, 4);
}

void MsChunkWriteSize(uint32_t stage, uint32_t sizePos, TArray<uint8_t>* out) {
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERT_TEXT((uint64_t)sizePos + 4 <= out->Count(), "sizePos + 4 <= out->Count()");
    // The payload begins at sizePos + 4: with sizePos 1 and 25 bytes in the array, 20 is stored.
    uint32_t bytes = out->Count() - sizePos - 4;
    uint8_t* p = out->Ptr() + sizePos;
    p[0] = (uint8_t)bytes;
    p[1] = (uint8_t)(bytes >> 8);
    p[2] = (uint8_t)(bytes >> 16);
    p[3] = (uint8_t)(bytes >> 24);
}

bool MsChunkCopy(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out) {
    const uint8_t* start = *cursor;
    uint32_t tag, bytes;
    if (!ReadHeader(MAP_STAGE_BLOAT, cursor, end, &tag, &bytes))
        return false;
    *cursor += bytes;
    // start still points at the tag byte, so the header is copied along with the payload.
    out->AddRange(start, (unsigned)(*cursor - start));
    return true;
}
