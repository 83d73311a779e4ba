// Geometry for the geoset target: a small box mesh converted by the vertex
// converters into the formats models use (with and without groups, normals
// and texture sets), with group tables, and a few refused variants.
#include "engine/gr/grfvf.h"
#include "fuzz/seed/geosetseed.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Eight corners of a box in position-and-group form; two groups.
    struct Corner {
        float p[3];
        uint32_t group;
    };
    std::vector<Corner> corners;
    for (uint32_t i = 0; i < 8; ++i)
        corners.push_back({{(float)(i & 1) * 4 - 2, (float)(i >> 1 & 1) * 4 - 2, (float)(i >> 2) * 4 - 2}, i / 4});
    const std::vector<uint16_t> box = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    const uint32_t source = GR_FVF_POSITION | GR_FVF_GROUP;
    const uint32_t formats[] = {0x0001, 0x0003, 0x0005, 0x0105, 0x0107, 0x0309, 0x0343};
    std::vector<float> positions;
    for (const Corner& c : corners)
        positions.insert(positions.end(), c.p, c.p + 3);
    for (uint32_t fvf : formats) {
        // Groups come from the grouped corners; without them from positions alone.
        bool grouped = fvf & GR_FVF_GROUP;
        std::vector<uint8_t> vertices(8 * GrFvfGetVertexSize(fvf));
        if (grouped)
            GrFvfConvertEx(vertices.data(), 0, fvf, corners.data(), source, 8, nullptr, 0, false);
        else
            GrFvfConvertEx(vertices.data(), 0, fvf, positions.data(), GR_FVF_POSITION, 8, nullptr, 0, false);
        GeosetFuzzHeader header = {8, (uint16_t)fvf, (uint16_t)box.size(), (uint8_t)(grouped ? 2 : 1), 0, 0, {}};
        std::vector<uint32_t> counts, transforms;
        if (grouped) {
            header.flags = GEOSET_FUZZ_TRANSFORM_COUNTS | GEOSET_FUZZ_TRANSFORM_INDICES;
            counts = {1, 2};
            transforms = {0, 3, 4};
            header.transformIndexCount = 3;
        }
        std::vector<uint8_t> input = GeosetFuzzInput(header, counts, transforms, vertices, box);
        char name[32];
        snprintf(name, sizeof(name), "box-%04x", fvf);
        SeedWrite(dir, name, input.data(), input.size());
        // Refused: an index past the vertices, a transform index above 255.
        std::vector<uint16_t> beyond = box;
        beyond[7] = 8;
        input = GeosetFuzzInput(header, counts, transforms, vertices, beyond);
        snprintf(name, sizeof(name), "beyond-%04x", fvf);
        SeedWrite(dir, name, input.data(), input.size());
    }
    GeosetFuzzHeader header = {8, (uint16_t)source, (uint16_t)box.size(), 2, 2, GEOSET_FUZZ_TRANSFORM_INDICES, {}};
    std::vector<uint8_t> vertices((const uint8_t*)corners.data(), (const uint8_t*)(corners.data() + 8));
    std::vector<uint8_t> input = GeosetFuzzInput(header, {}, {0, 256}, vertices, box);
    SeedWrite(dir, "transform-256", input.data(), input.size());
    return 0;
}
