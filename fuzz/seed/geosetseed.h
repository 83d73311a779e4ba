// The input layout of the geoset target: a header, then the group transform
// counts and transform indices (u32 each, when the flags say so), the
// vertices (count x the format's vertex size) and the u16 indices.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

struct GeosetFuzzHeader {
    uint16_t vertexCount;
    uint16_t fvf;
    uint16_t indexCount;
    uint8_t  groupCount;
    uint8_t  transformIndexCount;
    uint8_t  flags;  // GEOSET_FUZZ_*
    uint8_t  unused[3];
};
static_assert(sizeof(GeosetFuzzHeader) == 12);

enum : uint8_t {
    GEOSET_FUZZ_TRANSFORM_COUNTS  = 1,  // groupCount u32 follow
    GEOSET_FUZZ_TRANSFORM_INDICES = 2,  // transformIndexCount u32 follow
};

inline std::vector<uint8_t> GeosetFuzzInput(const GeosetFuzzHeader& header, const std::vector<uint32_t>& counts,
                                            const std::vector<uint32_t>& transforms,
                                            const std::vector<uint8_t>& vertices,
                                            const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> out((const uint8_t*)&header, (const uint8_t*)(&header + 1));
    out.insert(out.end(), (const uint8_t*)counts.data(), (const uint8_t*)(counts.data() + counts.size()));
    out.insert(out.end(), (const uint8_t*)transforms.data(), (const uint8_t*)(transforms.data() + transforms.size()));
    out.insert(out.end(), vertices.begin(), vertices.end());
    out.insert(out.end(), (const uint8_t*)indices.data(), (const uint8_t*)(indices.data() + indices.size()));
    return out;
}
