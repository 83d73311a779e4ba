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

// The trapezoids of the world's walkable area and their query graph.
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

    struct Piece {
        size_t left, right;  // edges
        float  tl, tr, bl, br;
        std::vector<size_t> above, below;  // pieces
        size_t group = 0;
    };
    std::vector<Piece> pieces;
    std::vector<std::vector<size_t>> slabPieces(slabs), slabEdges(slabs);
    for (size_t k = 0; k < slabs; ++k) {
        const double lo = levels[k], hi = levels[k + 1], mid = (lo + hi) / 2;
        std::vector<std::pair<double, size_t>> crossing;
        for (size_t e = 0; e < edges.size(); ++e)
            if (edges[e].lower.y <= lo && edges[e].upper.y >= hi)
                crossing.push_back({XAt(edges[e], mid), e});
        std::sort(crossing.begin(), crossing.end());
        for (auto& c : crossing)
            slabEdges[k].push_back(c.second);
        for (size_t i = 0; i + 1 < crossing.size(); i += 2) {
            const Edge& a = edges[crossing[i].second];
            const Edge& b = edges[crossing[i + 1].second];
            slabPieces[k].push_back(pieces.size());
            pieces.push_back({crossing[i].second, crossing[i + 1].second, (float)XAt(a, hi), (float)XAt(b, hi),
                              (float)XAt(a, lo), (float)XAt(b, lo), {}, {}, 0});
        }
    }
    for (size_t k = 0; k + 1 < slabs; ++k)
        for (size_t a : slabPieces[k])
            for (size_t b : slabPieces[k + 1])
                if (std::min(pieces[a].tr, pieces[b].br) > std::max(pieces[a].tl, pieces[b].bl)) {
                    pieces[a].above.push_back(b);
                    pieces[b].below.push_back(a);
                }
    // A piece that continues the one below it between the same two edges,
    // with nothing else on the line between them, joins its trapezoid.
    std::vector<size_t> groupBottom, groupTop;
    for (size_t k = 0; k < slabs; ++k)
        for (size_t p : slabPieces[k]) {
            Piece& piece = pieces[p];
            if (piece.below.size() == 1) {
                Piece& under = pieces[piece.below[0]];
                if (under.above.size() == 1 && under.left == piece.left && under.right == piece.right) {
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
        size_t k = 0;
        while (std::find(slabPieces[k].begin(), slabPieces[k].end(), groupTop[g]) == slabPieces[k].end())
            ++k;
        t.top = levels[k + 1];
        k = 0;
        while (std::find(slabPieces[k].begin(), slabPieces[k].end(), groupBottom[g]) == slabPieces[k].end())
            ++k;
        t.bottom = levels[k];
        t.tl = top.tl;
        t.tr = top.tr;
        t.bl = bottom.bl;
        t.br = bottom.br;
        for (size_t i = 0; i < top.above.size() && i < 2; ++i)
            t.above[i] = (int32_t)pieces[top.above[i]].group;
        for (size_t i = 0; i < bottom.below.size() && i < 2; ++i)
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
        // Regions 0..n of n edges; region r lies left of edge r.
        const size_t n = slabEdges[k].size();
        std::function<uint32_t(size_t, size_t)> range = [&](size_t first, size_t last) -> uint32_t {
            // Edges first..last, regions first..last + 1.
            if (first > last || last == (size_t)-1) {
                if (first % 2 == 0)
                    return pathw::NONE;
                return pathw::SINK0 + (uint32_t)pieces[slabPieces[k][(first - 1) / 2]].group;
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
        return range(0, n - 1);
    };
    std::function<uint32_t(size_t, size_t)> heights = [&](size_t lo, size_t hi) -> uint32_t {
        if (lo == hi)
            return band(lo);
        const size_t m = (lo + hi + 1) / 2;  // the level between bands m - 1 and m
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
