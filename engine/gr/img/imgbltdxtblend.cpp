// Blends and masked writes into the 4 x 4 block formats.  A block changes as a
// whole: the source block is classified (or decoded), the destination block
// decoded where the result depends on it, the 16 pixels combined and the block
// encoded again in the destination's mode.  Uniformly opaque or transparent
// source blocks copy or keep block halves instead, which is lossless and
// leaves untouched blocks bit for bit.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgbltblend.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgdxt.h"
#include "base/rtl/err.h"

namespace {

// What the coder needs to know about a block format: how alpha is stored, how colour relates to
// alpha, and the block's size, which is also the step from one block to the next.
struct DxtMode {
    unsigned alphaEnc;
    unsigned colorMode;
    unsigned bytes;
};

// The block coder's modes of DXT1 to DXTL.
constexpr DxtMode ModeOf(GrFormat format) {
    // Usable at compile time, so the templates below get their modes as constants. Any format not
    // listed takes the DXTL modes, so a new block format needs its own case here.
    switch (format) {
    case GR_FORMAT_DXT1: return { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT, 8 };
    case GR_FORMAT_DXT2: return { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED, 16 };
    case GR_FORMAT_DXT3: return { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT, 16 };
    case GR_FORMAT_DXT4: return { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED, 16 };
    case GR_FORMAT_DXT5: return { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, 16 };
    case GR_FORMAT_DXTA: return { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE, 8 };
    default: return { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED, 16 };
    }
}

// Opaque and transparent are promises about all 16 texels that allow a shortcut. Mixed makes no
// promise and sends the block through decoding, so it is the right answer in any doubtful case.
enum BlockClass { BLOCK_MIXED, BLOCK_OPAQUE, BLOCK_TRANSPARENT };

// Colour 0 above colour 1: four opaque colours.
bool FourColor(const uint8_t* colorHalf) { return ImgLoad16(colorHalf) > ImgLoad16(colorHalf + 2); }

// Whether any texel of a colour half decodes transparent under DXT1 rules.
bool HasTransparentTexel(const uint8_t* colorHalf) {
    // Index 3 is an ordinary opaque colour in a four-colour half, so the indices matter only in
    // three-colour ones.
    if (FourColor(colorHalf))
        return false;
    uint32_t indices = ImgLoad32(colorHalf + 4);
    for (unsigned k = 0; k < 16; ++k)
        if ((indices >> (2 * k) & 3) == 3)
            return true;
    return false;
}

// Looks at the raw bits without decoding and recognises the common uniform patterns, not every
// one. A three-colour DXT1 block that doesn't use index 3 is opaque, for example, yet is reported
// as mixed; that costs time but not correctness.
BlockClass Classify(GrFormat format, const uint8_t* block) {
    switch (format) {
    case GR_FORMAT_DXT1:
        if (FourColor(block))
            return BLOCK_OPAQUE;
        // All ones means index 3 for each texel, and in a three-colour block that is the
        // transparent entry.
        return ImgLoad32(block + 4) == 0xFFFFFFFF ? BLOCK_TRANSPARENT : BLOCK_MIXED;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: {
        uint64_t alpha = ImgLoad64(block);
        // Sixteen 4-bit alphas fill the 64 bits, so all ones is alpha 15 everywhere and zero is
        // alpha 0 everywhere.
        return alpha == ~(uint64_t)0 ? BLOCK_OPAQUE : alpha == 0 ? BLOCK_TRANSPARENT : BLOCK_MIXED;
    }
    default: {
        uint32_t a0 = block[0], a1 = block[1];
        // The shift drops the two endpoint bytes and leaves 48 bits, three for each texel.
        uint64_t indices = ImgLoad64(block) >> 16;
        // The middle constant is the bit pattern 001 repeated sixteen times, so it matches index 1
        // in every texel; the last is 111 repeated, index 7.
        bool all0 = indices == 0, all1 = indices == 0x249249249249ull, all7 = indices == 0xFFFFFFFFFFFFull;
        // Index 0 means endpoint 0 itself. Index 7 means a fixed 255, but only when endpoint 0
        // isn't above endpoint 1; otherwise it is an interpolated value.
        if ((a0 == 255 && all0) || (a1 >= a0 && all7))
            return BLOCK_OPAQUE;
        // Index 1 means endpoint 1 and index 0 endpoint 0, so either endpoint being 0 and used
        // throughout makes the block transparent.
        if ((a1 == 0 && all1) || (a0 == 0 && all0))
            return BLOCK_TRANSPARENT;
        return BLOCK_MIXED;
    }
    }
}

// Two packed colours added channel by channel, each saturating at 255.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
    // Callers must pass colours with a zero top byte: the loop covers three channels, and any
    // alpha would be silently lost.
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    uint32_t r = 0;
    for (unsigned s = 0; s < 24; s += 8) {
        // Each channel is added on its own so that no carry reaches the next one: 200 + 100 gives
        // 255, and not 44 with a bit spilled upwards.
        uint32_t c = (a >> s & 0xFF) + (b >> s & 0xFF);
        r |= (c > 255 ? 255 : c) << s;
    }
    return r;
}

