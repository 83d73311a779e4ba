/*
 * Builds the store window's category tabs, its navigation bar and the cart list with its entries,
 * each a frame class reached through its own Proc function. The cart from StoreGetCart is the
 * shared state: entries write removals and typed counts to it, and the list and its entries follow
 * it through the UI_MSG_STORE_CART_* messages. The list reports upward with
 * STORE_CART_NOTIFY_ENTRIES, from which the bar sets its checkout button, the cart button's pulse
 * and the drop-down's target. The bar's pre-render pass then moves and fades the list toward that
 * target. Checkout and leave are only passed on to the bar's parent.
 */
#include "vx/ui/store/storenav.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/conststore.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storeinput.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeprice.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>
#include <wchar.h>

namespace {

//============================================================================
// Category tabs
//============================================================================

struct Tab {
    int32_t  child;
    uint32_t category;
    TextId   caption;
    uint32_t style;
};
// The order is the layout order from the right edge, so the tab for category 1 stands rightmost.
constexpr Tab s_tabs[] = {
    {STORE_TABS_CHILD_FIRST, 1, 32944, 0x10300},
    {STORE_TABS_CHILD_SECOND, 0, 32943, 0x1300},
};
constexpr float TABS_GAP = 50;

class Categories : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        for (const Tab& tab : s_tabs)
            FrameCreate(frameId, tab.style, tab.child, StoreButtonProc, (uintptr_t)TextEncode(tab.caption), nullptr);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            UiArtAddRegion(frameId, paint->client, STORE_TABS_ART, {256, 64}, {0, 0}, {256, 66}, TABS_TEX_OP,
                           TABS_STAGE_FLAGS, TABS_LAYER, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != STORE_BUTTON_NOTIFY_CLICKED)
            return;
        const Tab* pressed = nullptr;
        for (const Tab& tab : s_tabs)
            if (tab.child == n->controlId)
                pressed = &tab;
        // A click from a child that is not a tab leaves the selection and the shown category
        // alone.
        if (!pressed)
            return;
        StorePlaySound();
        // Each tab is told, not just the pressed one: it gets 1 and the other 0, so the old
        // selection is cleared in the same step. The comparison is by address, which works because
        // both loops walk s_tabs by reference.
        for (const Tab& tab : s_tabs)
            FrameSendMsg(FrameGetChild(frameId, tab.child), STORE_BUTTON_MSG_SELECT,
                         (const void*)(uintptr_t)(&tab == pressed), nullptr);
        UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{pressed->category});
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // From the right edge: a gap, the first tab, a gap, the second.
        float right = layout->width;
        // In a width of 500 with tabs 100 and 120 wide, the first goes to 500 - 50 - 100 = 350 and
        // the second to 350 - 50 - 120 = 180. A tab that does not exist takes no gap.
        for (const Tab& tab : s_tabs) {
            const FrameId button = FrameGetChild(frameId, tab.child);
            if (!button)
                continue;
            right -= TABS_GAP;
            const float width = FrameMeasure(button, Vec2{0, layout->height}).x;
            right -= width;
            FrameSetRect(button, Vec2{right, 0}, Vec2{width, layout->height});
        }
    }

private:
    static constexpr uint32_t TABS_TEX_OP = 18, TABS_STAGE_FLAGS = 1;
    static constexpr unsigned TABS_LAYER = 4;
};

//============================================================================
// Navigation bar
//============================================================================

struct NavButton {
    int32_t  child;
    uint32_t style;
    TextId   caption;
};
constexpr NavButton s_navButtons[] = {
    {STORE_NAV_CHILD_CART, 0x4300, 32947},
    {STORE_NAV_CHILD_CHECKOUT, 0x8300 | FRAME_STYLE_DISABLED, 38536},
    {STORE_NAV_CHILD_LEAVE, 0x2300, 38551},
};
// Laid out from the right edge leftwards.
constexpr int32_t s_navOrder[] = {STORE_NAV_CHILD_LEAVE, STORE_NAV_CHILD_CART, STORE_NAV_CHILD_CHECKOUT};
constexpr float   NAV_HEIGHT = 32;

