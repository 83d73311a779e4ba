// The graphics device against the recording back end.
#include "grfixture.h"

#include "base/rtl/mem.h"
#include "base/rtl/time.h"
#include "engine/gr/grperf.h"

#include <string.h>

namespace grdevice_test {

// Drives the graphics device through its public calls and compares the records that reach the back
// end, read as text from the fixture's recorder, with the expected ones. A typical test creates a
// device, runs a frame to get the first settings out of the way, drops the text so far with
// TakeDump, then acts and compares. In that text d is the device id and q the queue a record ran
// from. The recorder's script sets failures and answers, and its hook sees records as they run,
// which lets tests queue more work in the middle of a flush.
const uint32_t BLACK = 0xFF000000;

void Frame(HGrDevice device, uint32_t ms) { TestFrame(device, ms); }

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class GrDeviceTest : public GrTest {};

TEST_F(GrDeviceTest, FirstFramesOfANewDevice) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Frame(device, 16);
    Frame(device, 17);
    // The first sub-frame sends every setting alone; the second frame none.
    EXPECT_EQ(recorder->TakeDump(),
              "d0 direct ENUM_ADAPTERS adapter=0 chars=0 desc=null flags=<ptr> vidmem=null\n"
              "d1 q2 CREATE_DEVICE param=0 upcalls=<ptr>\n"
              "d1 q2 APPLY_SETTINGS pending=0xFFF7FFFF\n"
              "d1 q2 CLEAR flags=3 color=0xFF000000\n"
              "d1 q2 PERF_GRAPH_SAMPLE graph=g1 samples=<ptr> 16 28.25\n"
              "d1 q2 PRESENT firstAfterReset=0\n"
              "d1 q2 CLEAR flags=3 color=0xFF000000\n"
              "d1 q2 PERF_GRAPH_SAMPLE graph=g1 samples=<ptr> 17 25.3125\n"
              "d1 q2 PRESENT firstAfterReset=0\n");
    EXPECT_TRUE(GrDeviceIsCreated());
    EXPECT_EQ(IGrDeviceGetCurrentId(), IdOf(device));
}

TEST_F(GrDeviceTest, WithoutABackEndNoDeviceIsMadeAndGettersAnswerZero) {
    // The recorder is the back end here, so deleting it leaves the device code without one. A new
    // one is put back at the end, so the fixture has a recorder again when the body is done.
    delete recorder;
    recorder = nullptr;
    EXPECT_EQ(GrDeviceCreate(0, 0, nullptr), nullptr);
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NONE, 0, nullptr), nullptr);
    EXPECT_FALSE(GrDeviceIsCreated());
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_VIDMEM), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODES);
    // The outputs start with junk, so the zeros below show that a failed query still writes them.
    wchar_t desc[8] = L"junk";
    uint32_t flags = 7, memory = 7;
    EXPECT_FALSE(GrDeviceGetAdapterInfo(0, 0, 8, desc, &flags, &memory));
    EXPECT_EQ(desc[0], 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(memory, 0u);
    recorder = new DdiRecorder;
}

TEST_F(GrDeviceTest, ARefusedDeviceIsDestroyedAndNotCurrent) {
    recorder->script.createFails = true;
    EXPECT_EQ(Create(), nullptr);
    EXPECT_FALSE(GrDeviceIsCreated());
    // Only the creation reached the back end: no destroy for a device it never made.
    EXPECT_EQ(recorder->Dump().find("DESTROY_DEVICE"), std::string::npos);
}

TEST_F(GrDeviceTest, FlushRules) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Frame(device, 16);
    unsigned calls = recorder->Calls();
    EXPECT_TRUE(GrDeviceFlush(device));  // three empty queues: no call
    EXPECT_EQ(recorder->Calls(), calls);

    // The first failure of a flush is its result, even when a later queue succeeds.
    HGrTexture texture = TestTextureCreate();
    // Marking the texture as loaded on this device makes its release queue a RELEASE record in
    // queue 0. The clear goes to queue 2, so the flush meets the scripted failure first and a
    // success after it.
    IGrIdSetLoaded(IdOf(device), DDI_ID_TEXTURE, TestTextureId(texture));
    IGrIdRelease(DDI_ID_TEXTURE, TestTextureId(texture));
    recorder->script.failKind = DDI_CMD_RELEASE;
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &BLACK);
    EXPECT_FALSE(GrDeviceFlush(device));
    // The failure belongs to the flush that met it; the next one starts with a clean result.
    EXPECT_TRUE(GrDeviceFlush(device));
    HandleClose(texture);
}

