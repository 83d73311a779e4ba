// The start button, its popup list and the list's entries.
#include "vx/ui/game/hud/gmstartmenu.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constkey.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Runs a start button whose popup list can be used by clicking or by pressing, dragging and
// releasing. StartButton creates the List as its child and closes it by destroying it, and List
// fills itself with Entry frames and dividers. Notifications climb from entry to list to button, 6
// for a drop, 7 for a choice and 8 for a plain close, with drop points mapped into the next
// frame's coordinates at each step. Highlights go the other way, from the button's mouse moves
// through the list to an entry. An entry that notifies may be destroyed along with the list before
// the call returns.
constexpr uint32_t BUTTON_STYLE = CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_CHECK_IMAGE;
constexpr uint32_t TEXT_START = 842;
constexpr float    BUTTON_WIDTH = 84, BUTTON_HEIGHT = 21;
constexpr float    BUTTON_ART_WIDTH = 128, BUTTON_ART_OVERHANG = 3;
constexpr float    CAPTION_MARGIN = 9;
constexpr uint32_t CAPTION_COLOR = 0xFFF0F0F0;
constexpr int32_t  CAPTION_TEXT_STYLE = 7;
constexpr uint32_t IMAGE_LIST_TEX_OP = UI_ART_TEX_OP, IMAGE_LIST_FLAGS = 18;
constexpr float    LIST_OVERLAP = 15;
constexpr float    DRAG_START_SQUARED = 16;  // four units
constexpr uint32_t LIST_STYLE = 0x300, ENTRY_STYLE = 0x300, DIVIDER_STYLE = 0x300;

constexpr float    LIST_MIN_WIDTH = 180;
constexpr FrameInsets LIST_INSETS = {4, 24, 10, 10};
constexpr Coord2u  BORDER_ART_DIMS = {128, 128};

constexpr uint32_t ENTRY_ICON_STYLE = 0x1800300;
constexpr uint32_t ENTRY_NAME_STYLE = 0x22300, ENTRY_KEY_STYLE = 0x24300;
constexpr uint32_t ENTRY_TEXT_FORMAT = 16;
constexpr int32_t  ENTRY_TEXT_STYLE = 7;
constexpr uint32_t COLOR_ENABLED = 0xFFFFEAB8, COLOR_DISABLED = 0xFFA0A0A0;
constexpr float    ENTRY_HEIGHT = 24, ENTRY_ICON = 21, ENTRY_NAME_X = 28;
constexpr float    KEY_COLUMN = 26;
constexpr float    DRAG_ICON = 24, DRAG_HOLD = 12;

// Shared by all start buttons: made in OnClassInit, closed in OnClassTerm, and tested for null
// before drawing.
HFrameImageList sm_imageList = nullptr;

// Word and Payload carry a small integer in the payload pointer itself, so such a payload must not
// be dereferenced.
uint32_t Word(const void* payload) { return (uint32_t)(uintptr_t)payload; }
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

// Compares the frame's centre with its parent's; y grows upwards. At x 400 with width 84 the
// centre is 442, which is in the right half of a parent 800 wide. A frame exactly in the middle
// counts as left and lower.
bool HalfOf(FrameId frame, bool* right, bool* upper) {
    Vec2 pos = {0, 0}, size = {0, 0}, parentSize = {0, 0};
    FrameGetLayoutInfo(frame, &pos, &size, &parentSize, nullptr);
    if (right)
        *right = pos.x + size.x / 2 > parentSize.x / 2;
    if (upper)
        *upper = pos.y + size.y / 2 > parentSize.y / 2;
    return true;
}

// The list's insets and border are mirrored by the start button's quarter.
FrameInsets ListInsets(bool right, bool upper) {
    // The swaps read from the constant rather than from the copy, since the copy's first side is
    // already overwritten when the second is set.
    FrameInsets insets = LIST_INSETS;
    if (right) {
        insets.left = LIST_INSETS.right;
        insets.right = LIST_INSETS.left;
    }
    if (upper) {
        insets.bottom = LIST_INSETS.top;
        insets.top = LIST_INSETS.bottom;
    }
    return insets;
}

