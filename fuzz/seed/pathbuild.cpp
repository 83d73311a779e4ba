// Plane outlines for the plane builder's target, on its lattice of 8-unit
// steps: a square with a square hole, a triangle, a square whose sides are
// drawn twice and overlapping, and a crossing star.
#include "fuzz/seed/seed.h"

#include <vector>

namespace {

// A lattice byte for a coordinate from -256 to 248 in steps of 8.
uint8_t L(int v) { return (uint8_t)(((v + 256) / 8) & 0x3F); }

struct Out {
    std::vector<uint8_t> b;
    void Start(int x, int y) { b.push_back(L(x)), b.push_back(L(y)); }
    void Seg(int x0, int y0, int x1, int y1) { b.push_back(L(x0)), b.push_back(L(y0)), b.push_back(L(x1)), b.push_back(L(y1)); }
    void Ring(const std::vector<std::pair<int, int>>& p) {
        for (size_t i = 0; i < p.size(); ++i)
            Seg(p[i].first, p[i].second, p[(i + 1) % p.size()].first, p[(i + 1) % p.size()].second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Out ring;
    ring.b.push_back(0);  // one start point
    ring.Start(-160, 0);
    ring.Ring({{-200, -200}, {200, -200}, {200, 200}, {-200, 200}});
    ring.Ring({{-80, -80}, {80, -80}, {80, 80}, {-80, 80}});
    SeedWrite(dir, "ring", ring.b.data(), ring.b.size());

    Out tri;
    tri.b.push_back(1);  // two start points, one outside
    tri.Start(0, 0);
    tri.Start(240, 240);
    tri.Ring({{-160, -120}, {160, -120}, {0, 200}});
    SeedWrite(dir, "triangle", tri.b.data(), tri.b.size());

    Out twice;
    twice.b.push_back(0);
    twice.Start(8, 8);
    twice.Ring({{-96, -96}, {96, -96}, {96, 96}, {-96, 96}});
    twice.Seg(-96, -48, -96, 48);
    twice.Seg(-96, 0, -96, 160);
    twice.Seg(-96, -96, 96, -96);
    SeedWrite(dir, "overlaps", twice.b.data(), twice.b.size());

    Out star;
    star.b.push_back(0);
    star.Start(0, 8);
    star.Ring({{0, 200}, {120, -160}, {-192, 64}, {192, 64}, {-120, -160}});
    SeedWrite(dir, "star", star.b.data(), star.b.size());
    return 0;
}
