// The agent view's base class: displayed position, facing and orientation
// smoothed from the agent, the model's placement and distance fade, hit
// tests, the ground ring, the name plate and floating texts.
#include "vx/agentview/avagent.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/text/text.h"
#include "vx/const/constskill.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float ONE_DEGREE = 0.017453292f;
// At this gain a full half turn starts at 20 radians a second and a quarter turn at 10, slowing as
// the angle closes.
constexpr float TURN_GAIN = 6.3661976f;  // 20 / pi: the rate per radian left
// Takes over once less than pi / 4 is left (0.785 * 6.366 = 5), so the turn ends in finite time
// instead of creeping towards its target.
constexpr float TURN_MIN_RATE = 5.0f;    // radians a second
constexpr float FLOAT_TEXT_RANGE = 5000.0f;

// Corrects by one turn at most, which is enough for the sum or difference of two angles already
// within -pi..pi. Turning from -3.0 to 3.0 gives 6.0, wrapped to -0.283: the short way round.
float WrapAngle(float a) {
    if (a > PI)
        a -= 2.0f * PI;
    else if (a < -PI)
        a += 2.0f * PI;
    return a;
}

Vec2 AgentFacing(AgentId agent) {
    Vec2 f = {0.0f, 0.0f};
    AgentGetFacingVector(&f, agent);
    // A zero facing becomes the x axis, so the result has a length: UpdateBasis divides by its
    // square.
    if (f.x == 0.0f && f.y == 0.0f)
        f = {1.0f, 0.0f};
    return f;
}

// (shown, passive) of a flag word.
void PlateState(uint32_t flags, bool* shown, bool* passive) {
    // Hidden overrides everything. Next, any plate flag gives a full plate; without one, the plate
    // is passive and needs the view near, let through by the near filter and not muted.
    if (flags & AV_AGENT_FLAG_HIDDEN) {
        *shown = *passive = false;
    } else if (flags & AV_AGENT_PLATE_FLAGS) {
        *shown = true;
        *passive = false;
    } else {
        *shown = *passive = (flags & AV_AGENT_FLAG_NEAR) && (flags & AV_AGENT_FLAG_NEAR_FILTER) &&
                            !(flags & AV_AGENT_FLAG_PLATE_MUTED);
    }
}

int32_t PlateStyle(uint32_t flags) {
    // Hover wins over target when both are set.
    return (flags & AV_AGENT_FLAG_HOVER)    ? UI_PLATE_STYLE_HOVER
         : (flags & AV_AGENT_FLAG_TARGET)   ? UI_PLATE_STYLE_TARGET
                                            : UI_PLATE_STYLE_NORMAL;
}

}  // namespace

CAgent::CAgent(AgentId agent, uint32_t type) : m_agent(agent), m_type(type) {
    m_partition.view = this;
    // No real point equals infinity, so the first GetAltitude call has to ask the map.
    m_queryPoint = {INFINITY, INFINITY, 0xFFFFFFFF, nullptr};
    // Agent 0 makes a view with no agent behind it: position, facing and the hidden flag keep
    // their member defaults.
    if (!agent)
        return;
    MapPoint p = {0.0f, 0.0f, 0, nullptr};
    AgentGetPosition(&p, agent);
    // The height stays 0 until SetModel or a moving Update asks for the ground.
    m_position = {p.x, p.y, 0.0f};
    m_plane = p.plane;
    Vec2 v = {0.0f, 0.0f};
    AgentGetVelocity(&v, agent);
    m_velocity = {v.x, v.y, 0.0f};
    m_facing = AgentFacing(agent);
    m_facingAngle = atan2f(m_facing.y, m_facing.x);
    m_forward = {m_facing.x, m_facing.y, 0.0f};
    if (!AvManagerIsShown())
        m_flags |= AV_AGENT_FLAG_HIDDEN;
}

