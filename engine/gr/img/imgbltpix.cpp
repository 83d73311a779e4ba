// The plain conversions: same-format copies, every packed, luminance, alpha,
// indexed, float and signed format into ARGB 8888, and ARGB 8888 into the
// packed formats.  With the block coders they make ARGB 8888 the hub.
#include "base/rtl/err.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgpal.h"

#include <math.h>
#include <string.h>

namespace {

// floor(255 x f) keeping its low 8 bits.  Stored floats are outside data:
// negative values and NaN read as 0 and values past the runtime's floor range
// as 255, instead of stopping on its assertion.
uint32_t ImgFromR32f(uint32_t p) {
    float f;
    memcpy(&f, &p, 4);
    float v = 255.0f * f;
    uint32_t byte;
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
    uint32_t table[IMG_PAL_ENTRIES];
    if (a.sourcePalette)
        memcpy(table, a.sourcePalette, sizeof(table));
    else
        memset(table, 0, sizeof(table));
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
    if (!ALWAYS(inverse))
        return;
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch) {
        for (uint32_t x = 0; x < a.width; ++x) {
            uint32_t c = ImgLoad32(s + 4 * x);
            d[x] = ImgAlpha(c) >= 128 ? inverse[ImgPack565(c)] : inverse[IMG_PAL_INVERSE_TRANSPARENT];
        }
    }
}

// ---------------------------------------------------------------------------
// Registrations: the identity copies, then into and out of ARGB 8888.

typedef TImgBltKernel<ImgBltCopy<4, false>>  ImgCopy32;
typedef TImgBltKernel<ImgBltCopy<2, false>>  ImgCopy16;
typedef TImgBltKernel<ImgBltCopy<3, false>>  ImgCopy24;
typedef TImgBltKernel<ImgBltCopy<1, false>>  ImgCopy8;
typedef TImgBltKernel<ImgBltCopy<8, true>>   ImgCopyBlock8;
typedef TImgBltKernel<ImgBltCopy<16, true>>  ImgCopyBlock16;

ImgCopy32      s_copyArgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888);
ImgCopy32      s_copyXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888);
ImgCopy16      s_copyArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444);
ImgCopy16      s_copyArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555);
ImgCopy24      s_copyRgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888);
ImgCopy16      s_copyRgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565);
ImgCopy16      s_copyRgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555);
ImgCopy32      s_copyR32f(GR_FORMAT_R32F, GR_FORMAT_R32F);
ImgCopy16      s_copyAl88(GR_FORMAT_AL88, GR_FORMAT_AL88);
ImgCopy8       s_copyAl44(GR_FORMAT_AL44, GR_FORMAT_AL44);
ImgCopy8       s_copyAl8(GR_FORMAT_AL8, GR_FORMAT_AL8);
ImgCopy8       s_copyL8(GR_FORMAT_L8, GR_FORMAT_L8);
ImgCopy8       s_copyA8(GR_FORMAT_A8, GR_FORMAT_A8);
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
TImgBltKernel<ImgBltPixels<4, 2, ImgFrom565>>  s_widenRgb565(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565);
TImgBltKernel<ImgBltPixels<4, 2, ImgFrom555>>  s_widenRgb555(GR_FORMAT_ARGB8888, GR_FORMAT_RGB555);
TImgBltKernel<ImgBltPixels<4, 4, ImgFromR32f>> s_widenR32f(GR_FORMAT_ARGB8888, GR_FORMAT_R32F);
TImgBltKernel<ImgBltPixels<4, 2, ImgFromAl88>> s_widenAl88(GR_FORMAT_ARGB8888, GR_FORMAT_AL88);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromAl44>> s_widenAl44(GR_FORMAT_ARGB8888, GR_FORMAT_AL44);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromAl8>>  s_widenAl8(GR_FORMAT_ARGB8888, GR_FORMAT_AL8);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromL8>>   s_widenL8(GR_FORMAT_ARGB8888, GR_FORMAT_L8);
TImgBltKernel<ImgBltPixels<4, 1, ImgFromA8>>   s_widenA8(GR_FORMAT_ARGB8888, GR_FORMAT_A8);
TImgBltKernel<ImgBltWidenP8>                   s_widenP8(GR_FORMAT_ARGB8888, GR_FORMAT_P8);
TImgBltKernel<ImgBltPixels<4, 2, ImgFromVu88>> s_widenVu88(GR_FORMAT_ARGB8888, GR_FORMAT_VU88);

TImgBltKernel<ImgBltPixels<4, 4, ImgSame>>     s_narrowXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack4444>> s_narrowArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack1555>> s_narrowArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<3, 4, ImgTo888>>    s_narrowRgb888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack565>>  s_narrowRgb565(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgPack555>>  s_narrowRgb555(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<2, 4, ImgToAl88>>   s_narrowAl88(GR_FORMAT_AL88, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToAl44>>   s_narrowAl44(GR_FORMAT_AL44, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToL8>>     s_narrowAl8(GR_FORMAT_AL8, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToL8>>     s_narrowL8(GR_FORMAT_L8, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltPixels<1, 4, ImgToA8>>     s_narrowA8(GR_FORMAT_A8, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltNarrowP8>                  s_narrowP8(GR_FORMAT_P8, GR_FORMAT_ARGB8888);

}  // namespace