// A nine-grid of the border art over rect, corners a third of the art,
// flipped across either axis.
void AddMirroredGrid(FrameId id, const FrameRectF& r, bool flipX, bool flipY, unsigned layer) {
    const float cx = (float)BORDER_ART_DIMS.x / 3, cy = (float)BORDER_ART_DIMS.y / 3;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Written as a negated comparison so that NaN sizes are turned away along with zero and
    // negative ones.
    if (!(w > 0) || !(h > 0))
        return;
    // A corner is 128 / 3, about 42.7 units. A rectangle narrower than two corners gives each half
    // its width, so at 60 wide both take 30 and the middle column shrinks to nothing instead of
    // the corners overlapping.
    const float ex = w < 2 * cx ? w / 2 : cx, ey = h < 2 * cy ? h / 2 : cy;
    const float xs[4] = {r.x0, r.x0 + ex, r.x1 - ex, r.x1};
    const float ys[4] = {r.y0, r.y0 + ey, r.y1 - ey, r.y1};
    // The outer coordinates are half a texel inside the texture, at the centres of the edge
    // texels, so filtering does not reach past the edge of the art.
    float       us[4] = {0.5f / 128, 1.0f / 3, 2.0f / 3, 127.5f / 128};
    float       vs[4] = {127.5f / 128, 2.0f / 3, 1.0f / 3, 0.5f / 128};  // bottom to top
    // Mirroring reverses the texture coordinates and leaves the positions alone, so the triangles
    // keep their winding.
    if (flipX)
        for (int i = 0; i < 2; ++i) {
            const float t = us[i];
            us[i] = us[3 - i], us[3 - i] = t;
        }
    if (flipY)
        for (int i = 0; i < 2; ++i) {
            const float t = vs[i];
            vs[i] = vs[3 - i], vs[3 - i] = t;
        }
    UiArtVertex vertices[16];
    // Vertices are stored row by row from the bottom, four to a row; the index arithmetic below
    // depends on this order.
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i)
            vertices[j * 4 + i] = {xs[i], ys[j], 0, us[i], vs[j]};
    uint16_t indices[54];
    unsigned n = 0;
    for (uint16_t j = 0; j < 3; ++j)
        for (uint16_t i = 0; i < 3; ++i) {
            // The vertex above is 4 further on and the one to the right 1 further. The last cell,
            // j = 2 and i = 2, has corners 10, 11, 14 and 15, and nine cells of six indices fill
            // the 54 exactly.
            const uint16_t lb = (uint16_t)(j * 4 + i), rb = (uint16_t)(lb + 1), lt = (uint16_t)(lb + 4),
                           rt = (uint16_t)(lb + 5);
            // Both triangles run clockwise with y pointing up, so they face the same way.
            const uint16_t quad[6] = {lb, rt, rb, lb, lt, rt};
            for (uint16_t v : quad)
                indices[n++] = v;
        }
    HGrModel model = UiArtBuildModel(GM_START_MENU_ART_BORDER, UI_ART_TEX_OP, 0, vertices, 16, indices, n);
    if (!model)
        return;
    FrameAddModels(id, 1, &model, layer);
    // Releases this function's own handle, which has to wait until the frame has been given the
    // model.
    HandleClose(model);
}

