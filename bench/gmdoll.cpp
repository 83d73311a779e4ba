// One doll draw (its springs, its two lights, the model pass in its own
// viewport) against drawing the same composite model alone with
// GrDeviceRenderModels: the time of each and their ratio, the doll's
// overhead over the model pass it wraps.  The composite's data is the tests'
// writer's, in an archive beside the benchmark; the device's commands are
// dropped.
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "tests/model/cpswriter.h"
#include "tests/model/mdlstore.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/ui/game/gmdoll.h"

#include <stdio.h>

#include <string>

namespace {

constexpr unsigned PROF = 2;
constexpr uint32_t SKELETON_FILE = 0x3A100, PART_FILE = 0x3A101;

// A skeleton and six parts of one triangle each.
bool WriteData(HArchive archive) {
    mdlwriter::Model skeleton, part;
    skeleton.hasGeometry = false;
    skeleton.texturePaths.clear();
    skeleton.skeleton.headerFlags = 1;
    part.texturePaths.clear();
    if (!MdlWriterStore(archive, SKELETON_FILE, skeleton) || !MdlWriterStore(archive, PART_FILE, part))
        return false;
    const std::vector<uint8_t> bytes = cpswriter::OneBody(PROF, SKELETON_FILE, PART_FILE).Build();
    return CpsDataParse(bytes.data(), (uint32_t)bytes.size());
}

// The model alone: animated, captured and drawn under a plain camera.
double ModelAlone(HGrDevice device, HModel model) {
    TArray<HGrModel> draw;
    return BenchSecondsPerCall([&](unsigned) {
        draw.Clear();
        ModelAnimate(model, 1.0f / 60, &draw, 0);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 110, -47}, {0, 0, -34}, {0, 0, -1});
        if (draw.Count()) {
            GrModelCaptureTransforms(draw.Count(), draw.Ptr());
            GrDeviceRenderModels(device, draw.Count(), draw.Ptr(), 0);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrDeviceEndFrame(device);
    });
}

}  // namespace

int main() {
    const std::wstring path = BenchOutDir(L"gmdoll") + L"doll.dat";
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("gmdoll: no archive\n");
        return 1;
    }
    ArchiveSetDefault(archive);
    int result = 0;
    {
        BenchFrameSession session;
        if (!session.device || !WriteData(archive)) {
            printf("gmdoll: no device or no composite data\n");
            result = 1;
        } else {
            const uint32_t appearance = CharDataAppearanceReplace(0, CHAR_APPEARANCE_PROFESSION, PROF);
            static const float s_origin[3] = {0, 0, 0};
            HModel model = nullptr;
            HComposite composite = CpsPlayerCreate(CPS_CREATE_FULL_DETAIL | CPS_CREATE_LINK_READY, 0, appearance,
                                                   s_origin, &model, nullptr);
            const double alone = model ? ModelAlone(session.device, model) : 0;

            const FrameId doll = FrameCreate(0, 0, 1, GmDollProc, 0, nullptr);
            FrameSetRect(doll, Vec2{100, 100}, Vec2{300, 400});
            FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, &appearance, nullptr);
            const GmDollInteraction interaction = {1, 3, 0};
            FrameSendMsg(doll, DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
            for (int i = 0; i < 20; ++i)
                BenchFramePass();
            const double shown = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
            FrameShow(doll, false);
            const double empty = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
            // A pass without the doll is taken off: what is left is the doll's draw.
            const double drawn = shown > empty ? shown - empty : 0;
            printf("doll draw (springs, lights, model pass): %8.2f us (a pass with it %.2f us, without %.2f us); "
                   "the composite model alone: %8.2f us; ratio %.2f\n",
                   drawn * 1e6, shown * 1e6, empty * 1e6, alone * 1e6, alone > 0 ? drawn / alone : 0.0);
            FrameDestroy(doll);
            BenchFramePass();
            if (model)
                HandleClose(model);
            if (composite)
                HandleClose(composite);
            CpsShutdown();
            CpsDataClear();
            ModelDestroy();
        }
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return result;
}
