// The path chunk of a map from arbitrary bytes: the input is the expanded
// path data of a map 2048 units square.  What imports is then used the way
// the map uses it: points located on every plane (exactly and within the
// tolerance), the ground tile map filled, every trapezoid's outline drawn,
// the obstacle grid asked for points and swept circles, routes searched and
// walks made between points of the map, and the props of every plane
// looked up.
#include "base/rtl/err.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // An exact copy: reads past the end are caught.
    uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    const MapRect rect = {-1024, -1024, 1024, 1024};
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    PathState* path = PathImport(rect, (uint32_t)size, copy, &progress);
    ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
    MapProgressFree(&progress);
    if (path) {
        const PathStaticData& d = *path->staticData;
        const uint32_t planes = d.map.Count() < 4 ? d.map.Count() : 4;
        for (uint32_t plane = 0; plane <= planes; ++plane)
            for (float y = -900; y < 1000; y += 450)
                for (float x = -900; x < 1000; x += 450) {
                    const MapPoint p = {x, y, plane, nullptr};
                    PathIsPointWalkable(path, rect, p);
                    PathCanLocate(path, p);
                }
        uint8_t tiles[21 * 21 + 8];
        memset(tiles, 1, sizeof(tiles));
        tiles[21 * 21] = 0xA5;
        PathTileMapFill(path, rect.x0, rect.y1, 21, 21, tiles);
        ASSERT_TEXT(tiles[21 * 21] == 0xA5, "tile map end untouched");
        TArray<Vec2> outline;
        for (const PathMap& map : d.map)
            for (uint32_t i = 0; i < map.trapezoidCount && i < 4096; ++i)
                PathGetTrapezoidOutline(&map.trapezoids[i], &outline);
        Vec2 centre;
        float radius;
        for (float a = 0; a < 6.28f; a += 0.7f) {
            PathQueryObstacle(path, rect, {0, 0}, {cosf(a), sinf(a)}, 10, rect, &centre, &radius);
            PathQueryObstacle(path, rect, {-1000, 300}, {cosf(a), sinf(a)}, 10, {-500, -500, 500, 500}, &centre,
                              &radius);
        }
        // Searches and walks between the grid points, both walk modes.
        MapPoint route[8];
        for (uint32_t i = 0; i < 6; ++i) {
            const MapPoint a = {-900.0f + 350 * i, -700.0f + 280 * (i % 3), i % 2, nullptr};
            const MapPoint b = {800.0f - 300 * i, 900.0f - 330 * (i % 4), (i / 2) % 2, nullptr};
            uint32_t count = 99;
            PathFindPath(path, a, b, i < 3 ? 5000.0f : 300.0f, 8, &count, route);
            ASSERT_TEXT(count <= 8, "route within its array");
            const float angle = 0.9f * i;
            for (uint32_t mode = 0; mode < 2; ++mode) {
                PathWalkDirection(path, a, {cosf(angle), sinf(angle)}, 1500, mode, 8, &count, route);
                ASSERT_TEXT(count <= 8, "walk within its array");
            }
        }
        for (uint32_t plane = 0; plane < d.map.Count() && plane < 64; ++plane) {
            int32_t index, layer;
            PathGetProp(path, plane, &index, &layer);
            PathFindPropPlane(path, (uint32_t)index, (uint32_t)layer);
            PathDisablePlane(path, plane);
        }
        PathIsUpToDate(path);
        PathDestroy(path);
    }
    free(copy);
    return 0;
}