// ---- Entry ----------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // A missing create message yields the out-of-range value, so it fails the same check as a
        // bad item, and the entry is left without children.
        m_item = create ? (uint32_t)create->createParam : START_MENU_ITEMS;
        if (!ALWAYS_TEXT(m_item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS")) {
            m_item = 0;
            return;
        }
        const FrameId id = frameId;
        if (const FrameId icon = FrameCreate(id, ENTRY_ICON_STYLE, GM_START_MENU_ENTRY_ICON, GmStartMenuIconProc,
                                             m_item, nullptr))
            FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, FRAME_MOUSE_BUTTON0);
        if (const FrameId selection =
                FrameCreate(id, 128, GM_START_MENU_ENTRY_SELECTION, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(selection, -1);
        const bool enabled = GmStartMenuItemIsEnabled(m_item);
        if (const FrameId name = FrameCreate(id, ENTRY_NAME_STYLE, GM_START_MENU_ENTRY_NAME, CtlTextProc,
                                             (uintptr_t)GmStartMenuItemGetText(m_item), nullptr)) {
            FrameSetTextStyle(name, ENTRY_TEXT_STYLE);
            CtlTextSetFormat(name, ENTRY_TEXT_FORMAT);
            CtlTextSetColor(name, enabled ? COLOR_ENABLED : COLOR_DISABLED);
        }
        // Preset to the no-key value, so an item whose lookup writes nothing gets no key label.
        // Measuring and layout both allow for that child being absent.
        uint32_t osKey = GM_START_MENU_NO_KEY;
        GmStartMenuItemGetKey(m_item, nullptr, &osKey);
        if (osKey == GM_START_MENU_NO_KEY)
            return;
        if (const FrameId key = FrameCreate(id, ENTRY_KEY_STYLE, GM_START_MENU_ENTRY_KEY, CtlTextProc,
                                            (uintptr_t)ConstKeyGetKeyName(osKey), nullptr)) {
            FrameSetTextStyle(key, ENTRY_TEXT_STYLE);
            CtlTextSetFormat(key, ENTRY_TEXT_FORMAT);
            // An enabled key label keeps the text control's own colour; the name is coloured in
            // both cases.
            if (!enabled)
                CtlTextSetColor(key, COLOR_DISABLED);
        }
    }
    // The width is the icon, the name, a gap of 4 and the key. With a name of 80, a key 10 wide
    // takes the fixed column, 24 + 80 + 4 + 30 = 138, and a key 40 wide takes its own width plus
    // 8, 156 in all.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const FrameId name = Child(GM_START_MENU_ENTRY_NAME);
        float         width = DRAG_ICON + (name ? FrameMeasureUnbounded(name).x : 0) + 4;
        if (const FrameId key = Child(GM_START_MENU_ENTRY_KEY)) {
            const float w = FrameMeasureUnbounded(key).x;
            width += w <= KEY_COLUMN ? KEY_COLUMN + 4 : w + 8;
        }
        *m->result = {width, ENTRY_HEIGHT};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId icon = Child(GM_START_MENU_ENTRY_ICON);
        const FrameId selection = Child(GM_START_MENU_ENTRY_SELECTION);
        const FrameId name = Child(GM_START_MENU_ENTRY_NAME);
        // The icon, name and selection are required, and without one of them nothing is placed;
        // the key is optional.
        if (!ALWAYS_TEXT(icon, "iconFrameId") || !ALWAYS_TEXT(name, "labelFrameId") ||
            !ALWAYS_TEXT(selection, "selectionFrameId"))
            return;
        FrameSetRect(icon, {0, (l->height - ENTRY_ICON) / 2}, {ENTRY_ICON, ENTRY_ICON});
        FrameSetRect(selection, {0, 0}, {l->width, l->height});
        float nameRight = l->width;
        if (const FrameId key = Child(GM_START_MENU_ENTRY_KEY)) {
            const float w = FrameMeasureUnbounded(key).x;
            // A short key is centred in the 26 unit column at the right, so keys line up from row
            // to row: at width 180 a key 10 wide starts at 180 - 13 - 5 = 162. A key 40 wide is
            // set 4 units from the edge instead, at 136.
            const float x = w <= KEY_COLUMN ? l->width - KEY_COLUMN / 2 - w / 2 : l->width - w - 4;
            FrameSetRect(key, {x, 0}, {w, l->height});
            nameRight = x;
        }
        // The name gets what the key leaves, clamped so that a narrow row does not produce a
        // negative width.
        const float nameWidth = nameRight - ENTRY_NAME_X;
        FrameSetRect(name, {ENTRY_NAME_X, (l->height - ENTRY_HEIGHT) / 2},
                     {nameWidth > 0 ? nameWidth : 0, ENTRY_HEIGHT});
    }
    void OnHover(const void* payload) override { Highlight(payload != nullptr); }
    // Does for the list what OnHover does for the mouse: while the start button is being dragged
    // from, the list decides which entry lights up.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_START_MENU_ENTRY_MSG_HIGHLIGHT)
            return 0;
        Highlight(Word(payload) != 0);
        *answered = true;
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        m_press = {mouse->x, mouse->y};
        m_dragging = false;
    }
    // A release counts as a click unless a drag began in between. The button may destroy the list
    // in answer, so nothing here follows the notification.
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && !m_dragging)
            FrameNotify(frameId, 7, 0, 0);
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (!mouse || m_dragging || !(mouse->buttonState & FRAME_MOUSE_BUTTON0))
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        // Compares squares to avoid a root: a move of (3, 2) gives 13 and is still a click, while
        // (3, 3) gives 18 and starts a drag.
        if (dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        const FrameId id = frameId;
        if (const FrameId icon = Child(GM_START_MENU_ENTRY_ICON)) {
            // The drag image is 24 square and held at 12, 12, its centre; OnDragSourceEnd
            // subtracts the same 12 to find the corner.
            const GmStartMenuDragModel request = {DRAG_ICON, DRAG_ICON, DRAG_HOLD, DRAG_HOLD};
            HGrModel                   model = nullptr;
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_DRAG_MODEL, &request, &model);
            FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&model, {DRAG_ICON, DRAG_ICON},
                                 {DRAG_HOLD, DRAG_HOLD});
            HandleCloseSafe(model);
        }
        // Keeps later moves with the button still down from starting a second drag, and the
        // release from counting as a click.
        m_dragging = true;
        const uint32_t data = m_item;
        FrameDragStart(id, 0, 0, GM_START_MENU_DRAG_ENTRY, &data, sizeof(data));
    }
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (drag)
            FrameSetCursorArt(frameId, UiArtName(drag->accept == GM_START_MENU_DROP_REMOVE
                                                     ? GM_START_MENU_ART_CURSOR_DROP
                                                     : GM_START_MENU_ART_CURSOR_NO_DROP)
                                           .c_str());
    }
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        m_dragging = false;
        const FrameId id = frameId;
        FrameClearCursor(id);
        // A drop that no target accepted ends here, and the list stays open.
        if (!drag || !drag->accept)
            return;
        // The drop point is the icon's corner: the drag held it at 12, 12.
        const Vec2 corner = {drag->x - DRAG_HOLD, drag->y - DRAG_HOLD};
        const Vec2 inList = FrameMapPoint(id, corner, FrameGetParent(id));
        // The point is a local, so the receiver has to read it during the call, as List::OnNotify
        // does. The button may close the list in answer and take this entry with it, so this has
        // to remain the last step.
        FrameNotify(id, 6, (uintptr_t)&inList, 0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Highlight(bool on) {
        if (const FrameId selection = Child(GM_START_MENU_ENTRY_SELECTION))
            FrameSendMsg(selection, GM_SELECTION_MSG_SET_HOVERED, Payload(on), nullptr);
        if (const FrameId icon = Child(GM_START_MENU_ENTRY_ICON))
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_HIGHLIGHT, Payload(on), nullptr);
    }

    Vec2     m_press = {0, 0};
    bool     m_dragging = false;
    uint32_t m_item = START_MENU_ITEMS;
};

