// The scroll bar.
//
// The geometry is computed afresh from the bar's size and metrics at every
// paint, press, move and step; only the position, page, range, the pressed
// element and the drag's coordinates are kept.  Every notification may
// destroy the bar (its parent reacts at once), so nothing touches the
// instance after one.
#include "engine/controls/ctlscroll.h"

#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

// Draws two buttons, a track and a thumb, and turns presses, drags, keys and smooth scrolls into
// notifications to the parent. None of these changes the position: it moves only when a position,
// page or range message arrives, so the parent has to answer a notification by setting the new
// position. Measure is the common ground: painting, hit testing and dragging all work from the
// geometry it derives from size, metrics, range and position. An Axis object hides the direction
// of the bar, and the reverse style is applied when positions become coordinates and when
// notifications are chosen.
constexpr unsigned LAYER_BODY = 4;   // buttons and track
constexpr unsigned LAYER_THUMB = 5;  // the thumb alone, so moving it repaints only this
constexpr uint32_t REPEAT_TIMER = 0;
// A held button or track steps at once, again after this delay, and then at the shorter interval
// below.
constexpr float    REPEAT_FIRST = 0.5f;
constexpr float    REPEAT_NEXT = 0.1f;
constexpr float    SMOOTH_SECONDS = 0.25f;
// The thumb gets no shorter than this unless the track is under 64 long; then it gets half the
// track.
constexpr float    MIN_THUMB = 32;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// What differs between the horizontal and the vertical bar.  Along-axis
// coordinates are raw frame coordinates: x grows toward the maximum end of
// a horizontal bar; y grows upwards, away from the maximum end (the bottom)
// of a vertical one.  Rectangles are {left, bottom, right, top}.
class Axis {
public:
    // Virtual because the instance deletes its axis through this base class.
    virtual ~Axis() = default;
    virtual FrameRectF MaxRegion(float a, float w, float h) const = 0;  // from a to the maximum end
    virtual FrameRectF MinRegion(float a, float w, float h) const = 0;  // from the minimum end to a
    // Takes the end before the start: e is the edge nearer the maximum end.
    virtual FrameRectF Span(float e, float s, float w, float h) const = 0;
    // Whether a lies nearer the minimum end than b.
    virtual bool       IsBefore(float a, float b) const = 0;
    // Where the track ends and the maximum button begins. A button gets at most half the bar, so
    // the two cannot overlap.
    virtual float      TrackEnd(float w, float h, float button) const = 0;
    // Mirrors the track's end, which gives both buttons the same length.
    virtual float      TrackStart(float trackEnd, float w, float h) const = 0;
    // Moves a by d towards the maximum end.
    virtual float      Advance(float a, float d) const = 0;
    virtual float      Coord(float x, float y) const = 0;
    virtual float      Length(float w, float h) const = 0;
    // The bar's thickness, which also serves as button length when the metrics give none.
    virtual float      Across(float w, float h) const = 0;
    // Distance along the axis from a to b.
    virtual float      Distance(float a, float b) const = 0;
};

class HorzAxis final : public Axis {
public:
    FrameRectF MaxRegion(float a, float w, float h) const override { return {a, 0, w, h}; }
    FrameRectF MinRegion(float a, float, float h) const override { return {0, 0, a, h}; }
    FrameRectF Span(float e, float s, float, float h) const override { return {s, 0, e, h}; }
    bool  IsBefore(float a, float b) const override { return a < b; }
    // With w 340 and a button of 20 the track runs from 20 to 320. With w 30 both ends fall on 15
    // and no track is left.
    float TrackEnd(float w, float, float button) const override { return fmaxf(w - button, w / 2); }
    float TrackStart(float trackEnd, float w, float) const override { return w - trackEnd; }
    float Advance(float a, float d) const override { return a + d; }
    float Coord(float x, float) const override { return x; }
    float Length(float w, float) const override { return w; }
    float Across(float, float h) const override { return h; }
    float Distance(float a, float b) const override { return b - a; }
};

