/*
 * Fills in the missing levels of a mip chain, each by halving the level before it. ImgMipGenerate
 * works out the size of the last level it is given, looks up the shrinker for the format and calls
 * ShrinkXY, ShrinkX or ShrinkY according to which axes still shrink. Packed formats go pixel by
 * pixel through ReadPixel, Unpack, FilterPixels, Pack and WritePixel; block formats decode into a
 * grid, use the same FilterPixels, and encode the result. The shrinkers are constant objects and
 * keep no state between calls, so the only order that matters is that of the levels: each one must
 * be complete before the next is made from it.
 */
#include "engine/gr/img/imgmip.h"

#include "engine/gr/img/imgdxt.h"
#include "base/rtl/err.h"

#include <stddef.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Filters over the channels of n pixels (n = 4 for 2 x 2, 2 for a pair)

namespace {

// The choice only matters where alphas differ: when they all agree, both alpha filters fall back
// to the rounded average.
enum Filter : uint8_t {
    FILTER_AVERAGE,      // rounded average of every channel
    FILTER_ALPHA_AWARE,  // colours weighted by alpha unless all alphas agree
    FILTER_OPAQUE_AWARE, // one-bit alpha: only opaque pixels give colour
};

// Cannot clash with a real index, since a layout has at most four fields.
constexpr uint8_t NO_ALPHA = 0xFF;

// A packed pixel of 1 to 4 bytes as up to four fields from the low bit up.
struct PixelLayout {
    // Also the step from one pixel to the next in a row, so a 3-byte pixel has no padding.
    uint8_t bytes;
    // Entries of shift and bits from this index on are unused, and the channel arrays are not
    // written there either.
    uint8_t count;
    uint8_t alpha;  // index of the alpha field, or NO_ALPHA
    Filter  filter;
    uint8_t shift[4];
    uint8_t bits[4];
};

// Sized for the largest layout; only the first `count` entries hold values.
typedef uint32_t Channels[4];

}  // namespace

// Reduces n unpacked pixels to one, writing out[0] to out[count - 1]. The order of the pixels does
// not matter. No result exceeds the largest input of its channel, which Pack relies on because it
// does not mask.
static inline void FilterPixels(const PixelLayout& layout, const Channels* in, unsigned n, uint32_t* out) {
    unsigned ai = layout.alpha;
    // Stays true for a layout without alpha, which sends it to the plain average below whatever
    // its filter is.
    bool equalAlpha = true;
    unsigned opaque = 0;
    uint32_t alphaSum = 0;
    if (ai != NO_ALPHA) {
        uint32_t full = (1u << layout.bits[ai]) - 1;
        for (unsigned i = 0; i < n; ++i) {
            equalAlpha = equalAlpha && in[i][ai] == in[0][ai];
            // Counts pixels whose alpha field has all its bits set; only the one-bit filter uses
            // this.
            opaque += in[i][ai] == full;
            alphaSum += in[i][ai];
        }
    }
    // With equal alphas every pixel has the same weight, so weighting would change nothing. Taking
    // all-zero alphas here also keeps the division by the alpha sum below away from zero.
    if (layout.filter == FILTER_AVERAGE || equalAlpha) {
        for (unsigned c = 0; c < layout.count; ++c) {
            uint32_t sum = 0;
            for (unsigned i = 0; i < n; ++i)
                sum += in[i][c];
            // Adding n / 2 rounds to nearest: 1, 2, 2 and 2 sum to 7, and (7 + 2) / 4 gives 2,
            // where plain division would give 1.
            out[c] = (sum + n / 2) / n;
        }
        if (layout.filter != FILTER_AVERAGE && ai != NO_ALPHA)
            out[ai] = in[0][ai];
        return;
    }
    // Weighting stops hidden colours from bleeding in. For a pair with colour 200 at alpha 255 and
    // colour 40 at alpha 0, the sum is 200 * 255, and dividing by 255 gives 200, where a plain
    // average would give 120. The largest sum, 4 * 255 * 255 = 260100, fits easily in 32 bits.
    if (layout.filter == FILTER_ALPHA_AWARE) {
        uint32_t a = alphaSum;
        // Unreachable: equal alphas, all 0 among them, are handled above.
        if (!ALWAYS(a))
            a = 1;
        for (unsigned c = 0; c < layout.count; ++c) {
            if (c == ai)
                continue;
            uint32_t sum = 0;
            for (unsigned i = 0; i < n; ++i)
                sum += in[i][c] * in[i][ai];
            out[c] = sum / a;
        }
        // Rounds down, unlike the plain average: alphas 255 and 0 give 127.
        out[ai] = alphaSum / n;
        return;
    }
    // One-bit alpha with opaque and transparent pixels mixed.
    // Mixed, so at least one pixel is opaque.
    uint32_t full = (1u << layout.bits[ai]) - 1;
    for (unsigned c = 0; c < layout.count; ++c) {
        if (c == ai)
            continue;
        uint32_t sum = 0;
        for (unsigned i = 0; i < n; ++i)
            sum += in[i][ai] == full ? in[i][c] : 0;
        out[c] = sum / opaque;
    }
    // A pair takes its opaque pixel; a square is opaque when half of it is.
    out[ai] = n == 2 || opaque >= 2 ? full : 0;
}