uint32_t ScaleColor(uint32_t w, uint32_t c) {
    // The weight must lie between 0 and 15. Alpha is returned as zero, which SaturatingAdd
    // requires of its inputs.
    const uint32_t* t = g_alphaBlendTable[w];
    return ImgArgb(0, t[ImgRed(c)], t[ImgGreen(c)], t[ImgBlue(c)]);
}

void EncodeInto(uint8_t* block, uint32_t* pixels, const DxtMode& mode) {
    uint32_t words[DXT_BLOCK_MAX_WORDS];
    unsigned count = 0;
    DxtEncodeBlock(words, &count, pixels, mode.alphaEnc, mode.colorMode);
    // The coder's word count decides how much is written: two words for the 8-byte formats, four
    // for the others. The block must have that much room.
    memcpy(block, words, count * 4);
}

// The pitch spans one row of blocks, not of pixels, so the block row multiplies it directly. The
// byte size must be that of the destination's format.
uint8_t* DestBlock(const ImgBltArgs& a, uint32_t bx, uint32_t by, unsigned bytes) {
    return a.dest + (size_t)by * a.destPitch + (size_t)bx * bytes;
}

// Takes its own block size because source and destination may differ, as with 16-byte DXT3 blocks
// going into 8-byte DXT1 ones.
const uint8_t* SourceBlock(const ImgBltArgs& a, uint32_t bx, uint32_t by, unsigned bytes) {
    return a.source + (size_t)by * a.sourcePitch + (size_t)bx * bytes;
}

// ---------------------------------------------------------------------------
// Uncompressed sources blended into blocks.  Texels outside the area keep
// what the destination block decodes to.

uint32_t FromArgb8888(uint32_t p) { return p; }

template <GrFormat DEST, unsigned SBYTES, uint32_t (*WIDEN)(uint32_t), bool KEEP_ALPHA>
void BlendPixelsIntoBlocks(const ImgBltArgs& a) {
    constexpr DxtMode mode = ModeOf(DEST);
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint8_t* block = DestBlock(a, bx, by, mode.bytes);
            uint32_t pixels[DXT_BLOCK_PIXELS];
            // The whole block is decoded first, since the coder needs all 16 texels, including
            // those outside the area that the loop skips.
            DxtDecodeBlock(pixels, block, mode.alphaEnc, mode.colorMode);
            for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k) {
                // Texels run row by row: k = 6 is column 2 of row 1, so in block (1, 0) it is the
                // image pixel (6, 1).
                uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
                if (x >= a.width || y >= a.height)
                    continue;
                uint32_t s = WIDEN(ImgLoad<SBYTES>(a.source + (size_t)y * a.sourcePitch + (size_t)x * SBYTES));
                uint32_t r = ImgBlendPixel(s, pixels[k]);
                // ImgBlendPixel returns the larger alpha; when the destination's alpha is to be
                // kept, the top byte is put back from the decoded texel.
                pixels[k] = KEEP_ALPHA ? (r & 0xFFFFFF) | (pixels[k] & 0xFF000000) : r;
            }
            EncodeInto(block, pixels, mode);
        }
    }
}

// ---------------------------------------------------------------------------
// Blocks blended into blocks (one block grid).

