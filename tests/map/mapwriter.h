// A map file writer for tests, seeds and the content tool.  It shares no
// code with the client's reader: containers, sections and payloads are laid
// out byte by byte here from the file format, so a fault in the reader's
// constants or layouts shows up as a mismatch instead of agreeing with itself.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace mapw {

struct Bytes {
    std::vector<uint8_t> b;

    Bytes& u8(uint32_t v) {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32((uint32_t)v); }
    Bytes& f32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return u32(v);
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // A section header of the raw and bloated stages: the size is patched by End.
    size_t Begin(uint32_t tag) {
        u8(tag).u32(0);
        return b.size();
    }
    void End(size_t start) {
        uint32_t size = (uint32_t)(b.size() - start);
        for (int i = 0; i < 4; ++i)
            b[start - 4 + i] = (uint8_t)(size >> (8 * i));
    }
};

enum : uint32_t { STAGE_RAW = 0, STAGE_STRIP = 1, STAGE_BLOAT = 2 };
enum : uint32_t {
    K_HEADER = 0, K_TERRAIN = 2, K_ZONES = 3, K_PROPS = 4, K_WATER = 6, K_MISSION = 7, K_PATH = 8,
    K_LOCATIONS = 10, K_PARAMS = 12, K_COLLISION = 14, K_LIGHT = 15, K_SHORE = 16, K_SOUND = 18, K_CUBEMAP = 19, K_VISDATA = 20,
    K_OCCLUDERS = 21, K_PATHENGINE = 22,
};

inline uint32_t ChunkId(uint32_t kind, uint32_t stage, bool dependencies = false) {
    return kind | (dependencies ? 1u << 24 : 0u) | stage << 28;
}

// A "ffyz" container: signature, type byte, then {id, size, data} chunks in
// the order added.
struct MapFile {
    uint8_t type = 3;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;

    MapFile& Add(uint32_t id, const std::vector<uint8_t>& payload) {
        chunks.push_back({id, payload});
        return *this;
    }
    MapFile& Add(uint32_t kind, uint32_t stage, const Bytes& payload) { return Add(ChunkId(kind, stage), payload.b); }
    std::vector<uint8_t> Save() const {
        Bytes out;
        out.u8('f').u8('f').u8('y').u8('z').u8(type);
        for (const auto& chunk : chunks)
            out.u32(chunk.first).u32((uint32_t)chunk.second.size()).raw(chunk.second);
        return out.b;
    }
};

inline Bytes Header(uint32_t version = 3, uint32_t magic = 0x39871124) { return Bytes().u32(magic).u32(version); }

struct Rect {
    float x0, y0, x1, y1;
};

// Identifier words as stored (the reader mixes them with the file name).
inline Bytes Params(Rect r, uint32_t flags, const uint32_t id[4] = nullptr, uint32_t version = 2) {
    Bytes out;
    out.u32(0x5943EEEF).u8(version).f32(r.x0).f32(r.y0).f32(r.x1).f32(r.y1).u32(flags);
    for (int i = 0; i < 4; ++i)
        out.u32(id ? id[i] : 0);
    return out;
}

struct Start {
    int32_t  x, y;
    int8_t   angle;  // times pi / 127
    uint32_t value;
};

inline Bytes Mission(const float pos[3], const float dir[3], const std::vector<Start>& list0,
                     const std::vector<Start>& list1, const std::vector<std::pair<int32_t, int32_t>>* list2) {
    Bytes out;
    out.u32(0x40010020).u8(10);
    for (int i = 0; i < 3; ++i)
        out.f32(pos[i]);
    for (int i = 0; i < 3; ++i)
        out.f32(dir[i]);
    for (const auto* list : {&list0, &list1}) {
        out.u16((uint32_t)list->size());
        for (const Start& s : *list)
            out.i32(s.x).i32(s.y).u8((uint8_t)s.angle).u32(s.value);
    }
    if (list2) {
        out.u16((uint32_t)list2->size());
        for (const auto& p : *list2)
            out.i32(p.first).i32(p.second);
    }
    return out;
}

struct PackedLocation {
    float    x, y;
    uint8_t  angle;  // 2 pi / 256 units
    uint16_t value;  // 1 / 65536 units
};

