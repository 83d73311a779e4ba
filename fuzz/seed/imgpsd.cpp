// PSD seeds: RGB with and without alpha, grey and indexed (the writer's
// raw form; the target's mutations find the coded one).
#include "fuzz/seed/imgfileseed.h"

int main(int argc, char** argv) {
    ImgFileSeeds(SeedDir(argc, argv), "psd", ImgPsdWrite,
                 { GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8 });
    return 0;
}