// Builds the value byte by byte, lowest byte first, so it needs no alignment, does not depend on
// the host's byte order, and never reads past a 3-byte pixel at the end of a level.
static inline uint32_t ReadPixel(const uint8_t* p, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

// The inverse of ReadPixel; it writes exactly `bytes` bytes, so a neighbouring 3-byte pixel is not
// touched.
static inline void WritePixel(uint8_t* p, unsigned bytes, uint32_t v) {
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Fields keep their own width and are not widened to 8 bits: a 5-bit channel is filtered as 0 to
// 31.
static inline void Unpack(const PixelLayout& layout, uint32_t pixel, uint32_t* ch) {
    for (unsigned c = 0; c < layout.count; ++c)
        ch[c] = pixel >> layout.shift[c] & ((1u << layout.bits[c]) - 1);
}

// Does not mask, so a channel wider than its field would spill into the next one.
static inline uint32_t Pack(const PixelLayout& layout, const uint32_t* ch) {
    uint32_t v = 0;
    for (unsigned c = 0; c < layout.count; ++c)
        v |= ch[c] << layout.shift[c];
    return v;
}

// Serves the block shrinkers too, which filter decoded pixels in this form and replace only the
// filter.
static constexpr PixelLayout s_argb8888 = { 4, 4, 3, FILTER_ALPHA_AWARE, { 0, 8, 16, 24 }, { 8, 8, 8, 8 } };

// ---------------------------------------------------------------------------
// Packed formats

static constexpr PixelLayout s_argb4444 = { 2, 4, 3, FILTER_ALPHA_AWARE, { 0, 4, 8, 12 }, { 4, 4, 4, 4 } };
// Alpha is the single top bit, so an average could not express partial cover; the opaque count
// decides it instead.
static constexpr PixelLayout s_argb1555 = { 2, 4, 3, FILTER_OPAQUE_AWARE, { 0, 5, 10, 15 }, { 5, 5, 5, 1 } };
static constexpr PixelLayout s_rgb888 = { 3, 3, NO_ALPHA, FILTER_AVERAGE, { 0, 8, 16, 0 }, { 8, 8, 8, 0 } };
static constexpr PixelLayout s_rgb565 = { 2, 3, NO_ALPHA, FILTER_AVERAGE, { 0, 5, 11, 0 }, { 5, 6, 5, 0 } };
static constexpr PixelLayout s_rgb555 = { 2, 3, NO_ALPHA, FILTER_AVERAGE, { 0, 5, 10, 0 }, { 5, 5, 5, 0 } };
// The alpha field comes second here, at index 1, so the filters take its place from the layout
// rather than assuming index 3.
static constexpr PixelLayout s_al88 = { 2, 2, 1, FILTER_ALPHA_AWARE, { 0, 8, 0, 0 }, { 8, 8, 0, 0 } };
static constexpr PixelLayout s_al44 = { 1, 2, 1, FILTER_ALPHA_AWARE, { 0, 4, 0, 0 }, { 4, 4, 0, 0 } };
// One field and no alpha index: the byte is averaged whole, whatever it means in the format.
static constexpr PixelLayout s_byte = { 1, 1, NO_ALPHA, FILTER_AVERAGE, { 0, 0, 0, 0 }, { 8, 0, 0, 0 } };

namespace {

// The layout is a template argument so that each format's loop is compiled
// with its fields known.
template <const PixelLayout& L> class CPackedShrinker : public ImgMipShrinker {
public:
    explicit CPackedShrinker(GrFormat format) : ImgMipShrinker(format) {}

    void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                  uint32_t sourcePitch) const override {
        Shrink<2, 2>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink<2, 1>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink<1, 2>(dest, destPitch, destDims, source, sourcePitch);
    }

private:
    // FX and FY are the source pixels per destination pixel on each axis, 1 or 2. destDims is the
    // size of the smaller level, and the source is taken to be exactly destDims * (FX, FY).
    template <unsigned FX, unsigned FY>
    static void Shrink(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                       uint32_t sourcePitch) {
        constexpr unsigned bytes = L.bytes;
        // A pitch of 0 means rows without gaps. For 4-byte pixels and a destination 4 wide,
        // halving x gives 16 bytes per destination row and 4 * 2 * 4 = 32 per source row.
        if (!destPitch)
            destPitch = destDims.x * bytes;
        if (!sourcePitch)
            sourcePitch = destDims.x * FX * bytes;
        for (uint32_t y = 0; y < destDims.y; ++y) {
            // The cast comes first so that the offset is computed in size_t and does not wrap at
            // 32 bits where size_t is wider.
            const uint8_t* row = source + (size_t)y * FY * sourcePitch;
            uint8_t* out = dest + (size_t)y * destPitch;
            for (uint32_t x = 0; x < destDims.x; ++x) {
                // Room for a 2 x 2 square; a pair fills only the first two, and FilterPixels is
                // told so by FX * FY.
                Channels in[4];
                unsigned n = 0;
                for (unsigned dy = 0; dy < FY; ++dy)
                    for (unsigned dx = 0; dx < FX; ++dx)
                        Unpack(L, ReadPixel(row + dy * sourcePitch + (x * FX + dx) * bytes, bytes), in[n++]);
                uint32_t result[4];
                FilterPixels(L, in, FX * FY, result);
                WritePixel(out + x * bytes, bytes, Pack(L, result));
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Block formats: the source blocks that cover a destination block are decoded
// into one grid, filtered as ARGB 8888 and encoded again.

struct BlockModes {
    // Decoding and encoding have separate modes because DXT2 and DXT4 are read as stored but
    // written with the premultiplied colour mode.
    unsigned decodeAlpha, decodeColor, encodeAlpha, encodeColor;
    // Must go together with a premultiplied encodeColor, or the colours would change brightness
    // with every level.
    bool     unpremultiply;  // DXT2, DXT4: filter straight colour
    Filter   filter;
};

class CBlockShrinker : public ImgMipShrinker {
public:
    CBlockShrinker(GrFormat format, const BlockModes& modes) : ImgMipShrinker(format), m_modes(modes) {}

    void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                  uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 2, 2);
    }
    void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 2, 1);
    }
    void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 1, 2);
    }

private:
    // Block size follows from the modes: one-bit alpha (DXT1) or no colour part (DXTA) means 8
    // bytes, all others 16. It must equal the wordCount * 4 bytes that the encoder produces, as it
    // sets the spacing of blocks in both levels.
    unsigned BlockBytes() const { return m_modes.encodeAlpha == DXT_ALPHA_1BIT || m_modes.encodeColor == DXT_COLOR_NONE ? 8 : 16; }

    // Divides each colour by its alpha, rounding down: colour 64 at alpha 128 becomes 64 * 255 /
    // 128 = 127. FilterPixels weights by alpha itself, so premultiplied input would be weighted
    // twice.
    void Unpremultiply(uint32_t* pixels) const {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = pixels[i] >> 24;
            // Alpha 0 leaves nothing to divide by; the pixel stays as it is, and its weight in the
            // filter is 0 when alphas differ.
            if (!a)
                continue;
            uint32_t v = pixels[i] & 0xFF000000;
            for (unsigned s = 0; s < 24; s += 8) {
                // Lossy blocks can decode to a colour above its alpha: 130 at alpha 128 gives 258,
                // which would spill into the next channel without the cap.
                uint32_t c = (pixels[i] >> s & 0xFF) * 255 / a;
                v |= (c > 255 ? 255 : c) << s;
            }
            pixels[i] = v;
        }
    }

    // Works one destination block at a time from fx * fy source blocks. The pitches count bytes
    // per row of blocks, not per row of pixels.
    void Shrink(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source, uint32_t sourcePitch,
                unsigned fx, unsigned fy) const {
        unsigned blockBytes = BlockBytes();
        // Rounded up, since a level of 1 or 2 pixels still takes a whole block.
        uint32_t destBlocksX = (destDims.x + 3) / 4, destBlocksY = (destDims.y + 3) / 4;
        uint32_t sourceWidth = destDims.x * fx;
        if (!destPitch)
            destPitch = destBlocksX * blockBytes;
        if (!sourcePitch)
            sourcePitch = (sourceWidth + 3) / 4 * blockBytes;
        PixelLayout layout = s_argb8888;
        layout.filter = m_modes.filter;
        for (uint32_t by = 0; by < destBlocksY; ++by) {
            for (uint32_t bx = 0; bx < destBlocksX; ++bx) {
                // Source pixels of this destination block: up to 8 x 8.
                uint32_t grid[8][8];
                // Skipped source blocks leave their part of the grid at zero; the destination
                // pixels that would read it lie outside the level.
                memset(grid, 0, sizeof grid);
                // For a destination 2 wide halved in x, the source is 4 wide and has one block.
                // Source block i = 1 would feed pixels from 1 * 4 / 2 = 2 on, which is not below
                // 2, so it is skipped; reading it would go beyond the source row.
                for (unsigned j = 0; j < fy; ++j) {
                    for (unsigned i = 0; i < fx; ++i) {
                        // Only blocks whose destination pixels start inside the
                        // level: source block i feeds pixels from i * 4 / fx on.
                        if (bx * 4 + i * 4 / fx >= destDims.x || by * 4 + j * 4 / fy >= destDims.y)
                            continue;
                        const uint8_t* block =
                            source + (size_t)(by * fy + j) * sourcePitch + (size_t)(bx * fx + i) * blockBytes;
                        uint32_t pixels[DXT_BLOCK_PIXELS];
                        DxtDecodeBlock(pixels, block, m_modes.decodeAlpha, m_modes.decodeColor);
                        if (m_modes.unpremultiply)
                            Unpremultiply(pixels);
                        // Decoded pixels come row by row, so k / 4 is the row and k % 4 the column
                        // inside the 4 x 4 block.
                        for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k)
                            grid[j * 4 + k / 4][i * 4 + k % 4] = pixels[k];
                    }
                }
                uint32_t out[DXT_BLOCK_PIXELS];
                // Runs in row order because the padding copies out[k - 1]. In a 2 x 1 level,
                // pixels 0 and 1 are filtered and 2 to 15 all repeat pixel 1, so the padding adds
                // no new colour to the block. Pixel 0 of a block is always inside the level.
                for (unsigned k = 0; k < DXT_BLOCK_PIXELS; ++k) {
                    uint32_t x = k % 4, y = k / 4;
                    if (bx * 4 + x >= destDims.x || by * 4 + y >= destDims.y) {
                        // Outside the level: repeat the last pixel, as the encoders do.
                        out[k] = k ? out[k - 1] : 0;
                        continue;
                    }
                    Channels in[4];
                    unsigned n = 0;
                    for (unsigned dy = 0; dy < fy; ++dy)
                        for (unsigned dx = 0; dx < fx; ++dx)
                            Unpack(layout, grid[y * fy + dy][x * fx + dx], in[n++]);
                    uint32_t result[4];
                    FilterPixels(layout, in, n, result);
                    out[k] = Pack(layout, result);
                }
                uint32_t words[DXT_BLOCK_MAX_WORDS];
                unsigned wordCount = 0;
                // The encoder reports how many words it wrote, and only those are copied.
                DxtEncodeBlock(words, &wordCount, out, m_modes.encodeAlpha, m_modes.encodeColor);
                memcpy(dest + (size_t)by * destPitch + (size_t)bx * blockBytes, words, wordCount * 4);
            }
        }
    }

    // Fixed at construction; the Shrink methods only read it.
    BlockModes m_modes;
};

}  // namespace

