// The scrolling view and its page holder.
//
// Scroll positions live in the bars; the holder's content offset follows
// them after each change.  The bars only ask (line, page, position
// notifications) and the view answers by setting their position, so a wheel
// or arrow step runs as the bar's smooth scroll.
#include "engine/controls/ctlview.h"

#include "engine/controls/ctlint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frinput.h"

#include <math.h>

namespace {

// Shows one content frame through a window that may be smaller than it. The instance keeps the
// scroll settings, while the holder, header and bars are child frames looked up by code when
// needed. Layout measures the page, makes or removes bars, places the parts and moves the holder
// by the bar positions. Wheel and bar requests change a bar, and the content offset follows its
// position. Page notifications climb through the holder to the view's parent, and unknown messages
// go down to the page. Calls into other frames may destroy the view, so ids are tested again after
// them.
constexpr uint32_t CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
// Applies to the choice of bars alone: with 100 free, a page of 100.05 gets no bar and one of
// 100.2 does. CTL_VIEW_STYLE_SCROLL_ALWAYS overrides it.
constexpr float    FIT_SLACK = 0.1f;  // a page this much larger still fits

// State of one view. Child ids are not cached here, so a replaced page or bar leaves nothing
// stale; lastPage is merely compared and never used to reach a frame.
struct ViewInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // In scroll positions. Wheel and line requests move by this much, and a page request moves by
    // the bar's page less this much.
    int32_t  wheelStep = 32;
    // Handed to FrameShow for the bars and also decides whether the view takes the wheel. Bars are
    // made and placed with either value.
    uint32_t barsShown = 1;
    // The page and the size the last layout gave it: a size set in a pass
    // is not the placed size until the pass has placed the page.
    FrameId  lastPage = 0;
    Vec2     lastSize = {0, 0};
};

// Gives 0 when creating the holder failed, so callers test the result before using it.
FrameId Holder(FrameId view) { return FrameGetChild(view, CTL_VIEW_CHILD_HOLDER); }
FrameId PageOf(FrameId view) {
    const FrameId holder = Holder(view);
    return holder ? FrameGetChild(holder, 0) : 0;
}

// A missing bar gives four zeros, which lets Layout describe the state before and after a change
// without a special case.
CtlViewScrollData ScrollData(FrameId bar) {
    CtlViewScrollData data = {0, 0, 0, 0};
    if (!bar)
        return data;
    data.pageSize = CtlScrollGetPage(bar);
    CtlScrollRange range;
    CtlScrollGetRange(bar, &range);
    data.rangeMin = range.min;
    data.rangeMax = range.max;
    data.pos = CtlScrollGetPos(bar);
    return data;
}

// The record's style always gains the two parent bits, so the page and the header are measured and
// laid out by their parent and not by themselves.
FrameId CreateChild(FrameId parent, int32_t code, const CtlViewPageRecord* record) {
    return FrameCreate(parent, record->style | CHILD_STYLES, code, record->proc, record->createParam, nullptr);
}

// Replaces the page and leaves the holder in place. The old page goes first, because PageOf takes
// child 0 of the holder as the page.
void SetPage(FrameId view, const CtlViewPageRecord* record) {
    const FrameId holder = Holder(view);
    if (!holder)
        return;
    FrameDestroyChildren(holder);
    // Destroying the old page can run code that takes the whole view down, so the holder is tested
    // before it gets a new child.
    if (FrameIsValid(holder))
        CreateChild(holder, 0, record);
}

// Turns bar positions into the holder's offset. Positions grow to the right and downwards, while
// the content has to move left and up (y counts upwards): positions 30 and 50 give the offset
// (-30, 50). A direction without a bar goes back to 0.
void UpdateOffset(FrameId view) {
    const FrameId holder = Holder(view);
    if (!holder)
        return;
    const FrameId horz = FrameGetChild(view, CTL_VIEW_CHILD_HORZ_BAR);
    const FrameId vert = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    const float x = horz ? -(float)CtlScrollGetPos(horz) : 0;
    const float y = vert ? (float)CtlScrollGetPos(vert) : 0;
    FrameSetScroll(holder, Vec2{x, y});
}

// Casting a floating value outside the int32_t range is undefined in C++, so the value is clamped
// first. The comparisons are negated so that NaN, for which each comparison is false, ends in the
// first branch and gives INT32_MIN. 3e9 gives INT32_MAX.
int32_t Saturate(double value) {
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (!(value < 2147483647.0))
        return INT32_MAX;
    return (int32_t)value;
}

