// The skill monitor and the warm-up display on the manual clock, fed the
// agent view's skill-use broadcasts as their producers send them: which
// uses each shows, the per-agent frames and the selection, the progress
// children's codes, ends and fades, and the server's values they refuse.
#include "gmskfixture.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/game/controls/gmctlskprogress.h"
#include "vx/ui/game/hud/gmskmonitor.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmskmonitor_test {

using gmskfix::CONTROLLED;
// The fixture creates no agent with this id, so the monitor knows it from the broadcasts alone.
constexpr AgentId OTHER = 31;

// Counts direct children only, by walking from the first to its next siblings.
unsigned Children(FrameId frame) {
    unsigned count = 0;
    for (FrameId c = FrameGetRelation(frame, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(frame, FRAME_RELATION_CHILD_NEXT, c))
        ++count;
    return count;
}

class SkillMonitorTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        // FindSkill answers 0 when no row fits, hence the assertion after it.
        skill = gmskfix::FindSkill([](const SkillData& s) { return s.type == 4; });
        ASSERT_TRUE(skill);
        // Both frames stand before a test broadcasts anything, so that each hears the same
        // messages from the start and they can be compared.
        monitor = FrameCreate(0, 0, 102, GmSkillMonitorProc, 0, L"SkillMonitor");
        warmup = FrameCreate(0, 0, 104, GmSkillWarmupProc, 0, L"SkillWarmup");
        ASSERT_TRUE(monitor && warmup);
        FrameSetRect(monitor, {8, 420}, {240, 90});
        FrameSetRect(warmup, {412, 584}, {200, 32});
        Pass();
    }
    void TearDown() override {
        FrameDestroy(monitor);
        FrameDestroy(warmup);
        Pass();
        SkillTest::TearDown();
    }
    static void Start(AgentId agent, uint32_t skill, float seconds) {
        UiMsgBroadcast<UI_MSG_AGENT_SKILL_TIMING>({agent, skill, seconds, seconds});
    }
    // Moves the manual clock in whole steps of 16 ms and so may overshoot by less than one step:
    // Run(1.5f) takes 94 steps, which is 1.504 s.
    static void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.016f)
            Pass(16);
    }
    FrameId AgentMonitor(AgentId agent) const {
        // An agent's monitor is found by a code derived from its id, so there is at most one for
        // each agent. The answer is 0 as long as none has been made.
        return FrameGetChild(monitor, GM_SKILL_MONITOR_CHILD_FIRST + (int32_t)agent);
    }
    static uint32_t SkillOf(FrameId progress) {
        // Stays 0 if the frame does not answer, and 0 is not an id FindSkill returns for a match.
        uint32_t shown = 0;
        FrameSendMsg(progress, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &shown);
        return shown;
    }

    uint32_t skill = 0;
    FrameId  monitor = 0, warmup = 0;
};

TEST_F(SkillMonitorTest, WarmupShowsTheCharactersLongActivationsOnly) {
    // Taken once the two displays exist, so the comparison at the end covers just the frames that
    // the broadcasts create.
    const unsigned start = FrameGetLiveCount();
    Start(CONTROLLED, skill, 1.4f);
    EXPECT_EQ(Children(warmup), 0u) << "shorter than 1.5 s";
    ASSERT_TRUE(AgentMonitor(CONTROLLED)) << "the monitor shows it";
    EXPECT_EQ(SkillOf(FrameGetChild(AgentMonitor(CONTROLLED), GM_SKILL_MONITOR_WARMUP_FIRST)), skill)
        << "the new monitor heard the broadcast it was made in, once";
    EXPECT_EQ(Children(AgentMonitor(CONTROLLED)), 1u);

    Start(CONTROLLED, skill, 2.0f);
    // The offset matches the place of the broadcast in this test, counted from 0: the 1.4 s run is
    // 0, this one 1, the other agent's 2 and the 3 s run below 3. Adding or removing a Start moves
    // the codes looked up here.
    const FrameId first = FrameGetChild(warmup, GM_SKILL_MONITOR_FAST_FIRST + 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(SkillOf(first), skill);
    EXPECT_TRUE(FrameGetChild(AgentMonitor(CONTROLLED), GM_SKILL_MONITOR_WARMUP_FIRST + 1))
        << "the first run's child still stands: the next code";
    Start(OTHER, skill, 2.0f);
    EXPECT_EQ(Children(warmup), 1u) << "another agent's activation";

    // The effect lands: completed, fading over two seconds; the action's end
    // that follows cuts nothing off.
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_USED>({CONTROLLED, skill});
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_DONE>({CONTROLLED, skill});
    Run(1.5f);
    EXPECT_TRUE(FrameIsValid(first)) << "a completed run fades for 2 s";
    // Together with the steps before, 2.208 s have passed since the skill was used, just over the
    // two seconds of the fade.
    Run(0.7f);
    EXPECT_FALSE(FrameIsValid(first));

    // An interrupted run fades for 1 s.
    Start(CONTROLLED, skill, 3.0f);
    const FrameId second = FrameGetChild(warmup, GM_SKILL_MONITOR_FAST_FIRST + 3);
    ASSERT_TRUE(second);
    // The end comes without a preceding use message, and that alone makes the run an interrupted
    // one.
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_DONE>({CONTROLLED, skill});
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(second));

    // Every progress child goes after its run, its hold and its fade; the
    // agents' monitors stay until their agents go.
    Run(3.0f + GM_SKILL_MONITOR_HOLD + GM_SKILL_MONITOR_FADE_OUT + 0.5f);
    EXPECT_EQ(Children(AgentMonitor(CONTROLLED)), 0u);
    EXPECT_EQ(Children(AgentMonitor(OTHER)), 0u);
    for (AgentId agent : {CONTROLLED, OTHER})
        UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({agent});
    Pass();
    // Back at the first count, so neither progress children nor agent monitors are left behind.
    EXPECT_EQ(FrameGetLiveCount(), start);
}

