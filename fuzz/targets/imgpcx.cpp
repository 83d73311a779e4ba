// PCX files (one plane paletted or grey, three planes): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgPcxCheck, ImgPcxRead, ImgPcxWrite);
}
