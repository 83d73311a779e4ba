// The frame list and the selecting list.
//
// The items are the list's child frames in the frame system's child order,
// which is the list's order; nothing else keeps them.  Messages to items
// and notifications may destroy frames, so the selecting class re-checks
// the list after each one.
#include "engine/controls/ctlframelist.h"

#include "engine/controls/ctlint.h"

#include <utility>

namespace {

// Each added item gets these styles, and a frame taken from elsewhere must already have both.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;

// The state of one list: its handlers and a cache of the item order. A null layout or measure
// handler means the built-in stacking, and a null sort handler means items stay where they are
// put.
struct ListInstance : CtlInstance {
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    CtlFrameListLayoutProc  layoutProc = nullptr;
    CtlFrameListMeasureProc measureProc = nullptr;
    CtlFrameListSortProc    sort = nullptr;
    // The items in order while the child order is unchanged since
    // orderEdits and known sorted: a new item finds its place by halving.
    TArray<FrameId> order{1024};
    // The list's child edit count when the order was saved. A different count means the child list
    // has changed since and the saved order can't be used.
    uint32_t        orderEdits = 0;
    bool            orderKnown = false;
};

// The selection kept on top of the plain list. It is held as an item code rather than a frame id
// and looked up at each use, so a destroyed item is simply not found.
struct SelectInstance : CtlInstance {
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    bool    hasSelection = false;
    // Meaningful only while hasSelection is set, since 0 is also the value without a selection.
    int32_t code = 0;
};

FrameId First(FrameId list) { return FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); }
FrameId Last(FrameId list) { return FrameGetRelation(list, FRAME_RELATION_CHILD_LAST, 0); }
FrameId Next(FrameId list, FrameId item) { return FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, item); }
FrameId Prev(FrameId list, FrameId item) { return FrameGetRelation(list, FRAME_RELATION_CHILD_PREV, item); }

// The given item is itself a candidate, so callers looking for a neighbour pass the neighbour.
// Returns 0 when the walk runs off the end.
FrameId ShownFrom(FrameId list, FrameId item, bool forward) {
    while (item && !FrameIsShown(item))
        item = forward ? Next(list, item) : Prev(list, item);
    return item;
}

// The items that layout and measure see.
void CollectItems(FrameId list, bool all, TArray<FrameId>* items) {
    // A snapshot of the ids, so that callers can measure, place or sort items without walking the
    // live child list.
    items->SetAlloc(50, 0);
    for (FrameId item = First(list); item; item = Next(list, item)) {
        if (all || FrameIsShown(item))
            items->Add(item);
    }
}

// ---- sorting ----------------------------------------------------------------------

// Walks x forward past every item it belongs after, or backward past every
// item that belongs after it.
void Resort(FrameId list, FrameId x, CtlFrameListSortProc sort) {
    // A nonzero answer from sort(a, b) means that a belongs after b. The other items must already
    // be in order, as the walk stops at the first one that x doesn't pass: in 1 5 2 3 7, the 5
    // passes 2 and 3, stops at 7 and lands after 3. Equal items are not passed.
    FrameId n = Next(list, x);
    if (n && sort(x, n)) {
        FrameId passed = n;
        for (FrameId m = Next(list, n); m && sort(x, m); m = Next(list, m))
            passed = m;
        // With 0 the frame goes after the sibling and with 1 before it. Without a sibling, 0 puts
        // it first and 1 puts it last.
        FrameMoveSibling(x, 0, passed);
    } else {
        FrameId p = Prev(list, x);
        if (p && sort(p, x)) {
            FrameId passed = p;
            for (FrameId q = Prev(list, p); q && sort(q, x); q = Prev(list, q))
                passed = q;
            FrameMoveSibling(x, 1, passed);
        }
    }
    FrameInvalidateLayout(list);
}

// A new item c, created at the end of the list, goes to its place.
void InsertSortedByWalk(FrameId list, FrameId c, CtlFrameListSortProc sort) {
    // Tries the ends before walking: c goes to the front unless it belongs after the first item.
    // When c is not the last child and belongs at or behind the last one, it goes there directly;
    // otherwise Resort finds its place.
    FrameId f = First(list);
    if (!f || f == c || sort(c, f)) {
        FrameId g = Last(list);
        if (!g || g == c || sort(g, c)) {
            Resort(list, c, sort);
        } else {
            FrameMoveSibling(c, 0, g);
            FrameInvalidateLayout(list);
        }
    } else {
        FrameMoveSibling(c, 0, 0);
        FrameInvalidateLayout(list);
    }
}

