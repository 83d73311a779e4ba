/*
 * Keeps short-lived jagged bolts between source and target points and writes them out as textured
 * ribbons turned towards the camera. Sources and targets are added first, and their indices are
 * the bit numbers used in the masks. An update ages the bolts and drops expired ones, reshapes the
 * rest when the flicker timer runs out, then lets the selected sources spawn new ones. Drawing
 * reads the bolt list through the vertex and index counts and OutputVertices, so the list must not
 * change between asking for the counts and filling the buffers. The segment count fixes the size
 * of the displacement arrays, which pass between live bolts and a pool.
 */
#include "engine/gr/grlightning.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint32_t COLOR_MAX_ENTRIES = 16;
// 16-bit indices reach vertices 0 to 65535, which limits both the segments in a bolt and the bolts
// in one lightning.
constexpr uint32_t INDEXABLE_VERTICES = 65536;
constexpr float PI = 3.14159265358979f;

struct Endpoint {
    GrVec3   position;
    uint32_t shape;
    GrRange  range;
};

// The timer gains time only in updates whose source mask selects this source, and each period
// taken from it is one attempt to spawn. Bit i of targetMask allows target i.
struct Source : Endpoint {
    float    timer;
    float    period;
    uint32_t targetMask;
};

// The end points are drawn once at spawn and afterwards only shifted when their source or target
// moves. A plain copy shares the displacement pointer, so exactly one of the bolt list and the
// pool may hold a given array.
struct Bolt {
    GrVec3   start, end;
    float    age, lifetime;
    // One pair per point along the bolt, both ends included, as fractions of the bolt's length
    // along two axes across it.
    float*   displacement;  // numSegments + 2 pairs
    float    phase;
    uint32_t source, target;
};

const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

// Shapes up to the ball's value pass unchanged. Larger ones become a ball here, so that
// EndpointPoint's default case handles nothing unexpected.
uint32_t CheckedShape(uint32_t shape) {
    if (shape <= GR_LIGHTNING_SHAPE_BALL)
        return shape;
    LogMsg(LOG_WARNING, "Lightning endpoint shape %u taken as a ball.\n", shape);
    return GR_LIGHTNING_SHAPE_BALL;
}

}  // namespace

// Every bolt uses the same number of vertices and indices, so bolt i's place in the buffers
// follows from i alone. m_numSegments must be at least 1, as it is used as a divisor, and must
// stay as it was at creation because pooled arrays are reused without a size check.
class CIGrLightning : public CIGrDynGeometry {
public:
    // One white entry lets bolts be drawn before a colour ramp is set, with m_colorRate at 0.
    explicit CIGrLightning(uint32_t transformIndex) : CIGrDynGeometry(transformIndex) { m_colors.Add(0xFFFFFFFF); }
    // An array is either in a live bolt or in the pool, so the two loops together free each one
    // once.
    ~CIGrLightning() override {
        for (Bolt& bolt : m_bolts)
            delete[] bolt.displacement;
        for (float* buffer : m_pool)
            delete[] buffer;
    }

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    // A bolt has 2n triangles for n segments: one at each tip and two for each of the n - 1 quads
    // between. With n = 3 that is 6 triangles, or 18 indices.
    uint32_t GetIndexCount() const override { return m_numSegments * m_bolts.Count() * 6; }
    // Two vertices for each of the n inner points plus one at each tip, 2n + 2 in all.
    uint32_t GetVertexCount() const override { return (m_numSegments + 1) * m_bolts.Count() * 2; }
    void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                            uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view, bool* transformed,
                            uint32_t drawFlags) override;

    // Whole bolts that 16-bit indices can address. With 1 segment a bolt has 4 vertices and 16384
    // fit; with 32767 segments it has 65536 and just one fits.
    uint32_t MaxBolts() const { return INDEXABLE_VERTICES / (2 * m_numSegments + 2); }
    void Advance(float t);
    void Spawn(uint32_t source, uint32_t mask);
    void Reshape(Bolt* bolt);
    void Displace(float* pairs, uint32_t a, uint32_t b);
    GrVec3 EndpointPoint(const Endpoint& endpoint, const GrVec3& direction);

    TArray<Bolt>     m_bolts{5};
    TArray<uint32_t> m_colors;
    // Seconds until the next reshape; infinite when the flicker rate is not positive, so it never
    // runs out.
    float            m_flickerTimer = 0;
    // Displacement arrays of expired bolts, kept for reuse by Spawn so that steady spawning need
    // not allocate.
    TArray<float*>   m_pool{64};
    GrRange          m_lifetime = {};
    uint32_t         m_flags = 0;
    float            m_flickerRate = 0;
    uint32_t         m_numSegments = 1;
    float            m_scrollRate = 0;
    // Length of bolt covered by one repeat of the texture; 0 keeps the texture coordinate constant
    // along the bolt.
    float            m_textureLength = 0;
    float            m_halfWidth = 0;
    // Scales the random offsets in Displace. These are fractions of the bolt's length, so a long
    // bolt strays further than a short one.
    float            m_jaggedness = 0;
    // Colour entries per second of bolt age; 0 when there is a single entry.
    float            m_colorRate = 0;
    TArray<Source>   m_sources{7};
    TArray<Endpoint> m_targets{10};
    // Texture offset shared by all bolts, drawn again at each flicker.
    float            m_flickerValue = 0;
};

