// The effect floater.  Keys keep the caller's layout; the instance turns
// their delta times into times from the first key once, so a step of the
// animation is a search by halving per track.
#include "vx/ui/game/gmeffectfloater.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// A key's curve shapes the way to it from the previous value a. Halfway (t = 0.5) from 0 to 8,
// linear gives 4, cube 1 and root about 6.35. Hold stays at a, so the value jumps to b when the
// next segment begins.
float Shape(uint32_t curve, float a, float b, float t) {
    switch (curve) {
    case GM_FLOATER_LINEAR: return a + (b - a) * t;
    case GM_FLOATER_CUBE: return a + (b - a) * t * t * t;
    case GM_FLOATER_ROOT: return a + (b - a) * powf(t, 0.33333334f);
    default: return a;
    }
}

// The index of the first key after `time` (count when none), the keys'
// times given by time(i), ascending.
template <class TimeOf> uint32_t FirstAfter(uint32_t count, float time, TimeOf timeOf) {
    // The answer lies in [lo, hi]. For times 0, 0.2, 0.5 and time 0.2: mid 1 is not after, so lo =
    // 2; mid 2 is after, so hi = 2; the result is 2. A time equal to a key's thus belongs to the
    // segment that starts there.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (timeOf(mid) > time)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// A track with the times of its keys from the first one.
template <class Key> struct Track {
    // Both arrays have the same length; End and the Eval functions need at least one key, which a
    // successful Set guarantees.
    TArray<Key>   keys;
    TArray<float> times;

    // Copies the keys, so the caller's array may go afterwards. Deltas 0, 0.2, 0.3 give times 0,
    // 0.2, 0.5. Without keys it returns false and leaves the track as it was.
    bool Set(const Key* from, uint32_t count) {
        if (!from || !count)
            return false;
        keys.SetCount(count);
        times.SetCount(count);
        float at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            keys[i] = from[i];
            // Negative or unreadable delays would run the track backwards.
            if (i && isfinite(from[i].delta) && from[i].delta > 0)
                at += from[i].delta;
            // Skipped delays repeat the previous time, so times never descend, as the search by
            // halving requires.
            times[i] = at;
        }
        return true;
    }
    float End() const { return times[times.Count() - 1]; }
    // The segment `time` falls in: its end key (keys.Count() past the last)
    // and its t.
    uint32_t Find(float time, float* t) const {
        const uint32_t n = keys.Count();
        const uint32_t i = FirstAfter(n, time, [this](uint32_t k) { return times[k]; });
        // Index 0 means a time before the first key, index n one at or past the last; neither has
        // a segment to interpolate.
        if (i == 0 || i == n) {
            *t = 0;
            return i;
        }
        // Here times[i - 1] <= time < times[i]. With times 0, 0.2, 0.5, the time 0.35 gives i = 2
        // and t = 0.5.
        const float span = times[i] - times[i - 1];
        *t = span > 0 ? (time - times[i - 1]) / span : 1.0f;
        return i;
    }
};

// Outside the keys the nearest end value holds. For GmFloaterEffectIconKeys(4) the scale at 0.35 s
// is 4 + (1 - 4) * 0.125 = 3.625.
float Eval(const Track<GmFloaterKey1>& track, float time) {
    float t;
    const uint32_t i = track.Find(time, &t);
    if (i == 0)
        return track.keys[0].value;
    if (i == track.keys.Count())
        return track.keys[i - 1].value;
    return Shape(track.keys[i].curve, track.keys[i - 1].value, track.keys[i].value, t);
}

void Eval2(const Track<GmFloaterKey2>& track, float time, float* x, float* y) {
    float t;
    const uint32_t i = track.Find(time, &t);
    const uint32_t n = track.keys.Count();
    // A track of one key ends here for every time, which makes it a constant.
    if (i == 0 || i == n) {
        const GmFloaterKey2& k = track.keys[i ? n - 1 : 0];
        *x = k.x;
        *y = k.y;
        return;
    }
    const GmFloaterKey2 &a = track.keys[i - 1], &b = track.keys[i];
    *x = Shape(b.curve, a.x, b.x, t);
    *y = Shape(b.curve, a.y, b.y, t);
}

