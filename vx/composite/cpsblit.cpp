// Components drawn into a composite model's blit textures by the recipe
// tables: each component file holds the bounding box of its recipe's
// rectangles, which land at their places in the skin or armour texture.
#include "vx/composite/cpstex.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/composite/cpsdata.h"
#include "engine/gr/img/imgsample.h"
#include "vx/const/programmer/constguild.h"
#include "vx/const/tool/constcomposite.h"

namespace {

constexpr uint32_t BLIT_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// Added only for textures of resolution 1.
constexpr uint32_t BLIT_TEXTURE_HALF_FLAGS = 8;

// A component's rectangles and their bounding box. The rectangles stay in full-size blit texture
// coordinates, while bounds is already divided for the resolution; Scaled brings a rectangle to
// the same measure.
struct Recipe {
    const CompositeRect* rects = nullptr;
    unsigned             count = 0;
    CompositeRect        bounds = {0, 0, 0, 0};
    unsigned             divisor = 1;
};

// The asserts report a bad argument, and the result lets the callers leave before an index goes
// out of range.
bool RecipeArgsValid(unsigned profession, unsigned blitId, unsigned number, unsigned resolution) {
    ASSERT_TEXT(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT_TEXT(number < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERT_TEXT(profession < CPS_PROFESSIONS, "profession < PROFESSIONS");
    ASSERT_TEXT(resolution < CPS_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    return blitId < MODEL_NUM_TEX_BLITIDS && number < COMPOSITE_COMPONENTS && profession < CPS_PROFESSIONS &&
           resolution < CPS_RESOLUTIONS;
}

Recipe GetRecipe(unsigned profession, unsigned sex, unsigned blitId, unsigned number, unsigned resolution) {
    Recipe r;
    r.divisor = CpsResolutionDivisor(resolution);
    r.rects = ConstCompositeGetRecipe(profession, sex, blitId, number, &r.count);
    if (!r.rects)
        r.count = 0;
    const CompositeDims dims = ConstCompositeGetDims(blitId);
    // Starts inverted, left and top at the far edge and right and bottom at 0, so that the first
    // rectangle sets all four sides. Rectangles 0,0,64,32 and 64,32,128,96 give 0,0,128,96, or
    // 0,0,64,48 at half resolution. With no rectangles it stays inverted, which RectUsable
    // refuses.
    CompositeRect b = {(int32_t)dims.width, (int32_t)dims.height, 0, 0};
    for (unsigned i = 0; i < r.count; ++i) {
        const CompositeRect& q = r.rects[i];
        b.x0 = q.x0 < b.x0 ? q.x0 : b.x0;
        b.y0 = q.y0 < b.y0 ? q.y0 : b.y0;
        b.x1 = q.x1 > b.x1 ? q.x1 : b.x1;
        b.y1 = q.y1 > b.y1 ? q.y1 : b.y1;
    }
    const int32_t d = (int32_t)r.divisor;
    r.bounds = {b.x0 / d, b.y0 / d, b.x1 / d, b.y1 / d};
    return r;
}

CompositeRect Scaled(const CompositeRect& q, unsigned divisor) {
    // Divided the same way as the bounds, so that offsets between the two stay in step at half
    // resolution.
    const int32_t d = (int32_t)divisor;
    return {q.x0 / d, q.y0 / d, q.x1 / d, q.y1 / d};
}

// Recipe rectangles lie inside the blit texture: negative edges never reach
// the blitter.
bool RectUsable(const CompositeRect& q) { return q.x0 >= 0 && q.y0 >= 0 && q.x1 > q.x0 && q.y1 > q.y0; }

void BlitRect(HGrTexture dest, HGrTexture source, const CompositeRect& q, const CompositeRect& bounds,
              uint32_t mode) {
    // The component file starts at the corner of the bounds, so the source position is the
    // rectangle less that corner. With bounds starting at 64,0, a rectangle 64,32,128,96 is read
    // from 0,32 to 64,96 and lands at 64,32. Rectangles lie within their bounds, so the unsigned
    // values cannot wrap.
    const ImgBltRect src = {(uint32_t)(q.x0 - bounds.x0), (uint32_t)(q.y0 - bounds.y0), (uint32_t)(q.x1 - bounds.x0),
                            (uint32_t)(q.y1 - bounds.y0)};
    GrTextureBlt(dest, Coord2u{(uint32_t)q.x0, (uint32_t)q.y0}, source, src, 0, mode);
}

uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    // Gives 128 for 100 and for 128, and 1 for 0. The second test stops at the top bit, where
    // another shift would make p zero and the loop endless.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

}  // namespace

// Resolution 1 is half size; any other value counts as full size.
unsigned CpsResolutionDivisor(unsigned resolution) { return resolution == 1 ? 2 : 1; }

HGrTexture CpsBlitTextureCreate(unsigned blitId, unsigned resolution) {
    const CompositeDims dims = ConstCompositeGetDims(blitId);
    const unsigned divisor = CpsResolutionDivisor(resolution);
    return GrTextureCreateBlank((GrFormat)ConstCompositeGetFormat(blitId),
                                Coord2u{dims.width / divisor, dims.height / divisor}, 0,
                                BLIT_TEXTURE_FLAGS | (resolution == 1 ? BLIT_TEXTURE_HALF_FLAGS : 0));
}

// Draws a component as it is into the model's texture for the blit id. A model without that
// texture is left alone, without a log entry.
void CpsTextureBlit(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                    unsigned number, unsigned resolution, uint32_t mode) {
    if (!RecipeArgsValid(profession, blitId, number, resolution))
        return;
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target)
        return;
    const Recipe r = GetRecipe(profession, sex, blitId, number, resolution);
    for (unsigned i = 0; i < r.count; ++i) {
        const CompositeRect q = Scaled(r.rects[i], r.divisor);
        // Halving can leave a thin rectangle empty: 0,0,1,8 becomes 0,0,0,4 and is skipped.
        if (RectUsable(q))
            BlitRect(target, texture, q, r.bounds, mode);
    }
    HandleClose(target);
}

// Draws a component with a colour shift. Without a mask the whole component is tinted. With one,
// the plain component is drawn first and a tinted copy is blended over it, the mask deciding where
// the tint shows. The caller's texture and mask are only read.
void CpsTextureBlitTinted(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                          unsigned number, unsigned resolution, uint32_t mode, const ItemColorShift& adjust,
                          HGrTexture mask) {
    if (!RecipeArgsValid(profession, blitId, number, resolution))
        return;
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target) {
        LogMsg(LOG_WARNING, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    const Recipe r = GetRecipe(profession, sex, blitId, number, resolution);
    // Some recipes draw a component nowhere on a blit texture (a face on a
    // body's armour): there is nothing to tint, and no bounds to size a
    // masked work texture by.
    if (!r.count) {
        HandleClose(target);
        return;
    }
    HGrTexture work = nullptr;
    if (mask) {
        // The work texture is sized from the bounds, so they must not be empty or negative.
        const bool valid = RectUsable(r.bounds);
        if (NEVER(!valid)) {
            HandleClose(target);
            return;
        }
        const uint32_t w = RoundUpPow2((uint32_t)(r.bounds.x1 - r.bounds.x0));
        const uint32_t h = RoundUpPow2((uint32_t)(r.bounds.y1 - r.bounds.y0));
        // Both sides are powers of two and the width is at least the height: bounds of 100 by 200
        // give 256 by 256, bounds of 200 by 100 give 256 by 128.
        work = GrTextureCreateBlank(GR_FORMAT_DXT5, Coord2u{w > h ? w : h, h}, 0, BLIT_TEXTURE_FLAGS);
        if (work) {
            // The component's colours go in first; the mask is then copied with the colours
            // preserved, so that it supplies just the alpha used for blending.
            GrTextureCopy(work, Coord2u{0, 0}, texture, 0);
            GrTextureCopy(work, Coord2u{0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
        }
    } else {
        work = GrTextureClone(texture);
    }
    if (!work) {
        HandleClose(target);
        return;
    }
    // The shift is applied to the work texture, never to the source, which the masked path still
    // draws untinted below.
    GrTextureAdjust(work, adjust.brightness, adjust.contrast, adjust.hue, adjust.saturation, adjust.lightness);
    for (unsigned i = 0; i < r.count; ++i) {
        const CompositeRect q = Scaled(r.rects[i], r.divisor);
        if (!RectUsable(q))
            continue;
        if (mask) {
            BlitRect(target, texture, q, r.bounds, mode);
            // Blended over the plain pixels just drawn; the target keeps the alpha that the first
            // pass gave it.
            BlitRect(target, work, q, r.bounds, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        } else {
            BlitRect(target, work, q, r.bounds, mode);
        }
    }
    HandleClose(work);
    HandleClose(target);
}

// ---- Team colours and tabards -------------------------------------------------------

namespace {

// One row per overlay kind, kind n in row n - 1. The columns follow the argument order of
// GrTextureAdjust: brightness, contrast, hue, saturation, lightness.
const float s_overlayAdjust[CPS_TABARD_OVERLAYS][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

void Adjust(HGrTexture texture, const ItemColorShift& s) {
    GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
}

// A tabard's colours come from the server packed in a byte: a wider value is
// logged and leaves its layer untinted.
ItemColorShift TabardColor(uint32_t packed) {
    // The shift a refused colour is left with.
    ItemColorShift shift = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    if (packed > 0xFF)
        LogMsg(LOG_WARNING, "Tabard colour %u refused", packed);
    else
        ConstColorUnpackGuildColor(packed, &shift);
    return shift;
}

HGrTexture CacheGet(uint32_t fileId, unsigned request) {
    // File id 0 stands for no texture. Callers close the handle they get.
    return fileId ? CpsTextureCacheGet(fileId, request, nullptr) : nullptr;
}

// A clone of `source` written at `at` with mode 5, tinted, unpacked and
// blended there: the layer's shape cut out of the target's alpha.
void Layer(HGrTexture target, HGrTexture source, Coord2u at, const float adjust[5]) {
    // A clone, because the tint and the unpacking change the texture, and the source belongs to
    // the caller.
    HGrTexture clone = GrTextureClone(source);
    if (!clone)
        return;
    // This copy has to come before the tint and the unpacking, since it uses the clone's original
    // alpha. It changes the target's alpha and leaves its colours; the second copy does the
    // reverse.
    GrTextureCopy(target, at, clone, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
    GrTextureAdjust(clone, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    GrTextureUnpack(clone, IMG_UNPACK_LOWER);
    GrTextureCopy(target, at, clone, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    HandleClose(clone);
}

}  // namespace

// Paints the emblem from the bottom up: the pattern's base, the background tint, the shape, the
// overlay, then the guild emblem. Each layer is drawn over the earlier ones, so the order decides
// what covers what. With only a team colour, pattern 0 is used and the work ends after the tint.
void CpsBlitTeamTexture(HGrTexture texture, unsigned resolution, const CpsTabard* tabard, uint32_t teamColorId) {
    ASSERT_TEXT(teamColorId || tabard, "teamColorId || tabard");
    if (!texture || (!teamColorId && !tabard))
        return;
    const unsigned request = resolution == 1 ? CPS_REQUEST_HALF_FULL : CPS_REQUEST_FULL;
    const TabardPattern* pattern = ConstGuildGetTabardPattern(tabard ? tabard->pattern : 0);
    HGrTexture base = pattern ? CacheGet(pattern->baseFile, request) : nullptr;
    if (base)
        GrTextureCopy(texture, Coord2u{0, 0}, base, 0);

    // The team colour wins over the tabard's background. The guard above ensures there is a tabard
    // whenever there is no team colour.
    Adjust(texture, teamColorId ? ConstColorGetRecord(teamColorId) : TabardColor(tabard->backgroundColor));

    if (tabard) {
        const uint32_t shapeFile = ConstGuildGetTabardShape(tabard->shape);
        HGrTexture shape = CacheGet(shapeFile, request);
        // The shape is made from the base picture, so without a base none is drawn.
        if (shape && base) {
            HGrTexture clone = GrTextureClone(base);
            if (clone) {
                // The clone keeps the base's colours and takes the shape's alpha, so the blend
                // below recolours the base inside the shape alone.
                GrTextureCopy(clone, Coord2u{0, 0}, shape, GR_BLT_PRESERVE_DEST_RGB);
                ItemColorShift tint;
                if (teamColorId) {
                    tint = ConstColorGetRecord(teamColorId);
                    // Background and shape share the team colour here; without the darker tint the
                    // shape would be the same picture in the same colour and could not be seen.
                    tint.brightness -= 0.25f;
                } else {
                    tint = TabardColor(tabard->shapeColor);
                }
                Adjust(clone, tint);
                GrTextureCopy(texture, Coord2u{0, 0}, clone, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
                HandleClose(clone);
            }
        }
        if (shape)
            HandleClose(shape);

        // The overlay kind comes with the tabard from the server: one
        // beyond the table draws no overlay.
        if (tabard->overlay > CPS_TABARD_OVERLAYS) {
            LogMsg(LOG_WARNING, "Tabard overlay %u refused", tabard->overlay);
        } else if (tabard->overlay) {
            // Kind 0 draws nothing, and kinds 1 to 13 reach rows 0 to 12 of the table. The overlay
            // picture belongs to the pattern, so without a pattern there is none.
            if (HGrTexture overlay = pattern ? CacheGet(pattern->overlayFile, request) : nullptr) {
                Layer(texture, overlay, Coord2u{0, 0}, s_overlayAdjust[tabard->overlay - 1]);
                HandleClose(overlay);
            }
        }

        if (HGrTexture emblem = CacheGet(ConstGuildGetEmblemFile(tabard->emblem), request)) {
            // Two thirds across the 256-pixel texture, on a block edge, less 64.
            const uint32_t x = ((2 * 256 / 3) & ~3u) - 64;
            // The emblem has a colour of its own, used even when a team colour replaces the
            // background and shape colours.
            const ItemColorShift tint = TabardColor(tabard->emblemColor);
            const float adjust[5] = {tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness};
            // 512 / 3 is 170, rounded down to 168, less 64 gives 104. At half resolution this
            // becomes 52, which is still a multiple of 4.
            Layer(texture, emblem, Coord2u{x / CpsResolutionDivisor(resolution), 0}, adjust);
            HandleClose(emblem);
        }
    }
    // Held until now because the shape layer clones it.
    if (base)
        HandleClose(base);
}