CAgent::~CAgent() {
    // The view has to be out of the selection list by now; the Unlink below still takes it out
    // after a failed assertion.
    ASSERT_TEXT(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    if (m_model)
        HandleClose(m_model);
    m_model = nullptr;
    CloseSelectRing();
    // The plate belongs to the interface, which knows it by agent id only, so it has to be told
    // before the view goes.
    if (IsNamePlateShown()) {
        UiMsgAgent msg = {m_agent};
        UiMsgBroadcast<UI_MSG_AGENT_PLATE_HIDE>(&msg);
    }
    m_selectLink.Unlink();
    m_managerLink.Unlink();
}

// ---- the virtual operations' base forms ----

void CAgent::GetSelectRing(uint32_t style, SelectRing* ring) {
    (void)style;
    ring->color = 0;
    ring->art = 2;
}

void CAgent::GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) {
    if (line1)
        memset(line1, 0, sizeof(*line1));
    if (line2)
        memset(line2, 0, sizeof(*line2));
}

uint32_t CAgent::MatchesFilter(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0.0f;
    // Answers the shared bits, not a plain true: a character's type has several, and a mask may
    // pick out some of them.
    return m_type & mask;
}

void CAgent::Update(float elapsed) {
    // The facing goes first, as the basis and the ring below use the smoothed heading of this
    // frame.
    const bool turned = UpdateFacing(elapsed);
    // Starts from the displayed position, so a p left as it is counts as not moved.
    MapPoint p = {m_position.x, m_position.y, m_plane, nullptr};
    AgentGetPosition(&p, m_agent);
    bool moved = true;
    if (p.x == m_position.x && p.y == m_position.y) {
        // The first frame after a stop still counts as moved, to clear the velocity; the next one
        // is at rest. On a plane other than 0 the view never rests, which lets GetAltitude retry a
        // failed query.
        if (m_velocity.x == 0.0f && m_velocity.y == 0.0f && m_velocity.z == 0.0f && p.plane == 0)
            moved = false;
        else
            m_velocity = {0.0f, 0.0f, 0.0f};
    } else {
        Vec2 v = {0.0f, 0.0f};
        AgentGetVelocity(&v, m_agent);
        // Averages the previous value with the agent's, which softens jumps: from 0 towards a
        // steady 100 it gives 50, 75, 87.5.
        m_velocity.x = (m_velocity.x + v.x) * 0.5f;
        m_velocity.y = (m_velocity.y + v.y) * 0.5f;
    }
    // A view that only turns on the spot is tilted by the normal of the last ground query.
    Vec3 normal = m_groundNormal;
    if (moved) {
        m_plane = p.plane;
        m_position.x = p.x;
        m_position.y = p.y;
        m_position.z = GetAltitude(p, &normal);
    }
    if ((moved || turned) && m_model) {
        UpdateBasis(normal);
        PlaceModel();
    }
    const Vec3  focus = ManagerGetFocusPoint();
    const float dx = m_position.x - focus.x, dy = m_position.y - focus.y, dz = m_position.z - focus.z;
    const bool  near = dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE * AV_NEAR_DISTANCE;
    // Goes through SetFlag because nearness decides whether a passive plate shows.
    if (near != ((m_flags & AV_AGENT_FLAG_NEAR) != 0))
        SetFlag(AV_AGENT_FLAG_NEAR, near);
    // Runs for resting views too; the ring takes the smoothed facing, not the agent's own.
    if (m_ring) {
        const MapPoint at = {m_position.x, m_position.y, m_plane, nullptr};
        const float    facing[2] = {m_facing.x, m_facing.y};
        LinksGet<AvMapOps>().overlayUpdate(m_ring, at, facing);
    }
}