// Each object is built with its format, the key by which ImgMipGenerate asks for a shrinker.
// Formats with the same field layout share one instance of the template.
static const CPackedShrinker<s_argb8888> s_shrinkArgb8888(GR_FORMAT_ARGB8888);
static const CPackedShrinker<s_argb8888> s_shrinkXrgb8888(GR_FORMAT_XRGB8888);
static const CPackedShrinker<s_argb4444> s_shrinkArgb4444(GR_FORMAT_ARGB4444);
static const CPackedShrinker<s_argb1555> s_shrinkArgb1555(GR_FORMAT_ARGB1555);
static const CPackedShrinker<s_rgb888> s_shrinkRgb888(GR_FORMAT_RGB888);
static const CPackedShrinker<s_rgb565> s_shrinkRgb565(GR_FORMAT_RGB565);
static const CPackedShrinker<s_rgb555> s_shrinkRgb555(GR_FORMAT_RGB555);
static const CPackedShrinker<s_al88> s_shrinkAl88(GR_FORMAT_AL88);
static const CPackedShrinker<s_al44> s_shrinkAl44(GR_FORMAT_AL44);
static const CPackedShrinker<s_byte> s_shrinkAl8(GR_FORMAT_AL8);
static const CPackedShrinker<s_byte> s_shrinkL8(GR_FORMAT_L8);
static const CPackedShrinker<s_byte> s_shrinkA8(GR_FORMAT_A8);

