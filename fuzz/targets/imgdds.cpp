// DDS files (plain, volume and cube headers, every pixel format): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgDdsCheck, ImgDdsRead, ImgDdsWrite);
}
