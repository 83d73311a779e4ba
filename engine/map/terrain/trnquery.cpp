// Terrain queries over the full-resolution surface: element sizes and vertex
// rectangles, the altitude under a circle, normals, and where a segment or a
// ray first meets the ground.  Each cell (col, row) is split into the
// triangles (K00, K10, K01) and (K10, K11, K01).
//
// Positions come from the server as often as from the client: every query
// clips what it reads to the height grid, a position off the map finds
// nothing, and a non-finite one is treated as off the map.
#include "engine/map/terrain/trnquery.h"
#include "engine/services/partition/gridwalk.h"

#include <math.h>

// Measures the ground by reading cell corner heights and working on each cell's two triangles,
// with up as negative z, so the highest ground has the smallest z. Altitude queries clip the
// circle to the map, turn it into a cell range and feed triangles chunk by chunk into a
// TrnAltitudeAcc, from which TrnAltitudeFinish makes the result. Segment queries walk chunks and
// then cells from the start and stop at the first ground contact; rays are turned into segments.
// Rows count downward from mapRect.y1, so y flips in each conversion. Nothing is kept between
// calls.
static const Vec3 s_up = {0.0f, 0.0f, -1.0f};

float TrnHeightClamped(const Terrain* terrain, int64_t col, int64_t row) {
    const int64_t x = col < 0 ? 0 : col > (int64_t)terrain->dims.x ? terrain->dims.x : col;
    const int64_t y = row < 0 ? 0 : row > (int64_t)terrain->dims.y ? terrain->dims.y : row;
    return TiledGridAt4(&terrain->mapMgr.heights, (uint32_t)x, (uint32_t)y);
}

// Only the height is clamped here. An index beyond the grid would still give a position beyond the
// map, carrying the edge's height.
Vec3 TrnSamplePoint(const Terrain* terrain, uint32_t col, uint32_t row) {
    return {terrain->mapRect.x0 + (float)(col * XY_DIST), terrain->mapRect.y1 - (float)(row * XY_DIST),
            TrnHeightClamped(terrain, col, row)};
}

// Column and row ranges of cells (ends exclusive) under a world rectangle
// already clipped to the terrain.
void TrnCellRange(const Terrain* terrain, float X0, float Y0, float X1, float Y1, uint32_t range[4]) {
    const MapRect& m = terrain->mapRect;
    const float d = (float)XY_DIST;
    // Starts round down and ends round up so that partly covered cells are included: 1.5 to 3.2
    // cells from the left edge gives columns 1 to 4, end exclusive. A rectangle of no width lying
    // exactly on a cell line gives an empty range.
    const float c0 = floorf((X0 - m.x0) / d), c1 = ceilf((X1 - m.x0) / d);
    const float r0 = floorf((m.y1 - Y1) / d), r1 = ceilf((m.y1 - Y0) / d);
    // The negated test sends NaN to 0 along with negative values, and the limit is compared before
    // the cast because converting an out-of-range float to an integer is undefined.
    auto clamp = [](float v, uint32_t limit) { return !(v > 0.0f) ? 0u : v >= (float)limit ? limit : (uint32_t)v; };
    range[0] = clamp(c0, terrain->dims.x);
    range[1] = clamp(r0, terrain->dims.y);
    range[2] = clamp(c1, terrain->dims.x);
    range[3] = clamp(r1, terrain->dims.y);
}

bool TrnClipCircle(const Terrain* terrain, const TerrainCircle& circle, float r, float out[4]) {
    if (!isfinite(circle.x) || !isfinite(circle.y) || !isfinite(r))
        return false;
    const MapRect& m = terrain->mapRect;
    out[0] = circle.x - r > m.x0 ? circle.x - r : m.x0;
    out[1] = circle.y - r > m.y0 ? circle.y - r : m.y0;
    out[2] = circle.x + r < m.x1 ? circle.x + r : m.x1;
    out[3] = circle.y + r < m.y1 ? circle.y + r : m.y1;
    // The comparison is strict, so a square that merely touches the map's edge from outside counts
    // as a miss.
    return out[0] < out[2] && out[1] < out[3];
}

static Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

