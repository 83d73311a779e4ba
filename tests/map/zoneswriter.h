// Zones chunks for tests and seeds, written byte by byte from the format and
// sharing no code with the client's reader: definitions with their layers
// and models, the ground-cover table, zones with their polygons, in the
// shipped (stripped) stage, and in the bloated stage with rasters given.
#pragma once

#include "mapwriter.h"

#include <string>
#include <vector>

namespace zonew {

struct Layer {
    uint32_t fadeClass = 1;
    float    radius = 30, clearance = 0, density = 1, scale = 0;
    uint8_t  pattern = 0;
    std::vector<std::pair<float, uint32_t>> models;  // cumulative probability, flags
};

struct Def {
    uint32_t           id = 1;
    std::u16string     name = u"def";  // stripped stage only
    std::vector<Layer> layers;
    int32_t            modelCountDelta = 0;  // a corrupt total
};

struct Zone {
    uint32_t                            defId = 1;
    uint8_t                             seed = 0;
    uint16_t                            quantised = 32768;  // stripped altitude
    float                               altitude = 0;       // bloated altitude
    std::vector<std::pair<float, float>> vertices;
    uint32_t                            rasterOffset = 0;
    int32_t                             bounds[4] = {0, 0, 0, 0};
};

struct Chunk {
    uint32_t              signature = 0x59220320, version = 10;
    std::vector<Def>      defs;
    std::vector<uint32_t> groundCover;         // name indices
    std::vector<uint8_t>  groundCoverClasses;  // one per entry
    std::vector<Zone>     zones;
    std::vector<uint8_t>  raster;               // bloated stage

    void Arrays(mapw::Bytes& b, const Def& d) const {
        for (const Layer& l : d.layers)
            b.u32(l.fadeClass);
        for (const Layer& l : d.layers)
            b.f32(l.radius);
        for (const Layer& l : d.layers)
            b.f32(l.clearance);
        for (const Layer& l : d.layers)
            b.f32(l.density);
        for (const Layer& l : d.layers)
            b.f32(l.scale);
        for (const Layer& l : d.layers)
            b.u8(l.pattern);
        for (const Layer& l : d.layers)
            b.u32((uint32_t)l.models.size());
        for (const Layer& l : d.layers)
            for (const auto& m : l.models)
                b.f32(m.first);
        for (const Layer& l : d.layers)
            for (const auto& m : l.models)
                b.u32(m.second);
    }
    static uint32_t Models(const Def& d) {
        uint32_t c = 0;
        for (const Layer& l : d.layers)
            c += (uint32_t)l.models.size();
        return c + (uint32_t)d.modelCountDelta;
    }
    void GroundCover(mapw::Bytes& b) const {
        b.u8((uint32_t)groundCover.size());
        for (uint32_t i : groundCover)
            b.u32(i);
        for (size_t i = 0; i < groundCoverClasses.size(); i += 2)
            b.u8(groundCoverClasses[i] | (i + 1 < groundCoverClasses.size() ? groundCoverClasses[i + 1] << 4 : 0));
    }

    mapw::Bytes Stripped() const {
        mapw::Bytes b;
        b.u32(signature).u8(version);
        b.u8(1).u32((uint32_t)defs.size());
        for (const Def& d : defs) {
            b.u32(d.id);
            for (char16_t c : d.name)
                b.u16(c);
            b.u16(0);
            b.u32((uint32_t)d.layers.size()).u32(Models(d));
            Arrays(b, d);
        }
        size_t at = b.Begin(2);
        GroundCover(b);
        b.End(at);
        b.u8(3).u32((uint32_t)zones.size());
        for (const Zone& z : zones) {
            b.u32(z.defId).u8(z.seed).u16(z.quantised).u32((uint32_t)z.vertices.size());
            for (const auto& v : z.vertices)
                b.f32(v.first).f32(v.second);
        }
        at = b.Begin(255);
        b.End(at);
        return b;
    }

    mapw::Bytes Bloated() const {
        mapw::Bytes b;
        b.u32(signature).u32(version);
        size_t at = b.Begin(1);
        b.u32((uint32_t)defs.size());
        for (const Def& d : defs) {
            b.u32(d.id).u32((uint32_t)d.layers.size()).u32(Models(d));
            Arrays(b, d);
        }
        b.End(at);
        at = b.Begin(2);
        GroundCover(b);
        b.End(at);
        at = b.Begin(3);
        b.u32((uint32_t)zones.size());
        for (const Zone& z : zones) {
            b.u32(z.defId).u8(z.seed).f32(z.altitude).u32((uint32_t)z.vertices.size());
            for (const auto& v : z.vertices)
                b.f32(v.first).f32(v.second);
            b.u32(z.rasterOffset).i32(z.bounds[0]).i32(z.bounds[1]).i32(z.bounds[2]).i32(z.bounds[3]);
        }
        b.End(at);
        at = b.Begin(4);
        b.raw(raster);
        b.End(at);
        at = b.Begin(255);
        b.End(at);
        return b;
    }
};

// Dependency names: zero-terminated UTF-16, ended by an empty name.
inline std::u16string Deps(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& n : names) {
        out += n;
        out += u'\0';
    }
    out += u'\0';
    return out;
}

// A square polygon with the interior on the inside side of every edge
// (clockwise when y grows upward).
inline std::vector<std::pair<float, float>> Square(float x0, float y0, float side) {
    return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
}

}  // namespace zonew
