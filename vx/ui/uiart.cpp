/*
 * Turns archive file ids into drawable interface art by two routes. One hands a file's path,
 * checked rectangle and art size to the frame layer, which adds the model to a frame; the
 * whole-art, region, nine-grid, highlight and banner calls go this way. The other loads the
 * texture and builds the material, geometry and model here, as the top band does before handing
 * its model to the frame. Models and materials that are returned belong to the caller, and
 * intermediate handles are closed here once the next object has been made from them. Nothing is
 * kept between calls.
 */
#include "vx/ui/uiart.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frdraw.h"

namespace {

constexpr uint32_t ART_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL | 0x10;  // loaded lazily, one level
constexpr uint32_t ART_STAGE_FLAGS = 0x192;
constexpr uint32_t ART_USER_DATA = 0x66726D65;  // the frame models' mark

// The comparisons are negated so that a NaN edge also counts as empty; plain <= tests would let it
// through.
bool Empty(const FrameRectF& r) { return !(r.x1 > r.x0) || !(r.y1 > r.y0); }
bool NoArt(Coord2u dims) { return dims.x == 0 || dims.y == 0; }

// At least one flag must be set: with neither, this would still pick the selected art.
// UiArtSetHighlight returns before calling it in that case.
uint32_t HighlightArt(bool highlighted, bool selected) {
    if (highlighted && selected)
        return UI_ART_HIGHLIGHT_SELECTED;
    return highlighted ? UI_ART_HIGHLIGHT : UI_ART_SELECTED;
}

}  // namespace

UiArtName::UiArtName(uint32_t fileId) { FileIdToPath(fileId, m_path); }

HGrModel UiArtAdd(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims, uint32_t texOp,
                  uint32_t stageFlags, unsigned layer, HGrModel* out) {
    // The whole art is the region from texel (0, 0) to the art's own size, so the empty and
    // zero-size checks are left to UiArtAddRegion.
    return UiArtAddRegion(frameId, rect, fileId, artDims, Vec2{0, 0}, Vec2{(float)artDims.x, (float)artDims.y}, texOp,
                          stageFlags, layer, out);
}

HGrModel UiArtAddRegion(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims, Vec2 srcPos,
                        Vec2 srcSize, uint32_t texOp, uint32_t stageFlags, unsigned layer, HGrModel* out) {
    if (Empty(rect) || NoArt(artDims))
        return nullptr;
    // The UiArtName temporary lives until the end of this statement, so its path pointer is good
    // for the call and no longer.
    return FrameAddArt(frameId, rect, UiArtName(fileId).c_str(), artDims, srcPos, srcSize, texOp, stageFlags, layer,
                       out);
}

HGrModel UiArtAddNineGridEven(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims,
                              uint32_t texOp, unsigned layer, HGrModel* out) {
    if (Empty(rect) || NoArt(artDims))
        return nullptr;
    return FrameAddArtNineGridEven(frameId, rect, UiArtName(fileId).c_str(), artDims, texOp, 0, layer, out);
}

HGrModel UiArtAddNineGrid(FrameId frameId, const FrameRectF& rect, const FrameInsets& corners, uint32_t fileId,
                          Coord2u artDims, uint32_t texOp, unsigned layer, HGrModel* out) {
    if (Empty(rect) || NoArt(artDims))
        return nullptr;
    return FrameAddArtNineGrid(frameId, rect, corners, UiArtName(fileId).c_str(), artDims, texOp, 0, layer, out);
}

HGrModel UiArtSetHighlight(FrameId frameId, const FrameRectF& rect, unsigned layer, bool highlighted, bool selected,
                           HGrModel* out) {
    ASSERT(frameId);
    if (!highlighted && !selected)
        return nullptr;
    // A rectangle of (10, 10)-(42, 42) becomes (8, 8)-(44, 44), so the highlight surrounds the
    // item instead of covering its edge. An inverted rectangle less than 4 units negative turns
    // non-empty here.
    const FrameRectF grown = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    return UiArtAddNineGridEven(frameId, grown, HighlightArt(highlighted, selected), Coord2u{32, 32}, UI_ART_TEX_OP,
                                layer, out);
}

void UiArtAddPageBanner(FrameId frameId, Vec2 size, unsigned layer) {
    ASSERT(frameId);
    UiArtAdd(frameId, FrameRectF{0, 0, size.x, 64}, UI_ART_PAGE_BANNER, Coord2u{256, 64}, UI_ART_TEX_OP, 0, layer,
             nullptr);
}

void UiArtTopBandVertices(Vec2 screenSize, UiArtVertex out[UI_TOP_BAND_VERTICES]) {
    // Y runs upwards, so the band hangs from the screen's height: a height of 768 puts its bottom
    // edge at 640.
    const float w = screenSize.x, top = screenSize.y, bottom = top - UI_TOP_BAND_HEIGHT;
    // Narrow screens: both caps end in the middle, each showing the part of
    // its art that fits (a cap's art is 0.75 of the texture across).
    const bool narrow = w < 2 * UI_TOP_BAND_CAP;
    const float cap = narrow ? w / 2 : UI_TOP_BAND_CAP;
    // With w = 512 the cap shrinks from 384 to 256 and inner from 0.75 to 0.5. The two inner x
    // positions then coincide at 256 and the middle quad has no width.
    const float inner = narrow ? 0.75f * cap / UI_TOP_BAND_CAP : 0.75f;
    const float xs[4] = {0, cap, w - cap, w};
    // Both middle entries are the same u, so the middle quad repeats a single column of the art
    // however wide it is stretched.
    const float us[4] = {1.0f / 1024, inner, inner, 255.0f / 256};
    const float vTop = 1.0f / 256, vBottom = 255.0f / 256;
    unsigned n = 0;
    for (unsigned q = 0; q < 3; ++q) {
        const UiArtVertex lb = {xs[q], bottom, 0, us[q], vBottom}, rb = {xs[q + 1], bottom, 0, us[q + 1], vBottom};
        const UiArtVertex lt = {xs[q], top, 0, us[q], vTop}, rt = {xs[q + 1], top, 0, us[q + 1], vTop};
        // Both triangles run clockwise with y up; keep the two orders alike when changing either.
        const UiArtVertex quad[6] = {lb, rt, rb, lb, lt, rt};
        for (const UiArtVertex& v : quad)
            out[n++] = v;
    }
}

