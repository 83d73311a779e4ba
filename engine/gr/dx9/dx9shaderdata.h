// The "DX9S" chunk of material files (precompiled shaders): its layout and
// its check.  The chunk is outside data: nothing else reads it before the
// check has passed, and the readers after it still go through the bounded
// view.  Platform-free, so the check is fuzzed natively.
#pragma once

#include <stdint.h>
#include <string.h>

constexpr uint32_t DX9S_HEADER_BYTES = 32;
constexpr uint32_t DX9S_SHADER_RECORD_BYTES = 28;
constexpr uint32_t DX9S_TECHNIQUE_BYTES = 28;
constexpr uint32_t DX9S_PASS_BYTES = 52;
constexpr uint32_t DX9S_SAMPLER_RECORD_BYTES = 12;
constexpr uint32_t DX9S_MAX_SAMPLERS = 7;
constexpr uint32_t SHADER_MAX_PASSES = 8;

inline uint32_t DxRead32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Bounded reads over [0, end) of a block.
struct DxChunkView {
    const uint8_t* p;
    uint32_t end;

    bool Has(uint64_t at, uint64_t bytes) const { return at <= end && bytes <= end - at; }
    uint32_t U32(uint32_t at) const { return Has(at, 4) ? DxRead32(p + at) : 0; }
    // The target of the self-relative offset at `field`, with `bytes` after
    // it: resolved in 64 bits, never before the block's start.
    bool Rel(uint32_t field, uint64_t bytes, uint32_t* target) const {
        if (!Has(field, 4))
            return false;
        int64_t to = (int64_t)field + (int32_t)DxRead32(p + field);
        if (to < 0 || !Has((uint64_t)to, bytes))
            return false;
        *target = (uint32_t)to;
        return true;
    }
    // A zero-terminated string at `at` ending before `limit`.
    bool String(uint32_t at, uint32_t limit) const {
        if (limit > end)
            limit = end;
        return at < limit && memchr(p + at, 0, limit - at);
    }
};

// A shader record's parts, as offsets from the record's start.
struct DxShaderRecordParts {
    uint32_t bytes;              // the whole record (8 + size)
    uint32_t tokens, tokenCount;
    uint32_t constCount, registers, names;
};

// The limit of constant registers of a program by its version token: the
// device's for vertex programs, the version's for pixel programs.
uint32_t DxShaderConstLimit(uint32_t version, uint32_t vsConstCount);

// Checks the shader record at `at` of the view: its size inside the view, and
// its tokens (walked), constant registers (within the program's limit) and
// names inside the record itself, since the cache copies records whole.
// Null when good, else the reason.
const char* DxShaderRecordCheck(const DxChunkView& view, uint32_t at, uint32_t vsConstCount,
                                DxShaderRecordParts* out, bool* isPixel);

// Whether a state list's word count matches its masks (kind 0: render
// states, two masks; else one mask).
bool IDxShaderListIsWellFormed(uint32_t kind, uint32_t count, const uint32_t* list);

// Checks a DX9S chunk of `bytes` bytes (its header included).  Null when
// good, else the reason.
const char* DxShaderBinaryCheckData(const uint8_t* chunk, uint32_t bytes, uint32_t layerCount,
                                    uint32_t vsConstCount);
