// Zones chunks from the tests' writer: a meadow of trees, rocks and ground
// cover in both stages, a concave zone, an empty chunk, and a zone past the
// vertex limit.
#include "fuzz/seed/seed.h"
#include "tests/map/zoneswriter.h"

#include <vector>

namespace {

// The mode byte leads the seed. The calls below pair 1 with Stripped() and 0 with Bloated(), so
// change the two together.
void Write(const char* dir, const char* name, uint8_t mode, const mapw::Bytes& chunk) {
    std::vector<uint8_t> out(1, mode);
    out.insert(out.end(), chunk.b.begin(), chunk.b.end());
    SeedWrite(dir, name, out.data(), out.size());
}

zonew::Layer Layer(float radius, std::vector<std::pair<float, uint32_t>> models, uint8_t pattern, float scale) {
    zonew::Layer l;
    l.radius = radius;
    l.models = std::move(models);
    l.pattern = pattern;
    l.scale = scale;
    l.clearance = radius;
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    zonew::Chunk c;
    zonew::Def d;
    d.id = 2;
    d.layers = {Layer(60.0f, {{0.5f, 0x4}, {1.0f, 0x10}}, 0, 0.3f), Layer(20.0f, {{1.0f, 0x800}}, 1, 0.2f),
                Layer(4.0f, {{0.7f, 0}, {1.0f, 0x20}}, 4, 0.0f)};
    c.defs = {d};
    c.groundCover = {3, 4};
    c.groundCoverClasses = {5, 2};
    zonew::Zone z;
    // Matches d.id above; the concave zone copies this field too, so both zones use the one
    // definition.
    z.defId = 2;
    z.seed = 9;
    z.quantised = 32900;
    z.vertices = zonew::Square(500.0f, 500.0f, 3000.0f);
    zonew::Zone concave = z;
    concave.seed = 3;
    // The third point dips to y 4800 between two at 6000, which makes the notch.
    concave.vertices = {{4000, 4000}, {4200, 6000}, {5000, 4800}, {5800, 6000}, {6000, 4000}};
    c.zones = {z, concave};
    Write(dir, "meadow-stripped", 1, c.Stripped());
    // The sizes agree at two bits a cell: zone 0 spans 16 by 18, 288 cells or 72 bytes, so zone 1
    // starts at 72, and its 4 by 24 cells take the last 24 of the 96.
    c.raster = std::vector<uint8_t>(96, 0xFF);
    c.zones[0].bounds[0] = 2, c.zones[0].bounds[1] = 2, c.zones[0].bounds[2] = 18, c.zones[0].bounds[3] = 20;
    c.zones[1].rasterOffset = 72;
    c.zones[1].bounds[0] = 20, c.zones[1].bounds[1] = 20, c.zones[1].bounds[2] = 24, c.zones[1].bounds[3] = 44;
    Write(dir, "meadow-bloated", 0, c.Bloated());
    Write(dir, "empty", 0, zonew::Chunk().Bloated());
    // Copied after the raster and bounds were set, so it carries them too. The loop brings the
    // concave zone from 5 to 125 vertices.
    zonew::Chunk many = c;
    for (int i = 0; i < 120; ++i)
        many.zones[1].vertices.push_back({7000.0f + i, 7000.0f - i});
    Write(dir, "vertex-limit", 1, many.Stripped());
    return 0;
}
