// Stored geometry chunks written by the stored-form writer of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/mdlstored.h"

static void Save(const char* dir, const char* name, const mdlwriter::Bytes& b) { SeedWrite(dir, name, b.data(), b.size()); }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    mdlstored::Geometry plain;
    Save(dir, "triangle", mdlstored::EncodeGeometry(plain));
    // Every section, a geoset with tangents, coordinates and seams, a cloth,
    // and levels of detail over a small grid.
    mdlstored::Geometry rich;
    rich.base = mdlwriter::RichModel().geometry;
    mdlstored::Geoset grid;
    grid.positions.clear();
    grid.indices.clear();
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x)
            grid.positions.push_back({x * 10.0f, y * 10.0f, (float)((x * y) % 3)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            uint16_t a = (uint16_t)(y * 4 + x);
            grid.indices.insert(grid.indices.end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 5), a, (uint16_t)(a + 5),
                                                     (uint16_t)(a + 4)});
        }
    grid.groupVertices = {16};
    grid.tangents.assign(16, {1, 0, 0});
    grid.uvSets = {std::vector<std::array<float, 2>>(16, {0.5f, 1.5f})};
    grid.seams = {{5, 1, 2}};
    rich.geosets = {grid, mdlstored::Geoset()};
    rich.cloths = {mdlstored::Cloth()};
    rich.lodError1 = 1;
    rich.lodError2 = 4;
    Save(dir, "rich", mdlstored::EncodeGeometry(rich));
    return 0;
}