// OnCreate copies the tracks and subscribes to the timing message; OnTiming advances m_elapsed and
// the current values; OnPaint draws from those values alone.
class Floater : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        ASSERT_TEXT(!m_model, "!obj");
        const GmEffectFloaterCreate* record = create ? (const GmEffectFloaterCreate*)create->createParam : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        if (!record)
            return;
        FrameSetMouseFlags(frameId, 0, ~0u);
        // A missing track ends the creation before the model is duplicated and the timing
        // subscribed, so OnDestroy has nothing to undo.
        const bool tracks = m_opacity.Set(record->opacity, record->opacityCount) &&
                            m_pivot.Set(record->pivot, record->pivotCount) &&
                            m_scale.Set(record->scale, record->scaleCount);
        ASSERT_TEXT(tracks, "track && keys");
        if (!tracks)
            return;
        m_model = record->model ? (HGrModel)HandleDuplicate(record->model) : nullptr;
        for (unsigned i = 0; i < 4; ++i)
            m_rect[i] = record->rect[i];
        m_size[0] = record->size[0];
        m_size[1] = record->size[1];
        // The longest track sets the length; shorter ones hold their last value until then.
        m_total = fmaxf(m_opacity.End(), fmaxf(m_pivot.End(), m_scale.End()));
        // The first paint may come before the first tick, and the initial scale and opacity of 0
        // would show nothing.
        Evaluate();
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        m_running = true;
    }
    void OnDestroy() override {
        // A finished animation has already unsubscribed in OnTiming.
        if (m_running)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        m_running = false;
        HandleCloseSafe(m_model);
        m_model = nullptr;
    }
    void OnTiming(const void* payload) override {
        const FrameMsgFrameTick* tick = (const FrameMsgFrameTick*)payload;
        if (!m_running || !tick)
            return;
        // The pass's own time, as countdowns take it; a step the clock
        // cannot count moves nothing.
        if (isfinite(tick->raw) && tick->raw > 0)
            m_elapsed += tick->raw;
        // The time is cut to m_total so that the last frame shows the exact end values. If all
        // tracks have one key, m_total is 0 and the first tick finishes.
        const bool done = m_elapsed >= m_total;
        if (done)
            m_elapsed = m_total;
        Evaluate();
        FrameClearContentLayers(frameId, 1u << GM_EFFECT_FLOATER_LAYER);
        if (!done)
            return;
        // The state is settled before the parent hears of the end, since it may destroy this frame
        // in answer. Nothing may touch the members after FrameNotify.
        m_running = false;
        FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        FrameNotify(frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << GM_EFFECT_FLOATER_LAYER)))
            return;
        ASSERT_TEXT(m_model, "m_image.model");
        const float w = m_rect[2] - m_rect[0], h = m_rect[3] - m_rect[1];
        const bool valid = m_rect[0] <= m_rect[2] && m_rect[1] <= m_rect[3];
        ASSERT_TEXT(valid, "MathRectIsValid(rect)");
        // An empty rect would scale by infinity.
        if (!m_model || !valid || w <= 0 || h <= 0)
            return;
        float size[2] = {m_scaleNow * m_size[0], m_scaleNow * m_size[1]};
        float pivot[2] = {m_pivotNow[0], m_pivotNow[1]};
        // For a parent of 200 by 100 units a pivot of (0.5, 0.5) becomes (100, 50).
        if (Styles() & GM_EFFECT_FLOATER_STYLE_RELATIVE) {
            Vec2 pos, own, parent;
            uint32_t anchors;
            FrameGetLayoutInfo(frameId, &pos, &own, &parent, &anchors);
            size[0] *= parent.x;
            size[1] *= parent.y;
            pivot[0] *= parent.x;
            pivot[1] *= parent.y;
        }
        // Read from the last call up: the rect's centre moves to the origin, is scaled there, then
        // moves to the pivot. For a rect of 0 to 64, size 32 and pivot 16, the edge at 64 goes to
        // 32, 16 and at last 32.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, pivot[0], pivot[1], 0);
        GrTransformScale(GR_TRANSFORM_WORLD, size[0] / w, size[1] / h, 1);
        GrTransformTranslate(GR_TRANSFORM_WORLD, -m_rect[0] - w / 2, -m_rect[1] - h / 2, 0);
        GrModelSetTransform(m_model, 0);
        // The clamp keeps the alpha within its byte; a value outside 0 to 1 would spill out of the
        // top eight bits. The low 24 bits stay white, so the model keeps its colours.
        const float opacity = fminf(fmaxf(m_opacityNow, 0.0f), 1.0f);
        GrModelSetColor(m_model, (uint32_t)lrintf(opacity * 255.0f) << 24 | 0xFFFFFFu);
        FrameAddModels(frameId, 1, &m_model, GM_EFFECT_FLOATER_LAYER);
    }

