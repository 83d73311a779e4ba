// The trade cart and its slots.
#include "vx/ui/game/hud/gmtradecart.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uictlbase.h"

#include <algorithm>

namespace {

// Bits of m_flags. While FLAG_LOCKED is set, Remove and Clear return without changing anything.
constexpr uint32_t FLAG_PLAYER = 0x1, FLAG_LOCKED = 0x2;
constexpr uint32_t CHILD_STYLE = 0x300;
constexpr int32_t  DESCRIPTION_LAYER = 21;
constexpr unsigned DISABLED_LAYER = 8;
constexpr uint32_t TEXT_EMPTY = 1, TEXT_SINGLE = 75295, TEXT_JOIN = 8, TEXT_SPLIT_OK = 1097, TEXT_SPLIT_PROMPT = 1098;
constexpr uint32_t SPLIT_STYLE = 48;
constexpr float    SLOT_W = 52, SLOT_H = 64;
// Takes reads this value both as an item lying in no bag and as an item providing no bag.
constexpr uint32_t NO_BAG_SLOT = 21;
constexpr uint32_t ITEM_FLAG_NOT_TRADED = 0x100;

// The slots' questions to their cart (the slot's grandparent).
enum : uint32_t {
    CART_ASK_DISABLED = UI_CTL_MSG_OWN_FIRST + 0x40,  // reply: uint32_t
    CART_ASK_TAKES,                                   // payload: the item; reply: uint32_t
    CART_ASK_ADD,                                     // payload: the item (0: remove the slot's)
};
// Slot look bits (the item image's flags).
constexpr uint32_t SLOT_LOOK = GM_CTL_ITEM_FLAG_STACK;
constexpr uint32_t DRAG_LOOK = GM_CTL_ITEM_FLAG_STACK | GM_CTL_ITEM_FLAG_GHOST | GM_CTL_ITEM_FLAG_NO_BACKGROUND_2;
constexpr Vec2     DRAG_SIZE = {39, 48}, DRAG_HOLD = {19.5f, 24};
// A squared distance: a move of (2, 2) gives 8 and does not drag, while (3, 0) gives 9 and does.
constexpr float    DRAG_START_DISTANCE2 = 9;
// The only drop answer on which a slot asks the cart to take its item out.
constexpr int32_t  DRAG_TAKEN = 5;

// Places the slots left to right against the bottom edge. In a list 80 high the third slot lands
// at x 104, y 16.
void RowLayout(const TArray<FrameId>* items, const FrameMsgLayout* layout) {
    if (!items || !layout)
        return;
    float x = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        FrameSetRect((*items)[i], {x, layout->height - SLOT_H}, {SLOT_W, SLOT_H});
        x += SLOT_W;
    }
}

void RowMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    if (items && measure && measure->result)
        *measure->result = {SLOT_W * (float)items->Count(), SLOT_H};
}