bool CAgent::UpdateFacing(float elapsed) {
    const Vec2 f = AgentFacing(m_agent);
    // An exact comparison, which works because the end of a turn copies the agent's vector into
    // m_facing.
    if (f.x == m_facing.x && f.y == m_facing.y) {
        m_flags &= ~(AV_AGENT_FLAG_TURN_POSITIVE | AV_AGENT_FLAG_TURN_NEGATIVE);
        return false;
    }
    const float target = atan2f(f.y, f.x);
    const float delta = WrapAngle(target - m_facingAngle);
    if (fabsf(delta) < ONE_DEGREE) {
        // Copies the vector itself: a cosine and sine of the angle could differ in the last bit,
        // and the turn would never be seen as finished.
        m_facing = f;
        m_facingAngle = target;
    } else {
        float rate = delta * TURN_GAIN;
        if (fabsf(rate) < TURN_MIN_RATE)
            rate = delta > 0.0f ? TURN_MIN_RATE : -TURN_MIN_RATE;
        float step = rate * elapsed;
        // Never turns past the target: with 0.3 radians left and 0.1 seconds elapsed, the minimum
        // rate gives a step of 0.5, cut to 0.3.
        if (fabsf(step) > fabsf(delta))
            step = delta;
        m_facingAngle = WrapAngle(m_facingAngle + step);
        m_facing = {cosf(m_facingAngle), sinf(m_facingAngle)};
    }
    // Written straight to m_flags, without a plate refresh. The flag stays through the frame that
    // completes the turn and is cleared by the next call that finds no difference.
    m_flags |= delta > 0.0f ? AV_AGENT_FLAG_TURN_POSITIVE : AV_AGENT_FLAG_TURN_NEGATIVE;
    return true;
}

float CAgent::GetAltitude(const MapPoint& point, Vec3* normal) {
    // The cache key is the last point that was answered; a failed query leaves it alone, so a new
    // point without ground is asked for again on each call.
    const bool changed = point.x != m_queryPoint.x || point.y != m_queryPoint.y || point.plane != m_queryPoint.plane;
    // Off plane 0 a failure is also retried at the cached point itself.
    if (changed || (point.plane != 0 && (m_flags & AV_AGENT_FLAG_NO_ALTITUDE))) {
        float altitude = 0.0f;
        Vec3  n = {0.0f, 0.0f, -1.0f};
        if (LinksGet<AvMapOps>().queryAltitude(point, GetRadius() * 0.25f, &altitude, &n)) {
            m_queryPoint = point;
            m_flags &= ~AV_AGENT_FLAG_NO_ALTITUDE;
            m_groundNormal = n;
            // Up is negative z, so this lifts the view one unit off the ground: an altitude of
            // -200 gives -201.
            m_groundAltitude = altitude - 1.0f;
        } else {
            // The altitude and normal of the last success stay in use, so the view keeps its
            // height where the map has no answer.
            m_flags |= AV_AGENT_FLAG_NO_ALTITUDE;
        }
    }
    if (normal)
        *normal = m_groundNormal;
    return m_groundAltitude;
}

void CAgent::UpdateBasis(const Vec3& normal) {
    const Vec3 f = {m_facing.x, m_facing.y, 0.0f};
    // Upright is the default, and the final result for models without the tilt flag unless the
    // view is aligned to the ground.
    m_forward = f;
    m_up = {0.0f, 0.0f, -1.0f};
    const bool tilt = m_model && (ModelGetFileFlags(m_model) & AV_MODEL_FLAG_TILT);
    if (!tilt && !(m_flags & AV_AGENT_FLAG_ALIGN_GROUND))
        return;
    if (m_flags & AV_AGENT_FLAG_ALIGN_GROUND) {
        m_up = normal;
    } else {
        // Pitch only: the part of the normal along the heading, completed
        // to a unit vector pointing up.
        const float lengthSq = f.x * f.x + f.y * f.y;
        // With heading (1, 0) and normal (0.6, 0, -0.8) this is 0.6, up becomes (0.6, 0, -0.8) and
        // forward (0.8, 0, 0.6), nose down the slope. A normal leaning only sideways gives 0 and
        // the model stays upright.
        const float along = (f.x * normal.x + f.y * normal.y + f.z * normal.z) / lengthSq;
        m_up = {f.x * along, f.y * along, 0.0f};
        // Rounding can take this just below 0, where the square root would give NaN.
        const float rest = 1.0f - (m_up.x * m_up.x + m_up.y * m_up.y);
        m_up.z = -sqrtf(rest > 0.0f ? rest : 0.0f);
    }
    // Tips the heading within its own vertical plane until it is perpendicular to m_up, whichever
    // branch set that.
    MathNormalize3(&m_forward, {-f.x * m_up.z, -f.y * m_up.z, f.x * m_up.x + f.y * m_up.y});
}

