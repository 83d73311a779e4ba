/*
 * Runs a fireworks show as shells that emit particles, drawn as billboards facing the viewer.
 * FireworksUpdate drives it all: timers spawn shells, existing particles are stepped, shells then
 * add new particles to the groups, and each group is written to its own dynamic vertex set. These
 * sets are the geometries of one model, which FireworksAddModel hands to the renderer. A single
 * directional light is shared by the whole show, and at most one particle at a time carries it.
 */
#include "engine/map/fireworks/fireworks.h"

#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <stdlib.h>

namespace {
// Counts the shells of all shows together, so the spawn limit in FireworksUpdate is shared between
// them. The base constructor and destructor keep it, which covers shells deleted right after
// creation too.
int32_t s_liveShells;

constexpr float FW_PI = 3.14159265358979f;
constexpr uint32_t GROUP_FLASH = 0, GROUP_SPHERE = 1, GROUP_TRAIL = 2;
const uint32_t s_groupOp[FIREWORKS_GROUPS] = {4, 4, 7, 4};
// Indexed by shell kind like NewShell and spawnTimer. The first number is the longest interval and
// the second the shortest.
const float s_spawnBounds[FIREWORKS_SHELL_KINDS][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};
const uint32_t s_colors[2][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};

struct Vertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};
static_assert(sizeof(Vertex) == 24, "vertex layout of format 0x109");

// Sets the device light and keeps a copy of the values in the show, so the two agree as long as
// changes go through here.
void SetLight(Fireworks* show, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    GrLightSetColor(show->light, r, g, b, intensity);
    show->lightColor[0] = r, show->lightColor[1] = g, show->lightColor[2] = b;
    show->lightIntensity = intensity;
}

// Picks a point on a half circle with y at or below zero. The elevation affects the height alone,
// so points lie on an upright cylinder wall, between about 0.195 and 0.951 of the radius high. Up
// is negative z.
void SkyPoint(float out[3]) {
    const float a = RandomRangeFloat(-FW_PI, 0.0f);
    const float e = RandomRangeFloat(FW_PI / 16, 2 * FW_PI / 5);
    out[0] = FIREWORKS_SKY_RADIUS * cosf(a);
    out[1] = FIREWORKS_SKY_RADIUS * sinf(a);
    out[2] = -FIREWORKS_SKY_RADIUS * sinf(e);
}

void Normalize(float v[3]) {
    const float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of becoming NaN.
    if (len > 0.0f)
        v[0] /= len, v[1] /= len, v[2] /= len;
}

// Each component maps rand() values 0 to 32767 onto -1 to 1. The result is not of unit length, so
// callers normalise it. A vector shorter than 0.1 is replaced by straight up, which leaves
// Normalize a usable direction.
void RandomDirection(float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = (float)rand() * 2.0f / 32767.0f - 1.0f;
    if (out[0] * out[0] + out[1] * out[1] + out[2] * out[2] < 0.01f)
        out[0] = 0, out[1] = 0, out[2] = -1;
}

// A null velocity means a particle that stands still. The light argument is a request: it is
// granted only while no other particle holds the light, and StepGroup frees it when the holder
// dies.
void AddParticle(Fireworks* show, uint32_t group, const float position[3], const float velocity[3], float lifetime,
                 float startSize, float endSize, uint32_t colour, float fadeInEnd, float hold, bool light) {
    FireworksParticle p = {};
    for (int i = 0; i < 3; ++i) {
        p.position[i] = position[i];
        p.velocity[i] = velocity ? velocity[i] : 0.0f;
    }
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    p.colour = colour;
    p.fadeInEnd = fadeInEnd;
    p.hold = hold;
    if (light && !show->lightTaken) {
        show->lightTaken = 1;
        p.lightFlag = 1;
    }
    show->groups[group].Add(p);
}

