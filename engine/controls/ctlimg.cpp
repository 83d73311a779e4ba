// The image control.
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlint.h"

#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

// Draws a rectangle of a material over a frame: stretched, cropped to fill or fitted whole, as the
// frame's styles say. OnMessage receives the messages through CtlInstanceProc; Assign stores a
// texture record and has the frame's content and size renewed, and Paint builds the textured
// model. Paint also leaves in drawn the rectangle the whole image covers, which the two point
// messages read, so they answer 0, 0 until a paint has set it. The instance holds its own
// reference to the material until the next Assign or OnDestroy.
struct ImgInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    Vec2                       natural = {0, 0};
    FrameRectF                 drawn = {0, 0, 0, 0};
    HGrMaterial                material = nullptr;
    Vec2                       texSize = {0, 0};
    Vec2                       texPos = {0, 0};
    TArray<CtlImgTexTransform> transforms{4};
};

constexpr uint32_t TEXTURE_STACK = 3;
constexpr unsigned IMAGE_LAYER = 5;

// NaN and infinity fail here as well as zero and negatives, so the aspect divisions in Paint get
// finite, positive operands.
bool Usable(float v) { return isfinite(v) && v > 0; }

void Assign(FrameId id, ImgInstance* img, const CtlImgTexture* tex) {
    if (!ALWAYS_TEXT(img, "prop") || !tex)
        return;
    // The new reference is taken before the old one is closed: if the same material is set again,
    // closing first could drop its last reference.
    HGrMaterial old = img->material;
    img->material = tex->material ? (HGrMaterial)HandleDuplicate(tex->material) : nullptr;
    if (old)
        HandleClose(old);
    img->texSize = tex->texSize;
    img->texPos = tex->texPos;
    img->natural = tex->naturalSize;
    FrameClearContent(id);
    FrameInvalidateSize(id);
}

void ApplyTransforms(const ImgInstance* img, HGrModel model) {
    for (const CtlImgTexTransform& t : img->transforms) {
        // The stack is reset for each entry, or its axes would be multiplied onto those of the
        // entry before.
        GrTransformIdentity(TEXTURE_STACK);
        GrTransformMultiplyAxes(TEXTURE_STACK, t.axes[0], t.axes[1], t.axes[2]);
        GrModelSetTextureTransform(model, t.stage);
    }
}

void Paint(FrameId id, uint32_t style, ImgInstance* img, const FramePaintParam* p) {
    if (!img->material || !(p->layerFlags & (1u << IMAGE_LAYER)))
        return;
    FrameInvalidateSize(id);
    const float w = p->width, h = p->height;
    const FrameRectF quad = {0, 0, w, h};
    Vec2 size = img->texSize, pos = img->texPos;
    FrameRectF drawn = quad;
    const bool fill = style & (CTL_IMG_STYLE_FILL | CTL_IMG_STYLE_FILL_ORIGIN);
    if (fill || (style & CTL_IMG_STYLE_FIT)) {
        // A zero or broken size on either side has no aspect: nothing to draw.
        if (!Usable(w) || !Usable(h) || !Usable(img->natural.x) || !Usable(img->natural.y))
            return;
        // a is the frame's aspect, b the image's. When filling, cx and cy are the shares of the
        // texture left visible: a 200 by 100 frame and a 100 by 100 image give a = 2, b = 1, cy =
        // 0.5, so the whole image would cover 200 by 200.
        const float a = w / h, b = img->natural.x / img->natural.y;
        if (fill) {
            const float cx = a <= b ? a / b : 1, cy = a <= b ? 1 : b / a;
            const float fw = w / cx, fh = h / cy;
            if (style & CTL_IMG_STYLE_FILL_ORIGIN) {
                drawn = FrameRectF{0, 0, fw, fh};
            } else {
                // In that example drawn runs from y -50 to 150, and pos.y moves on by a quarter of
                // size.y, half of the hidden share.
                drawn = FrameRectF{-(fw - w) / 2, -(fh - h) / 2, -(fw - w) / 2 + fw, -(fh - h) / 2 + fh};
                pos = Vec2{pos.x + size.x * (1 - cx) / 2, pos.y + size.y * (1 - cy) / 2};
            }
            size = Vec2{size.x * cx, size.y * cy};
        } else {
            // Fitting shrinks the image instead: the same frame and image give sx = 0.5 and a
            // drawn rectangle from x 50 to 150.
            const float sx = a <= b ? 1 : b / a, sy = a <= b ? a / b : 1;
            const float x0 = w / 2 * (1 - sx), y0 = h / 2 * (1 - sy);
            drawn = FrameRectF{x0, y0, x0 + w * sx, y0 + h * sy};
        }
    }
    img->drawn = drawn;
    HGrModel model = nullptr;
    // When filling, the geometry stays within the frame and the reduced texture rectangle does the
    // cropping, while drawn may reach past the frame.
    FrameAddTexture(id, fill ? quad : drawn, img->material, size, pos, IMAGE_LAYER, &model);
    if (!model)
        return;
    ApplyTransforms(img, model);
    HandleClose(model);
}