template <GrFormat DEST, GrFormat SOURCE, uint32_t FLAGS> void BlendBlocks(const ImgBltArgs& a) {
    constexpr DxtMode dm = ModeOf(DEST), sm = ModeOf(SOURCE);
    // The flags are template arguments, so each registered combination gets its own loop with
    // these choices already settled.
    constexpr bool keepAlpha = FLAGS & GR_BLT_PRESERVE_DEST_ALPHA, keepColor = FLAGS & GR_BLT_PRESERVE_DEST_RGB;
    constexpr bool premultipliedSource = sm.colorMode == DXT_COLOR_PREMULTIPLIED;
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint8_t* dest = DestBlock(a, bx, by, dm.bytes);
            const uint8_t* source = SourceBlock(a, bx, by, sm.bytes);
            BlockClass cls = Classify(SOURCE, source);
            // Skipping leaves the destination's bits alone, where decoding and encoding again
            // could shift its colours slightly.
            if (cls == BLOCK_TRANSPARENT)
                continue;
            if (cls == BLOCK_OPAQUE) {
                // These copies assume a 16-byte source whose alpha half has the same encoding as
                // the destination's. That holds for the pairs registered below; a new pair such as
                // DXT5 from DXT1 would need another path. DXT2 into DXT3 works because at full
                // alpha a premultiplied colour equals the straight one.
                if constexpr (DEST != GR_FORMAT_DXT1) {
                    if (keepColor)
                        memcpy(dest, source, 8);  // the alpha half
                    else if (keepAlpha)
                        memcpy(dest + 8, source + 8, 8);  // the colour half
                    else
                        memcpy(dest, source, 16);
                    continue;
                }
                // A DXT1 destination takes the source's colour half as its
                // block, but only a four-colour half: a three-colour half
                // would turn its index-3 texels transparent.
                const uint8_t* colorHalf = SOURCE == GR_FORMAT_DXT1 ? source : source + 8;
                // With the alpha to be kept, the copy is right only if the destination is opaque
                // throughout, which a four-colour block guarantees, and the copied half is as
                // well. An opaque DXT1 source that must keep the destination's alpha is always
                // combined texel by texel.
                bool whole = SOURCE == GR_FORMAT_DXT1 ? !keepAlpha
                             : keepAlpha            ? FourColor(dest) && !HasTransparentTexel(colorHalf)
                                                    : !HasTransparentTexel(colorHalf);
                if (whole) {
                    memcpy(dest, colorHalf, 8);
                    continue;
                }
            }
            uint32_t s[DXT_BLOCK_PIXELS], d[DXT_BLOCK_PIXELS];
            // Premultiplied sources give their stored colour as their share.
            DxtDecodeBlock(s, source, sm.alphaEnc, premultipliedSource ? DXT_COLOR_STRAIGHT : sm.colorMode);
            // The destination's old colours are needed for every texel from here on, because the
            // source block is at least partly see-through or a half couldn't be copied.
            DxtDecodeBlock(d, dest, dm.alphaEnc, dm.colorMode);
            for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k) {
                if constexpr (SOURCE == GR_FORMAT_DXT1) {
                    // DXT1 alpha is all or nothing, so an opaque texel replaces the destination
                    // and a transparent one leaves it; no weights are needed.
                    if (ImgAlpha(s[k]))
                        d[k] = keepAlpha ? (s[k] & 0xFFFFFF) | (d[k] & 0xFF000000) : s[k];
                    continue;
                }
                uint32_t sa = ImgAlpha(s[k]), da = ImgAlpha(d[k]);
                uint32_t w = ImgBlendWeight(sa);
                uint32_t maxAlpha = sa > da ? sa : da;
                if (keepColor) {
                    // Only the alpha grows, to the larger of the two; the decoded colour goes back
                    // to the coder unchanged.
                    d[k] = (d[k] & 0xFFFFFF) | maxAlpha << 24;
                    continue;
                }
                // A premultiplied colour already contains its alpha, so scaling it again would
                // darken it. For straight colours at alpha 128 the weight is 8, leaving 7 for the
                // destination.
                uint32_t share = premultipliedSource ? s[k] & 0xFFFFFF : ScaleColor(w, s[k]);
                // The sum can pass 255 when a premultiplied source is brighter than its alpha
                // allows, and saturating keeps that from spilling into the next channel.
                uint32_t color = SaturatingAdd(share, ScaleColor(15 - w, d[k]));
                // The colour has a zero top byte, so the alpha can simply be combined with it.
                d[k] = color | (keepAlpha ? da : maxAlpha) << 24;
            }
            EncodeInto(dest, d, dm);
        }
    }
}

// ---------------------------------------------------------------------------
// Masked writes: only the alpha (or only the colour) of the destination
// changes.

