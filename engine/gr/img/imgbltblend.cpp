// Blending into the uncompressed formats: the source composited over the
// destination by the source's alpha in 16 levels.  Each destination and
// source pixel is widened to 8-bit channels, blended by the alpha-blend table
// and narrowed back; formats with a one-bit alpha replace instead of blend.
#include "engine/gr/img/imgbltblend.h"

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgpal.h"

// Each kernel object further down binds a row-by-row procedure to a destination format, a source
// format and the blend flag. For real blends BlendProc loads a pixel from each side, lets the two
// codecs widen them to ARGB 8888, mixes them in ImgBlendPixel and stores what the destination
// codec narrows. Pairs that need no arithmetic use a plain copy or one of the two replace
// procedures. The procedures keep no state between pixels; palettes and the inverse palette arrive
// in the ImgBltArgs, and palettised formats need them set.
uint32_t ImgBlendPixel(uint32_t source, uint32_t dest) {
    uint32_t w = ImgBlendWeight(ImgAlpha(source));
    // The two table rows always have weights that add up to 15. A source alpha of 128 gives (1920
    // + 128) / 255 = 8, so the source takes row 8 and the destination row 7; at alpha 255 the
    // source takes row 15 and the destination row 0.
    const uint32_t* s = g_alphaBlendTable[w];
    const uint32_t* d = g_alphaBlendTable[15 - w];
    // Taking the larger alpha means a blend can't make the destination more transparent: a source
    // of alpha 64 over an opaque pixel leaves 255.
    uint32_t a = ImgAlpha(source) > ImgAlpha(dest) ? ImgAlpha(source) : ImgAlpha(dest);
    return ImgArgb(a, s[ImgRed(source)] + d[ImgRed(dest)], s[ImgGreen(source)] + d[ImgGreen(dest)],
                   s[ImgBlue(source)] + d[ImgBlue(dest)]);
}

// ---------------------------------------------------------------------------
// Pixel codecs: Widen gives ARGB 8888 (luminance as grey), Narrow stores the
// blended pixel back.

namespace {

// Every codec has the same two signatures so that BlendProc can call any of them alike; a codec
// that needs no palette or inverse palette leaves that parameter unnamed. Here the stored value
// already has the working layout.
struct CodecArgb8888 {
    static constexpr unsigned BYTES = 4;
    static uint32_t Widen(uint32_t v, const uint32_t*) { return v; }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return c; }
};

struct CodecArgb4444 {
    static constexpr unsigned BYTES = 2;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        // The shifted values still carry the higher nibbles, so this relies on ImgWiden4 looking
        // at the low four bits only. A pixel of 0x8F31 splits into alpha 8, red 15, green 3 and
        // blue 1.
        return ImgArgb(ImgWiden4(v >> 12), ImgWiden4(v >> 8), ImgWiden4(v >> 4), ImgWiden4(v));
    }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgPack4444(c); }
};

// Used as a destination under ARGB 8888 sources; a 1555 source over a 1555 destination goes
// through Replace1555Proc instead.
struct CodecArgb1555 {
    static constexpr unsigned BYTES = 2;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        // The alpha bit becomes 0 or 255, so a set bit survives the blend because the larger alpha
        // wins. Where it is clear the source's alpha passes on to ImgPack1555, which has to reduce
        // it to one bit.
        return ImgArgb(v & 0x8000 ? 255 : 0, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgPack1555(c); }
};

struct CodecRgb888 {
    static constexpr unsigned BYTES = 3;
    // The destination counts as opaque, so the blended alpha is always 255 and carries no
    // information; Narrow drops it to leave the 24 bits that are stored.
    static uint32_t Widen(uint32_t v, const uint32_t*) { return 0xFF000000 | v; }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return c & 0xFFFFFF; }
};

struct CodecRgb565 {
    static constexpr unsigned BYTES = 2;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        // Green has six bits and starts at bit 5, so it needs its own widening; red and blue have
        // five bits each.
        return ImgArgb(255, ImgWiden5(v >> 11), ImgWiden6(v >> 5), ImgWiden5(v));
    }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgPack565(c); }
};

struct CodecRgb555 {
    static constexpr unsigned BYTES = 2;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        // Bit 15 is not part of any channel. It is still present after the shift by 10, and has to
        // be ignored by ImgWiden5.
        return ImgArgb(255, ImgWiden5(v >> 10), ImgWiden5(v >> 5), ImgWiden5(v));
    }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgPack555(c); }
};

struct CodecAl88 {
    static constexpr unsigned BYTES = 2;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        uint32_t l = v & 0xFF;
        // The shift binds tighter than the mask, so this takes bits 8 to 15. A value of 0x80FF is
        // white at alpha 128.
        return ImgArgb(v >> 8 & 0xFF, l, l, l);
    }
    // The blended colour is reduced to one luminance again, which matters for coloured ARGB 8888
    // sources; an AL 88 source arrives with three equal channels.
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgAlpha(c) << 8 | ImgLuminance(c); }
};

