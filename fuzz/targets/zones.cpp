// The Zones chunk from arbitrary bytes.  Byte 0 picks the decoder: 0 the
// import of a bloated chunk, 1 the expansion of a stripped chunk followed by
// the import of what it wrote.  The rest, in a block of exactly its size, is
// the payload; its dependency names are eight fixed archive names.  What an
// import accepts is then populated around a few camera positions over a flat
// terrain, animated and asked for every placement, as the map does.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zonesint.h"

#include <stdlib.h>
#include <string.h>

namespace {

uintptr_t s_models;

IZonesOps MakeOps() {
    IZonesOps ops = g_zonesNullOps;
    ops.create = [](const wchar_t*, const float*, uint32_t) { return (HModel)++s_models; };
    ops.animate = [](HModel model, float, TArray<HGrModel>* list, uint32_t) { list->Add((HGrModel)model); };
    ops.intersectRay = [](HGrModel model, const float*, const float*, float*) { return ((uintptr_t)model & 1) != 0; };
    ops.buildCluster = [](const IZones::ClusterInstance*, uint32_t count, const float*) {
        return (HGrModel)(uintptr_t)(count ? ++s_models : 0);
    };
    ops.readShapes = [](const wchar_t* name, TArray<float>* shapes, uint32_t* flags) {
        shapes->Add(0.0f);
        shapes->Add((float)(name[0] % 50));
        shapes->Add(80.0f);
        *flags = name[1] & 0x40;
        return true;
    };
    return ops;
}

const IZonesOps s_ops = MakeOps();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20))
        return 0;
    const uint8_t mode = data[0] & 1;
    uint8_t* payload = (uint8_t*)malloc(size - 1 ? size - 1 : 1);
    memcpy(payload, data + 1, size - 1);
    const uint32_t bytes = (uint32_t)(size - 1);

    wchar_t deps[8 * 3 + 1];
    for (uint32_t i = 0; i < 8; ++i)
        FileIdToPath(0x20100 + i, deps + 3 * i);
    deps[24] = 0;

    const MapRect rect = {-3072.0f, 0.0f, 12288.0f, 15360.0f};
    const IZonesOps* old = IZonesSetOps(&s_ops);
    Zones* zones = nullptr;
    if (mode) {
        TArray<uint8_t> bloated;
        if (ZonesBloat(rect, 0, bytes, payload, &bloated)) {
            uint8_t* copy = (uint8_t*)malloc(bloated.Count() ? bloated.Count() : 1);
            memcpy(copy, bloated.Ptr(), bloated.Count());
            zones = ZonesImport(rect, 0, bloated.Count(), copy, deps);
            free(copy);
        }
    } else {
        zones = ZonesImport(rect, 0, bytes, payload, deps);
    }
    free(payload);
    if (zones) {
        Terrain* terrain = TerrainCreate(rect, 0);
        ZonesSetTerrain(zones, terrain);
        MapVisSetAllVisible();
        const float cameras[3][3] = {{1000, 2000, -300}, {1100, 2050, -300}, {9000, 12000, -500}};
        TArray<HGrModel> models;
        for (uint32_t i = 0; i < 3; ++i) {
            const float target[3] = {cameras[i][0] + 500, cameras[i][1] + 500, 0};
            ZonesUpdate(zones, cameras[i], target);
            ZonesAnimate(zones, 0, 0.1f, 1.0f, i, &models);
            ZonesAnimate(zones, 1, 0.1f, 1.0f, i, &models);
        }
        TArray<ZonePlacement> placements;
        ZonesGetPlacements(zones, 2, 1, &placements);
        ZonesGetPlacements(zones, 1, 0, &placements);
        ZonesDestroy(zones);
        TerrainDestroy(terrain);
    }
    IZonesSetOps(old);
    return 0;
}
