// The back end on Wine's Direct3D 9 under Xvfb: the executor's seams,
// adapters and modes, a windowed device's life, and the creation fall-backs
// and lost-device cycle through the proxy.
#include "dx9harness.h"

#include "base/os/win32/osinput.h"

#include <wchar.h>

#include <thread>

namespace dx9device {

constexpr DdiId DEV = 1;

// A windowed 640 x 480 device of the fixture core.
uint32_t MakeWindowed(DxFixtureCore*, DdiId device = DEV) { return DxTestMakeWindowed(device); }

unsigned CountQuits() {
    unsigned quits = 0;
    MSG msg;
    // Dispatched, so a window's paint request is answered and leaves the queue.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            ++quits;
        else
            DispatchMessageW(&msg);
    }
    return quits;
}

// One window of EnumWindows: the device window of this process ends the
// walk.  A named CALLBACK function: on i686 a lambda does not convert to the
// stdcall WNDENUMPROC.
BOOL CALLBACK OwnDeviceWindowVisit(HWND window, LPARAM param) {
    DWORD process = 0;
    wchar_t name[64];
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !GetClassNameW(window, name, 64) || wcscmp(name, DX_WINDOW_CLASS))
        return TRUE;
    *(HWND*)param = window;
    return FALSE;
}

// The device window of this process, or null: the test programs run side by
// side on one Wine server, whose windows FindWindow would also find.
HWND OwnDeviceWindow() {
    HWND found = nullptr;
    EnumWindows(OwnDeviceWindowVisit, (LPARAM)&found);
    return found;
}

using DxExecute = DxTest;

TEST_F(DxExecute, RunsAnswerTheirFirstFailureAndStopAtBadSizes) {
    EXPECT_EQ(DdiExecute(0, 0, nullptr), DDI_OK);
    for (uint32_t kind : {19u, 25u, 31u, 35u, 0xFFFFFFFFu}) {
        DxRecords records;
        records.Raw(kind, 8, 8);
        EXPECT_EQ(records.Run(0), DDI_ERR_BAD_COMMAND) << kind;
    }
    // The first failure, not the last record's answer.
    DxRecords firstFails;
    firstFails.Raw(19, 8, 8);
    firstFails.Add<DdiCmdDisableCaps>(DDI_CMD_DISABLE_CAPS).mask = 0;  // no device: 4
    EXPECT_EQ(firstFails.Run(7), DDI_ERR_BAD_COMMAND);
    // A size below 8 or past the run's end stops the run before anything else.
    DxRecords zero;
    zero.Raw(DDI_CMD_PRESENT, 0, 8);
    zero.Raw(19, 8, 8);
    EXPECT_EQ(zero.Run(0), DDI_OK);
    DxRecords pastEnd;
    pastEnd.Raw(19, 64, 8);
    EXPECT_EQ(pastEnd.Run(0), DDI_OK);
    DxRecords truncated;
    truncated.Raw(19, 8, 8);
    EXPECT_EQ(truncated.Run(0, 6), DDI_OK);
    // A record shorter than its kind's payload is refused unread.
    DxRecords shortRecord;
    shortRecord.Raw(DDI_CMD_ENUM_MODES, 12, 12);
    EXPECT_EQ(shortRecord.Run(0), DDI_ERR_BAD_COMMAND);
    // A draw batch is consumed whole: its nested draw record never runs on
    // its own (it would be an assertion), the record after it does.  Without
    // a device the batch itself answers first.
    DxRecords batch;
    auto& header = batch.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH);
    header.totalBytes = sizeof(DdiCmdDrawBatch) + sizeof(DdiCmdBatchDraw);
    batch.Add<DdiCmdBatchDraw>(DDI_CMD_BATCH_DRAW_STATIC);
    batch.Raw(31, 8, 8);
    EXPECT_EQ(batch.Run(0), DDI_ERR_NO_DEVICE);
}

TEST_F(DxExecute, AssertionsOfTheExecutor) {
    DxRecords release;
    auto& cmd = release.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
    cmd.type = DDI_ID_MODEL;
    EXPECT_ASSERTION(release.Run(0), "No valid case for switch variable 'cmd.type'");
    DxRecords draw;
    draw.Add<DdiCmdBatchDraw>(DDI_CMD_BATCH_DRAW_DYNAMIC);
    EXPECT_ASSERTION(draw.Run(0), "Encountered draw command outside of draw batch");
    // Known object types release quietly.
    for (uint32_t type : {DDI_ID_GEOMETRY, DDI_ID_PERF_GRAPH, DDI_ID_MATERIAL, DDI_ID_TEXTURE}) {
        cmd.type = type;
        EXPECT_EQ(release.Run(0), DDI_OK);
    }
}

