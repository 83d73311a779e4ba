// Each map payload parser from arbitrary bytes.  Byte 0 picks the parser;
// the rest, in a block of exactly its size, is the payload.  What a parser
// accepts is then used the way the map uses it (heights read for every
// chunk, path input built, occluders collected, cube images decoded).
#include "base/rtl/err.h"
#include "engine/map/collision/mapcollision.h"
#include "engine/map/cubemap/mapcubemap.h"
#include "engine/map/locations/maplocations.h"
#include "engine/map/maplight.h"
#include "engine/map/mapparams.h"
#include "engine/map/mappath.h"
#include "engine/map/mapvisdata.h"
#include "engine/map/occluders/occluders.h"

#include <stdlib.h>
#include <string.h>

// One input exercises one parser: the entry point copies the payload, and Run parses it into fresh
// objects and goes on to use them only where the parser accepted it. The order of the enumerators
// maps byte 0 to a parser and PAYLOADS is the divisor, so adding a kind changes what existing
// inputs select. Cube map records point into the payload, which is why the block is freed only
// after Run returns.
enum : uint8_t {
    PAYLOAD_PARAMS, PAYLOAD_MISSION, PAYLOAD_LOCATIONS, PAYLOAD_LOCATIONS_STRIPPED, PAYLOAD_VISDATA,
    PAYLOAD_LIGHT, PAYLOAD_COLLISION, PAYLOAD_CUBEMAP, PAYLOAD_OCCLUDERS, PAYLOAD_NAMES, PAYLOADS,
};

static void Run(uint8_t which, uint32_t bytes, const uint8_t* data) {
    switch (which) {
    case PAYLOAD_PARAMS: {
        MapParams params;
        MapParamsParse(bytes, data, L"fuzz.map", &params);
        break;
    }
    case PAYLOAD_MISSION: {
        MapMission mission;
        // The defaults go in first, so fields the parser leaves alone still hold values.
        MapMissionDefaults(&mission);
        MapMissionParse(bytes, data, &mission);
        break;
    }
    case PAYLOAD_LOCATIONS: {
        MapLocations locations;
        MapLocationsParse(bytes, data, &locations);
        break;
    }
    case PAYLOAD_LOCATIONS_STRIPPED: {
        TArray<uint8_t> bloated;
        if (MapLocationsBloat(bytes, data, &bloated)) {
            MapLocations locations;
            ASSERT_TEXT(MapLocationsParse(bloated.Count(), bloated.Ptr(), &locations), "expanded locations load");
        }
        break;
    }
    case PAYLOAD_VISDATA: {
        // A map of 3 x 2 chunks.
        const MapRect rect = {-3072.0f, -3072.0f, 6144.0f, 3072.0f};
        MapVisData vis;
        if (MapVisDataParse(bytes, data, rect, &vis)) {
            float heights[MAP_VISDATA_CELLS];
            // Both loops go one past the last index, so positions just outside the grid are asked
            // for too: 3 columns and 2 rows make 12 calls.
            for (uint32_t y = 0; y < vis.rows + 1; ++y)
                for (uint32_t x = 0; x < vis.columns + 1; ++x) {
                    for (float& h : heights)
                        h = 0.0f;
                    MapVisDataGetHeights(&vis, x, y, heights);
                }
        }
        break;
    }
    case PAYLOAD_LIGHT: {
        TArray<MapLightRecord> records;
        MapLightParse(bytes, data, &records);
        break;
    }
    case PAYLOAD_COLLISION: {
        MapCollision collision;
        if (MapCollisionParse(bytes, data, &collision)) {
            TArray<MapPathBuildVertex> vertices;
            TArray<MapPathEdgePoint> edges;
            MapCollisionAppendPathInput(&collision, &vertices, &edges);
            ASSERT_TEXT(vertices.Count() == collision.vertices.Count(), "one build vertex a vertex");
        }
        // Freed outside the test, so whatever a rejected payload left in the object is released
        // too.
        MapCollisionFree(&collision);
        break;
    }
    case PAYLOAD_CUBEMAP: {
        TArray<MapCubeSampleRecord> records;
        if (MapCubeMapParse(bytes, data, &records)) {
            MapCubeMap cubeMap;
            for (const MapCubeSampleRecord& r : records) {
                ASSERT_TEXT(r.image >= data && r.image + r.imageBytes <= data + bytes, "image inside");
                MapCubeMapAdd(&cubeMap, r);
            }
            // Also runs when the accepted payload held no records, which covers the search of an
            // empty map.
            MapCubeMapNearest(&cubeMap, {0.0f, 0.0f, 0.0f});
            MapCubeMapFree(&cubeMap);
        }
        break;
    }
    case PAYLOAD_OCCLUDERS: {
        Occluders occluders;
        if (OccludersParse(bytes, data, &occluders)) {
            TArray<Vec3> vertices;
            uint32_t n = OccludersCollect(&occluders, {0.0f, 0.0f, 0.0f}, &vertices);
            // The count returned and the array must agree: 3 occluders mean 12 vertices.
            ASSERT_TEXT(vertices.Count() == n * OCCLUDER_CORNERS, "four corners an occluder");
        }
        OccludersFree(&occluders);
        break;
    }
    case PAYLOAD_NAMES: {
        TArray<wchar_t> names;
        if (MapPathRead(bytes, data, &names)) {
            // The writer gets a pointer without a length, so the list needs a closing zero; an
            // empty list becomes that zero alone.
            names.Add(0);
            TArray<uint8_t> written;
            MapPathWrite(names.Ptr(), &written);
        }
        break;
    }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 20)
        return 0;
    size_t bytes = size - 1;
    // A one-byte input has an empty payload; asking for at least one byte avoids malloc(0), which
    // may return null.
    uint8_t* in = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(in, data + 1, bytes);
    // The remainder gives every byte value a parser: with ten kinds, 23 selects 3, the stripped
    // locations.
    Run(data[0] % PAYLOADS, (uint32_t)bytes, in);
    free(in);
    return 0;
}