static Vec3 NormalizedRsqrt(const Vec3& v) {
    float len2 = Dot(v, v);
    // Degenerate triangles and cancelled sums end here; the negated test also catches NaN. Callers
    // must therefore expect a zero vector as well as a unit one.
    if (!(len2 > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    MathFastRsqrt(&len2);
    return {v.x * len2, v.y * len2, v.z * len2};
}

// Clockwise in x-right, y-up coordinates, as every terrain triangle is: the
// centre (0, 0) is inside or on it when no edge has it strictly left.
static bool CentreInside(const Vec3& p, const Vec3& q, const Vec3& r) {
    const Vec3* v[3] = {&p, &q, &r};
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec3& a = *v[i];
        const Vec3& b = *v[(i + 1) % 3];
        // This is the 2D cross product of the edge with the vector from a to the centre. For (-1,
        // 1), (2, 1), (-1, -2) it gives -3 on each edge, so the centre is inside. Corners in the
        // opposite order would fail, so callers must keep the clockwise order.
        if ((b.x - a.x) * (-a.y) - (b.y - a.y) * (-a.x) > 0.0f)
            return false;
    }
    return true;
}

// Shifts the triangle so that (x, y) becomes the origin, which reduces the test to CentreInside.
static bool PointInside(const Vec3& p, const Vec3& q, const Vec3& r, float x, float y) {
    return CentreInside({p.x - x, p.y - y, 0}, {q.x - x, q.y - y, 0}, {r.x - x, r.y - y, 0});
}

// Finds the smallest z on the part of the triangle inside the circle. A plane has its extreme on
// the boundary of that part, so the candidates are corners inside the circle, points where edges
// cross the rim, and the plane's own extreme on the rim where that lies over the triangle.
void TrnAltitudeTriangle(const Vec3& P, const Vec3& Q, const Vec3& R, float r, bool wantAltitude, bool wantNormal,
                         TrnAltitudeAcc* acc) {
    const float r2 = r * r;
    const Vec3* v[3] = {&P, &Q, &R};
    float candidate = INFINITY;
    bool touched = false;
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec3& a = *v[i];
        const Vec3& b = *v[(i + 1) % 3];
        const bool inA = a.x * a.x + a.y * a.y < r2, inB = b.x * b.x + b.y * b.y < r2;
        // A circle is convex, so an edge with both ends inside stays inside and its smallest z is
        // at one end. No rim crossing needs solving.
        if (inA && inB) {
            candidate = fminf(candidate, fminf(a.z, b.z));
            touched = true;
            continue;
        }
        // An end inside the circle counts too: a peak whose edges all leave
        // the circle is the highest ground of every triangle around it.
        if (inA || inB) {
            candidate = fminf(candidate, inA ? a.z : b.z);
            touched = true;
        }
        const float ex = b.x - a.x, ey = b.y - a.y;
        // Coefficients of |a + t * e|^2 = r^2. With r = 5, a = (-10, 3) and b = (10, 3) they are
        // 400, -400 and 84, the discriminant is 25600 and the roots are 0.3 and 0.7, which are x =
        // -4 and x = 4.
        const float qa = ex * ex + ey * ey, qb = 2.0f * (a.x * ex + a.y * ey), qc = a.x * a.x + a.y * a.y - r2;
        float roots[2];
        uint32_t n = 0;
        // An edge with no measurable horizontal length has no quadratic term, and the formula
        // below would divide by zero.
        if (qa == 0.0f) {
            if (qb != 0.0f)
                roots[n++] = -qc / qb;
        } else {
            const float disc = qb * qb - 4.0f * qa * qc;
            if (disc >= 0.0f) {
                const float s = sqrtf(disc);
                roots[n++] = (-qb - s) / (2.0f * qa);
                roots[n++] = (-qb + s) / (2.0f * qa);
            }
        }
        // Roots outside 0 to 1 lie on the edge's line but beyond its ends, so they are not ground
        // of this triangle.
        for (uint32_t k = 0; k < n; ++k)
            if (roots[k] >= 0.0f && roots[k] <= 1.0f) {
                candidate = fminf(candidate, a.z + roots[k] * (b.z - a.z));
                touched = true;
            }
    }
    // With the corners clockwise, this product has a negative z and so points up. It is left
    // unnormalised because the plane equation below works at any scale.
    const Vec3 cross = Cross(Sub(R, Q), Sub(P, Q));
    if (!touched) {
        bool vertexInside = false;
        for (const Vec3* p : v)
            vertexInside = vertexInside || p->x * p->x + p->y * p->y < r2;
        if (vertexInside) {
            if (wantAltitude)
                acc->altitude = fminf(acc->altitude, fminf(P.z, fminf(Q.z, R.z)));
            if (wantNormal) {
                const Vec3 n = NormalizedRsqrt(cross);
                acc->normalSum = {acc->normalSum.x + n.x, acc->normalSum.y + n.y, acc->normalSum.z + n.z};
            }
            acc->found = true;
            return;
        }
        // With no edge in contact, the circle lies either wholly within the triangle or wholly
        // outside it, and its centre tells which.
        if (!CentreInside(P, Q, R))
            return;
    }
    if (wantAltitude) {
        float best = candidate;
        // A level triangle has no horizontal normal to follow, and the square root below would be
        // zero. Its height is the same everywhere, so one corner will do.
        if (cross.x == 0.0f && cross.y == 0.0f) {
            // A zero z means the triangle stands vertical and its plane has no single z at a
            // point, so only the edge candidates count.
            best = fminf(best, P.z);
        } else if (cross.z != 0.0f) {
            // The plane's lowest z over the circle lies on the rim, along the
            // horizontal part of its normal.
            const float d = -Dot(cross, P);
            // Exact: an approximate length moves the rim point off the rim.
            const float h = 1.0f / sqrtf(cross.x * cross.x + cross.y * cross.y);
            // The plane's extremes sit at two opposite rim points, and the smaller z wins. With r
            // = 2, normal (3, 4, -5) and d = 0, the point is (1.2, 1.6), z1 is 2 and z2 is -2, so
            // the highest ground is -2 at (-1.2, -1.6).
            const float hx = cross.x * h * r, hy = cross.y * h * r;
            const float z1 = -(cross.x * hx + cross.y * hy + d) / cross.z;
            const float z2 = -(-cross.x * hx - cross.y * hy + d) / cross.z;
            const float rx = z1 < z2 ? hx : -hx, ry = z1 < z2 ? hy : -hy;
            const float z = z1 < z2 ? z1 : z2;
            // The rim point counts only if it lies over this triangle, since the plane goes on
            // beyond it. When no edge was touched the whole circle is inside, so the test is
            // skipped.
            if (!touched || PointInside(P, Q, R, rx, ry))
                best = fminf(best, z);
        }
        acc->altitude = fminf(acc->altitude, best);
    }
    if (wantNormal) {
        // Each normal is brought to about unit length before it is added, so touched triangles
        // weigh the same whatever their slope or the share of them under the circle.
        const Vec3 n = NormalizedRsqrt(cross);
        acc->normalSum = {acc->normalSum.x + n.x, acc->normalSum.y + n.y, acc->normalSum.z + n.z};
    }
    acc->found = true;
}

