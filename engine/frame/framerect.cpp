// Frame rectangles: placements and their arithmetic, sizes, measuring, the
// screen's units, conversions between coordinate spaces and to the pixel
// grid, and the point test of hit testing.
//
// Setters only store distances and queue the frame; the layout pass turns
// placements into the screen rectangles kept here.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include "base/rtl/log.h"

#include <math.h>

namespace {

// The float functions of the runtime take values within this range.
constexpr float kMathRange = (float)0x1FFFFF;
// FrameObjMeasure uses this as the width or height of an axis whose available space is zero or
// less, so the inset arithmetic and the messages still get an ordinary number.
constexpr float kUnbounded = 100000.0f;

// Size is in layout units, not pixels. FrameSetScreenSize derives size and pixel together, so they
// must change together or snapping would work on a stale grid.
struct Screen {
    Vec2     size = {1024.0f, 768.0f};
    // Units per pixel: the rounding functions divide by it to count pixels and multiply by it to
    // get back to units.
    float    pixel = 1.0f;
    // The window size last passed to FrameSetScreenSize; zeros until then, so the first real size
    // counts as a change and is broadcast.
    uint32_t lastPixels[2] = {0, 0};
};

Screen s_screen;

// Coordinates from code or data may be anything: keep them where the
// rounding functions work (NaN becomes 0).
float InRange(float v) {
    // Only NaN compares unequal to itself.
    if (!(v == v))
        return 0.0f;
    return v < -kMathRange ? -kMathRange : (v > kMathRange ? kMathRange : v);
}

// Cuts instead of wrapping: 70000 is kept as 65535, where a plain cast would give 4464, and -5
// becomes 0.
uint16_t Clamp16(int32_t v) { return (uint16_t)(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v)); }

// Null for the root, which callers take to mean that the screen stands in for the parent.
Frame* ParentOf(const Frame* frame) {
    const FrameRel* parent = frame->relation.parent;
    return parent ? parent->frame : nullptr;
}

// This is the size the last layout left in the parent. A parent not yet laid out, or just reset,
// counts as 0 x 0.
Vec2 ParentClientSize(const Frame* frame) {
    const Frame* parent = ParentOf(frame);
    return parent ? FrameRectSize(parent->rect.client) : s_screen.size;
}

// Sending a message can run code that destroys the frame. The caller saves the id beforehand and
// asks here afterwards; the old pointer is only compared, not followed, so it may already dangle.
bool SameFrame(const Frame* frame, FrameId id) { return FrameLookup(id) == frame; }

// frameId 0 is the root.
Frame* FrameOrRoot(FrameId frameId) { return frameId ? FrameGetObject(frameId) : FrameGetRoot(); }

}  // namespace

// A zero defSize means "not set": FrameObjGetDefaultSize then takes the form control's size for
// that axis.
FrameRectPart::FrameRectPart()
    : anchors(FRAME_ANCHOR_FORM), dist{0, 0, 0, 0}, client{0, 0, 0, 0}, clip{0, 0, 0, 0}, frame{0, 0, 0, 0},
      maxSize{0, 0}, defSize{0, 0}, offset{0, 0} {}

// ---- the placement rectangle ------------------------------------------------

// One axis of a placement: lo/hi are the anchor bits of the near and far edge.
static void PlaceAxis(uint32_t anchors, uint32_t lo, uint32_t hi, float d0, float d1, float extent, float* e0,
                      float* e1) {
    // What d0 and d1 mean depends on the anchors. In an extent of 800, the edges 100 and 300 are
    // stored as (100, 500) with both anchors, (100, 300) with near, (700, 500) with far and (300,
    // -100) with neither, where they count outward from the centre.
    bool near = (anchors & lo) != 0, far = (anchors & hi) != 0;
    // With both edges anchored the far edge is held at or beyond the near one, so a parent too
    // small for the two insets gives an empty span at d0.
    if (near && far) {
        *e0 = d0;
        *e1 = d0 > extent - d1 ? d0 : extent - d1;
    } else if (near) {
        *e0 = d0;
        *e1 = d1;
    } else if (far) {
        *e0 = extent - d0;
        *e1 = extent - d1;
    } else {
        *e0 = extent / 2 - d0;
        *e1 = extent / 2 + d1;
    }
    if (*e0 > *e1)
        *e0 = *e1;  // inverted: empty at the far edge
}

