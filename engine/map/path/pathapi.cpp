/*
 * Checks the arguments of path requests and passes the heavy work, such as import, expansion,
 * route search and obstacle sweeps, to the path modules. The tile map, prop lookups, plane
 * switches and trapezoid outlines are worked out here. Geometry, obstacles and the prop table are
 * read from the state's staticData, while the disabled bits live in planeFlags on the PathState
 * itself. Both are indexed by plane number, with plane 0 as the ground.
 */
#include "engine/map/path/pathapi.h"

#include "base/rtl/log.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/path/pathmap.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t TILE_MAP_MAX_DIM = 65535;
// 67108864 tiles at one byte each: 8192 x 8192 just fits, although each side alone could be
// longer.
constexpr uint64_t TILE_MAP_MAX_TILES = 1u << 26;

uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

PathState* PathCreateFromStartPoints(const MapRect& rect, uint32_t startCount, const Vec2* startPoints) {
    ASSERT_TEXT(!startCount || startPoints, "!startCount || startPoints");
    // A null array with a count is treated as no points, so AddRange below is never given a length
    // without data.
    if (startCount && !startPoints)
        startCount = 0;
    auto* data = new PathStaticData;
    data->rect = rect;
    PathState* path = PathStateInit(data);
    data->startPoints.SetAlloc(startCount, 0);
    data->startPoints.AddRange(startPoints, startCount);
    return path;
}

PathState* PathImport(const MapRect& rect, uint32_t bytes, const void* data, MapProgress* progress) {
    ASSERT_TEXT(data || !bytes, "bloatData || !bloatDataLength");
    if (!data && bytes)
        return nullptr;
    return PathDataImport(rect, data, bytes, progress);
}

bool PathExpand(const MapRect& rect, uint32_t flags, uint32_t bytes, const void* data, const Terrain* terrain,
                const Props* props, Zones* zones, MapProgress* progress, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(data || !bytes, "stripData || !stripDataLength");
    if ((!data && bytes) || NEVER(!buffer))
        return false;
    PathExpandSources src = {rect, flags, terrain, props, zones};
    return PathDataExpand(src, bytes, data, progress, buffer);
}

void PathDestroy(PathState* path) {
    if (ALWAYS(path))
        PathStateDestroy(path);
}

bool PathIsUpToDate(const PathState* path) {
    ASSERT(path);
    return path && !path->staticData->stale;
}

void PathFindPath(PathState* path, const MapPoint& start, const MapPoint& goal, float maxLength, uint32_t maxCount,
                  uint32_t* pathCount, MapPoint* pathArray) {
    ASSERT(path);
    ASSERT(pathCount);
    ASSERT(pathArray);
    // Checked apart from the other pointers: whenever pathCount is valid the caller reads 0, even
    // if path or pathArray is null.
    if (!pathCount)
        return;
    *pathCount = 0;
    if (path && pathArray)
        PathSearchFindPath(path, start, goal, maxLength, maxCount, pathCount, pathArray);
}

void PathWalkDirection(PathState* path, const MapPoint& start, const Vec2& direction, float distance, uint32_t mode,
                       uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray) {
    ASSERT(path);
    ASSERT(pathCount);
    ASSERT(pathArray);
    if (!pathCount)
        return;
    *pathCount = 0;
    if (path && pathArray)
        PathDirWalk(path, start, direction, distance, mode, maxCount, pathCount, pathArray);
}

float PathQueryObstacle(PathState* path, const MapRect& mapRect, const Vec2& start, const Vec2& direction,
                        float radius, const MapRect& query, Vec2* obstacleCenter, float* obstacleRadius) {
    if (NEVER(!path) || NEVER(!obstacleCenter) || NEVER(!obstacleRadius))
        return INFINITY;
    return PathObstacleSweep(path->staticData->obstacles, mapRect, start, direction, radius, query, obstacleCenter,
                             obstacleRadius);
}

