// What the progress bars share: the textured and plain bar models, the
// fade curve and colour blend, and the rate arrows.
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/controls/uictlprogressint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

constexpr uint32_t FILL_SORT_GROUP = 6;
constexpr uint32_t FILL_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// The arrows: two images of 10 x 16 cut from 32 x 16 art, 0 pointing left
// and 1 right.
constexpr uint32_t ARROW_ART = 31522;
constexpr Coord2u  ARROW_ART_DIMS = {32, 16};
constexpr Coord2u  ARROW_DIMS = {10, 16};
constexpr uint32_t ARROW_LEFT = 0, ARROW_RIGHT = 1;
// Image lists of the bars' art: drawn as the frame art is.
constexpr uint32_t LIST_TEX_OP = 7, LIST_FLAGS = 18;
// Size of the stack array in UiCtlProgressAddRateArrows, which passes it on as the capacity, so a
// larger arrow count is cut off there and cannot overrun the array.
constexpr uint32_t MAX_ARROWS = 32;

// Made when the user count leaves 0 and closed when it returns to 0 or at shutdown. It can be null
// while there are users, if creating it failed.
HFrameImageList s_arrowList = nullptr;
uint32_t        s_arrowUsers = 0;

bool Finite(const FrameRectF& r) { return isfinite(r.x0) && isfinite(r.y0) && isfinite(r.x1) && isfinite(r.y1); }
// The strict comparisons turn away rectangles of zero width or height as well as inverted ones.
bool Usable(const FrameRectF& r) { return Finite(r) && r.x1 > r.x0 && r.y1 > r.y0; }

// Handed to the geoset as raw memory, so the order and size of the fields must match FILL_FVF:
// three position floats, then one pair of texture coordinates.
struct FillVertex {
    float x, y, z, u, v;
};

// Two triangles of a quad from its four corners.
void AddQuad(uint16_t lt, uint16_t rt, uint16_t lb, uint16_t rb, uint16_t* indices, uint32_t* count) {
    // Both triangles share the rt-lb edge and wind the same way. With corners 4, 5, 6, 7 the
    // indices are 4, 5, 6, 5, 7, 6.
    const uint16_t quad[6] = {lt, rt, lb, rt, rb, lb};
    for (uint16_t i : quad)
        indices[(*count)++] = i;
}

// The last step for new and rewritten models alike. It passes null through, so callers can hand
// over a failed creation unchecked.
HGrModel FinishModel(HGrModel model) {
    if (!model)
        return nullptr;
    IGrModelSetSortGroup(model, FILL_SORT_GROUP);
    // The vertices already carry their final positions, so the model needs no transform of its
    // own. The shared world transform is left at identity afterwards.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

uint8_t Channel(uint32_t color, unsigned shift) { return (uint8_t)(color >> shift); }

}  // namespace

// The maximum is tested first, so 0 of 0 and 5 of 0 both give 0 rather than a full bar or a
// division by zero.
float UiCtlProgressFillFraction(uint32_t current, uint32_t maximum) {
    if (!maximum)
        return 0;
    if (current >= maximum)
        return 1;
    // Divided as doubles because a float cannot hold every 32-bit count exactly; only the quotient
    // is narrowed.
    return (float)((double)current / (double)maximum);
}