// Computed from the stored distances and the parent's current client size, so it already reflects
// setters called since the last layout pass. dist is ordered left, bottom, right, top, and y grows
// upward.
FrameRectF FramePlacementRect(const Frame* frame) {
    if (!ParentOf(frame))
        return FrameRectF{0, 0, s_screen.size.x, s_screen.size.y};
    Vec2 parent = ParentClientSize(frame);
    const FrameRectPart& r = frame->rect;
    FrameRectF out;
    PlaceAxis(r.anchors, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, r.dist[0], r.dist[2], parent.x, &out.x0, &out.x1);
    PlaceAxis(r.anchors, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, r.dist[1], r.dist[3], parent.y, &out.y0, &out.y1);
    return out;
}

// The inverse of PlaceAxis for a position and size.
static void DistAxis(uint32_t anchors, uint32_t lo, uint32_t hi, float pos, float size, float extent, float* d0,
                     float* d1) {
    // Must stay the exact counterpart of PlaceAxis, case by case: a position of 100 and size of
    // 200 in an extent of 800 with the far anchor gives 700 and 500, which PlaceAxis turns back
    // into 100 and 300.
    bool near = (anchors & lo) != 0, far = (anchors & hi) != 0;
    if (near && far) {
        *d0 = pos;
        *d1 = extent - pos - size;
    } else if (near) {
        *d0 = pos;
        *d1 = pos + size;
    } else if (far) {
        *d0 = extent - pos;
        *d1 = extent - pos - size;
    } else {
        *d0 = extent / 2 - pos;
        *d1 = pos + size - extent / 2;
    }
}

// ---- creation and destruction -----------------------------------------------

void FrameRectOnCreate(Frame* frame) {
    if (Frame* parent = ParentOf(frame))
        FrameLayoutTellParent(frame, parent);
}

void FrameRectOnDestroy(Frame* frame, Frame* parent) {
    // A parent going away with its children has no layout left to redo.
    if (parent && !(parent->state & FRAME_STATE_DESTROYING))
        FrameLayoutTellParent(frame, parent);
    // Done whatever state the parent is in, since the dirty list must not keep a pointer to a
    // frame that is going away.
    FrameLayoutUnqueue(frame);
}

void FrameLayoutResetAll() {
    // Depth first from the root, each frame before its children, so the
    // queue holds parents ahead of their children.
    TArray<Frame*> stack;
    // An explicit stack replaces recursion, so a deep frame tree does not use up the call stack.
    if (Frame* root = FrameGetRoot())
        stack.Add(root);
    while (stack.Count()) {
        Frame* frame = stack.Last();
        stack.RemoveAt(stack.Count() - 1);
        // Without this, FrameMoveRect with unchanged numbers would take the frame as placed and
        // skip it, although its rectangles are cleared below.
        frame->state &= ~FRAME_STATE_PLACED;
        frame->rect.frame = frame->rect.client = frame->rect.clip = FrameRectF{0, 0, 0, 0};
        // Queueing moves a frame that is already on the list to its tail, so the order of this
        // walk replaces whatever order the list had.
        FrameLayoutQueue(frame);
        // Marks where this frame's children start on the stack. Children A, B, C are pushed in
        // that order and turned into C, B, A, so A is popped next and its whole subtree is queued
        // before B.
        unsigned first = stack.Count();
        for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
            if (c->frame)
                stack.Add(c->frame);
        }
        // Reverse the children just pushed: the first child is popped first.
        for (unsigned i = first, j = stack.Count(); i + 1 < j; ++i, --j) {
            Frame* t = stack[i];
            stack[i] = stack[j - 1];
            stack[j - 1] = t;
        }
    }
}

// ---- placement setters ------------------------------------------------------

