/*
 * Simulates point particles and writes them out as camera-facing triangles, or as textured quads
 * that face the camera or lie flat. GrCloudUpdate drives a frame: Step ages and moves the living
 * particles, passing them through Collide when there are obstacles, then Emit adds newborns and
 * steps each by its own share of the frame. Both widen one bounding box, from which the cloud's
 * bound is set. Colour and scale ramps are baked into tables over the longest lifetime, and
 * OutputVertices looks them up by particle age at one shared rate. Emitter transforms should be
 * set before the first update, which fixes where the emission path starts.
 */
#include "engine/gr/grcloud.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A box corner at or past this on any axis makes GrCloudUpdate drop the box and reset the bound.
constexpr float BOUND_LIMIT = 1000000.0f;
constexpr uint32_t RAMP_MAX_ENTRIES = 256;
constexpr float RAMP_ENTRIES_PER_SECOND = 60.0f;
constexpr uint32_t RESERVE_PER_EMITTER = 128;
// Any one of these draw flags makes OutputVertices sort the particles by depth.
constexpr uint32_t SORT_FLAGS = 0x20000 | 0x40000 | 0x80000;
constexpr float PI = 3.14159265358979f;

// One source of particles. It holds a reference on its model, which the destructor gives back, so
// deleting an emitter is enough to clean up.
struct Emitter {
    uint32_t         shape;
    // Seconds built up toward the next emission. Emit takes one period off for each particle and
    // carries the remainder into the next update.
    float            timer;
    float            period;
    GrRange          shapeRange;
    GrVec3           baseVelocity;
    // Share of the emitter's own motion given to a newborn, drawn per particle.
    GrRange          inheritRange;
    // Multiplies the newborn's offset from its emission point, so particles born farther out leave
    // faster.
    GrRange          outwardRange;
    GrRange          randomRange;
    GrRange          massRange;
    // Position and velocity at the end of the last emitting update; they start the next path in
    // Emit.
    GrVec3           prevPosition;
    GrVec3           prevVelocity;
    CIGrIdObject*    model;  // counted
    // LoadModelVertices draws one of these at random for each emitting update.
    TArray<uint32_t> submodels;
    // A copy taken by GrCloudSetEmitterTransform; later changes to the world transform do not
    // reach it.
    GrMatrix         transform;

    ~Emitter() {
        if (model)
            model->Release();
    }
};

// A plane whose front is where dot(normal, p) + offset is above 0. Collide projects with the
// normal as given, so it has to be of unit length.
struct Obstacle {
    GrVec3   normal;
    float    offset;
    uint32_t type;
    // Fraction of velocity lost at a hit: 0.25 keeps three quarters.
    float    damping;
};

// Texture coordinates for an animated sheet, worked out once when the frames are set so that
// drawing only picks eight floats.
struct TextureFrames {
    uint32_t       columns, rows, first, count;
    float          fps;
    TArray<float>  uv;  // four (u, v) pairs a frame
};

// The sixteen turns of a flat quad's corners.
struct FlatCorners {
    float x[16], y[16];
    FlatCorners() {
        for (int j = 0; j < 16; ++j) {
            // Corners lie at radius 0.5, 22.5 degrees apart, so entries four apart are a right
            // angle apart: j = 0 gives (0.5, 0) and j = 4 gives (0, -0.5).
            x[j] = 0.5f * cosf(j * 22.5f * PI / 180);
            y[j] = -0.5f * sinf(j * 22.5f * PI / 180);
        }
    }
};
const FlatCorners s_flat;

const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

}  // namespace

// The state behind an HGrCloud. The vertex and index counts follow the live particle count and the
// quad flag, so a buffer sized before an update may no longer fit after it.
class CIGrCloud : public CIGrDynGeometry {
public:
    // Starts with one white entry. m_colors is never empty from here on, which OutputVertices and
    // GrCloudSetScaleRamp rely on.
    explicit CIGrCloud(uint32_t transformIndex) : CIGrDynGeometry(transformIndex) { m_colors.Add(0xFFFFFFFF); }
    ~CIGrCloud() override {
        m_emitters.Clear();
        if (m_rebirthCloud)
            m_rebirthCloud->Release();
        delete m_frames;
    }

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    // Triangles are drawn without indices; a quad takes six.
    uint32_t GetIndexCount() const override { return Quads() ? 6 * m_particles.Count() : 0; }
    uint32_t GetVertexCount() const override { return (Quads() ? 4 : 3) * m_particles.Count(); }
    void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                            uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view, bool* transformed,
                            uint32_t drawFlags) override;

    bool Quads() const { return (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0; }
    uint32_t RampEntries() const;
    void Step(uint32_t first, float t, GrVec3* boundMin, GrVec3* boundMax);
    bool Collide(GrCloudParticle* particle, const GrVec3& q, const GrVec3& w, float t);
    void Emit(Emitter* emitter, float t, GrVec3* boundMin, GrVec3* boundMax);
    void LoadModelVertices(Emitter* emitter);
    void Reserve();

    // Set by the first GrCloudUpdate, even one of zero seconds. From then on a new transform no
    // longer moves an emitter's previous position.
    bool             m_started = false;
    GrVec3           m_force = {};
    GrVec3           m_gravity = {};
    float            m_drag = 0;
    // Creation refuses a minimum that is not above 0, so min + span can be divided by.
    GrRange          m_lifetime = {};
    uint32_t         m_rebirthProbability = 0;
    CIGrCloud*       m_rebirthCloud = nullptr;  // counted
    uint32_t         m_flags = 0;
    TextureFrames*   m_frames = nullptr;
    TOwnedPtrArray<Emitter>  m_emitters;
    TArray<GrCloudParticle>  m_particles{4};
    TArray<Obstacle> m_obstacles;
    TArray<uint32_t> m_colors;
    // Empty while particles share one size; otherwise as long as m_colors, because one index reads
    // both tables.
    TArray<float>    m_scales;
    // The size of a particle without a scale ramp. With one it is the largest key, and serves to
    // pad the bound.
    float            m_size = 0;
    // Table entries per second of age, shared by the colours and scales; 0 when a single colour
    // stands alone.
    float            m_tableRate = 0;
    // Positions and normals of the model vertices of the current emission.
    TArray<float>    m_modelVertices;
};

