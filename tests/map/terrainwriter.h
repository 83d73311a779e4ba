// A Terrain chunk writer for tests, seeds and benchmarks: stripped and
// expanded chunks, their dependency list and solid DXT3 tile textures, made
// deterministically from a height function and a tile rule.  Like the map
// writer it shares no code with the client's reader: the bit packing, the
// block transform, the Huffman code and the layouts are written out here
// from the file format.  Only the expanded chunk's intensity bytes come from
// the caller, since they are the lighting computation's own result.
#pragma once

#include "mapwriter.h"

#include <assert.h>

#include <algorithm>
#include <functional>
#include <queue>

namespace trnw {

using mapw::Bytes;

struct Land {
    uint32_t gridX = 1, gridY = 1;  // chunks
    // Height of sample (x, y), a multiple of 16 so that it codes exactly.
    std::function<int32_t(uint32_t x, uint32_t y)> height = [](uint32_t, uint32_t) { return 0; };
    // Tile id of sample (x, y); the ids' types must give a cell at most two.
    std::function<uint8_t(uint32_t x, uint32_t y)> tile = [](uint32_t, uint32_t) { return 0; };
    std::function<uint8_t(uint32_t x, uint32_t y)> variant = [](uint32_t, uint32_t) { return 0; };
    // Shadowed sub-sample (272 x 272 per chunk); none by default.
    std::function<bool(uint32_t cx, uint32_t cy, uint32_t x, uint32_t y)> shadow;
    std::vector<uint8_t> tileTypes = {0};  // per tile id, below 128
    std::vector<uint8_t> tileFlags = {0};  // per tile id, below 128
    uint32_t viewCode = 4;                 // view distance / 3072, below 64
    uint8_t  sunCode = 113;                // elevation e x 282.743.../45720
    uint16_t shadow565 = 0x0841;
    uint8_t  ambientCode = 70, diffuseCode = 89;
    bool     shiny = false;
    float    shinyNScale = 1.5f, shinyHeight = 200.0f, shinyScale = 0.01f, shinyStrength = 0.5f;
    std::vector<std::u16string> tileNames;

