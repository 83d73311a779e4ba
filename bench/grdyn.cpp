// Effect geometries: nanoseconds per particle for a cloud update of 10,000
// particles (and for writing their quads), microseconds per cloth step of
// 1,000 vertices at 10 constraint passes, heap requests in steady frames of
// all four effects, and the stretch of a hanging 32 x 32 sheet after 10,000
// steps.
#include "benchtime.h"
#include "base/rtl/mem.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <vector>

namespace {

// A model that answers the effects' reads: one identity transform.
class BenchModel : public CIGrIdObject {
public:
    BenchModel() : CIGrIdObject(DDI_ID_MODEL) {}
    // Three rows of four, the identity with no translation. Callers get a pointer to this field
    // rather than a copy, so the model must outlive any use of it.
    GrMatrix transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
};

// The effects reach a model only through this table once main installs it. The static_cast in the
// second entry is unchecked, so each model handed to an effect here must be a BenchModel.
const GrDynModelAccess s_access = {
    [](CIGrIdObject*) { return 1u; },
    [](CIGrIdObject* model, uint32_t, uint32_t* count) -> const GrMatrix* {
        *count = 1;
        return &static_cast<BenchModel*>(model)->transform;
    },
    [](CIGrIdObject*, uint32_t) -> const GrMatrix* { return nullptr; },
    [](CIGrIdObject*, uint32_t) -> CIGrIdObject* { return nullptr; },
};

// A sheet of w x h vertices hanging from its locked top row, with
// structural constraints.
HGrCloth Sheet(uint32_t w, uint32_t h, float spacing, std::vector<std::array<uint16_t, 2>>* pairs) {
    // Pairs are appended to the caller's vector without clearing it, and the whole vector becomes
    // the constraint list. It must therefore be empty on entry.
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<float> rests;
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t col = 0; col < w; ++col) {
            // Five floats a vertex, the position first. Row 0 is written first, so the top row is
            // vertices 0 to w - 1, which is what passing w to GrClothCreate as the locked count
            // relies on.
            vertices.insert(vertices.end(), {(float)col * spacing, 0, -(float)row * spacing, 0, 0});
            // Row-major number: with w = 40, row 1, column 2 is vertex 42. It has to fit 16 bits,
            // so w * h may not exceed 65,536.
            uint16_t at = (uint16_t)(row * w + col);
            if (col + 1 < w)
                pairs->push_back({at, (uint16_t)(at + 1)});
            if (row + 1 < h)
                pairs->push_back({at, (uint16_t)(at + w)});
            if (col + 1 < w && row + 1 < h)
                indices.insert(indices.end(), {at, (uint16_t)(at + w), (uint16_t)(at + 1), (uint16_t)(at + 1),
                                               (uint16_t)(at + w), (uint16_t)(at + w + 1)});
        }
    // Each pair joins direct neighbours across or down, so one rest length fits them all. A 40 x
    // 25 sheet has 39 * 25 + 40 * 24 = 1,935 pairs.
    rests.assign(pairs->size(), spacing);
    HGrCloth cloth = GrClothCreate(1, w * h, vertices.data(), (uint32_t)indices.size(), indices.data(), w, nullptr, 1,
                                   nullptr, 0, nullptr, 0);
    GrClothSetConstraints(cloth, 0, (uint32_t)pairs->size(), reinterpret_cast<const uint16_t(*)[2]>(pairs->data()),
                          rests.data());
    return cloth;
}

}  // namespace