void TrnAltitudeCell(const Terrain* terrain, uint32_t col, uint32_t row, float cx, float cy, float r,
                     bool wantAltitude, bool wantNormal, TrnAltitudeAcc* acc) {
    // The corners of the square range lie beyond the circle: skip them
    // before reading any height.
    const float x0 = terrain->mapRect.x0 + (float)(col * XY_DIST) - cx;
    const float y1 = terrain->mapRect.y1 - (float)(row * XY_DIST) - cy;
    const float x1 = x0 + (float)XY_DIST, y0 = y1 - (float)XY_DIST;
    // Distance per axis from the centre to the nearest side of the cell, zero when the centre is
    // level with it. For a cell starting at 30 and 40 with r = 45, 2500 exceeds 2025 and the cell
    // is skipped.
    const float dx = x0 > 0.0f ? x0 : x1 < 0.0f ? -x1 : 0.0f;
    const float dy = y0 > 0.0f ? y0 : y1 < 0.0f ? -y1 : 0.0f;
    if (dx * dx + dy * dy > r * r)
        return;
    Vec3 k00 = TrnSamplePoint(terrain, col, row), k10 = TrnSamplePoint(terrain, col + 1, row);
    Vec3 k01 = TrnSamplePoint(terrain, col, row + 1), k11 = TrnSamplePoint(terrain, col + 1, row + 1);
    // The triangle test expects its circle at the origin. Only x and y move; z stays a world
    // height, so the altitude needs no conversion back.
    for (Vec3* p : {&k00, &k10, &k01, &k11}) {
        p->x -= cx;
        p->y -= cy;
    }
    TrnAltitudeTriangle(k00, k10, k01, r, wantAltitude, wantNormal, acc);
    TrnAltitudeTriangle(k10, k11, k01, r, wantAltitude, wantNormal, acc);
}

// Radii below 1 become 1, so a query with radius 0 still has an area to test. NaN fails the
// comparison and becomes 1 too, while infinity passes and is turned down by TrnClipCircle.
float TrnQueryRadius(float radius) { return radius >= 1.0f ? radius : 1.0f; }

bool TrnAltitudeFinish(const Terrain* terrain, TrnAltitudeAcc* acc, float* altitude, Vec3* normal) {
    bool found = acc->found;
    float a = found ? acc->altitude : 0.0f;
    Vec3 n = found && normal ? NormalizedRsqrt(acc->normalSum) : Vec3{0.0f, 0.0f, 0.0f};
    // Positive z is below the floor plane at z = 0, so the floor hides that ground: an altitude of
    // 35 becomes 0 with an upward normal, while -120 stands.
    if (a > 0.0f && (terrain->flags & TERRAIN_FLAG_FLOOR)) {
        a = 0.0f;
        n = s_up;
        found = true;
    }
    if (altitude)
        *altitude = a;
    if (normal)
        *normal = n;
    return found;
}

