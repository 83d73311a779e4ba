// Precompiled-shader chunks written by the chunk writer of the back end's tests.
#include "fuzz/seed/seed.h"
#include "tests/dx9/dx9chunk.h"

using namespace dx9chunk;

// Serialises shader chunks with the tests' writer and saves the bytes: a rich one, a default one
// and a minimal one. The last has one pixel shader and one technique whose only pass sets three
// render state words.
static void Save(const char* dir, const char* name, const Chunk& chunk) {
    std::vector<uint8_t> bytes = chunk.Build();
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "rich", RichChunk());
    Chunk empty;
    Save(dir, "empty", empty);
    Chunk one;
    one.shaders.push_back({PixelTokens(), {}});
    Pass pass;
    pass.renderStates = {1u << 22, 0, 1};
    one.techniques.push_back({"m", 0x0104, 0x0101, {pass}});
    Save(dir, "one-pass", one);
    return 0;
}
