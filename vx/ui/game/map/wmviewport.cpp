/*
 * Keeps track of which rectangle of the map is shown and turns it into drawing transforms and
 * point conversions. Init picks the mission's own image or the world map and sets the bounds;
 * after that, every new centre passes through WmViewportSetCenter, which clamps it by bounds and
 * zoom. WmViewportStep eases the shown centre towards the target and decides when to follow the
 * tracked point. An inset view has a fixed zoom of 1 and stays on the mission rectangle, while the
 * other views share one zoom kept in the game context.
 */
#include "vx/ui/game/map/wmviewport.h"

#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/game/map/wmview.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"

#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "base/rtl/err.h"

#include <math.h>

namespace {

// Squared map units, so a step must exceed 0.02 units to count.
constexpr float MOVED_SQUARED = 0.0004f;  // the tracked point moved
constexpr float OBSERVER_MARGIN = 0.125f;

// Strict comparisons: rectangles that only share an edge do not overlap.
bool Overlap(const WmRect& a, const WmRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Keeps half the visible length inside each end. With 0..1000 and 400 visible the centre stays in
// 200..800, so 100 becomes 200. A range that fits whole is centred instead, since its limits would
// cross.
float ClampAxis(float requested, float low, float high, float visible) {
    if (high - low <= visible)
        return (low + high) / 2;
    const float min = low + visible / 2, max = high - visible / 2;
    return requested < min ? min : requested > max ? max : requested;
}

}  // namespace

bool WmUsesLocalImage() {
    if (MissionCliIsObserver())
        return true;
    const uint32_t map = MissionCliGetMapId();
    // Must precede the row lookup, which is made only for ids below WM_NO_MAP.
    if (map >= WM_NO_MAP || MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    const MissionClientData* row = LinksGet<WmLinks>().missionRow(map);
    return row->file && (row->flags & WM_MISSION_FLAG_OWN_IMAGE);
}

void WmViewportInit(WmViewport* v, bool inset) {
    *v = WmViewport{};
    v->inset = inset;
    v->local = WmUsesLocalImage();
    const uint32_t map = MissionCliGetMapId();
    const MissionClientData* row = map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr;
    v->world = row ? row->regionKind : 0;
    v->missionRect = WmMissionGetViewRect(map);
    if (v->local) {
        MapRect m;
        MapGetRect(&m);
        const float w = floorf((m.x1 - m.x0) / WM_WORLD_UNITS), h = floorf((m.y1 - m.y0) / WM_WORLD_UNITS);
        // A negative size becomes 0 before the cast, as converting a negative float to unsigned is
        // undefined.
        v->bounds = v->missionRect = {0, 0, w > 0 ? (uint32_t)w : 0, h > 0 ? (uint32_t)h : 0};
    } else {
        const WorldData* world = v->world < WORLDS ? ConstWorldGetData(v->world) : nullptr;
        v->bounds = world ? WmRect{world->area[0], world->area[1], world->area[2], world->area[3]} : v->missionRect;
        // Bounds that miss the mission would clamp the view away from it.
        if (!Overlap(v->bounds, v->missionRect))
            v->bounds = v->missionRect;
    }
    v->tracked = {((float)v->missionRect.x0 + (float)v->missionRect.x1) / 2,
                  ((float)v->missionRect.y0 + (float)v->missionRect.y1) / 2};
    v->lastTracked = v->tracked;
    v->centre = v->target = {v->tracked.x, v->tracked.y};
}

float WmViewportGetZoom(const WmViewport* v) {
    if (v->inset)
        return 1.0f;
    const GmContext* context = GmContextGet();
    return context ? context->worldMapZoom : 1.0f;
}

// NaN and low values become the minimum. The centre is set again because a new zoom changes the
// visible size and with it the clamp limits.
void WmViewportSetZoom(WmViewport* v, float zoom) {
    if (v->inset)
        return;
    zoom = zoom < WM_ZOOM_MIN || zoom != zoom ? WM_ZOOM_MIN : zoom > WM_ZOOM_MAX ? WM_ZOOM_MAX : zoom;
    if (GmContext* context = GmContextGet())
        context->worldMapZoom = zoom;
    WmViewportSetCenter(v, {v->target.x, v->target.y}, true);
}

void WmViewportWheel(WmViewport* v, int32_t delta) {
    WmViewportSetZoom(v, WmViewportGetZoom(v) + (float)delta / WM_WHEEL_PER_ZOOM);
}

Vec2 WmViewportVisibleSize(const WmViewport* v) {
    const float zoom = WmViewportGetZoom(v);
    return {v->viewSize.x / zoom, v->viewSize.y / zoom};
}

WmRectF WmViewportVisibleRect(const WmViewport* v) {
    const Vec2 s = WmViewportVisibleSize(v);
    return {v->centre.x - s.x / 2, v->centre.y - s.y / 2, v->centre.x + s.x / 2, v->centre.y + s.y / 2};
}

WmPoint WmClampCenter(const WmViewport* v, WmPoint requested) {
    const Vec2 s = WmViewportVisibleSize(v);
    return {ClampAxis(requested.x, (float)v->bounds.x0, (float)v->bounds.x1, s.x),
            ClampAxis(requested.y, (float)v->bounds.y0, (float)v->bounds.y1, s.y)};
}

// Without immediate only the target moves, and WmViewportStep brings the centre after it. An inset
// ignores both arguments.
void WmViewportSetCenter(WmViewport* v, WmPoint point, bool immediate) {
    if (v->inset) {
        const WmRect& r = v->missionRect;
        const WmPoint c = WmClampCenter(v, {((float)r.x0 + (float)r.x1) / 2, ((float)r.y0 + (float)r.y1) / 2});
        v->centre = v->target = {c.x, c.y};
        return;
    }
    if (!WmPointIsFinite(point))
        return;
    const WmPoint c = WmClampCenter(v, point);
    v->target = {c.x, c.y};
    if (immediate)
        v->centre = v->target;
}

void WmViewportFitToClip(const WmViewport* v, Vec2* size, Vec2* centre) {
    if (!v->inset || !v->frame)
        return;
    // The parts of the inset its parent clips away are not shown: the view
    // shrinks to the clip and keeps the mission's spot in sight.
    const FrameRectF clip = FrameGetClipRect(v->frame);
    const Vec2 old = *size, incoming = *centre;
    const Vec2 now = {clip.x1 - clip.x0, clip.y1 - clip.y0};
    // Written as a negation so that NaN sizes are refused too.
    if (!(now.x > 0 && now.y > 0))
        return;
    if (clip.x0 < 1.0f)
        centre->x += old.x - now.x;
    if (clip.y0 < 1.0f)
        centre->y -= old.y - now.y;
    // Halves the shift above. Cutting 200 to 150 moves the centre by 50 - 25 = +25 if the clip
    // starts below 1, which keeps the right-hand part, otherwise by -25, which keeps the left.
    if (now.x < old.x)
        centre->x += (now.x - old.x) * (incoming.x <= centre->x ? 0.5f : -1.5f);
    if (now.y < old.y)
        centre->y += (now.y - old.y) * -0.5f;
    *size = now;
}

void WmViewportApplyTransforms(const WmViewport* v) {
    Vec2 size = WmViewportVisibleSize(v), centre = v->centre;
    WmViewportFitToClip(v, &size, &centre);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Geometry lies at (x, -y), so this puts the centre at half the size on both axes.
    GrTransformTranslate(GR_TRANSFORM_VIEW, size.x / 2 - centre.x, centre.y + size.y / 2, 0);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // An empty view keeps the identity projection, avoiding a division by zero extent.
    if (size.x > 0 && size.y > 0)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, size.x, size.y, 1.0f);
}

// Takes -1..1 across the frame with y up: (1, 1) is the top right corner of the visible rectangle.
WmPoint WmViewportPointFromFrame(const WmViewport* v, Vec2 p) {
    const Vec2 s = WmViewportVisibleSize(v);
    return {v->centre.x + p.x * s.x * 0.5f, v->centre.y - p.y * s.y * 0.5f};
}

void WmViewportStep(WmViewport* v, WmPoint p, bool dragging, bool observer, float dt) {
    const float dx = p.x - v->lastTracked.x, dy = p.y - v->lastTracked.y;
    const bool moved = dx * dx + dy * dy > MOVED_SQUARED;
    v->lastTracked = p;
    v->tracked = p;
    // Stops at exactly 0, which the follow tests below compare against.
    if (v->holdOff > 0)
        v->holdOff = v->holdOff > dt ? v->holdOff - dt : 0;
    // Runs before any new target is chosen, so that target takes effect on the next step.
    v->centre = MathSmoothDamp2d(v->centre, v->target, &v->velocity, v->smoothTime, dt);
    if (dragging) {
        if (observer)
            v->holdOff = WM_FOLLOW_HOLD_OBSERVER;
        else if (moved)
            v->holdOff = WM_FOLLOW_HOLD;
        return;
    }
    // Once the hold has run out, the view still waits for the point to move before it recentres.
    if (!observer) {
        if (moved && v->holdOff == 0)
            WmViewportSetCenter(v, p, false);
        return;
    }
    const WmRectF r = WmViewportVisibleRect(v);
    // An observer's view follows only when the point nears the edge: a visible 800 x 400 leaves a
    // margin of 50 units.
    const float margin = fminf(r.x1 - r.x0, r.y1 - r.y0) * OBSERVER_MARGIN;
    const bool inside = p.x >= r.x0 + margin && p.x <= r.x1 - margin && p.y >= r.y0 + margin && p.y <= r.y1 - margin;
    if (!inside && v->holdOff == 0)
        WmViewportSetCenter(v, p, false);
}