// Sixty entries a second plus one for age 0, capped at 256. A longest lifetime of 2 s gives 121
// entries; from 4.25 s up it is 256. The result is at least 1, even for a lifetime shorter than
// one entry.
uint32_t CIGrCloud::RampEntries() const {
    float entries = floorf((m_lifetime.min + m_lifetime.span) * RAMP_ENTRIES_PER_SECOND) + 1;
    return entries >= RAMP_MAX_ENTRIES ? RAMP_MAX_ENTRIES : (uint32_t)entries;
}

void CIGrCloud::Reserve() {
    // Room for what every emitter can keep alive, up to 128 each.
    float longest = m_lifetime.min + m_lifetime.span;
    // Summed in 64 bits so that many emitters cannot wrap the total before it is limited below.
    uint64_t extra = 0;
    for (Emitter* emitter : m_emitters) {
        // An emitter keeps about lifetime / period particles alive. With a longest lifetime of 2
        // s, a period of 0.5 s gives 5, while 0.01 s would give some 200 and counts as 128. The
        // limit is tested on the float, since a huge value must not be converted to an integer.
        float alive = floorf(longest / emitter->period) + 1;
        extra += alive >= RESERVE_PER_EMITTER ? RESERVE_PER_EMITTER : (uint32_t)alive;
    }
    uint64_t want = m_particles.Count() + extra;
    if (want > GR_CLOUD_MAX_PARTICLES)
        want = GR_CLOUD_MAX_PARTICLES;
    if (want > m_particles.Capacity())
        m_particles.SetCount((uint32_t)want, m_particles.Count());
}

