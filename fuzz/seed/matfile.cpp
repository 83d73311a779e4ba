// Material files written by the test writer of the material tests.
#include "fuzz/seed/seed.h"
#include "tests/grcore/amatwriter.h"

using namespace amatwriter;

static void Save(const char* dir, const char* name, const Bytes& file) { SeedWrite(dir, name, file.data(), file.size()); }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "good", GoodFile());

    Save(dir, "layers", ThreeLayerFile(false));
    Save(dir, "shaders-and-layers", ThreeLayerFile(true));

    // Passes: a new-pass layer between argument layers.
    Material m;
    m.textureCount = 2;
    Layer first, second;
    first.code = 13;
    first.fileFlags = 0x2 | 0x4;
    second.code = 3;
    second.texture = 1;
    second.fileFlags = 0x400000 | 0x1 | 0x10;
    Bytes passes = Header();
    Chunk(passes, AMAT_CHUNK_MATERIAL, Grmt(m));
    Chunk(passes, AMAT_CHUNK_LAYERS, Grsn({first, second, first}));
    Save(dir, "passes", passes);
    return 0;
}
