// A start-menu item's icon: inside a list entry, or placed on the game view
// where the player can click it, drag it elsewhere or drag it back onto the
// start button.
#include "vx/ui/game/hud/gmstartmenu.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

namespace {

constexpr uint32_t ICON_STYLE = 0x20000;
constexpr uint32_t STYLE_NO_TIP = 0x800000;
constexpr uint32_t STYLE_GRAB = 0x1000000;
// In a 24 by 24 frame these make OnPaint draw from y -3 down to 24 and from x 0 to 24 * 24 / 21,
// about 27.4, so 21/24 of the image's width falls on the frame.
constexpr float    ICON_SIZE = 24, ICON_ART_CELL = 21, ICON_ART_TOP = 3;
constexpr unsigned ICON_LAYER = 5;
constexpr float    DRAG_START_SQUARED = 64;  // eight units
constexpr float    DRAG_HOLD = 12;
constexpr uint32_t DRAG_MODEL_COLOR = 0x80808080;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
// Group numbers in s_groups run from 0 to 17, so a new number above that needs a larger
// ICON_GROUPS, which also sizes the 72-image list.
constexpr uint32_t ICON_GROUPS = 18, IMAGES_PER_GROUP = 4;
constexpr uint32_t IMAGE_LIST_TEX_OP = UI_ART_TEX_OP, IMAGE_LIST_FLAGS = 18;
constexpr int32_t  GRAB_HOTSPOT_X = 7, GRAB_HOTSPOT_Y = 14;

// The item's icon group in the sheet.
const uint8_t s_groups[START_MENU_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};

// Shared by every icon: the first OnCreate builds it and the last OnDestroy closes it. It can be
// null if the build failed, so painting and drag models test it first.
HFrameImageList s_icons = nullptr;
unsigned        s_instanceCount = 0;

// For messages whose payload pointer is itself a number, not an address; it keeps the low 32 bits.
uint32_t Word(const void* payload) { return (uint32_t)(uintptr_t)payload; }

// A click is left to the button underneath, while this class picks the image and runs the drag.
// OnButtonDown notes the press point, OnMouseMove starts the drag once the pointer has gone far
// enough, and OnDragSourceEnd turns the target's answer into a move or remove notification. The
// icon never repositions itself; whoever receives the notification has to act on it.
class Icon : public UiCtlBase {
public:
    // The create parameter is the item; the button under it gets none (it
    // would read it as a label).
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= ICON_STYLE;
        if (q->baseCreateParam)
            *q->baseCreateParam = 0;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        m_item = create ? (uint32_t)create->createParam : START_MENU_ITEMS;
        // A missing create message is mapped to START_MENU_ITEMS, so it fails here too and falls
        // back to item 0, keeping the s_groups lookup in range.
        if (!ALWAYS_TEXT(m_item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS"))
            m_item = 0;
        // Each group is four consecutive images. Item 3 is in group 9, so its images are 36 to 39.
        m_firstImage = IMAGES_PER_GROUP * s_groups[m_item];
        // The post-increment lets only the first living icon in. The count rises even when the
        // list can't be built, so OnDestroy stays balanced.
        if (!s_instanceCount++) {
            ALWAYS_TEXT(!s_icons, "!s_icons");
            s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS,
                                                  Coord2u{24, 24}, Coord2u{256, 256},
                                                  UiArtName(GM_START_MENU_ART_ICONS).c_str(),
                                                  ICON_GROUPS * IMAGES_PER_GROUP);
        }
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);  // another icon dropped here moves there
        if (!(Styles() & STYLE_NO_TIP))
            UiTipSetText(id, 0, GmStartMenuItemGetText(m_item));
        if (Styles() & STYLE_GRAB)
            FrameSetCursorArtHotspot(id, UiArtName(GM_START_MENU_ART_CURSOR_GRAB).c_str(), GRAB_HOTSPOT_X,
                                     GRAB_HOTSPOT_Y);
    }
    void OnDestroy() override {
        // Stops the unsigned count from wrapping below zero.
        if (!ALWAYS_TEXT(s_instanceCount, "s_instanceCount"))
            return;
        if (--s_instanceCount)
            return;
        if (ALWAYS_TEXT(s_icons, "s_icons"))
            HandleClose(s_icons);
        // The next first icon expects null here before it builds a new list.
        s_icons = nullptr;
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {ICON_SIZE, ICON_SIZE};
        Answer(0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
    // The icon draws itself: no button art under it.
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e && e->kind == FRAME_ELEMENT_BACKGROUND)
            Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_START_MENU_ICON_MSG_HIGHLIGHT) {
            const bool on = Word(payload) != 0;
            // Only a real change clears the layer, so repeated messages with the same value cause
            // no repaint.
            if (on != m_highlighted) {
                m_highlighted = on;
                FrameClearContentLayers(frameId, 1u << ICON_LAYER);
            }
            *answered = true;
        } else if (msgId == GM_START_MENU_ICON_MSG_DRAG_MODEL) {
            // The handle is handed over open; the asker has to close it, as OnMouseMove does with
            // its own.
            if (reply)
                *(HGrModel*)reply = DragModel((const GmStartMenuDragModel*)payload);
            *answered = true;
        } else if (msgId == CTL_BTN_MSG_DRAW_LABEL) {
            *answered = true;  // no caption
        }
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        const FrameId          id = frameId;
        if (!paint || !(paint->layerFlags & (1u << ICON_LAYER)) || !s_icons || !FrameIsValid(id))
            return;
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(id, nullptr, &size, nullptr, nullptr);
        // Highlight, hover and keyboard focus share one lit image, so dropping one of them leaves
        // the icon lit while another holds.
        const bool lit = m_highlighted || FrameIsMouseOver(id) || FrameGetFocus() == id;
        const bool pushed = CtlBtnIsPushed(id) != 0;
        // Offset 1 is lit and offset 2 is pushed. For first image 36, a pushed and lit icon shows
        // 36 + 2 + 1 = 39.
        const uint32_t index = m_firstImage + (pushed ? 2u : 0u) + (lit ? 1u : 0u);
        FrameAddImage(id, FrameRectF{0, -ICON_ART_TOP, size.x * ICON_SIZE / ICON_ART_CELL, size.y}, s_icons, index,
                      ICON_LAYER, nullptr);
    }
    void OnHover(const void* payload) override {
        // OnPaint reads the hover state, so the icon layer must be redrawn whenever that state
        // changes.
        FrameClearContentLayers(frameId, 1u << ICON_LAYER);
        FrameNotify(frameId, GM_START_MENU_ICON_NOTIFY_HOVER, payload ? 1 : 0, 0);
    }
    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        // The tip placement depends on the quarter of the parent the icon is in. Upper left gives
        // 10 and 3, upper right 12 and 5; the lower half swaps each pair to 3 and 10 or 5 and 12.
        // A position exactly in the middle counts as left or upper.
        const uint32_t c = r->x <= r->parentWidth / 2 ? 10 : 12;
        if (r->y <= r->parentHeight / 2)
            FrameSetTipPlacement(frameId, c, c - 7, Vec2{0, 0});
        else
            FrameSetTipPlacement(frameId, c - 7, c, Vec2{0, 0});
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        m_press = {mouse->x, mouse->y};
        m_dragging = false;
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        // m_dragging allows one drag per press; it is cleared by the next press or by the end of
        // the drag.
        if (!mouse || m_dragging || !(mouse->buttonState & FRAME_MOUSE_BUTTON0))
            return;
        // Squared lengths avoid a root. A move of (5, 6) gives 61 and is still a click; (6, 6)
        // gives 72 and starts the drag.
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        if (dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        const GmStartMenuDragModel request = {ICON_SIZE, ICON_SIZE, DRAG_HOLD, DRAG_HOLD};
        HGrModel                   model = DragModel(&request);
        // The create parameter is the address of a local handle, so it must not be used after this
        // method returns.
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&model, {ICON_SIZE, ICON_SIZE}, {DRAG_HOLD, DRAG_HOLD});
        HandleCloseSafe(model);
        // Set before FrameDragStart, so that a drag ending inside that call would not have its
        // reset overwritten.
        m_dragging = true;
        const uint32_t data = m_item;
        FrameDragStart(frameId, 0, 0, GM_START_MENU_DRAG_ICON, &data, sizeof(data));
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        // This only states what a drop here would mean; the dragged icon acts on it in
        // OnDragSourceEnd.
        if (drag && drag->accept && drag->kind == GM_START_MENU_DRAG_ICON) {
            *drag->accept = GM_START_MENU_DROP_MOVE;
            Answer(0);
        }
    }
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (!drag)
            return;
        const bool takes = drag->accept == GM_START_MENU_DROP_REMOVE || drag->accept == GM_START_MENU_DROP_MOVE;
        FrameSetCursorArt(frameId, UiArtName(takes ? GM_START_MENU_ART_CURSOR_DROP : GM_START_MENU_ART_CURSOR_NO_DROP)
                                       .c_str());
    }
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        m_dragging = false;
        const FrameId id = frameId;
        // The drag cursors replaced the grab cursor, so it has to be set again after clearing.
        FrameClearCursor(id);
        if (Styles() & STYLE_GRAB)
            FrameSetCursorArtHotspot(id, UiArtName(GM_START_MENU_ART_CURSOR_GRAB).c_str(), GRAB_HOTSPOT_X,
                                     GRAB_HOTSPOT_Y);
        if (!drag)
            return;
        if (drag->accept == GM_START_MENU_DROP_MOVE) {
            // The pointer holds the icon 12 units in from its corner, so a drop at (50, 40) puts
            // the corner at (38, 28) before it is mapped to the parent. The receiver gets the
            // address of a local and must copy the value during the call.
            const Vec2 corner = FrameMapPoint(id, {drag->x - DRAG_HOLD, drag->y - DRAG_HOLD}, FrameGetParent(id));
            FrameNotify(id, GM_START_MENU_ICON_NOTIFY_MOVE, (uintptr_t)&corner, 0);
        } else if (drag->accept == GM_START_MENU_DROP_REMOVE) {
            FrameNotify(id, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
        }
    }