// The cart keeps the list of offered items and is the only one to change it; the slots show it and
// send their requests up as CART_ASK messages. Drops reach Add, perhaps by way of the split dialog
// and OnNotify, while double clicks, drags away and inventory messages reach Remove. Both go
// through Show, which updates the arrays and the slot's image together, and then Describe, which
// rebuilds the text. Changes made by the player are reported to the owner last.
class TradeCart : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        m_disabled = Styles() & GM_TRADE_CART_STYLE_DISABLED;
        if (const FrameId text = FrameCreate(frameId, CHILD_STYLE, GM_TRADE_CART_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr))
            FrameSetDepthLayer(text, DESCRIPTION_LAYER);
        const FrameId list = FrameCreate(frameId, CHILD_STYLE, GM_TRADE_CART_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (!list)
            return;
        // Both handlers are in place before the first slot is added, so the list never arranges
        // slots without them.
        CtlFrameListSetLayoutHandler(list, RowLayout);
        CtlFrameListSetMeasureHandler(list, RowMeasure);
        // The item code equals the index into m_items and m_counts; Slot and CART_ASK_ADD rely on
        // that.
        for (unsigned i = 0; i < GM_TRADE_CART_SLOTS; ++i)
            CtlFrameListAddItem(list, 0, (int32_t)i, GmTradeCartSlotProc, 0);
        // OnUiMsg receives these three and uses them to keep the cart in step with the inventory.
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(frameId);
        Describe();
    }
    void OnPaint(const void*) override {
        if (!m_disabled)
            return;
        // The cover is laid over the slot row only, so the description stays uncovered.
        const FrameId list = FrameGetChild(frameId, GM_TRADE_CART_CHILD_LIST);
        Vec2 pos, size;
        FrameGetLayoutInfo(list, &pos, &size, nullptr, nullptr);
        FrameAddColorQuad(frameId, FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y}, GM_TRADE_CART_DISABLED_COLOR,
                          DISABLED_LAYER, nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;

private:
    FrameId Slot(unsigned code) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(frameId, GM_TRADE_CART_CHILD_LIST), (int32_t)code);
    }
    int Find(uint32_t item) const {
        // Item 0 marks an empty slot, so it is never found. Only the filled part of the array is
        // searched.
        for (unsigned i = 0; item && i < m_used; ++i)
            if (m_items[i] == item)
                return (int)i;
        return -1;
    }
    // What the player may put in: an item in a carried bag, not marked as
    // kept from trade, not a bag in use (a second bag drag), not in already.
    bool Takes(uint32_t kind, uint32_t item) const {
        if ((kind != GM_TRADE_CART_DRAG_BAG && kind != GM_TRADE_CART_DRAG_BAG_OTHER) || m_disabled)
            return false;
        // The inventory must exist before its id is compared, and an item in somebody else's
        // inventory is refused.
        if (!ItemCliHasPlayerInventory() || ItemCliGetInventoryId(item) != ItemCliGetPlayerInventoryId())
            return false;
        const uint32_t bagSlot = ItemCliGetContainerBagSlot(item);
        if (bagSlot == NO_BAG_SLOT || !ItemCliIsCarriedBagSlot((int)bagSlot))
            return false;
        const ItemData* data = ItemCliGetData(item);
        if (!data || (data->flags & ITEM_FLAG_NOT_TRADED))
            return false;
        // Bags can be dragged with this kind. One that currently provides a bag slot is refused,
        // while a spare bag passes.
        if (kind == GM_TRADE_CART_DRAG_BAG_OTHER) {
            uint32_t provided = NO_BAG_SLOT, bag = 0;
            ItemCliGetProvidedBag(item, &provided, &bag);
            if (provided != NO_BAG_SLOT)
                return false;
        }
        // An item can be offered once only, even if just part of its stack is in the cart.
        return Find(item) < 0 && m_used < GM_TRADE_CART_SLOTS;
    }
    void Show(unsigned code, uint32_t item, uint32_t count) {
        // The arrays change before the slot frame is looked up, so the record stays right even if
        // the frame is gone. Item 0 empties the slot and forces its count to 0.
        m_items[code] = item;
        m_counts[code] = item ? count : 0;
        const FrameId slot = Slot(code);
        if (!slot)
            return;
        const GmCtlItemImageItem shown = {0, item, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(slot, GM_CTL_ITEM_MSG_SET_ITEM, &shown, nullptr);
        // Only the number shown is capped; m_counts keeps the full count for the description and
        // the owner.
        const uint32_t stack = item ? std::min(count, GM_CTL_ITEM_STACK_OVERRIDE_MAX) : GM_CTL_ITEM_STACK_NONE;
        FrameSendMsg(slot, GM_CTL_ITEM_MSG_SET_STACK, (const void*)(uintptr_t)stack, nullptr);
    }
    void Add(uint32_t item, uint32_t count, bool player);
    void OpenSplit(uint32_t item);
    // Every removal keeps the filled slots first; the owner hears it after
    // the cart is consistent (it may destroy the cart in its handler).
    void Remove(unsigned code, bool notify);
    void Clear();
    void Describe();

    // Parallel to m_counts. Entries below m_used hold an item and a count of at least 1; those
    // from m_used on are zero.
    uint32_t m_items[GM_TRADE_CART_SLOTS] = {};
    uint32_t m_counts[GM_TRADE_CART_SLOTS] = {};
    uint32_t m_flags = 0;
    unsigned m_used = 0;
    bool     m_disabled = false;
};

