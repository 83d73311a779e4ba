// Body parts of a composed character, shared by the tests' figure
// (tests/game/harness/cpsbody.cpp) and the content tool's figures: boxes
// whose faces read one rectangle of a blit texture, the part textures that
// fill their recipe's rectangles, and the boxes of a plain body about 74
// units tall standing at the origin (z growing down, facing +y).
#pragma once

#include "tests/model/mdlwriter.h"

#include "engine/gr/grimage.h"
#include "vx/composite/cpstex.h"
#include "vx/const/tool/constcomposite.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace cpsparts {

// The part types of a body (the composite data's types) and the component
// each is drawn in.
enum : unsigned {
    TYPE_SKELETON = 1,
    TYPE_SKELETON_2 = 2,  // the screens' figures
    TYPE_TORSO = 3,
    TYPE_LEGS = 4,
    TYPE_ARMS = 5,
    TYPE_FEET = 6,
    TYPE_FACE_1 = 10,  // sex 1
    TYPE_FACE_0 = 11,
    TYPE_HAIR_1 = 12,
    TYPE_HAIR_0 = 13,
};

// Where a component lands in a blit texture for a profession and sex: the
// first rectangle of its recipe as texture coordinates half a texel in from
// its edges (no neighbour bleeds in), and the size of the box round all its
// rectangles (the part texture's size).  False when the recipe gives the
// component no rectangle in that blit.
inline bool RecipePlace(unsigned profession, unsigned sex, unsigned blitId, unsigned component, float uv[4],
                        uint32_t* width, uint32_t* height) {
    unsigned count = 0;
    const CompositeRect* rects = ConstCompositeGetRecipe(profession, sex, blitId, component, &count);
    if (!rects || !count)
        return false;
    CompositeRect bounds = rects[0];
    for (unsigned i = 1; i < count; ++i) {
        bounds.x0 = std::min(bounds.x0, rects[i].x0), bounds.y0 = std::min(bounds.y0, rects[i].y0);
        bounds.x1 = std::max(bounds.x1, rects[i].x1), bounds.y1 = std::max(bounds.y1, rects[i].y1);
    }
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        return false;
    const CompositeDims dims = ConstCompositeGetDims(blitId);
    uv[0] = (rects[0].x0 + 0.5f) / dims.width;
    uv[1] = (rects[0].y0 + 0.5f) / dims.height;
    uv[2] = (rects[0].x1 - 0.5f) / dims.width;
    uv[3] = (rects[0].y1 - 0.5f) / dims.height;
    *width = (uint32_t)(bounds.x1 - bounds.x0);
    *height = (uint32_t)(bounds.y1 - bounds.y0);
    return true;
}

// Boxes of one geoset whose every face shows the whole rectangle `uv` (in
// 0..1) of the blit texture the material reads.
inline mdlwriter::Model BoxModel(const std::vector<mdlwriter::Box>& boxes, unsigned blitId, const float uv[4]) {
    mdlwriter::Model m;
    m.hasSkeleton = false;
    m.texturePaths = {u"part.dds"};
    mdlwriter::Geometry& g = m.geometry;
    g.variant = 1;
    g.layered[0].layers[0].blitSlot = (uint8_t)(blitId + 1);
    g.geosets[0] = mdlwriter::BoxGeoset(boxes, uv);
    return m;
}

// A texture of the given size in bands of the colour that darken downwards,
// with a light frame on every 32-pixel square, so the faces show where their
// texels come from (DDS, DXT5).  Empty when the encoder refuses it.
inline mdlwriter::Bytes BandTexture(uint32_t width, uint32_t height, uint32_t rgb) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {width, height}, 1, nullptr);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float shade = 1.0f - 0.35f * (float)y / (float)height;
            const bool frame = x % 32 < 2 || y % 32 < 2;
            uint32_t c = 0xFF000000;
            for (int k = 0; k < 3; ++k) {
                const uint32_t ch = rgb >> (8 * k) & 0xFF;
                const uint32_t out = frame ? 255 - (255 - ch) / 3 : (uint32_t)((float)ch * shade);
                c |= out << (8 * k);
            }
            ((uint32_t*)argb[0])[y * width + x] = c;
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, {width, height}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {width, height}, 1, 0);
    GrImageBytes out;
    const bool ok = GrImageEncodeByName("dds", dxt, nullptr, GR_FORMAT_DXT5, {width, height}, 1, &out);
    GrImageFree(argb);
    GrImageFree(dxt);
    return ok ? mdlwriter::Bytes(out.begin(), out.end()) : mdlwriter::Bytes();
}

// The plain body's boxes of a part type (sex 0's build); none for a type
// that is not a body part.
inline std::vector<mdlwriter::Box> BodyBoxes(unsigned type) {
    switch (type) {
    case TYPE_FACE_0:
    case TYPE_FACE_1:
        return {{{-5, -5, -72}, {5, 5, -60}}};
    case TYPE_HAIR_0:
    case TYPE_HAIR_1:
        return {{{-5.6f, -5.6f, -74}, {5.6f, 3, -68}}, {{-5.6f, -5.6f, -68}, {5.6f, -2, -62}}};
    case TYPE_TORSO:
        return {{{-9, -4.5f, -59}, {9, 4.5f, -36}}};
    case TYPE_ARMS:
        return {{{-14, -3, -58}, {-10, 3, -33}}, {{10, -3, -58}, {14, 3, -33}}};
    case TYPE_FEET:
        return {{{-8, -4, -5}, {-1.5f, 8, 0}}, {{1.5f, -4, -5}, {8, 8, 0}}};
    case TYPE_LEGS:
        return {{{-8, -3.5f, -36}, {-1, 3.5f, -5}}, {{1, -3.5f, -36}, {8, 3.5f, -5}}};
    }
    return {};
}

}  // namespace cpsparts