void CAgent::PlaceModel() {
    // Needs a model; the callers check for one.
    const float position[3] = {m_position.x, m_position.y, m_position.z};
    const float forward[3] = {m_forward.x, m_forward.y, m_forward.z};
    const float up[3] = {m_up.x, m_up.y, m_up.z};
    ModelSetPosition(m_model, position, forward, up);
}

void CAgent::SetModel(HModel model) {
    if (m_model)
        HandleClose(m_model);
    // The view holds a duplicate handle of its own, so the caller's handle remains the caller's to
    // close.
    m_model = model ? (HModel)HandleDuplicate(model) : nullptr;
    if (!m_model)
        return;
    for (uint32_t i = 0; i < 3; ++i) {
        float radius = 0.0f, top = 0.0f, bottom = 0.0f;
        ModelGetCylinder(m_model, i, &radius, &top, &bottom);
        // The model's sizes are unscaled; m_dims holds them scaled, and SetScale relies on that
        // when it applies only a ratio.
        m_dims[i][0] = radius * m_scale;
        m_dims[i][1] = (top - bottom) * m_scale;
    }
    const MapPoint at = {m_position.x, m_position.y, m_plane, nullptr};
    // Needed for an agent standing still on plane 0: Update sees no movement there and would leave
    // the height at the constructor's 0.
    m_position.z = GetAltitude(at, nullptr);
    PlaceModel();
    if (m_alpha != 255)
        ModelSetAlpha(m_model, m_alpha);
}

void CAgent::ReleaseModel() {
    if (NEVER(!m_model))
        return;
    // The handle passes to the manager instead of being closed here; clearing m_model keeps the
    // destructor from closing it as well.
    ManagerDeferRelease(m_model);
    m_model = nullptr;
}

void CAgent::SetScale(float scale, bool apply) {
    // 0 stands for unscaled. It must not reach m_scale, which the next call divides by.
    if (scale == 0.0f)
        scale = 1.0f;
    // m_dims already contains the old scale: going from 2 to 3 multiplies by 1.5. Without `apply`
    // only these sizes change, not the model.
    const float ratio = scale / m_scale;
    for (auto& pair : m_dims) {
        pair[0] *= ratio;
        pair[1] *= ratio;
    }
    m_scale = scale;
    if (apply && m_model)
        ModelSetScale(m_model, scale);
}

void CAgent::SetKeepAlpha(bool on) {
    // Takes effect at the next UpdateAlpha, and only during a cinematic.
    if (on)
        m_flags |= AV_AGENT_FLAG_KEEP_ALPHA;
    else
        m_flags &= ~AV_AGENT_FLAG_KEEP_ALPHA;
}

void CAgent::SetAlignToGround(bool on) {
    const uint32_t flags = on ? m_flags | AV_AGENT_FLAG_ALIGN_GROUND : m_flags & ~AV_AGENT_FLAG_ALIGN_GROUND;
    if (flags == m_flags)
        return;
    m_flags = flags;
    if (m_model) {
        // Update would not do this for a resting view, so the new alignment is applied here with
        // the last known normal.
        UpdateBasis(m_groundNormal);
        PlaceModel();
    }
}

void CAgent::UpdateAlpha() {
    const float d = AvGetCameraDistance(m_position);
    if (d > AV_FADE_END) {
        // m_alpha is what was last applied, so the model is told once and not on every frame out
        // of range.
        if (m_alpha) {
            if (m_model)
                ModelSetAlpha(m_model, 0);
            m_alpha = 0;
        }
        return;
    }
    // m_alphaLevel is the opacity wanted up close. A cinematic raises it to full unless the view
    // keeps its own.
    uint32_t level = m_alphaLevel;
    if (AvIsCinematic() && !(m_flags & AV_AGENT_FLAG_KEEP_ALPHA))
        level = 255;
    uint32_t value = level;
    if (d > AV_FADE_START) {
        // Halves go to the even neighbour (the default rounding).
        const long fade = lrintf((d - AV_FADE_START) * (float)level / (AV_FADE_END - AV_FADE_START));
        // Halfway through the fade a level of 200 loses 100. The comparison keeps the unsigned
        // subtraction from going below 0.
        value = fade >= (long)level ? 0 : level - (uint32_t)fade;
    }
    if (value != m_alpha) {
        m_alpha = (uint8_t)value;
        if (m_model)
            ModelSetAlpha(m_model, value);
    }
}

