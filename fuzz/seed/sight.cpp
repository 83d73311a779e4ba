// Sight chunks from the tests' sight writer (a root with two children, a
// keyed gate, a chain of nodes) and one built by the client's own tree build
// over a field of boxes.
#include "engine/map/sight/sightint.h"
#include "fuzz/seed/seed.h"
#include "tests/map/sightwriter.h"

// Saves three sight chunks, each encoded by sightw::Expanded. Two come from node lists written by
// hand and put together by sightw::Lay. The third comes from StBuild, which asks the Boxes
// callback for a model's hulls and fills three byte arrays, and these are then copied into a
// sightw::Parts.
static void Write(const char* dir, const char* name, const std::vector<uint8_t>& b) {
    SeedWrite(dir, name, b.data(), b.size());
}

// Ignores the model's name and the context, so every model gets the same two boxes: size 10 with
// flags 8, and size 30 with flags 5. The planes of both go into one flat array, and counts tells
// how many belong to each box, so flags and counts must grow together.
static bool Boxes(const wchar_t*, TArray<uint32_t>* flags, TArray<uint32_t>* counts, TArray<ModelHullPlane>* planes,
                  void*) {
    for (uint32_t s = 0; s < 2; ++s) {
        const sightw::Solid box = sightw::Box(s ? 0x5 : 0x8, 10.0f + 20 * s);
        flags->Add(box.flags);
        counts->Add((uint32_t)box.planes.size());
        for (const sightw::Plane& p : box.planes)
            planes->Add({{p[0], p[1], p[2]}, p[3]});
    }
    return true;
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "split", sightw::Expanded(sightw::Lay({{1, 2, 0, {0}}, {-1, -1, -300, {1}}, {-1, -1, 200, {0, 2}}},
                                                     {sightw::At(0, 0, 0, 0), sightw::At(0, -500, -400, 0, 1),
                                                      sightw::At(1, 300, 200, 0, 2)},
                                                     {{sightw::Box(8, 40)}, {sightw::Box(5, 60), sightw::Box(8, 5)}})));
    std::vector<sightw::Node> chain;
    // Each node names the next one as its first child and the twelfth ends the chain with -1. The
    // distances jump about instead of rising: -100, -63, -26 and so on up to 85, then -78.
    for (int i = 0; i < 12; ++i)
        chain.push_back({i < 11 ? i + 1 : -1, -1, (float)(i * 37 % 200) - 100, {(uint32_t)(i % 3)}});
    Write(dir, "chain", sightw::Expanded(sightw::Lay(chain,
                                                     {sightw::At(0, -90, 0, 0), sightw::At(0, 0, 90, 0, 3),
                                                      sightw::At(0, 90, -90, 0)},
                                                     {{sightw::Box(12, 30)}})));

    std::vector<StBuildInput> inputs;
    // x runs from -900 to 929 and y from -800 to 523, starting over at the fiftieth step, so all
    // positions stay inside the bounds of 1024 given to StBuild. The last field is i for multiples
    // of 7, nine inputs in all, and -1 for the rest.
    for (int i = 0; i < 60; ++i)
        inputs.push_back({L"box", {-900.0f + 31 * i, -800.0f + 27 * (i % 50), 0}, {0, 1, 0}, {0, 0, -1},
                          1.0f + (float)(i % 4), i % 7 ? -1 : i});
    TArray<uint8_t> tree, placements, models;
    StBuild({-1024, -1024, 1024, 1024}, inputs.data(), (uint32_t)inputs.size(), Boxes, nullptr, &tree, &placements,
            &models);
    sightw::Parts parts;
    parts.tree.b.assign(tree.Ptr(), tree.Ptr() + tree.Count());
    parts.placements.b.assign(placements.Ptr(), placements.Ptr() + placements.Count());
    parts.models.b.assign(models.Ptr(), models.Ptr() + models.Count());
    Write(dir, "built", sightw::Expanded(parts));
    return 0;
}