// Records queued by upcalls while a queue runs: one for the running queue 2
// waits in queue 0 for the next flush; one for queue 1 while queue 0 runs
// (and one for the running queue 0, moved to queue 1) runs in the same flush.
struct RedirectProbe {
    // The hooks ignore records of other devices.
    DdiId device;
    // Limits each hook to one reaction, so a later matching record queues no further markers.
    unsigned fired = 0;
};

// A record of a kind that is not synchronous, marked by its word.
void QueueMarker(DdiId device, uint32_t queue, uint32_t mark) {
    // The record is filled in place in the queue's own storage. The mark travels in the on field,
    // which the dump prints in decimal, so 0x10 shows as on=16.
    auto* cmd = (DdiCmdSetDebugMode*)IGrDeviceQueueAlloc(device, queue, sizeof(DdiCmdSetDebugMode));
    cmd->kind = DDI_CMD_SET_DEBUG_MODE;
    cmd->on = mark;
}

void RedirectHook(void* context, DdiId device, const DdiCmd* cmd) {
    auto* probe = (RedirectProbe*)context;
    if (device != probe->device || probe->fired)
        return;
    if (cmd->kind == DDI_CMD_CLEAR) {
        // Counted before queueing, so a hook call caused by the queueing itself would return at
        // the check above.
        ++probe->fired;
        QueueMarker(device, 2, 0x2);
    }
}

void RedirectHookQueue0(void* context, DdiId device, const DdiCmd* cmd) {
    auto* probe = (RedirectProbe*)context;
    // Waits for a RELEASE because those run from queue 0, the queue whose redirection is tested
    // here.
    if (device != probe->device || probe->fired || cmd->kind != DDI_CMD_RELEASE)
        return;
    ++probe->fired;
    // The order matters to the expected dump: this marker is in queue 1 first, and the one meant
    // for the running queue 0 is moved in behind it.
    QueueMarker(device, 1, 0x10);
    QueueMarker(device, 0, 0x20);
}

TEST_F(GrDeviceTest, RecordsQueuedDuringAFlushAreRedirected) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    // Sends the initial settings, so the clear below is the only record of its flush.
    Frame(device, 16);
    RedirectProbe probe{IdOf(device)};
    recorder->SetHook(RedirectHook, &probe);
    recorder->TakeDump();
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &BLACK);
    GrDeviceFlush(device);
    std::string first = recorder->TakeDump();
    // The marker was moved to queue 0, which had already run in the first flush, so it takes this
    // second flush to send it.
    GrDeviceFlush(device);
    std::string second = recorder->TakeDump();
    EXPECT_EQ(first, "d1 q2 CLEAR flags=2 color=0xFF000000\n");
    EXPECT_EQ(second, "d1 q0 SET_DEBUG_MODE on=2\n");

    RedirectProbe probe0{IdOf(device)};
    recorder->SetHook(RedirectHookQueue0, &probe0);
    HGrTexture texture = TestTextureCreate();
    // Without the loaded mark, closing the handle would give the back end nothing to release, and
    // the hook would never fire.
    IGrIdSetLoaded(IdOf(device), DDI_ID_TEXTURE, TestTextureId(texture));
    HandleClose(texture);
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q0 RELEASE type=10 id=t1\n"
              "d1 q1 SET_DEBUG_MODE on=16\n"
              "d1 q1 SET_DEBUG_MODE on=32\n");
    // The probes live on this stack frame, so the hook must be gone before they are.
    recorder->SetHook(nullptr, nullptr);
}

TEST_F(GrDeviceTest, AFailedSettingsRecordKeepsItsMaskForTheNextAttempt) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    // Only the first attempt fails. The same mask in both records shows that pending bits are
    // cleared on success and not on sending; the third call finds none left.
    recorder->script.applyFailures = 1;
    recorder->TakeDump();
    EXPECT_FALSE(GrDeviceValidate(device));
    EXPECT_TRUE(GrDeviceValidate(device));
    EXPECT_TRUE(GrDeviceValidate(device));  // nothing pending: no record
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q2 APPLY_SETTINGS pending=0xFFF7FFFF\n"
              "d1 q2 APPLY_SETTINGS pending=0xFFF7FFFF\n");
}