// The handler's answer, or -1 once it has destroyed the list (whose items
// are then gone too).
int SortAnswer(FrameId list, CtlFrameListSortProc sort, FrameId a, FrameId b) {
    // Callers that must tell the cases apart have to test for a negative answer first, because -1
    // also counts as true.
    const int after = sort(a, b);
    return FrameIsValid(list) ? after : -1;
}

// The items other than the new last one c, in order; false when they are out
// of order or the list is gone.
bool LoadOrder(FrameId list, FrameId c, CtlFrameListSortProc sort, TArray<FrameId>* order) {
    order->SetCount(0);
    FrameId previous = 0;
    for (FrameId item = First(list); item && item != c; item = Next(list, item)) {
        // Comparing neighbours is enough to prove the whole order. The -1 for a destroyed list
        // counts as true here, so both failures leave through the same return.
        if (previous && SortAnswer(list, sort, previous, item))
            return false;
        order->Add(item);
        previous = item;
    }
    return true;
}

// The walk's result found by halving: in a sorted list the items that belong
// after c are a tail, and c goes before it.  An item equal to the first goes
// before it, as with the walk.  The order is held here while the handler
// runs, which may destroy the list and its instance.
void InsertSorted(ListInstance* l, FrameId c, uint32_t editsBefore) {
    // The frame id and the handler are copied out because the instance may be gone after any
    // handler call. Once comparing has begun, the instance is touched again only when each answer
    // has shown the list still alive.
    const FrameId list = l->frameId;
    const CtlFrameListSortProc sort = l->sort;
    // One edit since the order was known: c's arrival at the end.
    const bool cached = l->orderKnown && l->orderEdits == editsBefore && FrameGetChildEdits(list) == editsBefore + 1;
    // Cleared first, so that each early return leaves the cache off, and an insertion made from
    // within the handler doesn't use it either. Only the end of a full insertion sets it again.
    l->orderKnown = false;
    // LoadOrder stops at c, so it would miss items behind it. The walk copes with c in any
    // position.
    if (!cached && Last(list) != c) {
        InsertSortedByWalk(list, c, sort);
        return;
    }
    TArray<FrameId> order(std::move(l->order));
    if (!cached && !LoadOrder(list, c, sort, &order)) {
        // LoadOrder failed either because the items were out of order or because the list is gone;
        // only the first leaves something to do.
        if (FrameIsValid(list))
            InsertSortedByWalk(list, c, sort);
        return;
    }
    const FrameId* ids = order.Ptr();
    const unsigned n = order.Count();
    unsigned at = n;
    if (n) {
        // The first item is asked separately, which sends an equal item to the front. For 10 20 20
        // 30, a new 10 is not after the first and gets 0. A new 20 is, and halving then probes
        // index 2 (not after 20) and index 3 (after 20), so it gets 3, behind its equals.
        const int afterFirst = SortAnswer(list, sort, c, ids[0]);
        if (afterFirst < 0)
            return;
        unsigned lo = 0, hi = afterFirst ? n : 0;
        while (lo < hi) {
            const unsigned mid = lo + (hi - lo) / 2;
            const int after = SortAnswer(list, sort, ids[mid], c);
            if (after < 0)
                return;
            if (after)
                hi = mid;
            else
                lo = mid + 1;
        }
        at = lo;
    }
    // When at equals n, c is already in its place at the end and needs no move.
    if (at < n)
        FrameMoveSibling(c, 1, ids[at]);
    // The saved order has to mirror the child list, so c goes in at the same index. The edit count
    // is read after the move, so that it covers the move as well.
    order.Insert(at, c);
    l->order = std::move(order);
    l->orderEdits = FrameGetChildEdits(list);
    l->orderKnown = true;
    FrameInvalidateLayout(list);
}

