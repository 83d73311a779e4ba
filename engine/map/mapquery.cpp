// The map's path queries: forwarded to the path data of the loaded map.
#include "engine/map/mapint.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapprops.h"

#include "base/rtl/prop.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/pathengine/pathext.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain.h"

#include <float.h>
#include <math.h>

// The map is fetched anew by each query, and it may be null at any call. Its components may be
// null as well, so each query tests the one it needs.
static MapObject* LoadedMap() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

// The outside library's binding when it holds a mesh, else null.
static MapPathExt* LoadedPathExt() {
    const MapObject* map = LoadedMap();
    return map && PathExtIsLoaded(map->pathEngine) ? map->pathEngine : nullptr;
}

// This overload without an argument answers for the loaded map; the one that takes a binding is
// what LoadedPathExt calls.
bool PathExtIsLoaded() { return LoadedPathExt() != nullptr; }

uint32_t MapGetMissionId() {
    const MapObject* map = LoadedMap();
    return map ? map->missionId : 0;
}

void MapSetMissionId(uint32_t missionId) {
    if (MapObject* map = LoadedMap())
        map->missionId = missionId;
}

// Without a map or its path data no point is walkable.
bool MapIsPointWalkable(const MapPoint& point) {
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return false;
    return PathIsPointWalkable(map->path, map->params.rect, point);
}

float MapObstacleTimeToHit(const MapPoint& point, const float velocity[2], float radius, const float rect[4],
                           float obstacleCenter[2], float* obstacleRadius) {
    ASSERT_TEXT(obstacleCenter, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    ASSERT(velocity && rect);
    // Tested again after the asserts, so that nothing is written through a null pointer when an
    // assert lets execution go on.
    if (!obstacleCenter || !obstacleRadius || !velocity || !rect)
        return INFINITY;
    // The outputs first say "no obstacle": a centre at infinity and a radius of 0. The early
    // return below then leaves them in a defined state.
    obstacleCenter[0] = obstacleCenter[1] = INFINITY;
    *obstacleRadius = 0;
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return INFINITY;
    Vec2 centre;
    const float time = PathQueryObstacle(map->path, map->params.rect, {point.x, point.y}, {velocity[0], velocity[1]},
                                         radius, {rect[0], rect[1], rect[2], rect[3]}, &centre, obstacleRadius);
    obstacleCenter[0] = centre.x;
    obstacleCenter[1] = centre.y;
    return time;
}

bool MapPathQueryTrapezoid(MapPoint* point) {
    ASSERT_TEXT(point, "point");
    const MapObject* map = LoadedMap();
    if (!point || !map || !map->path)
        return false;
    // Located into a local first, so the caller's point stays as it was when no trapezoid is
    // found.
    MapPoint located;
    if (!PathFindClosestTrapezoid(map->path, *point, &located))
        return false;
    *point = located;
    return true;
}

// The unit normal of the trapezoid's wall nearest `at`, turned to face
// against `direction`; (0, 0) when the trapezoid has no wall within reach.
static Vec2 WallNormal(const PathTrapezoid* trap, const Vec2& at, const Vec2& direction) {
    // Squared, so it compares with d2 without a root. The test below is strict: a wall exactly one
    // unit away is out of reach.
    constexpr float WALL_REACH_SQ = 1.0f;
    TArray<Vec2> walls;
    PathGetTrapezoidOutline(trap, &walls);
    Vec2 normal = {0.0f, 0.0f};
    float best = WALL_REACH_SQ;
    // The outline comes as pairs of points, one pair for each wall. Testing i + 1 keeps an empty
    // or odd list from being read past its end.
    for (uint32_t i = 0; i + 1 < walls.Count(); i += 2) {
        const Vec2 a = walls[i], v = {walls[i + 1].x - a.x, walls[i + 1].y - a.y};
        const float length2 = v.x * v.x + v.y * v.y;
        // A wall of no length has no direction, and dividing by its length would give no usable
        // number.
        if (length2 <= 0)
            continue;
        // The place along the wall closest to `at`, as a share of its length, clamped to the
        // wall's ends. For a wall from (0, 0) to (4, 0) and a point (3, 0.5), t is 12 / 16 = 0.75,
        // the closest point is (3, 0) and d2 is 0.25.
        float t = ((at.x - a.x) * v.x + (at.y - a.y) * v.y) / length2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float dx = a.x + t * v.x - at.x, dy = a.y + t * v.y - at.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 >= best)
            continue;
        best = d2;
        const float length = sqrtf(length2);
        // The wall's direction turned by a quarter and scaled to length 1: (4, 0) becomes (0, 1).
        // Either side is possible, so the sign is settled next: a walk along (0, 1) gives a
        // product of 1 and the normal flips to (0, -1).
        normal = {-v.y / length, v.x / length};
        if (normal.x * direction.x + normal.y * direction.y > 0)
            normal = {-normal.x, -normal.y};
    }
    return normal;
}

