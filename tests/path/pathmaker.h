// Walkable worlds for the path tests and benchmarks, made independently of
// the client: a rectangle with polygon obstacles (even-odd: a polygon inside
// an obstacle is an island of walkable ground again), cut into trapezoids by
// a sweep over the vertex heights, with a point-location graph of a balanced
// vertex-test tree over the heights and a balanced segment-test tree per
// band.  Vertices must have distinct heights (random worlds nudge them).
//
// The references the tests compare with: the shortest route over the
// visibility graph of the vertices, and a flood fill of a fine raster.
#pragma once

#include "tests/path/pathwriter.h"

#include <math.h>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace pathm {

constexpr double PI = 3.14159265358979323846;

using pathw::Point;

struct World {
    float                           width = 0, height = 0;
    std::vector<std::vector<Point>> polys;
};

// Inside the rectangle and inside an even number of polygons.
inline bool InPoly(const std::vector<Point>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (double)a.x + (y - a.y) * ((double)b.x - a.x) / ((double)b.y - a.y))
            in = !in;
    }
    return in;
}

inline bool IsFree(const World& w, double x, double y) {
    if (!(x > 0 && x < w.width && y > 0 && y < w.height))
        return false;
    bool in = false;
    for (const auto& p : w.polys)
        in ^= InPoly(p, x, y);
    return !in;
}

inline double SegDist(double px, double py, Point a, Point b) {
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double qx = a.x + t * dx - px, qy = a.y + t * dy - py;
    return sqrt(qx * qx + qy * qy);
}

