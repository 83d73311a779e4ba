// The pre-game screens' character figure on a composite of the tests'
// writer: which sequence each list plays, the fade, the random restart on
// the fixed seed, an appearance taken in place, the prop link, and starter
// outfits that summaries from outside cannot push past the tables.
#include "uiharness.h"
#include "vxtest.h"

#include "uichfixture.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "vx/composite/cpsdata.h"
#include "vx/ui/char/uichmodel.h"

#include <string>

namespace uichmodel_test {

using uichfixture::PROF;
using uichfixture::PROP;
using uichfixture::Word;
constexpr uint32_t IDLE = UI_CH_MODEL_IDLE, LIST3 = uichfixture::LIST3;

class UiChModelTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        log = LogQueueOpen(0);
        uichfixture::Store();
    }
    void TearDown() override {
        if (figure)
            HandleClose(figure);
        CpsShutdown();
        CpsDataClear();
        LogQueueClose(log);
        UiWindowTest::TearDown();
    }
    void Make() {
        figure = UiChModelCreate();
        ASSERT_TRUE(figure);
        UiChModelSetAppearance(figure, Word());
        ASSERT_TRUE(UiChModelGetModel(figure));
    }
    // The sequence index playing and the first index of an id.
    uint32_t Playing() {
        uint32_t index;
        float    duration, time;
        UiChModelGetSequence(figure, &index, &duration, &time);
        return index;
    }
    uint32_t First(uint32_t id) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(UiChModelGetModel(figure), id, &count, &first);
        EXPECT_GT(count, 0u) << id;
        return first;
    }

    HUiChModel      figure = nullptr;
    LogQueueReader* log = nullptr;
};

// An empty list plays list 1; a list of its own plays its own id; list 1
// plays one of the idles.
TEST_F(UiChModelTest, EmptyListsFallBackToTheIdle) {
    Make();
    const uint32_t idle = First(IDLE);
    const struct {
        unsigned list;
        uint32_t first, variants;
    } cases[] = {{0, idle, 2}, {2, idle, 2}, {1, idle, 2}, {3, First(LIST3), 1}};
    for (const auto& c : cases) {
        UiChModelPlaySequence(figure, c.list, 0);
        EXPECT_GE(Playing(), c.first) << c.list;
        EXPECT_LT(Playing(), c.first + c.variants) << c.list;
    }
    // Emptied, list 1 still plays the idle id.
    UiChModelSetSequenceList(figure, 1, 0, nullptr);
    UiChModelPlaySequence(figure, 1, 0);
    EXPECT_GE(Playing(), idle);
    EXPECT_LT(Playing(), idle + 2);
}

// An id the model lacks plays the sequence after where it would stand; past
// the last sequence there is none, and the figure stands still with a log
// line (it asserted on the model's sequence count).
TEST_F(UiChModelTest, AnIdPastTheModelsSequencesPlaysNothing) {
    Make();
    const uint32_t idle = First(IDLE);
    const uint32_t before = IDLE - 1, past = 0xFFFFFFF0;
    UiChModelSetSequenceList(figure, 3, 1, &before);
    UiChModelPlaySequence(figure, 3, 0);
    EXPECT_EQ(Playing(), idle);
    TestDrainLog(log);
    UiChModelSetSequenceList(figure, 3, 1, &past);
    UiChModelPlaySequence(figure, 3, 0);
    EXPECT_EQ(Playing(), idle);
    EXPECT_NE(TestDrainLog(log).find("no sequence 0xfffffff0"), std::string::npos);
    UiChModelUpdate(figure, 0.016f, nullptr);
}

// The fade moves 4 a second and, at zero, the animation time still runs but
// nothing is drawn.
TEST_F(UiChModelTest, TheFadeStepsFourASecond) {
    Make();
    UiChModelSetOpacity(figure, 0);
    const float expected[] = {0.6f, 0.2f, 0.0f};
    TArray<HGrModel> models;
    for (float e : expected) {
        UiChModelUpdate(figure, 0.1f, &models);
        EXPECT_NEAR(UiChModelGetOpacity(figure), e, 1e-6);
    }
    models.Clear();
    uint32_t index;
    float    duration, before, after;
    UiChModelGetSequence(figure, &index, &duration, &before);
    UiChModelUpdate(figure, 0.5f, &models);
    UiChModelGetSequence(figure, &index, &duration, &after);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_NEAR(after - before, 0.5f, 1e-6);
    UiChModelSetOpacity(figure, 1);
    UiChModelUpdate(figure, 0.125f, &models);
    EXPECT_NEAR(UiChModelGetOpacity(figure), 0.5f, 1e-6);
}