// Makes or keeps one bar and takes its place off the free area; without
// need an existing bar goes.
FrameId PlaceBar(FrameId view, int32_t code, bool need, uint32_t barStyle, uint32_t edge, FrameProc barClass,
                 uint32_t shown, FrameRectF* free) {
    FrameId bar = FrameGetChild(view, code);
    if (!need) {
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    if (!bar) {
        // A bar's class is added just once, when the bar is created; a bar that is kept has the
        // class it got then, even if the bar-class query now answers differently.
        bar = FrameCreate(view, barStyle, code, CtlScrollProc, 0, nullptr);
        if (bar && barClass)
            FrameAddClass(bar, barClass, 0);
        if (!bar || !FrameIsValid(bar))
            return 0;
    }
    FrameShow(bar, (int)shown);
    const bool vertical = edge == FRAME_MARGINS_LEFT || edge == FRAME_MARGINS_RIGHT;
    FrameMarginsParams params = {};
    FrameMarginsPlace(bar, edge | (vertical ? FRAME_MARGINS_FILL_V : FRAME_MARGINS_FILL_H), free, &params);
    // The placement reports the bar's thickness in params, and that much is cut from the same edge
    // of the free area for whatever is placed next.
    FrameMarginsInset(vertical ? params.outWidth : params.outHeight, edge, free);
    // Showing and placing may run handlers, so the id is tested again and a bar that has gone is
    // reported as 0, as if it were not needed.
    return FrameIsValid(bar) ? bar : 0;
}

// Works in two rounds: a trial measures the page with no bars taken off to find out which bars are
// needed, then the real placement shrinks the free area step by step and measures the page again
// if its room changed. Without a page nothing is touched.
void Layout(FrameId view, uint32_t style, ViewInstance* v, const FrameMsgLayout* msg) {
    const FrameId holder = Holder(view), page = PageOf(view);
    if (!page)
        return;
    const uint32_t shown = v->barsShown;
    const bool wantH = (style & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP)) != 0;
    const bool wantV = (style & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT)) != 0;
    const bool always = (style & CTL_VIEW_STYLE_SCROLL_ALWAYS) != 0;

    FrameRectF area = {0, 0, msg->width, msg->height};
    const FrameId header = FrameGetChild(view, CTL_VIEW_CHILD_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    if (headerShown) {
        Vec2 occupied = {0, 0};
        // Works on area, the trial copy. CONSUME_V takes the header's height off it, so avail is
        // the room the page would have with no bars.
        FrameMarginsMeasure(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &area,
                            &occupied, nullptr);
    }
    Vec2 avail = {area.x1 - area.x0, area.y1 - area.y0};
    // A direction that may scroll is passed as 0, meaning unbounded, so the page reports its full
    // extent there; the other direction is held to the room there is. With vertical scrolling
    // alone, text wraps at avail.x and grows as high as it needs.
    Vec2 size = FrameMeasure(page, Vec2{wantH ? 0 : avail.x, wantV ? 0 : avail.y});

    // A page not laid out before counts as having had size 0 by 0, so its first layout with a real
    // size sends the change notification.
    const Vec2 oldSize = v->lastPage == page ? v->lastSize : Vec2{0, 0};
    // The old bar states must be read here, before PlaceBar can destroy the bars and
    // CtlScrollSetRange can alter them.
    const CtlViewScrollData oldHorz = ScrollData(FrameGetChild(view, CTL_VIEW_CHILD_HORZ_BAR));
    const CtlViewScrollData oldVert = ScrollData(FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR));
    FrameProc barClass = nullptr;
    // Sent to the view itself. This proc does not answer it but passes it to the page and the
    // classes below; barClass stays null when nobody answers.
    FrameSendMsg(view, CTL_VIEW_MSG_BAR_CLASS, nullptr, &barClass);
    if (!FrameIsValid(view) || PageOf(view) != page)
        return;

    // Starts again from the full frame. The vertical bar is placed first and so gets the full
    // height, the horizontal bar gets the width beside it, and the header comes last in what
    // remains.
    FrameRectF free = {0, 0, msg->width, msg->height};
    // Both needs are judged by the trial sizes, before either bar has taken its place.
    const bool needV = wantV && (always || avail.y + FIT_SLACK < size.y);
    const FrameId vert = PlaceBar(view, CTL_VIEW_CHILD_VERT_BAR, needV, FRAME_STYLE_PARENT_LAYOUT,
                                  (style & CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT,
                                  barClass, shown, &free);
    const bool needH = wantH && (always || size.x > avail.x + FIT_SLACK);
    const FrameId horz =
        PlaceBar(view, CTL_VIEW_CHILD_HORZ_BAR, needH, FRAME_STYLE_PARENT_LAYOUT | CTL_SCROLL_STYLE_HORZ,
                 (style & CTL_VIEW_STYLE_SCROLL_ON_TOP) ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM, barClass, shown,
                 &free);
    if (!FrameIsValid(view) || PageOf(view) != page)
        return;
    if (headerShown && FrameIsValid(header))
        FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &free,
                          nullptr);

    const Vec2 left = {free.x1 - free.x0, free.y1 - free.y0};
    // Bars narrow the page's room, so it is measured again. If a 16 wide vertical bar leaves 184
    // of 200, a wrapping page must be fitted to 184. A direction that got no bar is now bounded
    // even if its style allows scrolling.
    if (left.x != avail.x || left.y != avail.y) {
        avail = left;
        size = FrameMeasure(page, Vec2{horz ? 0 : avail.x, vert ? 0 : avail.y});
    }
    if (vert) {
        // The bar's page is the visible extent and its range is the content's, rounded up so that
        // the last fraction can be reached: 99.6 visible of 240.2 gives page 100 and range 0 to
        // 241.
        CtlScrollSetPage(vert, (uint32_t)Saturate(roundf(avail.y)));
        CtlScrollSetRange(vert, 0, Saturate(ceilf(size.y)));
    }
    if (horz) {
        CtlScrollSetPage(horz, (uint32_t)Saturate(roundf(avail.x)));
        CtlScrollSetRange(horz, 0, Saturate(ceilf(size.x)));
    }
    if (!FrameIsValid(view) || PageOf(view) != page)
        return;

    FrameMarginsPlace(holder, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &free, nullptr);
    const float x = (style & CTL_VIEW_STYLE_ALIGN_RIGHT) && size.x < avail.x ? avail.x - size.x : 0;
    // y counts upwards from the holder's bottom edge. By default the page's top meets the holder's
    // top: a page 240 high in 100 gets y = -140, its lower 140 below the window. A lower page with
    // ALIGN_BOTTOM gets 0.
    const float y = (style & CTL_VIEW_STYLE_ALIGN_BOTTOM) && size.y < avail.y ? 0 : avail.y - size.y;
    FrameSetRect(page, Vec2{x, y}, size);
    // Recorded before the notification goes out, so that a layout started by its receiver compares
    // with the size just placed.
    v->lastPage = page;
    v->lastSize = size;
    UpdateOffset(view);
    // Without a visible bar the view gives up the wheel flag.
    if ((vert || horz) && shown)
        FrameSetMouseFlags(view, FRAME_MOUSE_WHEEL, 0);
    else
        FrameSetMouseFlags(view, 0, FRAME_MOUSE_WHEEL);

    // Compared exactly, with no slack. A change of bars or position alone sends nothing. The
    // change record lives on the stack, so a receiver must copy what it wants to keep.
    if (size.x != oldSize.x || size.y != oldSize.y) {
        const CtlViewPageChange change = {oldSize, oldHorz, oldVert, size, ScrollData(horz), ScrollData(vert)};
        FrameNotify(view, CTL_VIEW_NOTIFY_PAGE_CHANGED, (uintptr_t)&change, 0);
    }
}