// A count of 0 means the amount is still open. A stack of 5 then opens the split dialog and adds
// nothing yet; if the answer is 3, OnNotify calls this again with count 3. A single item goes
// straight in. A full cart, item 0 or an item already offered is ignored.
void TradeCart::Add(uint32_t item, uint32_t count, bool player) {
    ASSERT_TEXT(!player || !m_disabled, "!playerAdded || !m_isDisabled");
    if (m_used >= GM_TRADE_CART_SLOTS || !item || Find(item) >= 0)
        return;
    if (!count) {
        count = ItemCliGetQuantity(item);
        if (count > 1) {
            OpenSplit(item);
            return;
        }
        // A quantity of 0 also becomes 1, because no filled slot may have a zero count; Remove
        // asserts this.
        count = 1;
    }
    if (player)
        m_flags |= FLAG_PLAYER;
    Show(m_used++, item, count);
    const FrameId id = frameId;
    Describe();
    // The last step, so no member is touched after the owner has run. Items added by
    // GM_TRADE_CART_MSG_ADD are not reported back.
    if (player)
        FrameNotify(id, GM_TRADE_CART_NOTIFY_ADDED, item, count);
}

void TradeCart::OpenSplit(uint32_t item) {
    // One dialog at a time: a second stack replaces the question about the first.
    if (const FrameId old = FrameGetChild(frameId, GM_TRADE_CART_CHILD_SPLIT))
        FrameDestroy(old);
    // The dialog's parameter uses texts encoded into these buffers, so they have to outlive the
    // FrameCreate call.
    TArray<wchar_t> ok, prompt;
    const GmItemSplitCreateParam param = {item, TextEncodeToBuffer(&ok, TEXT_SPLIT_OK),
                                          TextEncodeToBuffer(&prompt, TEXT_SPLIT_PROMPT)};
    const FrameId dialog = FrameCreate(frameId, SPLIT_STYLE, GM_TRADE_CART_CHILD_SPLIT, GmItemSplitProc, (uintptr_t)&param, nullptr);
    if (!dialog)
        return;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    // The answer brings only a count; OnNotify reads the item it belongs to from here.
    FrameSetUserData(dialog, item);
}

void TradeCart::Remove(unsigned code, bool notify) {
    if ((m_flags & FLAG_LOCKED) || code >= m_used || !m_items[code])
        return;
    // Copied first, because the shift below overwrites this entry and the owner still has to be
    // told what left.
    const uint32_t item = m_items[code], count = m_counts[code];
    // Moves each later item one slot down. Removing code 0 from A, B, C gives B, C, and the Show
    // after the loop empties slot 2 and lowers m_used from 3 to 2.
    for (unsigned i = code; i + 1 < m_used; ++i) {
        ASSERT_TEXT(m_counts[i + 1], "stackCount");
        Show(i, m_items[i + 1], m_counts[i + 1]);
    }
    Show(--m_used, 0, 0);
    const FrameId id = frameId;
    Describe();
    if (notify)
        FrameNotify(id, GM_TRADE_CART_NOTIFY_REMOVED, item, count);
}

void TradeCart::Clear() {
    // Without this test a locked cart would loop forever, since Remove would return without
    // lowering m_used.
    if (m_flags & FLAG_LOCKED)
        return;
    const FrameId id = frameId;
    // Taking the last slot each time avoids any shifting. The owner is told of every item
    // separately.
    while (m_used && FrameIsValid(id))
        Remove(m_used - 1, true);
}

void TradeCart::Describe() {
    const FrameId text = FrameGetChild(frameId, GM_TRADE_CART_CHILD_DESCRIPTION);
    if (!text)
        return;
    TArray<wchar_t> line;
    // An empty cart shows just this, and the appends below need a coded string to start from.
    TextEncodeToBuffer(&line, TEXT_EMPTY);
    for (unsigned i = 0; i < m_used; ++i) {
        const wchar_t* name = nullptr;
        // The name is fetched for the stored count, so the text names the amount offered, not the
        // whole stack.
        ItemCliGetNameDesc(m_items[i], 0, m_counts[i], &name, nullptr);
        TArray<wchar_t> one;
        if (m_counts[i] == 1)
            TextEncodeParamsToBuffer(&one, TEXT_SINGLE, TEXT_PARAM_CODED1, name ? name : L"", 0);
        else
            TextAppendCodedToBuffer(&one, name && *name ? name : TextEncode(TEXT_EMPTY));
        // The separator goes in front of every item but the first, so three items get two.
        if (i)
            TextAppendParamsToBuffer(&line, TEXT_JOIN, TEXT_PARAM_STR1, L". ", 0);
        TextAppendCodedToBuffer(&line, one.Ptr());
    }
    CtlTextMlSetCodedText(text, line.Ptr());
}

