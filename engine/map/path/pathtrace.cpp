// The ground's walkable outline from the terrain's heights: 96-unit cells of
// two triangles each, classified by slope, flooded from the ground start
// points, traced along triangle edges, simplified, and handed on as plane
// 0's boundary segments.  The tracer's grid has a border of blocked cells
// all round, so every flood and trace stays inside it.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/services/partition/gridwalk.h"

#include <math.h>
#include <stddef.h>

namespace {

constexpr double CELL = 96.0;
// The flood does not enter a blocked triangle, and a steep one only by a small change of slope.
// Pinned marks the cells that portal lines and start points lie in, near-pin the block of five by
// five cells around them.
constexpr uint32_t TRI_BLOCKED = 0x1, TRI_STEEP = 0x2, TRI_REACHED = 0x4, TRI_PINNED = 0x10, TRI_NEAR_PIN = 0x20;
constexpr uint32_t MAX_GRID_CELLS = 1u << 24;

struct Tri {
    float    angle;
    uint32_t flags;
};

struct TracePoint {
    double   x, y;
    uint32_t flags;
};

// A directed edge between grid corners, counted in cells with y growing downwards. The reached
// triangle tri lies on its right on the map, and type picks the row of s_transitions.
struct Edge {
    CHashLink hashLink;
    int32_t   x0, y0, x1, y1;
    uint32_t  type;
    uint32_t  tri;
};

// Rows run down from top. Of a cell's two triangles, k 0 is the upper left half and k 1 the lower
// right.
struct Grid {
    uint32_t      w = 0, h = 0;  // cells
    double        left = 0, top = 0;
    TArray<Tri>   tris;
    Tri&          At(uint32_t i, uint32_t j, uint32_t k) { return tris[(j * w + i) * 2 + k]; }
};

struct Thresholds {
    double steep, blocked, step;
};

Thresholds ThresholdsFor(uint32_t mapType) {
    // In radians: 30, 35 and 15 degrees here, 40, 45 and 10 for the other map types.
    if (mapType < 2)
        return {0.5235988, 0.6108653, 0.2617994};
    return {0.69813174, 0.7853982, 0.17453294};
}

// The corners come clockwise seen from above, so a level triangle's normal points down and its
// sign is turned: level ground gives acos(1) = 0, a rise of 96 across one cell about 0.785. A
// triangle without area counts as level.
double SlopeAngle(const double p0[3], const double p1[3], const double p2[3]) {
    const double a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double b[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const float n[3] = {(float)(a[1] * b[2] - a[2] * b[1]), (float)(a[2] * b[0] - a[0] * b[2]),
                        (float)(a[0] * b[1] - a[1] * b[0])};
    float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(len2 > 0))
        return 0;
    MathFastRsqrt(&len2);
    double nz = (double)(n[2] * len2);
    if (nz > 1)
        nz = 1;
    if (nz < -1)
        nz = -1;
    return PathAcos(-nz);
}

// Cell (i, j) has the samples (i - 1, j - 1) to (i, j) at its corners and is split from top right
// to bottom left. The cells past the last sample column and row repeat their neighbours.
void Classify(Grid* g, const PathTraceInput& in, const Thresholds& th) {
    const uint32_t n = in.columns, m = in.rows;
    auto h = [&](uint32_t x, uint32_t y) { return (double)in.heights[(size_t)y * n + x]; };
    for (uint32_t j = 1; j <= m - 1; ++j) {
        for (uint32_t i = 1; i <= n - 1; ++i) {
            const double A[3] = {0, 0, h(i - 1, j - 1)}, B[3] = {CELL, 0, h(i, j - 1)};
            const double E[3] = {0, -CELL, h(i - 1, j)}, D[3] = {CELL, -CELL, h(i, j)};
            const double* tri[2][3] = {{A, B, E}, {B, D, E}};
            for (uint32_t k = 0; k < 2; ++k) {
                const double* p0 = tri[k][0];
                const double* p1 = tri[k][1];
                const double* p2 = tri[k][2];
                const double angle = SlopeAngle(p0, p1, p2);
                uint32_t flags = 0;
                // With flagBit set, a first corner at height 0 or above leaves the triangle
                // without flags whatever its slope. The first corner is A for k 0 and B for k 1.
                if (in.flagBit && p0[2] >= 0)
                    flags = 0;
                else if ((p0[2] > 40 && p1[2] > 40 && p2[2] > 40) || angle > th.blocked)
                    flags = TRI_BLOCKED;
                else if (angle > th.steep)
                    flags = TRI_STEEP;
                g->At(i, j, k) = {(float)angle, flags};
            }
        }
        g->At(n, j, 0) = g->At(n - 1, j, 0);
        g->At(n, j, 1) = g->At(n - 1, j, 1);
    }
    for (uint32_t i = 0; i < g->w; ++i)
        for (uint32_t k = 0; k < 2; ++k)
            g->At(i, m, k) = g->At(i, m - 1, k);
}

void PinAround(Grid* g, int32_t ci, int32_t cj) {
    for (int32_t j = cj - 2; j <= cj + 2; ++j)
        for (int32_t i = ci - 2; i <= ci + 2; ++i)
            if (i >= 0 && j >= 0 && (uint32_t)i < g->w && (uint32_t)j < g->h)
                for (uint32_t k = 0; k < 2; ++k)
                    g->At(i, j, k).flags |= TRI_NEAR_PIN;
    // Assigned, not added: the centre cell loses its blocked and steep flags, so the flood can
    // enter it. A pin set nearby later only adds near-pin, and pinned survives.
    if (ci >= 0 && cj >= 0 && (uint32_t)ci < g->w && (uint32_t)cj < g->h)
        for (uint32_t k = 0; k < 2; ++k)
            g->At(ci, cj, k).flags = TRI_NEAR_PIN | TRI_PINNED;
}

GridWalkRect WalkRect(const Grid& g) {
    return {(float)g.left, (float)(g.top - CELL * g.h), (float)(g.left + CELL * g.w), (float)g.top};
}

void PinPortalLines(Grid* g, const PathTraceInput& in) {
    ASSERT_TEXT(in.portalPointCount % 2 == 0, "pointCount % 2 == 0");
    GridWalk walk;
    for (uint32_t p = 0; p + 1 < in.portalPointCount; p += 2) {
        GridWalkInit(&walk, WalkRect(*g), g->w, g->h);
        if (!GridWalkBegin(&walk, in.portalPoints[p], in.portalPoints[p + 1]))
            continue;
        do
            PinAround(g, walk.cellX, walk.cellY);
        while (GridWalkNext(&walk));
    }
}

// The cell of a point, clamped into the grid.
void CellOf(const Grid& g, double x, double y, int32_t* ci, int32_t* cj, double* fx, double* fy) {
    *fx = (x - g.left) / CELL;
    *fy = (g.top - y) / CELL;
    double i = floor(*fx), j = floor(*fy);
    if (!(i >= 0))
        i = 0;
    if (!(j >= 0))
        j = 0;
    if (i > g.w - 1)
        i = g.w - 1;
    if (j > g.h - 1)
        j = g.h - 1;
    *ci = (int32_t)i;
    *cj = (int32_t)j;
}

// Spreads breadth-first over shared sides. The start must lie inside the border, since the
// neighbour indices are not range-checked. Flags of earlier floods stay, so ground already reached
// is not passed again.
void Flood(Grid* g, uint32_t start, const Thresholds& th) {
    TArray<uint32_t> queue;
    queue.Add(start);
    const uint32_t a = 2 * g->w;
    for (uint32_t head = 0; head < queue.Count(); ++head) {
        const uint32_t t = queue[head];
        Tri& tri = g->tris[t];
        if (tri.flags & TRI_REACHED)
            continue;
        tri.flags |= TRI_REACHED;
        // Two neighbours are one index away, the third lies a row off. With w 10, triangle 46 is
        // the upper left half of cell (3, 2); it borders 45, 47 and, in the row above, 46 - 20 + 1
        // = 27.
        const uint32_t across = (t & 1) ? t + a - 1 : t - a + 1;
        const uint32_t next[3] = {t - 1, t + 1, across};
        for (uint32_t n : next) {
            const Tri& o = g->tris[n];
            if (o.flags & (TRI_BLOCKED | TRI_REACHED))
                continue;
            // Steep ground is entered only from a similar slope: with a step of 0.26, an angle of
            // 0.55 is reached from 0.45 but not from level ground.
            if ((o.flags & TRI_STEEP) && fabs((double)o.angle - tri.angle) >= th.step)
                continue;
            queue.Add(n);
        }
    }
}

uint32_t EdgeHash(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return (uint32_t)((x0 + x1) ^ ((y0 + y1) << 8));
}

struct EdgeTable {
    EdgeTable() : table(offsetof(Edge, hashLink)) {}
    ~EdgeTable() {
        Clear();
        SpareFreeAll(&pool);
    }
    void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t type, uint32_t tri) {
        Edge* e = (Edge*)SpareAlloc(&pool, sizeof(Edge), "IPath::TraceEdge");
        new (e) Edge;
        e->x0 = x0, e->y0 = y0, e->x1 = x1, e->y1 = y1, e->type = type, e->tri = tri;
        table.Add(e, EdgeHash(x0, y0, x1, y1));
    }
    Edge* Find(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return table.Find(EdgeHash(x0, y0, x1, y1),
                          [&](const Edge* e) { return e->x0 == x0 && e->y0 == y0 && e->x1 == x1 && e->y1 == y1; });
    }
    // Destroying the edge unlinks it from the table, which Clear relies on to come to an empty
    // head.
    void Remove(Edge* e) {
        e->~Edge();
        SpareFree(&pool, e);
    }
    void Clear() {
        while (Edge* e = table.Head())
            Remove(e);
    }
    THashTable<Edge> table;
    Spare            pool = {nullptr, nullptr, 0};
};