// The page's size, cut to the offer: offered 200 by 300, a page of 150 by 900 gives 150 by 300.
// Without a page the result is left as it was.
void Measure(FrameId view, const FrameMsgMeasure* msg) {
    const FrameId page = PageOf(view);
    if (!page || !msg->result)
        return;
    const Vec2 size = FrameMeasure(page, Vec2{msg->width, msg->height});
    // An unbounded dimension (0 or less) takes the page's whole size.
    *msg->result = Vec2{msg->width > 0 && msg->width < size.x ? msg->width : size.x,
                        msg->height > 0 && msg->height < size.y ? msg->height : size.y};
}

// The vertical bar has precedence and the horizontal one gets the wheel only in its absence. The
// button field is read as signed: below 1 moves forward by one step, 1 and more moves back.
void Wheel(FrameId view, const ViewInstance* v, const FrameMsgMouse* mouse) {
    FrameId bar = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    if (!bar)
        bar = FrameGetChild(view, CTL_VIEW_CHILD_HORZ_BAR);
    if (!bar)
        return;
    CtlScrollSmooth(bar, (int32_t)mouse->button < 1 ? v->wheelStep : -v->wheelStep);
}

// A bar's request: lines are wheel steps, pages the bar's page less one
// step, both run as smooth scrolls; a position is set at once.
void BarNotified(FrameId view, const ViewInstance* v, const FrameMsgNotify* n) {
    const FrameId bar = n->frameId;
    const int32_t step = v->wheelStep;
    const int32_t page = (int32_t)CtlScrollGetPage(bar);
    switch (n->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_MAX: CtlScrollSmooth(bar, step); break;
    case CTL_SCROLL_NOTIFY_LINE_MIN: CtlScrollSmooth(bar, -step); break;
    // With a page of 100 and a step of 32 this moves 68, so 32 positions of the old view stay
    // visible.
    case CTL_SCROLL_NOTIFY_PAGE_MAX: CtlScrollSmooth(bar, page - step); break;
    case CTL_SCROLL_NOTIFY_PAGE_MIN: CtlScrollSmooth(bar, -(page - step)); break;
    case CTL_SCROLL_NOTIFY_POSITION:
        // The bar has only asked, so its position is set here first; UpdateOffset reads it back
        // from the bar and would otherwise use the old one.
        CtlScrollSetPos(bar, (int32_t)n->notifyData);
        if (FrameIsValid(view))
            UpdateOffset(view);
        break;
    default: break;
    }
}

