// DCX files (PCX pages as a mip chain): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgDcxCheck, ImgDcxRead, ImgDcxWrite);
}
