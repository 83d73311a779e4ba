// The plain conversions: same-format copies, every packed, luminance, alpha,
// indexed, float and signed format into ARGB 8888, and ARGB 8888 into the
// packed formats.  With the block coders they make ARGB 8888 the hub.
#include "base/rtl/err.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgpal.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

namespace {

// floor(255 x f) keeping its low 8 bits.  Stored floats are outside data:
// negative values and NaN read as 0 and values past the runtime's floor range
// as 255, instead of stopping on its assertion.
uint32_t ImgFromR32f(uint32_t p) {
    float f;
    memcpy(&f, &p, 4);
    // Only the product is range-checked, so a stored 0.5 gives 127.5 and then 127. A product
    // between 255 and 0x003FFFFF is not clamped but wraps through the mask: 2.0 gives 510, which
    // is 0x1FE, and reads as 254.
    float v = 255.0f * f;
    uint32_t byte;
    // Written as a negated comparison because any comparison with NaN is false; testing v < 0
    // instead would let NaN through to floorf and the integer cast.
    if (!(v >= 0.0f))
        byte = 0;
    else if (v > (float)0x003FFFFF)
        byte = 255;
    else
        byte = (uint32_t)floorf(v) & 0xFF;
    return ImgArgb(255, byte, byte, byte);
}

// P 8 into ARGB 8888: the palette copied once, then one lookup a pixel.
void ImgBltWidenP8(const ImgBltArgs& a) {
    // Indices are whole bytes, so the table must have at least 256 entries for every lookup to
    // stay inside it. Without a palette every pixel becomes 0, transparent black.
    uint32_t table[IMG_PAL_ENTRIES];
    if (a.sourcePalette)
        memcpy(table, a.sourcePalette, sizeof(table));
    else
        memset(table, 0, sizeof(table));
    // Source and destination must not overlap: the first 4-byte store would already overwrite the
    // indices of pixels 1 to 3 before they are read.
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch)
        for (uint32_t x = 0; x < a.width; ++x)
            ImgStore32(d + 4 * x, table[s[x]]);
}

// ARGB 8888 into P 8 through the inverse palette; alpha below 128 takes the
// index the palette keeps for transparent pixels.
void ImgBltNarrowP8(const ImgBltArgs& a) {
    const uint8_t* inverse = a.inversePalette;
    // With no inverse palette there is nothing to look up, so the destination is left as it was.
    if (!ALWAYS(inverse))
        return;
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch) {
        for (uint32_t x = 0; x < a.width; ++x) {
            uint32_t c = ImgLoad32(s + 4 * x);
            // The 565 value can be anything from 0 to 0xFFFF, so the inverse palette needs an
            // entry for each, besides the transparent one. Opaque red 0xFFFF0000 looks up entry
            // 0xF800; at alpha 127 the colour is ignored altogether.
            d[x] = ImgAlpha(c) >= 128 ? inverse[ImgPack565(c)] : inverse[IMG_PAL_INVERSE_TRANSPARENT];
        }
    }
}

// ARGB 8888 into RGB 565, eight pixels at a time in 16-bit lanes: the
// rounding of the precision table's 8-to-5 and 8-to-6 rows, computed.
void ImgBltNarrow565(const ImgBltArgs& a) {
    const __m128i low = _mm_set1_epi16(0xFF);
    // Half of the divisors 8 and 4 used below, so that the final shifts round to nearest instead
    // of down.
    const __m128i four = _mm_set1_epi16(4), two = _mm_set1_epi16(2);
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch) {
        uint32_t x = 0;
        // Runs only while eight whole pixels remain, so the loads and the store never pass the end
        // of the row.
        for (; x + 8 <= a.width; x += 8) {
            const __m128i p0 = _mm_loadu_si128((const __m128i*)(s + 4 * x));
            const __m128i p1 = _mm_loadu_si128((const __m128i*)(s + 4 * x + 16));
            // The pixels' low halves (green, blue) and high halves (alpha,
            // red), sign-extended so that the saturating pack keeps them.
            const __m128i gb = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p0, 16), 16),
                                               _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16));
            // With a logical shift, alpha 0xFF and red 0x10 would give 65296, which the signed
            // pack clamps to 0x7FFF, turning red into 0xFF.
            const __m128i ar = _mm_packs_epi32(_mm_srai_epi32(p0, 16), _mm_srai_epi32(p1, 16));
            // Masking red drops the alpha above it, and masking blue drops the green. Green sits
            // in the top byte, so the logical shift alone isolates it.
            const __m128i r = _mm_and_si128(ar, low), g = _mm_srli_epi16(gb, 8), b = _mm_and_si128(gb, low);
            // Subtracting v >> 5 first keeps the rounding in range: 255 - 7 + 4 is 252, giving 31,
            // and 128 gives 16. Without it 255 would reach 32, which no longer fits five bits.
            // Green works alike with 6 and 2: 255 - 3 + 2 is 254, giving 63.
            const __m128i r5 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(r, _mm_srli_epi16(r, 5)), four), 3);
            const __m128i g6 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(g, _mm_srli_epi16(g, 6)), two), 2);
            const __m128i b5 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(b, _mm_srli_epi16(b, 5)), four), 3);
            const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 11), _mm_slli_epi16(g6, 5)), b5);
            _mm_storeu_si128((__m128i*)(d + 2 * x), out);
        }
        // The last 0 to 7 pixels of a row go through the table. Both paths must round alike, or a
        // colour would change with its column, so a change to the table's rows has to be made in
        // the lanes above too.
        for (; x < a.width; ++x)
            ImgStore<2>(d + 2 * x, ImgPack565(ImgLoad<4>(s + 4 * x)));
    }
}