// DXT3 and DXT5 from ARGB 8888: the source encoded, only its alpha half kept.
template <GrFormat DEST> void AlphaHalfFromPixels(const ImgBltArgs& a) {
    constexpr DxtMode mode = ModeOf(DEST);
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint32_t pixels[DXT_BLOCK_PIXELS];
            // Texels beyond the image edge repeat the last one inside, so they bring no foreign
            // alpha values into the block. The first texel of a block is always inside, so a real
            // pixel is read before any repeat. In a 6-pixel row, the second block reads pixels 4
            // and 5 and then repeats 5.
            uint32_t last = 0;
            for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k) {
                uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
                if (x < a.width && y < a.height)
                    last = ImgLoad32(a.source + (size_t)y * a.sourcePitch + (size_t)x * 4);
                pixels[k] = last;
            }
            uint32_t words[DXT_BLOCK_MAX_WORDS];
            unsigned resultCount = 0;
            DxtEncodeBlock(words, &resultCount, pixels, mode.alphaEnc, mode.colorMode);
            ASSERT(resultCount == 4);
            // The first two words are the alpha half. The encoded colour half is thrown away, and
            // the destination's own eight bytes of colour stay as they are.
            memcpy(DestBlock(a, bx, by, mode.bytes), words, 8);
        }
    }
}

// DXT1 from ARGB 8888: the destination's colour with the source's alpha, or
// the source's colour with the destination's alpha.
template <bool KEEP_COLOR> void Dxt1FromPixelsMasked(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint8_t* block = DestBlock(a, bx, by, 8);
            uint32_t palette[4];
            // The old block is turned into its four ARGB colours once, and each texel then looks
            // up its own by index.
            DxtBuildPalette(palette, (uint16_t)ImgLoad16(block), (uint16_t)ImgLoad16(block + 2), true);
            uint32_t indices = ImgLoad32(block + 4);
            uint32_t pixels[DXT_BLOCK_PIXELS];
            uint32_t last = 0;
            for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k) {
                uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
                if (x < a.width && y < a.height) {
                    uint32_t d = palette[indices >> (2 * k) & 3];
                    uint32_t s = ImgLoad32(a.source + (size_t)y * a.sourcePitch + (size_t)x * 4);
                    // One side gives the low three bytes and the other the top byte. The combined
                    // pixel is also what fills the positions outside the area, so the
                    // destination's old texels there are not kept.
                    last = KEEP_COLOR ? (d & 0xFFFFFF) | (s & 0xFF000000) : (s & 0xFFFFFF) | (d & 0xFF000000);
                }
                pixels[k] = last;
            }
            uint32_t words[DXT_BLOCK_MAX_WORDS];
            unsigned resultCount = 0;
            // DXT1 has no separate alpha half, since transparency is part of the colour indices.
            // Changing either one therefore means encoding the whole block anew.
            DxtEncodeBlock(words, &resultCount, pixels, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
            ASSERT(resultCount == 2);
            memcpy(block, words, 8);
        }
    }
}

// The first 8 bytes of each source block (an alpha half, or a DXTA block)
// become the destination's alpha half.
template <unsigned SBYTES> void CopyAlphaHalf(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    // SBYTES sets only the step between source blocks, 16 for DXT3 and DXT5 and 8 for DXTA. Source
    // and destination must encode alpha the same way, as the bits are not converted.
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
            memcpy(DestBlock(a, bx, by, 16), SourceBlock(a, bx, by, SBYTES), 8);
}

// DXT3 from DXTA: interpolated alpha requantised to 4 bits.
void Dxt3AlphaFromDxta(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            // The decoder fills in just the alpha, and the explicit coder reads nothing else, so
            // the colours can stay zero.
            uint32_t pixels[DXT_BLOCK_PIXELS] = {};
            DxtDecodeInterpolatedAlpha(pixels, SourceBlock(a, bx, by, 8));
            uint32_t half[2];
            DxtEncodeExplicitAlpha(half, pixels);
            // Eight bytes of alpha are replaced; the colour half behind them isn't touched.
            memcpy(DestBlock(a, bx, by, 16), half, 8);
        }
    }
}

