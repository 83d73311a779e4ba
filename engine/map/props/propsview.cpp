// The props per frame: the visible lists, animation, the occlusion fade, and
// the altitude and intersection queries over this frame's models.
#include "engine/map/props/propsint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <math.h>

using namespace IProps;

// Neighbouring props animate at slightly different rates so that equal
// models placed side by side do not move in step.
static const float s_stagger[7] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

// Sets up the frame: it stores the eye and view direction that the occlusion fade reads, then
// rebuilds the main and reflection lists. It must run before PropsRender, which walks those lists.
// The pointers in them belong to the props and are only borrowed.
void PropsUpdateView(Props* props, const float eye[3], const float target[3], float fogDistance,
                     const uint32_t* visDirect, const uint32_t* visWater) {
    if (NEVER(!props) || NEVER(!eye) || NEVER(!target))
        return;
    float length = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        props->eye[i] = eye[i];
        props->eyeToTarget[i] = target[i] - eye[i];
        length += props->eyeToTarget[i] * props->eyeToTarget[i];
    }
    length = sqrtf(length);
    // An eye on its target (or a view that is no number) has no direction:
    // nothing counts as between them.
    const bool directed = length > 0.0f && isfinite(length);
    props->viewDistanceNow = directed ? length : 0.0f;
    for (uint32_t i = 0; i < 3; ++i)
        props->unitDirection[i] = directed ? props->eyeToTarget[i] / length : 0.0f;

    // The nearer of fog and view distance decides how many chunk-sized cells to search, rounded up
    // so that a partly reached cell counts: 2.3 cells become 3. The limit is applied before the
    // cast because converting an oversized float to an integer is undefined.
    const float reach = fogDistance < props->viewDistance ? fogDistance : props->viewDistance;
    const float cells = reach > 0.0f ? ceilf(reach / (PARTITION_TILE_UNITS * PROPS_CHUNK_TILES)) : 0.0f;
    props->cellRadius = cells < (float)PARTITION_MAX_DIM ? (uint32_t)cells : PARTITION_MAX_DIM;

    props->mainList.SetCount(0);
    props->reflectList.SetCount(0);
    IPartition* partition = &props->partition;
    if (partition->m_created)
        PartitionQueryVis(partition, eye[0], eye[1], props->cellRadius, visDirect, visWater);
    // A prop can be linked into several cells. The fresh stamp marks it as taken for this query,
    // so a second cell holding it adds nothing. The two lists have separate marks because one prop
    // may belong in both.
    const int32_t stamp = (int32_t)++props->queryStamp;
    for (uint32_t i = 0; i < partition->m_result.Count(); ++i) {
        const uint8_t mark = partition->m_resultMarks[i];
        for (IPartitionTag* tag = PartitionCellFirst(partition, partition->m_result[i]); tag; tag = tag->nextInCell) {
            Prop* prop = (Prop*)tag->object;
            if ((mark & PARTITION_VIS_MARK_DIRECT) && prop->partition.queryMark[0] != stamp) {
                prop->partition.queryMark[0] = stamp;
                props->mainList.Add(prop);
            }
            if ((mark & PARTITION_VIS_MARK_WATER) && prop->partition.queryMark[1] != stamp) {
                prop->partition.queryMark[1] = stamp;
                props->reflectList.Add(prop);
            }
        }
    }
    // These are added without a stamp check, so a prop that was also linked into a visible cell
    // would be listed twice.
    props->mainList.AddRange(props->alwaysVisible.Ptr(), props->alwaysVisible.Count());
    props->reflectList.AddRange(props->alwaysVisible.Ptr(), props->alwaysVisible.Count());
}

