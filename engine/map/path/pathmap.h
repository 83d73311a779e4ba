// The walkable space of a loaded map in memory: one PathState per map, one
// PathMap per plane (plane 0 the ground, further planes the walkable layers
// of props).  A plane is a decomposition into trapezoids with horizontal top
// and bottom edges, a point-location graph of query nodes, and portals that
// join it to other planes.  y grows upwards: "above" is the greater y.
//
// Every pointer inside a PathMap points into the PathMaps of the same
// static data; the import checks every index before it becomes a pointer.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/priq.h"
#include "base/rtl/spare.h"
#include "base/services/idcache.h"
#include "engine/map/map.h"

#include <stddef.h>
#include <stdint.h>

struct HandleRecord;

// Node indices of the file: one range per node type; none is PATH_NO_INDEX.
constexpr uint32_t FIRST_X_NODE_INDEX = 0;
constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr uint32_t PATH_NO_INDEX = 0xFFFFFFFF;
constexpr uint16_t PATH_NO_PORTAL = 0xFFFF;

enum : uint32_t {
    X_NODE    = 0,
    Y_NODE    = 1,
    SINK_NODE = 2,
};

struct PathTrapezoid;

struct PathEdge {
    float left, right, y;
};

struct PathTrapezoid {
    uint32_t       id;         // over all planes, indexes the state's per-trapezoid arrays
    PathTrapezoid* above[2];   // [1] only when [0] is set and differs
    PathTrapezoid* below[2];
    uint16_t       portalLeft; // index into the plane's portals, or PATH_NO_PORTAL
    uint16_t       portalRight;
    PathEdge       top;        // top.y >= bottom.y; right >= left on each edge
    PathEdge       bottom;
};

struct PathPortal {
    uint16_t        plane;
    uint16_t        otherPlane;
    uint8_t         sides;            // bits 0 and 1: the sides that lead through; 4: unnamed half
    PathPortal*     pair;             // the partner in the other plane, or null
    uint32_t        trapezoidCount;   // below PATH_PORTAL_MAX_TRAPEZOIDS
    PathTrapezoid** trapezoids;       // a run of the plane's references, top down
};

constexpr uint32_t PATH_PORTAL_MAX_TRAPEZOIDS = 1024;

struct PathQueryNode {
    uint32_t type;
    uint32_t id;  // from 1 over all nodes of all planes
};

// A segment test: stored from its upper end down, so vector.y <= 0.
struct PathXNode : PathQueryNode {
    Vec2           start;
    Vec2           vector;
    PathQueryNode* left;
    PathQueryNode* right;
};

struct PathYNode : PathQueryNode {
    Vec2           point;
    PathQueryNode* above;
    PathQueryNode* below;
};

struct PathSinkNode : PathQueryNode {
    PathTrapezoid* trapezoid;
};

struct PathMap {
    int32_t          propIndex = -1;  // -1 for plane 0
    int32_t          propLayer = -1;
    void*            block = nullptr; // every array below lives in it
    uint32_t         startPointCount = 0;
    Vec2*            startPoints = nullptr;
    uint32_t         trapezoidCount = 0;
    PathTrapezoid*   trapezoids = nullptr;
    uint32_t         sinkNodeCount = 0;
    PathSinkNode*    sinkNodes = nullptr;
    uint32_t         xNodeCount = 0;
    PathXNode*       xNodes = nullptr;
    uint32_t         yNodeCount = 0;
    PathYNode*       yNodes = nullptr;
    uint32_t         trapezoidRefCount = 0;
    PathTrapezoid**  trapezoidRefs = nullptr;
    uint32_t         portalCount = 0;
    PathPortal*      portals = nullptr;
    PathQueryNode*   root = nullptr;
    TArray<Vec2>     vertices;        // only while the plane is read
    // Where the walk from the root would be for every point of a cell: the
    // deepest node it reaches by strict decisions alone (PathMapBuildLocate).
    // Empty: every walk starts at the root.
    TArray<PathQueryNode*> locateCells;
    uint32_t               locateColumns = 0, locateRows = 0;
    float                  locateLeft = 0, locateBottom = 0, locateCellWidth = 0, locateCellHeight = 0;
};

// Circular obstacles on the ground in cells of 1024 units; row 0 along the
// map's top edge.  A cell's circles are `count` entries of `circles` from
// `first`.
constexpr float PATH_OBSTACLE_CELL_UNITS = 1024.0f;

struct PathObstacle {
    float x, y, radius;
};

struct PathObstacleCell {
    uint32_t count;
    uint32_t first;
};

struct PathObstacleGrid {
    uint32_t                 columns = 0;
    uint32_t                 rows = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacle>     circles;
};

struct PathProp {
    CHashLink hashLink;
    uint32_t  key;  // propIndex << 16 | propLayer
    uint32_t  plane;
};

struct PathStaticData {
    PathStaticData();
    ~PathStaticData();
    PathStaticData(const PathStaticData&) = delete;
    PathStaticData& operator=(const PathStaticData&) = delete;

    MapRect             rect = {0, 0, 0, 0};
    TArray<PathMap>     map;              // plane 0 first
    PathObstacleGrid    obstacles;
    TArray<PathProp*>   props;
    THashTable<PathProp> propTable;
    TArray<Vec2>        startPoints;      // only from PathCreateFromStartPoints
    uint32_t            trapezoidTotal = 0;
    uint32_t            stale = 0;        // the stored checksum differed from the rebuilt data
};

