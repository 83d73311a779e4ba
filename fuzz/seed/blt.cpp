// Images of every format made by the blits themselves from one ARGB 8888
// picture (gradients, an alpha ramp, a hard edge), each with a header that
// converts it into another format over a rectangle inside it.
#include "engine/gr/img/imgblt.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>
#include <vector>

int main(int argc, char** argv) {
    const char*   dir = SeedDir(argc, argv);
    const Coord2u dims = { 12, 9 };
    std::vector<uint32_t> picture(dims.x * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            picture[y * dims.x + x] = (255 - 20 * x) << 24 | (x < 6 ? 0xFF0000u : 0x00FF00u) | (25 * y) << 0;
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i * 0x010203u;
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        GrFormat format = (GrFormat)f;
        if (format == GR_FORMAT_R32F)
            continue;  // no blitter writes it; the fuzzer makes its own floats
        uint32_t pitch;
        ImgBltCalcLevelPitches(format, dims.x, 1, &pitch);
        uint32_t rows = ImgFmtClassify(format) & IMG_FMT_COMPRESSED ? (dims.y + 3) / 4 : dims.y;
        std::vector<uint8_t> image((size_t)pitch * rows);
        uint8_t*       destBits[1] = { image.data() };
        const uint8_t* sourceBits[1] = { (const uint8_t*)picture.data() };
        ImgBltLevels(destBits, palette, format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
                     nullptr);
        // Into the format two places on, a rectangle from (4, 4), two levels.
        std::vector<uint8_t> input = { (uint8_t)((f + 2) % GR_FORMATS), (uint8_t)f, 0, (uint8_t)(dims.x - 1),
                                       (uint8_t)(dims.y - 1), 4, 4, 5, 3, 0, 1 };
        input.insert(input.end(), image.begin(), image.end());
        char name[32];
        snprintf(name, sizeof(name), "from-%u", f);
        SeedWrite(dir, name, input.data(), input.size());
        // And into ARGB 8888 whole, with padded rows.
        input[0] = GR_FORMAT_ARGB8888;
        input[9] = 2;
        snprintf(name, sizeof(name), "argb-%u", f);
        SeedWrite(dir, name, input.data(), input.size());
    }
    return 0;
}