class NavBar : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (const NavButton& b : s_navButtons)
            FrameCreate(id, b.style, b.child, StoreButtonProc, (uintptr_t)TextEncode(b.caption), nullptr);
        // The list starts fully transparent because m_open starts false: the first fade in
        // OnPreRender runs from 0 to 1 and would otherwise begin with a jump.
        if (const FrameId list = FrameCreate(id, LIST_STYLE, STORE_NAV_CHILD_LIST, StoreCartListProc, 0, nullptr)) {
            FrameSetOpacity(list, 0);
            FrameSetDepthLayer(list, LIST_DEPTH);
        }
        FrameSetMouseFlags(id, 0, ~0u);
        FrameMsgSubscribe(id, FRAME_MSG_PRE_RENDER);
        UiMsgSubscribe<UI_MSG_STORE_LIST_RESET>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
            case STORE_NAV_MSG_CART_RECT: {
                *answered = true;
                Vec2 pos = {0, 0}, size = {0, 0};
                FrameGetLayoutInfo(FrameGetChild(frameId, STORE_NAV_CHILD_CART), &pos, &size, nullptr, nullptr);
                // The answer holds edges, not position and size: a button at (100, 0) of 80 by 32
                // gives {100, 0, 180, 32}.
                if (reply)
                    *(FrameRectF*)reply = FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
                return 1;
            }
            case STORE_NAV_MSG_LEAVE:
                *answered = true;
                // Passed to the button as a click, so the request takes the button's way and the
                // parent is not notified from here.
                FrameSendMsg(FrameGetChild(frameId, STORE_NAV_CHILD_LEAVE), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
                return 1;
            case STORE_NAV_MSG_PULSE: {
                *answered = true;
                // The payload points to the flag, and a null pointer means off. The button, in
                // contrast, takes the flag as the pointer value itself.
                const uintptr_t on = payload && *(const uint32_t*)payload ? 1 : 0;
                FrameSendMsg(FrameGetChild(frameId, STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_PULSE, (const void*)on, nullptr);
                return 1;
            }
            default:
                return 0;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == (uint32_t)UI_MSG_STORE_LIST_RESET) {
            // Only the target changes; the list slides shut over the following pre-render passes.
            // The null payload in the next message is the value 0, which stops the pulse.
            m_target = 0;
            FrameSendMsg(FrameGetChild(frameId, STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_PULSE, nullptr, nullptr);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId cartButton = FrameGetChild(frameId, STORE_NAV_CHILD_CART);
        switch (n->controlId) {
            case STORE_NAV_CHILD_CART:
                // The click flips the target, not the current position, so a second click in
                // mid-travel turns the list round where it is. The target is kept at exactly 0 or
                // 1, which the equality tests in OnPreRender rely on.
                if (n->notifyId == STORE_BUTTON_NOTIFY_CLICKED && FrameGetChild(frameId, STORE_NAV_CHILD_LIST))
                    m_target = m_target > 0 ? 0.f : 1.f;
                break;
            case STORE_NAV_CHILD_CHECKOUT:
                if (n->notifyId == STORE_BUTTON_NOTIFY_CLICKED)
                    FrameNotify(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                break;
            case STORE_NAV_CHILD_LEAVE:
                if (n->notifyId == STORE_BUTTON_NOTIFY_CLICKED)
                    FrameNotify(frameId, STORE_NAV_NOTIFY_LEAVE, 0, 0);
                break;
            case STORE_NAV_CHILD_LIST:
                // The list's own checkout button ends in the same notification as the bar's, so
                // the parent handles one case.
                if (n->notifyId == STORE_CART_NOTIFY_CHECKOUT)
                    FrameNotify(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                else if (n->notifyId == STORE_CART_NOTIFY_CLOSE) {
                    m_target = 0;
                    FrameClearContent(cartButton);
                } else if (n->notifyId == STORE_CART_NOTIFY_ENTRIES) {
                    const bool entries = n->notifyData != 0;
                    // Checkout waits until no entry has a count of 0, and so
                    // does the pulse, as the store's own request has it.
                    const StoreShopCart* cart = StoreGetCart();
                    const bool           orderable = entries && cart && cart->IsOrderable();
                    FrameSendMsg(cartButton, STORE_BUTTON_MSG_PULSE, (const void*)(uintptr_t)orderable, nullptr);
                    const FrameId checkout = FrameGetChild(frameId, STORE_NAV_CHILD_CHECKOUT);
                    FrameEnable(checkout, orderable);
                    FrameClearContent(checkout);
                    // The drop-down follows the presence of entries, not whether they can be
                    // ordered. A cart whose single entry has count 0 drops the list down so the
                    // count can be corrected, while checkout stays disabled and the cart button
                    // does not pulse.
                    m_target = entries ? 1.f : 0.f;
                }
                break;
            default:
                break;
        }
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // The value and velocity carry over from pass to pass, so a single NaN time step would
        // stay in them for good. A pass without a usable step still places the list at its last
        // position.
        if (isfinite(dt) && dt > 0)
            m_value = MathSmoothDamp(m_value, m_target, &m_velocity, DROP_SMOOTH, dt);
        const FrameId list = FrameGetChild(frameId, STORE_NAV_CHILD_LIST);
        if (!list)
            return;
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        // At least 1, so the closed list keeps a rectangle that is not empty.
        const float height = fmaxf(STORE_NAV_DROP_HEIGHT * m_value, 1);
        // Y grows upward and the list hangs below the bar: its top edge stays at
        // -STORE_NAV_DROP_BELOW, since y plus height cancels the height, and its bottom edge sinks
        // as m_value rises.
        FrameMoveRect(list, Vec2{size.x - STORE_NAV_DROP_WIDTH - STORE_NAV_DROP_RIGHT, -STORE_NAV_DROP_BELOW - height},
                     Vec2{STORE_NAV_DROP_WIDTH, height});
        // One fade each way as the drop-down crosses 0.15 of its travel.
        if (m_target == 0 && m_value < DROP_FADE_AT && m_open) {
            // The flag records the last fade begun, so each crossing starts one fade instead of
            // one per pass. A list opened and closed again at 0.1 never passed 0.15, so m_open is
            // still false and no fade runs.
            m_open = false;
            FrameFadeOpacity(list, 1, 0, DROP_FADE, 0);
        } else if (m_target == 1 && m_value > DROP_FADE_AT && !m_open) {
            m_open = true;
            FrameFadeOpacity(list, 0, 1, DROP_FADE, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float gap = FrameGetLineHeight(frameId) / 2;
        float       right = layout->width;
        for (int32_t child : s_navOrder) {
            const FrameId button = FrameGetChild(frameId, child);
            if (!button)
                continue;
            const float width = FrameMeasure(button, Vec2{0, NAV_HEIGHT}).x;
            right -= width;
            // With y growing upward, height - NAV_HEIGHT puts the buttons against the bar's top
            // edge when the bar is taller than they are.
            FrameSetRect(button, Vec2{right, layout->height - NAV_HEIGHT}, Vec2{width, NAV_HEIGHT});
            right -= gap;
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // Three buttons have two gaps of half a line between them, which makes one full line
        // height. With a line of 20 and buttons of 80, 100 and 120 the bar asks for 320, just what
        // OnLayout uses up.
        float width = FrameGetLineHeight(frameId);
        for (int32_t child : s_navOrder)
            if (const FrameId button = FrameGetChild(frameId, child))
                width += FrameMeasure(button, Vec2{0, NAV_HEIGHT}).x;
        *measure->result = Vec2{width, NAV_HEIGHT};
    }

private:
    static constexpr uint32_t LIST_STYLE = 0x300;
    static constexpr int32_t  LIST_DEPTH = 2;
    static constexpr float    DROP_SMOOTH = 0.25f, DROP_FADE_AT = 0.15f, DROP_FADE = 0.125f;
    // m_target is the wanted state, m_value how far the drop-down has come (0 shut, 1 fully down),
    // and m_velocity the smoothing's memory between passes.
    float m_value = 0, m_target = 0, m_velocity = 0;
    bool  m_open = false;
};

//============================================================================
// Cart list
//============================================================================

constexpr TextId   TEXT_CHECKOUT = 38536, TEXT_CLOSE = 40;
constexpr uint32_t CART_BUTTON_STYLE = 0x20300;
constexpr float    CART_MARGIN = 10, ENTRY_FADE = 0.25f;

// One entry frame per cart item, inside a scrolling view. The compact style has no buttons of its
// own and passes its style on to its entries.
class CartList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const bool    compact = Compact();
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        FrameCreate(id, compact ? VIEW_STYLE_COMPACT : VIEW_STYLE, STORE_CART_CHILD_VIEW, UiCtlViewProc,
                    (uintptr_t)&page, nullptr);
        // Items already in the cart get their entries without an announcement, so creating the
        // list does not make the bar drop it down.
        if (const StoreShopCart* cart = StoreGetCart())
            for (unsigned i = 0; i < cart->ItemCount(); ++i)
                if (cart->Item(i).row)
                    Add(cart->Item(i).row->id, false);
        if (!compact) {
            const StoreShopCart* cart = StoreGetCart();
            const bool           empty = !cart || !cart->ItemCount();
            UiCtlBtnCreate(id, CART_BUTTON_STYLE | (empty ? FRAME_STYLE_DISABLED : 0), STORE_CART_CHILD_CHECKOUT,
                           TEXT_CHECKOUT);
            UiCtlBtnCreate(id, CART_BUTTON_STYLE, STORE_CART_CHILD_CLOSE, TEXT_CLOSE);
        }
        UiMsgSubscribe<UI_MSG_STORE_CART_ADDED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_COUNT>(id);
        FrameAddClass(id, StorePagePanelProc, compact ? 0 : STORE_PANEL_CLASS_ALT);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // UiMsgPayload also serves as the test for the message: it gives null for any message but
        // its own, so at most one branch runs.
        if (const UiMsgStoreRow* added = UiMsgPayload<UI_MSG_STORE_CART_ADDED>(msgId, payload))
            Add(added->row, true);
        else if (const UiMsgStoreRemoved* removed = UiMsgPayload<UI_MSG_STORE_CART_REMOVED>(msgId, payload))
            Remove(removed->row);
        else if (const UiMsgStoreCount* count = UiMsgPayload<UI_MSG_STORE_CART_COUNT>(msgId, payload)) {
            if (const FrameId entry = Entry(count->row))
                FrameSendMsg(entry, STORE_ENTRY_MSG_COUNT, (const void*)(uintptr_t)count->count, nullptr);
            // The number of entries has not changed, but a count going to or from 0 changes
            // whether the cart can be ordered, so the parent must look again.
            if (!Compact())
                NotifyEntries();
            UpdateCheckout();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Tested before the sound, so a click reported by another child stays silent and does not
        // fall into the close case below.
        if (n->controlId != STORE_CART_CHILD_CHECKOUT && n->controlId != STORE_CART_CHILD_CLOSE)
            return;
        StorePlaySound();
        FrameNotify(frameId, n->controlId == STORE_CART_CHILD_CHECKOUT ? STORE_CART_NOTIFY_CHECKOUT : STORE_CART_NOTIFY_CLOSE,
                    0, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout || layout->width <= 0 || layout->height <= 0)
            return;
        const float   w = layout->width, h = layout->height;
        const FrameId view = FrameGetChild(frameId, STORE_CART_CHILD_VIEW);
        if (Compact()) {
            FrameSetRect(view, Vec2{CART_MARGIN, CART_MARGIN}, Vec2{w - CART_MARGIN, h - CART_MARGIN});
            return;
        }
        const FrameId checkout = FrameGetChild(frameId, STORE_CART_CHILD_CHECKOUT);
        const FrameId close = FrameGetChild(frameId, STORE_CART_CHILD_CLOSE);
        const Vec2    c = FrameMeasure(checkout, Vec2{0, 0}), d = FrameMeasure(close, Vec2{0, 0});
        FrameSetRect(checkout, Vec2{w - CART_MARGIN - c.x, CART_MARGIN}, c);
        FrameSetRect(close, Vec2{w - CART_MARGIN - c.x - CART_MARGIN - d.x, CART_MARGIN}, d);
        // Y grows upward: the buttons lie along the bottom and the view above them. With a
        // checkout button 30 high, the view starts at 10 + 30 + 10 = 50; in a height of 300 it
        // gets 300 - 20 - 40 = 240 and ends at 290, one margin below the top.
        const float below = CART_MARGIN + c.y + CART_MARGIN;
        FrameSetRect(view, Vec2{CART_MARGIN, below},
                     Vec2{fmaxf(w - 2 * CART_MARGIN, 1), fmaxf(h - 2 * CART_MARGIN - (c.y + CART_MARGIN), 1)});
    }

private:
    bool Compact() const { return (Styles() & STORE_CART_LIST_STYLE_COMPACT) != 0; }
    FrameId Entries() const { return StoreCartListGetEntries(frameId); }
    // Asks each entry for its row rather than keeping a table, because an entry can change its row
    // by itself (UI_MSG_STORE_ROW_REPLACED) or give it up while it fades out. Gives 0 when no
    // entry stands for the row.
    FrameId Entry(uint32_t row) const {
        const FrameId list = Entries();
        int32_t       code = 0;
        // The code is both input and output: it names the item just visited and receives the code
        // of the next, so the loop body must not change it.
        for (FrameId item = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            // Preset so that an item which does not answer is not taken for a match on a leftover
            // value.
            uint32_t entryRow = STORE_ROW_NONE;
            FrameSendMsg(item, STORE_ENTRY_MSG_ROW, nullptr, &entryRow);
            if (entryRow == row)
                return item;
        }
        return 0;
    }
    void Add(uint32_t row, bool announce) {
        const FrameId list = Entries();
        if (!list)
            return;
        // A running number, not the row: when a row is removed and added again within the fade of
        // 0.25 seconds, the old and the new entry are in the list together and need different
        // codes.
        const int32_t code = m_nextCode++;
        if (const FrameId entry = CtlFrameListAddItem(list, Compact() ? STORE_CART_LIST_STYLE_COMPACT : 0, code,
                                                      StoreCartEntryProc, row))
            FrameFadeOpacity(entry, 0, 1, ENTRY_FADE, FRAME_FADE_FROM_SOURCE);
        if (announce && !Compact()) {
            NotifyEntries();
            UpdateCheckout();
        }
    }
    // A negative row names no entry to take out, yet the parent and the checkout button are still
    // brought up to date.
    void Remove(int32_t row) {
        if (row >= 0)
            if (const FrameId entry = Entry((uint32_t)row)) {
                // Fading out, it no longer stands for the row.
                FrameSendMsg(entry, STORE_ENTRY_MSG_LEAVE, nullptr, nullptr);
                // The frame stays in the list until its fade ends and is destroyed then, which is
                // why it had to give up its row first.
                FrameFadeOpacity(entry, 1, 0, ENTRY_FADE, FRAME_FADE_DESTROY);
            }
        NotifyEntries();
        UpdateCheckout();
    }
    void NotifyEntries() {
        const StoreShopCart* cart = StoreGetCart();
        // Taken from the cart and not from the frames in the list, since those still include
        // entries that are fading out.
        FrameNotify(frameId, STORE_CART_NOTIFY_ENTRIES, cart && cart->ItemCount() ? 1 : 0, 0);
    }
    void UpdateCheckout() {
        const FrameId checkout = FrameGetChild(frameId, STORE_CART_CHILD_CHECKOUT);
        // The compact style creates no checkout button, so callers need not check the style first.
        if (!checkout)
            return;
        const StoreShopCart* cart = StoreGetCart();
        FrameEnable(checkout, cart && cart->IsOrderable());
    }

    static constexpr uint32_t VIEW_STYLE = 0xA0300, VIEW_STYLE_COMPACT = 0x20300;
    int32_t m_nextCode = 0;
};

//============================================================================
// Cart entry
//============================================================================

constexpr TextId   TEXT_REMOVE = 40824, TEXT_COUNT_PROMPT = 34888, TEXT_COUNT = 4;
constexpr uint32_t ENTRY_BUTTON_STYLE = 0x20300, ENTRY_TEXT_STYLE = 0x300, ENTRY_PRICE_STYLE = 0x8300;
// Three digits limit a typed count to 999, so adding them up cannot overflow and a buffer of four
// characters holds the text with its end. The key tells OnDecodedText that a decoded text is the
// count.
constexpr uint32_t COUNT_MAX_CHARS = 3, COUNT_DECODE_KEY = 1;
constexpr float    COUNT_EXTRA_WIDTH = 40;

// Rows whose marked price is half the regular one.
bool HalvedWhenMarked(uint32_t row) {
    return (row >= 7 && row <= 12) || row == 14 || row == 17 || (row >= 31 && row <= 36) || row == 63;
}

// One cart row: name, price, count field and remove button. The cart holds the count; the field
// shows it and writes typed changes back.
class CartEntry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        // The list passes the row itself as the create parameter. It has to be set before
        // ShowName, ShowCount and RefreshPrice below, which all read it.
        m_row = create ? (uint32_t)create->createParam : STORE_ROW_NONE;
        UiCtlBtnCreate(id, ENTRY_BUTTON_STYLE, STORE_ENTRY_CHILD_REMOVE, TEXT_REMOVE);
        const UiCtlLabelledEditParam field = {CTL_EDIT_STYLE_NUMERIC, TextEncode(TEXT_COUNT_PROMPT)};
        if (const FrameId count = FrameCreate(id, ENTRY_TEXT_STYLE | CTL_EDIT_STYLE_NUMERIC, STORE_ENTRY_CHILD_COUNT,
                                              UiCtlLabelledEditProc, (uintptr_t)&field, nullptr)) {
            // The filter goes on the inner edit box, not on the labelled field around it, because
            // it reads and rewrites the text of the frame it is attached to.
            if (const FrameId edit = FrameGetChild(count, UI_LABELLED_EDIT_CHILD_EDIT))
                FrameAddClass(edit, StoreInputFilterProc, 0);
            FrameSendMsg(count, CTL_EDIT_MSG_SET_MAX_CHARS, (const void*)(uintptr_t)COUNT_MAX_CHARS, nullptr);
        }
        FrameCreate(id, ENTRY_TEXT_STYLE, STORE_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameCreate(id, ENTRY_PRICE_STYLE, STORE_ENTRY_CHILD_PRICE, StorePriceLabelProc, 0, nullptr);
        StoreArtImageCreate(id, ENTRY_TEXT_STYLE, STORE_ENTRY_CHILD_DIVIDER, STORE_ENTRY_DIVIDER_ART, Vec2{16, 16});
        ShowName();
        const StoreShopCart* cart = StoreGetCart();
        // Read from the cart, so a list created again shows the counts chosen earlier; without a
        // cart the field shows 0.
        ShowCount(cart ? cart->CountOf(m_row) : 0);
        RefreshPrice();
        UiMsgSubscribe<UI_MSG_STORE_CART_ADDED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_STORE_ROW_REPLACED>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == STORE_ENTRY_MSG_ROW) {
            *answered = true;
            if (reply)
                *(uint32_t*)reply = m_row;
            return 1;
        }
        if (msgId == STORE_ENTRY_MSG_LEAVE) {
            *answered = true;
            // From here on CartList::Entry passes this frame by, so a count message for a row
            // added again during the fade reaches the new entry.
            m_row = STORE_ROW_NONE;
            return 1;
        }
        if (msgId == STORE_ENTRY_MSG_COUNT) {
            *answered = true;
            ShowCount((uint32_t)(uintptr_t)payload);
            return 1;
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The row in the message does not matter: RefreshPrice asks the cart whether this entry's
        // row is marked, so the price is worked out anew at any addition or removal.
        if (msgId == (uint32_t)UI_MSG_STORE_CART_ADDED || msgId == (uint32_t)UI_MSG_STORE_CART_REMOVED)
            RefreshPrice();
        else if (const UiMsgStoreReplaced* r = UiMsgPayload<UI_MSG_STORE_ROW_REPLACED>(msgId, payload))
            if (r->oldRow == m_row) {
                // Set first, because both calls below read m_row and would show the old product
                // again.
                m_row = r->newRow;
                RefreshPrice();
                ShowName();
            }
        return 0;
    }
    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        // The end of the path begun in ShowCount: the coded number comes back here as text, and
        // the key keeps other decoded texts out of the count field.
        if (!text || text->key != COUNT_DECODE_KEY || !text->text)
            return;
        const FrameId count = FrameGetChild(frameId, STORE_ENTRY_CHILD_COUNT);
        wchar_t       shown[COUNT_MAX_CHARS + 1] = {};
        FrameSendMsg(count, CTL_EDIT_MSG_GET_TEXT, (const void*)(uintptr_t)(COUNT_MAX_CHARS + 1), shown);
        // Setting the same digits again would report a change back to the cart.
        if (wcscmp(shown, text->text) != 0)
            FrameSendMsg(count, CTL_EDIT_MSG_SET_TEXT, text->text, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == STORE_ENTRY_CHILD_REMOVE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Both inputs go dead before the cart is told, since the entry stays visible while it
            // fades and could otherwise be clicked or typed into again.
            FrameEnable(FrameGetChild(frameId, STORE_ENTRY_CHILD_REMOVE), 0);
            FrameEnable(FrameGetChild(frameId, STORE_ENTRY_CHILD_COUNT), 0);
            StoreShopCart* cart = StoreGetCart();
            if (cart && cart->IndexOf(m_row) >= 0)
                cart->Remove(m_row);
            StorePlaySound();
        } else if (n->controlId == STORE_ENTRY_CHILD_COUNT && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar_t text[COUNT_MAX_CHARS + 1] = {};
            FrameSendMsg(FrameGetChild(frameId, STORE_ENTRY_CHILD_COUNT), CTL_EDIT_MSG_GET_TEXT,
                         (const void*)(uintptr_t)(COUNT_MAX_CHARS + 1), text);
            text[COUNT_MAX_CHARS] = 0;
            // Reads digits up to the first other character: "12" gives 1, then 1 * 10 + 2 = 12. An
            // empty field gives 0, which is stored as a count of 0 and does not remove the entry;
            // that happens only with the remove button.
            uint32_t count = 0;
            for (const wchar_t* c = text; *c >= L'0' && *c <= L'9'; ++c)
                count = count * 10 + (uint32_t)(*c - L'0');
            StoreShopCart* cart = StoreGetCart();
            // The comparison breaks a circle: when the field changed because ShowCount put the
            // cart's own number in it, the counts are equal and the cart is not called again.
            if (cart && cart->IndexOf(m_row) >= 0 && cart->CountOf(m_row) != count)
                cart->SetCount(m_row, count);
            // Done here too, so the name's colour follows the typed number without waiting for a
            // count message.
            ColourName(count);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const Parts p = Measure(layout->width);
        const float l = p.line, half = l / 2;
        const float left = half, right = layout->width - half;
        // Y grows upward, so the divider lies half a line above the entry's bottom edge and the
        // rest is stacked over it.
        FrameSetRect(p.divider, Vec2{left, half}, Vec2{fmaxf(right - left, 0), p.d.y});
        const float bottom = half + p.d.y, top = layout->height;
        if (Compact()) {
            const float mid = (bottom + top) / 2;
            float       x = right;
            const FrameId order[] = {p.price, p.remove, p.count};
            const Vec2    sizes[] = {p.p, p.r, p.c};
            // Right to left, with half a line after each. In a width of 400 with a line of 20, x
            // starts at 390; a price of 60, a button of 70 and a field of 80 take it to 320, 240
            // and 150, which leaves the name 150 - 10 = 140.
            for (unsigned i = 0; i < 3; ++i) {
                x -= sizes[i].x;
                FrameSetRect(order[i], Vec2{x, mid - sizes[i].y / 2}, sizes[i]);
                x -= half;
            }
            const float nameWidth = fmaxf(x - left, 0);
            const Vec2  n = FrameMeasure(p.name, Vec2{nameWidth, 0});
            FrameSetRect(p.name, Vec2{left, mid - n.y / 2}, Vec2{nameWidth, n.y});
            return;
        }
        const float nameWidth = fmaxf(right - left - p.p.x, 0);
        const Vec2  n = FrameMeasure(p.name, Vec2{nameWidth, 0});
        FrameSetRect(p.price, Vec2{right - p.p.x, top - p.p.y}, p.p);
        FrameSetRect(p.name, Vec2{left, top - n.y}, Vec2{nameWidth, n.y});
        // The upper edge of the second row, half a line under the taller of name and price. In a
        // height of 68 with a name 20 high and a price 16, it is 68 - 20 - 10 = 38.
        const float rowTop = top - fmaxf(n.y, p.p.y) - half;
        const float rowHeight = fmaxf(p.c.y, p.r.y);
        const float mid = rowTop - rowHeight / 2;
        FrameSetRect(p.count, Vec2{right - p.c.x, mid - p.c.y / 2}, p.c);
        // The room left of the count field, in which the remove button is centred.
        const float rest = fmaxf(right - p.c.x - half - left, 0);
        FrameSetRect(p.remove, Vec2{left + (rest - p.r.x) / 2, rowTop - p.r.y}, p.r);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Parts p = Measure(measure->width);
        const float half = p.line / 2;
        // The start matches the bottom in OnLayout: half a line and the divider. With a divider of
        // 4, a name of 20, a count field of 22 and a button of 24, the full form asks for 14 + 20
        // + 10 + 24 = 68, and the button then ends exactly on the divider.
        float       height = p.d.y + half;
        if (Compact()) {
            // Must give the same width as OnLayout's compact branch, because the name's height
            // depends on it: 400 - 20 - 60 - 70 - 80 - 3 * 10 = 140.
            const float nameWidth = fmaxf(measure->width - p.line - p.p.x - p.r.x - p.c.x - 3 * half, 0);
            const Vec2  n = FrameMeasure(p.name, Vec2{nameWidth, 0});
            height += fmaxf(fmaxf(p.p.y, p.r.y), fmaxf(p.c.y, n.y));
        } else {
            const Vec2 n = FrameMeasure(p.name, Vec2{fmaxf(measure->width - p.line - p.p.x, 0), 0});
            height += fmaxf(p.p.y, n.y) + half + fmaxf(p.c.y, p.r.y);
        }
        *measure->result = Vec2{measure->width, height};
    }

private:
    struct Parts {
        FrameId remove, count, name, price, divider;
        // Sizes of the remove button, count field, price and divider, by initial. The name has
        // none here, since its height depends on the width the others leave it.
        Vec2    r, c, p, d;
        float   line;
    };
    Parts Measure(float) const {
        Parts p = {};
        p.line = FrameGetLineHeight(frameId);
        p.remove = FrameGetChild(frameId, STORE_ENTRY_CHILD_REMOVE);
        p.count = FrameGetChild(frameId, STORE_ENTRY_CHILD_COUNT);
        p.name = FrameGetChild(frameId, STORE_ENTRY_CHILD_NAME);
        p.price = FrameGetChild(frameId, STORE_ENTRY_CHILD_PRICE);
        p.divider = FrameGetChild(frameId, STORE_ENTRY_CHILD_DIVIDER);
        p.r = FrameMeasure(p.remove, Vec2{0, 0});
        // The count field: its prompt's width, half a line and room for the digits.
        Vec2 prompt = {0, 0};
        FrameSendMsg(p.count, UI_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, &prompt);
        // Only the height is taken from the field's own measure. A prompt of 50 and a line of 20
        // give a width of 50 + 10 + 40 = 100.
        p.c = Vec2{prompt.x + p.line / 2 + COUNT_EXTRA_WIDTH, FrameMeasure(p.count, Vec2{0, 0}).y};
        p.p = FrameMeasure(p.price, Vec2{0, 0});
        p.d = FrameMeasure(p.divider, Vec2{0, 0});
        return p;
    }
    bool Compact() const { return (Styles() & STORE_CART_LIST_STYLE_COMPACT) != 0; }
    void ShowName() {
        // The range is tested before the table is asked. A row outside it leaves a log line and an
        // empty name, and the entry stays usable for removal.
        const StoreData* data = m_row < STORE_ROWS ? ConstStoreGet(m_row) : nullptr;
        if (!data)
            LogMsg(LOG_WARNING, "Store: cart entry of unknown row %u", m_row);
        CtlTextSetCodedText(FrameGetChild(frameId, STORE_ENTRY_CHILD_NAME), data ? TextEncode(data->nameText) : L"");
    }
    void ShowCount(uint32_t count) {
        FrameDecodeText(frameId, TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1, count, 0), COUNT_DECODE_KEY);
        // Coloured at once and not in OnDecodedText, because an unchanged text is not set again
        // there and so reports no change that would colour the name.
        ColourName(count);
    }
    void ColourName(uint32_t count) {
        CtlTextSetColor(FrameGetChild(frameId, STORE_ENTRY_CHILD_NAME),
                        count ? STORE_ENTRY_NAME_COLOUR : STORE_ENTRY_NAME_COLOUR_EMPTY);
    }
    void RefreshPrice() {
        const StoreShopCart* cart = StoreGetCart();
        StorePriceRecord     record = {};
        StoreGetPrices(m_row, record.prices);
        record.currency = cart ? cart->GetCurrency() : 1;
        // A currency outside the table picks index 1, the same one used without a cart, so the
        // price array is not read past its end.
        const unsigned shown = record.currency < STORE_CURRENCIES ? record.currency : 1;
        if (cart && cart->IsMarked(m_row, true)) {
            if (HalvedWhenMarked(m_row)) {
                // The order matters: the listed price is kept as the regular one before
                // StoreGetHalfPrices overwrites the array. Other marked rows go the opposite way:
                // the listed price stays as the price to pay and the regular one is derived from
                // it. An unmarked row leaves regular at 0.
                record.regular = record.prices[shown];
                StoreGetHalfPrices(m_row, record.prices);
            } else
                record.regular = StoreGetRegularPrice(record.currency, record.prices[shown]);
        }
        FrameSendMsg(FrameGetChild(frameId, STORE_ENTRY_CHILD_PRICE), STORE_PRICE_MSG_SET, &record, nullptr);
    }

    uint32_t m_row = STORE_ROW_NONE;
};

}  // namespace

// The view's page is the frame list itself, since CartList creates the view with CtlFrameListProc
// as its page. Gives 0 while there is no view, which Add and Entry take as nothing to do.
FrameId StoreCartListGetEntries(FrameId cartList) {
    FrameId page = 0;
    if (const FrameId view = FrameGetChild(cartList, STORE_CART_CHILD_VIEW))
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

int32_t StoreCategoriesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Categories>(hdr, payload, reply);
}

int32_t StoreNavBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavBar>(hdr, payload, reply);
}

int32_t StoreCartListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CartList>(hdr, payload, reply);
}

// Needs the store row as its create parameter; the compact style bit chooses between the one-row
// and the two-row layout.
int32_t StoreCartEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CartEntry>(hdr, payload, reply);
}
