// The Root frame: the per-frame pump, the global keys, the notices and the
// chat lines it routes, the web pages, exit and Options commands.
#include "uiharness.h"

#include "base/rtl/log.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiroot.h"

#include <math.h>

namespace {

class UiRootTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        root = FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
        ASSERT_TRUE(root);
        record.Take();
    }
    void TearDown() override {
        if (FrameGetObject(root))
            FrameDestroy(root);
        UiWindowTest::TearDown();
    }
    // The record's lines since the last call that begin with prefix.
    std::vector<std::string> Take(const std::string& prefix) {
        std::vector<std::string> kept;
        for (const std::string& line : record.Take())
            if (line.rfind(prefix, 0) == 0)
                kept.push_back(line);
        return kept;
    }
    FrameId root = 0;
};

// One frame's pump, the texts told the frame's smoothed time in ms.
std::vector<std::string> OnePump() {
    float smoothed, raw;
    FrameGetPassTimes(&smoothed, &raw);
    return {"pump downloads", "pump texts " + std::to_string(lroundf(smoothed * 1000)), "pump recycle",
            "pump queue 16", "pump sound"};
}

// The root pumps each frame in its order until the game view announces
// itself (either message), and again after a log-out.
TEST_F(UiRootTest, ThePumpRunsUntilTheGameViewAndAgainAfterALogOut) {
    for (uint32_t worldUp : {UI_MSG_AGENT_INIT_REPORTING, UI_MSG_MARKER_FOLLOWED}) {
        Pass(16);
        EXPECT_EQ(Take("pump"), OnePump());
        const UiMsgMarkerFollowed marker = {};
        FrameMsgBroadcast(worldUp, worldUp == UI_MSG_MARKER_FOLLOWED ? &marker : nullptr, nullptr);
        Pass(16);
        Pass(16);
        EXPECT_EQ(Take("pump"), std::vector<std::string>()) << std::hex << worldUp;
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({0, 0});
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, 1});  // subscribing twice pumps once
        Pass(16);
        EXPECT_EQ(Take("pump"), OnePump());
    }
}

// One root at a time: a second is refused with a log line and does nothing;
// once both are gone a new root works again.
TEST_F(UiRootTest, ASecondRootIsRefusedAndChangesNothing) {
    LogQueueReader* log = LogQueueOpen(0);
    const FrameId second = FrameCreate(0, 0, 1, UiRootProc, 0, L"Root2");
    bool logged = false;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(log, &severity))
        logged = logged || std::wstring(text).find(L"second root frame was refused") != std::wstring::npos;
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    EXPECT_EQ(FrameGetChild(second, 3), 0u);  // no caption buttons
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());

    FrameDestroy(second);
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());
    FrameDestroy(root);
    Pass(16);
    EXPECT_EQ(Take("pump"), std::vector<std::string>());
    root = FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
    Pass(16);
    EXPECT_EQ(Take("pump"), OnePump());
}

}  // namespace