private:
    void Evaluate() {
        m_opacityNow = Eval(m_opacity, m_elapsed);
        Eval2(m_pivot, m_elapsed, &m_pivotNow[0], &m_pivotNow[1]);
        m_scaleNow = Eval(m_scale, m_elapsed);
    }

    // The floater's own reference, closed in OnDestroy.
    HGrModel               m_model = nullptr;
    float                  m_rect[4] = {};
    float                  m_size[2] = {};
    Track<GmFloaterKey1>   m_opacity, m_scale;
    Track<GmFloaterKey2>   m_pivot;
    float                  m_elapsed = 0, m_total = 0;
    float                  m_opacityNow = 0, m_scaleNow = 0;
    float                  m_pivotNow[2] = {};
    // True exactly while the timing message is subscribed.
    bool                   m_running = false;
};

}  // namespace

// Builds a temporary track on each call, so it gives what the floater shows but copies the keys
// every time. Without keys the result is 0.
float GmFloaterEval(const GmFloaterKey1* keys, uint32_t count, float time) {
    Track<GmFloaterKey1> track;
    return ALWAYS(track.Set(keys, count)) ? Eval(track, time) : 0.0f;
}

void GmFloaterEval2(const GmFloaterKey2* keys, uint32_t count, float time, float* x, float* y) {
    Track<GmFloaterKey2> track;
    *x = *y = 0;
    if (ALWAYS(track.Set(keys, count)))
        Eval2(track, time, x, y);
}

float GmFloaterLength(const GmFloaterKey1* keys, uint32_t count) {
    Track<GmFloaterKey1> track;
    return ALWAYS(track.Set(keys, count)) ? track.End() : 0.0f;
}

float GmFloaterLength2(const GmFloaterKey2* keys, uint32_t count) {
    Track<GmFloaterKey2> track;
    return ALWAYS(track.Set(keys, count)) ? track.End() : 0.0f;
}

// The create record holds pointers into the returned arrays, so the caller has to keep the result
// until the floater is created.
GmFloaterEffectKeys GmFloaterEffectIconKeys(float peak) {
    return GmFloaterEffectKeys{
        {{0, GM_FLOATER_HOLD, 0.0f}, {0.2f, GM_FLOATER_ROOT, 1.0f}},
        {{0, GM_FLOATER_HOLD, 0.5f, 0.5f}},
        {{0, GM_FLOATER_HOLD, 0.25f}, {0.2f, GM_FLOATER_ROOT, peak}, {0.3f, GM_FLOATER_CUBE, 1.0f}},
    };
}

const GmFloaterDamageKeys& GmFloaterDamageIconKeys() {
    // Built on the first call and shared by later ones, so the key pointers stay valid.
    static const GmFloaterDamageKeys s_keys = [] {
        GmFloaterDamageKeys k = {};
        k.opacity[0] = {0, GM_FLOATER_HOLD, 1.0f};
        // The ten pivots are equal, so the icon does not move; their delays 0.05 * (1 + ... + 9) =
        // 2.25 s only set the length. The scale is done after 0.05 + 0.1 = 0.15 s.
        for (uint32_t i = 0; i < 10; ++i)
            k.pivot[i] = {0.05f * (float)i, GM_FLOATER_CUBE, 16.0f, 16.0f};
        k.scale[0] = {0, GM_FLOATER_HOLD, 8.0f};
        k.scale[1] = {0.05f, GM_FLOATER_CUBE, 48.0f};
        k.scale[2] = {0.1f, GM_FLOATER_CUBE, 32.0f};
        return k;
    }();
    return s_keys;
}

int32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Floater>(hdr, payload, reply);
}
