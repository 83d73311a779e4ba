// The Props chunk from arbitrary bytes.  Byte 0 picks the decoder: 0 the
// import of a bloated chunk, 1 the expansion of a stripped chunk followed by
// the import of what it wrote (its footprints kept).  Byte 1 is the number
// (below 64) of 16-byte model collision points that follow; every model file
// has those points, and each model is a stand-in that draws one graphics
// model.  The rest, in a block of exactly its size, is the payload.  What an
// import accepts is then viewed, drawn, faded and queried for a few frames,
// and the load progress must be left as found.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/map/props/propsint.h"

#include <stdlib.h>
#include <string.h>

static TArray<PropsModelPoint> s_points;
static uint32_t s_models;

static IPropsModelOps MakeOps() {
    IPropsModelOps ops = g_propsNullModelOps;
    ops.create = [](const wchar_t*, const float*, uint32_t, const HGrTexture*) {
        return (HModel)(uintptr_t)++s_models;
    };
    ops.getBlitTexture = [](HModel, uint32_t slot) { return slot == 1 ? (HGrTexture)(uintptr_t)1 : nullptr; };
    ops.getBounds = [](HModel model, float* radius, float* top, float* bottom) {
        *radius = (float)((uintptr_t)model % 7) * 100.0f;
        *top = 120.0f;
        *bottom = 0.0f;
    };
    ops.animate = [](HModel model, float, TArray<HGrModel>* list, uint32_t) { list->Add((HGrModel)model); };
    ops.intersectLayers = [](HModel model, const float*, const float*, float, float* dist, uint32_t* layer) {
        *layer = (uint32_t)((uintptr_t)model & 1);
        if (*layer)
            *dist *= 0.5f;
        return (int)*layer;
    };
    ops.queryAltitude = [](HModel, const float* point, uint32_t, float, float* altitude) {
        *altitude = point[2];
        return 1;
    };
    ops.intersectRay = [](HGrModel model, const float*, const float*, float* dist) {
        *dist *= 0.5f;
        return ((uintptr_t)model & 2) != 0;
    };
    ops.readCollision = [](const wchar_t*, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>* shapes) {
        points->AddRange(s_points.Ptr(), s_points.Count());
        shapes->Add({0, {s_points.Count() ? s_points[0].x : 10.0f, 0, 0}});
        return true;
    };
    ops.archiveHasFile = [](uint32_t fileId) { return fileId != 0x10102; };
    ops.textureFromFile = [](const wchar_t*) { return (HGrTexture)(uintptr_t)1; };
    ops.nearestCubeMap = [](const float*) { return (HGrTexture)(uintptr_t)1; };
    return ops;
}

static void Use(Props* props) {
    static const uint32_t grid[100] = {0xFFFFFFFF, 0x0F0F0F0F, 0xFFFFFFFF, 0, 0xAAAAAAAA, 0x55555555};
    TArray<HGrModel> models, extra;
    const float eye[3] = {3000, 3000, -500}, target[3] = {3500, 3100, -400};
    for (uint32_t frame = 1; frame < 4; ++frame) {
        PropsUpdateView(props, eye, frame == 2 ? eye : target, 20000.0f, grid, grid + 3);
        PropsRender(props, 0, 0.1f, frame, &models, &extra);
        PropsRender(props, 1, 0.1f, frame, &models, nullptr);
        PropsCycleVisMode(props);
    }
    const float direction[3] = {0.6f, 0.8f, 0.0f};
    float dist = 25000.0f;
    uint32_t index, layer;
    PropsIntersectLine(props, eye, direction, &dist, &index, &layer);
    const uint32_t count = PropsGetCount(props);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        dist = 25000.0f;
        if (PropsIntersectBounds(props, i, eye, direction, &dist))
            PropsIntersectModel(props, i, eye, direction, &dist);
        float altitude;
        PropsQueryAltitude(props, i, 0, eye, 0.0f, &altitude);
        PropsGetModelName(props, i);
        const float adjust[5] = {(float)i, 1, 0, 1, 1};
        PropsSetColorAdjust(props, i, adjust);
    }
    TArray<PropSightRecord> sight;
    PropsGetSightRecords(props, &sight);
    TArray<PropCollisionPoint> points;
    TArray<Vec2> portals;
    PropsGetCollisionPoints(props, &points, &portals);
    PropsDestroy(props);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 20)
        return 0;
    static const IPropsModelOps s_ops = MakeOps();
    static bool installed = (IPropsSetModelOps(&s_ops), true);
    (void)installed;
    const uint8_t which = data[0];
    const uint32_t pointCount = data[1] % 64;
    if (size - 2 < pointCount * sizeof(PropsModelPoint) + 1)
        return 0;
    s_points.SetCount(pointCount);
    if (pointCount)
        memcpy(s_points.Ptr(), data + 2, pointCount * sizeof(PropsModelPoint));
    const uint8_t* payload = data + 2 + pointCount * sizeof(PropsModelPoint);
    // An exact copy: reads past the end are caught.
    const uint32_t bytes = (uint32_t)(data + size - payload);
    uint8_t* copy = (uint8_t*)malloc(bytes);
    memcpy(copy, payload, bytes);

    wchar_t names[3 * 3 + 1];
    for (uint32_t i = 0; i < 3; ++i)
        FileIdToPath(0x10100 + i, names + 3 * i);
    names[9] = 0;
    const MapRect rect = {-12288.0f, -12288.0f, 12288.0f, 12288.0f};
    if (which == 0) {
        if (Props* props = PropsImport(rect, bytes, copy, names, true))
            Use(props);
    } else if (which == 1) {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        TArray<uint8_t> out;
        const bool ok = PropsBloat(bytes, copy, names, &progress, &out);
        ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
        ASSERT_TEXT(ok || out.IsEmpty(), "a refused expansion writes nothing");
        if (ok) {
            uint8_t* expanded = (uint8_t*)malloc(out.Count());
            memcpy(expanded, out.Ptr(), out.Count());
            // Keys and textures are copied as they are: the import checks them.
            if (Props* props = PropsImport(rect, out.Count(), expanded, names, true))
                Use(props);
            free(expanded);
        }
        MapProgressFree(&progress);
    }
    free(copy);
    return 0;
}
