// The slider.
//
// The thumb is its own model, kept between paints: moving it only changes
// the model's transform.  Every notification may destroy the slider (its
// parent reacts at once), so each step after one re-checks the frame.
#include "engine/controls/ctlslider.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

// Implements a slider over an integer range whose position is held as a fraction from 0 to 1 and
// reported as the nearest whole value. Presses, drags, timer ticks and keys each work out a new
// fraction and hand it to SetFraction, which moves the thumb and tells the parent when the whole
// value has changed. Paint stores the thumb size and travel that the mouse code reads, so
// positions can be worked out only after a paint. A press on the track walks the thumb towards a
// target, one value at a time.
constexpr unsigned LAYER_TRACK = 4;
constexpr unsigned LAYER_THUMB = 5;
constexpr uint32_t BITS_TRACK = 1u << LAYER_TRACK;
constexpr uint32_t BITS_THUMB = 1u << LAYER_THUMB;
constexpr uint32_t STEP_TIMER = 0;
// Seconds between the step taken at the press itself and the first timed one; later steps follow
// at the interval StepOf gives.
constexpr float FIRST_STEP_DELAY = 0.25f;

constexpr uint32_t FLAG_DRAGGING = 0x1;

// The thumb sizes, travel and client size are written only by Paint and are 0 before it.
// thumbModel is owned here: Paint closes it before building another, and OnDestroy closes the last
// one.
struct SliderInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    uint32_t       flags = 0;
    // Distance along the track from the thumb's middle to the point where it was grabbed; it has
    // meaning only while FLAG_DRAGGING is set.
    float          grabOffset = 0;
    CtlSliderRange m_range = {0, 0};
    float          fraction = 0;
    // The fraction a held press on the track walks towards.
    float          target = 0;
    float          thumbWidth = 0, thumbHeight = 0;
    float          travelX = 0, travelY = 0;
    float          width = 0, height = 0;  // the client at the last paint
    HGrModel       thumbModel = nullptr;
};

SliderInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    // The frame is tested first, so the instance slot behind hdr is not read once the frame is
    // gone.
    return FrameIsValid(id) && hdr->param ? (SliderInstance*)*hdr->param : nullptr;
}

bool IsVertical(FrameId id) { return FrameTestStyles(id, CTL_SLIDER_STYLE_VERTICAL) != 0; }

// In 64 bits: {INT32_MIN, INT32_MAX} spans more than an int32 holds.
int64_t Span(const SliderInstance* s) { return (int64_t)s->m_range.max - (int64_t)s->m_range.min; }

// In the range 10 to 20 a fraction of 0.26 is 2.6 steps, which rounds to 3 and gives 13. An empty
// or inverted range gives its minimum.
int32_t ValueOf(const SliderInstance* s, float fraction) {
    const int64_t span = Span(s);
    if (span <= 0)
        return s->m_range.min;
    int64_t v = (int64_t)s->m_range.min + llround((double)fraction * (double)span);
    if (v > s->m_range.max)
        v = s->m_range.max;
    return (int32_t)v;
}

int32_t Value(const SliderInstance* s) { return ValueOf(s, s->fraction); }

float Clamp01(float f) {
    if (!(f > 0))  // NaN too
        return 0;
    return f < 1 ? f : 1;
}

// The inverse of ValueOf: 13 in the range 10 to 20 gives 0.3.
float FractionOf(const SliderInstance* s, int32_t value) {
    const int64_t span = Span(s);
    if (span <= 0)
        return 0;
    return Clamp01((float)((double)((int64_t)value - s->m_range.min) / (double)span));
}

// One whole value as a fraction; 0 for an empty range.
float StepOf(const SliderInstance* s) {
    const int64_t span = Span(s);
    return span > 0 ? (float)(1.0 / (double)span) : 0;
}

// The fraction snapped to the nearest whole value.
float Snapped(const SliderInstance* s, float fraction) {
    const int64_t span = Span(s);
    if (span <= 0)
        return 0;
    return (float)((double)llround((double)fraction * (double)span) / (double)span);
}

// Asks by message, so a handler ahead of the default in OnMessage can supply other sizes. Such a
// handler is outside code, which is why Paint and Measure look the instance up only after this
// call.
CtlSliderMetrics Metrics(FrameId id) {
    CtlSliderMetrics m = {0, 0, 0};
    FrameSendMsg(id, CTL_SLIDER_MSG_METRICS, &m, nullptr);
    return m;
}