// Every direction is turned round here, since y falls towards the maximum end. For h 200 and a
// button of 20 the track starts at 180 and ends at 20, and Distance from start to end is still
// positive, so the callers need no case of their own.
class VertAxis final : public Axis {
public:
    FrameRectF MaxRegion(float a, float w, float) const override { return {0, 0, w, a}; }
    FrameRectF MinRegion(float a, float w, float h) const override { return {0, a, w, h}; }
    FrameRectF Span(float e, float s, float w, float) const override { return {0, e, w, s}; }
    bool  IsBefore(float a, float b) const override { return a > b; }
    float TrackEnd(float, float h, float button) const override { return fminf(button, h / 2); }
    float TrackStart(float trackEnd, float, float h) const override { return h - trackEnd; }
    float Advance(float a, float d) const override { return a - d; }
    float Coord(float, float y) const override { return y; }
    float Length(float, float h) const override { return h; }
    float Across(float w, float) const override { return w; }
    float Distance(float a, float b) const override { return a - b; }
};

struct ScrollInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    ~ScrollInstance() { delete axis; }

    // Owned by the instance; created in OnCreate and null before that.
    Axis*    axis = nullptr;
    // What the press hit. It stays set when the pointer leaves the element and is cleared on
    // release or by the next press.
    int32_t  element = CTL_SCROLL_ELEMENT_NONE;
    // Taken from the paint message only, so presses and moves are measured against the size last
    // painted.
    float    width = 0, height = 0;
    float    last = 0;  // along-axis coordinate of the last press or move
    uint32_t page = 0;
    int32_t  pos = 0;
    int32_t  min = 0, max = 0;
    float    grab = 0;  // from the thumb's start to where it was grabbed
    bool     smoothing = false;
    // The whole signed distance of the smooth scroll, not what is left of it.
    int32_t  smoothAmount = 0;
    float    smoothElapsed = 0;
};

ScrollInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (ScrollInstance*)*hdr->param : nullptr;
}

// Range arithmetic in 64 bits: a count of 2^32 units or a negative range
// minimum must not wrap.
int64_t Count(const ScrollInstance* s) { return (int64_t)s->max - s->min + 1; }
// The position at which the page ends exactly on max: a range of 0 to 99 with a page of 20 gives
// 80.
int64_t LastPos(const ScrollInstance* s) { return (int64_t)s->max - s->page + 1; }

// Takes 64 bits so that callers can pass sums beyond the 32-bit range. With 0 to 99 and a page of
// 20, position 95 becomes 80.
int32_t Clamp(const ScrollInstance* s, int64_t pos) {
    // When everything fits on one page LastPos may lie below min, so the limits below would not
    // hold.
    if ((int64_t)s->page >= Count(s))
        return s->min;
    if (pos < s->min)
        pos = s->min;
    if (pos > LastPos(s))
        pos = LastPos(s);
    return (int32_t)pos;
}

// Starts and ends are raw coordinates along the axis, the rest are lengths of 0 or more. On a
// vertical bar an end is the smaller number.
struct Geometry {
    float len;
    float trackStart, trackEnd;
    float track;  // its length
    float thumb;  // the thumb's length
    float step;   // track units per position
    float thumbStart, thumbEnd;
};

// The fields stay 0 when no class answers, and users read 0 as "take the default". Sending may run
// foreign code, so callers look the instance up after this call, not before.
CtlScrollMetrics Metrics(FrameId id) {
    CtlScrollMetrics m = {0, 0};
    FrameSendMsg(id, CTL_SCROLL_MSG_METRICS, &m, nullptr);
    return m;
}

// A horizontal bar of 340 by 20 without metrics has its track from 20 to 320, 300 long. With a
// range of 0 to 99 and a page of 20 the thumb is 60 long and one position is worth 240 / 80 = 3.
// Position 40 puts the thumb at 140 to 200, and the last position, 80, at 260 to 320, flush with
// the track's end.
Geometry Measure(const ScrollInstance* s, const CtlScrollMetrics& m, bool reverse) {
    const Axis& a = *s->axis;
    Geometry g;
    g.len = a.Length(s->width, s->height);
    const float button = m.buttonLength != 0 ? m.buttonLength : a.Across(s->width, s->height);
    g.trackEnd = a.TrackEnd(s->width, s->height, button);
    g.trackStart = a.TrackStart(g.trackEnd, s->width, s->height);
    g.track = fabsf(g.trackEnd - g.trackStart);
    const int64_t count = Count(s);
    if ((int64_t)s->page < count) {
        g.thumb = g.track * (float)s->page / (float)count;
        // The minimum is applied before step is worked out, so an enlarged thumb still reaches the
        // track's end at the last position.
        if (g.thumb < MIN_THUMB)
            g.thumb = fminf(g.track / 2, MIN_THUMB);
        g.step = (g.track - g.thumb) / (float)(count - s->page);
    } else {
        g.thumb = g.track;
        // No travel: PositionAt tests for this before dividing.
        g.step = 0;
    }
    if (s->element != CTL_SCROLL_ELEMENT_THUMB) {
        // On a reversed bar the steps are counted from the last position, so that one sits at the
        // track's start.
        const int64_t k = reverse ? LastPos(s) - s->pos : (int64_t)s->pos - s->min;
        g.thumbStart = a.Advance(g.trackStart, g.step * (float)k);
    } else {
        // While dragged, the thumb follows the pointer and not pos. A position the parent sets
        // during the drag therefore does not pull it away, and the thumb glides between positions.
        float d = a.Distance(g.trackStart, s->last) - s->grab;
        d = fminf(fmaxf(d, 0), g.track - g.thumb);
        g.thumbStart = a.Advance(g.trackStart, d);
    }
    g.thumbEnd = a.Advance(g.thumbStart, g.thumb);
    return g;
}

