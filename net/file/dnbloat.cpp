/*
 * Sorts a downloaded file by its leading bytes and hands it to the expansion registered for that
 * kind. DnBloatGetFlags and DnBloat both rest on DnBloatGetType, and DnBloat picks its procedure
 * from the table that DnBloatSetProc fills.
 */
#include "net/file/dnbloat.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include <string.h>

static DnBloatProc s_procs[DNBLOAT_TYPES];

unsigned DnBloatGetType(uint32_t bytes, const void* data) {
    const uint8_t* p = (const uint8_t*)data;
    if (!p || bytes < 4)
        return DNBLOAT_TYPE_PLAIN;
    if (!memcmp(p, "ATEX", 4))
        return DNBLOAT_TYPE_TEXTURE;
    if (!memcmp(p, "ATTX", 4))
        return DNBLOAT_TYPE_TERRAIN_TEXTURE;
    // The length test comes first, so p[4] below is read only when a whole header is there; a
    // shorter piece counts as plain.
    if (bytes < RIFF_HEADER_BYTES || memcmp(p, "ffyz", 4))
        return DNBLOAT_TYPE_PLAIN;
    switch (p[4]) {
    case 1: return DNBLOAT_TYPE_SERVER_MAP;
    case 2: return DNBLOAT_TYPE_MODEL;
    case 3: return DNBLOAT_TYPE_MAP;
    case 5: return DNBLOAT_TYPE_MODEL_EXTRA;
    case 8: return DNBLOAT_TYPE_CONTAINER;
    default: return DNBLOAT_TYPE_INVALID;
    }
}

uint32_t DnBloatGetFlags(uint32_t bytes, const void* data) {
    return DnBloatGetType(bytes, data) == DNBLOAT_TYPE_MAP ? DNBLOAT_CLIENT_CONTEXT | DNBLOAT_MAY_DEFER : 0;
}

void DnBloatSetProc(unsigned type, DnBloatProc proc) {
    ASSERT(type < DNBLOAT_TYPES);
    s_procs[type] = proc;
}

void DnBloat(uint32_t fileId, uint32_t bytes, const void* data, bool* failed, TArray<uint8_t>* newData,
             void** state) {
    unsigned type = DnBloatGetType(bytes, data);
    // Downloaded bytes decide the type: a kind the client cannot store is a
    // failed expansion (fetched again, then from another server), never the
    // end of the program.
    if (type == DNBLOAT_TYPE_SERVER_MAP || type == DNBLOAT_TYPE_INVALID) {
        LogMsg(1, "File %#x: %s", fileId, type == DNBLOAT_TYPE_SERVER_MAP ? "Server map" : "Invalid riff type");
        *failed = true;
        if (state)
            *state = nullptr;
        return;
    }
    DnBloatProc proc = s_procs[type];
    if (!proc) {
        if (state)
            *state = nullptr;
        return;
    }
    proc(fileId, bytes, data, failed, newData, state);
    // A non-null state means the expansion paused, so newData may be incomplete and is not checked
    // yet.
    if ((state && *state) || *failed)
        return;
    // Only a warning: 1000 bytes expanded to 900, or a changed header, is logged and the result
    // kept. The count test also keeps memcmp inside newData.
    if (newData->Count() &&
        (newData->Count() < bytes || memcmp(newData->Ptr(), data, bytes < RIFF_HEADER_BYTES ? bytes : RIFF_HEADER_BYTES)))
        LogMsg(2, "Bloating mismatch %#x type %u", fileId, type);
}
