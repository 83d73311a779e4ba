// DCX seeds: chains of three pages.
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    ImgFileSeeds(SeedDir(argc, argv), "dcx", ImgDcxWrite, { GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8 }, 1);
    ImgFileSeeds(SeedDir(argc, argv), "dcx3", ImgDcxWrite, { GR_FORMAT_L8, GR_FORMAT_P8 }, 3);
    return 0;
}