bool PathIsPointWalkable(PathState* path, const MapRect& mapRect, const MapPoint& point) {
    if (NEVER(!path))
        return false;
    MapPoint located;
    // The lookup may answer with a nearby point instead of the one asked for. Exact equality tells
    // a point already on the walkable area from one moved onto it; a tolerance would let in points
    // just outside.
    if (!PathFindClosestTrapezoid(path, point, &located) || located.x != point.x || located.y != point.y)
        return false;
    return !PathObstacleContains(path->staticData->obstacles, mapRect, {point.x, point.y});
}

bool PathCanLocate(PathState* path, const MapPoint& point) {
    if (NEVER(!path))
        return false;
    MapPoint located;
    return PathFindClosestTrapezoid(path, point, &located) != nullptr;
}

// Measures the loaded map's rectangle, not the one stored in the path data. Tiles start at 1 and
// PathTileMapFill clears the covered ones, so a state without planes yields all 1. A 9600 x 4800
// map gives 100 x 50 tiles.
void PathGetTileMap(PathState* path, uint32_t dims[2], TArray<uint8_t>* tileMap) {
    if (NEVER(!path) || NEVER(!dims) || NEVER(!tileMap))
        return;
    MapRect rect;
    MapGetRect(&rect);
    const float columns = roundf((rect.x1 - rect.x0) / PATH_TILE_UNITS);
    const float rows = roundf((rect.y1 - rect.y0) / PATH_TILE_UNITS);
    dims[0] = dims[1] = 0;
    tileMap->SetCount(0);
    // Written as a negated range so that NaN is refused too. It must come before the casts, since
    // converting an out-of-range float to an integer is undefined. A refused map keeps dims 0 x 0
    // and an empty array.
    if (!(columns >= 0 && columns <= (float)TILE_MAP_MAX_DIM && rows >= 0 && rows <= (float)TILE_MAP_MAX_DIM) ||
        (uint64_t)columns * (uint64_t)rows > TILE_MAP_MAX_TILES) {
        LogMsg(LOG_WARNING, "PathGetTileMap: map rectangle out of range");
        return;
    }
    dims[0] = (uint32_t)columns;
    dims[1] = (uint32_t)rows;
    tileMap->SetAlloc(dims[0] * dims[1], dims[0] * dims[1]);
    if (tileMap->Count())
        memset(tileMap->Ptr(), 1, tileMap->Count());
    if (path->staticData->map.Count())
        PathTileMapFill(path, rect.x0, rect.y1, dims[0], dims[1], tileMap->Ptr());
}

