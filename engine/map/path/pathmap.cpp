/*
 * Finds the trapezoid under or near a point by walking a plane's graph of level tests, segment
 * tests and sinks, and sets up and tears down the state this needs. PathMapBuildLocate prepares a
 * table of start nodes by row, which lets PathFindTrapezoid skip the first level tests.
 * PathFindClosestTrapezoid tries that exact walk first, then the wider PathFindBufferTrapezoid,
 * and snaps the point to the trapezoid found. The searches share the stack and node cache in
 * PathState, so one state serves one search at a time. PathStateScratchInit must follow
 * PathStateInit once the planes are filled.
 */
#include "engine/map/path/pathmap.h"

#include "base/rtl/mem.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>

namespace {

// Limit on the steps of one search, so that a cycle in the graph ends with a log line and a null
// answer.
constexpr uint32_t LOCATE_MAX_POPS = 50000;
constexpr float    BUFFER_UNITS = 50.0f;

float Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// Squared distance from p to segment a-b (a degenerate one measures to a).
float SegmentDistSq(const Vec2& p, const Vec2& a, const Vec2& b, Vec2* nearest) {
    const Vec2 d = {b.x - a.x, b.y - a.y};
    const float len = d.x * d.x + d.y * d.y;
    float t = 0;
    if (len > 0) {
        // `len` is the squared length, so t is the fraction along the segment. For p (3, 4) and
        // the segment (0, 0) to (10, 0), t = 30 / 100 = 0.3, the nearest point is (3, 0) and the
        // result 16.
        t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
    }
    const Vec2 q = {a.x + t * d.x, a.y + t * d.y};
    if (nearest)
        *nearest = q;
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

// Start rows: one per about four trapezoids, at most 16,384.
constexpr uint32_t LOCATE_TRAPEZOIDS_PER_CELL = 4;
constexpr uint32_t LOCATE_MAX_ROWS = 16384;
// Level tests decided ahead per row: a real search is far shallower, and a
// cycle in outside data costs at most this many steps a row (the walk then
// goes on from where the row stopped, as it would have from the root).
constexpr uint32_t LOCATE_MAX_DESCENT = 256;

struct LocateBox {
    float x0, y0, x1, y1;
};

// The side of a level test every point of the box takes: 1 above, -1
// below, 0 when the box meets the test's line.  The difference of two
// distinct floats keeps its sign exactly, so the walk decides alike.
// Segment tests are left to the walk: their float products are not exact.
int LocateSide(const PathYNode* y, const LocateBox& b) {
    // Strict on both sides, so a box that just touches the line gives 0: at equal height
    // PathFindTrapezoid goes on to compare x, which a row cannot decide ahead.
    return b.y0 > y->point.y ? 1 : b.y1 < y->point.y ? -1 : 0;
}

// Sets cells [cx0, cx1) x [cy0, cy1) to the node the walk reaches from
// `node` by level tests every point of them passes alike.  Rows are widened
// by a hundredth, so a point that rounds into a neighbouring row is still
// covered.
void LocateFill(PathMap* map, PathQueryNode* node, uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1) {
    const float my = map->locateCellHeight * 0.01f;
    const LocateBox box = {map->locateLeft + map->locateCellWidth * (float)cx0,
                           map->locateBottom + map->locateCellHeight * (float)cy0 - my,
                           map->locateLeft + map->locateCellWidth * (float)cx1,
                           map->locateBottom + map->locateCellHeight * (float)cy1 + my};
    for (uint32_t steps = 0; steps < LOCATE_MAX_DESCENT && node->type == Y_NODE; ++steps) {
        const PathYNode* y = static_cast<const PathYNode*>(node);
        const int side = LocateSide(y, box);
        PathQueryNode* next = side > 0 ? y->above : side < 0 ? y->below : nullptr;
        if (next) {
            node = next;
            continue;
        }
        // A side without a child, or a single row that meets the line, stops the descent. The
        // cells then keep this test node, and the walk makes the decision itself.
        if (side || cy1 - cy0 <= 1)
            break;
        // The line splits the box: its halves go on apart.
        const uint32_t mid = cy0 + (cy1 - cy0) / 2;
        // Each half goes on from this node, not from the root. Halving ends at single rows, so
        // 16,384 rows nest at most 14 calls deep.
        LocateFill(map, node, cx0, cy0, cx1, mid);
        LocateFill(map, node, cx0, mid, cx1, cy1);
        return;
    }
    for (uint32_t cy = cy0; cy < cy1; ++cy)
        for (uint32_t cx = cx0; cx < cx1; ++cx)
            map->locateCells[cy * map->locateColumns + cx] = node;
}

// The start node of a point's walk.
PathQueryNode* LocateStart(const PathMap& map, const Vec2& p) {
    if (map.locateCells.IsEmpty())
        return map.root;
    const float fx = (p.x - map.locateLeft) / map.locateCellWidth, fy = (p.y - map.locateBottom) / map.locateCellHeight;
    // Written as a negated test so that NaN coordinates also start at the root. It also keeps the
    // casts below within range.
    if (!(fx >= 0 && fy >= 0 && fx < (float)map.locateColumns && fy < (float)map.locateRows))
        return map.root;
    const uint32_t cx = (uint32_t)fx, cy = (uint32_t)fy;
    if (cx >= map.locateColumns || cy >= map.locateRows)
        return map.root;
    return map.locateCells[cy * map.locateColumns + cx];
}

}  // namespace

// Builds the row table from the finished trapezoids and nodes, dropping an earlier one. Each early
// return leaves the table empty, and LocateStart then begins at the root: the answer is the same,
// just with more steps. Planes of fewer than 8 trapezoids get no table.
void PathMapBuildLocate(PathMap* map) {
    map->locateCells.Free();
    map->locateColumns = map->locateRows = 0;
    if (!map->root || map->trapezoidCount < 2 * LOCATE_TRAPEZOIDS_PER_CELL)
        return;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i) {
        const PathTrapezoid& t = map->trapezoids[i];
        x0 = fminf(x0, fminf(t.top.left, t.bottom.left));
        x1 = fmaxf(x1, fmaxf(t.top.right, t.bottom.right));
        y0 = fminf(y0, t.bottom.y);
        y1 = fmaxf(y1, t.top.y);
    }
    if (!(x1 > x0) || !(y1 > y0) || !isfinite(x1 - x0) || !isfinite(y1 - y0))
        return;
    // Only level tests are decided ahead, so the cells are whole rows.
    map->locateColumns = 1;
    // 100 trapezoids give 25 rows; the upper limit is reached at 65,536 trapezoids.
    map->locateRows = std::min(std::max(map->trapezoidCount / LOCATE_TRAPEZOIDS_PER_CELL, 1u), LOCATE_MAX_ROWS);
    map->locateLeft = x0;
    map->locateBottom = y0;
    map->locateCellWidth = (x1 - x0) / (float)map->locateColumns;
    map->locateCellHeight = (y1 - y0) / (float)map->locateRows;
    // A tiny extent divided by the row count can underflow to zero, which LocateStart would divide
    // by.
    if (!(map->locateCellWidth > 0) || !(map->locateCellHeight > 0)) {
        map->locateColumns = map->locateRows = 0;
        return;
    }
    map->locateCells.SetCount(map->locateColumns * map->locateRows);
    LocateFill(map, map->root, 0, 0, map->locateColumns, map->locateRows);
}

