// Our own outside path library (PathEngine.dll): a planner over a walkable
// mesh of triangles.  The mesh's boundary edges are walls; preparing for a
// shape widens every wall by the shape (the set of centres where the shape
// touches it, a convex polygon), so that the shape's moves are swept
// exactly as a point against those polygons.  Paths: A* over triangles
// through portals wide enough for the shape, pulled tight by a funnel that
// keeps clear of the shape's outline around every wall corner it turns at;
// where a leg of that path still meets a widened wall, a search over the
// widened walls' corners near it (each leg swept) replaces the leg, and
// where that fails a search over the corners around the whole route.
//
// The mesh bytes are outside data: counts, indices and the orientation of
// every triangle are checked, and an edge shared by more than two
// triangles refuses the mesh.
#pragma once

#include "engine/map/pathengine/pathextabi.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pathlib {

struct Vec {
    double x, y;
};

struct Triangle {
    uint32_t v[3];
    int32_t  next[3];  // the triangle across edge v[i] -> v[i + 1]; -1 for a wall
};

// A convex polygon, counter-clockwise, and its bounds.
struct Polygon {
    std::vector<Vec> corners;
    double           box[4];  // min x, min y, max x, max y
};

// Cells of a uniform grid listing items by their bounds: every item added,
// then sealed into one array ordered by cell (items of a cell in the order
// added).
struct Grid {
    double                origin[2] = {};
    double                cell = 1;
    int32_t               columns = 0, rows = 0;
    std::vector<uint32_t> first;  // per cell, its items' start in `list`; one more at the end
    std::vector<uint32_t> list;
    void Init(const double box[4], double cellSize);
    void Add(uint32_t item, const double box[4]);
    void Seal();
    // The items of the cell holding p; none outside the grid.
    const uint32_t* At(Vec p, const uint32_t** end) const;
    // Calls visit(item) for every item of the cells the segment passes
    // through (with repeats).  Row by row: the part of the segment inside
    // each row's band gives the columns it passes; points beyond the grid
    // fall in its edge cells.
    template <class Visit> void Along(Vec a, Vec b, Visit visit) const;

private:
    std::vector<uint64_t> pending;  // cell << 32 | item, until sealed
    int32_t CellOf(double v, int32_t count) const;
};

inline int32_t Grid::CellOf(double v, int32_t count) const {
    const double c = v < 0 ? -1 : v;  // floor for what matters here: below 0 clamps
    return c < 0 ? 0 : c > count - 1 ? count - 1 : (int32_t)c;
}

template <class Visit> void Grid::Along(Vec a, Vec b, Visit visit) const {
    if (!columns)
        return;
    const auto col = [&](double x) { return CellOf((x - origin[0]) / cell, columns); };
    const auto row = [&](double y) { return CellOf((y - origin[1]) / cell, rows); };
    const double y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    const int32_t r0 = row(y0), r1 = row(y1);
    for (int32_t r = r0; r <= r1; ++r) {
        const double lo = r == r0 ? y0 : origin[1] + r * cell;
        const double hi = r == r1 ? y1 : origin[1] + (r + 1) * cell;
        double xa, xb;
        if (a.y == b.y) {
            xa = a.x;
            xb = b.x;
        } else {
            xa = a.x + (b.x - a.x) * (lo - a.y) / (b.y - a.y);
            xb = a.x + (b.x - a.x) * (hi - a.y) / (b.y - a.y);
        }
        const int32_t c0 = col(xa < xb ? xa : xb), c1 = col(xa < xb ? xb : xa);
        const uint32_t* p = list.data() + first[(size_t)r * columns + c0];
        const uint32_t* end = list.data() + first[(size_t)r * columns + c1 + 1];
        for (; p < end; ++p)
            visit(*p);
    }
}

class Shape : public IPathExtShape {
public:
    std::vector<Vec> corners;  // as given
    double           reach = 0;  // the farthest corner from the centre
};

