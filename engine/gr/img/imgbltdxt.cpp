// The 4x4-block formats into and out of ARGB 8888: every block format is
// decoded pixel by pixel, ARGB 8888 is gathered into blocks for the block
// coder (the DXTN encoder swaps channels first and lives with the other direct
// conversions).
#include "base/rtl/err.h"
#include "engine/gr/img/imgbltlocal.h"

// Converts between block-compressed images and ARGB 8888. The kernels pair each format with a
// block decoder or encoder, and the shared block loops call that for every 4 x 4 block, with
// ImgSame leaving the pixels as they are. Encoding ends in DxtEncodeBlock, whose words are copied
// to the destination block, and the caller's byte count must agree with the modes it passes. The
// modes used to decode a format are the ones used to encode it, apart from DXTA, whose decoder
// fills in white.
void ImgBltEncodeBlock(uint8_t* block, unsigned bytes, uint32_t* pixels, unsigned alphaEnc, unsigned colorMode) {
    uint32_t words[DXT_BLOCK_MAX_WORDS];
    unsigned resultCount = 0;
    DxtEncodeBlock(words, &resultCount, pixels, alphaEnc, colorMode);
    ASSERT(resultCount * 4 == bytes);
    // The smaller of the two sizes is copied, so a disagreement can't write past the caller's
    // block even where the assertion is compiled out.
    memcpy(block, words, resultCount * 4 < bytes ? resultCount * 4 : bytes);
}

namespace {

// White carrying the interpolated alpha.
void ImgDecodeDxta(uint32_t* pixels, const uint8_t* block) {
    // Alpha starts at zero and is supplied by the decoder afterwards, so the fill has to come
    // first.
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = 0x00FFFFFF;
    DxtDecodeInterpolatedAlpha(pixels, block);
}

// Opaque; red from the alpha half, green and blue from the colour half.
void ImgDecodeDxtn(uint32_t* pixels, const uint8_t* block) {
    DxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // The stored red is discarded and the alpha takes its place. A decoded 0x40800A0B becomes
    // 0xFF400A0B: red 0x40, with green 0x0A and blue 0x0B unchanged.
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = 0xFF000000u | ImgAlpha(pixels[i]) << 16 | (pixels[i] & 0xFFFF);
}

template <unsigned BLOCK_BYTES, ImgBlockDecodeProc DECODE>
using TImgBlockDecoder = TImgBltKernel<ImgBltDecodeBlocks<BLOCK_BYTES, DECODE, 4, ImgSame>>;

template <unsigned BLOCK_BYTES, unsigned ALPHA_ENC, unsigned COLOR_MODE>
using TImgBlockEncoder =
    TImgBltKernel<ImgBltEncodeBlocks<BLOCK_BYTES, ImgBltEncodeWith<BLOCK_BYTES, ALPHA_ENC, COLOR_MODE>, 4, ImgSame>>;

// The block size has to fit the modes: 8 bytes for a colour half alone, 16 where an alpha half
// comes before it.
TImgBlockDecoder<8, ImgBltDecodeWith<DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT>> s_decodeDxt1(GR_FORMAT_ARGB8888,
                                                                                        GR_FORMAT_DXT1);
TImgBlockDecoder<16, ImgBltDecodeWith<DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED>> s_decodeDxt2(GR_FORMAT_ARGB8888,
                                                                                                  GR_FORMAT_DXT2);
TImgBlockDecoder<16, ImgBltDecodeWith<DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT>> s_decodeDxt3(GR_FORMAT_ARGB8888,
                                                                                             GR_FORMAT_DXT3);
TImgBlockDecoder<16, ImgBltDecodeWith<DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED>> s_decodeDxt4(
    GR_FORMAT_ARGB8888, GR_FORMAT_DXT4);
TImgBlockDecoder<16, ImgBltDecodeWith<DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT>> s_decodeDxt5(GR_FORMAT_ARGB8888,
                                                                                                 GR_FORMAT_DXT5);
TImgBlockDecoder<8, ImgDecodeDxta> s_decodeDxta(GR_FORMAT_ARGB8888, GR_FORMAT_DXTA);
TImgBlockDecoder<16, ImgBltDecodeWith<DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED>> s_decodeDxtl(GR_FORMAT_ARGB8888,
                                                                                               GR_FORMAT_DXTL);
TImgBlockDecoder<16, ImgDecodeDxtn> s_decodeDxtn(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN);

TImgBlockEncoder<8, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT> s_encodeDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888);
TImgBlockEncoder<16, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED> s_encodeDxt2(GR_FORMAT_DXT2, GR_FORMAT_ARGB8888);
TImgBlockEncoder<16, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT> s_encodeDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888);
TImgBlockEncoder<16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED> s_encodeDxt4(GR_FORMAT_DXT4,
                                                                                   GR_FORMAT_ARGB8888);
TImgBlockEncoder<16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT> s_encodeDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888);
// With no colour half to write, the result is the 8-byte alpha block, and the pixels' colours are
// lost.
TImgBlockEncoder<8, DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE> s_encodeDxta(GR_FORMAT_DXTA, GR_FORMAT_ARGB8888);
TImgBlockEncoder<16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED> s_encodeDxtl(GR_FORMAT_DXTL, GR_FORMAT_ARGB8888);

}  // namespace