// Picks a point around the endpoint's position. The direction matters only to the hemisphere, and
// the ring lies in the plane of constant z.
GrVec3 CIGrLightning::EndpointPoint(const Endpoint& endpoint, const GrVec3& direction) {
    switch (endpoint.shape) {
    case GR_LIGHTNING_SHAPE_RING: {
        float angle = 2 * PI * (float)rand() / 32767.0f;
        float r = IGrRangeDraw(endpoint.range);
        return IGrVecAdd(endpoint.position, {r * cosf(angle), r * sinf(angle), 0});
    }
    case GR_LIGHTNING_SHAPE_HEMISPHERE:
        return IGrVecAdd(endpoint.position, GrRandomVectorInHemisphere(endpoint.range, direction));
    default:  // shapes are checked when set
        return IGrVecAdd(endpoint.position, GrRandomVectorInRange(endpoint.range));
    }
}

// Midpoint displacement: fills the points strictly between a and b, whose own pairs must already
// be set. The middle point gets the average of the two ends plus a random offset proportional to b
// - a, so that the large bends come first and finer ones are added on top.
void CIGrLightning::Displace(float* pairs, uint32_t a, uint32_t b) {
    // The left half is done by recursion and the right half by looping, which keeps the depth to
    // about log2 of the point count. From 0 to 4 the order is 2, 1, 3; a gap of 1 has no point
    // inside and ends the loop.
    while (b - a >= 2) {
        uint32_t m = a + (b - a) / 2;
        float r1 = (float)rand();
        float r2 = (float)rand();
        float g = (float)(b - a) / (float)m_numSegments;
        pairs[2 * m] = (pairs[2 * a] + pairs[2 * b]) / 2 + (r2 * 2 / 32767.0f - 1) * g * m_jaggedness;
        pairs[2 * m + 1] = (pairs[2 * a + 1] + pairs[2 * b + 1]) / 2 + (r1 * 2 / 32767.0f - 1) * g * m_jaggedness;
        Displace(pairs, a, m);
        a = m;
    }
}

// Gives the bolt a new path and texture phase but leaves its end points, age and lifetime alone.
void CIGrLightning::Reshape(Bolt* bolt) {
    uint32_t last = m_numSegments + 1;
    float* pairs = bolt->displacement;
    // Zero offsets at both ends pin the path to the start and end points. They must be written
    // before Displace, which averages them, and a pooled array still holds its old values.
    pairs[0] = pairs[1] = 0;
    pairs[2 * last] = pairs[2 * last + 1] = 0;
    Displace(pairs, 0, last);
    bolt->phase = (float)rand() / 32767.0f;
}

