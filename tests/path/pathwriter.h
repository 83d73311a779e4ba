// A writer of simple path data for tests and seeds: planes made of
// axis-aligned rectangles, laid out byte by byte from the file format and
// sharing no code with the client's import.  Each rectangle gets its own
// chain of query nodes (top, bottom, left side, right side, then its sink),
// the chains linked one after another, so point location finds the
// rectangle that holds a point.  Marks record where chosen fields were
// written, so a test can damage exactly that field.
#pragma once

#include "tests/map/mapwriter.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pathw {

using mapw::Bytes;

struct Point {
    float x, y;
};

// Left, bottom, right, top; neighbours are indices in the plane (-1 none).
struct Rect {
    float    x0, y0, x1, y1;
    int32_t  above[2] = {-1, -1};
    int32_t  below[2] = {-1, -1};
    uint16_t portalLeft = 0xFFFF, portalRight = 0xFFFF;
};

// A trapezoid of any shape, for planes laid out by the caller.
struct Trap {
    float    top, bottom, tl, tr, bl, br;
    int32_t  above[2] = {-1, -1};
    int32_t  below[2] = {-1, -1};
    uint16_t portalLeft = 0xFFFF, portalRight = 0xFFFF;
};

// Query nodes by file index (X from 0, Y from Y0, sinks from SINK0, NONE).
struct XNode {
    uint32_t from, to, left, right;  // vertices: the upper end first
};

struct YNode {
    uint32_t vertex, above, below;
};

struct Portal {
    uint16_t count, firstRef, otherPlane, id;
    uint8_t  sides;
};

// A plane of rectangles with generated query nodes, or (when traps is not
// empty) of trapezoids with the caller's vertices and query nodes.
struct Plane {
    std::vector<Point>    starts;
    std::vector<Rect>     rects;
    std::vector<uint32_t> refs;
    std::vector<Portal>   portals;

    std::vector<Trap>     traps;
    std::vector<Point>    vertices;
    std::vector<XNode>    xnodes;
    std::vector<YNode>    ynodes;
    std::vector<uint32_t> sinks;  // trapezoid of each sink node
    uint8_t               rootKind = 1;
};

struct Circle {
    float x, y, r;
};

struct Cell {
    uint8_t  count;
    uint16_t first;
};

struct Obstacles {
    uint16_t            columns = 0, rows = 0;
    std::vector<Cell>   cells;
    std::vector<Circle> circles;
};

struct Data {
    uint32_t              magic = 0xEEFE704C, version = 12, sequence = 7;
    std::vector<Point>    groundStarts;
    std::vector<Plane>    planes;
    std::vector<uint16_t> props;  // one per plane, plane 0's ignored
    Obstacles             obstacles;
    uint32_t              checksum = 0x12345678;
    uint8_t               stale = 0;
};

struct Written {
    std::vector<uint8_t>          b;
    std::map<std::string, size_t> marks;

    void Put32(const std::string& mark, uint32_t v) {
        size_t at = marks.at(mark);
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(v >> (8 * i));
    }
    void Put16(const std::string& mark, uint32_t v) {
        size_t at = marks.at(mark);
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    }
    void Put8(const std::string& mark, uint32_t v) { b[marks.at(mark)] = (uint8_t)v; }
};

constexpr uint32_t NONE = 0xFFFFFFFF, Y0 = 0x40000000, SINK0 = 0x80000000;

// Sub-chunks 10 and 9 of a plane; `mark` (when given) records where each
// reference ("r<i>") and portal ("portal<i>") starts.
inline void WriteRefsAndPortals(const Plane& pl, Bytes& o,
                                const std::function<void(const std::string&)>& mark = nullptr) {
    size_t at = o.Begin(10);
    for (size_t i = 0; i < pl.refs.size(); ++i) {
        if (mark)
            mark("r" + std::to_string(i));
        o.u32(pl.refs[i]);
    }
    o.End(at);
    at = o.Begin(9);
    for (size_t i = 0; i < pl.portals.size(); ++i) {
        const Portal& p = pl.portals[i];
        if (mark)
            mark("portal" + std::to_string(i));
        o.u16(p.count).u16(p.firstRef).u16(p.otherPlane).u16(p.id).u8(p.sides);
    }
    o.End(at);
}

