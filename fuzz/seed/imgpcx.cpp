// PCX seeds: RGB, grey and paletted pages.
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    ImgFileSeeds(SeedDir(argc, argv), "pcx", ImgPcxWrite, { GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8 });
    return 0;
}
