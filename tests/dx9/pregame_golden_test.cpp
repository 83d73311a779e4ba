// The pre-game scene behind the login screen, drawn under Wine from the
// demo archive's backdrop models: ground, surface, plinth, rocks, the
// backdrop the device can draw and the sky, lit and hazed as the scene sets them, the camera on
// its login orbit after a fixed count of 16 ms passes (the screens over it
// are empty stand-ins).  Held against tests/golden/pregame_backdrop.bmp.
// Run by the archivemgr_content_demo check, which builds the archive first
// and names it in VX_DEMO_ARCHIVE; skipped without it.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtexint.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/uilinks.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace pregame_golden_test {

constexpr uint32_t SCREEN_W = 512, SCREEN_H = 384;
constexpr unsigned PASSES = 90;

int32_t EmptyScreenProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}
const FrameProc s_screens[UI_PREGAME_CHILDREN] = {EmptyScreenProc, EmptyScreenProc, EmptyScreenProc,
                                                  EmptyScreenProc};

// One drawing pass of `ms` (0: nothing moves); into pixels when given.
bool Pass(HGrDevice device, uint32_t ms, uint32_t* pixels) {
    const float seconds = (float)ms / 1000.0f;
    const uint32_t black = 0xFF000000;
    FrameUpdatePass(ms);
    FrameLayoutPass();
    FrameContentUpdate(seconds);
    GrDeviceClear(device, 3, &black);
    FrameCacheDraw(seconds);
    const bool read = !pixels || GrDeviceReadPixels(device, 0, SCREEN_W, SCREEN_H, pixels);
    GrDeviceEndFrame(device);
    return read;
}

// Texture files load off the thread and are taken at the next poll: every
// file named so far is waited for, so no pass draws before its textures.
void AwaitTextures() {
    for (unsigned guard = 0; IGrTextureGetPendingFiles() && guard < 5000; ++guard) {
        Sleep(2);
        IGrTextureFrame();
    }
}

// What the scene asks of the rest of the client while it stands alone:
// nothing to stop, nothing to download (the archive holds its files).
void NoSounds(uint32_t) {}
uint32_t NoDownloads(unsigned, const uint32_t*, unsigned) { return 0; }

class PregameScene : public TestContextClock {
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
    static inline HArchive s_archive = nullptr;
};

TEST_F(PregameScene, TheLoginOrbitOverTheBackdropMatchesItsGoldenImage) {
    if (!s_archive)
        GTEST_SKIP() << "run by the archivemgr_content_demo check, which builds the demo archive";
    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);

    UiLinks links = {};
    links.sndStopAll = NoSounds;
    links.downloadRequestFiles = NoDownloads;
    LinksSet<UiLinks>(&links);
    const FrameProc* previous = UiPregameChildProcsSet(s_screens);
    DxFrameStart(device, SCREEN_W, SCREEN_H);

    const FrameId scene = FrameCreate(0, 0x80, 5, UiPregameProc, (uintptr_t)L"demo@vx.test", nullptr);
    ASSERT_TRUE(scene);
    FrameSetRect(scene, {0, 0}, FrameGetScreenSize());
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    // Still passes until the models have named their textures and those
    // are in, then the orbit runs for a fixed time.
    for (unsigned pass = 0; pass < 4; ++pass) {
        ASSERT_TRUE(Pass(device, 0, nullptr));
        AwaitTextures();
    }
    for (unsigned pass = 0; pass < PASSES; ++pass) {
        TimeAdvance(16);
        AwaitTextures();
        ASSERT_TRUE(Pass(device, 16, pass + 1 == PASSES ? pixels.data() : nullptr));
    }
    EXPECT_EQ(IGrTextureGetPendingFiles(), 0u);
    // The detailed backdrop where the device offers it (Wine's does), else the plain one.
    const bool detailed = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x10000) &&
                          GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_DETAIL) > 1;
    EXPECT_EQ(UiPregameDrawnVariant(), detailed ? 300851u : 300852u);
    uint32_t lit = 0;
    for (uint32_t p : pixels)
        lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, SCREEN_W * SCREEN_H / 2) << "the backdrop fills most of the picture";
    EXPECT_TRUE(DxGoldenMatchSized("pregame_backdrop", pixels.data(), SCREEN_W, SCREEN_H));

    FrameDestroy(scene);
    FrameUpdatePass(16);
    UiPregameChildProcsSet(previous);
    DxFrameStop();
    LinksSet<UiLinks>(nullptr);
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace pregame_golden_test
