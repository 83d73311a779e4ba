// Notifications from a child to its parent, and broadcasts to subscribers.
#include "engine/frame/frameint.h"

namespace {

// One per message id ever subscribed to; kept for the life of the process,
// so subscribing anew in every pass allocates only the subscription.
struct MsgNode {
    MsgNode() : subs(offsetof(FrameSub, nodeLink)) {}
    CHashLink       hashLink;
    uint32_t        id = 0;
    TList<FrameSub> subs;  // in subscription order
};

// Never destroyed: the nodes stay reachable until the process is gone.
THashTable<MsgNode>& MsgTable() {
    static THashTable<MsgNode>* s_msgTable = new THashTable<MsgNode>(offsetof(MsgNode, hashLink));
    return *s_msgTable;
}

MsgNode* FindNode(uint32_t msgId) {
    return MsgTable().Find(HashKeyVal(msgId), [&](const MsgNode* n) { return n->id == msgId; });
}

}  // namespace

// ---- notifications ----------------------------------------------------------

void FrameNotifyObj(Frame* child, uint32_t notifyId, uintptr_t notifyData, uintptr_t notifyParam) {
    FrameRel* parentRel = child->relation.parent;
    if (!parentRel)
        return;
    Frame* parent = parentRel->frame;
    FrameId childId = child->msg.id;
    FrameId parentId = parent->msg.id;
    FrameMsgNotify notify = {childId, child->relation.code, notifyId, notifyData, notifyParam};
    uint32_t handled = 0;
    FrameSendObj(child, FRAME_MSG_NOTIFY_SELF, &notify, &handled);
    if (handled || FrameLookup(childId) != child || FrameLookup(parentId) != parent)
        return;
    FrameSendObj(parent, FRAME_MSG_NOTIFY, &notify, nullptr);
}

void FrameNotify(FrameId childId, uint32_t notifyId, uintptr_t notifyData, uintptr_t notifyParam) {
    if (!ALWAYS(childId) || !ALWAYS(notifyId >= FRAME_NOTIFY_EX))
        return;
    if (Frame* child = FrameGetObject(childId))
        FrameNotifyObj(child, notifyId, notifyData, notifyParam);
}

// ---- subscriptions ----------------------------------------------------------

void FrameMsgSubscribe(FrameId frameId, uint32_t msgId) {
    ASSERT(frameId);
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    for (FrameSub* s = frame->msg.subs.Head(); s; s = frame->msg.subs.Next(s)) {
        if (s->msgId == msgId)
            return;
    }
    MsgNode* node = FindNode(msgId);
    if (!node) {
        node = new MsgNode;
        node->id = msgId;
        MsgTable().Add(node, HashKeyVal(msgId));
    }
    FrameSub* sub = new FrameSub;
    sub->frame = frame;
    sub->msgId = msgId;
    node->subs.LinkTail(sub);
    frame->msg.subs.LinkTail(sub);
}

static void FreeSub(FrameSub* sub) {
    sub->nodeLink.Unlink();  // from its node's list, or from a broadcast's pending list
    sub->frameLink.Unlink();
    delete sub;
}

void FrameMsgUnsubscribe(FrameId frameId, uint32_t msgId) {
    ASSERT(frameId);
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    for (FrameSub* s = frame->msg.subs.Head(); s; s = frame->msg.subs.Next(s)) {
        if (s->msgId == msgId) {
            FreeSub(s);
            return;
        }
    }
}

void FrameMsgRemoveSubs(Frame* frame) {
    while (FrameSub* s = frame->msg.subs.Head())
        FreeSub(s);
}

// ---- broadcasts -------------------------------------------------------------

void FrameBroadcastSystem(uint32_t msgId, const void* payload, void* reply) {
    MsgNode* node = FindNode(msgId);
    if (!node || node->subs.IsEmpty())
        return;
    if (!ALWAYS(msgId != FRAME_MSG_CREATE) || !ALWAYS(msgId != FRAME_MSG_DESTROY))
        return;
    // Everyone subscribed now is pending; each goes back to the node's list
    // just before its call, so subscribers added meanwhile wait for the next
    // broadcast and one removed while pending hears nothing.
    TList<FrameSub> pending(offsetof(FrameSub, nodeLink));
    pending.Splice(&node->subs, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (FrameSub* sub = pending.Head()) {
        node->subs.LinkTail(sub);
        ASSERT_TEXT(sub->msgId == node->id, "node->id == GetValue()");
        FrameSendObj(sub->frame, msgId, payload, reply);
    }
}

void FrameMsgBroadcast(uint32_t msgId, const void* payload, void* reply) {
    if (!ALWAYS(msgId >= FRAME_MSG_EX))
        return;
    FrameBroadcastSystem(msgId, payload, reply);
}