// Fades a prop that stands between the eye and its target. Animate calls it after collecting the
// prop's graphics models, since the ray test reads them through grIndex and grCount. The model
// must not be null, as setAlpha is called on it.
void IProps::UpdateOpacity(Props* props, float dt, Prop* prop) {
    const IPropsModelOps* ops = g_propsModelOps;
    const ModelData* data = prop->modelData;
    bool occluding = false;
    if (!props->fadeSuspended && !(data->flags & MODEL_DATA_NO_FADE) && data->top > FADE_MIN_TOP &&
        props->viewDistanceNow > 0.0f) {
        const float* u = props->unitDirection;
        const float lengthSq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        // Written as a negated range so that a NaN length lands here too.
        if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
            LogMsg(LOG_WARNING, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", u[0], u[1], u[2], props->eye[0],
                   props->eye[1], props->eye[2], props->viewDistanceNow);
            ASSERT_TEXT(false, "Props::UpdateOpacity");
        } else if (MathLineCircleIntersect({prop->position[0], prop->position[1]}, data->radius,
                                           {props->eye[0], props->eye[1]},
                                           {props->eyeToTarget[0], props->eyeToTarget[1]})) {
            // The flat circle test above is the cheap filter; only props that pass it pay for
            // rays. The direction has unit length, so dist starts at the eye-to-target distance,
            // anew for each model. One hit is enough.
            for (uint32_t i = 0; i < prop->grCount && !occluding; ++i) {
                float dist = props->viewDistanceNow;
                occluding = ops->intersectRay(props->grModels[prop->grIndex + i], props->eye, u, &dist);
            }
        }
    }

    const float before = prop->opacity;
    float& o = prop->opacity;
    float& w = prop->fadeTimer;
    if (occluding) {
        // Fading starts once the timer has run out. At 2.0 per second, going from 1.0 to the floor
        // of 0.2 takes 0.4 s.
        if (w == 0.0f) {
            o -= FADE_OUT_RATE * dt;
            if (o < FADE_MIN_OPACITY)
                o = FADE_MIN_OPACITY;
        } else {
            // Clamping lands the timer on exactly 0, which the equality test above depends on.
            w = w - dt > 0.0f ? w - dt : 0.0f;
        }
    } else if (w < FADE_RECOVER - FADE_TIMER_SLACK) {
        // A prop that was fading first has to stay clear until the timer climbs back to 0.5 s; its
        // opacity holds meanwhile. This stops flicker when the view is blocked on and off.
        w = w + dt < FADE_RECOVER ? w + dt : FADE_RECOVER;
    } else {
        // Recovery from 0.2 to 1.0 at 4.0 per second takes 0.2 s. Reaching full opacity sets the
        // timer to 1.5 s, the wait before the next fade can begin.
        o += FADE_IN_RATE * dt;
        if (o >= 1.0f) {
            o = 1.0f;
            w = FADE_HOLD;
        }
    }
    // The model is told only of changes. Opacity 0.2 becomes alpha 51, and 1.0 becomes 255.
    if (o != before)
        ops->setAlpha(prop->model, (uint32_t)lrintf(o * 255.0f));
}

// Builds missing models, animates the main list and records each prop's run in grModels. Raising
// frameCounter and emptying grModels makes the runs of the previous pass stale, which
// PropsIntersectModel detects through animFrame.
static void Animate(Props* props, float dt, uint32_t frameNumber, TArray<HGrModel>* models,
                    TArray<HGrModel>* extra) {
    const IPropsModelOps* ops = g_propsModelOps;
    ++props->frameCounter;
    props->grModels.SetCount(0);
    // The starting rate moves on with the frame number: frame 9 begins at entry 2, so the first
    // two props run at 1.01 and 1.05. A prop that keeps its place meets all seven rates in seven
    // frames, so none drifts ahead for good.
    uint32_t stagger = frameNumber % 7;
    for (Prop* prop : props->mainList) {
        if (!prop->model)
            BuildModel(props, prop);
        prop->grIndex = props->grModels.Count();
        if (prop->model) {
            // A prop already animated under this frame number, for instance by the reflection
            // pass, gets a zero step: its time stands still but its graphics models are still
            // collected.
            const float step = prop->lastFrameNumber == frameNumber ? 0.0f : dt * s_stagger[stagger];
            ops->animate(prop->model, step, &props->grModels, 0);
        }
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrameNumber = frameNumber;
        prop->animFrame = props->frameCounter;
        if (prop->model)
            UpdateOpacity(props, dt, prop);
        if (prop->grCount) {
            // Taken only after animate has appended, because growing the array may move its
            // storage.
            const HGrModel* run = props->grModels.Ptr() + prop->grIndex;
            models->AddRange(run, prop->grCount);
            if (extra && (prop->flags & PROPS_FLAG_RENDER_TARGET))
                extra->AddRange(run, prop->grCount);
        }
        stagger = stagger == 6 ? 0 : stagger + 1;
    }
}

