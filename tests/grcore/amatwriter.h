// A small writer of material files for test fixtures and fuzz seeds: the
// header, raw chunks, and the GRMT, GRSN and DX9S chunks laid out the way
// the reader expects (self-relative offsets count from the chunk's id).
#pragma once

#include "engine/gr/grmtlfile.h"

#include <stdint.h>
#include <string.h>

#include <vector>

namespace amatwriter {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

inline Bytes Header(uint32_t magic = AMAT_MAGIC, uint32_t version = AMAT_VERSION) {
    Bytes b;
    Put32(b, magic);
    Put32(b, version);
    return b;
}

// A chunk whose size field says `size` (the data's length unless given).
inline void Chunk(Bytes& file, uint32_t id, const Bytes& data, int64_t size = -1) {
    Put32(file, id);
    Put32(file, size < 0 ? (uint32_t)data.size() : (uint32_t)size);
    file.insert(file.end(), data.begin(), data.end());
}

struct Material {
    uint8_t  texArrayRange = 1;
    uint8_t  textureCount = 1;
    uint8_t  texTransformRange = 0;
    uint8_t  sortCode = 1;
    uint16_t fileFlags = 0;
    uint16_t typeMask = 0;
    uint32_t preload[4] = {1, 1, 1, 1};
};

inline Bytes Grmt(const Material& m) {
    Bytes b = {m.texArrayRange, m.textureCount, m.texTransformRange, m.sortCode};
    Put16(b, m.fileFlags);
    Put16(b, m.typeMask);
    for (uint32_t p : m.preload)
        Put32(b, p);
    return b;
}

struct Layer {
    uint32_t code = 0;        // file op code
    int32_t  texArray = 0;
    int32_t  transform = -1;
    uint32_t fileFlags = 0;
    int32_t  texture = 0;
};

// The GRSN data; `shift` is added to every array offset (to point outside).
inline Bytes Grsn(const std::vector<Layer>& layers, int32_t shift = 0) {
    Bytes b;
    uint32_t n = (uint32_t)layers.size();
    Put32(b, n);
    // Arrays follow the five offsets: chunk offset 32 onward.
    for (uint32_t a = 0; a < 5; ++a) {
        uint32_t field = 12 + 4 * a;
        uint32_t target = 32 + a * 4 * n;
        Put32(b, (uint32_t)((int32_t)(target - field) + shift));
    }
    for (const Layer& l : layers)
        Put32(b, l.code);
    for (const Layer& l : layers)
        Put32(b, (uint32_t)l.texArray);
    for (const Layer& l : layers)
        Put32(b, (uint32_t)l.transform);
    for (const Layer& l : layers)
        Put32(b, l.fileFlags);
    for (const Layer& l : layers)
        Put32(b, (uint32_t)l.texture);
    return b;
}

// A DX9S chunk with one shader (one variant) and one technique of one pass.
inline Bytes Dx9s(uint32_t slotCount = 1, uint32_t version = 0xFFFF0200u) {
    Bytes b(120, 0);  // chunk offsets 8 .. 127
    auto at = [&](uint32_t chunkOffset) { return (size_t)chunkOffset - 8; };
    auto rel = [&](uint32_t field, uint32_t target) { Set32(b, at(field), target - field); };
    // Counts and tables: no state records, one shader, one technique.
    Set32(b, at(16), 1);
    rel(20, 32);          // shader table
    rel(32, 36);          // -> shader record at 36
    Set32(b, at(24), 1);
    rel(28, 64);          // technique table
    rel(64, 68);          // -> technique record at 68
    // Shader record at 36: rel 12 to its own start, one variant.
    rel(36 + 12, 36);
    Set32(b, at(36 + 16), 1);
    rel(36 + 20, 124);    // version words
    rel(36 + 24, 100);    // stream table
    // Technique record at 68.
    Set32(b, at(68), AMAT_DATA_CHUNK_TECHNIQUE);
    rel(68 + 8, 120);     // name "h"
    Set32(b, at(68 + 16), 1);
    rel(68 + 20, 96);     // pass table
    // The pass record follows the fixed part, at 128.
    b.resize(120 + 56, 0);
    rel(96, 128);
    rel(100, 104);        // the token stream: one word
    Set32(b, at(104), 0x0000FFFFu);
    Set32(b, at(120), 'h');
    Set32(b, at(124), version);
    Set32(b, at(128), AMAT_DATA_CHUNK_PASS);
    Set32(b, at(128 + 24), 0);          // pixel shader 0
    Set32(b, at(128 + 28), 1);          // no vertex shader
    Set32(b, at(128 + 32), slotCount);
    rel(128 + 36, 128 + 52);
    rel(128 + 40, 128 + 52);
    return b;
}

// Three textures in three layers: a load, an add with a transform and a
// modulate by a constant colour; shaders when asked for.
inline Bytes ThreeLayerFile(bool shaders) {
    Material m;
    m.textureCount = 3;
    m.texTransformRange = 1;
    Layer base, add, modulate;
    add.code = 3;
    add.texture = 1;
    add.transform = 0;
    add.fileFlags = 0x400;
    modulate.code = 13;
    modulate.texture = 2;
    modulate.fileFlags = 0x2 | 0x4;
    Bytes f = Header();
    Chunk(f, AMAT_CHUNK_MATERIAL, Grmt(m));
    if (shaders)
        Chunk(f, AMAT_CHUNK_SHADERS, Dx9s());
    Chunk(f, AMAT_CHUNK_LAYERS, Grsn({base, add, modulate}));
    return f;
}

// A good material file: one texture, one layer, shaders.
inline Bytes GoodFile() {
    Bytes f = Header();
    Chunk(f, AMAT_CHUNK_MATERIAL, Grmt(Material()));
    Chunk(f, AMAT_CHUNK_LAYERS, Grsn({Layer()}));
    Chunk(f, AMAT_CHUNK_SHADERS, Dx9s());
    return f;
}

}  // namespace amatwriter
