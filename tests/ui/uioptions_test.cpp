// The Options window, its graphics page with the advanced pane, and its
// sound page: the display-mode list from a scripted device, the confirmation
// and rollback of display changes (a failing device and a failing rollback
// included), the quality levels, the gamma steps, the sound switches, and
// the window's tabs, remembered page and stored placement.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "engine/map/mapview.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndapi.h"
#include "vx/agentview/avapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/dialog/dlgtimeout.h"
#include "vx/ui/options/uioptgfx.h"
#include "vx/ui/options/uioptsound.h"
#include "vx/ui/options/uioptwnd.h"

#include <math.h>

namespace {

// Fixture for the pages and the window. The device starts windowed at 1024 x 768 with no border
// style, multisampling or refresh rate chosen, so each test can tell its own changes from the
// start values.
class UiOptionsTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        // Both modes get the same values, because several settings are written to both and the
        // tests read them back from either.
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CX, 1024);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CY, 768);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_BORDERLESS, 0);
            GrDeviceSetModeMetric(device, mode, GR_METRIC_MULTISAMPLE, 0);
        }
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // on a device that was not accepted. The record is then emptied of the lines the set-up
        // caused.
        ASSERT_TRUE(GrDeviceValidate(device));
        record.Take();
    }
    void TearDown() override {
        // Post-processing, the sound options and the type scales belong to their modules and not
        // to the fixture, so they would carry over into the next test if they were not put back
        // here.
        if (PostProcIsEnabled())
            PostProcDestroy();
        SndResetOptions();
        SndSetAllTypeScales(1);
        PrefResetForTest();
        UiWindowTest::TearDown();
    }

    // Serves the graphics and the sound page alike, by way of the frame procedure passed in. The
    // rectangle is set before the pass, so that pass already works with the page's full size. A
    // failed creation returns 0 for the caller to assert on.
    FrameId Page(FrameProc proc) {
        const FrameId page = FrameCreate(Parent(), 0, 1, proc, 0, nullptr);
        if (page)
            FrameSetRect(page, {0, 0}, {600, 700});
        Pass();
        return page;
    }
    // The player chooses item index of a list (as the drop list tells it).
    static void Choose(FrameId parent, int32_t code, uint32_t index) {
        // A failed ASSERT leaves just this helper, not the test that called it, so the test goes
        // on with nothing chosen.
        const FrameId list = FrameGetChild(parent, code);
        ASSERT_TRUE(list) << code;
        // The selection is set first, so the list already shows the new item when the page handles
        // the notice. The page may then move it back, as it does after a failed display change.
        CtlDropListSetSelection(list, index);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    // Gives the items' data in list order. A missing list gives an empty vector, so the comparison
    // in the test fails instead of the helper reading from no frame.
    static std::vector<uint32_t> Data(FrameId parent, int32_t code) {
        std::vector<uint32_t> data;
        const FrameId list = FrameGetChild(parent, code);
        for (uint32_t i = 0; list && i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    // Returns the position in the list and not the item's data; the two differ as soon as a list
    // leaves out a value.
    static int32_t Selected(FrameId parent, int32_t code) {
        return CtlDropListGetSelection(FrameGetChild(parent, code));
    }
    static void Tick(FrameId parent, int32_t code, bool ticked) {
        const FrameId box = FrameGetChild(parent, code);
        ASSERT_TRUE(box) << code;
        // The box's own state is set before the notice, so a page that reads the box and one that
        // goes by the notice both see the same thing.
        CtlBtnSetChecked(box, ticked);
        FrameNotify(box, ticked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    }
    // Sends the notice for a changed value, with the value itself as the argument, after moving
    // the slider there.
    static void Slide(FrameId parent, int32_t code, int32_t value) {
        const FrameId slider = FrameGetChild(parent, code);
        ASSERT_TRUE(slider) << code;
        CtlSliderSetValue(slider, value);
        FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    static uint32_t Metric(uint32_t mode, uint32_t metric) { return GrDeviceGetModeMetric(nullptr, mode, metric); }
};

// ---- the display-mode list ---------------------------------------------------------

// A 16-bit mode and one smaller than 800 x 600 are left out; a size's rates
// are listed once each, ascending after the default rate, whatever depths
// offer them.
TEST_F(UiOptionsTest, TheModeListKeepsLargeTrueColourSizesAndListsEachRateOnce) {
    // Two sizes survive: 800 x 600 with 60 and 85, and 1280 x 1024 with 75, 60 and 60 again. The
    // 24-bit and 32-bit entries count alike, and the list is given out of order to show that sizes
    // and rates get sorted.
    recorder->script.modes = {{1024, 768, 16, 60}, {1280, 1024, 32, 75}, {800, 600, 32, 60},
                              {640, 480, 32, 60},  {1280, 1024, 32, 60}, {1280, 1024, 24, 60},
                              {800, 600, 24, 85},  {800, 480, 32, 60}};
    const FrameId page = Page(UiOptGraphicsProc);
    ASSERT_TRUE(page);
    // Three window styles, then 800 x 600 and 1280 x 1024 (sorted by size).
    EXPECT_EQ(Data(page, UI_OPT_GFX_MODES), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Each size is shown as text 1352 with the size as its string, so the asked texts tell which
    // sizes reached the list.
    const std::string asked = Asked();
    for (const char* shown : {"1351", "78864", "100267", "1352(s1='800 x 600')", "1352(s1='1280 x 1024')"})
        EXPECT_NE(asked.find(shown), std::string::npos) << shown << " in " << asked;
    // 1024 x 768 was offered in 16 bits alone, and both modes 480 high are below the smallest
    // height, so none of them may turn up in the texts.
    EXPECT_EQ(asked.find("1024 x 768"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("x 480"), std::string::npos) << asked;
    // The window entries share the default rate, and their rate list is off.
    EXPECT_EQ(Data(page, UI_OPT_GFX_REFRESH), (std::vector<uint32_t>{0}));
    // Entries 0 to 2 are window styles, for which the rate cannot be chosen.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, UI_OPT_GFX_REFRESH)));
    // Entry 3 is 800 x 600. Its rates come from two depths, 60 from the 32-bit mode and 85 from
    // the 24-bit one, with 0 for the default rate in front.
    Choose(page, UI_OPT_GFX_MODES, 3);
    EXPECT_EQ(Data(page, UI_OPT_GFX_REFRESH), (std::vector<uint32_t>{0, 60, 85}));
    // Choosing a full-screen size opens the confirmation. It is destroyed so that the next choice
    // starts without one.
    FrameDestroy(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    Choose(page, UI_OPT_GFX_MODES, 4);
    // The 60 offered by both depths is listed once, and 75 follows it although the device named it
    // first.
    EXPECT_EQ(Data(page, UI_OPT_GFX_REFRESH), (std::vector<uint32_t>{0, 60, 75}));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, UI_OPT_GFX_REFRESH)));
}

// Multisample levels are offered by the capability word; the device's level
// is selected.
TEST_F(UiOptionsTest, MultisampleLevelsFollowTheCapabilityWord) {
    // The capabilities are set before the page is built, because the list is filled from them at
    // that time.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 19 | 1024 | 4096);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, 3);
    const FrameId page = Page(UiOptGraphicsProc);
    EXPECT_EQ(Data(page, UI_OPT_GFX_MULTISAMPLE), (std::vector<uint32_t>{0, 1, 3}));
    // Level 2 is not offered, so positions and levels part company: level 3 stands at position 2.
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MULTISAMPLE), 2);
    Choose(page, UI_OPT_GFX_MULTISAMPLE, 1);
    // The chosen level goes to both modes and to the preference, and it needs no confirmation,
    // unlike a full-screen size.
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE), 1u);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 1u);
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
}

