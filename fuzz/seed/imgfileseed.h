// Seeds of the image file targets: small images of every format a writer
// takes, written by the product's own writers.
#pragma once

#include "engine/gr/img/imgfile.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <vector>

// Fills every requested format at three sizes with synthetic pixels, hands the level buffers and
// one shared palette to the writer, and saves each accepted result as a numbered seed.
inline void ImgFileSeeds(const char* dir, const char* stem, ImgFileWriteProc write,
                         std::initializer_list<GrFormat> formats, uint32_t levels = 1) {
    uint32_t palette[256];
    // Entry 7 alone gets alpha 0x80. The colour is the product's upper 24 bits, so entry 1 becomes
    // 0xFF9E3779.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (i == 7 ? 0x80000000 : 0xFF000000) | (i * 0x9E3779B1u >> 8 & 0xFFFFFF);
    const Coord2u sizes[] = { { 1, 1 }, { 7, 3 }, { 16, 8 } };
    unsigned n = 0;
    for (GrFormat format : formats) {
        for (Coord2u dims : sizes) {
            std::vector<std::vector<uint8_t>> bufs;
            std::vector<const uint8_t*> ptrs;
            for (uint32_t i = 0; i < levels; ++i) {
                bufs.emplace_back(ImgCalcFormatLevelSize(format, dims, i));
                for (size_t k = 0; k < bufs.back().size(); ++k)  // runs and gradients
                    bufs.back()[k] = (uint8_t)(k < bufs.back().size() / 2 ? 3 : k * 29 + i);
                // This pointer survives later growth of bufs, because moving a vector keeps its
                // heap block.
                ptrs.push_back(bufs.back().data());
            }
            ImgFileBytes out;
            // A refused combination leaves n alone, so the numbering has no gaps.
            if (!write(ptrs.data(), palette, format, dims, levels, &out))
                continue;
            char name[64];
            snprintf(name, sizeof(name), "%s-%u", stem, n++);
            SeedWrite(dir, name, out.Ptr(), out.Count());
        }
    }
}