bool TrnAltitudeRange(const Terrain* terrain, const TerrainCircle& circle, float* r, uint32_t range[4]) {
    *r = TrnQueryRadius(circle.radius);
    float clip[4];
    if (!TrnClipCircle(terrain, circle, *r, clip))
        return false;
    TrnCellRange(terrain, clip[0], clip[1], clip[2], clip[3], range);
    return true;
}

void TrnAltitudeChunkCells(const Terrain* terrain, const uint32_t range[4], uint32_t cx, uint32_t cy,
                           const TerrainCircle& circle, float r, bool wantAltitude, bool wantNormal,
                           TrnAltitudeAcc* acc) {
    // Intersects the range with the chunk's 32 by 32 cells. Columns 30 to 70 give chunk 1 the
    // columns 32 to 64 and chunk 2 the columns 64 to 70; a chunk outside the range gets an empty
    // loop.
    const uint32_t r0 = range[1] > cy * 32 ? range[1] : cy * 32;
    const uint32_t r1 = range[3] < cy * 32 + 32 ? range[3] : cy * 32 + 32;
    const uint32_t c0 = range[0] > cx * 32 ? range[0] : cx * 32;
    const uint32_t c1 = range[2] < cx * 32 + 32 ? range[2] : cx * 32 + 32;
    for (uint32_t row = r0; row < r1; ++row)
        for (uint32_t col = c0; col < c1; ++col)
            TrnAltitudeCell(terrain, col, row, circle.x, circle.y, r, wantAltitude, wantNormal, acc);
}

bool TerrainQueryAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude, Vec3* normal) {
    ASSERT(terrain);
    ASSERT_TEXT(circle.radius >= 0, "circle.radius >= 0");
    // The outputs are cleared before anything can fail, so a false return leaves zeros and not the
    // caller's old values.
    if (altitude)
        *altitude = 0.0f;
    if (normal)
        *normal = {0.0f, 0.0f, 0.0f};
    float r;
    uint32_t range[4];
    if (!terrain || !TrnAltitudeRange(terrain, circle, &r, range))
        return false;
    // One accumulator serves the whole circle, so results combine across chunks. Chunk ends round
    // up: cells 30 to 70 visit chunks 0, 1 and 2.
    TrnAltitudeAcc acc;
    // Chunk by chunk, row by row, as the grid is tiled.
    for (uint32_t cy = range[1] >> 5; cy < (range[3] + 31) >> 5; ++cy)
        for (uint32_t cx = range[0] >> 5; cx < (range[2] + 31) >> 5; ++cx)
            TrnAltitudeChunkCells(terrain, range, cx, cy, circle, r, altitude != nullptr, normal != nullptr, &acc);
    return TrnAltitudeFinish(terrain, &acc, altitude, normal);
}

