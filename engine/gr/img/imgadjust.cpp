/*
 * Recolours the levels of an image in place with a 3 x 4 matrix whose rows give the new blue,
 * green and red as a mix of the old three plus an offset in 0 to 255 units. The builders chain
 * steps onto a float matrix that starts as the identity; ImgAdjust converts the result once to
 * 16.16 fixed point, finds the adjuster of the pixel format and runs it on each level.
 * Uncompressed kernels widen a pixel's fields to 8 bits, apply the matrix and narrow them again.
 * Most block formats have just their two endpoint colours changed, with the indices repaired
 * afterwards, while DXTL blocks are decoded and encoded anew. Alpha bits stay as they are except
 * in DXTL, where they pass through the codec, and in DXT1, where transparency lives in the
 * indices.
 */
#include "engine/gr/img/imgadjust.h"

#include "base/rtl/err.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/imgreg.h"

#include <math.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Matrices

void ImgAdjustMatrixInit(float* matrix) {
    static const float identity[IMG_ADJUST_MATRIX_FLOATS] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0 };
    memcpy(matrix, identity, sizeof(identity));
}

// Makes matrix the product step x matrix, so the new step acts on colours after everything already
// in it. Both are treated as 4 x 4 with an implied last row 0 0 0 1, which is why only column 3
// adds the step's own offset.
void ImgAdjustMatrixConcat(const float* step, float* matrix) {
    // The product goes to a temporary because each output row reads all three old rows of matrix.
    float out[IMG_ADJUST_MATRIX_FLOATS];
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            float v = step[4 * r] * matrix[c] + step[4 * r + 1] * matrix[4 + c] + step[4 * r + 2] * matrix[8 + c];
            out[4 * r + c] = c == 3 ? v + step[4 * r + 3] : v;
        }
    }
    memcpy(matrix, out, sizeof(out));
}

// The offset makes contrast pivot on mid-grey: v becomes contrast * (v - 128) + 128 + 256 *
// brightness. With brightness 0 and contrast 2 the offset is -128, so 128 stays 128 and 160
// becomes 192. Brightness 0 with contrast 1 changes nothing.
void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2, float contrast,
                                    float* matrix) {
    const float step[IMG_ADJUST_MATRIX_FLOATS] = {
        contrast, 0, 0, (2 * brightness0 + 1 - contrast) * 128,
        0, contrast, 0, (2 * brightness1 + 1 - contrast) * 128,
        0, 0, contrast, (2 * brightness2 + 1 - contrast) * 128,
    };
    ImgAdjustMatrixConcat(step, matrix);
}