// Stripped: tag byte, count, 11-byte records, per list; tag 255 ends.
inline Bytes LocationsStripped(const std::vector<PackedLocation> lists[2], bool withEnd = true) {
    Bytes out;
    out.u32(0x090923F8).u32(0);
    for (uint32_t l = 0; l < 2; ++l) {
        out.u8(l).u16((uint32_t)lists[l].size());
        for (const PackedLocation& p : lists[l])
            out.f32(p.x).f32(p.y).u8(p.angle).u16(p.value);
    }
    if (withEnd)
        out.u8(255);
    return out;
}

struct Location {
    float x, y, angle, value;
};

// Bloated: sections with sizes, 16-byte records; the end section has size 0.
inline Bytes LocationsBloated(const std::vector<Location> lists[2], bool withEnd = true) {
    Bytes out;
    out.u32(0x090923F8).u32(0);
    for (uint32_t l = 0; l < 2; ++l) {
        size_t at = out.Begin(l);
        out.u16((uint32_t)lists[l].size());
        for (const Location& p : lists[l])
            out.f32(p.x).f32(p.y).f32(p.angle).f32(p.value);
        out.End(at);
    }
    if (withEnd)
        out.End(out.Begin(255));
    return out;
}

struct Light {
    float    x, y;
    int32_t  z;
    uint32_t nearRange, farRange;
    uint8_t  blue, green, red;
    uint8_t  intensityCode;
};

inline Bytes Lights(const std::vector<Light>& lights, uint32_t declared = ~0u) {
    Bytes out;
    out.u32(0x4554494C).u8(2).u16(declared == ~0u ? (uint32_t)lights.size() : declared);
    for (const Light& l : lights)
        out.f32(l.x).f32(l.y).i32(l.z).u32(l.nearRange).u32(l.farRange).u8(l.blue).u8(l.green).u8(l.red).u8(
            l.intensityCode);
    return out;
}

struct CollisionVertex {
    int32_t x, y;
    uint8_t flags;
};

inline Bytes Collision(const std::vector<std::vector<CollisionVertex>>& polygons, int32_t totalVertices = -1) {
    uint32_t total = 0;
    for (const auto& p : polygons)
        total += (uint32_t)p.size();
    Bytes out;
    out.u32(0xFA9A8550).u8(0).u16((uint32_t)polygons.size()).u16(totalVertices < 0 ? total : (uint32_t)totalVertices);
    for (const auto& p : polygons) {
        out.u8((uint32_t)p.size());
        for (const CollisionVertex& v : p)
            out.i32(v.x).i32(v.y).u8(v.flags);
    }
    return out;
}

// One chunk's record: base and scale, then the run-coded cell bytes.
struct VisRecord {
    float                base, scale;
    std::vector<uint8_t> codes;
};

// records[i] is chunk i in row-major order; null leaves the chunk without one.
inline Bytes VisData(float gridHeight, const std::vector<const VisRecord*>& records) {
    Bytes block;
    uint32_t offset = (uint32_t)records.size() * 4;
    for (const VisRecord* r : records) {
        block.i32(r ? (int32_t)offset : -1);
        if (r)
            offset += 8 + (uint32_t)r->codes.size();
    }
    for (const VisRecord* r : records)
        if (r)
            block.f32(r->base).f32(r->scale).raw(r->codes);
    Bytes out;
    out.u32(0x44534956).u32(0).f32(gridHeight).u32((uint32_t)block.b.size()).raw(block.b);
    return out;
}

// A DDS cube of six 4 x 4 faces, one level, each face one DXT1 block of a
// solid colour (RGB565).
inline std::vector<uint8_t> DdsCube(uint16_t color565) {
    Bytes out;
    out.u8('D').u8('D').u8('S').u8(' ');
    out.u32(124).u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000).u32(4).u32(4).u32(8).u32(0).u32(1);
    for (int i = 0; i < 11; ++i)
        out.u32(0);
    out.u32(32).u32(0x4).u8('D').u8('X').u8('T').u8('1');
    for (int i = 0; i < 5; ++i)
        out.u32(0);
    out.u32(0x1000 | 0x8).u32(0x200 | 0xFC00).u32(0).u32(0).u32(0);
    for (int face = 0; face < 6; ++face)
        out.u16(color565).u16(color565).u32(0);
    return out.b;
}

struct CubeSample {
    float                x, y, z;
    uint32_t             value;
    std::vector<uint8_t> image;
};