TEST_F(SkillMonitorTest, OnlyTheSelectedAgentsMonitorShows) {
    UiMsgBroadcast<UI_MSG_AGENT_VALUE_48>({OTHER, skill});
    Start(CONTROLLED, skill, 1);
    const FrameId other = AgentMonitor(OTHER), own = AgentMonitor(CONTROLLED);
    ASSERT_TRUE(other && own);
    EXPECT_TRUE(FrameGetChild(other, GM_SKILL_MONITOR_FAST_FIRST)) << "an instant use";
    // The monitor and its child are made even while hidden; selecting the agent later only has to
    // raise the opacity.
    EXPECT_EQ(FrameGetOpacity(other), 0.0f) << "nothing is selected";

    UiMsgSelection selection = {};
    selection.manual = OTHER;
    UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&selection);
    // Ten steps of 16 ms, so 0.16 s, which is enough for a change that takes up to 0.1 s.
    Run(0.15f);
    EXPECT_EQ(FrameGetOpacity(other), 1.0f);
    selection.manual = CONTROLLED;
    UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>(&selection);
    Run(0.15f);
    EXPECT_EQ(FrameGetOpacity(other), 0.0f) << "hidden within 0.1 s";
    EXPECT_TRUE(FrameIsValid(other)) << "and kept";
    EXPECT_EQ(FrameGetOpacity(own), 1.0f);

    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({OTHER});
    // Checked without a Pass in between: removing the agent destroys its monitor within the
    // broadcast.
    EXPECT_FALSE(FrameIsValid(other));
}

TEST_F(SkillMonitorTest, ServerValuesAreBoundedNotAsserted) {
    const unsigned start = FrameGetLiveCount();
    Log();
    // The limit itself is the first id refused, and CONST_SKILLS on the next line is likewise one
    // past the last valid skill.
    Start(GM_SKILL_MONITOR_AGENT_LIMIT, skill, 2);
    UiMsgBroadcast<UI_MSG_AGENT_VALUE_48>({CONTROLLED, CONST_SKILLS});
    EXPECT_EQ(FrameGetLiveCount(), start) << "an agent no code holds, a skill past the table";
    const std::string log = Log();
    EXPECT_NE(log.find("cannot be shown"), std::string::npos) << log;
    EXPECT_NE(log.find("past the table"), std::string::npos) << log;

    // A duration that is no number counts as none: the child still goes.
    Start(CONTROLLED, skill, NAN);
    ASSERT_TRUE(AgentMonitor(CONTROLLED));
    EXPECT_EQ(Children(AgentMonitor(CONTROLLED)), 1u);
    // Counted as no duration, the run falls below the 1.5 s that the warm-up display asks for.
    EXPECT_EQ(Children(warmup), 0u);
    // Only hold and fade are waited for, because a run without duration adds no time of its own.
    Run(GM_SKILL_MONITOR_HOLD + GM_SKILL_MONITOR_FADE_OUT + 0.5f);
    EXPECT_EQ(Children(AgentMonitor(CONTROLLED)), 0u);
    EXPECT_NE(Log().find("duration"), std::string::npos);
}

TEST_F(SkillMonitorTest, WarmupMeasuresAStripOfItsWidth) {
    const struct {
        float w, h, height;
    } rows[] = {{100, 50, 20}, {1000, 50, 50}, {1000, 200, 80}};
    // The heights fit the least of a fifth of the width, the height offered and 80: 100 / 5 = 20
    // in the first row, the offered 50 in the second, and 80 in the third, where both other values
    // are 200.
    for (const auto& row : rows) {
        Vec2 size = {-1, -1};
        FrameMsgMeasure measure = {row.w, row.h, &size};
        FrameSendObj(FrameGetObject(warmup), FRAME_MSG_MEASURE, &measure, nullptr);
        EXPECT_EQ(size.x, row.w);
        EXPECT_EQ(size.y, row.height) << row.w << " x " << row.h;
    }
}

}  // namespace gmskmonitor_test