void ImgAdjustBrightnessContrast(float brightness, float contrast, float* matrix) {
    ImgAdjustBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjustScaleRgb(float scale0, float scale1, float scale2, float* matrix) {
    const float step[IMG_ADJUST_MATRIX_FLOATS] = { scale0, 0, 0, 0, 0, scale1, 0, 0, 0, 0, scale2, 0 };
    ImgAdjustMatrixConcat(step, matrix);
}

// Moves colours into chroma and grey axes, turns the chroma part by angle (radians) and scales it
// by saturation, scales the grey part by value, and moves back. Angle 0 with saturation and value
// 1 is the identity up to rounding; saturation 0 leaves every channel at the plain mean of the
// three times value.
void ImgAdjustHueSaturation(float angle, float saturation, float value, float* matrix) {
    // Rows: the chroma plane's two axes and the grey axis.
    static const float basis[IMG_ADJUST_MATRIX_FLOATS] = {
        0.707107f, 0, -0.707107f, 0,
        -0.408248f, 0.816497f, -0.408248f, 0,
        0.57735f, 0.57735f, 0.57735f, 0,
    };
    // The basis is orthonormal, so its transpose is its inverse. Column 3 has to stay zero, or the
    // way back would add an offset.
    float basisT[IMG_ADJUST_MATRIX_FLOATS] = {};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            basisT[4 * r + c] = basis[4 * c + r];
    float s = saturation * sinf(angle), c = saturation * cosf(angle);
    const float rotate[IMG_ADJUST_MATRIX_FLOATS] = { c, s, 0, 0, -s, c, 0, 0, 0, 0, value, 0 };
    // The order matters: each call is applied after the ones before it, so this is into the basis,
    // turn, and back out.
    ImgAdjustMatrixConcat(basis, matrix);
    ImgAdjustMatrixConcat(rotate, matrix);
    ImgAdjustMatrixConcat(basisT, matrix);
}

void ImgAdjustMatrixToFixed(int32_t* fixed, const float* matrix) {
    for (uint32_t i = 0; i < IMG_ADJUST_MATRIX_FLOATS; ++i) {
        // Values beyond what 16.16 holds saturate (a plain conversion of them is undefined).
        float v = matrix[i] * 65536.0f;
        // NaN fails v == v and becomes 0. 2147483520 is the largest float below 2^31, so whatever
        // reaches the cast fits. The cast truncates towards zero: 1.0 gives 65536, while 40000.0
        // saturates to INT32_MAX.
        fixed[i] = !(v == v) ? 0 : v >= 2147483520.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : (int32_t)v;
    }
}

void ImgAdjustApplyFixed(uint32_t* bgr, const int32_t* fixed) {
    // A copy, since bgr is overwritten row by row while later rows still need the old values.
    int64_t in[3] = { bgr[0], bgr[1], bgr[2] };
    for (uint32_t r = 0; r < 3; ++r) {
        // In 64 bits: large gains saturate instead of wrapping.
        int64_t v = fixed[4 * r] * in[0] + fixed[4 * r + 1] * in[1] + fixed[4 * r + 2] * in[2] + fixed[4 * r + 3];
        // 0xFFFFFF is just under 256 in 16.16, so the shift yields 0 to 255 and drops the
        // fraction. A gain of 1.5 (98304) turns 101 into 151 and 200 into 255.
        v = v < 0 ? 0 : v > 0xFFFFFF ? 0xFFFFFF : v;
        bgr[r] = (uint32_t)(v >> 16);
    }
}

// ---------------------------------------------------------------------------
// Kernels

static uint32_t AdjWiden(unsigned table, uint32_t v) { return g_imgPrecTable[table + v]; }

// Runs a grey through the matrix as three equal channels and weighs the result back to one value,
// so a tint in the matrix survives only as brightness.
static uint32_t AdjLuminance(uint32_t l, const int32_t* fixed) {
    uint32_t bgr[3] = { l, l, l };
    ImgAdjustApplyFixed(bgr, fixed);
    // The weights add up to 65793, slightly more than 65536, so that equal channels come back
    // exactly despite the truncation: 255 * 65793 is 0xFFFFFF, which shifts to 255. The result
    // never exceeds 255.
    return (bgr[0] * 4701 + bgr[1] * 46649 + bgr[2] * 14443) >> 16;
}

static size_t AdjPixels(Coord2u dims) { return (size_t)dims.x * dims.y; }
// Partial blocks count as whole ones: 5 x 4 pixels take 2 blocks and a 1 x 1 level still takes
// one.
static size_t AdjBlocks(Coord2u dims) { return (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4); }

// Byte by byte, so the data may be unaligned and is read as little-endian on any host.
static uint16_t AdjLoad16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static void AdjStore16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// A packed 16-bit pixel: three fields of the given widths at the given
// shifts (blue, green, red), the other bits kept or cleared.
struct AdjPacked16 {
    uint32_t shift[3], bits[3], keepMask;
};

// Start of a widening table within the shared precision table. Only widths 4, 5 and 6 are
// supported; any other would be taken for 6.
static unsigned AdjUpTable(uint32_t bits) {
    return bits == 4 ? IMG_PREC_4TO8 : bits == 5 ? IMG_PREC_5TO8 : IMG_PREC_6TO8;
}
static unsigned AdjDownTable(uint32_t bits) {
    return bits == 4 ? IMG_PREC_8TO4 : bits == 5 ? IMG_PREC_8TO5 : IMG_PREC_8TO6;
}

// The matrix works on 8-bit channels, hence the widening first. Its results are clamped to 255,
// which keeps the narrowing look-ups within their tables.
static uint32_t AdjPacked(uint32_t pixel, const AdjPacked16& f, const int32_t* fixed) {
    uint32_t bgr[3];
    for (uint32_t c = 0; c < 3; ++c)
        bgr[c] = AdjWiden(AdjUpTable(f.bits[c]), pixel >> f.shift[c] & ((1u << f.bits[c]) - 1));
    ImgAdjustApplyFixed(bgr, fixed);
    uint32_t out = pixel & f.keepMask;
    for (uint32_t c = 0; c < 3; ++c)
        out |= AdjWiden(AdjDownTable(f.bits[c]), bgr[c]) << f.shift[c];
    return out;
}

// Pixels are taken as one contiguous run, with no padding between rows.
static void AdjustPacked16(uint8_t* bits, Coord2u dims, const int32_t* fixed, const AdjPacked16& f) {
    for (size_t i = 0, n = AdjPixels(dims); i < n; ++i)
        AdjStore16(bits + 2 * i, AdjPacked(AdjLoad16(bits + 2 * i), f, fixed));
}

// Only the first three bytes of a pixel are written; with a stride of 4 the fourth byte is left
// alone.
static void AdjustBytes(uint8_t* bits, Coord2u dims, const int32_t* fixed, uint32_t stride) {
    for (size_t i = 0, n = AdjPixels(dims); i < n; ++i) {
        uint8_t* p = bits + stride * i;
        uint32_t bgr[3] = { p[0], p[1], p[2] };
        ImgAdjustApplyFixed(bgr, fixed);
        p[0] = (uint8_t)bgr[0];
        p[1] = (uint8_t)bgr[1];
        p[2] = (uint8_t)bgr[2];
    }
}

static void AdjustArgb8888(uint8_t* bits, Coord2u dims, const int32_t* fixed) { AdjustBytes(bits, dims, fixed, 4); }
static void AdjustRgb888(uint8_t* bits, Coord2u dims, const int32_t* fixed) { AdjustBytes(bits, dims, fixed, 3); }

static void AdjustArgb4444(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    AdjustPacked16(bits, dims, fixed, { { 0, 4, 8 }, { 4, 4, 4 }, 0xF000 });
}
static void AdjustArgb1555(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    AdjustPacked16(bits, dims, fixed, { { 0, 5, 10 }, { 5, 5, 5 }, 0x8000 });
}
static void AdjustRgb565(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    AdjustPacked16(bits, dims, fixed, { { 0, 5, 11 }, { 5, 6, 5 }, 0 });
}
static void AdjustRgb555(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    AdjustPacked16(bits, dims, fixed, { { 0, 5, 10 }, { 5, 5, 5 }, 0 });
}

// The luminance is the low byte of each pair; the high byte is not touched.
static void AdjustAl88(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    for (size_t i = 0, n = AdjPixels(dims); i < n; ++i)
        bits[2 * i] = (uint8_t)AdjLuminance(bits[2 * i], fixed);
}

static void AdjustAl44(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    for (size_t i = 0, n = AdjPixels(dims); i < n; ++i) {
        // Multiplying by 17 repeats the nibble, spreading 0 to 15 over 0 to 255 (0xF becomes 255).
        uint32_t l = AdjLuminance((bits[i] & 0xF) * 17, fixed);
        bits[i] = (uint8_t)((bits[i] & 0xF0) | AdjWiden(IMG_PREC_8TO4, l));
    }
}

static void AdjustLum8(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    for (size_t i = 0, n = AdjPixels(dims); i < n; ++i)
        bits[i] = (uint8_t)AdjLuminance(bits[i], fixed);
}

static uint32_t AdjEndpoint(uint32_t color, const int32_t* fixed) {
    return AdjPacked(color, { { 0, 5, 11 }, { 5, 6, 5 }, 0 }, fixed);
}

// A level's endpoints through one matrix: each row's product with every
// widened 5-bit blue, 6-bit green and 5-bit red value tabulated once, so an
// endpoint is nine look-ups and adds (the same 64-bit sums AdjPacked forms,
// so the same results).  Worth it from AdjTableBlocks blocks on.
struct AdjEndpointTable {
    // Indexed by output row, then by the raw field value of the 565 colour.
    int64_t blue[3][32], green[3][64], red[3][32], offset[3];
};
// Filling the table takes 384 products. Without it an endpoint takes nine, so the 64 endpoints of
// 32 blocks take 576.
constexpr size_t AdjTableBlocks = 32;

static void AdjEndpointTableInit(AdjEndpointTable* t, const int32_t* fixed) {
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t v = 0; v < 32; ++v) {
            // The widened value is cast to 64 bits before multiplying, since a saturated gain
            // times 255 would overflow 32 bits.
            t->blue[r][v] = fixed[4 * r] * (int64_t)AdjWiden(IMG_PREC_5TO8, v);
            t->red[r][v] = fixed[4 * r + 2] * (int64_t)AdjWiden(IMG_PREC_5TO8, v);
        }
        for (uint32_t v = 0; v < 64; ++v)
            t->green[r][v] = fixed[4 * r + 1] * (int64_t)AdjWiden(IMG_PREC_6TO8, v);
        t->offset[r] = fixed[4 * r + 3];
    }
}