// Stripped-layout sections (tag byte only): tag 0, samples, tag 255.
inline Bytes CubeMap(const std::vector<CubeSample>& samples, uint32_t magic = 0x45425543) {
    Bytes out;
    out.u32(magic).u32(2).u8(0).u16((uint32_t)samples.size());
    for (const CubeSample& s : samples)
        out.u32((uint32_t)s.image.size()).f32(s.x).f32(s.y).f32(s.z).u32(s.value).raw(s.image);
    out.u8(255);
    return out;
}

struct Point {
    float x, y, z;
};

struct OccluderIn {
    uint32_t           id;
    std::vector<Point> corners;
};

inline Bytes Occluders(const std::vector<OccluderIn>& occluders) {
    Bytes out;
    out.u32(0x46554342).u32(1).u8(0).u16((uint32_t)occluders.size());
    for (const OccluderIn& o : occluders) {
        out.u8((uint32_t)o.corners.size()).u32(o.id);
        for (const Point& p : o.corners)
            out.f32(p.x).f32(p.y).f32(p.z);
    }
    out.u8(255);
    return out;
}

// A dependency list: signature, version 1, zero-terminated UTF-16 names.
inline Bytes Names(const std::vector<std::u16string>& names, uint32_t signature = 0x29939830) {
    Bytes out;
    out.u32(signature).u8(1);
    for (const auto& name : names) {
        for (char16_t c : name)
            out.u16(c);
        out.u16(0);
    }
    return out;
}

// The smallest client map: Header and Map Parameters of a 6144-unit square
// at the given stage.
inline MapFile Smallest(uint32_t stage) {
    MapFile file;
    file.Add(K_HEADER, stage, Header());
    file.Add(K_PARAMS, stage, Params({-3072.0f, -3072.0f, 3072.0f, 3072.0f}, 0x03000020));
    return file;
}

// ---- Path (kind 8) ----
// The stripped stage: a 9-byte header, the ground start points, the stored
// checksum with its spare byte, and the end; tags without sizes.
inline Bytes PathStripped(const std::vector<std::pair<float, float>>& starts, uint32_t checksum,
                          uint32_t sequence = 7, uint32_t magic = 0xEEFE704C, uint8_t version = 12) {
    Bytes o;
    o.u32(magic).u8(version).u32(sequence);
    o.u8(7).u16((uint32_t)starts.size());
    for (const auto& p : starts)
        o.f32(p.first).f32(p.second);
    o.u8(14).u32(checksum).u8(0);
    o.u8(255);
    return o;
}

// ---- Props (kind 4) ----
// Model and texture names are indices into the kind's dependency list.
struct StrippedProp {
    uint16_t name;
    float    x, y, z;
    uint8_t  a, b, c;  // angles, 2 pi / 256 units
    uint8_t  scale;    // code: scale = code x 0.007781982421875 + 1 / 128
    uint8_t  flags;
    std::vector<std::pair<int16_t, int16_t>> outline;  // offsets from x, y
};

struct BloatedProp {
    uint16_t name;
    float    pos[3], up[3], forward[3];
    float    scale, radius;
    uint8_t  flags;
    std::vector<std::pair<float, float>> outline;  // absolute
};

struct PropPoint {
    float    x, y, z;
    uint32_t group, flags;
    uint16_t portal, linked;
};

// Keys and textures: {key or prop, prop or name} pairs; textures null: no
// section 6.
struct PropsExtras {
    std::vector<std::pair<uint16_t, uint16_t>>        keys;
    const std::vector<std::pair<uint16_t, uint16_t>>* textures = nullptr;
    uint32_t version = 17;
    uint32_t signature = 0x39583392;
};

inline void PropPairs(Bytes* out, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    out->u16((uint32_t)pairs.size());
    for (const auto& p : pairs)
        out->u16(p.first).u16(p.second);
}

// Stripped: sections are a tag byte alone.
inline Bytes PropsStripped(const std::vector<StrippedProp>& props, const PropsExtras& extras = {}) {
    Bytes out;
    out.u32(extras.signature).u8(extras.version);
    out.u8(0).u16((uint32_t)props.size());
    for (const StrippedProp& p : props) {
        out.u16(p.name).f32(p.x).f32(p.y).f32(p.z).u8(p.a).u8(p.b).u8(p.c).u8(p.scale).u8(p.flags);
        out.u8((uint32_t)p.outline.size());
        for (const auto& o : p.outline)
            out.u16((uint16_t)o.first).u16((uint16_t)o.second);
    }
    out.u8(4);
    PropPairs(&out, extras.keys);
    if (extras.textures) {
        out.u8(6).u8(0);
        PropPairs(&out, *extras.textures);
    }
    out.u8(255);
    return out;
}

