// Sub-chunk sections and load progress.
#include "engine/map/map.h"
#include "engine/map/services/mschunk.h"
#include "vxtest.h"

#include <vector>

namespace map_services_test {

// Checks the two halves of the map loader's helpers: sections written, read, skipped and copied in
// a byte buffer, and load progress split over nested tasks. The section tests drive a cursor over
// a buffer and check both the result and where the cursor stops. The progress tests send reports
// through one callback into a shared list, so a test that reads the list clears it first. The last
// test expects misuse of either half to end in an assertion.
TEST(MapSubChunk, BloatedSectionsMustFitBeforeTheEnd) {
    // tag 7, size 3, three bytes of payload, then one spare byte.
    const uint8_t data[] = {7, 3, 0, 0, 0, 0xA, 0xB, 0xC, 0xD};
    struct Case {
        // Offset just past the last readable byte. A bloated section needs 1 tag byte, 4 size
        // bytes and the payload, so 1 + 4 + 3 = 8 is the smallest end that passes.
        uint32_t end;
        uint32_t tag;
        bool     ok;
    } cases[] = {
        {8, 7, true},   // the payload reaches exactly the end
        {7, 7, false},  // one byte short
        {4, 7, false},  // the size word itself cut
        {9, 6, false},  // another tag
        {0, 7, false},
    };
    for (const Case& c : cases) {
        const uint8_t* cur = data;
        uint32_t bytes = 0;
        EXPECT_EQ(MsChunkReadHeader(MAP_STAGE_BLOAT, &cur, data + c.end, c.tag, &bytes), c.ok) << c.end;
        // Success moves the cursor past the five header bytes only; the caller steps over the
        // payload itself.
        EXPECT_EQ(cur, c.ok ? data + 5 : data) << "a failed read leaves the cursor";
        if (c.ok) {
            EXPECT_EQ(bytes, 3u);
        }
    }
    const uint8_t* cur = data;
    // Unlike a header read, a skip also passes the payload: 5 + 3 = 8. The raw stage has the same
    // sized header here.
    EXPECT_TRUE(MsChunkSkip(MAP_STAGE_RAW, &cur, data + 8));
    EXPECT_EQ(cur, data + 8);
    cur = data;
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_RAW, &cur, data + 7));
}

TEST(MapSubChunk, WrittenSectionsReadBackAndCopyUnchanged) {
    TArray<uint8_t> out;
    uint32_t sizePos = 0;
    // The size goes in as 0 because the payload is not written yet; sizePos receives the offset of
    // that word, 1, just after the tag byte.
    MsChunkWriteHeader(MAP_STAGE_BLOAT, 4, 0, &sizePos, &out);
    const uint8_t payload[] = {1, 2, 3, 4, 5, 6};
    out.AddRange(payload, sizeof(payload));
    // Must follow the payload directly, since the size is taken from what the buffer holds by now:
    // 11 - (1 + 4) = 6.
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, &out);
    // A stripped header is the tag byte alone, so there is no size position to return.
    MsChunkWriteHeader(MAP_STAGE_STRIP, 255, 0, nullptr, &out);
    ASSERT_EQ(out.Count(), 1u + 4 + 6 + 1);
    EXPECT_EQ(sizePos, 1u);

    const uint8_t* cur = out.Ptr();
    const uint8_t* end = out.Ptr() + out.Count();
    uint32_t tag = 0, bytes = 0;
    ASSERT_TRUE(MsChunkReadAny(MAP_STAGE_BLOAT, &cur, end, &tag, &bytes));
    EXPECT_EQ(tag, 4u);
    EXPECT_EQ(bytes, 6u);
    cur += bytes;
    EXPECT_TRUE(MsChunkReadHeader(MAP_STAGE_STRIP, &cur, end, 255, nullptr));
    EXPECT_EQ(cur, end);

    TArray<uint8_t> copy;
    cur = out.Ptr();
    // Takes one section with its header, 11 bytes, and leaves the trailing stripped tag out.
    ASSERT_TRUE(MsChunkCopy(&cur, end, &copy));
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.end()), std::vector<uint8_t>(out.Ptr(), out.Ptr() + 11));
}

std::vector<float> s_reports;
void Record(uint32_t zero, void*, float value) {
    EXPECT_EQ(zero, 0u);
    s_reports.push_back(value);
}

