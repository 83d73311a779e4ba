// Ghosts: free-standing effect models with a limited life (a burst at a
// point, a glow riding on a character, a beam between two, a ripple on the
// water).  Each plays one sequence and ends through the shared trigger
// queue: after its lifetime a destroy-start trigger runs its callback and
// lets the model fade, and a destroy-final trigger removes it.
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "vx/const/programmer/constguild.h"

#include <math.h>

using namespace IAgentView;

namespace {

// One link member serves all three lists, so a ghost is in one of them at a time: live until
// GhostDestroy, then destroyed, then spare once the next GhostUpdateAll has run. The slots array
// holds the records whatever their list, and GhostDestroyAll deletes them through it.
struct GhostState {
    TList<Ghost>   live{LinkOffsetOf(&Ghost::link)};
    TList<Ghost>   destroyed{LinkOffsetOf(&Ghost::link)};
    TList<Ghost>   spare{LinkOffsetOf(&Ghost::link)};
    // Records by slot, so a trigger's 32-bit word finds its ghost.
    TArray<Ghost*> slots;
    // Ties a water effect to the agent it follows, so GhostFindWaterEffect can go by agent id
    // without walking the live list.
    struct Water {
        AgentId agent;
        Ghost*  ghost;
    };
    TArray<Water> water;
    uint32_t      liveCount = 0;
};

GhostState& G() {
    static GhostState s_state;
    return s_state;
}

// Walks backwards so that a removal cannot make the loop pass over an entry it has not looked at.
// It does not stop at the first match, since GhostFollowAgent adds an entry on each call for a
// water effect.
void LeaveWater(Ghost* ghost) {
    GhostState& g = G();
    for (uint32_t i = g.water.Count(); i-- > 0;)
        if (g.water[i].ghost == ghost)
            g.water.RemoveAt(i);
}

// Releases what the record holds but keeps the record. The trigger loop relies on a cancel taking
// the trigger off the list. A trigger left behind could fire later on a slot that Init has given
// to a new ghost.
void Teardown(Ghost* ghost) {
    if (ghost->model)
        HandleClose(ghost->model);
    ghost->model = nullptr;
    while (CTrigger* trigger = ghost->triggers.Head())
        AvTriggerCancel(trigger);
    LeaveWater(ghost);
}

void OnTrigger(CTrigger* trigger);

// The trigger carries the slot number, not the pointer, and OnTrigger looks the ghost up again.
// Linking the trigger to the ghost is what lets Teardown cancel it.
void Schedule(Ghost* ghost, int32_t code, float delay) {
    CTrigger* trigger = AvTriggerCreateCallback(code, delay, (int32_t)ghost->slot, 0, OnTrigger);
    ghost->triggers.LinkTail(trigger);
}

void OnTrigger(CTrigger* trigger) {
    GhostState& g = G();
    const uint32_t slot = (uint32_t)trigger->value;
    Ghost* ghost = slot < g.slots.Count() ? g.slots[slot] : nullptr;
    if (NEVER(!ghost))
        return;
    // The running trigger leaves the ghost's list before the handlers, because GhostDestroy goes
    // through Teardown, which cancels whatever is still listed.
    trigger->viewLink.Unlink();
    switch (trigger->code) {
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
        if (ghost->destroyCallback)
            ghost->destroyCallback(ghost);
        const float fade = ghost->model ? LinksGet<AvFxOps>().modelFadeTime(ghost->model) : 0.0f;
        // With a lifetime of 2 seconds, a fade of 0.5 puts the final trigger at 2.5. A fade that
        // is zero, negative, NaN or infinite destroys the ghost at once.
        if (fade > 0.0f && isfinite(fade)) {
            Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, fade);
            ghost->flags |= GHOST_FLAG_FADING;
        } else {
            GhostDestroy(ghost);
        }
        break;
    }
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        GhostDestroy(ghost);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'trigger->code'");
        break;
    }
}