// Adds one bolt from the source to a random target allowed by both masks. The caller must already
// have cut the mask down to existing targets, since the chosen bit is used as an index.
void CIGrLightning::Spawn(uint32_t sourceIndex, uint32_t mask) {
    if (!mask)
        return;
    const Source& source = m_sources[sourceIndex];
    mask &= source.targetMask;
    // No target left to strike, or no room for another bolt.
    if (!mask || m_bolts.Count() >= MaxBolts())
        return;
    // Picks the k-th set bit, counting from 0, by clearing the k lowest ones. For mask 1101 in
    // binary and k = 1, clearing one bit leaves 1100, whose lowest bit selects target 2. As k is
    // below the number of set bits, at least one remains.
    uint32_t k = (uint32_t)rand() % (uint32_t)__builtin_popcount(mask);
    uint32_t bits = mask;
    for (uint32_t i = 0; i < k; ++i)
        bits &= bits - 1;
    uint32_t index = MathLowBitPos(bits);
    const Endpoint& target = m_targets[index];
    Bolt bolt;
    bolt.age = 0;
    bolt.source = sourceIndex;
    bolt.target = index;
    GrVec3 d = GrVecSub(target.position, source.position);
    // The target gets the reversed direction and the source the forward one, so hemispheres at the
    // two ends are given directions towards each other.
    bolt.end = EndpointPoint(target, {-d.x, -d.y, -d.z});
    bolt.lifetime = IGrRangeDraw(m_lifetime);
    bolt.start = EndpointPoint(source, d);
    // Any pooled array fits because all were allocated for the same segment count. Its old
    // contents don't matter, as Reshape writes every pair.
    if (m_pool.Count()) {
        bolt.displacement = m_pool.Last();
        m_pool.SetCount(m_pool.Count() - 1);
    } else {
        bolt.displacement = new float[2 * (m_numSegments + 2)];
    }
    Reshape(&bolt);
    m_bolts.Add(bolt);
}

// Ages the bolts, removes those past their lifetime and rebuilds the bound from the end points of
// the survivors.
void CIGrLightning::Advance(float t) {
    GrVec3 boundMin = {INFINITY, INFINITY, INFINITY}, boundMax = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < m_bolts.Count();) {
        Bolt& bolt = m_bolts.Ptr()[i];
        bolt.age += t;
        if (bolt.age > bolt.lifetime) {
            // The array must go to the pool before the last bolt overwrites this entry, or its
            // pointer would be lost. The index stays put so that the bolt moved here is aged in
            // this pass too. Bolt order is therefore not kept.
            m_pool.Add(bolt.displacement);
            bolt = m_bolts.Last();
            m_bolts.SetCount(m_bolts.Count() - 1);
            continue;
        }
        for (const GrVec3& p : {bolt.start, bolt.end}) {
            boundMin = {fminf(boundMin.x, p.x), fminf(boundMin.y, p.y), fminf(boundMin.z, p.z)};
            boundMax = {fmaxf(boundMax.x, p.x), fmaxf(boundMax.y, p.y), fmaxf(boundMax.z, p.z)};
        }
        ++i;
    }
    // With no bolts the box is still inside out, from plus to minus infinity, so the previous
    // bound is left in place.
    if (m_bolts.Count())
        SetBoundFromBox(boundMin, boundMax);
}