void CAgent::GetAttachPoint(uint32_t key, Vec3* point) {
    if (NEVER(!point))
        return;
    // Without a drawn model that has the point, the middle of the body stands in: half the height
    // above the feet, which is towards negative z.
    if ((m_flags & AV_AGENT_FLAG_DRAWN) && m_model && AvModelGetAttachPoint(m_model, key, point))
        return;
    *point = {m_position.x, m_position.y, m_position.z - GetHeight() * 0.5f};
}

void CAgent::GetVelocity(Vec3* velocity) {
    // The height above the ground, closed in a tenth of a second: 5 units give 50. The result is
    // stored even when `velocity` is null, and a value other than 0 makes the next Update count as
    // moved.
    m_velocity.z = (m_position.z - m_groundAltitude) / 0.1f;
    if (velocity)
        *velocity = m_velocity;
}

// ---- hit tests ----

bool CAgent::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    // *distance is read as well as written: the caller passes the farthest distance that counts,
    // and a hit replaces it. A view faded out completely cannot be hit.
    if (!m_alpha || NEVER(!distance))
        return false;
    // A vertical ray (the picking rays never are) meets no circle.
    float t1, t2;
    // t1 and t2 count in lengths of `direction`, so distances compare only between rays that share
    // one.
    if (!MathLineCircleIntersect({m_position.x, m_position.y}, GetRadius(), {origin.x, origin.y},
                                 {direction.x, direction.y}, &t1, &t2))
        return false;
    // Both crossings behind the origin or beyond the distance: no hit.
    if (t2 < 0.0f || (t1 > *distance && t2 > *distance))
        return false;
    // The top has the smaller z. The ray misses only if both crossings lie above the top or both
    // below the feet: with the body from -80 to 0, crossings at -100 and -20 pass through the top
    // and hit.
    const float top = m_position.z - GetHeight(), bottom = m_position.z;
    const float z1 = origin.z + t1 * direction.z, z2 = origin.z + t2 * direction.z;
    if ((z1 <= top && z2 <= top) || (z1 >= bottom && z2 >= bottom))
        return false;
    *distance = t1 > 0.0f ? t1 : 0.0f;
    return true;
}

bool CAgent::HitTestSpread(const Vec3& origin, const Vec3& direction, float maxDistance, float spread) {
    if (!m_alpha)
        return false;
    // The test works in the ground plane and divides by this, so a vertical ray is refused.
    const float lengthSq = direction.x * direction.x + direction.y * direction.y;
    if (NEVER(lengthSq == 0.0f))
        return false;
    const float dx = origin.x - m_position.x, dy = origin.y - m_position.y;
    // Where the ray passes closest to the view's axis. From (0, 0) along (1, 0), a view at (100,
    // 10) gives t = 100 and a side distance of 10; a spread of 0.05 adds 5, so a radius of 5 is
    // enough.
    const float t = -(direction.x * dx + direction.y * dy) / lengthSq;
    // Behind the ray's origin or beyond its reach: no hit.
    if (t < 0.0f || t > maxDistance)
        return false;
    const float g = t * spread;
    // The horizontal distance of the closest approach: a view off to the
    // side beyond its radius and the spread is missed.
    const float side = fabsf(direction.x * dy - direction.y * dx) / sqrtf(lengthSq);
    if (g + GetRadius() < side)
        return false;
    const float z = origin.z + t * direction.z;
    // The spread extends the body at both ends, as it did the radius.
    return z >= m_position.z - GetHeight() - g && z <= m_position.z + g;
}

bool CAgent::HitTestModel(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance) {
    if (!m_alpha || !(m_flags & AV_AGENT_FLAG_DRAWN) || !model)
        return false;
    return GrModelIntersectRay(model, {origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}, 0.01f,
                               distance, 0);
}