// Walks straight from the start and compares the length covered with the one asked for.
// MAP_STEP_DONE means it was covered, MAP_STEP_BLOCKED that something stopped it, with the wall's
// normal if one is near, and MAP_STEP_NONE that there was nothing to walk on; `end` is then the
// unchanged start.
uint32_t MapPathStep(const MapPoint& start, const float direction[2], float distance, MapPoint* end,
                     float normal[2]) {
    if (NEVER(!end) || NEVER(!normal) || NEVER(!direction))
        return MAP_STEP_NONE;
    *end = start;
    normal[0] = normal[1] = 0.0f;
    const MapObject* map = LoadedMap();
    MapPoint located;
    if (!map || !map->path || !PathFindClosestTrapezoid(map->path, start, &located))
        return MAP_STEP_NONE;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
    // Written as negated comparisons so that a NaN lands here too. Such a step only moves the
    // start onto the walkable area and counts as done.
    if (!(length > 0) || !(distance > 0)) {
        *end = located;
        return MAP_STEP_DONE;
    }
    const Vec2 unit = {direction[0] / length, direction[1] / length};
    // The walk reports a point at every change of plane; a step crosses few.
    MapPoint points[16];
    uint32_t count = 0;
    PathWalkDirection(map->path, start, unit, distance, PATH_DIR_STOP, 16, &count, points);
    if (!count)
        return MAP_STEP_NONE;
    *end = points[count - 1];
    float walked = 0;
    // Measured from where the walk begins: a start near the walkable area
    // is first moved onto it.
    Vec2 from = {located.x, located.y};
    // The legs between the reported points are added up; the last point alone would not tell the
    // length from the place where the walk begins.
    for (uint32_t i = 0; i < count; ++i) {
        const float dx = points[i].x - from.x, dy = points[i].y - from.y;
        walked += sqrtf(dx * dx + dy * dy);
        from = {points[i].x, points[i].y};
    }
    // The path data is built to a hundredth of a unit.
    if (walked + 0.01f >= distance)
        return MAP_STEP_DONE;
    MapPoint at;
    // The normal stays (0, 0) when no trapezoid is found or none of its walls lies within reach,
    // so a blocked step does not guarantee a usable normal.
    if (const PathTrapezoid* trap = PathFindClosestTrapezoid(map->path, *end, &at)) {
        const Vec2 wall = WallNormal(trap, {end->x, end->y}, unit);
        normal[0] = wall.x;
        normal[1] = wall.y;
    }
    return MAP_STEP_BLOCKED;
}

// A map without path data counts as in sync, as does having no map: there is nothing to bring up
// to date.
bool MapPathIsInSync() {
    const MapObject* map = LoadedMap();
    return !map || !map->path || PathIsUpToDate(map->path);
}

void MapPathGetState(MapPathState* out) {
    if (NEVER(!out))
        return;
    const MapObject* map = LoadedMap();
    PathState* path = map ? map->path : nullptr;
    // This runs with a null path when no map is loaded, so PathGetPlaneCount has to accept null;
    // the loop below relies on its count.
    out->planes = PathGetPlaneCount(path);
    out->disabled.Clear();
    // One bit for each plane, rounded up to whole words: 40 planes take (40 + 31) / 32 = 2 words,
    // and plane 35 is bit 3 of word 1.
    out->disabled.SetCount((out->planes + 31) / 32);
    for (unsigned i = 0; i < out->disabled.Count(); ++i)
        out->disabled[i] = 0;
    for (uint32_t plane = 0; plane < out->planes; ++plane) {
        if (PathIsPlaneDisabled(path, plane))
            out->disabled[plane / 32] |= 1u << (plane % 32);
    }
}