// ---- Normals ----
void TerrainQueryNormal(Terrain* terrain, const Vec2& point, Vec3* normal) {
    TERRAIN_CHECK(terrain, );
    if (NEVER(!normal))
        return;
    const MapRect& m = terrain->mapRect;
    const float world = (float)(CHUNK_SIZE * XY_DIST);
    // A non-finite coordinate is replaced on its own axis by that of the map's top left corner, so
    // this query always has a point to answer for.
    const float x = isfinite(point.x) ? point.x : m.x0, y = isfinite(point.y) ? point.y : m.y1;
    // Chunk first, then the cell within it, so far-off maps keep precision.
    auto chunkOf = [](float v, uint32_t limit) {
        // The result is an index, not an exclusive end, so it stops at limit - 1. The limit must
        // be at least 1, or the subtraction wraps.
        return !(v > 0.0f) ? 0u : v >= (float)limit ? limit - 1 : (uint32_t)v;
    };
    const uint32_t ccol = chunkOf(floorf((x - m.x0) / world), terrain->m_gridDims.x);
    const uint32_t crow = chunkOf(floorf((m.y1 - y) / world), terrain->m_gridDims.y);
    float ox = m.x0 + world * (float)ccol, oy = m.y1 - world * (float)crow;
    // For a point left of or above the map, the origin moves to the point itself. The offset is
    // then zero and the nearest edge cell answers.
    ox = x < ox ? x : ox;
    oy = y > oy ? y : oy;
    const uint32_t i = chunkOf(floorf((x - ox) / (float)XY_DIST), CHUNK_SIZE);
    const uint32_t j = chunkOf(floorf((oy - y) / (float)XY_DIST), CHUNK_SIZE);
    float fx = x - (ox + (float)(XY_DIST * i)), fy = (oy - (float)(XY_DIST * j)) - y;
    // Points beyond the right or bottom edge land in the last cell with an offset larger than the
    // cell. Clamping keeps them on its border for the triangle choice.
    fx = fx < 0.0f ? 0.0f : fx > (float)XY_DIST ? (float)XY_DIST : fx;
    fy = fy < 0.0f ? 0.0f : fy > (float)XY_DIST ? (float)XY_DIST : fy;
    const int64_t col = (int64_t)ccol * CHUNK_SIZE + i, row = (int64_t)crow * CHUNK_SIZE + j;
    const float h00 = TrnHeightClamped(terrain, col, row), h10 = TrnHeightClamped(terrain, col + 1, row);
    const float h01 = TrnHeightClamped(terrain, col, row + 1), h11 = TrnHeightClamped(terrain, col + 1, row + 1);
    const float d = (float)XY_DIST;
    // Beyond the diagonal from K10 to K01 the second triangle answers, on it or before it the
    // first. Each vector is the triangle's cross product written out: level ground gives (0, 0, -d
    // * d), and z growing by d to the right gives (d * d, 0, -d * d), which leans downhill.
    const Vec3 n = fx + fy > d ? Vec3{d * (h11 - h01), d * (h10 - h11), -d * d}
                               : Vec3{d * (h10 - h00), d * (h00 - h01), -d * d};
    *normal = NormalizedRsqrt(n);
}

void TerrainQueryNormalInCircle(Terrain* terrain, const TerrainCircle& circle, Vec3* normal) {
    TERRAIN_CHECK(terrain, );
    ASSERT_TEXT(circle.radius >= 0, "circle.radius >= 0");
    if (NEVER(!normal))
        return;
    const float r = circle.radius;
    float clip[4];
    // A circle off the map (a server's position) takes the normal at the
    // nearest point of the map rather than stopping at an assertion.
    if (!(r >= (float)XY_DIST) || !TrnClipCircle(terrain, circle, r, clip)) {
        TerrainQueryNormal(terrain, {circle.x, circle.y}, normal);
        return;
    }
    uint32_t range[4];
    TrnCellRange(terrain, clip[0], clip[1], clip[2], clip[3], range);
    // From here the range names samples, not cells. Keeping one sample off each border means both
    // neighbours are real data: with dims.x = 64, columns 1 to 62 are used and 0 to 63 read, never
    // the apron.
    range[0] = range[0] ? range[0] : 1;
    range[1] = range[1] ? range[1] : 1;
    range[2] = range[2] >= terrain->dims.x ? terrain->dims.x - 1 : range[2];
    range[3] = range[3] >= terrain->dims.y ? terrain->dims.y - 1 : range[3];
    // A circle over only the outermost strip has no samples left, for example columns 0 to 1
    // become 1 to 1, so the point query answers.
    if (range[0] >= range[2] || range[1] >= range[3]) {
        TerrainQueryNormal(terrain, {circle.x, circle.y}, normal);
        return;
    }
    const MapRect& m = terrain->mapRect;
    const float r2 = r * r;
    Vec3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t row = range[1]; row < range[3]; ++row)
        for (uint32_t col = range[0]; col < range[2]; ++col) {
            const float vx = m.x0 + (float)(col * XY_DIST), vy = m.y1 - (float)(row * XY_DIST);
            // The weight falls with the squared distance: 1 at the centre, 0.75 at half the
            // radius, 0 on the rim. Negative values mark samples in the corners of the square,
            // outside the circle.
            const float w = 1.0f - ((vx - circle.x) * (vx - circle.x) + (vy - circle.y) * (vy - circle.y)) / r2;
            if (w < 0.0f)
                continue;
            // Slopes come from the neighbours on either side, as height change over a run of 192
            // units, scaled by 36864 = 192 * 192 to avoid divisions. A change of 192 in x alone
            // gives a normal tilted 45 degrees.
            const Vec3 n = NormalizedRsqrt(
                {192.0f * (TrnHeightClamped(terrain, col + 1, row) - TrnHeightClamped(terrain, (int64_t)col - 1, row)),
                 192.0f * (TrnHeightClamped(terrain, col, (int64_t)row - 1) - TrnHeightClamped(terrain, col, row + 1)),
                 -36864.0f});
            sum = {sum.x + w * n.x, sum.y + w * n.y, sum.z + w * n.z};
        }
    *normal = NormalizedRsqrt(sum);
    // No sample carried any weight, so there is no direction to normalise and the point query
    // replaces the zero vector.
    if (sum.x == 0.0f && sum.y == 0.0f && sum.z == 0.0f)
        TerrainQueryNormal(terrain, {circle.x, circle.y}, normal);
}

