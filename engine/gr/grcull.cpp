/*
 * Projects a view pyramid onto the ground plane and turns the outline into a range of grid columns
 * for each requested row. The box around the five projected points gives the overall bounds; the
 * outline's sides that are not parallel to the x axis then narrow each row inside that box. These
 * sides are gathered once per call, in a local list that starts empty, before the first row is
 * worked out. Each is positive outward, and the row loop relies on that sign to tell left limits
 * from right ones.
 */
#include "engine/gr/grcull.h"

#include "base/rtl/err.h"
#include "base/rtl/math.h"

#include <math.h>

namespace {

// Used only in the check that ends a row: where the outline closes to a point, rounding may leave
// the right limit slightly below the left one. The columns are not widened by it.
constexpr float ROW_TOLERANCE = 0.1f;

struct PyramidEdge {
    uint8_t planeA, planeB;
    uint8_t p, q;
    uint8_t verticalA[2];  // points to compare with when plane A is vertical
    uint8_t verticalB[2];
};

const PyramidEdge s_edges[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}},
    {1, 2, 0, 2, {1, 1}, {3, 3}},
    {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}},
    {0, 4, 1, 4, {0, 0}, {3, 2}},
    {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}},
    {3, 4, 4, 3, {0, 0}, {2, 1}},
};

float Dist(const GrVec3& a, const GrVec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// A vertical face projects to a segment; only its longest edge spans it.
bool SpansVerticalFace(const GrVec3& p, const GrVec3& q, const GrVec3 points[5], const uint8_t other[2]) {
    float length = Dist(p, q);
    return length >= Dist(p, points[other[0]]) && length >= Dist(q, points[other[1]]);
}

}  // namespace

void GrCullAddSilhouetteLine(uint32_t* lineCount, GrCullLine* lines, const GrPlane planes[5],
                             const GrVec3 points[5], uint32_t edge) {
    if (!ALWAYS(edge < 8))
        return;
    const PyramidEdge& e = s_edges[edge];
    const GrPlane& a = planes[e.planeA];
    const GrPlane& b = planes[e.planeB];
    const GrVec3& p = points[e.p];
    const GrVec3& q = points[e.q];
    if (p.x == q.x && p.y == q.y)
        return;
    // Both faces look up, or both down: the edge is inside the outline.
    if ((a.c < 0 && b.c < 0) || (a.c > 0 && b.c > 0))
        return;
    if (a.c == 0 && !SpansVerticalFace(p, q, points, e.verticalA))
        return;
    if (b.c == 0 && !SpansVerticalFace(p, q, points, e.verticalB))
        return;
    float la = p.y - q.y;
    float lb = q.x - p.x;
    float scale = 1.0f / sqrtf(la * la + lb * lb);
    la *= scale;
    lb *= scale;
    // Parallel to the x axis: the box's y extent already holds it.
    if (la == 0)
        return;
    float lc = -(la * p.x + lb * p.y);
    float ex = q.x - p.x, ey = q.y - p.y;
    float sx = a.a + b.a, sy = a.b + b.b;
    // The sum of the two plane normals picks the positive side. With p (0, 0), q (0, 2) and a sum
    // of (1, 0), la starts as -1; the first product is 2 and the second -2, so the line is flipped
    // to a = 1 and grows toward +x.
    if ((sx * ey - sy * ex > 0) != (la * ey - lb * ex > 0)) {
        la = -la;
        lb = -lb;
        lc = -lc;
    }
    for (uint32_t i = 0; i < *lineCount; ++i)
        if (lines[i].a == la && lines[i].b == lb && lines[i].c == lc)
            return;
    // Five projected points have an outline of at most five sides.
    if (!ALWAYS(*lineCount < GR_CULL_MAX_LINES))
        return;  // never stored past the five places
    lines[(*lineCount)++] = {la, lb, lc};
}

void GrCullGrid(const GrViewPyramid& pyramid, const GrGridStep& step, const GrLineRange& rows,
                GrColumnRange* rowData, GrGridBounds* overall) {
    ASSERT(step.x > 0);
    ASSERT(step.y > 0);
    ASSERT(rowData || (rows.min == rows.max));
    ASSERT(rowData || overall);
    if (!(step.x > 0) || !(step.y > 0))
        return;
    float minX = pyramid.points[0].x, maxX = minX;
    float minY = pyramid.points[0].y, maxY = minY;
    for (int i = 1; i < 5; ++i) {
        minX = fminf(minX, pyramid.points[i].x);
        maxX = fmaxf(maxX, pyramid.points[i].x);
        minY = fminf(minY, pyramid.points[i].y);
        maxY = fmaxf(maxY, pyramid.points[i].y);
    }
    GrGridBounds bounds = {MathFloorToInt(minX / step.x), MathFloorToInt(minY / step.y),
                           MathCeilToInt(maxX / step.x), MathCeilToInt(maxY / step.y)};
    if (rowData) {
        GrCullLine lines[GR_CULL_MAX_LINES];
        uint32_t lineCount = 0;
        for (uint32_t edge = 0; edge < 8; ++edge)
            GrCullAddSilhouetteLine(&lineCount, lines, pyramid.planes, pyramid.points, edge);
        for (int32_t row = rows.min; row < rows.max; ++row) {
            GrColumnRange& out = rowData[row - rows.min];
            if (row < bounds.firstRow || row >= bounds.endRow) {
                out = {0, 0};
                continue;
            }
            float y0 = row * step.y;
            float y1 = y0 + step.y;
            float x0 = minX, x1 = maxX;
            for (uint32_t i = 0; i < lineCount; ++i) {
                const GrCullLine& line = lines[i];
                ASSERT_TEXT(line.a != 0, "curr->x");
                // Inside means a x + b y + c <= 0, so the row reaches farthest at its lower edge
                // when b > 0 and at its upper edge otherwise. For 0.6 x + 0.8 y - 5 and a row from
                // 0 to 1, y = 0 gives 8.33 and y = 1 only 7; taking 8.33 keeps partly covered
                // cells.
                float y = line.b > 0 ? y0 : y1;
                float x = (-line.b * y - line.c) / line.a;
                if (line.a < 0)
                    x0 = fmaxf(x0, x);
                else
                    x1 = fminf(x1, x);
            }
            ASSERT_TEXT(x1 + ROW_TOLERANCE >= x0, "x1 + TOLERANCE >= x0");
            out = {MathFloorToInt(x0 / step.x), MathCeilToInt(x1 / step.x)};
        }
    }
    if (overall)
        *overall = bounds;
}