bool RectIsValid(const FrameRectF& r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }

void ShowRect(FrameId view, const FrameRectF* rect) {
    ASSERT_TEXT(rect && RectIsValid(*rect), "MathRectIsValid(data)");
    if (!rect || !RectIsValid(*rect))
        return;
    // Copied so that the caller's memory is not read again after the first bar has scrolled.
    const FrameRectF r = *rect;
    // Edges are rounded outwards, so a partly covered position counts as part of the span.
    if (const FrameId horz = FrameGetChild(view, CTL_VIEW_CHILD_HORZ_BAR))
        CtlScrollShowSpan(horz, Saturate(floor(r.x0)), Saturate(ceil(r.x1)));
    if (!FrameIsValid(view))
        return;
    if (const FrameId vert = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR)) {
        CtlScrollRange range;
        CtlScrollGetRange(vert, &range);
        // Positions count downwards while y counts upwards.
        CtlScrollShowSpan(vert, Saturate((double)range.max - ceil(r.y1)), Saturate((double)range.max - floor(r.y0)));
    }
}

// Without a bar the position is dropped and not remembered for a bar made later.
void SetBarPos(FrameId view, int32_t code, int32_t pos) {
    const FrameId bar = FrameGetChild(view, code);
    if (!bar || CtlScrollGetPos(bar) == pos)
        return;
    CtlScrollSetPos(bar, pos);
    if (FrameIsValid(view))
        UpdateOffset(view);
}

// The view's own ids start at CTL_VIEW_MSG_SHOW_HEADER, the lowest one, so a new message with a
// lower id must move this bound or it would go to the page. The bar-class query is left out
// because the page may answer it.
bool IsOwnMessage(uint32_t msgId) {
    return msgId >= CTL_VIEW_MSG_SHOW_HEADER && msgId != CTL_VIEW_MSG_BAR_CLASS;
}