// Takes the step from q0 (velocity w0) to the particle's new state and bends it at each plane
// crossed from front to back. Returns false when the particle is to be removed. Planes are handled
// in list order, and each tests the end position left by the ones before it, so their order can
// change the result.
bool CIGrCloud::Collide(GrCloudParticle* particle, const GrVec3& q0, const GrVec3& w0, float t) {
    GrVec3& p = particle->position;
    GrVec3& v = particle->velocity;
    GrVec3 q = q0, w = w0;
    for (const Obstacle& plane : m_obstacles) {
        const GrVec3& n = plane.normal;
        float sp = GrVecDot(n, p) + plane.offset;
        float sq = GrVecDot(n, q) + plane.offset;
        // A hit needs the start strictly in front and the end on or behind the plane. That also
        // keeps sq - sp above 0 for the division below, and leaves particles already behind the
        // plane alone.
        if (!(sp <= 0 && sq > 0))
            continue;
        if (plane.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // The part of the step done at contact. With sq = 3 and sp = -1, f is 0.75: position and
        // velocity are taken three quarters along, and the last quarter of t is travelled after
        // the response.
        float f = sq / (sq - sp);
        p = IGrVecMad(q, GrVecSub(p, q), f);
        v = IGrVecMad(w, GrVecSub(v, w), f);
        // The position is on the plane now, so this asks whether the velocity already points to
        // the front. If so, its normal part is removed, along with that of the acceleration, and
        // the particle goes on along the surface.
        if (GrVecDot(n, IGrVecAdd(p, v)) + plane.offset > 0) {
            v = IGrVecMad(v, n, -GrVecDot(n, v));
            w = IGrVecMad(w, n, -GrVecDot(n, w));
            particle->acceleration = IGrVecMad(particle->acceleration, n, -GrVecDot(n, particle->acceleration));
        }
        switch (plane.type) {
        case GR_CLOUD_OBSTACLE_REFLECT:
            // Taking away twice the normal part mirrors the velocity. It does nothing if that part
            // was removed above.
            v = IGrVecMad(v, n, -2 * GrVecDot(n, v));
            w = IGrVecMad(w, n, -2 * GrVecDot(n, w));
            break;
        // The direction is kept and just the damping below applies, so a particle heading inward
        // carries on behind the plane.
        case GR_CLOUD_OBSTACLE_DAMP:
            break;
        case GR_CLOUD_OBSTACLE_STOP:
            // With velocity and acceleration at zero, later steps leave the particle where it hit.
            // The continue skips the remaining travel, which would have nothing to add.
            v = w = particle->acceleration = {0, 0, 0};
            continue;
        default:  // refused when set
            return false;
        }
        // w is damped with v because a later plane interpolates between the two.
        v = IGrVecScale(v, 1 - plane.damping);
        w = IGrVecScale(w, 1 - plane.damping);
        p = IGrVecMad(p, v, t * (1 - f));
    }
    return true;
}

// Advances the particles from index first up by t seconds, removes the dead and widens the box.
// The whole cloud is stepped with first = 0; Emit passes the index of a newborn, which is the last
// one, so that it alone moves.
void CIGrCloud::Step(uint32_t first, float t, GrVec3* boundMin, GrVec3* boundMax) {
    GrCloudParticle* particles = m_particles.Ptr();
    // Starts the box at a real point, so min is never above max and the else-if tests below are
    // enough. A newborn in an empty cloud has index 0 and comes through here too.
    if (first == 0 && m_particles.Count())
        *boundMin = *boundMax = particles[0].position;
    // Runs from the end because removal moves the last particle into the gap. That particle has
    // already been stepped in this pass, so none is skipped or stepped twice.
    for (uint32_t i = m_particles.Count(); i-- > first;) {
        GrCloudParticle* particle = particles + i;
        particle->age += t;
        bool alive = !(particle->age > particle->lifetime);
        if (alive) {
            GrVec3 v = particle->velocity;
            GrVec3 q = particle->position;
            // Drag pulls against the velocity at the start of the step. Adding half of dv to the
            // position gives the average speed: with v = 10, acceleration -10, no drag and t =
            // 0.1, dv is -1 and the particle moves 0.95.
            GrVec3 dv = IGrVecScale(GrVecSub(particle->acceleration, IGrVecScale(v, m_drag)), t);
            particle->position = IGrVecMad(q, IGrVecMad(v, dv, 0.5f), t);
            particle->velocity = IGrVecAdd(v, dv);
            if (m_obstacles.Count())
                alive = Collide(particle, q, v, t);
        }
        if (!alive) {
            *particle = particles[m_particles.Count() - 1];
            m_particles.SetCount(m_particles.Count() - 1);
            continue;
        }
        const GrVec3& p = particle->position;
        if (p.x < boundMin->x) boundMin->x = p.x; else if (p.x > boundMax->x) boundMax->x = p.x;
        if (p.y < boundMin->y) boundMin->y = p.y; else if (p.y > boundMax->y) boundMax->y = p.y;
        if (p.z < boundMin->z) boundMin->z = p.z; else if (p.z > boundMax->z) boundMax->z = p.z;
    }
}

// Fills m_modelVertices with six floats a vertex, position then normal, placed by the submodel's
// transforms. The array is emptied first, so an early return leaves no vertices and Emit falls
// back to the emitter's path.
void CIGrCloud::LoadModelVertices(Emitter* emitter) {
    m_modelVertices.SetCount(0);
    if (!emitter->model || !emitter->submodels.Count())
        return;
    uint32_t submodel = emitter->submodels[(uint32_t)rand() % emitter->submodels.Count()];
    CIGrIdObject* geometry = IGrDynModelGetSubmodelGeometry(emitter->model, submodel);
    if (!geometry || geometry->GetType() != DDI_ID_GEOMETRY)
        return;
    uint32_t transformCount, count, fvf;
    const GrMatrix* transforms = IGrDynModelGetSubmodelTransforms(emitter->model, submodel, &transformCount);
    const void* source;
    if (!transforms || !IGrGeosetGetVertexData(geometry->GetId(), &count, &source, &fvf) || !count)
        return;
    m_modelVertices.SetCount(count * 6);
    GrFvfConvertEx(m_modelVertices.Ptr(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, source, fvf, count, transforms,
                   transformCount, true);
}

// Emits the particles due within this update of t seconds, spread along a curve from the emitter's
// previous position to its present one, so a fast emitter leaves an even trail instead of clumps.
// GrCloudUpdate guarantees that t is above 0.
void CIGrCloud::Emit(Emitter* emitter, float t, GrVec3* boundMin, GrVec3* boundMax) {
    if (emitter->timer + t < emitter->period) {
        emitter->timer += t;
        return;
    }
    const GrMatrix& m = emitter->transform;
    GrVec3 p1 = {m.m[0][3], m.m[1][3], m.m[2][3]};
    GrVec3 p0 = emitter->prevPosition;
    GrVec3 v1 = IGrVecScale(GrVecSub(p1, p0), 1 / t);
    // Velocities are turned into tangents for a curve parameter running from 0 to 1 over the
    // update, hence the factor t.
    GrVec3 t0 = IGrVecScale(emitter->prevVelocity, t);
    GrVec3 t1 = IGrVecScale(v1, t);
    GrVec3 chord = GrVecSub(p1, p0);
    // c(s) = p0 + t0 s + b s^2 + c s^3.
    GrVec3 b = GrVecSub(GrVecSub(IGrVecScale(chord, 3), IGrVecScale(t0, 2)), t1);
    GrVec3 c = IGrVecAdd(IGrVecAdd(IGrVecScale(chord, -2), t0), t1);
    GrVec3 r0 = {m.m[0][0], m.m[0][1], m.m[0][2]};
    GrVec3 r1 = {m.m[1][0], m.m[1][1], m.m[1][2]};

    if (emitter->shape == GR_CLOUD_SHAPE_MODEL)
        LoadModelVertices(emitter);
    uint32_t modelCount = m_modelVertices.Count() / 6;

    emitter->timer += t;
    float longest = m_lifetime.min + m_lifetime.span;
    // Particles older than the longest lifetime would be dead on arrival, so whole periods are
    // skipped. With a lifetime of 2, a period of 0.5 and the timer at 5.1, six periods go and 2.1
    // is left. Whole periods keep the rhythm.
    if (emitter->timer > longest)
        emitter->timer -= emitter->period * nearbyintf((emitter->timer - longest) / emitter->period);
    // A tiny period can overflow the division above. A timer that is not a number or is infinite
    // would never recover, so it starts again.
    if (!IGrIsFinite(emitter->timer))
        emitter->timer = 0;
    // A period far below the lifetime could ask for more particles than a
    // cloud holds, each dying at birth: the emissions beyond are dropped.
    for (uint32_t emitted = 0; emitter->timer >= emitter->period; ++emitted) {
        // Counting emissions as well as particles matters because newborns that die in Step do not
        // raise the particle count, and the loop could run on. The remainder keeps the timer below
        // one period.
        if (m_particles.Count() >= GR_CLOUD_MAX_PARTICLES || emitted >= GR_CLOUD_MAX_PARTICLES) {
            emitter->timer = fmodf(emitter->timer, emitter->period);
            break;
        }
        emitter->timer -= emitter->period;
        // After the subtraction the timer is the particle's age at the end of the update, and s
        // the point of its birth on the curve. With t = 0.03, period 0.01 and 0.005 carried over,
        // the timer reads 0.025, 0.015 and 0.005, giving s = 1/6, 1/2 and 5/6.
        float s = (t - emitter->timer) / t;
        GrVec3 position = IGrVecMad(IGrVecMad(IGrVecMad(p0, t0, s), b, s * s), c, s * s * s);
        GrVec3 offset = {0, 0, 0};
        bool shaped = IGrRangeIsSet(emitter->shapeRange);
        switch (emitter->shape) {
        case GR_CLOUD_SHAPE_RING:
            if (shaped) {
                float angle = 2 * PI * (float)rand() / 32767.0f;
                float r = IGrRangeDraw(emitter->shapeRange);
                offset = IGrVecScale(IGrVecMad(IGrVecScale(r0, cosf(angle)), r1, sinf(angle)), r);
            }
            break;
        case GR_CLOUD_SHAPE_LINE:
            if (shaped)
                offset = IGrVecScale(r0, IGrRangeDraw(emitter->shapeRange));
            break;
        case GR_CLOUD_SHAPE_MODEL:
            if (modelCount) {
                const float* vertex = m_modelVertices.Ptr() + 6 * ((uint32_t)rand() % modelCount);
                // A model vertex replaces the position on the path; its normal picks the side to
                // which the offset may go.
                position = {vertex[0], vertex[1], vertex[2]};
                if (shaped)
                    offset = GrRandomVectorInHemisphere(emitter->shapeRange, {vertex[3], vertex[4], vertex[5]});
            }
            break;
        case GR_CLOUD_SHAPE_RECTANGLE:
            if (shaped) {
                float a = 2 * ((float)rand() / 32767.0f - 0.5f);
                float bb = 2 * ((float)rand() / 32767.0f - 0.5f);
                float lo = emitter->shapeRange.min, hi = emitter->shapeRange.min + emitter->shapeRange.span;
                // The top of the range scales the first direction and its bottom the second, so a
                // range from 1 to 3 gives half-extents of 3 and 1.
                offset = IGrVecAdd(IGrVecScale(r0, hi * a), IGrVecScale(r1, lo * bb));
            }
            break;
        default:  // GR_CLOUD_SHAPE_BALL; other shapes are refused when added
            if (shaped)
                offset = GrRandomVectorInRange(emitter->shapeRange);
            break;
        }
        GrCloudParticle particle;
        particle.position = IGrVecAdd(position, offset);
        GrVec3 velocity = emitter->baseVelocity;
        if (IGrRangeIsSet(emitter->inheritRange)) {
            // c'(s) = t0 + 2 b s + 3 c s^2
            GrVec3 slope = IGrVecMad(IGrVecMad(t0, b, 2 * s), c, 3 * s * s);
            // The slope is per unit of s, which lasts t seconds; dividing by t makes it a velocity
            // per second.
            velocity = IGrVecMad(velocity, slope, IGrRangeDraw(emitter->inheritRange) / t);
        }
        if (IGrRangeIsSet(emitter->outwardRange))
            velocity = IGrVecMad(velocity, offset, IGrRangeDraw(emitter->outwardRange));
        if (IGrRangeIsSet(emitter->randomRange))
            velocity = IGrVecAdd(velocity, GrRandomVectorInRange(emitter->randomRange));
        particle.velocity = velocity;
        float mass = IGrRangeDraw(emitter->massRange);
        particle.age = 0;
        particle.lifetime = IGrRangeDraw(m_lifetime);
        // Gravity acts alike on every mass while the force is divided by it: a force of 6 on a
        // mass of 2 adds 3. Drag is left to Step as it depends on the current velocity.
        particle.acceleration = IGrVecMad(m_gravity, m_force, 1 / mass);
        particle.random = (uint32_t)rand() & 15;
        uint32_t index = m_particles.Add(particle);
        // Brings the newborn from its birth to the end of the update, with drag, obstacles and the
        // box included. It may be removed right here.
        Step(index, emitter->timer, boundMin, boundMax);
    }
    emitter->prevPosition = p1;
    emitter->prevVelocity = v1;
}

// Writes the vertices, already placed by group matrix 0, and the indices for quads. With a sort
// flag it also reorders m_particles itself, so indices into the particles do not hold across a
// draw.
void CIGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                               uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view,
                               bool* transformed, uint32_t drawFlags) {
    uint32_t count = m_particles.Count();
    bool quads = Quads();
    uint32_t perParticle = quads ? 4 : 3;
    // A count that differs is reported, but drawing goes on with as many particles as fit; a
    // different vertex format writes nothing.
    if (fvf != CloudVertex::Fvf || vertexCount != perParticle * count || indexCount != (quads ? 6 * count : 0))
        IGrDynFxCountMismatch("Cloud", fvf, vertexCount, indexCount, CloudVertex::Fvf, perParticle * count,
                              quads ? 6 * count : 0);
    *transformed = true;
    if (fvf != CloudVertex::Fvf)
        return;
    // Never more than the destinations hold.
    if (count > vertexCount / perParticle)
        count = vertexCount / perParticle;
    if (quads && count > indexCount / 6)
        count = indexCount / 6;

    const GrMatrix& g = groupMatrices ? groupMatrices[0] : s_identity;
    const GrMatrix& w = view ? *view : s_identity;
    if (drawFlags & SORT_FLAGS) {
        // The view's depth row carried into the cloud's own space, so each particle costs one dot
        // product. Translation is left out, since it shifts all keys equally.
        GrVec3 d = {w.m[2][0] * g.m[0][0] + w.m[2][1] * g.m[1][0] + w.m[2][2] * g.m[2][0],
                    w.m[2][0] * g.m[0][1] + w.m[2][1] * g.m[1][1] + w.m[2][2] * g.m[2][1],
                    w.m[2][0] * g.m[0][2] + w.m[2][1] * g.m[1][2] + w.m[2][2] * g.m[2][2]};
        // Farthest first; a key that is not a number sorts last.
        auto key = [&d](const GrCloudParticle& p) {
            // std::sort needs a consistent order, and comparisons with a value that is not a
            // number would break it.
            float k = GrVecDot(d, p.position);
            return isnan(k) ? -INFINITY : k;
        };
        std::sort(m_particles.begin(), m_particles.end(),
                  [&key](const GrCloudParticle& a, const GrCloudParticle& b) { return key(a) > key(b); });
    }
    // The scale of the group matrix, measured on its first row and applied to all directions, so
    // it is right for uniform scaling.
    float k = g.m[0][0] * g.m[0][0] + g.m[0][1] * g.m[0][1] + g.m[0][2] * g.m[0][2];
    MathFastSqrt(&k);
    // The view's x and y axes taken back out of view space; corners laid along them face the
    // camera.
    GrVec3 right = IGrMatrixUntransformVector(w, {1, 0, 0});
    GrVec3 up = IGrMatrixUntransformVector(w, {0, 1, 0});
    bool scaled = m_scales.Count() != 0;
    uint32_t colorCount = m_colors.Count();
    auto* out = (CloudVertex*)vertices;
    const GrCloudParticle* particles = m_particles.Ptr();
    static const float s_quadUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (uint32_t i = 0; i < count; ++i) {
        const GrCloudParticle& particle = particles[i];
        GrVec3 centre = GrMatrixTransformPoint(g, particle.position);
        uint32_t entry = IGrRampIndex(particle.age, m_tableRate, colorCount);
        uint32_t color = m_colors.Ptr()[entry];
        if (drawFlags & GR_DRAW_FLAG_DIM)
            color = IGrColorHalve(color);
        float scale = scaled ? m_scales.Ptr()[entry < m_scales.Count() ? entry : m_scales.Count() - 1] : m_size;
        if (quads) {
            const float* uv = s_quadUv;
            if (m_frames) {
                // Doubles keep large frame numbers exact. A negative rate counts backward: -10 a
                // second at age 0.3 with first frame 0 gives -3, and with 8 frames the correction
                // below makes it 5.
                double shown = nearbyint((double)m_frames->fps * particle.age) + m_frames->first;
                double frame = fmod(isfinite(shown) ? shown : 0, (double)m_frames->count);
                if (frame < 0)
                    frame += m_frames->count;
                uint32_t f = (uint32_t)frame;
                uv = m_frames->uv.Ptr() + 8 * (f < m_frames->count ? f : 0);
            }
            for (uint32_t c = 0; c < 4; ++c) {
                GrVec3 offset;
                if (m_flags & GR_CLOUD_FLAT_QUADS) {
                    // The particle's random value, 0 to 15, chooses the turn, and steps of four
                    // reach the other corners: 3 gives 3, 7, 11 and 15.
                    uint32_t j = (particle.random + 4 * c) & 15;
                    offset = {k * s_flat.x[j], k * s_flat.y[j], 0};
                } else {
                    float h = 0.5f * k;
                    static const float s_cx[4] = {-1, 1, 1, -1}, s_cy[4] = {1, 1, -1, -1};
                    offset = IGrVecMad(IGrVecScale(right, s_cx[c] * h), up, s_cy[c] * h);
                }
                GrVec3 p = IGrVecMad(centre, offset, scale);
                out[4 * i + c] = {p.x, p.y, p.z, color, uv[2 * c], uv[2 * c + 1]};
            }
            // Indices have 16 bits, so quads can be addressed for i below 16384.
            uint16_t base = (uint16_t)(4 * i);
            uint16_t* idx = indices + 6 * i;
            idx[0] = base;
            idx[1] = (uint16_t)(base + 1);
            idx[2] = (uint16_t)(base + 3);
            idx[3] = (uint16_t)(base + 3);
            idx[4] = (uint16_t)(base + 1);
            idx[5] = (uint16_t)(base + 2);
        } else {
            // Without a scale ramp the size goes into e, otherwise into s; the product is the full
            // size in both cases.
            float e = scaled ? k : k * m_size;
            float s = scaled ? scale : 1;
            // The triangle just encloses the square that a camera-facing quad would cover. At y =
            // 0.5 it is one unit wide, and there u runs from 0 to 1 with v at 0; at y = -0.5 v is
            // 1. Outside that square the coordinates leave the 0 to 1 range.
            static const float s_tx[3] = {0, 1, -1}, s_ty[3] = {1.5f, -0.5f, -0.5f};
            static const float s_tu[3] = {0.5f, 1.5f, -0.5f}, s_tv[3] = {-1, 1, 1};
            for (uint32_t c = 0; c < 3; ++c) {
                GrVec3 offset = IGrVecMad(IGrVecScale(right, s_tx[c] * e), up, s_ty[c] * e);
                GrVec3 p = IGrVecMad(centre, offset, s);
                out[3 * i + c] = {p.x, p.y, p.z, color, s_tu[c], s_tv[c]};
            }
        }
    }
}

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud) { return IGrDynFxFromHandle<CIGrCloud>(cloud); }