inline void WriteTrapPlane(const Plane& pl, Bytes* out) {
    Bytes& o = *out;
    size_t at = o.Begin(0);
    o.u32((uint32_t)pl.starts.size()).u32((uint32_t)pl.vertices.size()).u32((uint32_t)pl.traps.size());
    o.u32((uint32_t)pl.xnodes.size()).u32((uint32_t)pl.ynodes.size()).u32((uint32_t)pl.sinks.size());
    o.u32((uint32_t)pl.portals.size()).u32((uint32_t)pl.refs.size());
    o.End(at);
    at = o.Begin(11);
    for (const Point& p : pl.starts)
        o.f32(p.x).f32(p.y);
    o.End(at);
    at = o.Begin(1);
    for (const Point& p : pl.vertices)
        o.f32(p.x).f32(p.y);
    o.End(at);
    at = o.Begin(2);
    for (const Trap& t : pl.traps) {
        o.i32(t.above[0]).i32(t.above[1]).i32(t.below[0]).i32(t.below[1]);
        o.u16(t.portalLeft).u16(t.portalRight);
        o.f32(t.top).f32(t.bottom).f32(t.tl).f32(t.tr).f32(t.bl).f32(t.br);
    }
    o.End(at);
    at = o.Begin(3);
    o.u8(pl.rootKind);
    o.End(at);
    at = o.Begin(4);
    for (const XNode& n : pl.xnodes)
        o.u32(n.from).u32(n.to).u32(n.left).u32(n.right);
    o.End(at);
    at = o.Begin(5);
    for (const YNode& n : pl.ynodes)
        o.u32(n.vertex).u32(n.above).u32(n.below);
    o.End(at);
    at = o.Begin(6);
    for (uint32_t s : pl.sinks)
        o.u32(s);
    o.End(at);
    WriteRefsAndPortals(pl, o);
}

