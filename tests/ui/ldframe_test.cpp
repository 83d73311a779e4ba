// The loading screen: its texts from the download tracker's progress, how
// often they change, where they go, the fade once the world is ready, the
// device's frame rate while screens show, and the background it picks.
#include "uiharness.h"

#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdevice.h"
#include "engine/map/map.h"
#include "vx/download/dntrack.h"
#include "vx/ui/loading/ldframe.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uimsg.h"

#include <algorithm>

namespace {

using game::CodedTree;

// The tests drive a real screen through one loop: Progress fills the tracker record that the
// screen reads, Step moves the clock and runs a pass, and Text and Percent read the child frames
// back. Nothing set by Progress reaches the screen before the next Step.
class LdFrameTest : public uih::UiWindowTest {
protected:
    FrameId Create(uint32_t mapId = 5, uint32_t useScene = 0, uint32_t hideEstimate = 0) {
        const LdFrameCreateParam param = {mapId, useScene, hideEstimate};
        const FrameId screen = LdFrameCreate(Parent(), 0, &param);
        EXPECT_TRUE(screen);
        FrameSetRect(screen, Vec2{0, 0}, Vec2{1024, 768});
        return screen;
    }
    // The added 0 guarantees that CodedTree gets a terminated string, so a line without text
    // compares equal to "".
    static std::string Text(FrameId screen, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(screen, code), &coded);
        coded.Add(0);
        return CodedTree(coded.Ptr());
    }
    static uint32_t Percent(FrameId screen) {
        uint32_t current = 0;
        FrameSendMsg(FrameGetChild(screen, LD_FRAME_CHILD_PROGRESS), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    // Each call raises the signature, since the screen ignores values that come under one it has
    // already shown. The record's fields are in another order than the parameters: percent goes
    // second, ahead of kind.
    void Progress(unsigned kind, uint32_t bytes, uint32_t rate, int32_t remaining = -1, uint32_t percent = 0) {
        links->progress = UiDownloadProgress{++signature, percent, kind, bytes, rate, remaining};
    }
    // A pass of the frame system after ms on the program clock.
    static void Step(uint32_t ms) {
        // The clock moves before the pass, so the screen's update in that pass already sees the
        // new time.
        TimeAdvance(ms);
        Pass(ms);
    }
    uint32_t signature = 100;
};

TEST_F(LdFrameTest, StatusAndCountTextsFollowTheTrackersProgress) {
    const struct {
        unsigned    kind;
        // The cases sit on both sides of the unit changes. 1023999 bytes are cut down to 999 units
        // of 1024 (text 681), while 1024000 make 1000 and switch to text 682 with 1 and 0 tenths;
        // 1536000 give 1 and 5. The rate is rounded instead: 511 gives 0, 512 and 1535 give 1,
        // 1536 gives 2.
        uint32_t    bytes, rate;
        // A negative value means that no estimate is known and leaves the count as "1"; 0 is a
        // real estimate and is shown as 686 with 0.
        int32_t     remaining;
        const char* status;
        const char* count;
    } cases[] = {
        {DOWNLOAD_PHASE_DOWNLOADING, 1023999, 511, 3, "681(n1=999,n2=0)", "686(n1=3)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1024000, 512, 0, "682(n1=1,n2=0,n3=1)", "686(n1=0)"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1536000, 1535, -1, "682(n1=1,n2=5,n3=1)", "1"},
        {DOWNLOAD_PHASE_DOWNLOADING, 0, 1536, -1, "681(n1=0,n2=2)", "1"},
        {DOWNLOAD_PHASE_CONNECTING, 0, 0, -1, "680", "1"},
        {DOWNLOAD_PHASE_DECOMPRESSING, 2048000, 0, 7, "683", "686(n1=7)"},
        {DOWNLOAD_PHASE_COMPLETE, 0, 0, -1, "684", "1"},
        {DOWNLOAD_PHASE_FAILED, 0, 0, -1, "685", "1"},
        // A kind the tracker never reports shows no status line.
        {1, 0, 0, -1, "", "1"},
        {9, 5000, 0, -1, "", "1"},
    };
    const FrameId screen = Create();
    // Before the first pass no progress has been read, and both lines hold the connecting text,
    // the count too.
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "680");
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_COUNT), "680");
    for (const auto& c : cases) {
        Progress(c.kind, c.bytes, c.rate, c.remaining, 40);
        // 100 ms is the shortest wait that lets the texts change again; with less, a case would
        // still read the texts of the one before.
        Step(100);
        EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), c.status) << c.kind << " " << c.bytes;
        EXPECT_EQ(Text(screen, LD_FRAME_CHILD_COUNT), c.count) << c.kind << " " << c.bytes;
    }
    // Every case reported 40 percent, so one look at the bar after the loop is enough.
    EXPECT_EQ(Percent(screen), 40u);
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, TextsChangeAtMostEveryTenthOfASecondAndOnlyWithTheSignature) {
    const FrameId screen = Create();
    Progress(DOWNLOAD_PHASE_DOWNLOADING, 2048, 0);
    Step(16);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "681(n1=2,n2=0)") << "the first pass updates";

    Progress(DOWNLOAD_PHASE_DOWNLOADING, 4096, 0);
    // The two steps meet the limit exactly: 99 ms after the update at the first pass nothing
    // changes, and 1 ms more makes the 100 that let 4096 bytes show as 4.
    Step(99);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "681(n1=2,n2=0)") << "99 ms after the last update";
    Step(1);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "681(n1=4,n2=0)") << "100 ms after it";

    // New values under the old signature are not shown.
    links->progress.bytes = 8192;
    // 500 ms is far beyond the update interval, so only the unchanged signature can be what holds
    // the 8192 bytes back.
    Step(500);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "681(n1=4,n2=0)");
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, TheFirstUpdateHappensWhateverTheClock) {
    // The clock passes the half of its range before the screen is created:
    // a zero "last update" would then lie in the future for weeks.
    TimeAdvance(0x7FFF0000u - TimeGetMs());
    // The first advance brings the clock to 0x7FFF0000 and this one adds 0x10000 + 5000, which
    // ends at 0x80001388. Read as a signed difference, that time minus 0 is negative, the case in
    // which a zero start value would block the update.
    TimeAdvance(0x80000000u - 0x7FFF0000u + 5000);
    ASSERT_GT(TimeGetMs(), 0x80000000u);
    const FrameId screen = Create();
    Progress(DOWNLOAD_PHASE_COMPLETE, 0, 0, -1, 100);
    Step(16);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "684");
    EXPECT_EQ(Percent(screen), 100u);
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, TheServerAddressShowsOnceTheMissionClientKnowsIt) {
    const FrameId screen = Create();
    const FrameId server = FrameGetChild(screen, LD_FRAME_CHILD_SERVER);
    // A pass without a known address comes first, to show that the line starts hidden and is not
    // merely waiting for a layout.
    Step(16);
    EXPECT_FALSE(FrameIsShown(server));
    ASSERT_TRUE(AddrFromString(&links->gameServer, L"127.0.0.9:6112", 0));
    Step(16);
    EXPECT_TRUE(FrameIsShown(server));
    // The address was set with a port, but the line names only the host.
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_SERVER), "8(s1='127.0.0.9')");
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, DownloadsAreClearedRequestedAndTrackedForTheScreensLife) {
    // Drops what the fixture's setup recorded, so that the lists below can be compared whole,
    // order included.
    record.Take();
    const FrameId screen = Create(5, 0, 1);
    std::vector<std::string> expected = {"download clear", "download manifest", "track begin hidden loading"};
    EXPECT_EQ(record.Take(), expected);
    // The record was emptied by the Take above, so destroying the screen must add exactly one
    // event, the end of tracking.
    FrameDestroy(screen);
    expected = {"track end"};
    EXPECT_EQ(record.Take(), expected);
}