// Writes bolts in list order, each as a strip from tip to tip, in the lightning's own space; the
// transform is left to the caller.
void CIGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                                   uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view,
                                   bool* transformed, uint32_t drawFlags) {
    uint32_t n = m_numSegments;
    uint32_t perBoltVertices = 2 * n + 2, perBoltIndices = 6 * n;
    if (fvf != CloudVertex::Fvf || vertexCount != m_bolts.Count() * perBoltVertices ||
        indexCount != m_bolts.Count() * perBoltIndices)
        IGrDynFxCountMismatch("Lightning", fvf, vertexCount, indexCount, CloudVertex::Fvf,
                              m_bolts.Count() * perBoltVertices, m_bolts.Count() * perBoltIndices);
    *transformed = false;
    if (fvf != CloudVertex::Fvf)
        return;
    // Writes only as many whole bolts as both buffers hold, so a wrong count from the caller
    // cannot make it run past either one.
    uint32_t count = m_bolts.Count();
    if (count > vertexCount / perBoltVertices)
        count = vertexCount / perBoltVertices;
    if (count > indexCount / perBoltIndices)
        count = indexCount / perBoltIndices;

    // The camera in the lightning's own space.
    GrMatrix toView = view ? *view : s_identity;
    GrMatrix toOutput = groupMatrices ? groupMatrices[0] : s_identity;
    // The camera sits at the origin of view space. The inverse view takes that point back out of
    // view space, and the inverse group matrix then takes it into the space the bolts are stored
    // in.
    GrMatrixInvert(&toView);
    GrMatrixInvert(&toOutput);
    GrVec3 eye = GrMatrixTransformPoint(toOutput, GrMatrixTransformPoint(toView, {0, 0, 0}));

    auto* out = (CloudVertex*)vertices;
    uint16_t* idx = indices;
    for (uint32_t i = 0; i < count; ++i) {
        const Bolt& bolt = m_bolts.Ptr()[i];
        const GrVec3& s = bolt.start;
        const GrVec3& e = bolt.end;
        uint32_t entry = IGrRampIndex(bolt.age, m_colorRate, m_colors.Count());
        uint32_t color = m_colors.Ptr()[entry];
        if (drawFlags & GR_DRAW_FLAG_DIM)
            color = IGrColorHalve(color);
        GrVec3 chord = GrVecSub(e, s);
        float length = sqrtf(GrVecDot(chord, chord));
        CloudVertex* v = out + i * perBoltVertices;
        // The negated comparison also catches a length that is not a number. Indices are still
        // written below for such a bolt, so the buffers stay filled as counted.
        if (!(length > 0) || !IGrIsFinite(length)) {
            // No direction to build a ribbon along: an empty one at the start.
            for (uint32_t k = 0; k < perBoltVertices; ++k)
                v[k] = {s.x, s.y, s.z, color, 0, 0.5f};
        } else {
            GrVec3 dir = IGrVecScale(chord, 1 / length);
            // At right angles to both the bolt and the line from its start to the eye, which turns
            // the ribbon's flat side to the camera. If the eye lies on the bolt's line, side stays
            // zero and the ribbon has no width.
            GrVec3 side = GrVecCross(GrVecSub(eye, s), dir);
            float sideSq = GrVecDot(side, side);
            if (sideSq > 0) {
                MathFastRsqrt(&sideSq);
                side = IGrVecScale(side, sideSq);
            }
            // Axes across the bolt that carry the two displacement values. They depend on the bolt
            // and not on the eye, so the path keeps its form as the camera moves.
            GrVec3 u = GrVecCross(dir, {0, 0, 1});
            GrVec3 w = GrVecCross(dir, u);
            float o = m_flickerValue;
            if (m_scrollRate != 0)
                o += m_scrollRate * fmodf(-bolt.age, 1 / m_scrollRate);
            if (m_flags & GR_LIGHTNING_RANDOM_PHASE)
                o += bolt.phase;
            // Texture advance per point. A bolt of length 10 with 4 segments and texture length 2
            // has 5 steps of 1 each, so 5 repeats from end to end.
            float step = m_textureLength != 0 ? (length / (float)(n + 1)) / m_textureLength : 0;
            v[0] = {s.x, s.y, s.z, color, o, 0.5f};
            const float* d = bolt.displacement;
            for (uint32_t k = 1; k <= n; ++k) {
                GrVec3 q = IGrVecMad(s, dir, (float)k / (float)(n + 1) * length);
                // Displacements are fractions of the length, hence the final scale by it.
                q = IGrVecMad(q, IGrVecMad(IGrVecScale(w, d[2 * k]), u, d[2 * k + 1]), length);
                GrVec3 a = IGrVecMad(q, side, m_halfWidth);
                GrVec3 b = IGrVecMad(q, side, -m_halfWidth);
                float uCoord = o + (float)k * step;
                // The two edges of inner point k go to 2k - 1 and 2k, between the start tip at 0
                // and the end tip at 2n + 1. The triangles below rely on this layout.
                v[2 * k - 1] = {a.x, a.y, a.z, color, uCoord, 0};
                v[2 * k] = {b.x, b.y, b.z, color, uCoord, 1};
            }
            v[2 * n + 1] = {e.x, e.y, e.z, color, o + (float)(n + 1) * step, 0.5f};
        }
        // Spawn's limit of MaxBolts keeps the highest index within 65535, so the narrowing casts
        // lose nothing.
        uint32_t base = i * perBoltVertices;
        auto tri = [&idx](uint32_t a, uint32_t b, uint32_t c) {
            *idx++ = (uint16_t)a;
            *idx++ = (uint16_t)b;
            *idx++ = (uint16_t)c;
        };
        tri(base, base + 2, base + 1);
        // Two triangles for each pair of neighbouring inner points; with 1 segment there are none
        // and the tip triangles meet directly.
        for (uint32_t k = 0; k + 2 <= n; ++k) {
            uint32_t j = base + 2 * k;
            tri(j + 1, j + 2, j + 3);
            tri(j + 2, j + 4, j + 3);
        }
        tri(base + 2 * n - 1, base + 2 * n, base + 2 * n + 1);
    }
}