TEST(MapProgressTest, TasksAreFractionsOfTheEnclosingSpan) {
    s_reports.clear();
    MapProgress progress;
    MapProgressInit(&progress, Record, nullptr);
    MapProgressPush(&progress, 0.2f);  // 0 .. 0.2
    MapProgressPop(&progress);
    MapProgressPush(&progress, 0.4f);  // 0.2 .. 0.6
    // Half of the enclosing 0.4 span, not of the whole: 0.2 + 0.5 * 0.4 = 0.4.
    MapProgressPush(&progress, 0.5f);
    EXPECT_FLOAT_EQ(progress.tasks.Last().start, 0.2f);
    EXPECT_FLOAT_EQ(progress.tasks.Last().end, 0.4f);
    MapProgressPop(&progress);
    MapProgressPush(&progress, 0.5f);
    EXPECT_FLOAT_EQ(progress.tasks.Last().start, 0.4f);
    EXPECT_FLOAT_EQ(progress.tasks.Last().end, 0.6f);
    MapProgressPop(&progress);
    MapProgressPop(&progress);  // the 0.2 .. 0.6 task: reported again at the same value
    ASSERT_EQ(s_reports.size(), 4u);
    EXPECT_FLOAT_EQ(s_reports[0], 0.2f);
    EXPECT_FLOAT_EQ(s_reports[1], 0.4f);
    EXPECT_FLOAT_EQ(s_reports[2], 0.6f);
    EXPECT_FLOAT_EQ(s_reports[3], 0.6f);
    EXPECT_FLOAT_EQ(progress.lastReported, 0.6f);
    MapProgressFree(&progress);
}

// Steps share the task by their costs; a failed step leaves the progress
// where the steps found it.
struct StepRun {
    int calls = 0;
    // Zero-based index of the call that fails; -1 matches no call.
    int failAt = -1;
};
bool CountedStep(StepRun* run) { return run->calls++ != run->failAt; }

TEST(MapProgressTest, StepsShareTheTaskAndAFailureRewinds) {
    // The costs sum to 4, so the steps end at 1/4, 4/4 and 4/4; a step of cost 0 still runs and
    // reports.
    const MapProgressStep<StepRun> steps[] = {{CountedStep, 1.0f}, {CountedStep, 3.0f}, {CountedStep, 0.0f}};
    s_reports.clear();
    MapProgress progress;
    MapProgressInit(&progress, Record, nullptr);
    StepRun run;
    ASSERT_TRUE(MapProgressRunSteps(&progress, steps, &run));
    EXPECT_EQ(run.calls, 3);
    ASSERT_EQ(s_reports.size(), 3u);
    EXPECT_FLOAT_EQ(s_reports[0], 0.25f);
    EXPECT_FLOAT_EQ(s_reports[1], 1.0f);
    EXPECT_FLOAT_EQ(s_reports[2], 1.0f);

    MapProgressInit(&progress, Record, nullptr);
    MapProgressPush(&progress, 0.5f);
    StepRun failing;
    failing.failAt = 1;
    EXPECT_FALSE(MapProgressRunSteps(&progress, steps, &failing));
    EXPECT_EQ(failing.calls, 2) << "no step after the failed one";
    // The root and the 0.5 task remain. The first step had moved the base to 0.5 * 1/4 = 0.125,
    // and the failure takes it back to 0.
    EXPECT_EQ(progress.tasks.Count(), 2u);
    EXPECT_FLOAT_EQ(progress.base, 0.0f);
    MapProgressFree(&progress);

    StepRun quiet;
    quiet.failAt = 2;
    // Without a progress object the steps still run and a failure still comes back.
    EXPECT_FALSE(MapProgressRunSteps<StepRun>(nullptr, steps, &quiet));
    EXPECT_EQ(quiet.calls, 3);
}

TEST(MapServicesDeathTest, CallerErrorsAreAssertions) {
    TArray<uint8_t> out;
    const uint8_t data[] = {1, 0, 0, 0, 0};
    // The tag is stored in one byte, so 255 is the largest.
    EXPECT_ASSERTION(MsChunkWriteHeader(MAP_STAGE_BLOAT, 256, 0, nullptr, &out), "tag < 256");
    EXPECT_ASSERTION(
        {
            const uint8_t* cur = data;
            uint32_t bytes;
            MsChunkReadHeader(MAP_STAGE_STRIP, &cur, data + 5, 1, &bytes);
        },
        "bytes == NULL");
    EXPECT_ASSERTION(MsChunkWriteSize(MAP_STAGE_STRIP, 0, &out), "stage != MAP_STAGE_STRIP");
    // Init leaves a root task that must stay, so a pop needs a push before it.
    EXPECT_ASSERTION(
        {
            MapProgress progress;
            MapProgressInit(&progress, nullptr, nullptr);
            MapProgressPop(&progress);
        },
        "m_tasks.Count() > 1");
    EXPECT_ASSERTION(
        {
            MapProgress progress;
            MapProgressInit(&progress, nullptr, nullptr);
            MapProgressPush(&progress, 1.5f);
        },
        "cost <= 1.0f");
}

}  // namespace map_services_test