TEST_F(DxExecute, ThreadBindingEndsWithTheLastDeviceAndAfterQueries) {
    // An adapter query on a worker thread before any device leaves nothing bound.
    uint32_t result = 99;
    std::thread([&] {
        DxRecords query;
        auto& cmd = query.Add<DdiCmdEnumAdapters>(DDI_CMD_ENUM_ADAPTERS);
        cmd.adapter = 0;
        result = query.Run(0);
    }).join();
    EXPECT_EQ(result, DDI_OK);
    // A device made, used and destroyed on one thread ...
    std::thread([&] {
        result = MakeWindowed(core, 3);
        if (result == DDI_OK)
            result = DxTestDestroy(3);
        CountQuits();
    }).join();
    EXPECT_EQ(result, DDI_OK);
    // ... and the next one driven by another, without an assertion.
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    EXPECT_EQ(DxTestPresent(DEV), DDI_OK);
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    EXPECT_EQ(CountQuits(), 1u);
}

using DxAdapters = DxTest;

TEST_F(DxAdapters, AdaptersAndModesUnderWine) {
    wchar_t desc[64] = L"junk";
    uint32_t caps = 0, memory = 0;
    DxRecords query;
    auto& cmd = query.Add<DdiCmdEnumAdapters>(DDI_CMD_ENUM_ADAPTERS);
    cmd.adapter = 0;
    cmd.descChars = 64;
    cmd.desc = desc;
    cmd.compatFlags = &caps;
    cmd.videoMemory = &memory;
    ASSERT_EQ(query.Run(0), DDI_OK);
    EXPECT_NE(desc[0], 0);
    EXPECT_EQ(caps & (DX_CAP_ALWAYS | DX_CAP_HAL | DX_CAP_HW_RASTER), DX_CAP_ALWAYS | DX_CAP_HAL | DX_CAP_HW_RASTER);
    EXPECT_EQ(caps & DX_CAP_REF, 0u);  // the core refuses an adapter with this bit
    printf("[dx9 adapter 0] \"%ls\" caps 0x%08x video memory %u MB\n", desc, caps, memory >> 20);
    // A short buffer is cut and terminated; null outputs are skipped.
    wchar_t small[4];
    cmd.descChars = 4;
    cmd.desc = small;
    cmd.compatFlags = nullptr;
    cmd.videoMemory = nullptr;
    EXPECT_EQ(query.Run(0), DDI_OK);
    EXPECT_EQ(small[3], 0);
    cmd.adapter = 9;
    EXPECT_EQ(query.Run(0), DDI_ERR_NO_DEVICE);

    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    DxRecords modes;
    auto& mode = modes.Add<DdiCmdEnumModes>(DDI_CMD_ENUM_MODES);
    mode.width = &width;
    mode.height = &height;
    mode.colorBits = &bits;
    mode.refreshRate = &refresh;
    ASSERT_EQ(modes.Run(0), DDI_OK);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    EXPECT_EQ(bits, 24u);
    mode.mode = 100000;
    EXPECT_EQ(modes.Run(0), DDI_ERR_NO_MODE);
    mode.adapter = 9;
    mode.mode = 0;
    EXPECT_EQ(modes.Run(0), DDI_ERR_NO_DEVICE);
    // A device on an adapter that is not listed is refused and leaves nothing behind.
    EXPECT_EQ(DxTestCreate(DEV, 9), DDI_ERR_NO_DEVICE);
    EXPECT_EQ(DxGetRefCount(), 0u);
    EXPECT_EQ(OwnDeviceWindow(), nullptr);
}

using DxDevice = DxTest;

TEST_F(DxDevice, AWindowedDeviceComesUpPresentsAndGoes) {
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_CX), 640u);
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_CY), 480u);
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_CAPS) & DX_CAP_HAL, DX_CAP_HAL);
    EXPECT_TRUE(core->IsSet(GR_MODE_FULLSCREEN, GR_METRIC_VENDOR_ID));
    HWND window = DxTestWindow(DEV);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(OwnDeviceWindow(), window);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(IDxDeviceWindowCount(), 1u);

    EXPECT_EQ(DxTestClear(DEV, 0xFF2040C0), DDI_OK);
    EXPECT_EQ(DxTestPresent(DEV), DDI_OK);
    EXPECT_GE(core->vidmemTotal, 640u * 480u * 2);
    EXPECT_EQ(DxTestPresent(DEV, 1), DDI_OK);  // end-of-frame work only

    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(OwnDeviceWindow(), nullptr);
    EXPECT_EQ(IDxDeviceWindowCount(), 0u);
    EXPECT_EQ(DxGetRefCount(), 0u);
    EXPECT_EQ(CountQuits(), 1u);
    // Records for the destroyed device find no context.
    EXPECT_EQ(DxTestPresent(DEV), DDI_ERR_NO_DEVICE);
}

