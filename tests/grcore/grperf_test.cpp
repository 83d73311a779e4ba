// Performance counters and graphs.
#include "grfixture.h"

#include "engine/gr/grperf.h"

namespace grperf_test {

class GrPerfTest : public GrTest {};

TEST_F(GrPerfTest, CountersOverASteadySixtyFramesASecond) {
    // Both reads come before a device or a frame exists, so the average has zero frames to divide
    // by and must still give 0.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_FRAME), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 0u);  // no frame to average yet
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    static const uint32_t s_pattern[] = {17, 17, 16};  // 50 ms a three frames
    for (unsigned i = 0; i < 180; ++i)
        TestFrame(device, s_pattern[i % 3]);
    // Three frames take 50 ms, so 180 frames run for 3000 ms and the 60 counted here are the last
    // 1000 ms; the total keeps all 180. Draw calls follow from the same window: 60 frames of 3
    // make 180.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SPAN), 60u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 180u);
    // The recording back end counts three draw calls a present.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SPAN), 180u);
    GrPerfCounterAdd(GR_COUNTER_MATERIALS, 5);
    IGrPerfCounterAddDirect(GR_COUNTER_TRIANGLES_QUEUED, 7);
    // Additions stay in the frame in progress: the total remains 0 until the next TestFrame closes
    // that frame.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_CURRENT), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_TOTAL), 0u);
    TestFrame(device, 17);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES_QUEUED, GR_PERIOD_LAST_FRAME), 7u);
    // An average rounds to the nearest: 7 over 60 frames is 0, 37 over 60 is 1.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES_QUEUED, GR_PERIOD_AVERAGE), 0u);
    // The 7 is still inside the span one frame later, so the sum is 37. Truncating would give 0
    // for both averages; only this second check tells rounding from it.
    IGrPerfCounterAddDirect(GR_COUNTER_TRIANGLES_QUEUED, 30);
    TestFrame(device, 17);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES_QUEUED, GR_PERIOD_AVERAGE), 1u);
}

TEST_F(GrPerfTest, OnlyTheBackEndsCountersCanBeAddedTo) {
    // The quoted text is just a part of the asserted condition, since the test above adds to
    // GR_COUNTER_MATERIALS without tripping it.
    EXPECT_ASSERTION(GrPerfCounterAdd(GR_COUNTER_FRAMES, 1), "(counter == GR_COUNTER_DRAW_CALLS)");
}

TEST_F(GrPerfTest, GraphsDescribeThemselvesAndShareOneSampleBuffer) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    const wchar_t* names[] = {L"Upload", L"Draw"};
    const uint32_t colors[] = {0xFF00FF00, 0xFFFF00FF};
    const float range[] = {0, 50};
    const wchar_t* toggles[] = {L"Textures"};
    HGrPerfGraph graph = GrPerfGraphCreate(L"Stalls", 2, names, colors, range, 1, toggles);
    ASSERT_TRUE(graph);
    // The IGrPerfGraph calls take the object's id, not its handle.
    DdiId id = static_cast<CIGrIdObject*>(HandleGetObject(graph, HandleKey("grpg")))->GetId();

    const wchar_t* title;
    uint32_t series, toggleCount, state;
    const wchar_t* const* seriesNames;
    const uint32_t* seriesColors;
    float shown[2];
    // Bits 0 and 2 are set although the graph has one toggle: the state comes back whole, not
    // masked to the toggle count.
    IGrPerfGraphSetToggles(id, 0x5);
    IGrPerfGraphGetInfo(id, &title, &series, &seriesNames, &seriesColors, shown, &toggleCount, nullptr, &state);
    EXPECT_STREQ(title, L"Stalls");
    EXPECT_EQ(series, 2u);
    EXPECT_STREQ(seriesNames[1], L"Draw");
    EXPECT_EQ(seriesColors[0], 0xFF00FF00u);
    EXPECT_EQ(shown[1], 50.0f);
    EXPECT_EQ(toggleCount, 1u);
    EXPECT_EQ(state, 0x5u);
    // Preset to non-zero so that the zeros prove the call clears both counts for an id without a
    // graph.
    series = toggleCount = 9;
    IGrPerfGraphGetInfo(id + 1000, &title, &series, nullptr, nullptr, nullptr, &toggleCount, nullptr, nullptr);
    EXPECT_EQ(series + toggleCount, 0u);

    // Two samples in one sub-frame: both records point at the graph's one
    // buffer, so the back end sees the later values twice.
    TestFrame(device, 16);
    // Discards what was recorded so far, so the next dump holds the two sample records alone.
    recorder->TakeDump();
    const float first[] = {1, 2}, second[] = {3, 4};
    GrPerfGraphAddSample(graph, first);
    GrPerfGraphAddSample(graph, second);
    // The values are read through the pointer at the flush, when 3 4 has already replaced 1 2.
    GrDeviceFlush(device);
    EXPECT_EQ(recorder->TakeDump(),
              "d1 q2 PERF_GRAPH_SAMPLE graph=g2 samples=<ptr> 3 4\n"
              "d1 q2 PERF_GRAPH_SAMPLE graph=g2 samples=<ptr> 3 4\n");
    HandleClose(graph);
}

TEST_F(GrPerfTest, AGraphOfMoreThan32TogglesIsRefused) {
    const wchar_t* names[] = {L"Time"};
    const uint32_t colors[] = {0xFFFFFFFF};
    // One more than the limit, each with a valid name, so that the count alone can trip the
    // assertion.
    const wchar_t* toggles[33];
    for (auto& toggle : toggles)
        toggle = L"Switch";
    EXPECT_ASSERTION(GrPerfGraphCreate(L"Busy", 1, names, colors, nullptr, 33, toggles), "toggleCount <= 32");
}

}  // namespace grperf_test