// False when the frame was placed there already and needs no new pass.
static bool SetRect(FrameId frameId, Vec2 pos, Vec2 size, uint32_t anchors, bool always) {
    // A frame without a parent is refused, because its rectangle is the screen and stored
    // distances would have no effect.
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !ParentOf(frame))
        return false;
    // The distances are taken against the parent's size as last laid out. With only the near
    // anchor that size does not matter; in the other cases it goes into the stored numbers.
    Vec2 parent = ParentClientSize(frame);
    FrameRectPart& r = frame->rect;
    float dist[4];
    DistAxis(anchors, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, pos.x, size.x, parent.x, &dist[0], &dist[2]);
    DistAxis(anchors, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, pos.y, size.y, parent.y, &dist[1], &dist[3]);
    // A frame not yet placed is queued even when its numbers match, as it has no valid rectangles
    // yet. The comparison is exact, so the slightest difference in a distance counts as a move.
    if (!always && (frame->state & FRAME_STATE_PLACED) && r.anchors == anchors && r.dist[0] == dist[0] &&
        r.dist[1] == dist[1] && r.dist[2] == dist[2] && r.dist[3] == dist[3])
        return false;
    for (int i = 0; i < 4; ++i)
        r.dist[i] = dist[i];
    r.anchors = anchors;
    FrameLayoutQueue(frame);
    return true;
}

void FrameSetRectAnchored(FrameId frameId, Vec2 pos, Vec2 size, uint32_t anchors) {
    SetRect(frameId, pos, size, anchors, true);
}

void FrameSetRect(FrameId frameId, Vec2 pos, Vec2 size) {
    SetRect(frameId, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, true);
}

// True means that the frame was queued. False covers an unchanged placement as well as an unknown
// frame or one without a parent.
bool FrameMoveRect(FrameId frameId, Vec2 pos, Vec2 size) {
    return SetRect(frameId, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, false);
}

void FrameSetPos(FrameId frameId, Vec2 pos) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    // The size has to be read before the anchors and distances are overwritten, since it is
    // derived from them.
    Vec2 size = FrameRectSize(FramePlacementRect(frame));
    FrameRectPart& r = frame->rect;
    // The frame gives up its former anchors. One stretched between insets of 100 in a parent 800
    // wide keeps its width of 600 when moved to x = 50, stored as 50 and 650, but no longer grows
    // with the parent.
    r.anchors = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM;
    r.dist[0] = pos.x;
    r.dist[1] = pos.y;
    r.dist[2] = pos.x + size.x;
    r.dist[3] = pos.y + size.y;
    FrameLayoutQueue(frame);
}

void FrameSetPlacement(FrameId frameId, const FramePlacement* placement) {
    Frame* frame = FrameGetObject(frameId);
    if (!ALWAYS_TEXT(placement, "position") || !frame)
        return;
    // The coordinates are taken over unconverted, so they must already have the meaning PlaceAxis
    // gives them for these anchors, in the order left, bottom, right, top.
    frame->rect.anchors = placement->anchors;
    for (int i = 0; i < 4; ++i)
        frame->rect.dist[i] = placement->coord[i];
    FrameLayoutQueue(frame);
}

void FrameGetPlacement(FrameId frameId, FramePlacement* placement) {
    Frame* frame = FrameGetObject(frameId);
    if (!ALWAYS_TEXT(placement, "position"))
        return;
    // An unknown frame yields zeros, so the caller's structure is filled either way.
    if (!frame) {
        *placement = FramePlacement{0, {0, 0, 0, 0}};
        return;
    }
    placement->anchors = frame->rect.anchors;
    for (int i = 0; i < 4; ++i)
        placement->coord[i] = frame->rect.dist[i];
}

// The width rule on one axis; far is tested before near (TOP before BOTTOM
// vertically, which gives the same result as the other order).
static void SizeAxis(FrameRectPart& r, uint32_t lo, uint32_t hi, int i0, int i1, float size) {
    // A negative size becomes 1, while 0 is kept and gives an empty frame.
    if (size < 0)
        size = 1;
    bool near = (r.anchors & lo) != 0, far = (r.anchors & hi) != 0;
    // With both edges anchored the size follows from the parent, so the request has no effect.
    if (near && far)
        return;
    if (far) {
        // The far edge stays put and the near one moves; both distances count from the parent's
        // far side, so the near edge has the larger one.
        r.dist[i0] = r.dist[i1] + size;
    } else if (near) {
        r.dist[i1] = r.dist[i0] + size;
    } else {
        // m is how far the frame's centre lies beyond the parent's centre, and it is kept.
        // Distances 30 and 70 give m = 20; a new size of 60 stores 10 and 50, which is 60 wide
        // around the same centre.
        float m = (r.dist[i1] - r.dist[i0]) / 2;
        r.dist[i0] = size / 2 - m;
        r.dist[i1] = size / 2 + m;
    }
}

