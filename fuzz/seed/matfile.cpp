// Material files written by the test writer of the material tests.
#include "fuzz/seed/seed.h"
#include "tests/grcore/amatwriter.h"

using namespace amatwriter;

static void Save(const char* dir, const char* name, const Bytes& file) { SeedWrite(dir, name, file.data(), file.size()); }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "good", GoodFile());

    Material m;
    m.textureCount = 3;
    m.texTransformRange = 2;
    Layer base, add, modulate;
    add.code = 3;
    add.texture = 1;
    add.transform = 1;
    add.fileFlags = 0x400;
    modulate.code = 13;
    modulate.texture = 2;
    modulate.fileFlags = 0x2 | 0x4;
    Bytes layered = Header();
    Chunk(layered, AMAT_CHUNK_MATERIAL, Grmt(m));
    Chunk(layered, AMAT_CHUNK_LAYERS, Grsn({base, add, modulate}));
    Save(dir, "layers", layered);

    Bytes passes = Header();
    Layer newPass = add;
    newPass.fileFlags = 0x2 | 0x4;
    Chunk(passes, AMAT_CHUNK_MATERIAL, Grmt(m));
    Chunk(passes, AMAT_CHUNK_SHADERS, Dx9s());
    Chunk(passes, AMAT_CHUNK_LAYERS, Grsn({modulate, newPass, add, base}));
    Save(dir, "shaders-and-layers", passes);
    return 0;
}