// A stable bottom-up merge sort: runs of w items merge pairwise, a head of
// the second run going before the head of the first only when the first
// belongs after it, with w doubling until one run is left.  The merge runs
// on the ids, then the child list is brought into that order.
void SortAll(FrameId list, CtlFrameListSortProc sort) {
    TArray<FrameId> items(64), merged(64);
    CollectItems(list, true, &items);
    const unsigned n = items.Count();
    if (n < 2)
        return;
    merged.SetCount(n);
    for (unsigned w = 1; w < n; w *= 2) {
        for (unsigned start = 0; start < n; start += 2 * w) {
            // Both bounds are clamped to n, so a run without a partner is just copied: with n 5, w
            // 2 and start 4, mid and end are both 5.
            const unsigned mid = start + w < n ? start + w : n;
            const unsigned end = mid + w < n ? mid + w : n;
            unsigned a = start, b = mid, out = start;
            while (a < mid && b < end)
                merged[out++] = sort(items[a], items[b]) ? items[b++] : items[a++];
            while (a < mid)
                merged[out++] = items[a++];
            while (b < end)
                merged[out++] = items[b++];
        }
        items.Assign(merged.Ptr(), n);
        // The handler may have destroyed the list during the pass, and then there is no child list
        // left to reorder.
        if (!FrameIsValid(list))
            return;
    }
    bool moved = false;
    // Walks the child list beside the sorted ids and moves only what is out of place. To turn B C
    // A into A B C, A goes before B, then B and C match where they stand: one move instead of
    // three.
    FrameId at = First(list);
    for (unsigned i = 0; i < n; ++i) {
        if (!FrameIsValid(items[i]) || FrameGetParent(items[i]) != list)
            continue;  // gone or moved away during the sort
        if (at != items[i]) {
            FrameMoveSibling(items[i], 1, at);  // before the item in its place (0: to the end)
            moved = true;
        } else {
            // Advances only on a match, since a moved item lands in front of this one, which is
            // still to be placed.
            at = Next(list, at);
        }
    }
    if (moved)
        FrameInvalidateLayout(list);
}

// ---- layout --------------------------------------------------------------------------

void Layout(FrameId list, uint32_t style, const ListInstance* l, const FrameMsgLayout* msg) {
    TArray<FrameId> items(64);
    CollectItems(list, (style & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN) != 0, &items);
    // A handler replaces the built-in layout altogether; it gets the collected items and the
    // message.
    if (l->layoutProc) {
        l->layoutProc(&items, msg);
        return;
    }
    // Heights grow upwards, so the stack starts at the top edge and goes down: in a height of 100,
    // items of 30 and 20 get y 70 and 50. Items that don't fit get a negative y.
    float y = msg->height;
    for (FrameId item : items) {
        const Vec2 size = FrameMeasure(item, Vec2{msg->width, 0});
        y -= size.y;
        FrameSetRect(item, Vec2{0, y}, Vec2{msg->width, size.y});
    }
}

void Measure(FrameId list, uint32_t style, const ListInstance* l, const FrameMsgMeasure* msg) {
    TArray<FrameId> items(64);
    CollectItems(list, (style & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN) != 0, &items);
    // The handler must write the result itself, as nothing below runs.
    if (l->measureProc) {
        l->measureProc(&items, msg);
        return;
    }
    Vec2 size = {0, 0};
    for (FrameId item : items) {
        // Measured at the same width and over the same set of items as in Layout, so the summed
        // height matches what the stack takes up.
        const Vec2 s = FrameMeasure(item, Vec2{msg->width, 0});
        if (s.x > size.x)
            size.x = s.x;
        size.y += s.y;
    }
    // The widest item decides the width only with FIT_WIDTH; otherwise the list takes the whole
    // width offered.
    if (!(style & CTL_FRAMELIST_STYLE_FIT_WIDTH))
        size.x = msg->width;
    *msg->result = size;
}

// ---- queries ---------------------------------------------------------------------------

FrameId ItemOf(FrameId list, uintptr_t code) { return FrameGetChild(list, (int32_t)code); }

// The answer goes through the pointers inside the message, either of which may be null. An unknown
// sibling or relation still writes them, as 0.
void Related(FrameId list, const CtlFrameListRelated* msg, bool shownOnly) {
    FrameId found = 0;
    switch (msg->relation) {
    case CTL_FRAMELIST_RELATION_NEXT:
    case CTL_FRAMELIST_RELATION_PREV: {
        const FrameId sibling = FrameGetChild(list, msg->siblingCode);
        if (!ALWAYS_TEXT(sibling, "siblingFrameId"))
            break;
        const bool forward = msg->relation == CTL_FRAMELIST_RELATION_NEXT;
        found = forward ? Next(list, sibling) : Prev(list, sibling);
        // The search goes on in the direction asked for, so hidden items are skipped without
        // turning back.
        if (shownOnly)
            found = ShownFrom(list, found, forward);
        break;
    }
    case CTL_FRAMELIST_RELATION_FIRST:
        found = First(list);
        if (shownOnly)
            found = ShownFrom(list, found, true);
        break;
    case CTL_FRAMELIST_RELATION_LAST:
        found = Last(list);
        if (shownOnly)
            found = ShownFrom(list, found, false);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.relation'");
        break;
    }
    if (msg->itemFrameId)
        *msg->itemFrameId = found;
    // A code of 0 may also belong to a real item, so a caller has to look at the frame id to know
    // whether one was found.
    if (msg->itemCode)
        *msg->itemCode = found ? FrameGetChildCode(found) : 0;
}