inline Written Write(const Data& d) {
    Written w;
    Bytes o;
    auto mark = [&](const std::string& name) { w.marks[name] = o.b.size(); };
    o.u32(d.magic).u32(d.version).u32(d.sequence);

    size_t at = o.Begin(7);
    o.u16((uint32_t)d.groundStarts.size());
    for (const Point& p : d.groundStarts)
        o.f32(p.x).f32(p.y);
    o.End(at);

    size_t planes = o.Begin(8);
    mark("planes");
    o.u32((uint32_t)d.planes.size());
    for (size_t pi = 0; pi < d.planes.size(); ++pi) {
        const Plane& pl = d.planes[pi];
        if (!pl.traps.empty()) {
            WriteTrapPlane(pl, &o);
            continue;
        }
        const std::string pn = "p" + std::to_string(pi) + ".";
        const uint32_t n = (uint32_t)pl.rects.size();
        // Per rectangle: vertices tl, tr, bl, br; nodes Y top, Y bottom, X left, X right, sink.
        at = o.Begin(0);
        mark(pn + "counts");
        o.u32((uint32_t)pl.starts.size()).u32(4 * n).u32(n).u32(2 * n).u32(2 * n).u32(n);
        o.u32((uint32_t)pl.portals.size()).u32((uint32_t)pl.refs.size());
        o.End(at);
        at = o.Begin(11);
        for (const Point& p : pl.starts)
            o.f32(p.x).f32(p.y);
        o.End(at);
        at = o.Begin(1);
        for (const Rect& r : pl.rects)
            o.f32(r.x0).f32(r.y1).f32(r.x1).f32(r.y1).f32(r.x0).f32(r.y0).f32(r.x1).f32(r.y0);
        o.End(at);
        at = o.Begin(2);
        for (uint32_t i = 0; i < n; ++i) {
            const Rect& r = pl.rects[i];
            mark(pn + "t" + std::to_string(i));
            o.i32(r.above[0]).i32(r.above[1]).i32(r.below[0]).i32(r.below[1]);
            mark(pn + "t" + std::to_string(i) + ".portals");
            o.u16(r.portalLeft).u16(r.portalRight);
            o.f32(r.y1).f32(r.y0).f32(r.x0).f32(r.x1).f32(r.x0).f32(r.x1);
        }
        o.End(at);
        at = o.Begin(3);
        mark(pn + "root");
        o.u8(n ? 1 : 2);  // the first Y node; a plane without rectangles has only its sink
        o.End(at);
        // The chain after rectangle i: the next one's top test, or nothing.
        auto rest = [&](uint32_t i) { return i + 1 < n ? Y0 + 2 * (i + 1) : NONE; };
        at = o.Begin(4);
        for (uint32_t i = 0; i < n; ++i) {
            mark(pn + "x" + std::to_string(2 * i));
            o.u32(4 * i).u32(4 * i + 2).u32(rest(i)).u32(2 * i + 1);          // left side: inside is right
            o.u32(4 * i + 1).u32(4 * i + 3).u32(SINK0 + i).u32(rest(i));      // right side: inside is left
        }
        o.End(at);
        at = o.Begin(5);
        for (uint32_t i = 0; i < n; ++i) {
            mark(pn + "y" + std::to_string(2 * i));
            o.u32(4 * i).u32(rest(i)).u32(Y0 + 2 * i + 1);                   // top: inside is below
            o.u32(4 * i + 2).u32(2 * i).u32(rest(i));                          // bottom: inside is above
        }
        o.End(at);
        at = o.Begin(6);
        for (uint32_t i = 0; i < n; ++i) {
            mark(pn + "s" + std::to_string(i));
            o.u32(i);
        }
        o.End(at);
        WriteRefsAndPortals(pl, o, [&](const std::string& name) { mark(pn + name); });
    }
    o.End(planes);

    at = o.Begin(12);
    mark("props");
    o.u16((uint32_t)d.props.size());
    for (uint16_t p : d.props)
        o.u16(p);
    o.End(at);

    at = o.Begin(13);
    mark("obstacles");
    o.u16(d.obstacles.columns).u16(d.obstacles.rows).u16((uint32_t)d.obstacles.circles.size());
    for (size_t i = 0; i < d.obstacles.cells.size(); ++i) {
        mark("cell" + std::to_string(i));
        o.u8(d.obstacles.cells[i].count).u16(d.obstacles.cells[i].first);
    }
    for (const Circle& c : d.obstacles.circles)
        o.f32(c.x).f32(c.y).f32(c.r);
    o.End(at);

    at = o.Begin(14);
    o.u32(d.checksum).u8(d.stale);
    o.End(at);
    o.Begin(255);
    w.b = o.b;
    return w;
}

// The stripped stage (the map writer's layout).
inline std::vector<uint8_t> WriteStripped(const std::vector<Point>& starts, uint32_t checksum,
                                          uint32_t sequence = 7, uint32_t magic = 0xEEFE704C, uint8_t version = 12) {
    std::vector<std::pair<float, float>> points;
    for (const Point& p : starts)
        points.push_back({p.x, p.y});
    return mapw::PathStripped(points, checksum, sequence, magic, version).b;
}

// A ground of two rectangles stacked (0..1000 x 0..500 and 200..800 x 500..900)
// and one raised plane of prop 5 (300..700 x 600..800) joined to the upper
// ground rectangle by a portal pair on its left side; one obstacle circle.
inline Data TwoPlanes() {
    Data d;
    d.groundStarts = {{100, 100}};
    Plane ground;
    ground.starts = {{100, 100}};
    Rect low = {0, 0, 1000, 500};
    Rect high = {200, 500, 800, 900};
    low.above[0] = 1;
    high.below[0] = 0;
    high.portalLeft = 0;
    ground.rects = {low, high};
    ground.refs = {1};
    ground.portals = {{1, 0, 1, 3, 1}};
    Plane deck;
    Rect top = {300, 600, 700, 800};
    top.portalLeft = 0;
    deck.rects = {top};
    deck.refs = {0};
    deck.portals = {{1, 0, 0, 3, 2}};
    d.planes = {ground, deck};
    d.props = {0, 5};
    d.obstacles.columns = 1;
    d.obstacles.rows = 1;
    d.obstacles.cells = {{1, 0}};
    d.obstacles.circles = {{500, 250, 40}};
    return d;
}

}  // namespace pathw