// Takes over the model handle, which Teardown closes later. A spare record keeps its slot number,
// so the slots array grows only when no spare is left. The fields are reset one by one because a
// reused record still has its old values.
Ghost* Init(HModel model, uint32_t sequenceId, float lifetime, const Vec3& point, uint32_t flags) {
    GhostState& g = G();
    Ghost* ghost = g.spare.Head();
    if (ghost) {
        ghost->link.Unlink();
    } else {
        ghost = new Ghost;
        ghost->slot = g.slots.Count();
        g.slots.Add(ghost);
    }
    ghost->followed = 0;
    ghost->attachKey = 0;
    ghost->destroyCallback = nullptr;
    ghost->callbackData = nullptr;
    ghost->facing = {1.0f, 0.0f};
    ghost->flags = flags;
    ghost->model = model;
    ghost->target = 0;
    ghost->position = point;
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, sequenceId, &count, &first);
    const uint32_t index = count ? first : 0;
    uint32_t playFlags = MODEL_PLAY_NO_CROSSFADE;
    // A lifetime of exactly 0 means one run of the sequence: a duration of 1.5 seconds sets the
    // destroy-start trigger at 1.5.
    if (lifetime == 0.0f) {
        ModelSequenceInfo info = {};
        ModelQuerySequence(model, index, &info);
        lifetime = info.duration;
        playFlags |= MODEL_PLAY_CLAMP;
    }
    ModelPlaySequenceIndex(model, index, playFlags);
    // An infinite lifetime gets no trigger, so the ghost stays until GhostEndAfter or a destroy
    // call ends it.
    if (isfinite(lifetime))
        Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, lifetime);
    g.live.LinkTail(ghost);
    ++g.liveCount;
    return ghost;
}

// Up is towards smaller z, so subtracting raises the point: a view at z -100 with height 80 gives
// -140, the middle of the body.
Vec3 Raised(const CAgent* view, bool center) {
    Vec3 p = view->GetPosition();
    if (center)
        p.z -= view->GetHeight() * 0.5f;
    return p;
}

// Tries the beam ends or the attach point when there is an attach key and the agent is drawn. If
// neither sets a position, the ghost takes the agent's own, raised if the flags ask for it. A
// water effect then replaces z alone.
void PlaceOnAgent(Ghost* ghost) {
    ASSERT_TEXT(ghost->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAgent* view = ManagerFindAgent(ghost->followed);
    if (!view)
        return;  // keeps its last position
    ghost->flags |= GHOST_FLAG_PLACE;
    bool placed = false;
    if (ghost->attachKey && (view->GetFlags() & AV_AGENT_FLAG_DRAWN)) {
        CAgent* target = (ghost->flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(ghost->target) : nullptr;
        if (target && (target->GetFlags() & AV_AGENT_FLAG_DRAWN)) {
            // The two beam ends go to the model as shader parameters 1 and 2. An end without a
            // model or attach point uses the middle of its body, so the beam still has both ends.
            const CAgent* ends[2] = {view, target};
            for (uint32_t i = 0; i < 2; ++i) {
                Vec3 p;
                if (!ends[i]->GetModel() || !AvModelGetAttachPoint(ends[i]->GetModel(), ghost->attachKey, &p))
                    p = Raised(ends[i], true);
                const float param[4] = {p.x, p.y, p.z, 0.0f};
                ModelSetShaderParam(ghost->model, i + 1, param);
            }
            ghost->position = view->GetPosition();
            placed = true;
        } else if (!(ghost->flags & GHOST_FLAG_BEAM) || !target) {
            // Reached without a beam, or with a beam whose target has no view. A target that has a
            // view but is not drawn skips this and leads to the fallback below.
            Vec3 p;
            if (view->GetModel() && AvModelGetAttachPoint(view->GetModel(), ghost->attachKey, &p)) {
                ghost->position = p;
                placed = true;
            }
        }
    }
    if (!placed)
        ghost->position = Raised(view, (ghost->flags & GHOST_FLAG_CENTER_ON_BODY) != 0);
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT) {
        const float level = LinksGet<AvFxOps>().waterLevel();
        if (isfinite(level))
            ghost->position.z = level - 0.5f;  // half a unit above the surface
    }
}

}  // namespace

