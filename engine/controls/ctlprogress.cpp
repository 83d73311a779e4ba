// The progress bar.
//
// Percentages and percent-of-maximum values are worked out in 64 bits, so
// maxima in the billions (byte counts of downloads) come out right, and a
// maximum of 0 divides nothing.
#include "engine/controls/ctlprogress.h"

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <math.h>

namespace {

// Draws a bar filled to current/maximum, optionally with text over it, and can move current by
// itself over time. Setters store a value and report the change as message 79; the bare control
// answers by clearing the layers concerned, and the next paint composes the automatic text and
// sends message 78, which draws fill and text. Since drawing and invalidating both go through
// messages, a skin class can replace either step. A run is driven by timing messages and ends with
// one notification to the parent. Caller text is decoded through a request whose answer arrives as
// a message, so the coded and the decoded form are kept apart.
constexpr unsigned LAYER_FILL = 4;
constexpr uint32_t BITS_FILL = 1u << LAYER_FILL;
constexpr uint32_t BITS_TEXT = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t PARTS_ALL = CTL_PROGRESS_PART_FILL | CTL_PROGRESS_PART_TEXT;
// Sent with each decode request and compared in Decoded, so that answers to other requests of the
// frame are ignored.
constexpr uint32_t TEXT_KEY = 0;
// The automatic text: centred on one line.
constexpr uint32_t TEXT_ALIGNMENT = FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t TEXT_FLAGS = 0x10;
// The fill of a bar without a skin.
constexpr uint32_t FILL_COLOR = 0xFF808080;

struct ProgressInstance : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // Not held below maximum: the setters store what they get, and DrawBar and Run deal with a
    // value past the end.
    uint32_t        current = 0;
    uint32_t        maximum = 100;
    // The sign gives the direction; 0 means no run.
    float           speed = 0;  // increments per second
    float           time = 0;   // seconds not yet turned into increments
    // Set by the first run and kept from then on, so the frame subscribes to timing just once;
    // between runs Run returns early on speed 0.
    bool            timing = false;
    // Kept after decoding because a font change has the same coded text decoded again.
    TArray<wchar_t> caller{128};   // the coded text with its zero, empty when none
    TArray<wchar_t> display{128};  // the decoded or automatic text with its zero
};

// The header's param is the address of the slot that holds the instance, so the frame is tested
// before the slot is read. Gives null when the frame is gone or has no instance.
ProgressInstance* Lookup(FrameId id, const FrameMsgHdr* hdr) {
    return FrameIsValid(id) && hdr->param ? (ProgressInstance*)*hdr->param : nullptr;
}

bool HasAutoText(FrameId id) { return FrameTestStyles(id, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) != 0; }

// Translates part bits into layer bits. The fill part is two bits wide (0x3), and either of them
// clears the whole fill layer.
void Invalidate(FrameId id, uint32_t parts) {
    uint32_t layers = 0;
    if (parts & CTL_PROGRESS_PART_FILL)
        layers |= BITS_FILL;
    if (parts & CTL_PROGRESS_PART_TEXT)
        layers |= BITS_TEXT;
    if (layers)
        FrameClearContentLayers(id, layers);
}

// A change goes to the top class as message 79, so a skin rebuilds its own
// layers; the bare control's answer is Invalidate.
void Changed(FrameId id, uint32_t parts) {
    // The part bits travel in the payload pointer itself; nothing may dereference it.
    FrameSendMsg(id, CTL_PROGRESS_MSG_INVALIDATE, (const void*)(uintptr_t)parts, nullptr);
}

// Automatic text is made from current and maximum, so it has to be redrawn along with the fill;
// caller text does not depend on them and is left alone.
void InvalidateValue(FrameId id) { Changed(id, HasAutoText(id) ? PARTS_ALL : CTL_PROGRESS_PART_FILL); }

// An unchanged value causes no repaint, so callers may set it as often as they like.
void SetCurrent(FrameId id, ProgressInstance* p, uint32_t value) {
    if (value == p->current)
        return;
    p->current = value;
    InvalidateValue(id);
}

// Rounds down, so 199 of 200 gives 99 and 100 appears only once current reaches the maximum. For
// 3,000,000,000 of 4,000,000,000 the product is 300,000,000,000, which would wrap in 32 bits, and
// the result is 75. A quotient too large for the return type is held at its top value.
uint32_t Percent(uint32_t current, uint32_t maximum) {
    if (!maximum)
        return 0;
    const uint64_t percent = (uint64_t)current * 100u / maximum;
    return percent > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)percent;
}

