// The grid line walk against a brute-force list of the cells a segment or
// ray meets, in order, and the border cases pinned.
#include "engine/services/partition/gridwalk.h"
#include "vxtest.h"

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

namespace gridwalk_test {

typedef std::pair<int, int> Cell;

std::vector<Cell> Walk(GridWalk* w, bool started) {
    std::vector<Cell> out;
    if (!started)
        return out;
    do {
        out.push_back({w->cellX, w->cellY});
        if (out.size() > 10000)
            break;
    } while (GridWalkNext(w));
    return out;
}

struct Span {
    double in, out;
};

// The part of the line p + t d, t in [t0, t1], inside a cell (Liang-Barsky in
// double); empty when out < in.
Span Clip(double px, double py, double dx, double dy, double t0, double t1, double left, double bottom, double right,
          double top) {
    Span s = {t0, t1};
    auto edge = [&](double p, double q) {
        if (p == 0) {
            if (q < 0)
                s.out = -1e300;
            return;
        }
        double r = q / p;
        if (p < 0)
            s.in = fmax(s.in, r);
        else
            s.out = fmin(s.out, r);
    };
    edge(-dx, px - left);
    edge(dx, right - px);
    edge(-dy, py - bottom);
    edge(dy, top - py);
    return s;
}

// The cells the line meets for longer than `slack`, ordered by entry; cells
// it only grazes (shorter than slack) are listed in `grazed`.
std::vector<Cell> Reference(double px, double py, double dx, double dy, double t0, double t1, double gl, double gt,
                            double cw, double ch, int cols, int rows, const int window[4], std::vector<Cell>* grazed) {
    struct Hit {
        double in;
        Cell   cell;
    };
    std::vector<Hit> hits;
    const double len = sqrt(dx * dx + dy * dy);
    const double slack = 1e-3;
    // Only the cells around the part of the line within the grid are looked at.
    const Span inGrid = Clip(px, py, dx, dy, t0, t1, gl - 1, gt - ch * rows - 1, gl + cw * cols + 1, gt + 1);
    if (inGrid.out < inGrid.in)
        return {};
    const double ax = px + inGrid.in * dx, bx = px + inGrid.out * dx, ay = py + inGrid.in * dy, by = py + inGrid.out * dy;
    const int xa = std::max(window[0], (int)floor((fmin(ax, bx) - gl) / cw) - 1);
    const int xb = std::min(window[2], (int)floor((fmax(ax, bx) - gl) / cw) + 2);
    const int ya = std::max(window[1], (int)floor((gt - fmax(ay, by)) / ch) - 1);
    const int yb = std::min(window[3], (int)floor((gt - fmin(ay, by)) / ch) + 2);
    for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x) {
            if (x < 0 || y < 0 || x >= cols || y >= rows)
                continue;
            double left = gl + cw * x, top = gt - ch * y;
            Span s = Clip(px, py, dx, dy, t0, t1, left, top - ch, left + cw, top);
            // Grown cells catch what the walk may visit on a graze.
            Span g = Clip(px, py, dx, dy, t0, t1, left - slack, top - ch - slack, left + cw + slack, top + slack);
            if ((s.out - s.in) * len > slack)
                hits.push_back({s.in, {x, y}});
            else if (g.out >= g.in)
                grazed->push_back({x, y});
        }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.in < b.in; });
    std::vector<Cell> out;
    for (const Hit& h : hits)
        out.push_back(h.cell);
    return out;
}

std::vector<Cell> WithoutGrazed(const std::vector<Cell>& cells, const std::vector<Cell>& grazed) {
    std::vector<Cell> out;
    for (const Cell& c : cells)
        if (std::find(grazed.begin(), grazed.end(), c) == grazed.end())
            out.push_back(c);
    return out;
}

