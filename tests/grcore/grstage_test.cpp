// The stage splitter and the material constants.
#include "engine/gr/grstage.h"

#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "vxtest.h"

#include <string>
#include <vector>

namespace grstage_test {

// "colour/alpha/layer" per record, "!" for a record carrying the new-pass
// bit; passes separated by " | ", "last" after the final one.
std::string Split(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags,
                  const std::vector<uint32_t>& room) {
    std::string out;
    std::vector<uint32_t> counts(room.size());
    for (uint32_t pass = 0; pass < room.size(); ++pass) {
        // counts[pass] goes in as the room for this pass and comes back as the number of records
        // written. Entries of earlier passes keep their written lengths, which the build of a
        // later pass checks its own split against.
        counts[pass] = room[pass];
        DdiStageDef stages[16];
        bool last = false;
        if (!GrStageBuildPass((uint32_t)ops.size(), ops.data(), flags.data(), pass, counts.data(), stages, 16, &last))
            return out + "refused";
        if (pass)
            out += " | ";
        // The closing record is printed too. It shows as alpha 24, the value of GR_TEXOPS, with
        // layer -1, so a lone load layer reads "0/16/0 0/24/-1".
        for (uint32_t i = 0; i < counts[pass]; ++i) {
            const DdiStageDef& s = stages[i];
            out += (i ? " " : "") + std::to_string(s.colorOp) + "/" + std::to_string(s.alphaOp) + "/" +
                   std::to_string(s.texLayer) + (s.texFlags & GR_TEXFLAG_NEW_PASS ? "!" : "");
        }
        if (last)
            return out + " last";
    }
    // Reached when the rooms run out before the builder reports its last pass. The missing " last"
    // then makes the comparison fail.
    return out;
}

// Room decides where the split falls. Ops {0, 3} need three records in one pass: two stages and
// the end. With room 2 just one stage fits beside the end, so the second layer moves to pass 1, is
// loaded there by op 0, and its op 3 goes into that pass's closing record.
TEST(GrStage, LayersSplitIntoPassesAndStages) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ops, flags, room;
        const char* expected;
    } cases[] = {
        {"one load layer", {0}, {0}, {8}, "0/16/0 0/24/-1 last"},
        {"add in one pass", {0, 3}, {0, 0}, {3}, "0/16/0 3/16/1 0/24/-1 last"},
        {"add blended in a second pass", {0, 3}, {0, 0}, {2, 2}, "0/16/0 0/24/-1 | 0/16/1 3/24/-1 last"},
        {"a new-pass layer", {0, 3}, {0, GR_TEXFLAG_NEW_PASS}, {8, 8},
         "0/16/0 0/24/-1 | 0/16/1! 3/24/-1! last"},
        {"argument in the first stage", {0}, {GR_TEXFLAG_MODULATE_ARG}, {8}, "13/16/0 0/24/-1 last"},
        {"argument layer sampled first", {0, 13}, {0, GR_TEXFLAG_MODULATE_ARG}, {8},
         "13/16/1 13/16/0 0/24/-1 last"},
        {"two arguments and an argument stage", {0, 13}, {GR_TEXFLAG_MODULATE_ARG, GR_TEXFLAG_MODULATE_ARG}, {8},
         "13/16/0 13/16/1 13/16/-1 0/24/-1 last"},
        {"an ordered op that does not continue", {5, 5}, {0, 0}, {8, 8}, "0/0/0 5/24/-1 | 0/0/1 5/24/-1 last"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.ops, c.flags, c.room), c.expected) << c.what;
}

// last starts out true, so the first check also proves that a refused call clears it.
TEST(GrStage, UnfitInputIsRefusedWithoutWriting) {
    uint32_t ops[33] = {}, flags[33] = {};
    DdiStageDef stages[4];
    bool last = true;
    uint32_t one[] = {1}, eight[] = {8};
    EXPECT_FALSE(GrStageBuildPass(1, ops, flags, 0, one, stages, 4, &last));       // no room for a stage and its end
    EXPECT_FALSE(last);
    EXPECT_FALSE(GrStageBuildPass(33, ops, flags, 0, eight, stages, 4, &last));    // more layers than bits
    EXPECT_FALSE(GrStageBuildPass(0, ops, flags, 0, eight, stages, 4, &last));
    // The caller's array holds one record: the stage fits, its end does not.
    DdiStageDef small[2];
    // A marker just past the one record the builder is told it may use. The count of 8 would leave
    // room for the end record, so here the array size is the limit that refuses.
    small[1].colorOp = 77;
    EXPECT_FALSE(GrStageBuildPass(1, ops, flags, 0, eight, small, 1, &last));
    EXPECT_EQ(small[1].colorOp, 77);
    // A pass after the last one.
    uint32_t counts[] = {2, 8};
    // Two records is the true length of pass 0 for a single layer, so the refusal comes from pass
    // 1 not existing and not from a wrong earlier count.
    EXPECT_FALSE(GrStageBuildPass(1, ops, flags, 1, counts, stages, 4, &last));
}