// Runs at paint time, so the setters need only invalidate. The percent form wins when both text
// styles are set.
void WriteAutoText(FrameId id, ProgressInstance* p) {
    // The previous call trimmed the array to its text, so it is grown again before printing. The
    // longest text, two ten-digit numbers with " / " between them, takes 24 characters with its
    // zero.
    if (p->display.Count() < 64)
        p->display.SetCount(64);
    const unsigned chars = p->display.Count();
    if (FrameTestStyles(id, CTL_PROGRESS_STYLE_PERCENT))
        StrPrintf(p->display.Ptr(), chars, L"%u%%", Percent(p->current, p->maximum));
    else
        StrPrintf(p->display.Ptr(), chars, L"%u / %u", p->current, p->maximum);
    // Paint tells text from no text by this count, so it must cover exactly the characters and the
    // zero: "50%" gives 4.
    p->display.SetCount(StrLen(p->display.Ptr()) + 1);
}

void Paint(FrameId id, const FrameMsgHdr* hdr, const FramePaintParam* paint) {
    ProgressInstance* p = Lookup(id, hdr);
    if (!p)
        return;
    if (HasAutoText(id))
        WriteAutoText(id, p);
    // A count of 1 is a lone zero, an empty text, and is passed as null just like no text. The
    // text pointer refers to the instance's own array and is good only while the message is being
    // sent.
    CtlProgressDraw draw = {paint->layerFlags, paint->client,  paint->frame, p->current,
                            p->maximum,        p->display.Count() >= 2 ? p->display.Ptr() : nullptr};
    FrameSendMsg(id, CTL_PROGRESS_MSG_DRAW_BAR, &draw, nullptr);
}

// A vertical bar is laid out lying down, filled from the left and turned back as a model. A bar
// {0, 0, 20, 100} becomes {0, -20, 100, 0}; at 30 of 100 the fill is {0, -20, 30, 0}, and the turn
// back puts it at x 0 to 20, y 0 to 30, the bottom of the bar.
void DrawBar(FrameId id, const CtlProgressDraw* d) {
    const bool vertical = CtlProgressRectIsVertical(d->rect);
    if (d->layerFlags & BITS_FILL) {
        // Never past the bar, however far current outruns the maximum.
        float fraction = d->maximum ? (float)((double)d->current / (double)d->maximum) : 0;
        if (fraction > 1)
            fraction = 1;
        FrameRectF r = d->rect;
        if (vertical)
            CtlProgressRotateRect(&r);
        const FrameRectF fill = {r.x0, r.y0, r.x0 + (r.x1 - r.x0) * fraction, r.y1};
        HGrModel model = nullptr;
        FrameDrawElement(id, CTL_PROGRESS_ELEMENT_FILL, 0, fill, LAYER_FILL, &model);
        // The model handle belongs to this function: it is turned if need be and then closed on
        // either path.
        if (model) {
            if (vertical)
                CtlProgressRotateModels(1, &model);
            HandleClose(model);
        }
        // Drawing the element runs other classes' code, which may destroy the frame; the text
        // below still needs it.
        if (!FrameIsValid(id))
            return;
    }
    // Text is left out on vertical bars and on bars lower than 85% of a line: with a line height
    // of 20 the bar must be at least 17 high.
    if ((d->layerFlags & BITS_TEXT) && d->text && !vertical &&
        d->rect.y1 - d->rect.y0 >= 0.85f * FrameGetLineHeight(id)) {
        const FrameTextBlock block = {d->text, FRAME_TEXT_TO_END, d->rect, TEXT_ALIGNMENT, TEXT_FLAGS, 0, nullptr, nullptr};
        FrameSendMsg(id, CTL_PROGRESS_MSG_DRAW_TEXT, &block, nullptr);
    }
}

// The speed is cleared before the parent hears of it, so a new run started from within the
// notification is not wiped out. Nothing may use the instance after the notification, which is why
// Run calls this last.
void Stop(FrameId id, ProgressInstance* p) {
    p->speed = 0;
    FrameNotify(id, CTL_PROGRESS_NOTIFY_ARRIVED, 0, 0);
}