// The thumb is drawn at the whole value nearest to the fraction.
void PlaceThumb(FrameId id, SliderInstance* s) {
    if (!s->thumbModel)
        return;
    const bool vertical = IsVertical(id);
    const int64_t span = Span(s);
    const double travel = vertical ? s->travelY : s->travelX;
    // With a span of 4 and a travel of 100, a fraction of 0.3 is 1.2 steps; it rounds to 1 and the
    // thumb is drawn at 25. During a drag the thumb therefore jumps from value to value while the
    // fraction moves smoothly.
    const float offset = span > 0 ? (float)((double)llround((double)s->fraction * (double)span) * travel / (double)span) : 0;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, vertical ? 0 : offset, vertical ? offset : 0, 0);
    GrModelSetTransform(s->thumbModel, 0);
}

void MoveThumb(FrameId id, SliderInstance* s) {
    // Without a model there is nothing to shift; the thumb layer is cleared instead, and Paint
    // builds the model when that layer is painted.
    if (s->thumbModel)
        PlaceThumb(id, s);
    else
        FrameClearContentLayers(id, BITS_THUMB);
}

// false when the slider went at the notification.
bool SetFraction(FrameId id, SliderInstance* s, float f, bool notify) {
    f = Span(s) > 0 ? Clamp01(f) : 0;
    if (f == s->fraction)
        return true;
    const int32_t old = Value(s);
    s->fraction = f;
    MoveThumb(id, s);
    const int32_t value = Value(s);
    // Between 0 and 10, going from 0.31 to 0.34 changes the fraction but not the value 3, so the
    // parent hears nothing.
    if (notify && value != old) {
        FrameNotify(id, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(intptr_t)value, 0);
        return FrameIsValid(id) != 0;
    }
    return true;
}

// Half the thumb is taken off so that the thumb's middle lands on the point: with a thumb of 16
// and a travel of 100, a press at 58 gives (58 - 8) / 100 = 0.5.
float FractionAt(FrameId id, const SliderInstance* s, float x, float y) {
    // A client no larger than the thumb has no travel: the thumb stays at the start.
    if (IsVertical(id))
        return s->travelY > 0 ? Clamp01((y - s->thumbHeight / 2) / s->travelY) : 0;
    return s->travelX > 0 ? Clamp01((x - s->thumbWidth / 2) / s->travelX) : 0;
}

// One step towards the target; false when it would not bring the thumb
// nearer (the walk is over) or the slider went.
bool Step(FrameId id, SliderInstance* s) {
    const float step = StepOf(s);
    if (step == 0)
        return false;
    const float candidate = s->target > s->fraction ? s->fraction + step : s->fraction - step;
    // Stops at the value nearest the target instead of swinging around it. With steps of 0.1 and a
    // target of 0.37, the step from 0.3 to 0.4 cuts the distance from 0.07 to 0.03; the step back
    // would widen it, so the walk ends at 0.4.
    if (fabsf(s->target - s->fraction) <= fabsf(s->target - candidate))
        return false;
    return SetFraction(id, s, candidate, true);
}

void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* p) {
    const CtlSliderMetrics m = Metrics(id);
    SliderInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    const bool vertical = IsVertical(id);
    const float w = p->width, h = p->height;
    // Stored on every paint, even when neither layer is redrawn, because the mouse code depends on
    // these sizes.
    s->thumbWidth = m.thumbWidth;
    s->thumbHeight = m.thumbHeight;
    s->travelX = w - m.thumbWidth;
    s->travelY = h - m.thumbHeight;
    s->width = w;
    s->height = h;
    if (p->layerFlags & BITS_THUMB) {
        if (s->thumbModel) {
            HandleClose(s->thumbModel);
            // Emptied before the draw below: if the slider is destroyed during it, OnDestroy must
            // not close the same handle again.
            s->thumbModel = nullptr;
        }
        // The model is drawn at the start of the track and centred across it; PlaceThumb then
        // shifts it to the value.
        const FrameRectF thumb = vertical
            ? FrameRectF{w / 2 - m.thumbWidth / 2, 0, w / 2 + m.thumbWidth / 2, m.thumbHeight}
            : FrameRectF{0, h / 2 - m.thumbHeight / 2, m.thumbWidth, h / 2 + m.thumbHeight / 2};
        HGrModel model = nullptr;
        FrameDrawElement(id, CTL_SLIDER_ELEMENT_THUMB, 0, thumb, LAYER_THUMB, &model);
        s = Lookup(id, hdr);
        if (!s) {
            // With the instance gone nobody owns the new model, so it is closed here.
            if (model)
                HandleClose(model);
            return;
        }
        s->thumbModel = model;
        PlaceThumb(id, s);
    }
    if (p->layerFlags & BITS_TRACK) {
        const float t = m.trackThickness;
        const FrameRectF track = vertical ? FrameRectF{w / 2 - t / 2, 0, w / 2 + t / 2, h}
                                          : FrameRectF{0, h / 2 - t / 2, w, h / 2 + t / 2};
        // Drawn last, and the instance is not used afterwards, so no further lookup is needed.
        FrameDrawElement(id, CTL_SLIDER_ELEMENT_TRACK, 0, track, LAYER_TRACK, nullptr);
    }
}

