// The compass's flag ring and quest flash.  The ring classifies points of
// its band into buttons by the threshold table, draws each button in its
// state, and knows which flags can be armed from the heroes and the map the
// server's messages gave the character and mission clients; its window is
// a spy frame answering the armed and placed flags.  The quest flash's
// opacity and its end, on exact pre-render steps.
#include "gmskfixture.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compassring.h"
#include "vx/ui/game/compass/compasstargets.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace compassring_test {

// A point of the ring square (side 256) on the band at c = u / |d|.
Vec2 RingPoint(float c, float d) {
    const float u = c * d, v = -sqrtf(d * d - u * u);
    return {(u + 0.5f) * 256, (v + 0.5f) * 256};
}

TEST(CompassRingGeometry, ThresholdTableAcrossTheBand) {
    const struct {
        float c;
        uint32_t slot;
        bool clear;  // with a flag placed
    } cases[] = {
        {-0.6f, COMPASS_RING_NONE, false}, {-0.52f, 0, false},   {-0.26f, 0, false},  {-0.25f, 1, false},
        {0.0f, 1, false},                  {0.05f, 1, false},    {0.055f, 2, false},  {0.33f, 2, false},
        {0.34f, 3, false},                 {0.61f, 3, false},    {0.62f, COMPASS_RING_NONE, true},
        {0.88f, COMPASS_RING_NONE, true},  {0.9f, COMPASS_RING_NONE, false},
    };
    for (float d : {0.36f, 0.42f, 0.484f})
        for (const auto& c : cases) {
            bool clear = true;
            EXPECT_EQ(c.slot, CompassRingClassify(RingPoint(c.c, d), {256, 256}, true, &clear)) << c.c << " at " << d;
            EXPECT_EQ(c.clear, clear) << c.c << " at " << d;
            // Without a placed flag the clear button is not there.
            CompassRingClassify(RingPoint(c.c, d), {256, 256}, false, &clear);
            EXPECT_FALSE(clear) << c.c;
        }
    // The exact bottom of the dial: c = 0 with d squared 0.18.
    bool clear = true;
    EXPECT_EQ(1u, CompassRingClassify({128, (0.5f - sqrtf(0.18f)) * 256}, {256, 256}, true, &clear));
    // Inside and outside the band, and anywhere on the upper half.
    EXPECT_EQ(COMPASS_RING_NONE, CompassRingClassify(RingPoint(0, 0.35f), {256, 256}, true, &clear));
    EXPECT_EQ(COMPASS_RING_NONE, CompassRingClassify(RingPoint(0, 0.49f), {256, 256}, true, &clear));
    for (float angle = 0; angle <= 3.1416f; angle += 0.05f)
        for (float d : {0.36f, 0.42f, 0.48f}) {
            const Vec2 p = {(cosf(angle) * d + 0.5f) * 256, (sinf(angle) * d + 0.5f) * 256};
            EXPECT_FALSE(CompassRingOnBand(p, {256, 256})) << angle << " at " << d;
        }
}

TEST(CompassRingGeometry, ButtonImagesByState) {
    const struct {
        uint32_t slot;
        bool available, hovered, armed, placed;
        uint32_t image;
    } cases[] = {
        {0, true, false, false, false, 0},  {1, true, true, false, false, 5},   {2, true, false, false, true, 10},
        {3, true, true, false, true, 15},   {0, true, true, true, false, 12},   {1, true, false, true, true, 17},
        {2, false, true, true, true, 22},   {3, false, false, false, false, 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.image, CompassRingSlotImage(c.slot, c.available, c.hovered, c.armed, c.placed)) << c.slot;
}

class CompassRingTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        EnterMap(MISSION_MAP_GAME);
        compass = Parent({100, 100}, {256, 282});
        spy.On(compass, COMPASS_MSG_GET_ARMED_FLAG, [this](const FrameMsgHdr*, const void*, void* reply) {
            *(uint32_t*)reply = armed;
        }, -1);
        spy.On(compass, COMPASS_MSG_IS_FLAG_PLACED, [this](const FrameMsgHdr*, const void* payload, void* reply) {
            *(uint32_t*)reply = placed >> (uintptr_t)payload & 1;
        }, -1);
        spy.On(compass, FRAME_MSG_PAINT, [this](const FrameMsgHdr*, const void*, void*) {
            if (ring)
                CompassRingPaint(ring, compass);
        }, -1);
        images = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 18, Coord2u{64, 64}, Coord2u{256, 512},
                                             UiArtName(256681).c_str(), 27);
        ring = CompassRingCreate({256, 256}, images);
    }
    void TearDown() override {
        CompassRingDestroy(ring);
        if (images)
            HandleClose(images);
        MissionSkillTest::TearDown();
    }
    unsigned Heroes() {
        unsigned cursor = 0, count = 0;
        while (CharCliHeroEnum(&cursor))
            ++count;
        return count;
    }
    // Makes the player's heroes exactly `count` (hero 4 is agent 50 already).
    void HeroesUpTo(unsigned count) {
        for (uint32_t hero = 5; Heroes() < count && hero < 12; ++hero) {
            Send(gmskfix::Words(114, {hero, 10, 3, 5, 0x1234, 0x5678, 9, 0}));
            Send(gmskfix::Words(113, {hero, 60 + hero, 20 + hero, 1}));
        }
        ASSERT_EQ(count, Heroes());
    }

    FrameId           compass = 0;
    HFrameImageList   images = nullptr;
    CompassAiControl* ring = nullptr;
    uint32_t          armed = COMPASS_FLAG_NONE;
    uint32_t          placed = 0;  // bit n: flag n placed
};