// A flash does all its work in its first update: it adds one particle and returns false, upon
// which FireworksUpdate deletes it.
class Flash : public FireworksShell {
public:
    using FireworksShell::FireworksShell;
    bool Update(float) override {
        float at[3];
        SkyPoint(at);
        AddParticle(m_show, GROUP_FLASH, at, nullptr, 0.6f, 250.0f, 5000.0f, 0xFFFFFFFF, 0.1f, 0.0f, true);
        return false;
    }
};

// Rises straight up from height 0 below its target, leaving puffs of trail, then bursts. Derived
// classes supply only the burst.
class Rocket : public FireworksShell {
public:
    explicit Rocket(Fireworks* show) : FireworksShell(show) {
        SkyPoint(m_target);
        m_start[0] = m_target[0], m_start[1] = m_target[1], m_start[2] = 0.0f;
    }
    bool Update(float dt) override {
        m_flight += dt;
        // Held at 1 so that a long step ends at the target and not beyond it, where the burst is
        // placed.
        const float t = m_flight / FIREWORKS_FLIGHT_TIME < 1.0f ? m_flight / FIREWORKS_FLIGHT_TIME : 1.0f;
        float at[3];
        for (int i = 0; i < 3; ++i)
            at[i] = m_start[i] + t * (m_target[i] - m_start[i]);
        m_trail += dt;
        if (m_trail > FIREWORKS_FLIGHT_TIME / FIREWORKS_TRAIL_PUFFS) {
            // Set to zero rather than reduced by the interval, so a long step leaves one puff and
            // not several.
            m_trail = 0.0f;
            AddParticle(m_show, GROUP_TRAIL, at, nullptr, 2.0f, 100.0f, 2000.0f, 0x30FFFFFF, 0.1f, 0.4f, false);
        }
        // The same condition triggers the burst and ends the shell through the false return, so a
        // rocket bursts once.
        if (m_flight >= FIREWORKS_FLIGHT_TIME)
            Burst();
        return m_flight < FIREWORKS_FLIGHT_TIME;
    }

protected:
    virtual void Burst() = 0;
    uint32_t Colour() const { return s_colors[m_show->alternateColors ? 1 : 0][rand() % 6]; }

    float m_start[3];
    float m_target[3];
    float m_flight = 0.0f;
    float m_trail = 0.0f;
};

class RingRocket : public Rocket {
public:
    using Rocket::Rocket;

protected:
    // Throws sparks out in a flat ring. Each random direction loses its part along a random axis,
    // so the velocities lie in the plane across that axis, and all get the same speed. One random
    // number sets both speed and flash size: 0 gives 1200 and 4000, 1 gives 2500 and 7500.
    void Burst() override {
        const float s = RandomFloat();
        const float speed = 1200.0f + s * (2500.0f - 1200.0f);
        float axis[3];
        RandomDirection(axis);
        Normalize(axis);
        const float fadeIn = RandomRangeFloat(0.05f, 0.15f), hold = RandomRangeFloat(0.0f, 0.6f);
        AddParticle(m_show, GROUP_FLASH, m_target, nullptr, 0.6f, 250.0f, 4000.0f + s * 3500.0f, 0xFFFFFFFF, fadeIn,
                    hold, false);
        const uint32_t colour = Colour();
        for (uint32_t i = 0; i + 1 < FIREWORKS_RING_SPARKS; ++i) {
            float v[3];
            RandomDirection(v);
            Normalize(v);
            float dot = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
            // A direction close to the axis has little left once the axis part is removed, so it
            // is drawn once more.
            if (dot >= 0.95f) {
                RandomDirection(v);
                Normalize(v);
                dot = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
            }
            float velocity[3] = {v[0] - dot * axis[0], v[1] - dot * axis[1], v[2] - dot * axis[2]};
            Normalize(velocity);
            for (float& c : velocity)
                c *= speed;
            AddParticle(m_show, GROUP_FLASH, m_target, velocity, 2.0f, 100.0f, 500.0f, colour, 0.1f, 0.3f, false);
        }
        // A particle of size 0 shows nothing and only carries the light in the sparks' colour. It
        // takes the place of the one spark the loop leaves out.
        AddParticle(m_show, GROUP_FLASH, m_target, nullptr, 2.0f, 0.0f, 0.0f, colour, 0.1f, 0.3f, true);
    }
};