void MouseDown(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMouse* mouse) {
    FrameNotify(id, CTL_SLIDER_NOTIFY_PRESSED, 0, 0);
    SliderInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    const bool vertical = IsVertical(id);
    // The thumb as drawn across the track, at the fraction along it.
    const float along = vertical ? mouse->y : mouse->x;
    const float across = vertical ? mouse->x : mouse->y;
    const float start = s->fraction * (vertical ? s->travelY : s->travelX);
    const float length = vertical ? s->thumbHeight : s->thumbWidth;
    const float breadth = vertical ? s->thumbWidth : s->thumbHeight;
    const float middle = (vertical ? s->width : s->height) / 2;
    if (along >= start && along < start + length && across >= middle - breadth / 2 && across < middle + breadth / 2) {
        // A thumb of length 16 starting at 40 has its middle at 48, so a press at 45 stores -3.
        // DragFraction subtracts this, which keeps the thumb from jumping to centre itself under
        // the pointer.
        s->grabOffset = along - (start + length / 2);
        s->flags |= FLAG_DRAGGING;
        return;
    }
    s->target = FractionAt(id, s, mouse->x, mouse->y);
    const float before = s->fraction;
    if (!Step(id, s) || !(s = Lookup(id, hdr)))
        return;
    // The parent may have set the old value again while handling the notification; the fraction
    // then equals the earlier one and no repeat is started.
    if (s->fraction != before)
        FrameSetTimer(id, STEP_TIMER, FIRST_STEP_DELAY);
}

float DragFraction(FrameId id, const SliderInstance* s, const FrameMsgMouse* mouse) {
    const bool vertical = IsVertical(id);
    return FractionAt(id, s, vertical ? mouse->x : mouse->x - s->grabOffset,
                      vertical ? mouse->y - s->grabOffset : mouse->y);
}

void MouseMove(FrameId id, SliderInstance* s, const FrameMsgMouse* mouse) {
    // A drag sets the fraction directly. A held press on the track only moves the target, and the
    // timer does the walking.
    if (s->flags & FLAG_DRAGGING)
        SetFraction(id, s, DragFraction(id, s, mouse), true);
    else if (mouse->buttonState & 1)
        s->target = FractionAt(id, s, mouse->x, mouse->y);
}

void MouseUp(FrameId id, const FrameMsgHdr* hdr, SliderInstance* s, const FrameMsgMouse* mouse) {
    if (s->flags & FLAG_DRAGGING) {
        s->flags &= ~FLAG_DRAGGING;
        // Dropped at 0.34 in a range of 0 to 10, the thumb settles at 0.3. No change is notified
        // here because the release notification below carries the final value.
        SetFraction(id, s, Snapped(s, DragFraction(id, s, mouse)), false);
    } else {
        FrameKillTimer(id, STEP_TIMER);
    }
    if ((s = Lookup(id, hdr)) != nullptr)
        FrameNotify(id, CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)(intptr_t)Value(s), 0);
}

void Timer(FrameId id, const FrameMsgHdr* hdr, SliderInstance* s) {
    const float before = s->fraction;
    // The timer is set again only while the walk goes on: it ends near the target, when the slider
    // is gone, or when the parent has put the old value back.
    if (!Step(id, s) || !(s = Lookup(id, hdr)) || s->fraction == before)
        return;
    // One value per 1 / span seconds: a held track walks the range in a second.
    FrameSetTimer(id, STEP_TIMER, StepOf(s));
}

void Key(FrameId id, SliderInstance* s, const FrameMsgKey* key) {
    // One key press is one whole value. At the end of the track SetFraction clamps the result back
    // to the same fraction, so nothing is notified; an empty range has a step of 0 and stays put.
    const float step = StepOf(s);
    if (key->key == CTL_KEY_DOWN || key->key == CTL_KEY_RIGHT)
        SetFraction(id, s, s->fraction + step, true);
    else if (key->key == CTL_KEY_LEFT || key->key == CTL_KEY_UP)
        SetFraction(id, s, s->fraction - step, true);
}