// Appends straight to the caller's list and leaves grModels, frameCounter and opacity alone, so
// ray tests keep using the last main pass. Setting lastFrameNumber keeps a later main pass from
// advancing the same prop twice.
static void AnimateReflection(Props* props, float dt, uint32_t frameNumber, TArray<HGrModel>* models) {
    for (Prop* prop : props->reflectList) {
        if (!prop->model)
            BuildModel(props, prop);
        if (prop->model)
            g_propsModelOps->animate(prop->model, prop->lastFrameNumber == frameNumber ? 0.0f : dt, models,
                                     MODEL_ANIM_KEEP_LOD);
        prop->lastFrameNumber = frameNumber;
    }
}

void PropsRender(Props* props, uint32_t reflection, float dt, uint32_t frameNumber, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra) {
    if (NEVER(!props) || NEVER(!models))
        return;
    HGrTexture target = g_propsModelOps->renderTarget();
    // Checked before either pass, so models built earlier are given the new target before they are
    // animated. Props without a model are passed over.
    if (target != props->renderTarget) {
        props->renderTarget = target;
        for (Prop* prop : props->propArray)
            if ((prop->flags & PROPS_FLAG_RENDER_TARGET) && prop->model)
                g_propsModelOps->setBlitTexture(prop->model, RENDER_TARGET_SLOT, target);
    }
    if (reflection)
        AnimateReflection(props, dt, frameNumber, models);
    else
        Animate(props, dt, frameNumber, models, extra);
}

// ---- queries ----

int PropsQueryAltitude(const Props* props, uint32_t propIndex, uint32_t layer, const float point[3], float radius,
                       float* altitude) {
    if (NEVER(!props) || NEVER(!altitude))
        return 0;
    *altitude = 0.0f;
    if (NEVER(propIndex >= props->propArray.Count()))
        return 0;
    const Prop* prop = props->propArray[propIndex];
    if (!prop->model)
        return 0;
    // Callers count layers from 0 and the table from 1, so layer 0 is asked for as 1.
    return g_propsModelOps->queryAltitude(prop->model, point, layer + 1, radius, altitude);
}

// Finds the nearest hit among the main list's built models. A miss gives index 0 and layer 0, and
// index 0 is also a real prop, so callers must go by the return value.
bool PropsIntersectLine(const Props* props, const float start[3], const float direction[3], float* dist,
                        uint32_t* propIndex, uint32_t* propLayer) {
    if (NEVER(!props) || NEVER(!propIndex) || NEVER(!propLayer) || NEVER(!dist))
        return false;
    bool hit = false;
    uint32_t hitIndex = 0, hitLayer = 0;
    for (const Prop* prop : props->mainList) {
        if (!prop->model)
            continue;
        uint32_t layer = 0;
        // Each hit shortens *dist, and the next prop is tested against the shorter length, so the
        // last hit is the nearest. With hits at 0.6 and then 0.4, the second replaces the first.
        if (g_propsModelOps->intersectLayers(prop->model, start, direction, 0.0f, dist, &layer)) {
            hit = true;
            hitIndex = prop->index;
            hitLayer = layer;
        }
    }
    *propIndex = hitIndex;
    *propLayer = hitLayer;
    return hit;
}