// Looks only at the coordinate along the axis, so a pointer beside the bar still counts. The tests
// run from the outside in and each relies on those before it; a point exactly on a thumb edge
// belongs to the thumb.
int32_t HitTest(const ScrollInstance* s, const Geometry& g, float c, float* grab) {
    const Axis& a = *s->axis;
    // Negated so that a NaN coordinate hits nothing.
    if (!(c >= 0 && c <= g.len))
        return CTL_SCROLL_ELEMENT_NONE;
    if (a.IsBefore(c, g.trackStart))
        return CTL_SCROLL_ELEMENT_MIN_BUTTON;
    if (a.IsBefore(g.trackEnd, c))
        return CTL_SCROLL_ELEMENT_MAX_BUTTON;
    if (a.IsBefore(c, g.thumbStart))
        return CTL_SCROLL_ELEMENT_TRACK_BEFORE;
    if (a.IsBefore(g.thumbEnd, c))
        return CTL_SCROLL_ELEMENT_TRACK_AFTER;
    // Written for a thumb hit only; the offset keeps the thumb from jumping under the pointer when
    // a drag begins.
    if (grab)
        *grab = fabsf(g.thumbStart - c);
    return CTL_SCROLL_ELEMENT_THUMB;
}

// The position a dragged thumb's coordinate stands for.
int32_t PositionAt(const ScrollInstance* s, const Geometry& g, float c, bool reverse) {
    // Reverses Measure's placing of the thumb. With its example and a grab of 10, a pointer at 170
    // gives (170 - 20 - 10) / 3 = 46.67, rounded to 47; on a reversed bar that is 80 - 47 = 33.
    // Without travel k stays 0, and Clamp settles the result.
    int64_t k = 0;
    if (g.step > 0) {
        double steps = ((double)s->axis->Distance(g.trackStart, c) - s->grab) / g.step;
        // Bounded before rounding, as a far-off value has no defined integer conversion; the
        // negated test also catches NaN.
        if (!(steps > -1e12))
            steps = -1e12;
        if (!(steps < 1e12))
            steps = 1e12;
        k = (int64_t)llround(steps);
    }
    return Clamp(s, reverse ? LastPos(s) - k : (int64_t)s->min + k);
}

// False for empty and inverted rectangles, such as the track of a bar too short for one.
bool IsRect(const FrameRectF& r) { return r.x0 < r.x1 && r.y0 < r.y1; }

// False means the notification destroyed the bar, and the caller must return without touching the
// instance.
bool Notify(FrameId id, uint32_t notifyId, uintptr_t data) {
    FrameNotify(id, notifyId, data, 0);
    return FrameIsValid(id) != 0;
}

// Widened through a signed type so that a negative position keeps its sign in the notification
// data.
uintptr_t PosValue(int32_t pos) { return (uintptr_t)(intptr_t)pos; }

// The line and page notifications change places on a reversed bar.
uint32_t Oriented(uint32_t notifyId, bool reverse) { return reverse ? notifyId ^ 1u : notifyId; }

