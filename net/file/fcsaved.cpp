/*
 * Lays a download out as payload, padding and trailer and reads that trailer back, and finds which
 * entries of one dependency table are absent from another. The reader works from the end of the
 * stream, so it needs no payload size beforehand and checks the stored sizes before handing out a
 * header. The table comparison sorts both tables by base id and walks them side by side. Nothing
 * is kept between calls.
 */
#include "net/file/fcsaved.h"
#include "net/file/fcpacket.h"
#include <algorithm>
#include <string.h>

static void Put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t Get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A payload of 5 bytes is padded to 8 and takes 20 with the trailer.
uint32_t FcSavedBytes(uint32_t payloadBytes) { return ((payloadBytes + 3) & ~3u) + FC_SAVED_TRAILER_BYTES; }

void FcSavedWrite(uint8_t* out, const FcSavedHeader& header, const void* payload) {
    uint32_t padded = (header.payloadBytes + 3) & ~3u;
    memcpy(out, payload, header.payloadBytes);
    memset(out + header.payloadBytes, 0, padded - header.payloadBytes);
    Put32(out + padded, header.crc);
    Put32(out + padded + 4, header.outputBytes);
    Put32(out + padded + 8, header.compressedBytes);
}

bool FcSavedRead(const void* data, uint32_t bytes, FcSavedHeader* header) {
    *header = {};
    // This test also keeps the subtractions of the trailer size below from wrapping.
    if (!data || bytes <= FC_SAVED_TRAILER_BYTES)
        return false;
    const uint8_t* trailer = (const uint8_t*)data + bytes - FC_SAVED_TRAILER_BYTES;
    FcSavedHeader h;
    h.crc             = Get32(trailer);
    h.outputBytes     = Get32(trailer + 4);
    h.compressedBytes = Get32(trailer + 8);
    h.payloadBytes    = h.compressedBytes ? h.compressedBytes : h.outputBytes;
    if (!h.outputBytes || h.outputBytes > FCSRV_FILE_MAX || h.compressedBytes > FCSRV_FILE_MAX ||
        h.payloadBytes > bytes - FC_SAVED_TRAILER_BYTES)
        return false;
    *header = h;
    return true;
}

static bool ReadSorted(const void* data, uint32_t bytes, TArray<FcDepItem>* items) {
    if (!FcDepReadPairs(bytes, data, items))
        return false;
    std::sort(items->begin(), items->end(),
              [](const FcDepItem& a, const FcDepItem& b) { return a.baseId < b.baseId; });
    // The highest possible base id goes last, after the sort, and stops the walk in
    // FcTablesDropped.
    items->Add({0xFFFFFFFF, 0xFFFFFFFF});
    return true;
}

bool FcTablesDropped(const void* oldData, uint32_t oldBytes, const void* newData, uint32_t newBytes,
                     TArray<FcDepItem>* dropped) {
    TArray<FcDepItem> before, after;
    if (!ReadSorted(oldData, oldBytes, &before) || !ReadSorted(newData, newBytes, &after))
        return false;
    // Both end with the same sentinel, so neither walk runs past its end.
    unsigned j = 0;
    // Stops before the sentinel of the old table. As both tables are sorted, j never moves back:
    // old base ids 3, 5, 9 against new 3, 9 report the entry with 5. File ids are not compared.
    for (unsigned i = 0; i + 1 < before.Count(); ++i) {
        while (after[j].baseId < before[i].baseId)
            ++j;
        if (after[j].baseId != before[i].baseId)
            dropped->Add(before[i]);
    }
    return true;
}
