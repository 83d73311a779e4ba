// BMP and TGA decoding against Pillow, natively on one thread: the files
// written by imgfilepillow.py (which also times Pillow on them), decoded by
// our readers into a buffer laid out once; MB/s of decoded pixels, the best
// of several runs.
#include "engine/gr/img/imgfile.h"

#include <chrono>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

// The readers' heap, log and assertion are the fuzz build's host stand-ins.

static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    fseek(f, 0, SEEK_END);
    data.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(data.data(), 1, data.size(), f) != data.size())
        data.clear();
    fclose(f);
    return data;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const char* names[] = { "bmp_rgb24.bmp", "bmp_p8.bmp", "bmp_rle8.bmp",
                            "tga_rgb24.tga", "tga_rgb24_rle.tga", "tga_argb_rle.tga" };
    printf("ours, MB/s of decoded pixels:\n");
    for (const char* name : names) {
        std::vector<uint8_t> file = ReadAll(std::string(argv[1]) + "/imgfiles/" + name);
        GrFormat format;
        Coord2u dims;
        uint32_t levels;
        const ImgFileCodec* codec = ImgFileFindCodec(file.data(), (uint32_t)file.size(), &format, &dims, &levels);
        if (!codec) {
            printf("  ours   %-20s not read\n", name);
            continue;
        }
        const size_t bytes = ImgCalcFormatLevelSize(format, dims, 0);
        std::vector<uint8_t> level(bytes);
        uint32_t palette[256];
        uint8_t* levelArray[1] = { level.data() };
        double best = 1e9;
        for (int run = 0; run < 7; ++run) {
            auto start = std::chrono::steady_clock::now();
            // The check runs as the loader runs it: once per decode.
            codec->check(file.data(), (uint32_t)file.size(), &format, &dims, &levels);
            codec->read(file.data(), (uint32_t)file.size(), format, dims, 1, levelArray, palette);
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = s < best ? s : best;
        }
        printf("  ours   %-20s %8.1f MB/s\n", name, bytes / best / 1e6);
    }
    return 0;
}