// Adds an edge for each side where a reached triangle meets one that is not, directed so that the
// edges join head to tail into closed outlines.
void BuildEdges(Grid* g, EdgeTable* edges) {
    auto reached = [&](uint32_t t) { return (g->tris[t].flags & TRI_REACHED) != 0; };
    const uint32_t a = 2 * g->w;
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t j = 1; j + 1 < g->h; ++j)
            for (uint32_t i = 1; i + 1 < g->w; ++i) {
                const uint32_t t = (j * g->w + i) * 2 + k;
                if (!reached(t))
                    continue;
                const int32_t x = (int32_t)i, y = (int32_t)j;
                if (k == 0) {
                    if (!reached(t + 1))
                        edges->Add(x + 1, y, x, y + 1, 5, t);
                    if (!reached(t - 1))
                        edges->Add(x, y + 1, x, y, 2, t);
                    if (!reached(t - a + 1))
                        edges->Add(x, y, x + 1, y, 0, t);
                } else {
                    if (!reached(t + 1))
                        edges->Add(x + 1, y, x + 1, y + 1, 3, t);
                    if (!reached(t - 1))
                        edges->Add(x, y + 1, x + 1, y, 4, t);
                    if (!reached(t + a - 1))
                        edges->Add(x + 1, y + 1, x, y + 1, 1, t);
                }
            }
}

