// Frame timers: one-shot, on UI time (they advance only in render passes).
//
// A pass walks the frames with timers and each frame's timers; from the
// first due timer on it walks with a marker that it moves past one entry at
// a time, so timer handlers may set and kill timers and destroy frames: what
// is set meanwhile lands at a list head, behind the marker, and waits for the
// next pass.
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

// Adds the pass's time to a frame's timers up to the first one that is due,
// and answers that one; null when none is.  Until a timer is due nothing
// runs, so this part of the walk needs no marker (most passes fire nothing).
FrameTimerNode* AdvanceToDue(FrameTimerPart* part, float elapsed) {
    TList<FrameTimerNode>& timers = part->timers;
    for (FrameTimerNode* t = timers.Head(); t; t = timers.Next(t)) {
        if (IsMarker(t))
            continue;
        t->elapsed += elapsed;
        if (!(t->elapsed < t->timeout))
            return t;
    }
    return nullptr;
}

// One frame's timers from the due one on (its time already added), behind
// a marker from there: a handler may set and kill timers and destroy frames.
void Serve(FrameTimerPart* part, FrameTimerNode* due, float elapsed) {
    FrameTimerNode marker;
    marker.code = 0;
    marker.timeout = INFINITY;
    marker.elapsed = 0;
    TList<FrameTimerNode>& timers = part->timers;
    timers.Link(&marker, LIST_LINK_AFTER, due);
    bool advanced = true;
    for (FrameTimerNode* t = due; t; t = timers.Next(&marker), advanced = false) {
        if (!advanced) {
            timers.Link(&marker, LIST_LINK_AFTER, t);
            if (IsMarker(t))
                continue;
            t->elapsed += elapsed;
            if (t->elapsed < t->timeout)
                continue;
        }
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
    TList<FrameTimerPart>& frames = TimedFrames();
    // Up to the first frame with a due timer nothing runs: no marker yet.
    FrameTimerPart* part = frames.Head();
    FrameTimerNode* due = nullptr;
    for (; part; part = frames.Next(part))
        if (part->frame && (due = AdvanceToDue(part, elapsed)) != nullptr)
            break;
    if (!part)
        return;
    FrameTimerPart marker;
    frames.Link(&marker, LIST_LINK_AFTER, part);
    Serve(part, due, elapsed);
    while ((part = frames.Next(&marker)) != nullptr) {
        frames.Link(&marker, LIST_LINK_AFTER, part);
        if (part->frame && (due = AdvanceToDue(part, elapsed)) != nullptr)
            Serve(part, due, elapsed);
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
