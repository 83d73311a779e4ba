// Grid culling against a brute-force clip of the view pyramid.
#include "engine/gr/grcull.h"
#include "vxtest.h"

#include <math.h>
#include <algorithm>
#include <random>
#include <vector>

namespace grcull_test {

// Builds view pyramids, lets GrCullGrid report the grid cells under each, and checks the answer
// against a slow count that projects the pyramid's five points to x and y, takes their convex hull
// and overlaps it with single cells. Pyramid feeds both sides, so its corner and plane order must
// be the one the culling code reads. Two further tests use the camera of LookDown, whose outline
// can be worked out by hand: one for single silhouette edges, one for exact bounds and empty rows.
GrVec3 Add(GrVec3 a, GrVec3 b, float s = 1) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
GrVec3 Sub(GrVec3 a, GrVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(GrVec3 a, GrVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
GrVec3 Cross(GrVec3 a, GrVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
GrVec3 Unit(GrVec3 v) {
    float l = sqrtf(Dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

// The pyramid of a camera: eye, unit forward, right and up, the tangents of
// the half angles and the far distance, laid out as a transform state gives it.
GrViewPyramid Pyramid(GrVec3 eye, GrVec3 forward, GrVec3 right, GrVec3 up, float tx, float ty, float farDist) {
    GrViewPyramid v;
    GrVec3 centre = Add(eye, forward, farDist);
    // Half the far rectangle's width is distance times tangent: 800 * 0.7 = 560 for the LookDown
    // camera.
    GrVec3 r = {right.x * farDist * tx, right.y * farDist * tx, right.z * farDist * tx};
    GrVec3 u = {up.x * farDist * ty, up.y * farDist * ty, up.z * farDist * ty};
    v.points[0] = eye;
    v.points[1] = Add(Sub(centre, r), u);   // left top
    v.points[2] = Add(Add(centre, r), u);   // right top
    v.points[3] = Sub(Add(centre, r), u);   // right bottom
    v.points[4] = Sub(Sub(centre, r), u);   // left bottom
    // Each side plane runs through the eye and two neighbouring far corners, given here as indices
    // into points: left, top, right, bottom.
    const int sides[4][2] = {{4, 1}, {1, 2}, {2, 3}, {3, 4}};
    for (int i = 0; i < 4; ++i) {
        GrVec3 n = Unit(Cross(Sub(v.points[sides[i][0]], eye), Sub(v.points[sides[i][1]], eye)));
        // The centre of the far rectangle lies inside all four sides, so a normal with a positive
        // product points inward and is flipped. Inside points then give negative plane values,
        // whatever the handedness of right and up.
        if (Dot(n, Sub(centre, eye)) > 0)
            n = {-n.x, -n.y, -n.z};
        v.planes[i] = {n.x, n.y, n.z, -Dot(n, eye)};
    }
    // Forward already points out of the far end, so this normal needs no flip.
    v.planes[4] = {forward.x, forward.y, forward.z, -Dot(forward, centre)};
    v.farDist = farDist;
    return v;
}

// Looks along -z from height 500 to a far plane at z = -300. The yaw only turns the far rectangle
// about the eye's vertical, so the eye projects onto its middle.
GrViewPyramid LookDown(float yaw) {
    GrVec3 right = {cosf(yaw), sinf(yaw), 0}, up = {-sinf(yaw), cosf(yaw), 0};
    return Pyramid({100, 200, 500}, {0, 0, -1}, right, up, 0.7f, 0.5f, 800);
}

struct Point2 {
    float x, y;
};

// Convex hull of the projected points (counter-clockwise).
std::vector<Point2> Hull(const GrViewPyramid& v) {
    std::vector<Point2> p;
    for (const GrVec3& q : v.points)
        p.push_back({q.x, q.y});
    // The chain below needs points ordered by x, with ties broken by y; otherwise points on one
    // vertical line could be visited out of order.
    std::sort(p.begin(), p.end(), [](Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](Point2 o, Point2 a, Point2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Anything but a strict left turn drops the middle point, so collinear and repeated points
        // leave no zero-length edge for Overlaps to use as an axis.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    // The way back starts at the last point but one, since the last already ends the lower chain;
    // t keeps the pops from eating into that chain.
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    // The second pass ends on the starting point again, so the duplicate is cut off.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

// Whether a convex polygon and an axis-aligned rectangle share an area
// (separating axes: the rectangle's two and the polygon's edge normals).
bool Overlaps(const std::vector<Point2>& hull, float x0, float y0, float x1, float y1) {
    float minX = hull[0].x, maxX = minX, minY = hull[0].y, maxY = minY;
    for (auto& p : hull) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Equality counts as apart: a rectangle that only touches the polygon's bounding box shares no
    // area with it.
    if (maxX <= x0 || minX >= x1 || maxY <= y0 || minY >= y1)
        return false;
    const Point2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (size_t i = 0; i < hull.size(); ++i) {
        Point2 a = hull[i], b = hull[(i + 1) % hull.size()];
        float nx = b.y - a.y, ny = a.x - b.x;  // outward for a counter-clockwise hull
        bool allOutside = true;
        for (auto& c : corners)
            allOutside = allOutside && (c.x - a.x) * nx + (c.y - a.y) * ny >= 0;
        if (allOutside)
            return false;
    }
    return true;
}

TEST(GrCull, NoCellThePyramidTouchesIsEverLeftOut) {
    std::mt19937 random(233);
    std::uniform_real_distribution<float> unit(-1, 1), place(-500, 500), height(10, 300), tangent(0.3f, 1.2f),
        farRange(100, 2000), step(20, 200);
    // Totals over all cameras: cells the brute force finds touched, and cells the culling reports.
    unsigned cells = 0, covered = 0;
    for (int camera = 0; camera < 10000; ++camera) {
        GrVec3 eye = {place(random), place(random), height(random)};
        GrVec3 forward, right, up;
        if (camera % 4 == 0) {
            // Level cameras: their side planes are exactly vertical.
            float yaw = unit(random) * 3.14159f;
            forward = {cosf(yaw), sinf(yaw), 0};
            up = {0, 0, 1};
            right = Cross(forward, up);
        } else {
            forward = Unit({unit(random), unit(random), unit(random)});
            right = Unit(Cross(forward, Unit({unit(random), unit(random), unit(random)})));
            up = Cross(right, forward);
        }
        GrViewPyramid view = Pyramid(eye, forward, right, up, tangent(random), tangent(random), farRange(random));
        GrGridStep grid = {step(random), step(random)};
        GrGridBounds bounds;
        // An empty row range with no data array asks for the bounds alone; they size the second
        // call.
        GrCullGrid(view, grid, {0, 0}, nullptr, &bounds);
        // Two rows beyond each end are also checked, so bounds that are too small show up as
        // touched cells outside them.
        GrLineRange rows = {bounds.firstRow - 2, bounds.endRow + 2};
        std::vector<GrColumnRange> data(rows.max - rows.min);
        GrCullGrid(view, grid, rows, data.data(), nullptr);

        std::vector<Point2> hull = Hull(view);
        for (int32_t row = rows.min; row < rows.max; ++row) {
            const GrColumnRange& range = data[row - rows.min];
            for (int32_t col = bounds.firstColumn - 2; col < bounds.endColumn + 2; ++col) {
                // A hair inside the cell, so a shared edge is not a touch.
                float e = 1e-3f;
                if (!Overlaps(hull, col * grid.x + e, row * grid.y + e, (col + 1) * grid.x - e, (row + 1) * grid.y - e))
                    continue;
                ++cells;
                ASSERT_TRUE(col >= range.first && col < range.end)
                    << "camera " << camera << " row " << row << " column " << col << " not in " << range.first << ".."
                    << range.end;
                ASSERT_TRUE(col >= bounds.firstColumn && col < bounds.endColumn && row >= bounds.firstRow &&
                            row < bounds.endRow);
            }
            // This also adds the ranges of the extra rows, so cells reported there count against
            // the limit of 1.3 times the touched cells.
            covered += range.end - range.first;
        }
    }
    // Tight as well as safe: the rows hold little more than the cells touched.
    EXPECT_LT(covered, cells * 13 / 10) << cells;
}

TEST(GrCull, ALookDownOutlineComesFromTheFarEdgesOnly) {
    // Seen from above, the side planes face up and the far plane faces down. Only the far edges, 4
    // to 7, join an upward and a downward face; edges 0 to 3 join two sides and lie inside the
    // outline.
    GrViewPyramid view = LookDown(0.5f);
    for (uint32_t edge = 0; edge < 8; ++edge) {
        GrCullLine lines[GR_CULL_MAX_LINES];
        uint32_t count = 0;
        GrCullAddSilhouetteLine(&count, lines, view.planes, view.points, edge);
        EXPECT_EQ(count, edge >= 4 ? 1u : 0u) << edge;
        // The same edge twice gives one line.
        GrCullAddSilhouetteLine(&count, lines, view.planes, view.points, edge);
        EXPECT_EQ(count, edge >= 4 ? 1u : 0u) << edge;
        if (count) {
            // Outward: the eye's projection is inside.
            EXPECT_LT(lines[0].a * view.points[0].x + lines[0].b * view.points[0].y + lines[0].c, 0) << edge;
        }
    }
}

TEST(GrCull, RowsOutsideTheProjectionAreEmpty) {
    GrViewPyramid view = LookDown(0);
    // Filled with 7 so that the zeros below prove the rows were written. Rows 500 to 502 start at
    // y = 5000, far past the outline's end at 600.
    GrColumnRange data[3] = {{7, 7}, {7, 7}, {7, 7}};
    GrCullGrid(view, {10, 10}, {500, 503}, data, nullptr);
    for (const GrColumnRange& range : data)
        EXPECT_TRUE(range.first == 0 && range.end == 0);
    GrGridBounds bounds;
    GrCullGrid(view, {10, 10}, {0, 0}, nullptr, &bounds);
    // 800 down at half angles 0.7 and 0.5: x 100 +- 560, y 200 +- 400.
    EXPECT_EQ(bounds.firstColumn, -46);
    // Ends are exclusive: 660 / 10 = 66, and column 65 stops exactly at the outline's edge.
    EXPECT_EQ(bounds.endColumn, 66);
    EXPECT_EQ(bounds.firstRow, -20);
    EXPECT_EQ(bounds.endRow, 60);
}

}  // namespace grcull_test