TEST_F(LdFrameTest, TheBarIsCentredAboveTheBandWithTheTextsBelowIt) {
    const FrameId screen = Create();
    // The estimate of 3 gives the count line a text of its own, 686, while its position is
    // measured.
    Progress(DOWNLOAD_PHASE_CONNECTING, 0, 0, 3);
    Step(16);
    const FrameId bar = FrameGetChild(screen, LD_FRAME_CHILD_PROGRESS);
    Vec2 pos, size;
    FrameGetLayoutInfo(bar, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, (1024 - size.x) / 2);
    // 768 / 48 puts the bar's top edge at 16, and 0.8 * 1024 limits its width to 819.2.
    EXPECT_FLOAT_EQ(pos.y, 768.0f / 48);
    EXPECT_LE(size.x, 0.8f * 1024);

    Vec2 statusPos, countPos, countSize;
    FrameGetLayoutInfo(FrameGetChild(screen, LD_FRAME_CHILD_STATUS), &statusPos, nullptr, nullptr, nullptr);
    FrameGetLayoutInfo(FrameGetChild(screen, LD_FRAME_CHILD_COUNT), &countPos, &countSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(statusPos.x, pos.x);
    EXPECT_FLOAT_EQ(statusPos.y, pos.y + size.y + 4);
    // The count is aligned by its right edge, which must meet the bar's right edge whatever the
    // width of its text; the status line shares the bar's left edge.
    EXPECT_FLOAT_EQ(countPos.x + countSize.x, pos.x + size.x);
    EXPECT_FLOAT_EQ(countPos.y, statusPos.y);

    Vec2 bandPos, bandSize;
    FrameGetLayoutInfo(FrameGetChild(screen, LD_FRAME_CHILD_BAND), &bandPos, &bandSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(bandPos.y, 0);
    EXPECT_FLOAT_EQ(bandSize.x, 1024);
    // The band runs across the whole screen from y 0 to 100, so the bar's top edge at 16 lies
    // within its height.
    EXPECT_FLOAT_EQ(bandSize.y, 100);
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, AStatusLineThatReachesTheCountHidesIt) {
    const FrameId screen = Create();
    const FrameId status = FrameGetChild(screen, LD_FRAME_CHILD_STATUS);
    const FrameId count = FrameGetChild(screen, LD_FRAME_CHILD_COUNT);
    // Answers the newest decode the text asked for.
    auto decoded = [](FrameId text, const std::wstring& shown) {
        // A text asks again when its content changes, so the search runs from the back to find its
        // latest key. A text that never asked gives false, which the ASSERT_TRUE around each call
        // turns into a failure.
        for (auto ask = s_asks.rbegin(); ask != s_asks.rend(); ++ask)
            if (ask->frameId == text)
                return Deliver(text, shown.c_str(), ask->key);
        return false;
    };
    Progress(DOWNLOAD_PHASE_CONNECTING, 0, 0, 3);
    Step(16);
    ASSERT_TRUE(decoded(count, L"3 files"));
    ASSERT_TRUE(decoded(status, L"Connecting"));
    // The delivered strings give the lines their widths, and it takes another pass to lay them out
    // and decide whether the count stays.
    Step(16);
    EXPECT_TRUE(FrameIsShown(count));

    // The bar is 819 wide: a status line of 112 characters fits beside
    // nothing, but not beside the count.
    Progress(DOWNLOAD_PHASE_DECOMPRESSING, 0, 0, 3);
    Step(100);
    ASSERT_TRUE(decoded(status, std::wstring(112, L'x')));
    Step(16);
    const float bar = Placed(FrameGetChild(screen, LD_FRAME_CHILD_PROGRESS)).x1;
    // The long status line still ends inside the bar, so the count can only be hidden because the
    // two lines meet, not because the status overflows.
    ASSERT_LT(Placed(status).x1, bar);
    // The update made the count ask for its text again. Until that is answered the line is empty
    // and takes no room, so it stays shown; delivering "3 files" is what makes the two collide.
    EXPECT_TRUE(FrameIsShown(count)) << "an empty count fits";
    ASSERT_TRUE(decoded(count, L"3 files"));
    Step(16);
    EXPECT_FALSE(FrameIsShown(count));
    FrameDestroy(screen);
}

TEST_F(LdFrameTest, AfterTheWorldIsReadyTheTextsKeepTheirValuesAndTheScreenFadesAway) {
    const FrameId screen = Create();
    Progress(DOWNLOAD_PHASE_DOWNLOADING, 4096, 0, 2, 70);
    Step(16);
    FrameSendMsg(screen, LD_FRAME_MSG_DONE, nullptr, nullptr);
    Progress(DOWNLOAD_PHASE_COMPLETE, 0, 0, -1, 100);
    // A new signature and 500 ms would be enough for an update on a screen still loading, so the
    // old values below prove that the done message stopped the updates.
    Step(500);
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_STATUS), "681(n1=4,n2=0)");
    EXPECT_EQ(Text(screen, LD_FRAME_CHILD_COUNT), "686(n1=2)");
    EXPECT_EQ(Percent(screen), 70u);
    // Half a second into the fade the opacity must lie strictly between the ends, which rules out
    // a screen that vanishes at once or has not begun to fade.
    const float opacity = FrameGetOpacity(screen);
    EXPECT_GT(opacity, 0.0f);
    EXPECT_LT(opacity, 1.0f);
    // Allows up to 10 * 250 = 2500 ms more and stops as soon as the screen is gone. The screen
    // destroys itself at the end of the fade, so the test must not do it.
    for (int i = 0; i < 10 && FrameIsValid(screen); ++i)
        Step(250);
    EXPECT_FALSE(FrameIsValid(screen));
}

