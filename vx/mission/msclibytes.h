// Little-endian words of the mission client's stored records (the manifest
// cache, the map-server record, the character summaries), read and written
// byte by byte so no alignment or host order is assumed.
#pragma once

#include <stdint.h>

inline uint32_t MissionGet16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t MissionGet32(const uint8_t* p) { return MissionGet16(p) | MissionGet16(p + 2) << 16; }
inline void MissionPut16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void MissionPut32(uint8_t* p, uint32_t v) {
    MissionPut16(p, v);
    MissionPut16(p + 2, v >> 16);
}
