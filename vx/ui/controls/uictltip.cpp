/*
 * Draws and measures the interface's boxes: tips, hints, panel skins, a framed button and
 * dividers. Tips and hints share one template that handles insets, the close box's hit area, mouse
 * state and colour, and leaves the painting to the subclass. State changes are stored first and
 * the affected layers cleared, so the next paint reads the new values. The close box pictures are
 * shared by the frames of a class and live from its first frame to its last. The framed button is
 * a tip that forwards messages to one inner button.
 */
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
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t LAYER_BIT_0 = 0x1, LAYER_BIT_1 = 0x2, LAYER_BIT_2 = 0x4, LAYER_BIT_9 = 0x200;
// The changed mask of a non-client state message holds one bit per element, at the position of the
// element's number.
constexpr uint32_t CLOSE_BIT = 1u << FRAME_NC_CLOSE;
constexpr uint32_t IMAGE_LIST_TEX_OP = 7, IMAGE_LIST_FLAGS = 18;
constexpr uint32_t SOLID_STAGE_FLAGS = 0x12;
constexpr uint32_t SOLID_MATERIAL_FLAGS = 0x3E0;
constexpr Coord2u  BORDER_DIMS = {32, 32};

// One image list per look, made with the class's first frame and closed
// with its last.
struct CloseList {
    uint32_t        fileId;
    Coord2u         artDims;
    // How many 16 x 16 pictures to take from the art: the 64 x 16 art has room for four, and three
    // are asked for.
    uint32_t        count;
    HFrameImageList list;
};

void ListsOpen(CloseList* lists, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // A slot that already holds a list is left alone, since overwriting it would lose the only
        // handle to that list.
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
        // Emptying the slot lets ListsOpen fill it again when the class gets a new first frame.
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

// The left and bottom edges belong to the rectangle, the right and top ones do not, so touching
// rectangles never both claim a point.
bool Inside(Vec2 p, const FrameRectF& r) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// ---- Tip and hint frames -----------------------------------------------------------

// What sets a box class apart: the close box's place below the top right
// corner (x1 - right, y1 - top) to (x1 - right + 16, y1 - top + 16), the
// insets (the top one closeTop with a close box) and the close box's image
// lists.
struct BoxClass {
    float       right, top;
    FrameInsets insets;
    float       closeTop;
    CloseList*  lists;
    unsigned    listCount;
};
constexpr BoxClass TIP_BOX = {20, 20, {7, 9, 7, 9}, 20, s_closeImgList, 1};
constexpr BoxClass HINT_BOX = {18, 26, {10, 12, 10, 12}, 26, s_hintCloseLists, 3};

// For a frame 100 wide and 50 high a tip's box runs from (80, 30) to (96, 46), a hint's from (82,
// 24) to (98, 40). Hit test and painting both come through here, which keeps the picture and the
// clickable area together.
FrameRectF CloseRect(float x1, float y1, const BoxClass& c) {
    return FrameRectF{x1 - c.right, y1 - c.top, x1 - c.right + 16, y1 - c.top + 16};
}

// The box frames: their insets, the close box's hit area, and the background
// colour; the non-client elements pressed (click) and hovered or dragged
// (track) for the close box's look.
template <const BoxClass& C> class BoxSkin : public UiCtlBase {
public:
    // Each box class is its own template instance, so tips and hints open and close their lists
    // independently.
    static void OnClassInit() { ListsOpen(C.lists, C.listCount); }
    static void OnClassTerm() { ListsClose(C.lists, C.listCount); }

    void OnPaint(const void* payload) override {
        if (payload)
            PaintBox((const FramePaintParam*)payload);
    }
    void OnGetInsets(void* reply) override {
        FrameInsets insets = C.insets;
        // The larger top inset keeps the content below the close box: 20 in place of 9 for a tip,
        // 26 in place of 12 for a hint.
        if (Styles() & UI_TIP_STYLE_CLOSE)
            insets.top = C.closeTop;
        AnswerInsets(reply, insets);
    }
    void OnHitTest(const FrameMsgHitTest* t) override {
        // The size serves as the top right corner, so the point is taken relative to the frame's
        // bottom left corner. Points outside the box are left unanswered.
        if ((Styles() & UI_TIP_STYLE_CLOSE) && t && t->result && Inside(t->point, CloseRect(t->size.x, t->size.y, C))) {
            *t->result = FRAME_NC_CLOSE;
            Answer(0);
        }
    }
    void OnNcState(const FrameMsgNcState* s) override {
        if (!s)
            return;
        click = s->click;
        track = s->track;
        // The close box is alone on layer 2, so a hover or press redraws it without rebuilding the
        // border or fill.
        if (s->changed & CLOSE_BIT)
            FrameClearContentLayers(frameId, LAYER_BIT_2);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_TIP_MSG_SET_COLOR)
            return 0;
        const uint32_t argb = (uint32_t)(uintptr_t)payload;
        // Sending the same colour again is answered but costs no redraw.
        if (argb != color) {
            color = argb;
            FrameClearContent(frameId);
        }
        *answered = true;
        return 0;
    }

protected:
    virtual void PaintBox(const FramePaintParam* p) = 0;

    // Alpha sits in the top byte, so the initial 0 means no fill.
    uint32_t color = 0;
    int32_t  click = FRAME_NC_NONE;
    int32_t  track = FRAME_NC_NONE;
};

