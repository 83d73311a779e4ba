// Cloth for the cloth target as a model file gives it: sheets hanging from
// their top row with structural constraints, one with a coarser level,
// obstacles, two-sided, soft-locked, and a few refused variants.
#include "fuzz/seed/clothseed.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>

namespace {

// Makes sheets of cloth as flat byte records, some plain and some altered for one feature or one
// error. Sheet fills the vertices, triangles, constraints and matching header counts of a grid;
// main then adds optional arrays or spoils an index, and Bytes joins everything in a fixed order.
// The arrays are written without lengths, so the counts in h are what describes them. Whoever adds
// to an array after Sheet has to set its count as well.
struct ClothSeed {
    ClothFuzzHeader h = {};
    std::vector<float> vertices;
    std::vector<uint32_t> groups, counts, transforms;
    std::vector<uint16_t> indices, pairs, lodIndices, lodSources;
    std::vector<float> rests, lodWeights, soft;
    std::vector<ClothFuzzObstacle> obstacles;
    std::vector<ClothFuzzMatrix> model;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        ClothFuzzAppend(&out, &h, sizeof(h));
        ClothFuzzAppend(&out, vertices.data(), vertices.size() * 4);
        ClothFuzzAppend(&out, groups.data(), groups.size() * 4);
        ClothFuzzAppend(&out, counts.data(), counts.size() * 4);
        ClothFuzzAppend(&out, transforms.data(), transforms.size() * 4);
        ClothFuzzAppend(&out, indices.data(), indices.size() * 2);
        // Each constraint is written as one 8-byte record, the two vertex indices and then the
        // rest length, so pairs must have exactly two entries for each entry in rests.
        for (size_t i = 0; i < rests.size(); ++i) {
            ClothFuzzAppend(&out, &pairs[2 * i], 4);
            ClothFuzzAppend(&out, &rests[i], 4);
        }
        ClothFuzzAppend(&out, lodIndices.data(), lodIndices.size() * 2);
        // One record is 18 bytes, three float weights and then three 16-bit sources. The number of
        // records comes from lodSources, so lodWeights must be just as long.
        for (size_t i = 0; i < lodSources.size() / 3; ++i) {
            ClothFuzzAppend(&out, &lodWeights[3 * i], 12);
            ClothFuzzAppend(&out, &lodSources[3 * i], 6);
        }
        ClothFuzzAppend(&out, obstacles.data(), obstacles.size() * sizeof(ClothFuzzObstacle));
        ClothFuzzAppend(&out, soft.data(), soft.size() * 4);
        ClothFuzzAppend(&out, model.data(), model.size() * sizeof(ClothFuzzMatrix));
        return out;
    }
};