// One row per edge type. sequence goes round the six triangles meeting at the edge's end corner,
// beginning with the edge's own. When the one at k + 1 is the first not reached, dx[k] and dy[k]
// are the step to the next corner.
struct Transition {
    int32_t  sequence[6];  // in units: a = 2 W is added by the caller
    int32_t  rows[6];      // how many a each offset carries
    uint32_t next[5];
    int32_t  dx[5], dy[5];
};

// sequence[k] = base[k] + rows[k] * a.
const Transition s_transitions[6] = {
    {{0, 1, 2, 3, 2, 1}, {0, 0, 0, -1, -1, -1}, {5, 3, 0, 4, 2}, {-1, 0, 1, 1, 0}, {1, 1, 0, -1, -1}},
    {{0, -1, -2, -3, -2, -1}, {0, 0, 0, 1, 1, 1}, {4, 2, 1, 5, 3}, {1, 0, -1, -1, 0}, {-1, -1, 0, 1, 1}},
    {{0, 1, 0, -1, -2, -1}, {0, -1, -1, -1, 0, 0}, {0, 4, 2, 1, 5}, {1, 1, 0, -1, -1}, {0, -1, -1, 0, 1}},
    {{0, -1, 0, 1, 2, 1}, {0, 1, 1, 1, 0, 0}, {1, 5, 3, 0, 4}, {-1, -1, 0, 1, 1}, {0, 1, 1, 0, -1}},
    {{0, 1, 2, 1, 0, -1}, {0, 0, -1, -1, -1, 0}, {3, 0, 4, 2, 1}, {0, 1, 1, 0, -1}, {1, 0, -1, -1, 0}},
    {{0, -1, -2, -1, 0, 1}, {0, 0, 1, 1, 1, 0}, {2, 1, 5, 3, 0}, {0, -1, -1, 0, 1}, {-1, 0, 1, 1, 0}},
};