class TipSkin : public BoxSkin<TIP_BOX> {
protected:
    void PaintBox(const FramePaintParam* p) override {
        const FrameId id = frameId;
        // Alpha alone decides: 0x00FFFFFF counts as unfilled, 0x01000000 as filled. The choice
        // also picks the border art further down.
        const bool filled = (color >> 24) != 0;
        const FrameRectF& r = p->frame;
        if ((p->layerFlags & LAYER_BIT_0) && filled) {
            HGrTexture texture = GrBuildColorTexture(color);
            uint32_t texOp = UI_ART_TEX_OP, stageFlags = SOLID_STAGE_FLAGS;
            // If the texture could not be made the material stays null, the fill is left out and
            // the border is still drawn.
            HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr,
                                                              SOLID_MATERIAL_FLAGS, GR_SORT_DEFAULT)
                                           : nullptr;
            // The texture handle is given up only after the material has been created from it.
            if (texture)
                HandleClose(texture);
            const FrameRectF inner = {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};
            // The fill stays 2 units inside the frame on each side, so a frame 4 units wide or
            // high has nothing to fill.
            if (material && inner.x1 > inner.x0 && inner.y1 > inner.y0)
                FrameAddTexture(id, inner, material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
            if (material)
                HandleClose(material);
        }
        if (p->layerFlags & LAYER_BIT_1)
            UiArtAddNineGridEven(id, r, filled ? UI_TIP_ART_BORDER_FILLED : UI_TIP_ART_BORDER, BORDER_DIMS,
                                 UI_ART_TEX_OP, 1, nullptr);
        if ((p->layerFlags & LAYER_BIT_2) && (Styles() & UI_TIP_STYLE_CLOSE) && s_closeImgList[0].list) {
            // Picture 0 is idle, 1 hovered, 2 pressed. The pressed one needs both states, so
            // holding the button but dragging off the box shows the idle picture again.
            const uint32_t image = track == FRAME_NC_CLOSE ? (click == FRAME_NC_CLOSE ? 2 : 1) : 0;
            FrameAddImage(id, CloseRect(r.x1, r.y1, TIP_BOX), s_closeImgList[0].list, image, 2, nullptr);
        }
    }
};

class HintSkin : public BoxSkin<HINT_BOX> {
protected:
    void PaintBox(const FramePaintParam* p) override {
        const FrameId id = frameId;
        const uint32_t style = Styles();
        const FrameRectF& r = p->frame;
        if (p->layerFlags & LAYER_BIT_1) {
            // Warning wins when both style bits are set; the close box below uses the same order,
            // so border and box match.
            const uint32_t art = (style & UI_HINT_STYLE_WARNING) ? 151819 : (style & UI_HINT_STYLE_ALT) ? 344369 : 151817;
            UiArtAddNineGridEven(id, r, art, BORDER_DIMS, UI_ART_TEX_OP, 1, nullptr);
        }
        if ((p->layerFlags & LAYER_BIT_2) && (style & UI_HINT_STYLE_CLOSE)) {
            // Indexes s_hintCloseLists, so the order of that table is fixed by this line.
            const unsigned look = (style & UI_HINT_STYLE_WARNING) ? 2 : (style & UI_HINT_STYLE_ALT) ? 1 : 0;
            // Hint art has just two pictures, so hovered and pressed look alike.
            const uint32_t image = track == FRAME_NC_CLOSE || click == FRAME_NC_CLOSE ? 1 : 0;
            if (s_hintCloseLists[look].list)
                FrameAddImage(id, CloseRect(r.x1, r.y1, HINT_BOX), s_hintCloseLists[look].list, image, 2, nullptr);
        }
    }
};

