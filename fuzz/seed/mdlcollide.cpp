// Collision containers written by the test writer of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/mdlwriter.h"

using namespace mdlwriter;

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Collision c;
    c.geomClass = 0x3;
    c.skelClass = 0x5;
    c.paths = {{0, 0, 1, 2, 3}, {2, 1, 4, 5, 6}, {1, 0, 7, 8, 9}};
    c.cylinders = {{0, 36, 72, 0}, {2, 10, 20, 0}};
    const float lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    // One box hull for each kind from 0 to 4, all with the same corners, so they differ only in
    // kind.
    for (uint32_t kind = 0; kind < 5; ++kind)
        c.hulls.push_back(BoxHull(lo, hi, kind));
    Bytes full = BuildCollision(c);
    SeedWrite(dir, "full", full.data(), full.size());
    // A default Collision, with none of the paths, cylinders or hulls added above.
    Collision empty;
    Bytes small = BuildCollision(empty);
    SeedWrite(dir, "class", small.data(), small.size());
    return 0;
}