static uint32_t AdjEndpointRow(const AdjEndpointTable& t, uint32_t r, uint32_t color) {
    int64_t v = t.blue[r][color & 31] + t.green[r][color >> 5 & 63] + t.red[r][color >> 11 & 31] + t.offset[r];
    // Has to clamp and shift exactly as ImgAdjustApplyFixed does, or levels above and below the
    // table threshold would come out differently.
    v = v < 0 ? 0 : v > 0xFFFFFF ? 0xFFFFFF : v;
    return (uint32_t)(v >> 16);
}

static uint32_t AdjEndpointTabled(const AdjEndpointTable& t, uint32_t color) {
    return AdjWiden(IMG_PREC_8TO5, AdjEndpointRow(t, 0, color)) |
           AdjWiden(IMG_PREC_8TO6, AdjEndpointRow(t, 1, color)) << 5 |
           AdjWiden(IMG_PREC_8TO5, AdjEndpointRow(t, 2, color)) << 11;
}

// The colour half of a block: endpoints through the matrix (or its table),
// indices fixed up so the block shows the same texels in the same mode.
static void AdjustColorHalf(uint8_t* half, const int32_t* fixed, const AdjEndpointTable* table, bool dxt1) {
    uint32_t old0 = AdjLoad16(half), old1 = AdjLoad16(half + 2);
    uint32_t new0 = table ? AdjEndpointTabled(*table, old0) : AdjEndpoint(old0, fixed);
    uint32_t new1 = table ? AdjEndpointTabled(*table, old1) : AdjEndpoint(old1, fixed);
    uint32_t indices;
    memcpy(&indices, half + 4, 4);
    // In DXT1 the order of the endpoints selects the mode: first greater than second means four
    // colours, otherwise three plus transparent. The matrix can reverse that order, so the mode is
    // taken from the old pair and restored on the new one. The other formats take the four-colour
    // path whatever their order.
    bool threeColor = dxt1 && old0 <= old1;
    if (threeColor) {
        if (new0 > new1) {
            uint32_t t = new0;
            new0 = new1;
            new1 = t;
            // Exchange indices 0 and 1; 2 (the average) and 3 (transparent) keep their meaning.
            uint32_t high = indices & 0xAAAAAAAA;
            // Flips the low bit of just those indices whose high bit is clear, so 00 and 01 trade
            // places while 10 and 11 stay.
            indices ^= ~high >> 1 & 0x55555555;
        }
    } else if (new0 == new1) {
        // Equal endpoints would put a DXT1 block into three-colour mode, where index 3 is
        // transparent. Index 0 gives the same single colour in either mode.
        indices = 0;
    } else if (new0 < new1) {
        uint32_t t = new0;
        new0 = new1;
        new1 = t;
        // With the endpoints swapped, 0 trades with 1 and 2 with 3, as the two blends mirror each
        // other. An inverting matrix that turns FFFF, 0000 into 0000, FFFF is stored as FFFF, 0000
        // again, and a texel with index 0 now has index 1, still black. The mask is the same in
        // every byte, so host byte order does not matter.
        indices ^= 0x55555555;
    }
    AdjStore16(half, new0);
    AdjStore16(half + 2, new1);
    memcpy(half + 4, &indices, 4);
}