void Move(FrameId list, const CtlFrameListMove* msg) {
    const FrameId item = FrameGetChild(list, msg->code);
    if (!ALWAYS_TEXT(item, "itemFrameId"))
        return;
    FrameId sibling = 0;
    if (msg->relation == CTL_FRAMELIST_RELATION_NEXT || msg->relation == CTL_FRAMELIST_RELATION_PREV) {
        sibling = FrameGetChild(list, msg->siblingCode);
        // This must stop here: a sibling of 0 would send the item to the front or the end instead
        // of beside its sibling.
        if (!ALWAYS_TEXT(sibling, "siblingFrameId"))
            return;
    }
    switch (msg->relation) {
    case CTL_FRAMELIST_RELATION_NEXT: FrameMoveSibling(item, 0, sibling); break;
    case CTL_FRAMELIST_RELATION_PREV: FrameMoveSibling(item, 1, sibling); break;
    case CTL_FRAMELIST_RELATION_FIRST: FrameMoveSibling(item, 0, 0); break;
    case CTL_FRAMELIST_RELATION_LAST: FrameMoveSibling(item, 1, 0); break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.relation'");
        return;
    }
    // The list isn't sorted again afterwards, so an item keeps the place it was given even when a
    // sort handler is set.
    FrameInvalidateLayout(list);
}

// True when the handler changed.
template <class Proc> bool SetHandler(Proc* slot, const void* payload) {
    // The payload itself is the handler, and null removes it. Setting the same handler again
    // reports no change, which spares the callers a new layout or sort.
    const Proc proc = (Proc)payload;
    if (proc == *slot)
        return false;
    *slot = proc;
    return true;
}

