// The 2D drawing transform of a frame: its clip rectangle, snapped outward to
// whole pixels, fills the device's -1..1 range, and the view puts the origin
// at the client area's lower-left corner on the nearest pixel.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include "engine/gr/grtrans.h"

// The clip rectangle fills the device's -1..1 range; the view puts the
// origin on the nearest pixel.
static void SetTransform(const FrameRectF& clip, Vec2 origin) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    float width = clip.x1 - clip.x0, height = clip.y1 - clip.y0;
    if (width > 0 && height > 0) {
        GrVec3 centre;
        GrTransformUnproject(&centre, 0, 0, false);
        float z = centre.z;
        GrVec3 scale = {2 / width * z, 2 / height * z, z};
        GrVec3 offset = {-(clip.x0 + clip.x1) / 2 * (2 / width) * z, -(clip.y0 + clip.y1) / 2 * (2 / height) * z, 0};
        GrTransformScaleOffset(GR_TRANSFORM_PROJECTION, scale, offset);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    origin = FrameRoundPointToPixel(origin);
    GrTransformTranslate(GR_TRANSFORM_VIEW, origin.x, origin.y, 1);
}

void FrameSetDrawTransform(const Frame* frame, bool parentClip) {
    FrameRectF clip = parentClip ? FrameParentClipSnapped(frame) : FrameSnapOutward(frame->rect.clip);
    SetTransform(clip, Vec2{frame->rect.client.x0, frame->rect.client.y0});
}

void FrameSetScreenDrawTransform(Vec2 origin) {
    Vec2 screen = FrameGetScreenSize();
    SetTransform(FrameRectF{0, 0, screen.x, screen.y}, origin);
}