TEST_F(DxDevice, TheLastOfTwoWindowsPostsTheQuitMessageOnce) {
    ASSERT_EQ(MakeWindowed(core, 1), DDI_OK);
    ASSERT_EQ(MakeWindowed(core, 2), DDI_OK);
    EXPECT_EQ(IDxDeviceWindowCount(), 2u);
    DxRecords destroyWindow;
    destroyWindow.Add<DdiCmd>(DDI_CMD_DESTROY_WINDOW);
    EXPECT_EQ(destroyWindow.Run(1), DDI_OK);
    EXPECT_EQ(CountQuits(), 0u);
    EXPECT_EQ(DxTestDestroy(1), DDI_OK);
    EXPECT_EQ(DxTestDestroy(2), DDI_OK);
    EXPECT_EQ(CountQuits(), 1u);
}

// A cursor texture becomes the window's class cursor: transparent where
// alpha is below half, with the hotspot given.
TEST_F(DxDevice, TheHardwareCursorComesFromTheTexture) {
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    HWND window = DxTestWindow(DEV);
    DxRecords cursor;
    auto& cmd = cursor.Add<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
    cmd.texture = 7;
    cmd.hotspotX = 3;
    cmd.hotspotY = 5;
    ASSERT_EQ(cursor.Run(DEV), DDI_OK);
    auto icon = (HICON)GetClassLongPtrW(window, GCLP_HCURSOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    uint8_t mask[32 * 4] = {};
    EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof(mask), mask), (LONG)sizeof(mask));
    for (int row : {0, 31})
        EXPECT_EQ(mask[row * 4] | mask[row * 4 + 1] << 8 | mask[row * 4 + 2] << 16 | (uint32_t)mask[row * 4 + 3] << 24,
                  0xFFFF0000u);
    uint32_t color[32 * 32] = {};
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    if (bitmap.bmBitsPixel == 32) {
        GetBitmapBits(info.hbmColor, sizeof(color), color);
        EXPECT_EQ(color[0] & 0xFFFFFF, 0x336699u);
        EXPECT_EQ(color[31], 0u);
    }
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    // No texture: no cursor of ours.
    cmd.texture = DDI_INVALID_ID;
    EXPECT_EQ(cursor.Run(DEV), DDI_OK);
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HCURSOR), 0);
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
}

// The sticky-keys hot key is switched off while the game is active and given
// back on deactivation and when the window goes, never written to the profile.
TEST_F(DxDevice, StickyKeysHotKeyComesBackOnEveryWayOut) {
    auto read = [] {
        STICKYKEYS sticky = {sizeof(sticky), 0};
        SystemParametersInfoW(SPI_GETSTICKYKEYS, sizeof(sticky), &sticky, 0);
        return sticky.dwFlags;
    };
    STICKYKEYS original = {sizeof(original), 0};
    SystemParametersInfoW(SPI_GETSTICKYKEYS, sizeof(original), &original, 0);
    STICKYKEYS on = original;
    on.dwFlags |= SKF_HOTKEYACTIVE;
    SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof(on), &on, 0);
    if (!(read() & SKF_HOTKEYACTIVE))
        GTEST_SKIP() << "this Wine keeps no sticky-keys settings";
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    HWND window = DxTestWindow(DEV);
    SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(read() & SKF_HOTKEYACTIVE, 0u);
    SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(read() & SKF_HOTKEYACTIVE, (DWORD)SKF_HOTKEYACTIVE);
    SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(read() & SKF_HOTKEYACTIVE, 0u);
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    EXPECT_EQ(read() & SKF_HOTKEYACTIVE, (DWORD)SKF_HOTKEYACTIVE);
    CountQuits();
    SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof(original), &original, 0);
}

// A proxy takes over only when no device holds the Direct3D interface.
class DxProxied : public DxTest {
protected:
    void SetUp() override {
        DxTest::SetUp();
        ASSERT_EQ(DxGetRefCount(), 0u) << "a device of an earlier test still holds the Direct3D interface";
    }
};

