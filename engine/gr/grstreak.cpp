/*
 * Turns the motion of two edge points into a textured ribbon of quads. GrStreakAddEmitter sizes a
 * ring of samples for the new emitter; GrStreakUpdateEmitter then runs CIGrStreak::Update, which
 * ages the stored samples, drops new ones at the fixed period and appends the live one. The update
 * also refits the emitter's box, and GrStreakUpdateBounds joins these boxes, so it belongs after
 * the emitter updates of a frame. OutputVertices reads the rings and relies on m_totalSegments
 * matching the sample counts, which GrStreakUpdateEmitter keeps in step.
 */
#include "engine/gr/grstreak.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"

#include <math.h>
#include <string.h>

namespace {

// The ring's samples run from head over count slots, modulo capacity; after an update the newest
// is the live one. The destructor frees the ring, so an Emitter must not be copied: both copies
// would delete the same array.
struct Emitter {
    uint32_t        color = 0xFFFFFFFF;
    // Time, or distance, since the last drop; an update leaves it below dropPeriod.
    float           timer = 0;
    float           dropPeriod;
    bool            first = true;
    uint32_t        flags;
    GrVec3          prevA[2] = {}, prevB[2] = {};  // [0] the frame before the last, [1] the last
    float           lifetime;
    GrVec3          boundMin, boundMax;
    uint32_t        capacity;
    uint32_t        count = 0;
    uint32_t        head = 0;  // the oldest
    GrStreakSample* samples;
    float           textureScale;
    // The periods of the drops made, added up; dropClock + timer is the present on the scale of
    // dropTime.
    float           dropClock = 0;

    ~Emitter() { delete[] samples; }

    GrStreakSample& At(uint32_t i) { return samples[(head + i) % capacity]; }
    const GrStreakSample& At(uint32_t i) const { return samples[(head + i) % capacity]; }
    void Widen(const GrVec3& p) {
        boundMin = {fminf(boundMin.x, p.x), fminf(boundMin.y, p.y), fminf(boundMin.z, p.z)};
        boundMax = {fmaxf(boundMax.x, p.x), fmaxf(boundMax.y, p.y), fmaxf(boundMax.z, p.z)};
    }
    void DropOldest() {
        head = (head + 1) % capacity;
        --count;
    }
    // The slot still holds its former contents, so the caller fills every field. With capacity 7,
    // head 2 and count 7, the oldest goes first (head 3, count 6) and the slot handed out is (3 +
    // 6) % 7 = 2.
    GrStreakSample& Append() {
        if (count == capacity)
            DropOldest();
        return samples[(head + count++) % capacity];
    }
};

// Q(s; p0, p1, p2): from p1 (s = 0) to p2 (s = 1), p0 the point before p1.
GrVec3 Trail(float s, const GrVec3& p0, const GrVec3& p1, const GrVec3& p2) {
    // The weights add up to 1 for every s. They are 0, 1, 0 at s = 0 and 0, 0, 1 at s = 1, so the
    // curve meets p1 and p2; at s = 0.5 they are -0.09375, 0.6875 and 0.40625. The slope at p1 is
    // (p2 - p0) / 2, which is how the earlier frame bends the path.
    float s2 = s * s, s3 = s2 * s;
    float w0 = -0.25f * s3 + 0.75f * s2 - 0.5f * s;
    float w1 = 0.5f * s3 - 1.5f * s2 + 1;
    float w2 = -0.25f * s3 + 0.75f * s2 + 0.5f * s;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y, w0 * p0.z + w1 * p1.z + w2 * p2.z};
}

}  // namespace

class CIGrStreak : public CIGrDynGeometry {
public:
    explicit CIGrStreak(uint32_t transformIndex) : CIGrDynGeometry(transformIndex) {}

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    uint32_t GetIndexCount() const override {
        // Empty emitters are left out because count - 1 would wrap for an unsigned 0.
        uint32_t count = 0;
        for (const Emitter* emitter : m_emitters)
            if (emitter->count)
                count += 6 * (emitter->count - 1);
        return count;
    }
    uint32_t GetVertexCount() const override { return m_totalSegments * 2; }
    void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                            uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view, bool* transformed,
                            uint32_t drawFlags) override;

    void Update(Emitter* emitter, float t, const GrVec3& a, const GrVec3& va, const GrVec3& b, const GrVec3& vb);

    TOwnedPtrArray<Emitter> m_emitters{64};
    // The sum of the emitters' sample counts, not of the quads between them.
    uint32_t                m_totalSegments = 0;
    // The sum of the ring sizes. Its limit of 32768 samples gives 65536 vertices, the last at
    // index 65535.
    uint32_t                m_totalCapacity = 0;
};