// ---- List -------------------------------------------------------------------------

class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        int32_t separators = 0;
        for (uint8_t row : g_gmStartMenuOrder) {
            // The value START_MENU_ITEMS in the order table stands for a divider. Dividers get
            // codes from -16 upwards while entries use their item number, so a negative code marks
            // a child that cannot be chosen, and up to 16 dividers fit before the codes would
            // reach item 0.
            if (row == START_MENU_ITEMS)
                FrameCreate(id, DIVIDER_STYLE, separators++ - 16, UiCtlDividerProc, 0, nullptr);
            else if (GmStartMenuItemIsShown(row))
                FrameCreate(id, ENTRY_STYLE, row, GmStartMenuEntryProc, row, nullptr);
        }
    }
    void OnGetInsets(void* reply) override {
        if (!ALWAYS_TEXT(reply, "clientBorder"))
            return;
        // Quarter leaves these untouched when there is no parent, so their initial values decide
        // that case.
        bool right = false, upper = false;
        Quarter(&right, &upper);
        AnswerInsets(reply, ListInsets(right, upper));
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // The list is as wide as its widest child, but at least 180, and as tall as all children
        // together. OnLayout stacks the same measured heights, so the rows fill the measured size
        // exactly.
        Vec2 size = {LIST_MIN_WIDTH, 0};
        for (FrameId child = First(); child; child = Next(child)) {
            const Vec2 c = FrameMeasureUnbounded(child);
            size.x = c.x > size.x ? c.x : size.x;
            size.y += c.y;
        }
        *m->result = size;
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // With y pointing up, the first child lies at the bottom and the later ones above it.
        float y = 0;
        for (FrameId child = First(); child; child = Next(child)) {
            const float h = FrameMeasureUnbounded(child).y;
            FrameSetRect(child, {0, y}, {l->width, h});
            y += h;
        }
        Answer(0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 1u))
            return;
        bool right = false, upper = false;
        Quarter(&right, &upper);
        // The border is flipped by the same two answers that mirror the insets, which keeps its
        // wide side and the free space together.
        AddMirroredGrid(frameId, paint->frame, right, upper, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != GM_START_MENU_LIST_MSG_CHOOSE && msgId != GM_START_MENU_LIST_MSG_HOVER)
            return 0;
        *answered = true;
        const Vec2* at = (const Vec2*)payload;
        // A missing point or one outside the entries gives START_MENU_ITEMS, which lights nothing
        // and chooses nothing.
        const uint32_t item = at ? HitTest(*at) : START_MENU_ITEMS;
        if (msgId == GM_START_MENU_LIST_MSG_HOVER) {
            // Messages go out on a change only: the old entry is turned off before the new one is
            // turned on, and moving off the list just turns the old one off.
            if (item != m_hovered) {
                SendHighlight(m_hovered, 0);
                SendHighlight(item, 1);
                m_hovered = item;
            }
            if (reply)
                *(uint32_t*)reply = item;
        } else if (item < START_MENU_ITEMS) {
            // Sends the same notification as a clicked entry, so the button treats both ways of
            // choosing alike.
            FrameNotify(frameId, 7, item, 0);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Lets through notifications from entries alone; the negative codes of dividers fail the
        // first bound.
        if (!n || n->controlId < 0 || n->controlId >= (int32_t)START_MENU_ITEMS)
            return;
        const FrameId id = frameId;
        const uint32_t item = (uint32_t)n->controlId;
        switch (n->notifyId) {
        case 6:
            if (n->notifyData) {
                // The entry gave the point in the list's coordinates, and the button expects it in
                // its own. The drop is a local, valid for the duration of the call.
                const GmStartMenuDrop drop = {item, FrameMapPoint(id, *(const Vec2*)n->notifyData, FrameGetParent(id))};
                FrameNotify(id, 6, (uintptr_t)&drop, 0);
            }
            break;
        // The item comes from the child code, because an entry sends 0 as its data.
        case 7: FrameNotify(id, 7, item, 0); break;
        case 8: FrameNotify(id, 8, 0, 0); break;
        }
    }

