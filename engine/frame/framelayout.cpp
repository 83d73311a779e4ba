// The layout pass: the dirty list, desired rectangles, applying them with the
// messages they cause, invalidation, and the margins helpers frame
// procedures place their children with.
//
// Every change only queues its frame; the pass runs once per rendered frame,
// so any number of changes between two passes cost one layout.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"

namespace {

// The list runs through the frame's own rect.dirtyLink, so a frame can stand in it only once
// however often it is queued, and queuing allocates nothing.
TList<Frame>& DirtyList() {
    static TList<Frame> s_dirty(offsetof(Frame, rect.dirtyLink));
    return s_dirty;
}

// Rounding noise below this never re-queues children or resends messages.
constexpr float kSame = 0.1f;
// A pass stops after this many layouts per live frame: a procedure that
// queues itself from its own layout message waits for the next pass instead
// of holding this one forever.
constexpr unsigned kLayoutsPerFrame = 16;

// Edges are compared one by one, in both directions: 10.0 and 10.05 count as the same, 10.0 and
// 10.2 do not. A NaN edge fails the comparison and so reads as a change.
bool SameRect(const FrameRectF& a, const FrameRectF& b) {
    auto near = [](float p, float q) { return p - q < kSame && q - p < kSame; };
    return near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
}

bool SameSize(Vec2 a, Vec2 b) {
    return a.x - b.x < kSame && b.x - a.x < kSame && a.y - b.y < kSame && b.y - a.y < kSame;
}

Frame* ParentOf(const Frame* frame) {
    const FrameRel* parent = frame->relation.parent;
    return parent ? parent->frame : nullptr;
}

// Compares the pointer without following it, so it may be asked about a frame that is already
// destroyed. The id must have been read before the call that might have destroyed it.
bool Alive(const Frame* frame, FrameId id) { return FrameLookup(id) == frame; }

// NaN becomes 0 (it is the one value that differs from itself), and anything beyond 2097151 either
// way is clamped before the rounding.
float Whole(float v) {
    constexpr float kRange = (float)0x1FFFFF;
    if (!(v == v))
        return 0;
    return MathRound(v < -kRange ? -kRange : (v > kRange ? kRange : v));
}

// Rectangles that do not meet give an inverted result, e.g. 0..10 and 20..30 give x0 = 20, x1 =
// 10. Callers have to test for that or collapse it.
FrameRectF Intersect(const FrameRectF& a, const FrameRectF& b) {
    return FrameRectF{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                     a.y1 < b.y1 ? a.y1 : b.y1};
}

}  // namespace

// Linking at the tail lets a running pass pick the frame up too, after those already waiting.
void FrameLayoutQueue(Frame* frame) { DirtyList().LinkTail(frame); }

void FrameLayoutUnqueue(Frame* frame) { frame->rect.dirtyLink.Unlink(); }

unsigned FrameLayoutQueuedCount() {
    unsigned n = 0;
    for (Frame* f = DirtyList().Head(); f; f = DirtyList().Next(f))
        ++n;
    return n;
}

// ---- invalidation -----------------------------------------------------------

void FrameLayoutTellParent(Frame* child, Frame* parent) {
    FrameId parentId = parent->msg.id;
    // The parent's notification may destroy the child.
    uint32_t style = child->style;
    // This climbs: FrameObjInvalidateSize tells the parent's own parent in turn, up to the first
    // frame without FRAME_STYLE_PARENT_MEASURE.
    if (style & FRAME_STYLE_PARENT_MEASURE)
        FrameObjInvalidateSize(parent);
    if ((style & FRAME_STYLE_PARENT_LAYOUT) && Alive(parent, parentId)) {
        // The dirty bit makes ApplyRect send the layout message even if the parent's client size
        // turns out unchanged; queuing alone would not.
        FrameStateChange(parent, FRAME_STATE_LAYOUT_DIRTY, 0, 0);
        FrameLayoutQueue(parent);
    }
}

static uint32_t s_layoutSerial;

// Bumped by every size invalidation and at the start of every pass. The counter wraps, so compare
// serials for equality, not for order.
void FrameLayoutSerialBump() { ++s_layoutSerial; }

uint32_t FrameGetLayoutSerial() { return s_layoutSerial; }