// A case that returns has consumed the message; one that breaks out of the switch reports it as
// not handled.
int32_t ListInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    // The frame id is kept in a local because calls into items or the parent may destroy this
    // instance; after them it is checked before the instance is used again.
    const FrameId id = frameId;
    ListInstance* l = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // Notifications below FRAME_NOTIFY_EX pass through unhandled. The others go up wrapped in
        // one ITEM notification, whose argument points to a copy on this stack, so a receiver
        // mustn't keep the pointer.
        if (!n || n->notifyId < FRAME_NOTIFY_EX)
            break;
        const FrameMsgNotify copy = *n;
        FrameNotify(id, CTL_FRAMELIST_NOTIFY_ITEM, (uintptr_t)&copy, 0);
        return 0;
    }
    case FRAME_MSG_LAYOUT:
        if (payload)
            Layout(id, hdr->styles, l, (const FrameMsgLayout*)payload);
        return 0;
    case FRAME_MSG_MEASURE:
        if (payload && ((const FrameMsgMeasure*)payload)->result)
            Measure(id, hdr->styles, l, (const FrameMsgMeasure*)payload);
        return 0;
    case CTL_FRAMELIST_MSG_CLEAR:
        FrameDestroyChildren(id);
        return 0;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        const CtlFrameListItem* item = (const CtlFrameListItem*)payload;
        if (!ALWAYS_TEXT(item, "item"))
            return 0;
        // Read before the item is created, so that InsertSorted can tell whether its arrival was
        // the only change. If the item's own creation adds a further child, the count is off and
        // the saved order isn't used.
        const uint32_t editsBefore = FrameGetChildEdits(id);
        const FrameId itemId = FrameCreate(id, item->style | ITEM_STYLES, item->code, item->proc, item->createParam,
                                           nullptr);
        ASSERT_TEXT(itemId, "itemFrameId");
        // Answered before the list is checked, so the caller learns the id even when creating the
        // item destroyed the list.
        if (reply)
            *(FrameId*)reply = itemId;
        if (!itemId || !FrameIsValid(id))
            return 0;
        if (l->sort)
            InsertSorted(l, itemId, editsBefore);
        else
            FrameInvalidateLayout(id);
        return 0;
    }
    case CTL_FRAMELIST_MSG_TAKE_ITEM: {
        const CtlFrameListTake* take = (const CtlFrameListTake*)payload;
        if (!ALWAYS_TEXT(take, "item"))
            return 0;
        const FrameId item = take->item;
        const uint32_t editsBefore = FrameGetChildEdits(id);
        // Tested from left to right: only a valid frame has its styles read, and only one with
        // both item styles is moved to this list under the new code.
        uint32_t taken = FrameIsValid(item) && FrameTestStyles(item, ITEM_STYLES) == ITEM_STYLES &&
                         FrameMoveToParent(item, id, take->code);
        if (taken && FrameIsValid(id) && FrameIsValid(item)) {
            if (l->sort)
                InsertSorted(l, item, editsBefore);
            else
                FrameInvalidateLayout(id);
        }
        // Reports the move itself, even if the list or the item was destroyed in the course of it.
        if (reply)
            *(uint32_t*)reply = taken;
        return 0;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM: {
        const FrameId item = ItemOf(id, (uintptr_t)payload);
        ASSERT_TEXT(item, "itemFrameId");
        FrameDestroy(item);
        return 0;
    }
    case CTL_FRAMELIST_MSG_GET_RELATED:
    case CTL_FRAMELIST_MSG_GET_RELATED_SHOWN:
        if (ALWAYS_TEXT(payload, "msg"))
            Related(id, (const CtlFrameListRelated*)payload, hdr->msgId == CTL_FRAMELIST_MSG_GET_RELATED_SHOWN);
        return 0;
    case CTL_FRAMELIST_MSG_GET_ITEM_FRAME:
        if (ALWAYS_TEXT(reply, "itemFrameId"))
            *(FrameId*)reply = ItemOf(id, (uintptr_t)payload);
        return 0;
    case CTL_FRAMELIST_MSG_GET_ITEM_RECT: {
        if (!ALWAYS_TEXT(reply, "itemRect"))
            return 0;
        FrameRectF* rect = (FrameRectF*)reply;
        *rect = FrameRectF{0, 0, 0, 0};
        // The rectangle is already zeroed, so an unknown code answers with an empty one.
        const FrameId item = ItemOf(id, (uintptr_t)payload);
        if (!ALWAYS_TEXT(item, "itemFrameId"))
            return 0;
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(item, &pos, &size, nullptr, nullptr);
        // Only the corner is mapped out of the list's space; the size is added to it as it is.
        pos = FrameMapPoint(id, pos, 0);
        *rect = FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
        return 0;
    }
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        return CtlReplyU32(reply, First(id) ? 0 : 1, "isEmpty");
    case CTL_FRAMELIST_MSG_IS_ITEM_SHOWN: {
        if (!ALWAYS_TEXT(reply, "isShown"))
            return 0;
        const FrameId item = ItemOf(id, (uintptr_t)payload);
        ASSERT_TEXT(item, "itemFrameId");
        *(uint32_t*)reply = item && FrameIsShown(item) ? 1 : 0;
        return 0;
    }
    case CTL_FRAMELIST_MSG_MOVE_ITEM:
        if (ALWAYS_TEXT(payload, "msg"))
            Move(id, (const CtlFrameListMove*)payload);
        return 0;
    case CTL_FRAMELIST_MSG_SORT:
        if (l->sort)
            SortAll(id, l->sort);
        return 0;
    case CTL_FRAMELIST_MSG_RESORT_ITEM: {
        const FrameId item = ItemOf(id, (uintptr_t)payload);
        ASSERT_TEXT(item, "itemFrameId");
        if (item && l->sort)
            Resort(id, item, l->sort);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SET_LAYOUT:
        if (SetHandler(&l->layoutProc, payload))
            FrameInvalidateLayout(id);
        return 0;
    case CTL_FRAMELIST_MSG_SET_MEASURE:
        if (SetHandler(&l->measureProc, payload))
            FrameInvalidateSize(id);
        return 0;
    case CTL_FRAMELIST_MSG_SET_SORT:
        // The saved order was made with the old handler, so it is dropped before a new one can
        // rely on it.
        l->orderKnown = false;
        // A new handler sorts the existing items at once, since later insertions count on a sorted
        // list. Removing the handler leaves them as they stand.
        if (SetHandler(&l->sort, payload) && l->sort)
            SortAll(id, l->sort);
        return 0;
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const CtlPair* pair = (const CtlPair*)payload;
        if (!ALWAYS_TEXT(pair, "msg"))
            return 0;
        const FrameId item = ItemOf(id, pair->first);
        if (!ALWAYS_TEXT(item, "itemFrameId"))
            return 0;
        // The state is compared before and after, so showing an already shown item costs no
        // layout. With LAYOUT_HIDDEN, hidden items keep their place and nothing has to be redone
        // at all.
        const int wasShown = FrameIsShown(item);
        FrameShow(item, pair->second ? 1 : 0);
        if (!FrameIsValid(id) || (hdr->styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN))
            return 0;
        if (FrameIsValid(item) && FrameIsShown(item) != wasShown) {
            // Both are needed, because Measure and Layout each leave hidden items out.
            FrameInvalidateSize(id);
            FrameInvalidateLayout(id);
        }
        return 0;
    }
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlFrameListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ListInstance>(hdr, payload, reply);
}