PathStaticData::PathStaticData() : propTable(offsetof(PathProp, hashLink)) {}

PathStaticData::~PathStaticData() {
    startPoints.Free();
    for (uint32_t i = props.Count(); i-- > 0;) {
        // propTable is a member and is destroyed after this body, so a record leaves its chain
        // before it is deleted.
        props[i]->hashLink.Unlink();
        delete props[i];
    }
    props.Free();
    obstacles.circles.Free();
    obstacles.cells.Free();
    for (uint32_t i = map.Count(); i-- > 0;)
        PathMapDestroy(&map[i]);
    map.Free();
}

// One MemFree releases the seven arrays that point into the block; vertices and locateCells are
// separate allocations. The cells hold node pointers into the block, so they must go with it. A
// second call finds nothing left to free.
void PathMapDestroy(PathMap* map) {
    if (map->block)
        MemFree(map->block);
    map->block = nullptr;
    map->startPoints = nullptr;
    map->trapezoids = nullptr;
    map->sinkNodes = nullptr;
    map->xNodes = nullptr;
    map->yNodes = nullptr;
    map->trapezoidRefs = nullptr;
    map->portals = nullptr;
    map->root = nullptr;
    map->startPointCount = map->trapezoidCount = map->sinkNodeCount = map->xNodeCount = map->yNodeCount = 0;
    map->trapezoidRefCount = map->portalCount = 0;
    map->vertices.Free();
    map->locateCells.Free();
    map->locateColumns = map->locateRows = 0;
}