// Shrinks the natural size to the room offered, keeping its aspect, and does not enlarge it. The
// height is tested after the width step: 400 by 200 in 100 by 100 becomes 100 by 50 and passes the
// second test.
Vec2 Measure(const ImgInstance* img, float aw, float ah) {
    float w = img->natural.x, h = img->natural.y;
    if (w > aw && w > 0) {
        h = h * aw / w;
        w = aw;
    }
    if (h > ah && h > 0) {
        w = w * ah / h;
        h = ah;
    }
    return Vec2{w, h};
}

void ImgInstance::OnCreate(uintptr_t createParam) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    if (const CtlImgTexture* tex = (const CtlImgTexture*)createParam)
        Assign(frameId, this, tex);
}

void ImgInstance::OnDestroy() {
    if (material)
        HandleClose(material);
}

// Every message ends here: nothing below the image answers for it.
int32_t ImgInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void*, bool* handled) {
    const FrameId id = frameId;
    ImgInstance* img = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr->styles, img, (const FramePaintParam*)payload);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (m && m->result)
            *m->result = Measure(img, m->width, m->height);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_DRAG_SOURCE_END:
        return CtlImgNotifyMouse(hdr, payload);
    case CTL_IMG_MSG_TO_FRAME: {
        const CtlImgPoint* p = (const CtlImgPoint*)payload;
        if (p && p->out) {
            // v runs against the frame's y. With drawn from (0, -50) to (200, 150), u = 0.5 and v
            // = 0 give the point (100, 150); the other message turns it back.
            const float w = img->drawn.x1 - img->drawn.x0, h = img->drawn.y1 - img->drawn.y0;
            *p->out = (w == 0 || h == 0) ? Vec2{0, 0}
                                         : Vec2{p->x * w + img->drawn.x0, (1 - p->y) * h + img->drawn.y0};
        }
        return 0;
    }
    case CTL_IMG_MSG_TO_IMAGE: {
        const CtlImgPoint* p = (const CtlImgPoint*)payload;
        if (p && p->out) {
            const float w = img->drawn.x1 - img->drawn.x0, h = img->drawn.y1 - img->drawn.y0;
            *p->out = (w == 0 || h == 0) ? Vec2{0, 0}
                                         : Vec2{(p->x - img->drawn.x0) / w, 1 - (p->y - img->drawn.y0) / h};
        }
        return 0;
    }
    case CTL_IMG_MSG_SET_TEXTURE:
        Assign(id, img, (const CtlImgTexture*)payload);
        return 0;
    case CTL_IMG_MSG_SET_TRANSFORMS: {
        const CtlImgTransforms* t = (const CtlImgTransforms*)payload;
        // A count without an array is refused and the old transforms stay; a count of zero needs
        // no array.
        if (!t || (t->count && !t->transforms))
            return 0;
        img->transforms.Assign(t->transforms, t->count);
        FrameClearContent(id);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

// Answers 1 for the three messages it forwards and 0 for others. The mouse-over payload is reduced
// to whether there is one; the other two pass the pointer itself.
int32_t CtlImgNotifyMouse(const FrameMsgHdr* hdr, const void* payload) {
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_MOUSE_DOWN, (uintptr_t)payload, 0);
        return 1;
    case FRAME_MSG_MOUSE_OVER:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_MOUSE_OVER, payload ? 1 : 0, 0);
        return 1;
    case FRAME_MSG_DRAG_SOURCE_END:
        FrameNotify(hdr->frameId, CTL_IMG_NOTIFY_DRAG_END, (uintptr_t)payload, 0);
        return 1;
    default:
        return 0;
    }
}

int32_t CtlImgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ImgInstance>(hdr, payload, reply);
}

void CtlImgSetTexture(FrameId frameId, HGrMaterial material, Vec2 naturalSize, Vec2 texSize, Vec2 texPos) {
    // The record lives on the stack for this call, and Assign duplicates the material, so the
    // caller still has its own reference to close.
    const CtlImgTexture tex = {material, texSize, texPos, naturalSize};
    CtlSendPtr(frameId, CTL_IMG_MSG_SET_TEXTURE, &tex);
}
