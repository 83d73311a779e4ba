// The actions the server queues on the pointer view: kept here, oldest
// first, until the game view's pointer view takes them.  The queue is
// bounded, since the server decides how many come: when it is full the
// oldest action gives way to the newest.
#include "vx/agentview/avapi.h"

#include "base/rtl/log.h"

namespace {

struct PointerQueue {
    AvPointerAction actions[AV_POINTER_ACTIONS];
    uint32_t        first = 0;  // index of the oldest
    uint32_t        count = 0;
    bool            overflowLogged = false;  // once until the queue is drained
};

PointerQueue s_queue;

}  // namespace

void AvPointerQueueAction(const MapPoint& point, uint32_t value1, uint32_t value2, uint32_t count, uint8_t byte) {
    PointerQueue& q = s_queue;
    if (q.count == AV_POINTER_ACTIONS) {
        if (!q.overflowLogged)
            LogMsg(LOG_WARNING, "Agent view: pointer actions not taken; the oldest are dropped");
        q.overflowLogged = true;
        q.first = (q.first + 1) % AV_POINTER_ACTIONS;
        --q.count;
    }
    AvPointerAction& a = q.actions[(q.first + q.count) % AV_POINTER_ACTIONS];
    a.x = point.x;
    a.y = point.y;
    a.plane = point.plane;
    a.value1 = value1;
    a.value2 = value2;
    a.count = (uint8_t)(count < 255 ? count : 255);
    a.byte = byte;
    ++q.count;
}

uint32_t AvPointerTakeActions(AvPointerAction* out, uint32_t max) {
    PointerQueue& q = s_queue;
    uint32_t taken = 0;
    for (; out && taken < max && q.count; ++taken) {
        out[taken] = q.actions[q.first];
        q.first = (q.first + 1) % AV_POINTER_ACTIONS;
        --q.count;
    }
    if (!q.count)
        q.overflowLogged = false;
    return taken;
}

uint32_t AvPointerGetActionCount() { return s_queue.count; }

void AvPointerClear() { s_queue = PointerQueue(); }