// The prop a bounds or surface test names; null after an assertion.
static const Prop* TestedProp(const Props* props, uint32_t propIndex, const float* dist) {
    if (NEVER(!props) || NEVER(!dist))
        return nullptr;
    // The range is tested again below, so a bad index gives null where the assertion lets
    // execution continue.
    ASSERT_TEXT(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    return propIndex < props->propArray.Count() ? props->propArray[propIndex] : nullptr;
}

// Tests the segment against the prop's upright bounding cylinder, using stored bounds, so it works
// without a built model.
bool PropsIntersectBounds(const Props* props, uint32_t propIndex, const float start[3], const float direction[3],
                          float* dist) {
    const Prop* prop = TestedProp(props, propIndex, dist);
    // The negated comparison also turns away a NaN length.
    if (!prop || !(*dist >= 0.1f))
        return false;
    const ModelData* data = prop->modelData;
    const float radius = data->radius * prop->scale;
    // Height grows towards smaller z. At z 100 and scale 2, a top of 40 lies at z 20 and a bottom
    // of 0 at z 100.
    const float top = prop->position[2] - prop->scale * data->top;
    const float bottom = prop->position[2] - prop->scale * data->bottom;
    const Vec2 centre = {prop->position[0], prop->position[1]};
    const Vec2 from = {start[0], start[1]};
    const Vec2 along = {direction[0] * *dist, direction[1] * *dist};
    float t0, t1;
    if (along.x == 0.0f && along.y == 0.0f) {
        // Straight up or down: inside the circle or not at all.
        const float dx = from.x - centre.x, dy = from.y - centre.y;
        if (!(dx * dx + dy * dy <= radius * radius))
            return false;
        t0 = 0.0f;
        t1 = 1.0f;
    } else {
        // t0 and t1 are fractions of the segment where it enters and leaves the circle. A circle
        // wholly behind the start or past the end is a miss; otherwise the part inside is clipped
        // to 0..1.
        if (!MathLineCircleIntersect(centre, radius, from, along, &t0, &t1) || t1 < 0.0f || t0 > 1.0f)
            return false;
        t0 = t0 < 0.0f ? 0.0f : t0;
        t1 = t1 > 1.0f ? 1.0f : t1;
    }
    const float z0 = start[2] + direction[2] * *dist * t0;
    const float z1 = start[2] + direction[2] * *dist * t1;
    // The clipped part misses only when both its ends are above the top or both below the bottom;
    // ends on opposite sides must cross the cylinder.
    if ((top >= z0 && top >= z1) || (z0 >= bottom && z1 >= bottom))
        return false;
    *dist = t0 * sqrtf(along.x * along.x + along.y * along.y);
    return true;
}

bool PropsIntersectModel(const Props* props, uint32_t propIndex, const float start[3], const float direction[3],
                         float* dist) {
    const Prop* prop = TestedProp(props, propIndex, dist);
    // The run is usable only if the latest main pass recorded it; an older grIndex would point at
    // other props' models.
    if (!prop || !prop->model || !prop->grCount || prop->animFrame != props->frameCounter)
        return false;
    ASSERT_TEXT(prop->grIndex + prop->grCount <= props->grModels.Count(),
                "prop->grIndex + prop->grCount <= props->grModels.Count()");
    if (prop->grIndex + prop->grCount > props->grModels.Count())
        return false;
    bool hit = false;
    // All of the prop's models are tried with the same dist, rather than stopping at the first hit
    // as the fade does.
    for (uint32_t i = 0; i < prop->grCount; ++i)
        if (g_propsModelOps->intersectRay(props->grModels[prop->grIndex + i], start, direction, dist))
            hit = true;
    return hit;
}
