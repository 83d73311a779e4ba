// Event queues and the handler dispatcher of a context.
//
// A queue is a chain of byte nodes holding packed records; any thread appends
// under the queue's lock, while the context's pass takes the whole chain at
// once through a reader, so events posted during a pass wait for the next.
// Emptied nodes are kept as spares, so a steady stream of events allocates
// nothing once the first passes have run.
#pragma once

#include "engine/event/event.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/list.h"

#include <stdint.h>

constexpr uint32_t EVENT_NODE_BYTES = 8192;  // data of an ordinary node
constexpr uint32_t EVENT_NODE_ROUND = 1024;  // a larger record's node is a multiple of this
constexpr uint32_t EVENT_SOURCE_FLAG = 0x8000;
constexpr uint32_t EVENT_RECORD_MAX_BYTES = 0xFFFF;  // payload bytes of one record

enum : uint32_t {
    EVENT_QUEUE_CLOSED = 1,  // EVENT_STOP was queued: every later post fails
    EVENT_QUEUE_LIVE   = 2,  // posts through the queue's own flag carry the source flag
};

struct EventQueueNode {
    TLink<EventQueueNode> link;
    uint32_t              read;   // offsets into the data
    uint32_t              write;
    uint32_t              size;
    uint32_t              pad;
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

struct EventQueue {
    EventQueue() = default;
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    uint32_t              flags = 0;
    TList<EventQueueNode> nodes{offsetof(EventQueueNode, link)};
    TList<EventQueueNode> spare{offsetof(EventQueueNode, link)};
    CCritSect             lock;
    uint32_t              nodesAllocated = 0;  // over the queue's life
};

// Appends one record; the payload is data followed by data2.  Returns false
// when the queue is closed or the payload does not fit a record.  Appending
// EVENT_STOP closes the queue.
bool EventQueuePost(EventQueue* queue, unsigned id, const void* data, uint32_t bytes, const void* data2 = nullptr,
                    uint32_t bytes2 = 0);
bool EventQueuePostSource(EventQueue* queue, unsigned id, bool source, const void* data, uint32_t bytes,
                          const void* data2 = nullptr, uint32_t bytes2 = 0);
bool EventQueuePostMessage(EventQueue* queue, uint32_t key, uint32_t code, const void* data, uint32_t bytes);
bool EventQueueIsEmpty(EventQueue* queue);
uint32_t EventQueuePendingBytes(EventQueue* queue);
void EventQueueSetLive(EventQueue* queue, bool live);

struct EventRecord {
    unsigned    id;      // without the source flag
    uint32_t    bytes;
    bool        source;
    const void* data;
};

// Takes the queue's whole chain when attached; reads and push-backs touch only
// the reader's own nodes.  Closing puts unread records back at the front of
// the queue, ahead of anything posted meanwhile.
struct EventQueueReader {
    EventQueueReader() = default;
    EventQueueReader(const EventQueueReader&) = delete;
    EventQueueReader& operator=(const EventQueueReader&) = delete;

    EventQueue*           queue = nullptr;
    TList<EventQueueNode> nodes{offsetof(EventQueueNode, link)};
    TList<EventQueueNode> used{offsetof(EventQueueNode, link)};
    uint32_t              lastRead = 0;  // where the record just read starts
};

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue);
bool EventQueueReaderRead(EventQueueReader* reader, EventRecord* record);  // false at the end
void EventQueueReaderUnread(EventQueueReader* reader, const EventRecord* record);
void EventQueueReaderClose(EventQueueReader* reader);

// Handlers by event id.  A running dispatch walks with a cursor node of its
// own in the list, so handlers may register and unregister freely.
struct EventHandlerNode {
    uint32_t                kind;  // EVENT_NODE_HANDLER or EVENT_NODE_CURSOR
    EventHandler            handler;
    int32_t                 priority;
    TLink<EventHandlerNode> link;
};

enum : uint32_t {
    EVENT_NODE_HANDLER = 0,
    EVENT_NODE_CURSOR  = 1,
};

struct EventDispatcher {
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    TList<EventHandlerNode> handlers[EVENTS];
};

void EventDispatcherAdd(EventDispatcher* dispatcher, unsigned id, EventHandler handler, int priority);
void EventDispatcherRemove(EventDispatcher* dispatcher, unsigned id, EventHandler handler);
void EventDispatch(EventDispatcher* dispatcher, uint32_t mode, unsigned id, uint32_t bytes, const void* data,
                   EventTickReply* reply);