void TradeCart::OnNotify(const FrameMsgNotify* n) {
    if (!n || n->controlId != GM_TRADE_CART_CHILD_SPLIT || n->notifyId != 6)
        return;
    // The answer may come long after the drop: the item must still be one
    // the cart would take.
    const uint32_t item = FrameGetUserData(n->frameId), count = (uint32_t)n->notifyData;
    if (FrameIsValid(n->frameId))
        FrameDestroy(n->frameId);
    // A zero count must stop here: Add would read it as an open amount and could bring the dialog
    // up again.
    if (!count || !Takes(GM_TRADE_CART_DRAG_BAG, item)) {
        LogMsg(LOG_FAILURE, "Trade cart: the split answer for item %u is no longer taken", item);
        return;
    }
    Add(item, count, true);
}

int32_t TradeCart::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    const uint32_t value = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    case GM_TRADE_CART_MSG_ADD:
        // Added on the owner's behalf, so no notification follows. A count of 0 still lets a stack
        // open the split dialog.
        if (const GmTradeCartItem* add = (const GmTradeCartItem*)payload)
            Add(add->item, add->count, false);
        break;
    case GM_TRADE_CART_MSG_KEEP:
        if (m_used)
            m_flags &= ~FLAG_PLAYER;
        break;
    case GM_TRADE_CART_MSG_CLEAR: Clear(); break;
    case GM_TRADE_CART_MSG_DROP_LAST:
        // Silent, unlike GM_TRADE_CART_MSG_CLEAR, which reports each item it removes.
        if (m_used)
            Remove(m_used - 1, false);
        break;
    case GM_TRADE_CART_MSG_SET_DISABLED:
        m_disabled = value != 0;
        // OnPaint draws the cover from m_disabled, so the content must be painted again to show or
        // drop it.
        FrameClearContent(frameId);
        break;
    case GM_TRADE_CART_MSG_SET_LOCKED:
        m_flags = value ? m_flags | FLAG_LOCKED : m_flags & ~FLAG_LOCKED;
        break;
    case GM_TRADE_CART_MSG_GET_COUNT:
        if (reply)
            *(uint32_t*)reply = m_used;
        *answered = true;
        break;
    case CART_ASK_DISABLED:
        if (reply)
            *(uint32_t*)reply = m_disabled;
        *answered = true;
        break;
    case CART_ASK_ADD:
        // {slot code, item}: the player's drop of an item, or with item 0
        // the slot's item taken out (a double click or a drag away).
        if (const uint32_t* asked = (const uint32_t*)payload; asked && !m_disabled) {
            // Count 0 leaves the amount to Add, which asks the player when the item is a stack.
            if (asked[1])
                Add(asked[1], 0, true);
            else
                Remove(asked[0], true);
        }
        *answered = true;
        break;
    case CART_ASK_TAKES:
        if (reply)
            *(uint32_t*)reply = Takes(GM_TRADE_CART_DRAG_BAG, value) || Takes(GM_TRADE_CART_DRAG_BAG_OTHER, value);
        *answered = true;
        break;
    }
    return 0;
}

int32_t TradeCart::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (!payload)
        return 0;
    if (const UiMsgBagItem* bag = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
        if (const int at = Find(bag->itemId); at >= 0)
            Remove((unsigned)at, true);
        return 0;
    }
    // The other two subscribed messages are both read as UiMsgItem, so a new subscription with a
    // different payload needs its own branch above.
    const uint32_t item = ((const UiMsgItem*)payload)->itemId;
    const int      at = Find(item);
    if (at < 0)
        return 0;
    // An item that left the player's inventory leaves the cart.
    if (!ItemCliHasPlayerInventory() || ItemCliGetInventoryId(item) != ItemCliGetPlayerInventoryId())
        Remove((unsigned)at, true);
    else {
        // The item stays with the same count; it is shown again so that a changed icon or name
        // reaches the slot and the text.
        Show((unsigned)at, item, m_counts[at]);
        Describe();
    }
    return 0;
}