namespace IPath {

// A trapezoid reached by the path search: the point where the path enters
// it and the node it was entered from (towards the goal once a path is
// found).  Its priority is minus the estimated total length.
struct PathNode {
    uint32_t      closed;
    float         cost;    // length from the start to entry
    CFloatPriLink link;
    MapPoint      entry;
    PathNode*     next;
};

// A portal stretch between two planes passed since the funnel's apex.
struct PathCrossing {
    Vec2                 origin;
    Vec2                 vector;
    uint32_t             plane;
    const PathTrapezoid* trapezoid;
};

}  // namespace IPath

// The search members are empty between queries; only their storage (the
// arrays' capacity, the pool's chunks) persists, so a warmed-up state
// searches and walks without a heap request.
struct PathState {
    PathStaticData*                   staticData = nullptr;
    TArray<uint32_t>                  planeFlags;    // bit 0: disabled
    TArray<IPath::PathNode*>          searchNodes;   // one per trapezoid id
    IdCache                           nodeCache = {0, 0, nullptr};
    TFloatPriQueue<IPath::PathNode>   openList{offsetof(IPath::PathNode, link)};
    Spare                             nodePool = {nullptr, nullptr, 0};
    TArray<IPath::PathNode*>          nodeList{64};
    uint32_t                          perturbCounter = 0;
    TArray<IPath::PathCrossing>       crossings{10};
    TArray<PathQueryNode*>            locateStack{64};
    TArray<uint8_t>                   trapezoidMarks;
    HandleRecord*                     debugModel = nullptr;
};

constexpr uint32_t PATH_PLANE_DISABLED = 0x1;

PathState* PathStateInit(PathStaticData* staticData);
void       PathStateDestroy(PathState* path);
// Sizes and zeroes the per-plane and per-trapezoid scratch after a load.
void       PathStateScratchInit(PathState* path);
void       PathMapDestroy(PathMap* map);
// Builds the plane's start cells over its trapezoids' extent; the walk's
// result for any point is unchanged.
void       PathMapBuildLocate(PathMap* map);

// A file index of a node, resolved against the plane's counts; null for
// PATH_NO_INDEX and (after its assertion) for an index out of range.
PathQueryNode* PathMapNodeFromIndex(const PathMap& map, uint32_t index);
bool           PathMapNodeIndexIsValid(const PathMap& map, uint32_t index);

// The trapezoid of a plane under a point: the exact walk (null when the
// point is on no trapezoid), the walk that accepts a trapezoid within 50
// units, and the one that moves such a point onto the found outline.
const PathTrapezoid* PathFindTrapezoid(PathState* path, const MapPoint& point);
const PathTrapezoid* PathFindBufferTrapezoid(PathState* path, const MapPoint& point);
const PathTrapezoid* PathFindClosestTrapezoid(PathState* path, const MapPoint& point, MapPoint* out);
bool                 PathPointInTrapezoid(const Vec2& point, const PathTrapezoid& trap);
float                PathTrapezoidDistanceSq(const Vec2& point, const PathTrapezoid& trap);

// Obstacle grid.  The build drops what the stored form cannot hold (a 256th
// circle of a cell, a 65536th stored circle) with a log line.
void  PathObstacleGridBuild(const MapRect& rect, const PathObstacle* circles, uint32_t count, PathObstacleGrid* grid);
void  PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out);
// False, with a log line, when the data ends inside a field or a cell's run
// of circles passes the circle count.
bool  PathObstacleGridRead(PathObstacleGrid* grid, const uint8_t** cursor, const uint8_t* end);
bool  PathObstacleContains(const PathObstacleGrid& grid, const MapRect& rect, const Vec2& point);
// Time (in units of direction) until a circle of `radius` moving from start
// touches an obstacle; +infinity when none.
float PathObstacleSweep(const PathObstacleGrid& grid, const MapRect& rect, const Vec2& start, const Vec2& direction,
                        float radius, const MapRect& query, Vec2* centre, float* obstacleRadius);

// The route between two points: at most maxCount waypoints (the start not
// among them, the goal last), the corners of the shortest route through the
// trapezoids found within maxLength, and a point at every change of plane.
// A goal out of reach gives the route to the nearest trapezoid of another
// plane that holds it, else the walk from the start towards the goal that
// stops at the first wall.  No start trapezoid within 50 units: count 0.
void PathSearchFindPath(PathState* path, const MapPoint& start, const MapPoint& goal, float maxLength,
                        uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray);

// Walks from start along direction for distance: mode 1 stops at the first
// wall, mode 0 slides along walls.  The points where the route turns or
// changes plane, at most maxCount; count 0 when the start is on no
// trapezoid or a step limit is reached.
enum : uint32_t {
    PATH_DIR_SLIDE = 0,
    PATH_DIR_STOP  = 1,
};
void PathDirWalk(PathState* path, const MapPoint& start, const Vec2& direction, float distance, uint32_t mode,
                 uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray);

// The import of the expanded stage: a new state, or null with a log line.
PathState* PathDataImport(const MapRect& rect, const void* data, uint32_t bytes, MapProgress* progress);
