/*
 * Decodes a 7-byte header and 24-byte records. The size check before the loop covers all reads; a
 * non-finite position still fails midway, leaving the records before it in the list.
 */
#include "engine/map/maplight.h"
#include "engine/map/services/mapread.h"

#include <math.h>

bool MapLightParse(uint32_t bytes, const void* data, TArray<MapLightRecord>* records) {
    MapReader in(data, bytes);
    uint32_t magic = in.U32();
    uint32_t version = in.U8();
    uint32_t count = in.U16();
    if (in.bad || magic != MAP_LIGHT_MAGIC || version != MAP_LIGHT_VERSION ||
        (uint64_t)count * MAP_LIGHT_RECORD_BYTES > in.Left())
        return false;
    records->SetAlloc(records->Count() + count, records->Count());
    for (uint32_t i = 0; i < count; ++i) {
        MapLightRecord r;
        r.x = in.F32();
        r.y = in.F32();
        r.z = (float)in.I32();
        r.nearRange = (float)in.U32();
        r.farRange = (float)in.U32();
        r.blue = in.U8();
        r.green = in.U8();
        r.red = in.U8();
        // Spreads a byte over -30 to about 29.77: 0 gives -30, and 128 gives 30 - 30 = 0.
        r.intensity = 0.234375f * (float)in.U8() - 30.0f;
        // The lights' partition places them by x and y.
        if (!isfinite(r.x) || !isfinite(r.y))
            return false;
        records->Add(r);
    }
    return true;
}
