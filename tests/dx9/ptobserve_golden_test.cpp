// The observer's team switch as a player sees it, drawn under Wine in the
// UI tests' fixture art: three teams announced by the server (the mission
// client's messages through the codec), two of them guild parties with
// emblem 0, each button in its team's colour, the first checked, and the
// detach button after them.
#include "dx9missiongolden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/uilinks.h"

#include <algorithm>
#include <vector>

namespace ptobserve_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t FONT_FILE_ID = 7301;

std::vector<uint32_t> Team(uint32_t party, uint32_t token, uint32_t flags, uint32_t color) {
    std::vector<uint32_t> m = {428, party, token, flags, color, 0};
    m.resize(m.size() + 10, 0);  // no name
    return m;
}
std::vector<uint32_t> Guild(uint32_t party) {
    std::vector<uint32_t> m = {429, party, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // tabard: emblem 0
    m.resize(m.size() + 16 + 3, 0);
    return m;
}

class PtObserveGolden : public DxMissionGolden {
protected:
    static void SetUpTestSuite() { OpenSuite({L"ptobserve-golden.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID}); }
};

TEST_F(PtObserveGolden, ThreeTeamsTwoWithEmblems) {
    Deliver({{408, 5, 3, MISSION_MAP_GAME, 1, 0, 1}, Team(30, 1, 6, 2), Team(31, 2, 0, 4), Team(32, 3, 6, 5), Guild(30),
             Guild(32)});

    const FrameId sw = FrameCreate(0, 0x300, 1, PtObserveSwitchProc, 0, nullptr);
    ASSERT_TRUE(sw);
    FrameSetRect(sw, Vec2{100, 600}, Vec2{200, 40});
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()));
    // The row of buttons: rows from the top of the screen.
    constexpr uint32_t X = 96, Y = SCREEN_H - 648, W = 144, H = 48;
    const std::vector<uint32_t> crop = DxGoldenCrop(pixels.data(), SCREEN_W, X, Y, W, H);
    EXPECT_TRUE(DxGoldenMatchSized("pt_observe_switch", crop.data(), W, H));

    FrameDestroy(sw);
}

}  // namespace ptobserve_golden_test