// The opaque-aware filter suits these blocks because their one-bit alpha gives only transparent or
// opaque pixels.
static const CBlockShrinker s_shrinkDxt1(GR_FORMAT_DXT1, { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT, DXT_ALPHA_1BIT,
                                                           DXT_COLOR_STRAIGHT, false, FILTER_OPAQUE_AWARE });
// Filtered as straight colour: decoded as stored, divided by alpha, filtered, then encoded with
// the premultiplied mode.
static const CBlockShrinker s_shrinkDxt2(GR_FORMAT_DXT2, { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT, DXT_ALPHA_EXPLICIT,
                                                           DXT_COLOR_PREMULTIPLIED, true, FILTER_ALPHA_AWARE });
static const CBlockShrinker s_shrinkDxt3(GR_FORMAT_DXT3, { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT, DXT_ALPHA_EXPLICIT,
                                                           DXT_COLOR_STRAIGHT, false, FILTER_ALPHA_AWARE });
static const CBlockShrinker s_shrinkDxt4(GR_FORMAT_DXT4, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT,
                                                           DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED, true,
                                                           FILTER_ALPHA_AWARE });
static const CBlockShrinker s_shrinkDxt5(GR_FORMAT_DXT5, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT,
                                                           DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, false,
                                                           FILTER_ALPHA_AWARE });