// The live sample is taken off first and appended last, so the drops made between land in order of
// age and the oldest stays at head.
void CIGrStreak::Update(Emitter* e, float t, const GrVec3& a, const GrVec3& va, const GrVec3& b,
                        const GrVec3& vb) {
    // An inverted box: the first point widened into it sets both corners.
    e->boundMin = {INFINITY, INFINITY, INFINITY};
    e->boundMax = {-INFINITY, -INFINITY, -INFINITY};
    // With the earlier points equal to the first one, Trail does not sweep in from the origin and
    // the distance moved is 0.
    if (e->first) {
        e->prevA[0] = e->prevA[1] = a;
        e->prevB[0] = e->prevB[1] = b;
        e->first = false;
    }
    // A lone sample stays, so the live sample of the first update becomes the start of the ribbon.
    if (e->count > 1)
        --e->count;  // the live sample of the last update
    // From here on t is a length, so lifetime, dropPeriod and the velocities are per unit of
    // distance as well.
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        GrVec3 moved = GrVecSub(a, e->prevA[1]);
        t = sqrtf(GrVecDot(moved, moved));
    }
    // The negated comparison also catches NaN, which would otherwise spread into every sample.
    if (!(t >= 0) || !IGrIsFinite(t))
        t = 0;

    // Ageing; the trail keeps one sample beyond the last living one.
    float step = t / e->lifetime;
    for (uint32_t i = 0; i < e->count;) {
        // The oldest goes only when its follower dies too, so the ribbon fades out at a sample of
        // life 0. With lives 0.05, 0.15, 0.3 and a step of 0.1 they become 0, 0.05, 0.2; the next
        // step drops the first. The index stays at 0 because the follower has moved into its
        // place.
        if (i == 0 && e->count > 1 && e->At(1).life <= step) {
            e->DropOldest();
            continue;
        }
        GrStreakSample& sample = e->At(i);
        sample.life = sample.life - step > 0 ? sample.life - step : 0;
        sample.edgeA = IGrVecMad(sample.edgeA, sample.velocityA, t);
        sample.edgeB = IGrVecMad(sample.edgeB, sample.velocityB, t);
        e->Widen(sample.edgeA);
        e->Widen(sample.edgeB);
        ++i;
    }

    e->timer += t;
    // Skips whole periods whose samples would be dead already. With lifetime 1, period 0.25 and
    // timer 3.1, 8 periods go and 1.1 is left, which makes 4 drops, the first with a life of 0.15.
    if (e->timer > e->lifetime)
        e->timer -= e->dropPeriod * nearbyintf((e->timer - e->lifetime) / e->dropPeriod);
    if (!IGrIsFinite(e->timer) || e->timer < 0)
        e->timer = 0;
    // At most a ring's worth of drops: older ones would be overwritten.
    for (uint32_t dropped = 0; t > 0 && e->timer >= e->dropPeriod; ++dropped) {
        if (dropped >= e->capacity) {
            e->timer = fmodf(e->timer, e->dropPeriod);
            break;
        }
        e->dropClock += e->dropPeriod;
        e->timer -= e->dropPeriod;
        // After the subtraction the timer is the time since this drop, so s is the drop's place
        // within the frame. With t = 0.1, period 0.04 and 0.01 left from before, drops fall at s =
        // 0.3 and s = 0.7, and 0.03 stays in the timer.
        float s = (t - e->timer) / t;
        GrStreakSample& sample = e->Append();
        // Trail gives the edge at the moment of the drop; the velocity carries it on over the time
        // since, as ageing would have done.
        sample.edgeA = IGrVecMad(Trail(s, e->prevA[0], e->prevA[1], a), va, e->timer);
        sample.edgeB = IGrVecMad(Trail(s, e->prevB[0], e->prevB[1], b), vb, e->timer);
        sample.velocityA = va;
        sample.velocityB = vb;
        sample.life = 1 - e->timer / e->lifetime;
        sample.dropTime = e->dropClock;
        e->Widen(sample.edgeA);
        e->Widen(sample.edgeB);
    }
    // Shifted only after the drops, since Trail needs the points of the two frames before this
    // one.
    e->prevA[0] = e->prevA[1];
    e->prevB[0] = e->prevB[1];
    e->prevA[1] = a;
    e->prevB[1] = b;
    GrStreakSample& live = e->Append();
    live = {a, b, va, vb, 1, e->dropClock + e->timer};
    e->Widen(a);
    e->Widen(b);
}