// Distance from a point to the nearest wall (rectangle or polygon edge).
inline double WallDist(const World& w, double x, double y) {
    double d = std::min(std::min(fabs(x), fabs(w.width - x)), std::min(fabs(y), fabs(w.height - y)));
    for (const auto& p : w.polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            d = std::min(d, SegDist(x, y, p[j], p[i]));
    return d;
}

// Random convex obstacles, one in some cells of a cols x rows grid, and
// rings (an obstacle with an island of ground inside) in a few others.
inline World RandomWorld(uint32_t seed, int cols, int rows, float cell, double ringShare = 0.12) {
    World w;
    w.width = cols * cell;
    w.height = rows * cell;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto polygon = [&](double cx, double cy, double radius, int corners) {
        std::vector<double> angles;
        for (int i = 0; i < corners; ++i)
            angles.push_back(unit(random) * 2 * PI);
        std::sort(angles.begin(), angles.end());
        std::vector<Point> p;
        for (double a : angles)
            p.push_back({(float)(cx + radius * cos(a)), (float)(cy + radius * sin(a))});
        return p;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double kind = unit(random);
            const double cx = (c + 0.5) * cell + (unit(random) - 0.5) * 0.1 * cell;
            const double cy = (r + 0.5) * cell + (unit(random) - 0.5) * 0.1 * cell;
            if (kind < 0.3)
                continue;
            if (kind < 0.3 + ringShare) {
                // Evenly spread corners keep the ring at least a seventh of a cell thick,
                // and a tenth of a cell at least lies between neighbouring cells' obstacles.
                std::vector<Point> outer, island;
                const double turn = unit(random);
                for (int i = 0; i < 8; ++i) {
                    const double a = (i + turn) * PI / 4;
                    outer.push_back({(float)(cx + 0.4 * cell * cos(a)), (float)(cy + 0.4 * cell * sin(a))});
                }
                for (int i = 0; i < 5; ++i) {
                    const double a = (i + turn) * 2 * PI / 5;
                    island.push_back({(float)(cx + 0.2 * cell * cos(a)), (float)(cy + 0.2 * cell * sin(a))});
                }
                w.polys.push_back(outer);
                w.polys.push_back(island);
            } else {
                std::vector<Point> p = polygon(cx, cy, (0.15 + 0.25 * unit(random)) * cell, 3 + (int)(unit(random) * 4));
                if (p.size() >= 3)
                    w.polys.push_back(p);
            }
        }
    // Distinct heights, none on the rectangle's edges.
    std::set<float> seen = {0.0f, w.height};
    for (auto& p : w.polys)
        for (Point& v : p)
            while (!seen.insert(v.y).second)
                v.y = nextafterf(v.y, INFINITY);
    return w;
}

struct Edge {
    Point upper, lower;  // upper.y > lower.y
};

inline double XAt(const Edge& e, double y) {
    if (y == e.upper.y)
        return e.upper.x;
    if (y == e.lower.y)
        return e.lower.x;
    return e.upper.x + ((double)e.lower.x - e.upper.x) * ((double)e.upper.y - y) / ((double)e.upper.y - e.lower.y);
}

// The trapezoids of the world's walkable area and their query graph.  A
// sweep upwards over the vertex heights keeps the edges that span each band;
// a band's walkable pieces lie between edges 2i and 2i + 1 in x order, and a
// piece that continues the one below between the same two edges, alone on
// both sides of the line between them, joins its trapezoid.
inline pathw::Plane Decompose(const World& w) {
    std::vector<Edge> edges = {{{0, w.height}, {0, 0}}, {{w.width, w.height}, {w.width, 0}}};
    std::vector<float> levels = {0, w.height};
    std::map<float, Point> vertexAt;
    for (const auto& p : w.polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            Point a = p[j], b = p[i];
            if (a.y < b.y)
                std::swap(a, b);
            if (a.y != b.y)
                edges.push_back({a, b});
            levels.push_back(p[i].y);
            vertexAt[p[i].y] = p[i];
        }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const size_t slabs = levels.size() - 1;
    std::vector<size_t> byLower(edges.size());
    for (size_t e = 0; e < edges.size(); ++e)
        byLower[e] = e;
    std::sort(byLower.begin(), byLower.end(), [&](size_t a, size_t b) { return edges[a].lower.y < edges[b].lower.y; });

    struct Piece {
        size_t left, right;  // edges
        size_t slab;
        float  tl, tr, bl, br;
        size_t above[2] = {0, 0}, below[2] = {0, 0};
        size_t aboveCount = 0, belowCount = 0;
        size_t group = 0;
    };
    std::vector<Piece> pieces;
    std::vector<size_t> slabFirst(slabs + 1);
    std::vector<std::vector<size_t>> slabEdges(slabs);
    std::vector<size_t> active;
    size_t nextEdge = 0;
    for (size_t k = 0; k < slabs; ++k) {
        const double lo = levels[k], hi = levels[k + 1], mid = (lo + hi) / 2;
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t e) { return edges[e].upper.y <= lo; }),
                     active.end());
        while (nextEdge < byLower.size() && edges[byLower[nextEdge]].lower.y <= lo)
            active.push_back(byLower[nextEdge++]);
        std::sort(active.begin(), active.end(), [&](size_t a, size_t b) { return XAt(edges[a], mid) < XAt(edges[b], mid); });
        slabEdges[k] = active;
        slabFirst[k] = pieces.size();
        for (size_t i = 0; i + 1 < active.size(); i += 2) {
            const Edge& a = edges[active[i]];
            const Edge& b = edges[active[i + 1]];
            Piece piece;
            piece.left = active[i];
            piece.right = active[i + 1];
            piece.slab = k;
            piece.tl = (float)XAt(a, hi);
            piece.tr = (float)XAt(b, hi);
            piece.bl = (float)XAt(a, lo);
            piece.br = (float)XAt(b, lo);
            pieces.push_back(piece);
        }
    }
    slabFirst[slabs] = pieces.size();
    // Neighbours across each line: both bands' pieces lie in x order.
    for (size_t k = 0; k + 1 < slabs; ++k) {
        size_t b = slabFirst[k + 1];
        for (size_t a = slabFirst[k]; a < slabFirst[k + 1]; ++a)
            for (size_t j = b; j < slabFirst[k + 2]; ++j) {
                Piece &under = pieces[a], &over = pieces[j];
                if (over.bl >= under.tr)
                    break;
                if (std::min(under.tr, over.br) > std::max(under.tl, over.bl)) {
                    if (under.aboveCount < 2)
                        under.above[under.aboveCount] = j;
                    ++under.aboveCount;
                    if (over.belowCount < 2)
                        over.below[over.belowCount] = a;
                    ++over.belowCount;
                }
            }
    }
    std::vector<size_t> groupBottom, groupTop;
    for (size_t p = 0; p < pieces.size(); ++p) {
        Piece& piece = pieces[p];
        if (piece.belowCount == 1) {
            const Piece& under = pieces[piece.below[0]];
            if (under.aboveCount == 1 && under.left == piece.left && under.right == piece.right) {
                piece.group = under.group;
                groupTop[piece.group] = p;
                continue;
            }
        }
        piece.group = groupBottom.size();
        groupBottom.push_back(p);
        groupTop.push_back(p);
    }

    pathw::Plane plane;
    for (size_t g = 0; g < groupBottom.size(); ++g) {
        const Piece& bottom = pieces[groupBottom[g]];
        const Piece& top = pieces[groupTop[g]];
        pathw::Trap t;
        t.top = levels[top.slab + 1];
        t.bottom = levels[bottom.slab];
        t.tl = top.tl;
        t.tr = top.tr;
        t.bl = bottom.bl;
        t.br = bottom.br;
        for (size_t i = 0; i < top.aboveCount && i < 2; ++i)
            t.above[i] = (int32_t)pieces[top.above[i]].group;
        for (size_t i = 0; i < bottom.belowCount && i < 2; ++i)
            t.below[i] = (int32_t)pieces[bottom.below[i]].group;
        plane.traps.push_back(t);
        plane.sinks.push_back((uint32_t)g);
    }

    std::map<std::pair<float, float>, uint32_t> vertexIndex;
    auto vertex = [&](Point p) {
        auto it = vertexIndex.find({p.x, p.y});
        if (it != vertexIndex.end())
            return it->second;
        const uint32_t index = (uint32_t)plane.vertices.size();
        plane.vertices.push_back(p);
        vertexIndex[{p.x, p.y}] = index;
        return index;
    };
    // Nodes are numbered in pre-order, so the root is the first of its kind.
    auto band = [&](size_t k) {
        // Region r of a band lies left of its edge r; odd regions are walkable.
        std::function<uint32_t(size_t, size_t)> range = [&](size_t first, size_t last) -> uint32_t {
            // Edges first..last, regions first..last + 1.
            if (first > last || last == (size_t)-1) {
                if (first % 2 == 0)
                    return pathw::NONE;
                return pathw::SINK0 + (uint32_t)pieces[slabFirst[k] + (first - 1) / 2].group;
            }
            const size_t m = first + (last - first) / 2;
            const uint32_t index = (uint32_t)plane.xnodes.size();
            plane.xnodes.push_back({});
            const Edge& e = edges[slabEdges[k][m]];
            const uint32_t from = vertex(e.upper), to = vertex(e.lower);
            const uint32_t left = range(first, m - 1);
            const uint32_t right = range(m + 1, last);
            plane.xnodes[index] = {from, to, left, right};
            return index;
        };
        return range(0, slabEdges[k].size() - 1);
    };
    std::function<uint32_t(size_t, size_t)> heights = [&](size_t lo, size_t hi) -> uint32_t {
        if (lo == hi)
            return band(lo);
        const size_t m = (lo + hi + 1) / 2;  // the line between bands m - 1 and m
        const uint32_t index = (uint32_t)plane.ynodes.size();
        plane.ynodes.push_back({});
        const uint32_t v = vertex(vertexAt[levels[m]]);
        const uint32_t above = heights(m, hi);
        const uint32_t below = heights(lo, m - 1);
        plane.ynodes[index] = {v, above, below};
        return pathw::Y0 + index;
    };
    plane.rootKind = slabs > 1 ? 1 : 0;
    heights(0, slabs - 1);
    plane.starts = {{1, 1}};
    return plane;
}

