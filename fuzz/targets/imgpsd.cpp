// PSD files (grey, indexed, RGB with alpha; raw and PackBits): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgPsdCheck, ImgPsdRead, ImgPsdWrite);
}