// An input method that needs dialog mode fixes a full-screen device's
// multisampling: the page hears of it and locks the list.
TEST_F(UiOptionsTest, DialogModeOnAFullScreenDeviceLocksMultisampling) {
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 1024);
    const FrameId page = Page(UiOptGraphicsProc);
    const FrameId list = FrameGetChild(page, UI_OPT_GFX_MULTISAMPLE);
    ASSERT_TRUE(list);
    // The device goes full screen behind the page's back, so the page learns of the new level only
    // through the broadcasts that follow.
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 1);
    // Two versions of the same message. The first must leave the list as it was, the second makes
    // the page read the device again.
    const uint32_t other[2] = {0, 1}, dialog[2] = {1, 3};
    FrameBroadcastSystem(FRAME_MSG_IME_KIND_CHANGED, other, nullptr);  // not a dialog-mode kind
    // The device is already at level 1, so a selection still at 0 shows that the page ignored this
    // message.
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MULTISAMPLE), 0);
    FrameBroadcastSystem(FRAME_MSG_IME_KIND_CHANGED, dialog, nullptr);
    // The kind of input method alone does not lock the list. It stays enabled until the device's
    // dialog-mode metric is set as well.
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MULTISAMPLE), 1);
    // Now the device itself is in dialog mode and has lost its multisampling. The same message
    // makes the page show level 0 and disable the list.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE, 1);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    FrameBroadcastSystem(FRAME_MSG_IME_KIND_CHANGED, dialog, nullptr);
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MULTISAMPLE), 0);
}

