// Seeds of the image loader: one small image in every file kind the loader
// reads, written through the graphics core's own save by extension (a
// paletted and a translucent image among them), and a DDS cube made of six
// copies of a written face.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>
#include <string.h>
#include <vector>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (i == 9 ? 0x40000000 : 0xFF000000) | (i * 0x9E3779B1u >> 8 & 0xFFFFFF);
    struct Seed {
        const char* name;
        GrFormat format;
        uint32_t levels;
    } seeds[] = {
        { "x.atex", GR_FORMAT_DXT1, 0 }, { "x.attx", GR_FORMAT_DXT5, 2 }, { "x.dds", GR_FORMAT_ARGB8888, 0 },
        { "x.dds", GR_FORMAT_DXT3, 1 },  { "x.bmp", GR_FORMAT_P8, 1 },     { "x.rle", GR_FORMAT_P8, 1 },
        { "x.dcx", GR_FORMAT_RGB888, 0 }, { "x.pcx", GR_FORMAT_P8, 1 },    { "x.psd", GR_FORMAT_ARGB8888, 1 },
        { "x.tga", GR_FORMAT_P8, 1 },    { "x.tga", GR_FORMAT_ARGB8888, 1 },
    };
    const Coord2u dims = { 16, 8 };
    unsigned n = 0;
    for (const Seed& s : seeds) {
        uint32_t* pal = nullptr;
        uint8_t** bits = GrImageAlloc(s.format, dims, 0, s.format == GR_FORMAT_P8 ? &pal : nullptr);
        if (pal)
            memcpy(pal, palette, sizeof(palette));
        for (uint32_t l = 0; l < GrImageCalcLevels(dims); ++l) {
            uint32_t size = ImgCalcFormatLevelSize(s.format, dims, l);
            for (uint32_t k = 0; k < size; ++k)
                bits[l][k] = (uint8_t)(k < size / 2 ? 9 : k * 29 + l);
        }
        GrImageBytes out;
        if (GrImageSaveToMemory(&out, s.name, bits, pal, s.format, dims, s.levels)) {
            char name[32];
            snprintf(name, sizeof(name), "grimage-%u", n++);
            SeedWrite(dir, name, out.Ptr(), out.Count());
            // A cube: the DDS of one 8 x 8 level with the cube flags and six faces.
            if (!strcmp(s.name, "x.dds") && s.format == GR_FORMAT_DXT3) {
                GrImageBytes face;
                if (GrImageSaveToMemory(&face, "dds", bits, nullptr, s.format, { 8, 8 }, 1)) {
                    std::vector<uint8_t> cube(face.Ptr(), face.Ptr() + face.Count());
                    const uint32_t caps2 = 0x200 | 0xFC00;
                    memcpy(&cube[112], &caps2, 4);
                    for (int f = 1; f < 6; ++f)
                        cube.insert(cube.end(), face.Ptr() + 128, face.Ptr() + face.Count());
                    SeedWrite(dir, "grimage-cube", cube.data(), cube.size());
                }
            }
        }
        GrImageFree(bits);
    }
    return 0;
}
