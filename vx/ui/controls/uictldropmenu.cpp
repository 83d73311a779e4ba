/*
 * Runs a drop menu: a host frame with a permanent button and a list that exists only while the
 * menu is open. A press flips the toggle, which notifies the host; the host creates the list and
 * tells its owner that it is opening, and the owner can then add entries by control message.
 * Choosing an enabled entry destroys the list and passes that entry's user data to the owner. The
 * list's destruction is also what switches the button off, and the button's user data blocks
 * reopening until the next frame tick.
 */
#include "vx/ui/controls/uictldropmenu.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlframelist.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

namespace {

// ---- Drop menu ------------------------------------------------------------------------

// The list pops up over everything, closes at a click outside it, and is as
// wide as its widest entry.
constexpr uint32_t LIST_STYLE = CTL_FRAMELIST_STYLE_FIT_WIDTH | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// Pins the combined value, so a change to any of the three flags stops the build here.
static_assert(LIST_STYLE == 0x4028, "the drop menu's list style");
// Used as the limit for both width and height when the list is measured, which leaves it
// practically free to take its natural size.
constexpr float LIST_MAX_HEIGHT = 100000;

// Holds no child ids: Button and List look the children up on each use, so a list that has gone
// simply reads as none.
class DropMenu : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiDropMenuCreate* record = create ? (const UiDropMenuCreate*)create->createParam : nullptr;
        // The record must name a button procedure; without one no button is made, and the menu
        // never opens.
        if (!ALWAYS_TEXT(record && record->buttonProc, "msg.createParam"))
            return;
        FrameCreate(frameId, FRAME_STYLE_FILL, UI_DROPMENU_CHILD_BUTTON, record->buttonProc, record->buttonParam,
                    nullptr);
    }
    void OnEnable(uintptr_t enable) override {
        // Disabling also closes an open list. The host is checked afterwards in case closing the
        // list took it away too.
        if (!enable)
            FrameDestroy(List());
        if (FrameIsValid(frameId))
            FrameEnable(Button(), enable != 0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // While the host is being destroyed, the loss of its list must not lead to a new tick
        // subscription or a message to the button.
        if (!n || FrameIsDestroying(frameId))
            return;
        if (n->controlId == UI_DROPMENU_CHILD_BUTTON)
            ButtonNotified(n->notifyId);
        else if (n->controlId == UI_DROPMENU_CHILD_LIST)
            ListNotified(n);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The menu is exactly as large as its button; the list hangs outside and does not count.
        // Without a button the result is left unwritten, but the message is still answered.
        const FrameId button = Button();
        if (m && m->result && button)
            *m->result = FrameMeasure(button, Vec2{m->width, m->height});
        Answer(0);
    }
    // The list hangs below the button, at least as wide as the menu.
    void OnLayout(const FrameMsgLayout* l) override {
        const FrameId list = List();
        if (!l || !list)
            return;
        // A list measuring 80 by 90 under a menu 120 wide becomes 120 by 90 and is placed at (0,
        // -90), so its top meets the menu's bottom edge.
        Vec2 size = FrameMeasure(list, Vec2{LIST_MAX_HEIGHT, LIST_MAX_HEIGHT});
        if (size.x < l->width)
            size.x = l->width;
        FrameSetRect(list, Vec2{0, -size.y}, size);
    }
    // The click that closed the list has been handled: the button may open it again.
    void OnTick(const FrameMsgFrameTick* tick) override {
        (void)tick;
        if (const FrameId button = Button())
            FrameSetUserData(button, 0);
        // One tick is enough; the subscription is made anew each time a list is destroyed.
        FrameMsgUnsubscribe(frameId, FRAME_MSG_FRAME_TICK);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case UI_DROPMENU_MSG_ADD_ENTRY:
        case UI_DROPMENU_MSG_ADD_DISABLED_ENTRY:
            AddEntry((const UiDropMenuEntry*)payload, msgId == UI_DROPMENU_MSG_ADD_ENTRY);
            break;
        // The payload is itself the separator's frame procedure, and null selects the standard
        // divider. Separators use up item codes just as entries do.
        case UI_DROPMENU_MSG_ADD_SEPARATOR: {
            const FrameId list = List();
            if (ALWAYS_TEXT(list, "listFrame"))
                AddItem(list, payload ? (FrameProc)payload : UiCtlDividerProc, 0);
            break;
        }
        case UI_DROPMENU_MSG_GET_BUTTON: {
            const FrameId button = Button();
            ASSERT_TEXT(button, "buttonFrameId");
            if (reply)
                *(FrameId*)reply = button;
            break;
        }
        case UI_DROPMENU_MSG_CLEAR:
            // Empties an open list and restarts the codes, then sends the opening notification
            // again so that the owner can refill it as on a fresh opening. With the menu closed
            // nothing happens, yet the message still counts as answered.
            if (const FrameId list = List()) {
                CtlFrameListClear(list);
                m_nextCode = 0;
                if (FrameIsValid(frameId))
                    FrameNotify(frameId, UI_DROPMENU_NOTIFY_OPENING, 0, 0);
            }
            break;
        case UI_DROPMENU_MSG_SET_BUTTON_IMAGE:
            if (const FrameId button = Button())
                FrameSendMsg(button, UI_DROPMENU_TOGGLE_MSG_SET_IMAGE, payload, nullptr);
            break;
        default:
            return 0;
        }
        *answered = true;
        return 0;
    }

