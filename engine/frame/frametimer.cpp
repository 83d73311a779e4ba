// Frame timers: one-shot, on UI time (they advance only in render passes).
//
// A pass walks the frames with timers and each frame's timers with a marker
// that it moves past one entry at a time, so timer handlers may set and kill
// timers and destroy frames: what is set meanwhile lands at a list head,
// behind the marker, and waits for the next pass.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"

#include "base/rtl/spare.h"

#include <math.h>

struct FrameTimerNode {
    uint32_t  code;
    float     timeout;  // +infinity for a marker
    float     elapsed;
    CBaseLink link;
};

namespace {

bool IsMarker(const FrameTimerNode* node) { return isinf(node->timeout); }

TList<FrameTimerPart>& TimedFrames() {
    static TList<FrameTimerPart> s_frames(offsetof(FrameTimerPart, link));
    return s_frames;
}

Spare& Pool() {
    static Spare s_pool = {nullptr, nullptr, 0};
    return s_pool;
}

void FreeTimer(FrameTimerPart* part, FrameTimerNode* node) {
    node->link.Unlink();
    node->~FrameTimerNode();
    SpareFree(&Pool(), node);
    ASSERT(part->count);
    if (--part->count == 0)
        part->link.Unlink();
}

// One frame's timers; false when the frame's list was cleared under the walk.
void Serve(FrameTimerPart* part, float elapsed) {
    FrameTimerNode marker;
    marker.code = 0;
    marker.timeout = INFINITY;
    marker.elapsed = 0;
    TList<FrameTimerNode>& timers = part->timers;
    timers.LinkHead(&marker);
    while (FrameTimerNode* t = timers.Next(&marker)) {
        timers.Link(&marker, LIST_LINK_AFTER, t);
        if (IsMarker(t))
            continue;
        t->elapsed += elapsed;
        if (t->elapsed < t->timeout)
            continue;
        FrameMsgTimer msg = {t->code, t->elapsed};
        Frame* frame = part->frame;
        FreeTimer(part, t);
        FrameSendObj(frame, FRAME_MSG_TIMER, &msg, nullptr);
        // Destroyed: the teardown unlinked the marker, and part is gone.
        if (!marker.link.IsLinked())
            return;
    }
    marker.link.Unlink();
}

}  // namespace

FrameTimerPart::FrameTimerPart() : frame(nullptr), timers(offsetof(FrameTimerNode, link)), count(0) {}

FrameTimerPart::~FrameTimerPart() {
    ASSERT(!count);
    timers.UnlinkAll();
}

void FrameSetTimer(FrameId frameId, uint32_t code, float seconds) {
    Frame* frame = FrameGetObject(frameId);
    // NaN fails both tests.
    if (!ALWAYS(seconds >= 0) || !ALWAYS(seconds < (float)HUGE_VAL) || !frame || frame->tearingDown)
        return;
    FrameTimerPart* part = &frame->timer;
    part->frame = frame;
    void* mem = SpareAlloc(&Pool(), sizeof(FrameTimerNode), "IFrame::CTimer::Node");
    FrameTimerNode* node = new (mem) FrameTimerNode;
    node->code = code;
    node->timeout = seconds;
    node->elapsed = 0;
    part->timers.LinkHead(node);
    ++part->count;
    TimedFrames().LinkHead(part);
}

void FrameKillTimer(FrameId frameId, uint32_t code) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    FrameTimerPart* part = &frame->timer;
    for (FrameTimerNode* t = part->timers.Head(); t;) {
        FrameTimerNode* next = part->timers.Next(t);
        if (!IsMarker(t) && t->code == code)
            FreeTimer(part, t);
        t = next;
    }
}

void FrameTimerOnDestroy(Frame* frame) {
    FrameTimerPart* part = &frame->timer;
    // Timers go back to the pool; a running pass's marker is only unlinked.
    while (FrameTimerNode* t = part->timers.Head()) {
        if (IsMarker(t))
            t->link.Unlink();
        else
            FreeTimer(part, t);
    }
    part->link.Unlink();
}

void FrameTimerPass() {
    float elapsed = 0;
    FrameGetPassTimes(nullptr, &elapsed);
    FrameTimerPart marker;
    TList<FrameTimerPart>& frames = TimedFrames();
    frames.LinkHead(&marker);
    while (FrameTimerPart* part = frames.Next(&marker)) {
        frames.Link(&marker, LIST_LINK_AFTER, part);
        if (part->frame)
            Serve(part, elapsed);
    }
    marker.link.Unlink();
}

unsigned FrameTimerFrameCount() {
    unsigned count = 0;
    for (FrameTimerPart* p = TimedFrames().Head(); p; p = TimedFrames().Next(p))
        count += p->frame != nullptr;
    return count;
}

void FrameTimerReset() {
    // Only while no frame lives; the pool's memory goes back to the heap.
    ASSERT(TimedFrames().IsEmpty());
    SpareFreeAll(&Pool());
    SpareInit(&Pool());
}