void TradeCart::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float line = FrameGetLineHeight(frameId), margin = line / 2;
    // A cart narrower than one line of text gets width 0 here, not a negative one.
    const float width = std::max(0.0f, layout->width - line);
    const FrameId text = FrameGetChild(frameId, GM_TRADE_CART_CHILD_DESCRIPTION);
    const FrameId list = FrameGetChild(frameId, GM_TRADE_CART_CHILD_LIST);
    const Vec2 textSize = text ? FrameMeasure(text, {width, 0}) : Vec2{0, 0};
    const Vec2 listSize = list ? FrameMeasure(list, {width, 0}) : Vec2{0, 0};
    // Works upward from the bottom edge. With height 200, line height 16, text 32 high and slots
    // 64 high, the text starts at 200 - 8 - 32 = 160 and the slots at 96. Spare height therefore
    // ends up above the slots.
    float y = layout->height - margin - textSize.y;
    if (text)
        FrameSetRect(text, {margin, y}, {width, textSize.y});
    y -= listSize.y;
    if (list)
        FrameSetRect(list, {margin, y}, {listSize.x, listSize.y});
}

void TradeCart::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float line = FrameGetLineHeight(frameId);
    const FrameId text = FrameGetChild(frameId, GM_TRADE_CART_CHILD_DESCRIPTION);
    const FrameId list = FrameGetChild(frameId, GM_TRADE_CART_CHILD_LIST);
    // The slots set the width and the text wraps to it, so the list has to be measured first. The
    // extra one and a half lines are half a line below the text and a full line above the slots:
    // at line height 16, 32 + 64 + 24 = 120.
    const Vec2 listSize = list ? FrameMeasure(list, {0, 0}) : Vec2{0, 0};
    const Vec2 textSize = text ? FrameMeasure(text, {listSize.x, 0}) : Vec2{0, 0};
    *measure->result = {listSize.x + line, textSize.y + listSize.y + 1.5f * line};
}

// ---- a slot ---------------------------------------------------------------------

constexpr uint32_t SLOT_PRESSED = 0x1, SLOT_DRAGGING = 0x2;

// A slot keeps no item of its own: the item image procedure underneath holds it, and Item asks for
// it when needed. The slot turns mouse and drag events into questions for the cart and never
// changes its content itself; the new item arrives through the cart's Show.
class TradeCartSlot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { SetLook(SLOT_LOOK); }
    void OnDestroy() override {
        // OnDragSourceEnd normally removes the drag frame; this covers a slot destroyed during the
        // drag.
        if (m_state & SLOT_DRAGGING)
            FrameDestroyDragFrame();
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            *measure->result = {SLOT_W, SLOT_H};
            Answer(0);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // In a disabled cart no press is recorded, so OnMouseMove can't start a drag either.
        if (!mouse || mouse->button != 0 || Ask(CART_ASK_DISABLED, 0))
            return;
        if (mouse->doubleClick) {
            // Item 0 asks the cart to take out whatever this slot holds.
            Ask(CART_ASK_ADD, 0);
            return;
        }
        m_press = {mouse->x, mouse->y};
        m_state |= SLOT_PRESSED;
    }
    void OnButtonUp(const FrameMsgMouse*) override { m_state &= ~SLOT_PRESSED; }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        // Passes only when the press bit is set and the drag bit is clear, so moves after the drag
        // has begun are ignored.
        if (!mouse || (m_state & (SLOT_PRESSED | SLOT_DRAGGING)) != SLOT_PRESSED)
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        const uint32_t item = Item();
        if (!item || dx * dx + dy * dy < DRAG_START_DISTANCE2)
            return;
        const GmCtlItemImageCreate shown = {DRAG_LOOK, 0, item, GM_CTL_ITEM_TYPE_ITEM};
        if (const FrameId image = FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&shown, DRAG_SIZE, DRAG_HOLD)) {
            uint32_t count = 0;
            // The drag image is created without a count, so the one this slot shows is copied
            // over.
            FrameSendMsg(frameId, GM_CTL_ITEM_MSG_GET_STACK, nullptr, &count);
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_STACK, (const void*)(uintptr_t)count, nullptr);
        }
        // Set before FrameDragStart because OnDragSourceEnd ignores any end that comes without
        // this bit.
        m_state |= SLOT_DRAGGING;
        SetLook(m_look | GM_CTL_ITEM_FLAG_SELECTED);
        const uint32_t data[1] = {item};
        FrameDragStart(frameId, 0, 0, GM_TRADE_CART_DRAG_OUT, data, sizeof(data));
    }
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        if (!(m_state & SLOT_DRAGGING))
            return;
        FrameDestroyDragFrame();
        // Clears the press bit as well, so another drag needs a new press.
        m_state = 0;
        const FrameId id = frameId;
        SetLook(m_look & ~GM_CTL_ITEM_FLAG_SELECTED);
        // Comes last: the removal is reported to the cart's owner, who may destroy the cart and
        // this slot with it.
        if (drag && drag->accept == DRAG_TAKEN && FrameIsValid(id))
            Ask(CART_ASK_ADD, 0);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || !drag->accept)
            return;
        // Asked on every drag message, so the answer and the highlight follow the cart's current
        // state.
        const bool takes = Dragged(drag) && Ask(CART_ASK_TAKES, Dragged(drag));
        *drag->accept = takes ? GM_TRADE_CART_DROP_ACCEPT : 0;
        SetLook(takes ? m_look | GM_CTL_ITEM_FLAG_HIGHLIGHT : m_look & ~GM_CTL_ITEM_FLAG_HIGHLIGHT);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        // Done before any test, so a refused drop loses its highlight too.
        SetLook(m_look & ~GM_CTL_ITEM_FLAG_HIGHLIGHT);
        const uint32_t item = Dragged(drag);
        // Dragged returns 0 for a null message, so drag is known to be set below this line. The
        // cart is asked again because its state may have changed since the last OnDragOver.
        if (!item || item == Item() || !Ask(CART_ASK_TAKES, item))
            return;
        if (drag->accept)
            *drag->accept = GM_TRADE_CART_DROP_ACCEPT;
        // The item goes to the cart's first free slot, whichever slot it was dropped on.
        Ask(CART_ASK_ADD, item);
    }
    void OnHover(const void* payload) override {
        // The pointer has left, and no further OnDragOver will come here to clear the highlight.
        if (!payload)
            SetLook(m_look & ~GM_CTL_ITEM_FLAG_HIGHLIGHT);
    }

