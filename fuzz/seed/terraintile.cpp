// Tile texture files: shipped 256 x 256 DXT3 tiles (one level and a whole
// chain) written by the image library, and their expanded form.
#include "engine/gr/grimage.h"
#include "engine/map/terrain/terrainint.h"
#include "fuzz/seed/seed.h"

// Fills a 256 x 256 ARGB image with a seeded pattern, compresses it to DXT3 and saves it as an
// in-memory dds file. The main function stores a one-level and a full-chain file, then expands the
// one-level file for the third seed.
static TArray<uint8_t> Tile(uint32_t levels, uint32_t seed) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {256, 256}, 1, nullptr);
    // The row number is repeated in all four bytes, so row 2 mixes in 0x02020202.
    for (uint32_t i = 0; i < 256 * 256; ++i)
        ((uint32_t*)argb[0])[i] = (i * seed * 2654435761u) ^ (i >> 8) * 0x01010101u;
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT3, {256, 256}, levels, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {256, 256}, 1, 0);
    if (levels > 1)
        GrImageBuildMips(dxt, nullptr, GR_FORMAT_DXT3, {256, 256}, 1, levels, 0.0f);
    TArray<uint8_t> file;
    GrImageSaveToMemory(&file, "dds", dxt, nullptr, GR_FORMAT_DXT3, {256, 256}, levels);
    GrImageFree(argb);
    GrImageFree(dxt);
    return file;
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Nine levels halve 256 down to 1.
    const TArray<uint8_t> one = Tile(1, 3), chain = Tile(9, 7);
    SeedWrite(dir, "shipped-one-level", one.Ptr(), one.Count());
    SeedWrite(dir, "shipped-chain", chain.Ptr(), chain.Count());
    TArray<uint8_t> expanded;
    // A failure here returns 1 with both shipped seeds already written.
    if (!TerrainTextureBloat(one.Ptr(), one.Count(), &expanded)) {
        fprintf(stderr, "seed: the tile does not expand\n");
        return 1;
    }
    SeedWrite(dir, "expanded", expanded.Ptr(), expanded.Count());
    return 0;
}