bool MapPathSetState(const MapPathState& state) {
    const MapObject* map = LoadedMap();
    PathState* path = map ? map->path : nullptr;
    const uint32_t planes = PathGetPlaneCount(path);
    // The bits are tied to plane numbers, so a state fits only a map with the same number of
    // planes. The length is tested as well because the loop reads that many words. A refusal
    // changes nothing.
    if (state.planes != planes || state.disabled.Count() < (planes + 31) / 32) {
        LogMsg(LOG_WARNING, "Map: path state of %u planes refused; the map has %u\n", state.planes, planes);
        return false;
    }
    // Each plane is set one way or the other, so the result does not depend on which planes were
    // open before.
    for (uint32_t plane = 0; plane < planes; ++plane) {
        if (state.disabled[plane / 32] & (1u << (plane % 32)))
            PathDisablePlane(path, plane);
        else
            PathEnablePlane(path, plane);
    }
    return true;
}

// Tries the cheapest answer first: start and goal in one place, then the outside library, then a
// straight walk, and last the full search. A count of 0 means no path.
void MapFindPath(const MapPoint& start, const MapPoint& goal, float bound, uint32_t maxCount, uint32_t* pathCount,
                 MapPoint* pathArray) {
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    if (!pathCount)
        return;
    *pathCount = 0;
    if (!maxCount || !pathArray)
        return;
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float d2 = dx * dx + dy * dy;
    // Only x and y are compared, so a goal straight above or below the start on another plane also
    // ends here. The threshold is about 0.00035 units.
    if (d2 <= FLT_EPSILON) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    // When the library holds a mesh its answer is final: the own path data is not tried
    // afterwards, even if the library finds nothing.
    if (MapPathExt* ext = LoadedPathExt()) {
        PathFindPathExt(ext, start, goal, 0, bound, maxCount, pathCount, pathArray);
        return;
    }
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return;
    // A straight walk that arrives on the goal's plane spares the search.
    const float distance = sqrtf(d2);
    uint32_t count = 0;
    // Half a unit is added so that rounding does not leave the walk just short of the goal, which
    // the distance test below would take for a failure.
    PathWalkDirection(map->path, start, {dx / distance, dy / distance}, distance + 0.5f, 1, maxCount, &count,
                      pathArray);
    if (count) {
        const MapPoint& last = pathArray[count - 1];
        const float lx = last.x - start.x, ly = last.y - start.y;
        // The walk may overshoot, so its last point is replaced by the goal. That is right only if
        // the walk got far enough, ended on the goal's plane and the goal itself can be stood on.
        if (sqrtf(lx * lx + ly * ly) >= distance && last.plane == goal.plane && MapIsPointWalkable(goal)) {
            pathArray[count - 1] = goal;
            // A point before the end may already share the goal's x and y. It is overwritten with
            // the goal and the count drops by one, so three points whose second lies on the goal
            // become two.
            while (count >= 2 && pathArray[count - 2].x == goal.x && pathArray[count - 2].y == goal.y) {
                pathArray[count - 2] = goal;
                --count;
            }
            *pathCount = count;
            return;
        }
    }
    // The failed walk may have left points in pathArray, but the caller's count is still 0, and
    // the search is given the whole array to fill.
    PathFindPath(map->path, start, goal, bound, maxCount, pathCount, pathArray);
}

