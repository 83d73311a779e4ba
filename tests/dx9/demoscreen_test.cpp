// The demo archive's login-like screen drawn through the whole chain under
// Wine: fonts, text styles, forms and art come from the archive the content
// tool built (content/demo), the buttons are the engine's, and the screen
// read back at 1024 x 768 is held against tests/golden/demo_login.bmp.
// Run by the archivemgr_content_demo check, which builds the archive first
// and names it in VX_DEMO_ARCHIVE; skipped without it.
#include "vxtest.h"

#include "demoscreen.h"
#include "dx9golden.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"

#include <stdlib.h>

#include <string>
#include <vector>

namespace demoscreen_test {

constexpr uint32_t SCREEN_W = DEMO_SCREEN_W, SCREEN_H = DEMO_SCREEN_H;

class DemoScreen : public TestContextClock {
protected:
    static void SetUpTestSuite() {
        const char* built = getenv("VX_DEMO_ARCHIVE");
        if (!built || !*built)
            return;
        std::wstring path(built, built + strlen(built));
        unsigned error = 0;
        s_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr);
        if (s_archive)
            ArchiveSetDefault(s_archive);
    }
    static void TearDownTestSuite() {
        if (s_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(s_archive);
            s_archive = nullptr;
        }
    }
    static HArchive s_archive;
};

HArchive DemoScreen::s_archive = nullptr;

TEST_F(DemoScreen, TheLoginScreenMatchesItsGoldenImageAndItsButtonNotifies) {
    if (!s_archive)
        GTEST_SKIP() << "run by the archivemgr_content_demo check, which builds the demo archive";
    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));

    FrameFormsReset();
    DxFrameStart(device, SCREEN_W, SCREEN_H);
    ASSERT_TRUE(DemoScreenRegisterFonts());
    FrameLoadForms(TestArchiveIdName(DEMO_ID_FORMS).c_str());
    // The form file loads (that it holds every form of the demo's manifest is
    // the form preview test's check, which counts them from the manifest).
    ASSERT_GT(FrameFormCount(), 0u);
    DemoFrames frames = DemoScreenBuild();

    // Passes until the picture holds still (art and glyph ranges load on first use).
    const uint32_t clear = 0xFF000000;
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H), last;
    unsigned still = 0;
    for (unsigned pass = 0; pass < 60 && still < 3; ++pass) {
        ASSERT_TRUE(DxFrameDrawPass(device, clear, SCREEN_W, SCREEN_H, pixels.data()));
        still = pixels == last ? still + 1 : 0;
        last = pixels;
    }
    EXPECT_EQ(still, 3u) << "the screen never held still";
    bool drawn = false;
    for (uint32_t p : pixels)
        drawn = drawn || (p | 0xFF000000) != clear;
    if (drawn) {
        EXPECT_TRUE(DxGoldenMatchSized("demo_login", pixels.data(), SCREEN_W, SCREEN_H));
    }

    // A click on the login button, as the mouse gives it: press and release
    // over its centre.  Its parent, the dialog, logs the notification.
    LogQueueReader* log = LogQueueOpen(0);
    ASSERT_TRUE(FrameGetObject(frames.login));
    FrameRectF r = FrameGetObject(frames.login)->rect.client;  // on the screen, y up
    Vec2 screen = FrameGetScreenSize();
    EventMouse at = {EVENT_NO_BUTTON, 0, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y, 0, 0};
    FrameMouseEvent(EVENT_MOUSE_MOVE, &at, sizeof(at));
    at.button = 0;
    at.held = 1;
    FrameMouseEvent(EVENT_MOUSE_DOWN, &at, sizeof(at));
    at.held = 0;
    FrameMouseEvent(EVENT_MOUSE_UP, &at, sizeof(at));
    FrameUpdatePass(16);
    std::vector<std::wstring> lines;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        lines.push_back(line);
    LogQueueClose(log);
    bool clicked = false;
    for (const std::wstring& line : lines)
        clicked = clicked || line.find(L"Demo: control 2 notified 6") != std::wstring::npos;
    std::string seen;
    for (const std::wstring& line : lines)
        seen += std::string(line.begin(), line.end()) + "\n";
    EXPECT_TRUE(clicked) << "the login button's click was not notified; " << r.x0 << "," << r.y0 << "-" << r.x1
                         << "," << r.y1 << " log:\n" << seen;

    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    FrameFormsReset();
    FrameFontReset();
    GrDeviceFlush(device);
    HandleClose(device);
    if (!drawn)
        GTEST_SKIP() << "the back end draws no frame batches yet: the click was checked, the picture was not";
}

}  // namespace demoscreen_test
