// The score history graph as a player sees it in the score chart, drawn
// under Wine: three teams over 200 slices (flat, rising and zig-zag) on the
// dark panel with its guides and its time axis labelled every 30 seconds,
// held against its image in tests/golden.
#include "dx9golden.h"
#include "gameharness.h"
#include "vxtest.h"

#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/score/score.h"
#include "vx/ui/uilinks.h"

#include <string>
#include <vector>

namespace scorechart_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t FONT_FILE_ID = 7301, LABEL_FONT_FILE_ID = 111770;
constexpr uint32_t STRING_FILE_ID = 7302, STRINGS = 32;
constexpr uint32_t SLICES = 200;

class ScoreChartGolden : public DxUiGolden<game::GameTest> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"scorechart.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS}, {{23, L"OK"}});
        // The labels' glyphs (U+0028 to U+003E in 7-unit cells), written by
        // tools/fonttool range from DejaVu Sans at 6 pixels, as the demo's
        // (the font's licence: content/demo/DejaVu.copyright):
        //   fonttool.py range --out score_digits.rng --size 6 --cell-height 7 --first 0x28 --term 0x3F
        std::string font = std::string(VX_DX9_FILES) + "/score_digits.rng";
        std::string glyphs = TestReadFile(std::wstring(font.begin(), font.end()));
        ASSERT_TRUE(TestArchiveStore(s_archive, LABEL_FONT_FILE_ID, glyphs.data(), glyphs.size()));
    }
    void Prepare() override {
        GrDeviceSetCurrent(device);
        FrameRootDestroy();  // the game harness's root: the device's own starts here
    }
    void Finish() override { FrameRootCreate(); }
};

TEST_F(ScoreChartGolden, ThreeTeamsFlatRisingAndZigZagMatchTheGoldenImage) {
    // Teams 1, 2 and 3, team by team, three scores a slice (column 2 plotted).
    std::vector<uint32_t> values;
    for (uint32_t team = 1; team <= 3; ++team)
        for (uint32_t s = 0; s < SLICES; ++s) {
            const uint32_t v = team == 1 ? 90 : team == 2 ? s * 255 / (SLICES - 1) : (s / 8 % 2 ? 200 : 40);
            values.insert(values.end(), {0, 0, v});
        }
    CharCliScoreSetAll(SLICES, 0xE, (unsigned)values.size(), values.data());
    const FrameId graph = FrameCreate(0, 0, 1, ScoreHistoryProc, 2, nullptr);
    ASSERT_TRUE(graph);
    FrameSetRect(graph, Vec2{256, 256}, Vec2{512, 256});
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data())) << "the screen never held still";
    const uint32_t x = 256, y = SCREEN_H - 512, w = 512, h = 256;
    const std::vector<uint32_t> crop = DxGoldenCrop(pixels.data(), SCREEN_W, x, y, w, h);
    EXPECT_TRUE(DxGoldenMatchSized("score_chart_history", crop.data(), w, h));
    FrameDestroy(graph);
}

}  // namespace scorechart_golden_test