// Slides the image so that its transition from filled to empty sits at the value, then clips it to
// the bar. Example: a bar from 0 to 100, width 40, fillEnd 10, emptyStart 14, half full. The
// transition is 4 wide and starts at floor(96 * 0.5 + 0.5) = 48, so the image covers 38 to 78,
// with stretched columns from 0 to 38 and from 78 to 100.
uint32_t UiCtlProgressFillQuads(const FrameRectF& rect, const UiCtlProgressFillSource& source, uint32_t current,
                                uint32_t maximum, UiCtlProgressQuad out[3]) {
    if (!Finite(rect)) {
        LOG_AT(LOG_WARNING, "Progress bar: a rectangle that is not finite draws nothing");
        return 0;
    }
    if (!(rect.x1 > rect.x0) || !(rect.y1 > rect.y0) || !source.width)
        return 0;
    const float f = UiCtlProgressFillFraction(current, maximum);
    const float x0 = rect.x0, x1 = rect.x1, w = (float)source.width;
    // Width of the transition between the two looks; negative when emptyStart lies left of
    // fillEnd. The travel below is shortened by it, so that at a fraction of 1 a positive
    // transition ends at the bar's right edge instead of past it.
    const float d = (float)source.emptyStart - (float)source.fillEnd;
    // Ties round up, so a bar fills from its left edge evenly.
    const float h = floorf(x0 + (x1 - x0 - d) * f + 0.5f);
    // Puts the transition's ends in left-to-right order, since h + d lies left of h when d is
    // negative.
    const float a = fminf(h, h + d), b = fmaxf(h, h + d);
    const float left = a - (float)source.fillEnd;
    const float right = b + (w - (float)source.emptyStart);
    // The part of the image that sticks out of the bar is cut off, and ul and ur move inwards to
    // match. In the example above an empty bar puts the image at -10, so drawing starts at 0 with
    // a quarter of the texture width skipped (10 of 40 columns).
    const float l = fmaxf(left, x0), r = fminf(right, x1);
    const float du = source.u1 - source.u0;
    const float ul = source.u0 + du * (l - left) / w;
    const float ur = source.u1 - du * (right - r) / w;
    uint32_t n = 0;
    // Equal u at both ends repeats a single column of the image across the whole quad.
    if (left > x0)
        out[n++] = UiCtlProgressQuad{x0, l, source.u0, source.u0};
    out[n++] = UiCtlProgressQuad{l, r, ul, ur};
    if (right < x1)
        out[n++] = UiCtlProgressQuad{r, x1, source.u1, source.u1};
    return n;
}

namespace {

// The vertices and indices of the fill's quads; 0 when there are none.
struct FillGeometry {
    // Room for the three quads UiCtlProgressFillQuads can return, at 4 vertices and 6 indices
    // each. The arrays start uninitialised; the counts say how much of them is valid.
    FillVertex vertices[12];
    uint16_t   indices[18];
    uint32_t   vertexCount = 0, indexCount = 0;
};
// Appends to g, so the caller must pass one whose counts are still 0.
uint32_t FillGeometryOf(const FrameRectF& rect, const UiCtlProgressFillSource& source, uint32_t current,
                        uint32_t maximum, FillGeometry* g) {
    UiCtlProgressQuad quads[3];
    const uint32_t count = UiCtlProgressFillQuads(rect, source, current, maximum, quads);
    for (uint32_t q = 0; q < count; ++q) {
        const UiCtlProgressQuad& k = quads[q];
        const uint16_t first = (uint16_t)g->vertexCount;
        // Corners go in as left top, right top, left bottom, right bottom, the order AddQuad
        // expects. The image's top (v0) goes to y1, because y grows upwards here.
        g->vertices[g->vertexCount++] = FillVertex{k.x0, rect.y1, 0, k.u0, source.v0};
        g->vertices[g->vertexCount++] = FillVertex{k.x1, rect.y1, 0, k.u1, source.v0};
        g->vertices[g->vertexCount++] = FillVertex{k.x0, rect.y0, 0, k.u0, source.v1};
        g->vertices[g->vertexCount++] = FillVertex{k.x1, rect.y0, 0, k.u1, source.v1};
        AddQuad(first, first + 1, first + 2, first + 3, g->indices, &g->indexCount);
    }
    return count;
}

HGrModel FillModelOf(const FillGeometry& g, const UiCtlProgressFillSource& source) {
    HGrGeoset geoset = GrGeosetCreate(g.vertexCount, FILL_FVF, g.vertices, g.indexCount, g.indices, 0);
    if (!geoset)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrMaterial material = source.material;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // The local reference is dropped whether or not the model was made. The material is not
    // closed, as it still belongs to the source.
    HandleClose(geoset);
    return FinishModel(model);
}

// The same corner order and winding as AddQuad gives for a quad starting at vertex 0.
const uint16_t PLAIN_QUAD[6] = {0, 1, 2, 1, 3, 2};

// The plain bar's two quads, filled then empty.
void PlainVertices(const FrameRectF& rect, uint32_t current, uint32_t maximum, FillVertex out[2][4]) {
    // Both quads are written even when one has no width, as at a fraction of 0 or 1. The vertex
    // count therefore stays at 8 and a kept plain model can be rewritten at any value.
    const float xf = rect.x0 + (rect.x1 - rect.x0) * UiCtlProgressFillFraction(current, maximum);
    const float xs[2][2] = {{rect.x0, xf}, {xf, rect.x1}};
    for (unsigned i = 0; i < 2; ++i) {
        out[i][0] = {xs[i][0], rect.y1, 0, 0, 0};
        out[i][1] = {xs[i][1], rect.y1, 0, 1, 0};
        out[i][2] = {xs[i][0], rect.y0, 0, 0, 1};
        out[i][3] = {xs[i][1], rect.y0, 0, 1, 1};
    }
}

bool PlainUsable(const FrameRectF& rect) {
    if (Usable(rect))
        return true;
    // An empty but finite rectangle is refused silently; only one that is not finite is logged.
    if (!Finite(rect))
        LOG_AT(LOG_WARNING, "Progress bar: a rectangle that is not finite draws nothing");
    return false;
}

}  // namespace

