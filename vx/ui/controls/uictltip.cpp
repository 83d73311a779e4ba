#include "vx/ui/controls/uictltip.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiart.h"

namespace {

constexpr uint32_t LAYER_BIT_0 = 0x1, LAYER_BIT_1 = 0x2, LAYER_BIT_2 = 0x4, LAYER_BIT_9 = 0x200;
constexpr uint32_t CLOSE_BIT = 1u << FRAME_NC_CLOSE;
constexpr uint32_t IMAGE_LIST_TEX_OP = 7, IMAGE_LIST_FLAGS = 18;
constexpr uint32_t SOLID_STAGE_FLAGS = 0x12;
constexpr uint32_t SOLID_MATERIAL_FLAGS = 0x3E0;
constexpr Coord2u  BORDER_DIMS = {32, 32};

const FramePaintParam* Paint(const FrameMsgHdr* hdr, const void* payload, uint32_t layerBits) {
    const FramePaintParam* p = hdr->msgId == FRAME_MSG_PAINT ? (const FramePaintParam*)payload : nullptr;
    return p && (p->layerFlags & layerBits) ? p : nullptr;
}

// One image list per look, made with the class's first frame and closed
// with its last.
struct CloseList {
    uint32_t        fileId;
    Coord2u         artDims;
    uint32_t        count;
    HFrameImageList list;
};

void ListsOpen(CloseList* lists, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (ALWAYS_TEXT(!lists[i].list, "!list"))
            lists[i].list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS,
                                                        Coord2u{16, 16}, lists[i].artDims,
                                                        UiArtName(lists[i].fileId).c_str(), lists[i].count);
    }
}

void ListsClose(CloseList* lists, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (lists[i].list)
            HandleClose(lists[i].list);
        lists[i].list = nullptr;
    }
}

CloseList s_closeImgList[1] = {{UI_TIP_ART_CLOSE, {64, 16}, 3, nullptr}};
// Standard, style 4 and warning looks.
CloseList s_hintCloseLists[3] = {
    {151818, {32, 16}, 2, nullptr},
    {151820, {32, 16}, 2, nullptr},
    {151820, {32, 16}, 2, nullptr},
};

bool Inside(Vec2 p, const FrameRectF& r) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// ---- Tip and hint frames -----------------------------------------------------------

// The close box's place below the top right corner (x1 - right, y1 - top)
// to (x1 - right + 16, y1 - top + 16).
struct BoxLook {
    float right, top;
};
constexpr BoxLook TIP_CLOSE = {20, 20};
constexpr BoxLook HINT_CLOSE = {18, 26};

FrameRectF CloseRect(float x1, float y1, BoxLook look) {
    return FrameRectF{x1 - look.right, y1 - look.top, x1 - look.right + 16, y1 - look.top + 16};
}

// What the box frames keep: the background colour and the non-client
// elements pressed (click) and hovered or dragged (track).
struct BoxInstance : CtlInstance {
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);
    virtual void PaintBox(const FrameMsgHdr* hdr, const FramePaintParam* p) = 0;
    virtual BoxLook Close() const = 0;

    uint32_t color = 0;
    int32_t  click = FRAME_NC_NONE;
    int32_t  track = FRAME_NC_NONE;
};

int32_t BoxInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    (void)reply;
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (payload)
            PaintBox(hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest* t = (const FrameMsgHitTest*)payload;
        if (!(hdr->styles & UI_TIP_STYLE_CLOSE) || !t || !t->result)
            break;
        if (Inside(t->point, CloseRect(t->size.x, t->size.y, Close()))) {
            *t->result = FRAME_NC_CLOSE;
            *handled = true;
        }
        break;
    }
    case FRAME_MSG_NC_STATE: {
        const FrameMsgNcState* s = (const FrameMsgNcState*)payload;
        if (!s)
            break;
        click = s->click;
        track = s->track;
        if (s->changed & CLOSE_BIT)
            FrameClearContentLayers(id, LAYER_BIT_2);
        break;
    }
    case UI_TIP_MSG_SET_COLOR: {
        const uint32_t argb = (uint32_t)(uintptr_t)payload;
        if (argb != color) {
            color = argb;
            FrameClearContent(id);
        }
        *handled = true;
        break;
    }
    default:
        break;
    }
    return 0;
}