TEST_F(DxProxied, CreationFallsBackThroughItsTries) {
    struct {
        unsigned failures;
        uint32_t result;
        const char* last;
        uint32_t stencil;
    } cases[] = {
        {2, DDI_OK, "CreateDevice 0x20 D24S8 640x480", DX_CAP_STENCIL},
        {3, DDI_OK, "CreateDevice 0x50 D16 640x480", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.failures);
        DxProxy proxy;
        proxy.failCreate = c.failures;
        DxProxyInstall(&proxy);
        DxTestCoreReset();
        EXPECT_EQ(MakeWindowed(core), c.result);
        ASSERT_EQ(proxy.log.size(), c.failures + (c.result == DDI_OK ? 1 : 0)) << proxy.Joined("Create");
        EXPECT_EQ(proxy.log.back(), c.last);
        EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_CAPS) & DX_CAP_STENCIL, c.stencil);
        EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
        CountQuits();
        DxProxyInstall(nullptr);
    }
    // The whole try order, then a refusal: the device stays lost.
    DxProxy proxy;
    proxy.failCreate = 6;
    DxProxyInstall(&proxy);
    DxTestCoreReset();
    EXPECT_EQ(MakeWindowed(core), DDI_ERR_APPLY);
    EXPECT_EQ(DxTestPresent(DEV), DDI_ERR_NO_DEVICE);
    EXPECT_EQ(proxy.Joined("Create"),
              "CreateDevice 0x50 D24S8 640x480;CreateDevice 0x40 D24S8 640x480;CreateDevice 0x20 D24S8 640x480;"
              "CreateDevice 0x50 D16 640x480;CreateDevice 0x40 D16 640x480;CreateDevice 0x20 D16 640x480");
    // The next scene begin tries again, and succeeds once the driver lets it.
    EXPECT_EQ(DxTestClear(DEV, 0), DDI_OK);
    EXPECT_EQ(proxy.log.back(), "CreateDevice 0x50 D24S8 640x480");
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
}

TEST_F(DxProxied, AnOldNvidiaDriverGetsNoWindowedStencil) {
    DxProxy proxy;
    proxy.patchIdentity = true;
    proxy.identity = {0x10DE, 0x0200, DxDriverVersion(5, 14, 10, 4000)};
    DxProxyInstall(&proxy);
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    EXPECT_EQ(proxy.Joined("Create"), "CreateDevice 0x50 D16 640x480");
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_VENDOR_ID), 0x10DEu);
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_DEVICE_ID), 0x0200u);
    EXPECT_EQ(core->Get(GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL_A), 1u);
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
}

TEST_F(DxProxied, ALostDeviceIsResetAtTheNextSceneAndTheWindowHears0x8001) {
    DxProxy proxy;
    DxProxyInstall(&proxy);
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    OsInput record;
    while (OsInputGetNext(&record))
        ;
    proxy.log.clear();
    proxy.lostPresents = 1;
    proxy.failResets = 2;  // the cooperative level refuses the first two tries (D24S8, D16)
    EXPECT_EQ(DxTestClear(DEV, 0), DDI_OK);
    EXPECT_EQ(DxTestPresent(DEV), DDI_OK);  // lost: not a failure for the caller
    // While the reset is refused the scene cannot begin: 2, which the run turns into 0.
    DxRecords clear;
    auto& cmd = clear.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    cmd.flags = DDI_CLEAR_COLOR;
    EXPECT_EQ(clear.Run(DEV), DDI_OK);
    EXPECT_EQ(proxy.Joined("Reset"), "Reset D24S8;Reset D16");
    EXPECT_EQ(core->resets, 0u);
    // Now the reset goes through: counted in the core and message 0x8001 queued.
    EXPECT_EQ(clear.Run(DEV), DDI_OK);
    EXPECT_EQ(proxy.Joined("Reset"), "Reset D24S8;Reset D16;Reset D24S8");
    EXPECT_EQ(proxy.Joined("TestCooperativeLevel"), "TestCooperativeLevel;TestCooperativeLevel;TestCooperativeLevel");
    EXPECT_EQ(core->resets, 1u);
    bool resetSeen = false;
    while (OsInputGetNext(&record))
        resetSeen |= record.kind == OS_INPUT_DEVICE_RESET;
    EXPECT_TRUE(resetSeen);
    EXPECT_EQ(DxTestPresent(DEV), DDI_OK);
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
}

TEST_F(DxProxied, AResetRecordResetsUnlessTheDriverForbidsIt) {
    DxProxy proxy;
    DxProxyInstall(&proxy);
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    proxy.log.clear();
    DxRecords reset;
    reset.Add<DdiCmd>(DDI_CMD_RESET_DEVICE);
    EXPECT_EQ(reset.Run(DEV), DDI_OK);
    EXPECT_EQ(proxy.Joined("Reset"), "Reset D24S8");
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
    // Windows 6.0 with an NVIDIA adapter: no reset at all.
    proxy.patchIdentity = true;
    proxy.identity = {0x10DE, 0x0400, DxDriverVersion(7, 15, 11, 1)};
    DxProxyInstall(&proxy);
    ASSERT_EQ(MakeWindowed(core), DDI_OK);
    proxy.log.clear();
    EXPECT_EQ(reset.Run(DEV), DDI_OK);
    bool vista = LOBYTE(LOWORD(GetVersion())) == 6 && HIBYTE(LOWORD(GetVersion())) == 0;
    EXPECT_EQ(proxy.Joined("Reset"), vista ? "" : "Reset D24S8");
    EXPECT_EQ(DxTestDestroy(DEV), DDI_OK);
    CountQuits();
}

}  // namespace dx9device
