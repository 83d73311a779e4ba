// The planner of our own outside path library: mesh loading, location,
// heights, the widened walls and their sweep, and the path search.
#include "pathlib/pathlibint.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <queue>
#include <unordered_map>

namespace pathlib {

namespace {

// Load refuses anything larger. That keeps triangle * 3 + side, at most 3 * 2^22 - 1, inside the
// 32-bit values of the edge map and the signed neighbour indexes.
constexpr uint32_t MAX_VERTICES = 1u << 22;
constexpr uint32_t MAX_TRIANGLES = 1u << 22;
// Cells along the longer side of a grid. Grid::Init enlarges the cell until this holds, so a grid
// has at most 257 columns and 257 rows.
constexpr int32_t  MAX_GRID = 256;
// Counts entries taken from the open list, superseded ones included. A search that reaches it
// reports no channel, just as for triangles that are not connected.
constexpr uint32_t MAX_CHANNEL_STEPS = 200000;
// Bounds the nodes of one CornerSearch, start and goal included. The search may sweep a leg
// between any two nodes, so its work grows with the square of this; once it is full, corners of
// later walls are left out.
constexpr size_t   MAX_CORNERS = 600;

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o to
// a, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1.
double Cross(Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double Dist(Vec a, Vec b) { return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
// A route leaves out its own start, so the start is passed as from, which then walks along the
// points.
double Length(Vec from, const std::vector<Vec>& route) {
    double length = 0;
    for (const Vec& p : route) {
        length += Dist(from, p);
        from = p;
    }
    return length;
}

// From p to the nearest point of the segment a-b.
double SegmentDist(Vec p, Vec a, Vec b) {
    const Vec d = {b.x - a.x, b.y - a.y};
    const double len2 = d.x * d.x + d.y * d.y;
    // The projection is clamped to 0..1 so that points beyond an end measure to that end. A
    // segment of no length takes t = 0, its point a, rather than dividing by zero.
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0) : 0;
    return Dist(p, {a.x + t * d.x, a.y + t * d.y});
}

// Copies the bytes instead of casting the pointer, so p need not be aligned. The value is read in
// the machine's own byte order.
uint32_t Read32(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Widens the bounds min x, min y, max x, max y to hold v.
void Grow(double box[4], Vec v) {
    box[0] = std::min(box[0], v.x);
    box[1] = std::min(box[1], v.y);
    box[2] = std::max(box[2], v.x);
    box[3] = std::max(box[3], v.y);
}

// Positions points into the vector, so the pointer holds while the Path exists and its vector is
// left alone.
class Path : public IPathExtPath {
public:
    std::vector<PathExtPosition> positions;
    uint32_t Size() const override { return (uint32_t)positions.size(); }
    const PathExtPosition* Positions() const override { return positions.data(); }
};

class Collision : public IPathExtCollision {
public:
    int32_t segment[4];
    void Segment(int32_t out[4]) const override { memcpy(out, segment, sizeof(segment)); }
};

// Andrew's monotone chain: the hull counter-clockwise, without collinear
// points.
std::vector<Vec> Hull(std::vector<Vec> p) {
    // Takes at least one point, since the second loop starts from size() - 1. Sorting by x, then
    // y, lets one pass build the lower chain and a pass back build the upper one.
    std::sort(p.begin(), p.end(), [](Vec a, Vec b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // A turn of zero pops as well, which is what removes collinear points: with (0,0) and
        // (1,0) on the chain, adding (2,0) gives Cross 0 and drops (1,0).
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // t stops the upper chain from popping the lower one, whose last point both share. The pass
    // ends on p[0] again, so the resize below cuts off that repeated point; a single input point
    // stays as it is.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

// Mesh coordinates stay within this, so products of differences are exact
// in doubles and every rounded point fits 32 bits.
constexpr int32_t MAX_COORDINATE = 1 << 24;

// Halves go up: 2.5 gives 3 and -2.5 gives -2. The range is clamped before the cast, because
// casting a double that does not fit an int32_t is undefined.
int32_t Round(double v) {
    const double r = floor(v + 0.5);
    return r < -2147483647.0 ? -2147483647 : r > 2147483647.0 ? 2147483647 : (int32_t)r;
}


// The channel search's open list: a heap with four children a node (half
// the levels of a binary one), least (f, t) first.  (f, t) orders every
// entry, so the search takes them in the same order whatever the heap.
bool Sooner(const Mesh::Open& a, const Mesh::Open& b) { return a.f < b.f || (a.f == b.f && a.t < b.t); }

// Node i has its children at 4i + 1 to 4i + 4, hence the parent at (i - 1) / 4. Later parents
// slide down into the gap and e is written once, where the gap ends up.
void OpenPush(std::vector<Mesh::Open>* heap, Mesh::Open e) {
    std::vector<Mesh::Open>& h = *heap;
    size_t i = h.size();
    h.push_back(e);
    while (i) {
        const size_t parent = (i - 1) / 4;
        if (!Sooner(e, h[parent]))
            break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = e;
}

// The heap must not be empty. The last entry fills the gap left at the root: the soonest of up to
// four children moves up until none is sooner than it. When the last entry was also the root,
// nothing remains to be moved.
Mesh::Open OpenPop(std::vector<Mesh::Open>* heap) {
    std::vector<Mesh::Open>& h = *heap;
    const Mesh::Open top = h[0], last = h.back();
    h.pop_back();
    const size_t n = h.size();
    if (n) {
        size_t i = 0;
        for (;;) {
            const size_t child = 4 * i + 1;
            if (child >= n)
                break;
            size_t best = child;
            for (size_t k = child + 1; k < child + 4 && k < n; ++k)
                if (Sooner(h[k], h[best]))
                    best = k;
            if (!Sooner(h[best], last))
                break;
            h[i] = h[best];
            i = best;
        }
        h[i] = last;
    }
    return top;
}

}  // namespace

// ---- grid ----
void Grid::Init(const double box[4], double cellSize) {
    origin[0] = box[0];
    origin[1] = box[1];
    const double w = box[2] - box[0], h = box[3] - box[1];
    // The cell is the largest of the size asked for, 1/256 of the longer side and 1. A box of 1000
    // by 500 asked for cells of 2 gets 1000 / 256 = 3.90625, so 257 columns and 129 rows.
    cell = std::max(cellSize, std::max(w, h) / MAX_GRID);
    cell = std::max(cell, 1.0);
    columns = (int32_t)(w / cell) + 1;
    rows = (int32_t)(h / cell) + 1;
    // One entry more than there are cells, so that first[at + 1] gives the end of the last cell's
    // items too.
    first.assign((size_t)columns * rows + 1, 0);
    list.clear();
    pending.clear();
}

// The item is noted for each cell its box covers, so a query for a point need look in just one
// cell, while a walk over several cells can meet an item more than once. The cell, numbered row by
// row, goes in the high 32 bits: row 2, column 3 of 10 columns is cell 23.
void Grid::Add(uint32_t item, const double box[4]) {
    const int32_t c0 = CellOf((box[0] - origin[0]) / cell, columns);
    const int32_t c1 = CellOf((box[2] - origin[0]) / cell, columns);
    const int32_t r0 = CellOf((box[1] - origin[1]) / cell, rows);
    const int32_t r1 = CellOf((box[3] - origin[1]) / cell, rows);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            pending.push_back((uint64_t)((size_t)r * columns + c) << 32 | item);
}

// A counting sort by cell, stable, so a cell lists its items as added.
void Grid::Seal() {
    // Counts go one place up, so the running sum turns first[c] into the start of cell c. Items in
    // cells 0, 0 and 2 of three give counts 0 2 0 1 and sums 0 2 2 3: cell 1 is empty, cell 2
    // holds list[2]. The adds must all come before this call, because the list is rebuilt from
    // pending alone.
    std::fill(first.begin(), first.end(), 0);
    for (uint64_t e : pending)
        ++first[(e >> 32) + 1];
    for (size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    list.resize(pending.size());
    // A copy of the starts, advanced as each cell fills, so that first itself stays intact for At.
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (uint64_t e : pending)
        list[next[e >> 32]++] = (uint32_t)e;
    pending.clear();
    pending.shrink_to_fit();
}

// Returns the items of the cell that holds p, with their end in *end. Outside the grid both are
// null, so a caller's loop of at < end runs zero times.
const uint32_t* Grid::At(Vec p, const uint32_t** end) const {
    *end = nullptr;
    if (!columns)
        return nullptr;
    const double c = floor((p.x - origin[0]) / cell), r = floor((p.y - origin[1]) / cell);
    // Written as a negated test so that a NaN coordinate, which fails each comparison, also yields
    // no cell.
    if (!(c >= 0 && r >= 0 && c < columns && r < rows))
        return nullptr;
    const size_t at = (size_t)r * columns + (size_t)c;
    *end = list.data() + first[at + 1];
    return list.data() + first[at];
}

// ---- shapes and widened walls ----
Shape* NewShape(uint32_t count, const int32_t* coordinates) {
    // The corners are offsets from the shape's own centre, and reach grows to the distance of the
    // farthest one: a corner at (3,4) makes it at least 5. The widths and margins in the searches
    // build on reach.
    Shape* shape = new Shape;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec c = {(double)coordinates[2 * i], (double)coordinates[2 * i + 1]};
        shape->corners.push_back(c);
        shape->reach = std::max(shape->reach, hypot(c.x, c.y));
    }
    return shape;
}

// The centres where the shape overlaps the wall: the wall minus every
// corner of the shape, hulled.
Polygon Widen(const Shape& shape, Vec a, Vec b) {
    // With its centre at p the shape has a corner at p + c, which lies on wall point w when p = w
    // - c. A square with corners at plus and minus 1 against the wall (0,0)-(10,0) gives the
    // rectangle (-1,-1) to (11,1). The shape can then be swept as a single point.
    std::vector<Vec> points;
    for (const Vec& c : shape.corners) {
        points.push_back({a.x - c.x, a.y - c.y});
        points.push_back({b.x - c.x, b.y - c.y});
    }
    if (points.empty())
        points = {a, b};
    Polygon p;
    p.corners = Hull(points);
    // An inside-out box, so the first Grow sets all four bounds.
    p.box[0] = p.box[1] = INFINITY;
    p.box[2] = p.box[3] = -INFINITY;
    for (const Vec& v : p.corners)
        Grow(p.box, v);
    return p;
}

// ---- mesh ----
Mesh* Mesh::Load(const char* data, uint32_t bytes, const char** error) {
    *error = nullptr;
    // The length is tested before the first read, so the three header words are known to be there.
    if (!data || bytes < 12 || Read32(data) != PATH_EXT_MESH_MAGIC) {
        *error = "not a mesh";
        return nullptr;
    }
    if (Read32(data + 4) != PATH_EXT_MESH_VERSION) {
        *error = "unknown mesh version";
        return nullptr;
    }
    const uint32_t vertices = Read32(data + 8);
    // The products are in 64 bits so that a huge count cannot wrap and pass; the final 4 covers
    // the triangle count that follows the vertices.
    if (vertices > MAX_VERTICES || (uint64_t)bytes < 12 + 12ull * vertices + 4) {
        *error = "vertices past the end";
        return nullptr;
    }
    const char* p = data + 12;
    const uint32_t triangles = Read32(p + 12ull * vertices);
    // The size must match exactly. Three vertices and one triangle make 16 + 36 + 12 = 64 bytes;
    // one byte more or less is refused.
    if (triangles > MAX_TRIANGLES || (uint64_t)bytes != 16 + 12ull * vertices + 12ull * triangles) {
        *error = "triangles do not fill the mesh";
        return nullptr;
    }
    Mesh* mesh = new Mesh;
    mesh->box[0] = mesh->box[1] = INFINITY;
    mesh->box[2] = mesh->box[3] = -INFINITY;
    for (uint32_t i = 0; i < vertices; ++i, p += 12) {
        float z;
        memcpy(&z, p + 8, 4);
        const int32_t vx = (int32_t)Read32(p), vy = (int32_t)Read32(p + 4);
        if (vx < -MAX_COORDINATE || vx > MAX_COORDINATE || vy < -MAX_COORDINATE || vy > MAX_COORDINATE) {
            *error = "vertex out of range";
            delete mesh;
            return nullptr;
        }
        mesh->x.push_back(vx);
        mesh->y.push_back(vy);
        // A height that is not finite becomes 0, so it cannot spread through the weighted sum in
        // HeightAt. The vertex itself is still good for planning, which uses x and y.
        mesh->z.push_back(isfinite(z) ? z : 0.0f);
    }
    p += 4;
    std::unordered_map<uint64_t, uint32_t> edges;  // directed edge -> triangle * 3 + side
    for (uint32_t t = 0; t < triangles; ++t, p += 12) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            tri.v[k] = Read32(p + 4 * k);
            tri.next[k] = -1;
        }
        if (tri.v[0] >= vertices || tri.v[1] >= vertices || tri.v[2] >= vertices) {
            *error = "triangle corner out of range";
            delete mesh;
            return nullptr;
        }
        const Vec a = mesh->Corner(tri, 0);
        const Vec b = mesh->Corner(tri, 1);
        const Vec c = mesh->Corner(tri, 2);
        // Refuses zero area as well as the wrong turn. Locate needs the inside to be left of each
        // side, and HeightAt and the side lengths are used as divisors later.
        if (!(Cross(a, b, c) > 0)) {
            *error = "triangle not counter-clockwise";
            delete mesh;
            return nullptr;
        }
        for (int k = 0; k < 3; ++k) {
            // The key is the side with its direction. Two counter-clockwise neighbours run along
            // their shared side in opposite directions, 0 to 1 in one and 1 to 0 in the other, so
            // a direction met twice means a further triangle on that side.
            const uint64_t key = (uint64_t)tri.v[k] << 32 | tri.v[(k + 1) % 3];
            if (!edges.emplace(key, t * 3 + k).second) {
                *error = "edge shared by more than two triangles";
                delete mesh;
                return nullptr;
            }
        }
        for (const Vec& v : {a, b, c})
            Grow(mesh->box, v);
        mesh->triangles.push_back(tri);
    }
    // A pass of its own, because a neighbour can come later in the data. The neighbour is the
    // triangle that holds the side reversed; where there is none, next stays -1 and the side is a
    // wall.
    for (uint32_t t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            Triangle& tri = mesh->triangles[t];
            const auto found = edges.find((uint64_t)tri.v[(k + 1) % 3] << 32 | tri.v[k]);
            if (found != edges.end())
                tri.next[k] = (int32_t)(found->second / 3);
        }
    for (const Triangle& tri : mesh->triangles)
        for (int k = 0; k < 3; ++k) {
            const Vec a = mesh->Corner(tri, k), b = mesh->Corner(tri, (k + 1) % 3);
            // These arrays and across are flat, with side k of triangle t at 3 * t + k, so they
            // must be filled in triangle order. widths holds squared lengths, which lets Channel
            // compare a portal's width without a root.
            mesh->middles.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
            mesh->widths.push_back((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
            mesh->halves.push_back(Dist(a, b) / 2);
            // The side of the neighbour that leads back here, or -1 at a wall. Channel stores it
            // on entering a triangle so that it does not step straight back.
            int8_t back = -1;
            if (tri.next[k] >= 0)
                for (int j = 0; j < 3; ++j)
                    if (mesh->triangles[tri.next[k]].next[j] == (int32_t)(&tri - mesh->triangles.data()))
                        back = (int8_t)j;
            mesh->across.push_back(back);
        }
    // Marks both ends of each wall side. Clear and Funnel make room for the shape at these
    // vertices and leave the others where they are.
    mesh->wallVertex.assign(vertices, 0);
    for (const Triangle& tri : mesh->triangles)
        for (int k = 0; k < 3; ++k)
            if (tri.next[k] < 0)
                mesh->wallVertex[tri.v[k]] = mesh->wallVertex[tri.v[(k + 1) % 3]] = 1;
    if (!triangles) {
        *error = "mesh without triangles";
        delete mesh;
        return nullptr;
    }
    const double area = (mesh->box[2] - mesh->box[0]) * (mesh->box[3] - mesh->box[1]);
    // The cell is half the side of a square with the average triangle's share of the box: an area
    // of 10000 with 100 triangles gives sqrt(100) / 2 = 5.
    mesh->triangleGrid.Init(mesh->box, sqrt(area / triangles) / 2);
    for (uint32_t t = 0; t < triangles; ++t) {
        const Triangle& tri = mesh->triangles[t];
        double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k)
            Grow(box, mesh->Corner(tri, k));
        mesh->triangleGrid.Add(t, box);
    }
    mesh->triangleGrid.Seal();
    return mesh;
}

// Builds what the sweeps and the funnel need for one shape: the widened walls, their grid and the
// outline around a wall corner. Nothing is redone while the same pointer comes in, and that
// pointer is kept, so the shape must stay alive and unchanged in use. A null shape leaves the last
// preparation standing.
void Mesh::PrepareCollision(IPathExtShape* s, const char* const*) {
    const Shape* given = static_cast<const Shape*>(s);
    if (!given || given == shape)
        return;
    shape = given;
    walls.clear();
    for (const Triangle& tri : triangles)
        for (int k = 0; k < 3; ++k)
            if (tri.next[k] < 0)
                walls.push_back(Widen(*shape, Corner(tri, k), Corner(tri, (k + 1) % 3)));
    // Widened walls stick out of the mesh by up to the shape's reach, so the grid's box grows by
    // as much on each side.
    double grown[4] = {box[0] - shape->reach, box[1] - shape->reach, box[2] + shape->reach, box[3] + shape->reach};
    wallGrid.Init(grown, std::max(4 * shape->reach, 32.0));
    for (uint32_t i = 0; i < walls.size(); ++i)
        wallGrid.Add(i, walls[i].box);
    wallGrid.Seal();
    // Sweep raises stamp before it compares, so its first query runs with 1 and sees each of these
    // zeros as not yet visited.
    stamps.assign(walls.size(), 0);
    stamp = 0;
    std::vector<Vec> turned;
    // The same subtraction as in Widen for a single wall point at the origin: the negated corners
    // outline the centres at which the shape would touch that point.
    for (const Vec& c : shape->corners)
        turned.push_back({-c.x, -c.y});
    ring.clear();
    // Fewer than three corners enclose nothing. The ring then stays empty, and Clear and Funnel
    // use the bare portal ends.
    const std::vector<Vec> hull = turned.size() >= 3 ? Hull(turned) : std::vector<Vec>();
    const size_t n = hull.size() >= 3 ? hull.size() : 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec prev = hull[(i + n - 1) % n], c = hull[i], next = hull[(i + 1) % n];
        const double l0 = Dist(prev, c), l1 = Dist(c, next);
        // The sum of the two edges' unit right normals, which points outward on a
        // counter-clockwise hull. The corner moves 2 units that way: (10,10) of a square reaching
        // 10 each way has out (1,1), moves to (11.41,11.41) and rounds to (11,11).
        const Vec out = {(c.y - prev.y) / l0 + (next.y - c.y) / l1, -(c.x - prev.x) / l0 - (next.x - c.x) / l1};
        const double lo = hypot(out.x, out.y);
        ring.push_back(lo > 0 ? Vec{(double)Round(c.x + 2 * out.x / lo), (double)Round(c.y + 2 * out.y / lo)} : c);
    }
    ringNormals.clear();
    ringReach.clear();
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec p = ring[i], q = ring[(i + 1) % ring.size()];
        // The edge turned to the right, so outward, and left at the edge's own length. Clear
        // divides ringReach by a product with the same normal, and the length cancels out.
        const Vec normal = {q.y - p.y, p.x - q.x};
        ringNormals.push_back(normal);
        ringReach.push_back(std::max(0.0, normal.x * p.x + normal.y * p.y));
    }
}

void Mesh::PreparePaths(IPathExtShape* s, const char* const* attributes) { PrepareCollision(s, attributes); }

// Looks in the one cell that holds the point, as each triangle is listed wherever its box reaches.
// A point on a shared side counts as in both triangles and gets the lower index, since the cell
// keeps the order of adding. Off the mesh the result is -1.
int32_t Mesh::Locate(double px, double py) const {
    const uint32_t* end;
    const uint32_t* at = triangleGrid.At({px, py}, &end);
    const Vec p = {px, py};
    for (; at < end; ++at) {
        const uint32_t t = *at;
        const Triangle& tri = triangles[t];
        const Vec a = Corner(tri, 0);
        const Vec b = Corner(tri, 1);
        const Vec c = Corner(tri, 2);
        if (Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0)
            return (int32_t)t;
    }
    return -1;
}

// Keeps a point that is on the mesh and moves one that is off it, if a wall is within range;
// otherwise it comes back unmoved with cell -1. Against the wall (0,0)-(10,0) of a triangle above
// it, (5,-3) becomes (5,0) with range 4 and stays put with range 2.
PathExtPosition Mesh::PositionFor(int32_t px, int32_t py, int32_t range) const {
    const int32_t cell = Locate(px, py);
    if (cell >= 0)
        return {px, py, cell};
    // The nearest point of the mesh's boundary within range, then a
    // whole-unit point just inside it.
    const Vec p = {(double)px, (double)py};
    double best = INFINITY;
    Vec nearest = {}, inward = {};
    for (const Triangle& tri : triangles)
        for (int k = 0; k < 3; ++k) {
            if (tri.next[k] >= 0)
                continue;
            const Vec a = Corner(tri, k);
            const Vec b = Corner(tri, (k + 1) % 3);
            const Vec d = {b.x - a.x, b.y - a.y};
            const double len2 = d.x * d.x + d.y * d.y;
            const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
            const Vec q = {a.x + t * d.x, a.y + t * d.y};
            const double dist = Dist(p, q);
            if (dist < best) {
                best = dist;
                nearest = q;
                const double len = sqrt(len2);
                // The wall turned to the left, where a counter-clockwise triangle has its inside,
                // and scaled to length 1.
                inward = {-d.y / len, d.x / len};
            }
        }
    if (!(best <= range))
        return {px, py, -1};
    // Rounding to whole units can put the nearest point just outside again, so further points up
    // to 4 units inward are tried and the first one on the mesh is taken.
    for (double step : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
        const int32_t qx = Round(nearest.x + step * inward.x), qy = Round(nearest.y + step * inward.y);
        const int32_t found = Locate(qx, qy);
        if (found >= 0)
            return {qx, qy, found};
    }
    return {px, py, -1};
}

// Each corner's height is weighted by the area of the triangle that the point makes with the other
// two corners: at a corner its own weight is 1, at the centroid all are 1/3. The cell is not
// checked against the point, so a position outside it gets the height of the triangle's plane
// extended.
float Mesh::HeightAt(const PathExtPosition& pos) const {
    if (pos.cell < 0 || (uint32_t)pos.cell >= triangles.size())
        return 0.0f;
    const Triangle& tri = triangles[pos.cell];
    const Vec a = Corner(tri, 0);
    const Vec b = Corner(tri, 1);
    const Vec c = Corner(tri, 2);
    const Vec p = {(double)pos.x, (double)pos.y};
    const double area = Cross(a, b, c);
    const double wa = Cross(b, c, p) / area, wb = Cross(c, a, p) / area, wc = 1 - wa - wb;
    return (float)(wa * z[tri.v[0]] + wb * z[tri.v[1]] + wc * z[tri.v[2]]);
}

bool Mesh::Sweep(Vec a, Vec b, double* fraction, Vec* edge0, Vec* edge1) const {
    // A wall can sit in several cells of the walk, and the stamp lets it be tested once. When the
    // counter wraps to 0 the old stamps are cleared, or a leftover value could match and hide a
    // wall.
    if (++stamp == 0) {
        std::fill(stamps.begin(), stamps.end(), 0);
        stamp = 1;
    }
    double best = INFINITY;
    const double lo[2] = {std::min(a.x, b.x), std::min(a.y, b.y)}, hi[2] = {std::max(a.x, b.x), std::max(a.y, b.y)};
    wallGrid.Along(a, b, [&](uint32_t w) {
        if (stamps[w] == stamp)
            return;
        stamps[w] = stamp;
        const Polygon& poly = walls[w];
        if (hi[0] < poly.box[0] || lo[0] > poly.box[2] || hi[1] < poly.box[1] || lo[1] > poly.box[3])
            return;
        double enter = -INFINITY, leave = INFINITY;
        size_t enterEdge = 0;
        bool never = false;
        const size_t n = poly.corners.size();
        for (size_t i = 0; i < n && !never; ++i) {
            const Vec e0 = poly.corners[i], e1 = poly.corners[(i + 1) % n];
            // Inside the open polygon: strictly left of every edge.
            const double f0 = Cross(e0, e1, a);
            const double fd = (e1.x - e0.x) * (b.y - a.y) - (e1.y - e0.y) * (b.x - a.x);
            // Parallel to the edge, the leg is on one side of it all the way. Running exactly
            // along the edge counts as outside, so sliding along a wall is free.
            if (fd == 0) {
                never = f0 <= 0;
            } else if (fd > 0) {
                // Heading inward through this edge: the leg is inside the polygon after the last
                // such crossing and before the first outward one.
                const double t = -f0 / fd;
                if (t > enter) {
                    enter = t;
                    enterEdge = i;
                }
            } else {
                leave = std::min(leave, -f0 / fd);
            }
        }
        // A negative enter means the leg starts inside the polygon or past it, so a shape that
        // already overlaps a wall can still move out. Reaching the edge just at the end of the
        // leg, enter = 1, is no hit either. Fewer than three corners have no inside.
        if (never || n < 3 || !(enter < leave) || enter < 0 || enter >= 1 || enter >= best)
            return;
        best = enter;
        *edge0 = poly.corners[enterEdge];
        *edge1 = poly.corners[(enterEdge + 1) % n];
    });
    if (best == INFINITY)
        return false;
    *fraction = best;
    return true;
}

// A* over triangles through portals wide enough for the shape.  The state
// lives in the mesh between queries, told apart by a stamp, so a query
// clears nothing.
bool Mesh::Channel(int32_t from, int32_t to, Vec start, Vec goal, bool anyWidth, Pricing pricing, double limit,
                   std::vector<int32_t>* out) const {
    // The portal must take the shape at any angle, so it needs twice the reach plus a unit on each
    // side: a reach of 9 needs 20, compared as 400 with the squared widths.
    const double need = anyWidth || !shape ? 0 : 2 * (shape->reach + 1);
    const double inset = shape ? shape->reach + 1 : 0;
    std::vector<Reached>& reached = channelReached;
    // Happens on the first query; the new entries match no stamp in use because the counter
    // restarts with them.
    if (reached.size() != triangles.size()) {
        reached.assign(triangles.size(), Reached{});
        channelStamp = 0;
    }
    if (++channelStamp == 0) {
        for (Reached& r : reached)
            r.stamp = 0;
        channelStamp = 1;
    }
    std::vector<Open>& open = channelOpen;
    open.clear();
    // Side -1 and came -1 mark the starting triangle: no side is barred there, and the walk back
    // along came ends at it.
    reached[from] = {start, 0, Dist(start, goal), -1, -1, channelStamp};
    open.push_back({reached[from].rest, from});
    for (uint32_t steps = 0; !open.empty() && steps < MAX_CHANNEL_STEPS; ++steps) {
        const Open top = OpenPop(&open);
        const int32_t t = top.t;
        // The links run from the goal back to the start, hence the reverse. The result holds both
        // end triangles, or a single one when they are the same; without a channel, out is left as
        // it was.
        if (t == to) {
            out->clear();
            for (int32_t k = to; k >= 0; k = reached[k].came)
                out->push_back(k);
            std::reverse(out->begin(), out->end());
            return true;
        }
        // Superseded by a cheaper entry pushed later.
        if (top.f != reached[t].cost + reached[t].rest)
            continue;
        const Vec at = reached[t].entry;
        const double cost = reached[t].cost;
        const int32_t side = reached[t].side;
        const Triangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int32_t n = tri.next[k];
            if (n < 0 || k == side || widths[3 * (size_t)t + k] < need * need)
                continue;
            Vec entry = goal;
            double c, rest = 0;
            if (n == to) {
                // For BOUNDS the cost is the greatest distance from the start to a portal passed,
                // not a sum. With the distance on to the goal it cannot exceed the length of a
                // route through those portals, so the limit cuts off just what cannot be shorter.
                c = pricing == BOUNDS ? std::max(cost, Dist(start, goal)) : cost + Dist(at, goal);
            } else if (pricing == MIDDLES) {
                entry = middles[3 * (size_t)t + k];
                // Between two sides' middles: half the third side.
                c = cost + (side < 0 ? Dist(at, entry) : halves[3 * (size_t)t + 3 - side - k]);
                rest = Dist(entry, goal);
            } else if (pricing == BOUNDS) {
                const Vec a = Corner(tri, k), b = Corner(tri, (k + 1) % 3);
                entry = middles[3 * (size_t)t + k];
                c = std::max(cost, SegmentDist(start, a, b));
                rest = SegmentDist(goal, a, b);
            } else {
                // Where the line on to the goal crosses the portal, kept off
                // its ends by the shape's reach.
                const Vec a = Corner(tri, k), b = Corner(tri, (k + 1) % 3);
                const Vec d = {b.x - a.x, b.y - a.y}, e = {goal.x - at.x, goal.y - at.y};
                const double len2 = widths[3 * (size_t)t + k];
                // The inset as a share of the portal, at most half so that clamp's bounds do not
                // cross. A portal of 40 with an inset of 10 allows 0.25 to 0.75; one shorter than
                // twice the inset leaves just its middle.
                const double in = std::min(inset / sqrt(len2), 0.5);
                const double turn = e.x * d.y - e.y * d.x;
                // The crossing as a share of the way from a to b. When the line to the goal runs
                // parallel to the portal there is no crossing, and the point of the portal's line
                // nearest to at is taken instead.
                const double u = turn != 0 ? (e.x * (at.y - a.y) - e.y * (at.x - a.x)) / turn
                                             : ((at.x - a.x) * d.x + (at.y - a.y) * d.y) / len2;
                const double clamped = std::clamp(u, in, 1 - in);
                entry = {a.x + clamped * d.x, a.y + clamped * d.y};
                c = cost + Dist(at, entry);
                rest = Dist(entry, goal);
            }
            // With the length of the best funnel so far as the limit, what cannot beat it by this
            // pricing is not opened. The first search passes INFINITY and drops nothing.
            if (c + rest >= limit)
                continue;
            Reached& r = reached[n];
            // A triangle can be reached again at a lower cost. It is then pushed a second time,
            // and its old entry stays in the heap until it is popped and passed over.
            if (r.stamp != channelStamp || c < r.cost) {
                r = {entry, c, rest, t, across[3 * (size_t)t + k], channelStamp};
                OpenPush(&open, {c + rest, n});
            }
        }
    }
    return false;
}

// Moves a portal's end from its wall corner toward the other end until the shape clears the
// corner. With a ring reaching 11 each way and a portal running 100 units along x, the end moves
// 11.
Vec Mesh::Clear(uint32_t from, uint32_t to) const {
    const Vec v = {(double)x[from], (double)y[from]}, w = {(double)x[to], (double)y[to]};
    if (!wallVertex[from] || ring.empty())
        return v;
    const double len = Dist(v, w);
    const Vec u = {(w.x - v.x) / len, (w.y - v.y) / len};
    // Where the ray along the portal leaves the outline: the nearest of
    // the edges it heads out through.
    double t = len / 2;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec normal = ringNormals[i];
        const double toward = normal.x * u.x + normal.y * u.y;
        if (toward > 0)
            t = std::min(t, ringReach[i] / toward);
    }
    return {v.x + u.x * t, v.y + u.y * t};
}

// The funnel over the channel's portals, each cut back at a wall corner to
// the widened outline around it; where consecutive portals turn about the
// same wall corner, the outline's corners between them join the funnel on
// that side, so the route bends round the outline rather than through it.
// A leg that still clips a widened wall is mended by the caller.
std::vector<Vec> Mesh::Funnel(const std::vector<int32_t>& channel, Vec start, Vec goal) const {
    // lefts[i] and rights[i] are the two ends of one portal, so the lists must grow together; the
    // start is the first, of no width. They are kept per thread to reuse their memory and are
    // refilled on each call.
    static thread_local std::vector<Vec> lefts, rights;
    lefts.assign(1, start);
    rights.assign(1, start);
    // No vertex has this index, as Load allows far fewer, so the first portal matches no earlier
    // corner.
    uint32_t lastLeft = UINT32_MAX, lastRight = UINT32_MAX;
    // The outline's corners strictly between the directions a and b about
    // a wall corner, taken counter-clockwise from a (clockwise from b), each
    // a portal on its side with the other side's last point.
    const auto between = [&](Vec around, Vec a, Vec b, bool clockwise, Vec other, bool left) {
        const size_t n = ring.size();
        const auto inside = [&](Vec c) {
            return a.x * c.y - a.y * c.x > 0 && c.x * b.y - c.y * b.x > 0;
        };
        // The corners inside the angle form one run on the circular ring, and it may wrap past the
        // end. Its first corner is the one whose predecessor is outside the angle.
        size_t first = n;
        for (size_t i = 0; i < n && first == n; ++i)
            if (inside(ring[i]) && !inside(ring[(i + n - 1) % n]))
                first = i;
        if (first == n)
            return;
        size_t count = 0;
        while (count < n && inside(ring[(first + count) % n]))
            ++count;
        for (size_t j = 0; j < count; ++j) {
            const Vec c = ring[(first + (clockwise ? count - 1 - j : j)) % n];
            (left ? lefts : rights).push_back({around.x + c.x, around.y + c.y});
            (left ? rights : lefts).push_back(other);
        }
    };
    for (size_t i = 0; i + 1 < channel.size(); ++i) {
        const Triangle& tri = triangles[channel[i]];
        for (int k = 0; k < 3; ++k)
            if (tri.next[k] == channel[i + 1]) {
                // Leaving a counter-clockwise triangle through side k, its first corner is on the
                // right and its second on the left.
                const uint32_t r = tri.v[k], l = tri.v[(k + 1) % 3];
                const Vec lv = {(double)x[l], (double)y[l]}, rv = {(double)x[r], (double)y[r]};
                // The left corner is the same as in the last portal, so the right end has swung
                // about it from direction a to direction b. The outline's corners in that angle go
                // in before this portal's own ends, to keep the portals in travel order.
                if (l == lastLeft && wallVertex[l] && !ring.empty()) {
                    const Vec a = {x[lastRight] - lv.x, y[lastRight] - lv.y}, b = {rv.x - lv.x, rv.y - lv.y};
                    between(lv, a, b, false, rights.back(), true);
                } else if (r == lastRight && wallVertex[r] && !ring.empty()) {
                    const Vec a = {x[lastLeft] - rv.x, y[lastLeft] - rv.y}, b = {lv.x - rv.x, lv.y - rv.y};
                    between(rv, b, a, true, lefts.back(), false);
                }
                lefts.push_back(Clear(l, r));
                rights.push_back(Clear(r, l));
                lastLeft = l;
                lastRight = r;
                break;
            }
    }
    // The goal is a last portal of no width, which makes the funnel close on it.
    lefts.push_back(goal);
    rights.push_back(goal);
    std::vector<Vec> points;
    Vec apex = start, left = start, right = start;
    size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    const auto same = [](Vec a, Vec b) { return a.x == b.x && a.y == b.y; };
    for (size_t i = 1; i < lefts.size(); ++i) {
        const Vec pl = lefts[i], pr = rights[i];
        // The new right end narrows the funnel. If it stays right of the left side it is taken; if
        // it crosses over, the route must bend at the left point, which becomes the apex. The scan
        // then goes back to the portal right after that point, since those after it were judged
        // from the old apex.
        if (Cross(apex, right, pr) >= 0) {
            // A side equal to the apex has no direction yet, as after a restart, so the new end is
            // taken without the crossing test.
            if (same(apex, right) || Cross(apex, left, pr) < 0) {
                right = pr;
                rightIndex = i;
            } else {
                points.push_back(left);
                apex = right = left;
                apexIndex = rightIndex = leftIndex;
                i = apexIndex;
                continue;
            }
        }
        if (Cross(apex, left, pl) <= 0) {
            if (same(apex, left) || Cross(apex, right, pl) > 0) {
                left = pl;
                leftIndex = i;
            } else {
                points.push_back(right);
                apex = left = right;
                apexIndex = leftIndex = rightIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    if (points.empty() || !same(points.back(), goal))
        points.push_back(goal);
    return points;
}

// A* over the widened walls' corners (pushed a little outward, on the mesh
// and outside every widened wall), each leg swept.
std::vector<Vec> Mesh::CornerSearch(Vec start, Vec goal, double margin, const std::vector<Vec>* along) const {
    // The start is node 0 and the goal node 1. The search stops on 1 and the walk back stops at 0,
    // so this order has to stay.
    std::vector<Vec> nodes = {start, goal};
    // Within margin of the route given (from the start), when one is.
    const auto nearRoute = [&](Vec c) {
        if (!along)
            return true;
        Vec a = start;
        for (const Vec& b : *along) {
            const Vec d = {b.x - a.x, b.y - a.y};
            const double len2 = d.x * d.x + d.y * d.y;
            const double t = len2 > 0 ? std::clamp(((c.x - a.x) * d.x + (c.y - a.y) * d.y) / len2, 0.0, 1.0) : 0;
            if (Dist(c, {a.x + t * d.x, a.y + t * d.y}) <= margin)
                return true;
            a = b;
        }
        return false;
    };
    const double region[4] = {std::min(start.x, goal.x) - margin, std::min(start.y, goal.y) - margin,
                              std::max(start.x, goal.x) + margin, std::max(start.y, goal.y) + margin};
    for (const Polygon& poly : walls) {
        if (poly.box[2] < region[0] || poly.box[0] > region[2] || poly.box[3] < region[1] || poly.box[1] > region[3])
            continue;
        const size_t n = poly.corners.size();
        for (size_t i = 0; i < n && nodes.size() < MAX_CORNERS; ++i) {
            const Vec prev = poly.corners[(i + n - 1) % n], c = poly.corners[i], next = poly.corners[(i + 1) % n];
            // Outward: the right normals of the two edges at the corner.
            const double l0 = Dist(prev, c), l1 = Dist(c, next);
            Vec out = {(c.y - prev.y) / l0 + (next.y - c.y) / l1, -(c.x - prev.x) / l0 - (next.x - c.x) / l1};
            const double lo = hypot(out.x, out.y);
            // Two edges that double back cancel out, leaving no outward direction. The negated
            // test also catches the NaN from an edge of no length.
            if (!(lo > 0))
                continue;
            const Vec node = {(double)Round(c.x + 2 * out.x / lo), (double)Round(c.y + 2 * out.y / lo)};
            if (!nearRoute(node) || Locate(node.x, node.y) < 0)
                continue;
            bool inside = false;
            const uint32_t* end;
            // Drops a node strictly inside another widened wall; one on an edge stays, the same
            // rule as in Sweep. The grid lists each wall in the cells its box covers, so the
            // node's own cell is enough.
            for (const uint32_t* at = wallGrid.At(node, &end); at < end; ++at) {
                const Polygon& other = walls[*at];
                bool in = other.corners.size() >= 3;
                for (size_t k = 0; k < other.corners.size() && in; ++k)
                    in = Cross(other.corners[k], other.corners[(k + 1) % other.corners.size()], node) > 0;
                if ((inside = in))
                    break;
            }
            if (!inside)
                nodes.push_back(node);
        }
    }
    std::vector<double> cost(nodes.size(), INFINITY);
    std::vector<int32_t> came(nodes.size(), -1);
    std::vector<bool> done(nodes.size(), false);
    typedef std::pair<double, uint32_t> Item;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[0] = 0;
    open.push({Dist(start, goal), 0});
    double fraction;
    Vec e0, e1;
    while (!open.empty()) {
        const uint32_t u = open.top().second;
        open.pop();
        if (done[u])
            continue;
        done[u] = true;
        if (u == 1)
            break;
        for (uint32_t v = 1; v < nodes.size(); ++v) {
            if (done[v])
                continue;
            const double c = cost[u] + Dist(nodes[u], nodes[v]);
            // The cheap comparison comes first, so a leg is swept only if it would improve the
            // cost. Legs are not tested in advance, which spares most pairs when the goal is found
            // early.
            if (c >= cost[v] || Sweep(nodes[u], nodes[v], &fraction, &e0, &e1))
                continue;
            cost[v] = c;
            came[v] = (int32_t)u;
            open.push({c + Dist(nodes[v], goal), v});
        }
    }
    std::vector<Vec> points;
    if (!done[1])
        return points;
    // Walks back from the goal and stops before node 0, so the route ends with the goal and leaves
    // out the start. An empty result means the goal was not reached.
    for (int32_t k = 1; k > 0; k = came[k])
        points.push_back(nodes[k]);
    std::reverse(points.begin(), points.end());
    return points;
}

// Drops the corners that a free leg can skip, from the start on: a mended
// leg's detour often leaves the funnel's next corner out of the way.
std::vector<Vec> Mesh::Shortcut(Vec start, const std::vector<Vec>& route) const {
    // From each point kept, the farthest later point with a free leg is taken. If none is free the
    // next point is kept without a sweep, so the route always advances. With A, B, C and a free
    // leg from the start to C, only C remains.
    std::vector<Vec> out;
    double fraction;
    Vec e0, e1;
    Vec from = start;
    for (size_t i = 0; i < route.size();) {
        size_t next = i;
        for (size_t j = route.size(); j-- > i + 1;)
            if (!Sweep(from, route[j], &fraction, &e0, &e1)) {
                next = j;
                break;
            }
        out.push_back(route[next]);
        from = route[next];
        i = next + 1;
    }
    return out;
}

// Tries the straight leg first, then the best funnel with its blocked legs mended, and last a
// search over wall corners. The points leave out the start and end at the goal; an empty list
// means no route. The shape must be prepared before, since Sweep reads the widened walls.
std::vector<Vec> Mesh::Plan(Vec start, int32_t startCell, Vec goal, int32_t goalCell) const {
    double fraction;
    Vec e0, e1;
    if (!Sweep(start, goal, &fraction, &e0, &e1))
        return {goal};
    std::vector<int32_t> channel;
    if (Channel(startCell, goalCell, start, goal, false, MIDDLES, INFINITY, &channel)) {
        // The shortest funnel of the channels the three pricings find; the
        // other two search only what could still be shorter.
        std::vector<Vec> funnel = Funnel(channel, start, goal);
        double length = Length(start, funnel);
        for (Pricing pricing : {BOUNDS, TOWARD}) {
            std::vector<int32_t>& other = channelOther;
            // The same channel would give the same funnel again, so it is not built a second time.
            if (!Channel(startCell, goalCell, start, goal, false, pricing, length, &other) || other == channel)
                continue;
            std::vector<Vec> shorter = Funnel(other, start, goal);
            const double otherLength = Length(start, shorter);
            if (otherLength < length) {
                channel.swap(other);
                funnel.swap(shorter);
                length = otherLength;
            }
        }
        // A leg of the funnel that meets a widened wall is replaced by a
        // search over the corners near it.
        std::vector<Vec> route;
        Vec from = start;
        bool arrived = true, mended = false;
        for (Vec p : funnel) {
            // Rounded before the sweep, because positions are handed out in whole units and the
            // leg tested must be the leg travelled.
            p = {(double)Round(p.x), (double)Round(p.y)};
            if (Sweep(from, p, &fraction, &e0, &e1)) {
                // How far from the leg corners are looked for: six reaches, or a quarter of the
                // leg up to 150 if that is more. A reach of 10 and a leg of 400 give max(60, 100)
                // = 100.
                const double near = std::max(6 * (shape ? shape->reach : 0), std::min(Dist(from, p) / 4, 150.0));
                const std::vector<Vec> around = CornerSearch(from, p, near, nullptr);
                if (around.empty()) {
                    // One leg without a detour gives up the whole funnel; the partial route is not
                    // used, and the wider search below starts afresh.
                    arrived = false;
                    break;
                }
                route.insert(route.end(), around.begin(), around.end());
                mended = true;
            } else {
                route.push_back(p);
            }
            from = p;
        }
        if (arrived && !mended)
            return route;
        // A mended route may go round a wall on a longer side than needed:
        // the corner search along the whole route decides.
        if (arrived)
            route = Shortcut(start, route);
        // With a mended route the search stays within 250 of it. Without one it covers the box of
        // start and goal, widened by half their distance and at least 400.
        std::vector<Vec> best = CornerSearch(start, goal, arrived ? 250.0 : std::max(400.0, Dist(start, goal) / 2),
                                             arrived ? &route : nullptr);
        if (arrived) {
            if (best.empty() || Length(start, route) < Length(start, best))
                return route;
        }
        return best;
    }
    // The width test takes the shape as a circle of its reach, so a long narrow shape may fit
    // where no channel was found. If the triangles connect at all, the exact sweeps decide.
    if (!Channel(startCell, goalCell, start, goal, true, MIDDLES, INFINITY, &channel))
        return {};  // not connected at all
    return CornerSearch(start, goal, std::max(400.0, Dist(start, goal)), nullptr);
}

// Plans between two positions whose cells are already known; a cell that is no triangle of this
// mesh gives null, as does a goal that cannot be reached. A null shape plans with the one prepared
// last.
IPathExtPath* Mesh::ShortestPath(IPathExtShape* s, void*, const PathExtPosition& start, const PathExtPosition& goal) {
    if (s)
        PrepareCollision(s, nullptr);
    if (start.cell < 0 || goal.cell < 0 || (size_t)start.cell >= triangles.size() ||
        (size_t)goal.cell >= triangles.size())
        return nullptr;
    const std::vector<Vec> points =
        Plan({(double)start.x, (double)start.y}, start.cell, {(double)goal.x, (double)goal.y}, goal.cell);
    if (points.empty())
        return nullptr;
    Path* path = new Path;
    for (const Vec& p : points) {
        const int32_t px = Round(p.x), py = Round(p.y);
        // A rounded point can fall just off the mesh. It then borrows the cell of the nearest mesh
        // point within 4 units while its own coordinates stay, and the cell remains -1 if there is
        // none.
        int32_t cell = Locate(px, py);
        if (cell < 0)
            cell = PositionFor(px, py, 4).cell;
        path->positions.push_back({px, py, cell});
    }
    return path;
}

// Smoothing is not offered: the shortest path stands.
IPathExtPath* Mesh::CurvedPath(IPathExtShape*, IPathExtPath*, int32_t, int32_t, int32_t, int32_t, float, float) {
    return nullptr;
}

// Sweeps straight to the target and returns the first wall edge met, or null when the way is free.
// The cell is written just in the free case, and is -1 when the target is off the mesh.
IPathExtCollision* Mesh::FirstCollision(IPathExtShape* s, void*, const PathExtPosition& start, int32_t tx,
                                        int32_t ty, int32_t* cell) {
    if (s)
        PrepareCollision(s, nullptr);
    double fraction;
    Vec e0, e1;
    if (!Sweep({(double)start.x, (double)start.y}, {(double)tx, (double)ty}, &fraction, &e0, &e1)) {
        if (cell)
            *cell = Locate(tx, ty);
        return nullptr;
    }
    // The widened wall's edge turned round: the free side on its left.
    Collision* c = new Collision;
    c->segment[0] = Round(e1.x);
    c->segment[1] = Round(e1.y);
    c->segment[2] = Round(e0.x);
    c->segment[3] = Round(e0.y);
    return c;
}

}  // namespace pathlib