inline Bytes PropsBloated(const std::vector<BloatedProp>& props, const std::vector<PropPoint>& points,
                          const std::vector<uint16_t>& groups, const std::vector<std::pair<float, float>>& portals,
                          const PropsExtras& extras = {}) {
    Bytes out;
    out.u32(extras.signature).u8(extras.version);
    size_t at = out.Begin(0);
    out.u16((uint32_t)props.size());
    for (const BloatedProp& p : props) {
        out.u16(p.name);
        for (float v : p.pos)
            out.f32(v);
        for (float v : p.up)
            out.f32(v);
        for (float v : p.forward)
            out.f32(v);
        out.f32(p.scale).f32(p.radius).u8(p.flags).u8((uint32_t)p.outline.size());
        for (const auto& o : p.outline)
            out.f32(o.first).f32(o.second);
    }
    out.End(at);
    at = out.Begin(1);
    out.u32((uint32_t)points.size());
    for (const PropPoint& p : points)
        out.f32(p.x).f32(p.y).f32(p.z).u32(p.group).u32(p.flags).u16(p.portal).u16(p.linked);
    out.End(at);
    at = out.Begin(2);
    out.u32((uint32_t)groups.size());
    for (uint16_t g : groups)
        out.u16(g);
    out.End(at);
    at = out.Begin(3);
    out.u32((uint32_t)portals.size());
    for (const auto& p : portals)
        out.f32(p.first).f32(p.second);
    out.End(at);
    at = out.Begin(4);
    PropPairs(&out, extras.keys);
    out.End(at);
    if (extras.textures) {
        at = out.Begin(6);
        out.u8(0);
        PropPairs(&out, *extras.textures);
        out.End(at);
    }
    out.End(out.Begin(255));
    return out;
}

// The Sound chunk as the client reads it: magic "dnsm", version, then
// sections with a tag byte only: 0 the default sounds, 1 the zones (24 bytes
// each), 255 the end.  Sound indexes name the dependency list; 0xFFFF none.
struct SoundZone {
    uint16_t ambient, second;
    float    x, y;
    uint32_t inner, outer, mid;
};

inline Bytes Sound(uint16_t defaultAmbient, uint16_t defaultSecond, const std::vector<SoundZone>& zones,
                   uint32_t version = 2) {
    Bytes out;
    out.u32(0x6D736E64).u32(version);
    out.u8(0).u16(defaultAmbient).u16(defaultSecond);
    out.u8(1).u16((uint32_t)zones.size());
    for (const SoundZone& z : zones)
        out.u16(z.ambient).u16(z.second).f32(z.x).f32(z.y).u32(z.inner).u32(z.outer).u32(z.mid);
    out.u8(255);
    return out;
}

// The Water chunk: version 1 and the reflection quality byte (non-zero
// high).  Its dependency list holds the 32 noise layer textures.
inline Bytes Water(uint8_t quality, uint32_t version = 1) { return Bytes().u32(version).u8(quality); }

inline std::vector<std::u16string> WaterNoiseNames(uint32_t count = 32) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name = u"Water\\noise00.dds";
        name[11] = (char16_t)(u'0' + i / 10);
        name[12] = (char16_t)(u'0' + i % 10);
        names.push_back(name);
    }
    return names;
}

// The Shore chunk, bloated stage: magic "SHOR", version 3, the chains and
// the end section (tag 255 and its byte count).  Texture indexes name the
// dependency list.
struct ShoreChainIn {
    uint32_t           flags;   // bit 0: a loop
    float              heightOffset, alpha, frequency;
    std::vector<Point> points;  // x, y (z unused)
    uint32_t           texture;
};

inline Bytes Shore(const std::vector<ShoreChainIn>& chains, uint32_t version = 3, int32_t declared = -1) {
    Bytes out;
    out.u32(0x53484F52).u32(version).u32(declared >= 0 ? (uint32_t)declared : (uint32_t)chains.size());
    for (const ShoreChainIn& c : chains) {
        out.u32(c.flags).f32(c.heightOffset).f32(c.alpha).f32(c.frequency).u32((uint32_t)c.points.size());
        for (const Point& p : c.points)
            out.f32(p.x).f32(p.y);
        out.u32(c.texture);
    }
    out.End(out.Begin(255));
    return out;
}

}  // namespace mapw
