// The map window's viewport: wheel zoom kept in the game-UI context, the
// centre clamped into the bounds, frame points to map points, and following
// the player with the hold-off a drag leaves.
#include "wmfixture.h"

#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/map/wmviewport.h"

namespace wmviewport_test {

using namespace wmtest;

constexpr uint32_t MAP = 40;

class WmViewportTest : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        GmContextCreate();
        // A game map of world 1 (area 286, 190 to 1536, 1440) with an
        // explorable rectangle of 400 x 300 map units.
        MissionClientData& row = Mission(MAP, 1, 3, 0, 700, 600);
        const uint32_t rect[4] = {500, 400, 900, 700};
        memcpy(row.worldMapRect2, rect, sizeof(rect));
        EnterMap(MAP, MISSION_MAP_GAME);
    }
    void TearDown() override {
        GmContextDestroy();
        WmTest::TearDown();
    }
    WmViewport Floating(Vec2 size = {400, 300}) {
        WmViewport v;
        WmViewportInit(&v, false);
        v.viewSize = size;
        return v;
    }
};

TEST_F(WmViewportTest, WheelZoomsHalfAStepANotchWithinItsRangeAndPersists) {
    WmViewport v = Floating();
    EXPECT_EQ(WmViewportGetZoom(&v), 1.0f);
    WmViewportWheel(&v, 120);
    EXPECT_EQ(WmViewportGetZoom(&v), 1.5f);
    for (int i = 0; i < 10; ++i)
        WmViewportWheel(&v, 120);
    EXPECT_EQ(WmViewportGetZoom(&v), WM_ZOOM_MAX);
    WmViewportWheel(&v, -120 * 3);
    EXPECT_EQ(WmViewportGetZoom(&v), 2.0f);
    // Reopened: the game-UI context kept it.
    WmViewport again = Floating();
    EXPECT_EQ(WmViewportGetZoom(&again), 2.0f);
    for (int i = 0; i < 10; ++i)
        WmViewportWheel(&again, -120);
    EXPECT_EQ(WmViewportGetZoom(&again), WM_ZOOM_MIN);
    // An inset stays at 1 and leaves the floating window's zoom alone.
    WmViewportSetZoom(&again, 3.0f);
    WmViewport inset;
    WmViewportInit(&inset, true);
    WmViewportWheel(&inset, 240);
    EXPECT_EQ(WmViewportGetZoom(&inset), 1.0f);
    EXPECT_EQ(GmContextGet()->worldMapZoom, 3.0f);
}

TEST_F(WmViewportTest, CentreStaysInsideTheBoundsAndNarrowBoundsKeepItInTheMiddle) {
    WmViewport v = Floating({400, 300});
    // World 1's bounds: 286..1536 x 190..1440; the view 400 x 300 at zoom 1.
    EXPECT_EQ(v.bounds.x0, 286u);
    EXPECT_EQ(v.bounds.y1, 1440u);
    WmViewportSetCenter(&v, {0, 5000}, true);
    EXPECT_EQ(v.centre.x, 286.0f + 200);
    EXPECT_EQ(v.centre.y, 1440.0f - 150);
    WmViewportSetCenter(&v, {900, 800}, true);
    EXPECT_EQ(v.centre.x, 900.0f);
    // A view wider than the bounds centres on their middle whatever is asked.
    WmViewport wide = Floating({2000, 300});
    WmViewportSetCenter(&wide, {300, 800}, true);
    EXPECT_EQ(wide.centre.x, (286.0f + 1536) / 2);
    EXPECT_EQ(wide.centre.y, 800.0f);
    // Frame points: the right edge and the top of the window.
    const WmPoint p = WmViewportPointFromFrame(&v, {1, 1});
    EXPECT_EQ(p.x, 1100.0f);
    EXPECT_EQ(p.y, 650.0f);
    // An inset shows the mission's rectangle whatever it is asked.
    WmViewport inset;
    WmViewportInit(&inset, true);
    inset.viewSize = {400, 300};
    WmViewportSetCenter(&inset, {1200, 1200}, true);
    EXPECT_EQ(inset.centre.x, 700.0f);
    EXPECT_EQ(inset.centre.y, 550.0f);
}

TEST_F(WmViewportTest, TheViewFollowsThePlayerButNotForASecondAfterADrag) {
    WmViewport v = Floating();
    WmViewportSetCenter(&v, {700, 550}, true);
    // The player walks: the target follows, the centre eases after it.
    WmViewportStep(&v, {760, 550}, false, false, 0.1f);
    EXPECT_EQ(v.target.x, 760.0f);
    EXPECT_GT(v.centre.x, 700.0f - 1e-3f);
    // Dragging while the player moves holds the view for a second.
    WmViewportSetCenter(&v, {600, 550}, true);
    WmViewportStep(&v, {780, 550}, true, false, 0.1f);
    EXPECT_EQ(v.holdOff, WM_FOLLOW_HOLD);
    WmViewportStep(&v, {800, 550}, false, false, 0.5f);
    EXPECT_EQ(v.target.x, 600.0f);
    WmViewportStep(&v, {820, 550}, false, false, 0.45f);
    EXPECT_EQ(v.target.x, 600.0f);
    WmViewportStep(&v, {840, 550}, false, false, 0.1f);
    EXPECT_EQ(v.target.x, 840.0f);
    // A player standing still is not followed back.
    WmViewportSetCenter(&v, {600, 550}, true);
    WmViewportStep(&v, {840, 550}, false, false, 0.1f);
    EXPECT_EQ(v.target.x, 600.0f);
}

TEST_F(WmViewportTest, AnObserverIsFollowedOnlyOutOfTheInnerBoxAndSixSecondsAfterADrag) {
    EnterMap(MAP, MISSION_MAP_GAME, 1);
    WmViewport v = Floating();
    EXPECT_TRUE(v.local);  // observers see the map's own picture
    v.bounds = {0, 0, 4000, 4000};
    WmViewportSetCenter(&v, {1000, 1000}, true);
    // Visible 800..1200 x 850..1150; the inner box is 37.5 in from each side.
    WmViewportStep(&v, {1150, 1000}, false, true, 0.1f);
    EXPECT_EQ(v.target.x, 1000.0f);
    WmViewportStep(&v, {1170, 1000}, false, true, 0.1f);
    EXPECT_EQ(v.target.x, 1170.0f);
    WmViewportSetCenter(&v, {1000, 1000}, true);
    WmViewportStep(&v, {1000, 1000}, true, true, 0.1f);
    EXPECT_EQ(v.holdOff, WM_FOLLOW_HOLD_OBSERVER);
    WmViewportStep(&v, {1500, 1000}, false, true, 5.9f);
    EXPECT_EQ(v.target.x, 1000.0f);
    WmViewportStep(&v, {1500, 1000}, false, true, 0.2f);
    EXPECT_EQ(v.target.x, 1500.0f);
}

}  // namespace wmviewport_test