void CIGrStreak::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                                uint16_t* indices, const GrMatrix*, const GrMatrix*, bool* transformed,
                                uint32_t drawFlags) {
    if (vertexCount != m_totalSegments * 2 || fvf != CloudVertex::Fvf || indexCount != GetIndexCount())
        IGrDynFxCountMismatch("Streak", fvf, vertexCount, indexCount, CloudVertex::Fvf, m_totalSegments * 2,
                              GetIndexCount());
    *transformed = false;
    // Another format means another vertex layout, so nothing is written. Wrong counts alone go on
    // with the emitters that fit.
    if (fvf != CloudVertex::Fvf)
        return;
    auto* pv = (CloudVertex*)vertices;
    CloudVertex* pvTerm = pv + vertexCount;
    uint16_t* pi = indices;
    uint16_t* piTerm = indices + indexCount;
    uint32_t c = 0;
    for (const Emitter* e : m_emitters) {
        // Only whole emitters that fit the destinations.
        if (e->count == 0 || (uint32_t)(pvTerm - pv) < 2 * e->count ||
            (uint32_t)(piTerm - pi) < 6 * (e->count - 1))
            continue;
        uint32_t rgb = e->color & 0x00FFFFFF;
        float colorAlpha = (float)(e->color >> 24);
        float now = e->dropClock + e->timer;
        for (uint32_t i = 0; i < e->count; ++i) {
            const GrStreakSample& sample = e->At(i);
            // A life of 0.5 under a colour alpha of 200 gives 100. GR_STREAK_NO_FADE passes over
            // the colour's own alpha as well.
            uint32_t alpha = (e->flags & GR_STREAK_NO_FADE) ? 255 : (uint32_t)floorf(sample.life * colorAlpha);
            uint32_t color = rgb | (alpha > 255 ? 255 : alpha) << 24;
            if (drawFlags & GR_DRAW_FLAG_DIM)
                color = IGrColorHalve(color);
            // Without the flag, u is 1 at the live sample, whose dropTime equals now, and 1 -
            // textureScale at a sample one lifetime old. With it, a sample keeps its u from drop
            // to death.
            float u = (e->flags & GR_STREAK_FIXED_TEXTURE)
                          ? e->textureScale * sample.dropTime / e->lifetime
                          : e->textureScale * (sample.dropTime - now) / e->lifetime + 1;
            *pv++ = {sample.edgeA.x, sample.edgeA.y, sample.edgeA.z, color, u, 0};
            *pv++ = {sample.edgeB.x, sample.edgeB.y, sample.edgeB.z, color, u, 1};
        }
        // c is the first vertex of the current pair. Three samples use vertices 0 to 5 with quads
        // starting at 0 and 2; c is then 4, and the step of 2 after the loop moves it to 6, so no
        // quad joins two emitters.
        for (uint32_t i = 0; i + 1 < e->count; ++i, c += 2) {
            const uint16_t quad[6] = {(uint16_t)c,       (uint16_t)(c + 2), (uint16_t)(c + 3),
                                      (uint16_t)c,       (uint16_t)(c + 3), (uint16_t)(c + 1)};
            memcpy(pi, quad, sizeof(quad));
            pi += 6;
        }
        c += 2;
    }
}

CIGrStreak* IGrStreakFromHandle(HGrStreak streak) { return IGrDynFxFromHandle<CIGrStreak>(streak); }

HGrStreak GrStreakCreate(uint32_t transformIndex) {
    if (transformIndex >= GR_FVF_MAX_MATRICES) {
        LogMsg(LOG_WARNING, "Streak refused: transform %u.\n", transformIndex);
        return nullptr;
    }
    ASSERT(PropIsInteractive());
    auto* streak = new CIGrStreak(transformIndex);
    return (HGrStreak)HandleCreate(streak, "HGrStreak", GR_GEOMETRY_KEY);
}

