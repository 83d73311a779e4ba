// The drop-down list.  Its texts decode one by one: the list is repainted
// once the last of them has come (the selected one repaints when it comes),
// not once per text, and sorted when its order is next looked at, not each
// time no text is pending: texts answered at once (cached) left none pending
// after every add, and a long fill sorted once an item (quadratic).
#include "engine/controls/ctldroplist.h"

#include "engine/controls/ctlint.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

#include <algorithm>

namespace {

constexpr uint32_t POPUP_STYLE = 0x128;
// The typed prefix holds this many characters; further ones are dropped until the timer clears it.
constexpr uint32_t TYPE_AHEAD = 32;
constexpr uint32_t TIMER_TYPE_AHEAD = 0;

// Incremented before use, so the first key is 1 and 0 marks an item not yet prepared. As the lists
// share it, a text for an older request does not match an item that has since been given a new
// key.
uint32_t s_decodeKey = 0;  // shared by every drop list

// The text array holds two strings one after the other: the coded text with its terminator, then
// the decoded one. Coded "ab" and decoded "xyz" are stored as a b 0 x y z 0, with offset 3.
struct DropItem {
    uint32_t        key = 0;
    uint32_t        offset = 0xFFFFFFFFu;  // index of the decoded text; -1 while pending
    uint32_t        data = 0;
    TArray<wchar_t> text{128};
    bool            selectable = true;

    bool           Pending() const { return offset == 0xFFFFFFFFu; }
    // The pointer leads into the text array, so it must not be kept across an append, which may
    // move the storage. A pending item reads as empty.
    const wchar_t* Decoded() const { return Pending() ? L"" : text.Ptr() + offset; }
};

struct DropList : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // Owned pointers, deleted in Clear. An item keeps its address when the array grows or is
    // sorted; Sort and the font change rely on that.
    TArray<DropItem*>   items;
    wchar_t             typed[TYPE_AHEAD] = {};
    uint32_t            typedCount = 0;
    float               maxHeight = 2000.0f;
    // An index into items, or -1 for none. It names a place, not an item, so whatever reorders
    // items must adjust it, as Sort does.
    int32_t             selection = -1;
    CtlDropListSortFunc sortFunc = nullptr;
    uint32_t            pending = 0;  // items waiting for their text
    bool                unsorted = false;  // sort before the order is next used
    uint32_t            nextIndex = 0;  // where the next text is likely to belong
    // Lets a loop that holds item pointers notice that Clear has deleted them; see the font change
    // in Message.
    uint32_t            clears = 0;

    ~DropList() { Clear(); }
    // Leaves selection alone, so a caller that keeps using the list must reset it. A text that
    // arrives later for a deleted item finds no matching key and is ignored.
    void Clear() {
        for (DropItem* item : items)
            delete item;
        items.Clear();
        pending = 0;
        nextIndex = 0;
        unsorted = false;
        ++clears;
    }
};

// The popup's id is looked up each time instead of being stored, so a popup destroyed elsewhere is
// seen as closed at once.
FrameId Popup(const DropList* d) { return FrameGetChild(d->frameId, CTL_LIST); }

// The size is invalidated too because the measured width depends on the decoded texts.
void Repaint(FrameId f) {
    FrameClearContent(f);
    FrameInvalidateSize(f);
}

// The item waits for its text under a new key; false when the decoder
// would refuse the coded text (it is shown empty, never pending).
bool Prepare(DropList* d, DropItem* item) {
    // A fresh key makes an answer to the item's earlier request stale.
    item->key = ++s_decodeKey;
    item->offset = 0xFFFFFFFFu;
    if (!TextValidateCoded(item->text.Ptr())) {
        // The offset points at an added terminator, so Decoded() gives an empty string. For a
        // coded text of 6 characters with its terminator, offset is 6 and text[6] is 0.
        item->offset = item->text.Count();
        item->text.Add(0);
        return false;
    }
    // Counted before the request goes out, because the answer may arrive inside FrameDecodeText
    // and decrement it.
    ++d->pending;
    return true;
}