// Cuts each ground trapezoid into bands 96 units high, counted down from its own top, and clears
// one run of tiles for each band. A band's row and horizontal extent are both taken at its top
// edge.
void PathTileMapFill(PathState* path, float left, float top, uint32_t columns, uint32_t rows, uint8_t* tiles) {
    ASSERT(path);
    ASSERT_TEXT(path && path->staticData->map.Count(), "path.staticData->map.Count()");
    ASSERT(tiles || !columns || !rows);
    if (!path || !path->staticData->map.Count() || !tiles)
        return;
    const PathMap& ground = path->staticData->map[0];
    const double unit = PATH_TILE_UNITS;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        const double height = (double)t.top.y - t.bottom.y;
        if (!(height > 0) || !isfinite(height) || !isfinite(t.top.left) || !isfinite(t.top.right) ||
            !isfinite(t.bottom.left) || !isfinite(t.bottom.right))
            continue;
        // Change in x for each unit moved down, hence bottom minus top over a positive height.
        const double leftSlope = ((double)t.bottom.left - t.top.left) / height;
        const double rightSlope = ((double)t.bottom.right - t.top.right) / height;
        // Band k has its top at t.top.y - 96 k; only the bands whose row lies
        // in the map are walked, however tall the trapezoid.
        const double rowBase = ((double)top - t.top.y) / unit;
        if (!(fabs(rowBase) < 1e9))
            continue;  // nowhere near the map
        // Skips the bands far above the map. If the trapezoid starts 2.5 tiles above it, rowBase
        // is -2.5 and first is 2, which gives row -1 and is passed over; band 3 then lands in row
        // 0.
        double first = rowBase < 0 ? ceil(-rowBase - 1) : 0;
        if (first < 0)
            first = 0;
        // At most rows + 2 turns: one for a possible row -1, one for each row, and one to run off
        // the end.
        for (uint64_t j = 0; j <= (uint64_t)rows + 1; ++j) {
            const double k = first + (double)j;
            const double bandTop = (double)t.top.y - unit * k;
            if (!(bandTop > t.bottom.y))
                break;
            const double row = floor(rowBase + k);
            if (row >= (double)rows)
                break;
            if (row < 0)
                continue;
            const double leftX = (double)t.top.left - left + unit * k * leftSlope;
            const double rightX = (double)t.top.right - left + unit * k * rightSlope;
            const double width = rightX - leftX;
            if (!(width >= 0))
                continue;
            // The last column is counted from the unclamped first one, so clamping must follow.
            // With leftX -150 and width 300, x0 is -2 and x1 is 1, which clears columns 0 and 1;
            // clamping x0 first would give 3.
            double x0 = floor(leftX / unit), x1 = x0 + floor(width / unit);
            if (x0 < 0)
                x0 = 0;
            if (x1 >= (double)columns)
                x1 = (double)columns - 1;
            // True for a run wholly beside the map or when columns is 0; the memset length would
            // otherwise wrap.
            if (x1 < x0)
                continue;
            memset(tiles + (size_t)row * columns + (size_t)x0, 0, (size_t)(x1 - x0) + 1);
        }
    }
}

uint32_t PathFindPropPlane(const PathState* path, uint32_t propIndex, uint32_t propLayer) {
    // The table's keys hold 16 bits of each: a wider one (the server's words)
    // names no plane rather than another prop's.
    if (NEVER(!path) || propIndex > 0xFFFF || propLayer > 0xFFFF)
        return 0;
    // Index in the high half, layer in the low: prop 3, layer 2 gives 0x00030002.
    const uint32_t key = propIndex << 16 | propLayer;
    const PathProp* prop = path->staticData->propTable.Find(key, [&](const PathProp* p) { return p->key == key; });
    return prop ? prop->plane : 0;
}

void PathGetProp(const PathState* path, uint32_t plane, int32_t* propIndex, int32_t* propLayer) {
    if (NEVER(!path))
        return;
    const PathStaticData* data = path->staticData;
    const bool inRange = plane < data->map.Count();
    if (!inRange)
        LogMsg(LOG_NOTE, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", (int)plane, FloatBits(data->rect.x0),
               FloatBits(data->rect.y0), FloatBits(data->rect.x1), FloatBits(data->rect.y1));
    ASSERT_TEXT(propIndex && propLayer, "propIndex && propLayer");
    if (!propIndex || !propLayer)
        return;
    if (!inRange) {
        LogMsg(LOG_NOTE, "PathGetProp: mission=%d map=%d", (int)MapGetMissionId(), (int)plane);
        ASSERT_TEXT(inRange, "map < path.staticData->map.Count()");
        return;
    }
    *propIndex = data->map[plane].propIndex;
    *propLayer = data->map[plane].propLayer;
}

// Gives PathDisablePlane and PathEnablePlane one bounds check; on null they do nothing. They
// change a single bit and keep the rest of the word.
static uint32_t* PlaneWord(PathState* path, uint32_t plane) {
    if (NEVER(!path))
        return nullptr;
    ASSERT_TEXT(plane < path->planeFlags.Count(), "index < m_count");
    return plane < path->planeFlags.Count() ? &path->planeFlags.Ptr()[plane] : nullptr;
}