void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* p) {
    const CtlScrollMetrics m = Metrics(id);
    ScrollInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    // Kept for the presses, moves and repeat steps that follow, whose messages carry no size here.
    s->width = p->width;
    s->height = p->height;
    const bool reverse = (hdr->styles & CTL_SCROLL_STYLE_REVERSE) != 0;
    const bool buttonsOnly = (hdr->styles & CTL_SCROLL_STYLE_BUTTONS_ONLY) != 0;
    const Geometry g = Measure(s, m, reverse);
    const Axis& a = *s->axis;
    // All four rectangles are worked out before the first draw. The loop then uses only this local
    // array, because drawing an element runs other classes' code that may end the instance.
    struct Part {
        uint32_t   kind;
        FrameRectF rect;
        unsigned   layer;
        bool       drawn;
    } parts[4] = {
        {CTL_SCROLL_DRAW_THUMB, a.Span(g.thumbEnd, g.thumbStart, s->width, s->height), LAYER_THUMB,
         !buttonsOnly && (p->layerFlags & (1u << LAYER_THUMB))},
        {CTL_SCROLL_DRAW_TRACK, a.Span(g.trackEnd, g.trackStart, s->width, s->height), LAYER_BODY,
         !buttonsOnly && (p->layerFlags & (1u << LAYER_BODY))},
        {CTL_SCROLL_DRAW_MIN_BUTTON, a.MinRegion(g.trackStart, s->width, s->height), LAYER_BODY,
         (p->layerFlags & (1u << LAYER_BODY)) != 0},
        {CTL_SCROLL_DRAW_MAX_BUTTON, a.MaxRegion(g.trackEnd, s->width, s->height), LAYER_BODY,
         (p->layerFlags & (1u << LAYER_BODY)) != 0},
    };
    for (const Part& part : parts) {
        if (!part.drawn || !IsRect(part.rect))
            continue;
        FrameDrawElement(id, part.kind, 0, part.rect, part.layer, nullptr);
        if (!FrameIsValid(id))
            return;
    }
}

// The plain look for parts no skin has drawn. False for an unknown kind lets the message go on
// unhandled.
bool DrawElement(FrameId id, const FrameElementParam* e) {
    uint32_t color;
    switch (e->kind) {
    case CTL_SCROLL_DRAW_MAX_BUTTON:
    case CTL_SCROLL_DRAW_MIN_BUTTON:
        color = 0xFF606060;
        break;
    case CTL_SCROLL_DRAW_TRACK:
        color = 0xFFC8C8C8;
        break;
    case CTL_SCROLL_DRAW_THUMB:
        color = 0xFF808080;
        break;
    default:
        return false;
    }
    CtlDrawSolidElement(id, e, color, MATERIAL_FLAGS);
    return true;
}

// Asks for the thickness across and, along the axis, for the length offered, but no less than two
// buttons. With the buttons-only style the offered length is ignored.
void MeasureBar(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMeasure* msg) {
    if (!msg || !msg->result)
        return;
    const CtlScrollMetrics m = Metrics(id);
    ScrollInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    const float thickness = m.thickness != 0 ? m.thickness : 12;
    float along = m.buttonLength != 0 ? 2 * m.buttonLength : 24;
    const bool horz = (hdr->styles & CTL_SCROLL_STYLE_HORZ) != 0;
    if (!(hdr->styles & CTL_SCROLL_STYLE_BUTTONS_ONLY))
        along = fmaxf(along, horz ? msg->width : msg->height);
    *msg->result = horz ? Vec2{along, thickness} : Vec2{thickness, along};
}

// One step of a held button or track: nothing once the pointer has left the
// pressed element (or paging has brought the thumb under it).
void RepeatStep(FrameId id, const FrameMsgHdr* hdr) {
    const CtlScrollMetrics m = Metrics(id);
    ScrollInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    const bool reverse = (hdr->styles & CTL_SCROLL_STYLE_REVERSE) != 0;
    const Geometry g = Measure(s, m, reverse);
    // The timer goes on regardless, so stepping resumes when the pointer comes back to the pressed
    // element.
    if (HitTest(s, g, s->last, nullptr) != s->element)
        return;
    uint32_t notifyId;
    switch (s->element) {
    case CTL_SCROLL_ELEMENT_MAX_BUTTON:
        notifyId = CTL_SCROLL_NOTIFY_LINE_MAX;
        break;
    case CTL_SCROLL_ELEMENT_MIN_BUTTON:
        notifyId = CTL_SCROLL_NOTIFY_LINE_MIN;
        break;
    case CTL_SCROLL_ELEMENT_TRACK_AFTER:
        notifyId = CTL_SCROLL_NOTIFY_PAGE_MAX;
        break;
    case CTL_SCROLL_ELEMENT_TRACK_BEFORE:
        notifyId = CTL_SCROLL_NOTIFY_PAGE_MIN;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_element'");
        return;
    }
    // Elements are named by their place on the bar; on a reversed bar the same place leads the
    // other way, so the button at the minimum end asks for a line towards the maximum.
    Notify(id, Oriented(notifyId, reverse), 0);
}