TEST_F(GrDeviceTest, MetricsMarkTheirPendingBitsInTheCurrentModeOnly) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_CX), 0u);  // no mode yet
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    // The test needs the object itself, since the pending bits are read and reset directly between
    // the steps.
    auto* ptr = (CIGrDevice*)IGrIdLookup(DDI_ID_DEVICE, IdOf(device));
    // Pending bits of each metric, as the device settings table gives them.
    const uint32_t expected[GR_METRICS] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x100, 0x400, 0x400, 0x800,
                                           0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400};
    for (uint32_t metric = 0; metric < GR_METRICS; ++metric) {
        // Setting either of these two asserts, as TextureSizeLimitsAreNotForCallers checks.
        if (metric == GR_METRIC_TEXTURE_MAX_CX || metric == GR_METRIC_TEXTURE_MAX_CY)
            continue;
        // Cleared for each metric, so bits left by the one before cannot hide a missing mark.
        ptr->m_pending = 0;
        // Fullscreen is not the current mode: the 5 is stored there without marking anything, and
        // is read back after the mode switch below.
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, 5);
        EXPECT_EQ(ptr->m_pending, 0u) << metric;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, 7);
        EXPECT_EQ(ptr->m_pending, expected[metric]) << metric;
    }
    ptr->m_pending = 0;
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    EXPECT_EQ(ptr->m_pending, GR_PENDING_ALL);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_FRAME_RATE), 5u);
    // The loop never wrote to the hidden mode, so it still holds what creation left there.
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_FRAME_RATE), 0u);
    // Written by the back end at creation into every mode.
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_VIDMEM), recorder->script.videoMemory);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_SHADER_DETAIL), 3u);
    // Answers from the current mode, fullscreen, where the loop stored 5, while the hidden mode
    // keeps its 3.
    EXPECT_EQ(IGrDeviceGetShaderDetail(IdOf(device)), 5u);
}

TEST_F(GrDeviceTest, TitlesAndCopiedSettings) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    const DdiUpcallTable* upcalls = IGrDeviceGetUpcalls();
    EXPECT_STREQ(upcalls->deviceGetTitle(IdOf(device)), "Untitled");
    GrDeviceValidate(device);
    // Set as wide text, but the back end's upcall reads it back as narrow text.
    GrDeviceSetTitle(device, L"Vexholm");
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_CX, 640);
    EXPECT_STREQ(upcalls->deviceGetTitle(IdOf(device)), "Vexholm");

    // A device made from another takes its modes, metrics and title.
    HGrDevice copy = GrDeviceCreate(0, 0, device);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(upcalls->deviceGetTitle(IdOf(copy)), "Vexholm");
    EXPECT_EQ(GrDeviceGetMode(copy), GR_MODE_HIDDEN);
    EXPECT_EQ(GrDeviceGetMetric(copy, GR_METRIC_CX), 640u);
    Close(copy);
    // Closing the copy makes the first device current again.
    EXPECT_EQ(IGrDeviceGetCurrentId(), IdOf(device));
}

TEST_F(GrDeviceTest, TextureSizeLimitsAreNotForCallers) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    // The second argument is text from the asserted condition, so rewording that check breaks this
    // test.
    EXPECT_ASSERTION(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CX, 1), "metric != GR_METRIC_TEXTURE_MAX_CX");
}

TEST_F(GrDeviceTest, FrameTimeSmoother) {
    struct Samples {
        std::vector<float> shown;
    } samples;
    recorder->SetHook(
        [](void* context, DdiId, const DdiCmd* cmd) {
            // Takes the second float of each sample, the smoothed value; the first is the measured
            // time, as in "16 28.25".
            if (cmd->kind == DDI_CMD_PERF_GRAPH_SAMPLE)
                ((Samples*)context)->shown.push_back(((const float*)((const DdiCmdPerfGraphSample*)cmd)->samples)[1]);
        },
        &samples);
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    // The smoothed time moves an eighth of the way to each new one: 30 + (16 - 30) / 8 = 28.25,
    // then 26.84375 for 17 ms. An eighth of the summed error is added for display: after the first
    // frame it is 16 - 28.25 = -12.25, so the second shows 26.84375 - 1.53125 = 25.3125.
    for (uint32_t ms : {16u, 17u, 300u, 16u})
        Frame(device, ms);
    // smoothed 0.03 -> 0.02825 -> 0.02684375; the spike shows 0.3 + the error
    // (-0.0205625) and clears it; the smoothed time carries on from before it.
    ASSERT_EQ(samples.shown.size(), 4u);
    EXPECT_NEAR(samples.shown[0], 28.25, 1e-3);
    EXPECT_NEAR(samples.shown[1], 25.3125, 1e-3);
    EXPECT_NEAR(samples.shown[2], 279.4375, 1e-3);
    // With the error cleared by the spike, only the smoothed time is left: 26.84375 + (16 -
    // 26.84375) / 8 = 25.48828.
    EXPECT_NEAR(samples.shown[3], 25.48828, 1e-3);
    recorder->SetHook(nullptr, nullptr);
}