// ---- the selecting list -------------------------------------------------------------------

namespace {

SelectInstance* SelectOf(FrameId id, const FrameMsgHdr* hdr) {
    // The validity test must come first: the header's slot is read only while the frame that owns
    // the instance still exists.
    return FrameIsValid(id) && hdr->param ? (SelectInstance*)*hdr->param : nullptr;
}

// Each step re-finds the instance: the item's answer or the parent may have
// destroyed the list.
void Deselect(FrameId list, const FrameMsgHdr* hdr) {
    SelectInstance* s = SelectOf(list, hdr);
    if (!s || !s->hasSelection)
        return;
    const int32_t code = s->code;
    // Cleared before anyone is told, so a handler that asks for the selection or deselects again
    // finds none, and the notices aren't sent twice.
    s->hasSelection = false;
    s->code = 0;
    // An item destroyed behind the list's back gets no message.
    const FrameId item = FrameGetChild(list, code);
    if (item) {
        FrameSendMsg(item, CTL_FRAMELIST_ITEM_MSG_DESELECTED, nullptr, nullptr);
        if (!FrameIsValid(list))
            return;
    }
    // Sent even when the item no longer exists, so the parent still learns that the selection
    // ended.
    FrameNotify(list, CTL_FRAMELIST_NOTIFY_DESELECTED, (uintptr_t)(intptr_t)code, 0);
}

void Select(FrameId list, const FrameMsgHdr* hdr, int32_t code) {
    SelectInstance* s = SelectOf(list, hdr);
    // Selecting the selected item again sends no messages.
    if (!s || (s->hasSelection && s->code == code))
        return;
    // The old item and the parent hear of the deselection before the new item is looked up,
    // because their handlers may change the list.
    Deselect(list, hdr);
    s = SelectOf(list, hdr);
    if (!s)
        return;
    const FrameId item = FrameGetChild(list, code);
    ASSERT_TEXT(item, "itemFrameId");
    ASSERT_TEXT(!item || FrameIsShown(item), "FrameIsShown(itemFrameId)");
    // The old selection is already gone by now, so a missing or hidden item leaves the list with
    // none.
    if (!item || !FrameIsShown(item))
        return;
    // Set before the item and the parent are told, so that their handlers already see the new
    // selection.
    s->hasSelection = true;
    s->code = code;
    FrameSendMsg(item, CTL_FRAMELIST_ITEM_MSG_SELECTED, nullptr, nullptr);
    if (!FrameIsValid(list))
        return;
    FrameNotify(list, CTL_FRAMELIST_NOTIFY_SELECTED, (uintptr_t)(intptr_t)code, 0);
}

// The selected item goes away: its next (or previous) shown neighbour takes
// the selection, or nobody does.
void MoveSelection(FrameId list, const FrameMsgHdr* hdr) {
    // Must run while the item is still in the list, since its neighbours are found from it. With A
    // B C and B selected, C takes over, or A if C is hidden. Without SELECT_NEXT the selection
    // just ends.
    SelectInstance* s = SelectOf(list, hdr);
    if (!s || !s->hasSelection)
        return;
    const FrameId item = FrameGetChild(list, s->code);
    FrameId other = 0;
    if (item && (hdr->styles & CTL_FRAMELIST_STYLE_SELECT_NEXT)) {
        // Starts at the neighbour, because the item itself is usually still shown and would be
        // found again.
        other = ShownFrom(list, Next(list, item), true);
        if (!other)
            other = ShownFrom(list, Prev(list, item), false);
    }
    // Select deselects the old item itself, so only the branch without a successor has to.
    if (other)
        Select(list, hdr, FrameGetChildCode(other));
    else
        Deselect(list, hdr);
}

// Codes arrive either sign-extended or as 32 bits; the cast brings both to the same value, so -1
// matches in either form.
bool IsSelected(const SelectInstance* s, uintptr_t code) { return s->hasSelection && s->code == (int32_t)code; }

// Sees messages before the plain list does. Cases that break do their selection work and leave the
// message to CtlFrameListProc, while those that return end it here.
int32_t SelectInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    SelectInstance* s = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // Only direct children may change the selection; notices from other frames go on
        // unhandled.
        if (!n || FrameGetParent(n->frameId) != id)
            break;
        if (n->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_SELECT) {
            Select(id, hdr, n->controlId);
            return 0;
        }
        if (n->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_UNSELECT) {
            // An item that isn't selected may ask too; the request is swallowed without effect.
            if (IsSelected(s, (uint32_t)n->controlId))
                MoveSelection(id, hdr);
            return 0;
        }
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR:
        // Done before the plain list destroys the items, so the selected one can still get its
        // message.
        Deselect(id, hdr);
        break;
    case CTL_FRAMELIST_MSG_ADD_ITEM:
    case CTL_FRAMELIST_MSG_TAKE_ITEM: {
        // The plain list is called from here, not after a break, because the item must be in the
        // list before it can be selected. Locals take its answer, since the caller may have passed
        // no reply. With SELECT_FIRST, the item is selected when it is the list's only child.
        FrameId item = 0;
        uint32_t taken = 0;
        int32_t result = FrameDefProc(hdr, payload, hdr->msgId == CTL_FRAMELIST_MSG_ADD_ITEM ? (void*)&item : &taken);
        // Taking an item answers only whether it worked, so the frame id comes from the request.
        if (taken && payload)
            item = ((const CtlFrameListTake*)payload)->item;
        if (reply && hdr->msgId == CTL_FRAMELIST_MSG_ADD_ITEM)
            *(FrameId*)reply = item;
        else if (reply)
            *(uint32_t*)reply = taken;
        // A hidden item taken from another list is not selected: a selection
        // is always a shown item.
        if (item && FrameIsValid(id) && (hdr->styles & CTL_FRAMELIST_STYLE_SELECT_FIRST) && First(id) == item &&
            Last(id) == item && FrameIsShown(item))
            Select(id, hdr, FrameGetChildCode(item));
        return result;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM:
        // The selection moves on first; the plain list then destroys the item.
        if (IsSelected(s, (uintptr_t)payload))
            MoveSelection(id, hdr);
        break;
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const CtlPair* pair = (const CtlPair*)payload;
        // Only hiding the selected item matters here. It is still shown at this point, and the
        // plain list hides it next.
        if (pair && !pair->second && IsSelected(s, pair->first))
            MoveSelection(id, hdr);
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
        Deselect(id, hdr);
        return 0;
    case CTL_FRAMELIST_MSG_GET_SELECTION:
        if (ALWAYS_TEXT(reply, "selection"))
            *(CtlFrameListSelection*)reply = CtlFrameListSelection{s->hasSelection ? 1u : 0u, s->code};
        return 0;
    case CTL_FRAMELIST_MSG_SELECT:
        Select(id, hdr, (int32_t)(uintptr_t)payload);
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The second template argument names the plain list's procedure as the base of this one.
    return CtlInstanceProc<SelectInstance, CtlFrameListProc>(hdr, payload, reply);
}

// ---- wrappers -------------------------------------------------------------------------------

namespace {

// Widened with its sign, so that a negative code such as -1 comes back unchanged when the list
// casts it to 32 bits.
const void* Code(int32_t code) { return (const void*)(intptr_t)code; }

FrameId RelatedItem(FrameId listId, uint32_t msgId, uint32_t relation, int32_t siblingCode, int32_t* itemCode) {
    FrameId found = 0;
    int32_t code = 0;
    // The message carries pointers to these locals, and the list writes its answer through them
    // during the call. They start at 0, so an unanswered call reads as nothing found.
    const CtlFrameListRelated msg = {relation, siblingCode, &found, &code};
    CtlCallMsg(listId, msgId, &msg, nullptr);
    if (itemCode)
        *itemCode = code;
    return found;
}

}  // namespace

void CtlFrameListClear(FrameId listId) { CtlCallMsg(listId, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr); }

// Returns 0 if no item was created. With a sort handler set, the item may end up anywhere in the
// list, not just at the end.
FrameId CtlFrameListAddItem(FrameId listId, uint32_t style, int32_t code, FrameProc proc, uintptr_t createParam) {
    const CtlFrameListItem item = {style, code, proc, createParam};
    FrameId itemId = 0;
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_ADD_ITEM, &item, &itemId);
    return itemId;
}

