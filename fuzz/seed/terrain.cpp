// Terrain chunks from the tests' terrain writer, behind the target's
// selector byte: expanded and stripped chunks of one and several chunks
// (with and without the shiny record), one height record, one shadow bitmap.
#include "base/rtl/array.h"
#include "engine/map/terrain/terrain.h"
#include "fuzz/seed/seed.h"
#include "tests/map/terrainwriter.h"

#include <math.h>

// Builds terrain seeds from one default land and one patterned land, each as an expanded and a
// stripped chunk, then adds single height and shadow records from the patterned one. Intensity is
// handed to the expanded writer as a callback, turning the sun angle into a unit vector in the x-z
// plane and copying the result into the vector type returned. Write puts the selector byte ahead
// of each payload.
static std::vector<uint8_t> Intensity(uint32_t dx, uint32_t dy, float sun, const std::vector<uint8_t>& heights) {
    TArray<uint8_t> out;
    TerrainComputeIntensity({dx, dy}, {cosf(sun), 0.0f, sinf(sun)}, heights.data(), &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

static void Write(const char* dir, const char* name, uint8_t which, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out = {which};
    out.insert(out.end(), payload.begin(), payload.end());
    SeedWrite(dir, name, out.data(), out.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    trnw::Land flat;
    trnw::Land hills;
    hills.gridX = 2;
    // The remainder is 0 to 49, so heights run from -400 to 384 in steps of 16; x = 1, y = 1 gives
    // 48 * 16 - 400 = 368.
    hills.height = [](uint32_t x, uint32_t y) { return (int32_t)((x * 37 + y * 11) % 50) * 16 - 400; };
    hills.tileTypes = {0, 1};
    hills.tileFlags = {0x04, 0x42};
    // Stripes 24 columns wide alternate between 0 and 1: x = 23 gives 0, x = 24 gives 1, x = 48
    // gives 0 again.
    hills.tile = [](uint32_t x, uint32_t) { return (uint8_t)(x / 24 % 2); };
    hills.variant = [](uint32_t x, uint32_t y) { return (uint8_t)((x + y) & 3); };
    hills.shadow = [](uint32_t, uint32_t, uint32_t x, uint32_t y) { return x + y > 300; };
    hills.shiny = true;
    Write(dir, "expanded-flat", 0, trnw::Expanded(flat, Intensity).b);
    Write(dir, "expanded-hills", 0, trnw::Expanded(hills, Intensity).b);
    Write(dir, "stripped-flat", 1, trnw::Stripped(flat).b);
    Write(dir, "stripped-hills", 1, trnw::Stripped(hills).b);
    trnw::BitOut record;
    trnw::HeightChunk(hills, 1, 0, &record);
    Write(dir, "heights", 2, record.b);
    mapw::Bytes runs;
    // Rows 0 to 29 never exceed the sum of 300 and stay clear; row 30 sets only x = 271.
    for (uint32_t y = 0; y < 272; ++y) {
        std::vector<bool> row(272);
        for (uint32_t x = 0; x < 272; ++x)
            row[x] = hills.shadow(0, 0, x, y);
        trnw::ShadowRow(row, &runs);
    }
    Write(dir, "shadow", 3, runs.b);
    return 0;
}