// The state takes ownership of `staticData`; PathStateDestroy deletes it.
PathState* PathStateInit(PathStaticData* staticData) {
    auto* path = new PathState;
    path->staticData = staticData;
    SpareInit(&path->nodePool);
    return path;
}

// Sizes the search arrays, one flags word per plane and one entry per trapezoid over all planes,
// so the map array and trapezoidTotal must be final. It also sets up the node cache that
// PathFindBufferTrapezoid uses.
void PathStateScratchInit(PathState* path) {
    const PathStaticData* data = path->staticData;
    path->planeFlags.SetCount(data->map.Count());
    for (uint32_t& word : path->planeFlags)
        word = 0;
    path->searchNodes.SetCount(data->trapezoidTotal);
    for (IPath::PathNode*& node : path->searchNodes)
        node = nullptr;
    path->trapezoidMarks.SetCount(data->trapezoidTotal);
    if (data->trapezoidTotal)
        memset(path->trapezoidMarks.Ptr(), 0, data->trapezoidTotal);
    IdCacheDestroy(&path->nodeCache);
    IdCacheInit(&path->nodeCache, 512);
    ASSERT_TEXT(path->perturbCounter == 0, "pathState.perturbCounter == 0");
}

void PathStateDestroy(PathState* path) {
    if (!path)
        return;
    if (path->debugModel)
        HandleClose(path->debugModel);
    path->debugModel = nullptr;
    delete path->staticData;
    path->staticData = nullptr;
    IdCacheDestroy(&path->nodeCache);
    // Between queries no node is in use: the pool's chunks go at once.
    path->openList.Clear();
    SpareFreeAll(&path->nodePool);
    delete path;
}

// Segment nodes have the lowest index range, then vertex nodes, then sinks, each checked against
// its own count: with 10 vertex nodes, FIRST_Y_NODE_INDEX + 9 passes and + 10 does not.
// PATH_NO_INDEX is valid too and stands for no node.
bool PathMapNodeIndexIsValid(const PathMap& map, uint32_t index) {
    if (index == PATH_NO_INDEX)
        return true;
    if (index >= FIRST_SINK_NODE_INDEX)
        return index - FIRST_SINK_NODE_INDEX < map.sinkNodeCount;
    if (index < FIRST_Y_NODE_INDEX)
        return index - FIRST_X_NODE_INDEX < map.xNodeCount;
    return index - FIRST_Y_NODE_INDEX < map.yNodeCount;
}

// Null means either PATH_NO_INDEX or an index out of range; PathMapNodeIndexIsValid tells them
// apart.
PathQueryNode* PathMapNodeFromIndex(const PathMap& map, uint32_t index) {
    if (index == PATH_NO_INDEX)
        return nullptr;
    if (index >= FIRST_SINK_NODE_INDEX) {
        ASSERT_TEXT(index - FIRST_SINK_NODE_INDEX < map.sinkNodeCount,
                    "index - FIRST_SINK_NODE_INDEX < pathMap.sinkNodeCount");
        return index - FIRST_SINK_NODE_INDEX < map.sinkNodeCount ? &map.sinkNodes[index - FIRST_SINK_NODE_INDEX]
                                                                 : nullptr;
    }
    if (index < FIRST_Y_NODE_INDEX) {
        ASSERT_TEXT(index - FIRST_X_NODE_INDEX < map.xNodeCount, "index - FIRST_X_NODE_INDEX < pathMap.xNodeCount");
        return index - FIRST_X_NODE_INDEX < map.xNodeCount ? &map.xNodes[index - FIRST_X_NODE_INDEX] : nullptr;
    }
    ASSERT_TEXT(index - FIRST_Y_NODE_INDEX < map.yNodeCount, "index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount");
    return index - FIRST_Y_NODE_INDEX < map.yNodeCount ? &map.yNodes[index - FIRST_Y_NODE_INDEX] : nullptr;
}

// ---- Point location ----

bool PathPointInTrapezoid(const Vec2& p, const PathTrapezoid& t) {
    // Strict: a point exactly on the top or bottom edge is outside, while one on a slanted side is
    // inside.
    if (!(t.bottom.y < p.y && p.y < t.top.y))
        return false;
    // The sides run from the top corners down: a point left of a side gives a
    // negative cross product, one right of it a positive one.
    const Vec2 leftDir = {t.bottom.left - t.top.left, t.bottom.y - t.top.y};
    // For a side from (0, 10) down to (0, 0), the point (-1, 5) gives -10 and is outside, (1, 5)
    // gives 10.
    if (Cross(leftDir, {p.x - t.top.left, p.y - t.top.y}) < 0)
        return false;
    const Vec2 rightDir = {t.bottom.right - t.top.right, t.bottom.y - t.top.y};
    if (Cross(rightDir, {p.x - t.top.right, p.y - t.top.y}) > 0)
        return false;
    return true;
}

