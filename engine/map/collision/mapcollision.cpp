/*
 * Reads collision polygons from a packed payload and hands them on as path builder input.
 * MapCollisionParse empties the component, lets ParsePolygons fill it, and empties it again on
 * failure, so no partial result remains. Polygons refer to their vertices by position in one
 * shared array.
 */
#include "engine/map/collision/mapcollision.h"
#include "engine/map/services/mapread.h"

static bool ParsePolygons(MapReader* in, MapCollision* collision) {
    uint32_t magic = in->U32();
    uint32_t zero = in->U8();
    uint32_t polygons = in->U16();
    uint32_t vertices = in->U16();
    if (in->bad || magic != MAP_COLLISION_MAGIC || zero)
        return false;
    // Every polygon takes at least its count byte: a count that cannot fit is
    // refused before anything is reserved.
    if (polygons > in->Left() || (uint64_t)vertices * 9 > in->Left())
        return false;
    collision->polygons.SetAlloc(polygons, 0);
    collision->vertices.SetAlloc(vertices, 0);
    for (uint32_t i = 0; i < polygons; ++i) {
        uint32_t n = in->U8();
        // The subtraction cannot wrap, as this test keeps the count within vertices. A vertex
        // takes 9 bytes (two 32-bit coordinates and a flag byte), so the loop below has its data
        // assured.
        if (in->bad || n > vertices - collision->vertices.Count() || (uint64_t)n * 9 > in->Left())
            return false;
        collision->polygons.Add({i, n, collision->vertices.Count(), 1});
        for (uint32_t v = 0; v < n; ++v) {
            MapCollisionVertex vertex;
            vertex.x = (float)in->I32();
            vertex.y = (float)in->I32();
            vertex.flags = in->U8();
            collision->vertices.Add(vertex);
        }
    }
    return true;
}

bool MapCollisionParse(uint32_t bytes, const void* data, MapCollision* collision) {
    MapCollisionFree(collision);
    MapReader in(data, bytes);
    if (ParsePolygons(&in, collision))
        return true;
    MapCollisionFree(collision);
    return false;
}

void MapCollisionFree(MapCollision* collision) {
    collision->polygons.Free();
    collision->vertices.Free();
}

// A flagged vertex opens an edge and the next vertex of the polygon closes it, so a shared corner
// is added twice. Flags 1, 1, 0 give edge points v0, v1, v1, v2 and edge numbers 0x8000 and
// 0x8001. Numbering restarts with each call.
void MapCollisionAppendPathInput(const MapCollision* collision, TArray<MapPathBuildVertex>* vertices,
                                 TArray<MapPathEdgePoint>* edges) {
    uint32_t nextEdge = MAP_PATH_FIRST_EDGE;
    for (const MapCollisionPolygon& polygon : collision->polygons) {
        bool edgeOpen = false;
        unsigned last = 0;
        for (uint32_t i = 0; i < polygon.vertexCount; ++i) {
            const MapCollisionVertex& v = collision->vertices[polygon.firstVertex + i];
            last = vertices->Add({v.x, v.y, 0, 0});
            if (edgeOpen)
                edges->Add({v.x, v.y});
            edgeOpen = (v.flags & 3) != 0;
            if (!edgeOpen)
                continue;
            MapPathBuildVertex& built = (*vertices)[last];
            if (v.flags & 1)
                built.flags |= MAP_PATH_VERTEX_EDGE_KIND0;
            if (v.flags & 2)
                built.flags |= MAP_PATH_VERTEX_EDGE_KIND1;
            built.edge = nextEdge++;
            edges->Add({v.x, v.y});
        }
        if (polygon.vertexCount)
            (*vertices)[last].flags |= MAP_PATH_VERTEX_END_OF_POLYGON;
    }
}