// The item's coded text is copied for the request: a text answered at once
// is appended to the same array.
void Request(DropList* d, const DropItem* item) {
    wchar_t        local[128];
    TArray<wchar_t> heap;
    const wchar_t* coded = local;
    // The count includes the terminator, so texts of up to 127 characters use the stack and longer
    // ones the heap.
    if (item->text.Count() <= 128) {
        memcpy(local, item->text.Ptr(), item->text.Count() * sizeof(wchar_t));
    } else {
        heap.AddRange(item->text.Ptr(), item->text.Count());
        coded = heap.Ptr();
    }
    FrameDecodeText(d->frameId, coded, item->key);
}

void Decode(DropList* d, DropItem* item) {
    if (Prepare(d, item))
        Request(d, item);
}

void Add(DropList* d, const wchar_t* text, uint32_t data, bool selectable) {
    if (!ALWAYS_TEXT(text, "text"))
        return;
    DropItem* item = new DropItem;
    item->data = data;
    item->selectable = selectable;
    item->text.AddRange(text, StrLen(text) + 1);
    // The item must be in the list before it is decoded: the answer is matched by searching items
    // for its key, and it can come during Decode.
    d->items.Add(item);
    d->unsorted = d->sortFunc != nullptr;
    Decode(d, item);
}

// A stable sort of the decoded texts, once none is pending (it runs again
// when the last comes); the selected item stays selected.
void Sort(DropList* d) {
    // With texts still pending this returns and leaves unsorted set, so a later message tries
    // again.
    if (!ALWAYS_TEXT(d->sortFunc, "prop->sortFunc") || d->pending)
        return;
    d->unsorted = false;
    // Remembered by pointer, since the sort changes the indices; the loop at the end finds its new
    // place.
    const DropItem* selected = d->selection >= 0 && (uint32_t)d->selection < d->items.Count()
                                   ? d->items[(uint32_t)d->selection]
                                   : nullptr;
    DropItem** p = d->items.Ptr();
    const CtlDropListSortFunc after = d->sortFunc;
    // The callback answers whether its first text belongs after its second, so a goes first when b
    // belongs after a: with "apple" as a and "pear" as b it is asked about pear, apple. It must
    // answer 0 for equal entries, or the strict ordering that std::stable_sort requires is broken.
    std::stable_sort(p, p + d->items.Count(), [after](const DropItem* a, const DropItem* b) {
        return after(b->Decoded(), b->data, a->Decoded(), a->data) != 0;
    });
    if (selected)
        for (uint32_t i = 0; i < d->items.Count(); ++i)
            if (p[i] == selected)
                d->selection = (int32_t)i;
}

// Fields the control does not fill in stay null or 0, which means the standard popup procedure and
// no offsets.
CtlDropListPopup PopupQuery(FrameId f) {
    CtlDropListPopup reply = {nullptr, 0, 0, 0, 0};
    FrameSendMsg(f, CTL_DROPLIST_MSG_POPUP_QUERY, nullptr, &reply);
    return reply;
}

// A mouse move over the popup with no button held selects the row under it.
int32_t HoverProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE && payload) {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        // Moves with the left button held are a drag, which Message handles in its own mouse move
        // case.
        if (!m->buttonState) {
            // The row starts as none, so an unanswered or missed hit test selects nothing.
            CtlListHitTest hit = {m->x, m->y, CTL_LIST_NONE, CTL_LIST_NONE};
            FrameSendMsg(hdr->frameId, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
            if (hit.row != CTL_LIST_NONE && FrameIsValid(hdr->frameId))
                CtlListSelect(hdr->frameId, hit.row);
        }
    }
    return FrameIsValid(hdr->frameId) ? FrameDefProc(hdr, payload, reply) : 0;
}