// ---- confirmation and rollback -------------------------------------------------------

TEST_F(UiOptionsTest, AWindowStyleAppliesAtOnceAndAFullScreenSizeWaitsForConfirmation) {
    // The list becomes three window styles, 800 x 600 as entry 3 and 1024 x 768 as entry 4, whose
    // rates are 0, 60 and 75.
    recorder->script.modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
    const FrameId page = Page(UiOptGraphicsProc);
    ASSERT_TRUE(page);
    Choose(page, UI_OPT_GFX_MODES, 1);
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 1u);
    // The list's user data holds the last committed entry. The selection moves with an unconfirmed
    // choice, so it could not serve as the place to roll back to.
    EXPECT_EQ(FrameGetUserData(FrameGetChild(page, UI_OPT_GFX_MODES)), 1u);  // committed

    // Full screen at 1024 x 768: applied, then rolled back when nobody confirms.
    Choose(page, UI_OPT_GFX_MODES, 4);
    // The change reaches the device and the windowed preference before anybody confirms it, so a
    // rollback has to undo both.
    ASSERT_TRUE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_CX), 1024u);
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_WINDOWED));
    // The box is looked for before each second passes, so it must last through the full time and
    // not close early. With a limit of 15, for example, it would be checked at seconds 0 to 14.
    for (unsigned s = 0; s < DLG_TIMEOUT_DISPLAY_SECONDS; ++s) {
        EXPECT_TRUE(FrameGetChild(page, UI_OPT_GFX_CONFIRM)) << s;
        Pass(1000);
    }
    Pass();
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    // The rollback returns to the borderless window committed earlier and not to the plain window
    // of SetUp, so the selection is entry 1 again and not 0.
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 1u);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_WINDOWED));
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MODES), 1);

    // A rate of the same size asks again; keeping it commits it.
    Choose(page, UI_OPT_GFX_MODES, 4);
    ASSERT_TRUE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    // The test plays the player's part: it sends the accept notice for the box and then destroys
    // the box itself. Destroying it without the notice would not show that the change was kept.
    FrameNotify(FrameGetChild(page, UI_OPT_GFX_CONFIRM), DLG_TIMEOUT_NOTIFY_ACCEPT, 0, 0);
    FrameDestroy(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    // Position 2 in the rates 0, 60 and 75 is 75. The size stays the same, yet the new rate needs
    // its own confirmation.
    Choose(page, UI_OPT_GFX_REFRESH, 2);
    ASSERT_TRUE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 75u);
    FrameNotify(FrameGetChild(page, UI_OPT_GFX_CONFIRM), DLG_TIMEOUT_NOTIFY_ACCEPT, 0, 0);
    FrameDestroy(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    Pass();
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_FULLSCREEN);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_REFRESH), 75u);
    // Both lists now hold their committed entries, 4 for the size and 2 for the rate, so a later
    // rollback would come back to these.
    EXPECT_EQ(FrameGetUserData(FrameGetChild(page, UI_OPT_GFX_MODES)), 4u);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(page, UI_OPT_GFX_REFRESH)), 2u);
}