CIGrLightning* IGrLightningFromHandle(HGrLightning lightning) {
    return IGrDynFxFromHandle<CIGrLightning>(lightning);
}

// Answers null when the lifetime range, a number or the transform index is refused. A segment
// count out of range is only clamped, with a warning.
HGrLightning GrLightningCreate(uint32_t transformIndex, const GrFloatRange& boltLifetime, float flickerRate,
                               uint32_t numSegments, float textureScrollRate, float textureLength, float halfWidth,
                               float jaggedness, uint32_t flags) {
    GrRange lifetime;
    if (!IGrRangeSet(&lifetime, boltLifetime))
        return nullptr;
    if (!IGrIsFinite(flickerRate) || !IGrIsFinite(textureScrollRate) || !IGrIsFinite(textureLength) ||
        !IGrIsFinite(halfWidth) || !IGrIsFinite(jaggedness) || transformIndex >= GR_FVF_MAX_MATRICES) {
        LogMsg(LOG_WARNING, "Lightning refused: a value that is not a finite number, or transform %u.\n",
               transformIndex);
        return nullptr;
    }
    // Every bolt needs at least one inner point, and one bolt's vertices
    // must be addressable by 16-bit indices.
    uint32_t maxSegments = INDEXABLE_VERTICES / 2 - 1;
    if (numSegments < 1 || numSegments > maxSegments) {
        LogMsg(LOG_WARNING, "Lightning segment count %u taken as %u.\n", numSegments,
               numSegments < 1 ? 1 : maxSegments);
        numSegments = numSegments < 1 ? 1 : maxSegments;
    }
    ASSERT(PropIsInteractive());
    auto* lightning = new CIGrLightning(transformIndex);
    lightning->m_lifetime = lifetime;
    lightning->m_flags = flags;
    lightning->m_flickerRate = flickerRate;
    // The first reshape comes one full flicker period after creation.
    lightning->m_flickerTimer = flickerRate > 0 ? 1 / flickerRate : INFINITY;
    lightning->m_numSegments = numSegments;
    lightning->m_scrollRate = textureScrollRate;
    lightning->m_textureLength = textureLength;
    lightning->m_halfWidth = halfWidth;
    lightning->m_jaggedness = jaggedness;
    return (HGrLightning)HandleCreate(lightning, "HGrLightning", GR_GEOMETRY_KEY);
}