// Finds what was hit, remembers it and, for a button or the track, takes the first step at once
// and starts the repeat timer. A press on the thumb only begins a drag; the notifications then
// come from Move.
void Press(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMouse* mouse) {
    const CtlScrollMetrics m = Metrics(id);
    ScrollInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    // A press takes over from a smooth scroll still running; SmoothStep drops its subscription on
    // the next timing message.
    s->smoothing = false;
    s->element = CTL_SCROLL_ELEMENT_NONE;  // the thumb is placed by its position for the hit test
    s->last = s->axis->Coord(mouse->x, mouse->y);
    const Geometry g = Measure(s, m, (hdr->styles & CTL_SCROLL_STYLE_REVERSE) != 0);
    s->element = HitTest(s, g, s->last, &s->grab);
    // Comes before the step below, after which the frame may be gone.
    FrameClearContent(id);
    // Relies on the four repeating elements having consecutive values, with the thumb and "none"
    // outside them; the timer case makes the same test.
    if (s->element >= CTL_SCROLL_ELEMENT_MAX_BUTTON && s->element <= CTL_SCROLL_ELEMENT_TRACK_BEFORE) {
        RepeatStep(id, hdr);
        if (FrameIsValid(id))
            FrameSetTimer(id, REPEAT_TIMER, REPEAT_FIRST);
    }
}

void Move(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMouse* mouse) {
    const CtlScrollMetrics m = Metrics(id);
    ScrollInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    const float c = s->axis->Coord(mouse->x, mouse->y);
    // No drag: the coordinate is only noted, for RepeatStep to see whether the pointer is still on
    // the pressed element.
    if (s->element != CTL_SCROLL_ELEMENT_THUMB) {
        s->last = c;
        return;
    }
    const bool reverse = (hdr->styles & CTL_SCROLL_STYLE_REVERSE) != 0;
    const Geometry g = Measure(s, m, reverse);
    // Old and new pointer are converted with the same geometry, so the parent hears of a move only
    // when it crosses into another position. Neither is compared with pos.
    const int32_t before = PositionAt(s, g, s->last, reverse);
    const int32_t after = PositionAt(s, g, c, reverse);
    s->last = c;
    // Cleared even when the position stays the same, because the thumb follows the pointer
    // exactly.
    FrameClearContentLayers(id, 1u << LAYER_THUMB);
    if (after != before)
        Notify(id, CTL_SCROLL_NOTIFY_POSITION, PosValue(after));
}

// The eased share of the amount reached at time t, rounded: the steps are
// differences of these, so they add up to the amount exactly.
int64_t EasedAmount(float t, int32_t amount) {
    // u runs from 1 to 0 over the quarter second, so the motion starts fast and slows to a stop.
    // For an amount of 100 it has covered 75 at 0.125 seconds and 100 at 0.25. The factor 4 is 1 /
    // SMOOTH_SECONDS; the two must change together.
    const double u = 1.0 - 4.0 * t;
    return llround((1.0 - u * u) * amount);
}

// Sends the parent one step of the smooth scroll per timing message. The step is added to pos as
// it is now, so the scroll advances only if the parent sets each position it is told.
void SmoothStep(FrameId id, ScrollInstance* s, const void* payload) {
    // The subscription is dropped here, one message after the end, so whoever stops the scroll
    // need only clear the flag.
    if (!s->smoothing) {
        FrameMsgUnsubscribe(id, FRAME_MSG_TIMING);
        return;
    }
    const float dt = payload ? *(const float*)payload : 0;
    const float t0 = s->smoothElapsed;
    float t1 = t0 + (dt > 0 ? dt : 0);
    // The last step is measured at exactly the full time, however late the frame, so the amount
    // comes out whole.
    if (!(t1 < SMOOTH_SECONDS))
        t1 = SMOOTH_SECONDS;
    const int64_t delta = EasedAmount(t1, s->smoothAmount) - EasedAmount(t0, s->smoothAmount);
    const int32_t target = Clamp(s, (int64_t)s->pos + delta);
    // Progress is stored before the notification, since the instance may not outlive it.
    s->smoothElapsed = t1;
    if (t1 >= SMOOTH_SECONDS)
        s->smoothing = false;
    Notify(id, CTL_SCROLL_NOTIFY_POSITION, PosValue(target));
}