    uint32_t dimsX() const { return gridX * 32; }
    uint32_t dimsY() const { return gridY * 32; }
    float    sunElevation() const { return (float)sunCode * 282.74334716796875f / 45720.0f; }
    // The map rectangle the chunk belongs to: centred on the origin.
    mapw::Rect rect() const {
        const float w = (float)(dimsX() * 96), h = (float)(dimsY() * 96);
        return {-w / 2, -h / 2, w / 2, h / 2};
    }
};

// ---- Bits, most significant first ----
struct BitOut {
    std::vector<uint8_t> b;
    uint32_t             bits = 0;  // bits in the last byte
    void put(uint32_t count, uint32_t value) {
        for (uint32_t i = count; i-- > 0;) {
            if (bits == 0 || bits == 8) {
                b.push_back(0);
                bits = 0;
            }
            if ((value >> i) & 1)
                b.back() |= (uint8_t)(0x80 >> bits);
            ++bits;
        }
    }
    void align() { bits = bits ? 8 : 0; }
};

inline uint32_t BitsFor(uint32_t v) {
    uint32_t n = 1;
    while (n < 32 && (v >> n))
        ++n;
    return n;
}

// ---- The block transform ----
// The reader's inverse maps (a, b, c, d) to (a - b - c, a - b + c, a + b - d,
// a + b + d); this is its exact inverse for values that divide.
inline void Forward1(const int32_t o[4], int32_t out[4]) {
    out[0] = (o[0] + o[1] + o[2] + o[3]) / 4;
    out[1] = ((o[2] + o[3]) - (o[0] + o[1])) / 4;
    out[2] = (o[1] - o[0]) / 2;
    out[3] = (o[3] - o[2]) / 2;
}

inline void Forward(const int32_t s[16], int32_t c[16]) {
    int32_t t[16];
    for (int i = 0; i < 4; ++i)
        Forward1(s + 4 * i, t + 4 * i);
    for (int j = 0; j < 4; ++j) {
        const int32_t col[4] = {t[j], t[4 + j], t[8 + j], t[12 + j]};
        int32_t out[4];
        Forward1(col, out);
        for (int k = 0; k < 4; ++k)
            c[4 * k + j] = out[k];
    }
}

// ---- Huffman code lengths ----
inline std::vector<uint32_t> CodeLengths(const std::vector<uint32_t>& freq) {
    std::vector<uint32_t> len(freq.size(), 0);
    struct Node {
        uint64_t weight;
        int      left, right, symbol;
    };
    std::vector<Node> nodes;
    auto cmp = [&](int a, int b) {
        return nodes[a].weight > nodes[b].weight || (nodes[a].weight == nodes[b].weight && a > b);
    };
    std::priority_queue<int, std::vector<int>, decltype(cmp)> queue(cmp);
    for (size_t s = 0; s < freq.size(); ++s)
        if (freq[s]) {
            nodes.push_back({freq[s], -1, -1, (int)s});
            queue.push((int)nodes.size() - 1);
        }
    if (nodes.size() == 1) {
        len[nodes[0].symbol] = 1;
        return len;
    }
    while (queue.size() > 1) {
        int a = queue.top();
        queue.pop();
        int b = queue.top();
        queue.pop();
        nodes.push_back({nodes[a].weight + nodes[b].weight, a, b, -1});
        queue.push((int)nodes.size() - 1);
    }
    std::function<void(int, uint32_t)> walk = [&](int n, uint32_t depth) {
        if (nodes[n].symbol >= 0) {
            len[nodes[n].symbol] = depth;
            return;
        }
        walk(nodes[n].left, depth + 1);
        walk(nodes[n].right, depth + 1);
    };
    walk(queue.top(), 0);
    return len;
}

// One chunk record of the coded heights.
inline void HeightChunk(const Land& land, uint32_t cx, uint32_t cy, BitOut* out) {
    int32_t coef[64][16];
    for (uint32_t by = 0; by < 8; ++by)
        for (uint32_t bx = 0; bx < 8; ++bx) {
            int32_t s[16];
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c) {
                    s[4 * r + c] = land.height(cx * 32 + bx * 4 + c, cy * 32 + by * 4 + r);
                    assert(s[4 * r + c] % 16 == 0);
                }
            Forward(s, coef[by * 8 + bx]);
        }
    int32_t dcMin = INT32_MAX, dcMax = INT32_MIN, escMin = INT32_MAX, escMax = INT32_MIN;
    std::vector<uint32_t> freq(1024, 0);
    for (auto& c : coef) {
        dcMin = std::min(dcMin, c[0]);
        dcMax = std::max(dcMax, c[0]);
        for (int k = 1; k < 16; ++k) {
            if (c[k] >= -512 && c[k] <= 510) {
                ++freq[(uint32_t)(c[k] + 512)];
            } else {
                ++freq[1023];
                escMin = std::min(escMin, c[k]);
                escMax = std::max(escMax, c[k]);
            }
        }
    }
    if (escMin > escMax)
        escMin = escMax = 0;
    const uint32_t dcWidth = BitsFor((uint32_t)(dcMax - dcMin));
    const uint32_t escWidth = BitsFor((uint32_t)(escMax - escMin));
    assert(dcWidth <= 16 && escWidth <= 16 && dcMin >= -32768 && dcMin <= 32767);
    out->put(16, (uint32_t)dcMin & 0xFFFF);
    out->put(4, dcWidth - 1);
    out->put(16, (uint32_t)escMin & 0xFFFF);
    out->put(4, escWidth - 1);
    out->align();

    const std::vector<uint32_t> len = CodeLengths(freq);
    uint32_t count[19] = {}, maxCount = 0;
    for (uint32_t l : len)
        if (l) {
            assert(l <= 18);
            ++count[l];
        }
    for (uint32_t l = 1; l <= 18; ++l)
        maxCount = std::max(maxCount, count[l]);
    const uint32_t width = BitsFor(maxCount);
    out->put(8, width - 1);
    for (uint32_t l = 1; l <= 18; ++l)
        out->put(width, count[l]);
    // Canonical codes: by length, then by symbol.
    std::vector<uint32_t> code(1024, 0);
    uint32_t next = 0;
    for (uint32_t l = 1; l <= 18; ++l) {
        for (uint32_t s = 0; s < 1024; ++s)
            if (len[s] == l) {
                out->put(10, s);
                code[s] = next++;
            }
        next *= 2;
    }
    for (auto& c : coef) {
        out->put(dcWidth, (uint32_t)(c[0] - dcMin));
        for (int k = 1; k < 16; ++k) {
            const uint32_t s = c[k] >= -512 && c[k] <= 510 ? (uint32_t)(c[k] + 512) : 1023;
            out->put(len[s], code[s]);
            if (s == 1023)
                out->put(escWidth, (uint32_t)(c[k] - escMin));
        }
    }
    out->align();
}

inline std::vector<uint8_t> HeightsChunkOrder(const Land& land) {
    Bytes out;
    for (uint32_t cy = 0; cy < land.gridY; ++cy)
        for (uint32_t cx = 0; cx < land.gridX; ++cx)
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x)
                    out.f32((float)land.height(cx * 32 + x, cy * 32 + y));
    return out.b;
}

