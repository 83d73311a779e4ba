// The observer's team switch as a player sees it, drawn under Wine in the
// UI tests' fixture art: three teams announced by the server (the mission
// client's messages through the codec), two of them guild parties with
// emblem 0, each button in its team's colour, the first checked, and the
// detach button after them.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "net/msg/msgcatalog.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/uilinks.h"
#include "tests/common/msgwire.h"

#include <algorithm>
#include <vector>

namespace ptobserve_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t FONT_FILE_ID = 7301;
const int          s_peer = 0;

// The server's words encoded on a peer channel and decoded by the client's.
void Deliver(const std::vector<std::vector<uint32_t>>& messages) {
    // Once a run: the peer's channel stays for a repeated test.
    static const bool s_registered = [] {
        MsgCatalogRegisterPeer(MSG_MODULE_MISSION, &s_peer, [](const void*, void*) { return 1; });
        return true;
    }();
    (void)s_registered;
    TestWire wire(&s_peer);
    for (const std::vector<uint32_t>& words : messages)
        wire.Add(words);
    TestWireDeliver(wire.bytes);
}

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

class PtObserveGolden : public TestContextClock {
protected:
    static void SetUpTestSuite() {
        s_archive = TestArchiveOpenDefault(L"ptobserve-golden.dat");
        DxStoreUiFixture(s_archive, FONT_FILE_ID);
    }
    static void TearDownTestSuite() {
        if (s_archive)
            TestArchiveCloseDefault(s_archive);
        s_archive = nullptr;
    }
    static inline HArchive s_archive = nullptr;
};

TEST_F(PtObserveGolden, ThreeTeamsTwoWithEmblems) {
    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    UiLinks links = LinksProgram<UiLinks>();
    LinksSet<UiLinks>(&links);
    MissionCliLinks mission = LinksProgram<MissionCliLinks>();
    mission.gameSend = [](uint32_t, const void*) {};
    mission.eventListen = [](bool) {};
    mission.timerSet = [](bool) {};
    mission.eventSetMapId = [](uint32_t) {};
    const MissionCliLinks* previous = LinksSet<MissionCliLinks>(&mission);
    MissionCliRegister();
    Deliver({{408, 5, 3, MISSION_MAP_GAME, 1, 0, 1}, Team(30, 1, 6, 2), Team(31, 2, 0, 4), Team(32, 3, 6, 5), Guild(30),
             Guild(32)});
    PrefInitialize();
    DxFrameStart(device, SCREEN_W, SCREEN_H);
    DxRegisterUiFont(FONT_FILE_ID);

    const FrameId sw = FrameCreate(0, 0x300, 1, PtObserveSwitchProc, 0, nullptr);
    ASSERT_TRUE(sw);
    FrameSetRect(sw, Vec2{100, 600}, Vec2{200, 40});
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()));
    // The row of buttons: rows from the top of the screen.
    constexpr uint32_t X = 96, Y = SCREEN_H - 648, W = 144, H = 48;
    std::vector<uint32_t> crop(W * H);
    for (uint32_t row = 0; row < H; ++row)
        for (uint32_t col = 0; col < W; ++col)
            crop[row * W + col] = pixels[(Y + row) * SCREEN_W + X + col];
    EXPECT_TRUE(DxGoldenMatchSized("pt_observe_switch", crop.data(), W, H));

    FrameDestroy(sw);
    DxFrameStop();
    MissionCliReset();
    MissionCliUnregister();
    LinksSet<MissionCliLinks>(previous);
    LinksSet<UiLinks>(nullptr);
    PrefResetForTest();
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace ptobserve_golden_test
