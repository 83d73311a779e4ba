// The cursor's pictures on the graphics device: the built-in arrow, art
// textures, the hardware cursor where the device has one (bit 0x40 of its
// capability word, the one the back end's cursor command asks for), else a
// software cursor: a 32 x 32 pixel quad drawn after everything else, its
// hotspot pixel centred on the mouse.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/prop.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t ART_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t SIDE = GR_TEXTURE_CURSOR_CX;
// UI drawing: no depth, blended by the picture's alpha.
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t TEX_OP_BLEND = 7;
constexpr uint32_t RENDER_FRAMES = 1;

// The arrow: 8 x 8 DXT1 blocks, black (colour 0) and white (colour 1) in the
// three-colour mode whose index 3 is transparent; one index word a block,
// row by row.
const uint32_t kArrowIndices[64] = {
    0x14C4F0FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15555555, 0x00C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xF0C41454, 0x53531414, 0xFCFCFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFC, 0x3F3F4F4F, 0xC5C5F1F1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

// The frame system's device, else the current one.
HGrDevice Device() { return FrameGetDevice(); }

// Where the software cursor sits: the mouse in UI units and the offset that
// puts the hotspot pixel's centre there.
Vec2 s_position = {0, 0};
Vec2 s_offset = {0, 0};

void PlaceTransform(HGrModel model) {
    FrameSetScreenDrawTransform();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, s_position.x + s_offset.x, s_position.y + s_offset.y, 0);
    GrModelSetTransform(model, 0);
    GrModelCaptureTransform(model);
}

}  // namespace

void FrameCursorArrowBlocks(uint8_t blocks[512]) {
    for (unsigned i = 0; i < 64; ++i) {
        uint8_t* block = blocks + 8 * i;
        block[0] = block[1] = 0x00;  // colour 0: black
        block[2] = block[3] = 0xFF;  // colour 1: white
        for (unsigned b = 0; b < 4; ++b)
            block[4 + b] = (uint8_t)(kArrowIndices[i] >> (8 * b));
    }
}

static bool Start(HGrTexture* arrow, bool* hardware) {
    *arrow = nullptr;
    *hardware = false;
    if (!PropIsInteractive() || !(Device() || GrDeviceIsCreated()))
        return false;
    uint8_t blocks[512];
    FrameCursorArrowBlocks(blocks);
    uint8_t* levels[1] = {blocks};
    *arrow = GrTextureCreate(levels, GR_FORMAT_DXT1, {SIDE, SIDE}, 1, ART_FLAGS);
    *hardware = (GrDeviceGetMetric(Device(), GR_METRIC_CAPS) & GR_CAP_HARDWARE_CURSOR) != 0;
    return true;
}

static HGrTexture OpenArt(const wchar_t* filename) { return GrTextureCreateFromFile(filename, ART_FLAGS); }

// The record takes a texture of its own sharing the source's picture; a
// material made from the old one goes with it.
static void CopyArt(FrameCursorArt* dst, HGrTexture source) {
    HGrTexture texture = GrTextureClone(source);
    if (!texture)
        return;
    if (dst->texture)
        HandleClose(dst->texture);
    if (dst->material)
        HandleClose(dst->material);
    dst->texture = texture;
    dst->material = nullptr;
}

static void SetHardware(const FrameCursorArt* art) {
    if (art && art->texture)
        GrDeviceSetCursor(Device(), art->texture, (uint32_t)art->hotspot[0], (uint32_t)art->hotspot[1]);
    else
        GrDeviceSetCursor(Device(), nullptr, 0, 0);
}

static HGrMaterial Material(FrameCursorArt* art) {
    if (!art->material && art->texture) {
        const uint32_t texOp = TEX_OP_BLEND, texFlags = 0;
        art->material =
            GrMaterialCreate(1, &art->texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    }
    return art->material;
}

static HGrModel CreateModel(const FrameCursorArt*) {
    float side = SIDE * FrameGetPixelSize();
    HGrMaterial placeholder = GrBuildColorMaterialDefault(0);
    HGrModel model = GrBuildQuadModel(0, 0, side, side, 0, GR_BUILD_TEXCOORD_UNIT, placeholder);
    if (placeholder)
        HandleClose(placeholder);
    return model;
}

static void ApplyModel(HGrModel model, FrameCursorArt* art) {
    if (HGrMaterial material = Material(art))
        GrModelSetMaterialAll(model, material);
    float px = FrameGetPixelSize();
    s_offset = Vec2{-(art->hotspot[0] + 0.5f) * px, -(31.5f - art->hotspot[1]) * px};
    PlaceTransform(model);
}

static void PlaceModel(HGrModel model, float x, float y) {
    s_position = Vec2{x, y};
    PlaceTransform(model);
}

static void DrawModel(HGrModel model) { GrDeviceRenderModels(Device(), 1, &model, RENDER_FRAMES); }

static const FrameCursorGraphics s_graphics = {Start, OpenArt, CopyArt, SetHardware,
                                                CreateModel, ApplyModel, PlaceModel, DrawModel};

namespace {
struct InstallCursorGraphics {
    InstallCursorGraphics() { FrameCursorSetGraphics(&s_graphics); }
} s_install;
}  // namespace