HGrModel UiCtlProgressBuildFillModel(const FrameRectF& rect, const UiCtlProgressFillSource& source, uint32_t current,
                                     uint32_t maximum) {
    if (!ALWAYS_TEXT(source.material, "fillSource->material"))
        return nullptr;
    FillGeometry g;
    return FillGeometryOf(rect, source, current, maximum, &g) ? FillModelOf(g, source) : nullptr;
}

HGrModel UiCtlProgressBuildPlainModel(const FrameRectF& rect, uint32_t current, uint32_t maximum) {
    if (!PlainUsable(rect))
        return nullptr;
    FillVertex v[2][4];
    PlainVertices(rect, current, maximum, v);
    HGrGeometry geometries[2] = {};
    HGrMaterial materials[2] = {GrBuildColorMaterialDefault(UI_CTL_PROGRESS_PLAIN_FILL),
                                GrBuildColorMaterialDefault(UI_CTL_PROGRESS_PLAIN_EMPTY)};
    for (unsigned i = 0; i < 2; ++i)
        geometries[i] = GrGeosetCreate(4, FILL_FVF, v[i], 6, PLAIN_QUAD, 0);
    HGrModel model = nullptr;
    // Nothing is built unless both geosets and both materials exist. The loop below releases the
    // local handles in either case, and FinishModel turns a missing model into a null result.
    if (geometries[0] && geometries[1] && materials[0] && materials[1])
        model = GrModelCreate(2, geometries, materials, nullptr, nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        HandleCloseSafe(geometries[i]);
        HandleCloseSafe(materials[i]);
    }
    return FinishModel(model);
}