// The parent is told first, then the frame is notified, and only then is it queued. Either of the
// first two steps can destroy the frame, hence the check after each.
void FrameObjInvalidateSize(Frame* frame) {
    FrameLayoutSerialBump();
    FrameId id = frame->msg.id;
    if (Frame* parent = ParentOf(frame)) {
        FrameLayoutTellParent(frame, parent);
        if (!Alive(frame, id))
            return;
    }
    FrameNotifyObj(frame, FRAME_NOTIFY_SIZE, 0, 0);
    if (!Alive(frame, id))
        return;
    // A size that comes from measuring must be measured again.
    Vec2 placed = FrameRectSize(FramePlacementRect(frame));
    Vec2 formSize = FrameFormCtlSize(frame, Vec2{0, 0});
    // Tested per axis: a frame placed 120 wide and 0 high, with no form size, is queued because
    // its height has to be measured. One placed 120 by 30 keeps its rectangle and is not queued
    // here.
    if ((placed.x == 0 && formSize.x == 0) || (placed.y == 0 && formSize.y == 0))
        FrameLayoutQueue(frame);
}

void FrameInvalidateSize(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameObjInvalidateSize(frame);
}

void FrameInvalidateLayout(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId)) {
        FrameStateChange(frame, FRAME_STATE_LAYOUT_DIRTY, 0, 0);
        FrameLayoutQueue(frame);
    }
}

// ---- the desired rectangle --------------------------------------------------

// False when the frame was destroyed while it was measured.
static bool DesiredRect(Frame* frame, FrameRectF* out) {
    Vec2 screen = FrameGetScreenSize();
    Frame* parent = ParentOf(frame);
    // A frame without a parent covers the whole screen, whatever its placement says.
    if (!parent) {
        *out = FrameRectF{0, 0, screen.x, screen.y};
        return true;
    }
    const FrameRectF& pc = parent->rect.client;
    // A filling frame takes the parent's client area as it is: it is not measured, and its default
    // size and the parent's offset play no part.
    if (frame->style & FRAME_STYLE_FILL) {
        *out = pc;
        return true;
    }
    FrameId id = frame->msg.id;
    FrameRectF placed = FramePlacementRect(frame);
    float w = placed.x1 - placed.x0, h = placed.y1 - placed.y0;
    Vec2 parentSize = FrameRectSize(pc);
    Vec2 parentWhole = Vec2{Whole(parentSize.x), Whole(parentSize.y)};
    // A zero extent means undecided. Each axis is settled on its own by the first source that
    // gives a value: placement, then form control, then measuring. Placed 0 by 20, no form size,
    // measured 64 by 18 gives 64 by 20.
    if (w == 0 || h == 0) {
        Vec2 formSize = FrameFormCtlSize(frame, parentWhole);
        w = w ? w : formSize.x;
        h = h ? h : formSize.y;
    }
    if (w == 0 || h == 0) {
        // A settled axis is passed on as the space available, an open one as the screen's extent.
        Vec2 measured = FrameObjMeasure(frame, Vec2{w ? w : screen.x, h ? h : screen.y});
        if (!Alive(frame, id))
            return false;
        w = w ? w : measured.x;
        h = h ? h : measured.y;
    }
    // The default size is a lower bound even for an explicit placement: a width of 10 with a
    // default of 32 becomes 32.
    int32_t defW, defH;
    FrameObjGetDefaultSize(frame, &defW, &defH);
    w = w < defW ? (float)defW : w;
    h = h < defH ? (float)defH : h;

    // These stay 0 for a form-anchored frame whose formCtl is negative, which puts it at the lower
    // left corner of the parent's client area.
    float ox = 0, oy = 0;
    uint32_t anchors = frame->rect.anchors;
    if (!(anchors & FRAME_ANCHOR_FORM)) {
        ox = placed.x0;
        oy = placed.y0;
        if ((anchors & FRAME_ANCHOR_TOP) && placed.y1 == placed.y0)
            oy = placed.y0 - h;  // hangs down from its top edge
    } else if (frame->form.formCtl >= 0) {
        // Form positions count down from the top while rectangles here count up from the bottom,
        // so the origin's y is the distance from the top of the screen to the client area's top.
        Vec2 origin = {Whole(pc.x0), Whole(screen.y - pc.y1)};
        Vec2 pos = FrameFormCtlPos(frame, origin, parentWhole, Vec2{Whole(w), Whole(h)});
        ox = pos.x;
        // Turns the form's downward y into an upward one: with a parent 200 high, pos.y 30 and h
        // 20, the bottom edge lies at 150 and the top at 170, 30 below the parent's top.
        oy = parentSize.y - pos.y - h;
    }

    float x, y;
    // A modal popup is centred on the screen and ignores its anchors and the parent's offset.
    if ((frame->style & FRAME_STYLE_MODAL) && (frame->style & FRAME_STYLE_POPUP)) {
        x = screen.x / 2 - w / 2;
        y = screen.y / 2 - h / 2;
    } else {
        x = (float)parent->rect.offset[0] + pc.x0 + ox;
        y = (float)parent->rect.offset[1] + pc.y0 + oy;
    }
    FrameRectF r = {x, y, x + w, y + h};
    // A negative extent collapses to an empty rectangle instead of staying inverted: x 50 with w
    // -10 becomes 40..40.
    if (r.x0 > r.x1)
        r.x0 = r.x1;
    if (r.y0 > r.y1)
        r.y0 = r.y1;
    *out = r;
    return true;
}

