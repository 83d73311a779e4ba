// Frame queues: pop-up frames (notices, hints, announcements) are not shown
// directly but enqueued as children of a queue frame, and across every
// queue frame of the program one queued child is shown at a time: the
// highest queue priority first, within it the child enqueued first.  A queue
// frame is a placement container (its children keep to its nearest edge).
//
// A queued child tells its queue what became of it by notification; the
// child being destroyed counts as finished (the frame system's notification
// 3).  When a queue frame or the shown child goes, the next waiting child
// anywhere is shown, so destroying the queues (a map change) never leaves
// the queues stuck.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/controls/uiplacementcontainer.h"

#include <stdint.h>

// Create parameter: a const UiFrameQueueCreate*.  A new queue goes before
// older ones of the same priority.
struct UiFrameQueueCreate {
    uint32_t priority;
};
// Style: the queue destroys itself when its only child finishes (code 3).
constexpr uint32_t UI_FRAME_QUEUE_STYLE_TRANSIENT = 0x1000;

// Notifications from a queued child to its queue.
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_FINISHED = FRAME_NOTIFY_CHILD_DESTROYED;  // 3: done, hidden
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_DONE = 6;            // done, hidden; the queue stays
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE = 7;    // done, left as it is
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_HIDDEN = 8;          // hidden, still queued
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN = 9;   // a done child waits again
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 10;      // param: bool* out
constexpr uint32_t UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING = 11;  // param: bool* out: a later sibling waits

// Control messages to a queue frame.
constexpr uint32_t UI_FRAME_QUEUE_MSG_DESTROY_ALL = 73;
constexpr uint32_t UI_FRAME_QUEUE_MSG_CLOSE = 74;      // payload: the child code
constexpr uint32_t UI_FRAME_QUEUE_MSG_ENQUEUE = 75;    // payload: const UiPlacementItem*; reply: FrameId* or null
constexpr uint32_t UI_FRAME_QUEUE_MSG_GET_CHILD = 77;  // payload: the child code; reply: FrameId*

// Control messages from the queue to its children.
constexpr uint32_t UI_FRAME_QUEUE_CHILD_MSG_ACTIVE = 70;       // you are shown
constexpr uint32_t UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE = 71;     // reply: uint32_t*, preset 1
constexpr uint32_t UI_FRAME_QUEUE_CHILD_MSG_WAITING = 72;      // another child waits behind you

int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Enqueues a child (UI_FRAME_QUEUE_MSG_ENQUEUE): its frame id, 0 when none was made.
FrameId UiFrameQueueEnqueue(FrameId queueId, uint32_t style, int32_t childCode, FrameProc proc, uintptr_t createParam);
// The shown child of all queues, 0 for none.
FrameId UiFrameQueueGetActive();
