// The image-list control and the drag model control.
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlint.h"

#include "base/rtl/handle.h"

int32_t CtlImgNotifyMouse(const FrameMsgHdr* hdr, const void* payload);

namespace {

struct ImageListInstance {
    FrameId         frameId = 0;
    HFrameImageList list = nullptr;
    int32_t         index = -1;
};

constexpr uint32_t IMAGE_LAYER_BIT = 1u << 5;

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

bool HasImage(const ImageListInstance* inst) { return inst->list && inst->index != -1; }

}  // namespace

int32_t CtlImageListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_TERM:
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(hdr->param && !*hdr->param, "!obj");
        if (!hdr->param || *hdr->param)
            return FrameDefProc(hdr, payload, reply);
        auto* inst = new ImageListInstance;
        inst->frameId = id;
        *hdr->param = inst;
        FrameSetMouseFlags(id, 0, ~0u);
        const CtlImageListRecord* image =
            payload ? (const CtlImageListRecord*)((const FrameMsgCreate*)payload)->createParam : nullptr;
        if (image)
            Assign(inst, image);
        return FrameDefProc(hdr, payload, reply);
    }
    case FRAME_MSG_DESTROY: {
        auto* inst = hdr->param ? (ImageListInstance*)*hdr->param : nullptr;
        if (ALWAYS_TEXT(inst, "obj")) {
            if (inst->list)
                HandleClose(inst->list);
            delete inst;
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, payload, reply);
    }
    default:
        break;
    }
    auto* inst = (ImageListInstance*)CtlInstanceGet(hdr);
    if (!inst)
        return FrameDefProc(hdr, payload, reply);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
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
    case FRAME_MSG_DRAG_SOURCE_36:
        CtlImgNotifyMouse(hdr, payload);
        if (!FrameIsValid(id))
            return 0;
        break;
    case CTL_IMGLIST_MSG_GET: {
        if (ALWAYS_TEXT(reply, "image")) {
            auto* out = (CtlImageListRecord*)reply;
            out->imageList = inst->list ? (HFrameImageList)HandleDuplicate(inst->list) : nullptr;
            out->index = inst->index;
        }
        return 0;
    }
    case CTL_IMGLIST_MSG_GET_INDEX:
        if (ALWAYS_TEXT(reply, "imageIndex"))
            *(uint32_t*)reply = (uint32_t)inst->index;
        return 0;
    case CTL_IMGLIST_MSG_SET_INDEX:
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
    return FrameDefProc(hdr, payload, reply);
}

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

void CtlImageListSet(FrameId frameId, HFrameImageList list, int32_t index) {
    const CtlImageListRecord record = {list, index};
    CtlSendPtr(frameId, CTL_IMGLIST_MSG_ASSIGN, &record);
}

// ---- the drag model ------------------------------------------------------------------

namespace {

constexpr unsigned DRAG_MODEL_LAYER = 4;

struct DragModelInstance {
    HGrModel model = nullptr;
};

void SetModel(FrameId id, DragModelInstance* inst, const HGrModel* model) {
    if (!ALWAYS_TEXT(inst, "prop"))
        return;
    HGrModel old = inst->model;
    inst->model = model && *model ? (HGrModel)HandleDuplicate(*model) : nullptr;
    if (old)
        HandleClose(old);
    FrameClearContent(id);
}

}  // namespace

int32_t CtlDragModelProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* inst = new DragModelInstance;
        *hdr->param = inst;
        FrameSetMouseFlags(id, 0, ~0u);
        const HGrModel* model = payload ? (const HGrModel*)((const FrameMsgCreate*)payload)->createParam : nullptr;
        if (model)
            SetModel(id, inst, model);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (auto* inst = (DragModelInstance*)*hdr->param) {
            if (inst->model)
                HandleClose(inst->model);
            delete inst;
            *hdr->param = nullptr;
        }
        return 0;
    case FRAME_MSG_PAINT: {
        auto* inst = (DragModelInstance*)*hdr->param;
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Models go only to a layer the paint rebuilds: the model's own, 4.
        if (inst && inst->model && p && (p->layerFlags & (1u << DRAG_MODEL_LAYER)))
            FrameAddModels(id, 1, &inst->model, DRAG_MODEL_LAYER);
        return 0;
    }
    case CTL_DRAGMODEL_MSG_SET:
        SetModel(id, (DragModelInstance*)*hdr->param, (const HGrModel*)payload);
        return 0;
    default:
        return 0;
    }
}