// ---- applying a rectangle ---------------------------------------------------

// Popups stay on the screen: moved back onto it, cut when larger.
static void KeepOnScreen(FrameRectF* r, Vec2 screen) {
    // Shifts first, keeping the size: -20..80 becomes 0..100. The far edge is looked at only if
    // the near one was on the screen.
    if (r->x0 < 0) {
        r->x1 -= r->x0;
        r->x0 = 0;
    } else if (r->x1 > screen.x) {
        r->x0 -= r->x1 - screen.x;
        r->x1 = screen.x;
    }
    if (r->y0 < 0) {
        r->y1 -= r->y0;
        r->y0 = 0;
    } else if (r->y1 > screen.y) {
        r->y0 -= r->y1 - screen.y;
        r->y1 = screen.y;
    }
    // The cut for popups larger than the screen: on a width of 800, 100..1000 was shifted to
    // -100..800 and now becomes 0..800.
    r->x0 = r->x0 > 0 ? r->x0 : 0;
    r->y0 = r->y0 > 0 ? r->y0 : 0;
    r->x1 = r->x1 < screen.x ? r->x1 : screen.x;
    r->y1 = r->y1 < screen.y ? r->y1 : screen.y;
}

// False when the frame was destroyed by one of the messages.
static bool ApplyRect(Frame* frame, FrameRectF r) {
    FrameId id = frame->msg.id;
    Vec2 screen = FrameGetScreenSize();
    FrameRectF screenRect = {0, 0, screen.x, screen.y};
    Frame* parent = ParentOf(frame);
    FrameRectPart& rp = frame->rect;

    if (frame->style & FRAME_STYLE_POPUP)
        KeepOnScreen(&r, screen);
    bool rectChanged = false;
    // Must be worked out before rp.frame is overwritten below.
    bool sizeChanged = !SameSize(FrameRectSize(r), FrameRectSize(rp.frame));
    // The stored rectangle is kept when the difference is noise, so a slow drift is still measured
    // against the last applied one and takes effect once it adds up to kSame.
    if (!SameRect(r, rp.frame)) {
        rectChanged = true;
        rp.frame = r;
    }

    FrameRectF visible = Intersect(r, FrameParentClipSnapped(frame));
    // Written as "not greater" so that a NaN edge counts as empty too.
    bool empty = !(visible.x1 > visible.x0) || !(visible.y1 > visible.y0);
    const bool emptyChanged = empty != ((frame->state & FRAME_STATE_EMPTY) != 0);
    if (emptyChanged) {
        // The last argument flips the bit, which is correct only because emptyChanged was tested
        // first.
        FrameStateChange(frame, 0, 0, FRAME_STATE_EMPTY);
        if (!Alive(frame, id))
            return false;
    }

    FrameInsets in = FrameObjGetInsets(frame);
    if (!Alive(frame, id))
        return false;
    // Starts as a point at the inner top right corner and grows left and down, so oversized insets
    // give an empty client area, not an inverted one. A frame 0..10 with insets 8 left and 5 right
    // gets 5..5.
    FrameRectF client = {r.x1 - in.right, r.y1 - in.top, r.x1 - in.right, r.y1 - in.top};
    if (r.x0 + in.left < client.x0)
        client.x0 = r.x0 + in.left;
    if (r.y0 + in.bottom < client.y0)
        client.y0 = r.y0 + in.bottom;
    bool clientChanged = false, clientSizeChanged = false;
    if (!SameRect(client, rp.client)) {
        clientChanged = true;
        clientSizeChanged = !SameSize(FrameRectSize(client), FrameRectSize(rp.client));
        rp.client = client;
    }

    FrameRectF clip;
    if (!parent) {
        clip = screenRect;
    } else {
        // A top-level frame escapes its parent's clip. Only views and frames with
        // FRAME_STATE_OFFSET narrow the clip to their own client area; others hand the outer one
        // on to their children.
        FrameRectF outer = (frame->style & FRAME_STYLE_TOP_LEVEL) ? screenRect : parent->rect.clip;
        if ((frame->style & FRAME_STYLE_VIEW) || (frame->state & FRAME_STATE_OFFSET))
            clip = Intersect(client, outer);
        else
            clip = outer;
    }
    if (clip.x1 < clip.x0)
        clip.x1 = clip.x0;
    if (clip.y1 < clip.y0)
        clip.y1 = clip.y0;
    bool clipChanged = false;
    if (!SameRect(clip, rp.clip)) {
        clipChanged = true;
        rp.clip = clip;
    }

    // Content is in local coordinates: a new size paints again, a move only
    // takes the new drawing transforms.
    if (sizeChanged || clientSizeChanged)
        FrameContentNotify(frame, FRAME_CONTENT_RESIZED, FRAME_LAYERS_ALL);
    else if (rectChanged || clientChanged || clipChanged)
        FrameContentNotify(frame, FRAME_CONTENT_MOVED, FRAME_LAYERS_ALL);

    // Children derive their rectangles and clips from these two values, which are already stored
    // here. They are queued at the tail and so are reached after this frame is finished.
    if (clientChanged || clipChanged) {
        for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
            if (c->frame)
                FrameLayoutQueue(c->frame);
        }
    }

    if (clientSizeChanged || (frame->state & FRAME_STATE_LAYOUT_DIRTY)) {
        // Cleared before the message goes out, so a procedure that invalidates its layout while
        // handling it keeps the new mark and gets another layout.
        FrameStateChange(frame, 0, FRAME_STATE_LAYOUT_DIRTY, 0);
        FrameMsgLayout msg = {rp.client.x1 - rp.client.x0, rp.client.y1 - rp.client.y0,
                              FrameRectF{r.x0 - rp.client.x0, r.y0 - rp.client.y0, r.x1 - rp.client.x0,
                                        r.y1 - rp.client.y0}};
        FrameSendObj(frame, FRAME_MSG_LAYOUT, &msg, nullptr);
        if (!Alive(frame, id))
            return false;
    }

    // Looked up again because handlers have run since the first lookup.
    parent = ParentOf(frame);
    // Also when it came into its parent's clip or left it in place (the clip
    // grew or shrank), so content made only where it can be seen follows.
    if (parent && (rectChanged || emptyChanged || !(frame->state & FRAME_STATE_PLACED))) {
        const FrameRectF& pc = parent->rect.client;
        // Position relative to the parent's client area, then the frame's size, then the parent's
        // client size. A frame not yet marked placed gets this even if nothing changed.
        FrameMsgResized msg = {rp.frame.x0 - pc.x0, rp.frame.y0 - pc.y0, rp.frame.x1 - rp.frame.x0,
                               rp.frame.y1 - rp.frame.y0, pc.x1 - pc.x0, pc.y1 - pc.y0};
        FrameSendObj(frame, FRAME_MSG_RESIZED, &msg, nullptr);
        if (!Alive(frame, id))
            return false;
    }
    return true;
}

