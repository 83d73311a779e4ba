// Graphics core: the view test of a bound against a plain sphere test, and
// device id look-ups alone and with four threads looking up at once.
#include "benchtime.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

#include <stdio.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// A view 60 wide, 40 high and 1000 deep from the origin along +y.
const GrPlane VIEW[6] = {
    {0.998f, -0.06f, 0, 0}, {0, -0.04f, 0.999f, 0}, {-0.998f, -0.06f, 0, 0},
    {0, -0.04f, -0.999f, 0}, {0, 1, 0, -1000}, {0, -1, 0, 1},  // the sixth: a near plane, for the sphere test
};

volatile unsigned s_sink;

bool SphereTest(const GrBound& b) {
    for (const GrPlane& p : VIEW)
        if (p.a * b.centre.x + p.b * b.centre.y + p.c * b.centre.z + p.d > b.m_sphereRadius)
            return false;
    return true;
}

}  // namespace

int main() {
    std::mt19937 random(45);
    std::uniform_real_distribution<float> x(-80, 80), y(-50, 1100), r(0.5f, 20);
    std::vector<GrBound> bounds(4096);
    for (GrBound& b : bounds) {
        float radius = r(random);
        b = {{x(random), y(random), x(random) * 0.6f}, radius, {radius * 0.7f, radius * 0.5f, radius * 0.4f}};
    }
    const unsigned n = (unsigned)bounds.size();

    double view = BenchSecondsPerCall([&](unsigned i) {
        float depth;
        s_sink = s_sink + GrBoundTestView(bounds[i % n], VIEW, 1000, 0, nullptr, &depth);
    });
    double sphere = BenchSecondsPerCall([&](unsigned i) { s_sink = s_sink + SphereTest(bounds[i % n]); });
    printf("GrBoundTestView: %.1f ns a bound; sphere against six planes: %.1f ns\n", view * 1e9, sphere * 1e9);

    // Ids of one table, looked up alone and by four threads together.
    static CIGrIdObject* s_fake[1024];
    std::vector<DdiId> ids;
    for (unsigned i = 0; i < 1024; ++i)
        ids.push_back(IGrIdAdd(DDI_ID_VERTEX_PROGRAM, s_fake[i] = reinterpret_cast<CIGrIdObject*>((i + 1) * 16)));
    double alone = BenchSecondsPerCall([&](unsigned i) {
        s_sink = s_sink + (IGrIdLookup(DDI_ID_VERTEX_PROGRAM, ids[i & 1023]) != nullptr);
    });

    constexpr unsigned THREADS = 4, LOOKUPS = 2000000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            unsigned found = 0;
            for (unsigned i = 0; i < LOOKUPS; ++i)
                found += IGrIdLookup(DDI_ID_VERTEX_PROGRAM, ids[(i + t * 256) & 1023]) != nullptr;
            s_sink = s_sink + found;
        });
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("id look-up: %.1f ns alone; %.1f ns a look-up with %u threads at once (wall time per look-up per thread)\n",
           alone * 1e9, seconds / LOOKUPS * 1e9, THREADS);
    for (DdiId id : ids)
        IGrIdRemove(DDI_ID_VERTEX_PROGRAM, id);
    return 0;
}