inline pathw::Data WorldData(const World& w) {
    pathw::Data d;
    d.groundStarts = {{1, 1}};
    d.planes = {Decompose(w)};
    d.props = {0};
    return d;
}

// Whether segment a-b crosses a wall at a point inside both.
inline bool Crosses(Point a, Point b, Point c, Point d) {
    auto orient = [](Point p, Point q, Point r) {
        const double v = ((double)q.x - p.x) * ((double)r.y - p.y) - ((double)q.y - p.y) * ((double)r.x - p.x);
        return (v > 0) - (v < 0);
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

inline bool Visible(const World& w, Point a, Point b) {
    for (const auto& p : w.polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if (Crosses(a, b, p[j], p[i]))
                return false;
    return IsFree(w, ((double)a.x + b.x) / 2, ((double)a.y + b.y) / 2);
}

// The visibility graph of every polygon corner: corners that see each
// other, and neighbours along a polygon's edge (always walkable).
struct Graph {
    const World*                                      world;
    std::vector<Point>                                nodes;
    std::vector<std::vector<std::pair<size_t, double>>> links;
};

inline double Dist(Point a, Point b) { return hypot((double)a.x - b.x, (double)a.y - b.y); }

inline Graph MakeGraph(const World& w) {
    Graph g;
    g.world = &w;
    std::set<std::pair<size_t, size_t>> along;
    for (const auto& p : w.polys) {
        const size_t first = g.nodes.size();
        for (size_t i = 0; i < p.size(); ++i)
            along.insert({first + i, first + (i + 1) % p.size()});
        g.nodes.insert(g.nodes.end(), p.begin(), p.end());
    }
    g.links.resize(g.nodes.size());
    for (size_t u = 0; u < g.nodes.size(); ++u)
        for (size_t v = u + 1; v < g.nodes.size(); ++v)
            if (along.count({u, v}) || along.count({v, u}) || Visible(w, g.nodes[u], g.nodes[v])) {
                g.links[u].push_back({v, Dist(g.nodes[u], g.nodes[v])});
                g.links[v].push_back({u, Dist(g.nodes[u], g.nodes[v])});
            }
    return g;
}

// The length of the shortest route from a to b, or +infinity when none:
// Dijkstra over the graph with a and b joined to the corners they see.
inline double Optimum(const Graph& g, Point a, Point b) {
    if (Visible(*g.world, a, b))
        return Dist(a, b);
    const size_t n = g.nodes.size();
    std::vector<double> toB(n, INFINITY), dist(n, INFINITY);
    using Item = std::pair<double, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    for (size_t i = 0; i < n; ++i) {
        if (Visible(*g.world, g.nodes[i], b))
            toB[i] = Dist(g.nodes[i], b);
        if (Visible(*g.world, a, g.nodes[i])) {
            dist[i] = Dist(a, g.nodes[i]);
            open.push({dist[i], i});
        }
    }
    double best = INFINITY;
    while (!open.empty()) {
        const Item top = open.top();
        open.pop();
        if (top.first > dist[top.second] || top.first >= best)
            continue;
        best = std::min(best, top.first + toB[top.second]);
        for (const auto& link : g.links[top.second])
            if (top.first + link.second < dist[link.first]) {
                dist[link.first] = top.first + link.second;
                open.push({dist[link.first], link.first});
            }
    }
    return best;
}

// The walkable regions of a raster of `cell` units, by a flood fill from
// every walkable cell centre (4 neighbours); -1 where the centre is not
// walkable.  Points farther than a cell's diagonal from every wall lie in
// the region of their cell.
struct Regions {
    float            cell;
    int              cols, rows;
    std::vector<int> label;

    int At(Point p) const { return label[(size_t)((int)(p.y / cell) * cols + (int)(p.x / cell))]; }
    bool Join(Point a, Point b) const { return At(a) >= 0 && At(a) == At(b); }
};

inline Regions Flood(const World& w, float cell) {
    Regions r = {cell, (int)(w.width / cell), (int)(w.height / cell), {}};
    r.label.assign((size_t)r.cols * r.rows, -2);
    int next = 0;
    for (size_t seed = 0; seed < r.label.size(); ++seed) {
        if (r.label[seed] != -2)
            continue;
        if (!IsFree(w, (seed % r.cols + 0.5) * cell, (seed / r.cols + 0.5) * cell)) {
            r.label[seed] = -1;
            continue;
        }
        std::queue<size_t> todo;
        todo.push(seed);
        r.label[seed] = next;
        while (!todo.empty()) {
            const size_t i = todo.front();
            todo.pop();
            const int x = (int)(i % r.cols), y = (int)(i / r.cols);
            const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto& c : around) {
                if (c[0] < 0 || c[1] < 0 || c[0] >= r.cols || c[1] >= r.rows)
                    continue;
                const size_t j = (size_t)c[1] * r.cols + c[0];
                if (r.label[j] != -2)
                    continue;
                if (IsFree(w, (c[0] + 0.5) * cell, (c[1] + 0.5) * cell)) {
                    r.label[j] = next;
                    todo.push(j);
                } else {
                    r.label[j] = -1;
                }
            }
        }
        ++next;
    }
    return r;
}

// A random walkable point at least `clearance` from every wall.
inline Point RandomFreePoint(const World& w, std::mt19937& random, double clearance) {
    std::uniform_real_distribution<double> x(0, w.width), y(0, w.height);
    for (;;) {
        const Point p = {(float)x(random), (float)y(random)};
        if (IsFree(w, p.x, p.y) && WallDist(w, p.x, p.y) >= clearance)
            return p;
    }
}

}  // namespace pathm