// Answers the new source's index, or -1 when refused. That index is its bit in the update's source
// mask and the value kept in its bolts.
int GrLightningAddSource(HGrLightning handle, uint32_t shape, float period, const GrFloatRange& range,
                         const GrVec3& position, uint32_t targetMask) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning)
        return -1;
    Source source;
    if (!IGrRangeSet(&source.range, range) || !IGrIsFinite(period) || !IGrVecIsFinite(position)) {
        LogMsg(LOG_WARNING, "Lightning source refused: a value that is not a finite number.\n");
        return -1;
    }
    source.position = position;
    source.shape = CheckedShape(shape);
    source.period = period < GR_LIGHTNING_MIN_PERIOD ? GR_LIGHTNING_MIN_PERIOD : period;
    // A random start keeps sources added together with the same period from all firing at once.
    source.timer = source.period * (float)rand() / 32767.0f;
    source.targetMask = targetMask;
    return (int)lightning->m_sources.Add(source);
}

int GrLightningAddTarget(HGrLightning handle, uint32_t shape, const GrFloatRange& range, const GrVec3& position) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning)
        return -1;
    Endpoint target;
    // Targets are chosen by 32-bit masks, so each needs a bit of its own.
    if (lightning->m_targets.Count() >= GR_LIGHTNING_MAX_TARGETS || !IGrRangeSet(&target.range, range) ||
        !IGrVecIsFinite(position)) {
        LogMsg(LOG_WARNING, "Lightning target %u refused: at most 32, with finite values.\n",
               lightning->m_targets.Count());
        return -1;
    }
    target.position = position;
    target.shape = CheckedShape(shape);
    return (int)lightning->m_targets.Add(target);
}

// Bad values leave the source unchanged. Live bolts are carried along by the distance it moved and
// keep their own drawn point; the new shape and range count only for later bolts. The timer runs
// on.
void GrLightningSetSource(HGrLightning handle, uint32_t index, uint32_t shape, float period,
                          const GrFloatRange& range, const GrVec3& position, uint32_t targetMask) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning)
        return;
    ASSERT(index < lightning->m_sources.Count());
    GrRange checked;
    if (index >= lightning->m_sources.Count() || !IGrRangeSet(&checked, range) || !IGrIsFinite(period) ||
        !IGrVecIsFinite(position))
        return;
    Source& source = lightning->m_sources[index];
    // Must be taken before the position is overwritten, or the bolts would not move.
    GrVec3 moved = GrVecSub(position, source.position);
    source.position = position;
    source.shape = CheckedShape(shape);
    // The same floor as a new source: a period of 0 would spawn for ever.
    source.period = period < GR_LIGHTNING_MIN_PERIOD ? GR_LIGHTNING_MIN_PERIOD : period;
    source.range = checked;
    source.targetMask = targetMask;
    for (Bolt& bolt : lightning->m_bolts)
        if (bolt.source == index)
            bolt.start = IGrVecAdd(bolt.start, moved);
}

void GrLightningSetTarget(HGrLightning handle, uint32_t index, uint32_t shape, const GrFloatRange& range,
                          const GrVec3& position) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning)
        return;
    ASSERT(index < lightning->m_targets.Count());
    GrRange checked;
    if (index >= lightning->m_targets.Count() || !IGrRangeSet(&checked, range) || !IGrVecIsFinite(position))
        return;
    Endpoint& target = lightning->m_targets[index];
    GrVec3 moved = GrVecSub(position, target.position);
    target.position = position;
    target.shape = CheckedShape(shape);
    target.range = checked;
    for (Bolt& bolt : lightning->m_bolts)
        if (bolt.target == index)
            bolt.end = IGrVecAdd(bolt.end, moved);
}