// ---- Segment and ray ----
// Where the segment meets the plane n . p + d = 0 from its upper side, as a
// fraction of the segment; false when it does not.
static bool PlaneHit(const Vec3& n, float d, const Vec3& start, const Vec3& end, float* t) {
    // A segment heading along the normal comes from beneath and is refused. One parallel to the
    // plane gives zero and goes on to the distance tests.
    if (Dot(n, Sub(end, start)) > 0.0f)
        return false;
    const float e = Dot(n, start) + d, a = Dot(n, end) + d;
    if ((e > 0.0f && a > 0.0f) || (e < 0.0f && a < 0.0f))
        return false;
    // The signed distances no longer share a sign, so equal ones are both zero: the segment lies
    // in the plane and contact is at its start. Otherwise 30 above and 10 below gives 30 / 40 =
    // 0.75.
    const float f = e == a ? 0.0f : e / (e - a);
    if (!(f >= 0.0f))
        return false;
    *t = f;
    return true;
}

// The first contact within one cell; both triangles are tried and the
// nearer accepted hit wins (on the shared diagonal both give the same).
static bool CellHit(const Terrain* terrain, uint32_t col, uint32_t row, const Vec3& start, const Vec3& end,
                    float* t) {
    const Vec3 k00 = TrnSamplePoint(terrain, col, row), k10 = TrnSamplePoint(terrain, col + 1, row);
    const Vec3 k01 = TrnSamplePoint(terrain, col, row + 1), k11 = TrnSamplePoint(terrain, col + 1, row + 1);
    const Vec3 tris[2][3] = {{k00, k10, k01}, {k10, k11, k01}};
    // Rounding can put a hit on a shared edge just outside both neighbours. The small overlap
    // keeps a segment from slipping through the seam.
    constexpr float EDGE = 1e-3f;  // in units of the cell
    bool hit = false;
    for (uint32_t k = 0; k < 2; ++k) {
        const Vec3& p = tris[k][0];
        // Not normalised: PlaneHit uses only signs and a ratio of distances, both unaffected by
        // length.
        const Vec3 n = Cross(Sub(tris[k][1], p), Sub(tris[k][2], p));
        float f;
        if (!PlaneHit(n, -Dot(n, p), start, end, &f))
            continue;
        const float hx = start.x + f * (end.x - start.x), hy = start.y + f * (end.y - start.y);
        // Position of the hit in the cell, u to the right and v downward, each 0 to 1. The
        // diagonal is u + v = 1, so (0.25, 0.5) belongs to the first triangle and (0.75, 0.5) to
        // the second.
        const float u = (hx - k00.x) / (float)XY_DIST, v = (k00.y - hy) / (float)XY_DIST;
        const bool inside = k == 0 ? u >= -EDGE && v >= -EDGE && u + v <= 1.0f + EDGE
                                   : u <= 1.0f + EDGE && v <= 1.0f + EDGE && u + v >= 1.0f - EDGE;
        if (inside && (!hit || f < *t)) {
            *t = f;
            hit = true;
        }
    }
    return hit;
}

