// The floating map window over the real character and mission clients fed
// by the server's messages: the wheel zooms half a step a notch within its
// range and the zoom outlives the window, a drag with the first button
// moves the map with the pointer, a drop of drag kind 0 inside the map
// tells the parent the world point, and the game view's floating dialog 23
// is this window.
#include "gmskfixture.h"

#include "engine/frame/frameint.h"
#include "vx/main/mainstart.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/uigame.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmwindow.h"

namespace wmwindow_test {

using game::MsgBuilder;

class MapWindowTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        SkillListContextDestroy();  // the game-UI context makes its own
        GmContextCreate();
        MainLinksInstall();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        map = MapInsideItsWorld();
        ASSERT_LT(map, MISSIONS);
        Send(MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0));
        record.Take();
    }
    void TearDown() override {
        if (window)
            FrameDestroy(window);
        Pass();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        MainLinksRemove();
        GmContextDestroy();
        SkillListContextCreate();
        SkillTest::TearDown();
    }
    // The window at 200, 100 (400 x 300 units) under a recording parent.
    void Open() {
        parent = Parent();
        RecordNotifications(parent);
        window = Control(parent, MapWindowProc, 0x20, {200, 100}, {400, 300}, 7);
        Pass();
    }
    WmPoint Centre() {
        float c[2] = {0, 0};
        FrameSendMsg(window, WM_WINDOW_MSG_GET_CENTER, nullptr, c);
        return {c[0], c[1]};
    }
    static float Zoom() { return GmContextGet()->worldMapZoom; }

    // A map whose explorable rectangle lies well inside its world's area,
    // so the view can pan.
    static uint32_t MapInsideItsWorld() {
        for (uint32_t m = 1; m < MISSIONS; ++m) {
            const MissionClientData* row = ConstMissionGetClientData(m);
            const WorldData* world = row->regionKind < WORLDS ? ConstWorldGetData(row->regionKind) : nullptr;
            const uint32_t* r = row->worldMapRect2;
            if (world && (row->flags & (1u << 18)) == 0 && r[0] > world->area[0] + 400 && r[2] + 400 < world->area[2] &&
                r[1] > world->area[1] + 400 && r[3] + 400 < world->area[3])
                return m;
        }
        return MISSIONS;
    }
    uint32_t map = MISSIONS;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
    FrameId                parent = 0, window = 0;
};

TEST_F(MapWindowTest, WheelZoomsWithinItsRangeAndTheZoomOutlivesTheWindow) {
    Open();
    ASSERT_TRUE(window);
    EXPECT_EQ(Zoom(), 1.0f);
    Mouse(EVENT_MOUSE_WHEEL, 120, {400, 250}, 0);
    Pass();
    EXPECT_EQ(Zoom(), 1.5f);
    for (int i = 0; i < 8; ++i)
        Mouse(EVENT_MOUSE_WHEEL, 120, {400, 250}, 0);
    EXPECT_EQ(Zoom(), 3.5f);
    FrameDestroy(window);
    Pass();
    window = Control(parent, MapWindowProc, 0x20, {200, 100}, {400, 300}, 7);
    Pass();
    EXPECT_EQ(Zoom(), 3.5f);
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120 * 20, {400, 250}, 0);
    EXPECT_EQ(Zoom(), 1.0f);
}

TEST_F(MapWindowTest, TheTitleNamesTheMap) {
    Open();
    const uint32_t name = ConstMissionGetClientData(map)->nameText;
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(window)), "55784(c1=699,c2=" + std::to_string(name) + ")");
}

TEST_F(MapWindowTest, DraggingMovesTheMapWithThePointer) {
    Open();
    const WmPoint before = Centre();
    Press({400, 250});
    MoveTo({440, 230}, 1);
    Pass();
    Release({440, 230});
    Pass();
    const WmPoint after = Centre();
    // 40 units right and 20 down at zoom 1: the map under the pointer went
    // with it, so the centre moved 40 left and 20 down in map y (up on screen).
    EXPECT_NEAR(after.x, before.x - 40, 0.5f) << before.x;
    EXPECT_NEAR(after.y, before.y - 20, 0.5f) << before.y;
}

// With the developer privilege and both modifier bits a click sends the
// world point and starts no drag; without the privilege it drags.
TEST_F(MapWindowTest, ADevelopersClickSendsTheWorldPointAndNothingElse) {
    Open();
    record.Take();
    const WmPoint before = Centre();
    auto click = [&](uint32_t mods) {
        MoveTo({400, 250});
        EventMouse e = {0, 0, 400 / 1024.0f, 250 / 768.0f, 1, mods};
        FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e));
        MoveTo({440, 250}, 1);
        Release({440, 250});
        Pass();
    };
    Send(game::charmsg::Words(365, {2}));
    ASSERT_TRUE(MissionCliIsDeveloper());
    click(0x6);
    const std::vector<std::string> sent = record.Take("char map point");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("char map point ", 0), 0u) << sent[0];
    EXPECT_EQ(Centre().x, before.x);  // no drag
    click(0x2);                       // one modifier: a drag
    EXPECT_TRUE(record.Take("char map point").empty());
    EXPECT_NEAR(Centre().x, before.x - 40, 0.5f);
}

TEST_F(MapWindowTest, TheGameViewsMapDialogIsThisWindow) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const FrameId dialog = GmViewShowFloatingDialog(view, GMVIEW_DLG_MAP_WINDOW, true, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, MapWindowProc));
    Pass();
    FrameDestroy(view);
    Pass();
}

}  // namespace wmwindow_test