TEST_F(LdFrameTest, TheFrameRateOfBothModesIsBackWhenTheLastScreenGoes) {
    // The two modes get different rates, so that restoring one value to both, or swapping them,
    // would be noticed.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE, 30);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, 45);
    auto rates = [this] {
        return std::make_pair(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE),
                              GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE));
    };
    const FrameId first = Create();
    EXPECT_EQ(rates(), std::make_pair(LD_FRAME_RATE, LD_FRAME_RATE));
    FrameDestroy(first);
    EXPECT_EQ(rates(), std::make_pair(30u, 45u));

    // A new travel while the last screen still fades: two screens overlap,
    // which is no fault.
    const FrameId fading = Create();
    FrameSendMsg(fading, LD_FRAME_MSG_DONE, nullptr, nullptr);
    // This screen is made while the device already runs at LD_FRAME_RATE. If it took that as the
    // rate to restore, 30 and 45 would be lost when it goes.
    const FrameId next = Create();
    for (int i = 0; i < 10 && FrameIsValid(fading); ++i)
        Step(250);
    ASSERT_FALSE(FrameIsValid(fading));
    // The end of the first screen must not restore the rates while the second still shows.
    EXPECT_EQ(rates(), std::make_pair(LD_FRAME_RATE, LD_FRAME_RATE));
    FrameDestroy(next);
    EXPECT_EQ(rates(), std::make_pair(30u, 45u));
}