// Asks for the smallest move that brings the span into view. With pos 40 and page 20, a span of 70
// to 75 asks for 55, so that it ends at the view's end, and 30 to 35 asks for 30.
void ShowSpan(FrameId id, ScrollInstance* s, const CtlScrollRange* span) {
    ASSERT_TEXT(span->max >= span->min, "range.max >= range.min");
    const int64_t lo = span->min, hi = span->max;
    const bool before = lo < s->pos;
    const bool after = hi > (int64_t)s->pos + s->page;
    // Either the span is already in view or it sticks out on both sides; no move would show more
    // of it.
    if (before == after)
        return;
    const bool fits = hi - lo <= (int64_t)s->page;
    // A span longer than the page is moved only until it fills the view: from 40 with page 20, a
    // span of 70 to 100 asks for 70 and one of 10 to 50 asks for 30.
    const int32_t target = Clamp(s, before == fits ? lo : hi - s->page);
    Notify(id, CTL_SCROLL_NOTIFY_POSITION, PosValue(target));
}

// Has to follow every change of position, page or range to keep pos within its limits. The parent
// is not notified, so it can set a position in answer to a notification without starting a loop.
void Reclamp(FrameId id, ScrollInstance* s) {
    s->pos = Clamp(s, s->pos);
    FrameClearContentLayers(id, 1u << LAYER_THUMB);
}

// The direction is fixed here once, since the axis is not replaced later.
void ScrollInstance::OnCreate(uintptr_t) {
    if (FrameTestStyles(frameId, CTL_SCROLL_STYLE_HORZ))
        axis = new HorzAxis;
    else
        axis = new VertAxis;
}

// The axis is left to the destructor.
void ScrollInstance::OnDestroy() {
}

