// TGA seeds: every format the writer takes, raw and coded.
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    ImgFileSeeds(SeedDir(argc, argv), "tga", ImgTgaWrite,
                 { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555, GR_FORMAT_L8,
                   GR_FORMAT_A8, GR_FORMAT_P8 });
    return 0;
}