void FrameSetWidth(FrameId frameId, float width) {
    if (Frame* frame = FrameGetObject(frameId)) {
        SizeAxis(frame->rect, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, 0, 2, width);
        FrameLayoutQueue(frame);
    }
}

void FrameSetHeight(FrameId frameId, float height) {
    if (Frame* frame = FrameGetObject(frameId)) {
        SizeAxis(frame->rect, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, 1, 3, height);
        FrameLayoutQueue(frame);
    }
}

void FrameSetSize(FrameId frameId, Vec2 size) {
    if (Frame* frame = FrameGetObject(frameId)) {
        SizeAxis(frame->rect, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT, 0, 2, size.x);
        SizeAxis(frame->rect, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP, 1, 3, size.y);
        // Queued once, after both axes are stored.
        FrameLayoutQueue(frame);
    }
}

// Sizes kept in 16 bits are cut to their range; the frame is queued only
// when the size changed.
static void SetSize16(FrameId frameId, uint16_t (FrameRectPart::*field)[2], int32_t width, int32_t height) {
    // The member pointer picks which pair to change, so the maximum and the default size share the
    // same cutting and change test.
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    uint16_t* size = frame->rect.*field;
    // Cut before comparing, so that setting 70000 again matches the stored 65535 and does not
    // queue the frame anew.
    uint16_t w = Clamp16(width), h = Clamp16(height);
    if (size[0] == w && size[1] == h)
        return;
    size[0] = w;
    size[1] = h;
    FrameLayoutQueue(frame);
}

void FrameSetMaxSize(FrameId frameId, int32_t width, int32_t height) {
    SetSize16(frameId, &FrameRectPart::maxSize, width, height);
}

void FrameGetMaxSize(FrameId frameId, int32_t* width, int32_t* height) {
    Frame* frame = FrameGetObject(frameId);
    if (width)
        *width = frame ? frame->rect.maxSize[0] : 0;
    if (height)
        *height = frame ? frame->rect.maxSize[1] : 0;
}

void FrameSetDefaultSize(FrameId frameId, int32_t width, int32_t height) {
    SetSize16(frameId, &FrameRectPart::defSize, width, height);
}

void FrameObjGetDefaultSize(const Frame* frame, int32_t* width, int32_t* height) {
    // The fallback works per axis: a stored size of 200 x 0 gives a width of 200 and the form
    // control's height. Both pointers must be valid here, unlike in FrameGetDefaultSize.
    int32_t formW = 0, formH = 0;
    FrameFormCtlDefaultSize(frame, &formW, &formH);
    *width = frame->rect.defSize[0] ? frame->rect.defSize[0] : formW;
    *height = frame->rect.defSize[1] ? frame->rect.defSize[1] : formH;
}

void FrameGetDefaultSize(FrameId frameId, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (Frame* frame = FrameGetObject(frameId))
        FrameObjGetDefaultSize(frame, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void FrameSetScroll(FrameId frameId, Vec2 offset) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    // Whole units in 32 bits: a list taller than 32,767 units keeps its place.
    int32_t x = MathRoundToInt(InRange(offset.x)), y = MathRoundToInt(InRange(offset.y));
    FrameRectPart& r = frame->rect;
    bool wasSet = (frame->state & FRAME_STATE_OFFSET) != 0;
    // The first call goes on even for an offset of (0, 0), because it still has to set the state
    // flag.
    if (wasSet && r.offset[0] == x && r.offset[1] == y)
        return;
    r.offset[0] = x;
    r.offset[1] = y;
    if (!wasSet) {
        // Its clip rectangle becomes its client area.
        FrameStateChange(frame, FRAME_STATE_OFFSET, 0, 0);
        // The frame itself is laid out again only when the flag is first set; later changes of the
        // offset queue just its children.
        FrameLayoutQueue(frame);
    }
    for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
        if (c->frame)
            FrameLayoutQueue(c->frame);
    }
}

// ---- getters ----------------------------------------------------------------