// A device that cannot run the change is rolled back at once with text 1356;
// when it cannot run the old settings either, alert 60 and the program stops.
TEST_F(UiOptionsTest, AFailingDeviceRollsBackAndAFailingRollbackStopsTheProgram) {
    recorder->script.modes = {{1024, 768, 32, 60}};
    const FrameId page = Page(UiOptGraphicsProc);
    ASSERT_TRUE(page);
    // Throws away the texts asked for while the page was built, so text 1356 found later comes
    // from the failure.
    Asked();
    // One failure hits the new settings, and the attempt to restore the old ones then succeeds.
    recorder->script.applyFailures = 1;
    Choose(page, UI_OPT_GFX_MODES, 3);
    // A change that did not work has nothing to confirm, so the failure box appears in place of
    // the confirmation.
    EXPECT_FALSE(FrameGetChild(page, UI_OPT_GFX_CONFIRM));
    ASSERT_TRUE(FrameGetChild(page, UI_OPT_GFX_FAILED));
    Pass();
    EXPECT_NE(Asked().find("1356"), std::string::npos);
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
    EXPECT_EQ(Selected(page, UI_OPT_GFX_MODES), 0);
    // The rollback worked, so the record may hold neither an alert nor the program's stop. Other
    // lines are allowed.
    for (const std::string& line : record.Take())
        EXPECT_TRUE(line.rfind("alert", 0) != 0 && line != "stop") << line;
    FrameDestroy(FrameGetChild(page, UI_OPT_GFX_FAILED));

    // Enough failures to defeat the rollback too, however many attempts it makes within that
    // number.
    recorder->script.applyFailures = 1000;
    Choose(page, UI_OPT_GFX_MODES, 3);
    const std::vector<std::string> lines = record.Take();
    // Lifted before the assertions, because a failed ASSERT would leave the test and the clean-up
    // would then run on a device that still refuses changes.
    recorder->script.applyFailures = 0;
    // Exactly two lines are expected and their order counts: the player is told first, then the
    // program stops.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("alert ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" @6"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "stop");
}

// ---- quality ------------------------------------------------------------------------

// Each level sets exactly its row (written out here from the level table).
TEST_F(UiOptionsTest, QualityLevelsSetTheirSettingsAndAreReadBack) {
    // The row's index is the slider position. The terrain column stands for four settings that
    // move together: the map's texture quality, the terrain and shader preferences and the
    // device's shader detail.
    struct Row {
        uint32_t terrain, reflections, shadows, filtering, lod;
        bool     post, player;
    } rows[] = {{1, 0, 1, 0, 1, false, false}, {2, 1, 2, 0, 0, false, false},
                {3, 2, 3, 0, 0, true, false},  {3, 3, 4, 1, 0, true, true}};
    // The order 3, 0, 2, 1 turns post-processing on, off, on and off again. A level that forgot to
    // reset something would keep a value from the level before and fail.
    for (int32_t pos : {3, 0, 2, 1}) {
        const Row& r = rows[pos];
        UiOptGfxSetQuality(pos);
        EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), r.terrain) << pos;
        EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), r.reflections) << pos;
        EXPECT_EQ(AvPrefGet(0), (int32_t)r.shadows) << pos;
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), r.terrain) << pos;
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), r.terrain) << pos;
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), r.reflections) << pos;
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), r.shadows) << pos;
        // A level is written to the windowed and the full-screen metrics, so switching modes later
        // does not change the quality.
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
            EXPECT_EQ(Metric(mode, GR_METRIC_SHADER_DETAIL), r.terrain) << pos;
            EXPECT_EQ(Metric(mode, GR_METRIC_SHADER_OPTION), r.filtering) << pos;
            EXPECT_EQ(Metric(mode, GR_METRIC_TEXTURE_LOD), r.lod) << pos;
        }
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEX_FILTER_MODE), r.filtering) << pos;
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), r.lod) << pos;
        EXPECT_EQ(PostProcIsEnabled(), r.post) << pos;
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS) != 0, r.post) << pos;
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0, r.player) << pos;
        // Reading the position back from the live settings must give the level just set, so the
        // four rows have to stay distinguishable for that function.
        EXPECT_EQ(UiOptGfxQualityFromState(), pos);
    }
}

