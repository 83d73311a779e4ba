// Transforms: stack operations on the world stack and on the projection
// stack (which also keeps its inverse), and the rebuild of a transform state
// after every change of the view.
#include "base/rtl/prop.h"
#include "benchtime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"

#include <stdio.h>

namespace {

// Stands in for the driver: it ignores the command and its data and reports success, so the
// timings contain no real device work.
uint32_t AcceptAll(DdiId, uint32_t, const void*) { return DDI_OK; }

// Being volatile, it forces each store to happen, so the compiler cannot drop the reads that feed
// it.
volatile float s_sink;

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    // Has to come before GrDeviceCreate, so that the device's commands already go to the stub.
    IGrDeviceSetExecutor(AcceptAll);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device) {
        printf("grtrans: no device\n");
        return 1;
    }

    // Unit length: 0.36 + 0.64 = 1.
    const GrVec3 axis = {0, 0.6f, 0.8f};
    // Six stack operations per call, hence the division by 6; the matrix read adds to the time but
    // is not counted. Push and pop balance, so the stack depth is the same at the start of each
    // call.
    double world = BenchSecondsPerCall([&](unsigned i) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, (float)(i & 15), 2, 3);
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.25f, axis);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.5f);
        GrTransformTranslate(GR_TRANSFORM_WORLD, 1, 0, 0);  // in place
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        s_sink = GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3];
    }) / 6;
    // Five operations here: push, perspective, translate, rotate and pop.
    double projection = BenchSecondsPerCall([&](unsigned i) {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 5000, 1.6f, GR_PERSPECTIVE_VERTICAL);
        GrTransformTranslate(GR_TRANSFORM_PROJECTION, 0, 0, (float)(i & 7));
        GrTransformRotate(GR_TRANSFORM_PROJECTION, 0.25f, axis);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }) / 5;

    // The pop in the loop above discarded its perspective, so the projection is set again for the
    // rebuild test.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 5000, 1.6f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 100}, {0, 1000, 0}, {0, 0, 1});
    double rebuild = BenchSecondsPerCall([&](unsigned i) {
        // Moves by -0.5 for an even i and by +0.5 for an odd one, so each call changes the view
        // while successive moves cancel instead of drifting away.
        GrTransformTranslate(GR_TRANSFORM_VIEW, 0, 0, (float)(i & 1) - 0.5f);
        GrTransformCullInfo info;
        IGrTransformStateGetCullInfo(IGrTransformGetState(), &info);
        s_sink = info.viewDepth;
    });

    printf("grtrans: world stack %.1f ns per operation, projection stack (with its inverse) %.1f ns per operation\n",
           world * 1e9, projection * 1e9);
    printf("grtrans: transform state rebuilt after a view change in %.3f us\n", rebuild * 1e6);

    HandleClose(device);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