// Takes an edge off the table, which must not be empty, and follows the outline back to it,
// removing the edges it passes. After false the polygon is unfinished and edges may be left over.
bool TraceOne(Grid* g, EdgeTable* edges, TArray<TracePoint>* poly) {
    Edge* first = edges->table.Head();
    const int32_t fx0 = first->x0, fy0 = first->y0, fx1 = first->x1, fy1 = first->y1;
    uint32_t type = first->type, tri = first->tri;
    int32_t ex = first->x1, ey = first->y1;
    const uint32_t firstFlags = g->tris[tri].flags;
    edges->Remove(first);
    poly->SetCount(0);
    poly->Add({(double)fx0, (double)fy0, firstFlags});
    poly->Add({(double)fx1, (double)fy1, firstFlags});
    const int32_t a = (int32_t)(2 * g->w);
    // A triangle has three sides, so no outline has more edges than this.
    for (uint32_t guard = 0; guard < g->tris.Count() * 3; ++guard) {
        const Transition& tr = s_transitions[type];
        int32_t k = 0;
        for (; k < 5; ++k) {
            // For type 0 the first one tested is tri + 1, the other half of the cell; if that is
            // not reached, the outline turns down the diagonal, a step of (-1, 1). A signed 64-bit
            // index lets a row offset below 0 be noticed.
            const int64_t t = (int64_t)tri + tr.sequence[k + 1] + (int64_t)tr.rows[k + 1] * a;
            if (t < 0 || t >= (int64_t)g->tris.Count() || !(g->tris[(uint32_t)t].flags & TRI_REACHED))
                break;
        }
        if (k == 5) {
            LogMsg(LOG_WARNING, "No adjacent edge");
            return false;
        }
        const int32_t nx = ex + tr.dx[k], ny = ey + tr.dy[k];
        // Both ends must match: an outline can touch its first corner and go on by another edge.
        if (ex == fx0 && ey == fy0 && nx == fx1 && ny == fy1)
            return true;  // closed: the last point repeats the first
        Edge* e = edges->Find(ex, ey, nx, ny);
        if (NEVER(!e))
            return false;
        type = e->type;
        tri = e->tri;
        ex = nx, ey = ny;
        poly->Add({(double)nx, (double)ny, g->tris[tri].flags});
        edges->Remove(e);
    }
    return false;
}

bool CrossesPinned(Grid* g, const TracePoint& from, const TracePoint& to) {
    GridWalk walk;
    GridWalkInit(&walk, WalkRect(*g), g->w, g->h);
    if (!GridWalkBegin(&walk, {(float)from.x, (float)from.y}, {(float)to.x, (float)to.y}))
        return false;
    do {
        if ((g->At(walk.cellX, walk.cellY, 0).flags | g->At(walk.cellX, walk.cellY, 1).flags) & TRI_PINNED)
            return true;
    } while (GridWalkNext(&walk));
    return false;
}