void ViewInstance::OnCreate(uintptr_t createParam) {
    const uint32_t style = FrameTestStyles(frameId, ~0u);
    ASSERT_TEXT(!((style & CTL_VIEW_STYLE_SCROLL_ON_LEFT) && (style & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
    ASSERT_TEXT(!((style & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && (style & CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
    // Kept in a local because the instance may go with its frame while children are being created,
    // and the test below must not read a member then.
    const FrameId id = frameId;
    const FrameId holder = FrameCreate(id, CHILD_STYLES, CTL_VIEW_CHILD_HOLDER, CtlViewHolderProc, 0, nullptr);
    if (holder) {
        FrameSetScroll(holder, Vec2{0, 0});
        // Clears the holder's mouse flags.
        FrameSetMouseFlags(holder, 0, ~0u);
    }
    const CtlViewPageRecord* record = (const CtlViewPageRecord*)createParam;
    if (record && FrameIsValid(id))
        SetPage(id, record);
}

// Returning with handled set ends the message here. Leaving the switch by break clears it, so
// layout, wheel and focus also reach the default handling after the view's own work.
int32_t ViewInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    ViewInstance* v = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
        if (payload)
            Layout(id, hdr->styles, v, (const FrameMsgLayout*)payload);
        break;
    case FRAME_MSG_MEASURE:
        if (payload)
            Measure(id, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_MOUSE_WHEEL:
        if (payload)
            Wheel(id, v, (const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_FOCUS:
        // The page shows the view's focus (a caret, a highlight) as its own.
        if (const FrameId page = PageOf(id))
            FrameForwardFocus(page, payload != nullptr);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // Takes notifications of direct children from FRAME_NOTIFY_EX up; the rest fall through to
        // the default handling.
        if (!n || n->notifyId < FRAME_NOTIFY_EX || FrameGetParent(n->frameId) != id)
            break;
        switch (n->controlId) {
        case CTL_VIEW_CHILD_HORZ_BAR:
        case CTL_VIEW_CHILD_VERT_BAR:
            BarNotified(id, v, n);
            break;
        case CTL_VIEW_CHILD_HOLDER:
            // Sent again under the view's own id, so the owner sees the page's notification as
            // coming from the view.
            FrameNotify(id, n->notifyId, n->notifyData, n->notifyParam);
            break;
        default:  // the header's own stay here
            break;
        }
        return 0;
    }
    case CTL_VIEW_MSG_GET_HEADER:
        if (ALWAYS_TEXT(reply, "headerId"))
            *(FrameId*)reply = FrameGetChild(id, CTL_VIEW_CHILD_HEADER);
        return 0;
    case CTL_VIEW_MSG_GET_PAGE:
        if (ALWAYS_TEXT(reply, "pageId"))
            *(FrameId*)reply = PageOf(id);
        return 0;
    case CTL_VIEW_MSG_GET_HORZ_SCROLL:
    case CTL_VIEW_MSG_GET_VERT_SCROLL:
        if (ALWAYS_TEXT(reply, "scrollData"))
            *(CtlViewScrollData*)reply = ScrollData(FrameGetChild(
                id, hdr->msgId == CTL_VIEW_MSG_GET_HORZ_SCROLL ? CTL_VIEW_CHILD_HORZ_BAR : CTL_VIEW_CHILD_VERT_BAR));
        return 0;
    case CTL_VIEW_MSG_SET_BARS_SHOWN:
        v->barsShown = payload ? 1 : 0;
        // Bar visibility and the wheel flag are both applied in Layout, so a new layout is what
        // makes the change take effect.
        FrameInvalidateLayout(id);
        return 0;
    case CTL_VIEW_MSG_SHOW_RECT:
        ShowRect(id, (const FrameRectF*)payload);
        return 0;
    case CTL_VIEW_MSG_SET_HEADER: {
        if (!ALWAYS_TEXT(payload, "page"))
            return 0;
        if (const FrameId header = FrameGetChild(id, CTL_VIEW_CHILD_HEADER))
            FrameDestroy(header);
        // The old header's destruction may have ended the view as well.
        if (FrameIsValid(id))
            CreateChild(id, CTL_VIEW_CHILD_HEADER, (const CtlViewPageRecord*)payload);
        return 0;
    }
    case CTL_VIEW_MSG_SET_HORZ_POS:
        SetBarPos(id, CTL_VIEW_CHILD_HORZ_BAR, (int32_t)(uintptr_t)payload);
        return 0;
    case CTL_VIEW_MSG_SET_VERT_POS:
        SetBarPos(id, CTL_VIEW_CHILD_VERT_BAR, (int32_t)(uintptr_t)payload);
        return 0;
    case CTL_VIEW_MSG_SET_WHEEL_STEP:
        v->wheelStep = (int32_t)(uintptr_t)payload;
        return 0;
    case CTL_VIEW_MSG_SET_PAGE:
        if (ALWAYS_TEXT(payload, "page"))
            SetPage(id, (const CtlViewPageRecord*)payload);
        return 0;
    case CTL_VIEW_MSG_SHOW_HEADER: {
        const FrameId header = FrameGetChild(id, CTL_VIEW_CHILD_HEADER);
        if (!ALWAYS_TEXT(header, "headerId"))
            return 0;
        FrameShow(header, payload ? 1 : 0);
        if (FrameIsValid(id))
            FrameInvalidateLayout(id);
        return 0;
    }
    default:
        // The page's own messages (and the bar-class query, which the page
        // may answer) go on to the page, then below.
        if (hdr->msgId >= FRAME_MSG_EX && !IsOwnMessage(hdr->msgId)) {
            if (const FrameId page = PageOf(id)) {
                // The caller gets the page's result; that of the default handling is dropped.
                // Without a page the message takes the ordinary unhandled way out.
                const int32_t result = FrameSendMsg(page, hdr->msgId, payload, reply);
                if (FrameIsValid(id))
                    FrameDefProc(hdr, payload, reply);
                return result;
            }
        }
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ViewInstance>(hdr, payload, reply);
}

int32_t CtlViewHolderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n && n->notifyId >= FRAME_NOTIFY_EX) {
            // The second stage on the way up: the holder repeats the page's notification to the
            // view, carrying its reply value along as the notification's parameter.
            FrameNotify(hdr->frameId, n->notifyId, n->notifyData, (uintptr_t)reply);
            return 0;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

// ---- wrappers -------------------------------------------------------------------------

namespace {

// Packs a number into the payload pointer. Going through intptr_t keeps the sign, so -5 comes back
// as -5 when the receiver casts to int32_t.
const void* Value(int32_t value) { return (const void*)(intptr_t)value; }

}  // namespace

FrameId CtlViewGetHeader(FrameId viewId) {
    FrameId header = 0;
    CtlCallMsg(viewId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}

FrameId CtlViewGetPage(FrameId viewId) {
    FrameId page = 0;
    CtlCallMsg(viewId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

// The caller's data is zeroed first, so it reads as a missing bar if the message is not answered.
void CtlViewGetHorzScroll(FrameId viewId, CtlViewScrollData* data) {
    if (!ALWAYS_TEXT(data, "scrollData"))
        return;
    *data = CtlViewScrollData{0, 0, 0, 0};
    CtlCallMsg(viewId, CTL_VIEW_MSG_GET_HORZ_SCROLL, nullptr, data);
}

void CtlViewGetVertScroll(FrameId viewId, CtlViewScrollData* data) {
    if (!ALWAYS_TEXT(data, "scrollData"))
        return;
    *data = CtlViewScrollData{0, 0, 0, 0};
    CtlCallMsg(viewId, CTL_VIEW_MSG_GET_VERT_SCROLL, nullptr, data);
}

void CtlViewSetOption(FrameId viewId, bool barsShown) {
    CtlCallMsg(viewId, CTL_VIEW_MSG_SET_BARS_SHOWN, Value(barsShown ? 1 : 0), nullptr);
}

void CtlViewScrollRectIntoView(FrameId viewId, const FrameRectF& rect) {
    CtlCallMsg(viewId, CTL_VIEW_MSG_SHOW_RECT, &rect, nullptr);
}

void CtlViewSetHeader(FrameId viewId, uint32_t style, FrameProc proc, uintptr_t createParam) {
    const CtlViewPageRecord record = {style, proc, createParam};
    CtlCallMsg(viewId, CTL_VIEW_MSG_SET_HEADER, &record, nullptr);
}

// The record needs to live just for the call, since the view creates the page before returning;
// createParam is handed to the new page's proc as it stands.
void CtlViewSetPage(FrameId viewId, uint32_t style, FrameProc proc, uintptr_t createParam) {
    const CtlViewPageRecord record = {style, proc, createParam};
    CtlCallMsg(viewId, CTL_VIEW_MSG_SET_PAGE, &record, nullptr);
}

// Has an effect only while the bar exists, which takes a layout that found it necessary.
void CtlViewSetHorzScrollPos(FrameId viewId, int32_t pos) { CtlCallMsg(viewId, CTL_VIEW_MSG_SET_HORZ_POS, Value(pos), nullptr); }
void CtlViewSetVertScrollPos(FrameId viewId, int32_t pos) { CtlCallMsg(viewId, CTL_VIEW_MSG_SET_VERT_POS, Value(pos), nullptr); }
void CtlViewSetWheelStep(FrameId viewId, int32_t step) { CtlCallMsg(viewId, CTL_VIEW_MSG_SET_WHEEL_STEP, Value(step), nullptr); }
void CtlViewShowHeader(FrameId viewId, bool show) { CtlCallMsg(viewId, CTL_VIEW_MSG_SHOW_HEADER, Value(show ? 1 : 0), nullptr); }