// ---- the pass ---------------------------------------------------------------

void FrameLayoutPass() {
    FrameLayoutSerialBump();
    TList<Frame>& dirty = DirtyList();
    // With 100 live frames this allows 101 * 16 = 1616 layouts.
    unsigned budget = (FrameGetLiveCount() + 1) * kLayoutsPerFrame;
    while (Frame* frame = dirty.Head()) {
        if (!budget--) {
            LogMsg(LOG_WARNING, "Frame: layout pass stopped with %u frames queued\n", FrameLayoutQueuedCount());
            return;
        }
        // Unlinked before the work, so that the frame can queue itself again during its own
        // layout.
        frame->rect.dirtyLink.Unlink();
        Frame* parent = ParentOf(frame);
        // Queued again when its parent's client area is first set.
        if (parent && !(parent->state & FRAME_STATE_PLACED))
            continue;
        FrameId id = frame->msg.id;
        FrameRectF r;
        // False from either means the frame is gone and must not be touched again.
        if (!DesiredRect(frame, &r) || !ApplyRect(frame, r))
            continue;
        FrameAnchorPlace(frame, FrameRectSize(frame->rect.client));
        if (!Alive(frame, id))
            continue;
        // Set only now because ApplyRect uses the missing bit to send the first resize message.
        // The children it queued are taken from the list later, so they already find their parent
        // placed.
        frame->state |= FRAME_STATE_PLACED;
    }
}

