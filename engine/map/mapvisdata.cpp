/*
 * Validates a chunked height payload once, then lowers a caller's cell heights from it on demand.
 * MapVisDataParse reads the header, sizes the chunk grid from the map rectangle and walks the
 * record behind each offset other than -1; visData is written after all of them have decoded.
 * MapVisDataGetHeights later walks one record with the same WalkRuns, so its asserts hold for
 * parsed data.
 */
#include "engine/map/mapvisdata.h"
#include "engine/map/mapparams.h"
#include "engine/map/services/mapread.h"

#include <math.h>

namespace {
// Walks one record's runs; `apply` gets (first cell, cell count, code) for
// every coded cell or run.  False when the runs do not end exactly at cell
// 256 or the record runs out.
template <class Apply> bool WalkRuns(MapReader* in, Apply apply) {
    uint32_t cell = 0;
    int32_t previous = -1;
    while (cell < MAP_VISDATA_CELLS) {
        uint32_t d = in->U8();
        if (in->bad)
            return false;
        apply(cell, 1u, d);
        ++cell;
        if ((int32_t)d != previous) {
            previous = (int32_t)d;
            continue;
        }
        // A value seen twice running is followed by a count of further repeats: bytes 7 7 3 fill
        // five cells. A pair that ends on cell 255 still needs its count, which must then be 0.
        uint32_t count = in->U8();
        if (in->bad || count > MAP_VISDATA_CELLS - cell)
            return false;
        apply(cell, count, d);
        cell += count;
        // Without this, an equal value right after a run would be taken for the second of a pair.
        previous = -1;
    }
    return true;
}

int32_t OffsetAt(const TArray<uint8_t>& block, uint32_t index) {
    const uint8_t* p = block.Ptr() + (size_t)index * 4;
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}
}  // namespace

bool MapVisDataParse(uint32_t bytes, const void* data, const MapRect& rect, MapVisData* visData) {
    MapReader in(data, bytes);
    uint32_t magic = in.U32();
    uint32_t zero = in.U32();
    float gridHeight = in.F32();
    uint32_t blockBytes = in.U32();
    const uint8_t* block = in.Take(blockBytes);
    if (!block || magic != MAP_VISDATA_MAGIC || zero)
        return false;

    float w = ceilf((rect.x1 - rect.x0) / CHUNK_DIMS);
    float h = ceilf((rect.y1 - rect.y0) / CHUNK_DIMS);
    // The negated test also refuses NaN, before the casts to unsigned.
    if (!(w >= 0.0f && h >= 0.0f && w <= MAP_MAX_CHUNKS_PER_SIDE && h <= MAP_MAX_CHUNKS_PER_SIDE))
        return false;
    uint32_t columns = (uint32_t)w, rows = (uint32_t)h;
    uint64_t tableBytes = (uint64_t)columns * rows * 4;
    if (tableBytes > blockBytes)
        return false;

    for (uint64_t i = 0; i < (uint64_t)columns * rows; ++i) {
        const uint8_t* p = block + i * 4;
        int32_t offset = (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
        if (offset == -1)
            continue;
        // The 8 bytes are the record's base and scale floats, ahead of its runs.
        if (offset < 0 || (uint64_t)offset + 8 > blockBytes)
            return false;
        MapReader record(block + offset + 8, blockBytes - (uint32_t)offset - 8);
        if (!WalkRuns(&record, [](uint32_t, uint32_t, uint32_t) {}))
            return false;
    }

    visData->columns = columns;
    visData->rows = rows;
    visData->gridHeight = gridHeight;
    visData->heights.Assign(block, blockBytes);
    return true;
}

// The caller must fill heights first, since each is compared before it is replaced.
void MapVisDataGetHeights(const MapVisData* visData, uint32_t x, uint32_t y, float heights[MAP_VISDATA_CELLS]) {
    if (x >= visData->columns || y >= visData->rows)
        return;
    int32_t offset = OffsetAt(visData->heights, y * visData->columns + x);
    if (offset == -1)
        return;
    ASSERT_TEXT(offset >= 0 && (uint32_t)offset + 8 <= visData->heights.Count(), "offset < visData->heights.Count()");
    MapReader in(visData->heights.Ptr() + offset, visData->heights.Count() - (uint32_t)offset);
    float base = in.F32();
    float scale = in.F32();
    bool whole = WalkRuns(&in, [&](uint32_t cell, uint32_t count, uint32_t d) {
        // Code 0 leaves the cell as it is; with base -100 and scale 0.5, code 40 gives -80.
        if (!d)
            return;
        float h = (float)d * scale + base;
        for (uint32_t i = cell; i < cell + count; ++i)
            if (h < heights[i])
                heights[i] = h;
    });
    ASSERT_TEXT(whole, "height == heightTerm");
}