// Nearly every case ends with *handled false, the queries and setters included. It stays true only
// for an element drawn here and for a bar that a key or timer notification destroyed.
int32_t ScrollInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    ScrollInstance* s = this;
    const bool reverse = (hdr->styles & CTL_SCROLL_STYLE_REVERSE) != 0;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        if (payload && DrawElement(id, (const FrameElementParam*)payload))
            return 0;
        break;
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        uint32_t notifyId = 0;
        switch (key ? key->key : 0) {
        case CTL_KEY_PAGE_DOWN: notifyId = CTL_SCROLL_NOTIFY_PAGE_MAX; break;
        case CTL_KEY_PAGE_UP: notifyId = CTL_SCROLL_NOTIFY_PAGE_MIN; break;
        case CTL_KEY_DOWN:
        case CTL_KEY_RIGHT: notifyId = CTL_SCROLL_NOTIFY_LINE_MAX; break;
        case CTL_KEY_LEFT:
        case CTL_KEY_UP: notifyId = CTL_SCROLL_NOTIFY_LINE_MIN; break;
        default: break;
        }
        // The keys act like the buttons and are turned round on a reversed bar in the same way.
        if (notifyId && !Notify(id, Oriented(notifyId, reverse), 0))
            return 0;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        // Exactly 1, so a press with any other state bit set starts nothing; a drag below needs
        // only the lowest bit.
        if (mouse && mouse->buttonState == 1)
            Press(id, hdr, mouse);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && (mouse->buttonState & 1))
            Move(id, hdr, mouse);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0) {
            // With no element held the thumb is placed by pos again, so after a drag it settles on
            // the position the parent has set.
            s->element = CTL_SCROLL_ELEMENT_NONE;
            FrameClearContent(id);
            FrameKillTimer(id, REPEAT_TIMER);
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        MeasureBar(id, hdr, (const FrameMsgMeasure*)payload);
        break;
    case FRAME_MSG_TIMER: {
        const FrameMsgTimer* timer = (const FrameMsgTimer*)payload;
        if (!timer || timer->code != REPEAT_TIMER)
            break;
        // A timer that outlived its press (the release went elsewhere) stops.
        if (s->element < CTL_SCROLL_ELEMENT_MAX_BUTTON || s->element > CTL_SCROLL_ELEMENT_TRACK_BEFORE)
            break;
        RepeatStep(id, hdr);
        if (!FrameIsValid(id))
            return 0;
        // Each tick arms the next one, now at the shorter interval.
        FrameSetTimer(id, REPEAT_TIMER, REPEAT_NEXT);
        break;
    }
    case FRAME_MSG_TIMING:
        SmoothStep(id, s, payload);
        break;
    case CTL_SCROLL_MSG_GET_ELEMENT:
        if (ALWAYS_TEXT(reply, "element"))
            *(int32_t*)reply = s->element;
        break;
    case CTL_SCROLL_MSG_GET_PAGE:
        if (ALWAYS_TEXT(reply, "size"))
            *(uint32_t*)reply = s->page;
        break;
    case CTL_SCROLL_MSG_GET_POS:
        if (ALWAYS_TEXT(reply, "pos"))
            *(int32_t*)reply = s->pos;
        break;
    case CTL_SCROLL_MSG_GET_RANGE:
        if (ALWAYS_TEXT(reply, "range"))
            *(CtlScrollRange*)reply = CtlScrollRange{s->min, s->max};
        break;
    // A new request replaces one still running, and whatever was left of the old amount is
    // dropped.
    case CTL_SCROLL_MSG_SMOOTH:
        s->smoothing = true;
        s->smoothAmount = (int32_t)(uintptr_t)payload;
        s->smoothElapsed = 0;
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
        break;
    case CTL_SCROLL_MSG_SHOW_SPAN:
        if (ALWAYS_TEXT(payload, "range"))
            ShowSpan(id, s, (const CtlScrollRange*)payload);
        break;
    case CTL_SCROLL_MSG_SET_PAGE: {
        const uint32_t page = (uint32_t)(uintptr_t)payload;
        // A page is at least one unit, so a request for 0 is raised to 1.
        s->page = page < 2 ? 1 : page;
        Reclamp(id, s);
        break;
    }
    case CTL_SCROLL_MSG_SET_POS:
        s->pos = (int32_t)(uintptr_t)payload;
        Reclamp(id, s);
        break;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const CtlScrollRange* range = (const CtlScrollRange*)payload;
        if (!ALWAYS_TEXT(range, "range"))
            break;
        ASSERT_TEXT(range->max >= range->min, "range.max >= range.min");
        // An inverted range is refused and the old one stays in force.
        if (range->max < range->min)
            break;
        s->min = range->min;
        s->max = range->max;
        Reclamp(id, s);
        break;
    }
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlScrollProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ScrollInstance, CtlDefProc>(hdr, payload, reply);
}

// The result is zeroed first, so it reads 0 to 0 when there is no frame to ask.
void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range) {
    if (!ALWAYS(range))
        return;
    *range = CtlScrollRange{0, 0};
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, range);
}

// Uses the same test as Clamp and Measure, in 64 bits: 100 units with a page of 100 do not scroll,
// with a page of 99 they do.
bool CtlScrollIsScrollable(FrameId frameId) {
    const uint32_t page = CtlQueryMsg72(frameId);
    CtlScrollRange range;
    CtlScrollGetRange(frameId, &range);
    return (int64_t)page < (int64_t)range.max - range.min + 1;
}

uint32_t CtlScrollGetPage(FrameId frameId) { return CtlQueryMsg72(frameId); }
int32_t  CtlScrollGetPos(FrameId frameId) { return (int32_t)CtlQueryMsg73(frameId); }
void     CtlScrollSetPage(FrameId frameId, uint32_t page) { CtlSendMsg77(frameId, page); }
void     CtlScrollSetPos(FrameId frameId, int32_t pos) { CtlSendMsg78(frameId, PosValue(pos)); }
void     CtlScrollSetRange(FrameId frameId, int32_t min, int32_t max) {
    // A local is enough here, as the message handler copies both values during the call.
    const CtlScrollRange range = {min, max};
    CtlSendPtr(frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
}
// The amount is relative and signed; positive moves towards the maximum.
void CtlScrollSmooth(FrameId frameId, int32_t amount) { CtlSendMsg75(frameId, PosValue(amount)); }
void CtlScrollShowSpan(FrameId frameId, int32_t lo, int32_t hi) {
    const CtlScrollRange span = {lo, hi};
    CtlSendPtr(frameId, CTL_SCROLL_MSG_SHOW_SPAN, &span);
}
