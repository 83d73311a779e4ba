// The path map's debug display: the walls of plane 0 as vertical bands and
// the obstacle circles as cylinders, one model the map world draws.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grbuild.h"
#include "engine/map/path/pathmap.h"

#include <stdint.h>

// One geometry of wall quads: four vertices and six 16-bit indices a wall.
struct PathDebugBatch {
    TArray<GrBuildVertex> vertices;
    TArray<uint16_t>      indices;
};

// A batch closes after the quad that takes its index count past this.
constexpr uint32_t PATH_DEBUG_BATCH_INDICES = 60000;
// Half the height of a wall band around the ground.
constexpr float PATH_DEBUG_WALL_HALF = 100.0f;

typedef float (*PathDebugAltitude)(float x, float y);

// The wall quads of every trapezoid of a plane, in trapezoid order, split
// into batches; appended to `batches`.
void PathDebugBuildWalls(const PathMap& plane, PathDebugAltitude altitude, TArray<PathDebugBatch*>* batches);