// Lays out w by h vertices row by row, one unit apart, with 3 + 2 * sets floats each. Constraints
// join each vertex to its right and lower neighbours, and each cell gives two triangles. A 4 by 4
// sheet has 16 vertices, 12 + 12 = 24 constraints and 9 * 6 = 54 indices. The counts are 16-bit,
// so larger sheets must keep all of them below 65536.
ClothSeed Sheet(uint16_t w, uint16_t h, uint8_t sets, uint8_t flags) {
    ClothSeed s;
    for (uint16_t row = 0; row < h; ++row)
        for (uint16_t col = 0; col < w; ++col) {
            s.vertices.insert(s.vertices.end(), {(float)col, 0, -(float)row});
            for (uint8_t set = 0; set < sets; ++set)
                s.vertices.insert(s.vertices.end(), {(float)col / w, (float)row / h});
            uint16_t at = (uint16_t)(row * w + col);
            if (col + 1 < w) {
                s.pairs.insert(s.pairs.end(), {at, (uint16_t)(at + 1)});
                s.rests.push_back(1);
            }
            if (row + 1 < h) {
                s.pairs.insert(s.pairs.end(), {at, (uint16_t)(at + w)});
                s.rests.push_back(1);
            }
            if (col + 1 < w && row + 1 < h)
                s.indices.insert(s.indices.end(), {at, (uint16_t)(at + w), (uint16_t)(at + 1), (uint16_t)(at + 1),
                                                   (uint16_t)(at + w), (uint16_t)(at + w + 1)});
        }
    s.h.vertexCount = (uint16_t)(w * h);
    s.h.indexCount = (uint16_t)s.indices.size();
    // The top row is stored first, so the first w vertices are the ones the sheet hangs from;
    // storing the rows in another order would lock the wrong ones.
    s.h.lockedCount = w;
    s.h.constraintCount = (uint16_t)s.rests.size();
    s.h.setCount = sets;
    s.h.groupCount = 1;
    s.h.flags = flags;
    s.h.steps = 20;
    s.h.iterations = 4;
    s.h.modelTransforms = 2;
    // Two entries, to agree with modelTransforms above: an identity matrix, and one that scales by
    // 2 and moves by 5, 0, -3.
    s.model = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0}, {{2, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, -3}, 2}};
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    auto write = [&](const char* name, const ClothSeed& seed) {
        std::vector<uint8_t> bytes = seed.Bytes();
        SeedWrite(dir, name, bytes.data(), bytes.size());
    };
    write("sheet", Sheet(4, 4, 1, 0));
    write("two-sided-normalised", Sheet(3, 5, 2, 0x1 | 0x2));

    ClothSeed grouped = Sheet(4, 3, 3, CLOTH_FUZZ_GROUPS | CLOTH_FUZZ_TRANSFORM_COUNTS);
    grouped.h.groupCount = 2;
    // Four entries, as many as the locked top row has vertices. The counts below add up to 1 + 2 =
    // 3, which is the length of transforms and the value of transformIndexCount.
    grouped.groups = {0, 1, 1, 0};
    grouped.counts = {1, 2};
    grouped.transforms = {0, 1, 1};
    grouped.h.transformIndexCount = 3;
    write("groups", grouped);

    ClothSeed lod = Sheet(3, 3, 1, CLOTH_FUZZ_COARSE_FIRST);
    lod.h.lodVertexCount = 6;
    lod.lodIndices = {0, 3, 1, 1, 3, 4};
    lod.h.lodIndexCount = 6;
    // Three records, as many as the 9 vertices less the 6 of lodVertexCount. Each one weighs two
    // sources by half, in turn 3 and 4, 4 and 5, 5 and 3; the third source has weight 0.
    for (int i = 0; i < 3; ++i) {
        lod.lodWeights.insert(lod.lodWeights.end(), {0.5f, 0.5f, 0});
        lod.lodSources.insert(lod.lodSources.end(), {(uint16_t)(3 + i % 3), (uint16_t)(3 + (i + 1) % 3), 0});
    }
    write("level-of-detail", lod);

    ClothSeed obstacles = Sheet(5, 5, 1, 0);
    obstacles.obstacles = {{0, 0, {2, 1, -2}, {0, 0, 1}, 1}, {1, 1, {0, 0, 0}, {0, -1, 0}, 0},
                           {2, 0, {2, 0, -3}, {0, 0, 1}, 1.5f}};
    obstacles.h.obstacleCount = 3;
    write("obstacles", obstacles);

    ClothSeed soft = Sheet(3, 3, 1, 0x4 | CLOTH_FUZZ_GROUPS | CLOTH_FUZZ_SOFT_LOCK);
    // Here there are nine group entries, one for each vertex, and soft has six values, as many as
    // the vertices below the locked row.
    soft.groups.assign(9, 0);
    soft.soft = {0, 0.25f, 0.5f, 0.75f, 1, 1};
    write("soft-lock", soft);

    ClothSeed beyond = Sheet(3, 3, 1, 0);
    // The nine vertices are numbered 0 to 8, so 9 is the first index out of range. The array keeps
    // its size, which leaves the rest of the record in place.
    beyond.indices[4] = 9;  // a triangle index past the vertices
    write("refused-triangle", beyond);
    ClothSeed badPair = Sheet(3, 3, 1, 0);
    // Entry 3 is the second end of the second constraint, which joined vertex 0 to vertex 3.
    badPair.pairs[3] = 40;  // a constraint past the vertices
    write("refused-constraint", badPair);
    return 0;
}