// Checks its input before anything is allocated, so a refusal leaves nothing to undo. A rebirth
// handle that does not resolve counts as no cloud, and then a probability other than 0 is refused.
HGrCloud GrCloudCreate(uint32_t transformIndex, float size, const GrVec3& force, const GrVec3& gravity, float drag,
                       const GrFloatRange& particleLifetime, float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags) {
    CIGrCloud* rebirth = rebirthCloud ? IGrCloudFromHandle(rebirthCloud) : nullptr;
    if ((!rebirth && rebirthProbability) || !(particleLifetime.min > 0)) {
        LogMsg(LOG_WARNING, "Cloud refused: lifetime from %g, rebirth %g without a cloud.\n", particleLifetime.min,
               rebirth ? 0.0f : rebirthProbability);
        return nullptr;
    }
    GrRange lifetime;
    if (!IGrRangeSet(&lifetime, particleLifetime))
        return nullptr;
    if (!IGrIsFinite(size) || !IGrVecIsFinite(force) || !IGrVecIsFinite(gravity) || !IGrIsFinite(drag) ||
        !IGrIsFinite(rebirthProbability) || transformIndex >= GR_FVF_MAX_MATRICES) {
        LogMsg(LOG_WARNING, "Cloud refused: a value that is not a finite number, or transform %u.\n",
               transformIndex);
        return nullptr;
    }
    ASSERT(PropIsInteractive());
    auto* cloud = new CIGrCloud(transformIndex);
    cloud->m_size = size;
    cloud->m_force = force;
    cloud->m_gravity = gravity;
    cloud->m_drag = drag;
    cloud->m_lifetime = lifetime;
    if (rebirth) {
        float p = rebirthProbability < 0 ? 0 : rebirthProbability > 1 ? 1 : rebirthProbability;
        cloud->m_rebirthProbability = (uint32_t)nearbyintf(p * 32767);
        // The reference is held until this cloud is destroyed.
        rebirth->AddRef();
        cloud->m_rebirthCloud = rebirth;
    }
    cloud->m_flags = flags & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_FLAT_QUADS);
    // Flat corners are handled in the quad path of OutputVertices, so the flag needs quads.
    if (cloud->m_flags & GR_CLOUD_FLAT_QUADS)
        cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    return (HGrCloud)HandleCreate(cloud, "HGrCloud", GR_GEOMETRY_KEY);
}