void Open(DropList* d, uint32_t styles) {
    const FrameId f = d->frameId;
    if (!ALWAYS_TEXT(!Popup(d), "!FrameGetChild(frameId, CTL_LIST)"))
        return;
    const CtlDropListPopup q = PopupQuery(f);
    // The query runs the control's procedures, which may destroy the frame, and d with it.
    if (!FrameIsValid(f))
        return;
    // CTL_LIST is the child id by which Popup finds the window and the notify case recognises its
    // messages.
    const FrameId popup = FrameCreate(f, POPUP_STYLE, CTL_LIST, q.popupProc ? q.popupProc : CtlDropListPopupProc,
                                      0, nullptr);
    if (!popup)
        return;
    FrameAddClass(popup, HoverProc, 0);
    // Rows go in by item order with none left out, because Message later takes a popup row number
    // as an index into items.
    for (uint32_t i = 0; i < d->items.Count() && FrameIsValid(popup); ++i) {
        const DropItem* item = d->items[i];
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        row.flags = ((styles & CTL_DROPLIST_STYLE_LIST_TEXT_FLAG) ? CTL_LIST_ITEM_CHAR_BREAK : 0) |
                    (item->selectable ? 0 : CTL_LIST_ITEM_NOT_SELECTABLE);
        TArray<wchar_t> coded(128);
        // The row receives the coded text, not the decoded one. A pending item's array holds just
        // the coded string; otherwise the copy stops at the first terminator, which leaves a
        // decoded text behind it out.
        coded.AddRange(item->text.Ptr(), item->offset == 0xFFFFFFFFu ? item->text.Count() : StrLen(item->text.Ptr()) + 1);
        row.text = coded.Ptr();
        CtlListInsert(popup, &row);
    }
    if (!FrameIsValid(popup))
        return;
    if (d->selection >= 0)
        CtlListSelect(popup, (uint32_t)d->selection);
    // The list itself takes keys and focus, so arrows and typed characters reach KeyDown and
    // TypeAhead while the popup is open. Close undoes the registration under the same style test.
    if (FrameIsValid(f) && (styles & CTL_STYLE_FOCUSABLE)) {
        FrameRegisterAllKeys(f, 0);
        FrameSetFocus(f);
    }
    if (FrameIsValid(f))
        FrameInvalidateLayout(f);
}

// Some callers do not check for a popup first, so Popup(d) may be 0 here. Destroying the popup
// notifies this list and then its parent, which may destroy the list; after that f is tested and d
// is not read.
void Close(DropList* d, uint32_t styles) {
    const FrameId f = d->frameId;
    FrameDestroy(Popup(d));
    if (FrameIsValid(f) && (styles & CTL_STYLE_FOCUSABLE))
        FrameUnregisterAllKeys(f);
}

// The user chose an index: store it, repaint, tell the parent and the popup.
void Choose(DropList* d, int32_t index) {
    // Choosing the current item again repaints nothing and notifies no one.
    if (index == d->selection)
        return;
    const FrameId f = d->frameId;
    // Stored before the notification, so a parent that asks for the selection while handling it
    // gets the new index.
    d->selection = index;
    Repaint(f);
    FrameNotify(f, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)(uint32_t)index, 0);
    // The parent may have destroyed the list or closed the popup while being notified.
    if (FrameIsValid(f) && Popup(d))
        CtlListSelect(Popup(d), (uint32_t)index);
}

// Type-ahead over the characters typed (not the keys pressed).
void TypeAhead(DropList* d, wchar_t c) {
    const FrameId f = d->frameId;
    if (d->typedCount < TYPE_AHEAD)
        d->typed[d->typedCount++] = c;
    for (uint32_t i = 0; i < d->items.Count(); ++i) {
        // Texts are cut to the length of the prefix buffer plus a terminator, which is enough to
        // compare all that can be typed.
        wchar_t text[TYPE_AHEAD + 1];
        StrCopy(text, d->items[i]->Decoded(), TYPE_AHEAD + 1);
        // A prefix match that ignores case: typed "ne" finds "New", while "N" is too short. The
        // first match in list order wins.
        if (StrLen(text) >= d->typedCount && !StrCmpI(text, d->typed, d->typedCount)) {
            Choose(d, (int32_t)i);
            // The loop must end here: Choose notifies the parent, which may destroy the list and
            // its items.
            break;
        }
    }
    if (!FrameIsValid(f))
        return;
    // Each character restarts the one-second timer; when it runs out, the timer case empties the
    // prefix and the next character starts a new one.
    FrameKillTimer(f, TIMER_TYPE_AHEAD);
    FrameSetTimer(f, TIMER_TYPE_AHEAD, 1.0f);
}