class SphereRocket : public Rocket {
public:
    using Rocket::Rocket;

protected:
    // All sparks leave the target at speed 2000 in random directions, so they stay on a growing
    // sphere. As in the ring, a last particle of size 0 asks for the light.
    void Burst() override {
        const uint32_t colour = Colour();
        for (uint32_t i = 0; i + 1 < FIREWORKS_SPHERE_SPARKS; ++i) {
            float velocity[3];
            RandomDirection(velocity);
            Normalize(velocity);
            for (float& c : velocity)
                c *= 2000.0f;
            AddParticle(m_show, GROUP_SPHERE, m_target, velocity, 2.0f, 100.0f, 1000.0f, colour, 0.1f, 0.3f,
                        false);
        }
        AddParticle(m_show, GROUP_SPHERE, m_target, nullptr, 2.0f, 0.0f, 0.0f, colour, 0.1f, 0.3f, true);
    }
};

FireworksShell* NewShell(uint32_t kind, Fireworks* show) {
    switch (kind) {
    case 0:
        return new Flash(show);
    case 1:
        return new RingRocket(show);
    default:
        return new SphereRocket(show);
    }
}

struct Bounds {
    float lo[3], hi[3];
    void Reset() {
        // Inverted infinite bounds make the first point widened become both corners, and lo above
        // hi marks a box that received none.
        for (int i = 0; i < 3; ++i)
            lo[i] = INFINITY, hi[i] = -INFINITY;
    }
    void Widen(const float p[3]) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = p[i] < lo[i] ? p[i] : lo[i];
            hi[i] = p[i] > hi[i] ? p[i] : hi[i];
        }
    }
};

// Steps one group's particles, removing the dead by moving the last into
// their place.
void StepGroup(Fireworks* show, TArray<FireworksParticle>* group, float dt) {
    // Runs from the end so that the particle moved into a freed place is one already stepped;
    // going forwards would skip it for this frame.
    for (uint32_t i = group->Count(); i-- > 0;) {
        FireworksParticle& p = (*group)[i];
        p.age += dt;
        if (p.age > p.lifetime) {
            // The light goes dark with its particle and becomes free for the next one that asks.
            if (p.lightFlag) {
                show->lightTaken = 0;
                SetLight(show, 0, 0, 0, 0.0f);
            }
            (*group)[i] = group->Last();
            group->SetCount(group->Count() - 1);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Position moves with the old velocity plus half the velocity change, which is exact
            // for constant acceleration. It must therefore come before the velocity line.
            p.position[k] += dt * (p.velocity[k] + 0.5f * dt * p.acceleration[k]);
            p.velocity[k] += dt * p.acceleration[k];
        }
    }
}