// A panel's art added as a class to another frame: its own insets unless
// drawn on the top layer.
class PanelSkin : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override {
        const uint32_t style = Styles();
        // Drawn on top, the skin is mere decoration: leaving the message unanswered keeps the
        // insets of the frame it was added to.
        if (style & UI_PANEL_SKIN_STYLE_TOP)
            return;
        AnswerInsets(reply, (style & UI_PANEL_SKIN_STYLE_INSET) ? FrameInsets{4, 9, 4, 10}
                                                                       : FrameInsets{6, 4, 6, 4});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const uint32_t style = Styles();
        // Stays null when the requested layers do not include this skin's own; otherwise it
        // receives a handle that is closed at the end.
        HGrModel model = nullptr;
        if (style & UI_PANEL_SKIN_STYLE_TOP) {
            if (p->layerFlags & LAYER_BIT_9)
                UiArtAddNineGridEven(frameId, p->frame, 144524, BORDER_DIMS, UI_ART_TEX_OP, FRAME_LAYER_TOP, &model);
        } else if (p->layerFlags & LAYER_BIT_0) {
            // The first matching bit wins, so the inset look overrides dark, light and plain when
            // several are set.
            const uint32_t art = (style & UI_PANEL_SKIN_STYLE_INSET)   ? 156340
                                 : (style & UI_PANEL_SKIN_STYLE_DARK)  ? 134696
                                 : (style & UI_PANEL_SKIN_STYLE_LIGHT) ? 134697
                                 : (style & UI_PANEL_SKIN_STYLE_PLAIN) ? 191395
                                                                        : 134698;
            const uint32_t texOp = (style & UI_PANEL_SKIN_STYLE_INSET) ? 4 : UI_ART_TEX_OP;
            UiArtAddNineGridEven(frameId, p->frame, art, BORDER_DIMS, texOp, 0, &model);
        }
        if (model) {
            // Alpha 0x80 with full white halves the opacity and leaves the art's colours as they
            // are.
            if (style & UI_PANEL_SKIN_STYLE_HALF)
                GrModelSetColor(model, 0x80FFFFFF);
            HandleClose(model);
        }
    }
};

// ---- Framed button -------------------------------------------------------------------

constexpr uint32_t FRAMED_CHILD_STYLE = 0x280;  // filling its frame
constexpr uint32_t FRAMED_MOUSE = FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER;

void FramedEnable(FrameId id, bool enable) {
    const FrameId button = FrameGetChild(id, 0);
    // The inner button is switched first. That can run other handlers, so both frames are tested
    // before their mouse flags are touched.
    if (button)
        FrameEnable(button, enable);
    // Disabled, neither frame sees the mouse: what is under it answers.
    for (FrameId f : {id, button}) {
        if (f && FrameIsValid(f))
            FrameSetMouseFlags(f, enable ? FRAMED_MOUSE : 0, ~0u);
    }
}