// The length of `direction` is the distance to walk: (3, 4) walks along (0.6, 0.8) for 5 units,
// plus the half unit of slack. A zero direction answers with the start alone.
void MapWalkDirection(const MapPoint& start, const float direction[2], uint32_t mode, uint32_t maxCount,
                      uint32_t* pathCount, MapPoint* pathArray) {
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    ASSERT(direction);
    if (!pathCount)
        return;
    *pathCount = 0;
    if (!maxCount || !pathArray || !direction)
        return;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
    if (length == 0) {
        pathArray[0] = start;
        *pathCount = 1;
        return;
    }
    if (MapPathExt* ext = LoadedPathExt()) {
        // The library takes the direction with its length still in it, while the own walk below
        // takes a unit vector and a distance.
        PathWalkDirectionExt(ext, start, direction, mode, maxCount, pathCount, pathArray);
        return;
    }
    const MapObject* map = LoadedMap();
    if (!map || !map->path)
        return;
    PathWalkDirection(map->path, start, {direction[0] / length, direction[1] / length}, length + 0.5f, mode,
                      maxCount, pathCount, pathArray);
    ASSERT_TEXT(*pathCount <= maxCount, "*pathCount <= maxCount");
}

float MapPathDistance(const MapPoint& a, const MapPoint& b, float limit, uint32_t straight) {
    // The order of the two points must not change the answer.
    const bool swap = a.plane < b.plane || (a.plane == b.plane && b.y > a.y);
    // The point on the higher plane, or on equal planes the one with the larger y, becomes the
    // start: with a on plane 0 and b on plane 2 the route runs from b to a.
    const MapPoint& from = swap ? b : a;
    const MapPoint& to = swap ? a : b;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d2 = dx * dx + dy * dy;
    // The answer when no route arrives: one more than the limit, so callers need only compare the
    // result with the limit.
    float distance = limit + 1;
    // Points on one plane at most a unit apart are measured directly, as is any pair when
    // `straight` is nonzero; neither case needs a map.
    if ((from.plane == to.plane && d2 <= 1) || straight) {
        distance = sqrtf(d2);
    } else if (const MapObject* map = LoadedMap(); map && map->path) {
        MapPoint points[20];
        uint32_t count = 0;
        PathFindPath(map->path, from, to, limit + 500, 20, &count, points);
        // Only a route that arrives measures the distance: a search that
        // gives up answers with a walk towards the goal, stopped at a wall.
        MapPoint located;
        // The route's end is compared with the goal as moved onto the walkable area, since the raw
        // goal may lie beside it.
        PathFindClosestTrapezoid(map->path, to, &located);
        if (count && points[count - 1].x == located.x && points[count - 1].y == located.y) {
            distance = 0;
            float x = from.x, y = from.y;
            // One round more than there are points adds the last leg, from the route's end to the
            // raw goal: two points make three legs.
            for (uint32_t i = 0; i <= count; ++i) {
                const float nx = i < count ? points[i].x : to.x, ny = i < count ? points[i].y : to.y;
                distance += sqrtf((nx - x) * (nx - x) + (ny - y) * (ny - y));
                x = nx;
                y = ny;
            }
        }
    }
    // Whatever lies beyond the limit gives the same answer: with a limit of 100, a route of 340
    // returns 101.
    return fminf(limit + 1, distance);
}

// ---- Sight ----
int MapSegmentTestRadius(const Vec3& from, const Vec3& to, uint32_t flags, float radius, float* fraction) {
    // The nearest hit as a share of the line, where 1 means nothing was met. The sight data and
    // the terrain can each only bring it down.
    float nearest = 1.0f;
    const MapObject* map = LoadedMap();
    float hit;
    if (map && map->sight && SightIntersectLine(map->sight, from, to, flags, &hit, radius))
        nearest = hit;
    if (map && map->terrain && (flags & MAP_SEGMENT_TERRAIN)) {
        const Vec3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // The terrain is searched only as far as the sight hit: on a line of 200 units with a hit
        // at 0.5 that is 100 units. A terrain hit at 60 then gives 60 / 200 = 0.3.
        float distance = length * nearest;
        // A line of no length skips the terrain, since its direction would need a division by
        // zero.
        if (length > 0 && TerrainIntersectRay(map->terrain, from, {d.x / length, d.y / length, d.z / length},
                                              &distance))
            nearest = fminf(nearest, distance / length);
    }
    if (fraction)
        *fraction = nearest;
    // A hit exactly at the far end leaves the share at 1 and so counts as no hit.
    return nearest < 1.0f;
}