// From a kept point the chord is stretched as far along the outline as the limits allow;
// afterwards sharp corners are blunted. The polygon comes closed, its last point repeating the
// first, and is emptied when three points or fewer remain.
void Simplify(Grid* g, TArray<TracePoint>* poly) {
    TArray<TracePoint>& p = *poly;
    const uint32_t n = p.Count();
    TArray<TracePoint> out;
    if (n <= 2) {
        p.SetCount(0);
        return;
    }
    out.Add(p[0]);
    uint32_t anchor = 0;
    while (anchor + 1 < n) {
        uint32_t accepted = anchor + 1;
        uint32_t rejections = 0;
        // Seven refusals in a row end the look-ahead. An accepted point resets the count, so a
        // chord can reach past a few bad candidates.
        for (uint32_t c = anchor + 2; c < n && rejections < 7; ++c) {
            const double dx = p[c].x - p[anchor].x, dy = p[c].y - p[anchor].y;
            float len2 = (float)(dx * dx + dy * dy);
            // Refuses a candidate at the anchor's own place, such as the closing point seen from
            // the first.
            bool ok = len2 > 0;
            if (ok)
                MathFastRecip(&len2);
            double sum = 0;
            for (uint32_t q = anchor + 1; q < c && ok; ++q) {
                const double ex = p[q].x - p[anchor].x, ey = p[q].y - p[anchor].y;
                // The walkable side is on the right. A skipped point there would put the chord
                // outside the outline, so this test lets chords cut ground off but not add any.
                if (dx * ey - dy * ex < 0) {
                    ok = false;
                    break;
                }
                double t = (ex * dx + ey * dy) * (double)len2;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                const double rx = ex - t * dx, ry = ey - t * dy;
                const double d2 = rx * rx + ry * ry;
                sum += sqrt(d2);
                // 18496 is 136 squared. Points 90, 110 and 120 off the chord pass one by one, but
                // their sum of 320 exceeds 300. Where a skipped point is near a pin, the chord
                // must also keep out of pinned cells.
                if (d2 > 18496 || sum > 300)
                    ok = false;
                else if ((p[q].flags & TRI_NEAR_PIN) && CrossesPinned(g, p[anchor], p[c]))
                    ok = false;
            }
            if (ok) {
                accepted = c;
                rejections = 0;
            } else {
                ++rejections;
            }
        }
        const TracePoint next = p[accepted];
        if (out.Count() >= 2) {
            const TracePoint& a = out[out.Count() - 2];
            const TracePoint& b = out[out.Count() - 1];
            // In line with the last two: (0, 0), (96, 0) and (192, 0) give 0, and the middle one
            // is replaced.
            if ((b.x - a.x) * (next.y - a.y) - (b.y - a.y) * (next.x - a.x) == 0) {
                out[out.Count() - 1] = next;
                anchor = accepted;
                continue;
            }
        }
        out.Add(next);
        anchor = accepted;
    }
    if (out.Count() > 3) {
        const uint32_t m = out.Count();
        for (uint32_t i = 1; i + 1 < m; ++i) {
            const TracePoint& prev = out[i - 1];
            const TracePoint& next = i + 2 == m ? out[0] : out[i + 1];
            TracePoint& pt = out[i];
            const double ux = prev.x - pt.x, uy = prev.y - pt.y, vx = next.x - pt.x, vy = next.y - pt.y;
            const double dot = ux * vx + uy * vy;
            const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
            if (!(dot > 0) || !(uu > 0) || !(vv > 0))
                continue;
            const double cos2 = dot * dot / (uu * vv);
            // A corner under 30 degrees is blunted, one under 45 only when a side is at most 136
            // long. It moves to the foot of the perpendicular from the shorter side's end to the
            // longer side: corner (0, 0) with ends (200, 0) and (100, 20) moves to (100, 0).
            if (cos2 > 0.75 || (cos2 > 0.4999999702 && (uu <= 18496 || vv <= 18496))) {
                double x, y;
                if (vv < uu)
                    x = pt.x + dot / uu * ux, y = pt.y + dot / uu * uy;
                else
                    x = pt.x + dot / vv * vx, y = pt.y + dot / vv * vy;
                pt.x = floor(x + 0.5);
                pt.y = floor(y + 0.5);
            }
        }
    }
    p.SetCount(0);
    for (const TracePoint& q : out)
        if (!p.Count() || p[p.Count() - 1].x != q.x || p[p.Count() - 1].y != q.y)
            p.Add(q);
    // A closed triangle has four points, the first being repeated, so three or fewer enclose
    // nothing.
    if (p.Count() <= 3)
        p.SetCount(0);
}