TEST_F(LdFrameTest, ScenePicturesAreAtMost1024TexelsASide) {
    // Each side goes up to a power of two and stops at 1024: 300 becomes 512 and 200 becomes 256,
    // while 720 and 1920 both end at 1024. Sides that are powers of two already, such as 512 and
    // 1, stay as they are.
    const struct {
        Coord2u back, texture;
    } cases[] = {
        {{1280, 720}, {1024, 1024}},
        {{800, 600}, {1024, 1024}},
        {{1920, 1080}, {1024, 1024}},
        {{300, 200}, {512, 256}},
        {{512, 1}, {512, 1}},
    };
    for (const auto& c : cases) {
        const Coord2u dims = LdFrameSceneDims(c.back);
        EXPECT_EQ(dims.x, c.texture.x) << c.back.x << "x" << c.back.y;
        EXPECT_EQ(dims.y, c.texture.y) << c.back.x << "x" << c.back.y;
    }
}

// A loaded map and a device that reads its back buffer back: staying on the
// map shows a picture of it at the back buffer's size, except on map 855,
// on a device without the capability, or when the screen is not asked to.
TEST_F(LdFrameTest, StayingOnALoadedMapShowsAPictureOfIt) {
    ASSERT_EQ(MapLoad(L"(null)", 0, nullptr, nullptr), 1);
    // The recorder gets only a pointer to these pixels, so the vector has to outlive every screen
    // created below.
    std::vector<uint32_t> image(1280 * 720, 0xFF336699);
    recorder->script.readSource = image.data();
    recorder->script.readWidth = 1280;
    recorder->script.readHeight = 720;
    const Vec2 back = {1280, 720};
    if (GrDeviceGetMode(device) == GR_MODES)
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // The first case meets all the conditions; each of the others breaks just one of them.
    const struct {
        uint32_t mapId, useScene, caps;
        bool     scene;
    } cases[] = {
        {5, 1, LD_FRAME_CAP_READ_BACK, true},
        {855, 1, LD_FRAME_CAP_READ_BACK, false},
        {5, 1, 0, false},
        {5, 0, LD_FRAME_CAP_READ_BACK, false},
    };
    for (const auto& c : cases) {
        // Both modes get the same metrics, so the result does not depend on which one the device
        // is in.
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, c.caps);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CX, 1280);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CY, 720);
        }
        record.Take();
        const FrameId screen = Create(c.mapId, c.useScene);
        const Vec2 natural = FrameMeasureUnbounded(FrameGetChild(screen, LD_FRAME_CHILD_BACKGROUND));
        // The natural size tells which background was chosen: 1280 by 720 for the picture, 1024 by
        // 768 for the loading art.
        const Vec2 expected = c.scene ? back : Vec2{1024, 768};
        EXPECT_FLOAT_EQ(natural.x, expected.x) << c.mapId << " " << c.caps;
        EXPECT_FLOAT_EQ(natural.y, expected.y) << c.mapId << " " << c.caps;
        // The agents are hidden only while the picture is taken.
        const std::vector<std::string> events = record.Take();
        const auto hide = std::find(events.begin(), events.end(), "agents hide");
        EXPECT_EQ(hide != events.end(), c.scene) << c.mapId << " " << c.caps;
        if (hide != events.end()) {
            // Nothing may come between hiding and showing the agents. The end check stands first
            // because hide[1] would otherwise read past the list.
            EXPECT_TRUE(hide + 1 != events.end() && hide[1] == "agents show");
        }
        FrameDestroy(screen);
    }
    // The pointer is cleared before the vector goes out of scope, and the map is unloaded because
    // the next test needs to start without one.
    recorder->script.readSource = nullptr;
    MapDestroy();
}

