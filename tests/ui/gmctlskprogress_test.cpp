// The skill progress control on the window harness: the bar's run from a
// duration (and the durations it refuses), what completing and cutting off
// do to the bar and the flashes, the flashes' fades, the layout by size,
// style and screen half, the skill's icon, name and tip with the tip's
// placement from the bar, and the notifications the parent hears.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frdraw.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlskprogress.h"
#include "vx/ui/game/gmtipskill.h"

#include <math.h>

#include <algorithm>
#include <string>

namespace gmctlskprogress_test {

constexpr int32_t CODE = 1;

class GmCtlSkProgressTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();  // the skill tip reads the concise preference
        log = LogQueueOpen(0);
        parent = Parent();
        RecordNotifications(parent);
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        LogQueueClose(log);
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // A control of size at pos (y up: pos.y below 384 is the lower half).
    FrameId Make(Vec2 pos, Vec2 size, uint32_t style = 0) {
        const FrameId f = Control(parent, GmCtlSkProgressProc, style, pos, size, CODE);
        EXPECT_TRUE(f);
        Pass();
        return f;
    }
    static FrameId Child(FrameId f, int32_t code) { return FrameGetChild(f, code); }
    static FrameId Bar(FrameId f) { return Child(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR); }
    static uint32_t BarValue(FrameId f, uint32_t msgId) {
        uint32_t v = 0xDEAD;
        FrameSendMsg(Bar(f), msgId, nullptr, &v);
        return v;
    }
    static uint32_t Current(FrameId f) { return BarValue(f, CTL_PROGRESS_MSG_GET_CURRENT); }
    static uint32_t Maximum(FrameId f) { return BarValue(f, CTL_PROGRESS_MSG_GET_MAXIMUM); }
    // A child's rectangle relative to the control's own, y up.
    static FrameRectF Local(FrameId f, int32_t code) {
        const FrameRectF& c = FrameGetObject(Child(f, code))->rect.frame;
        const FrameRectF& p = FrameGetObject(f)->rect.client;
        return {c.x0 - p.x0, c.y0 - p.y0, c.x1 - p.x0, c.y1 - p.y0};
    }
    static void Start(FrameId f, float seconds) {
        const GmCtlSkillProgressTime t = {seconds, 0};
        FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_START, &t, nullptr);
    }
    static void Tell(FrameId f, uint32_t msgId, uintptr_t value = 0) {
        FrameSendMsg(f, msgId, (const void*)value, nullptr);
    }
    static uint32_t Skill(FrameId f) {
        uint32_t skill = 0xDEAD;
        FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        return skill;
    }
    // The bar's height as the control measures it.
    static float BarHeight(FrameId f) { return FrameMeasureUnbounded(Bar(f)).y; }
    std::string Log() { return TestDrainLog(log); }

    LogQueueReader* log = nullptr;
    FrameId         parent = 0;
};

void ExpectRect(const FrameRectF& r, float x0, float y0, float x1, float y1, const std::string& what) {
    EXPECT_NEAR(r.x0, x0, 0.01f) << what;
    EXPECT_NEAR(r.y0, y0, 0.01f) << what;
    EXPECT_NEAR(r.x1, x1, 0.01f) << what;
    EXPECT_NEAR(r.y1, y1, 0.01f) << what;
}

// 1.5 s is 1500 milliseconds at 1000 a second; durations that are not a
// positive number count nothing and a huge one stops at a day.
TEST_F(GmCtlSkProgressTest, ADurationRunsTheBarInMillisecondsAndBadOnesStayBounded) {
    const FrameId f = Make({100, 600}, {100, 100});
    Start(f, 1.5f);
    EXPECT_EQ(Maximum(f), 1500u);
    EXPECT_EQ(Current(f), 0u);
    Pass(500);
    EXPECT_NEAR((double)Current(f), 500, 20);
    Pass(1100);
    EXPECT_EQ(Current(f), 1500u);
    EXPECT_EQ(TakeNotes(), "1:6:0") << "the bar ran out";

    const struct {
        float    seconds;
        uint32_t maximum;
    } cases[] = {{0.1f, 100}, {1.5f, 1500}, {NAN, 0}, {-1, 0}, {0, 0}, {INFINITY, 86400000}, {1e12f, 86400000}};
    for (const auto& c : cases) {
        EXPECT_EQ(GmCtlSkillProgressMaximum(c.seconds), c.maximum) << c.seconds;
        Start(f, c.seconds);
        EXPECT_EQ(Maximum(f), c.maximum) << c.seconds;
        Pass(16);
        EXPECT_LE(Current(f), Maximum(f)) << c.seconds;
    }
    // A start without its record is only logged.
    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_START);
    EXPECT_NE(Log().find("a start without its time"), std::string::npos);
}

