// The visibility grid over a height field from the input: a header (map size
// in chunks, the cell-top offset, then updates of eye x, y, z and water
// plane, all raw floats, so NaN, infinities and far-off eyes occur), then
// 16-bit heights repeated over the samples.  Every update must leave the
// published rows clear past their last cell and end every sight line.
#include "base/rtl/err.h"
#include "engine/map/mapvisint.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

struct Header {
    uint8_t chunksX, chunksY;
    uint8_t updates;
    uint8_t scale;  // height units per input step
    float   offset;
};

struct Update {
    float x, y, z, water;
};

struct Field {
    uint32_t              cols;
    const uint16_t*       heights;
    size_t                count;
    float                 scale;
    static void Read(void* param, uint32_t x0, uint32_t y0, float out[33 * 33]) {
        const Field* f = (const Field*)param;
        for (uint32_t y = 0; y < 33; ++y)
            for (uint32_t x = 0; x < 33; ++x) {
                const size_t i = ((size_t)(y0 + y) * f->cols + x0 + x) % f->count;
                out[y * 33 + x] = -(float)f->heights[i] * f->scale;
            }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Header h;
    if (size < sizeof(h))
        return 0;
    memcpy(&h, data, sizeof(h));
    data += sizeof(h), size -= sizeof(h);
    // Up to 4 x 4 chunks: the grid's edges and its clipping are met as on a
    // larger map, and each update stays cheap: its cost grows with the
    // map's area.
    const uint32_t cx = 1 + h.chunksX % 4, cy = 1 + h.chunksY % 4;
    const uint32_t updates = 1 + h.updates % 4;
    std::vector<Update> moves(updates);
    for (Update& u : moves) {
        if (size < sizeof(u))
            return 0;
        memcpy(&u, data, sizeof(u));
        data += sizeof(u), size -= sizeof(u);
    }
    const size_t left = size / 2;
    std::vector<uint16_t> heights(left ? left : 1, 0);
    if (left)
        memcpy(heights.data(), data, left * 2);
    Field field = {cx * 32 + 1, heights.data(), heights.size(), 1.0f + h.scale};

    MapVisReset();
    if (h.offset == h.offset)
        MapVisSetTopOffset(h.offset);
    MapVisSource source = {{-1000.0f, 500.0f, -1000.0f + cx * 3072.0f, 500.0f + cy * 3072.0f}, Field::Read, &field,
                           nullptr, nullptr};
    for (const Update& u : moves) {
        uint32_t changed, water;
        IMapVisUpdate(source, u.x, u.y, u.z, u.water, &changed, &water);
        for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
            const uint32_t* end;
            const uint32_t* level = MapVisGetLevel(type, 4, &end);
            for (const uint32_t* w = level; w < end; ++w)
                if (*w >> 25)
                    abort();
        }
    }
    return 0;
}