TEST(GridWalk, SegmentsAndRaysMatchABruteForceList) {
    // A grid of 40 x 30 cells of 25 x 20 units with its corner off the origin.
    const GridWalkRect grid = {-300, -100, 700, 500};
    const int cols = 40, rows = 30;
    std::mt19937 random(107);
    std::uniform_real_distribution<float> x(-500, 900), y(-300, 700), angle(0, 6.2831853f);
    const int whole[4] = {0, 0, cols, rows};
    int cellsMet = 0;
    for (int i = 0; i < 100000; ++i) {
        GridWalk w;
        GridWalkInit(&w, grid, cols, rows);
        std::vector<Cell> grazed, expected, walked;
        std::string dbg;
        if (i % 2 == 0) {
            const Vec2 from = {x(random), y(random)}, to = {x(random), y(random)};
            walked = Walk(&w, GridWalkBegin(&w, from, to));
            const double dx = (double)to.x - from.x, dy = (double)to.y - from.y;
            expected = Reference(from.x, from.y, dx, dy, 0, 1, grid.left, grid.top, 25, 20, cols, rows, whole, &grazed);
        } else {
            const float a = angle(random);
            const Vec2 at = {x(random), y(random)}, dir = {cosf(a), sinf(a)};
            const GridWalkRect clip = {x(random) - 200, y(random) - 200, 0, 0};
            GridWalkRect c = {clip.left, clip.bottom, clip.left + 400, clip.bottom + 400};
            walked = Walk(&w, GridWalkBeginClipped(&w, at, dir, c));
            dbg = std::to_string(at.x) + "," + std::to_string(at.y) + " dir " + std::to_string(dir.x) + "," +
                  std::to_string(dir.y) + " clip " + std::to_string(c.left) + "," + std::to_string(c.bottom);
            int window[4] = {(int)floor((fmax(c.left, grid.left) - grid.left) / 25),
                             (int)floor((grid.top - fmin(c.top, grid.top)) / 20),
                             (int)ceil((fmin(c.right, grid.right) - grid.left) / 25),
                             (int)ceil((grid.top - fmax(c.bottom, grid.bottom)) / 20)};
            // The ray walk stops at the first cell outside the window.
            std::vector<Cell> all =
                Reference(at.x, at.y, dir.x, dir.y, 0, 1e7, grid.left, grid.top, 25, 20, cols, rows, whole, &grazed);
            for (const Cell& cell : all) {
                if (cell.first < window[0] || cell.first >= window[2] || cell.second < window[1] ||
                    cell.second >= window[3]) {
                    if (!expected.empty())
                        break;
                    // Before the window: the walk starts where the ray enters
                    // the grid, and that cell must lie in the window.
                    expected.push_back({-1, -1});
                    break;
                }
                expected.push_back(cell);
            }
            if (!expected.empty() && expected[0].first == -1)
                expected.clear();
        }
        auto isGrazed = [&](const Cell& c) { return std::find(grazed.begin(), grazed.end(), c) != grazed.end(); };
        std::vector<Cell> got = WithoutGrazed(walked, grazed), want = WithoutGrazed(expected, grazed);
        if (i % 2) {
            // A ray that starts or stops in a cell it only grazes decides the
            // window test on that cell: the rest of the walk must still agree.
            if ((!walked.empty() && isGrazed(walked[0])) || (!expected.empty() && isGrazed(expected[0])))
                continue;
            if (!walked.empty() && isGrazed(walked.back()) && got.size() < want.size())
                want.resize(got.size());
        }
        ASSERT_EQ(got, want) << i << " " << dbg;
        for (size_t k = 1; k < walked.size(); ++k)
            ASSERT_EQ(abs(walked[k].first - walked[k - 1].first) + abs(walked[k].second - walked[k - 1].second), 1)
                << i << ": steps go to a side neighbour";
        cellsMet += (int)walked.size();
    }
    EXPECT_GT(cellsMet, 500000);
}

