// The plane builder behind the expansion of stripped path data: boundary
// segments in, planes of the expanded stage out.  Segments are cut against
// each other by a BSP, inserted one at a time into a trapezoidal map with its
// point-location graph, the map is pruned to what the start points reach,
// the portals are collected, and the plane is written.  Everything is in
// double precision; only the written plane is single precision.  The stored
// checksum is compared with what is written, so every order here is part of
// the format: the same inputs must give the same bytes on every build.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/spare.h"
#include "engine/map/map.h"

#include <stdint.h>

struct PathDVec {
    double x, y;
};

// A boundary segment of a plane: start is the greater point in (y, x)
// order, so the vector points down, or towards smaller x when level.
struct PathBuildSegment {
    PathDVec start, end, vector;
    uint16_t plane;
    int16_t  portal;  // index among the plane's portal entries, -1 none
};

// A pathing record of the map's polylines and the props (24 bytes).
struct PathSegmentRecord {
    float    x, y, z;
    uint32_t plane;
    uint32_t flags;
    uint16_t portalId;
    uint16_t otherPlane;
};

enum : uint32_t {
    PATH_RECORD_START      = 0x1,
    PATH_RECORD_END        = 0x2,
    PATH_RECORD_PORTAL     = 0x4,
    PATH_RECORD_SIDE_RIGHT = 0x8,   // the side to the right of this point -> next
    PATH_RECORD_SIDE_LEFT  = 0x10,
};

struct PathPortalEntry {
    uint16_t plane, otherPlane, portalId;
    uint8_t  sides;  // bit 0 the side of smaller x, bit 1 of greater x
};

struct PathStartEntry {
    double   x, y;
    uint32_t plane;
};

constexpr double PATH_NEAR = 0.01;
inline bool PathNear(double a, double b) { return a - b <= PATH_NEAR && b - a <= PATH_NEAR; }

// ---- Segment BSP ----
struct PathBspSplit {
    double   t;
    uint32_t newVertex;
};

struct PathBspNode;
struct PathBspRange {
    double t0, t1;
};

struct PathBsp {
    TArray<PathBspNode**> slots{64};
    TArray<PathBspRange>  ranges;    // sorted by t0, disjoint
    uint32_t              plane = 0;
    PathBspNode*          root = nullptr;
    Spare                 pool = {nullptr, nullptr, 0};
    TArray<PathBspNode*>  stack{64};
    TArray<PathBspSplit>  work{16};
    uint32_t              nodeCount = 0;
    uint32_t              inserted = 0;
    uint32_t              overflow = 0;  // the tree outgrew its budget: the plane fails
};

// Touching and collinear segments are stored on both sides of every line
// they touch, so some degenerate outlines would grow the tree without end;
// a tree past this many nodes for each segment put in stops the plane.
constexpr uint32_t PATH_BSP_NODES_PER_SEGMENT = 64;
constexpr uint32_t PATH_BSP_NODES_BASE = 16384;

PathBsp* PathBspCreate(uint32_t plane);
void     PathBspDestroy(PathBsp* bsp);
// Inserts a segment.  `splits` (empty on entry) receives the sorted split
// parameters, empty when the whole segment lies on earlier ones (or, with
// the overflow flag, when the tree outgrew its budget); `clipped` is the
// segment cut to its first and last split.
void     PathBspSplitSegment(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* clipped,
                             TArray<PathBspSplit>* splits);
// Adds [t0, t1] to a sorted list of disjoint ranges, merging what overlaps.
void     PathBspAddRange(TArray<PathBspRange>* ranges, double t0, double t1);

// ---- Trapezoidal map ----
enum : uint8_t {
    PATH_BNODE_REACHED   = 0x1,
    PATH_BNODE_DELETABLE = 0x2,
    PATH_BNODE_COLLAPSE  = 0x4,
    PATH_BNODE_NUMBERED  = 0x8,
    PATH_BNODE_QUEUED    = 0x10,
};

struct PathBuildTrap;

struct PathBuildNode {
    uint8_t          type;   // X_NODE, Y_NODE, SINK_NODE
    uint8_t          flags;
    uint32_t         id;
    uint32_t         stamp;  // the traversal that last saw it
    uint32_t         writeIndex;
    PathBuildTrap*   trapezoid;  // sink
    PathDVec         point;      // Y
    PathBuildSegment segment;    // X: the clipped segment
    PathBuildNode*   child[2];   // Y: above, below; X: left, right
};

struct PathBuildTrap {
    uint32_t                id;
    uint32_t                writeIndex;
    PathBuildTrap*          above[2];
    PathBuildTrap*          below[2];
    uint16_t                portalLeft, portalRight;
    const PathBuildSegment* left;
    const PathBuildSegment* right;
    double                  topLeft, topRight;
    PathDVec                top;
    double                  bottomLeft, bottomRight;
    PathDVec                bottom;
    PathBuildNode*          sink;
    PathBuildTrap*          prev;  // the live list, in creation order
    PathBuildTrap*          next;
    uint32_t                stamp;
};

struct PathBuildVertex {
    CHashLink hashLink;
    PathDVec  key;     // quantised to 0.01
    PathDVec  exact;   // the first point added under the key
    uint32_t  index;   // insertion order
};

struct PathVertexSet {
    PathVertexSet();
    ~PathVertexSet();
    PathVertexSet(const PathVertexSet&) = delete;
    PathVertexSet& operator=(const PathVertexSet&) = delete;

