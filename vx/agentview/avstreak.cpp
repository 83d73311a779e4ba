// Streaks and projectiles.  A streak is a fading ribbon behind a moving
// model between two of its attach points (a projectile's trail, a swung
// weapon's arc), made of segments at a fixed rate over its duration; a
// projectile is a model flying from a start to an end point in a fixed time
// on a ballistic arc that clears the terrain between them.
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/const/constitem.h"
#include "vx/const/tool/constcomposite.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

// Two independent lists live here, streaks and projectiles, each walked by its own update function
// with the elapsed time. A streak samples two attach points of its source model as it ages, turns
// them into segments, fades those it has, and rewrites its whole vertex set from them. A
// projectile has its arc solved once at creation; afterwards its position follows from its age
// alone, so no error builds up from frame to frame. The two meet in ProjUpdateAll, which starts a
// projectile's streak once the model has been posed.
constexpr uint32_t STREAK_KEY = HandleKey("strk");
constexpr uint32_t STREAK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t SEGMENT_VERTICES = 6;

struct StreakVertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};

struct Segment {
    Vec3    edge[2][2];  // [near, far][edge]
    int32_t alpha[2];    // near, far
    float   u;           // of the near edge
    // A dead segment keeps its slot, since latest and freeSegments refer to segments by index.
    bool    live;
};

struct Streak : CHandleObject {
    ~Streak() override;
    uint32_t         cls = 0;
    HModel           source = nullptr;
    float            age = 0.0f;
    // Segments per second; fadeRate is alpha units per second.
    float            createRate = 0.0f;
    float            fadeRate = 0.0f;
    float            fadeCarry = 0.0f;  // the fade not yet taken off whole alpha units
    // The edge points at the last update that made segments, not at the last frame; older holds
    // those of the one before. Both feed the spline in Update.
    Vec3             previous[2] = {};
    Vec3             older[2] = {};
    // Total made over the streak's life, capped at the class's segment count. It does not drop
    // when segments die, so it also drives the texture position.
    uint32_t         created = 0;
    TArray<Segment>  segments;
    TArray<uint32_t> freeSegments;
    // Index of the newest segment while that is live, otherwise -1. The next segment joins on to
    // its far edge.
    int32_t          latest = -1;
    // Starts inverted so that the first point passed to Widen sets both corners. The box only
    // grows; fading segments do not shrink it.
    Vec3             lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    HGrTexture       texture = nullptr;
    HGrMaterial      material = nullptr;
    HGrDynaset       vertices = nullptr;
    HGrModel         model = nullptr;
    TLink<Streak>    link;
};

struct StreakState {
    TList<Streak> live{LinkOffsetOf(&Streak::link)};
    uint32_t      count = 0;
};

StreakState& St() {
    static StreakState s_state;
    return s_state;
}

// The table is read from the constants once, on the first call. A class without constants keeps an
// all-zero row, and an index out of range gets row 0.
const AvStreakClass& ClassRow(uint32_t cls) {
    static AvStreakClass s_rows[STREAK_CLASSES];
    static bool          s_filled = false;
    if (!s_filled) {
        for (uint32_t i = 0; i < STREAK_CLASSES; ++i)
            if (const StreakClass* c = ConstStreakGetClass(i))
                s_rows[i] = {c->count, c->time, c->textureFile, {(uint8_t)c->hue, (uint8_t)c->saturation,
                             (uint8_t)c->lightness}, c->level};
        s_filled = true;
    }
    return s_rows[cls < STREAK_CLASSES ? cls : 0];
}

Streak::~Streak() {
    for (HandleRecord* h : {(HandleRecord*)model, (HandleRecord*)vertices, (HandleRecord*)material,
                            (HandleRecord*)texture, (HandleRecord*)source})
        if (h)
            HandleClose(h);
}

// An infinite x in the first point counts as having no attach points, just like a failed call.
bool EdgePoints(HModel model, Vec3 points[2]) {
    if (!AvModelGetAttachPoints(model, STREAK_ATTACH_KEY, 2, points))
        return false;
    return points[0].x != INFINITY;
}