TEST(GridWalk, BordersArePinned) {
    // 4 x 4 cells of 4 units over (0, 0)-(16, 16); rows count from the top.
    const GridWalkRect grid = {0, 0, 16, 16};
    struct Case {
        const char*       what;
        bool              ray;
        Vec2              a, b;  // from and to, or point and direction
        std::vector<Cell> cells;
    } cases[] = {
        {"inside one cell", false, {1, 1}, {3, 2}, {{0, 3}}},
        {"zero length", false, {5, 5}, {5, 5}, {{1, 2}}},
        {"enters at the nearest side", false, {-4, 2}, {6, 2}, {{0, 3}, {1, 3}}},
        {"misses the grid", false, {-4, 20}, {20, 18}, {}},
        {"ends before the grid", false, {-10, 2}, {-1, 2}, {}},
        {"on the right edge, pointing in", false, {16, 6}, {9, 6}, {{3, 2}, {2, 2}}},
        {"along a grid line", false, {4, 1}, {4, 15}, {{1, 3}, {1, 2}, {1, 1}, {1, 0}}},
        // Through the corner (4, 4): up first, then right.
        {"diagonal through a corner", true, {1, 0}, {3, 4}, {{0, 3}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {3, 0}}},
        // Ends whose difference overflows a float: the walk once stood still
        // in its first cell for ever.
        {"to a far end", false, {6, 2}, {6, 3e38f}, {{1, 3}, {1, 2}, {1, 1}, {1, 0}}},
        {"between far ends", false, {6, -3e38f}, {6, 3e38f}, {{1, 3}, {1, 2}, {1, 1}, {1, 0}}},
        {"a diagonal to a far end", false, {1, 1}, {3e38f, 3e38f},
         {{0, 3}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        GridWalk w;
        GridWalkInit(&w, grid, 4, 4);
        bool started = c.ray ? GridWalkBeginClipped(&w, c.a, c.b, {0, 0, 16, 16}) : GridWalkBegin(&w, c.a, c.b);
        std::vector<Cell> walked = Walk(&w, started);
        EXPECT_EQ(walked, c.cells) << c.what;
    }
    // The cell rectangle of the current cell.
    GridWalk w;
    GridWalkInit(&w, grid, 4, 4);
    ASSERT_TRUE(GridWalkBegin(&w, {5, 13}, {5, 13}));
    GridWalkRect r = GridWalkCellRect(&w);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.top, 16);
    // A window outside the grid opens no cell; nor does a grid without cells.
    EXPECT_FALSE(GridWalkBeginClipped(&w, {1, 1}, {1, 0}, {100, 100, 200, 200}));
    GridWalkInit(&w, grid, 0, 4);
    EXPECT_FALSE(GridWalkBegin(&w, {1, 1}, {2, 2}));
}

// The walk adds up its distances to the next lines: over a whole 256-cell
// map a diagonal through every corner must still tie at each one and take
// the row step first, both ways, and end in the far corner cell.
TEST(GridWalk, ADiagonalAcrossAWholeMapTakesTheRowFirstAtEveryCorner) {
    const GridWalkRect grid = {0, 0, 24576, 24576};
    struct Case {
        Vec2 from, to;
        Cell first, last;
        int  rowStep;
    } cases[] = {
        {{0, 0}, {24576, 24576}, {0, 255}, {255, 0}, -1},
        {{24575.5f, 24575.5f}, {0, 0}, {255, 0}, {0, 255}, 1},
    };
    for (const Case& c : cases) {
        GridWalk w;
        GridWalkInit(&w, grid, 256, 256);
        const std::vector<Cell> walked = Walk(&w, GridWalkBegin(&w, c.from, c.to));
        ASSERT_EQ(walked.size(), 511u);
        EXPECT_EQ(walked.front(), c.first);
        EXPECT_EQ(walked.back(), c.last);
        for (size_t k = 1; k < walked.size(); ++k)
            ASSERT_EQ(walked[k].second - walked[k - 1].second, k % 2 ? c.rowStep : 0) << k;
    }
}

}  // namespace gridwalk_test
