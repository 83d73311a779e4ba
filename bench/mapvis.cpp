// The visibility grid over 27 x 27 chunks of hills: a full update (heights of
// the 25 x 25 chunks read and reduced, every sight line cast, the pyramids
// built), a recast after the camera moved one cell, and the per-frame
// pyramids alone.  With a file name it also writes the window's height
// samples as an ESRI ASCII grid and the eye, for an outside viewshed tool
// (bench/mapvis-gdal.sh runs GDAL's on it).
#include "benchtime.h"
#include "engine/map/mapvisint.h"

#include <math.h>
#include <stdio.h>

#include <vector>

namespace {

constexpr uint32_t CHUNKS = 27, SAMPLES = CHUNKS * 32 + 1;
std::vector<float> s_z;

void Read(void*, uint32_t x0, uint32_t y0, float out[33 * 33]) {
    for (uint32_t y = 0; y < 33; ++y)
        for (uint32_t x = 0; x < 33; ++x)
            out[y * 33 + x] = s_z[(size_t)(y0 + y) * SAMPLES + x0 + x];
}

}  // namespace

int main(int argc, char** argv) {
    s_z.resize((size_t)SAMPLES * SAMPLES);
    for (uint32_t y = 0; y < SAMPLES; ++y)
        for (uint32_t x = 0; x < SAMPLES; ++x)
            s_z[(size_t)y * SAMPLES + x] = -(900.0f * sinf((float)x * 0.021f) * cosf((float)y * 0.017f) + 900.0f +
                                             300.0f * sinf((float)(x + 2 * y) * 0.09f));
    const MapRect rect = {0.0f, 0.0f, CHUNKS * 3072.0f, CHUNKS * 3072.0f};
    const MapVisSource source = {rect, Read, nullptr, nullptr, nullptr};
    const float eyeX = 13.5f * 3072.0f, eyeY = 13.5f * 3072.0f;
    const uint32_t col = (uint32_t)(eyeX / 96), row = (uint32_t)((rect.y1 - eyeY) / 96);
    const float eyeZ = s_z[(size_t)row * SAMPLES + col] - 200.0f;
    uint32_t changed, water;

    const double full = BenchSecondsPerCall([&](unsigned) {
        MapVisReset();
        IMapVisUpdate(source, eyeX, eyeY, eyeZ, 1.0e6f, &changed, &water);
    });
    printf("mapvis: full update (heights, lines, pyramids): %.2f ms\n", full * 1e3);
    const double recast = BenchSecondsPerCall([&](unsigned call) {
        IMapVisUpdate(source, eyeX + (call & 1) * 192.0f, eyeY, eyeZ, 1.0e6f, &changed, &water);
    });
    printf("mapvis: recast after a one-cell move: %.3f ms\n", recast * 1e3);
    const double frame = BenchSecondsPerCall([&](unsigned) {
        IMapVisUpdate(source, eyeX + 192.0f, eyeY, eyeZ + 10.0f, 1.0e6f, &changed, &water);
    });
    printf("mapvis: a frame without a recast (pyramids only): %.3f ms\n", frame * 1e3);

    if (argc > 1) {
        // The 801 x 801 samples of the window (origin: chunk 1, 1), rows
        // from the top; heights upward (z negated).
        FILE* f = fopen(argv[1], "w");
        if (!f)
            return 1;
        fprintf(f, "ncols 801\nnrows 801\nxllcorner 3072\nyllcorner %g\ncellsize 96\n", rect.y1 - 3072.0f - 800 * 96.0f);
        for (uint32_t y = 32; y <= 32 + 800; ++y) {
            for (uint32_t x = 32; x <= 32 + 800; ++x)
                fprintf(f, "%g ", -s_z[(size_t)y * SAMPLES + x]);
            fprintf(f, "\n");
        }
        fclose(f);
        printf("mapvis: eye %g %g at height %g above the ground\n", eyeX, eyeY, 200.0f + 50.0f);
    }
    return 0;
}
