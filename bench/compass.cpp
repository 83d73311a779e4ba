// Compass minimap: refilling one 32-texel strip (a 128-texel column of the
// wrap-around buffer, from a 512-texel chunk picture through the chunk
// cache) as a ratio to a memcpy of the same bytes, the least any refill
// costs.
#include "benchtime.h"

#include "vx/ui/game/compass/compassfill.h"

#include <stdio.h>
#include <string.h>

#include <vector>

static volatile uint8_t s_sink;

int main() {
    std::vector<uint8_t> chunk(COMPASS_CHUNK_SIZE * COMPASS_CHUNK_SIZE / 2);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = (uint8_t)(i * 131 + 7);
    CompassFill fill;
    CompassFillInit(&fill);
    fill.mission = {0, 0, 4096, 4096};
    fill.context = chunk.data();
    fill.load = [](void* context, int32_t, int32_t, CompassPicture* picture, void**) {
        *picture = CompassPicture{(const uint8_t*)context, COMPASS_CHUNK_SIZE, COMPASS_CHUNK_SIZE};
    };
    std::vector<uint8_t> texels(COMPASS_TEX_BYTES), copy(COMPASS_TEX_BYTES);
    // A column of 32 x 128 texels: 8 x 32 blocks.
    const uint32_t stripBytes = 32 * 128 / 2;
    const double strip = BenchSecondsPerCall([&](unsigned call) {
        const int32_t x = 64 + (int32_t)(call % 8) * 32;
        CompassFillRect(&fill, texels.data(), {x, 256, x + 32, 384});
        s_sink = texels[(call * 97) % COMPASS_TEX_BYTES];
    });
    const double plain = BenchSecondsPerCall([&](unsigned call) {
        memcpy(copy.data() + (call % 2) * stripBytes, chunk.data() + (call % 64) * stripBytes, stripBytes);
        s_sink = copy[(call * 97) % stripBytes];
    });
    printf("compass: one 32-texel strip refilled %.2f us, memcpy of its %u bytes %.3f us, ratio %.1f\n",
           strip * 1e6, stripBytes, plain * 1e6, strip / plain);
    CompassFillReset(&fill);
    return 0;
}