TEST_F(GrDeviceTest, HazeStack) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    const uint32_t grey = 0xFF808080, red = 0xFFFF0000;
    GrDeviceSetHaze(device, &grey, 10, 100);  // outside a frame: applied with the settings
    GrDeviceSetHazeHeight(device, 1, 2);
    // Sends no record of its own. It saves the current haze, so the red set next covers the grey
    // and the pop brings it back.
    GrDevicePushHaze(device);
    GrDeviceSetHaze(device, &red, 20, 200);
    GrDevicePopHaze(device);
    // Drops the creation record; the haze records are still queued and only run in the validation
    // below.
    recorder->TakeDump();
    GrDeviceValidate(device);
    // The pop sends both colour and height again, although only the colour was changed after the
    // push.
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q2 SET_HAZE color=0xFF808080 near=10 far=100 now=0\n"
              "d1 q2 SET_HAZE_HEIGHT a=1 b=2 now=0\n"
              "d1 q2 SET_HAZE color=0xFFFF0000 near=20 far=200 now=0\n"
              "d1 q2 SET_HAZE color=0xFF808080 near=10 far=100 now=0\n"
              "d1 q2 SET_HAZE_HEIGHT a=1 b=2 now=0\n"
              "d1 q2 APPLY_SETTINGS pending=0xFFF7FFFF\n");
    // The one pushed entry is already gone, so a second pop has nothing to return to and asserts.
    EXPECT_ASSERTION(GrDevicePopHaze(device), "m_count");
}

TEST_F(GrDeviceTest, StateRecordsOutsideAFrameWaitForTheSettings) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Frame(device, 16);
    const float plane[1][4] = {{0, 0, 1, -5}};
    // After a finished frame nothing is pending. These two calls queue their records with now=0
    // and leave the bits 0x00040002, which the clear turns into a settings record ahead of itself.
    GrDeviceSetViewport(device, 0, 0, 0.5f, 1);
    GrDeviceSetClipPlanes(device, 1, plane);
    recorder->TakeDump();
    GrDeviceClear(device, DDI_CLEAR_DEPTH, &BLACK);
    // The clear has opened a frame, so this viewport takes effect in place, with now=1, and needs
    // no settings record.
    GrDeviceSetViewport(device, 0.25f, 0, 1, 1);
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q2 SET_VIEWPORT 0 0 0.5 1 now=0\n"
              "d1 q2 SET_CLIP_PLANES now=0 count=1 (0 0 1 -5)\n"
              "d1 q2 APPLY_SETTINGS pending=0x00040002\n"
              "d1 q2 CLEAR flags=2 color=0xFF000000\n"
              "d1 q2 SET_VIEWPORT 0.25 0 1 1 now=1\n");
}