int MapSegmentTest(const Vec3& from, const Vec3& to, uint32_t flags, float* fraction) {
    return MapSegmentTestRadius(from, to, flags, 0.0f, fraction);
}

void MapSetSightState(int32_t key, uint32_t value) {
    const MapObject* map = LoadedMap();
    if (map && map->sight)
        SightSetPlacementState(map->sight, key, value);
}

// ---- Terrain queries ----
bool IMapPlaneProp(const MapObject* map, uint32_t plane, int32_t* prop, int32_t* layer) {
    *prop = *layer = -1;
    // Plane 0 is the ground and has no prop behind it; a number past the path's planes is refused
    // before it is looked up. The map itself must not be null here.
    if (!plane || !map->path || plane >= map->path->planeFlags.Count())
        return false;
    PathGetProp(map->path, plane, prop, layer);
    return *prop >= 0 && *layer >= 0;
}

// Up is negative z, as the straight-up normal (0, 0, -1) shows, so the smaller altitude is the
// higher surface: terrain at -100 and a prop at -140 give -140. The output is written only on
// success.
bool MapQueryPlaneAltitude(const MapPoint& point, float radius, float terrainAltitude, float* altitude) {
    const MapObject* map = LoadedMap();
    int32_t prop, layer;
    if (!map || !map->props || !IMapPlaneProp(map, point.plane, &prop, &layer))
        return false;
    const float at[3] = {point.x, point.y, terrainAltitude};
    float propAltitude = 0;
    if (!PropsQueryAltitude(map->props, (uint32_t)prop, (uint32_t)layer, at, radius, &propAltitude))
        return false;
    *altitude = fminf(terrainAltitude, propAltitude);
    return true;
}

// Asks the outside library if it holds a mesh, else the terrain, and for a raised plane the prop
// that carries it. Both outputs may be null; they are cleared first, so a missing map leaves
// zeros.
bool MapQueryAltitude(const MapPoint& point, float radius, float* altitude, Vec3* normal) {
    if (altitude)
        *altitude = 0.0f;
    if (normal)
        *normal = {0.0f, 0.0f, 0.0f};
    if (MapPathExt* ext = LoadedPathExt()) {
        if (normal)
            *normal = {0.0f, 0.0f, -1.0f};
        // The library's height does not use the radius, and its normal is always straight up.
        return PathGetHeightExt(ext, point, altitude);
    }
    const MapObject* map = LoadedMap();
    if (!map || !map->terrain)
        return false;
    const MapRect& r = map->params.rect;
    float x = point.x, y = point.y;
    // Negated so that a NaN coordinate is caught here as well, and not only one outside the
    // rectangle.
    if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) {
        LogMsg(LOG_WARNING, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", (double)x,
               (double)y, point.plane, (double)r.x0, (double)r.y0, (double)r.x1, (double)r.y1);
        // The point is moved to one unit inside the edge, or less on a map narrower than that.
        // With x from 0 to 1000, 1200 becomes 999 and -5 becomes 1. The other axis is held to the
        // same margin, and a NaN goes to the low side.
        const float dx = fminf(1.0f, r.x1 - r.x0), dy = fminf(1.0f, r.y1 - r.y0);
        x = !(x >= r.x0 + dx) ? r.x0 + dx : x > r.x1 - dx ? r.x1 - dx : x;
        y = !(y >= r.y0 + dy) ? r.y0 + dy : y > r.y1 - dy ? r.y1 - dy : y;
    }
    const bool found = TerrainQueryAltitude(map->terrain, {x, y, radius}, altitude, normal);
    if (!point.plane)
        return found;
    // A raised plane: the carrying prop's surface, searched from the ground.
    if (normal)
        *normal = {0.0f, 0.0f, -1.0f};
    // Without an altitude to fill, the prop need not be searched: its normal is taken as straight
    // up in any case.
    if (!altitude)
        return found;
    const float ground = found ? *altitude : 0.0f;
    float raised;
    // The point is rebuilt from the clamped x and y, so the prop is searched at the same place as
    // the terrain.
    if (!MapQueryPlaneAltitude({x, y, point.plane, point.trapezoid}, radius, ground, &raised)) {
        *altitude = 0.0f;
        return false;
    }
    *altitude = raised;
    return true;
}

