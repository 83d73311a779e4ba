/*
 * Shows queued child frames one at a time across all queue frames. The sorted list of queues, the
 * shown child and the ticket counter are shared by every FrameQueue instance. Enqueue creates a
 * child hidden, stamps a ticket into its user data and shows it at once if nothing else is shown.
 * When a child reports that it is finished, it is marked done and then released, and ActivateNext
 * picks the next one from any queue. The marking has to come before the release, or the same child
 * could be chosen again.
 */
#include "vx/ui/uiframequeue.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

// A queued child's user data: its ticket while it waits or is shown, DONE after.
constexpr uint32_t DONE = 0xFFFFFFFFu;
// The highest value handed out, which keeps DONE from ever being a real ticket.
constexpr uint32_t LAST_TICKET = DONE - 1;

// Sorted by inverted priority, so the highest priority comes first.
struct QueueEntry {
    FrameId  frame;
    // The bitwise complement of the priority: 5 becomes 0xFFFFFFFA and 0 becomes 0xFFFFFFFF, so
    // ascending order puts priority 5 first.
    uint32_t inverted;
};

// One entry per queue frame, inserted in OnCreate and removed in OnDestroy.
TArray<QueueEntry> s_queues;
// May still hold the id of a frame that has gone; Active() clears it on the next read.
FrameId            s_active = 0;
uint32_t           s_ticket = 0;

uint32_t NextTicket() {
    // After LAST_TICKET the count goes on at 0, skipping DONE.
    s_ticket = s_ticket >= LAST_TICKET ? 0 : s_ticket + 1;
    return s_ticket;
}

void BroadcastShown(uint32_t shown) { UiMsgBroadcast<UI_MSG_FRAME_QUEUE_SHOWN>(UiMsgValue{shown}); }

bool IsGone(FrameId frame) { return !FrameIsValid(frame) || FrameIsDestroying(frame); }

// The shown child, 0 once it has gone.
FrameId Active() {
    if (s_active && IsGone(s_active))
        s_active = 0;
    return s_active;
}

void Activate(FrameId child) {
    // Set before the child is shown, so a call into a queue from FrameShow or the message finds
    // the place taken. The parent is read early too, since the child may be gone by the time the
    // layout is invalidated.
    s_active = child;
    const FrameId queue = FrameGetParent(child);
    FrameShow(child, 1);
    if (FrameIsValid(child))
        FrameSendMsg(child, UI_FRAME_QUEUE_CHILD_MSG_ACTIVE, nullptr, nullptr);
    BroadcastShown(1);
    if (FrameIsValid(queue)) {
        FrameInvalidateSize(queue);
        FrameInvalidateLayout(queue);
    }
}

