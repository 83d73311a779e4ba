// The render cache: the draw list (every visible frame in drawing order, each
// with its draw key) and the command list replayed by every render pass
// (viewports, batches of models, draw messages to view frames).  Each is
// built only when something made it stale; hit testing walks the draw list
// backwards and key dispatch compares places in it.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"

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
    // The commands were made from the old list.
    FrameCacheResetCommands();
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
    FrameLayoutSerialBump();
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

// ---- the command list ---------------------------------------------------------

namespace {

enum : uint32_t {
    CMD_MODELS = 0,         // index: first entry of the model list; count: models
    CMD_DRAW_MSG = 1,       // index: entry of the command frames
    CMD_VIEWPORT_CLIENT = 2,  // the frame's own clip rectangle: layers 4 to 8
    CMD_VIEWPORT_OUTER = 3,   // its parent's clip rectangle: layers 0 to 3 and 9
};

struct Command {
    uint32_t kind;
    uint32_t index;
    uint32_t count;
};

// Each pass of a frame draws a group of layers in the viewport its models
// were projected against (the drawing transform's clip rectangle), so what
// is drawn is never scaled into a rectangle of another size.
struct PassRow {
    unsigned firstLayer, endLayer;
    uint32_t viewport;
};
const PassRow s_passes[3] = {
    {0, 4, CMD_VIEWPORT_OUTER},
    {4, 9, CMD_VIEWPORT_CLIENT},
    {9, 10, CMD_VIEWPORT_OUTER},
};

struct CommandList {
    TArray<Command>           commands;
    TArray<FrameId>           frames;   // looked up again when run: a message may destroy frames
    TArray<HGrModel>          models;   // each with a cached count
    TArray<TArray<HGrModel>*> buffers;  // models collected between two flushes, per layer rank
    unsigned                  builds = 0;
    unsigned                  generation = 0;  // changes whenever the list is emptied
};

CommandList& Commands() {
    static CommandList s_commands;
    return s_commands;
}

FrameRectF PassRect(const Frame* frame, uint32_t kind) {
    return kind == CMD_VIEWPORT_CLIENT ? FrameSnapOutward(frame->rect.clip) : FrameParentClipSnapped(frame);
}

bool SameRectExact(const FrameRectF& a, const FrameRectF& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void Flush(CommandList& list) {
    for (unsigned n = 0; n < list.buffers.Count(); ++n) {
        TArray<HGrModel>& buffer = *list.buffers[n];
        if (!buffer.Count())
            continue;
        list.commands.Add(Command{CMD_MODELS, list.models.Count(), buffer.Count()});
        list.models.AddRange(buffer.Ptr(), buffer.Count());
        GrModelsCacheAddRef(buffer.Count(), buffer.Ptr());
        buffer.Clear();
    }
}

TArray<HGrModel>* Buffer(CommandList& list, unsigned n) {
    while (list.buffers.Count() <= n)
        list.buffers.Add(new TArray<HGrModel>(64));
    return list.buffers[n];
}

void BuildCommands(Frame* const* frames, unsigned count) {
    CommandList& list = Commands();
    ++list.builds;
    Vec2 screen = FrameGetScreenSize();
    bool haveLast = false, lastEmpty = true;
    FrameRectF last = {0, 0, 0, 0};
    uint32_t previousKey = 0;
    for (unsigned i = 0; i < count; ++i) {
        Frame* frame = frames[i];
        if (i && frame->cache.drawKey != previousKey)
            Flush(list);
        previousKey = frame->cache.drawKey;
        bool view = (frame->style & FRAME_STYLE_VIEW) != 0;
        bool drawMsgDue = view;
        unsigned buffer = 0;
        for (unsigned pass = 0; pass < 3; ++pass) {
            const PassRow& row = s_passes[pass];
            FrameRectF rect = PassRect(frame, row.viewport);
            if (!haveLast || !SameRectExact(rect, last)) {
                haveLast = true;
                last = rect;
                float x0 = rect.x0 > 0 ? rect.x0 : 0, y0 = rect.y0 > 0 ? rect.y0 : 0;
                float x1 = rect.x1 < screen.x ? rect.x1 : screen.x, y1 = rect.y1 < screen.y ? rect.y1 : screen.y;
                lastEmpty = !(x1 > x0) || !(y1 > y0);
                if (lastEmpty)
                    continue;
                Flush(list);
                list.commands.Add(Command{row.viewport, list.frames.Count(), 0});
                list.frames.Add(frame->msg.id);
            }
            if (lastEmpty)
                continue;
            if (pass == 1 && drawMsgDue) {
                list.commands.Add(Command{CMD_DRAW_MSG, list.frames.Count(), 0});
                list.frames.Add(frame->msg.id);
                drawMsgDue = false;
            }
            bool more = true;
            for (unsigned layer = row.firstLayer; layer < row.endLayer && more; ++layer) {
                TArray<HGrModel>* target = Buffer(list, buffer);
                unsigned before = target->Count();
                more = FrameContentCollect(frame, layer, target);
                if (target->Count() != before)
                    ++buffer;
            }
            // Past its last layer: nothing more unless a view frame's draw
            // message is still due in the client pass.
            if (!more && !(drawMsgDue && pass == 0))
                break;
        }
    }
    Flush(list);
}

void SetViewport(const Frame* frame, uint32_t kind, float current[4]) {
    Vec2 screen = FrameGetScreenSize();
    if (!(screen.x > 0) || !(screen.y > 0))
        return;
    FrameRectF r = PassRect(frame, kind);
    float left = r.x0 / screen.x, bottom = r.y0 / screen.y, right = r.x1 / screen.x, top = r.y1 / screen.y;
    if (left < 0)
        left = 0;
    if (bottom < 0)
        bottom = 0;
    if (right > 1)
        right = 1;
    if (top > 1)
        top = 1;
    if (right >= left && bottom <= top) {
        GrDeviceSetViewport(nullptr, left, bottom, right, top);
        current[0] = left;
        current[1] = bottom;
        current[2] = right;
        current[3] = top;
    } else if (kind == CMD_VIEWPORT_CLIENT) {
        LogMsg(LOG_WARNING, "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)\n", left, bottom,
               right, top);
    } else {
        LogMsg(LOG_WARNING, "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)\n", left, bottom,
               right, top);
    }
}

void Execute(float elapsed) {
    CommandList& list = Commands();
    float current[4] = {0, 0, 1, 1};
    // A draw message may change the frames and so empty the list: the
    // replay stops there.
    unsigned generation = list.generation;
    for (unsigned i = 0; i < list.commands.Count() && list.generation == generation; ++i) {
        Command cmd = list.commands[i];
        switch (cmd.kind) {
        case CMD_MODELS:
            GrDeviceRenderModels(nullptr, cmd.count, list.models.Ptr() + cmd.index, GR_RENDER_KEEP_DEPTHS);
            break;
        case CMD_DRAW_MSG: {
            Frame* frame = FrameLookup(list.frames[cmd.index]);
            if (frame && !(frame->state & FRAME_STATE_NO_CACHE_MSG)) {
                FrameMsgCacheDraw msg = {elapsed, current[0], current[1], current[2], current[3]};
                FrameSendObj(frame, FRAME_MSG_CACHE_DRAW, &msg, nullptr);
            }
            break;
        }
        case CMD_VIEWPORT_CLIENT:
        case CMD_VIEWPORT_OUTER:
            if (Frame* frame = FrameLookup(list.frames[cmd.index]))
                SetViewport(frame, cmd.kind, current);
            break;
        default:
            break;
        }
    }
    GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
}

}  // namespace

void FrameCacheResetCommands() {
    CommandList& list = Commands();
    if (list.models.Count())
        GrModelsCacheRelease(list.models.Count(), list.models.Ptr());
    list.models.Clear();
    list.frames.Clear();
    if (list.commands.Count()) {
        list.commands.Clear();
        ++list.generation;  // a replay in progress stops
    }
    for (unsigned n = 0; n < list.buffers.Count(); ++n)
        list.buffers[n]->Clear();
}

void FrameCacheDraw(float elapsed) {
    DrawList& cache = Cache();
    CommandList& list = Commands();
    if (cache.stale) {
        Build();
        BuildCommands(cache.frames.Ptr(), cache.frames.Count());
    } else if (!list.commands.Count()) {
        BuildCommands(cache.frames.Ptr(), cache.frames.Count());
    }
    Execute(elapsed);
}

unsigned FrameCacheCommandCount() { return Commands().commands.Count(); }
unsigned FrameCacheCommandBuilds() { return Commands().builds; }

void FrameCacheOnDestroy(Frame*) {
    FrameCacheRebuild();
    if (!FrameGetLiveCount()) {
        FrameCacheResetCommands();
        CommandList& list = Commands();
        for (unsigned n = 0; n < list.buffers.Count(); ++n)
            delete list.buffers[n];
        list.buffers.Free();
        list.models.Free();
        list.frames.Free();
        list.commands.Free();
        Cache().frames.Free();
    }
}

void FrameCacheReset() {
    DrawList& cache = Cache();
    FrameCacheResetCommands();
    cache.frames.Free();
    cache.stale = true;
}