void PathDisablePlane(PathState* path, uint32_t plane) {
    if (uint32_t* word = PlaneWord(path, plane))
        *word |= PATH_PLANE_DISABLED;
}

void PathEnablePlane(PathState* path, uint32_t plane) {
    if (uint32_t* word = PlaneWord(path, plane))
        *word &= ~PATH_PLANE_DISABLED;
}

// Asserts nothing: a null path or a plane out of range reads as not disabled.
bool PathIsPlaneDisabled(const PathState* path, uint32_t plane) {
    return path && plane < path->planeFlags.Count() && (path->planeFlags.Ptr()[plane] & PATH_PLANE_DISABLED);
}

uint32_t PathGetPlaneCount(const PathState* path) { return path ? path->planeFlags.Count() : 0; }

// Draws sides without a portal, then a top or bottom edge without neighbours, then the gaps
// between the neighbours above. Slot 0 of above and below decides whether there is a neighbour at
// all.
void PathGetTrapezoidOutline(const PathTrapezoid* trap, TArray<Vec2>* points) {
    if (NEVER(!trap) || NEVER(!points))
        return;
    const PathTrapezoid& t = *trap;
    auto wall = [&](float x0, float y0, float x1, float y1) {
        if (x0 == x1 && y0 == y1)
            return;
        const Vec2 pair[2] = {{x0, y0}, {x1, y1}};
        points->AddRange(pair, 2);
    };
    if (t.portalLeft == PATH_NO_PORTAL)
        wall(t.top.left, t.top.y, t.bottom.left, t.bottom.y);
    if (t.portalRight == PATH_NO_PORTAL)
        wall(t.top.right, t.top.y, t.bottom.right, t.bottom.y);
    const bool bothPortals = t.portalLeft != PATH_NO_PORTAL && t.portalRight != PATH_NO_PORTAL;
    // A pointed end between two portals shows the edge across from it.
    if (!t.above[0]) {
        // A pointed top has no length, so wall would drop it and the closed end would show
        // nothing.
        if (t.top.left == t.top.right && bothPortals)
            wall(t.bottom.left, t.bottom.y, t.bottom.right, t.bottom.y);
        else
            wall(t.top.left, t.top.y, t.top.right, t.top.y);
    }
    if (!t.below[0]) {
        if (t.bottom.left == t.bottom.right && bothPortals)
            wall(t.top.left, t.top.y, t.top.right, t.top.y);
        else
            wall(t.bottom.left, t.bottom.y, t.bottom.right, t.bottom.y);
    }
    if (!t.above[0])
        return;
    // Along the top edge: the stretches no neighbour above shares.
    const PathTrapezoid* a0 = t.above[0];
    const PathTrapezoid* a1 = t.above[1];
    // Takes a0 as the left neighbour and a1 as the right. For a top edge from 0 to 100 under
    // neighbours at 20 to 40 and 60 to 90, the walls are 0 to 20, 40 to 60 and 90 to 100.
    if (a0->bottom.left > t.top.left)
        wall(t.top.left, t.top.y, fminf(a0->bottom.left, t.top.right), t.top.y);
    if (a1 && a1->bottom.left > a0->bottom.right)
        wall(a0->bottom.right, t.top.y, a1->bottom.left, t.top.y);
    const PathTrapezoid* last = a1 ? a1 : a0;
    if (last->bottom.right < t.top.right)
        wall(fmaxf(last->bottom.right, t.top.left), t.top.y, t.top.right, t.top.y);
    // The neighbour above overhangs to the right, so its bottom edge is wall until the next
    // trapezoid below it begins. With t ending at 100, the overhang at 180 and the next one
    // starting at 140, the wall runs from 100 to 140.
    if (last->bottom.right > t.top.right) {
        float end = last->bottom.right;
        for (const PathTrapezoid* below : last->below)
            if (below && below != &t && below->top.left >= t.top.right && below->top.left < end)
                end = below->top.left;
        wall(t.top.right, t.top.y, end, t.top.y);
    }
}