// Returns the emitter's index for later calls, or -1 when refused.
int GrCloudAddEmitter(HGrCloud handle, uint32_t shape, float period, const GrFloatRange& shapeRange,
                      const GrVec3& baseVelocity, const GrFloatRange& inheritRange, const GrFloatRange& outwardRange,
                      const GrFloatRange& randomRange, const GrFloatRange& massRange) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud)
        return -1;
    // Emit divides by mass and takes periods off the timer, so both must be above 0. The negated
    // tests also refuse values that are not numbers.
    if (!(period > 0) || !(massRange.min > 0) || shape > GR_CLOUD_SHAPE_BALL) {
        LogMsg(LOG_WARNING, "Cloud emitter refused: shape %u, period %g, mass from %g.\n", shape, period,
               massRange.min);
        return -1;
    }
    // The parentheses zero the plain members, so the model is null if the emitter is deleted on
    // the failing path below.
    auto emitter = new Emitter();
    bool ok = IGrIsFinite(period) && IGrVecIsFinite(baseVelocity) && IGrRangeSet(&emitter->shapeRange, shapeRange) &&
              IGrRangeSet(&emitter->inheritRange, inheritRange) && IGrRangeSet(&emitter->outwardRange, outwardRange) &&
              IGrRangeSet(&emitter->randomRange, randomRange) && IGrRangeSet(&emitter->massRange, massRange);
    if (!ok) {
        LogMsg(LOG_WARNING, "Cloud emitter refused: a value that is not a finite number.\n");
        delete emitter;
        return -1;
    }
    emitter->shape = shape;
    emitter->period = period;
    emitter->timer = period;  // the first update emits at once
    emitter->baseVelocity = baseVelocity;
    emitter->prevPosition = emitter->prevVelocity = {0, 0, 0};
    emitter->model = nullptr;
    GrMatrixIdentity(&emitter->transform);
    int index = (int)cloud->m_emitters.Add(emitter);
    cloud->Reserve();
    return index;
}