TEST_F(UiOptionsTest, TheSliderPositionFollowsTerrainPostProcessingReflectionsAndShadows) {
    // With nothing else on, terrain 1, 2 and 3 give positions 0, 1 and 2. In the row {2, true, 3,
    // 3, 2} the shadows are one short of the top, so the position stays at 2; with shadows at 4
    // the next row reaches 3 even on low terrain.
    const struct {
        uint32_t terrain;
        bool     post;
        uint32_t reflections;
        int32_t  shadows;
        int32_t  position;
    } cases[] = {
        {1, false, 0, 1, 0}, {2, false, 0, 1, 1}, {3, false, 0, 1, 2},
        {1, true, 0, 1, 2},  // post-processing lifts a low level to 2
        {2, true, 3, 3, 2},  {1, false, 3, 4, 3},  // top reflections and shadows are level 3
        {0, false, 0, 1, 2},  // an unknown terrain quality shows the middle level
    };
    for (const auto& c : cases) {
        // The settings are changed in the modules and not in the preferences, because the position
        // is worked out from the live state.
        MapPrefSet(MAP_PREF_TEX_QUALITY, c.terrain);
        MapPrefSet(MAP_PREF_REFLECTIONS, c.reflections);
        AvPrefSet(0, c.shadows);
        // Creates or destroys post-processing only when its state differs from the row, so it is
        // not created twice or destroyed while absent.
        if (c.post != PostProcIsEnabled())
            c.post ? PostProcCreate() : PostProcDestroy();
        EXPECT_EQ(UiOptGfxQualityFromState(), c.position) << c.terrain << " " << c.post << " " << c.reflections;
    }
}

TEST_F(UiOptionsTest, GammaStepsRoundTripAndTheDefaultIsTheStepNearestOne) {
    // A step must survive the way to a gamma and back. This also means that no two steps share a
    // gamma, or the slider would jump when the page is opened again.
    for (int32_t s = 0; s <= UI_OPT_GAMMA_MAX; ++s)
        ASSERT_EQ(UiOptGammaToSlider(UiOptGammaFromSlider(s)), s);
    // Gamma is a fixed-point number with 65536 for 1.0, so the ends are 0.5 and 3.5. From the
    // lower end 1.0 is 32768 of 196608 away, a sixth of the range, and step 167 is the nearest to
    // it.
    EXPECT_EQ(UiOptGammaFromSlider(0), 32768u);
    EXPECT_EQ(UiOptGammaFromSlider(UI_OPT_GAMMA_MAX), 229376u);
    EXPECT_EQ(UiOptGammaToSlider(0), 167);  // 0 is gamma 1.0
    EXPECT_EQ(UiOptGammaToSlider(65536), 167);
}

// The pane applies what the player touched and tells the page, which shows
// the level the settings make.
TEST_F(UiOptionsTest, TheAdvancedPaneAppliesItsSettingsAndThePageFollows) {
    const FrameId page = Page(UiOptGraphicsProc);
    const FrameId pane = FrameGetChild(page, UI_OPT_GFX_ADVANCED);
    ASSERT_TRUE(pane);
    // The level is set past the pane, so the pane has to be told to read the settings again before
    // its lists are checked.
    UiOptGfxSetQuality(0);
    FrameSendMsg(pane, UI_OPT_ADV_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(CtlDropListGetItemData(FrameGetChild(pane, UI_OPT_ADV_TERRAIN), Selected(pane, UI_OPT_ADV_TERRAIN)), 1u);
    // Terrain stays at 1, but reflections 3 and shadows 4 together make the top level, so the
    // page's slider goes to 3. This is the case {1, false, 3, 4, 3} of the position test, reached
    // through the pane.
    Choose(pane, UI_OPT_ADV_REFLECTIONS, 3);
    Choose(pane, UI_OPT_ADV_SHADOWS, 4);
    EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(AvPrefGet(0), 4);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(page, UI_OPT_GFX_QUALITY)), 3);

    Slide(pane, UI_OPT_ADV_GAMMA, 500);
    // The gamma is stored for full screen, on the device and in the preference, although the
    // device is windowed at this time.
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), UiOptGammaFromSlider(500));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), UiOptGammaFromSlider(500));
    Tick(pane, UI_OPT_ADV_VSYNC, true);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_VSYNC), 1u);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
    Tick(pane, UI_OPT_ADV_NO_LOD, true);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_NO_LOD));

    FrameNotify(FrameGetChild(pane, UI_OPT_ADV_AUTO_DETECT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // Auto-detect brings the gamma back to step 167, which is 1.0, and clears the no-LOD flag.
    // Vertical sync was turned on by the player and stays on.
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(pane, UI_OPT_ADV_GAMMA)), 167);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), UiOptGammaFromSlider(167));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_NO_LOD));
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
}