// A failed query and ground at height 0 both give 0; MapQueryAltitude tells the two apart.
float MapGetAltitude(const MapPoint& point, float radius) {
    float altitude = 0.0f;
    return MapQueryAltitude(point, radius, &altitude, nullptr) ? altitude : 0.0f;
}

// Takes no plane, so below a bridge or on it the answer is the ground. It expects a loaded terrain
// and asserts that the height was found.
float MapGetTerrainAltitude(float x, float y, float radius) {
    const MapObject* map = LoadedMap();
    float altitude = 0.0f;
    const bool found = map && map->terrain && TerrainQueryAltitude(map->terrain, {x, y, radius}, &altitude, nullptr);
    ASSERT(found);
    return altitude;
}

// Only the ground has a slope here: a raised plane, or a missing terrain, keeps the straight-up
// normal set first.
void MapGetSurfaceNormal(const MapPoint& point, float radius, Vec3* normal) {
    if (NEVER(!normal))
        return;
    *normal = {0.0f, 0.0f, -1.0f};
    const MapObject* map = LoadedMap();
    if (map && map->terrain && !point.plane)
        TerrainQueryNormalInCircle(map->terrain, {point.x, point.y, radius}, normal);
}

bool MapIntersectTerrain(const Vec3& start, const Vec3& direction, float* distance) {
    const MapObject* map = LoadedMap();
    return map && map->terrain && TerrainIntersectRay(map->terrain, start, direction, distance);
}

bool MapTraceTerrainLine(const Vec2& start, const Vec2& end, TArray<Vec3>* lineVertices) {
    const MapObject* map = LoadedMap();
    if (map && map->terrain)
        return TerrainQueryLine(map->terrain, start, end, lineVertices);
    // Without a terrain the caller still gets a line it can draw, flat at height 0 between the two
    // ends, though the result is false.
    if (ALWAYS(lineVertices)) {
        lineVertices->Clear();
        lineVertices->Add({start.x, start.y, 0.0f});
        lineVertices->Add({end.x, end.y, 0.0f});
    }
    return false;
}

void MapGetElement(float size[2], uint32_t element) {
    if (NEVER(element >= MAP_ELEMENTS)) {
        size[0] = size[1] = 0.0f;
        return;
    }
    TerrainGetElementSize(size, element);
}

void MapSetTerrainBudget(uint32_t budget) {
    const MapObject* map = LoadedMap();
    if (map && map->terrain)
        TerrainSetBudget(map->terrain, budget);
}

void MapTerrainSetUpdate(uint32_t enable) {
    const MapObject* map = LoadedMap();
    if (map && map->terrain)
        TerrainEnableUpdates(map->terrain, enable);
}

// ---- Props ----
// The prop carrying `key` on the loaded map; -1 when none.
static int32_t KeyedProp(uint32_t key, MapObject** map) {
    *map = LoadedMap();
    // `*map` may come back null. An index of 0 or more proves that both the map and its props
    // exist, which is why callers test the index before they use the map.
    return *map && (*map)->props ? PropsFindByKey((*map)->props, key) : -1;
}

void MapPropSetTexture(uint32_t key, uint32_t slot) {
    MapObject* map;
    const int32_t index = KeyedProp(key, &map);
    if (index >= 0)
        PropsUpdateBlitTexture(map->props, (uint32_t)index, slot);
}

void MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t flags) {
    MapObject* map;
    const int32_t index = KeyedProp(key, &map);
    if (index >= 0)
        PropsPlaySequence(map->props, (uint32_t)index, sequenceId, flags);
}

void MapPropSetColorAdjust(uint32_t key, const float adjust[5]) {
    MapObject* map;
    const int32_t index = KeyedProp(key, &map);
    if (index >= 0)
        PropsSetColorAdjust(map->props, (uint32_t)index, adjust);
}