// On the fixed seed, a restart lands at (random % 50) % of the sequence.
TEST_F(UiChModelTest, ARandomRestartLandsInTheFirstHalf) {
    Make();
    for (uint32_t seed : {1u, 7u, 12345u}) {
        RandomSeed(seed, seed * 3 + 1);
        const uint32_t r = RandomGet();
        RandomSeed(seed, seed * 3 + 1);
        UiChModelRequestRandomRestart(figure);
        UiChModelUpdate(figure, 0.016f, nullptr);
        uint32_t index;
        float    duration, time;
        UiChModelGetSequence(figure, &index, &duration, &time);
        EXPECT_GT(duration, 0);
        EXPECT_NEAR(time, (float)(r % 50) * 0.01f * duration, 1e-5) << seed;
        EXPECT_LT(time, 0.5f * duration);
    }
}

// A word the composite takes in place keeps the model, its sequence and its
// time; another profession makes a new model.
TEST_F(UiChModelTest, AnAppearanceTakenInPlaceKeepsTheModel) {
    Make();
    const HModel model = UiChModelGetModel(figure);
    UiChModelUpdate(figure, 0.3f, nullptr);
    uint32_t index, index2;
    float    duration, time, duration2, time2;
    UiChModelGetSequence(figure, &index, &duration, &time);
    UiChModelSetAppearance(figure, Word(PROF, 1));
    UiChModelGetSequence(figure, &index2, &duration2, &time2);
    EXPECT_EQ(UiChModelGetModel(figure), model);
    EXPECT_EQ(index2, index);
    EXPECT_EQ(time2, time);
    EXPECT_EQ(UiChModelGetAppearance(figure), Word(PROF, 1));
}

// One prop at a time: a second is refused with a log line, not an
// assertion (which would end the test), and the first stays.
TEST_F(UiChModelTest, ASecondPropIsRefused) {
    Make();
    EXPECT_TRUE(UiChModelLinkModel(figure, PROP));
    TestDrainLog(log);
    EXPECT_FALSE(UiChModelLinkModel(figure, PROP));
    EXPECT_NE(TestDrainLog(log).find("a second prop"), std::string::npos);
    UiChModelUpdate(figure, 0.016f, nullptr);
}

// Starter outfits come from the constant tables by chapter and profession;
// a chapter outside 1 to 5 or a profession of 11 or more gets none and reads
// no row.
TEST_F(UiChModelTest, StarterOutfitsStayInsideTheTables) {
    Make();
    for (unsigned chapter : {0u, 6u, 99u}) {
        UiChModelDressStarter(figure, chapter, 14);
        EXPECT_NE(TestDrainLog(log).find("no starter outfit"), std::string::npos) << chapter;
    }
    UiChModelDressStarter(figure, 1, 14);
    EXPECT_EQ(TestDrainLog(log).find("no starter outfit"), std::string::npos);
    HandleClose(figure);
    figure = UiChModelCreate();
    UiChModelSetAppearance(figure, Word(11));
    UiChModelDressStarter(figure, 1, 14);
    EXPECT_NE(TestDrainLog(log).find("no starter outfit"), std::string::npos);
}

// An archive without any character's models (the demo archive) makes no
// figure: the figure stays empty with a log line, and dressing or animating
// it does nothing (it ended the program with an assertion).
TEST_F(UiChModelTest, WithoutCompositeAssetsTheFigureStaysEmpty) {
    CpsDataClear();
    figure = UiChModelCreate();
    UiChModelSetAppearance(figure, Word());
    EXPECT_EQ(UiChModelGetModel(figure), nullptr);
    EXPECT_NE(TestDrainLog(log).find("no figure for appearance"), std::string::npos);
    UiChModelDressStarter(figure, 1, 14);
    UiChModelSetSlot(figure, 1, 2);
    UiChModelClearItems(figure);
    UiChModelMakeCurrent(figure);
    UiChModelUpdate(figure, 0.016f, nullptr);
    EXPECT_EQ(UiChModelGetModel(figure), nullptr);
}

}  // namespace uichmodel_test
