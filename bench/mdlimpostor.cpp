// Impostors: 2,000 distant props drawn as impostors against the same props
// drawn as full models, with a still camera (ms per frame of animation and
// rendering, draw records per frame, pictures rendered once the pictures
// exist: none expected).
#include "benchdraws.h"
#include "benchmodel.h"
#include "benchtime.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlimpostor.h"
#include "../tests/model/mdlwriter.h"

#include <chrono>

using namespace mdlwriter;

namespace {

// A prop of 600 triangles on a 30 x 20 grid, tall enough for an impostor.
Model Prop() {
    // The grid is an upright sheet of 31 x 21 = 651 vertices, with x from -30 to 30 and z from 0
    // up to -120. Its 600 cells hold two triangles each, 1,200 in all.
    Model m;
    m.skeleton.headerFlags = 0x2;
    m.skeleton.cylinders = {{0, 40, 120, 0}};
    // The nearest prop in main stands 3,000 units away, beyond this distance, so the whole field
    // qualifies for impostors.
    m.skeleton.impostorDistance = 2000;
    Geoset& g = m.geometry.geosets[0];
    g.vertexCount = 31 * 21;
    Out v;
    for (uint32_t y = 0; y <= 20; ++y)
        for (uint32_t x = 0; x <= 30; ++x) {
            v.F32((float)x * 2 - 30);
            v.F32(0);
            v.F32(-(float)y * 6);
        }
    g.vertices = v.b;
    g.lod[0].clear();
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 30; ++x) {
            // Cell (1, 1) has a = 32 and gives the triangles 32, 33, 63 and 33, 64, 63. The factor
            // 31 is the vertex count of a row, not its 30 cells.
            const uint16_t a = (uint16_t)(y * 31 + x);
            g.lod[0].insert(g.lod[0].end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 31), (uint16_t)(a + 1),
                                             (uint16_t)(a + 32), (uint16_t)(a + 31)});
        }
    return m;
}

// ms and draws are averages over the timed frames, pictures is the sum over all of them, and
// triangles belongs to the last frame alone.
struct Figures {
    double   ms;
    double   draws;
    unsigned pictures;
    uint32_t triangles;
};

// Runs the same frame loop for both modes; the caller chooses the mode beforehand through the
// props' impostor distance.
Figures Frames(HGrDevice device, const std::vector<HModel>& props) {
    TArray<HGrModel> list;
    // The order matters: the clock moves first, animation fills the list, and transforms are
    // captured from that list before it is rendered. Without the Clear, the models of earlier
    // frames would be drawn again.
    auto frame = [&] {
        ModelAdvanceTime(1 / 60.0f);
        list.Clear();
        for (HModel m : props)
            ModelAnimate(m, 1 / 60.0f, &list, 0);
        GrModelCaptureTransforms(list.Count(), list.Ptr());
        GrDeviceRenderModels(device, list.Count(), list.Ptr(), 0);
        GrDeviceEndFrame(device);
    };
    for (int i = 0; i < 8; ++i)
        frame();  // the pictures are made
    // The count restarts after the warm-up, so dividing by frames averages the timed frames only.
    // frames is counted here because the number of calls is chosen by the timer.
    g_benchDraws = 0;
    unsigned frames = 0, pictures = 0;
    double seconds = BenchSecondsPerCall([&](unsigned) {
        ImpostorInfo a, b;
        ImpostorGetInfo(0, &a);
        frame();
        ImpostorGetInfo(0, &b);
        // The counter runs on between frames, so a frame's share is the difference. The test keeps
        // the unsigned subtraction from wrapping if the second reading is lower.
        if (b.picturesRendered > a.picturesRendered)
            pictures += b.picturesRendered - a.picturesRendered;
        ++frames;
    });
    return {seconds * 1e3, (double)g_benchDraws / frames, pictures,
            GrPerfGetCounter(GR_COUNTER_TRIANGLES_QUEUED, GR_PERIOD_LAST_FRAME)};
}

}  // namespace

int main() {
    BenchModelSetup setup;
    // The counting executor is put in place before the device exists. The setup is then filled by
    // hand, and BenchModelEnd still takes it down at the end.
    IGrDeviceSetExecutor(BenchCountDrawsExecute);
    setup.context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(setup.context);
    setup.device = GrDeviceCreate(0, 0, nullptr);
    if (!setup.device) {
        printf("no device\n");
        return 1;
    }
    GrDeviceSetMode(setup.device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(setup.device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x108010);
    ImpostorEnable();
    std::wstring path = BenchWriteTempFile(L"vx_bench_impostor.mdl", Build(Prop()));

    // A still camera looking north over 2,000 props from 3,000 to 6,000 units away.
    const float eye[3] = {0, 0, -200}, along[3] = {0, 1, 0};
    // The model code and the graphics transforms each take the camera separately, so eye and
    // direction must match in both. With up as -z, the eye is 200 above the ground.
    ModelViewSet(eye, along);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 20000, 1.333f, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {0, 1000, -200}, {0, 0, -1});
    std::vector<HModel> props;
    // Props stand in 40 rows of 50. Prop 123 is column 23 of row 2, at x = -240 and y = 3,150; the
    // division i / 50 must stay an integer one to give the row.
    for (int i = 0; i < 2000; ++i) {
        const float at[3] = {(float)(i % 50) * 120 - 3000, 3000 + (float)(i / 50) * 75, 0};
        props.push_back(ModelCreatePlain(path.c_str(), at));
    }
    for (HModel m : props)
        ModelSetImpostorDistance(m, 0);  // the skeleton's distance
    Figures imp = Frames(setup.device, props);
    ImpostorInfo info;
    ImpostorGetInfo(0, &info);
    printf("2,000 props as impostors: %7.3f ms a frame, %.0f draw records and %u triangles a frame, %u pictures "
           "rendered while the camera stood still, %u pictures held\n",
           imp.ms, imp.draws, imp.triangles, imp.pictures, info.targetsHeld);
    // No prop can be farther away than infinity, so the same instances are now drawn as full
    // models.
    for (HModel m : props)
        ModelSetImpostorDistance(m, INFINITY);
    Figures full = Frames(setup.device, props);
    printf("2,000 props as full models: %7.3f ms a frame, %.0f draw records and %u triangles a frame\n", full.ms,
           full.draws, full.triangles);

    // The props are closed while impostors and device still exist; the device is flushed before it
    // is taken down.
    for (HModel m : props)
        HandleClose(m);
    ImpostorDisable();
    GrDeviceFlush(setup.device);
    BenchModelEnd(&setup);
    DeleteFileW(path.c_str());
    return 0;
}