// Has no colour part, so alpha is averaged with rounding and needs no weighting.
static const CBlockShrinker s_shrinkDxta(GR_FORMAT_DXTA, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE,
                                                           DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE, false,
                                                           FILTER_AVERAGE });
// The stored scale and colour are averaged as they are, not undone.
static const CBlockShrinker s_shrinkDxtl(GR_FORMAT_DXTL, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT,
                                                           DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, false,
                                                           FILTER_AVERAGE });

// ---------------------------------------------------------------------------

void ImgMipGenerate(uint8_t* const* levels, GrFormat format, Coord2u dims, const uint32_t* pitches,
                    uint32_t levelsProvided, uint32_t levelsRequested) {
    // Pixels of a paletted image are indices, and the average of two indices names an unrelated
    // colour. The test below repeats these conditions so that nothing is written when they fail;
    // it also returns when no level is missing.
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || !levelsProvided || levelsProvided >= levelsRequested)
        return;
    const ImgMipShrinker* shrink = ImgMipShrinkerFind(format);
    if (!ALWAYS(shrink))
        return;
    // Size of the last level provided: 64 x 2 with three levels gives 16 x 0, raised to 16 x 1.
    // Shifting a 32-bit value by 32 or more is undefined, hence the test of `last`.
    uint32_t last = levelsProvided - 1;
    Coord2u prevDims = { last < 32 ? dims.x >> last : 0, last < 32 ? dims.y >> last : 0 };
    prevDims = { prevDims.x ? prevDims.x : 1, prevDims.y ? prevDims.y : 1 };
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        // An odd side above 1 cannot be split into pairs. A 12 x 4 image goes to 6 x 2 and 3 x 1
        // and then stops, leaving any further requested levels unwritten.
        if ((prevDims.x != 1 && (prevDims.x & 1)) || (prevDims.y != 1 && (prevDims.y & 1)))
            return;
        // An axis that has reached 1 stays there while the other goes on: 8 x 2, 4 x 1, 2 x 1, 1 x
        // 1. The first step halves both axes, the later ones only x.
        Coord2u nextDims = { prevDims.x > 1 ? prevDims.x >> 1 : 1, prevDims.y > 1 ? prevDims.y >> 1 : 1 };
        ASSERT(levels[level] && levels[level - 1]);
        if (!levels[level] || !levels[level - 1])
            return;
        // Both default to 0, which the shrinkers replace with the packed pitch of the level
        // concerned.
        uint32_t destPitch = pitches ? pitches[level] : 0, sourcePitch = pitches ? pitches[level - 1] : 0;
        if (prevDims.x > nextDims.x) {
            if (prevDims.y > nextDims.y)
                shrink->ShrinkXY(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
            else
                shrink->ShrinkX(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
        } else {
            // Neither axis shrinks once the level is 1 x 1, so a request for more levels than the
            // full chain ends here.
            if (!ALWAYS(prevDims.y > nextDims.y))
                return;
            shrink->ShrinkY(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
        }
        // The level just written is the source of the next pass, so rounding carries on down the
        // chain.
        prevDims = nextDims;
    }
}