// The scale list is on only above 800 x 600 with a fixed font scale.
TEST_F(UiOptionsTest, TheScaleListNeedsALargeModeAndAFixedScale) {
    const FrameId page = Page(UiOptGraphicsProc);
    const FrameId scale = FrameGetChild(page, UI_OPT_GFX_SCALE);
    ASSERT_TRUE(scale);
    // The data is one less than the position, with -1 in front, stored as an unsigned number.
    // Position 3 therefore means scale 2.
    EXPECT_EQ(Data(page, UI_OPT_GFX_SCALE), (std::vector<uint32_t>{(uint32_t)-1, 0, 1, 2}));
    // Whether the font scale is automatic is taken as found, so the test follows both cases
    // instead of assuming one.
    const bool fixed = !FrameIsFontScaleAuto();
    EXPECT_EQ(FrameIsEnabled(scale) != 0, fixed);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, 800);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, 600);
    // The screen size changes twice so that the page hears of a change, and it ends at 1024 x 768
    // while the device's window metrics stay at 800 x 600. The list being off shows that the
    // metrics decide.
    FrameSetScreenSize(800, 600);
    FrameSetScreenSize(1024, 768);
    EXPECT_FALSE(FrameIsEnabled(scale));
    EXPECT_EQ(Selected(page, UI_OPT_GFX_SCALE), 0);
    if (fixed) {
        // The helper sends the notice itself, so the choice takes effect even though the list is
        // disabled at this point.
        Choose(page, UI_OPT_GFX_SCALE, 3);
        EXPECT_EQ(FrameGetFontScale(), 2);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2u);
        // The font scale is shared by all frames and not reset in TearDown, so it is put back
        // here.
        FrameSetFontScale(0);
    }
}

// ---- sound ------------------------------------------------------------------------

TEST_F(UiOptionsTest, SoundSlidersSetTheModuleAndThePreferences) {
    const FrameId page = Page(UiOptSoundProc);
    ASSERT_TRUE(page);
    // Options go back to their defaults and one update makes them count, so the level read next is
    // the full one that later checks compare with.
    SndResetOptions();
    SndUpdate();
    const int full = SndGetTypeLevel(3);
    Slide(page, UI_OPT_SOUND_MUSIC, 50);
    // The slider is in percent and the volume a fraction, so 50 becomes 0.5. The preference keeps
    // the percent.
    EXPECT_NEAR(SndGetTypeVolume(3), 0.5f, 0.001f);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 50u);
    Slide(page, UI_OPT_SOUND_MASTER, 40);
    // The master volume reaches the level of a sound type only with an update, so the level must
    // not be read before it.
    SndUpdate();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 40u);
    EXPECT_LT(SndGetTypeLevel(3), full);
    Slide(page, UI_OPT_SOUND_QUALITY, 1);
    EXPECT_EQ(SndGetQuality(), 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 1u);
    // The box and the setting are opposites: unticking the mute in the background means that sound
    // goes on without the focus, so the flag becomes set.
    Tick(page, UI_OPT_SOUND_BACKGROUND_MUTE, false);
    EXPECT_TRUE(SndGetGlobalFocus());
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));

    // Defaults: the stored master volume and the live master scale are full again.
    FrameNotify(FrameGetChild(page, UI_OPT_SOUND_DEFAULTS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(page, UI_OPT_SOUND_MASTER)), 100);
    SndUpdate();
    EXPECT_EQ(SndGetTypeLevel(3), full);
    // The default volumes are not written out here. The preference is compared with the module's
    // own value, rounded to whole percent, so the test holds whatever the default is.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), (uint32_t)lroundf(100 * SndGetTypeVolume(3)));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), (uint32_t)SndGetQuality());
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(page, UI_OPT_SOUND_BACKGROUND_MUTE)));
}