// The code is the one the item will have in this list. False means that the frame was invalid,
// lacked the item styles or could not be moved.
bool CtlFrameListTakeItem(FrameId listId, FrameId itemId, int32_t code) {
    const CtlFrameListTake take = {itemId, code};
    uint32_t taken = 0;
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_TAKE_ITEM, &take, &taken);
    return taken != 0;
}

void CtlFrameListRemoveItem(FrameId listId, int32_t code) {
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_REMOVE_ITEM, Code(code), nullptr);
}

FrameId CtlFrameListGetRelatedItem(FrameId listId, uint32_t relation, int32_t siblingCode, int32_t* itemCode) {
    return RelatedItem(listId, CTL_FRAMELIST_MSG_GET_RELATED, relation, siblingCode, itemCode);
}

FrameId CtlFrameListGetRelatedShownItem(FrameId listId, uint32_t relation, int32_t siblingCode, int32_t* itemCode) {
    return RelatedItem(listId, CTL_FRAMELIST_MSG_GET_RELATED_SHOWN, relation, siblingCode, itemCode);
}

FrameId CtlFrameListGetItemFrameId(FrameId listId, int32_t code) {
    FrameId item = 0;
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_GET_ITEM_FRAME, Code(code), &item);
    return item;
}

void CtlFrameListGetItemRect(FrameId listId, int32_t code, FrameRectF* rect) {
    if (!ALWAYS_TEXT(rect, "itemRect"))
        return;
    *rect = FrameRectF{0, 0, 0, 0};
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_GET_ITEM_RECT, Code(code), rect);
}