// Copies the current world transform, so it has to be called again whenever the emitter moves.
void GrCloudSetEmitterTransform(HGrCloud handle, uint32_t emitterIndex) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud || emitterIndex >= cloud->m_emitters.Count())
        return;
    Emitter* emitter = cloud->m_emitters[emitterIndex];
    emitter->transform = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // Before the first update the start of the path moves along, so the first particles are not
    // strung out from the origin.
    if (!cloud->m_started)
        emitter->prevPosition = {emitter->transform.m[0][3], emitter->transform.m[1][3], emitter->transform.m[2][3]};
}

// Returns 0 when the model is taken and submodelCount when refused. A null model handle with a
// valid list clears the model.
uint32_t GrCloudSetEmitterModel(HGrCloud handle, uint32_t emitterIndex, HGrModel model, uint32_t submodelCount,
                                const uint32_t* submodels) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    CIGrIdObject* modelPtr = model ? IGrDynModelFromHandle(model) : nullptr;
    if (!cloud || (model && !modelPtr) || !submodelCount || !submodels || emitterIndex >= cloud->m_emitters.Count()) {
        LogMsg(LOG_WARNING, "Cloud emitter %u model refused (%u submodels).\n", emitterIndex, submodelCount);
        return submodelCount;
    }
    Emitter* emitter = cloud->m_emitters[emitterIndex];
    // The new reference is taken before the old one is dropped; setting the same model again could
    // otherwise destroy it.
    if (modelPtr)
        modelPtr->AddRef();
    if (emitter->model)
        emitter->model->Release();
    emitter->model = modelPtr;
    emitter->submodels.Assign(submodels, submodelCount);
    return 0;
}

