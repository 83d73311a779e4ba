// The developers' meters on the window harness: the animation monitor's
// rows (added, updated, removed, never shrinking), its close that only
// hides it, and its making by the game view's first report; the performance
// meters sharing one timer and one graph, their figures each second, and
// the meter made by the game view under the "perf" flag.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmanim.h"
#include "vx/ui/game/hud/gmperf.h"
#include "vx/ui/uigame.h"

#include <string>
#include <vector>

namespace gmdevmeters_test {

using Strings = std::vector<std::string>;

class DevMetersTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        parent = Parent();
        record.Take();
    }
    void TearDown() override {
        ParamResetForTest();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    static void Report(uint32_t agent, const wchar_t* name, TextId sequence, TextId animation) {
        const std::wstring coded = game::Coded(name), seq = TextEncode(sequence), anim = TextEncode(animation);
        const UiMsgAnimReport report = {agent, coded.c_str(), seq.c_str(), anim.c_str()};
        UiMsgBroadcast<UI_MSG_ANIM_MONITOR_UPDATE>(&report);
    }
    static std::string Cell(FrameId row, int32_t column) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(row, column), &text);
        return game::CodedTree(text.Ptr());
    }
    FrameId parent = 0;
};

// Made hidden; a report shows it with the agent's row (number, name,
// sequence, animation); another report of the agent updates the row; a
// close only hides it and the next report shows it again; the agent's view
// going takes its row, and the last row the monitor.
TEST_F(DevMetersTest, TheAnimationMonitorsRows) {
    const FrameId m = Control(parent, GmAnimMonitorProc, 0, {100, 100}, {600, 300});
    Pass();
    EXPECT_FALSE(FrameIsShown(m));
    Report(31, L"Tamsin Ro", 6100, 6101);
    Pass();
    EXPECT_TRUE(FrameIsShown(m));
    const FrameId list = GmAnimMonitorGetList(m);
    const FrameId row = CtlFrameListGetItemFrameId(list, 31);
    ASSERT_TRUE(row);
    EXPECT_EQ(Cell(row, 0), "4(n1=31)");
    EXPECT_NE(Cell(row, 1).find("Tamsin Ro"), std::string::npos);
    EXPECT_EQ(Cell(row, 2), "6100");
    EXPECT_EQ(Cell(row, 3), "6101");
    Report(31, L"Tamsin Ro", 6102, 6103);
    Report(40, L"Fenwick", 6100, 6101);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 31), row) << "one row per agent";
    EXPECT_EQ(Cell(row, 2), "6102");
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 40));

    FrameClose(m);
    Pass();
    ASSERT_TRUE(FrameIsValid(m)) << "closing only hides";
    EXPECT_FALSE(FrameIsShown(m));
    Report(40, L"Fenwick", 6104, 6101);
    EXPECT_TRUE(FrameIsShown(m));

    UiMsgBroadcast<UI_MSG_AGENT_VIEW_GONE>({31});
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 31));
    EXPECT_TRUE(FrameIsShown(m));
    UiMsgBroadcast<UI_MSG_AGENT_VIEW_GONE>({77});  // never reported: nothing
    UiMsgBroadcast<UI_MSG_AGENT_VIEW_GONE>({40});
    EXPECT_FALSE(FrameIsShown(m)) << "empty: hidden";
    FrameDestroy(m);
}

// A row keeps the tallest height it ever had when its texts get shorter.
TEST_F(DevMetersTest, ARowNeverShrinks) {
    const std::wstring name = game::Coded(L"Ysolde"), seq = TextEncode(6100), anim = TextEncode(6101);
    const UiMsgAnimReport report = {5, name.c_str(), seq.c_str(), anim.c_str()};
    const FrameId row = Control(parent, GmAnimMonitorRowProc, 0, {0, 0}, {600, 20}, 5, (uintptr_t)&report);
    Pass();
    auto answer = [&](const wchar_t* nameText) {
        for (int32_t c = 0; c < 4; ++c)
            Deliver(FrameGetChild(row, c), c == 1 ? nameText : L"x");
        Pass();
    };
    answer(L"Ysolde");
    const float low = FrameMeasure(row, {600, 0}).y;
    ASSERT_GT(low, 0);
    FrameSendMsg(row, UI_MSG_ANIM_MONITOR_UPDATE, &report, nullptr);
    answer(L"Ysolde of the long grey causeway beyond the salt marsh gate and the old ferry");
    const float tall = FrameMeasure(row, {600, 0}).y;
    EXPECT_GT(tall, low) << "the long name wraps in its column";
    FrameSendMsg(row, UI_MSG_ANIM_MONITOR_UPDATE, &report, nullptr);
    answer(L"Ysolde");
    EXPECT_FLOAT_EQ(FrameMeasure(row, {600, 0}).y, tall);
    FrameDestroy(row);
}

// Two meters: one timer and one graph, made by the first; each second's
// figures (text 1115: triangles, frames, the larger network rate) reach
// both; the last one gone removes the timer and the graph.
TEST_F(DevMetersTest, PerformanceMetersShareOneTimerAndGraph) {
    const FrameId a = Control(parent, GmPerfProc, 0, {0, 700}, {400, 20});
    const FrameId b = Control(parent, GmPerfProc, 0, {0, 680}, {400, 20});
    Pass();
    EXPECT_EQ(GmPerfGetCount(), 2u);
    EXPECT_TRUE(GmPerfHasGraph());
    EXPECT_EQ(record.Take("event timer"), (Strings{"event timer 1"}));
    Asked();
    ASSERT_TRUE(links->timer);
    links->timer(nullptr, nullptr);
    EXPECT_EQ(record.Take("event timer"), (Strings{"event timer 1"})) << "again for the next second";
    const std::string asked = Asked();
    EXPECT_NE(asked.find("1115(n1="), std::string::npos) << asked;
    EXPECT_NE(asked.find(" | 1115(n1="), std::string::npos) << "both meters: " << asked;

    FrameDestroy(a);
    Pass();
    EXPECT_TRUE(GmPerfHasGraph());
    EXPECT_TRUE(record.Take("event timer").empty());
    FrameDestroy(b);
    Pass();
    EXPECT_FALSE(GmPerfHasGraph());
    EXPECT_EQ(GmPerfGetCount(), 0u);
    EXPECT_EQ(record.Take("event timer"), (Strings{"event timer removed"}));
}

// Through the game view's own table: its first animation report makes the
// monitor (child 5, "AnimMonitor"); the meter is child 7 only under the
// "perf" flag.
TEST_F(DevMetersTest, TheGameViewMakesTheMeters) {
    FrameId view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    ASSERT_TRUE(view);
    Pass();
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_ANIM_MONITOR));
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_PERF));
    Report(12, L"Corvin", 6100, 6101);
    const FrameId monitor = FrameGetChild(view, GMVIEW_CHILD_ANIM_MONITOR);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(FrameIsShown(monitor));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(GmAnimMonitorGetList(monitor), 12));
    FrameDestroy(view);
    Pass();

    ParamSetFlag(PARAM_FLAG_PERF, 1);
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    ASSERT_TRUE(view);
    Pass();
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_CHILD_PERF));
    EXPECT_EQ(GmPerfGetCount(), 1u);
    FrameDestroy(view);
    Pass();
    EXPECT_EQ(GmPerfGetCount(), 0u);
}

}  // namespace gmdevmeters_test
