// Character animation and combat timing: the 63 character animations, how
// they are chosen and played, how a sequence's events become triggers, and
// the attack, skill, emote, knock-down, pose and cinematic handlers, timed
// so that the animation's hit lands when the action's effects are shown.
#include "vx/agentview/avcharint.h"

#include "base/rtl/err.h"
#include "base/rtl/random.h"

#include <math.h>

using namespace IAgentView;

namespace {

// One row per animation number. PlayAnimation clears the outgoing row's set bits and ORs in the
// incoming row's set and set2; set2 is not part of the outgoing row's clear mask. The class limits
// in the handlers below are values from cls: 32 is that of rows 12 and 13, 513 that of 56 and 58,
// 768 that of 59 and 60.
struct AnimRow {
    uint16_t cls;
    uint16_t set;
    uint8_t  set2;
    uint8_t  keep;
    uint8_t  play;
};
// Priority class, action-state bits set while it plays (two masks), the
// attack-variant bit kept, and the model's play flags (0x4: once).
const AnimRow s_anims[CHAR_ANIMATIONS] = {
    {0x0, 0, 0, 0, 0},        {0x0, 0, 0, 0, 0},       {0x0, 0, 0, 0, 0},       {0x1, 0, 0, 0x20, 0},
    {0x10, 0, 0, 0, 4},       {0x10, 0, 0, 0, 4},      {0x10, 0, 0, 0, 4},      {0x11, 0, 0, 0x20, 4},
    {0x18, 0, 0, 0, 4},       {0x18, 0, 0, 0, 4},      {0x18, 0, 0, 0, 4},      {0x18, 0, 0, 0, 4},
    {0x20, 0x2, 0, 0, 4},     {0x20, 0x2, 0, 0, 0},    {0x30, 0, 0, 0, 4},      {0x30, 0, 0, 0, 4},
    {0x30, 0, 0, 0, 4},       {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},
    {0x40, 0x8, 0, 0, 0},     {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},
    {0x40, 0x8, 0, 0, 0},     {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},
    {0x40, 0x8, 0, 0, 0},     {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},    {0x40, 0x8, 0, 0, 0},
    {0x40, 0x8, 0, 0, 0},     {0x50, 0, 0, 0, 4},      {0x50, 0x400, 0, 0, 4},  {0x110, 0, 0x20, 0, 0},
    {0x110, 0x1, 0, 0, 0},    {0x110, 0x1, 0, 0, 0},   {0x110, 0x1, 0, 0, 0},   {0x110, 0x1, 0, 0, 0},
    {0x110, 0, 0, 0, 0},      {0x120, 0, 0x20, 0, 4},  {0x120, 0, 0x20, 0, 4},  {0x120, 0, 0x20, 0, 4},
    {0x120, 0, 0x20, 0, 4},   {0x120, 0, 0, 0, 4},     {0x120, 0x1, 0, 0, 4},   {0x120, 0x1, 0, 0, 4},
    {0x120, 0x1, 0, 0, 4},    {0x120, 0x1, 0, 0, 4},   {0x120, 0x1, 0, 0, 4},   {0x120, 0x1, 0, 0, 4},
    {0x120, 0x1, 0, 0, 4},    {0x180, 0, 0, 0, 4},     {0x180, 0, 0, 0, 4},     {0x200, 0x410, 0, 0, 4},
    {0x201, 0x410, 0, 0, 4},  {0x200, 0x410, 0, 0, 0}, {0x201, 0x410, 0, 0, 4}, {0x300, 0, 0, 0, 4},
    {0x300, 0, 0, 0, 0},      {0x500, 0, 0, 0, 7},     {0x500, 0x400, 0, 0, 4},
};

// The five movement tables share one index, the octant worked out in AvCharMoveAnimFor: 0 is
// straight ahead, 4 straight back, 1 to 3 the side with negative cross product, 5 to 7 the other
// side. The three backward octants 3, 4 and 5 give 20, 18 and 19 in every table, so speed and
// stance change only the other directions.
const uint8_t s_moveStatus[8] = {29, 29, 29, 20, 18, 19, 29, 29};
const uint8_t s_moveRun[8] = {30, 30, 26, 20, 18, 19, 25, 30};
const uint8_t s_moveWalk[8] = {24, 28, 26, 20, 18, 19, 25, 27};
const uint8_t s_moveCombat[8] = {21, 23, 26, 20, 18, 19, 25, 22};
const uint8_t s_moveSlow[8] = {17, 17, 17, 20, 18, 19, 17, 17};

// Indexed by pose number minus one; Pose admits only 1 to 5 before reading it.
const uint32_t s_poses[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// Beyond this factor PlaySequence drops back to natural speed instead of clamping: a 2 s sequence
// asked to fit 0.02 s would need 100, so it plays at 1.
constexpr float    SCALE_LIMIT = 50.0f;
constexpr uint32_t DANCE = 0x43394F1D, DANCE_PLAYED = 0x31939CBB;
// Event numbers passed to AvSeqEventTime. Its callers here treat a time that is not finite as
// "this sequence has no such event".
constexpr uint32_t EVENT_HIT = 1, EVENT_STEP_LEFT = 2, EVENT_STEP_RIGHT = 6, EVENT_RELEASE = 19,
                   EVENT_RECOVER = 21;
// Effect ids count only when nonzero and below this value. It is also the default in Skill, so a
// failed skill lookup presents no effect.
constexpr uint32_t EFFECT_NONE = 2077;

}  // namespace

// Bit 0x4 of the result decides in ApplySequenceChange whether the sequence counts as a one-shot
// or a loop. Numbers outside the table give 0, which reads as a loop.
uint32_t IAgentView::AnimPlayFlags(uint32_t animation) {
    return animation < CHAR_ANIMATIONS ? s_anims[animation].play : 0;
}

uint32_t CCharAgent::AnimClass(uint32_t animation) const {
    return animation < CHAR_ANIMATIONS ? s_anims[animation].cls : 0;
}

// ---- choosing ----

uint32_t AvCharMoveAnimFor(const Vec2& v, const Vec2& f, uint32_t baseFlags, bool statusMove, bool player,
                           bool stance) {
    // Speeds are compared squared to put off the root: 99225 is 315 squared and 22500 is 150
    // squared. Zero speed has to leave early, because the direction below divides by the length.
    const float speed2 = v.x * v.x + v.y * v.y;
    if (speed2 == 0.0f) {
        if (baseFlags & AV_AGENT_FLAG_TURN_POSITIVE)
            return 31;
        if (baseFlags & AV_AGENT_FLAG_TURN_NEGATIVE)
            return 32;
        return AV_ANIM_NONE;
    }
    const float length = sqrtf(speed2);
    const float ux = v.x / length, uy = v.y / length;
    // With both vectors of unit length, dot is the cosine of the angle between facing and
    // movement, and the sign of cross tells the side. The limits are the cosines of 22.5 and 67.5
    // degrees, giving eight equal sectors. Facing (1,0) and moving (0,200) gives dot 0 and cross
    // 1, so direction 6; 40000 lies between the two speed limits, so without stance the walk table
    // yields 25.
    const float dot = f.x * ux + f.y * uy;
    const float cross = uy * f.x - f.y * ux;
    uint32_t direction;
    if (dot > 0.92388f)
        direction = 0;
    else if (dot < -0.92388f)
        direction = 4;
    else if (dot > 0.382683f)
        direction = cross >= 0.0f ? 7 : 1;
    else if (dot > -0.382683f)
        direction = cross >= 0.0f ? 6 : 2;
    else
        direction = cross >= 0.0f ? 5 : 3;
    // The status table wins over any speed. Only players reach the run table; other agents stay on
    // the walk or combat table however fast they move.
    const uint8_t* table = statusMove                       ? s_moveStatus
                         : (player && speed2 >= 99225.0f)   ? s_moveRun
                         : speed2 >= 22500.0f               ? (stance ? s_moveCombat : s_moveWalk)
                                                            : s_moveSlow;
    return table[direction];
}

uint32_t CCharAgent::MoveAnim() {
    return AvCharMoveAnimFor({m_velocity.x, m_velocity.y}, m_facing, m_flags, m_dataVisible.TestStatus(0x8),
                             IsPlayer(), (m_viewFlags & AV_CHAR_FLAG_STANCE) != 0);
}

uint32_t CCharAgent::IdleAnim() {
    // The order is the priority: death hides both status bits, and 0x4000 hides 0x2000.
    if (IsDead())
        return 61;
    if (m_dataVisible.status & 0x4000)
        return 0;
    if (m_dataVisible.status & 0x2000)
        return 1;
    // Stance makes the agent restless without drawing a random number; otherwise the class flag
    // gives it a one in four chance. With RandomFloat uniform over 0 to 1, a restless agent then
    // gets 7 in 62.5% of cases and 3 in the rest.
    const bool restless = (m_viewFlags & AV_CHAR_FLAG_STANCE) ||
                          ((ClassOf(m_agent, m_classWord).flags & 0x8000) && RandomFloat() < 0.25f);
    if (restless)
        return RandomFloat() < 0.625f ? 7 : 3;
    return 2;
}

void CCharAgent::MoveOrIdle() {
    // Death is tested before movement because MoveAnim does not look at it: a velocity left over
    // from before would otherwise make a dead agent walk.
    if (IsDead()) {
        Play(61);
        return;
    }
    const uint32_t move = MoveAnim();
    Play(move != AV_ANIM_NONE ? move : IdleAnim());
}

// ---- playing ----

void CCharAgent::Play(uint32_t animation) { PlayTimed(animation, INFINITY); }

// Looks the animation up in the active set for the current weapon kind. When there is no set or no
// entry, the animation still becomes current with AV_SEQ_NONE as its index, so state bits and
// follow-up work without a visible sequence. An infinite duration means natural speed.
void CCharAgent::PlayTimed(uint32_t animation, float duration) {
    uint32_t id = AV_SEQ_NONE, index = AV_SEQ_NONE;
    if (animation < CHAR_ANIMATIONS && ActiveSet() && !CharAnimSetLookup(ActiveSet(), m_weaponKind, animation, &id, &index))
        index = AV_SEQ_NONE;
    PlayAnimation(animation, id, index, duration);
}

void CCharAgent::PlayAnimation(uint32_t animation, uint32_t sequenceId, uint32_t sequenceIndex, float duration) {
    if (!AV_FAULT(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS"))
        return;
    const AnimRow& row = s_anims[animation];
    uint32_t clear = (row.keep & 0x20) ? 0u : (uint32_t)AV_CHAR_STATE_ATTACK_VARIANT;
    // Must run before m_animation is overwritten below, since the bits to drop belong to the
    // animation being left. Bits that the new row also sets are ORed back in, so they last across
    // the change.
    if (m_animation < CHAR_ANIMATIONS)
        clear |= s_anims[m_animation].set;
    const uint32_t before = m_actionState;
    m_actionState = (m_actionState & ~clear) | row.set | row.set2;
    // Comparing the state before and after sends the music cue only when the emote bit flips;
    // going from one emote to another leaves it set and sends nothing.
    if (IsPlayer() && ((before ^ m_actionState) & AV_CHAR_STATE_EMOTE))
        Present(m_agent, AV_PRESENT_MUSIC_CUE, sequenceId, (m_actionState & AV_CHAR_STATE_EMOTE) != 0);
    m_animation = animation;
    PlaySequence(sequenceId, sequenceIndex, duration);
}

// Only records what to play. The model and the triggers are touched later, when Draw calls
// ApplySequenceChange, so several calls between two frames collapse into the last one.
void CCharAgent::PlaySequence(uint32_t sequenceId, uint32_t sequenceIndex, float duration) {
    m_viewFlags |= AV_CHAR_FLAG_SEQ_TIMING;
    // Must compare before m_seqIndex is replaced. ApplySequenceChange sets the variant bit for
    // looping animations, so asking again for the loop already running renews its timing without
    // making the model jump back to the start.
    if (sequenceIndex != m_seqIndex || !(m_actionState & AV_CHAR_STATE_VARIANT))
        m_viewFlags |= AV_CHAR_FLAG_SEQ_RESTART;
    // With nothing to play, a nominal second is used, so that the sequence-end trigger still fires
    // and the chain of animations goes on.
    if (sequenceIndex == AV_SEQ_NONE || !m_model) {
        m_seqDuration = 1.0f;
        m_animScale = 1.0f;
    } else {
        m_seqDuration = AvSeqDuration(m_model, sequenceIndex);
        // A 1.2 s sequence asked to last 0.6 s gets scale 2. Infinite, zero and negative durations
        // all mean natural speed.
        m_animScale = isinf(duration) || duration <= 0.0f ? 1.0f : m_seqDuration / duration;
    }
    if (m_animScale > SCALE_LIMIT) {
        LogMsg(LOG_WARNING, "Animation scale limit exceeded");
        m_animScale = 1.0f;
    }
    m_seqIndex = sequenceIndex;
    m_seqId = sequenceId;
}

void CCharAgent::ApplySequenceChange() {
    const uint32_t play = AnimPlayFlags(m_animation);
    if ((m_viewFlags & AV_CHAR_FLAG_SEQ_RESTART) && m_seqIndex != AV_SEQ_NONE && m_model)
        ModelPlaySequenceIndex(m_model, m_seqIndex, play | ((m_flags & AV_AGENT_FLAG_DRAWN) ? 0 : 0x2));
    // Runs for every recorded request, even one that does not restart the model: a loop that is
    // renewed needs a fresh end trigger too.
    if (m_viewFlags & AV_CHAR_FLAG_SEQ_TIMING) {
        if (play & 0x4)
            m_actionState &= ~AV_CHAR_STATE_VARIANT;
        else
            m_actionState |= AV_CHAR_STATE_VARIANT;
        // Triggers of the previous sequence go first; an old end trigger left pending would report
        // the wrong animation in the middle of the new one.
        TriggerCancelFree(TRIGGER_CHAR_SEQUENCE_END);
        TriggerCancelFree(TRIGGER_CHAR_FOOTSTEP);
        // On maps of kind 1 footsteps need the alert-member flag, on all others the own-agent
        // flag. This limits the footstep triggers to those agents.
        const bool steps = MapKind() == 1 ? (m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER) != 0
                                          : (m_viewFlags & AV_CHAR_FLAG_OWN) != 0;
        if (steps && m_model && m_seqIndex != AV_SEQ_NONE) {
            const float left = AvSeqEventTime(m_model, m_seqIndex, EVENT_STEP_LEFT);
            const float right = AvSeqEventTime(m_model, m_seqIndex, EVENT_STEP_RIGHT);
            if (isfinite(left))
                TriggerAdd(left, TRIGGER_CHAR_FOOTSTEP, 0, 0);
            if (isfinite(right))
                TriggerAdd(right, TRIGGER_CHAR_FOOTSTEP, 1, 0);
        }
        // Real time is the sequence length divided by its scale: 1.2 s at scale 2 ends after 0.6
        // s. The animation number travels along as the trigger's argument.
        TriggerAdd(m_seqDuration / m_animScale, TRIGGER_CHAR_SEQUENCE_END, (int32_t)m_animation, 0);
    }
    m_viewFlags &= ~(AV_CHAR_FLAG_SEQ_RESTART | AV_CHAR_FLAG_SEQ_TIMING);
}

bool CCharAgent::Draw(bool culled, float elapsed, TArray<HGrModel>* models) {
    UpdateAlpha();
    // A scale of 0 counts as 1, so that the model does not stand still.
    float step = (m_animScale == 0.0f ? 1.0f : m_animScale) * elapsed;
    if (step < 0.0f || step >= 10000.0f) {
        LogMsg(LOG_WARNING, "scale=%g elapsed=%g", (double)m_animScale, (double)elapsed);
        step = 0.0f;
    }
    // Comes before the model and culling checks, so that end triggers are armed for agents that
    // have no model or are out of sight.
    if (m_viewFlags & (AV_CHAR_FLAG_SEQ_RESTART | AV_CHAR_FLAG_SEQ_TIMING))
        ApplySequenceChange();
    if (!m_model)
        return false;
    AvCharShadowStep(this, culled, elapsed);
    // A culled model is still advanced, only without being added to the draw list, so it is at the
    // right point of its sequence when it comes back into view.
    if (culled) {
        ModelAnimate(m_model, step, nullptr, 0);
        return false;
    }
    ModelAnimate(m_model, step, models, 0);
    DrawBar(models);
    // Happens once, on the first frame really drawn; culled frames return earlier. Until then
    // ApplySequenceChange adds 0x2 to the play flags.
    if (!(m_flags & AV_AGENT_FLAG_DRAWN)) {
        m_flags |= AV_AGENT_FLAG_DRAWN;
        ApplyTint();
    }
    return true;
}

// ---- what follows an animation ----

void CCharAgent::SequenceEnd(uint32_t ended) {
    // Chooses the successor by the number of the animation that ended. Loops renew themselves,
    // one-shots lead to a loop, to movement or to idle, and a number with no branch here changes
    // nothing.
    if (ended <= 2) {
        Play(ended);
    } else if (ended == 3) {
        Play((m_viewFlags & AV_CHAR_FLAG_STANCE) ? (RandomFloat() < 0.625f ? 7 : 3) : IdleAnim());
    } else if (ended >= 4 && ended <= 7) {
        // Each of 4 to 7 leads into the animation four below it, so 7 is followed by 3, whose own
        // end then draws between 7 and 3 while in stance.
        Play(ended - 4);
    } else if (ended == 12 || ended == 58 || ended == 59) {
        Play(IdleAnim());
    } else if (ended == 13 || ended == 60) {
        // Calls PlaySequence directly, not Play: the sequence may have been chosen by id rather
        // than from the animation set, and a fresh lookup would replace it.
        PlaySequence(m_seqId, m_seqIndex, INFINITY);
    } else if ((ended >= 17 && ended <= 20) || (ended >= 24 && ended <= 30)) {
        PlaySequence(m_seqId, m_seqIndex, INFINITY);
    } else if (ended >= 35 && ended <= 40) {
        Play(m_animation);
    } else if (ended >= 41 && ended <= 52) {
        // Stance comes first because both MoveAnim and IdleAnim read the stance flag when
        // MoveOrIdle picks what follows the strike or cast.
        StanceOn();
        MoveOrIdle();
    } else if ((ended >= 8 && ended <= 11) || (ended >= 14 && ended <= 16) || ended == 33 || ended == 34 ||
               ended == 55) {
        MoveOrIdle();
    } else if (ended == 56) {
        // 57 is the loop that bridges the gap until the knock-down end trigger set by KnockDown.
        // If the set has no 57, nothing new is started.
        uint32_t id = 0, index = 0;
        if (CurrentClass() <= 512 && ActiveSet() && CharAnimSetLookup(ActiveSet(), m_weaponKind, 57, &id, &index))
            PlayAnimation(57, id, index, INFINITY);
    } else if (ended == 57) {
        Play(57);
    } else if (ended == 62) {
        FlushActions();
        if (m_viewFlags & AV_CHAR_FLAG_LOCAL)
            UiMsgBroadcast<UI_MSG_OWN_AGENT_DIED>();
        Present(m_agent, AV_PRESENT_SHADOW_FADE, 5000);
    }
}

// ---- attacks and skills ----

void CCharAgent::SetAttackSpeed(float interval, float modifier) {
    // Zero is reported and ignored, separately for each value, so the earlier interval or modifier
    // stays in force.
    AV_FAULT(interval != 0.0f, "base");
    AV_FAULT(modifier != 0.0f, "modifier");
    if (interval != 0.0f)
        m_attackInterval = interval;
    if (modifier != 0.0f)
        m_attackModifier = modifier;
}

// Makes the sequence's hit event fall on the wanted hit time t, either by stretching the sequence
// or by starting it late, then schedules the swing, impact, hit, hand-link and recover triggers
// around t. streak is changed only for main-hand kinds 5 and 28 and otherwise keeps the caller's
// value. playback gets the length of the sequence itself, without any delay before it.
void CCharAgent::AttackTiming(uint32_t animation, uint32_t sequenceId, uint32_t index, bool critical, float duration,
                              uint32_t streakClass, uint32_t trail, uint32_t* streak, float* playback,
                              float* hitTime) {
    float hit = m_model ? AvSeqEventTime(m_model, index, EVENT_HIT) : INFINITY;
    // A missing hit event becomes a tiny time rather than zero, so the division by hit below stays
    // defined.
    if (!isfinite(hit))
        hit = 0.001f;
    float release = INFINITY;
    if (m_mainHandKind == 5 || m_mainHandKind == 28)
        *streak = trail;
    if (m_mainHandKind == 5 && m_model)
        release = AvSeqEventTime(m_model, index, EVENT_RELEASE);
    // The callers lengthen a critical's duration by 1.25, and 1.25 times 0.4 is 0.5, so a critical
    // lands at the same moment as a normal attack: half the modified interval.
    const float t = duration * (critical ? 0.4f : 0.5f);
    float recover = m_model ? AvSeqEventTime(m_model, index, EVENT_RECOVER) : INFINITY;
    if (!isfinite(recover) && critical)
        recover = duration * 0.3f + t;
    const float natural = m_model && index != AV_SEQ_NONE ? AvSeqDuration(m_model, index) : 1.0f;
    float out = natural;
    // Too little time for the natural wind-up, so the whole sequence is scaled. With t 0.5, hit
    // 0.6 and natural length 1.2, k is 0.833 and the length 1.0, which puts the event at 0.5. The
    // 0.05 margin stretches slightly rather than inserting a very short wait.
    if (t <= hit + 0.05f) {
        const float k = t / hit;
        out = natural * k;
        release *= k;
        recover *= k;
        PlayAnimation(animation, sequenceId, index, out);
        if (streakClass && GetAlphaLevel())
            Present(m_agent, AV_PRESENT_STREAK, streakClass, FloatBits(t));
    } else {
        // There is time to spare, so 35 plays first and the strike starts late at natural speed.
        // With t 1.0 and hit 0.6 the strike begins at 0.4 and its event falls on 1.0; release and
        // recover move by the same 0.4.
        const float delay = t - hit;
        release += delay;
        recover += delay;
        Play(35);
        // Animation in the top byte, morph flag in bit 23, seven bits of streak class from bit 16,
        // sequence index in the low 16. Animation 41, class 1, index 0x12 without morph gives
        // 0x29010012.
        const uint32_t packed = (animation << 24) | (m_animSetMorph ? 0x800000u : 0u) | ((streakClass & 0x7F) << 16) |
                                (index & 0xFFFF);
        TriggerAdd(delay, TRIGGER_CHAR_STRIKE, (int32_t)sequenceId, packed);
    }
    TriggerAdd(t - 0.1f, TRIGGER_CHAR_SWING, 0, 0);
    TriggerAdd(t - 0.05f, TRIGGER_CHAR_IMPACT, 0, 0);
    TriggerAdd(t, TRIGGER_CHAR_HIT, 0, 0);
    if (isfinite(release))
        TriggerAdd(release, TRIGGER_CHAR_HAND_LINK, 0, 0);
    if (isfinite(recover)) {
        TriggerAdd(fmaxf(recover - 0.05f, 0.0f), TRIGGER_CHAR_SWING, 0, 0);
        TriggerAdd(recover, TRIGGER_CHAR_RECOVER, 0, 0);
    }
    *playback = out;
    *hitTime = t;
}

void CCharAgent::RunAttack(ActionChar* action) {
    AV_FAULT(m_attackInterval != 0.0f, "m_attackInterval");
    AV_FAULT(m_attackModifier != 0.0f, "m_attackModifier");
    const bool critical = action->p[3] != 0;
    // Critical outranks p[2], and p[2] outranks the attack-variant bit, which only decides between
    // 44 and 41.
    const uint32_t animation = critical          ? 42
                             : action->p[2]      ? 43
                             : (m_actionState & AV_CHAR_STATE_ATTACK_VARIANT) ? 44
                                                                              : 41;
    const float interval = m_attackInterval != 0.0f ? m_attackInterval : 1.0f;
    const float duration = m_attackModifier * interval * (critical ? 1.25f : 1.0f);
    uint32_t streakClass = 1, trail = 2;
    if (((m_dataVisible.status >> 24) & 0x7F) == 2) {
        switch (m_mainHandKind) {
        case 35: streakClass = 9; break;
        case 27: streakClass = 10; break;
        case 36: streakClass = 10; trail = 10; action->p[1] = 10; break;
        case 15: streakClass = 11; break;
        default: break;
        }
    }
    uint32_t id = AV_SEQ_NONE, index = AV_SEQ_NONE;
    if (ActiveSet() && !CharAnimSetLookup(ActiveSet(), m_weaponKind, animation, &id, &index))
        index = AV_SEQ_NONE;
    // Read after the switch, because kind 36 writes its own streak into p[1] there.
    uint32_t streak = action->p[1];
    float playback = 0.0f, hit = 0.0f;
    AttackTiming(animation, id, index, critical, duration, streakClass, trail, &streak, &playback, &hit);
    m_streakClass = (uint8_t)streak;
    if (CCharAgent* target = AvCharFind(action->p[0]))
        target->StanceOn();
    FinishAction(action);
}

namespace {

struct Skill {
    uint32_t type = 0, flags = 0, custom[2] = {0, 0}, effectId = EFFECT_NONE;
    float    activation = 0.0f;
    uint8_t  streak = 0;
};

// Gives usable values even without a skill source: a failed lookup discards whatever was partly
// filled in, and an activation that is negative or not finite becomes 0.
Skill SkillOf(uint32_t id) {
    Skill s;
    if (Ops().skillGet && !Ops().skillGet(id, &s.type, &s.flags, &s.activation, s.custom, &s.effectId, &s.streak))
        s = Skill();
    if (!isfinite(s.activation) || s.activation < 0.0f)
        s.activation = 0.0f;
    return s;
}

// The skill's own sequence (the first of its custom ids the model has for
// the weapon kind), else the animation's; AV_SEQ_NONE for both when neither.
void SkillSequence(CharAnimSet* set, uint32_t weaponKind, const Skill& skill, uint32_t animation, uint32_t* id,
                   uint32_t* index) {
    *id = *index = AV_SEQ_NONE;
    if (!set)
        return;
    // Custom ids are tried in order and zero entries skipped. Lookup by the animation number is
    // only the fallback.
    for (uint32_t custom : skill.custom) {
        if (custom && CharAnimSetFindByKind(set, weaponKind, custom, index)) {
            *id = custom;
            return;
        }
    }
    if (!CharAnimSetLookup(set, weaponKind, animation, id, index))
        *index = AV_SEQ_NONE;
}

}  // namespace

void CCharAgent::RunSkillUse(ActionChar* action) {
    m_skillId = (uint16_t)action->p[2];
    const Skill skill = SkillOf(m_skillId);
    const bool critical = action->p[3] != 0;
    if (skill.effectId && skill.effectId < EFFECT_NONE)
        Present(m_agent, AV_PRESENT_GHOST_FILE, skill.effectId, 1);
    float hit = skill.activation, playback = skill.activation;
    // Only type 14 is timed like a weapon attack. For every other type no animation starts here,
    // and the message carries the plain activation time as both hit and playback.
    if (skill.type == 14) {
        uint32_t index, id;
        // The sequence is looked up under 41 or 42 but played as animation 45, whose row sets no
        // state bits.
        SkillSequence(ActiveSet(), m_weaponKind, skill, critical ? 42 : 41, &id, &index);
        const float interval = skill.activation != 0.0f ? skill.activation
                             : m_attackInterval != 0.0f ? m_attackInterval
                                                        : 1.0f;
        const float duration = m_attackModifier * interval * (critical ? 1.25f : 1.0f);
        uint32_t streak = skill.streak;
        AttackTiming(45, id, index, critical, duration, skill.streak, skill.streak ? skill.streak : 2, &streak,
                     &playback, &hit);
        action->p[1] = streak;
        m_streakClass = (uint8_t)streak;
        if (CCharAgent* target = AvCharFind(action->p[0]))
            target->StanceOn();
    }
    UiMsgSkillTiming msg = {m_agent, m_skillId, hit, playback};
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_TIMING>(&msg);
    FinishAction(action);
}

void CCharAgent::RunSkillActivate(ActionChar* action) {
    const AgentId target = action->p[0];
    m_skillId = (uint16_t)action->p[1];
    const Skill skill = SkillOf(m_skillId);
    float a = skill.activation;
    // The override serves one activation: it is reset to infinity right after, whether or not it
    // was used.
    if (isfinite(m_castOverride) && m_castOverride >= 0.0f)
        a = m_castOverride;
    m_castOverride = INFINITY;
    if (skill.effectId && skill.effectId < EFFECT_NONE)
        Present(m_agent, AV_PRESENT_GHOST_FILE, skill.effectId, 1);
    if (a < 0.1f) {
        TriggerAdd(a, TRIGGER_CHAR_HIT, 0, 0);
    } else {
        const bool self = !target || target == m_agent;
        uint32_t loop, release;
        // Picks a loop for the wait and a matching release. Flag 0x100 has its own pairs;
        // otherwise the target decides the loop and the cast time the release. A 1.0 s cast on
        // oneself uses 36 and 50, a 2.0 s cast on another agent 37 and 49.
        if (skill.flags & 0x100) {
            release = skill.type == 22 ? 46 : 47;
            loop = skill.type == 22 ? 38 : 39;
        } else {
            loop = self ? 36 : 37;
            release = a <= 0.667f ? 52 : a <= 1.5f ? (self ? 50 : 51) : (self ? 48 : 49);
        }
        uint32_t id, index;
        SkillSequence(ActiveSet(), m_weaponKind, skill, release, &id, &index);
        float e = m_model ? AvSeqEventTime(m_model, index, EVENT_HIT) : INFINITY;
        if (!isfinite(e))
            e = 0.0f;
        // With a 2.0 s cast and a release event at 0.5, the loop runs 1.5 s and the release then
        // hits at 2.0. If the time is too short, the release starts at once and is scaled: cast
        // 0.5, event 0.6 and length 1.2 give a length of 1.0.
        if (a - e > 0.1f) {
            Play(loop);
            // Unlike the strike's packing, the morph flag sits in bit 24 here, with the release
            // animation below it from bit 16.
            const uint32_t packed = (m_animSetMorph ? 0x1000000u : 0u) | (release << 16) | (index & 0xFFFF);
            TriggerAdd(a - e, TRIGGER_CHAR_CAST_RELEASE, (int32_t)id, packed);
        } else {
            const float natural = m_model && index != AV_SEQ_NONE ? AvSeqDuration(m_model, index) : 1.0f;
            PlayAnimation(release, id, index, e > 0.0f ? natural * a / e : natural);
        }
        TriggerAdd(a, TRIGGER_CHAR_HIT, 0, 0);
    }
    UiMsgSkillTiming msg = {m_agent, m_skillId, a, a};
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_TIMING>(&msg);
    FinishAction(action);
}

void CCharAgent::RunEmote(ActionChar* action) {
    const uint32_t q = action->p[0], flags = action->p[1], variant = action->p[2];
    if (CurrentClass() > 32) {
        FinishAction(action);
        return;
    }
    const uint32_t animation = (flags & 0x10) ? 13 : 12;
    // A looping emote already running is left alone, so that it does not start over.
    if ((flags & 0x10) && (flags & 0x8) && q == m_seqId) {
        FinishAction(action);
        return;
    }
    // Needed because PlaySequence would not restart a loop with an unchanged index; without flag
    // 0x8 the emote has to begin from the start.
    if ((flags & 0x10) && !(flags & 0x8))
        m_viewFlags |= AV_CHAR_FLAG_SEQ_RESTART;
    if (!(flags & 0x8))
        m_viewFlags &= ~AV_CHAR_FLAG_DANCERS;
    // Dancer ghosts and props (and which dance plays) are the attachments'.
    const uint32_t played = AvCharEmoteAttach(this, q, flags);
    const uint32_t index = m_model ? AvSeqChoose(m_model, played, variant) : AV_SEQ_NONE;
    if (index == AV_SEQ_NONE)
        MoveOrIdle();
    else
        PlayAnimation(animation, played, index, INFINITY);
    FinishAction(action);
}

void CCharAgent::RunFlourish(ActionChar* action) {
    static const uint32_t s_flourish[11][2] = {
        {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013}, {0x4EF90442, 0x51A96BA6},
        {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742}, {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742},
        {0x3730E015, 0x3730E015}, {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2},
    };
    const AvCharClass cls = ClassOf(m_agent, m_classWord);
    // Professions beyond 10 fall back to row 0, which keeps the table index in range.
    const uint32_t row = cls.profession <= 10 ? cls.profession : 0;
    const uint32_t id = s_flourish[row][cls.appearance6 == 1 ? 0 : 1];
    const uint32_t index = m_model ? AvSeqChoose(m_model, id, 0) : AV_SEQ_NONE;
    if (index != AV_SEQ_NONE)
        PlayAnimation(12, id, index, INFINITY);
    if (action->p[1])
        Present(m_agent, AV_PRESENT_GHOST_FILE, action->p[1] > 1 ? 2 : 1, 1);
    FinishAction(action);
}

void CCharAgent::RunTiered(ActionChar* action) {
    const uint32_t id = action->p[0];
    const uint32_t index = m_model ? AvSeqChoose(m_model, id, 0) : AV_SEQ_NONE;
    if (index != AV_SEQ_NONE)
        PlayAnimation(12, id, index, INFINITY);
    if (action->code == ACTION_CHAR_ANIM_TIER) {
        // Steps of three starting at 3, held to 0 to 4: 9 gives 2, 15 gives 4, 30 still gives 4.
        // The cast to signed comes before the subtraction, so values below 3 do not wrap to a huge
        // tier.
        const int32_t tier = ((int32_t)action->p[1] - 3) / 3;
        Present(m_agent, AV_PRESENT_GHOST_FILE, (uint32_t)(tier < 0 ? 0 : tier > 4 ? 4 : tier), 1);
    } else if (action->p[1]) {
        Present(m_agent, AV_PRESENT_GHOST_FILE, action->p[1] > 12 ? 12 : action->p[1], 1);
    }
    FinishAction(action);
}

// ---- knock-down, pose, cinematics ----

void CCharAgent::KnockDown(float length) {
    if (CurrentClass() > 513 || !isfinite(length) || length < 0.0f)
        return;
    uint32_t id56 = 0, i56 = 0, id58 = 0, i58 = 0;
    // The split into fall, lie and rise needs both 56 and 58. Without either one, 58 alone is
    // fitted to the whole length.
    const bool both = ActiveSet() && m_model && CharAnimSetLookup(ActiveSet(), m_weaponKind, 56, &id56, &i56) &&
                      CharAnimSetLookup(ActiveSet(), m_weaponKind, 58, &id58, &i58);
    if (!both) {
        PlayTimed(58, length);
        return;
    }
    float d56 = AvSeqDuration(m_model, i56), d58 = AvSeqDuration(m_model, i58);
    // If fall and rise do not fit, both shrink in proportion: 1.0 and 2.0 s within 1.5 s become
    // 0.5 and 1.0. With length to spare they keep their natural speed and 57 fills the middle.
    if (d56 + d58 > length && d56 + d58 > 0.0f) {
        const float k = length / (d56 + d58);
        d56 *= k;
        d58 *= k;
    }
    // An agent already down does not fall again; its pending end is cancelled and set anew below,
    // which restarts the time on the ground.
    if ((m_animation == 56 || m_animation == 57) && (m_actionState & AV_CHAR_STATE_KNOCKED))
        TriggerCancelOne(TRIGGER_CHAR_KNOCKDOWN_END);
    else
        PlayAnimation(56, id56, i56, d56);
    // Fires early enough for the rise to end exactly at length. The rise's duration goes along as
    // raw float bits, since the argument is an integer.
    TriggerAdd(length - d58, TRIGGER_CHAR_KNOCKDOWN_END, 0, FloatBits(d58));
}

void CCharAgent::Pose() {
    m_viewFlags |= AV_CHAR_FLAG_POSED;
    const uint8_t pose = m_dataVisible.pose;
    // The pose's own sequence is played under animation 16. An unknown pose, or a model lacking
    // the sequence, falls back to the set's entry for 16.
    if (pose >= 1 && pose <= 5 && m_model) {
        const uint32_t index = AvSeqChoose(m_model, s_poses[pose - 1], 0);
        if (index != AV_SEQ_NONE) {
            PlayAnimation(16, s_poses[pose - 1], index, INFINITY);
            return;
        }
    }
    Play(16);
}

// Returns 0 if an animation of higher class holds the agent, -1 if the model lacks the sequence,
// and otherwise the index chosen.
int32_t CCharAgent::PlayCinematic(uint32_t sequenceId, bool loop, uint32_t variant) {
    if (CurrentClass() > 768)
        return 0;
    const uint32_t index = m_model ? AvSeqChoose(m_model, sequenceId, variant) : AV_SEQ_NONE;
    if (index == AV_SEQ_NONE)
        return -1;
    PlayAnimation(loop ? 60 : 59, sequenceId, index, INFINITY);
    return (int32_t)index;
}

// Deformer sequences (faces of a cinematic) lie as layers on the bones of
// their deformer sets, on whichever model the view shows (a morph's too):
// started whole, clamped, and frozen unless the script loops them.
void CCharAgent::DeformerStart(uint32_t sequenceId, bool loop) {
    if (m_model)
        ModelAddSequenceLayer(m_model, sequenceId, 1.0f, loop ? MODEL_PLAY_CLAMP : MODEL_PLAY_CLAMP | MODEL_PLAY_FROZEN);
}

void CCharAgent::DeformerStop(uint32_t sequenceId) {
    if (m_model)
        ModelRemoveSequenceLayer(m_model, sequenceId);
}

void CCharAgent::DeformerWeight(uint32_t sequenceId, float weight) {
    if (m_model)
        ModelSetSequenceLayerWeight(m_model, sequenceId, weight);
}

void CCharAgent::EndCinematic() {
    // Only the loop 60 has to be stopped here, since SequenceEnd would renew it without end; 59
    // goes to idle by itself.
    if (m_animation == 60)
        MoveOrIdle();
    SetSlot(0, m_slots[0]);
    SetSlot(1, m_slots[1]);
}