// The tip frame holding one UI button: the button's own messages and
// notifications pass through, its measure is the frame's.
class FramedButton : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uintptr_t param = create ? create->createParam : 0;
        // The low 12 bits belong to the outer frame and are replaced, the higher ones go on to the
        // button: 0x12345 becomes 0x12280.
        const uint32_t style = (Styles() & ~0xFFFu) | FRAMED_CHILD_STYLE;
        // The button is always child 0, and the other methods rely on that id to find it.
        const FrameId button = FrameCreate(frameId, style, 0, UiCtlBtnProc, param, nullptr);
        if (button && FrameIsValid(button))
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
    }
    void OnEnable(uintptr_t enable) override { FramedEnable(frameId, enable != 0); }
    void OnGetInsets(void* reply) override {
        BaseAnswer();
        // Takes 2 off the tip's own insets, so a plain tip's {7, 9, 7, 9} becomes {5, 7, 5, 7} and
        // the button reaches closer to the border.
        if (FrameInsets* in = (FrameInsets*)reply)
            *in = FrameInsets{in->left - 2, in->bottom - 2, in->right - 2, in->top - 2};
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Notifications from the button are sent again under this frame's id, so the owner deals
        // with one frame. Those numbered below FRAME_NOTIFY_EX, or coming from another child, are
        // not passed on.
        if (n && n->notifyId >= FRAME_NOTIFY_EX && n->frameId == FrameGetChild(frameId, 0)) {
            FrameNotify(frameId, n->notifyId, n->notifyData, n->notifyParam);
            Answer(0);
        }
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId button = FrameGetChild(frameId, 0);
        if (m && m->result && button)
            *m->result = FrameMeasure(button, Vec2{m->width, m->height});
        Answer(0);
    }
    // The frame keeps its colour.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The colour message is left unanswered for the tip base, which stores it; sent to the
        // button it would never reach the background.
        return msgId == UI_TIP_MSG_SET_COLOR ? 0 : ToButton(msgId, payload, reply, answered);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        return ToButton(msgId, payload, reply, answered);
    }

private:
    int32_t ToButton(uint32_t msgId, const void* payload, void* reply, bool* answered) {
        *answered = true;
        // Without a button the message still counts as answered, with the result 0.
        const FrameId button = FrameGetChild(frameId, 0);
        return button ? FrameSendMsg(button, msgId, payload, reply) : 0;
    }
};

// ---- Divider ---------------------------------------------------------------------------

bool Vertical(uint32_t style) { return (style & UI_DIVIDER_STYLE_VERTICAL) != 0; }

// The divider's model built along x in a rectangle w long and h thick, then
// turned a quarter to the left into r (its bottom left corner the turn's).
void AddTurned(FrameId id, const FrameRectF& r, uint32_t fileId, const float* xs, const float* us, unsigned columns,
               const float* ys, const float* vs, unsigned rows) {
    // Room for a 4 x 4 grid: 16 vertices, and 9 cells of 6 indices make 54. Callers must stay
    // within that; the largest grid passed here is 4 x 2.
    UiArtVertex v[16];
    uint16_t indices[54];
    unsigned n = 0, k = 0;
    const float w = r.x1 - r.x0;
    // A point (x, y) goes to (r.x0 + w - y, r.y0 + x). With r from (10, 0) to (12, 100), (0, 0)
    // lands at (12, 0) and (100, 2) at (10, 100), so the divider's length runs upward.
    for (unsigned j = 0; j < rows; ++j)
        for (unsigned i = 0; i < columns; ++i)
            v[n++] = UiArtVertex{r.x0 + w - ys[j], r.y0 + xs[i], 0, us[i], vs[j]};
    for (unsigned j = 0; j + 1 < rows; ++j) {
        for (unsigned i = 0; i + 1 < columns; ++i) {
            // Vertices are stored row by row. With 4 columns the first cell has corners 0, 1, 4, 5
            // and gives the triangles 0, 1, 5 and 0, 5, 4.
            const uint16_t lb = (uint16_t)(j * columns + i), rb = (uint16_t)(lb + 1),
                           lt = (uint16_t)(lb + columns), rt = (uint16_t)(lt + 1);
            const uint16_t cell[6] = {lb, rb, rt, lb, rt, lt};
            for (uint16_t c : cell)
                indices[k++] = c;
        }
    }
    HGrModel model = UiArtBuildModel(fileId, UI_ART_TEX_OP, 0, v, n, indices, k);
    if (model) {
        // The model is handed to the frame before this function closes its own handle.
        FrameAddModels(id, 1, &model, 0);
        HandleClose(model);
    }
}

