// The graphics options page on a real Direct3D 9 device under Wine: its
// display-mode list holds the three window styles and one entry per size of
// the device's own modes that the page keeps, and a window style applies
// without confirmation while the device keeps running.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/controls/ctldroplist.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "vx/pref/pref.h"
#include "vx/ui/options/uioptgfx.h"

#include <set>
#include <utility>
#include <vector>

namespace uioptgfx_smoke_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;

class UiOptionsSmoke : public TestContextClock {};

TEST_F(UiOptionsSmoke, TheGraphicsPageListsTheDevicesModesAndAppliesAWindowStyle) {
    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    PrefResetForTest();
    PrefInitialize();
    DxFrameStart(device, SCREEN_W, SCREEN_H);

    // The sizes the page should keep, read from the device apart from it.
    std::set<std::pair<uint32_t, uint32_t>> sizes;
    uint32_t width = 0, height = 0, bits = 0, rate = 0, modes = 0;
    for (; GrDeviceEnumMode(GrDeviceGetInterfaceId(device), 0, modes, &width, &height, &bits, &rate); ++modes)
        if (bits > 23 && width >= 800 && height >= 600)
            sizes.insert({width, height});
    EXPECT_GT(modes, 0u) << "the device lists no display modes";

    const FrameId page = FrameCreate(0, 0, 1, UiOptGraphicsProc, 0, nullptr);
    ASSERT_TRUE(page);
    FrameSetRect(page, Vec2{0, 0}, Vec2{600, 700});
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    for (unsigned pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
    const FrameId list = FrameGetChild(page, UI_OPT_GFX_MODES);
    ASSERT_TRUE(list);
    EXPECT_EQ(CtlDropListGetCount(list), 3 + sizes.size());
    EXPECT_EQ(CtlDropListGetSelection(list), 0);  // the windowed device is the first window style

    CtlDropListSetSelection(list, 1);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_FAILED));
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 1u);
    EXPECT_TRUE(GrDeviceValidate(device));
    ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
    CtlDropListSetSelection(list, 0);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 0, 0);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 0u);
    EXPECT_TRUE(GrDeviceValidate(device));

    FrameDestroy(page);
    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    FrameReleaseModelCache();
    FrameFontReset();
    GrDeviceFlush(device);
    HandleClose(device);
    PrefResetForTest();
}

}  // namespace uioptgfx_smoke_test
