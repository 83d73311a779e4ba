// Stored cloth records written by the stored-form writer of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/mdlstored.h"

static void Save(const char* dir, const char* name, uint8_t count, const mdlwriter::Bytes& records) {
    mdlwriter::Bytes b{count};
    b.insert(b.end(), records.begin(), records.end());
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    mdlwriter::Out one;
    mdlstored::PutCloth(one, mdlstored::Cloth());
    Save(dir, "triangle", 1, one.b);
    // A curtain hanging from its top row, reduced, with bending, words per
    // vertex, anchors and weights; then a pair of triangles.
    mdlstored::Cloth curtain;
    curtain.positions.clear();
    curtain.indices.clear();
    curtain.locked = 4;
    curtain.bending = 1;
    curtain.flags = 0x40;
    curtain.anchors = 1;
    curtain.sets = 1;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x) {
            curtain.positions.push_back({x * 10.0f, -y * 10.0f, 0});
            curtain.coords.insert(curtain.coords.end(), {x / 3.0f, y / 3.0f});
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            uint16_t a = (uint16_t)(y * 4 + x), b = (uint16_t)(a + 4);
            curtain.indices.insert(curtain.indices.end(), {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)});
        }
    curtain.weights = {{5, 128}, {15, 255}};
    mdlstored::Cloth pair;
    pair.flags = 0x02;
    pair.bending = 1;
    pair.positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    pair.indices = {0, 1, 2, 2, 1, 3};
    mdlwriter::Out two;
    mdlstored::PutCloth(two, curtain);
    mdlstored::PutCloth(two, pair);
    Save(dir, "curtain-and-pair", 2, two.b);
    return 0;
}