bool CtlFrameListIsEmpty(FrameId listId) {
    // Starts at 1, so a frame that doesn't answer counts as empty.
    uint32_t empty = 1;
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty != 0;
}

bool CtlFrameListIsItemShown(FrameId listId, int32_t code) {
    uint32_t shown = 0;
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_IS_ITEM_SHOWN, Code(code), &shown);
    return shown != 0;
}

// The relation says where the item goes as seen from the sibling: NEXT puts it right behind, PREV
// right in front. FIRST and LAST ignore siblingCode.
void CtlFrameListMoveItem(FrameId listId, int32_t code, uint32_t relation, int32_t siblingCode) {
    const CtlFrameListMove msg = {code, relation, siblingCode};
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_MOVE_ITEM, &msg, nullptr);
}

// Does nothing without a sort handler. Equal items keep their order.
void CtlFrameListSortItems(FrameId listId) { CtlCallMsg(listId, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr); }
// For an item whose sort key has changed while the others are still in order; it is cheaper than
// sorting the whole list.
void CtlFrameListResortItem(FrameId listId, int32_t code) {
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_RESORT_ITEM, Code(code), nullptr);
}
// A null handler brings back the built-in stacking.
void CtlFrameListSetLayoutHandler(FrameId listId, CtlFrameListLayoutProc proc) {
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_SET_LAYOUT, (const void*)proc, nullptr);
}
void CtlFrameListSetMeasureHandler(FrameId listId, CtlFrameListMeasureProc proc) {
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_SET_MEASURE, (const void*)proc, nullptr);
}
// Sorts the items at once when the handler is new and not null.
void CtlFrameListSetSortHandler(FrameId listId, CtlFrameListSortProc proc) {
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_SET_SORT, (const void*)proc, nullptr);
}
void CtlFrameListShowItem(FrameId listId, int32_t code, bool show) {
    const CtlPair pair = {(uintptr_t)(intptr_t)code, show ? 1u : 0u};
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_SHOW_ITEM, &pair, nullptr);
}
void CtlFrameListClearSelection(FrameId listId) { CtlCallMsg(listId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr); }

// The return value tells whether there is a selection; the code alone can't, as it is 0 without
// one.
bool CtlFrameListGetSelection(FrameId listId, int32_t* selectedCode) {
    ASSERT_TEXT(selectedCode, "selectedCode");
    CtlFrameListSelection selection = {0, 0};
    CtlCallMsg(listId, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    if (selectedCode)
        *selectedCode = selection.code;
    return selection.hasSelection != 0;
}

// Choosing a missing or hidden item clears the current selection.
void CtlFrameListSelectItem(FrameId listId, int32_t code) { CtlCallMsg(listId, CTL_FRAMELIST_MSG_SELECT, Code(code), nullptr); }