TEST_F(CompassRingTest, FlagsAreAvailableByHeroesAndNeverOnAnOutpost) {
    HeroesUpTo(2);
    EXPECT_TRUE(CompassRingAvailable(0));
    EXPECT_TRUE(CompassRingAvailable(1));
    EXPECT_TRUE(CompassRingAvailable(2));
    EXPECT_FALSE(CompassRingAvailable(3));
    EXPECT_FALSE(CompassRingAvailable(COMPASS_FLAG_NONE));
    EnterMap(MISSION_MAP_OUTPOST);
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        EXPECT_FALSE(CompassRingAvailable(flag)) << flag;
}

// With two heroes slot 3 shows "not available" and ignores the mouse; the
// clear button shows image 26 and offers no tip until a flag is placed.
TEST_F(CompassRingTest, UnavailableSlotAndClearButtonWithoutFlags) {
    HeroesUpTo(2);
    Pass();
    EXPECT_EQ(23u, CompassRingGetShownImage(ring, 3));
    EXPECT_EQ(0u, CompassRingGetShownImage(ring, 0));
    EXPECT_EQ(COMPASS_RING_IMAGE_CLEAR_NONE, CompassRingGetShownImage(ring, 4));
    CompassRingHover(ring, compass, RingPoint(0.5f, 0.42f));
    EXPECT_EQ(COMPASS_RING_NONE, CompassRingGetHoverSlot(ring));
    CompassRingHover(ring, compass, RingPoint(0.75f, 0.42f));  // the clear button's place
    Pass();
    EXPECT_EQ(COMPASS_RING_IMAGE_CLEAR_NONE, CompassRingGetShownImage(ring, 4));
    EXPECT_FALSE(FrameHasTip(compass));
    // Slot 1 hovered: its hovered image and a tip.
    CompassRingHover(ring, compass, RingPoint(0, 0.42f));
    EXPECT_EQ(1u, CompassRingGetHoverSlot(ring));
    Pass();
    EXPECT_EQ(5u, CompassRingGetShownImage(ring, 1));
    EXPECT_TRUE(FrameHasTip(compass));
    // Hero 2's flag placed and armed: the clear button now counts.
    placed = 1u << 2;
    armed = 2;
    CompassRingHover(ring, compass, RingPoint(0.75f, 0.42f));
    Pass();
    EXPECT_EQ(COMPASS_RING_IMAGE_CLEAR_HOVER, CompassRingGetShownImage(ring, 4));
    EXPECT_EQ(18u, CompassRingGetShownImage(ring, 2));
    EXPECT_TRUE(FrameHasTip(compass));
    EXPECT_TRUE(CompassRingHitTest(ring, compass, {128, 250}));  // hovered: the whole ring answers
    CompassRingLeave(ring, compass);
    Pass();
    EXPECT_EQ(COMPASS_RING_IMAGE_CLEAR, CompassRingGetShownImage(ring, 4));
    EXPECT_FALSE(FrameHasTip(compass));
    EXPECT_FALSE(CompassRingHitTest(ring, compass, {128, 250}));
    EXPECT_TRUE(CompassRingHitTest(ring, compass, RingPoint(0, 0.42f)));
}

TEST(CompassQuestEffectAlpha, RisesHoldsAndFallsWithinTheSecond) {
    const struct {
        float age, alpha;
    } cases[] = {{0, 0}, {0.05f, 0.5f}, {0.1f, 1}, {0.5f, 1}, {0.9f, 1}, {0.95f, 0.5f}, {1, 0}, {3, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.alpha, CompassQuestEffectAlpha(c.age), 1e-4f) << c.age;
}

class CompassQuestEffectTest : public uih::UiWindowTest {
protected:
    FrameId Effect() {
        static const float size = COMPASS_QUEST_EFFECT_SIZE;
        return Control(Parent(), CompassQuestEffectProc, 0, {100, 100}, {65, 65}, 0, (uintptr_t)&size);
    }
    static void Advance(float dt) { FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &dt, nullptr); }
    // The alpha byte of the flash's quads, painted without a further step.
    std::vector<uint32_t> Alphas(FrameId effect) {
        FrameClearContent(effect);
        Step(0);
        std::vector<uint32_t> out;
        for (const uih::LayerItem& item : uih::LayerItems(effect, 4))
            out.push_back(item.color >> 24);
        return out;
    }
};