int GrStreakAddEmitter(HGrStreak handle, float lifetime, float dropPeriod, float textureScale, uint32_t flags) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    if (!streak)
        return -1;
    float ratio = ceilf(lifetime / dropPeriod);
    // Cannot wrap, since an accepted ring never takes more than the room left.
    uint32_t room = GR_STREAK_MAX_SAMPLES - streak->m_totalCapacity;
    // The tests are negated so that a NaN is refused too; the ratio is converted to an integer
    // only after they pass.
    if (!(dropPeriod > 0) || !(lifetime > 0) || !IGrIsFinite(lifetime) || !IGrIsFinite(dropPeriod) || !IGrIsFinite(textureScale) ||
        !(ratio + 3 <= (float)room)) {
        LogMsg(LOG_WARNING, "Streak emitter refused: lifetime %g, drop period %g, texture scale %g.\n", lifetime,
               dropPeriod, textureScale);
        return -1;
    }
    auto* emitter = new Emitter();
    emitter->dropPeriod = dropPeriod;
    emitter->flags = flags;
    emitter->lifetime = lifetime;
    emitter->textureScale = textureScale;
    // The drops of one lifetime and three more slots, two of which serve the faded tail sample and
    // the live one. Lifetime 1 and period 0.3 give 4 + 3 = 7.
    emitter->capacity = (uint32_t)ratio + 3;
    emitter->samples = new GrStreakSample[emitter->capacity];
    emitter->boundMin = {INFINITY, INFINITY, INFINITY};
    emitter->boundMax = {-INFINITY, -INFINITY, -INFINITY};
    streak->m_totalCapacity += emitter->capacity;
    return (int)streak->m_emitters.Add(emitter);
}

// An index out of range trips the check and gives null, on which the callers do nothing.
static Emitter* StreakEmitter(CIGrStreak* streak, uint32_t emitter) {
    ASSERT_TEXT(emitter < streak->m_emitters.Count(), "emitter < m_emitters.Count()");
    return emitter < streak->m_emitters.Count() ? streak->m_emitters[emitter] : nullptr;
}

void GrStreakSetEmitterColor(HGrStreak handle, uint32_t emitter, uint32_t color) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    if (Emitter* e = streak ? StreakEmitter(streak, emitter) : nullptr)
        e->color = color;
}

void GrStreakUpdateEmitter(HGrStreak handle, uint32_t emitter, float seconds, const GrVec3& edgeA,
                           const GrVec3& velocityA, const GrVec3& edgeB, const GrVec3& velocityB) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    Emitter* e = streak ? StreakEmitter(streak, emitter) : nullptr;
    if (!e)
        return;
    // The old count is taken before the update changes it; the total includes it, so the unsigned
    // subtraction below cannot wrap.
    uint32_t before = e->count;
    streak->Update(e, seconds, edgeA, velocityA, edgeB, velocityB);
    streak->m_totalSegments = streak->m_totalSegments - before + e->count;
}

void GrStreakUpdateBounds(HGrStreak handle) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    if (!streak)
        return;
    // An emitter not yet updated still has its inverted box, which leaves the union unchanged.
    GrVec3 boundMin = {INFINITY, INFINITY, INFINITY}, boundMax = {-INFINITY, -INFINITY, -INFINITY};
    for (const Emitter* e : streak->m_emitters) {
        boundMin = {fminf(boundMin.x, e->boundMin.x), fminf(boundMin.y, e->boundMin.y),
                    fminf(boundMin.z, e->boundMin.z)};
        boundMax = {fmaxf(boundMax.x, e->boundMax.x), fmaxf(boundMax.y, e->boundMax.y),
                    fmaxf(boundMax.z, e->boundMax.z)};
    }
    streak->SetBoundFromBox(boundMin, boundMax);
}

uint32_t IGrStreakGetCapacity(const CIGrStreak* streak, uint32_t emitter) {
    return streak->m_emitters[emitter]->capacity;
}

uint32_t IGrStreakGetSampleCount(const CIGrStreak* streak, uint32_t emitter) {
    return streak->m_emitters[emitter]->count;
}

// The caller passes an emitter index in range; a sample index out of range reads the oldest
// sample.
void IGrStreakGetSample(const CIGrStreak* streak, uint32_t emitter, uint32_t sample, GrStreakSample* out) {
    const Emitter* e = streak->m_emitters[emitter];
    ASSERT(sample < e->count);
    *out = e->At(sample < e->count ? sample : 0);
}
