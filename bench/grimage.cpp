// Image loading through the graphics core: detection by content, decoding
// and palette resolution of a 1024 x 1024 picture written in each file kind,
// in MB/s of decoded pixels (the format the load reports).  A whole load
// takes fresh memory for the image each time, which costs far more under
// Wine than on Windows; the second figure is the reader alone into memory
// already touched.  The files are also left in bench/grimage/ beside the
// program, so that bench/grimagepillow.py can time Pillow on the same bytes.
#include "benchoutdir.h"
#include "benchtime.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <windows.h>

#include <stdio.h>

#include <string>

int main() {
    const Coord2u dims = { 1024, 1024 };
    // Gradients, a noisy band and a flat quarter.
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t noise = y < 256 ? (seed >> 16) & 0x3F : 0;
            uint32_t c = x >= 512 && y >= 512 ? 0xC81E3C
                                              : ((x / 4 + noise) & 0xFF) << 16 | ((y / 4) & 0xFF) << 8 | ((x + y) / 8 & 0xFF);
            ((uint32_t*)argb[0])[y * dims.x + x] = (y / 4 & 0xFF) << 24 | c;
        }
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, 1.0f);
    uint32_t* palette = nullptr;
    uint8_t** p8 = GrImageAlloc(GR_FORMAT_P8, dims, 1, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i & 7) << 21 | (i >> 3 & 7) << 13 | (i >> 6) << 6;
    GrImageBlt(p8, palette, GR_FORMAT_P8, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    uint8_t** dxt5 = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    GrImageBlt(dxt5, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);

    struct Case {
        const char* name;
        uint8_t** bits;
        const uint32_t* palette;
        GrFormat format;
        uint32_t levels;
    } cases[] = {
        { "rgb24.bmp", rgb, nullptr, GR_FORMAT_RGB888, 1 },
        { "p8.bmp", p8, palette, GR_FORMAT_P8, 1 },  // loaded as RGB 888 (the palette resolved)
        { "p8_rle.rle", p8, palette, GR_FORMAT_P8, 1 },
        { "argb.tga", argb, nullptr, GR_FORMAT_ARGB8888, 1 },
        { "p8.tga", p8, palette, GR_FORMAT_P8, 1 },
        { "rgb24.pcx", rgb, nullptr, GR_FORMAT_RGB888, 1 },
        { "argb.psd", argb, nullptr, GR_FORMAT_ARGB8888, 1 },
        { "argb.dds", argb, nullptr, GR_FORMAT_ARGB8888, 1 },
        { "dxt5.dds", dxt5, nullptr, GR_FORMAT_DXT5, 1 },
        { "dxt5_chain.atex", dxt5, nullptr, GR_FORMAT_DXT5, 0 },
    };
    const std::wstring dir = BenchOutDir(L"grimage");
    for (const Case& c : cases) {
        GrImageBytes file;
        if (!GrImageSaveToMemory(&file, c.name, c.bits, c.palette, c.format, dims, c.levels)) {
            printf("grimage: %-16s not written\n", c.name);
            continue;
        }
        std::string name(c.name);
        std::wstring path = dir + std::wstring(name.begin(), name.end());
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rle") == 0)
            path.replace(path.size() - 4, 4, L".bmp");
        if (FILE* f = _wfopen(path.c_str(), L"wb")) {
            fwrite(file.Ptr(), 1, file.Count(), f);
            fclose(f);
        }
        GrFormat format = GR_FORMATS;
        uint32_t levels = 0;
        double seconds = BenchSecondsPerCall([&](unsigned) {
            uint8_t** bits = nullptr;
            GrImageLoadFromMemory(file.Count(), file.Ptr(), &bits, nullptr, &format, nullptr, &levels);
            GrImageFree(bits);
        });
        uint64_t decoded = 0;
        for (uint32_t l = 0; l < levels; ++l)
            decoded += ImgCalcFormatLevelSize(format, dims, l);
        // The reader alone, in the file's own format.
        GrFormat fileFormat;
        Coord2u fileDims;
        uint32_t fileLevels;
        const ImgFileCodec* codec = ImgFileFindCodec(file.Ptr(), file.Count(), &fileFormat, &fileDims, &fileLevels);
        uint32_t* warmPalette = nullptr;
        uint8_t** warm = ImgMemAlloc(fileFormat, fileDims, 0,
                                     (ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED) ? &warmPalette : nullptr);
        double readSeconds = BenchSecondsPerCall([&](unsigned) {
            codec->read(file.Ptr(), file.Count(), fileFormat, fileDims, fileLevels, warm, warmPalette);
        });
        uint64_t read = 0;
        for (uint32_t l = 0; l < fileLevels; ++l)
            read += ImgCalcFormatLevelSize(fileFormat, dims, l);
        GrImageFree(warm);
        printf("grimage: %-16s load %8.1f MB/s, reader %8.1f MB/s  (%u KB file, %u level%s of %ls)\n", c.name,
               decoded / seconds / 1e6, read / readSeconds / 1e6, file.Count() / 1024, levels, levels == 1 ? "" : "s",
               ImgFmtGetName(format));
    }
    GrImageFree(argb);
    GrImageFree(p8);
    GrImageFree(rgb);
    GrImageFree(dxt5);
    return 0;
}