TEST_F(UiOptionsTest, HardwareSoundOffTakesTheEnvironmentEffectsWithIt) {
    const FrameId page = Page(UiOptSoundProc);
    ASSERT_TRUE(page);
    // Hardware sound is ticked first, because the environment effects depend on it and are
    // disabled without it.
    Tick(page, UI_OPT_SOUND_HARDWARE_3D, true);
    Tick(page, UI_OPT_SOUND_ENVIRONMENT, true);
    EXPECT_TRUE(SndGetEaxEnabled());
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_SOUND_EAX));
    Tick(page, UI_OPT_SOUND_HARDWARE_3D, false);
    const FrameId environment = FrameGetChild(page, UI_OPT_SOUND_ENVIRONMENT);
    // Turning the hardware off has to undo the effects in four places: the box's tick, whether it
    // can be used, the module's switch and the stored flag.
    EXPECT_FALSE(CtlBtnIsChecked(environment));
    EXPECT_FALSE(FrameIsEnabled(environment));
    EXPECT_FALSE(SndGetEaxEnabled());
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_SOUND_EAX));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D));
}

TEST_F(UiOptionsTest, TheAdaptiveMusicStatusPicksItsImageAndTip) {
    // Statuses 0 and 4 have nothing to show, which is image -1 and tip 0. The images do not follow
    // the order of the statuses: 2 takes image 3 and 3 takes image 0.
    const struct {
        uint32_t status;
        int32_t  image;
        uint32_t tip;
    } cases[] = {{0, -1, 0}, {1, 1, 481}, {2, 3, 482}, {3, 0, 483}, {4, -1, 0}};
    for (const auto& c : cases) {
        const UiOptAdaptiveLook look = UiOptAdaptiveStatusLook(c.status);
        EXPECT_EQ(look.image, c.image) << c.status;
        EXPECT_EQ(look.tipText, c.tip) << c.status;
    }
}

// ---- the window ------------------------------------------------------------------------

class UiOptionsWindowTest : public UiOptionsTest {
protected:
    // Gives the window a fixed place and size after creating it, which overrides a stored
    // placement. A test of the placement has to create the window itself.
    FrameId Window(uint32_t style) {
        const FrameId window = FrameCreate(Parent(), style, 0, UiOptionsProc, 0, L"Options");
        if (window)
            FrameSetRect(window, {100, 50}, {600, 600});
        Pass();
        return window;
    }
    static FrameId Tabs(FrameId window) { return FrameGetChild(window, UI_OPT_CHILD_TABS); }
};

TEST_F(UiOptionsWindowTest, ThePregameVariantHasFiveTabsWithoutKeysAndCustomisation) {
    FrameId window = Window(UI_OPT_STYLE_PREGAME);
    ASSERT_TRUE(window);
    const FrameId tabs = Tabs(window);
    // The tab control holds an entry for each page in both variants. Before the game the tabs from
    // UI_OPT_PAGE_KEYS on are disabled, and the key tab has no options page behind it.
    for (int32_t tab = 0; tab < UI_OPT_PAGES; ++tab) {
        EXPECT_TRUE(CtlPageGetPage(tabs, tab)) << tab;
        EXPECT_EQ(CtlPageIsPageEnabled(tabs, tab), tab < UI_OPT_PAGE_KEYS) << tab;
    }
    for (int32_t tab : {UI_OPT_PAGE_GENERAL, UI_OPT_PAGE_GRAPHICS, UI_OPT_PAGE_SOUND})
        EXPECT_TRUE(UiOptionsGetPage(window, tab)) << tab;
    EXPECT_FALSE(UiOptionsGetPage(window, UI_OPT_PAGE_KEYS));
    FrameDestroy(window);
    // In play the key and customisation pages are there too.
    window = Window(0);
    for (int32_t tab : {UI_OPT_PAGE_KEYS, UI_OPT_PAGE_CUSTOMIZE}) {
        EXPECT_TRUE(CtlPageIsPageEnabled(Tabs(window), tab)) << tab;
        EXPECT_TRUE(UiOptionsGetPage(window, tab)) << tab;
    }
}