Ghost* GhostCreateAtPoint(const wchar_t* file, uint32_t sequenceId, float lifetime, const Vec3& point,
                          uint32_t flags) {
    ASSERT_TEXT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
                "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    if (!file || !*file)
        return nullptr;
    // With GHOST_FLAG_LOAD_NOW the preload is not asked at all. Otherwise a false answer means no
    // ghost, and the caller gets null.
    if (!(flags & GHOST_FLAG_LOAD_NOW) && !LinksGet<AvFxOps>().modelPreload(file))
        return nullptr;
    const float at[3] = {point.x, point.y, point.z};
    HModel model = ModelCreate(file, at, (flags & GHOST_FLAG_MODEL_KIND) ? 10 : 2, nullptr);
    if (!model)
        return nullptr;
    return Init(model, sequenceId, lifetime, point, flags);
}

// The ghost gets its own duplicate of the handle, so the caller still has to close the one passed
// in. The model is not moved here: the point is recorded and used when an update places the ghost.
Ghost* GhostCreateFromModel(HModel model, uint32_t sequenceId, float lifetime, const Vec3& point, uint32_t flags) {
    ASSERT_TEXT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
                "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    if (!model)
        return nullptr;
    return Init((HModel)HandleDuplicate(model), sequenceId, lifetime, point, flags);
}

// Places the model once, where the agent is now; to keep up with the agent, GhostFollowAgent must
// be called too. An agent without a view leaves the model where it was, and the origin is recorded
// as the position.
Ghost* GhostCreateOnAgent(HModel model, uint32_t sequenceId, float lifetime, AgentId agent, uint32_t flags) {
    ASSERT_TEXT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
                "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    if (!model)
        return nullptr;
    Vec3 point = {0.0f, 0.0f, 0.0f};
    if (const CAgent* view = ManagerFindAgent(agent)) {
        point = Raised(view, (flags & GHOST_FLAG_CENTER_ON_BODY) != 0);
        const float at[3] = {point.x, point.y, point.z};
        ModelSetPositionOnly(model, at);
    }
    return Init((HModel)HandleDuplicate(model), sequenceId, lifetime, point, flags);
}

// The attach key comes from the model, and a key of 0 makes PlaceOnAgent use the agent's position.
// The water flag is tested at this moment, so it has to be set before the call.
void GhostFollowAgent(Ghost* ghost, AgentId agent) {
    ghost->followed = agent;
    ghost->attachKey = ModelGetLinkKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_PLACE;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        G().water.Add({agent, ghost});
}

// The beam is worked out in PlaceOnAgent, so the ghost also needs GhostFollowAgent for its near
// end. The target field is shared with GhostFaceAgent, and the later call decides it.
void GhostBeamTo(Ghost* ghost, AgentId agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_PLACE;
}

void GhostFaceAgent(Ghost* ghost, AgentId agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_PLACE;
}

// Ends the facing of a target. On a following ghost the next update overwrites this facing with
// the agent's, if that agent has a view.
void GhostSetFacing(Ghost* ghost, const Vec2& facing) {
    ghost->facing = facing;
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_PLACE;
}

void GhostSetScale(Ghost* ghost, float scale) {
    if (scale != 0.0f && ghost->model)
        ModelSetScale(ghost->model, scale);
}