void PaintDivider(FrameId id, uint32_t style, const FrameRectF& r) {
    const bool vertical = Vertical(style);
    // Along the divider: length and thickness.
    const float length = vertical ? r.y1 - r.y0 : r.x1 - r.x0;
    const float thick = vertical ? r.x1 - r.x0 : r.y1 - r.y0;
    // Written as negated tests so that a NaN size is turned away too, along with zero and negative
    // ones.
    if (!(length > 0) || !(thick > 0))
        return;
    if (style & UI_DIVIDER_STYLE_RAISED) {
        const FrameInsets corners = {5, 0, 5, 0};
        if (!vertical) {
            // The raised art reaches past the rectangle, 7 units at the left and 8 at the right;
            // the upright case below uses the same overhang.
            UiArtAddNineGrid(id, FrameRectF{r.x0 - 7, r.y0, r.x1 + 8, r.y1}, corners, UI_DIVIDER_ART_RAISED,
                             Coord2u{32, 16}, UI_ART_TEX_OP, 0, nullptr);
            return;
        }
        const float x0 = -7, x1 = length + 8;
        const float cap = (x1 - x0) < 10 ? (x1 - x0) / 2 : 5;
        // For a length of 100 the columns lie at -7, -2, 103 and 108. The end caps keep their 5
        // units, 5 / 32 of the art, and the middle stretches.
        const float xs[4] = {x0, x0 + cap, x1 - cap, x1};
        const float us[4] = {0, cap / 32, 1 - cap / 32, 1};
        const float ys[2] = {0, thick}, vs[2] = {1, 0};
        AddTurned(id, r, UI_DIVIDER_ART_RAISED, xs, us, 4, ys, vs, 2);
        return;
    }
    const uint32_t art = (style & UI_DIVIDER_STYLE_ALT) ? UI_DIVIDER_ART_ALT : UI_DIVIDER_ART;
    if (!vertical) {
        // Takes a strip one row high from the 32 x 4 art and stretches it over the rectangle.
        FrameAddArt(id, r, UiArtName(art).c_str(), Coord2u{32, 4}, Vec2{0, 0}, Vec2{32, 1}, UI_ART_TEX_OP, 0, 0,
                    nullptr);
        return;
    }
    const float xs[2] = {0, length}, us[2] = {0, 1};
    // One row of four is 1 / 4 = 0.25 of the art's height, the same strip the level divider uses.
    const float ys[2] = {0, thick}, vs[2] = {0.25f, 0};
    AddTurned(id, r, art, xs, us, 2, ys, vs, 2);
}

class DividerSkin : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetMouseFlags(frameId, 0, ~0u); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Paints in the client rectangle, so the insets answered below become empty space beside
        // the line.
        if (p && (p->layerFlags & LAYER_BIT_0))
            PaintDivider(frameId, Styles(), p->client);
    }
    void OnGetInsets(void* reply) override {
        const uint32_t style = Styles();
        if (reply && !(style & UI_DIVIDER_STYLE_RAISED)) {
            // Spacing is given in pixels and converted to frame units, so it keeps its pixel size
            // when the scale changes. A raised divider leaves the reply as it came.
            const float px = FrameGetPixelSize();
            *(FrameInsets*)reply =
                Vertical(style) ? FrameInsets{3 * px, 0, 3 * px, 0} : FrameInsets{0, 3 * px, 0, 4 * px};
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        Answer(0);
        if (!m || !m->result)
            return;
        const uint32_t style = Styles();
        // Only the size across the divider is set, 12 pixels raised or 1 flat; the length is left
        // as it was.
        const float thick = FrameGetPixelSize() * ((style & UI_DIVIDER_STYLE_RAISED) ? 12 : 1);
        if (Vertical(style))
            m->result->x = thick;
        else
            m->result->y = thick;
    }
};

}  // namespace

int32_t UiCtlTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TipSkin>(hdr, payload, reply);
}

void UiCtlTipSetColor(FrameId frameId, uint32_t argb) {
    // The colour is packed into the pointer itself, and the tip reads it back through uintptr_t
    // without following it.
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, UI_TIP_MSG_SET_COLOR, (const void*)(uintptr_t)argb, nullptr);
}

int32_t UiCtlHintProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HintSkin>(hdr, payload, reply);
}

int32_t UiCtlPanelSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PanelSkin>(hdr, payload, reply);
}

int32_t UiCtlFramedButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // With the tip as base, the frame gets its border, fill and insets from TipSkin, and
    // FramedButton overrides just what concerns the inner button.
    return UiCtlInstanceProc<FramedButton, UiCtlTipProc>(hdr, payload, reply);
}

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DividerSkin>(hdr, payload, reply);
}
