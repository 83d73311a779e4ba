// Models that are never made: the starting point of the stand-ins that the
// native fuzz build, the tests and the benchmarks install.
#include "engine/map/props/propsint.h"

#include "base/rtl/err.h"

// Gives the props a table that touches no engine: nothing is created, queries report a miss, and
// duplicating hands back the same handle without counting it. Results that callers read are still
// written, so the bounds and the hit layer come out as 0 rather than uninitialised. Entries go by
// position and must follow the order of IPropsModelOps. IPropsSetModelOps puts this table, or a
// changed copy of it, into use.
const IPropsModelOps g_propsNullModelOps = {
    [](const wchar_t*, const float*, uint32_t, const HGrTexture*) -> HModel { return nullptr; },
    [](HModel model) { return model; },
    [](HModel) {},
    [](HModel, uint32_t, uint32_t) {},
    [](HModel, uint32_t) -> HGrTexture { return nullptr; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t, HGrTexture) {},
    [](HModel, float) {},
    [](HModel, int32_t) {},
    [](HModel, int32_t) {},
    [](HModel, float* radius, float* top, float* bottom) { *radius = *top = *bottom = 0.0f; },
    [](HModel) { return 0u; },
    [](HModel, const float*, const float*, const float*) {},
    [](HModel, float) {},
    [](HModel, int32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, float, TArray<HGrModel>*, uint32_t) {},
    [](HModel, const float*, const float*, float, float*, uint32_t* layer) {
        *layer = 0;
        return 0;
    },
    [](HModel, const float*, uint32_t, float, float*) { return 0; },
    [](HGrModel, const float*, const float*, float*) { return false; },
    [](const wchar_t*, TArray<PropsModelPoint>*, TArray<PropsShapeRecord>*) { return false; },
    [](uint32_t) { return true; },
    [](const wchar_t*) -> HGrTexture { return nullptr; },
    [](HGrTexture) {},
    [](HGrTexture, const float*) {},
    []() -> HGrTexture { return nullptr; },
    [](HGrTexture texture) { return texture; },
    [](const float*) -> HGrTexture { return nullptr; },
};

// Keeps the pointer, not a copy, so the table must outlive its use. A null table asserts and, if
// execution goes on, leaves the current one in place, which is also what is returned.
const IPropsModelOps* IPropsSetModelOps(const IPropsModelOps* ops) {
    ASSERT(ops);
    const IPropsModelOps* previous = g_propsModelOps;
    if (ops)
        g_propsModelOps = ops;
    return previous;
}