// Turns elapsed seconds into whole increments and keeps the rest for the next call. At speed 30 a
// dt of 0.05 is worth 1.5 increments: current moves by 1 and about 0.0167 seconds stay in time.
void Run(FrameId id, ProgressInstance* p, float dt) {
    if (p->speed == 0)
        return;
    // Also guards the unsigned subtraction for room below, which would wrap if current were past
    // the maximum.
    if (p->current > p->maximum) {
        Stop(id, p);
        return;
    }
    // Written so that a NaN is rejected too; once added to time it would stay there.
    if (!(dt > 0) || !isfinite(dt))
        return;
    p->time += dt;
    const double rate = fabs((double)p->speed);
    const double whole = floor((double)p->time * rate);
    if (whole < 1)
        return;
    // Takes off only the time the whole increments used up, so a slow run loses nothing to
    // rounding between frames.
    p->time = (float)((double)p->time - whole / rate);
    if (p->speed > 0) {
        const uint32_t room = p->maximum - p->current;
        // The comparison is made in double before the cast, so a huge step, from a high speed or a
        // long pause, lands on the end and is not converted out of range.
        SetCurrent(id, p, whole >= room ? p->maximum : p->current + (uint32_t)whole);
    } else {
        SetCurrent(id, p, whole >= p->current ? 0 : p->current - (uint32_t)whole);
    }
    // current did not change when it already stood at the end: the run is over all the same.
    if (p->current == 0 || p->current == p->maximum)
        Stop(id, p);
}

// Stopping by a speed of 0 sends no arrival notification; that comes only from Stop.
void SetSpeed(FrameId id, ProgressInstance* p, const float* speed) {
    if (!ALWAYS_TEXT(speed, "incrementsPerSecond"))
        return;
    const float value = isfinite(*speed) ? *speed : 0;
    // Setting the running speed again keeps the time already gathered, so a caller that repeats it
    // does not hold the run back.
    if (value == p->speed)
        return;
    p->speed = value;
    // Time left over at the old rate would otherwise count at the new one.
    p->time = 0;
    if (!p->timing) {
        p->timing = true;
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
    }
}

// The old decoded text stays on show until the answer for the new one reaches Decoded.
void SetText(FrameId id, ProgressInstance* p, const wchar_t* coded) {
    if (!ALWAYS_TEXT(!HasAutoText(id), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)"))
        return;
    if (!coded) {
        // A decode still under way must not bring the text back.
        FrameCancelTextDecode(id, TEXT_KEY);
        p->caller.Clear();
        p->display.Clear();
        Changed(id, CTL_PROGRESS_PART_TEXT);
        return;
    }
    // Compares coded with coded text: an unchanged text asks for no new decode.
    if (p->caller.Count() && StrCmp(p->caller.Ptr(), coded) == 0)
        return;
    // Must be stored before the request, since Decoded drops an answer that finds no coded text.
    p->caller.Assign(coded, StrLen(coded) + 1);
    // From a copy: the answer may come before the call returns and change ours.
    TArray<wchar_t> copy(p->caller);
    FrameDecodeText(id, copy.Ptr(), TEXT_KEY);
}

// An empty caller array means the text was cleared or the bar has automatic text; in both cases a
// late answer must not overwrite display.
void Decoded(FrameId id, ProgressInstance* p, const FrameMsgTextDecoded* msg) {
    if (!msg || !msg->text || msg->key != TEXT_KEY || !p->caller.Count())
        return;
    p->display.Assign(msg->text, StrLen(msg->text) + 1);
    Changed(id, CTL_PROGRESS_PART_TEXT);
}

void ProgressInstance::OnCreate(uintptr_t) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    // A font change brings the message on which OnMessage decodes the caller's text again.
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
}

void ProgressInstance::OnDestroy() {
    if (caller.Count())
        FrameCancelTextDecode(frameId, TEXT_KEY);
}

