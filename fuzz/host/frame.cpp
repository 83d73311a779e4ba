// What the frame system's content layers and render cache need of the
// graphics core on the host: there is no device, so no model, texture or
// material is ever made and drawing does nothing.  The walker then checks
// the frame tree's bookkeeping (rebuild and fade lists, the caret, the
// command list) without pictures.
#include "engine/frame/frameint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/fnt/grfont.h"

void GrModelSetVisible(HGrModel, uint32_t) {}
void GrModelSetAlpha(HGrModel, uint32_t) {}
void GrModelCaptureTransform(HGrModel) {}
void GrModelCaptureTransforms(uint32_t, const HGrModel*) {}
void GrModelsCacheAddRef(uint32_t, const HGrModel*) {}
void GrModelsCacheRelease(uint32_t, const HGrModel*) {}
void GrDeviceRenderModels(HGrDevice, uint32_t, const HGrModel*, uint32_t) {}
void GrDeviceSetViewport(HGrDevice, float, float, float, float) {}
HGrTexture GrBuildColorTextureEx(uint32_t, uint32_t) { return nullptr; }
HGrMaterial GrMaterialCreate(uint32_t, const HGrTexture*, const uint32_t*, const uint32_t*, const int32_t*,
                             const int32_t*, uint32_t, uint32_t) {
    return nullptr;
}

// The frame modules that only build models or drive a device are left out
// of the host build; their calls make nothing.
void FrameSetDrawTransform(const Frame*, bool) {}
HGrModel FrameModelQuad(const FrameRectF&, Vec2, Vec2, HGrMaterial) { return nullptr; }
HGrModel FrameModelArtQuad(const FrameRectF&, const wchar_t*, Coord2u, Vec2, Vec2, uint32_t, uint32_t) {
    return nullptr;
}
HGrModel FrameModelNineGrid(const FrameRectF&, const FrameInsets&, const wchar_t*, Coord2u, uint32_t, uint32_t) {
    return nullptr;
}
HGrModel FrameModelOutline(const FrameRectF&, uint32_t, uint32_t) { return nullptr; }
HGrMaterial FrameImageListGetImage(HFrameImageList, uint32_t, Vec2*, Vec2*) { return nullptr; }

// Frame fonts and text: no font is made, so text measures and draws nothing.
HGrFont GrFontCreate(bool, uint32_t, uint32_t) { return nullptr; }
HGrFont GrFontCreateDefault() { return nullptr; }
void GrFontAddRange(HGrFont, uint32_t, uint32_t, const wchar_t*) {}
void GrFontMeasureText(HGrFont, const wchar_t*, uint32_t, float, float, uint32_t, uint32_t* chars, float* width) {
    if (chars)
        *chars = 0;
    if (width)
        *width = 0;
}
HGrModel GrFontBuildModel(HGrFont, const wchar_t*, uint32_t, float, float, float, float, const GrFontRect&,
                          const uint8_t[4], uint32_t) {
    return nullptr;
}
void GrFontGetCellSize(HGrFont, uint32_t* width, uint32_t* height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}
