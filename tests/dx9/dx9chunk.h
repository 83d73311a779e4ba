// A writer of precompiled-shader chunks ("DX9S") of material files, laid out
// the way the back end reads them: self-relative offsets, every part of a
// shader record inside the record.  Used by the tests and the fuzz seeds.
#pragma once

#include "engine/gr/grmtlfile.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace dx9chunk {

// One sampler record. The first word of list is a mask and a value follows for each set bit:
// {0x60, 2, 2} has two bits and two values, while the default {0} sets nothing.
struct Sampler {
    uint32_t layer = 0;
    std::vector<uint32_t> list = {0};    // sampler-state list
};

struct Shader {
    std::vector<uint32_t> tokens;
    // 4 | 2u << 16 names registers 4 and 5; a count of 0 is refused by the check.
    std::vector<std::pair<std::string, uint32_t>> constants;   // name, register | count << 16
};

struct Pass {
    // Two mask words, then one value per set bit: {1u << 27, 0, 1} is valid, {3, 0, 1} lacks a
    // value and is refused.
    std::vector<uint32_t> renderStates;          // empty: none
    std::vector<uint32_t> samplers;              // indexes into the sampler records
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFFu;         // at or past the count: generated
    std::vector<uint32_t> texGen;
    // Build writes a single count, taken from texGen, for both lists, so they must be kept the
    // same length.
    std::vector<uint32_t> texLayers;             // as many as texGen
    uint32_t key = 0;
    uint32_t flags = 0;
};

struct Technique {
    std::string name = "h";
    uint16_t psVersion = 0x0101, vsVersion = 0x0101;
    std::vector<Pass> passes;
};

struct Chunk {
    std::vector<Sampler> samplers;
    std::vector<Shader> shaders;
    std::vector<Technique> techniques;

    std::vector<uint8_t> Build() const;
};

// ps_1_1: mov r0, v0.
inline std::vector<uint32_t> PixelTokens(uint32_t variant = 0) {
    // variant is or'ed into the source operand, giving programs with different tokens; 1 reads v1
    // in place of v0.
    return {0xFFFF0101u, 0x00000001u, 0x800F0000u, 0x90E40000u | variant, 0x0000FFFFu};
}
// vs_1_1: dcl_position v0; m4x4 oPos, v0, c0.
inline std::vector<uint32_t> VertexTokens() {
    // Token 7 is the c0 operand, which the tests overwrite to name a register out of range; m4x4
    // reads it and the three after it.
    return {0xFFFE0101u, 0x0000001Fu, 0x80000000u, 0x900F0000u, 0x00000014u,
            0xC00F0000u, 0x90E40000u, 0xA0E40000u, 0x0000FFFFu};
}