class Mesh : public IPathExtMesh {
public:
    std::vector<int32_t>  x, y;
    std::vector<float>    z;
    std::vector<Triangle> triangles;
    std::vector<uint8_t>  wallVertex;  // 1 for a corner of some wall
    std::vector<Vec>      middles;     // per triangle and side, the side's middle
    std::vector<double>   widths;      // per triangle and side, its squared length
    std::vector<double>   halves;      // per triangle and side, half its length
    std::vector<int8_t>   across;      // per triangle and side, the side's number in the neighbour
    Grid                  triangleGrid;
    double                box[4] = {};
    // Set by the preparation: the shape's widened walls.
    const Shape*          shape = nullptr;
    std::vector<Polygon>  walls;
    Grid                  wallGrid;
    // The widened outline around a wall corner (the shape turned round,
    // every corner pushed out two units and rounded), counter-clockwise
    // about the corner.
    std::vector<Vec>      ring;
    // Per side of the ring (from corner i to the next): its outward normal
    // and how far out along it the side lies (at least 0).
    std::vector<Vec>      ringNormals;
    std::vector<double>   ringReach;
    mutable std::vector<uint32_t> stamps;
    mutable uint32_t      stamp = 0;
    // The channel search's state, kept between queries: a triangle's
    // entries count only when its stamp is the query's.
    struct Open {
        double  f;
        int32_t t;
    };
    struct Reached {
        Vec      entry;
        double   cost, rest;  // so far; straight on to the goal
        int32_t  came;
        int32_t  side;  // entered through; -1 for the start's triangle
        uint32_t stamp;
    };
    mutable std::vector<Reached>  channelReached;
    mutable uint32_t              channelStamp = 0;
    mutable std::vector<Open>     channelOpen;
    mutable std::vector<int32_t>  channelOther;

    // Null with *error set when the bytes are no mesh.
    static Mesh* Load(const char* data, uint32_t bytes, const char** error);

    void PrepareCollision(IPathExtShape* shape, const char* const* attributes) override;
    void PreparePaths(IPathExtShape* shape, const char* const* attributes) override;
    PathExtPosition PositionFor(int32_t x, int32_t y, int32_t range) const override;
    float HeightAt(const PathExtPosition& position) const override;
    IPathExtPath* ShortestPath(IPathExtShape* shape, void* context, const PathExtPosition& start,
                               const PathExtPosition& goal) override;
    IPathExtPath* CurvedPath(IPathExtShape* shape, IPathExtPath* path, int32_t, int32_t, int32_t, int32_t, float,
                             float) override;
    IPathExtCollision* FirstCollision(IPathExtShape* shape, void* context, const PathExtPosition& start, int32_t x,
                                      int32_t y, int32_t* cell) override;

    Vec Corner(const Triangle& tri, int k) const { return {(double)x[tri.v[k]], (double)y[tri.v[k]]}; }
    // The triangle holding the point (edges included), -1 for none.
    int32_t Locate(double px, double py) const;
    // The first widened wall a point moving from a to b enters: its entry
    // fraction and the entering edge (counter-clockwise); false when free.
    // A move starting inside a widened wall is not stopped by it, so that
    // a shape overlapping a wall can move off.
    bool Sweep(Vec a, Vec b, double* fraction, Vec* edge0, Vec* edge1) const;
    // The path's corners after the start (ending at the goal); empty when
    // the goal cannot be reached.
    std::vector<Vec> Plan(Vec start, int32_t startCell, Vec goal, int32_t goalCell) const;

private:
    // How the channel search prices a step: from portal middle to portal
    // middle; by the distances of the portals from start and goal (a lower
    // bound); or by where the line on to the goal crosses each portal.  No
    // one of them always finds the channel of the shortest route, so the
    // planner tries all three and keeps the shortest funnel.
    enum Pricing { MIDDLES, BOUNDS, TOWARD };
    // anyWidth: portals narrower than the shape count too.  Triangles
    // priced at `limit` or more are not searched.
    bool Channel(int32_t from, int32_t to, Vec start, Vec goal, bool anyWidth, Pricing pricing, double limit,
                 std::vector<int32_t>* triangles) const;
    std::vector<Vec> Funnel(const std::vector<int32_t>& channel, Vec start, Vec goal) const;
    // The point of portal from-to at the widened outline around `from`
    // (`from` itself when no wall meets it), at most halfway along.
    Vec Clear(uint32_t from, uint32_t to) const;
    // The corners searched are those of the widened walls within margin of
    // the box around start and goal, and of the route `along` when given.
    std::vector<Vec> CornerSearch(Vec start, Vec goal, double margin, const std::vector<Vec>* along) const;
    std::vector<Vec> Shortcut(Vec start, const std::vector<Vec>& route) const;
};

// The shape's widened copy of the wall a-b (walls have the mesh on their left).
Polygon Widen(const Shape& shape, Vec a, Vec b);
Shape* NewShape(uint32_t count, const int32_t* coordinates);
IPathExtRoot* NewRoot(IPathExtErrorHandler* handler);

}  // namespace pathlib
