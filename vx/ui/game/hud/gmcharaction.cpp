// The character action menu.
#include "vx/ui/game/hud/gmcharaction.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x38000;
constexpr uint32_t MENU_STYLE = 0x4028;
constexpr uint32_t ACTION_MASK = (1u << GM_CHAR_ACTIONS) - 1;
constexpr float    DRAG_START_SQUARED = 16;  // four units
constexpr uint32_t ACTION_TEXTS[GM_CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};

constexpr int32_t     ITEM_CHILD_TEXT = 0;
constexpr uint32_t    ITEM_TEXT_STYLE = 0x20280;
constexpr uint32_t    ITEM_TEXT_FORMAT = 16;
constexpr uint32_t    ITEM_COLOR = 0xFFF0F0F0, ITEM_COLOR_LIT = 0xFFFFEAB8;
constexpr uint32_t    ITEM_PAINT_HIGHLIGHT = 0x20;
constexpr unsigned    ITEM_LAYER_HIGHLIGHT = 5;
constexpr FrameInsets ITEM_INSETS = {1, 0, 1, 2};

struct ItemCreate {
    uint32_t       action;
    const wchar_t* name;
};

class CharActionButton : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= BUTTON_STYLE;
        if (q->baseCreateParam)
            *q->baseCreateParam = 0;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const GmCharActionCreate* c = create ? (const GmCharActionCreate*)create->createParam : nullptr;
        if (!c) {
            LogMsg(LOG_WARNING, "Character action menu created without its parameter");
            return;
        }
        m_mask = c->actionMask & ACTION_MASK;
        // Names come from friends and chat: cut to the field.
        StrCopy(m_name, c->name ? c->name : L"", GM_CHAR_ACTION_NAME_CHARS);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        BaseAnswer();
        m_press = {mouse->x, mouse->y};
        m_dragging = false;
        const FrameId id = frameId;
        if (const FrameId menu = Menu()) {
            FrameDestroy(menu);
            return;
        }
        if (m_mask && FrameIsValid(id))
            Open();
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        const FrameId menu = Menu();
        if (!mouse || !menu || !(mouse->buttonState & FRAME_MOUSE_BUTTON0))
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        if (!m_dragging && dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
        m_dragging = true;
        Hover(ItemAt(menu, {mouse->x, mouse->y}));
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !m_dragging)
            return;
        m_dragging = false;
        const FrameId menu = Menu();
        const uint32_t action = menu ? ItemAt(menu, {mouse->x, mouse->y}) : GM_CHAR_ACTION_NONE;
        if (action < GM_CHAR_ACTIONS)
            Choose(action);
    }
    // The menu hangs below the button's edge (not its inset client),
    // left-aligned (y grows upwards).
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId menu = l ? Menu() : 0) {
            const FrameInsets in = FrameGetInsets(frameId);
            const Vec2 size = FrameMeasureUnbounded(menu);
            FrameSetRect(menu, {-in.left, -in.bottom - size.y}, size);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != GM_CHAR_ACTION_CHILD_MENU)
            return;
        // The items measure nothing until their texts are decoded, some
        // passes after the menu opened: its size is taken again each time.
        if (n->notifyId == FRAME_NOTIFY_SIZE) {
            FrameInvalidateLayout(frameId);
        } else if (n->notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            m_hovered = GM_CHAR_ACTION_NONE;
            CtlBtnSetChecked(frameId, false);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
            if (item && item->notifyId == GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN && item->controlId >= 0 &&
                (uint32_t)item->controlId < GM_CHAR_ACTIONS)
                Choose((uint32_t)item->controlId);
        }
    }

