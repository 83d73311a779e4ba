// BMP seeds: paletted (plain and run-length coded), 24-bit and bit fields.
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    ImgFileSeeds(dir, "bmp", ImgBmpWrite,
                 { GR_FORMAT_P8, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555 });
    ImgFileSeeds(dir, "rle", ImgBmpWriteRle, { GR_FORMAT_P8 });
    return 0;
}
