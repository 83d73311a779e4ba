// The compass as a player sees it, drawn under Wine in the demo's art:
// north up, the minimap's ground (the fallback picture, placed by its
// texture transform: the test loads no map), one map marker north-west of
// the player faded towards the rim, the party flag placed to the east and a
// red ping to the south at a fixed age (20 frames of 16 ms): its edge mark
// and its ripple grown to a third of the dial, both added in the ping's
// colour; held against tests/golden/compass.bmp.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdevice.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/compass/compasstargets.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <vector>

namespace compass_golden_test {

constexpr uint32_t SCREEN_W = 256, SCREEN_H = 282;
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t STRING_FILE_ID = 7302;
constexpr uint32_t MARKER = 4;
constexpr uint32_t MARKER_ICON = 191421;
constexpr unsigned PASSES = 20;

class CompassGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"compass-golden.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, 1024}, {{23, L"OK"}});
    }
    void Prepare() override { uiLinks.sndPlay = [](const wchar_t*, uint32_t) -> HSound { return nullptr; }; }
};

TEST_F(CompassGolden, NorthUpWithAMarkerAPlacedFlagAndAPing) {
    PrefSetFlag(PREF_FLAG_COMPASS_NORTH_UP, 1);

    // The player's point is the origin (no followed agent): the marker
    // north-west, the party flag east.
    CharCliMarkerSet(MARKER, MapPoint{-1800, 1500, 0, nullptr}, 0, 1, MARKER_ICON, L"");
    CharCliMarkedPositionSet(MapPoint{2600, 300, 0, nullptr});
    const FrameId compass = FrameCreate(0, 0, 13, CompassProc, 0, nullptr);
    ASSERT_TRUE(compass);
    // The whole window (the screen's units need not be pixels).
    const Vec2 screen = FrameGetScreenSize();
    FrameSetRect(compass, Vec2{0, 0}, screen);

    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    for (unsigned pass = 0; pass < 2 + PASSES; ++pass) {
        if (pass == 2) {
            const UiMsgCompassPoint ping = {-4, -25, COMPASS_PING_RED};  // 384 west, 2400 south
            UiMsgBroadcast<UI_MSG_COMPASS_POINT>(&ping);
        }
        TimeAdvance(16);
        FrameUpdatePass(16);
        FrameLayoutPass();
        float elapsed = 0.016f;
        FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &elapsed, nullptr);
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
    }
    CompassParts parts = {};
    FrameSendMsg(compass, COMPASS_MSG_GET_PARTS, nullptr, &parts);
    EXPECT_EQ(1u, CompassCanvasInspect(parts.canvas).pings);
    EXPECT_EQ(1u, CompassCanvasInspect(parts.canvas).flagIcons);
    EXPECT_EQ(1u, CompassMarkersGetDrawn(parts.markers));
    EXPECT_TRUE(DxGoldenMatchSized("compass", pixels.data(), SCREEN_W, SCREEN_H));

    FrameDestroy(compass);
    CharCliMarkerRemove(MARKER);
    CharCliMarkedPositionSet(MapPoint{INFINITY, INFINITY, 0, nullptr});
}

}  // namespace compass_golden_test
