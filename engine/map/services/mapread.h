// Bounded little-endian reading of map payloads.  Every read checks what is
// left before touching a byte; a failed read leaves the cursor where it was
// and marks the reader bad, so a parser can read on and test once.
#pragma once

#include <stdint.h>
#include <string.h>

struct MapReader {
    const uint8_t* cur;
    const uint8_t* end;
    bool           bad;

    MapReader() : cur(nullptr), end(nullptr), bad(false) {}
    MapReader(const void* data, uint32_t bytes)
        : cur((const uint8_t*)data), end((const uint8_t*)data + (data ? bytes : 0)), bad(!data && bytes) {}

    uint32_t Left() const { return (uint32_t)(end - cur); }
    bool Has(uint64_t bytes) {
        if (!bad && bytes <= Left())
            return true;
        bad = true;
        return false;
    }
    uint8_t U8() {
        if (!Has(1))
            return 0;
        return *cur++;
    }
    uint16_t U16() {
        if (!Has(2))
            return 0;
        uint16_t v = (uint16_t)(cur[0] | (cur[1] << 8));
        cur += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4))
            return 0;
        uint32_t v = (uint32_t)cur[0] | ((uint32_t)cur[1] << 8) | ((uint32_t)cur[2] << 16) | ((uint32_t)cur[3] << 24);
        cur += 4;
        return v;
    }
    int32_t I32() { return (int32_t)U32(); }
    float F32() {
        uint32_t bits = U32();
        float v;
        memcpy(&v, &bits, sizeof(v));
        return v;
    }
    // The next `bytes` bytes in place, null when they do not fit.
    const uint8_t* Take(uint64_t bytes) {
        if (!Has(bytes))
            return nullptr;
        const uint8_t* at = cur;
        cur += bytes;
        return at;
    }
};