// Works out the new vertices first, then tries to write them into the kept model, and builds a new
// one only if that does not fit or fails. Either way the result is also stored in kept.
HGrModel UiCtlProgressKeepFillModel(UiCtlProgressKeptFill* kept, const FrameRectF& rect,
                                    const UiCtlProgressFillSource* source, uint32_t current, uint32_t maximum) {
    if (!ALWAYS_TEXT(kept, "kept"))
        return nullptr;
    HGrMaterial material = source ? source->material : nullptr;
    bool usable;
    FillGeometry g;
    FillVertex plain[2][4];
    if (source) {
        usable = ALWAYS_TEXT(material, "fillSource->material") && FillGeometryOf(rect, *source, current, maximum, &g);
    } else {
        usable = PlainUsable(rect);
        if (usable) {
            PlainVertices(rect, current, maximum, plain);
            // Two quads of four vertices. For the plain bar only this count is used from g; the
            // positions are in plain.
            g.vertexCount = 8;
        }
    }
    if (!usable) {
        // A bar that draws nothing lets go of its old model too, so the next paint that draws
        // starts afresh.
        UiCtlProgressKeptFillClose(kept);
        return nullptr;
    }
    // Vertex counts of 4, 8 or 12 stand for one, two or three quads, so an equal count means the
    // index list still fits. A textured bar of two quads also has 8 vertices, but its material is
    // not null, so it cannot be taken for the plain bar.
    if (kept->model && kept->material == material && kept->vertexCount == g.vertexCount) {
        // The textured model has one submodel holding all its quads, the plain one a submodel for
        // each colour. If a write fails, even after the first plain one succeeded, the model is
        // discarded and rebuilt below.
        const bool moved = source ? GrModelSetSubmodelVertices(kept->model, 0, g.vertexCount, g.vertices)
                                  : GrModelSetSubmodelVertices(kept->model, 0, 4, plain[0]) &&
                                        GrModelSetSubmodelVertices(kept->model, 1, 4, plain[1]);
        if (moved) {
            // As new: unrotated and opaque.
            GrModelSetColor(kept->model, 0xFFFFFFFFu);
            return FinishModel(kept->model);
        }
    }
    UiCtlProgressKeptFillClose(kept);
    kept->model = source ? FillModelOf(g, *source) : UiCtlProgressBuildPlainModel(rect, current, maximum);
    kept->material = material;
    // After a failed build the count stays 0 and the model null, so the next call tries to build
    // again.
    kept->vertexCount = kept->model ? g.vertexCount : 0;
    return kept->model;
}

void UiCtlProgressKeptFillClose(UiCtlProgressKeptFill* kept) {
    if (!kept)
        return;
    HandleCloseSafe(kept->model);
    *kept = UiCtlProgressKeptFill{};
}

// Turns the time left into progress and eases it with 3c² - 2c³. With 0.125 s left of 0.5 s, c is
// 0.75 and the weight 0.84375. A negative time left counts as finished. The negated test also
// sends a duration that is not a number to 1.
float UiCtlProgressSmoothStep(float left, float duration) {
    if (!(duration > 0))
        return 1;
    // Before the start (more time left than the whole fade) is 0, not the
    // cubic's rise on the far side.
    float c = 1 - left / duration;
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    const float w = 3 * c * c - 2 * c * c * c;
    return w < 0 ? 0 : w > 1 ? 1 : w;
}

// Covers all four channels, alpha included. The early returns give the exact end colours; a time
// left that is not a number gives `to`.
uint32_t UiCtlProgressBlendColor(float left, uint32_t from, uint32_t to) {
    if (!(left > 0))
        return to;
    if (left >= UI_CTL_PROGRESS_COLOR_FADE)
        return from;
    const float w = UiCtlProgressSmoothStep(left, UI_CTL_PROGRESS_COLOR_FADE);
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = Channel(from, shift), b = Channel(to, shift);
        // Rounded down: halfway through the fade, with 0.25 s left, a channel going from 0 to 255
        // is 127.
        float c = floorf(a + w * (b - a));
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= (uint32_t)c << shift;
    }
    return out;
}

//============================================================================
// Rate arrows
//============================================================================