// Reads the class row through s->cls, which therefore has to be set first.
void BuildGraphics(Streak* s) {
    const AvStreakClass& row = ClassRow(s->cls);
    if (row.texture) {
        s->texture = GrTextureCreateFromFile(AvFileOfId(row.texture).text, GR_TEXTURE_ENABLE_MODIFICATION);
    } else {
        // Without a texture file the streak gets a 4 by 4 texture of a single colour, which the
        // hue shift below still adjusts.
        uint32_t pixels[16];
        for (uint32_t& p : pixels)
            p = 0xFFC04040;
        uint8_t* bits = (uint8_t*)pixels;
        s->texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    if (s->texture) {
        float hue, saturation, lightness;
        // The adjustments are stored as unsigned bytes; the cast back to int8_t restores negative
        // ones, so a stored 246 is passed on as -10.
        ConstColorGetHueShift((int8_t)row.adjust[0], (int8_t)row.adjust[1], (int8_t)row.adjust[2], &hue, &saturation,
                              &lightness);
        GrTextureAdjust(s->texture, 0.0f, 1.0f, hue, saturation, lightness);
    }
    const uint32_t op = 7, flags = 66;
    const int32_t array = 0, transform = -1;
    s->material = GrMaterialCreate(1, &s->texture, &op, &flags, &array, &transform, 0, 2);
    s->vertices = GrDynasetCreate(STREAK_FVF, 0);
    const HGrGeometry geometry = s->vertices;
    s->model = GrModelCreate(1, &geometry, &s->material, nullptr, nullptr);
    // The model takes its transform from the world stack, so identity is pushed for it: the
    // vertices already hold the attach points' own coordinates. The pop gives the caller its
    // transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (s->model)
        GrModelSetTransform(s->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void Widen(Streak* s, const Vec3& p) {
    ASSERT_TEXT(p.x != INFINITY, "position.x != (float)HUGE_VAL");
    s->lo = {fminf(s->lo.x, p.x), fminf(s->lo.y, p.y), fminf(s->lo.z, p.z)};
    s->hi = {fmaxf(s->hi.x, p.x), fmaxf(s->hi.y, p.y), fmaxf(s->hi.z, p.z)};
}

// Rewrites every slot each time. Dead segments are written with alpha 0 rather than left out,
// which keeps vertex positions tied to slot numbers.
void WriteVertices(Streak* s) {
    if (!s->vertices)
        return;
    const uint32_t n = s->segments.Count();
    StreakVertex* v = (StreakVertex*)GrDynasetLockVertices(s->vertices, n * SEGMENT_VERTICES);
    if (!v && n)
        return;  // refused: nothing was locked
    for (uint32_t i = 0; i < n; ++i) {
        const Segment& g = s->segments[i];
        StreakVertex quad[4];
        for (uint32_t end = 0; end < 2; ++end)
            for (uint32_t edge = 0; edge < 2; ++edge) {
                const Vec3& p = g.edge[end][edge];
                const uint32_t a = g.live ? (uint32_t)g.alpha[end] : 0;
                // Near edge points land in quad 0 and 1, far ones in 2 and 3. The texture runs 0.1
                // in u from near to far, and v goes from 0 to 1 across the ribbon.
                quad[end * 2 + edge] = {p.x, p.y, p.z, (a << 24) | 0xFFFFFF, g.u + 0.1f * (float)end, (float)edge};
            }
        // Two triangles that share the diagonal from corner 0 to corner 3.
        const uint32_t order[SEGMENT_VERTICES] = {0, 1, 3, 0, 3, 2};
        for (uint32_t k = 0; k < SEGMENT_VERTICES; ++k)
            v[i * SEGMENT_VERTICES + k] = quad[order[k]];
    }
    if (n)
        GrDynasetUnlockVertices(s->vertices, {s->lo.x, s->lo.y, s->lo.z}, {s->hi.x, s->hi.y, s->hi.z});
    else
        GrDynasetUnlockVertices(s->vertices, {0, 0, 0}, {0, 0, 0});
}

// One frame of a streak; true when it has finished.
bool Update(Streak* s, float dt) {
    const AvStreakClass& row = ClassRow(s->cls);
    // Whole alpha units only, but what a short frame does not take is kept
    // for the next: at 2 ms frames a slow fade would round to nothing.
    s->fadeCarry += dt * s->fadeRate;
    // Rounds to the nearest unit, so the carry can go negative. At 0.2 units a frame it reads 0.2,
    // 0.4, 0.6; the third frame takes 1 and leaves -0.4, which the next frames pay back.
    const int32_t fade = (int32_t)floorf(s->fadeCarry + 0.5f);
    s->fadeCarry -= (float)fade;
    bool alive = false;
    for (uint32_t i = 0; i < s->segments.Count(); ++i) {
        Segment& g = s->segments[i];
        if (!g.live)
            continue;
        for (int32_t& a : g.alpha)
            a = a > fade ? a - fade : 0;
        // The far end is never made dimmer than the near end, so the segment is gone when the far
        // end reaches zero.
        if (g.alpha[1] == 0) {
            g.live = false;
            s->freeSegments.Add(i);
            // The freed slot may be reused, so it must no longer serve as the join for the next
            // segment.
            if (s->latest == (int32_t)i)
                s->latest = -1;
        } else {
            alive = true;
        }
    }
    s->age += dt;
    // With 30 segments over 0.5 s the rate is 60 a second, so at age 0.1 six are due. If four
    // exist, the loop below makes two, at t 0.5 and 1.
    const float made = fminf(s->age * s->createRate, (float)row.segments);
    const uint32_t due = (uint32_t)floorf(made);
    if (s->created < due) {
        Vec3 current[2];
        // Losing the attach points while segments are still due ends the streak at once, visible
        // segments included. After the last segment is made the source is no longer read.
        if (!EdgePoints(s->source, current))
            return true;
        const uint32_t k = due - s->created;
        for (uint32_t j = 1; j <= k; ++j) {
            const float t = (float)j / (float)k;
            Segment g;
            // Looked up again on each pass, because adding a segment can move the array.
            const Segment* last = s->latest >= 0 ? &s->segments[(uint32_t)s->latest] : nullptr;
            for (uint32_t edge = 0; edge < 2; ++edge) {
                g.edge[0][edge] = last ? last->edge[1][edge] : s->previous[edge];
                g.edge[1][edge] = MathSplineBlend3(t, s->older[edge], s->previous[edge], current[edge]);
                Widen(s, g.edge[1][edge]);
            }
            g.alpha[0] = last ? last->alpha[1] : row.alpha;
            // Blends from the faded end of the ribbon back to full alpha. From 100 towards 200 in
            // two steps the far ends get 150 and then 200, so there is no visible jump where new
            // segments join old ones.
            g.alpha[1] = (int32_t)lrintf((float)g.alpha[0] + ((float)row.alpha - (float)g.alpha[0]) * t);
            // The texture repeats every ten segments: segment 13 covers u 0.3 to 0.4.
            g.u = 0.1f * (float)(s->created % 10);
            g.live = true;
            uint32_t index;
            if (s->freeSegments.Count()) {
                index = s->freeSegments[s->freeSegments.Count() - 1];
                s->freeSegments.SetCount(s->freeSegments.Count() - 1);
                s->segments[index] = g;
            } else {
                index = s->segments.Count();
                s->segments.Add(g);
            }
            s->latest = (int32_t)index;
            ++s->created;
            alive = true;
        }
        for (uint32_t edge = 0; edge < 2; ++edge) {
            s->older[edge] = s->previous[edge];
            s->previous[edge] = current[edge];
        }
    }
    WriteVertices(s);
    // A streak that has made nothing yet is kept; after that it ends on the first frame without a
    // live segment.
    return s->created > 0 && !alive;
}

Streak* GetStreak(HStreak handle) { return HandleGet<Streak>(handle, STREAK_KEY); }

}  // namespace

// Returns null for class 0, a missing model, a model without the attach points, or a duration
// outside 0 to 60 seconds, both ends excluded. The negated comparisons also turn away NaN.
HStreak StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags) {
    if (NEVER(streakClass >= STREAK_CLASSES) || NEVER(!(duration < 60.0f)) || !model || !(duration > 0.0f) ||
        !streakClass)
        return nullptr;
    Vec3 points[2];
    if (!EdgePoints(model, points))
        return nullptr;
    const AvStreakClass& row = ClassRow(streakClass);
    Streak* s = new Streak;
    s->cls = streakClass;
    // The streak owns this duplicate and closes it in its destructor, so the caller may close its
    // own handle at any time.
    s->source = (HModel)HandleDuplicate(model);
    s->createRate = (float)row.segments / duration;
    s->fadeRate = row.fadeTime > 0.0f ? (float)row.alpha / row.fadeTime : INFINITY;
    ASSERT_TEXT(s->createRate >= 0.0f, "m_createRate >= 0.0f");
    for (uint32_t e = 0; e < 2; ++e)
        s->previous[e] = s->older[e] = points[e];
    BuildGraphics(s);
    HStreak handle = (HStreak)HandleCreate(s, "HStreak", STREAK_KEY);
    s->AddRef();  // the live list's reference
    St().live.LinkTail(s);
    ++St().count;
    if (flags & STREAK_NO_HANDLE) {
        // Leaves the live list as sole owner. The caller gets null, the same as on failure.
        HandleClose(handle);
        return nullptr;
    }
    return handle;
}

bool StreakUpdateAll(float elapsed, TArray<HGrModel>* models) {
    StreakState& st = St();
    bool added = false;
    for (Streak* s = st.live.Head(); s;) {
        // Taken before the update, since Release may delete s.
        Streak* next = st.live.Next(s);
        if (Update(s, elapsed)) {
            s->link.Unlink();
            --st.count;
            s->Release();
        } else if (s->model && models) {
            models->Add(s->model);
            added = true;
        }
        s = next;
    }
    return added;
}

// Drops only the list's references; a streak whose handle is still open lives on until that is
// closed, but is not updated any more.
void StreakDestroyAll() {
    StreakState& st = St();
    while (Streak* s = st.live.Head()) {
        s->link.Unlink();
        s->Release();
    }
    st.count = 0;
}

uint32_t StreakGetLiveCount() { return St().count; }

void StreakGetCounts(HStreak handle, uint32_t* created, uint32_t* visible) {
    *created = *visible = 0;
    if (const Streak* s = GetStreak(handle)) {
        *created = s->created;
        for (const Segment& g : s->segments)
            *visible += g.live && g.alpha[1] > 0;
    }
}

// ---- projectiles ----

struct Projectile {
    HModel            model;
    Vec3              start, end;
    float             flightTime;
    float             vx, vy, vz, a;
    uint32_t          flags;
    float             age;
    uint32_t          streakClass;
    TLink<Projectile> link;
};

namespace {

constexpr uint32_t PROJ_SEQUENCE = 0xF60D3909;
// z grows downwards, so this is positive. It serves as the factor of t squared in ArcPoint, which
// makes it half the acceleration in the usual sense.
constexpr float    GRAVITY = 720.0f;
constexpr float    MAX_ACCEL = 7200.0f;

struct ProjState {
    TList<Projectile> active{LinkOffsetOf(&Projectile::link)};
    TList<Projectile> spare{LinkOffsetOf(&Projectile::link)};
    TArray<Vec3>      samples;
    uint32_t          count = 0;
};

ProjState& Pr() {
    static ProjState s_state;
    return s_state;
}

// Leaves the count to the caller.
void Retire(Projectile* p) {
    ProjState& s = Pr();
    p->link.Unlink();
    if (p->model)
        HandleClose(p->model);
    p->model = nullptr;
    s.spare.LinkTail(p);
}

Vec3 ArcPoint(const Projectile* p, float t) {
    return {p->start.x + p->vx * t, p->start.y + p->vy * t, p->start.z + p->vz * t + p->a * t * t};
}

}  // namespace

// Finds the arc that leaves start and comes down after T seconds, raised where the terrain samples
// would cut it. Fails without samples, without horizontal distance, or when the climb speed gets
// too large.
bool ProjComputeArc(const Vec3& start, const Vec3& end, float T, ProjArc* arc) {
    ProjState& s = Pr();
    ASSERT_TEXT(end.x != start.x || end.y != start.y || end.z != start.z, "proj->end != proj->start");
    s.samples.Clear();
    if (!(T > 0.0f) || !LinksGet<AvFxOps>().lineProfile(start, {end.x, end.y}, &s.samples) || !s.samples.Count())
        return false;
    const uint32_t n = s.samples.Count();
    // Samples as (distance from the start, height below the start).
    TArray<Vec2> profile;
    for (const Vec3& q : s.samples) {
        const float dx = q.x - start.x, dy = q.y - start.y;
        profile.Add({sqrtf(dx * dx + dy * dy), q.z - start.z});
    }
    // Smaller z is higher, so the arc ends at the higher of the terrain and the requested end
    // point.
    profile[n - 1].y = fminf(profile[n - 1].y, end.z - start.z);
    const float total = profile[n - 1].x;
    const float zEnd = profile[n - 1].y;
    const float h = total / T;
    if (!(h > 0.0f))
        return false;
    float a = GRAVITY;
    // Chosen so that z at time T is exactly zEnd, whatever the factor a is.
    float vz = zEnd / T - GRAVITY * T;
    // Flights of a quarter second or less keep plain gravity and ignore the samples between the
    // ends.
    if (T > 0.25f) {
        for (uint32_t i = 1; i + 1 < n; ++i) {
            const float sd = profile[i].x, zs = profile[i].y;
            const float ts = sd / h;
            // The arc is level with or above the terrain at this sample.
            if (ts * (a * ts + vz) <= zs)
                continue;
            const float divisor = (sd - h * T) * sd * T;
            // The sample sits at the start or the end, where no change of a can move the arc.
            if (divisor == 0.0f)
                continue;
            // Solves for the arc through both this sample and the end. With T 1, h 1000, zEnd 0
            // and a sample at 500 with zs -300, plain gravity gives only -180 there; a becomes
            // 1200 and vz -1200, which gives -300.
            a = fminf(h * (T * h * zs - sd * zEnd) / divisor, MAX_ACCEL);
            vz = zEnd / T - T * a;
        }
    }
    const float phi = atan2f(end.y - start.y, end.x - start.x);
    const float vx = h * cosf(phi), vy = h * sinf(phi);
    if ((vx == 0.0f && vy == 0.0f) || fabsf(a) > MAX_ACCEL || fabsf(vz) > 5000.0f)
        return false;
    *arc = {start, vx, vy, vz, a, T};
    return true;
}

Projectile* ProjCreate(const wchar_t* file, const Vec3& start, const Vec3& endIn, float T, uint32_t flags) {
    ProjState& s = Pr();
    if (T == 0.0f || !file || !LinksGet<AvFxOps>().modelPreload(file) || !isfinite(start.x) || !isfinite(endIn.x))
        return nullptr;
    const float dx = endIn.x - start.x, dy = endIn.y - start.y, d2 = dx * dx + dy * dy;
    // Allows horizontal distances from 12 to 5000 units, compared as squares.
    if (d2 > 25000000.0f || d2 < 144.0f)
        return nullptr;
    Projectile* p = s.spare.Head();
    if (p)
        p->link.Unlink();
    else
        p = new Projectile;
    const float at[3] = {start.x, start.y, start.z};
    p->model = ModelCreate(file, at, 2, nullptr);
    // A reused record still holds its last flight, so every field is set again here or after the
    // arc is solved.
    p->start = start;
    p->end = endIn;
    p->flightTime = T;
    p->age = 0.0f;
    p->streakClass = 0;
    p->flags = flags;
    ProjArc arc;
    if (!p->model || !ProjComputeArc(start, endIn, T, &arc)) {
        if (p->model)
            HandleClose(p->model);
        p->model = nullptr;
        s.spare.LinkTail(p);
        return nullptr;
    }
    p->vx = arc.vx;
    p->vy = arc.vy;
    p->vz = arc.vz;
    p->a = arc.a;
    ModelPlaySequence(p->model, PROJ_SEQUENCE, MODEL_PLAY_NO_CROSSFADE | MODEL_PLAY_CLAMP);
    s.active.LinkTail(p);
    ++s.count;
    return p;
}

// Has to be called before the projectile's first update, the only time the class is read.
void ProjSetStreak(Projectile* p, uint32_t streakClass) {
    ASSERT_TEXT(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    if (p && streakClass < STREAK_CLASSES)
        p->streakClass = streakClass;
}

bool ProjGetArc(const Projectile* p, ProjArc* arc) {
    if (!p)
        return false;
    *arc = {p->start, p->vx, p->vy, p->vz, p->a, p->flightTime};
    return true;
}

void ProjUpdateAll(float elapsed, TArray<HGrModel>* models) {
    ProjState& s = Pr();
    for (Projectile* p = s.active.Head(); p;) {
        // Taken first, because Retire moves p to the spare list.
        Projectile* next = s.active.Next(p);
        const float before = p->age;
        p->age += elapsed;
        if (p->age > p->flightTime) {
            // Overshooting by a second or more (a long stall) arrives silently.
            if (p->age - p->flightTime < 1.0f)
                AvSoundPlayEvent(p->model, 0, ArcPoint(p, p->flightTime), false);
            Retire(p);
            --s.count;
            p = next;
            continue;
        }
        // The derivative of ArcPoint, so the model points along its path.
        Vec3 forward = {p->vx, p->vy, p->vz + 2.0f * p->a * p->age};
        if (p->flags & 1)
            forward = {-forward.x, -forward.y, -forward.z};
        if (forward.x == 0.0f && forward.y == 0.0f && forward.z == 0.0f) {
            LogMsg(LOG_WARNING, "Projectile forward: (%g,%g,%g)", (double)forward.x, (double)forward.y,
                   (double)forward.z);
            forward = {0.57735f, 0.57735f, 0.57735f};
        }
        MathNormalize3(&forward);
        // forward × (forward × down-axis): in the vertical plane, pointing up.
        Vec3 up = {forward.x * forward.z, forward.y * forward.z, forward.z * forward.z - 1.0f};
        if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f)
            up = {1.0f, 0.0f, 0.0f};
        MathNormalize3(&up);
        const Vec3 at = ArcPoint(p, p->age);
        ASSERT_TEXT(fabsf(forward.x) < HUGE_VALF, "(float)fabs(forward.x) < (float)HUGE_VAL");
        const float position[3] = {at.x, at.y, at.z}, f[3] = {forward.x, forward.y, forward.z},
                    u[3] = {up.x, up.y, up.z};
        ModelSetPosition(p->model, position, f, u);
        ModelAnimate(p->model, elapsed, models, 0);
        // Started only after the model is placed and animated, as StreakCreate reads its attach
        // points immediately. The streak lasts for the rest of the flight; if nothing is left,
        // StreakCreate refuses it.
        if (before == 0.0f && p->streakClass)
            StreakCreate(p->streakClass, p->model, fmaxf(0.0f, p->flightTime - p->age), STREAK_NO_HANDLE);
        p = next;
    }
}

void ProjDestroyAll() {
    ProjState& s = Pr();
    // Active records go to the spare list first, so that the second loop deletes them all.
    while (Projectile* p = s.active.Head())
        Retire(p);
    while (Projectile* p = s.spare.Head()) {
        p->link.Unlink();
        delete p;
    }
    s.samples.Free();
    s.count = 0;
}

uint32_t ProjGetLiveCount() { return Pr().count; }