// Also 0 for a point exactly on the top or bottom edge, which PathPointInTrapezoid rejects but the
// edge loop measures as 0.
float PathTrapezoidDistanceSq(const Vec2& p, const PathTrapezoid& t) {
    if (PathPointInTrapezoid(p, t))
        return 0;
    const Vec2 corners[4] = {{t.top.left, t.top.y}, {t.top.right, t.top.y}, {t.bottom.right, t.bottom.y},
                             {t.bottom.left, t.bottom.y}};
    float best = INFINITY;
    for (uint32_t i = 0; i < 4; ++i) {
        float d = SegmentDistSq(p, corners[i], corners[(i + 1) & 3], nullptr);
        if (d < best)
            best = d;
    }
    return best;
}

const PathTrapezoid* PathFindTrapezoid(PathState* path, const MapPoint& point) {
    const PathStaticData* data = path->staticData;
    if (point.plane >= data->map.Count())
        return nullptr;
    // A depth-first descent: only the other child of an exact tie waits on
    // the stack, so the common descent touches no array.
    TArray<PathQueryNode*>& stack = path->locateStack;
    stack.SetCount(0);
    const Vec2 p = {point.x, point.y};
    PathQueryNode* node = LocateStart(data->map[point.plane], p);
    for (uint32_t pops = 0;; ++pops) {
        // A null child is a dead end: the walk goes back to the latest tie, and without one the
        // point has no trapezoid.
        if (!node) {
            if (!stack.Count())
                return nullptr;
            node = stack.Last();
            stack.SetCount(stack.Count() - 1);
        }
        if (pops + 1 >= LOCATE_MAX_POPS) {
            LogMsg(LOG_NOTE, "Path: FindTrapezoid loop count exceeded");
            stack.SetCount(0);
            return nullptr;
        }
        if (!node)
            continue;
        if (node->type == SINK_NODE) {
            stack.SetCount(0);
            return static_cast<PathSinkNode*>(node)->trapezoid;
        }
        if (node->type == Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            // Points are ordered by y, then by x. Against the vertex (5, 10), the point (7, 10)
            // goes above and (3, 10) below; just the vertex itself is a tie, where `below` waits
            // on the stack.
            float d = p.y - y->point.y;
            if (d == 0)
                d = p.x - y->point.x;
            if (d > 0) {
                node = y->above;
            } else if (d < 0) {
                node = y->below;
            } else {
                stack.Add(y->below);
                node = y->above;
            }
            continue;
        }
        ASSERT_TEXT(node->type == X_NODE, "curr->type == X_NODE");
        if (node->type != X_NODE) {
            node = nullptr;
            continue;
        }
        const PathXNode* x = static_cast<PathXNode*>(node);
        // Cross product of the segment's direction with the point's offset from its start. For a
        // segment running down from (0, 0) by (0, -10), the point (3, -5) gives 30 and goes right,
        // (-3, -5) gives -30 and goes left.
        const float c = (p.y - x->start.y) * x->vector.x - (p.x - x->start.x) * x->vector.y;
        if (c > 0) {
            node = x->right;
        } else if (c < 0) {
            node = x->left;
        } else {
            stack.Add(x->left);
            node = x->right;
        }
    }
}