TEST_F(CompassQuestEffectTest, FlashesForOneSecondThenEndsItself) {
    const FrameId effect = Effect();
    ASSERT_TRUE(effect);
    Advance(0.05f);
    const uint32_t half = (uint32_t)floorf(0.5f * 0.85f * 255);  // 108
    EXPECT_EQ(Alphas(effect), std::vector<uint32_t>({half, half}));
    Advance(0.9f);
    EXPECT_EQ(Alphas(effect), std::vector<uint32_t>({half, half}));
    EXPECT_TRUE(FrameIsValid(effect));
    Advance(0.1f);
    EXPECT_FALSE(FrameIsValid(effect));
    // A single step past the second ends a new flash on that step.
    const FrameId another = Effect();
    Advance(1.5f);
    EXPECT_FALSE(FrameIsValid(another));
}

// The characters round the player from the agent view, through its
// collect masks: near ones as dots, far ones not, the player skipped when
// the dial is north up (the arrow stands for it), a fallen ally kept but
// dimmed.
class CompassDotTest : public gmskfix::MissionSkillTest {
protected:
    static constexpr AgentId FOE = 80, ALLY = 81, FAR_FOE = 85;
    void SetUp() override {
        MissionSkillTest::SetUp();
        EnterMap(MISSION_MAP_GAME);
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5, 5);
        Char(FOE, gmskfix::PLAYER + 7, 0x666F6573, 0, 400, 100);
        Send(game::charmsg::PlayerCharacter(8, ALLY, 0, 0, 0x10, L"Orrin"));
        Char(ALLY, gmskfix::PLAYER + 8, 0, 8, 100, 900);
        Char(FAR_FOE, gmskfix::PLAYER + 9, 0x666F6573, 0, 9000, 9000);
        AvUpdate(0.1f);
    }
    void Char(AgentId agent, uint32_t classWord, uint32_t token, uint32_t player, float x, float y) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, x, y);
        m.createData = classWord;
        m.teamToken = token;
        server->Create(m);
        AvCreateChar(agent, classWord, player);
    }
    std::string Dots(AgentId skip) {
        TArray<CompassDot> dots;
        CompassTargetsCollect({0, 0, 256, 256}, {100, 100}, {0, 1}, skip, &dots);
        std::string out;
        for (const CompassDot& d : dots)
            out += (out.empty() ? "" : " ") + std::to_string(d.agent) + ":" + std::to_string(d.variant);
        return out;
    }
    static bool Has(const std::string& dots, AgentId agent) {
        return (" " + dots + " ").find(" " + std::to_string(agent) + ":") != std::string::npos;
    }
};

TEST_F(CompassDotTest, NearCharactersAreDotsAndAFallenAllyIsDimmed) {
    std::string dots = Dots(0);
    EXPECT_TRUE(Has(dots, gmskfix::CONTROLLED)) << dots;
    EXPECT_TRUE(Has(dots, FOE)) << dots;
    EXPECT_TRUE(Has(dots, ALLY)) << dots;
    EXPECT_FALSE(Has(dots, FAR_FOE)) << dots;
    EXPECT_EQ(std::string::npos, dots.find(std::to_string(FOE) + ":1")) << dots;  // living: full colour
    EXPECT_NE(std::string::npos, dots.find(std::to_string(ALLY) + ":0")) << dots;
    EXPECT_FALSE(Has(Dots(gmskfix::CONTROLLED), gmskfix::CONTROLLED));
    // The ally falls: still on the dial, only in the dimmed groups.
    Send(game::charmsg::Words(239, {ALLY, CHAR_SERVER_FLAG_DEAD}));
    AvQueueStatusNow(ALLY, CHAR_SERVER_FLAG_DEAD);
    AvUpdate(0.1f);
    ASSERT_TRUE(AvGetFlags(ALLY) & 0x10);
    dots = Dots(0);
    EXPECT_NE(std::string::npos, dots.find(std::to_string(ALLY) + ":1")) << dots;
    EXPECT_EQ(std::string::npos, dots.find(std::to_string(ALLY) + ":0")) << dots;
}

// A quest target shown: the flash as child 0 of the compass, a new one
// replacing the old with the sound each time, centred on the marker, gone
// when the target is cleared.
TEST_F(CompassQuestEffectTest, AnnouncingAQuestReplacesTheFlashAndPlaysTheSound) {
    const FrameId compass = Parent({100, 100}, {256, 282});
    record.Take();
    CompassQuestAnnounce(compass);
    const FrameId first = FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT);
    ASSERT_TRUE(first);
    CompassQuestAnnounce(compass);
    const FrameId second = FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT);
    EXPECT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(2u, record.Take("sound play 122702").size());
    CompassQuestEffectPlace(compass, {128, 200});
    Pass();
    EXPECT_EQ(Placed(second).x0, 128 - 32.5f);
    EXPECT_EQ(Placed(second).y0, 200 - 32.5f);
    EXPECT_EQ(Placed(second).x1, 128 + 32.5f);
    CompassQuestEnd(compass);
    EXPECT_FALSE(FrameGetChild(compass, COMPASS_CHILD_QUEST_EFFECT));
}

}  // namespace compassring_test