// Bakes the keys into a table of evenly spaced colours indexed by bolt age. The lifetime range
// must be set before this, as it decides the table's size.
void GrLightningSetColorRamp(HGrLightning handle, uint32_t keyCount, const float* keyTimes,
                             const uint32_t* keyColors) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning || !keyCount || !keyTimes || !keyColors) {
        LogMsg(LOG_WARNING, "Lightning colour ramp of %u keys refused.\n", keyCount);
        return;
    }
    float longest = lightning->m_lifetime.min + lightning->m_lifetime.span;
    // About one entry per 1/60 second of the longest lifetime, up to 16. A lifetime of 0.125 s
    // gives floor(7.5) + 1 = 8 entries at 7 / 0.125 = 56 per second; 0.5 s would give 31 and is
    // cut to 16 at 30 per second.
    float entries = floorf(longest * 60) + 1;
    uint32_t count = keyCount == 1 || !(entries > 1) ? 1
                     : entries >= COLOR_MAX_ENTRIES  ? COLOR_MAX_ENTRIES
                                                     : (uint32_t)entries;
    // A single entry takes rate 0, which also avoids dividing by a lifetime of 0.
    lightning->m_colorRate = count > 1 ? (float)(count - 1) / longest : 0;
    lightning->m_colors.SetCount(count);
    IGrBakeColorRamp(lightning->m_colors.Ptr(), count, lightning->m_colorRate, keyCount, keyTimes, keyColors);
}

// Answers whether any bolt is alive afterwards. Sources left out of the mask pause with their
// timers kept, while bolts already alive go on ageing whatever the masks are.
bool GrLightningUpdate(HGrLightning handle, float seconds, uint32_t sourceMask, uint32_t targetMask) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    if (!lightning)
        return false;
    // A long gap counts as one second, which bounds the catch-up spawning below; negative time
    // counts as none.
    float t = seconds < 1 ? seconds : 1;
    if (!(t >= 0))  // also not a number
        t = 0;
    uint32_t sources = lightning->m_sources.Count(), targets = lightning->m_targets.Count();
    // Bits without a source or target behind them are dropped, because the bit positions index the
    // arrays directly.
    sourceMask &= MathBitMaskCreate(sources < 32 ? sources : 32);
    targetMask &= MathBitMaskCreate(targets < 32 ? targets : 32);
    // Ageing comes before spawning, so new bolts start at age 0 and are not charged for this step.
    lightning->Advance(t);
    lightning->m_flickerTimer -= t;
    if (lightning->m_flickerTimer <= 0 && lightning->m_flickerRate > 0) {
        lightning->m_flickerValue = (float)rand() * (2 / 32767.0f) - 1;
        // The timer restarts from a full period and any overshoot is dropped, so an update
        // reshapes at most once. At rate 10, a step of 0.25 s still gives one reshape.
        lightning->m_flickerTimer = 1 / lightning->m_flickerRate;
        for (Bolt& bolt : lightning->m_bolts)
            lightning->Reshape(&bolt);
    }
    for (uint32_t bits = sourceMask; bits;) {
        uint32_t index = MathHighBitPos(bits);
        bits &= ~(1u << index);
        Source& source = lightning->m_sources[index];
        source.timer += t;
        // The period is at least 0.01 s and t at most 1 s: at most 100 bolts.
        while (source.period < source.timer) {
            // The period is spent even if Spawn finds no target or no room, so missed bolts are
            // not saved up for later. What remains carries over: a timer of 0.25 with period 0.1
            // makes two attempts and keeps about 0.05.
            source.timer -= source.period;
            lightning->Spawn(index, targetMask);
        }
    }
    return lightning->m_bolts.Count() != 0;
}

uint32_t IGrLightningGetBoltCount(const CIGrLightning* lightning) { return lightning->m_bolts.Count(); }

void IGrLightningGetBolt(const CIGrLightning* lightning, uint32_t index, GrLightningBoltInfo* info) {
    const Bolt& bolt = lightning->m_bolts[index];
    *info = {bolt.start, bolt.end, bolt.age, bolt.lifetime, bolt.source, bolt.target};
}

float IGrLightningGetSourceTimer(const CIGrLightning* lightning, uint32_t source) {
    return lightning->m_sources[source].timer;
}