void AddSegments(const TArray<TracePoint>& poly, TArray<PathBuildSegment>* segments) {
    for (uint32_t i = 0; i + 1 < poly.Count(); ++i) {
        double x0 = poly[i].x, y0 = poly[i].y, x1 = poly[i + 1].x, y1 = poly[i + 1].y;
        // Segments run from the upper end to the lower, level ones from right to left, whatever
        // the outline's direction: (0, 0) to (96, 96) becomes (96, 96) to (0, 0).
        if (y1 > y0 || (y1 == y0 && x1 > x0)) {
            double t = x0;
            x0 = x1, x1 = t;
            t = y0, y0 = y1, y1 = t;
        }
        if (x0 == x1 && y0 == y1) {
            ASSERT_TEXT(false, "segment->vector.x || segment->vector.y");
            continue;
        }
        segments->Add({{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, 0, -1});
    }
}

}  // namespace

// An arc cosine of our own: atan2 of exact square roots, the same on every
// build (the runtime libraries' acos differ in their last bits).
double PathAcos(double x) {
    if (!(x > -1))
        return 3.141592653589793;
    if (!(x < 1))
        return 0;
    // acos x = 2 atan(sqrt((1 - x) / (1 + x))), the arc tangent by its series
    // after halving the angle until it is small.
    double t = sqrt((1 - x) / (1 + x));
    int halvings = 0;
    // Uses tan(a / 2) = t / (1 + sqrt(1 + t * t)). For x = 0, t goes from 1 through 0.414 and
    // 0.199 to 0.098 in three halvings; the series gives about 0.09817, and times 8 and 2 that is
    // 1.5708.
    while (t > 0.125) {
        t = t / (1 + sqrt(1 + t * t));
        ++halvings;
    }
    const double t2 = t * t;
    double term = t, sum = 0;
    for (int k = 0; k < 12; ++k) {
        sum += term / (2 * k + 1);
        term *= -t2;
    }
    return 2 * ldexp(sum, halvings);
}

namespace {

// The classified grid with its border and pins; false when there is none.
bool PrepareGrid(const PathTraceInput& in, Grid* g, Thresholds* th) {
    if (in.columns < 2 || in.rows < 2 || !in.heights)
        return false;
    g->w = in.columns + 2;
    g->h = in.rows + 2;
    if ((uint64_t)g->w * g->h > MAX_GRID_CELLS) {
        LogMsg(LOG_WARNING, "Path trace: height grid of %u x %u refused", in.columns, in.rows);
        return false;
    }
    // One cell outwards, so that sample (0, 0) sits at the corner of cell (1, 1).
    g->left = (double)in.left - CELL;
    g->top = (double)in.top + CELL;
    g->tris.SetCount(g->w * g->h * 2);
    memset(g->tris.Ptr(), 0, g->tris.Count() * sizeof(Tri));
    *th = ThresholdsFor(in.mapType);
    Classify(g, in, *th);
    PinPortalLines(g, in);
    for (uint32_t s = 0; s < in.startCount; ++s) {
        int32_t ci, cj;
        double fx, fy;
        CellOf(*g, in.starts[s].x, in.starts[s].y, &ci, &cj, &fx, &fy);
        PinAround(g, ci, cj);
    }
    // Written last, because Classify and the pins touch the outer cells too and could leave
    // openings for the flood.
    for (uint32_t i = 0; i < g->w; ++i)
        for (uint32_t k = 0; k < 2; ++k)
            g->At(i, 0, k) = g->At(i, g->h - 1, k) = {1.5707964f, TRI_BLOCKED};
    for (uint32_t j = 0; j < g->h; ++j)
        for (uint32_t k = 0; k < 2; ++k)
            g->At(0, j, k) = g->At(g->w - 1, j, k) = {1.5707964f, TRI_BLOCKED};
    return true;
}

// The triangle a start point lies in.
uint32_t StartTriangle(const Grid& g, const Vec2& start) {
    int32_t ci, cj;
    double fx, fy;
    CellOf(g, start.x, start.y, &ci, &cj, &fx, &fy);
    // On the diagonal the two fractions add up to 1: (0.3, 0.4) is the upper left half, (0.7, 0.6)
    // the lower right.
    const uint32_t k = (fx - floor(fx)) + (fy - floor(fy)) > 1 ? 1 : 0;
    return ((uint32_t)cj * g.w + (uint32_t)ci) * 2 + k;
}

}  // namespace

