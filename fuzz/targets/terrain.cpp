// The Terrain chunk from arbitrary bytes.  Byte 0 picks the decoder: 0 the
// import of a bloated chunk, 1 the expansion of a stripped chunk followed by
// the import of what it wrote, 2 one coded height record, 3 one shadow
// bitmap.  For 0 and 1 the map rectangle is taken from the chunk's own size
// fields, so the fuzzer reaches past the size check; bit 7 of byte 0 offsets
// it by one chunk instead, which must be refused.  Every terrain made is
// destroyed and the load progress must be left as found.
#include "base/rtl/err.h"
#include "engine/map/terrain/terrain.h"

#include <stdlib.h>
#include <string.h>

static uint32_t U32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static MapRect RectOf(uint64_t dx, uint64_t dy, bool wrong) {
    const float w = (float)(dx * 96 + (wrong ? 3072 : 0)), h = (float)(dy * 96);
    return {-1000.0f, 500.0f, -1000.0f + w, 500.0f + h};
}

static void ImportAndFree(const MapRect& rect, uint32_t bytes, const uint8_t* data, bool mayLoad) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    static const wchar_t deps[] = L"Tiles\\shine.dds\0Tiles\\a.dds\0";
    Terrain* terrain = TerrainImport(rect, TERRAIN_FLAG_SHINY_NAME, bytes, data, deps, &progress);
    ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
    ASSERT_TEXT(!terrain || mayLoad, "a mismatched rectangle is refused");
    if (terrain) {
        // What the rest of the terrain reads of an imported one.
        const TerrainMap* map = TerrainGetMap(terrain);
        const TerrainDims dims = TerrainGetDims(terrain);
        uint8_t* bitmap = (uint8_t*)malloc(TRN_SHADOW_BYTES);
        for (uint32_t cy = 0; cy < dims.y / 32; ++cy)
            for (uint32_t cx = 0; cx < dims.x / 32; ++cx)
                TerrainMapGetShadow(map, cx, cy, bitmap);
        free(bitmap);
        for (uint32_t y = 0; y <= dims.y; y += 17)
            for (uint32_t x = 0; x <= dims.x; x += 13)
                TerrainGetTileFlags(terrain, x, y);
        TerrainDestroy(terrain);
    }
    MapProgressFree(&progress);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20)
        return 0;
    const uint8_t which = data[0] & 0x7F;
    const bool wrong = data[0] & 0x80;
    // An exact copy: reads past the end are caught.
    const uint32_t bytes = (uint32_t)size - 1;
    uint8_t* copy = (uint8_t*)malloc(bytes);
    memcpy(copy, data + 1, bytes);

    switch (which) {
    case 0: {
        // Signature, version, then tag 0 and its size: the header's sizes.
        const MapRect rect = bytes >= 21 ? RectOf(U32(copy + 13), U32(copy + 17), wrong) : RectOf(64, 64, wrong);
        ImportAndFree(rect, bytes, copy, !wrong);
        break;
    }
    case 1: {
        // The stripped header word: chunk counts less one in its top bytes.
        const uint32_t word = bytes >= 13 ? U32(copy + 9) : 0;
        const MapRect rect = RectOf(((word >> 24) + 1) * 32, (((word >> 16) & 0xFF) + 1) * 32, wrong);
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        TArray<uint8_t> out;
        const int ok = TerrainBloat(rect, bytes, copy, &progress, &out);
        ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
        ASSERT_TEXT(ok || out.IsEmpty(), "a refused expansion writes nothing");
        ASSERT_TEXT(!ok || !wrong, "a mismatched rectangle is refused");
        if (ok) {
            uint8_t* expanded = (uint8_t*)malloc(out.Count());
            memcpy(expanded, out.Ptr(), out.Count());
            ImportAndFree(rect, out.Count(), expanded, true);
            free(expanded);
        }
        MapProgressFree(&progress);
        break;
    }
    case 2: {
        TerrainBitReader r;
        TerrainBitReaderInit(&r, copy, bytes);
        TerrainHuffmanTable* table = (TerrainHuffmanTable*)malloc(sizeof(TerrainHuffmanTable));
        float out[TRN_CHUNK_SAMPLES];
        while (TerrainBitHasReal(&r) && TerrainHeightDecodeChunk(&r, table, out)) {
        }
        ASSERT_TEXT(TerrainBitConsumed(&r) <= bytes, "consumed within the data");
        free(table);
        break;
    }
    case 3: {
        uint8_t* bitmap = (uint8_t*)malloc(TRN_SHADOW_BYTES);
        TerrainShadowDecode(copy, bytes, bitmap);
        free(bitmap);
        break;
    }
    default:
        break;
    }
    free(copy);
    return 0;
}