void FrameGetLayoutInfo(FrameId frameId, Vec2* pos, Vec2* size, Vec2* parentSize, uint32_t* anchors) {
    // Reports the rectangles of the last layout pass, so a placement set since then does not show
    // in the position and size, though the anchors do. Any of the output pointers may be null.
    Frame* frame = FrameOrRoot(frameId);
    Vec2 p = {0, 0}, s = {0, 0}, ps = {0, 0};
    uint32_t a = 0;
    if (frame) {
        const FrameRectF& r = frame->rect.frame;
        if (const Frame* parent = ParentOf(frame)) {
            p = Vec2{r.x0 - parent->rect.client.x0, r.y0 - parent->rect.client.y0};
            ps = FrameRectSize(parent->rect.client);
        } else {
            // Without a parent the position stays (0, 0) and the screen stands in as the parent's
            // size.
            ps = s_screen.size;
        }
        s = FrameRectSize(r);
        a = frame->rect.anchors;
    }
    if (pos)
        *pos = p;
    if (size)
        *size = s;
    if (parentSize)
        *parentSize = ps;
    if (anchors)
        *anchors = a;
}

FrameRectF FrameGetClipRect(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->rect.clip : FrameRectF{0, 0, 0, 0};
}

FrameInsets FrameObjGetInsets(Frame* frame) {
    // Zeroed first, so a frame that does not answer the message has no insets. The message runs
    // the frame's procedures, so callers that go on using the frame check that it still exists.
    FrameInsets insets = {0, 0, 0, 0};
    FrameSendObj(frame, FRAME_MSG_GET_INSETS, nullptr, &insets);
    return insets;
}

FrameInsets FrameGetInsets(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? FrameObjGetInsets(frame) : FrameInsets{0, 0, 0, 0};
}

// ---- measuring --------------------------------------------------------------

Vec2 FrameObjMeasure(Frame* frame, Vec2 available) {
    // Taken while the frame is certain to exist; the checks after each step that can run the
    // frame's code need it.
    FrameId id = frame->msg.id;
    int32_t defW = 0, defH = 0;
    FrameObjGetDefaultSize(frame, &defW, &defH);
    // Space below the default size is raised to it: with 50 available and a default width of 120,
    // measuring goes on with 120. Zero or less means no limit.
    float aw = available.x <= 0 ? kUnbounded : (available.x < defW ? (float)defW : available.x);
    float ah = available.y <= 0 ? kUnbounded : (available.y < defH ? (float)defH : available.y);

    FrameInsets in = FrameObjGetInsets(frame);
    if (!SameFrame(frame, id))
        return Vec2{0, 0};
    // From here on sizes are those inside the insets: 120 less insets of 10 on each side leaves
    // 100. Insets larger than the space leave 0, not a negative size.
    float iw = aw - in.left - in.right, ih = ah - in.bottom - in.top;
    iw = iw > 0 ? iw : 0;
    ih = ih > 0 ? ih : 0;

    // The frame answers through this pointer. An axis left at 0 counts as unanswered and goes
    // first to the form's design size, then to the anchor rules.
    Vec2 result = {0, 0};
    FrameMsgMeasure msg = {iw, ih, &result};
    FrameSendObj(frame, FRAME_MSG_MEASURE, &msg, nullptr);
    if (!SameFrame(frame, id))
        return Vec2{0, 0};

    // Each axis falls back on its own, so a frame may give its width and leave the height to the
    // form. The design size is capped at the space inside the insets.
    if (result.x == 0 || result.y == 0) {
        Vec2 design = FrameFormDesignSize(frame);
        if (result.x == 0)
            result.x = design.x < iw ? design.x : iw;
        if (result.y == 0)
            result.y = design.y < ih ? design.y : ih;
    }
    if (result.x == 0 || result.y == 0) {
        // The last resort, reached when neither the frame nor its form gave a size for some axis.
        // The frame is checked again before its result is used.
        Vec2 extent = FrameAnchorMeasure(frame, Vec2{iw, ih});
        if (!SameFrame(frame, id))
            return Vec2{0, 0};
        if (result.x == 0)
            result.x = extent.x;
        if (result.y == 0)
            result.y = extent.y;
    }
    // The insets taken off above are put back, so the caller gets the outer size.
    return Vec2{result.x + in.left + in.right, result.y + in.bottom + in.top};
}

Vec2 FrameMeasure(FrameId frameId, Vec2 available) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? FrameObjMeasure(frame, available) : Vec2{0, 0};
}

Vec2 FrameMeasureUnbounded(FrameId frameId) { return FrameMeasure(frameId, Vec2{0, 0}); }

// ---- the screen -------------------------------------------------------------

void FrameScreenRefresh() {
    if (s_screen.lastPixels[0] && s_screen.lastPixels[1])
        FrameSetScreenSize(s_screen.lastPixels[0], s_screen.lastPixels[1]);
    else
        FrameSetScreenSize(1024, 768);
}