// True when the key was consumed.
bool KeyDown(DropList* d, uint32_t styles, uint32_t key) {
    const bool open = Popup(d) != 0;
    const int32_t count = (int32_t)d->items.Count();
    switch (key) {
    case CTL_KEY_ESCAPE:
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        // While closed, Escape and Enter are not consumed and go on to FrameDefProc.
        if (!open)
            return false;
        Close(d, styles);
        return true;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        if (!open) {
            Open(d, styles);
            if (FrameIsValid(d->frameId))
                FrameNotify(d->frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        } else if (d->selection + 1 < count) {
            Choose(d, d->selection + 1);
        }
        return true;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        if (!open)
            return false;
        // Up stops at the first item, but with nothing selected it starts from the last one.
        if (d->selection > 0)
            Choose(d, d->selection - 1);
        else if (d->selection < 0 && count)
            Choose(d, count - 1);
        return true;
    default:
        // Other keys while open are the type-ahead's (as characters).
        return open && (styles & CTL_STYLE_FOCUSABLE);
    }
}

// The row of the popup under a point of the drop list, or CTL_LIST_NONE.
uint32_t RowAt(DropList* d, float x, float y) {
    const FrameId popup = Popup(d);
    if (!popup)
        return CTL_LIST_NONE;
    // The hit test expects popup coordinates, while the mouse messages here carry the drop list's
    // own.
    const Vec2 p = FrameMapPoint(d->frameId, Vec2{x, y}, popup);
    CtlListHitTest hit = {p.x, p.y, CTL_LIST_NONE, CTL_LIST_NONE};
    FrameSendMsg(popup, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    return hit.row;
}

void PlacePopup(DropList* d, const FrameMsgLayout* l) {
    const FrameId popup = Popup(d);
    if (!popup)
        return;
    const FrameRectF rect = {0, 0, l->width, l->height};
    const CtlDropListPopup q = PopupQuery(d->frameId);
    if (!FrameIsValid(popup))
        return;
    const float w = rect.x1 - rect.x0;
    // The popup is measured at the list's width, with maxHeight as the available height.
    const float h = FrameMeasure(popup, Vec2{w, d->maxHeight}).y;
    // The offset moves the left edge and narrows the popup, the extension moves the right edge.
    // Width 200, offset 10 and extension 4 give a popup from 10 to 204, which is 194 wide.
    const Vec2 size = {w - q.xOffset + q.widthExtension, h};
    // The y axis points up and the position is the lower edge. With a list 20 high, a popup 100
    // high and no offsets, it spans -100 to 0; if that falls below the screen it spans 20 to 120
    // instead.
    Vec2 pos = {rect.x0 + q.xOffset, rect.y0 - h + q.yOffsetBelow};
    // Above the drop list when below it the popup would leave the screen.
    if (FrameMapPoint(d->frameId, pos, 0).y < 0)
        pos.y = rect.y1 + q.yOffsetAbove;
    FrameSetRect(popup, pos, size);
}

void DrawBackground(DropList* d, const FrameElementParam* e) {
    const FrameRectF& r = e->rect;
    // The square at the right end is as wide as the list is high, but not wider than the list: 200
    // by 20 gives a square from 180 to 200. Its colour shows whether the popup is open.
    const float side = std::min(r.y1 - r.y0, r.x1 - r.x0);
    FrameElementParam part = *e;
    part.model = nullptr;
    part.rect = FrameRectF{r.x1 - side, r.y0, r.x1, r.y1};
    CtlDrawSolidElement(d->frameId, &part, Popup(d) ? 0xFF8080FF : 0xFF404040);
    part.rect = FrameRectF{r.x0, r.y0, r.x1 - side, r.y1};
    CtlDrawSolidElement(d->frameId, &part, 0xFF202020);
}

// Messages that read or change items by their place: the sort waits for them.
bool ReadsOrder(const FrameMsgHdr* hdr, const void* payload) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_CHAR:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_NOTIFY:
    case CTL_DROPLIST_MSG_OPEN:
    case CTL_DROPLIST_MSG_GET_SELECTION:
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT:
    case CTL_DROPLIST_MSG_GET_ITEM_DATA:
    case CTL_DROPLIST_MSG_SET_SELECTION: return true;
    case CTL_DROPLIST_MSG_SET_ITEM_DATA:  // index -1: the item just added, wherever it goes
        return payload && ((const CtlDropListData*)payload)->index != CTL_DROPLIST_INDEX_NULL;
    default: return false;
    }
}