// ---- margins ----------------------------------------------------------------

void FrameMarginsInset(float distance, uint32_t edges, FrameRectF* margins) {
    ASSERT_TEXT(margins, "margins");
    ASSERT_TEXT(edges & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (!margins)
        return;
    FrameRectF& m = *margins;
    // An edge stops at the opposite one, so insetting does not invert the margins: 0..10 inset by
    // 6 on both sides gives 6..6.
    if (edges & FRAME_MARGINS_BOTTOM)
        m.y0 = m.y0 + distance < m.y1 ? m.y0 + distance : m.y1;
    if (edges & FRAME_MARGINS_LEFT)
        m.x0 = m.x0 + distance < m.x1 ? m.x0 + distance : m.x1;
    if (edges & FRAME_MARGINS_RIGHT)
        m.x1 = m.x1 - distance > m.x0 ? m.x1 - distance : m.x0;
    if (edges & FRAME_MARGINS_TOP)
        m.y1 = m.y1 - distance > m.y0 ? m.y1 - distance : m.y0;
}

void FrameMarginsInsetAccum(float distance, uint32_t edges, FrameRectF* margins, Vec2* occupiedDims) {
    if (!ALWAYS_TEXT(margins, "margins") || !ALWAYS_TEXT(occupiedDims, "occupiedDims"))
        return;
    FrameRectF before = *margins;
    FrameMarginsInset(distance, edges, margins);
    // Adds what the edges really moved, not the distance asked for: an inset of 15 into margins 10
    // wide adds 10.
    occupiedDims->x += (before.x1 - margins->x1) + (margins->x0 - before.x0);
    occupiedDims->y += (before.y1 - margins->y1) + (margins->y0 - before.y0);
}

// The first match wins: fill, exact size, upper limit, lower limit, then the measured size. Given
// 100 and measured 140, the MAX bit yields 100 and the MIN bit 140.
float FrameMarginsExtent(bool fill, uint32_t bits, float margins, float given, float measured) {
    if (fill)
        return margins;
    if (bits & FrameMarginsParams::INPUT_WIDTH)
        return given;
    if (bits & FrameMarginsParams::INPUT_WIDTH_MAX)
        return given < measured ? given : measured;
    if (bits & FrameMarginsParams::INPUT_WIDTH_MIN)
        return given > measured ? given : measured;
    return measured;
}

// The worker of both margins calls; false when nothing could be computed.
static bool MarginsLayout(FrameId frameId, uint32_t flags, FrameRectF* margins, FrameMarginsParams* params,
                          bool place) {
    Frame* frame = FrameGetObject(frameId);
    if (!ALWAYS_TEXT(margins, "margins") || !frame)
        return false;
    ASSERT_TEXT(FrameRectIsValid(*margins), "MathRectIsValid(*margins)");
    uint32_t mask = params ? params->inputMask : 0;
    ASSERT_TEXT(mask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
                "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    FrameRectF& m = *margins;
    float mw = m.x1 - m.x0, mh = m.y1 - m.y0;
    float pw = params ? params->width : 0, ph = params ? params->height : 0;

    bool widthFixed = (flags & FRAME_MARGINS_FILL_H) || (mask & FrameMarginsParams::INPUT_WIDTH);
    bool heightFixed = (flags & FRAME_MARGINS_FILL_V) || (mask & FrameMarginsParams::INPUT_HEIGHT);
    Vec2 measured = {0, 0};
    // With both extents fixed the frame is not measured at all, so its procedure does not run
    // here.
    if (!(widthFixed && heightFixed)) {
        measured = FrameObjMeasure(frame, Vec2{(mask & FrameMarginsParams::INPUT_WIDTH) ? pw : mw,
                                               (mask & FrameMarginsParams::INPUT_HEIGHT) ? ph : mh});
        if (FrameLookup(frameId) != frame)
            return false;
    }

    float w = FrameMarginsExtent(flags & FRAME_MARGINS_FILL_H, mask, mw, pw, measured.x);
    // The height bits lie three above the width bits, so the shift lets the same function read
    // them.
    float h = FrameMarginsExtent(flags & FRAME_MARGINS_FILL_V, mask >> 3, mh, ph, measured.y);

    float x = 0, y = 0;
    // Left wins over right, and right over centre. FRAME_MARGINS_CENTER serves both axes: together
    // with FRAME_MARGINS_LEFT alone it centres only vertically.
    if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_H))
        x = m.x0;
    else if (flags & FRAME_MARGINS_RIGHT)
        x = m.x1 - w;
    else if (flags & FRAME_MARGINS_CENTER)
        x = m.x0 + (mw - w) / 2;
    else
        ASSERT_TEXT(false, "No horizontal placement flags were specified.");
    if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_V))
        y = m.y0;
    else if (flags & FRAME_MARGINS_TOP)
        y = m.y1 - h;
    else if (flags & FRAME_MARGINS_CENTER)
        y = m.y0 + (mh - h) / 2;
    else
        ASSERT_TEXT(false, "No vertical placement flags were specified.");

    if (place) {
        FrameSetRectAnchored(frameId, Vec2{x, y}, Vec2{w, h}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
        if (FrameLookup(frameId) != frame)
            return false;
    }
    if (flags & FRAME_MARGINS_CONSUME_H) {
        // A filling frame uses up the whole width, leaving the margins empty at their middle:
        // 0..100 becomes 50..50. Otherwise the side the frame sits on moves in, so consuming needs
        // a left or right flag; FrameMarginsInset asserts without an edge.
        if (flags & FRAME_MARGINS_FILL_H)
            m.x0 = m.x1 = (m.x0 + m.x1) / 2;
        else
            FrameMarginsInset(w, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
    }
    if (flags & FRAME_MARGINS_CONSUME_V) {
        if (flags & FRAME_MARGINS_FILL_V)
            m.y0 = m.y1 = (m.y0 + m.y1) / 2;
        else
            FrameMarginsInset(h, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
    }
    if (params) {
        // The position was computed before the margins were consumed, so it is where the frame
        // goes, not where the remaining space begins.
        params->x = x;
        params->y = y;
        params->outWidth = w;
        params->outHeight = h;
    }
    return true;
}

void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRectF* margins, FrameMarginsParams* params) {
    MarginsLayout(frameId, flags, margins, params, true);
}

// Goes through the same steps as placing, including consuming the margins, but leaves the frame's
// rectangle alone.
void FrameMarginsMeasure(FrameId frameId, uint32_t flags, FrameRectF* margins, Vec2* occupiedDims,
                         FrameMarginsParams* params) {
    if (!ALWAYS_TEXT(occupiedDims, "occupiedDims"))
        return;
    // Stands in when the caller passes no params, since the resulting extents are read from there.
    // Its zero mask asks for the measured size.
    FrameMarginsParams local = {};
    FrameMarginsParams* p = params ? params : &local;
    if (!MarginsLayout(frameId, flags, margins, p, false))
        return;
    // Consumed extents add up, others overlap and only the largest counts: frames 40 and 60 wide
    // occupy 100 with FRAME_MARGINS_CONSUME_H and 60 without.
    if (flags & FRAME_MARGINS_CONSUME_H)
        occupiedDims->x += p->outWidth;
    else if (occupiedDims->x < p->outWidth)
        occupiedDims->x = p->outWidth;
    if (flags & FRAME_MARGINS_CONSUME_V)
        occupiedDims->y += p->outHeight;
    else if (occupiedDims->y < p->outHeight)
        occupiedDims->y = p->outHeight;
}
