// BMP files (uncompressed, bit fields, 8-bit run-length coded): see imgfilefuzz.h.
#include "fuzz/targets/imgfilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImgFileFuzzOne(data, size, ImgBmpCheck, ImgBmpRead, ImgBmpWrite);
}
