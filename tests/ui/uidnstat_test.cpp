// The status light and the clock: the light's thresholds from the
// connection's ping history, the text of the bytes left, the download
// icon's linger and its tracking, and the clock following its preference
// within the frame.
#include "uiharness.h"

#include "engine/text/text.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/uidnstat.h"

#include <string>

namespace {

class UiDnStatTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        GcPingClear();
        UiDownloadIndicatorEnable(true);
        parent = Parent();
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiDownloadIndicatorEnable(true);
        GcPingClear();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    FrameId Status() {
        const FrameId f = Control(parent, UiDnStatProc, 0, {10, 10}, {16, 16});
        Pass();
        return f;
    }
    static uint32_t Light(FrameId f) {
        uint32_t light = 0;
        FrameSendMsg(f, UI_DNSTAT_MSG_QUERY_LIGHT, nullptr, &light);
        return light;
    }
    static bool IconShown(FrameId f) { return FrameIsVisible(FrameGetChild(f, UI_DNSTAT_CHILD_ICON)) != 0; }
    std::string Tracking() { return Join(record.Take("track"), " | "); }

    FrameId parent = 0;
};

// The light follows the last round trip, once a second; without a sample
// there is none.
TEST_F(UiDnStatTest, TheLightFollowsTheLatency) {
    const FrameId status = Status();
    EXPECT_EQ(Light(status), UI_DNSTAT_LIGHT_NONE);
    const struct {
        uint32_t ms, light;
    } cases[] = {{249, 0}, {250, 1}, {749, 1}, {750, 2}, {1, 0}};
    for (const auto& c : cases) {
        GcPingAdd(c.ms);
        Pass(1000);
        EXPECT_EQ(Light(status), c.light) << c.ms;
    }
    GcPingClear();
    Pass(1000);
    EXPECT_EQ(Light(status), UI_DNSTAT_LIGHT_NONE);
}

// Kilobytes below 1,024,000 bytes, else megabytes with one decimal.
TEST_F(UiDnStatTest, TheBytesLeftAsText) {
    const struct {
        uint32_t       bytes;
        std::wstring   text;
    } cases[] = {
        {1023999, TextEncodeParams(47336, TEXT_PARAM_NUM1, 999, 0)},
        {1024000, TextEncodeParams(47337, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 0, 0)},
        {1126400, TextEncodeParams(47337, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 1, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(UiDnStatRemainingText(c.bytes)), c.text) << c.bytes;
}

// A busy download starts the tracking and shows the icon; the icon stays
// while the amount left keeps changing and hides 3 s after it stopped,
// ending the tracking.  Switched off, the indicator ends it at once.
TEST_F(UiDnStatTest, TheIconLingersThreeSecondsAfterTheLastChange) {
    const FrameId status = Status();
    EXPECT_FALSE(IconShown(status));
    record.Take();
    links->downloadBusy = true;
    links->downloadRemaining = 500000;
    Pass(100);
    EXPECT_EQ(Tracking(), "track begin");
    EXPECT_TRUE(IconShown(status));

    links->downloadBusy = false;
    for (int i = 0; i < 10; ++i) {
        links->downloadRemaining -= 1000;
        Pass(200);
    }
    EXPECT_TRUE(IconShown(status));
    // The seconds each pass hands the frames, counted from the last change.
    float since = 0, before = 0;
    FrameMsgSubscribe(parent, FRAME_MSG_TIMING);
    spy.On(parent, FRAME_MSG_TIMING, [&](const FrameMsgHdr*, const void* payload, void*) {
        before = since;
        since += ((const float*)payload)[0];
    }, -1);
    for (int i = 0; i < 100 && IconShown(status); ++i)
        Pass(100);
    EXPECT_FALSE(IconShown(status));
    EXPECT_GT(since, 3.0f);
    EXPECT_LE(before, 3.0f);
    EXPECT_EQ(Tracking(), "track end");

    links->downloadBusy = true;
    Pass(100);
    EXPECT_EQ(Tracking(), "track begin");
    UiDownloadIndicatorEnable(false);
    EXPECT_EQ(Tracking(), "track end");
    Pass(100);
    EXPECT_FALSE(IconShown(status));
    EXPECT_EQ(Tracking(), "");
}

// Preference 40: 0 hides the clock in the frame it changes, 1 shows the
// local time, 2 the server's.
TEST_F(UiDnStatTest, TheClockFollowsItsPreferenceAtOnce) {
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 1);
    const FrameId clock = Control(parent, UiStClockProc, 0, {100, 100}, {200, 20});
    const FrameId text = FrameGetChild(clock, UI_STCLOCK_CHILD_TEXT);
    Pass(1000);
    Pass(1000);
    EXPECT_TRUE(FrameIsVisible(text));
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 0);
    Pass(16);
    EXPECT_FALSE(FrameIsVisible(text));
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    Pass(16);
    EXPECT_EQ(FrameIsVisible(text) != 0, MissionCliGetServerTime() != 0);
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 1);
    Pass(16);
    EXPECT_TRUE(FrameIsVisible(text));
}

}  // namespace