inline std::vector<uint8_t> TilesChunkOrder(const Land& land) {
    for (uint32_t y = 0; y + 1 < land.dimsY(); ++y)
        for (uint32_t x = 0; x + 1 < land.dimsX(); ++x) {
            const size_t n = land.tileTypes.size();
            if (land.tile(x, y) >= n || land.tile(x + 1, y) >= n || land.tile(x, y + 1) >= n ||
                land.tile(x + 1, y + 1) >= n)
                continue;  // a deliberately broken rule
            uint8_t t[4] = {land.tileTypes[land.tile(x, y)], land.tileTypes[land.tile(x + 1, y)],
                            land.tileTypes[land.tile(x, y + 1)], land.tileTypes[land.tile(x + 1, y + 1)]};
            std::sort(t, t + 4);
            assert(std::unique(t, t + 4) - t <= 2);
            (void)t;
        }
    std::vector<uint8_t> out;
    for (uint32_t cy = 0; cy < land.gridY; ++cy)
        for (uint32_t cx = 0; cx < land.gridX; ++cx)
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x)
                    out.push_back(land.tile(cx * 32 + x, cy * 32 + y));
    return out;
}

inline std::vector<uint8_t> TwoBitFileOrder(const Land& land) {
    std::vector<uint8_t> out;
    for (uint32_t cy = 0; cy < land.gridY; ++cy)
        for (uint32_t cx = 0; cx < land.gridX; ++cx)
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t k = 0; k < 8; ++k) {
                    uint8_t byte = 0;
                    for (uint32_t i = 0; i < 4; ++i)
                        byte |= (uint8_t)((land.variant(cx * 32 + 4 * k + i, cy * 32 + y) & 3) << (2 * i));
                    out.push_back(byte);
                }
    return out;
}

// One row of a shadow bitmap: alternating runs from 0-bits, 255 = 254 bits
// without a change.
inline void ShadowRow(const std::vector<bool>& bits, Bytes* out) {
    bool value = false;
    size_t at = 0;
    while (at < bits.size()) {
        uint32_t run = 0;
        while (at + run < bits.size() && bits[at + run] == value)
            ++run;
        at += run;
        for (; run > 254; run -= 254)
            out->u8(255);
        out->u8(run);
        value = !value;
    }
}

inline std::vector<uint8_t> ShadowRecords(const Land& land) {
    Bytes out;
    for (uint32_t cy = 0; cy < land.gridY; ++cy)
        for (uint32_t cx = 0; cx < land.gridX; ++cx) {
            Bytes runs;
            std::vector<uint8_t> mask(128, 0);
            for (uint32_t y = 0; y < 272; ++y) {
                std::vector<bool> row(272, false);
                for (uint32_t x = 0; x < 272; ++x)
                    row[x] = land.shadow && land.shadow(cx, cy, x, y);
                ShadowRow(row, &runs);
            }
            // A cell is fully shadowed when all of its 8 x 8 sub-samples are.
            for (uint32_t cell = 0; cell < 1024 && land.shadow; ++cell) {
                bool all = true;
                for (uint32_t sy = 0; sy < 8 && all; ++sy)
                    for (uint32_t sx = 0; sx < 8 && all; ++sx)
                        all = land.shadow(cx, cy, 8 + (cell % 32) * 8 + sx, 8 + (cell / 32) * 8 + sy);
                if (all)
                    mask[cell / 8] |= (uint8_t)(0x80 >> (cell % 8));
            }
            out.u32((uint32_t)runs.b.size()).raw(runs.b).raw(mask);
        }
    return out.b;
}

inline Bytes PackedList(const std::vector<uint8_t>& values) {
    BitOut bits;
    bits.put(8, (uint32_t)values.size());
    if (!values.empty()) {
        uint32_t w = 1;
        for (uint8_t v : values) {
            assert(v < 128);
            w = std::max(w, BitsFor(v));
        }
        bits.put(3, w);
        for (uint8_t v : values)
            bits.put(w, v);
    }
    Bytes out;
    out.b = bits.b;
    return out;
}

inline uint32_t HeaderWord(const Land& land) {
    assert(land.viewCode < 64 && land.gridX <= 256 && land.gridY <= 256);
    return land.viewCode | 2u << 6 | 96u << 8 | (land.gridY - 1) << 16 | (land.gridX - 1) << 24;
}

inline Bytes ShinyRecord(const Land& land) {
    Bytes out;
    out.u8(0).f32(land.shinyNScale).f32(land.shinyHeight).f32(land.shinyScale).f32(land.shinyStrength);
    return out;
}