TEST_F(UiOptionsWindowTest, TheCustomisationStyleOpensItsPageAndLeavesTheRememberedOne) {
    // Set before the window is created, because the window picks its first tab from it when it
    // opens.
    UiOptionsSetLastPage(UI_OPT_PAGE_SOUND);
    FrameId window = Window(0);
    EXPECT_EQ(CtlPageGetCurrent(Tabs(window)), UI_OPT_PAGE_SOUND);
    EXPECT_EQ(record.Take("ui CustomizeMode"), std::vector<std::string>{"ui CustomizeMode 0"});
    FrameDestroy(window);

    window = Window(UI_OPT_STYLE_CUSTOMIZE);
    EXPECT_EQ(CtlPageGetCurrent(Tabs(window)), UI_OPT_PAGE_CUSTOMIZE);
    // The last window's customisation page ended its overlays; this one's
    // asks the game view for its windows, then the mode begins.
    EXPECT_EQ(record.Take("ui Customize"),
              (std::vector<std::string>{"ui CustomizeEnd", "ui CustomizeWindows", "ui CustomizeMode 1"}));
    // Leaving the customisation tab ends the mode, yet the remembered page stays at sound: a
    // window opened for customising does not count as the player's choice of page.
    FrameNotify(Tabs(window), CTL_PAGE_NOTIFY_CHOSEN, UI_OPT_PAGE_GRAPHICS, 0);
    EXPECT_EQ(record.Take("ui CustomizeMode"), std::vector<std::string>{"ui CustomizeMode 0"});
    EXPECT_EQ(UiOptionsGetLastPage(), UI_OPT_PAGE_SOUND);
    FrameDestroy(window);

    window = Window(0);
    // The same choice in an ordinary window is remembered. The remembered page outlives the
    // window, so it is set back to the general page at the end.
    FrameNotify(Tabs(window), CTL_PAGE_NOTIFY_CHOSEN, UI_OPT_PAGE_GRAPHICS, 0);
    EXPECT_EQ(UiOptionsGetLastPage(), UI_OPT_PAGE_GRAPHICS);
    UiOptionsSetLastPage(UI_OPT_PAGE_GENERAL);
}

// A move stores the placement in the variant's window preference; the next
// window opens there.
TEST_F(UiOptionsWindowTest, AMoveStoresThePlacementForTheNextWindow) {
    for (uint32_t style : {0u, UI_OPT_STYLE_PREGAME}) {
        // The two variants keep separate placements. The other one's is read before and after the
        // move to show that it is left alone.
        const unsigned pref = style ? UI_OPT_PREF_WINDOW_PREGAME : UI_OPT_PREF_WINDOW;
        const unsigned other = style ? UI_OPT_PREF_WINDOW : UI_OPT_PREF_WINDOW_PREGAME;
        PrefWindow before = {};
        PrefGetWindow(other, &before);
        FrameId window = Window(style);
        FrameSetRect(window, {120, 80}, {500, 400});
        Pass();
        // The new rectangle alone is not what this test relies on: the end of the move is sent
        // explicitly, since that is when the placement is stored.
        FrameSendObj(FrameGetObject(window), FRAME_MSG_NC_TRACK_END, nullptr, nullptr);  // a move ended
        PrefWindow stored = {};
        PrefGetWindow(pref, &stored);
        // The open bit is masked out, as it tells whether the window is open and not where it
        // stands.
        EXPECT_EQ(stored.flags & ~PREF_WINDOW_OPEN, 12u) << style;
        PrefWindow after = {};
        PrefGetWindow(other, &after);
        EXPECT_TRUE(PrefWindowEqual(before, after)) << style;
        FrameDestroy(window);

        // Created directly and not with Window(), whose fixed rectangle would hide the stored one.
        // The values checked below are those of the move: 120, 80 and 500 x 400.
        window = FrameCreate(Parent(), style, 0, UiOptionsProc, 0, L"Options");
        Pass();
        Vec2 pos = {}, size = {};
        FrameGetLayoutInfo(window, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(pos.x, 120) << style;
        EXPECT_EQ(pos.y, 80) << style;
        EXPECT_EQ(size.x, 500) << style;
        EXPECT_EQ(size.y, 400) << style;
        FrameDestroy(window);
    }
}

}  // namespace
