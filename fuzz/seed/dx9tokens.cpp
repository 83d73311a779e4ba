// Shader token streams from the generator, and generator keys.
#include "fuzz/seed/seed.h"
#include "engine/gr/dx9/dx9vsgen.h"

#include <vector>

// Saves two kinds of input as raw 32-bit words. Generated runs the shader generator and keeps just
// the tokens, dropping the constant map; Key stores words as they are, without running it.
static void Generated(const char* dir, const char* name, uint32_t lighting, uint32_t fvf,
                      std::vector<uint32_t> texGen) {
    TArray<uint32_t> tokens;
    TArray<DxConstPair> map;
    Dx9ShaderGenerate(&tokens, &map, lighting, fvf, (uint32_t)texGen.size(), texGen.data(), 67);
    SeedWrite(dir, name, tokens.Ptr(), tokens.Count() * 4);
}

static void Key(const char* dir, const char* name, std::vector<uint32_t> words) {
    SeedWrite(dir, name, words.data(), words.size() * 4);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Generated(dir, "unlit", 0x80, 0x2, {});
    Generated(dir, "lit-fog", 0x100 | 0x40 | 2 | 1 << 3, 0x112, {0});
    Generated(dir, "skinned", 0x300 | 3, 0x116, {0x2028, 0x2B | 0x400});
    Generated(dir, "tangent-frame", 0x80, 0x40102, {0x18, 0x19, 0x1A, 13});
    // Same order as the generator's arguments: lighting, fvf, a count of 2, then two texGen words.
    // Shifts bind before the ors, so the first word is 0x1B9A.
    Key(dir, "key-dual", {0x1B00 | 0x80 | 3 << 3 | 2, 0x112, 2, 0x2228, 0x20000 | 0x40000});
    return 0;
}
