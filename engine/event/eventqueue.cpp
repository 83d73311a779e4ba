/*
 * Stores events as packed records in chained byte nodes, and hands an event to the handlers
 * registered for its id. Posts funnel into EventQueueAppend, which writes behind the tail node
 * under the queue's lock. A reader is attached, read, if need be pushed back by one record, and
 * then closed; it takes the chain in one splice, so reading needs no lock, and closing returns
 * unread and emptied nodes. EventDispatch works apart from the queue: it walks one id's handler
 * list without a lock and copes with handlers that change the list or dispatch again.
 */
#include "engine/event/eventqueue.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"

#include <new>
#include <string.h>

// Record head: id word (bit 15 the source flag) and payload size word.
struct EventRecordHead {
    uint16_t id;
    // Counts the payload alone; neither this head nor the padding after the record is included.
    uint16_t bytes;
};
static_assert(sizeof(EventRecordHead) == 4, "queued layout");

// Keeps record heads on 4-byte offsets: 13 becomes 16, and 16 stays 16.
static inline uint32_t EventAlign4(uint32_t offset) { return (offset + 3) & ~3u; }

static void EventNodeFreeAll(TList<EventQueueNode>* list) {
    while (EventQueueNode* node = list->Head()) {
        // The node is raw memory from MEM_ALLOC and no destructor runs here, so it must leave the
        // list by hand before it is freed.
        node->link.Unlink();
        MemFree(node);
    }
}

// Takes no lock: no thread may still post, and no reader may still be attached, because closing
// one writes to the queue.
EventQueue::~EventQueue() {
    EventNodeFreeAll(&nodes);
    EventNodeFreeAll(&spare);
}

// A node for a record of `need` bytes, under the queue lock: the first spare
// one large enough, else a new one.
static EventQueueNode* EventQueueTakeNode(EventQueue* queue, uint32_t need) {
    for (EventQueueNode* node = queue->spare.Head(); node; node = queue->spare.Next(node)) {
        if (node->size >= need) {
            node->read = node->write = 0;
            queue->nodes.LinkTail(node);
            return node;
        }
    }
    // A need of 9000 gives 9 * 1024 = 9216 bytes. Sizes are multiples of 4, so the aligned write
    // offset cannot pass the end of a node.
    uint32_t size = need > EVENT_NODE_BYTES ? (need + EVENT_NODE_ROUND - 1) / EVENT_NODE_ROUND * EVENT_NODE_ROUND
                                            : EVENT_NODE_BYTES;
    EventQueueNode* node = (EventQueueNode*)MEM_ALLOC(sizeof(EventQueueNode) + size, 0);
    // The block holds the node and its data in one piece and comes unconstructed, so the link must
    // be built before any list touches it.
    new (&node->link) TLink<EventQueueNode>();
    node->read = node->write = 0;
    node->size = size;
    node->pad = 0;
    ++queue->nodesAllocated;
    queue->nodes.LinkTail(node);
    return node;
}

// EVENT_SOURCE_QUEUE leaves the choice to the queue's live flag, which is read under the lock at
// the moment of the append.
enum EventSourceMode { EVENT_SOURCE_NONE, EVENT_SOURCE_SET, EVENT_SOURCE_QUEUE };

