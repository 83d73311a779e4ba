// DDS seeds: block formats with chains, packed colour, luminance, alpha and
// signed formats.
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    ImgFileSeeds(dir, "dds", ImgDdsWrite,
                 { GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTL, GR_FORMAT_ARGB8888,
                   GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_L8, GR_FORMAT_AL88, GR_FORMAT_A8, GR_FORMAT_VU88 });
    ImgFileSeeds(dir, "ddsmip", ImgDdsWrite, { GR_FORMAT_DXT1, GR_FORMAT_ARGB4444 }, 3);
    return 0;
}
