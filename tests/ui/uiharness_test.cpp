// The window harness itself: a window's children placed by the fixture's
// form file, stub children recorded, outside calls through the links
// recorder, the UI state from the responder.
#include "uiharness.h"

#include "vx/ui/uilinks.h"

namespace {

using uih::UiWindowTest;

TEST_F(UiWindowTest, AWindowOnTheFixtureFormWithStubChildrenAndRecordedLinks) {
    FrameId panel = Parent(Vec2{100, 100}, Vec2{400, 300});
    FrameId title = FrameCreate(panel, 0, 0, uih::StubProc, 0, L"Title");
    FrameCreate(panel, 0, 1, uih::StubProc, 0, L"Body");
    FrameId close = FrameCreate(panel, 0, 2, uih::StubProc, 0, L"Close");
    FrameApplyForm(panel, L"UiTestPanel");
    Pass();
    // Design canvas y down: Title 10 from the top, Close 10 from the bottom right.
    EXPECT_EQ(Placed(title), (FrameRectF{10, 270, 390, 290}));
    EXPECT_EQ(Placed(close), (FrameRectF{300, 10, 390, 30}));

    LinksGet<UiLinks>().alertShow("Something went wrong here today", 3);
    links->answers = {0};
    EXPECT_EQ(LinksGet<UiLinks>().alertShowChoice("Do you really mean it", "Sure?", 4), 0);
    LinksGet<UiLinks>().urlOpen(1);
    responder->state = 2;
    EXPECT_EQ(UiGetState(), 2u);
    std::vector<std::string> events = record.Take();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
              (std::vector<std::string>{"stub Title", "stub Body", "stub Close", "alert Something went wrong here @3",
                                        "choice Do you really mean @4 -> 0", "url 1"}));
    EXPECT_EQ(events[6].rfind("open http", 0), 0u) << events[6];
}

}  // namespace
