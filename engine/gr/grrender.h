// Drawing models: the one call for three-dimensional content.  The visible
// submodels of the models are gathered into 17 sort groups, each ordered by
// its group's rule, given their lights, and written as draw batches whose
// order is the draw order.
#pragma once

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"

#include <stdint.h>

// Call flags.
enum : uint32_t {
    GR_RENDER_KEEP_DEPTHS = 0x1,  // order by the depths of the previous call (a second pass)
    GR_RENDER_SORT16      = 0x2,  // only the items of sort order 16, else all others
};

// How each group orders its items.
enum : uint32_t {
    GR_SORT_TYPE_NONE          = 0,
    GR_SORT_TYPE_FRONT_TO_BACK = 1,  // by shader, then collage, nearest first; then transform state
    GR_SORT_TYPE_BACK_TO_FRONT = 2,  // farthest first; ties by shader, collage, transform state
    GR_SORT_TYPE_STATE         = 3,  // by shader, collage, transform state
};
uint32_t GrRenderGetSortType(uint32_t sortGroup);

// device null: the current device.
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