    THashTable<PathBuildVertex> table;
    TArray<PathBuildVertex*>    vertices;  // insertion order
};

PathDVec         PathVertexKey(const PathDVec& point);
PathBuildVertex* PathVertexSetAdd(PathVertexSet* set, const PathDVec& point);
PathBuildVertex* PathVertexSetFind(const PathVertexSet* set, const PathDVec& point);

// A portal definition of the plane being built.
struct PathPortalDef {
    uint16_t                otherPlane, portalId;
    uint8_t                 sides;
    TArray<PathBuildTrap*>  list[2];   // SIDE_LEFT: right side on the portal; SIDE_RIGHT: left side
    uint32_t                count[2] = {0, 0};
    uint32_t                first[2] = {0, 0};
};

enum : uint32_t {
    PATH_SIDE_LEFT  = 0,
    PATH_SIDE_RIGHT = 1,
};

struct PathPortalExtent {
    CHashLink hashLink;
    uint32_t  key;  // plane << 16 | portal id
    double    topX, topY, bottomX, bottomY;
};

// One per expansion, shared by its planes.
struct PathExtentTable {
    PathExtentTable();
    ~PathExtentTable();
    PathExtentTable(const PathExtentTable&) = delete;
    PathExtentTable& operator=(const PathExtentTable&) = delete;

    THashTable<PathPortalExtent> table;
    TArray<PathPortalExtent*>    records;
};

struct PathBuilder {
    PathBuilder(uint32_t plane, PathExtentTable* extents);
    ~PathBuilder();
    PathBuilder(const PathBuilder&) = delete;
    PathBuilder& operator=(const PathBuilder&) = delete;

    PathBsp*                 bsp = nullptr;
    uint32_t                 error = 0;
    TArray<PathDVec>         startPoints;
    uint32_t                 plane;
    uint32_t                 nextNodeId = 1;
    uint32_t                 nextTrapId = 1;
    uint32_t                 stamp = 0;
    TArray<PathPortalDef*>   portals;
    TArray<PathBuildTrap*>   trapezoidRefs;
    PathBuildNode*           root = nullptr;
    TArray<PathBspSplit>     splits{16};
    TArray<PathDVec>         points{16};
    Spare                    nodePool = {nullptr, nullptr, 0};
    Spare                    trapPool = {nullptr, nullptr, 0};
    Spare                    segmentPool = {nullptr, nullptr, 0};  // the inserted subsegments
    PathExtentTable*         extents;
    uint32_t                 trapezoidCount = 0;
    PathBuildTrap*           head = nullptr;  // live trapezoids in creation order
    PathBuildTrap*           tail = nullptr;
    PathVertexSet            vertices;
    uint32_t                 nodeCount = 0;
};

// Trapezoidal decomposition.
void            PathBuildInsertAll(PathBuilder* b, const PathBuildSegment* segments, uint32_t count);
void            PathBuildInsertSegment(PathBuilder* b, const PathBuildSegment& segment);
PathBuildTrap*  PathBuildLocate(const PathBuilder* b, const PathDVec& point);
// Cuts t level at p (t is freed; its sink becomes the Y node of p).
void            PathBuildSplitAtVertex(PathBuilder* b, PathBuildTrap* t, const PathDVec& p, PathBuildTrap** upper,
                                       PathBuildTrap** lower);
double          PathSegmentXAtY(const PathBuildSegment& segment, double y);

// Unlinks and frees a trapezoid (its sink is the caller's); frees a node.
void PathBuildFreeTrap(PathBuilder* b, PathBuildTrap* t);
void PathBuildFreeNode(PathBuilder* b, PathBuildNode* n);
// Two equal entries become one; a lone second entry moves to the first.
void PathBuildNormalise(PathBuildTrap* list[2]);

// Pruning and portals.
bool PathBuildCollapseFlat(PathBuilder* b);
void PathBuildFloodPrune(PathBuilder* b);
void PathBuildPortals(PathBuilder* b);

// Writes the plane's ten sub-chunks; false (with the error flag) when a
// trapezoid is unbounded or the graph cannot be written.
bool PathBuildWritePlane(PathBuilder* b, TArray<uint8_t>* out);

// The whole build of one plane: insert, prune, portals, write.
bool PathBuildPlane(uint32_t plane, const PathBuildSegment* segments, uint32_t segmentCount,
                    const PathPortalEntry* portals, uint32_t portalCount, const PathStartEntry* starts,
                    uint32_t startCount, PathExtentTable* extents, TArray<uint8_t>* out);

// ---- Walkable-edge tracing of the ground ----
struct PathTraceInput {
    uint32_t        mapType;
    uint32_t        columns, rows;     // height samples
    const float*    heights;           // row by row from the top
    float           left, top;         // the map rectangle's corner
    uint32_t        flagBit;           // bit 0 of the map flags word
    uint32_t        startCount;
    const Vec2*     starts;
    uint32_t        portalPointCount;  // pairs
    const Vec2*     portalPoints;
};

void   PathTraceGround(const PathTraceInput& in, TArray<PathBuildSegment>* segments);
// The ground triangles the flood from the start points reaches (what the
// outline above bounds before it is simplified): two a 96-unit cell,
// corners counter-clockwise with y up, heights from the grid.  The content
// tool's mesh for the outside path library is made of them.
struct PathGroundTriangle {
    Vec3 corner[3];
};
void   PathTraceGroundTriangles(const PathTraceInput& in, TArray<PathGroundTriangle>* triangles);
// The project's own arc cosine, the same bits on every build.
double PathAcos(double x);
