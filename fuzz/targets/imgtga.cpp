// TGA files (colour-mapped, true-colour, grey; raw and run-length coded, every origin): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgTgaCheck, ImgTgaRead, ImgTgaWrite);
}