// Completing stops the bar where it stands and plays the second and third
// flashes; cutting off plays the first; "no time" shows the bar ended.
TEST_F(GmCtlSkProgressTest, EndsStopTheBarAndPlayTheirFlashes) {
    const FrameId f = Make({100, 600}, {100, 100});
    Start(f, 2);
    Pass(300);
    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_COMPLETED);
    const uint32_t stopped = Current(f);
    Pass(300);
    EXPECT_EQ(Current(f), stopped);
    EXPECT_FALSE(Child(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_CUT));
    for (int32_t code : {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_DONE, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW}) {
        ASSERT_TRUE(Child(f, code)) << code;
        ExpectRect(Local(f, code), 0, 0, 100, 100, "over the icon");
    }
    EXPECT_EQ(uih::LayerArt(Child(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_DONE), 5),
              std::to_string(GM_CTL_SKILL_PROGRESS_ART_FLASH[1]));

    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED);
    EXPECT_TRUE(Child(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_CUT));

    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_NO_TIME);
    EXPECT_EQ(Maximum(f), 1u);
    EXPECT_EQ(Current(f), 1u);
}

// Each flash fades in to its opacity, then out, and is gone.
TEST_F(GmCtlSkProgressTest, AFlashFadesInThenOutAndGoes) {
    const FrameId f = Make({100, 600}, {100, 100});
    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED);
    const FrameId flash = Child(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_CUT);
    ASSERT_TRUE(flash);
    EXPECT_EQ(FrameGetObject(flash)->mouse.interest, 0u) << "the mouse goes through";
    // 0.2 s up to 0.8, then 1.1 s down to nothing.
    float highest = 0;
    int   passes = 0;
    for (; passes < 200 && FrameIsValid(flash); ++passes) {
        highest = std::max(highest, FrameGetOpacity(flash));
        Pass(10);
    }
    // It turns as the fade-in's timer fires, within a pass of the top.
    EXPECT_GT(highest, 0.7f);
    EXPECT_LE(highest, 0.8f + 1e-4f);
    EXPECT_FALSE(FrameIsValid(flash));
    EXPECT_GE(passes, 120) << "gone before its fades ran";
}