bool TerrainIntersectSegment(Terrain* terrain, const Vec3& start, const Vec3& end, float* t) {
    if (!terrain || !t)
        return false;
    const MapRect& m = terrain->mapRect;
    for (float v : {start.x, start.y, start.z, end.x, end.y, end.z})
        if (!isfinite(v))
            return false;
    GridWalk walk;
    GridWalkInit(&walk, {m.x0, m.y0, m.x1, m.y1}, terrain->m_gridDims.x, terrain->m_gridDims.y);
    if (!GridWalkBegin(&walk, {start.x, start.y}, {end.x, end.y}))
        return false;
    float floorT = INFINITY;
    if (terrain->flags & TERRAIN_FLAG_FLOOR) {
        float f;
        // The floor is the plane z = 0 facing up, so it too stops only segments that come from
        // above. It has no bounds of its own, hence the check against the map rectangle.
        if (PlaneHit(s_up, 0.0f, start, end, &f)) {
            const float hx = start.x + f * (end.x - start.x), hy = start.y + f * (end.y - start.y);
            if (hx >= m.x0 && hx < m.x1 && hy >= m.y0 && hy < m.y1)
                floorT = f;
        }
    }
    const float sx0 = fminf(start.x, end.x), sx1 = fmaxf(start.x, end.x);
    const float sy0 = fminf(start.y, end.y), sy1 = fmaxf(start.y, end.y);
    const float sz0 = fminf(start.z, end.z), sz1 = fmaxf(start.z, end.z);
    float groundT = INFINITY;
    if (start.x == end.x && start.y == end.y) {
        // Straight down or up: one cell (on a cell's edge any of its owners
        // answers, the surface being continuous).
        uint32_t range[4];
        TrnCellRange(terrain, start.x, start.y, start.x, start.y, range);
        // A start on the map's right or bottom edge gives an index equal to dims, one past the
        // last cell, so it is pulled back.
        const uint32_t col = range[0] < terrain->dims.x ? range[0] : terrain->dims.x - 1;
        const uint32_t row = range[1] < terrain->dims.y ? range[1] : terrain->dims.y - 1;
        float f;
        if (CellHit(terrain, col, row, start, end, &f))
            groundT = f;
    } else {
        do {
            const uint32_t cx = (uint32_t)walk.cellX, cy = (uint32_t)walk.cellY;
            TerrainBox box;
            TerrainMapGetChunkBounds(&terrain->mapMgr, m, cx, cy, &box);
            // Chunks whose box misses the segment's box are passed over without reading heights.
            // In a do-while loop, continue goes to the condition, so the walk still steps to the
            // next chunk.
            if (sx1 < box.x0 || sx0 > box.x1 || sy1 < box.y0 || sy0 > box.y1 || sz1 < box.z0 || sz0 > box.z1)
                continue;
            // The walker's cells end short of their top and right edges: a
            // hundredth more keeps a segment along the chunk's edge inside.
            GridWalk cells;
            GridWalkInit(&cells, {box.x0, box.y0, box.x1 + 0.01f, box.y1 + 0.01f}, CHUNK_SIZE, CHUNK_SIZE);
            if (!GridWalkBegin(&cells, {start.x, start.y}, {end.x, end.y}))
                continue;
            do {
                float f;
                if (CellHit(terrain, cx * CHUNK_SIZE + (uint32_t)cells.cellX, cy * CHUNK_SIZE + (uint32_t)cells.cellY,
                            start, end, &f)) {
                    // Stopping at the first cell that hits relies on the walk going from start to
                    // end. The finite groundT then ends the chunk loop as well.
                    groundT = f;
                    break;
                }
            } while (GridWalkNext(&cells));
        } while (!isfinite(groundT) && GridWalkNext(&walk));
    }
    // A side with no contact is still infinite, so the minimum picks the nearer real hit, and an
    // infinite result means neither was met.
    const float best = fminf(groundT, floorT);
    if (!isfinite(best))
        return false;
    *t = best;
    return true;
}

bool TerrainIntersectRay(Terrain* terrain, const Vec3& start, const Vec3& direction, float* distance) {
    if (NEVER(!terrain) || NEVER(!distance))
        return false;
    float length = *distance;
    // The distance passed in is the reach of the search. Infinity is cut to the cap as well, while
    // NaN passes and is refused by the segment query's finite check.
    if (length > 40000.0f)
        length = 40000.0f;
    const Vec3 end = {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length};
    float t;
    if (!TerrainIntersectSegment(terrain, start, end, &t))
        return false;
    *distance = t * length;
    // The distance is overwritten only on a hit, in multiples of the direction's length: a reach
    // of 1000 with t = 0.25 gives 250. It is a world distance only if the direction is a unit
    // vector.
    return true;
}

// ---- Element sizes and vertex rectangles ----
void TerrainGetElementSize(float size[2], uint32_t element) {
    switch (element) {
    case 0: size[0] = size[1] = (float)(CHUNK_SIZE * XY_DIST); break;
    case 1: size[0] = size[1] = (float)XY_DIST; break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'element'");
        size[0] = size[1] = (float)(CHUNK_SIZE * XY_DIST);
        break;
    }
}

void TerrainGetVertexRect(uint32_t rect[4], const Terrain* terrain) {
    TERRAIN_CHECK(terrain, );
    rect[0] = rect[1] = 0;
    // There is one more sample than cells on each axis, and the ends are exclusive, so the last
    // vertex is dims itself.
    rect[2] = terrain->dims.x + 1;
    rect[3] = terrain->dims.y + 1;
}

