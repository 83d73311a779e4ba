// What the frame system's content layers and render cache need of the
// graphics core on the host: there is no device, so no model, texture or
// material is ever made and drawing does nothing.  The walker then checks
// the frame tree's bookkeeping (rebuild and fade lists, the caret, the
// command list) without pictures.
#include "base/rtl/file.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/event/event.h"
#include "engine/controls/ctlint.h"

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
void FrameSetScreenDrawTransform(Vec2) {}
HGrModel FrameModelQuad(const FrameRectF&, Vec2, Vec2, HGrMaterial) { return nullptr; }
HGrModel FrameModelArtQuad(const FrameRectF&, const wchar_t*, Coord2u, Vec2, Vec2, uint32_t, uint32_t) {
    return nullptr;
}
HGrModel FrameModelNineGrid(const FrameRectF&, const FrameInsets&, const wchar_t*, Coord2u, uint32_t, uint32_t) {
    return nullptr;
}
HGrModel FrameModelOutline(const FrameRectF&, uint32_t, uint32_t) { return nullptr; }
HGrModel FrameModelSolid(const FrameRectF&, uint32_t) { return nullptr; }
HGrMaterial FrameImageListGetImage(HFrameImageList, uint32_t, Vec2*, Vec2*) { return nullptr; }

// The markup text's images come from the archive and files, which the host
// has neither of: every image is missing.
bool ArchiveFileExists(HArchive, uint32_t, unsigned) { return false; }
HGrTexture GrTextureCreateFromFile(const wchar_t*, uint32_t) { return nullptr; }

// The controls' drawing calls: no models exist on the host.
HGrMaterial GrBuildColorMaterialDefault(uint32_t) { return nullptr; }
HGrMaterial GrBuildColorMaterial(uint32_t, uint32_t, uint32_t) { return nullptr; }
// The edit box's OS layer: the fuzz targets inject their own.
const CtlEditOs* CtlEditSystemOs() { return nullptr; }
void GrModelSetColor(HGrModel, const uint32_t&) {}
void GrModelSetTextureTransform(HGrModel, uint32_t) {}
Vec2 FrameImageListGetImageDims(HFrameImageList) { return Vec2{0, 0}; }
void GrTransformIdentity(uint32_t) {}
void GrTransformMultiplyAxes(uint32_t, const float[4], const float[4], const float[4]) {}
void GrTransformTranslate(uint32_t, float, float, float) {}
void GrTransformPush(uint32_t) {}
void GrTransformPop(uint32_t, uint32_t) {}
void GrModelSetTransform(HGrModel, uint32_t) {}
void GrModelSetUserData(HGrModel, uint32_t) {}
// No event context on the host: mouse look has nothing to capture, and the
// message box keeps its icon list.
bool EventCaptureMouse(unsigned) { return true; }
EventContext* EventContextGetActive() { return nullptr; }
void EventRegister(unsigned, EventHandler, int) {}
void EventUnregister(unsigned, EventHandler) {}