// The bar under the icon on a square, beside it from 1.2 wide a unit of
// height, above the icon in the lower half of the screen, and across the
// whole control without the icon in the compact style.
TEST_F(GmCtlSkProgressTest, TheLayoutFollowsTheShapeTheStyleAndTheScreenHalf) {
    const FrameId square = Make({100, 600}, {100, 100});
    const float bh = BarHeight(square);
    ASSERT_GT(bh, 0);
    ExpectRect(Local(square, GM_CTL_SKILL_PROGRESS_CHILD_ICON), 0, 0, 100, 100, "icon of a square");
    ExpectRect(Local(square, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, -bh, 100, 0, "bar under the icon");

    const FrameId wide = Make({100, 500}, {200, 40});
    ExpectRect(Local(wide, GM_CTL_SKILL_PROGRESS_CHILD_ICON), 0, 0, 40, 40, "icon of a wide control");
    const float h = std::min(40.0f, bh);
    ExpectRect(Local(wide, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 40, (40 - h) / 2, 200, (40 + h) / 2, "beside it");
    const FrameId narrow = Make({400, 500}, {119, 100});
    ExpectRect(Local(narrow, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, -bh, 100, 0, "below 1.2: under the icon");

    const FrameId low = Make({100, 100}, {100, 100});
    ExpectRect(Local(low, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, 100, 100, 100 + bh, "lower half: above");
    // Moved to the upper half, it lays out again.
    FrameSetRect(low, {100, 450}, {100, 100});
    Pass();
    ExpectRect(Local(low, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, -bh, 100, 0, "upper half: under");

    const FrameId compact = Make({600, 600}, {100, 100}, GM_CTL_SKILL_PROGRESS_STYLE_COMPACT);
    EXPECT_FALSE(Child(compact, GM_CTL_SKILL_PROGRESS_CHILD_ICON));
    ExpectRect(Local(compact, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, 100 - bh, 100, 100, "compact");
    for (uint32_t msg : {GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED, GM_CTL_SKILL_PROGRESS_MSG_COMPLETED})
        Tell(compact, msg);
    for (int32_t code : {1, 2, 3})
        EXPECT_FALSE(Child(compact, code)) << "no flash " << code;
}

// The skill: its icon, its name on the bar and its tip, which opens from
// the bar; a skill past the table shows none.
TEST_F(GmCtlSkProgressTest, TheSkillGivesTheIconTheNameAndTheTipFromTheBar) {
    uint32_t skill = 0;
    for (uint32_t s = 1; s < CONST_SKILLS && !skill; ++s)
        if (ConstSkillGet(s)->nameText)
            skill = s;
    ASSERT_TRUE(skill);
    const FrameId f = Make({300, 600}, {100, 100});
    Asked();
    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, skill);
    EXPECT_EQ(Skill(f), skill);
    EXPECT_NE(Asked().find(std::to_string(ConstSkillGet(skill)->nameText)), std::string::npos) << "the name";
    const FrameId icon = Child(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    ASSERT_TRUE(FrameHasTip(icon));

    // Hovered: the tip's top-left 3 right of and 10 under the bar's lower-left.
    MoveTo({350, 650});
    Pass();
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameHasClass(tip, GmTipSkillProc));
    const FrameRectF& bar = FrameGetObject(Bar(f))->rect.frame;
    const FrameRectF& t = FrameGetObject(tip)->rect.frame;
    EXPECT_NEAR(t.x0, bar.x0 + 3, 0.5f);
    EXPECT_NEAR(t.y1, bar.y0 - 10, 0.5f);
    MoveTo({900, 700});
    Pass();

    // In the lower half the tip sits 3 over the bar's top.
    const FrameId low = Make({600, 100}, {100, 100});
    Tell(low, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, skill);
    MoveTo({650, 150});
    Pass();
    const FrameId lowTip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(lowTip);
    EXPECT_NEAR(FrameGetObject(lowTip)->rect.frame.y0, FrameGetObject(Bar(low))->rect.frame.y1 + 3, 0.5f);
    EXPECT_NEAR(FrameGetObject(lowTip)->rect.frame.x0, FrameGetObject(Bar(low))->rect.frame.x0 + 3, 0.5f);
    MoveTo({900, 700});
    Pass();

    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, CONST_SKILLS);
    EXPECT_EQ(Skill(f), 0u);
    EXPECT_FALSE(FrameHasTip(icon));
    EXPECT_NE(Log().find("skill " + std::to_string(CONST_SKILLS) + " is past the table"), std::string::npos);
}

// A parent may destroy the control from the notification of the bar's end.
TEST_F(GmCtlSkProgressTest, TheParentMayDestroyItWhenTheBarRunsOut) {
    const FrameId f = Make({100, 600}, {100, 100});
    spy.On(parent, FRAME_MSG_NOTIFY, [f](const FrameMsgHdr*, const void* payload, void*) {
        if (((const FrameMsgNotify*)payload)->notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_RAN_OUT)
            FrameDestroy(f);
    }, -1);
    Tell(f, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED);  // a flash still fading
    Start(f, 0.05f);
    for (int i = 0; i < 10 && FrameIsValid(f); ++i)
        Pass(16);
    EXPECT_FALSE(FrameIsValid(f));
    Pass(16);
}

// A press on the control reaches its parent as notification 7.
TEST_F(GmCtlSkProgressTest, APressIsTheParentsClick) {
    Make({300, 600}, {100, 100});
    TakeNotes();
    Press({350, 650});
    Release({350, 650});
    const std::string notes = TakeNotes();
    EXPECT_EQ(notes.substr(0, 4), "1:7:") << notes;
}

}  // namespace gmctlskprogress_test