// The breadth is the larger of the track's thickness and the thumb's size across it. A breadth of
// 16 with a span of 10 asks for a length of 80; an empty range asks for 0.
void Measure(FrameId id, const FrameMsgHdr* hdr, const FrameMsgMeasure* msg) {
    if (!msg || !msg->result)
        return;
    const CtlSliderMetrics m = Metrics(id);
    const SliderInstance* s = Lookup(id, hdr);
    if (!s)
        return;
    // Half the breadth per value along the track.
    const double span = (double)(Span(s) > 0 ? Span(s) : 0);
    if (IsVertical(id)) {
        const float width = fmaxf(m.trackThickness, m.thumbWidth);
        *msg->result = Vec2{width, (float)(span * width * 0.5)};
    } else {
        const float height = fmaxf(m.trackThickness, m.thumbHeight);
        *msg->result = Vec2{(float)(span * height * 0.5), height};
    }
}

void SetRange(FrameId id, SliderInstance* s, const CtlSliderRange* range) {
    if (!ALWAYS(range))
        return;
    s->m_range = *range;
    // Otherwise the fraction is kept and the value scales with the range: 5 in 0 to 10 becomes 50
    // in 0 to 100, without a notification.
    if (Span(s) <= 0)
        s->fraction = s->target = 0;
    FrameClearContentLayers(id, BITS_THUMB);
    // The length Measure asks for depends on the span.
    FrameInvalidateSize(id);
}

void SliderInstance::OnCreate(uintptr_t createParam) {
    // A null parameter leaves the range at 0 to 0, which counts as empty.
    if (const CtlSliderRange* range = (const CtlSliderRange*)createParam)
        m_range = *range;
}

void SliderInstance::OnDestroy() {
    if (thumbModel)
        HandleClose(thumbModel);
}

// Cases that return keep *handled true and claim the message; those that break reach the end,
// where it is set back to false although the slider has already acted.
int32_t SliderInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    SliderInstance* s = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (e && e->kind == CTL_SLIDER_ELEMENT_TRACK) {
            CtlDrawSolidElement(id, e, 0xFFC8C8C8);
            return 0;
        }
        if (e && e->kind == CTL_SLIDER_ELEMENT_THUMB) {
            // A disabled thumb takes the same grey as the track.
            CtlDrawSolidElement(id, e, FrameIsEnabled(id) ? 0xFF808080 : 0xFFC8C8C8);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_ENABLE:
        // The thumb's colour follows the enabled state.
        FrameClearContentLayers(id, BITS_THUMB);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (payload)
            Key(id, s, (const FrameMsgKey*)payload);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0)
            MouseDown(id, hdr, mouse);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE:
        if (payload)
            MouseMove(id, s, (const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)payload;
        if (mouse && mouse->button == 0)
            MouseUp(id, hdr, s, mouse);
        break;
    }
    case FRAME_MSG_MEASURE:
        Measure(id, hdr, (const FrameMsgMeasure*)payload);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TIMER:
        if (payload && ((const FrameMsgTimer*)payload)->code == STEP_TIMER)
            Timer(id, hdr, s);
        break;
    case CTL_SLIDER_MSG_SET_RANGE:
        SetRange(id, s, (const CtlSliderRange*)payload);
        return 0;
    case CTL_SLIDER_MSG_SET_VALUE: {
        const int32_t value = (int32_t)(intptr_t)payload;
        // A value outside the range is dropped, not clamped. One inside it is set without a
        // notification, so a parent may set the value while handling a change without starting a
        // loop.
        if (ALWAYS_TEXT(value >= s->m_range.min, "value >= m_range.min") &&
            ALWAYS_TEXT(value <= s->m_range.max, "value <= m_range.max"))
            SetFraction(id, s, FractionOf(s, value), false);
        return 0;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        return CtlReplyU32(reply, (uint32_t)Value(s), "value");
    case CTL_SLIDER_MSG_METRICS:
        if (payload)
            *(CtlSliderMetrics*)const_cast<void*>(payload) = CtlSliderMetrics{4.0f, 16.0f, 8.0f};
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlSliderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<SliderInstance, CtlDefProc>(hdr, payload, reply);
}

void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max) {
    // A local is enough, since SetRange copies the contents.
    const CtlSliderRange range = {min, max};
    CtlSendPtr(frameId, CTL_SLIDER_MSG_SET_RANGE, &range);
}

// Widening through intptr_t keeps the sign, so a negative value comes out unchanged in OnMessage.
void CtlSliderSetValue(FrameId frameId, int32_t value) { CtlSendMsg71(frameId, (uintptr_t)(intptr_t)value); }

int32_t CtlSliderGetValue(FrameId frameId) { return (int32_t)CtlQueryMsg72(frameId); }
