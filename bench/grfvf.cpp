// Vertex conversion: the registered converters of the common pairs against
// the general path and a plain block copy, in millions of vertices a second.
#include "benchtime.h"
#include "engine/gr/grfvf.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Vertices converted in each timed call. Report divides by the same constant, so call and rate
// stay in step.
constexpr uint32_t VERTICES = 4096;

// Takes the seconds of one call, not of one vertex: 20.48 us for 4096 vertices prints as 200.0 M
// vertices/s.
void Report(const char* name, double seconds) {
    printf("grfvf: %-44s %8.1f M vertices/s\n", name, VERTICES / seconds / 1e6);
}

}  // namespace

int main() {
    std::vector<GrMatrix> matrices(256);
    for (GrMatrix& m : matrices)
        GrMatrixIdentity(&m);
    // Both buffers allow 84 bytes a vertex, so a format added to the pairs must not have a larger
    // stride.
    std::vector<uint8_t> source(VERTICES * 84), dest(VERTICES * 84);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (uint8_t)(i * 7);
    // Offset 12 in a 36-byte vertex. Left as the byte pattern, the words would hold arbitrary
    // values; zero keeps them inside the 256 matrices.
    for (uint32_t i = 0; i < VERTICES; ++i)  // sane group words
        memset(&source[i * 36 + 12], 0, 4);

    struct Pair {
        const char* name;
        uint32_t dest, source;
    } pairs[] = {
        {"0x105 from 0x107 (groups resolved)", 0x0105, 0x0107},
        {"0x305 from 0x305 forced through record 0", 0x0305, 0x0305},
        {"0x005 from 0x105 (set dropped)", 0x0005, 0x0105},
        {"0x341 from 0x335 (frame packed)", 0x0341, 0x0335},
    };
    for (const Pair& pair : pairs) {
        // Only the pair with equal formats is forced, which keeps it from being timed as the
        // unforced equal-format case measured last.
        bool force = pair.dest == pair.source;
        bool transform = force || ((pair.source & GR_FVF_GROUP) && !(pair.dest & GR_FVF_GROUP));
        Report(pair.name, BenchSecondsPerCall([&](unsigned) {
                   GrFvfConvertEx(dest.data(), 0, pair.dest, source.data(), pair.source, VERTICES, matrices.data(),
                                  256, force);
               }));
        Report("  general path", BenchSecondsPerCall([&](unsigned) {
                   GrFvfConvertGeneral(dest.data(), pair.dest, source.data(), pair.source, VERTICES, matrices.data(),
                                       256, transform);
               }));
    }
    Report("0x105 from 0x105 (equal formats)", BenchSecondsPerCall([&](unsigned) {
               GrFvfConvert(dest.data(), 0x0105, source.data(), 0x0105, VERTICES, nullptr, 0);
           }));
    Report("  memcpy of the same bytes", BenchSecondsPerCall([&](unsigned) {
               memcpy(dest.data(), source.data(), VERTICES * 32);
               // The empty assembly claims to read the destination, so the compiler cannot drop
               // the memcpy as a dead store.
               __asm__ volatile("" : : "r"(dest.data()) : "memory");
           }));
    return 0;
}