// DXT1 from DXT1, alpha only.  The destination keeps its colours: a
// three-colour block keeps its indices (an index-3 texel that becomes opaque
// takes index 2, the same colour) and gets index 3 where the source is
// transparent; a four-colour block is decoded, given the source's alpha and
// encoded again.
void Dxt1AlphaFromDxt1(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            uint8_t* dest = DestBlock(a, bx, by, 8);
            const uint8_t* source = SourceBlock(a, bx, by, 8);
            uint32_t sc0 = ImgLoad16(source), sc1 = ImgLoad16(source + 2), si = ImgLoad32(source + 4);
            uint32_t dc0 = ImgLoad16(dest), dc1 = ImgLoad16(dest + 2), di = ImgLoad32(dest + 4);
            // Equal endpoints belong to the three-colour mode, where index 3 is transparent.
            bool sourceThree = sc0 <= sc1;
            // Two cases change nothing: both blocks are four-colour and so fully opaque, or both
            // are three-colour with index 3 throughout and so fully transparent.
            if ((!sourceThree && dc0 > dc1) ||
                (sc0 < sc1 && dc0 < dc1 && si == 0xFFFFFFFF && di == 0xFFFFFFFF))
                continue;
            uint32_t transparent = 0;  // bit k: source texel k is transparent
            // For a four-colour source the loop doesn't run and the mask stays zero, because its
            // index 3 is an opaque colour.
            for (unsigned k = 0; k < 16 && sourceThree; ++k)
                transparent |= (uint32_t)((si >> (2 * k) & 3) == 3) << k;
            if (dc0 > dc1) {
                if (!transparent)
                    continue;  // nothing changes: keep the block bit for bit
                uint32_t pixels[DXT_BLOCK_PIXELS];
                // A four-colour block has no transparent entry, so changing its indices can't do
                // the job. The marked texels lose their alpha and the coder picks new endpoints
                // and indices.
                DxtDecodeBlock(pixels, dest, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
                for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k)
                    if (transparent >> k & 1)
                        pixels[k] &= 0xFFFFFF;
                EncodeInto(dest, pixels, ModeOf(GR_FORMAT_DXT1));
                continue;
            }
            uint32_t indices = 0;
            for (unsigned k = 0; k < 16; ++k) {
                uint32_t i = di >> (2 * k) & 3;
                // Transparency from the source wins over the old index. If the source is
                // transparent at texel 4 alone, bits 8 and 9 become 11, and elsewhere an old 0, 1
                // or 2 stays as it was.
                i = (transparent >> k & 1) ? 3 : i == 3 ? 2 : i;
                indices |= i << (2 * k);
            }
            // Only the indices are written. The endpoints keep their order, so the block remains
            // three-colour and index 3 keeps its meaning.
            ImgStore32(dest + 4, indices);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registrations.

constexpr uint32_t BLEND = GR_BLT_BLEND;
// The preserve flags are combined with the blend flag, so these kernels are registered apart from
// the masked writes, which carry a preserve flag alone.
constexpr uint32_t BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t BLEND_KEEP_COLOR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

// Masked writes.
static const TImgBltKernel<Dxt1FromPixelsMasked<false>> s_maskDxt1ColorFromArgb(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888,
                                                                                  GR_BLT_PRESERVE_DEST_ALPHA);
// The template argument and the flag must agree: true keeps the destination's colour, which is
// what preserving RGB asks for.
static const TImgBltKernel<Dxt1FromPixelsMasked<true>> s_maskDxt1AlphaFromArgb(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888,
                                                                                 GR_BLT_PRESERVE_DEST_RGB);
static const TImgBltKernel<AlphaHalfFromPixels<GR_FORMAT_DXT3>> s_maskDxt3FromArgb(GR_FORMAT_DXT3,
                                                                                     GR_FORMAT_ARGB8888,
                                                                                     GR_BLT_PRESERVE_DEST_RGB);
static const TImgBltKernel<AlphaHalfFromPixels<GR_FORMAT_DXT5>> s_maskDxt5FromArgb(GR_FORMAT_DXT5,
                                                                                     GR_FORMAT_ARGB8888,
                                                                                     GR_BLT_PRESERVE_DEST_RGB);
// Both sides are DXT1, so the alpha can often be moved by editing indices, without going through
// the coder.
static const TImgBltKernel<Dxt1AlphaFromDxt1> s_maskDxt1FromDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1,
                                                                 GR_BLT_PRESERVE_DEST_RGB);
static const TImgBltKernel<CopyAlphaHalf<16>> s_maskDxt3FromDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3,
                                                                 GR_BLT_PRESERVE_DEST_RGB);
