// DXT blocks from arbitrary bytes.  The input is read twice: as 16-byte
// blocks, each decoded in every alpha encoding and colour mode from a buffer
// of exactly its size; and as groups of sixteen ARGB pixels (64 bytes), each
// encoded in every mode and decoded again.  Encoded DXT1 blocks keep every
// pixel's transparency, opaque ones never put the first colour below the
// second, and word counts are 2 or 4.  At start-up the fixed block set must
// encode to the bytes every other build gives.
#include "engine/gr/img/imgdxt.h"
#include "base/rtl/err.h"
#include "tests/img/dxtgolden.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const unsigned s_modes[][2] = {
    { DXT_ALPHA_OPAQUE, DXT_COLOR_STRAIGHT },           { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT },
    { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED },    { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT },
    { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED }, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT },
    { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE },         { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED },
};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ASSERT_TEXT(DxtGoldenHash() == DXT_GOLDEN_HASH, "the fixed blocks encode as on every other build");
    return 0;
}

static void DecodeEveryWay(const uint8_t* data) {
    for (unsigned alphaEnc = DXT_ALPHA_1BIT; alphaEnc <= DXT_ALPHA_INTERPOLATED; ++alphaEnc) {
        size_t bytes = alphaEnc == DXT_ALPHA_1BIT ? 8 : 16;
        uint8_t* block = (uint8_t*)malloc(bytes);
        memcpy(block, data, bytes);
        for (unsigned colorMode = 0; colorMode <= DXT_COLOR_NONE; ++colorMode) {
            uint32_t pixels[DXT_BLOCK_PIXELS];
            DxtDecodeBlock(pixels, block, alphaEnc, colorMode);
        }
        free(block);
    }
}

static void EncodeEveryWay(const uint8_t* data) {
    for (const auto& mode : s_modes) {
        uint32_t pixels[DXT_BLOCK_PIXELS], source[DXT_BLOCK_PIXELS];
        memcpy(source, data, sizeof(source));
        memcpy(pixels, source, sizeof(pixels));
        uint32_t block[DXT_BLOCK_MAX_WORDS];
        unsigned words = 0;
        DxtEncodeBlock(block, &words, pixels, mode[0], mode[1]);
        ASSERT_TEXT(words == 2 || words == 4, "a block is 2 or 4 words");
        if (mode[0] != DXT_ALPHA_1BIT)
            continue;
        uint32_t decoded[DXT_BLOCK_PIXELS];
        DxtDecodeBlock(decoded, (const uint8_t*)block, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        bool opaque = true;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            bool visible = source[i] >> 24 >= 128;
            opaque &= visible;
            ASSERT_TEXT((decoded[i] >> 24 == 255) == visible, "DXT1 keeps every pixel's transparency");
        }
        if (opaque)
            ASSERT_TEXT((block[0] & 0xFFFF) >= block[0] >> 16, "opaque DXT1 blocks put the larger colour first");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 16 <= size; at += 16)
        DecodeEveryWay(data + at);
    for (size_t at = 0; at + 64 <= size; at += 64)
        EncodeEveryWay(data + at);
    return 0;
}