private:
    FrameId First() const { return FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); }
    FrameId Next(FrameId child) const { return FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child); }
    // Goes by the button's place in its parent, not the list's own place, so the answer does not
    // depend on where the list has been put.
    void    Quarter(bool* right, bool* upper) const {
        const FrameId button = FrameGetParent(frameId);
        if (button)
            HalfOf(button, right, upper);
    }
    // Entries only: a divider is never hovered or chosen.
    uint32_t HitTest(Vec2 at) const {
        for (FrameId child = First(); child; child = Next(child)) {
            const int32_t code = FrameGetChildCode(child);
            if (code < 0 || code >= (int32_t)START_MENU_ITEMS)
                continue;
            Vec2 pos = {0, 0}, size = {0, 0};
            FrameGetLayoutInfo(child, &pos, &size, nullptr, nullptr);
            // The upper bounds are exclusive, so a point on the line between two stacked rows
            // belongs to the upper one and hits a single entry.
            if (at.x >= pos.x && at.x < pos.x + size.x && at.y >= pos.y && at.y < pos.y + size.y)
                return (uint32_t)code;
        }
        return START_MENU_ITEMS;
    }
    void SendHighlight(uint32_t item, uint32_t on) {
        if (item >= START_MENU_ITEMS)
            return;
        if (const FrameId entry = FrameGetChild(frameId, (int32_t)item))
            FrameSendMsg(entry, GM_START_MENU_ENTRY_MSG_HIGHLIGHT, Payload(on), nullptr);
    }

    uint32_t m_hovered = START_MENU_ITEMS;
};