private:
    FrameId Button() const { return FrameGetChild(frameId, UI_DROPMENU_CHILD_BUTTON); }
    FrameId List() const { return FrameGetChild(frameId, UI_DROPMENU_CHILD_LIST); }

    void ButtonNotified(uint32_t notifyId) {
        const FrameId button = Button();
        // Switching the button off is a request to close; the list's destruction notice then does
        // the rest.
        if (notifyId == UI_DROPMENU_TOGGLE_NOTIFY_OFF) {
            FrameDestroy(List());
            return;
        }
        if (notifyId != UI_DROPMENU_TOGGLE_NOTIFY_ON || !button)
            return;
        // The press that closed the list reaches the button after the list
        // went: it stays closed.
        if (FrameGetUserData(button)) {
            // A null payload means off. DropMenuToggle changes its flag without notifying, so this
            // does not come back here as a second press.
            FrameSendMsg(button, UI_DROPMENU_TOGGLE_MSG_SET_ON, nullptr, nullptr);
            return;
        }
        Open();
    }

    void Open() {
        const FrameId id = frameId;
        if (!ALWAYS_TEXT(!List(), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)"))
            return;
        // The list must exist before the owner is notified, because adding an entry looks it up
        // and gives up without it.
        const FrameId list = FrameCreate(id, LIST_STYLE, UI_DROPMENU_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (!list || !FrameIsValid(list))
            return;
        FrameAddClass(list, UiCtlTipProc, 0);
        // Reset before the notification, so that entries added in response to it are numbered from
        // 0.
        m_nextCode = 0;
        FrameInvalidateLayout(id);
        FrameNotify(id, UI_DROPMENU_NOTIFY_OPENING, 0, 0);
    }

    void ListNotified(const FrameMsgNotify* n) {
        if (n->notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            // However the list went, the button is off, and a press on it
            // within this pass does not reopen it.
            const FrameId button = Button();
            if (!button)
                return;
            // A non-zero value makes ButtonNotified undo the next press; OnTick sets it back to 0.
            FrameSetUserData(button, 1);
            FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
            FrameSendMsg(button, UI_DROPMENU_TOGGLE_MSG_SET_ON, nullptr, nullptr);
            return;
        }
        // The list wraps its item's notification: the outer one says that an item reported
        // something, the inner one says which item and what.
        const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !item || item->notifyId != UI_DROPMENU_ENTRY_NOTIFY_CHOSEN)
            return;
        // A disabled entry may still report a click: it is never chosen.
        if (!FrameIsValid(item->frameId) || !FrameIsEnabled(item->frameId))
            return;
        // Read before the list is destroyed, because the item goes with it. The frame id is copied
        // for the same reason: the object itself may be gone by the time the owner is told.
        const uint32_t data = FrameGetUserData(item->frameId);
        const FrameId id = frameId;
        FrameDestroy(List());
        if (FrameIsValid(id))
            FrameNotify(id, UI_DROPMENU_NOTIFY_CHOSEN, data, 0);
    }

    // The list hangs from the menu's layout: each entry may change its size.
    FrameId AddItem(FrameId list, FrameProc proc, uintptr_t createParam) {
        // Codes follow the order of adding: an entry, a separator and another entry get 0, 1 and
        // 2.
        const FrameId item = CtlFrameListAddItem(list, 0, m_nextCode++, proc, createParam);
        if (FrameIsValid(frameId))
            FrameInvalidateLayout(frameId);
        return item;
    }

    void AddEntry(const UiDropMenuEntry* entry, bool enabled) {
        const FrameId list = List();
        if (!ALWAYS_TEXT(list, "listFrame") || !ALWAYS_TEXT(entry, "entry"))
            return;
        const FrameId item = AddItem(list, entry->proc ? entry->proc : UiCtlDropMenuEntryProc, entry->createParam);
        if (!item || !FrameIsValid(item))
            return;
        // This is the value the owner receives when the entry is chosen, so it is what tells
        // entries apart.
        FrameSetUserData(item, entry->userData);
        if (!enabled)
            FrameEnable(item, 0);
    }

    int32_t m_nextCode = 0;
};