static const TImgBltKernel<CopyAlphaHalf<16>> s_maskDxt5FromDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                                                                 GR_BLT_PRESERVE_DEST_RGB);
// DXT3 stores 4-bit alphas where DXTA interpolates between endpoints, so the values have to be
// converted.
static const TImgBltKernel<Dxt3AlphaFromDxta> s_maskDxt3FromDxta(GR_FORMAT_DXT3, GR_FORMAT_DXTA,
                                                                 GR_BLT_PRESERVE_DEST_RGB);
// A DXTA block and a DXT5 alpha half share one layout, so a straight copy is enough, with a source
// step of 8 bytes.
static const TImgBltKernel<CopyAlphaHalf<8>> s_maskDxt5FromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA,
                                                                GR_BLT_PRESERVE_DEST_RGB);

// Block formats over themselves.
#define IMG_BLOCK_BLEND(name, dest, source, flags) \
    static const TImgBltKernel<BlendBlocks<dest, source, flags>> name(dest, source, flags)
// The macro hands the same formats and flags to the template and to the constructor, so the
// procedure can't drift apart from the pair it is registered for.
IMG_BLOCK_BLEND(s_blendDxt1, GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND);
IMG_BLOCK_BLEND(s_blendDxt2, GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND);
IMG_BLOCK_BLEND(s_blendDxt3, GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND);
IMG_BLOCK_BLEND(s_blendDxt4, GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND);
IMG_BLOCK_BLEND(s_blendDxt5, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND);
IMG_BLOCK_BLEND(s_blendDxt1KeepAlpha, GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND_KEEP_ALPHA);
IMG_BLOCK_BLEND(s_blendDxt2KeepAlpha, GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA);
IMG_BLOCK_BLEND(s_blendDxt3KeepAlpha, GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_KEEP_ALPHA);
IMG_BLOCK_BLEND(s_blendDxt4KeepAlpha, GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_KEEP_ALPHA);
IMG_BLOCK_BLEND(s_blendDxt5KeepAlpha, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA);
// The pair that blends alpha alone: opaque source blocks copy their alpha half, and mixed ones
// store the larger alpha of each texel.
IMG_BLOCK_BLEND(s_blendDxt5KeepColor, GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_COLOR);

// ARGB 8888 over every block format.
#define IMG_PIXEL_BLEND(name, dest)                                                                             \
    static const TImgBltKernel<BlendPixelsIntoBlocks<dest, 4, FromArgb8888, false>> name(dest, GR_FORMAT_ARGB8888, \
                                                                                          BLEND);                \
    static const TImgBltKernel<BlendPixelsIntoBlocks<dest, 4, FromArgb8888, true>> name##KeepAlpha(             \
        dest, GR_FORMAT_ARGB8888, BLEND_KEEP_ALPHA)
// Each use defines two kernels, one for the plain blend and one with the suffix KeepAlpha that
// restores the destination's alpha after blending.
IMG_PIXEL_BLEND(s_blendDxt1FromArgb, GR_FORMAT_DXT1);
IMG_PIXEL_BLEND(s_blendDxt2FromArgb, GR_FORMAT_DXT2);
IMG_PIXEL_BLEND(s_blendDxt3FromArgb, GR_FORMAT_DXT3);
IMG_PIXEL_BLEND(s_blendDxt4FromArgb, GR_FORMAT_DXT4);
IMG_PIXEL_BLEND(s_blendDxt5FromArgb, GR_FORMAT_DXT5);
IMG_PIXEL_BLEND(s_blendDxtaFromArgb, GR_FORMAT_DXTA);
IMG_PIXEL_BLEND(s_blendDxtlFromArgb, GR_FORMAT_DXTL);

// The other pairs.
static const TImgBltKernel<BlendPixelsIntoBlocks<GR_FORMAT_DXT5, 2, ImgFrom4444, false>> s_blendDxt5From4444(
    GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND);
// The source is premultiplied, so its decoded colour is added unscaled to the weighted
// destination. An opaque block can still be copied, by its colour half.
IMG_BLOCK_BLEND(s_blendDxt1FromDxt2, GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND);
IMG_BLOCK_BLEND(s_blendDxt3FromDxt2, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND);
IMG_BLOCK_BLEND(s_blendDxt3FromDxt2KeepAlpha, GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA);
IMG_BLOCK_BLEND(s_blendDxt1FromDxt3, GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND);
// Here an opaque source half is copied only over a four-colour destination block, as any other may
// hold transparent texels that have to survive.
IMG_BLOCK_BLEND(s_blendDxt1FromDxt5KeepAlpha, GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA);