// ---- Start button -------------------------------------------------------------------

class StartButton : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= BUTTON_STYLE;
        if (q->baseCreateParam)
            *q->baseCreateParam = 0;
    }
    // The art is cut into four cells of 128 by 27, together 108 of its 128 rows. A cell's 27 is
    // the button's 21 plus an overhang of 3 above and below.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!sm_imageList, "!sm_imageList"))
            sm_imageList =
                FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS, Coord2u{128, 27},
                                            Coord2u{128, 128}, UiArtName(GM_START_MENU_ART_BUTTON).c_str(), 4);
    }
    static void OnClassTerm() {
        if (ALWAYS_TEXT(sm_imageList, "sm_imageList"))
            HandleClose(sm_imageList);
        // Cleared so that the null check in OnClassInit holds if the class is set up again.
        sm_imageList = nullptr;
    }
    void OnCreate(const FrameMsgCreate*) override {
        CtlBtnSetCodedText(frameId, TextEncode(TEXT_START));
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);  // an icon dragged home
        HalfOf(frameId, &m_right, nullptr);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {BUTTON_WIDTH, BUTTON_HEIGHT};
        Answer(0);
    }
    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        const bool right = !(r->x < r->parentWidth / 2);
        // The art is anchored to the side the button is on, so a redraw is needed just when that
        // side changes.
        if (right != m_right) {
            m_right = right;
            FrameClearContent(frameId);
        }
    }
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        const FrameId            id = frameId;
        // Elements other than the background are left unanswered here.
        if (!e || e->kind != FRAME_ELEMENT_BACKGROUND || !FrameIsValid(id))
            return;
        const bool     on = CtlBtnIsChecked(id) || CtlBtnIsPushed(id);
        const bool     lit = FrameIsMouseOver(id) || FrameGetFocus() == id;
        // Open or pushed adds 2, mouse over or focus adds 1, so an open button under the mouse
        // shows cell 3.
        const uint32_t index = (on ? 2u : 0u) + (lit ? 1u : 0u);
        // The art scales with the height: 21 gives 128 wide with an overhang of 3, and 42 gives
        // 256 with 6. It is wider than the 84 unit button, so on the right side it is aligned to
        // the right edge and the excess runs to the left.
        const float    h = e->rect.y1 - e->rect.y0, w = h * BUTTON_ART_WIDTH / BUTTON_HEIGHT;
        const float    over = h * BUTTON_ART_OVERHANG / BUTTON_HEIGHT;
        const float    x0 = m_right ? e->rect.x1 - w : e->rect.x0;
        if (sm_imageList)
            FrameAddImage(id, FrameRectF{x0, e->rect.y0 - over, x0 + w, e->rect.y1 + over}, sm_imageList, index,
                          e->layer, e->model);
        Answer(0);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The base handles the press first; Toggle then sets the check mark by whether the list is
        // open, whatever the base made of the press.
        BaseAnswer();
        m_press = {mouse->x, mouse->y};
        m_dragging = false;
        Toggle();
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (!mouse || !(mouse->buttonState & FRAME_MOUSE_BUTTON0))
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        // Once past four units the drag stays on, so moving back near the starting point still
        // updates the highlight.
        if (!m_dragging && dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        if (const FrameId list = FrameGetChild(frameId, GM_START_MENU_CHILD_LIST)) {
            const Vec2 at = FrameMapPoint(frameId, {mouse->x, mouse->y}, list);
            FrameSendMsg(list, GM_START_MENU_LIST_MSG_HOVER, &at, nullptr);
        }
        m_dragging = true;
    }
    // A release without a drag leaves the list open for a separate click. After a drag the entry
    // under the pointer is chosen; a release elsewhere chooses nothing, and the list stays.
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !m_dragging)
            return;
        m_dragging = false;
        if (const FrameId list = FrameGetChild(frameId, GM_START_MENU_CHILD_LIST)) {
            const Vec2 at = FrameMapPoint(frameId, {mouse->x, mouse->y}, list);
            FrameSendMsg(list, GM_START_MENU_LIST_MSG_CHOOSE, &at, nullptr);
        }
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        // Takes icon drags alone, so an entry dragged back over the button is not accepted here.
        if (drag && drag->accept && drag->kind == GM_START_MENU_DRAG_ICON) {
            *drag->accept = GM_START_MENU_DROP_REMOVE;
            Answer(0);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != GM_START_MENU_MSG_TOGGLE)
            return 0;
        Toggle();
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != GM_START_MENU_CHILD_LIST)
            return;
        const FrameId id = frameId;
        switch (n->notifyId) {
        // Covers the list going away by any route, so the check mark does not outlast it; there is
        // nothing left to close, hence the direct return.
        case FRAME_NOTIFY_CHILD_DESTROYED: CtlBtnSetChecked(id, false); return;
        case 6:
            if (const GmStartMenuDrop* drop = (const GmStartMenuDrop*)n->notifyData) {
                // The last mapping, from the button's coordinates to its parent's, where the
                // receiver is to place the item.
                const GmStartMenuDrop out = {drop->item, FrameMapPoint(id, drop->point, FrameGetParent(id))};
                FrameNotify(id, GM_START_MENU_NOTIFY_PLACE, (uintptr_t)&out, 0);
            }
            break;
        case 7:
            // A greyed item leaves the list open.
            if (n->notifyData >= START_MENU_ITEMS || !GmStartMenuItemIsEnabled((uint32_t)n->notifyData))
                return;
            FrameNotify(id, GM_START_MENU_NOTIFY_RUN, n->notifyData, 0);
            break;
        case 8: break;
        // Unknown notifications must not reach the code below, which closes the list.
        default: return;
        }
        // The handlers notified above may have destroyed the button, so the local handle is
        // checked before the list is looked up.
        if (FrameIsValid(id))
            if (const FrameId list = FrameGetChild(id, GM_START_MENU_CHILD_LIST))
                FrameDestroy(list);
    }

