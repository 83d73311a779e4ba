// Terrain tile texture files from arbitrary bytes, as the terrain's loader
// takes them: the reader of an expanded file, then, for bytes that do not
// read and end in no expanded file's trailer, the expansion of the bytes as
// a shipped tile, whose result must read back.  (The loader never expands a
// file with a trailer, so neither does the target: those inputs cost a read
// only.)  Each image read is freed.
#include "base/rtl/err.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/gr/grimage.h"

static void Release(TerrainTile* tile) {
    GrImageFree(tile->hiRes);
    GrImageFree(tile->loRes);
    tile->hiRes = tile->loRes = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A tile with its whole chain is under 100 KB: larger inputs only make
    // the image decoders' work longer.
    if (size > 128 << 10)
        return 0;
    TerrainTile tile;
    if (TerrainTileParse(data, (uint32_t)size, &tile)) {
        ASSERT_TEXT(tile.hiRes && tile.loRes, "a read tile has both images");
        Release(&tile);
        return 0;
    }
    if (TerrainTileHasTrailer(data, (uint32_t)size))
        return 0;
    TArray<uint8_t> expanded;
    if (TerrainTextureBloat(data, (uint32_t)size, &expanded)) {
        const bool read = TerrainTileParse(expanded.Ptr(), expanded.Count(), &tile);
        ASSERT_TEXT(read, "an expanded tile reads back");
        Release(&tile);
    }
    return 0;
}