// Finds the nearest trapezoid less than 50 units away by following both children wherever the
// point is within 50 of a test's line. It starts at the root and not at the row table, whose start
// nodes have already ruled out neighbouring rows.
const PathTrapezoid* PathFindBufferTrapezoid(PathState* path, const MapPoint& point) {
    const PathStaticData* data = path->staticData;
    if (point.plane >= data->map.Count())
        return nullptr;
    ASSERT_TEXT(!path->nodeCache.count, "nodeCache.IsEmpty()");
    TArray<PathQueryNode*>& stack = path->locateStack;
    stack.SetCount(0);
    stack.Add(data->map[point.plane].root);
    const Vec2 p = {point.x, point.y};
    const PathTrapezoid* best = nullptr;
    float bestDist = INFINITY;
    for (uint32_t pops = 0; stack.Count(); ++pops) {
        if (pops + 1 >= LOCATE_MAX_POPS) {
            LogMsg(LOG_NOTE, "Path: FindBufferTrapezoid loop count exceeded");
            best = nullptr;
            break;
        }
        PathQueryNode* node = stack.Last();
        stack.SetCount(stack.Count() - 1);
        // Several links may lead to one node; the cache lets each node be expanded once per
        // search.
        if (!node || !IdCacheAdd(&path->nodeCache, node->id))
            continue;
        if (node->type == Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            const float d = p.y - y->point.y;
            if (d > BUFFER_UNITS) {
                stack.Add(y->above);
            } else if (d < -BUFFER_UNITS) {
                stack.Add(y->below);
            } else {
                stack.Add(y->below);
                stack.Add(y->above);
            }
        } else if (node->type == X_NODE) {
            const PathXNode* x = static_cast<PathXNode*>(node);
            const float c = (p.y - x->start.y) * x->vector.x - (p.x - x->start.x) * x->vector.y;
            float inverse = x->vector.x * x->vector.x + x->vector.y * x->vector.y;
            // Scales c to a signed distance in units: c = 30 with a vector of length 10 gives 3. A
            // zero or non-finite length makes e 0, so both sides are searched.
            if (inverse > 0 && isfinite(inverse))
                MathFastRsqrt(&inverse);
            else
                inverse = 0;
            const float e = c * inverse;
            if (e > BUFFER_UNITS) {
                stack.Add(x->right);
            } else if (e < -BUFFER_UNITS) {
                stack.Add(x->left);
            } else {
                stack.Add(x->left);
                stack.Add(x->right);
            }
        } else {
            ASSERT_TEXT(node->type == SINK_NODE, "curr->type == SINK_NODE");
            const PathTrapezoid* trap = static_cast<PathSinkNode*>(node)->trapezoid;
            if (!trap)
                continue;
            const float d2 = PathTrapezoidDistanceSq(p, *trap);
            if (d2 == 0) {
                best = trap;
                break;
            }
            // Compared as squares, so the limit is 2,500. At equal distance the trapezoid found
            // first stays.
            if (d2 < bestDist && d2 < BUFFER_UNITS * BUFFER_UNITS) {
                bestDist = d2;
                best = trap;
            }
        }
    }
    stack.SetCount(0);
    // The loop's exits all lead here; the next search asserts that the cache is empty.
    IdCacheClear(&path->nodeCache);
    return best;
}

// `out` is the unchanged point with a null trapezoid when nothing is near, the unchanged point
// when a trapezoid holds it, and otherwise the nearest point among the edges measured below.
const PathTrapezoid* PathFindClosestTrapezoid(PathState* path, const MapPoint& point, MapPoint* out) {
    *out = {point.x, point.y, point.plane, nullptr};
    if (const PathTrapezoid* trap = PathFindTrapezoid(path, point)) {
        out->trapezoid = trap;
        return trap;
    }
    const PathTrapezoid* trap = PathFindBufferTrapezoid(path, point);
    if (!trap)
        return nullptr;
    const Vec2 p = {point.x, point.y};
    const PathTrapezoid& t = *trap;
    Vec2 best = p, q;
    float bestDist = INFINITY;
    auto consider = [&](const Vec2& a, const Vec2& b) {
        float d = SegmentDistSq(p, a, b, &q);
        if (d < bestDist) {
            bestDist = d;
            best = q;
        }
    };
    consider({t.top.left, t.top.y}, {t.top.right, t.top.y});
    consider({t.bottom.left, t.bottom.y}, {t.bottom.right, t.bottom.y});
    // The sides run between corners pulled 0.01 inward on edges long enough.
    auto pulled = [](const PathEdge& e, float* left, float* right) {
        *left = e.left;
        *right = e.right;
        if (e.right - e.left >= 0.02f) {
            *left += 0.01f;
            *right -= 0.01f;
        }
    };
    // An edge from 0 to 10 becomes 0.01 to 9.99. Edges under 0.02 stay as they are, since pulling
    // would make their ends cross.
    float tl, tr, bl, br;
    pulled(t.top, &tl, &tr);
    pulled(t.bottom, &bl, &br);
    consider({tr, t.top.y}, {br, t.bottom.y});
    consider({tl, t.top.y}, {bl, t.bottom.y});
    out->x = best.x;
    out->y = best.y;
    out->trapezoid = trap;
    return trap;
}