// Every block's colour half, `stride` bytes apart from `first` on.
static void AdjustColorHalves(uint8_t* first, size_t stride, Coord2u dims, const int32_t* fixed, bool dxt1) {
    const size_t     n = AdjBlocks(dims);
    AdjEndpointTable table;
    // A 32 x 16 level has exactly 32 blocks and uses the table; a 16 x 16 level has 16 and
    // computes its endpoints directly. The table stays uninitialised in that case and is not
    // passed on.
    const bool       tabled = n >= AdjTableBlocks;
    if (tabled)
        AdjEndpointTableInit(&table, fixed);
    for (size_t b = 0; b < n; ++b)
        AdjustColorHalf(first + stride * b, fixed, tabled ? &table : nullptr, dxt1);
}

static void AdjustDxt1(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    AdjustColorHalves(bits, 8, dims, fixed, true);
}

static void AdjustDxt2To5(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    // In these 16-byte blocks the alpha half comes first, so the colour halves start at byte 8.
    AdjustColorHalves(bits + 8, 16, dims, fixed, false);
}

// Endpoints are not adjusted directly here: each block is expanded to pixels, adjusted and
// compressed again with the same alpha and colour modes. The encoding is lossy, so even an
// identity matrix may change a block.
static void AdjustDxtl(uint8_t* bits, Coord2u dims, const int32_t* fixed) {
    for (size_t b = 0, n = AdjBlocks(dims); b < n; ++b) {
        uint8_t* block = bits + 16 * b;
        uint32_t pixels[DXT_BLOCK_PIXELS];
        DxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
        for (uint32_t& p : pixels) {
            uint32_t bgr[3] = { p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF };
            ImgAdjustApplyFixed(bgr, fixed);
            // Alpha keeps its decoded value in the top byte, and the encoder compresses it again
            // along with the colour.
            p = (p & 0xFF000000) | bgr[2] << 16 | bgr[1] << 8 | bgr[0];
        }
        uint32_t words[DXT_BLOCK_MAX_WORDS];
        unsigned wordCount = 0;
        DxtEncodeBlock(words, &wordCount, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
        memcpy(block, words, 4 * wordCount);
    }
}

// ---------------------------------------------------------------------------
// Registered adjusters

typedef void (*AdjustKernel)(uint8_t* bits, Coord2u dims, const int32_t* fixed);

namespace {

// Adapts a kernel, fixed at compile time, to the virtual interface, so each format needs only an
// object and no class of its own.
template <AdjustKernel KERNEL> class TImgAdjuster : public CImgAdjuster {
public:
    explicit TImgAdjuster(GrFormat format) : CImgAdjuster(format) {}
    void Adjust(uint8_t* levelBits, Coord2u levelDims, const int32_t (*fixedMatrix)[4]) const override {
        // The three rows of four lie contiguously, so the first row's address serves as the flat
        // array of twelve the kernels index.
        KERNEL(levelBits, levelDims, fixedMatrix[0]);
    }
};

// One object for each supported format. Formats that differ only in bits the kernel leaves alone
// share it, as ARGB8888 and XRGB8888 do.
TImgAdjuster<AdjustArgb8888> s_adjustArgb8888(GR_FORMAT_ARGB8888);
TImgAdjuster<AdjustArgb8888> s_adjustXrgb8888(GR_FORMAT_XRGB8888);
TImgAdjuster<AdjustArgb4444> s_adjustArgb4444(GR_FORMAT_ARGB4444);
TImgAdjuster<AdjustArgb1555> s_adjustArgb1555(GR_FORMAT_ARGB1555);
TImgAdjuster<AdjustRgb888> s_adjustRgb888(GR_FORMAT_RGB888);
TImgAdjuster<AdjustRgb565> s_adjustRgb565(GR_FORMAT_RGB565);
TImgAdjuster<AdjustRgb555> s_adjustRgb555(GR_FORMAT_RGB555);
TImgAdjuster<AdjustAl88> s_adjustAl88(GR_FORMAT_AL88);
TImgAdjuster<AdjustAl44> s_adjustAl44(GR_FORMAT_AL44);
TImgAdjuster<AdjustLum8> s_adjustAl8(GR_FORMAT_AL8);
TImgAdjuster<AdjustLum8> s_adjustL8(GR_FORMAT_L8);
TImgAdjuster<AdjustDxt1> s_adjustDxt1(GR_FORMAT_DXT1);
TImgAdjuster<AdjustDxt2To5> s_adjustDxt2(GR_FORMAT_DXT2);
TImgAdjuster<AdjustDxt2To5> s_adjustDxt3(GR_FORMAT_DXT3);
TImgAdjuster<AdjustDxt2To5> s_adjustDxt4(GR_FORMAT_DXT4);
TImgAdjuster<AdjustDxt2To5> s_adjustDxt5(GR_FORMAT_DXT5);
TImgAdjuster<AdjustDxtl> s_adjustDxtl(GR_FORMAT_DXTL);

}  // namespace

// ---------------------------------------------------------------------------
// Application

void ImgAdjust(uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels, const float* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgAdjuster* adj = ImgAdjustFind(format);
    // A format without an adjuster leaves the image unchanged.
    if (!adj) {
        ASSERT(adj);
        return;
    }
    int32_t fixed[3][4];
    // Converted once, as all levels share the matrix.
    ImgAdjustMatrixToFixed(fixed[0], matrix);
    for (uint32_t i = 0; i < levels; ++i) {
        adj->Adjust(bits[i], dims, fixed);
        // Each side halves, rounding down, but stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1
        // x 1. The pointers in bits must follow the same sequence, since the kernels derive the
        // size of the data from dims alone.
        dims = { dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1 };
    }
}
