// Byte access shared by the image file codecs.
#pragma once

#include "engine/gr/img/imgfile.h"
#include "base/rtl/mem.h"

#include <string.h>

inline uint32_t ImgGet16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t ImgGet32(const uint8_t* p) { return ImgGet16(p) | ImgGet16(p + 2) << 16; }
inline uint32_t ImgGet16Be(const uint8_t* p) { return (uint32_t)p[0] << 8 | (uint32_t)p[1]; }
inline uint32_t ImgGet32Be(const uint8_t* p) { return ImgGet16Be(p) << 16 | ImgGet16Be(p + 2); }

inline void ImgPut16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void ImgPut32(uint8_t* p, uint32_t v) {
    ImgPut16(p, v);
    ImgPut16(p + 2, v >> 16);
}
inline void ImgPut16Be(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void ImgPut32Be(uint8_t* p, uint32_t v) {
    ImgPut16Be(p, v >> 16);
    ImgPut16Be(p + 2, v);
}

// Sizes a writer's output to `bytes` zeroed bytes; false (and the array left
// empty) when a file that large could not be held.
inline bool ImgFileSize(ImgFileBytes* out, uint64_t bytes) {
    out->SetCount(0);
    if (bytes >= MAX_ALLOC / 2)
        return false;
    out->SetCount((unsigned)bytes);
    memset(out->Ptr(), 0, (size_t)bytes);
    return true;
}

// Whether a writer can take one level of these dims: non-zero and at most
// `maxDim` (what the file's fields hold).
inline bool ImgFileDimsFit(Coord2u dims, uint32_t maxDim) {
    return dims.x && dims.y && dims.x <= maxDim && dims.y <= maxDim;
}
