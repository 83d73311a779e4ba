// The loading screen as a player sees it, drawn under Wine: the destination's
// loading art, the top and bottom bands and the progress bar at 40 %, in the
// UI tests' fixture art, held against tests/golden/ui_loading.bmp.  The
// download tracker and the mission client are scripted through the links.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "vx/download/dntrack.h"
#include "vx/ui/loading/ldframe.h"
#include "vx/ui/uilinks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ldframe_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t SHOT = 512;                       // the golden image: the screen halved
constexpr uint32_t FONT_FILE_ID = 7301;

class LoadingGolden : public DxUiGolden<TestContextClock> {
protected:
    // The font: the bar is a line of text high.
    static void SetUpTestSuite() { OpenSuite({L"ldframe.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID}); }
    void Prepare() override {
        uiLinks.downloadRequestsClear = [] {};
        uiLinks.downloadRequestManifest = [] {};
        uiLinks.downloadTrackBegin = [](bool, bool) {};
        uiLinks.downloadTrackEnd = [] {};
        uiLinks.downloadGetProgress = [](UiDownloadProgress* p) {
            *p = UiDownloadProgress{1, 40, DOWNLOAD_PHASE_DOWNLOADING, 512000, 20000, 12};
        };
        uiLinks.missionGetServer = [](NetAddress* address) { *address = NetAddress{}; };
    }
};

TEST_F(LoadingGolden, TheLoadingScreenAtFortyPercentShowsTheBarsFillAndMatchesItsGoldenImage) {
    // Map 33 is in region 20, whose loading art the fixture holds.
    const LdFrameCreateParam param = {33, 0, 0};
    const FrameId screen = LdFrameCreate(0, 0, &param);
    ASSERT_TRUE(screen);
    FrameSetRect(screen, Vec2{0, 0}, Vec2{(float)SCREEN_W, (float)SCREEN_H});

    // Passes until the picture holds still (art loads on first use).
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H), last;
    unsigned still = 0;
    for (unsigned pass = 0; pass < 60 && still < 3; ++pass) {
        TimeAdvance(16);
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
        still = pixels == last ? still + 1 : 0;
        last = pixels;
    }
    EXPECT_EQ(still, 3u) << "the screen never held still";
    uint32_t current = 0;
    FrameSendMsg(FrameGetChild(screen, LD_FRAME_CHILD_PROGRESS), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 40u);

    // The bar's skin (blue, the same in every column of the fixture art)
    // shows across the whole bar under its border, which is drawn over the
    // fill and the text and must leave them seen.
    const Frame* progress = FrameGetObject(FrameGetChild(screen, LD_FRAME_CHILD_PROGRESS));
    ASSERT_TRUE(progress);
    const FrameRectF bar = progress->rect.client;
    ASSERT_LT(bar.x0 + 8, bar.x1);
    ASSERT_LT(bar.y0 + 4, bar.y1);
    auto at = [&](float x, float y) {  // units are pixels, y up
        const uint32_t row = SCREEN_H - 1 - std::min((uint32_t)y, SCREEN_H - 1);
        return pixels[row * SCREEN_W + std::min((uint32_t)x, SCREEN_W - 1)];
    };
    auto blue = [](uint32_t c) { return (int)(c & 0xFF) - (int)((c >> 16) & 0xFF) >= 48; };
    const float lowRow = bar.y0 + 2;  // the skin's art is opaque at its foot
    for (float f : {0.05f, 0.2f, 0.35f, 0.6f, 0.9f}) {
        const uint32_t c = at(bar.x0 + (bar.x1 - bar.x0) * f, lowRow);
        EXPECT_TRUE(blue(c)) << "at " << f << " of the bar: 0x" << std::hex << c;
    }
    EXPECT_FALSE(blue(at(bar.x0 + (bar.x1 - bar.x0) / 2, bar.y1 + 12))) << "above the bar";
    std::vector<uint32_t> half(SHOT * SHOT * 3 / 4);
    for (uint32_t y = 0; y < SHOT * 3 / 4; ++y)
        for (uint32_t x = 0; x < SHOT; ++x)
            half[y * SHOT + x] = pixels[(2 * y) * SCREEN_W + 2 * x];
    EXPECT_TRUE(DxGoldenMatchSized("ui_loading", half.data(), SHOT, SHOT * 3 / 4));

    FrameDestroy(screen);
}

}  // namespace ldframe_golden_test