// ---- hover, target and the ring ----

void CAgent::CloseSelectRing() {
    if (m_ring)
        LinksGet<AvMapOps>().overlayClose(m_ring);
    // Clearing the handle makes a second call harmless.
    m_ring = nullptr;
}

void CAgent::CreateSelectRing(uint32_t style) {
    // While the manager hides overlays no ring is made, and an existing one is left as it is.
    if (!AvManagerIsShown())
        return;
    SelectRing ring = {0, 2};
    GetSelectRing(style, &ring);
    CloseSelectRing();
    const AvModuleHooks* hooks = AvModuleHooksGet();
    if (!hooks->ringCreate)
        return;
    m_ring = hooks->ringCreate(ring.art, GetRadius());
    if (!m_ring)
        return;
    const MapPoint at = {m_position.x, m_position.y, m_plane, nullptr};
    const float    facing[2] = {m_facing.x, m_facing.y};
    // Placed at once instead of waiting for the next Update.
    LinksGet<AvMapOps>().overlayUpdate(m_ring, at, facing);
    LinksGet<AvMapOps>().overlaySetColor(m_ring, ring.color);
}

void CAgent::SetHover(bool on) {
    // Repeated calls stop here, so the effect and the ring change only when the state does.
    if (on == ((m_flags & AV_AGENT_FLAG_HOVER) != 0))
        return;
    const bool controlled = m_agent == ManagerGetControlled();
    if (on) {
        if (!controlled && m_model)
            ModelAddEffect(m_model, AV_MODEL_EFFECT_HOVER);
        // A target keeps its own ring under the pointer; hover then adds only the model effect and
        // the plate style.
        if (!(m_flags & AV_AGENT_FLAG_TARGET))
            CreateSelectRing(0);
        SetFlag(AV_AGENT_FLAG_HOVER, true);
    } else {
        if (!controlled && m_model)
            ModelRemoveEffect(m_model, AV_MODEL_EFFECT_HOVER);
        if (!(m_flags & AV_AGENT_FLAG_TARGET))
            CloseSelectRing();
        SetFlag(AV_AGENT_FLAG_HOVER, false);
    }
}

void CAgent::SetTarget(bool on) {
    if (on == ((m_flags & AV_AGENT_FLAG_TARGET) != 0))
        return;
    if (on) {
        // CreateSelectRing closes the old ring too, but not while overlays are hidden, so the
        // hover ring is closed here.
        if (m_flags & AV_AGENT_FLAG_HOVER)
            CloseSelectRing();
        CreateSelectRing(1);
        SetFlag(AV_AGENT_FLAG_TARGET, true);
    } else {
        SetFlag(AV_AGENT_FLAG_TARGET, false);
        CloseSelectRing();
        // The pointer may still be on the view, which then gets its hover ring back.
        if (m_flags & AV_AGENT_FLAG_HOVER)
            CreateSelectRing(0);
    }
}

// ---- the name plate ----

bool CAgent::IsNamePlateShown() const {
    bool shown, passive;
    PlateState(m_flags, &shown, &passive);
    return shown;
}

void CAgent::SetFlag(uint32_t bits, bool on) {
    const uint32_t old = m_flags;
    // Stored before the refresh, so a GetNamePlate override that reads the flags sees the new
    // ones.
    m_flags = on ? old | bits : old & ~bits;
    RefreshNamePlate(old, m_flags, false);
}

