// The path API: how the map world reaches the walkable space of a loaded
// map.  The map owns one PathState (its path component) and hands it to
// these functions; every pointer argument is asserted, and after a failed
// assertion a function writes nothing and answers its neutral result.
// Main thread only; one call at a time per PathState.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodelops.h"
#include "engine/map/map.h"

#include <stdint.h>

struct PathState;
struct Terrain;
struct Props;
namespace IZones {
class CZones;
}
typedef IZones::CZones Zones;

constexpr float PATH_TILE_UNITS = 96.0f;

// A state without path data: no planes, the given start points.
PathState* PathCreateFromStartPoints(const MapRect& rect, uint32_t startCount, const Vec2* startPoints);
// The expanded path chunk; null, with a log line, when it is refused.
PathState* PathImport(const MapRect& rect, uint32_t bytes, const void* data, MapProgress* progress);
// Appends the expanded stage of a stripped path chunk to buffer, rebuilding
// the planes from the terrain, props and zones (each may be null); false,
// with the buffer as found, when the data is refused or a plane fails.
bool       PathExpand(const MapRect& rect, uint32_t flags, uint32_t bytes, const void* data, const Terrain* terrain,
                      const Props* props, Zones* zones, MapProgress* progress, TArray<uint8_t>* buffer);
void       PathDestroy(PathState* path);
// False when the stored checksum differed from the data rebuilt at expansion.
bool       PathIsUpToDate(const PathState* path);

// The route from start to goal within maxLength: at most maxCount waypoints,
// the start not among them and the goal (or the point nearest it that could
// be reached) last.  Count 0 when the start lies on no walkable plane.
void  PathFindPath(PathState* path, const MapPoint& start, const MapPoint& goal, float maxLength, uint32_t maxCount,
                   uint32_t* pathCount, MapPoint* pathArray);
// The walk from start along a unit direction for distance: mode 1 stops at
// the first wall, mode 0 slides along walls.  The points where the walk
// turns or changes plane, at most maxCount; count 0 when it cannot start.
void  PathWalkDirection(PathState* path, const MapPoint& start, const Vec2& direction, float distance, uint32_t mode,
                        uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray);

// Time (in units of direction) until a circle of `radius` moving from start
// touches an obstacle inside `query`; +infinity, centre (+inf, +inf) and
// radius 0 when none does.
float PathQueryObstacle(PathState* path, const MapRect& mapRect, const Vec2& start, const Vec2& direction,
                        float radius, const MapRect& query, Vec2* obstacleCenter, float* obstacleRadius);
// On its plane's walkable area exactly (not moved onto it) and in no obstacle.
bool  PathIsPointWalkable(PathState* path, const MapRect& mapRect, const MapPoint& point);
// On or within 50 units of its plane's walkable area.
bool  PathCanLocate(PathState* path, const MapPoint& point);

// The ground tile map of the loaded map: round(width / 96) x round(height /
// 96) bytes, row by row from the top; 1 where plane 0 covers no part of the
// tile.  dims: columns, rows.
void PathGetTileMap(PathState* path, uint32_t dims[2], TArray<uint8_t>* tileMap);
// Clears to 0 the tiles plane 0's trapezoids cover; tile (0, 0) has its
// top-left corner at (left, top).  Never writes outside the columns x rows
// bytes, whatever the trapezoids.
void PathTileMapFill(PathState* path, float left, float top, uint32_t columns, uint32_t rows, uint8_t* tiles);

// The plane of a prop's layer; 0 when there is none (also for an index or a
// layer above 0xFFFF).  Any plane it returns is below PathGetPlaneCount.
uint32_t PathFindPropPlane(const PathState* path, uint32_t propIndex, uint32_t propLayer);
// The prop and layer carrying a plane (-1, -1 for plane 0); a plane out of
// range is logged and asserted and leaves both untouched.
void     PathGetProp(const PathState* path, uint32_t plane, int32_t* propIndex, int32_t* propLayer);
void     PathDisablePlane(PathState* path, uint32_t plane);
void     PathEnablePlane(PathState* path, uint32_t plane);
bool     PathIsPlaneDisabled(const PathState* path, uint32_t plane);
uint32_t PathGetPlaneCount(const PathState* path);

// The wall segments of a trapezoid as pairs of points (appended).
void PathGetTrapezoidOutline(const PathTrapezoid* trap, TArray<Vec2>* points);

// Debug display: on builds the model of plane 0's walls and the obstacle
// circles in the colour (or only recolours the model it has); off drops it.
// Nothing is shown for a state without planes.
void     PathShowDebug(PathState* path, bool on, uint32_t colour);
void     PathToggleDebug(PathState* path, uint32_t colour);
// Appends the debug model, when there is one, and returns it.
HGrModel PathAddDebugModel(PathState* path, TArray<HGrModel>* models);