// A queue's first waiting child in child order: only it stands for the queue.
FrameId FirstWaiting(FrameId queue) {
    for (FrameId c = FrameGetRelation(queue, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(queue, FRAME_RELATION_CHILD_NEXT, c)) {
        if (FrameGetUserData(c) != DONE && !FrameIsDestroying(c))
            return c;
    }
    return 0;
}

// Shows the next waiting child: the highest priority first, within it the
// smallest ticket (the earlier queue on a tie).  Queues being destroyed
// offer nothing.
void ActivateNext() {
    if (Active())
        return;
    FrameId candidate = 0;
    uint32_t ticket = 0, inverted = 0;
    // Skips queues with nothing waiting until one offers a candidate, then compares only queues of
    // that priority. With priorities 5, 5 and 1 whose first waiting tickets are 7, 3 and 2, ticket
    // 7 is replaced by 3, and the loop stops at priority 1 without looking at ticket 2.
    for (const QueueEntry& q : s_queues) {
        if (candidate && q.inverted != inverted)
            break;
        if (IsGone(q.frame))
            continue;
        const FrameId child = FirstWaiting(q.frame);
        if (!child)
            continue;
        const uint32_t t = FrameGetUserData(child);
        if (!candidate || t < ticket) {
            candidate = child;
            ticket = t;
            inverted = q.inverted;
        }
    }
    // Done after the loop, because activating sends messages whose handlers could change s_queues.
    if (candidate)
        Activate(candidate);
}

void MarkDone(FrameId child) {
    FrameSetUserData(child, DONE);
    FrameMoveSibling(child, 1, 0);
}

void Hide(FrameId child) {
    FrameShow(child, 0);
    BroadcastShown(0);
}

// After a child stopped being shown: the next one, if it was the shown one.
void Release(FrameId child) {
    // Compares s_active itself and not Active(): for a child that is being destroyed Active()
    // would already return 0, and the next child would not be shown.
    if (s_active != child)
        return;
    s_active = 0;
    ActivateNext();
}

bool IsOnlyChild(FrameId queue, FrameId child) {
    return FrameGetRelation(queue, FRAME_RELATION_CHILD_FIRST, 0) == child &&
           FrameGetRelation(queue, FRAME_RELATION_CHILD_LAST, 0) == child;
}

class FrameQueue : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        // The container's create parameter is an anchor word, not our record.
        if (q->baseCreateParam)
            *q->baseCreateParam = 0;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        const UiFrameQueueCreate* record = create ? (const UiFrameQueueCreate*)create->createParam : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        // A missing record counts as priority 0, which sorts behind all higher priorities.
        const uint32_t inverted = ~(record ? record->priority : 0u);
        // With no queue left there are no older tickets to compare with, so counting can start
        // over.
        if (s_queues.IsEmpty())
            s_ticket = 0;
        unsigned at = 0;
        // Stops at the first entry that is not smaller: a new priority 5 among 9, 5 and 1 goes to
        // index 1, ahead of the older 5.
        while (at < s_queues.Count() && s_queues[at].inverted < inverted)
            ++at;
        s_queues.Insert(at, QueueEntry{frameId, inverted});
    }

    void OnDestroy() override {
        unsigned at = 0;
        while (at < s_queues.Count() && s_queues[at].frame != frameId)
            ++at;
        if (ALWAYS_TEXT(at < s_queues.Count(), "ptr != term"))
            s_queues.RemoveAt(at);
        // The last queue also gives back the array's storage; nothing remains that could be shown.
        if (s_queues.IsEmpty()) {
            s_queues.Free();
            s_active = 0;
            return;
        }
        // Its children have gone before it; whatever they showed is over.
        if (s_active && (IsGone(s_active) || FrameIsAncestor(frameId, s_active)))
            s_active = 0;
        // Has no effect while a child of another queue is shown. This queue's entry is already
        // removed, so it cannot be picked.
        ActivateNext();
    }

    void OnNotify(const FrameMsgNotify* n) override {
        // Only direct children are served; other notifications return without an answer, as
        // unknown ids do below.
        if (!n || !n->frameId || FrameGetParent(n->frameId) != frameId)
            return;
        // The id is copied because hiding and releasing can run code that destroys this queue; the
        // copy is checked before Styles() is used.
        const FrameId child = n->frameId, id = frameId;
        switch (n->notifyId) {
        case UI_FRAME_QUEUE_NOTIFY_FINISHED:
        case UI_FRAME_QUEUE_NOTIFY_DONE: {
            MarkDone(child);
            // Hiding comes before releasing, so listeners get the 0 for this child before the 1
            // for the next.
            Hide(child);
            Release(child);
            if (n->notifyId == UI_FRAME_QUEUE_NOTIFY_FINISHED && FrameIsValid(id) && !FrameIsDestroying(id) &&
                (Styles() & UI_FRAME_QUEUE_STYLE_TRANSIENT) && IsOnlyChild(id, child))
                FrameDestroy(id);
            break;
        }
        case UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE:
            // No hiding and no broadcast of 0: the child stays on screen while the next one may
            // already be shown.
            MarkDone(child);
            Release(child);
            break;
        case UI_FRAME_QUEUE_NOTIFY_HIDDEN:
            // The ticket and s_active stay as they are, so a shown child that hides this way still
            // holds its place and keeps the others waiting.
            Hide(child);
            break;
        case UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN:
            // Between MarkDone and Release a child is done but still the active one; a request
            // made then is ignored. Otherwise it gets a new ticket and so queues behind those
            // already waiting.
            if (FrameGetUserData(child) == DONE && child != Active()) {
                FrameSetUserData(child, NextTicket());
                FrameMoveSibling(child, 1, 0);
                ActivateNext();
            }
            break;
        case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE:
            if (ALWAYS_TEXT(n->notifyParam, "isActive"))
                *(bool*)n->notifyParam = child == Active();
            break;
        case UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING:
            if (ALWAYS_TEXT(n->notifyParam, "isSiblingEnqueued"))
                *(bool*)n->notifyParam = LaterSiblingWaits(child);
            break;
        default:
            return;
        }
        Answer(0);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case UI_FRAME_QUEUE_MSG_DESTROY_ALL:
            FrameDestroyChildren(frameId);
            break;
        case UI_FRAME_QUEUE_MSG_CLOSE:
            // The payload is the child code itself, carried in the pointer value, and is not
            // dereferenced.
            Close(FrameGetChild(frameId, (int32_t)(intptr_t)payload));
            break;
        case UI_FRAME_QUEUE_MSG_ENQUEUE: {
            const FrameId child = Enqueue((const UiPlacementItem*)payload);
            if (reply)
                *(FrameId*)reply = child;
            break;
        }
        case UI_FRAME_QUEUE_MSG_GET_CHILD: {
            const FrameId child = FrameGetChild(frameId, (int32_t)(intptr_t)payload);
            ASSERT_TEXT(child, "childFrame");
            if (reply)
                *(FrameId*)reply = child;
            break;
        }
        default:
            // Returns before answered is set, which leaves an unknown message marked as not
            // handled here.
            return 0;
        }
        *answered = true;
        return 0;
    }