TEST_F(LdFrameTest, WithoutAMapTheBackgroundIsTheDestinationsLoadingArt) {
    // No map is loaded: even a screen asking for the scene shows loading
    // art, and a map id past the table (as a server may send) reads no row.
    for (uint32_t mapId : {5u, 855u, 877u, 5000u}) {
        const FrameId screen = Create(mapId, 1);
        const FrameId image = FrameGetChild(screen, LD_FRAME_CHILD_BACKGROUND);
        ASSERT_TRUE(image) << mapId;
        Vec2 natural = {};
        FrameMeasureUnbounded(image);
        natural = FrameMeasureUnbounded(image);
        EXPECT_FLOAT_EQ(natural.x, 1024) << mapId;
        EXPECT_FLOAT_EQ(natural.y, 768) << mapId;
        // 877 and 5000 lie past the table, so there is no row to take a mission text from and the
        // line stays empty.
        if (mapId >= 877) {
            EXPECT_EQ(Text(screen, LD_FRAME_CHILD_MISSION), "") << mapId;
        }
        FrameDestroy(screen);
    }
    // 27 answers with the same file as 0, while 26 still has a file of its own.
    EXPECT_EQ(LdFrameArtFile(0), 134761u);
    EXPECT_EQ(LdFrameArtFile(26), 369352u);
    EXPECT_EQ(LdFrameArtFile(27), 134761u);
}

}  // namespace

namespace {

// The program's own tables: the Game frame under the Root builds the loading
// screen when the mission client starts connecting.
using uih::UiStartTest;

// Nothing here creates the screen directly: the broadcast alone has to make the Game frame build
// it, start the tracking and raise the frame rate.
TEST_F(UiStartTest, TheGameFrameShowsTheLoadingScreenWhileConnecting) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    record.Take();
    UiMsgBroadcast<UI_MSG_MISSION_CONNECTING>({5, 0, 1});
    Pass();
    const FrameId loading = FrameGetChild(FrameGetChild(root, UI_GAME_CHILD_CODE), UI_GAME_CHILD_LOADING);
    ASSERT_TRUE(loading);
    EXPECT_TRUE(FrameHasClass(loading, LdFrameProc));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    const std::vector<std::string> events = record.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "track begin hidden loading"), events.end());
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE), LD_FRAME_RATE);
}

}  // namespace