private:
    // Returns 0 unless the drag is one of the two bag kinds, so an item dragged out of a cart slot
    // is not accepted by another slot. The data must begin with the item id.
    static uint32_t Dragged(const FrameMsgDragTarget* drag) {
        if (!drag || !drag->data ||
            (drag->kind != GM_TRADE_CART_DRAG_BAG && drag->kind != GM_TRADE_CART_DRAG_BAG_OTHER))
            return 0;
        return *(const uint32_t*)drag->data;
    }
    uint32_t Item() const {
        uint32_t item = 0;
        FrameSendMsg(frameId, GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
        return item;
    }
    // CART_ASK_ADD sends the address of a code and item pair and gives back 0. The other questions
    // carry the item in the pointer itself and return the cart's reply, or 0 if it gives none.
    uint32_t Ask(uint32_t question, uint32_t item) {
        // The parent is the frame list and its parent is the cart; another frame in between would
        // send the questions to the wrong place.
        const FrameId cart = FrameGetParent(FrameGetParent(frameId));
        uint32_t answer = 0;
        if (question == CART_ASK_ADD) {
            const uint32_t asked[2] = {(uint32_t)FrameGetChildCode(frameId), item};
            FrameSendMsg(cart, question, asked, nullptr);
        } else
            FrameSendMsg(cart, question, (const void*)(uintptr_t)item, &answer);
        return answer;
    }
    void SetLook(uint32_t look) {
        // Keeps the full set of bits, so callers can switch highlight or selection without losing
        // the other.
        m_look = look;
        FrameSendMsg(frameId, GM_CTL_ITEM_MSG_SET_FLAGS, (const void*)(uintptr_t)look, nullptr);
    }

    Vec2     m_press = {0, 0};
    uint32_t m_state = 0;
    uint32_t m_look = SLOT_LOOK;
};

}  // namespace

int32_t GmTradeCartProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TradeCart>(hdr, payload, reply);
}

// Runs the slot's handlers on top of the item image procedure, which answers the item, stack and
// flag messages.
int32_t GmTradeCartSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TradeCartSlot, GmCtlItemImageProc>(hdr, payload, reply);
}