private:
    bool LaterSiblingWaits(FrameId child) const {
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, child); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c)) {
            if (FrameGetUserData(c) != DONE)
                return true;
        }
        return false;
    }

    // A shown child still queued hides if it agrees; one not shown goes.
    void Close(FrameId child) {
        if (!child)
            return;
        if (!FrameIsShown(child)) {
            FrameDestroy(child);
            return;
        }
        // A child that reported done but stayed visible has already released its place, so closing
        // leaves it alone.
        if (FrameGetUserData(child) == DONE)
            return;
        // Preset to 1, so a child that does not reply is hidden. One that writes 0 stays visible,
        // yet it is still marked done and the next child can be shown.
        uint32_t mayHide = 1;
        FrameSendMsg(child, UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE, nullptr, &mayHide);
        // The child may have destroyed itself while handling the message.
        if (IsGone(child))
            return;
        MarkDone(child);
        if (mayHide)
            Hide(child);
        Release(child);
    }

    FrameId Enqueue(const UiPlacementItem* item) {
        if (!ALWAYS_TEXT(item, "item"))
            return 0;
        const FrameId id = frameId;
        // Created hidden, so it does not appear before its turn.
        const FrameId child = FrameCreate(id, item->style | UI_PLACEMENT_ITEM_STYLE | FRAME_STYLE_HIDDEN,
                                          item->childCode, item->proc, item->createParam, nullptr);
        // Creating the child can run its own code, which may end the child or this queue. It gets
        // no ticket in that case, and the returned id may be 0 or already gone.
        if (!child || IsGone(child) || !FrameIsValid(id))
            return child;
        FrameSetUserData(child, NextTicket());
        if (const FrameId active = Active()) {
            // Only a shown child of this same queue is told; one from another queue hears nothing
            // of the new arrival.
            if (FrameGetParent(active) == id)
                FrameSendMsg(active, UI_FRAME_QUEUE_CHILD_MSG_WAITING, nullptr, nullptr);
        } else {
            Activate(child);
        }
        return child;
    }
};

}  // namespace

int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FrameQueue, UiPlacementContainerProc>(hdr, payload, reply);
}

FrameId UiFrameQueueEnqueue(FrameId queueId, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam) {
    const UiPlacementItem item = {style, childCode, proc, createParam};
    // Stays 0 when the queue does not answer the message, which callers see as no child made.
    FrameId child = 0;
    FrameSendMsg(queueId, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &child);
    return child;
}

FrameId UiFrameQueueGetActive() { return Active(); }