FrameInsets BoxInsets(const FrameMsgHdr* hdr, FrameInsets insets, float closeTop) {
    if (hdr->styles & UI_TIP_STYLE_CLOSE)
        insets.top = closeTop;
    return insets;
}

struct TipInstance : BoxInstance {
    BoxLook Close() const override { return TIP_CLOSE; }
    void    PaintBox(const FrameMsgHdr* hdr, const FramePaintParam* p) override {
        const FrameId id = hdr->frameId;
        const bool filled = (color >> 24) != 0;
        const FrameRectF& r = p->frame;
        if ((p->layerFlags & LAYER_BIT_0) && filled) {
            HGrTexture texture = GrBuildColorTexture(color);
            uint32_t texOp = UI_ART_TEX_OP, stageFlags = SOLID_STAGE_FLAGS;
            HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr,
                                                              SOLID_MATERIAL_FLAGS, GR_SORT_DEFAULT)
                                           : nullptr;
            if (texture)
                HandleClose(texture);
            const FrameRectF inner = {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};
            if (material && inner.x1 > inner.x0 && inner.y1 > inner.y0)
                FrameAddTexture(id, inner, material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
            if (material)
                HandleClose(material);
        }
        if (p->layerFlags & LAYER_BIT_1)
            UiArtAddNineGridEven(id, r, filled ? UI_TIP_ART_BORDER_FILLED : UI_TIP_ART_BORDER, BORDER_DIMS,
                                 UI_ART_TEX_OP, 1, nullptr);
        if ((p->layerFlags & LAYER_BIT_2) && (hdr->styles & UI_TIP_STYLE_CLOSE) && s_closeImgList[0].list) {
            const uint32_t image = track == FRAME_NC_CLOSE ? (click == FRAME_NC_CLOSE ? 2 : 1) : 0;
            FrameAddImage(id, CloseRect(r.x1, r.y1, TIP_CLOSE), s_closeImgList[0].list, image, 2, nullptr);
        }
    }
};

struct HintInstance : BoxInstance {
    BoxLook Close() const override { return HINT_CLOSE; }
    void    PaintBox(const FrameMsgHdr* hdr, const FramePaintParam* p) override {
        const FrameId id = hdr->frameId;
        const uint32_t style = hdr->styles;
        const FrameRectF& r = p->frame;
        if (p->layerFlags & LAYER_BIT_1) {
            const uint32_t art = (style & UI_HINT_STYLE_WARNING) ? 151819 : (style & UI_HINT_STYLE_ALT) ? 344369 : 151817;
            UiArtAddNineGridEven(id, r, art, BORDER_DIMS, UI_ART_TEX_OP, 1, nullptr);
        }
        if ((p->layerFlags & LAYER_BIT_2) && (style & UI_HINT_STYLE_CLOSE)) {
            const unsigned look = (style & UI_HINT_STYLE_WARNING) ? 2 : (style & UI_HINT_STYLE_ALT) ? 1 : 0;
            const uint32_t image = track == FRAME_NC_CLOSE || click == FRAME_NC_CLOSE ? 1 : 0;
            if (s_hintCloseLists[look].list)
                FrameAddImage(id, CloseRect(r.x1, r.y1, HINT_CLOSE), s_hintCloseLists[look].list, image, 2, nullptr);
        }
    }
};

// The box classes: the class-wide lists, the insets, then the instance.
template <class T>
int32_t BoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply, CloseList* lists, unsigned listCount,
                FrameInsets insets, float closeTop) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ListsOpen(lists, listCount);
        break;
    case FRAME_MSG_CLASS_TERM:
        ListsClose(lists, listCount);
        break;
    case FRAME_MSG_GET_INSETS:
        if (reply)
            *(FrameInsets*)reply = BoxInsets(hdr, insets, closeTop);
        return 0;
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_LAYOUT:
        // Sized by their owners: no control layout of their own.
        return FrameDefProc(hdr, payload, reply);
    default:
        break;
    }
    return CtlInstanceProc<T>(hdr, payload, reply);
}

// ---- Framed button -------------------------------------------------------------------

constexpr uint32_t FRAMED_CHILD_STYLE = 0x280;  // filling its frame
constexpr uint32_t FRAMED_MOUSE = FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER;

