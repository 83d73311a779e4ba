// Character select's portraits: what one card's portrait costs the
// selector (its pre-render, with the card row's own: the card asked whether
// it needs a picture, the
// figure's transforms captured under the portrait camera, the backdrop, the
// target set, cleared, drawn and restored) against one plain
// render-to-texture of the same figure through the graphics core (capture,
// set the target, clear, render, restore), and their ratio.  Eight figures
// of the tests' composite writer on eight cards; a device whose commands
// are dropped and that claims render targets, so the processor's work is
// what is timed.
#include "benchfigure.h"
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "net/login/gccharlist.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/mission/msclisummary.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uichselector.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned CARDS = 8;

// One plain render of the figure's models into a 128 x 128 target.
double PlainRender(HGrDevice device, HUiChModel figure, HGrTexture target) {
    TArray<HGrModel> models;
    return BenchSecondsPerCall([&](unsigned) {
        models.Clear();
        UiChModelGetModels(figure, &models);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const float w = 1000 * tanf(0.21055f / 2);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, -w, -w, w, w, 1000);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 77, -33}, {0, 0, -60}, {0, 0, -1});
        if (models.Count())
            GrModelCaptureTransforms(models.Count(), models.Ptr());
        const uint32_t black = 0;
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, target, true);
        GrDeviceClear(device, 3, &black);
        if (models.Count())
            GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, nullptr, true);
        GrDeviceFlush(device);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    });
}

}  // namespace

int main() {
    BenchFigureArchive scratch(L"chportrait");
    if (!scratch.archive) {
        printf("chportrait: no archive\n");
        return 1;
    }
    int result = 0;
    {
        BenchFrameSession session;
        if (!session.device || !BenchFigureData(scratch.archive)) {
            printf("chportrait: no device or no composite data\n");
            result = 1;
        } else {
            BenchClaimRenderTargets(session.device);
            const uint32_t appearance = BenchFigureAppearance();
            MissionCharSummary s = {};
            s.campaign = 1;
            TArray<uint8_t> summary;
            MissionCliCharSummaryWrite(s, &summary);

            const FrameId selector = FrameCreate(0, 0, 1, UiChSelectorProc, 0, nullptr);
            FrameSetRect(selector, Vec2{0, 0}, Vec2{1024, 768});
            std::vector<HUiChModel> figures;
            for (unsigned i = 0; i < CARDS; ++i) {
                GcCharacterRecord132 record = {};
                const std::wstring name = L"Figure " + std::to_wstring(i);
                wcsncpy(record.name, name.c_str(), 19);
                record.appearanceBytes = summary.Count();
                memcpy(record.appearance, summary.Ptr(), summary.Count());
                figures.push_back(UiChModelCreate());
                UiChModelSetAppearance(figures.back(), appearance);
                UiChModelUpdate(figures.back(), 1.0f / 60, nullptr);
                const UiChSelectorAdd add = {&record, figures.back()};
                FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &add, nullptr);
            }
            // The cards fly in and settle on the track.
            for (int i = 0; i < 120; ++i)
                BenchFramePass();
            UiChSelectorStats before = {}, after = {};
            UiChSelectorGetStats(selector, &before);
            unsigned calls = 0;
            const float elapsed = 1.0f / 60;
            const double pass = BenchSecondsPerCall([&](unsigned) {
                FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &elapsed, nullptr);
                ++calls;
            });
            UiChSelectorGetStats(selector, &after);
            const double portraits = calls ? (double)(after.rendered - before.rendered) / calls : 0;
            const double perCard = portraits > 0 ? pass / portraits : 0;

            HGrTexture target = GrTextureCreateRenderTarget(Coord2u{128, 128}, true);
            const double plain = PlainRender(session.device, figures[0], target);
            HandleCloseSafe(target);
            if (!before.portraits || portraits < 1) {
                printf("chportrait: the selector made no portraits (targets %d, %.1f a frame)\n", before.portraits,
                       portraits);
                result = 1;
            } else {
                printf("chportrait: a portrait %.2f us a card (%.1f cards a frame, %.2f us the selector's "
                       "pre-render); a plain render-to-texture of the same figure %.2f us; ratio %.2f\n",
                       perCard * 1e6, portraits, pass * 1e6, plain * 1e6, plain > 0 ? perCard / plain : 0.0);
            }
            FrameDestroy(selector);
            BenchFramePass();
            for (HUiChModel f : figures)
                HandleClose(f);
            CpsShutdown();
            CpsDataClear();
            ModelDestroy();
        }
    }
    return result;
}