uint32_t UiCtlProgressRateArrowRects(const FrameRectF& bounds, int32_t arrows, float arrowHeight, float textWidth,
                                     FrameRectF* out, uint32_t capacity) {
    // The comparisons already refuse values that are not numbers, but an infinite height or text
    // width passes them, hence the separate isfinite tests.
    if (!ALWAYS_TEXT(Finite(bounds) && bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1, "MathRectIsValid(boundingRect)") ||
        !ALWAYS_TEXT(arrows != 0, "0 != arrows") || !ALWAYS_TEXT(arrowHeight > 0.0f, "arrowHeight > 0.0f") ||
        !ALWAYS_TEXT(textWidth >= 0.0f, "textWidth >= 0.0f") || !isfinite(arrowHeight) || !isfinite(textWidth))
        return 0;
    // A count past what any bar shows is still only as many as fit.
    const uint32_t n = arrows < 0 ? (uint32_t)(-(int64_t)arrows) : (uint32_t)arrows;
    // Example: bounds from 0 to 200, height 16 and text 40 wide give w = 10 and gap = 60. Two
    // right arrows start at 130 and 140, two left ones at 60 and 50, each group one arrow width
    // clear of the text, which spans 80 to 120.
    const float cx = (bounds.x0 + bounds.x1) / 2, cy = (bounds.y0 + bounds.y1) / 2;
    const float w = arrowHeight * ((float)ARROW_DIMS.x / (float)ARROW_DIMS.y);
    // One arrow width more than the arrows need, which keeps that much free at the bar's edge when
    // a narrow bar pushes the group back towards the centre. The group may then overlap the text.
    const float span = ((float)n + 1) * w;
    const float gap = textWidth > 0 ? 2 * w + textWidth : 3 * w;
    uint32_t count = 0;
    // The count was widened to 64 bits before being negated, so the lowest int32_t gives
    // 2147483648 here instead of overflowing. A skipped arrow does not end the loop: when a long
    // right-hand group is pushed back past the left edge, its first arrows fall outside and later
    // ones fit.
    for (uint32_t i = 0; i < n && count < capacity; ++i) {
        float x0;
        if (arrows > 0)
            x0 = fminf(bounds.x1 - span, cx + gap / 2) + (float)i * w;
        else
            x0 = fmaxf(bounds.x0 + span, cx - gap / 2) - (float)(i + 1) * w;
        // More than fit: the ones inside are drawn, none sticks out.
        if (x0 < bounds.x0 || x0 + w > bounds.x1)
            continue;
        out[count++] = FrameRectF{x0, cy - arrowHeight / 2, x0 + w, cy + arrowHeight / 2};
    }
    return count;
}