void FramedEnable(FrameId id, bool enable) {
    const FrameId button = FrameGetChild(id, 0);
    if (button)
        FrameEnable(button, enable);
    // Disabled, neither frame sees the mouse: what is under it answers.
    for (FrameId f : {id, button}) {
        if (f && FrameIsValid(f))
            FrameSetMouseFlags(f, enable ? FRAMED_MOUSE : 0, ~0u);
    }
}

// ---- Divider ---------------------------------------------------------------------------

bool Vertical(uint32_t style) { return (style & UI_DIVIDER_STYLE_VERTICAL) != 0; }

// The divider's model built along x in a rectangle w long and h thick, then
// turned a quarter to the left into r (its bottom left corner the turn's).
void AddTurned(FrameId id, const FrameRectF& r, uint32_t fileId, const float* xs, const float* us, unsigned columns,
               const float* ys, const float* vs, unsigned rows) {
    UiArtVertex v[16];
    uint16_t indices[54];
    unsigned n = 0, k = 0;
    const float w = r.x1 - r.x0;
    for (unsigned j = 0; j < rows; ++j)
        for (unsigned i = 0; i < columns; ++i)
            v[n++] = UiArtVertex{r.x0 + w - ys[j], r.y0 + xs[i], 0, us[i], vs[j]};
    for (unsigned j = 0; j + 1 < rows; ++j) {
        for (unsigned i = 0; i + 1 < columns; ++i) {
            const uint16_t lb = (uint16_t)(j * columns + i), rb = (uint16_t)(lb + 1),
                           lt = (uint16_t)(lb + columns), rt = (uint16_t)(lt + 1);
            const uint16_t cell[6] = {lb, rb, rt, lb, rt, lt};
            for (uint16_t c : cell)
                indices[k++] = c;
        }
    }
    HGrModel model = UiArtBuildModel(fileId, UI_ART_TEX_OP, 0, v, n, indices, k);
    if (model) {
        FrameAddModels(id, 1, &model, 0);
        HandleClose(model);
    }
}

void PaintDivider(FrameId id, uint32_t style, const FrameRectF& r) {
    const bool vertical = Vertical(style);
    // Along the divider: length and thickness.
    const float length = vertical ? r.y1 - r.y0 : r.x1 - r.x0;
    const float thick = vertical ? r.x1 - r.x0 : r.y1 - r.y0;
    if (!(length > 0) || !(thick > 0))
        return;
    if (style & UI_DIVIDER_STYLE_RAISED) {
        const FrameInsets corners = {5, 0, 5, 0};
        if (!vertical) {
            UiArtAddNineGrid(id, FrameRectF{r.x0 - 7, r.y0, r.x1 + 8, r.y1}, corners, UI_DIVIDER_ART_RAISED,
                             Coord2u{32, 16}, UI_ART_TEX_OP, 0, nullptr);
            return;
        }
        const float x0 = -7, x1 = length + 8;
        const float cap = (x1 - x0) < 10 ? (x1 - x0) / 2 : 5;
        const float xs[4] = {x0, x0 + cap, x1 - cap, x1};
        const float us[4] = {0, cap / 32, 1 - cap / 32, 1};
        const float ys[2] = {0, thick}, vs[2] = {1, 0};
        AddTurned(id, r, UI_DIVIDER_ART_RAISED, xs, us, 4, ys, vs, 2);
        return;
    }
    const uint32_t art = (style & UI_DIVIDER_STYLE_ALT) ? UI_DIVIDER_ART_ALT : UI_DIVIDER_ART;
    if (!vertical) {
        FrameAddArt(id, r, UiArtName(art).c_str(), Coord2u{32, 4}, Vec2{0, 0}, Vec2{32, 1}, UI_ART_TEX_OP, 0, 0,
                    nullptr);
        return;
    }
    const float xs[2] = {0, length}, us[2] = {0, 1};
    const float ys[2] = {0, thick}, vs[2] = {0.25f, 0};
    AddTurned(id, r, art, xs, us, 2, ys, vs, 2);
}

}  // namespace

int32_t UiCtlTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return BoxProc<TipInstance>(hdr, payload, reply, s_closeImgList, 1, FrameInsets{7, 9, 7, 9}, 20);
}

void UiCtlTipSetColor(FrameId frameId, uint32_t argb) {
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, UI_TIP_MSG_SET_COLOR, (const void*)(uintptr_t)argb, nullptr);
}

int32_t UiCtlHintProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return BoxProc<HintInstance>(hdr, payload, reply, s_hintCloseLists, 3, FrameInsets{10, 12, 10, 12}, 26);
}