void PathTraceGround(const PathTraceInput& in, TArray<PathBuildSegment>* segments) {
    Grid g;
    Thresholds th;
    if (!PrepareGrid(in, &g, &th))
        return;

    // The array may already hold segments; the shuffle below leaves them in place.
    const uint32_t first = segments->Count();
    EdgeTable edges;
    TArray<TracePoint> poly;
    for (uint32_t s = 0; s < in.startCount; ++s) {
        const uint32_t start = StartTriangle(g, in.starts[s]);
        // A start clamped into the border is blocked there; flooding from it could run off the
        // array.
        if (!(g.tris[start].flags & TRI_BLOCKED))
            Flood(&g, start, th);
        BuildEdges(&g, &edges);
        // A trace takes its outline's edges out of the table. When one fails, the outlines still
        // left in this round are given up.
        while (edges.table.Head()) {
            if (!TraceOne(&g, &edges, &poly)) {
                edges.Clear();
                break;
            }
            // Corners become world units, which Simplify's limits and its pin test expect.
            for (TracePoint& p : poly) {
                p.x = g.left + CELL * p.x;
                p.y = g.top - CELL * p.y;
            }
            Simplify(&g, &poly);
            AddSegments(poly, segments);
        }
    }
    // The decomposition's expected time needs a random insertion order.
    const uint32_t n = segments->Count() - first;
    if (n > 1) {
        RandomLcg lcg;
        // The fixed seed gives the same order again for the same input.
        RandomLcgSeed(&lcg, 0);
        PathBuildSegment* s = segments->Ptr() + first;
        for (uint32_t i = n; i-- > 0;) {
            const uint32_t r = RandomLcgNext(&lcg) % n;
            const PathBuildSegment t = s[i];
            s[i] = s[r];
            s[r] = t;
        }
    }
}

void PathTraceGroundTriangles(const PathTraceInput& in, TArray<PathGroundTriangle>* triangles) {
    Grid g;
    Thresholds th;
    if (!PrepareGrid(in, &g, &th))
        return;
    // All starts are flooded before any output, so a triangle reached from two of them is added
    // once.
    for (uint32_t s = 0; s < in.startCount; ++s) {
        const uint32_t start = StartTriangle(g, in.starts[s]);
        if (!(g.tris[start].flags & TRI_BLOCKED))
            Flood(&g, start, th);
    }
    // Cell (i, j) has sample (i - 1, j - 1) at its top-left corner; the
    // cells past the last sample take the last sample's heights.
    const auto height = [&](uint32_t i, uint32_t j) {
        const uint32_t x = i ? (i - 1 < in.columns ? i - 1 : in.columns - 1) : 0;
        const uint32_t y = j ? (j - 1 < in.rows ? j - 1 : in.rows - 1) : 0;
        return in.heights[(size_t)y * in.columns + x];
    };
    for (uint32_t j = 1; j + 1 < g.h; ++j)
        for (uint32_t i = 1; i + 1 < g.w; ++i) {
            const double x0 = g.left + CELL * i, y0 = g.top - CELL * j;
            const Vec3 a = {(float)x0, (float)y0, height(i, j)}, b = {(float)(x0 + CELL), (float)y0, height(i + 1, j)};
            const Vec3 e = {(float)x0, (float)(y0 - CELL), height(i, j + 1)};
            const Vec3 d = {(float)(x0 + CELL), (float)(y0 - CELL), height(i + 1, j + 1)};
            // The corners run counter-clockwise seen from above, the reverse of Classify's order,
            // so the normals point up.
            if (g.At(i, j, 0).flags & TRI_REACHED)
                triangles->Add({{a, e, b}});
            if (g.At(i, j, 1).flags & TRI_REACHED)
                triangles->Add({{b, e, d}});
        }
}