// Both texture handles are fetched and closed here, but the colour shift is applied to the
// instance alone.
void GhostSetColor(Ghost* ghost, uint32_t colorId) {
    if (!ghost->model)
        return;
    HGrTexture instance = nullptr, file = nullptr;
    ModelGetTexture(ghost->model, 0, &instance, &file);
    const ItemColorShift shift = ConstColorGetRecord(colorId);
    if (instance)
        GrTextureAdjust(instance, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
    for (HGrTexture t : {instance, file})
        if (t)
            HandleClose(t);
}

void GhostPlaySequence(Ghost* ghost, uint32_t sequenceId) {
    if (ghost->model)
        ModelPlaySequence(ghost->model, sequenceId, 0);
}

// The water entry goes first, so GhostFindWaterEffect stops returning a ghost that is about to
// end. A start trigger set by Init stays in place, and the earlier of the two begins the ending.
void GhostEndAfter(Ghost* ghost, float seconds) {
    LeaveWater(ghost);
    Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, seconds);
}

Ghost* GhostFindWaterEffect(AgentId agent) {
    for (const GhostState::Water& w : G().water)
        if (w.agent == agent)
            return w.ghost;
    return nullptr;
}

void GhostRemoveTrigger(Ghost*, CTrigger* trigger) { trigger->viewLink.Unlink(); }

// The record is parked, not freed, so a pointer to it does not turn into another ghost before the
// next GhostUpdateAll. Call it once for a live ghost, as the count drops on each call.
void GhostDestroy(Ghost* ghost) {
    GhostState& g = G();
    Teardown(ghost);
    ghost->link.Unlink();
    g.destroyed.LinkTail(ghost);
    --g.liveCount;
}

uint32_t GhostGetLiveCount() { return G().liveCount; }

bool GhostUpdateAll(float elapsed, TArray<HGrModel>* models) {
    GhostState& g = G();
    // Records destroyed since the last update become spare here, and Init may reuse them from now
    // on.
    while (Ghost* ghost = g.destroyed.Head()) {
        ghost->link.Unlink();
        g.spare.LinkTail(ghost);
    }
    const uint32_t before = models ? models->Count() : 0;
    for (Ghost* ghost = g.live.Head(); ghost; ghost = g.live.Next(ghost)) {
        if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
            PlaceOnAgent(ghost);
        if (ghost->flags & GHOST_FLAG_FACE_TARGET) {
            if (const CAgent* target = ManagerFindAgent(ghost->target)) {
                Vec2 d = {target->GetPosition().x - ghost->position.x, target->GetPosition().y - ghost->position.y};
                // At the same spot as the target there is no direction to normalize, so the last
                // facing is kept.
                if (d.x != 0.0f || d.y != 0.0f) {
                    MathNormalize2(&d);
                    ghost->facing = d;
                }
                ghost->flags |= GHOST_FLAG_PLACE;
            }
        } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
            if (const CAgent* view = ManagerFindAgent(ghost->followed)) {
                ghost->facing = view->GetFacing();
                ghost->flags |= GHOST_FLAG_PLACE;
            }
        }
        if (ghost->facing.x == 0.0f && ghost->facing.y == 0.0f)
            ghost->facing = {1.0f, 0.0f};
        if (!ghost->model)
            continue;
        if (ghost->flags & GHOST_FLAG_PLACE) {
            const float at[3] = {ghost->position.x, ghost->position.y, ghost->position.z};
            const float forward[3] = {ghost->facing.x, ghost->facing.y, 0.0f};
            ModelSetPositionForward(ghost->model, at, forward);
        }
        ModelAnimate(ghost->model, elapsed, models, 0);
        // Placing is a request for one update: a ghost that stands still is not moved again until
        // something sets the flag.
        ghost->flags &= ~GHOST_FLAG_PLACE;
    }
    return models && models->Count() != before;
}

// GhostDestroy takes each ghost off the live list, which ends the first loop. The second goes by
// slot and so reaches records in all three lists, unlinking each before its memory goes.
void GhostDestroyAll() {
    GhostState& g = G();
    while (Ghost* ghost = g.live.Head())
        GhostDestroy(ghost);
    for (Ghost* ghost : g.slots) {
        ghost->link.Unlink();
        delete ghost;
    }
    g.slots.Free();
    g.water.Free();
    g.liveCount = 0;
}