inline Bytes Stripped(const Land& land) {
    Bytes out;
    out.u32(0x87821134).u32(17);
    out.u8(0).u32(HeaderWord(land)).u8(land.sunCode).u16(land.shadow565).u8(land.ambientCode).u8(land.diffuseCode);
    out.u8(1);
    BitOut heights;
    for (uint32_t cy = 0; cy < land.gridY; ++cy)
        for (uint32_t cx = 0; cx < land.gridX; ++cx)
            HeightChunk(land, cx, cy, &heights);
    out.raw(heights.b);
    out.u8(2).raw(TilesChunkOrder(land));
    out.u8(4).raw(PackedList(land.tileTypes).b);
    out.u8(5).raw(PackedList(land.tileFlags).b);
    out.u8(3).raw(TwoBitFileOrder(land));
    out.u8(7).raw(ShadowRecords(land));
    if (land.shiny)
        out.u8(3).raw(ShinyRecord(land).b);
    out.u8(255);
    return out;
}

// (dims x, dims y, sun elevation, heights in chunk order) -> intensity bytes.
typedef std::function<std::vector<uint8_t>(uint32_t, uint32_t, float, const std::vector<uint8_t>&)> IntensityFn;

inline Bytes Expanded(const Land& land, const IntensityFn& intensity) {
    Bytes out;
    out.u32(0x87821134).u32(17);
    size_t at = out.Begin(0);
    out.u32(land.dimsX()).u32(land.dimsY()).f32((float)(land.viewCode * 3072)).f32(land.sunElevation());
    out.u16(land.shadow565).f32((float)land.ambientCode * 2.0f / 255.0f).f32((float)land.diffuseCode * 2.0f / 255.0f);
    out.End(at);
    const std::vector<uint8_t> heights = HeightsChunkOrder(land);
    at = out.Begin(1);
    out.raw(heights).End(at);
    at = out.Begin(2);
    out.raw(TilesChunkOrder(land)).End(at);
    at = out.Begin(4);
    out.u8((uint32_t)land.tileTypes.size()).raw(land.tileTypes).End(at);
    at = out.Begin(5);
    out.u8((uint32_t)land.tileFlags.size()).raw(land.tileFlags).End(at);
    at = out.Begin(3);
    out.raw(TwoBitFileOrder(land)).End(at);
    at = out.Begin(9);
    out.raw(intensity(land.dimsX(), land.dimsY(), land.sunElevation(), heights)).End(at);
    at = out.Begin(7);
    out.raw(ShadowRecords(land)).End(at);
    if (land.shiny) {
        at = out.Begin(3);
        out.raw(ShinyRecord(land).b).End(at);
    }
    out.End(out.Begin(255));
    return out;
}

inline Bytes Dependencies(const Land& land) { return mapw::Names(land.tileNames); }

// A 256 x 256 DXT3 tile texture (DDS, full mip chain) of one colour and alpha.
inline std::vector<uint8_t> TileTexture(uint16_t color565, uint8_t alpha4 = 15) {
    Bytes out;
    out.u8('D').u8('D').u8('S').u8(' ');
    out.u32(124).u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000).u32(256).u32(256).u32(256 * 256).u32(0).u32(9);
    for (int i = 0; i < 11; ++i)
        out.u32(0);
    out.u32(32).u32(0x4).u8('D').u8('X').u8('T').u8('3');
    for (int i = 0; i < 5; ++i)
        out.u32(0);
    out.u32(0x1000 | 0x8 | 0x400000).u32(0).u32(0).u32(0).u32(0);
    const uint32_t a = (alpha4 & 15) * 0x1111u;
    for (uint32_t size = 256; size; size /= 2) {
        const uint32_t blocks = std::max(1u, size / 4) * std::max(1u, size / 4);
        for (uint32_t i = 0; i < blocks; ++i)
            out.u16(a).u16(a).u16(a).u16(a).u16(color565).u16(color565).u32(0);
    }
    return out.b;
}

// A client map of the land's rectangle with its Terrain chunk at a stage
// (stripped or bloated) and the dependency list.
inline mapw::MapFile MapWith(const Land& land, uint32_t stage, const IntensityFn& intensity = nullptr) {
    mapw::MapFile file;
    file.Add(mapw::K_HEADER, stage, mapw::Header());
    file.Add(mapw::K_PARAMS, stage, mapw::Params(land.rect(), 0x03000020));
    file.Add(mapw::K_TERRAIN, stage, stage == mapw::STAGE_STRIP ? Stripped(land) : Expanded(land, intensity));
    if (!land.tileNames.empty())
        file.Add(mapw::ChunkId(mapw::K_TERRAIN, stage, true), Dependencies(land).b);
    return file;
}

}  // namespace trnw