static bool EventQueueAppend(EventQueue* queue, unsigned id, EventSourceMode mode, const void* data, uint32_t bytes,
                             const void* data2, uint32_t bytes2) {
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    ASSERT_TEXT(id < EVENT_SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    // The size word is 16 bits: a longer payload would be cut and the queue
    // read out of step from there on.
    if (bytes > EVENT_RECORD_MAX_BYTES || bytes2 > EVENT_RECORD_MAX_BYTES - bytes) {
        LogMsg(LOG_FAILURE, "Event %u of %u bytes does not fit a queue record", id, bytes + bytes2);
        return false;
    }
    uint32_t total = bytes + bytes2;
    uint32_t need = sizeof(EventRecordHead) + total;

    CCritSectLock lock(queue->lock);
    // Tested before EVENT_STOP sets the flag, so the first stop is still queued as the last record
    // and a second one is refused.
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    if (id == EVENT_STOP)
        queue->flags |= EVENT_QUEUE_CLOSED;
    bool source = mode == EVENT_SOURCE_SET || (mode == EVENT_SOURCE_QUEUE && (queue->flags & EVENT_QUEUE_LIVE));
    // Room left in earlier nodes is not used: records must be read in the order they were posted,
    // so a record goes behind the tail or into a new tail.
    EventQueueNode* node = queue->nodes.Tail();
    if (!node || node->size - node->write < need)
        node = EventQueueTakeNode(queue, need);

    uint8_t* at = node->Data() + node->write;
    EventRecordHead head = {(uint16_t)(id | (source ? EVENT_SOURCE_FLAG : 0)), (uint16_t)total};
    memcpy(at, &head, sizeof(head));
    if (bytes)
        memcpy(at + sizeof(head), data, bytes);
    if (bytes2)
        memcpy(at + sizeof(head) + bytes, data2, bytes2);
    // The payload size stays exact in the head; the padding is skipped by the same rounding in
    // EventQueueReaderRead.
    node->write = EventAlign4(node->write + need);
    return true;
}

bool EventQueuePostSource(EventQueue* queue, unsigned id, bool source, const void* data, uint32_t bytes,
                          const void* data2, uint32_t bytes2) {
    return EventQueueAppend(queue, id, source ? EVENT_SOURCE_SET : EVENT_SOURCE_NONE, data, bytes, data2, bytes2);
}

bool EventQueuePost(EventQueue* queue, unsigned id, const void* data, uint32_t bytes, const void* data2,
                    uint32_t bytes2) {
    return EventQueueAppend(queue, id, EVENT_SOURCE_QUEUE, data, bytes, data2, bytes2);
}

bool EventQueuePostMessage(EventQueue* queue, uint32_t key, uint32_t code, const void* data, uint32_t bytes) {
    if (bytes > EVENT_POST_MAX_BYTES) {
        LogMsg(LOG_FAILURE, "Application message %u of %u bytes refused", code, bytes);
        return false;
    }
    // The head and the caller's data become one record, so no other thread's event can land
    // between them.
    EventAppMessage head = {code, key, bytes};
    return EventQueuePost(queue, EVENT_APP_MESSAGE, &head, sizeof(head), data, bytes);
}

bool EventQueueIsEmpty(EventQueue* queue) {
    CCritSectLock lock(queue->lock);
    // An empty chain means no records, because a node joins it just before a record is written and
    // closing a reader moves a used-up node to the spares. Records held by an attached reader do
    // not count.
    return queue->nodes.IsEmpty();
}

uint32_t EventQueuePendingBytes(EventQueue* queue) {
    CCritSectLock lock(queue->lock);
    uint32_t pending = 0;
    // Heads and padding are included, so this is more than the sum of the payloads.
    for (EventQueueNode* node = queue->nodes.Head(); node; node = queue->nodes.Next(node))
        pending += node->write - node->read;
    return pending;
}

void EventQueueSetLive(EventQueue* queue, bool live) {
    // Records already queued keep the source flag they were written with.
    CCritSectLock lock(queue->lock);
    if (live)
        queue->flags |= EVENT_QUEUE_LIVE;
    else
        queue->flags &= ~EVENT_QUEUE_LIVE;
}

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue) {
    ASSERT(!reader->queue);
    reader->queue = queue;
    reader->lastRead = 0;
    CCritSectLock lock(queue->lock);
    // Spares outlive a pass only while nothing is posted: a queue that
    // needed new nodes meanwhile had more spares than it uses.
    if (!queue->nodes.IsEmpty() && !queue->spare.IsEmpty())
        EventNodeFreeAll(&queue->spare);
    if (!queue->nodes.IsEmpty())
        reader->nodes.Splice(&queue->nodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

bool EventQueueReaderRead(EventQueueReader* reader, EventRecord* record) {
    EventQueueNode* node;
    for (;;) {
        node = reader->nodes.Head();
        if (!node)
            return false;
        if (node->read < node->write)
            break;
        // Used-up nodes are kept until the close, so the data of records read earlier stays in
        // place for the whole pass.
        reader->used.LinkTail(node);
    }
    EventRecordHead head;
    ASSERT_TEXT(node->write - node->read >= sizeof(head), "hdr");
    memcpy(&head, node->Data() + node->read, sizeof(head));
    ASSERT_TEXT(node->write - node->read - sizeof(head) >= head.bytes, "data");
    record->id = head.id & ~EVENT_SOURCE_FLAG;
    record->source = (head.id & EVENT_SOURCE_FLAG) != 0;
    record->bytes = head.bytes;
    // Points into the node rather than at a copy; after the close the node may be reused or freed.
    record->data = node->Data() + node->read + sizeof(head);
    // Remembers one step back. The node stays at the head until the next read, which is what
    // EventQueueReaderUnread relies on.
    reader->lastRead = node->read;
    node->read = EventAlign4(node->read + sizeof(head) + head.bytes);
    return true;
}

void EventQueueReaderUnread(EventQueueReader* reader, const EventRecord* record) {
    EventQueueNode* node = reader->nodes.Head();
    ASSERT(node);
    EventRecordHead head;
    memcpy(&head, node->Data() + reader->lastRead, sizeof(head));
    // Just the record read last can go back; an older one would no longer match the head at
    // lastRead.
    ASSERT((head.id & ~EVENT_SOURCE_FLAG) == record->id && ((head.id & EVENT_SOURCE_FLAG) != 0) == record->source);
    node->read = reader->lastRead;
}

void EventQueueReaderClose(EventQueueReader* reader) {
    EventQueue* queue = reader->queue;
    ASSERT(queue);
    // The only node that can be used up and still in the chain is the first.
    EventQueueNode* first = reader->nodes.Head();
    if (first && first->read >= first->write)
        reader->used.LinkTail(first);

    CCritSectLock lock(queue->lock);
    while (EventQueueNode* node = reader->used.Head()) {
        node->read = node->write = 0;
        queue->spare.LinkTail(node);
    }
    if (!reader->nodes.IsEmpty())
        queue->nodes.Splice(&reader->nodes, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    reader->queue = nullptr;
}

EventDispatcher::EventDispatcher() {
    // The lists are array members and are built without a link offset, so it must be set before
    // the first use.
    for (TList<EventHandlerNode>& list : handlers)
        list.SetLinkOffset(offsetof(EventHandlerNode, link));
}

EventDispatcher::~EventDispatcher() {
    for (TList<EventHandlerNode>& list : handlers) {
        while (EventHandlerNode* node = list.Head()) {
            ASSERT(node->kind == EVENT_NODE_HANDLER);
            delete node;
        }
    }
}

void EventDispatcherAdd(EventDispatcher* dispatcher, unsigned id, EventHandler handler, int priority) {
    ASSERT(id < EVENTS);
    TList<EventHandlerNode>& list = dispatcher->handlers[id];
    // Duplicates are not looked for: a handler added twice runs twice, and EventDispatcherRemove
    // takes out one entry per call.
    EventHandlerNode* node = new EventHandlerNode;
    node->kind = EVENT_NODE_HANDLER;
    node->handler = handler;
    node->priority = priority;
    // Before the first handler of lower priority: a running dispatch's cursor
    // in front of that handler stays in front of the new one as well.
    EventHandlerNode* at = list.Head();
    // Equal priorities keep their order of registration: adding 3 to 5, 3, 1 gives 5, 3, 3, 1.
    // Cursors are stepped over, as their priority means nothing.
    while (at && (at->kind != EVENT_NODE_HANDLER || at->priority >= priority))
        at = list.Next(at);
    list.Link(node, LIST_LINK_BEFORE, at);
}

void EventDispatcherRemove(EventDispatcher* dispatcher, unsigned id, EventHandler handler) {
    ASSERT(id < EVENTS);
    TList<EventHandlerNode>& list = dispatcher->handlers[id];
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->kind == EVENT_NODE_HANDLER && node->handler == handler) {
            delete node;  // its link unlinks it
            return;
        }
    }
}

void EventDispatch(EventDispatcher* dispatcher, uint32_t mode, unsigned id, uint32_t bytes, const void* data,
                   EventTickReply* reply) {
    ASSERT_TEXT(id < EVENTS, "id < arrsize(m_handler)");
    TList<EventHandlerNode>& list = dispatcher->handlers[id];
    // Handlers reach this through the info block; a nonzero value ends the walk after the current
    // handler.
    uint32_t stop = 0;
    EVENT_INFO info = {mode, id, bytes, &stop, reply};
    EventHandlerNode cursor;
    cursor.kind = EVENT_NODE_CURSOR;
    cursor.handler = nullptr;
    cursor.priority = 0;
    list.LinkHead(&cursor);
    for (;;) {
        EventHandlerNode* node = list.Next(&cursor);
        // Another dispatch's cursor: an inner dispatch of the same id ends
        // where the outer one stands.
        if (!node || node->kind != EVENT_NODE_HANDLER)
            break;
        // The cursor moves past the handler before the call, so the handler may remove itself and
        // the walk still knows its place.
        list.Link(&cursor, LIST_LINK_AFTER, node);
        node->handler(&info, data);
        if (stop)
            break;
    }
    // The cursor lives on this stack frame and must be out of the list before the function
    // returns.
    cursor.link.Unlink();
}
