// The image-list control and the drag model control.
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/handle.h"

namespace {

// Two picture controls kept as per-frame instances: one draws a single entry of an image list, the
// other a single model. Each instance holds its own duplicate of the handle it shows, so callers
// keep theirs; the duplicate is closed when it is replaced and when the frame goes. Messages
// arrive in OnMessage through CtlInstanceProc, and the two image-list helpers at file level only
// pack and unpack a record around such messages. A change stores the new state and clears the
// drawn content; the paint message then draws from that state.
struct ImageListInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    HFrameImageList list = nullptr;
    int32_t         index = -1;
};

constexpr uint32_t IMAGE_LAYER_BIT = 1u << 5;

// The new handle is duplicated before the old one is closed, so assigning the list already held
// cannot release it in between. A record without a list is refused and the old picture stays, so
// this cannot be used to empty the control.
void Assign(ImageListInstance* inst, const CtlImageListRecord* image) {
    ASSERT_TEXT(image && image->imageList, "image.imageList");
    if (!image || !image->imageList)
        return;
    HFrameImageList old = inst->list;
    inst->list = (HFrameImageList)HandleDuplicate(image->imageList);
    if (old)
        HandleClose(old);
    inst->index = image->index;
    FrameClearContentLayers(inst->frameId, IMAGE_LAYER_BIT);
}

// An index of -1 keeps the list but shows nothing: painting is skipped and the measured size is 0
// by 0.
bool HasImage(const ImageListInstance* inst) { return inst->list && inst->index != -1; }

void ImageListInstance::OnCreate(uintptr_t createParam) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    if (const CtlImageListRecord* image = (const CtlImageListRecord*)createParam)
        Assign(this, image);
}

void ImageListInstance::OnDestroy() {
    if (list)
        HandleClose(list);
}

int32_t ImageListInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    ImageListInstance* inst = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // The 5 passed here matches the shift in IMAGE_LAYER_BIT, and index changes clear that
        // same bit; the three must change together.
        if (p && (p->layerFlags & IMAGE_LAYER_BIT) && HasImage(inst))
            FrameAddImage(id, FrameRectF{0, 0, p->width, p->height}, inst->list, (uint32_t)inst->index, 5, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (m && m->result)
            *m->result = HasImage(inst) ? FrameImageListGetImageDims(inst->list) : Vec2{0, 0};
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_DRAG_SOURCE_END:
        CtlImgNotifyMouse(hdr, payload);
        // Whoever hears the notification may destroy the frame, and this instance with it. Only
        // the local id is read afterwards, and the message is then reported as handled instead of
        // going on to the base.
        if (!FrameIsValid(id))
            return 0;
        break;
    case CTL_IMGLIST_MSG_GET: {
        if (ALWAYS_TEXT(reply, "image")) {
            auto* out = (CtlImageListRecord*)reply;
            // The receiver gets its own duplicate and has to close it.
            out->imageList = inst->list ? (HFrameImageList)HandleDuplicate(inst->list) : nullptr;
            out->index = inst->index;
        }
        return 0;
    }
    case CTL_IMGLIST_MSG_GET_INDEX:
        return CtlReplyU32(reply, (uint32_t)inst->index, "imageIndex");
    case CTL_IMGLIST_MSG_SET_INDEX:
        // An index means nothing without a list, so it is refused until one is assigned. The
        // payload carries the index itself, not a pointer to it.
        if (ALWAYS(inst->list)) {
            inst->index = (int32_t)(intptr_t)payload;
            FrameClearContentLayers(id, IMAGE_LAYER_BIT);
        }
        return 0;
    case CTL_IMGLIST_MSG_ASSIGN:
        Assign(inst, (const CtlImageListRecord*)payload);
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlImageListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ImageListInstance>(hdr, payload, reply);
}

// The record starts as null and -1, which is what the caller sees if nothing fills it in. A caller
// that passes list becomes the owner of the handle; without list the duplicate is closed here, or
// it would leak.
void CtlImageListGet(FrameId frameId, HFrameImageList* list, int32_t* index) {
    CtlImageListRecord record = {nullptr, -1};
    CtlGetMsg70(frameId, &record);
    if (list)
        *list = record.imageList;
    else if (record.imageList)
        HandleClose(record.imageList);
    if (index)
        *index = record.index;
}

// The caller keeps its own handle. With a null list nothing changes, not even the index.
void CtlImageListSet(FrameId frameId, HFrameImageList list, int32_t index) {
    const CtlImageListRecord record = {list, index};
    CtlSendPtr(frameId, CTL_IMGLIST_MSG_ASSIGN, &record);
}

// ---- the drag model ------------------------------------------------------------------

namespace {

constexpr unsigned DRAG_MODEL_LAYER = 4;

struct DragModelInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    HGrModel model = nullptr;
};

// Unlike Assign, a null pointer or a pointer to a null handle empties the control. As there, the
// duplicate is taken before the old handle is closed.
void SetModel(FrameId id, DragModelInstance* inst, const HGrModel* model) {
    if (!ALWAYS_TEXT(inst, "prop"))
        return;
    HGrModel old = inst->model;
    inst->model = model && *model ? (HGrModel)HandleDuplicate(*model) : nullptr;
    if (old)
        HandleClose(old);
    FrameClearContent(id);
}

void DragModelInstance::OnCreate(uintptr_t createParam) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    // The parameter points to a handle and is not the handle itself, the same form
    // CTL_DRAGMODEL_MSG_SET takes.
    if (const HGrModel* created = (const HGrModel*)createParam)
        SetModel(frameId, this, created);
}

void DragModelInstance::OnDestroy() {
    if (model)
        HandleClose(model);
}

// Every message ends here: nothing below the picture answers for it.
int32_t DragModelInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void*, bool* handled) {
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Models go only to a layer the paint rebuilds: the model's own, 4.
        if (model && p && (p->layerFlags & (1u << DRAG_MODEL_LAYER)))
            FrameAddModels(frameId, 1, &model, DRAG_MODEL_LAYER);
        return 0;
    }
    case CTL_DRAGMODEL_MSG_SET:
        SetModel(frameId, this, (const HGrModel*)payload);
        return 0;
    default:
        return 0;
    }
}

}  // namespace

int32_t CtlDragModelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<DragModelInstance>(hdr, payload, reply);
}