int32_t Message(DropList* d, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Many cases notify the parent or destroy the popup, which can end this frame and free d. They
    // test f before touching d again.
    const FrameId f = hdr->frameId;
    const uint32_t styles = hdr->styles;
    // The function is tested as well, because setting a null sort function leaves unsorted as it
    // was.
    if (d->unsorted && !d->pending && d->sortFunc && ReadsOrder(hdr, payload))
        Sort(d);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        if (payload && ((const FrameElementParam*)payload)->kind == FRAME_ELEMENT_BACKGROUND) {
            DrawBackground(d, (const FrameElementParam*)payload);
            return 1;
        }
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || d->selection < 0 || (uint32_t)d->selection >= d->items.Count())
            break;
        const DropItem* item = d->items[(uint32_t)d->selection];
        // A pending text draws nothing; its arrival repaints the list.
        if (item->Pending() || !(p->layerFlags & (1u << FRAME_LAYER_TEXT)))
            break;
        const FrameTextBlock block = {item->Decoded(), FRAME_TEXT_TO_END, FrameRectF{0, 0, p->width, p->height},
                                      0, 0, 0, nullptr, nullptr};
        // Sent to the list itself, so a procedure added to it can draw the text its own way; the
        // default is in the draw text case below.
        FrameSendMsg(f, CTL_DROPLIST_MSG_DRAW_TEXT, &block, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        if (reply)
            *(FrameInsets*)reply = FrameInsets{0, 0, 16, 0};
        return 0;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        if (key && KeyDown(d, styles, key->key))
            return 0;
        break;
    }
    case FRAME_MSG_CHAR: {
        const FrameMsgChar* c = (const FrameMsgChar*)payload;
        // Characters below 32 are control characters and do not take part in type-ahead; a space
        // does.
        if (c && Popup(d) && (styles & CTL_STYLE_FOCUSABLE) && c->character >= 32) {
            TypeAhead(d, (wchar_t)c->character);
            return 0;
        }
        break;
    }
    case FRAME_MSG_FOCUS:
        // Any focus message other than gaining it closes the popup.
        if ((uintptr_t)payload != 1)
            Close(d, styles);
        if (FrameIsValid(f))
            FrameClearContent(f);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        if (!m || m->button != 0)
            break;
        if (Popup(d)) {
            Close(d, styles);
        } else {
            Open(d, styles);
            if (FrameIsValid(f))
                FrameNotify(f, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        // Dragging with the button held marks the row in the popup without changing the selection;
        // the release chooses it.
        if (m && (m->buttonState & 1) && Popup(d)) {
            const uint32_t row = RowAt(d, m->x, m->y);
            // The hit test sent by RowAt may have closed the popup, so it is looked up again.
            if (row != CTL_LIST_NONE && Popup(d))
                CtlListSelect(Popup(d), row);
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        if (!m || m->button != 0 || !Popup(d))
            break;
        const uint32_t row = RowAt(d, m->x, m->y);
        // A release outside the rows leaves the popup open, so a plain click on the list opens it
        // and it stays.
        if (row == CTL_LIST_NONE || row >= d->items.Count())
            break;
        // Releasing on the current selection notifies no one, but the popup still closes.
        Choose(d, (int32_t)row);
        if (FrameIsValid(f))
            Close(d, styles);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (!n || n->controlId != CTL_LIST)
            break;
        // The closing is reported from here, whatever destroyed the popup, so Close needs no
        // notification of its own.
        if (n->notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            FrameNotify(f, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
            if (FrameIsValid(f)) {
                Repaint(f);
                FrameInvalidateLayout(f);
            }
        } else if (n->notifyId == FRAME_NOTIFY_CHILD_CREATED) {
            Repaint(f);
            FrameInvalidateLayout(f);
        } else if ((n->notifyId == CTL_LIST_NOTIFY_ACTIVATE || n->notifyId == CTL_LIST_NOTIFY_CONTEXT) &&
                   n->notifyData && n->frameId == Popup(d)) {
            const uint32_t row = ((const CtlListNotifyPoint*)n->notifyData)->row;
            if (row < d->items.Count())
                Choose(d, (int32_t)row);
            if (FrameIsValid(f))
                Close(d, styles);
        }
        break;
    }
    case FRAME_MSG_SHOW:
        if ((uintptr_t)payload == 0)
            Close(d, styles);
        break;
    case FRAME_MSG_LAYOUT:
        if (payload)
            PlacePopup(d, (const FrameMsgLayout*)payload);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (!m || !m->result)
            break;
        const float L = FrameGetLineHeight(f);
        // The width is that of the widest decoded text and at least one line height: a line of 16
        // and texts of 40 and 75 give 75 by 16. Pending texts are left out, and the size is asked
        // again once they have come.
        float w = L;
        for (const DropItem* item : d->items)
            if (!item->Pending() && item->Decoded()[0])
                w = std::max(w, FrameMeasureText(f, item->Decoded(), FRAME_TEXT_TO_END,
                                                 FrameRectF{0, 0, m->width, m->height}, 0, FRAME_TEXT_STYLE_DEFAULT,
                                                 0, nullptr)
                                    .x);
        *m->result = Vec2{w, L};
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        Repaint(f);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* t = (const FrameMsgTextDecoded*)payload;
        if (!t || !t->text)
            break;
        // Texts mostly come in the order asked: look where the last one was
        // first.
        const uint32_t count = d->items.Count();
        for (uint32_t n = 0; n < count; ++n) {
            // The search goes round the list once from nextIndex: 4 of 5 items gives 4, 0, 1, 2,
            // 3. nextIndex may equal the count, and the remainder brings it back to 0.
            const uint32_t i = (d->nextIndex + n) % count;
            DropItem*      item = d->items[i];
            // If no item has the key, the answer belongs to a removed item or a replaced request
            // and is dropped.
            if (item->key != t->key)
                continue;
            if (!ALWAYS_TEXT(item->Pending(), "ptr->offset == (unsigned)-1"))
                break;
            d->nextIndex = i + 1;
            // Taken before the append, so it is the index at which the decoded text begins.
            item->offset = item->text.Count();
            item->text.AddRange(t->text, StrLen(t->text) + 1);
            if (d->pending)
                --d->pending;
            // The order depends on the decoded texts, so each arrival makes it doubtful again.
            d->unsorted = d->sortFunc != nullptr;
            if (!d->pending || (int32_t)i == d->selection)
                Repaint(f);
            break;
        }
        break;
    }
    case FRAME_MSG_FONT_SET: {
        // All wait before any is asked, so none is sorted away while asking.
        d->pending = 0;
        d->nextIndex = 0;
        TArray<DropItem*> asked;
        asked.SetCount(d->items.Count(), 0);  // room for all, asked for once
        for (DropItem* item : d->items) {
            // Cuts the old decoded text off, leaving the coded string with its terminator. Without
            // this, the array would hold more than the coded text while the item is pending.
            if (!item->Pending())
                item->text.SetCount(item->offset);
            if (Prepare(d, item))
                asked.Add(item);
        }
        // A request answered at once can lead to the list being cleared, which deletes the items
        // in asked. The changed count ends the loop before such a pointer is used; the frame is
        // tested first because d goes with it.
        const uint32_t clears = d->clears;
        for (uint32_t i = 0; i < asked.Count() && FrameIsValid(f) && d->clears == clears; ++i)
            Request(d, asked[i]);
        if (!FrameIsValid(f))
            return 0;
        break;
    }
    case FRAME_MSG_TIMER:
        if (payload && ((const FrameMsgTimer*)payload)->code == TIMER_TYPE_AHEAD)
            d->typedCount = 0;
        break;
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_ITEM_DATA: {
        const CtlDropListAdd* a = (const CtlDropListAdd*)payload;
        if (ALWAYS_TEXT(a && a->text, "text"))
            Add(d, a->text, a->data, hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM);
        return 0;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        // The popup goes first, since its rows stand for the items about to be deleted.
        Close(d, styles);
        if (!FrameIsValid(f))
            return 0;
        d->Clear();
        d->selection = -1;
        Repaint(f);
        return 0;
    case CTL_DROPLIST_MSG_CLOSE:
        Close(d, styles);
        return 0;
    case CTL_DROPLIST_MSG_GET_COUNT:
        // The get messages write their answer through the payload, because CtlSendPtr carries no
        // reply.
        if (payload)
            *(uint32_t*)payload = d->items.Count();
        return 0;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        if (payload)
            *(int32_t*)payload = d->selection;
        return 0;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
        const CtlDropListText* t = (const CtlDropListText*)payload;
        if (!t || !t->buffer || !t->size)
            return 0;
        ASSERT_TEXT(t->index < d->items.Count(), "index < m_count");
        // A pending item or an index out of range gives an empty string.
        StrCopy(t->buffer, t->index < d->items.Count() ? d->items[t->index]->Decoded() : L"", t->size);
        return 0;
    }
    case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
        CtlDropListData* data = (CtlDropListData*)payload;
        if (!data)
            return 0;
        if (ALWAYS_TEXT(data->index < d->items.Count(), "msg->index < prop->items.Count()"))
            data->data = d->items[data->index]->data;
        return 0;
    }
    case CTL_DROPLIST_MSG_OPEN:
        // An open popup is left as it is, since Open requires that there is none.
        if (!Popup(d))
            Open(d, styles);
        return 0;
    case CTL_DROPLIST_MSG_SET_MAX_HEIGHT:
        if (payload) {
            d->maxHeight = *(const float*)payload;
            if (Popup(d))
                FrameInvalidateLayout(f);
        }
        return 0;
    case CTL_DROPLIST_MSG_SET_SELECTION: {
        const uint32_t index = (uint32_t)(uintptr_t)payload;
        ASSERT_TEXT(index == CTL_DROPLIST_INDEX_NULL || index < d->items.Count(),
                    "selection == (unsigned)-1 || selection < prop->items.Count()");
        if (index != CTL_DROPLIST_INDEX_NULL && index >= d->items.Count())
            return 0;
        // CTL_DROPLIST_INDEX_NULL means the last item, not none: with 3 items it selects 2, and
        // with an empty list it gives -1.
        const int32_t selection = index == CTL_DROPLIST_INDEX_NULL ? (int32_t)d->items.Count() - 1 : (int32_t)index;
        if (selection != d->selection) {
            // Set by the program, so the parent gets no selected notification, unlike in Choose.
            d->selection = selection;
            Repaint(f);
            if (Popup(d))
                CtlListSelect(Popup(d), selection < 0 ? CTL_LIST_NONE : (uint32_t)selection);
        }
        return 0;
    }
    case CTL_DROPLIST_MSG_SET_SORT: {
        const CtlDropListSortFunc sort = (CtlDropListSortFunc)payload;
        if (sort != d->sortFunc) {
            d->sortFunc = sort;
            // Without a function the present order stays. With one, the repaint asked for here
            // leads to a paint message, which sorts.
            if (sort) {
                d->unsorted = true;
                Repaint(f);
            }
        }
        return 0;
    }
    case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
        const CtlDropListData* data = (const CtlDropListData*)payload;
        if (!data)
            return 0;
        ASSERT_TEXT(data->index == CTL_DROPLIST_INDEX_NULL || data->index < d->items.Count(),
                    "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        // On an empty list the subtraction wraps to the largest value, which the next test
        // rejects.
        const uint32_t index = data->index == CTL_DROPLIST_INDEX_NULL ? d->items.Count() - 1 : data->index;
        if (index < d->items.Count())
            d->items[index]->data = data->data;
        return 0;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        if (payload)
            FrameAddTextBlock(f, (const FrameTextBlock*)payload);
        return 0;
    default:
        break;
    }
    return FrameIsValid(f) ? FrameDefProc(hdr, payload, reply) : 0;
}