int main() {
    IGrTransformReset();
    IGrDynModelSetAccess(&s_access);
    auto* modelObject = new BenchModel;
    auto model = (HGrModel)HandleCreate(modelObject, "HGrModel", GR_MODEL_KEY);
    // A fixed seed makes whatever draws on rand repeat from run to run.
    srand(3);
    const GrMatrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

    // A cloud of 10,000 particles that live for ever, drifting down, with a
    // reflecting floor.
    HGrCloud cloud = GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, -10}, 0.1f, {1000, 1000}, 0, nullptr,
                                   GR_CLOUD_QUAD_GEOMETRY);
    // One particle every 0.0001 s, so the single one-second update with the emitter on yields
    // about 1 / 0.0001 = 10,000.
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_BALL, 0.0001f, {0, 5}, {0, 0, 1}, {0, 0}, {0, 0}, {0, 2}, {1, 2});
    const float floor[1][4] = {{0, 0, 1, 10}};
    const uint32_t reflect = GR_CLOUD_OBSTACLE_REFLECT;
    const float damping = 0.3f;
    GrCloudSetObstacles(cloud, 1, floor, &reflect, &damping);
    // The emitter is on for the filling update only. Later updates pass off, so the population,
    // and the buffers sized from it, stay valid.
    const uint32_t on = 1, off = 0;
    GrCloudUpdate(cloud, 1.0f, nullptr, 1, &on);
    CIGrDynGeometry* cloudGeometry = IGrDynFxFromHandle<CIGrDynGeometry>(cloud);
    // Four vertices make one particle's quad. The count is read back instead of assumed, as it
    // divides each of the times below.
    uint32_t particles = cloudGeometry->GetVertexCount() / 4;
    double update = BenchSecondsPerCall([&](unsigned) { GrCloudUpdate(cloud, 0.016f, nullptr, 1, &off); });
    std::vector<CloudVertex> vertices(cloudGeometry->GetVertexCount());
    std::vector<uint16_t> indices(cloudGeometry->GetIndexCount());
    bool transformed;
    double output = BenchSecondsPerCall([&](unsigned) {
        cloudGeometry->OutputVertices((uint32_t)vertices.size(), vertices.data(), CloudVertex::Fvf,
                                      (uint32_t)indices.size(), indices.data(), &identity, &identity, &transformed,
                                      0);
    });
    // Same call and same particles as before except for the last argument, so the difference
    // between the two times is the cost of sorting.
    double sorted = BenchSecondsPerCall([&](unsigned) {
        cloudGeometry->OutputVertices((uint32_t)vertices.size(), vertices.data(), CloudVertex::Fvf,
                                      (uint32_t)indices.size(), indices.data(), &identity, &identity, &transformed,
                                      0x20000);
    });
    printf("grdyn: cloud of %u particles: update %.1f ns, quads %.1f ns, sorted quads %.1f ns a particle\n", particles,
           update * 1e9 / particles, output * 1e9 / particles, sorted * 1e9 / particles);

    // Cloth: 40 x 25 vertices, 10 passes a step.
    std::vector<std::array<uint16_t, 2>> pairs;
    HGrCloth cloth = Sheet(40, 25, 2, &pairs);
    // A zero-time update without gravity comes first, which keeps any first-call work out of the
    // timed steps.
    GrClothUpdate(cloth, 0, 10, model, 0, {0, 0, 0}, 1);
    double step = BenchSecondsPerCall(
        [&](unsigned) { GrClothUpdate(cloth, GR_CLOTH_STEP, 10, model, 0, {0, 0, -100}, 1); });
    printf("grdyn: cloth of 1,000 vertices, %u constraints, 10 passes: %.1f us a step\n", (unsigned)pairs.size(),
           step * 1e6);

    // Steady frames of all four: no heap requests.
    HGrLightning lightning = GrLightningCreate(0, {0.2f, 0.5f}, 20, 8, 1, 10, 0.5f, 0.2f, 1);
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_BALL, {0, 1}, {0, 0, 20});
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_RING, 0.05f, {0, 1}, {0, 0, 0}, 1);
    HGrStreak streak = GrStreakCreate(0);
    GrStreakAddEmitter(streak, 0.5f, 0.02f, 1, 0);
    CIGrDynGeometry* clothGeometry = IGrDynFxFromHandle<CIGrDynGeometry>(cloth);
    // Allocated before the counted frames and reused by each one. The 32 bytes a vertex must cover
    // the format GetVertexFvf reports.
    std::vector<uint8_t> clothVertices(clothGeometry->GetVertexCount() * 32);
    std::vector<uint16_t> clothIndices(clothGeometry->GetIndexCount());
    auto frame = [&](unsigned i) {
        float t = 0.016f;
        GrCloudUpdate(cloud, t, nullptr, 1, &off);
        GrLightningUpdate(lightning, t, 1, 1);
        // The two moving points circle at radii 1 and 2, at angle i * t: frame 100 is at 1.6
        // radians.
        GrStreakUpdateEmitter(streak, 0, t, {cosf(i * t), sinf(i * t), 0}, {0, 0, 0}, {2 * cosf(i * t),
                              2 * sinf(i * t), 0}, {0, 0, 0});
        GrStreakUpdateBounds(streak);
        GrClothUpdate(cloth, t, 10, model, 0, {0, 0, -100}, 1);
        clothGeometry->OutputVertices(clothGeometry->GetVertexCount(), clothVertices.data(), clothGeometry->GetVertexFvf(),
                                      (uint32_t)clothIndices.size(), clothIndices.data(), &identity, &identity,
                                      &transformed, 0);
    };
    for (unsigned i = 0; i < 600; ++i)  // warm up: pools and rings fill
        frame(i);
    uint32_t before = MemGetRequestCount();
    // Numbering goes on from the warm-up, so the streak advances by its usual 0.016 radians
    // instead of jumping back to the start.
    for (unsigned i = 600; i < 1200; ++i)
        frame(i);
    printf("grdyn: %u heap requests in 600 steady frames of a cloud, a lightning, a streak and a cloth\n",
           MemGetRequestCount() - before);

    // The hanging sheet: 32 x 32 vertices 8 units apart, the model's gravity
    // of 100 units a second squared, 31 passes; and at a full 386.
    for (float gravity : {100.0f, 386.0f}) {
        // Sheet appends, so without this the pairs of the previous sheet would be constrained and
        // measured as well.
        pairs.clear();
        HGrCloth sheet = Sheet(32, 32, 8, &pairs);
        GrClothUpdate(sheet, 0, 31, model, 0, {0, 0, 0}, 1);
        const int steps = BenchQuick() ? 500 : 10000;
        for (int i = 0; i < steps; ++i)
            GrClothUpdate(sheet, GR_CLOTH_STEP, 31, model, 0, {0, 0, -gravity}, 1);
        const GrVec3* p = IGrClothGetPositions(IGrClothFromHandle(sheet), 0);
        float worst = 0;
        bool finite = true;
        // The 8 is the spacing given to Sheet. A pair 8.4 apart gives |8.4 / 8 - 1| = 0.05,
        // printed as 5.0 %; one squeezed to 7.6 counts the same.
        for (const auto& pair : pairs) {
            GrVec3 d = GrVecSub(p[pair[1]], p[pair[0]]);
            // Tracked separately because fmaxf drops a NaN operand, so a broken position could
            // leave worst looking normal.
            finite = finite && IGrVecIsFinite(d);
            worst = fmaxf(worst, fabsf(sqrtf(GrVecDot(d, d)) / 8 - 1));
        }
        printf("grdyn: hanging 32 x 32 sheet, gravity %g, after %d steps: worst constraint %.1f %% off, %s\n",
               gravity, steps, worst * 100, finite ? "all finite" : "NOT FINITE");
        HandleClose(sheet);
    }

    HandleClose(cloth);
    HandleClose(cloud);
    HandleClose(lightning);
    HandleClose(streak);
    // Closed after the cloth, which was updated against this model and was given a pointer into
    // it.
    HandleClose(model);
    return 0;
}