// RGB 565 into ARGB 8888, eight pixels at a time: each field widened by
// repeating its top bits, as the precision table's rows do.
void ImgBltWiden565(const ImgBltArgs& a) {
    const __m128i mask5 = _mm_set1_epi16(0x1F), mask6 = _mm_set1_epi16(0x3F);
    const __m128i alpha = _mm_set1_epi16((short)0xFF00);
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch) {
        uint32_t x = 0;
        for (; x + 8 <= a.width; x += 8) {
            const __m128i p = _mm_loadu_si128((const __m128i*)(s + 2 * x));
            // Red is the top field, so the shift leaves nothing to mask, unlike green and blue.
            const __m128i r5 = _mm_srli_epi16(p, 11);
            const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), mask6);
            const __m128i b5 = _mm_and_si128(p, mask5);
            // Repeating the top bits maps both ends exactly: 0 stays 0, 31 becomes 248 | 7 = 255,
            // and 16 becomes 128 | 4 = 132.
            const __m128i r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
            const __m128i g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
            const __m128i b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
            const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
            const __m128i ar = _mm_or_si128(alpha, r);
            // Interleaving puts each green-blue word below its alpha-red word, which in
            // little-endian memory is one ARGB 8888 pixel. The low unpack yields pixels 0 to 3,
            // the high one pixels 4 to 7.
            _mm_storeu_si128((__m128i*)(d + 4 * x), _mm_unpacklo_epi16(gb, ar));
            _mm_storeu_si128((__m128i*)(d + 4 * x + 16), _mm_unpackhi_epi16(gb, ar));
        }
        for (; x < a.width; ++x)
            ImgStore<4>(d + 4 * x, ImgFrom565(ImgLoad<2>(s + 2 * x)));
    }
}

// ---------------------------------------------------------------------------
// Registrations: the identity copies, then into and out of ARGB 8888.

typedef TImgBltKernel<ImgBltCopy<4, false>>  ImgCopy32;
typedef TImgBltKernel<ImgBltCopy<2, false>>  ImgCopy16;
typedef TImgBltKernel<ImgBltCopy<3, false>>  ImgCopy24;
typedef TImgBltKernel<ImgBltCopy<1, false>>  ImgCopy8;
// For block formats the pitch counts rows of blocks. A 5 x 5 level with 8-byte blocks copies 2
// rows of 16 bytes.
typedef TImgBltKernel<ImgBltCopy<8, true>>   ImgCopyBlock8;
typedef TImgBltKernel<ImgBltCopy<16, true>>  ImgCopyBlock16;

