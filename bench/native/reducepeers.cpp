// Mesh reduction against meshoptimizer's meshopt_simplify, natively on one
// thread: a UV sphere of 20,000 triangles with texture seams, reduced by both
// to the same triangle count (a quarter and a twelfth of the input), in input
// triangles per second, with the symmetric Hausdorff distance of each result
// to the sphere, sampled at the vertices and triangle centres of both meshes.
// meshoptimizer sees positions only; ours welds the seams and weighs the
// texture coordinates too.
#include "bench/benchtime.h"
#include "bench/uvsphere.h"
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <meshoptimizer.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

struct P {
    double x, y, z;
};
P Sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P Mad(P a, P d, double t) { return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t}; }

// Squared distance from p to triangle abc (the closest-point regions).
double DistanceSq(P p, P a, P b, P c) {
    P ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    P q;
    if (d1 <= 0 && d2 <= 0) {
        q = a;
    } else {
        P bp = Sub(p, b);
        double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
        P cp = Sub(p, c);
        double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
        double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3)
            q = b;
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            q = Mad(a, ab, d1 / (d1 - d3));
        else if (d6 >= 0 && d5 <= d6)
            q = c;
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            q = Mad(a, ac, d2 / (d2 - d6));
        else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
            q = Mad(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else {
            double denom = 1 / (va + vb + vc);
            q = Mad(Mad(a, ab, vb * denom), ac, vc * denom);
        }
    }
    P d = Sub(p, q);
    return Dot(d, d);
}

template <class Index> struct Mesh {
    const std::vector<float>* vertices;
    std::vector<Index>        indices;
    P At(size_t i) const { return {(*vertices)[5 * indices[i]], (*vertices)[5 * indices[i] + 1], (*vertices)[5 * indices[i] + 2]}; }
};

// The largest distance from the samples of `from` to the surface of `to`.
template <class A, class B> double OneWay(const Mesh<A>& from, const Mesh<B>& to) {
    std::vector<P> samples;
    for (size_t i = 0; i < from.indices.size(); i += 3) {
        P a = from.At(i), b = from.At(i + 1), c = from.At(i + 2);
        samples.insert(samples.end(), {a, {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3}});
    }
    double worst = 0;
    for (const P& p : samples) {
        double best = 1e300;
        for (size_t i = 0; i < to.indices.size() && best > worst; i += 3)
            best = std::min(best, DistanceSq(p, to.At(i), to.At(i + 1), to.At(i + 2)));
        worst = std::max(worst, best);
    }
    return sqrt(worst);
}

template <class A, class B> double Hausdorff(const Mesh<A>& a, const Mesh<B>& b) {
    return std::max(OneWay(a, b), OneWay(b, a));
}

}  // namespace

int main() {
    BenchSphere sphere = BenchSphereMake(100, 101, 100);
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertexCount = (uint32_t)sphere.vertices.size() / 5;
    uint32_t indexCount = (uint32_t)sphere.indices.size(), triangles = indexCount / 3;
    Mesh<uint16_t> input{&sphere.vertices, sphere.indices};
    std::vector<unsigned> wide(sphere.indices.begin(), sphere.indices.end());
    printf("UV sphere: %u triangles, %u vertices (seams and poles doubled), radius 100\n", triangles, vertexCount);
    for (unsigned divisor : {4u, 12u}) {
        TArray<uint16_t> ours;
        // Processor time as well: on a busy machine the wall clock tells little.
        clock_t cpuStart = clock();
        unsigned calls = 0;
        double oursSeconds = BenchSecondsPerCall([&](unsigned) {
            ++calls;
            MeshAdjacency adjacency;
            MeshReduceBuildAdjacency(20, vertexCount, sphere.vertices.data(), indexCount, sphere.indices.data(), 0.1f,
                                     &adjacency);
            ours.Clear();
            MeshReduceByCount(fvf, vertexCount, sphere.vertices.data(), indexCount, sphere.indices.data(), 0, nullptr,
                              &adjacency, triangles / divisor, 100, 100, &ours);
        });
        double oursCpu = (double)(clock() - cpuStart) / CLOCKS_PER_SEC / calls;
        std::vector<unsigned> theirs(indexCount);
        size_t theirCount = 0;
        cpuStart = clock();
        calls = 0;
        double theirSeconds = BenchSecondsPerCall([&](unsigned) {
            ++calls;
            theirCount = meshopt_simplify(theirs.data(), wide.data(), indexCount, sphere.vertices.data(), vertexCount,
                                          20, ours.Count(), 1.0f, 0, nullptr);
        });
        double theirCpu = (double)(clock() - cpuStart) / CLOCKS_PER_SEC / calls;
        theirs.resize(theirCount);
        Mesh<uint16_t> oursMesh{&sphere.vertices, std::vector<uint16_t>(ours.begin(), ours.end())};
        Mesh<unsigned> theirMesh{&sphere.vertices, theirs};
        printf("to about 1/%u: ours %u triangles, %.0f input triangles/s (%.0f per second of processor time; "
               "goal >= 300000), Hausdorff %.3f; meshopt_simplify %zu triangles, %.0f input triangles/s, "
               "Hausdorff %.3f (%.0f per second of processor time); ours : theirs %.2fx (processor time %.2fx)\n",
               divisor, ours.Count() / 3, triangles / oursSeconds, triangles / oursCpu, Hausdorff(input, oursMesh),
               theirCount / 3, triangles / theirSeconds, Hausdorff(input, theirMesh), triangles / theirCpu,
               theirSeconds / oursSeconds, theirCpu / oursCpu);
    }
    return 0;
}
