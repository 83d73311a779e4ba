// The draw list: every visible frame in drawing order, each with its draw
// key.  Built when something made it stale; hit testing walks it backwards
// and key dispatch compares places in it.
#include "engine/frame/frameint.h"

#include <algorithm>

namespace {

struct DrawList {
    TArray<Frame*> frames;
    bool           stale = true;
    unsigned       rebuilds = 0;  // invalidations, for the tests
};

DrawList& Cache() {
    static DrawList s_cache;
    return s_cache;
}

// Appends the frame (unless hidden with the interface) and its subtree;
// answers the greatest key used in it.
uint32_t Visit(Frame* frame, uint32_t key) {
    if (frame->state & FRAME_STATE_INVISIBLE)
        return key;
    DrawList& cache = Cache();
    if (!((frame->state & FRAME_STATE_HIDE_WITH_INTERFACE) && !FrameIsInterfaceShown())) {
        frame->cache.drawKey = key;
        cache.frames.Add(frame);
    }
    uint32_t greatest = key;
    bool first = true;
    int32_t layer = 0;
    uint32_t childKey = key + 1;
    const TList<FrameRel>& depth = frame->relation.depthList;
    for (FrameRel* r = depth.Head(); r; r = depth.Next(r)) {
        if (!r->frame || (r->frame->style & FRAME_STYLE_TOP_LEVEL))
            continue;
        if (!first && r->layer != layer)
            childKey = greatest + 1;
        first = false;
        layer = r->layer;
        uint32_t sub = Visit(r->frame, childKey);
        if (sub > greatest)
            greatest = sub;
    }
    return greatest;
}

void Build() {
    DrawList& cache = Cache();
    cache.frames.SetCount(0);
    cache.stale = false;
    Frame* root = FrameGetRoot();
    if (!root)
        return;
    uint32_t greatest = Visit(root, 0);
    for (unsigned i = 0; i < FramePopupCount(); ++i) {
        Frame* popup = FramePopupAt(i);
        if (FrameObjIsVisible(popup))
            greatest = Visit(popup, greatest + 1);
    }
    TArray<Frame*> overlays;
    FrameOverlaysGet(&overlays);
    std::stable_sort(overlays.Ptr(), overlays.Ptr() + overlays.Count(),
                     [](const Frame* a, const Frame* b) { return a->relation.layer < b->relation.layer; });
    for (unsigned i = 0; i < overlays.Count(); ++i) {
        if (FrameObjIsVisible(overlays[i]))
            greatest = Visit(overlays[i], greatest + 1);
    }
    // Stable: among equal keys the order of the visit (depth order) stays,
    // so of two overlapping siblings the later one is in front.
    std::stable_sort(cache.frames.Ptr(), cache.frames.Ptr() + cache.frames.Count(),
                     [](const Frame* a, const Frame* b) { return a->cache.drawKey < b->cache.drawKey; });
    for (unsigned i = 0; i < cache.frames.Count(); ++i)
        cache.frames[i]->cache.drawIndex = i;
}

}  // namespace

void FrameCacheRebuild() {
    DrawList& cache = Cache();
    cache.stale = true;
    ++cache.rebuilds;
    FrameMouseRefresh();
}

unsigned FrameCacheRebuildCount() { return Cache().rebuilds; }

Frame* const* FrameCacheGetDrawList(unsigned* count) {
    ASSERT(count);
    DrawList& cache = Cache();
    if (cache.stale)
        Build();
    if (count)
        *count = cache.frames.Count();
    return cache.frames.Ptr();
}

uint32_t FrameCacheDrawIndex(const Frame* frame) {
    if (Cache().stale)
        Build();
    return frame->cache.drawIndex;
}

void FrameCacheOnDestroy(Frame*) { FrameCacheRebuild(); }

void FrameCacheReset() {
    DrawList& cache = Cache();
    cache.frames.Free();
    cache.stale = true;
}
