// A walkable mesh of our own outside path library from arbitrary bytes
// (the map's path-engine chunk).  What loads is prepared for the agent's
// hexagon and used the way the binding does: positions found for points on
// and off the mesh, heights, free and blocked moves, and paths between
// points across it.
#include "pathlib/pathlibint.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    // An exact copy: reads past the end are caught.
    char* copy = (char*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    const char* error = nullptr;
    pathlib::Mesh* mesh = pathlib::Mesh::Load(copy, (uint32_t)size, &error);
    if (mesh) {
        const int32_t hexagon[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
        pathlib::Shape* shape = pathlib::NewShape(6, hexagon);
        mesh->PrepareCollision(shape, nullptr);
        PathExtPosition points[6];
        for (int i = 0; i < 6; ++i) {
            const int32_t x = -100 + 130 * i, y = 600 - 110 * i;
            points[i] = mesh->PositionFor(x, y, 50000);
            if (points[i].cell >= 0)
                mesh->HeightAt(points[i]);
            int32_t cell;
            delete mesh->FirstCollision(shape, nullptr, points[i], x + 300, y - 200, &cell);
        }
        for (int i = 0; i + 1 < 6; i += 2)
            if (points[i].cell >= 0 && points[i + 1].cell >= 0)
                delete mesh->ShortestPath(shape, nullptr, points[i], points[i + 1]);
        delete mesh;
        delete shape;
    }
    free(copy);
    return 0;
}