// ---- Toggle ----------------------------------------------------------------------------

constexpr uint32_t LAYER_BACKGROUND = 0, LAYER_IMAGE = 1, LAYER_HOVER = 2;
constexpr uint32_t FLAG_HOVERED = 0x1, FLAG_ON = 0x2;

// A two-state button that flips on press. Its owner can also set its state by message, which
// redraws it but sends no notification.
class DropMenuToggle : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        if (Styles() & UI_DROPMENU_TOGGLE_STYLE_NO_MOUSE)
            FrameSetMouseFlags(frameId, 0, ~0u);
        // Only the pointer is kept, so the skin must outlive the toggle. Without a skin nothing is
        // painted, though presses still work.
        m_skin = create ? (const UiDropMenuToggleSkin*)create->createParam : nullptr;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !m_skin)
            return;
        const bool on = (m_flags & FLAG_ON) != 0;
        const FrameId id = frameId;
        // The no-mouse style also drops the background, leaving the image.
        if ((p->layerFlags & (1u << LAYER_BACKGROUND)) && !(Styles() & UI_DROPMENU_TOGGLE_STYLE_NO_MOUSE))
            UiSkinArtAdd(id, on ? m_skin->backgroundOn : m_skin->backgroundOff, p->client, LAYER_BACKGROUND, nullptr);
        if (p->layerFlags & (1u << LAYER_IMAGE)) {
            // A copy, so the shift below does not alter the shared skin. Images lie side by side:
            // with a source x of 32 and a width of 16, image 2 starts at 64.
            UiSkinArt image = on ? m_skin->imageOn : m_skin->imageOff;
            image.srcPos.x += image.srcSize.x * (float)m_image;
            UiSkinArtAdd(id, image, p->client, LAYER_IMAGE, nullptr);
        }
        // Hover art shows only while the toggle is off. The flag lets an owner light it by message
        // without the pointer being there.
        if ((p->layerFlags & (1u << LAYER_HOVER)) && !on && ((m_flags & FLAG_HOVERED) || FrameIsMouseOver(id)))
            UiSkinArtAdd(id, m_skin->hover, p->client, LAYER_HOVER, nullptr);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The flag flips before the notification and nothing touches it after, because the
        // receiver may send the state straight back to off, as the drop menu does when a press has
        // just closed its list.
        m_flags ^= FLAG_ON;
        FrameClearContent(frameId);
        FrameNotify(frameId, (m_flags & FLAG_ON) ? UI_DROPMENU_TOGGLE_NOTIFY_ON : UI_DROPMENU_TOGGLE_NOTIFY_OFF, 0, 0);
    }
    void OnHover(const void* payload) override {
        (void)payload;
        SetFlag(FLAG_HOVERED, FrameIsMouseOver(frameId) != 0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            // Takes the largest square that fits, up to the maximum side: an offer of 40 by 25
            // gives 25 by 25 if the maximum allows it.
            float side = m->width < m->height ? m->width : m->height;
            if (side > UI_DROPMENU_TOGGLE_MAX_SIDE)
                side = UI_DROPMENU_TOGGLE_MAX_SIDE;
            *m->result = Vec2{side, side};
        }
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        switch (msgId) {
        case UI_DROPMENU_TOGGLE_MSG_SET_HOVER: SetFlag(FLAG_HOVERED, payload != nullptr); break;
        case UI_DROPMENU_TOGGLE_MSG_SET_ON: SetFlag(FLAG_ON, payload != nullptr); break;
        case UI_DROPMENU_TOGGLE_MSG_SET_IMAGE:
            // The payload is the image's index, not a pointer; null selects image 0.
            if (m_image != (uint32_t)(uintptr_t)payload) {
                m_image = (uint32_t)(uintptr_t)payload;
                FrameClearContent(frameId);
            }
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

private:
    // Compares first, so repeated hover or state messages with the same value cause no redraw.
    void SetFlag(uint32_t flag, bool set) {
        const uint32_t flags = set ? (m_flags | flag) : (m_flags & ~flag);
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameClearContent(frameId);
    }

    const UiDropMenuToggleSkin* m_skin = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_image = 0;
};

}  // namespace

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DropMenu>(hdr, payload, reply);
}

int32_t UiCtlDropMenuToggleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DropMenuToggle>(hdr, payload, reply);
}
