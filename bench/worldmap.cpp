// World map: a frontier rebuild at world-2 size (6144 x 4608 map units,
// cells of 25, about 120 control points of two factions) as a ratio to
// sampling the same field on the same grid alone (the part no tracer can
// avoid), and one chunk picture's decode into a texture as a ratio to
// decoding its file alone.
#include "benchtime.h"

#include "vx/ui/game/map/wmfrontier.h"
#include "vx/ui/game/map/wmview.h"

#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"

#include <stdio.h>
#include <string.h>

#include <vector>

static volatile float s_sink;

// A 512 x 512 true-colour TGA with a grid drawn in.
static std::vector<uint8_t> ChunkPicture() {
    std::vector<uint8_t> tga(18 + 512 * 512 * 4);
    tga[2] = 2;
    tga[13] = 2;
    tga[15] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            const uint32_t c = x % 64 == 0 || y % 64 == 0 ? 0xFF202020 : 0xFF4080C0 + x;
            memcpy(&tga[18 + (y * 512 + x) * 4], &c, 4);
        }
    return tga;
}

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    // Two factions' locations scattered over world 2's area, faction 0 in
    // the west with a few enclaves of faction 1.
    WmFrontier* frontier = WmFrontierCreate(1);  // no faction entries: tracing alone
    const unsigned points = BenchQuick() ? 30 : 120;
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
    for (unsigned i = 0; i < points; ++i) {
        const float x = (float)(next() % 6144), y = (float)(next() % 4608);
        const uint32_t faction = x < 3072 ? (i % 17 == 0 ? 1 : 0) : (i % 19 == 0 ? 0 : 1);
        WmFrontierSetControlPoint(frontier, i + 1, faction, {x, -y});
    }
    const WmFrontierRaster raster = WmFrontierRasterBounds(frontier);
    unsigned nodes = 0;
    const double trace = BenchSecondsPerCall([&](unsigned) {
        TArray<WmFrontierChain> chains;
        WmFrontierTrace(frontier, 0, &chains);
        nodes = 0;
        for (const WmFrontierChain& chain : chains)
            nodes += chain.nodes.Count();
    });
    const double sample = BenchSecondsPerCall([&](unsigned) {
        float sum = 0;
        const float cell = (raster.right - raster.left) / (float)raster.columns;
        for (unsigned r = 0; r < raster.rows; ++r)
            for (unsigned c = 0; c < raster.columns; ++c)
                sum += WmFrontierSampleAt(frontier, 0, {raster.left + (float)(c + 1) * cell,
                                                        raster.bottom + (float)(r + 1) * cell}).value;
        s_sink = sum;
    });
    printf("frontier trace (%u x %u cells, %u points, %u nodes): %8.2f ms, %.2f x sampling the field alone\n",
           raster.columns, raster.rows, points, nodes, trace * 1e3, trace / sample);
    WmFrontierDestroy(frontier);

    const std::vector<uint8_t> file = ChunkPicture();
    const double decode = BenchSecondsPerCall([&](unsigned) {
        uint8_t** bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims = {};
        uint32_t levels = 0;
        if (GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels))
            GrImageFree(bits);
    });
    const double chunk = BenchSecondsPerCall([&](unsigned) {
        uint8_t** bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims = {};
        uint32_t levels = 0;
        if (!GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels))
            return;
        HGrTexture texture = GrTextureCreate(bits, format, dims, levels,
                                             GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL);
        if (texture)
            HandleClose(texture);
    });
    printf("chunk picture into a texture:   %8.2f ms, %.2f x decoding the file alone (%.2f ms)\n", chunk * 1e3,
           chunk / decode, decode * 1e3);

    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
