// Vertex shader generation against the platform's shader assembler on the
// same shaders as text (d3dx9_43.dll under Wine), and the shader cache's
// look-up of a vertex shader it holds.
#include "benchtime.h"
#include "dx9disasm.h"
#include "engine/gr/dx9/dx9shader.h"

#include <stdio.h>
#include <vector>

namespace {

// Times shader generation for five keys, then turns the generated tokens back into text and times
// the assembler on that text, so both sides build the same shader. The second part fills a shader
// cache on a zeroed device context and times look-ups that step through the fill's key pattern.
struct Key {
    const char* name;
    uint32_t lighting, fvf;
    std::vector<uint32_t> texGen;
};

}  // namespace

int main() {
    const Key keys[] = {
        {"unlit", 0x80, 0x2, {}},
        {"textured, depth fog", 0x0, 0x102, {0}},
        {"2 directional + 1 point, height haze", 0x140 | 1 << 3 | 2, 0x112, {0}},
        {"skinned, dual lighting", 0x380 | 1 << 3 | 2, 0x116, {0, 0x2028}},
        {"tangent frame, 3 generated outputs", 0x80, 0x40102, {0x18, 0x19 | 0x200, 0x1A}},
    };
    printf("%-40s %8s %10s %12s\n", "vertex shader", "tokens", "generate", "assembler");
    for (const Key& key : keys) {
        TArray<uint32_t> tokens;
        TArray<DxConstPair> map;
        double generate = BenchSecondsPerCall([&](unsigned) {
            map.Clear();
            Dx9ShaderGenerate(&tokens, &map, key.lighting, key.fvf, (uint32_t)key.texGen.size(), key.texGen.data(),
                              67);
        });
        std::string text = DxTestDisassemble(tokens.Ptr(), tokens.Count());
        std::vector<uint32_t> assembled;
        std::string errors;
        // No measured time is negative, so -1 marks a text that the assembler did not accept, and
        // the row then prints "(none)". The first assembly is a trial outside the timing.
        double assemble = -1;
        if (DxTestAssemble(text.c_str(), &assembled, &errors))
            assemble = BenchSecondsPerCall([&](unsigned) { DxTestAssemble(text.c_str(), &assembled, nullptr); });
        if (assemble < 0)
            printf("%-40s %8u %8.2f us %12s\n", key.name, tokens.Count(), generate * 1e6, "(none)");
        else
            printf("%-40s %8u %8.2f us %9.2f us\n", key.name, tokens.Count(), generate * 1e6, assemble * 1e6);
    }

    // The cache without a device: entries are made once, then only looked up.
    DxDeviceContext context = {};
    context.adapter.vsConstants = 256;
    // The zeroed context has no shader state. This call must put it in place before
    // context.shaders is followed below.
    IDxShaderResetStates(&context);
    DxShaderCache* cache = context.shaders->cache;
    const uint32_t texGen[2] = {0, 0x2028};
    // The low six bits of k go into the lighting word and the rest into the fvf word, so no two
    // keys are equal: k = 499 gives 0x133 and 0x812.
    for (uint32_t k = 0; k < 500; ++k) {
        const DxConstPair* map;
        uint32_t count;
        DxShaderCacheGetVertexShader(cache, DX_NO_VALUE, 0x100 | (k & 0x3F), 0x112 + (k >> 6 << 8), 2, texGen, 67,
                                     &map, &count);
    }
    // Splits the call number as the fill splits k: call 70 asks for 0x106 and 0x212, the key that
    // k = 70 made.
    double hit = BenchSecondsPerCall([&](unsigned call) {
        const DxConstPair* map;
        uint32_t count;
        DxShaderCacheGetVertexShader(cache, DX_NO_VALUE, 0x100 | (call & 0x3F), 0x112 + (((call >> 6) & 7) << 8), 2,
                                     texGen, 67, &map, &count);
    });
    printf("cache look-up of a held vertex shader (%u entries): %.1f ns\n", DxShaderCacheVertexCount(cache), hit * 1e9);
    IDxShaderFreeState(&context);
    return 0;
}