// The destination format comes first and the source second, in the constructor as in the byte
// counts of ImgBltPixels. Identity copies hide a swap, but the conversions below would not.
ImgCopy32      s_copyArgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888);
ImgCopy32      s_copyXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888);
ImgCopy16      s_copyArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444);
ImgCopy16      s_copyArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555);
ImgCopy24      s_copyRgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888);
ImgCopy16      s_copyRgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565);
ImgCopy16      s_copyRgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555);
// The float bits are copied untouched, so NaN and out-of-range values survive here; only the
// conversion to ARGB 8888 limits them.
ImgCopy32      s_copyR32f(GR_FORMAT_R32F, GR_FORMAT_R32F);
ImgCopy16      s_copyAl88(GR_FORMAT_AL88, GR_FORMAT_AL88);
ImgCopy8       s_copyAl44(GR_FORMAT_AL44, GR_FORMAT_AL44);
ImgCopy8       s_copyAl8(GR_FORMAT_AL8, GR_FORMAT_AL8);
ImgCopy8       s_copyL8(GR_FORMAT_L8, GR_FORMAT_L8);
ImgCopy8       s_copyA8(GR_FORMAT_A8, GR_FORMAT_A8);
// Copies the indices without consulting either palette, so colours are kept only if both images
// use equivalent palettes.
ImgCopy8       s_copyP8(GR_FORMAT_P8, GR_FORMAT_P8);
ImgCopy16      s_copyVu88(GR_FORMAT_VU88, GR_FORMAT_VU88);
ImgCopyBlock8  s_copyDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1);
ImgCopyBlock16 s_copyDxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2);
ImgCopyBlock16 s_copyDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3);
ImgCopyBlock16 s_copyDxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4);
ImgCopyBlock16 s_copyDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5);
ImgCopyBlock8  s_copyDxta(GR_FORMAT_DXTA, GR_FORMAT_DXTA);
ImgCopyBlock16 s_copyDxtl(GR_FORMAT_DXTL, GR_FORMAT_DXTL);
ImgCopyBlock16 s_copyDxtn(GR_FORMAT_DXTN, GR_FORMAT_DXTN);

TImgBltKernel<ImgBltPixels<4, 2, ImgFrom4444>> s_widenArgb4444(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444);
TImgBltKernel<ImgBltPixels<4, 2, ImgFrom1555>> s_widenArgb1555(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555);
TImgBltKernel<ImgBltPixels<4, 3, ImgFrom888>>  s_widenRgb888(GR_FORMAT_ARGB8888, GR_FORMAT_RGB888);
TImgBltKernel<ImgBltWiden565>                  s_widenRgb565(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565);
TImgBltKernel<ImgBltPixels<4, 2, ImgFrom555>>  s_widenRgb555(GR_FORMAT_ARGB8888, GR_FORMAT_RGB555);
TImgBltKernel<ImgBltPixels<4, 4, ImgFromR32f>> s_widenR32f(GR_FORMAT_ARGB8888, GR_FORMAT_R32F);
TImgBltKernel<ImgBltPixels<4, 2, ImgFromAl88>> s_widenAl88(GR_FORMAT_ARGB8888, GR_FORMAT_AL88);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromAl44>> s_widenAl44(GR_FORMAT_ARGB8888, GR_FORMAT_AL44);
// The one-byte formats differ in what they fill: for 0x80, AL8 gives 0x80808080, L8 gives
// 0xFF808080 and A8 gives 0x80FFFFFF.
TImgBltKernel<ImgBltPixels<4, 1, ImgFromAl8>>  s_widenAl8(GR_FORMAT_ARGB8888, GR_FORMAT_AL8);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromL8>>   s_widenL8(GR_FORMAT_ARGB8888, GR_FORMAT_L8);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromA8>>   s_widenA8(GR_FORMAT_ARGB8888, GR_FORMAT_A8);
TImgBltKernel<ImgBltWidenP8>                   s_widenP8(GR_FORMAT_ARGB8888, GR_FORMAT_P8);
TImgBltKernel<ImgBltPixels<4, 2, ImgFromVu88>> s_widenVu88(GR_FORMAT_ARGB8888, GR_FORMAT_VU88);

// The source alpha is carried into the unused top byte, not cleared or set to 255.
TImgBltKernel<ImgBltPixels<4, 4, ImgSame>>     s_narrowXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack4444>> s_narrowArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack1555>> s_narrowArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<3, 4, ImgTo888>>    s_narrowRgb888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltNarrow565>                 s_narrowRgb565(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack555>>  s_narrowRgb555(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgToAl88>>   s_narrowAl88(GR_FORMAT_AL88, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToAl44>>   s_narrowAl44(GR_FORMAT_AL44, GR_FORMAT_ARGB8888);
// Stores the luminance and drops the source alpha, just like L8. A value widened from AL8 has
// equal channels, so it comes back unchanged.
TImgBltKernel<ImgBltPixels<1, 4, ImgToL8>>     s_narrowAl8(GR_FORMAT_AL8, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToL8>>     s_narrowL8(GR_FORMAT_L8, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToA8>>     s_narrowA8(GR_FORMAT_A8, GR_FORMAT_ARGB8888);
// Of these conversions, only this one needs the caller to pass an inverse palette.
TImgBltKernel<ImgBltNarrowP8>                  s_narrowP8(GR_FORMAT_P8, GR_FORMAT_ARGB8888);

}  // namespace