struct CodecAl44 {
    static constexpr unsigned BYTES = 1;
    static uint32_t Widen(uint32_t v, const uint32_t*) {
        // The low nibble is the luminance and the high nibble the alpha, both packed in one byte.
        uint32_t l = ImgWiden4(v);
        return ImgArgb(ImgWiden4(v >> 4), l, l, l);
    }
    static uint32_t Narrow(uint32_t c, const uint8_t*) {
        return ImgNarrow4(ImgAlpha(c)) << 4 | ImgNarrow4(ImgLuminance(c));
    }
};

// AL 8: the byte is the luminance and the alpha at once.
struct CodecAl8 {
    static constexpr unsigned BYTES = 1;
    // Brightness therefore decides the weight: a source byte of 0 leaves the destination's colour
    // at full weight, and a byte of 255 replaces it.
    static uint32_t Widen(uint32_t v, const uint32_t*) { return ImgArgb(v, v, v, v); }
    // The alpha worked out by ImgBlendPixel is dropped, since the byte can hold one value and the
    // blended luminance is the one kept.
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgLuminance(c); }
};

// Serves as a destination for ARGB 8888 sources. L 8 over L 8 has no alpha to weigh by and is
// registered as a plain copy.
struct CodecL8 {
    static constexpr unsigned BYTES = 1;
    static uint32_t Widen(uint32_t v, const uint32_t*) { return ImgArgb(255, v, v, v); }
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgLuminance(c); }
};

// A 8 reads as white; the blend keeps the larger alpha.
struct CodecA8 {
    static constexpr unsigned BYTES = 1;
    static uint32_t Widen(uint32_t v, const uint32_t*) { return ImgArgb(v, 255, 255, 255); }
    // The blended colour is discarded, so the stored byte is simply the larger of the source's and
    // the destination's alpha, whatever colour an ARGB 8888 source has.
    static uint32_t Narrow(uint32_t c, const uint8_t*) { return ImgAlpha(c); }
};

// The one codec that reads its second parameters: Widen needs the 256 colours of the palette, and
// Narrow the inverse palette built for the same destination palette, or the stored index would
// name another colour.
struct CodecP8 {
    static constexpr unsigned BYTES = 1;
    static uint32_t Widen(uint32_t v, const uint32_t* palette) { return palette[v & 0xFF]; }
    static uint32_t Narrow(uint32_t c, const uint8_t* inverse) { return ImgBlendToIndex(c, inverse); }
};

}  // namespace

uint32_t ImgBlendToIndex(uint32_t argb, const uint8_t* inverse) {
    // One table serves both cases, with the transparent index in a slot of its own. It has to
    // cover every 16-bit value that ImgPack565 can return as well as that slot.
    return ImgAlpha(argb) >= 128 ? inverse[ImgPack565(argb)] : inverse[IMG_PAL_INVERSE_TRANSPARENT];
}

// D is the destination's codec and S the source's, in the order the kernels name their formats. A
// width or height of zero leaves the destination untouched.
template <class D, class S> static void BlendProc(const ImgBltArgs& a) {
    for (uint32_t y = 0; y < a.height; ++y) {
        uint8_t* dest = a.dest + (size_t)y * a.destPitch;
        const uint8_t* source = a.source + (size_t)y * a.sourcePitch;
        // The two pointers step by their own pixel sizes, as in 4 bytes of source for each 2 bytes
        // of an RGB 565 destination.
        for (uint32_t x = 0; x < a.width; ++x, dest += D::BYTES, source += S::BYTES) {
            uint32_t s = S::Widen(ImgLoad<S::BYTES>(source), a.sourcePalette);
            uint32_t d = D::Widen(ImgLoad<D::BYTES>(dest), a.destPalette);
            // The destination is read before it is written because its old colour and alpha take
            // part in the result.
            ImgStore<D::BYTES>(dest, D::Narrow(ImgBlendPixel(s, d), a.inversePalette));
        }
    }
}

// One-bit alpha: the source pixel replaces the destination where its alpha
// bit is set; elsewhere the destination keeps its bits.
static void Replace1555Proc(const ImgBltArgs& a) {
    for (uint32_t y = 0; y < a.height; ++y) {
        uint8_t* dest = a.dest + (size_t)y * a.destPitch;
        const uint8_t* source = a.source + (size_t)y * a.sourcePitch;
        for (uint32_t x = 0; x < a.width; ++x) {
            uint32_t s = ImgLoad16(source + 2 * x);
            // Both sides share the format, so the 16 bits are stored as they are and no rounding
            // takes place. 0xFFFF is written as opaque white, while 0x7FFF has a clear alpha bit
            // and is skipped.
            if (s & 0x8000)
                ImgStore16(dest + 2 * x, s);
        }
    }
}