void CAgent::RefreshNamePlate(uint32_t oldFlags, uint32_t newFlags, bool force) {
    bool shown0, passive0, shown1, passive1;
    PlateState(oldFlags, &shown0, &passive0);
    PlateState(newFlags, &shown1, &passive1);
    if (shown0 && !shown1) {
        UiMsgAgent msg = {m_agent};
        UiMsgBroadcast<UI_MSG_AGENT_PLATE_HIDE>(&msg);
        return;
    }
    // A plate that is not shown is never sent, whatever else changed.
    if (!shown1)
        return;
    const int32_t style0 = PlateStyle(oldFlags), style1 = PlateStyle(newFlags);
    // `force` is for changes the flags do not show, such as a new name or colour.
    if (!force && style0 == style1 && shown0 == shown1 && passive0 == passive1)
        return;
    const bool    hover = (newFlags & AV_AGENT_FLAG_HOVER) != 0;
    const bool    target = (newFlags & AV_AGENT_FLAG_TARGET) != 0;
    NamePlateLine line1, line2;
    memset(&line1, 0, sizeof(line1));
    memset(&line2, 0, sizeof(line2));
    // The second line is asked for only under the pointer; otherwise its zeroed fields are sent.
    GetNamePlate(&line1, hover ? &line2 : nullptr);
    if (!line1.text)
        return;
    UiMsgAgentPlate msg;
    msg.agent = m_agent;
    // Reduced only for a passive plate that is not the target's and whose line does not ask for
    // the full form.
    msg.full = (!line1.full && passive1 && !target) ? 0 : 1;
    msg.full2 = msg.full;
    msg.text = line1.text;
    msg.style = style1;
    msg.color = (passive1 && !target) ? line1.passiveColor : line1.color;
    msg.extra = line1.extra;
    msg.hover = hover ? 0x100 : 0;
    msg.text2 = line2.text;
    msg.color2 = line2.color;
    msg.extra2 = line2.extra;
    // The plate is shown from here on, so equal states mean it was already up and only needs an
    // update.
    UiMsgBroadcastAs(shown0 == shown1 ? UI_MSG_AGENT_PLATE_UPDATE : UI_MSG_AGENT_PLATE_SHOW, &msg);
}

// ---- floating texts ----

namespace {
bool FloatTextAllowed(const CAgent* view) {
    // Tests the level wanted up close, not the faded alpha, so distance counts only through the
    // range.
    return AvManagerIsShown() && AvGetCameraDistance(view->GetPosition()) <= FLOAT_TEXT_RANGE &&
           view->GetAlphaLevel() >= 2;
}
}  // namespace

void CAgent::ShowFloatingText(uint32_t kind, const wchar_t* text, uint32_t color, float size, uint32_t flags) {
    if (NEVER(!text) || !FloatTextAllowed(this))
        return;
    UiMsgAgentFloatText msg = {m_agent, kind, text, color, size, flags};
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_TEXT>(&msg);
}

void CAgent::ShowFloatingNumber(float amount, AgentId source, uint32_t flags) {
    if (!FloatTextAllowed(this))
        return;
    UiMsgAgentFloatNumber msg;
    // A plain number leaves kind, skill and display at 0; ShowSkillNumber fills them in.
    memset(&msg, 0, sizeof(msg));
    msg.agent = m_agent;
    msg.flags = flags;
    msg.sourceAgent = source;
    msg.amount = amount;
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_NUMBER>(&msg);
}

void CAgent::ShowSkillNumber(uint32_t skill, float amount, AgentId source, uint32_t flags) {
    if (!FloatTextAllowed(this))
        return;
    const SkillData* data = ConstSkillGet(skill);
    UiMsgAgentFloatNumber msg;
    memset(&msg, 0, sizeof(msg));
    msg.agent = m_agent;
    msg.flags = flags;
    // An unknown skill still shows its number, without a name.
    msg.skillName = data ? TextEncode(data->nameText) : nullptr;
    msg.kind = 7;
    msg.skillId = skill;
    msg.display = ManagerHasDisplayObject() ? 2 : 1;
    msg.sourceAgent = source;
    msg.amount = amount;
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_NUMBER>(&msg);
}

void CAgent::ShowFloatingMessage(const wchar_t* text, uint32_t color, float size, uint32_t kind) {
    // Note the argument order: `kind` comes last here but first in ShowFloatingText.
    if (!FloatTextAllowed(this))
        return;
    UiMsgAgentFloatMessage msg;
    memset(&msg, 0, sizeof(msg));
    msg.agent = m_agent;
    msg.kind = kind;
    msg.text = text;
    msg.color = color;
    msg.size = size;
    UiMsgBroadcast<UI_MSG_AGENT_FLOAT_MESSAGE>(&msg);
}
