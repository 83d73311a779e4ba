/*
 * Checks the payload's header and section markers and splits it into sample records. The image
 * pointers are not copies, so the payload must stay alive until the records have been decoded.
 */
#include "engine/map/cubemap/mapcubemap.h"
#include "engine/map/map.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

bool MapCubeMapParse(uint32_t bytes, const void* data, TArray<MapCubeSampleRecord>* records) {
    MapReader in(data, bytes);
    uint32_t magic = in.U32();
    uint32_t version = in.U32();
    if (in.bad || magic != MAP_CUBEMAP_MAGIC || version != MAP_CUBEMAP_VERSION)
        return false;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, 0, nullptr))
        return false;
    uint32_t count = in.U16();
    // Bounds the count before memory is reserved for it: 100 samples need at least 2000 bytes
    // left.
    if (in.bad || (uint64_t)count * MAP_CUBEMAP_SAMPLE_HEADER_BYTES > in.Left())
        return false;
    records->SetAlloc(records->Count() + count, records->Count());
    for (uint32_t i = 0; i < count; ++i) {
        MapCubeSampleRecord r;
        r.imageBytes = in.U32();
        r.x = in.F32();
        r.y = in.F32();
        r.z = in.F32();
        r.value = in.U32();
        r.image = in.Take(r.imageBytes);
        // Records added before the failing one stay in the list.
        if (!r.image)
            return false;
        records->Add(r);
    }
    return MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, MS_CHUNK_TAG_END, nullptr);
}