int32_t UiCtlPanelSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    const uint32_t style = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        if (style & UI_PANEL_SKIN_STYLE_TOP)
            break;
        if (reply)
            *(FrameInsets*)reply = (style & UI_PANEL_SKIN_STYLE_INSET) ? FrameInsets{4, 9, 4, 10}
                                                                       : FrameInsets{6, 4, 6, 4};
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            break;
        HGrModel model = nullptr;
        if (style & UI_PANEL_SKIN_STYLE_TOP) {
            if (p->layerFlags & LAYER_BIT_9)
                UiArtAddNineGridEven(id, p->frame, 144524, BORDER_DIMS, UI_ART_TEX_OP, FRAME_LAYER_TOP, &model);
        } else if (p->layerFlags & LAYER_BIT_0) {
            const uint32_t art = (style & UI_PANEL_SKIN_STYLE_INSET)   ? 156340
                                 : (style & UI_PANEL_SKIN_STYLE_DARK)  ? 134696
                                 : (style & UI_PANEL_SKIN_STYLE_LIGHT) ? 134697
                                 : (style & UI_PANEL_SKIN_STYLE_PLAIN) ? 191395
                                                                        : 134698;
            const uint32_t texOp = (style & UI_PANEL_SKIN_STYLE_INSET) ? 4 : UI_ART_TEX_OP;
            UiArtAddNineGridEven(id, p->frame, art, BORDER_DIMS, texOp, 0, &model);
        }
        if (model) {
            if (style & UI_PANEL_SKIN_STYLE_HALF)
                GrModelSetColor(model, 0x80FFFFFF);
            HandleClose(model);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlFramedButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    const uint32_t msgId = hdr->msgId;
    switch (msgId) {
    case FRAME_MSG_QUERY_BASE:
        CtlInstanceImpl::AnswerBase(payload, UiCtlTipProc);
        break;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, payload, reply);
        if (!FrameIsValid(id))
            return result;
        const uintptr_t param = payload ? ((const FrameMsgCreate*)payload)->createParam : 0;
        const uint32_t style = (hdr->styles & ~0xFFFu) | FRAMED_CHILD_STYLE;
        const FrameId button = FrameCreate(id, style, 0, UiCtlBtnProc, param, nullptr);
        if (button && FrameIsValid(button))
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
        return result;
    }
    case FRAME_MSG_ENABLE:
        FramedEnable(id, payload != nullptr);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_GET_INSETS: {
        const int32_t result = FrameDefProc(hdr, payload, reply);
        if (FrameInsets* in = (FrameInsets*)reply)
            *in = FrameInsets{in->left - 2, in->bottom - 2, in->right - 2, in->top - 2};
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n && n->notifyId >= FRAME_NOTIFY_EX && n->frameId == FrameGetChild(id, 0)) {
            FrameNotify(id, n->notifyId, n->notifyData, n->notifyParam);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        const FrameId button = FrameGetChild(id, 0);
        if (m && m->result && button)
            *m->result = FrameMeasure(button, Vec2{m->width, m->height});
        return 0;
    }
    default:
        // The button's own messages; the frame keeps its colour.
        if (msgId >= FRAME_MSG_EX && msgId != UI_TIP_MSG_SET_COLOR) {
            const FrameId button = FrameGetChild(id, 0);
            return button ? FrameSendMsg(button, msgId, payload, reply) : 0;
        }
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    const uint32_t style = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(id, 0, ~0u);
        break;
    case FRAME_MSG_PAINT:
        if (const FramePaintParam* p = Paint(hdr, payload, LAYER_BIT_0))
            PaintDivider(id, style, p->client);
        break;
    case FRAME_MSG_GET_INSETS: {
        if (!reply || (style & UI_DIVIDER_STYLE_RAISED))
            return 0;
        const float px = FrameGetPixelSize();
        *(FrameInsets*)reply = Vertical(style) ? FrameInsets{3 * px, 0, 3 * px, 0} : FrameInsets{0, 3 * px, 0, 4 * px};
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (!m || !m->result)
            return 0;
        const float thick = FrameGetPixelSize() * ((style & UI_DIVIDER_STYLE_RAISED) ? 12 : 1);
        if (Vertical(style))
            m->result->x = thick;
        else
            m->result->y = thick;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}