// The parameter may be null or point to coded texts one after another, ended by an empty one:
// "One", "Two", "" adds two items and selects the first.
void DropList::OnCreate(uintptr_t createParam) {
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    for (const wchar_t* p = (const wchar_t*)createParam; p && *p; p += StrLen(p) + 1)
        Add(this, p, 0, true);
    selection = items.Count() ? 0 : -1;
}

// Only the requests still waiting are cancelled here; the items themselves are freed by the
// destructor.
void DropList::OnDestroy() {
    for (DropItem* item : items)
        if (item->Pending())
            FrameCancelTextDecode(frameId, item->key);
}

int32_t DropList::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    *handled = true;
    return Message(this, hdr, payload, reply);
}

}  // namespace

int32_t CtlDropListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<DropList, CtlDefProc>(hdr, payload, reply);
}

// The popup is a list with a solid background: CtlListProc is named as its base and does the rest.
int32_t CtlDropListPopupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlListProc;
        return FrameDefProc(hdr, payload, reply);
    }
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT && payload &&
        ((const FrameElementParam*)payload)->kind == FRAME_ELEMENT_BACKGROUND) {
        CtlDrawSolidElement(hdr->frameId, (const FrameElementParam*)payload, 0xFF000000);
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Adds an item the user can choose; CtlDropListAddItemData differs in adding one that is marked
// not selectable.
void CtlDropListAddItem(FrameId frameId, const wchar_t* text, uint32_t data) {
    ASSERT_TEXT(text, "text");
    const CtlDropListAdd a = {text, data};
    if (text)
        CtlSendPtr(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &a);
}
void CtlDropListAddItemData(FrameId frameId, const wchar_t* text, uint32_t data) {
    ASSERT_TEXT(text, "text");
    const CtlDropListAdd a = {text, data};
    if (text)
        CtlSendPtr(frameId, CTL_DROPLIST_MSG_ADD_ITEM_DATA, &a);
}
uint32_t CtlDropListGetCount(FrameId frameId) {
    uint32_t count = 0;
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_GET_COUNT, &count);
    return count;
}
int32_t CtlDropListGetSelection(FrameId frameId) {
    int32_t selection = -1;
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &selection);
    return selection;
}
void CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t size, wchar_t* buffer) {
    // Emptied beforehand, so the caller gets a valid string even when nothing answers.
    if (buffer && size)
        buffer[0] = 0;
    const CtlDropListText t = {index, size, buffer};
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &t);
}
// The result is 0 when the index is out of range, which cannot be told from an item whose data is
// 0.
uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    CtlDropListData data = {index, 0};
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data);
    return data.data;
}
// The index is carried in the payload pointer itself. CTL_DROPLIST_INDEX_NULL selects the last
// item.
void CtlDropListSetSelection(FrameId frameId, uint32_t index) {
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_SET_SELECTION, (const void*)(uintptr_t)index);
}
void CtlDropListSetSort(FrameId frameId, CtlDropListSortFunc sortFunc) {
    CtlSendPtr(frameId, CTL_DROPLIST_MSG_SET_SORT, (const void*)sortFunc);
}
bool CtlDropListIsOpen(FrameId frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return frameId && FrameGetChild(frameId, CTL_LIST) != 0;
}