// Turns the window's pixels into layout units. It queues no frame; laying everything out for the
// new units is left to FrameLayoutResetAll.
void FrameSetScreenSize(uint32_t widthPixels, uint32_t heightPixels) {
    float unitsW = (float)widthPixels, unitsH = (float)heightPixels;
    float factor = FrameGetFontScaleFactor();
    if (widthPixels < 792 || heightPixels < 536) {
        // The smaller ratio decides, so neither axis ends up below the minimum before the font
        // scale. 640 x 480 has ratios of about 0.81 and 0.90; dividing by the first gives 792 x
        // 594.
        float sh = unitsH / 536.0f, sw = unitsW / 792.0f;
        float s = sh < sw ? sh : sw;
        // A window with a zero width or height would otherwise divide by zero.
        if (s > 0) {
            unitsW /= s;
            unitsH /= s;
        }
    } else {
        // 64 bits: the squares of a very large window must not wrap to a small diagonal.
        uint64_t d = (uint64_t)widthPixels * widthPixels + (uint64_t)heightPixels * heightPixels;
        if (d < 913936) {
            float f = 913936.0f / (float)d;
            MathFastSqrt(&f);
            unitsW *= f;
            unitsH *= f;
        }
        // Below a diagonal of 1280 pixels the factor shrinks and more units fit: 800 x 600 with a
        // font factor of 1 becomes about 889 x 667 units. 1024 x 768 has exactly that diagonal and
        // is not reduced.
        if (d < 1638400)
            factor *= 0.9f;
    }
    // A larger factor gives fewer units across the window, so the same size in units covers more
    // pixels.
    float scale = 1.0f / factor;
    s_screen.size = Vec2{unitsW * scale, unitsH * scale};
    // One pixel is the screen's width in units over its width in pixels:
    // below 792 x 536 a pixel spans more than one unit.
    s_screen.pixel = widthPixels ? s_screen.size.x / (float)widthPixels : scale;
    // The new units and pixel counts are stored before the broadcast, so subscribers read current
    // values. A refresh with the same pixel size may change the units, but it sends no broadcast.
    if (widthPixels != s_screen.lastPixels[0] || heightPixels != s_screen.lastPixels[1]) {
        s_screen.lastPixels[0] = widthPixels;
        s_screen.lastPixels[1] = heightPixels;
        FrameBroadcastSystem(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

Vec2 FrameGetScreenSize() { return s_screen.size; }
float FrameGetPixelSize() { return s_screen.pixel; }

// ---- conversions ------------------------------------------------------------

Vec2 FrameMapPoint(FrameId srcFrameId, Vec2 point, FrameId dstFrameId) {
    if (!ALWAYS_TEXT(srcFrameId != dstFrameId, "srcFrameId != dstFrameId"))
        return Vec2{0, 0};
    Frame* src = FrameOrRoot(srcFrameId);
    Frame* dst = FrameOrRoot(dstFrameId);
    if (!src || !dst)
        return Vec2{0, 0};
    // Screen coordinates are the common ground: the source's client origin is added, then the
    // destination's is taken off.
    return FrameScreenToLocal(dst, FrameLocalToScreen(src, point));
}

Vec2 FrameNormToLocal(FrameId frameId, Vec2 norm) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return Vec2{0, 0};
    Vec2 size = FrameRectSize(frame->rect.client);
    // -1 maps to 0, 0 to the middle and 1 to the full size; in a client area 400 wide, 0.5 gives
    // 300.
    return Vec2{(norm.x + 1) / 2 * size.x, (norm.y + 1) / 2 * size.y};
}

Vec2 FrameLocalToNorm(const Frame* frame, Vec2 local) {
    Vec2 size = FrameRectSize(frame->rect.client);
    return Vec2{size.x > 0 ? local.x / size.x * 2 - 1 : -1, size.y > 0 ? local.y / size.y * 2 - 1 : -1};
}

Vec2 FrameLocalToScreen(const Frame* frame, Vec2 local) {
    return Vec2{local.x + frame->rect.client.x0, local.y + frame->rect.client.y0};
}

Vec2 FrameScreenToLocal(const Frame* frame, Vec2 screen) {
    return Vec2{screen.x - frame->rect.client.x0, screen.y - frame->rect.client.y0};
}

void FrameMoveTopLeft(Frame* frame, float x, float topDistance) {
    // Read before the anchors change, because the old distances still describe the size.
    Vec2 size = FrameRectSize(FramePlacementRect(frame));
    FrameRectPart& r = frame->rect;
    r.anchors = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;
    r.dist[0] = x;
    r.dist[2] = x + size.x;
    r.dist[3] = topDistance;
    // With only TOP anchored both vertical distances count down from the parent's top, so the
    // bottom edge has the larger one. A topDistance of 20 and a height of 100 store 20 and 120; in
    // a parent 600 high that is 480 to 580.
    r.dist[1] = topDistance + size.y;
    FrameLayoutQueue(frame);
}

float FrameRoundToPixel(float value) {
    float u = s_screen.pixel;
    // Rounds up, but the 0.01 keeps a tiny float error from costing a whole pixel: with one unit
    // per pixel 10.005 stays 10, while 10.2 becomes 11.
    return MathCeil(value / u - 0.01f) * u;
}

FrameRectF FrameRoundRectToPixel(const FrameRectF& rect) {
    // Each edge is rounded by the same rule, so rectangles that share an edge still share it
    // afterwards.
    return FrameRectF{FrameRoundToPixel(rect.x0), FrameRoundToPixel(rect.y0), FrameRoundToPixel(rect.x1),
                     FrameRoundToPixel(rect.y1)};
}

Vec2 FrameRoundPointToPixel(Vec2 point) {
    float u = s_screen.pixel;
    // Goes to the nearest pixel, unlike the edges of a rectangle, which are rounded up.
    return Vec2{MathRound(point.x / u) * u, MathRound(point.y / u) * u};
}

FrameRectF FrameSnapOutward(const FrameRectF& rect) {
    float u = s_screen.pixel;
    // Near edges go down and far edges up, with a tolerance of 0.01 pixel: at one unit per pixel
    // 10.4 to 20.2 becomes 10 to 21, while 9.995 to 20.005 becomes 10 to 20.
    return FrameRectF{MathFloor(InRange(rect.x0 / u + 0.01f)) * u, MathFloor(InRange(rect.y0 / u + 0.01f)) * u,
                     MathCeil(InRange(rect.x1 / u - 0.01f)) * u, MathCeil(InRange(rect.y1 / u - 0.01f)) * u};
}

FrameRectF FrameParentClipSnapped(const Frame* frame) {
    const Frame* parent = ParentOf(frame);
    if (!parent || (frame->style & FRAME_STYLE_TOP_LEVEL))
        return FrameRectF{0, 0, s_screen.size.x, s_screen.size.y};
    return FrameSnapOutward(parent->rect.clip);
}

// ---- the point test ---------------------------------------------------------

static bool HalfOpenContains(const FrameRectF& r, Vec2 p) {
    // The far edges are excluded, so a point on the border between two adjoining rectangles
    // belongs to just one of them, and an empty rectangle contains nothing.
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

int32_t FrameHitTestPoint(Frame* frame, Vec2 point) {
    // Outside the clip rectangle the frame is not even asked.
    if (!HalfOpenContains(FrameParentClipSnapped(frame), point))
        return 0;
    FrameId id = frame->msg.id;
    const FrameRectPart& r = frame->rect;
    // This is the default answer. The message is sent for points outside the frame's rectangle
    // too, so the frame can claim them or turn down points inside.
    int32_t result = HalfOpenContains(r.frame, point) ? 1 : 0;
    FrameMsgHitTest msg = {Vec2{point.x - r.frame.x0, point.y - r.frame.y0}, FrameRectSize(r.frame), &result};
    FrameSendObj(frame, FRAME_MSG_HIT_TEST, &msg, nullptr);
    // r refers to memory inside the frame, so it must not be read again until the frame is known
    // to exist.
    if (!SameFrame(frame, id))
        return 0;
    // The client area is consulted just for a plain hit; a miss or a value of the procedure's own
    // stands as it is.
    if (result == 1) {
        FrameMsgHitTest client = {FrameScreenToLocal(frame, point), FrameRectSize(r.client), &result};
        FrameSendObj(frame, FRAME_MSG_HIT_TEST_CLIENT, &client, nullptr);
    }
    // The result is a local variable, so returning it needs no further check that the frame
    // survived the second message.
    return result;
}
