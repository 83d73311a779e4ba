// An Environment chunk writer for tests and fuzz seeds.  It shares no code
// with the reader: every entry is laid out byte by byte from the format.
#pragma once

#include "mapwriter.h"

#include <string>
#include <vector>

namespace envw {

using mapw::Bytes;

// As a texture number it means no texture. The tests also write the same value as a tag's record
// to name the global record.
constexpr uint16_t NONE = 0xFFFF;

// Tests fill this and the other entry structs by position, so reordering members would silently
// change what they write.
struct Clouds {
    uint8_t opacity = 255, fade = 0;
    uint32_t height = 1600;
    uint8_t tiling = 0, speed = 128;
    uint16_t texture = NONE;
};
struct Post {
    uint8_t bloom = 0, amount = 255, time = 0, b = 255, g = 255, r = 255;
};
// The two distances are unsigned and the two heights signed, matching the u32 and i32 calls in
// Build().
struct Fog {
    uint8_t b = 128, g = 128, r = 96;
    uint32_t nearDist = 5000, farDist = 15000;
    int32_t low = -1000, high = -1000;
};
struct Light {
    uint8_t ab = 255, ag = 200, ar = 200, ai = 179, db = 128, dg = 255, dr = 255, di = 205;
};
// 32768 is the middle of the scroll range and decodes to no movement.
struct Sky {
    uint8_t dome = 255;
    uint16_t tex[3] = {NONE, NONE, NONE};
    uint16_t sun = NONE;
    uint8_t falloff = 0;
    uint16_t scroll1 = 32768, scroll2 = 32768;
    uint8_t sunSize = 0, hazeOffset = 0;
};
struct Water {
    uint8_t type = 1, flags = 7;
    float level = 0;
    float params[9] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    uint32_t colour1 = 0xC080B0D0, colour2 = 0x60808080;  // bytes b, g, r, a from the low end
    uint16_t tex1 = NONE, tex2 = NONE;
};
struct Wind {
    uint8_t azimuth = 0, elevation = 0, gust = 0, speed = 0;
};
// The position in index is the number of the table it refers to, so index[2] picks the fog entry
// and index[5] the sky.
struct Record {
    uint16_t index[8] = {};
    int32_t x = 0, y = 0;
    uint32_t inner = 0, outer = 0;
};
// Record 0xFFFF means the global record, and flag 1 marks the tagged record inactive.
struct Tag {
    uint16_t number, record;
    uint8_t flags;
};
// The number of points is written as one byte, so a polygon cannot state more than 255.
struct Polygon {
    uint16_t record;
    std::vector<std::pair<float, float>> points;
};

// The defaults make a small valid chunk: the global indices are 0, so each table needs its one
// entry to be accepted.
struct Chunk {
    uint32_t magic = 0x92991030;
    // Two halves: 16 in the low one, and in the high one a 1 that adds the haze byte to sky
    // entries.
    uint32_t version = 16 | 1u << 16;
    std::vector<Clouds> clouds = {Clouds()};
    std::vector<Post> post = {Post()};
    std::vector<Fog> fog = {Fog()};
    std::vector<Light> light = {Light()};
    std::vector<uint16_t> extra = {NONE};
    std::vector<Sky> sky = {Sky()};
    std::vector<Water> water = {Water()};
    std::vector<Wind> wind = {Wind()};
    uint16_t global[8] = {};
    uint8_t angle = 32;
    std::vector<Record> records;
    std::vector<Tag> tags;
    bool withPolygons = false;
    std::vector<Polygon> polygons;
    bool withEnd = true;

    // Writes the members as they stand and checks nothing, so broken values reach the reader. It
    // is const, so a test can build, edit the same chunk and build again.
    Bytes Build() const {
        Bytes out;
        out.u32(magic).u32(version);
        const bool longSky = (version >> 16) >= 1;
        out.u8(0).u16((uint32_t)clouds.size());
        for (const Clouds& c : clouds)
            out.u8(c.opacity).u8(c.fade).u32(c.height).u8(c.tiling).u8(c.speed).u16(c.texture);
        out.u8(1).u16((uint32_t)post.size());
        for (const Post& p : post)
            out.u8(p.bloom).u8(p.amount).u8(p.time).u8(p.b).u8(p.g).u8(p.r);
        out.u8(2).u16((uint32_t)fog.size());
        for (const Fog& f : fog)
            out.u8(f.b).u8(f.g).u8(f.r).u32(f.nearDist).u32(f.farDist).i32(f.low).i32(f.high);
        out.u8(3).u16((uint32_t)light.size());
        for (const Light& l : light)
            out.u8(l.ab).u8(l.ag).u8(l.ar).u8(l.ai).u8(l.db).u8(l.dg).u8(l.dr).u8(l.di);
        out.u8(4).u16((uint32_t)extra.size());
        for (uint16_t e : extra)
            out.u16(e);
        out.u8(5).u16((uint32_t)sky.size());
        for (const Sky& s : sky) {
            out.u8(s.dome).u16(s.tex[0]).u16(s.tex[1]).u16(s.tex[2]).u16(s.sun).u8(s.falloff);
            out.u16(s.scroll1).u16(s.scroll2).u8(s.sunSize);
            if (longSky)
                out.u8(s.hazeOffset);
        }
        out.u8(6).u16((uint32_t)water.size());
        for (const Water& w : water) {
            // Three filler bytes sit between the flags and the level. They are not zero, so a
            // reader that misplaces the level picks them up and decodes a visibly wrong number.
            out.u8(w.type).u8(w.flags).u8(0xAA).u8(0xBB).u8(0xCC).f32(w.level);
            for (float p : w.params)
                out.f32(p);
            out.u32(w.colour1).u32(w.colour2).u16(w.tex1).u16(w.tex2);
        }
        out.u8(7).u16((uint32_t)wind.size());
        for (const Wind& w : wind)
            out.u8(w.azimuth).u8(w.elevation).u8(w.gust).u8(w.speed);
        // This section has no count: eight indices and the angle byte follow directly.
        out.u8(8);
        for (uint16_t i : global)
            out.u16(i);
        out.u8(angle);
        out.u8(9).u16((uint32_t)records.size());
        for (const Record& r : records) {
            for (uint16_t i : r.index)
                out.u16(i);
            out.i32(r.x).i32(r.y).u32(r.inner).u32(r.outer);
        }
        // The section numbers go from 9 to 11 here, with 12 for the polygons and 255 for the end.
        out.u8(11).u16((uint32_t)tags.size());
        for (const Tag& t : tags)
            out.u16(t.number).u16(t.record).u8(t.flags);
        // Depends on the switch and not on the list, so a section with a count of 0 can be written
        // as well.
        if (withPolygons) {
            out.u8(12).u16((uint32_t)polygons.size());
            for (const Polygon& p : polygons) {
                out.u8((uint32_t)p.points.size()).u16(p.record);
                for (const auto& pt : p.points)
                    out.f32(pt.first).f32(pt.second);
            }
        }
        if (withEnd)
            out.u8(255);
        return out;
    }
};

// A string list as the loader hands it: zero-terminated names, then an
// empty one.
inline std::vector<wchar_t> Strings(const std::vector<std::wstring>& names) {
    std::vector<wchar_t> out;
    for (const std::wstring& n : names) {
        out.insert(out.end(), n.begin(), n.end());
        out.push_back(0);
    }
    // With no names this lone zero is the whole result, so data() still points at a valid empty
    // list.
    out.push_back(0);
    return out;
}

}  // namespace envw