// Cases that return leave *handled true and end the message here; cases that break reach the
// bottom, where it becomes false.
int32_t ProgressInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    const FrameId id = frameId;
    ProgressInstance* p = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Reached when no skin has drawn the fill itself.
        if (e && e->kind == CTL_PROGRESS_ELEMENT_FILL) {
            CtlDrawSolidElement(id, e, FILL_COLOR);
            return 0;
        }
        break;
    }
    case FRAME_MSG_PAINT:
        if (payload)
            Paint(id, hdr, (const FramePaintParam*)payload);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        // Takes the width offered and asks for one and a half lines, well above the height DrawBar
        // requires for text.
        if (m && m->result)
            *m->result = Vec2{m->width, 1.5f * FrameGetLineHeight(id)};
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        // Both the text and the measured height rest on the line height, so a new style calls for
        // a repaint and a new measurement.
        Changed(id, PARTS_ALL);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT_DECODED:
        Decoded(id, p, (const FrameMsgTextDecoded*)payload);
        break;
    case FRAME_MSG_FONT_SET:
        if (p->caller.Count()) {
            TArray<wchar_t> copy(p->caller);
            FrameDecodeText(id, copy.Ptr(), TEXT_KEY);
        }
        break;
    case FRAME_MSG_TIMING:
        if (payload)
            Run(id, p, *(const float*)payload);
        break;
    case CTL_PROGRESS_MSG_GET_CURRENT:
        return CtlReplyU32(reply, current, "curr");
    case CTL_PROGRESS_MSG_GET_MAXIMUM:
        return CtlReplyU32(reply, maximum, "max");
    case CTL_PROGRESS_MSG_SET_CURRENT:
        SetCurrent(id, p, (uint32_t)(uintptr_t)payload);
        return 0;
    case CTL_PROGRESS_MSG_SET_SPEED:
        SetSpeed(id, p, (const float*)payload);
        return 0;
    case CTL_PROGRESS_MSG_SET_MAXIMUM: {
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        if (value != p->maximum) {
            // current is left as it is even when it now lies past the maximum.
            p->maximum = value;
            InvalidateValue(id);
        }
        return 0;
    }
    case CTL_PROGRESS_MSG_SET_PERCENT: {
        // Multiplies before dividing, so small maxima keep their precision: 33 percent of 10 gives
        // 3, not 0. The product of two 32-bit values fits in 64 bits. Percentages over 100 are
        // accepted and put current past the maximum.
        const uint64_t value = (uint64_t)(uint32_t)(uintptr_t)payload * p->maximum / 100u;
        SetCurrent(id, p, value > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)value);
        return 0;
    }
    case CTL_PROGRESS_MSG_SET_TEXT:
        SetText(id, p, (const wchar_t*)payload);
        return 0;
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        if (payload)
            FrameAddTextBlock(id, (const FrameTextBlock*)payload);
        return 0;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        if (payload)
            DrawBar(id, (const CtlProgressDraw*)payload);
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE:
        Invalidate(id, (uint32_t)(uintptr_t)payload);
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

// A square counts as horizontal.
bool CtlProgressRectIsVertical(const FrameRectF& rect) {
    ASSERT_TEXT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "MathRectIsValid(rect)");
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Maps (x, y) to (y, -x). The negated x edges change places so that the lower one still comes
// first: {0, 0, 20, 100} becomes {0, -20, 100, 0}. RotateModels is the inverse.
void CtlProgressRotateRect(FrameRectF* rect) {
    if (!ALWAYS_TEXT(rect, "rect"))
        return;
    ASSERT_TEXT(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    const FrameRectF r = *rect;
    *rect = FrameRectF{r.y0, -r.x1, r.y1, -r.x0};
}

void CtlProgressRotateModels(uint32_t count, const HGrModel* models) {
    // The quarter turn back from the horizontal frame: (x, y) -> (-y, x).
    static const float ROW_X[4] = {0, -1, 0, 0};
    // Each row gives one output coordinate: the point (30, -20) goes to (20, 30).
    static const float ROW_Y[4] = {1, 0, 0, 0};
    static const float ROW_Z[4] = {0, 0, 1, 0};
    for (uint32_t i = 0; i < count; ++i) {
        // Pushed and popped around each model, so the caller's world transform is the same
        // afterwards.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, ROW_X, ROW_Y, ROW_Z);
        GrModelSetTransform(models[i], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

int32_t CtlProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<ProgressInstance, CtlDefProc>(hdr, payload, reply);
}

uint32_t CtlProgressGetCurrent(FrameId frameId) { return CtlReadMsg70(frameId); }
uint32_t CtlProgressGetMaximum(FrameId frameId) { return CtlReadMsg71(frameId); }
void CtlProgressSetCurrent(FrameId frameId, uint32_t value) { CtlSendMsg72(frameId, value); }
void CtlProgressSetMaximum(FrameId frameId, uint32_t value) { CtlSendMsg74(frameId, value); }
void CtlProgressSetPercent(FrameId frameId, uint32_t percent) { CtlSendMsg75(frameId, percent); }
// The speed goes by pointer, as message 73 expects, because a float does not fit the integer
// payload the other setters use.
void CtlProgressSetSpeed(FrameId frameId, float incrementsPerSecond) { CtlSendMsg73Args(frameId, incrementsPerSecond); }
void CtlProgressSetText(FrameId frameId, const wchar_t* codedText) {
    CtlSendPtr(frameId, CTL_PROGRESS_MSG_SET_TEXT, codedText);
}
