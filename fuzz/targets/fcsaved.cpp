// Downloads saved in stream 255 and the comparison of two dependency tables.
// The first input byte chooses: even, the rest is a saved stream, whose
// trailer must either be refused or describe a payload inside the stream,
// and whose rewrite must read back the same; odd, the rest is split at its
// second byte's share (of 255) into an old and a new table, and every pair reported
// dropped must be a pair of the old table whose base id the new one lacks.
#include "base/rtl/err.h"
#include "net/file/fcsaved.h"

#include <set>
#include <stdint.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint8_t* rest  = data + 1;
    uint32_t       bytes = (uint32_t)(size - 1);
    if (!(data[0] & 1)) {
        FcSavedHeader h;
        if (!FcSavedRead(rest, bytes, &h))
            return 0;
        ASSERT(h.payloadBytes && h.payloadBytes <= bytes - FC_SAVED_TRAILER_BYTES);
        ASSERT(h.payloadBytes == (h.compressedBytes ? h.compressedBytes : h.outputBytes));
        std::vector<uint8_t> again(FcSavedBytes(h.payloadBytes));
        FcSavedWrite(again.data(), h, rest);
        FcSavedHeader back;
        ASSERT(FcSavedRead(again.data(), (uint32_t)again.size(), &back));
        ASSERT(back.crc == h.crc && back.outputBytes == h.outputBytes && back.compressedBytes == h.compressedBytes);
        return 0;
    }
    const uint8_t* oldData = data + 2;
    bytes                  = (uint32_t)(size - 2);
    uint32_t       split   = (uint32_t)((uint64_t)bytes * data[1] / 255);
    const uint8_t* newData = oldData + split;
    TArray<FcDepItem> dropped, before, after;
    if (!FcTablesDropped(oldData, split, newData, bytes - split, &dropped))
        return 0;
    ASSERT(FcDepReadPairs(split, oldData, &before) && FcDepReadPairs(bytes - split, newData, &after));
    std::set<uint32_t> kept;
    for (const FcDepItem& item : after)
        kept.insert(item.baseId);
    std::set<std::pair<uint32_t, uint32_t>> old;
    unsigned lost = 0;
    for (const FcDepItem& item : before) {
        old.insert({item.fileId, item.baseId});
        lost += !kept.count(item.baseId);
    }
    ASSERT(dropped.Count() == lost);
    for (const FcDepItem& item : dropped)
        ASSERT(old.count({item.fileId, item.baseId}) && !kept.count(item.baseId));
    return 0;
}