private:
    // The icon's normal image, dimmed, on a quad of the asked size held at
    // the asked offset.
    HGrModel DragModel(const GmStartMenuDragModel* request) const {
        if (!request || !s_icons)
            return nullptr;
        Vec2       texDims = {0, 0}, texPos = {0, 0};
        HGrTexture texture = FrameImageListCreateImageTexture(s_icons, m_firstImage, &texDims, &texPos);
        if (!texture)
            return nullptr;
        const uint32_t texOp = UI_ART_TEX_OP, texFlags = 0;
        HGrMaterial    material =
            GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
        // Closed before the material is checked, so the early return releases it as well.
        HandleClose(texture);
        if (!material)
            return nullptr;
        // With size 24 and offset 12 the quad runs from -12 to 12 on both axes, which puts the
        // held point at the origin.
        HGrModel model = GrBuildQuadModel(-request->offsetX, -request->offsetY, request->width - request->offsetX,
                                          request->height - request->offsetY, 0, 0, material);
        HandleClose(material);
        if (!model)
            return nullptr;
        GrModelSetColor(model, DRAG_MODEL_COLOR);
        return model;
    }

    Vec2     m_press = {0, 0};
    bool     m_dragging = false;
    bool     m_highlighted = false;
    uint32_t m_firstImage = 0;
    // Starts out of range until OnCreate has stored a checked item.
    uint32_t m_item = START_MENU_ITEMS;
};

}  // namespace

// Runs Icon's handlers on top of the standard button procedure.
int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Icon, UiCtlBtnProc>(hdr, payload, reply);
}