bool TerrainPointToVertex(const Terrain* terrain, const Vec2& point, uint32_t vertex[2]) {
    TERRAIN_CHECK(terrain, false);
    if (NEVER(!vertex))
        return false;
    const float dx = point.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - point.y;
    const float limX = (float)(terrain->m_gridDims.x * CHUNK_SIZE * XY_DIST) + 48.0f;
    const float limY = (float)(terrain->m_gridDims.y * CHUNK_SIZE * XY_DIST) + 48.0f;
    // Points up to 48 units outside the grid are still accepted. The negated form also refuses
    // NaN, which must not reach the rounding below.
    if (!(dx >= -48.0f && dx < limX && dy >= -48.0f && dy < limY))
        return false;
    vertex[0] = (uint32_t)lrintf(dx / (float)XY_DIST);
    vertex[1] = (uint32_t)lrintf(dy / (float)XY_DIST);
    return true;
}

// nearbyintf follows the current rounding mode, by default nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4.
static int64_t RoundEven(float v) { return (int64_t)nearbyintf(v); }

static uint32_t ToUnsigned(int64_t v, uint32_t limit) { return v < 0 ? 0 : v > (int64_t)limit ? limit : (uint32_t)v; }

bool TerrainWorldToVertexRect(const Terrain* terrain, const MapRect& w, uint32_t alignment, uint32_t vertexRect[4],
                              uint32_t centre[2], uint32_t counts[2]) {
    if (NEVER(!terrain) || NEVER(!vertexRect))
        return false;
    ASSERT_TEXT(w.x1 >= w.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_TEXT(w.y1 >= w.y0, "worldRect.y1 >= worldRect.y0");
    ASSERT_TEXT(alignment && MathIsPow2(alignment), "MathBitCount(alignment) == 1");
    // The masks below work only for powers of two, so any other alignment is treated as none.
    if (!alignment || !MathIsPow2(alignment))
        alignment = 1;
    const MapRect& m = terrain->mapRect;
    const float d = (float)XY_DIST;
    const float hx = (w.x1 - w.x0) / 2.0f, hy = (w.y1 - w.y0) / 2.0f;
    // The rectangle keeps its size while its centre moves to the nearest multiple of the sample
    // spacing. One from 0.8 to 3.0 spacings has its centre at 1.9, which moves to 2, and becomes
    // 0.9 to 3.1.
    const float sx = d * (float)RoundEven((w.x0 + hx) / d), sy = d * (float)RoundEven((w.y0 + hy) / d);
    float x0 = sx - hx, x1 = sx + hx, y0 = sy - hy, y1 = sy + hy;
    // Counted before clipping, so a rectangle hanging over the map's edge still reports its full
    // size: 0.9 to 3.1 gives 3 - 1 + 1 = 3 vertices.
    if (counts) {
        counts[0] = (uint32_t)(RoundEven(x1 / d) - RoundEven(x0 / d) + 1);
        counts[1] = (uint32_t)(RoundEven(y1 / d) - RoundEven(y0 / d) + 1);
    }
    x0 = x0 > m.x0 ? x0 : m.x0;
    y0 = y0 > m.y0 ? y0 : m.y0;
    x1 = x1 < m.x1 ? x1 : m.x1;
    y1 = y1 < m.y1 ? y1 : m.y1;
    const uint32_t limX = terrain->dims.x + 1, limY = terrain->dims.y + 1;
    // The upper world edge y1 gives the first row because rows run downward. The added 1 makes the
    // ends exclusive.
    uint32_t r[4] = {ToUnsigned(RoundEven((x0 - m.x0) / d), limX), ToUnsigned(RoundEven((m.y1 - y1) / d), limY),
                     ToUnsigned(RoundEven((x1 - m.x0) / d) + 1, limX), ToUnsigned(RoundEven((m.y1 - y0) / d) + 1, limY)};
    if (alignment > 1) {
        // Starts move down and ends up to the alignment, so the rectangle only grows: with
        // alignment 8, 5 to 18 becomes 0 to 24. The ends are then capped at dims, which leaves out
        // the apron sample.
        r[0] &= ~(alignment - 1);
        r[1] &= ~(alignment - 1);
        r[2] = MathNextMultiplePow2(r[2], alignment);
        r[3] = MathNextMultiplePow2(r[3], alignment);
        r[2] = r[2] < terrain->dims.x ? r[2] : terrain->dims.x;
        r[3] = r[3] < terrain->dims.y ? r[3] : terrain->dims.y;
    }
    for (uint32_t i = 0; i < 4; ++i)
        vertexRect[i] = r[i];
    if (centre) {
        centre[0] = ToUnsigned(RoundEven((sx - m.x0) / d), limX);
        centre[1] = ToUnsigned(RoundEven((m.y1 - sy) / d), limY);
    }
    // False means an empty rectangle, but vertexRect and any requested centre and counts have
    // already been written by then.
    return r[0] < r[2] && r[1] < r[3];
}