void GrCloudSetColorRamp(HGrCloud handle, uint32_t keyCount, const float* keyTimes, const uint32_t* keyColors) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud || !keyCount || !keyTimes || !keyColors) {
        LogMsg(LOG_WARNING, "Cloud colour ramp of %u keys refused.\n", keyCount);
        return;
    }
    uint32_t entries = cloud->RampEntries();
    // One key needs no table unless scales exist: they share the index and rate, so the colour is
    // then baked to full length too.
    if (keyCount == 1 && !cloud->m_scales.Count()) {
        cloud->m_colors.Assign(keyColors, 1);
        cloud->m_tableRate = 0;
        return;
    }
    float longest = cloud->m_lifetime.min + cloud->m_lifetime.span;
    // Puts the last entry at the longest lifetime. For 2 s this is 120 / 2 = 60 entries a second,
    // for 10 s it is 255 / 10 = 25.5.
    cloud->m_tableRate = (float)(entries - 1) / longest;
    cloud->m_colors.SetCount(entries);
    IGrBakeColorRamp(cloud->m_colors.Ptr(), entries, cloud->m_tableRate, keyCount, keyTimes, keyColors);
}

void GrCloudSetScaleRamp(HGrCloud handle, uint32_t keyCount, const float* keyTimes, const float* keyScales) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud || !keyCount || !keyTimes || !keyScales) {
        LogMsg(LOG_WARNING, "Cloud scale ramp of %u keys refused.\n", keyCount);
        return;
    }
    // One key is a constant size. The colour table and its rate stay, as the colours may still
    // need them.
    if (keyCount == 1) {
        cloud->m_scales.Free();
        cloud->m_size = keyScales[0];
        return;
    }
    uint32_t entries = cloud->RampEntries();
    float longest = cloud->m_lifetime.min + cloud->m_lifetime.span;
    cloud->m_tableRate = (float)(entries - 1) / longest;
    cloud->m_scales.SetCount(entries);
    IGrBakeScaleRamp(cloud->m_scales.Ptr(), entries, cloud->m_tableRate, keyCount, keyTimes, keyScales);
    // A single colour is spread over the full length so that the index for the scales is valid for
    // it too. The value is read before the array is resized.
    if (cloud->m_colors.Count() != entries) {
        uint32_t first = cloud->m_colors[0];
        cloud->m_colors.SetCount(entries);
        for (uint32_t i = 0; i < entries; ++i)
            cloud->m_colors[i] = first;
    }
    float largest = 0;
    for (uint32_t i = 0; i < keyCount; ++i)
        if (keyScales[i] > largest)
            largest = keyScales[i];
    // GrCloudUpdate pads the bound by this, so it has to cover the largest scale in the ramp.
    cloud->m_size = largest;
}