void MapPropSetTexturePainter(uint32_t key, uintptr_t userData, PropsTextureProc proc) {
    MapObject* map;
    const int32_t index = KeyedProp(key, &map);
    if (index >= 0)
        PropsSetTextureCallback(map->props, (uint32_t)index, userData, proc);
}

void MapPropSetPathPlane(uint32_t key, uint32_t layer, bool enable) {
    MapObject* map;
    const int32_t index = KeyedProp(key, &map);
    // The order matters: the index test guards the use of `map`, which is null when nothing is
    // loaded.
    if (index < 0 || !map->path)
        return;
    const uint32_t plane = PathFindPropPlane(map->path, (uint32_t)index, layer);
    // 0 stands for "no plane" and is also the ground's number, so going on would open or close the
    // ground itself.
    if (!plane)
        return;
    if (enable)
        PathEnablePlane(map->path, plane);
    else
        PathDisablePlane(map->path, plane);
}

void MapPropsCycleVisMode() {
    const MapObject* map = LoadedMap();
    if (map && map->props)
        PropsCycleVisMode(map->props);
}

// An index past the last prop gives null, as does a missing map.
const wchar_t* MapPropGetName(uint32_t propIndex) {
    const MapObject* map = LoadedMap();
    if (!map || !map->props || propIndex >= PropsGetCount(map->props))
        return nullptr;
    return PropsGetModelName(map->props, propIndex);
}

// Tries each prop in turn. Index 0 is also a real prop, so only the return value tells a hit on it
// from no hit.
bool MapIntersectProps(const Vec3& start, const Vec3& direction, float* distance, uint32_t* propIndex) {
    if (NEVER(!distance) || NEVER(!propIndex))
        return false;
    *propIndex = 0;
    const MapObject* map = LoadedMap();
    if (!map || !map->props)
        return false;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {direction.x, direction.y, direction.z};
    bool hit = false;
    const uint32_t count = PropsGetCount(map->props);
    for (uint32_t i = 0; i < count; ++i) {
        // The bounds test reports the entry distance, not the surface's.
        float bound = *distance;
        // The test works on a copy that starts at the nearest hit so far. Had it written to
        // *distance, the surface behind the front of the box would already be out of range.
        if (!PropsIntersectBounds(map->props, i, s, d, &bound))
            continue;
        if (PropsIntersectModel(map->props, i, s, d, distance)) {
            hit = true;
            *propIndex = i;
        }
    }
    return hit;
}

// One distance runs through both tests: the props shorten it first, and the terrain is then
// searched only within what is left. A terrain hit is therefore the nearer one and sets the plane
// back to 0.
int MapIntersectLine(const Vec3& start, const Vec3& direction, Vec3* point, uint32_t* plane) {
    if (NEVER(!point) || NEVER(!plane))
        return 0;
    *point = {0.0f, 0.0f, 0.0f};
    *plane = 0;
    const MapObject* map = LoadedMap();
    if (!map)
        return 0;
    // This is a length in map units only for a direction of length 1, as the point is start + t *
    // direction. From (0, 0, -100) along (0, 0, 1), t = 100 gives (0, 0, 0).
    float t = 25000.0f;
    bool hit = false;
    if (map->props) {
        const float s[3] = {start.x, start.y, start.z}, d[3] = {direction.x, direction.y, direction.z};
        uint32_t propIndex = 0, propLayer = 0;
        // A layer of 0 yields plane 0, while layer 3 is looked up as layer 2 of the path data.
        if (PropsIntersectLine(map->props, s, d, &t, &propIndex, &propLayer)) {
            hit = true;
            // Collision layers count from 1, the path data's from 0.
            *plane = map->path && propLayer ? PathFindPropPlane(map->path, propIndex, propLayer - 1) : 0;
        }
    }
    if (map->terrain && TerrainIntersectRay(map->terrain, start, direction, &t)) {
        hit = true;
        *plane = 0;
    }
    if (!hit)
        return 0;
    *point = {start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z};
    return 1;
}