// Appends to one growing buffer. Places are kept as offsets, not pointers, since growth may move
// the bytes.
class Writer {
public:
    std::vector<uint8_t> b;
    uint32_t Here() const { return (uint32_t)b.size(); }
    uint32_t Reserve(uint32_t bytes) {
        uint32_t at = Here();
        // New bytes are zero, so record fields that Build never sets read as 0.
        b.resize(b.size() + bytes, 0);
        return at;
    }
    void Set32(uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
    // Stores the distance from the field itself: the header's field at 12 pointing at a table at
    // 32 holds 20. A target before the field would wrap.
    void Rel(uint32_t field, uint32_t target) { Set32(field, target - field); }
    uint32_t Words(const std::vector<uint32_t>& words) {
        uint32_t at = Reserve((uint32_t)words.size() * 4);
        // An empty list writes nothing and yields the current end; b[at] would then lie past the
        // buffer.
        if (!words.empty())
            memcpy(&b[at], words.data(), words.size() * 4);
        return at;
    }
    uint32_t String(const std::string& s) {
        // Rounds up to whole words with room for at least one terminating zero: 6 characters take
        // 8 bytes, 12 take 16. Later words stay aligned.
        uint32_t at = Reserve(((uint32_t)s.size() + 4) & ~3u);
        memcpy(&b[at], s.c_str(), s.size());
        return at;
    }
};

inline std::vector<uint8_t> Chunk::Build() const {
    Writer w;
    // Id and size, then a count and an offset for each of three tables. With two entries in each,
    // the tables start at 32, 40 and 48 and the first record at 56.
    w.Reserve(32);
    w.Set32(0, AMAT_CHUNK_SHADERS);
    w.Set32(8, (uint32_t)samplers.size());
    w.Set32(16, (uint32_t)shaders.size());
    w.Set32(24, (uint32_t)techniques.size());
    uint32_t samplerTable = w.Reserve((uint32_t)samplers.size() * 4);
    uint32_t shaderTable = w.Reserve((uint32_t)shaders.size() * 4);
    uint32_t techniqueTable = w.Reserve((uint32_t)techniques.size() * 4);
    w.Rel(12, samplerTable);
    w.Rel(20, shaderTable);
    w.Rel(28, techniqueTable);
    for (size_t i = 0; i < samplers.size(); ++i) {
        uint32_t r = w.Reserve(12);
        w.Rel(samplerTable + 4 * (uint32_t)i, r);
        w.Set32(r, samplers[i].layer);
        w.Set32(r + 4, (uint32_t)samplers[i].list.size());
        uint32_t list = w.Words(samplers[i].list);
        w.Rel(r + 8, list);
    }
    for (size_t i = 0; i < shaders.size(); ++i) {
        const Shader& s = shaders[i];
        uint32_t r = w.Reserve(28);
        w.Rel(shaderTable + 4 * (uint32_t)i, r);
        w.Set32(r, 0x52444853u);
        w.Set32(r + 8, (uint32_t)s.tokens.size());
        w.Rel(r + 12, w.Words(s.tokens));
        w.Set32(r + 16, (uint32_t)s.constants.size());
        std::vector<uint32_t> regs;
        for (const auto& c : s.constants)
            regs.push_back(c.second);
        w.Rel(r + 20, w.Words(regs));
        // Each name offset is relative to its own slot in this table, not to the table's start.
        uint32_t names = w.Reserve((uint32_t)s.constants.size() * 4);
        w.Rel(r + 24, names);
        for (size_t k = 0; k < s.constants.size(); ++k)
            w.Rel(names + 4 * (uint32_t)k, w.String(s.constants[k].first));
        // The size counts what follows the id and size words, so it is set after the last name is
        // appended; anything added later would lie outside the record.
        w.Set32(r + 4, w.Here() - r - 8);
    }
    for (size_t i = 0; i < techniques.size(); ++i) {
        const Technique& t = techniques[i];
        uint32_t r = w.Reserve(28);
        w.Rel(techniqueTable + 4 * (uint32_t)i, r);
        w.Set32(r, AMAT_DATA_CHUNK_TECHNIQUE);
        w.Rel(r + 8, w.String(t.name));
        w.Set32(r + 16, (uint32_t)t.passes.size());
        uint32_t passTable = w.Reserve((uint32_t)t.passes.size() * 4);
        w.Rel(r + 20, passTable);
        // Pixel version in the low half, vertex version in the high half.
        w.Set32(r + 24, t.psVersion | (uint32_t)t.vsVersion << 16);
        for (size_t p = 0; p < t.passes.size(); ++p) {
            const Pass& pass = t.passes[p];
            uint32_t pr = w.Reserve(52);
            w.Rel(passTable + 4 * (uint32_t)p, pr);
            w.Set32(pr, AMAT_DATA_CHUNK_PASS);
            w.Set32(pr + 8, (uint32_t)pass.renderStates.size());
            w.Rel(pr + 12, w.Words(pass.renderStates));
            w.Set32(pr + 16, (uint32_t)pass.samplers.size());
            w.Rel(pr + 20, w.Words(pass.samplers));
            w.Set32(pr + 24, pass.pixelShader);
            w.Set32(pr + 28, pass.vertexShader);
            w.Set32(pr + 32, (uint32_t)pass.texGen.size());
            w.Rel(pr + 36, w.Words(pass.texGen));
            w.Rel(pr + 40, w.Words(pass.texLayers));
            w.Set32(pr + 44, pass.key);
            w.Set32(pr + 48, pass.flags);
        }
    }
    // Set last, when the total is known; the id and size words are not counted.
    w.Set32(4, w.Here() - 8);
    return w.b;
}

// A chunk using every part: two samplers, a pixel and a vertex program with
// constants, two techniques of two passes.
inline Chunk RichChunk() {
    Chunk c;
    c.samplers.push_back({0, {0x60, 2, 2}});
    c.samplers.push_back({1, {0x20, 1}});
    c.shaders.push_back({PixelTokens(), {{"grModelColor", 0 | 1u << 16}, {"vxTint", 1 | 1u << 16}}});
    c.shaders.push_back({VertexTokens(), {{"grWorldViewProj", 0 | 4u << 16}, {"vxWave", 4 | 2u << 16}}});
    Pass a;
    a.renderStates = {1u << 27, 0, 1};
    a.samplers = {0, 1};
    // Shader 1 is the vertex program. Pass b uses 2, equal to the shader count, and so asks for a
    // generated one.
    a.vertexShader = 1;
    a.texGen = {0, 0x2028};
    a.texLayers = {0, 1 | 0x100};
    a.key = 1;
    Pass b = a;
    b.vertexShader = 2;
    b.flags = 0x2;
    Technique high{"high", 0x0101, 0x0101, {a, b}};
    Technique low{"low", 0x0101, 0x0101, {a}};
    // high holds passes a and b, low holds only a; the test cases index into this shape.
    c.techniques = {high, low};
    return c;
}

}  // namespace dx9chunk