// Builds the coordinates for frameCount frames and turns the cloud to quads, since triangles do
// not use them. A second call replaces the frames.
void GrCloudSetTextureFrames(HGrCloud handle, uint32_t columns, uint32_t rows, uint32_t firstFrame,
                             uint32_t frameCount, float framesPerSecond) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud)
        return;
    if (!columns || !rows || !frameCount || frameCount > GR_CLOUD_MAX_TEXTURE_FRAMES ||
        !IGrIsFinite(framesPerSecond)) {
        LogMsg(LOG_WARNING, "Cloud texture frames refused: %u x %u, %u frames at %g a second.\n", columns, rows,
               frameCount, framesPerSecond);
        return;
    }
    if (!cloud->m_frames)
        cloud->m_frames = new TextureFrames();
    TextureFrames* frames = cloud->m_frames;
    frames->columns = columns;
    frames->rows = rows;
    frames->first = firstFrame;
    frames->count = frameCount;
    frames->fps = framesPerSecond;
    frames->uv.SetCount(8 * frameCount);
    float du = 1.0f / (float)columns, dv = 1.0f / (float)rows;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // 64 bits keep firstFrame + i from wrapping. Frames run along the rows: on a sheet of 4 by
        // 2, k = 5 is column 1 of row 1, at left 0.25 and top 0.5.
        uint64_t k = (uint64_t)firstFrame + i;
        float left = du * (float)(k % columns), top = dv * (float)(k / columns);
        float* uv = frames->uv.Ptr() + 8 * i;
        const float pairs[8] = {left, top, left + du, top, left + du, top + dv, left, top + dv};
        memcpy(uv, pairs, sizeof(pairs));
    }
    cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

// Replaces the whole list. A count of 0 clears it, and so do missing arrays. A bad plane is
// skipped by itself, and the ones after it move up.
void GrCloudSetObstacles(HGrCloud handle, uint32_t count, const float (*planes)[4], const uint32_t* types,
                         const float* dampings) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud)
        return;
    cloud->m_obstacles.SetCount(0);
    if (count && (!planes || !types || !dampings))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        Obstacle obstacle = {{planes[i][0], planes[i][1], planes[i][2]}, planes[i][3], types[i], dampings[i]};
        if (types[i] > GR_CLOUD_OBSTACLE_KILL || !IGrVecIsFinite(obstacle.normal) || !IGrIsFinite(obstacle.offset) ||
            !IGrIsFinite(obstacle.damping)) {
            LogMsg(LOG_WARNING, "Cloud obstacle %u refused: type %u.\n", i, types[i]);
            continue;
        }
        cloud->m_obstacles.Add(obstacle);
    }
}

// Returns whether particles are left. enableFlags holds one value for each emitter; with null none
// emits, though living particles still move. A disabled emitter's timer stands still.
bool GrCloudUpdate(HGrCloud handle, float seconds, const GrVec3*, uint32_t emitterCount,
                   const uint32_t* enableFlags) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud)
        return false;
    cloud->m_started = true;
    IGrPerfCounterAddDirect(GR_COUNTER_CLOUD_PARTICLES, cloud->m_particles.Count());
    // Zero, negative or non-finite time changes no particle; Emit divides by it.
    if (!(seconds > 0) || !IGrIsFinite(seconds))
        return cloud->m_particles.Count() != 0;
    GrVec3 boundMin = {INFINITY, INFINITY, INFINITY}, boundMax = {-INFINITY, -INFINITY, -INFINITY};
    // Old particles move before new ones are added, because Emit already brings its newborns to
    // the end of the update and a later pass would age them twice.
    cloud->Step(0, seconds, &boundMin, &boundMax);
    uint32_t considered = enableFlags ? std::min(emitterCount, cloud->m_emitters.Count()) : 0;
    for (uint32_t i = considered; i-- > 0;)
        if (enableFlags[i])
            cloud->Emit(cloud->m_emitters[i], seconds, &boundMin, &boundMax);
    auto inside = [](const GrVec3& v) {
        // Also false for infinities and values that are not numbers, so a cloud that never had a
        // particle in this update gets its bound reset.
        return fabsf(v.x) < BOUND_LIMIT && fabsf(v.y) < BOUND_LIMIT && fabsf(v.z) < BOUND_LIMIT;
    };
    if (inside(boundMin) && inside(boundMax)) {
        // The triangle's top corner is 1.5 sizes from the centre, the farthest a corner gets.
        float grow = 1.5f * cloud->m_size;
        cloud->SetBoundFromBox(IGrVecAdd(boundMin, {-grow, -grow, -grow}), IGrVecAdd(boundMax, {grow, grow, grow}));
    } else {
        cloud->ResetBound();
    }
    return cloud->m_particles.Count() != 0;
}

// Stops emission for good and lets living particles finish. Returns the longest time one of them
// still has, so a caller can tell when the cloud will be empty; obstacles may end them sooner.
float GrCloudRemoveEmitters(HGrCloud handle) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (!cloud)
        return 0;
    cloud->m_emitters.Clear();
    float longest = 0;
    for (const GrCloudParticle& particle : cloud->m_particles)
        if (particle.lifetime - particle.age > longest)
            longest = particle.lifetime - particle.age;
    return longest;
}

uint32_t IGrCloudGetParticleCount(const CIGrCloud* cloud) { return cloud->m_particles.Count(); }
// The pointer is for reading at once: updates add and remove particles, and a sorted draw reorders
// them.
const GrCloudParticle* IGrCloudGetParticles(const CIGrCloud* cloud) { return cloud->m_particles.Ptr(); }
uint32_t IGrCloudGetColorCount(const CIGrCloud* cloud) { return cloud->m_colors.Count(); }
const uint32_t* IGrCloudGetColors(const CIGrCloud* cloud) { return cloud->m_colors.Ptr(); }
uint32_t IGrCloudGetScaleCount(const CIGrCloud* cloud) { return cloud->m_scales.Count(); }
float IGrCloudGetTableRate(const CIGrCloud* cloud) { return cloud->m_tableRate; }
float IGrCloudGetSize(const CIGrCloud* cloud) { return cloud->m_size; }