HGrMaterial UiArtMaterial(HGrTexture texture, uint32_t texOp, uint32_t texFlags) {
    if (!texture)
        return nullptr;
    // One stage only, so the addresses of the single parameters serve as arrays of one element.
    return GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, UI_ART_MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

HGrMaterial UiArtFileMaterial(uint32_t fileId, uint32_t texOp, uint32_t texFlags) {
    HGrTexture  texture = GrTextureCreateFromFile(UiArtName(fileId).c_str(), GR_TEXTURE_SINGLE_LEVEL);
    HGrMaterial material = UiArtMaterial(texture, texOp, texFlags);
    // The texture may be null here, hence the Safe form. It is closed whether or not a material
    // was made.
    HandleCloseSafe(texture);
    return material;
}

// Each failure path closes what was made so far, so a null return leaves nothing for the caller to
// release. A returned model is the caller's to close.
HGrModel UiArtBuildModel(uint32_t fileId, uint32_t texOp, uint32_t stageFlags, const UiArtVertex* vertices,
                         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    if (!vertices || !vertexCount || !indices || !indexCount)
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId).c_str(), ART_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    // The caller's flags can only add to the fixed set; they cannot switch any of it off.
    stageFlags |= ART_STAGE_FLAGS;
    // The sort value follows the operation: UI_ART_TEX_OP (7) gives 0, while 13 and above give 12.
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, UI_ART_MATERIAL_FLAGS, texOp < 13 ? 0 : 12);
    HandleClose(texture);
    if (!material)
        return nullptr;
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, indexCount, indices, 0);
    HGrModel model = nullptr;
    // A failed geoset does not return at once, because the material still has to be closed below.
    if (geoset) {
        HGrGeometry geometry = geoset;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleClose(geoset);
    }
    HandleClose(material);
    if (!model)
        return nullptr;
    GrModelSetUserData(model, ART_USER_DATA);
    // The model takes its transform from the world stack, so the identity is loaded first. The
    // stack is not pushed: a caller with a world transform of its own must save it around this
    // call.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

void UiArtAddTopBand(FrameId frameId, Vec2 screenSize, unsigned layer) {
    ASSERT(frameId);
    if (!(screenSize.x > 0) || !(screenSize.y > 0))
        return;
    UiArtVertex v[UI_TOP_BAND_VERTICES];
    UiArtTopBandVertices(screenSize, v);
    uint16_t indices[UI_TOP_BAND_VERTICES];
    // The vertices are already written out triangle by triangle, so the indices simply count 0 to
    // 17.
    for (uint16_t i = 0; i < UI_TOP_BAND_VERTICES; ++i)
        indices[i] = i;
    HGrModel model = UiArtBuildModel(UI_ART_TOP_BAND, UI_ART_TEX_OP, 0, v, UI_TOP_BAND_VERTICES, indices,
                                     UI_TOP_BAND_VERTICES);
    if (!model)
        return;
    FrameAddModels(frameId, 1, &model, layer);
    HandleClose(model);
}

HGrGeoset UiBuildMultiLayerQuad(Vec2 size, uint32_t layerCount, const Vec2* offsets, const Vec2* sizes) {
    constexpr uint32_t MAX_LAYERS = 8;
    ASSERT_TEXT(layerCount && layerCount <= MAX_LAYERS, "layerCount");
    ASSERT(offsets && sizes);
    // Repeats the asserted conditions so that execution which continues past an assert still
    // cannot overrun the vertex array.
    if (!layerCount || layerCount > MAX_LAYERS || !offsets || !sizes)
        return nullptr;
    // Position, then one (u, v) per layer; the top edge takes the smaller v.
    const uint32_t stride = 3 + 2 * layerCount;
    // Sized for the largest case, 4 x 19 floats, but packed by the real stride: two layers use a
    // stride of 7 and fill only the first 28.
    float vertices[4 * (3 + 2 * MAX_LAYERS)];
    const float xs[4] = {0, size.x, 0, size.x}, ys[4] = {0, 0, size.y, size.y};
    for (unsigned i = 0; i < 4; ++i) {
        float* v = vertices + i * stride;
        v[0] = xs[i], v[1] = ys[i], v[2] = 0;
        // Corners run bottom left, bottom right, top left, top right: bit 0 of i means right, and
        // 2 or 3 means top.
        const bool right = i & 1, top = i >= 2;
        for (uint32_t k = 0; k < layerCount; ++k) {
            v[3 + 2 * k] = offsets[k].x + (right ? sizes[k].x : 0);
            v[4 + 2 * k] = offsets[k].y + (top ? 0 : sizes[k].y);
        }
    }
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(layerCount), vertices, 6, indices, 0);
}