// Palette entries of alpha 128 or more replace; every result is written as an
// index of the destination palette.
static void ReplaceP8Proc(const ImgBltArgs& a) {
    for (uint32_t y = 0; y < a.height; ++y) {
        uint8_t* dest = a.dest + (size_t)y * a.destPitch;
        const uint8_t* source = a.source + (size_t)y * a.sourcePitch;
        for (uint32_t x = 0; x < a.width; ++x) {
            uint32_t s = a.sourcePalette[source[x]];
            // The choice is made between colours and not indices, because the same index can mean
            // different colours in the two palettes.
            uint32_t c = ImgAlpha(s) >= 128 ? s : a.destPalette[dest[x]];
            // A kept destination pixel passes through the inverse palette as well, so its index
            // may change to another entry; below alpha 128 it becomes the transparent entry.
            dest[x] = (uint8_t)ImgBlendToIndex(c, a.inversePalette);
        }
    }
}

// ---------------------------------------------------------------------------

typedef TImgBltKernel<BlendProc<CodecArgb8888, CodecArgb8888>> CBlendArgb8888;

// Same format.  Formats without alpha of their own take the source as it is.
static const CBlendArgb8888 s_blendArgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const CBlendArgb8888 s_blendXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecArgb4444, CodecArgb4444>> s_blendArgb4444(GR_FORMAT_ARGB4444,
                                                                                     GR_FORMAT_ARGB4444, GR_BLT_BLEND);
// No codec pair here: a one-bit alpha means all or nothing, so the pixel is either stored whole or
// skipped.
static const TImgBltKernel<Replace1555Proc> s_blendArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND);
// Without alpha in the source there is nothing to weigh, and blending comes down to a copy of
// three bytes a pixel.
static const TImgBltKernel<ImgBltCopy<3, false>> s_blendRgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<2, false>> s_blendRgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<2, false>> s_blendRgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl88, CodecAl88>> s_blendAl88(GR_FORMAT_AL88, GR_FORMAT_AL88, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl44, CodecAl44>> s_blendAl44(GR_FORMAT_AL44, GR_FORMAT_AL44, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl8, CodecAl8>> s_blendAl8(GR_FORMAT_AL8, GR_FORMAT_AL8, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<1, false>> s_blendL8(GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecA8, CodecA8>> s_blendA8(GR_FORMAT_A8, GR_FORMAT_A8, GR_BLT_BLEND);
// Needs the source palette, the destination palette and the inverse palette in the arguments.
static const TImgBltKernel<ReplaceP8Proc> s_blendP8(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<2, false>> s_blendVu88(GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<8, true>> s_blendDxta(GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND);
static const TImgBltKernel<ImgBltCopy<16, true>> s_blendDxtl(GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND);

// From ARGB 8888.
static const CBlendArgb8888 s_blendXrgbFromArgb(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
// Destination first, then source, in both the template and the constructor arguments; the two
// orders must agree or pixels would be read at the wrong size.
static const TImgBltKernel<BlendProc<CodecArgb4444, CodecArgb8888>> s_blend4444FromArgb(GR_FORMAT_ARGB4444,
                                                                                         GR_FORMAT_ARGB8888,
                                                                                         GR_BLT_BLEND);
// An ARGB 8888 source has a full alpha, so here a 1555 destination is truly blended and not just
// replaced.
static const TImgBltKernel<BlendProc<CodecArgb1555, CodecArgb8888>> s_blend1555FromArgb(GR_FORMAT_ARGB1555,
                                                                                         GR_FORMAT_ARGB8888,
                                                                                         GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecRgb888, CodecArgb8888>> s_blend888FromArgb(GR_FORMAT_RGB888,
                                                                                      GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecRgb565, CodecArgb8888>> s_blend565FromArgb(GR_FORMAT_RGB565,
                                                                                      GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecRgb555, CodecArgb8888>> s_blend555FromArgb(GR_FORMAT_RGB555,
                                                                                      GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl88, CodecArgb8888>> s_blendAl88FromArgb(GR_FORMAT_AL88,
                                                                                     GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl44, CodecArgb8888>> s_blendAl44FromArgb(GR_FORMAT_AL44,
                                                                                     GR_FORMAT_ARGB8888, GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecAl8, CodecArgb8888>> s_blendAl8FromArgb(GR_FORMAT_AL8, GR_FORMAT_ARGB8888,
                                                                                   GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecL8, CodecArgb8888>> s_blendL8FromArgb(GR_FORMAT_L8, GR_FORMAT_ARGB8888,
                                                                                 GR_BLT_BLEND);
static const TImgBltKernel<BlendProc<CodecA8, CodecArgb8888>> s_blendA8FromArgb(GR_FORMAT_A8, GR_FORMAT_ARGB8888,
                                                                                 GR_BLT_BLEND);
// The source palette isn't looked at for this pair, but the destination palette and its inverse
// both are.
static const TImgBltKernel<BlendProc<CodecP8, CodecArgb8888>> s_blendP8FromArgb(GR_FORMAT_P8, GR_FORMAT_ARGB8888,
                                                                                 GR_BLT_BLEND);