void UiCtlProgressAddRateArrows(FrameId frameId, unsigned layer, const FrameRectF& bounds, int32_t arrows,
                                float arrowHeight, float textWidth, TArray<HGrModel>* models) {
    if (!ALWAYS_TEXT(frameId, "frameId") || !ALWAYS_TEXT(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS"))
        return;
    if (!ALWAYS_TEXT(s_arrowList, "sm_rateArrowImageList"))
        return;
    FrameRectF rects[MAX_ARROWS];
    const uint32_t count = UiCtlProgressRateArrowRects(bounds, arrows, arrowHeight, textWidth, rects, MAX_ARROWS);
    const uint32_t image = arrows > 0 ? ARROW_RIGHT : ARROW_LEFT;
    for (uint32_t i = 0; i < count; ++i) {
        // A handle is requested only when the caller collects the models; otherwise null is passed
        // and there is none to hand on.
        HGrModel model = nullptr;
        FrameAddImage(frameId, rects[i], s_arrowList, image, layer, models ? &model : nullptr);
        if (model)
            models->Add(model);
    }
}

void UiCtlProgressAcquireRateArrows() {
    // The user is counted even if the list cannot be created, so each call needs its matching
    // release. Creation is not tried again until the count has been back to 0.
    if (s_arrowUsers++ == 0) {
        if (ALWAYS_TEXT(!s_arrowList, "!sm_rateArrowImageList"))
            s_arrowList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, LIST_TEX_OP, LIST_FLAGS, ARROW_DIMS,
                                                      ARROW_ART_DIMS, UiArtName(ARROW_ART).c_str(), 2);
    }
}

void UiCtlProgressReleaseRateArrows() {
    // A release without a matching acquire stops here; otherwise the unsigned count would wrap
    // round to a huge value.
    if (!ALWAYS_TEXT(s_arrowUsers, "sm_referenceCount"))
        return;
    if (--s_arrowUsers == 0 && s_arrowList) {
        HandleClose(s_arrowList);
        s_arrowList = nullptr;
    }
}

// Resets both the list and the count, so a later acquire starts from nothing, while a late release
// fails its check and changes nothing.
void UiCtlProgressShutdown() {
    if (s_arrowList) {
        LOG_AT(LOG_WARNING, "Progress bars: %u users of the rate arrows were left at shutdown", s_arrowUsers);
        HandleClose(s_arrowList);
    }
    s_arrowList = nullptr;
    s_arrowUsers = 0;
}

uint32_t UiCtlProgressRateArrowUsers() { return s_arrowUsers; }

//============================================================================
// Fill sources
//============================================================================

bool UiCtlProgressFillSourcesBuild(HFrameImageList* list, UiCtlProgressFillSource* sources, uint32_t count,
                                   const UiCtlProgressFillImage* images, Coord2u imageDims) {
    // The materials are overwritten below without being closed, so sources that were built before
    // must go through UiCtlProgressFillSourcesClose first.
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TEXT(!sources[i].material, "!ptr->material");
    *list = FrameImageListCreate(GR_FORMAT_ARGB8888, LIST_TEX_OP, LIST_FLAGS, imageDims);
    // On failure the sources are left as they were and *list is null.
    if (!*list)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // An index is taken even for an image without a texture, so each source has its own entry
        // in the list.
        const uint32_t index = FrameImageListAllocIndex(*list);
        HGrTexture texture = images[i].texture;
        if (texture)
            FrameImageListSetImage(*list, index, texture, Coord2u{0, 0}, 0, 0);
        Vec2 dims = {}, pos = {};
        UiCtlProgressFillSource& s = sources[i];
        s.material = FrameImageListGetImage(*list, index, &dims, &pos);
        // These are the image's bounds in texture coordinates, while width, fillEnd and emptyStart
        // are in pixels; UiCtlProgressFillQuads divides by width to get from one to the other.
        s.u0 = pos.x, s.v0 = pos.y, s.u1 = pos.x + dims.x, s.v1 = pos.y + dims.y;
        s.width = imageDims.x, s.height = imageDims.y;
        s.fillEnd = images[i].fillEnd, s.emptyStart = images[i].emptyStart;
        // A missing material is reported but does not fail the build. The model builders check for
        // it again and return null for such a source.
        ALWAYS_TEXT(s.material, "ptr->material");
    }
    return true;
}

void UiCtlProgressFillSourcesClose(HFrameImageList* list, UiCtlProgressFillSource* sources, uint32_t count) {
    // Each source is reset as well as closed, so the same array can be passed to
    // UiCtlProgressFillSourcesBuild again.
    for (uint32_t i = 0; i < count; ++i) {
        HandleCloseSafe(sources[i].material);
        sources[i] = UiCtlProgressFillSource{};
    }
    HandleCloseSafe(*list);
    *list = nullptr;
}

HGrTexture UiCtlProgressArtTexture(uint32_t fileId, uint32_t flags) {
    return GrTextureCreateFromFile(UiArtName(fileId).c_str(), flags);
}

// The payload is read as a single float, the elapsed seconds. A missing, negative or non-finite
// time gives 0, so the animations stand still for that pass; 0.25 s gives 0.1, so after a stall
// they run late rather than jump.
float UiCtlProgressStep(const void* timingPayload) {
    if (!timingPayload)
        return 0;
    const float dt = *(const float*)timingPayload;
    if (!isfinite(dt) || dt < 0) {
        LOG_AT(LOG_WARNING, "Progress bar: an elapsed time that is not a finite positive value is ignored");
        return 0;
    }
    // A long frame moves the animations by one step's worth only.
    return fminf(dt, UI_CTL_PROGRESS_MAX_STEP);
}