TEST_F(GrDeviceTest, RenderTargetsCursorAndSynchronousQueries) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Frame(device, 16);
    HGrTexture target = TestTextureCreate();
    recorder->TakeDump();
    unsigned calls = recorder->Calls();
    EXPECT_TRUE(GrDeviceSetRenderTarget(device, target, true));
    EXPECT_EQ(recorder->Calls(), calls);  // a texture target waits for the drawing
    GrDeviceClear(device, DDI_CLEAR_COLOR, &BLACK);
    // Ending the frame sends the queued target switch and the clear drawn into it.
    GrDeviceEndFrame(device);
    EXPECT_TRUE(GrDeviceSetRenderTarget(device, nullptr, true));
    EXPECT_GT(recorder->Calls(), calls + 1);  // the back buffer switch is sent at once
    EXPECT_TRUE(GrDeviceCopyFrameToTexture(device, target));
    GrDeviceSetCursor(device, target, 3, 4);
    GrDeviceSetCursor(device, nullptr, 0, 0);
    EXPECT_EQ(GrDeviceGetWindow(device), recorder->script.window);
    EXPECT_TRUE(GrDeviceImeCommand(device, 2, 5, 6));
    EXPECT_TRUE(GrDeviceDisableCaps(device, 0x10));
    std::string dump = recorder->TakeDump();
    // Both lines are searched as one string, so the test also fails if any record comes between
    // the target switch and the clear.
    EXPECT_NE(dump.find("d1 q2 SET_RENDER_TARGET texture=t1 depth=1\nd1 q2 CLEAR"), std::string::npos) << dump;
    EXPECT_NE(dump.find("d1 q2 SET_RENDER_TARGET texture=none depth=1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("d1 q2 COPY_FRAME_TO_TEXTURE texture=t1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("d1 q2 SET_CURSOR texture=t1 hotspot=3,4\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("d1 q2 SET_CURSOR texture=none hotspot=0,0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("d1 q2 IME op=2 args=5,6\n"), std::string::npos) << dump;
    // The device held the texture while it was the target; the handle's
    // close is the last reference now.
    HandleClose(target);
    EXPECT_TRUE(GrDeviceFlush(device));
}

TEST_F(GrDeviceTest, ReadPixelsCopiesTheOverlapOrZeroes) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    const uint32_t source[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 wide, 2 high
    recorder->script.readSource = source;
    recorder->script.readWidth = 4;
    recorder->script.readHeight = 2;
    uint32_t dest[3 * 3];
    // A fill pattern that differs from every source pixel and from zero shows which pixels the
    // read leaves alone.
    memset(dest, 0xEE, sizeof(dest));
    EXPECT_TRUE(GrDeviceReadPixels(device, 0, 3, 3, dest));
    // The overlap is 3 wide and 2 high. Each source row is 4 long, so the second row starts at 5
    // and the pixels 4 and 8 are skipped; the third row has no source and keeps its fill.
    const uint32_t expected[9] = {1, 2, 3, 5, 6, 7, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    EXPECT_EQ(memcmp(dest, expected, sizeof(dest)), 0);
    // With no source to copy from, the whole destination is zeroed, the third row included, and
    // the call still succeeds.
    recorder->script.readSource = nullptr;
    EXPECT_TRUE(GrDeviceReadPixels(device, 0, 3, 3, dest));
    for (uint32_t pixel : dest)
        EXPECT_EQ(pixel, 0u);
}

TEST_F(GrDeviceTest, AdapterAndModeQueriesNeedNoDevice) {
    // Appended after the adapter the script already has, so it answers to index 1 and index 2 is
    // past the end.
    recorder->script.adapters.push_back({L"A rather long adapter name", 0x40, 64u << 20});
    wchar_t desc[8];
    uint32_t flags, memory;
    EXPECT_TRUE(GrDeviceGetAdapterInfo(0, 1, 8, desc, &flags, &memory));
    // Eight characters of room hold seven letters and the terminator, so the name is cut rather
    // than refused.
    EXPECT_STREQ(desc, L"A rathe");
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(memory, 64u << 20);
    EXPECT_FALSE(GrDeviceGetAdapterInfo(0, 2, 8, desc, &flags, &memory));
    uint32_t width, height, bits, refresh;
    EXPECT_TRUE(GrDeviceEnumMode(0, 0, 1, &width, &height, &bits, &refresh));
    // One number checks both sizes: 1024 * 10000 + 768 = 10240768.
    EXPECT_EQ(width * 10000 + height, 1024u * 10000 + 768);
    EXPECT_FALSE(GrDeviceEnumMode(0, 0, 2, &width, &height, &bits, &refresh));
    EXPECT_EQ(width, 0u);
    EXPECT_FALSE(GrDeviceIsCreated());
}

TEST_F(GrDeviceTest, ResetsAreCountedAndTheNextPresentKnows) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    EXPECT_EQ(GrDeviceReset(device), DDI_OK);
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
    // A reset the back end makes by itself is reported through this upcall and adds to the same
    // count.
    IGrDeviceGetUpcalls()->deviceCountReset(IdOf(device));  // the back end re-created its device
    EXPECT_EQ(GrDeviceGetResetCount(device), 2u);
    recorder->TakeDump();
    // Two resets came before these frames, yet only one present carries the mark; the next one is
    // back to 0.
    Frame(device, 16);
    Frame(device, 16);
    std::string dump = recorder->TakeDump();
    EXPECT_NE(dump.find("PRESENT firstAfterReset=1\n"), std::string::npos);
    EXPECT_NE(dump.find("PRESENT firstAfterReset=0\n"), std::string::npos);
}

TEST_F(GrDeviceTest, SteadyFramesAllocateNothing) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    // Switched off so that the recorder's own growing text does not count as allocations.
    recorder->recording = false;
    const float plane[1][4] = {{0, 0, 1, 0}};
    auto frame = [&] {
        GrDeviceClear(device, DDI_CLEAR_COLOR, &BLACK);
        GrDeviceSetViewport(device, 0, 0, 1, 1);
        GrDeviceSetClipPlanes(device, 1, plane);
        TimeAdvance(16);
        GrDeviceEndFrame(device);
    };
    // Warm-up: the queues and other buffers may still grow here, before the count is taken.
    for (int i = 0; i < 200; ++i)
        frame();
    uint32_t before = MemGetRequestCount();
    for (int i = 0; i < 1000; ++i)
        frame();
    EXPECT_EQ(MemGetRequestCount() - before, 0u);
}

}  // namespace grdevice_test