// Building pass 1 walks pass 0 again and compares where it ends with counts[0]. These two layers
// fill at most three records, two stages and an end, so the claimed 4 cannot match and the
// assertion fires.
TEST(GrStage, AnEarlierPassOfAnotherLengthIsReported) {
    uint32_t ops[] = {0, 3}, flags[] = {0, 0};
    uint32_t counts[] = {4, 8};
    DdiStageDef stages[8];
    bool last;
    EXPECT_ASSERTION(GrStageBuildPass(2, ops, flags, 1, counts, stages, 8, &last),
                     "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
}

// Ops {0, 3} without flags at room 2 give "room 2: 0/0x0 3/0x0".
std::string Describe(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags, uint32_t room) {
    std::string s = "room " + std::to_string(room) + ":";
    for (size_t i = 0; i < ops.size(); ++i)
        s += " " + std::to_string(ops[i]) + "/0x" + [&] {
            char b[16];
            snprintf(b, sizeof(b), "%x", flags[i]);
            return std::string(b);
        }();
    return s;
}

// Builds every pass of a material with the given room per pass and checks
// the shape: records within the room, one pass-end record closing each pass,
// every texture layer sampled exactly once.  The sweeps check millions of
// materials: a failure message alone describes its material.
void CheckAllPasses(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags, uint32_t room) {
    // A lambda, because the text streamed into an assertion is evaluated when the assertion fails.
    // The passing materials of the sweep then pay nothing for building strings.
    auto what = [&] { return Describe(ops, flags, room); };
    uint32_t layers = (uint32_t)ops.size();
    // Bounds the loop: three layers may take up to 7 passes. A splitter that never reports its
    // last pass runs out of entries and fails the check on last instead of looping forever.
    std::vector<uint32_t> counts(2 * layers + 1);
    std::vector<int> sampled(layers);
    bool last = false;
    uint32_t pass = 0;
    for (; pass < counts.size() && !last; ++pass) {
        counts[pass] = room;
        // Eight records is the largest room the sweeps ask for; a caller with a larger room must
        // enlarge this array, since room is also passed as its size.
        DdiStageDef stages[8];
        ASSERT_TRUE(GrStageBuildPass(layers, ops.data(), flags.data(), pass, counts.data(), stages, room, &last))
            << what() << " pass " << pass;
        ASSERT_GE(counts[pass], 2u) << what();
        ASSERT_LE(counts[pass], room) << what();
        for (uint32_t i = 0; i + 1 < counts[pass]; ++i) {
            ASSERT_NE(stages[i].alphaOp, (int32_t)GR_TEXOPS) << what();
            ASSERT_LT(stages[i].colorOp, (int32_t)GR_TEXOPS) << what();
            // A stage may have layer -1 without being the end, as the argument stage 13/16/-1 in
            // the table above does. It samples nothing and is not counted.
            if (stages[i].texLayer >= 0) {
                ASSERT_LT(stages[i].texLayer, (int32_t)layers) << what();
                ++sampled[stages[i].texLayer];
            }
        }
        const DdiStageDef& end = stages[counts[pass] - 1];
        ASSERT_EQ(end.alphaOp, (int32_t)GR_TEXOPS) << what();
        ASSERT_EQ(end.texLayer, -1) << what();
    }
    ASSERT_TRUE(last) << what();
    // A layer with the identity flag must not be sampled at all, so its expected count is 0.
    for (uint32_t i = 0; i < layers; ++i)
        EXPECT_EQ(sampled[i], flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY ? 0 : 1) << what() << " layer " << i;
}

const uint32_t s_sweepOps[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 13, 14, 15};
const uint32_t s_sweepFlags[] = {0,
                                 GR_TEXFLAG_ADD_ARG,
                                 GR_TEXFLAG_MODULATE_ARG,
                                 GR_TEXFLAG_MODULATE_2X_ARG,
                                 GR_TEXFLAG_DXTL,
                                 GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_MODULATE_ARG,
                                 GR_TEXFLAG_NEW_PASS,
                                 GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_ADD_ARG,
                                 GR_TEXFLAG_PASS_STICKY};

// 12 ops times 9 flag sets make 108 variants per layer, so three layers alone give 108 * 108 * 108
// = 1,259,712 materials, each split at three room sizes.
TEST(GrStage, EveryMaterialOfUpToThreeLayersSplitsCleanly) {
    const unsigned nOps = sizeof(s_sweepOps) / sizeof(s_sweepOps[0]);
    const unsigned nFlags = sizeof(s_sweepFlags) / sizeof(s_sweepFlags[0]);
    const unsigned perLayer = nOps * nFlags;
    for (uint32_t layers = 1; layers <= 3; ++layers) {
        unsigned total = 1;
        for (uint32_t i = 0; i < layers; ++i)
            total *= perLayer;
        std::vector<uint32_t> ops(layers), flags(layers);
        for (unsigned code = 0; code < total; ++code) {
            // The code is read as a number in base 108, one digit per layer. Code 125 gives layer
            // 0 op index 5 (125 % 12) and flag index 1 (125 / 12 % 9), and leaves 1, so layer 1
            // gets op index 1 and flag index 0.
            unsigned rest = code;
            for (uint32_t i = 0; i < layers; ++i) {
                ops[i] = s_sweepOps[rest % nOps];
                flags[i] = s_sweepFlags[(rest / nOps) % nFlags];
                rest /= perLayer;
            }
            for (uint32_t room : {2u, 3u, 8u}) {
                CheckAllPasses(ops, flags, room);
                // A fatal assertion returns from CheckAllPasses but not from its caller. Stopping
                // here keeps one broken rule from printing a message for a huge number of
                // materials.
                if (HasFatalFailure() || HasNonfatalFailure())
                    return;
            }
        }
    }
}

TEST(GrStage, RandomMaterialsOfFourToEightLayersSplitCleanly) {
    RandomLcg random;
    // The fixed seed repeats the same materials on each run, so a failure can be reproduced.
    RandomLcgSeed(&random, 4049);
    const unsigned nOps = sizeof(s_sweepOps) / sizeof(s_sweepOps[0]);
    const unsigned nFlags = sizeof(s_sweepFlags) / sizeof(s_sweepFlags[0]);
    for (unsigned n = 0; n < 20000; ++n) {
        uint32_t layers = 4 + RandomLcgNext(&random) % 5;
        std::vector<uint32_t> ops(layers), flags(layers);
        for (uint32_t i = 0; i < layers; ++i) {
            ops[i] = s_sweepOps[RandomLcgNext(&random) % nOps];
            flags[i] = s_sweepFlags[RandomLcgNext(&random) % nFlags];
        }
        // Gives 2 to 8: at least one stage and its end, at most the eight records CheckAllPasses
        // has space for.
        uint32_t room = 2 + RandomLcgNext(&random) % 7;
        CheckAllPasses(ops, flags, room);
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

TEST(GrMatConst, NamesKeepTheirIndexAndTheSmallerCount) {
    // The reader is opened before the registrations so that the warning of the second one is there
    // to be read. That second call still returns the first index and leaves the count at 1.
    LogQueueReader* log = LogQueueOpen(0);
    uint32_t index = GrMatConstRegister("skyHazeScale", 1);
    EXPECT_EQ(GrMatConstRegister("skyHazeScale", 4), index);
    EXPECT_EQ(GrMatConstGetRegisterCount(index), 1u);
    unsigned severity = 4;
    const wchar_t* line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, L"Constant skyHazeScale already specified as 1 registers not 4.");
    EXPECT_EQ(severity, (unsigned)LOG_WARNING);
    LogQueueClose(log);

    uint32_t water = GrMatConstRegister("waterAbsorption", 3);
    EXPECT_EQ(GrMatConstRegister("waterAbsorption", 2), water);   // a smaller count wins
    EXPECT_EQ(GrMatConstGetRegisterCount(water), 2u);
    EXPECT_NE(GrMatConstGetIndex("WaterAbsorption"), water);      // names are case-sensitive
    EXPECT_STREQ(GrMatConstGetName(water), "waterAbsorption");
    EXPECT_STREQ(GrMatConstGetName(0xFFFFu), "");
}

}  // namespace grstage_test
