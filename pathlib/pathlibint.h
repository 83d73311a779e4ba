// Our own outside path library (PathEngine.dll): a planner over a walkable
// mesh of triangles.  The mesh's boundary edges are walls; preparing for a
// shape widens every wall by the shape (the set of centres where the shape
// touches it, a convex polygon), so that the shape's moves are swept
// exactly as a point against those polygons.  Paths: A* over triangles
// through portals narrowed by the shape's reach, pulled tight by a funnel;
// where a leg of that path meets a widened wall, a search over the widened
// walls' corners near it (each leg swept) replaces the leg, and where that
// fails a search over the corners around the whole route.
//
// The mesh bytes are outside data: counts, indices and the orientation of
// every triangle are checked, and an edge shared by more than two
// triangles refuses the mesh.
#pragma once

#include "engine/map/pathengine/pathextabi.h"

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

// Cells of a uniform grid listing items by their bounds.
struct Grid {
    double                             origin[2] = {};
    double                             cell = 1;
    int32_t                            columns = 0, rows = 0;
    std::vector<std::vector<uint32_t>> items;
    void Init(const double box[4], double cellSize);
    void Add(uint32_t item, const double box[4]);
    // Every item of the cells the segment passes through (with repeats).
    void Along(Vec a, Vec b, std::vector<uint32_t>* out) const;
    const std::vector<uint32_t>* At(Vec p) const;
};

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
    Grid                  triangleGrid;
    double                box[4] = {};
    // Set by the preparation: the shape's widened walls.
    const Shape*          shape = nullptr;
    std::vector<Polygon>  walls;
    Grid                  wallGrid;
    mutable std::vector<uint32_t> stamps;
    mutable uint32_t      stamp = 0;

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
    // anyWidth: portals narrower than the shape count too.
    bool Channel(int32_t from, int32_t to, Vec start, Vec goal, bool anyWidth, std::vector<int32_t>* triangles) const;
    std::vector<Vec> Funnel(const std::vector<int32_t>& channel, Vec start, Vec goal) const;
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
