// Pictures in frames: the image control (a rectangle of a material), the
// image-list control (one image of a frame image list) and the drag model
// control (a ready-made model, the picture that follows a drag).
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"

// Image control styles; with none the texture is stretched over the frame.
constexpr uint32_t CTL_IMG_STYLE_FILL = 0x2000;         // fill, cropping both sides equally
constexpr uint32_t CTL_IMG_STYLE_FILL_ORIGIN = 0x4000;  // fill, cropping the far end only
constexpr uint32_t CTL_IMG_STYLE_FIT = 0x8000;          // the whole image, centred

constexpr uint32_t CTL_IMG_MSG_TO_FRAME = 70;      // payload: const CtlImgPoint*
constexpr uint32_t CTL_IMG_MSG_TO_IMAGE = 71;      // payload: const CtlImgPoint*
constexpr uint32_t CTL_IMG_MSG_SET_TEXTURE = 72;   // payload: const CtlImgTexture*
constexpr uint32_t CTL_IMG_MSG_SET_TRANSFORMS = 73;  // payload: const CtlImgTransforms*

// Notifications of the image and image-list controls.
constexpr uint32_t CTL_IMG_NOTIFY_MOUSE_OVER = 6;  // data: 1 entered, 0 left
constexpr uint32_t CTL_IMG_NOTIFY_MOUSE_DOWN = 7;  // data: the FrameMsgMouse, during the notification
constexpr uint32_t CTL_IMG_NOTIFY_DRAG_END = 8;    // data: the FrameMsgDragSource, during the notification

struct CtlImgPoint {
    float x, y;  // u, v for message 70
    Vec2* out;
};

// The texture record: message 72 and the image control's create param.
struct CtlImgTexture {
    HGrMaterial material;  // may be null; the control takes a reference of its own
    Vec2        texSize;
    Vec2        texPos;
    Vec2        naturalSize;
};

struct CtlImgTexTransform {
    uint32_t stage;
    float    axes[3][4];
};
struct CtlImgTransforms {
    uint32_t                  count;
    const CtlImgTexTransform* transforms;
};

int32_t CtlImgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
void    CtlImgSetTexture(FrameId frameId, HGrMaterial material, Vec2 naturalSize, Vec2 texSize, Vec2 texPos);

// Image-list control.
constexpr uint32_t CTL_IMGLIST_MSG_GET = 70;        // reply: CtlImageListRecord*, a new list reference
constexpr uint32_t CTL_IMGLIST_MSG_GET_INDEX = 71;  // reply: uint32_t*
constexpr uint32_t CTL_IMGLIST_MSG_SET_INDEX = 72;  // payload: the index
constexpr uint32_t CTL_IMGLIST_MSG_ASSIGN = 73;     // payload: const CtlImageListRecord*

// The image-list control's create param (or null) and message 73.
struct CtlImageListRecord {
    HFrameImageList imageList;
    int32_t         index;  // -1: no image
};

int32_t CtlImageListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The list (a new reference the caller closes; null without one) and index.
void    CtlImageListGet(FrameId frameId, HFrameImageList* list, int32_t* index);
void    CtlImageListSet(FrameId frameId, HFrameImageList list, int32_t index);

// Drag model control: message 70 with a pointer to a model handle (null or
// a null handle clears the picture); create param: a pointer to a handle.
constexpr uint32_t CTL_DRAGMODEL_MSG_SET = 70;
int32_t CtlDragModelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
