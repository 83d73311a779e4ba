// Path data from the tests' path writer: the two-plane fixture, one with
// many stacked planes of one prop, one with a larger obstacle grid, and a
// random world of obstacles cut into trapezoids over the map's middle.
#include "fuzz/seed/seed.h"
#include "tests/path/pathmaker.h"
#include "tests/path/pathwriter.h"

static void Write(const char* dir, const char* name, const pathw::Data& d) {
    std::vector<uint8_t> b = pathw::Write(d).b;
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "two-planes", pathw::TwoPlanes());

    pathw::Data stacked = pathw::TwoPlanes();
    pathw::Plane floor;
    floor.rects = {{-500, -500, 0, 0}, {0, -500, 500, 0}};
    floor.rects[0].above[0] = 1;
    for (int i = 0; i < 3; ++i)
        stacked.planes.push_back(floor);
    stacked.props = {0, 5, 5, 5, 9};
    Write(dir, "stacked", stacked);

    pathw::Data grid = pathw::TwoPlanes();
    grid.obstacles.columns = grid.obstacles.rows = 2;
    grid.obstacles.circles = {{-300, 300, 50}, {300, 300, 80}, {0, -200, 30}};
    grid.obstacles.cells = {{1, 0}, {1, 1}, {1, 2}, {2, 1}};
    Write(dir, "obstacles", grid);

    // Shifted so that the target's points fall inside it.
    pathw::Data world = pathm::WorldData(pathm::RandomWorld(5, 6, 6, 300));
    pathw::Plane& plane = world.planes[0];
    for (pathw::Point& v : plane.vertices)
        v = {v.x - 900, v.y - 900};
    for (pathw::Trap& t : plane.traps) {
        t.top -= 900;
        t.bottom -= 900;
        t.tl -= 900;
        t.tr -= 900;
        t.bl -= 900;
        t.br -= 900;
    }
    Write(dir, "world", world);
    return 0;
}
