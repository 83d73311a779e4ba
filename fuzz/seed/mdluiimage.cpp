// Seeds of the interface impostor image chunk: the head before small images
// written by the graphics core's own save (a DDS and a TGA), and one whose
// offset leaves room between head and image.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>
#include <string.h>
#include <vector>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const struct {
        const char* name;
        GrFormat    format;
        uint32_t    offset;
    } seeds[] = {{"x.dds", GR_FORMAT_DXT5, 16}, {"x.tga", GR_FORMAT_ARGB8888, 16}, {"x.dds", GR_FORMAT_ARGB8888, 24}};
    const Coord2u dims = {8, 8};
    unsigned n = 0;
    for (const auto& s : seeds) {
        uint8_t** bits = GrImageAlloc(s.format, dims, 0, nullptr);
        for (uint32_t l = 0; l < GrImageCalcLevels(dims); ++l) {
            uint32_t size = ImgCalcFormatLevelSize(s.format, dims, l);
            for (uint32_t k = 0; k < size; ++k)
                bits[l][k] = (uint8_t)(k * 37 + l);
        }
        GrImageBytes out;
        if (GrImageSaveToMemory(&out, s.name, bits, nullptr, s.format, dims, 1)) {
            const uint32_t head[4] = {1, 0, 1, s.offset};
            std::vector<uint8_t> chunk((const uint8_t*)head, (const uint8_t*)head + sizeof(head));
            chunk.resize(s.offset, 0);
            chunk.insert(chunk.end(), out.Ptr(), out.Ptr() + out.Count());
            char name[32];
            snprintf(name, sizeof(name), "mdluiimage-%u", n++);
            SeedWrite(dir, name, chunk.data(), chunk.size());
        }
        GrImageFree(bits);
    }
    return 0;
}