// Writes a group's billboards; the bounds are those of the vertices written,
// so every group's set contains all of its particles, new ones included.
void WriteGroup(Fireworks* show, uint32_t g, const float R[3], const float U[3]) {
    Bounds bounds;
    bounds.Reset();
    const TArray<FireworksParticle>& group = show->groups[g];
    const uint32_t n = group.Count();
    Vertex* v = (Vertex*)GrDynasetLockVertices(show->vertexSets[g], 4 * n);
    uint16_t* idx = GrDynasetLockIndices(show->vertexSets[g], 6 * n);
    if ((!v || !idx) && n)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        const FireworksParticle& p = group[i];
        // A particle without a lifetime counts as finished, which avoids dividing by zero.
        float f = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        // FireworksUpdate has already halved R and U, so size is the full side of the square.
        const float size = p.startSize + f * (p.endSize - p.startSize);
        const float gfade = FireworksFade(f, p.fadeInEnd, p.hold);
        // The fade scales the colour's own alpha in whole numbers: alpha 0x30 (48) at fade 0.5
        // gives 48 * 127 / 255 = 23.
        const uint32_t alpha = (p.colour >> 24) * (uint32_t)floorf(gfade * 255.0f) / 255;
        const uint32_t colour = (p.colour & 0xFFFFFF) | alpha << 24;
        const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // (R, U) signs
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int c = 0; c < 4; ++c) {
            Vertex& out = v[4 * i + c];
            out.x = p.position[0] + size * (corner[c][0] * R[0] + corner[c][1] * U[0]);
            out.y = p.position[1] + size * (corner[c][0] * R[1] + corner[c][1] * U[1]);
            out.z = p.position[2] + size * (corner[c][0] * R[2] + corner[c][1] * U[2]);
            out.colour = colour;
            out.u = uv[c][0];
            out.v = uv[c][1];
            bounds.Widen(&out.x);
        }
        if (p.lightFlag) {
            // The light shines from the particle towards the origin. MathFastRsqrt replaces the
            // squared length by its inverse root, which scales d to about unit length; a particle
            // at the origin leaves the direction as it was.
            float d[3] = {-p.position[0], -p.position[1], -p.position[2]};
            float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (len2 > 0.0f) {
                MathFastRsqrt(&len2);
                GrLightSetDirection(show->light, {d[0] * len2, d[1] * len2, d[2] * len2}, false);
            }
            SetLight(show, (uint8_t)(p.colour >> 16), (uint8_t)(p.colour >> 8), (uint8_t)p.colour,
                     FIREWORKS_LIGHT_FACTOR * gfade);
        }
        // Four vertices per particle and 16-bit indices let a group address 16384 particles.
        const uint16_t o = (uint16_t)(4 * i);
        const uint16_t tri[6] = {o, (uint16_t)(o + 1), (uint16_t)(o + 3), (uint16_t)(o + 3), (uint16_t)(o + 1),
                                 (uint16_t)(o + 2)};
        for (int k = 0; k < 6; ++k)
            idx[6 * i + k] = tri[k];
    }
    // An empty group reports zero bounds instead of the infinities left by Reset.
    const bool any = n && bounds.lo[0] <= bounds.hi[0];
    GrDynasetUnlockVertices(show->vertexSets[g], any ? GrVec3{bounds.lo[0], bounds.lo[1], bounds.lo[2]} : GrVec3{},
                            any ? GrVec3{bounds.hi[0], bounds.hi[1], bounds.hi[2]} : GrVec3{});
    GrDynasetUnlockIndices(show->vertexSets[g]);
}
}  // namespace

FireworksShell::FireworksShell(Fireworks* show) : m_show(show) { ++s_liveShells; }
FireworksShell::~FireworksShell() { --s_liveShells; }

int32_t FireworksGetLiveShells() { return s_liveShells; }

// Brightness over the life fraction f: a rise until a, full for h, then a straight fall to 0 at 1.
// With a = 0.1 and h = 0.3, f = 0.05 gives 0.5, 0.2 gives 1 and 0.7 gives 0.5. A zero a skips the
// rise, and a + h of 1 or more skips the fall, so neither divides by zero.
float FireworksFade(float f, float a, float h) {
    if (a != 0.0f && f < a)
        return f / a;
    const float b = a + h;
    if (f < b)
        return 1.0f;
    return b < 1.0f ? 1.0f - (f - b) / (1.0f - b) : 0.0f;
}

