// Shader token streams from arbitrary bytes: the input's 32-bit words are
// walked as a stream.  The same words also form a generator key (lighting
// word, vertex format, up to seven texture-coordinate words): the generated
// shader must end in its end token and be judged by the walk without fault.
#include "engine/gr/dx9/dx9vsasm.h"
#include "engine/gr/dx9/dx9vsgen.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    uint32_t count = (uint32_t)(size / 4);
    TArray<uint32_t> words;
    words.SetCount(count);
    if (count)
        memcpy(words.Ptr(), data, (size_t)count * 4);
    DxShaderCheck(words.Ptr(), count, 256);
    if (count < 3)
        return 0;
    // The lighting word's haze mode 3 never leaves the back end's own code.
    uint32_t lighting = words[0];
    if ((lighting >> 6 & 3) == 3)
        lighting &= ~0x40u;
    uint32_t texGenCount = words[2] % 8;
    if (texGenCount > count - 3)
        texGenCount = count - 3;
    TArray<uint32_t> tokens;
    TArray<DxConstPair> map;
    Dx9ShaderGenerate(&tokens, &map, lighting, words[1], texGenCount, words.Ptr() + 3, 67);
    ASSERT_TEXT(tokens.Count() && tokens.Last() == DX_END_TOKEN, "a generated shader ends in its end token");
    DxShaderCheck(tokens.Ptr(), tokens.Count(), 256);
    return 0;
}