private:
    FrameId Menu() const { return FrameGetChild(frameId, GM_CHAR_ACTION_CHILD_MENU); }

    void Open() {
        const FrameId id = frameId;
        const FrameId menu = FrameCreate(id, MENU_STYLE, GM_CHAR_ACTION_CHILD_MENU, CtlFrameListProc, 0, nullptr);
        if (!menu)
            return;
        FrameAddClass(menu, UiCtlTipProc, 0);
        m_hovered = GM_CHAR_ACTION_NONE;
        for (uint32_t action = 0; action < GM_CHAR_ACTIONS && FrameIsValid(menu); ++action) {
            if (!(m_mask & 1u << action))
                continue;
            const ItemCreate       param = {action, m_name};
            CtlFrameListAddItem(menu, 0, (int32_t)action, GmCharActionItemProc, (uintptr_t)&param);
        }
        if (FrameIsValid(id))
            FrameInvalidateLayout(id);
    }
    // The item under a point of the button, in list order.
    uint32_t ItemAt(FrameId menu, Vec2 at) const {
        const Vec2 root = FrameMapPoint(frameId, at, 0);
        for (uint32_t action = 0; action < GM_CHAR_ACTIONS; ++action) {
            if (!(m_mask & 1u << action))
                continue;
            FrameRectF r = {0, 0, 0, 0};
            CtlFrameListGetItemRect(menu, (int32_t)action, &r);
            if (root.x >= r.x0 && root.x < r.x1 && root.y >= r.y0 && root.y < r.y1)
                return action;
        }
        return GM_CHAR_ACTION_NONE;
    }
    void Hover(uint32_t action) {
        if (action == m_hovered)
            return;
        const FrameId menu = Menu();
        if (const FrameId item = m_hovered < GM_CHAR_ACTIONS && menu
                                     ? CtlFrameListGetItemFrameId(menu, (int32_t)m_hovered) : 0)
            FrameSendMsg(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, (const void*)0, nullptr);
        m_hovered = action;
        if (const FrameId item = action < GM_CHAR_ACTIONS && menu ? CtlFrameListGetItemFrameId(menu, (int32_t)action) : 0)
            FrameSendMsg(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, (const void*)1, nullptr);
    }
    void Choose(uint32_t action) {
        const FrameId id = frameId;
        FrameNotify(id, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
        if (FrameIsValid(id))
            if (const FrameId menu = Menu())
                FrameDestroy(menu);
    }

    uint32_t m_hovered = GM_CHAR_ACTION_NONE;
    uint32_t m_mask = 0;
    Vec2     m_press = {0, 0};
    bool     m_dragging = false;
    wchar_t  m_name[GM_CHAR_ACTION_NAME_CHARS] = {};
};

class CharActionItem : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const ItemCreate* c = create ? (const ItemCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(c && c->action < GM_CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS"))
            return;
        const FrameId text = FrameCreate(frameId, ITEM_TEXT_STYLE, ITEM_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (!ALWAYS_TEXT(text, "actionDesc"))
            return;
        FrameSetMouseFlags(text, 0, ~0u);
        CtlTextSetFormat(text, ITEM_TEXT_FORMAT);
        CtlTextSetCodedText(text, TextEncodeParams(ACTION_TEXTS[c->action], TEXT_PARAM_STR1, c->name, 0));
        Look();
    }
    void OnHover(const void*) override { Highlight(FrameIsMouseOver(frameId) != 0); }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, ITEM_INSETS); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId text = FrameGetChild(frameId, ITEM_CHILD_TEXT);
        if (!m || !m->result || !text)
            return;
        *m->result = FrameMeasureUnbounded(text);
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId text = l ? FrameGetChild(frameId, ITEM_CHILD_TEXT) : 0)
            FrameSetRect(text, {0, 0}, {l->width, l->height});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p && (p->layerFlags & ITEM_PAINT_HIGHLIGHT) && m_lit)
            UiArtSetHighlight(frameId, p->client, ITEM_LAYER_HIGHLIGHT, true, false, nullptr);
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT)
            return 0;
        *answered = true;
        Highlight(payload != nullptr);
        return 0;
    }

private:
    void Highlight(bool on) {
        if (on == m_lit)
            return;
        m_lit = on;
        Look();
        FrameClearContentLayers(frameId, ITEM_PAINT_HIGHLIGHT);
    }
    void Look() {
        if (const FrameId text = FrameGetChild(frameId, ITEM_CHILD_TEXT))
            CtlTextSetColor(text, m_lit ? ITEM_COLOR_LIT : ITEM_COLOR);
    }

    bool m_lit = false;
};

}  // namespace

int32_t GmCharActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CharActionButton, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CharActionItem>(hdr, payload, reply);
}