// The light starts black and stays so until a particle takes it. The vertex sets are kept in the
// show because each update rewrites them, while the texture and material handles are closed here
// once used. Without a sound file the sound slot is not set here.
Fireworks* FireworksCreate(const wchar_t* const textures[FIREWORKS_GROUPS], const wchar_t* soundFile,
                           bool alternateColors) {
    Fireworks* show = new Fireworks;
    show->alternateColors = alternateColors ? 1 : 0;
    show->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0, 0, 0, 0.0f);
    GrLightSetDirection(show->light, {0, 0, 1}, false);
    HGrGeometry geometries[FIREWORKS_GROUPS];
    HGrMaterial materials[FIREWORKS_GROUPS];
    for (uint32_t g = 0; g < FIREWORKS_GROUPS; ++g) {
        show->vertexSets[g] = GrDynasetCreate(FIREWORKS_FVF, 0);
        geometries[g] = show->vertexSets[g];
        HGrTexture texture = GrTextureCreateFromFile(textures && textures[g] ? textures[g] : L"", 0);
        const uint32_t op = s_groupOp[g], flags = 0x1E2;
        const int32_t array = 0, transform = -1;
        materials[g] = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, 0x1C0, op == 7 ? 9 : 10);
        if (texture)
            HandleClose(texture);
    }
    show->model = GrModelCreate(FIREWORKS_GROUPS, geometries, materials, nullptr, nullptr);
    for (HGrMaterial material : materials)
        if (material)
            HandleClose(material);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(show->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (soundFile)
        show->sound = SndPlay(soundFile, 1);
    return show;
}

void FireworksUpdate(Fireworks* show, float dt, const float*, const float d[3]) {
    for (uint32_t k = 0; k < FIREWORKS_SHELL_KINDS; ++k) {
        show->spawnTimer[k] -= dt;
        if (show->spawnTimer[k] > 0.0f)
            continue;
        const float r1 = RandomFloat(), r2 = RandomFloat();
        // The first random number picks a longest wait between the kind's bounds and the second a
        // part of it. For kind 1, 0.5 and 0.5 give 1.625 and then a timer of 0.8125.
        const float interval = s_spawnBounds[k][0] + (s_spawnBounds[k][1] - s_spawnBounds[k][0]) * r1;
        show->spawnTimer[k] = r2 * interval;
        FireworksShell* shell = NewShell(k, show);
        // The constructor has already counted the new shell, so the comparison allows exactly the
        // maximum. A shell over the limit is dropped, and its kind waits for the timer just set.
        if (s_liveShells <= (int32_t)FIREWORKS_MAX_SHELLS)
            show->shells.LinkTail(shell);
        else
            delete shell;
    }
    // R is horizontal and across d, and U is the cross product of d and R. For d = (1, 0, 0) they
    // are (0, -1, 0) and (0, 0, -1), which is up.
    float R[3] = {d[1], -d[0], 0.0f};
    Normalize(R);
    float U[3] = {d[1] * R[2] - d[2] * R[1], d[2] * R[0] - d[0] * R[2], d[0] * R[1] - d[1] * R[0]};
    for (int i = 0; i < 3; ++i)
        R[i] *= 0.5f, U[i] *= 0.5f;
    // Old particles are stepped before the shells run, so those added in this update are first
    // drawn at age 0.
    for (uint32_t g = 0; g < FIREWORKS_GROUPS; ++g)
        StepGroup(show, &show->groups[g], dt);
    for (FireworksShell* shell = show->shells.Head(); shell;) {
        // Fetched first, because the shell may be deleted before the loop moves on.
        FireworksShell* next = show->shells.Next(shell);
        if (!shell->Update(dt))
            delete shell;
        shell = next;
    }
    for (uint32_t g = 0; g < FIREWORKS_GROUPS; ++g)
        WriteGroup(show, g, R, U);
}

void FireworksAddModel(Fireworks* show, TArray<HGrModel>* models) {
    if (show && show->model)
        models->Add(show->model);
}

// Accepts null. Shells go before the show they point to, and the loop relies on deletion taking a
// shell off the list.
void FireworksDestroy(Fireworks* show) {
    if (!show)
        return;
    while (FireworksShell* shell = show->shells.Head())
        delete shell;
    if (show->model)
        HandleClose(show->model);
    for (HGrDynaset set : show->vertexSets)
        if (set)
            HandleClose(set);
    if (show->light)
        HandleClose(show->light);
    if (show->sound)
        HandleClose(show->sound);
    delete show;
}