private:
    // Whether the list child exists is the open state itself; the check mark merely follows it and
    // is set on both paths.
    void Toggle() {
        const FrameId id = frameId;
        if (const FrameId list = FrameGetChild(id, GM_START_MENU_CHILD_LIST)) {
            FrameDestroy(list);
            CtlBtnSetChecked(id, false);
            return;
        }
        const FrameId list = FrameCreate(id, LIST_STYLE, GM_START_MENU_CHILD_LIST, GmStartMenuListProc, 0, nullptr);
        // Leaves the button unchecked when the list could not be made.
        if (!list)
            return;
        CtlBtnSetChecked(id, true);
        Vec2 pos = {0, 0}, size = {0, 0}, parentSize = {0, 0};
        FrameGetLayoutInfo(id, &pos, &size, &parentSize, nullptr);
        const Vec2 listSize = FrameMeasureUnbounded(list);
        // The same centre test as HalfOf with the sense reversed, so the list opens on the side
        // its border art is mirrored for.
        const bool lower = pos.y + size.y / 2 <= parentSize.y / 2;
        const bool left = pos.x + size.x / 2 <= parentSize.x / 2;
        // The list overlaps the button by 15. For a button 21 high in the lower half it starts at
        // y = 6 and grows up; in the upper half a list 300 high starts at -285, so its top is at
        // 15.
        const float y = lower ? size.y - LIST_OVERLAP : LIST_OVERLAP - listSize.y;
        // On the right the right edges line up: a button 84 wide and a list 180 wide give x = -96.
        const float x = left ? 0 : size.x - listSize.x;
        FrameSetRect(list, {x, y}, listSize);
    }

    Vec2 m_press = {0, 0};
    bool m_dragging = false;
    bool m_right = false;
};

}  // namespace

int32_t GmStartMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // UiCtlBtnProc is the base beneath StartButton, whose style OnQueryBase extends and whose
    // handling BaseAnswer runs.
    return UiCtlInstanceProc<StartButton, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t GmStartMenuListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<List>(hdr, payload, reply);
}

int32_t GmStartMenuEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
