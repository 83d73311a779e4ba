// Collision polygons: read only while a map is expanded, where they feed the
// path builder; a loaded client map keeps an empty component.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t MAP_COLLISION_MAGIC = 0xFA9A8550;

struct MapCollisionVertex {
    float   x, y;
    uint8_t flags;  // bits 0 and 1 mark edge kinds
};

struct MapCollisionPolygon {
    uint32_t index;
    uint32_t vertexCount;
    uint32_t firstVertex;
    uint32_t flag;
};

struct MapCollision {
    TArray<MapCollisionPolygon> polygons;
    TArray<MapCollisionVertex>  vertices{21};
};

// What the path builder takes of the polygons.
enum : uint32_t {
    MAP_PATH_VERTEX_END_OF_POLYGON = 0x2,
    MAP_PATH_VERTEX_EDGE_KIND0     = 0xC,
    MAP_PATH_VERTEX_EDGE_KIND1     = 0x14,
};
constexpr uint32_t MAP_PATH_FIRST_EDGE = 0x8000;

struct MapPathBuildVertex {
    float    x, y;
    uint32_t flags;
    uint32_t edge;  // edge number of a vertex that opens an edge, else 0
};

struct MapPathEdgePoint {
    float x, y;
};

// False (component emptied) when the payload is malformed or a polygon
// overruns the vertex count or the data.
bool MapCollisionParse(uint32_t bytes, const void* data, MapCollision* collision);
void MapCollisionFree(MapCollision* collision);
void MapCollisionAppendPathInput(const MapCollision* collision, TArray<MapPathBuildVertex>* vertices,
                                 TArray<MapPathEdgePoint>* edges);
