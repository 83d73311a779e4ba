// The floating map window over the real character and mission clients fed
// by the server's messages: the wheel zooms half a step a notch within its
// range and the zoom outlives the window, a drag with the first button
// moves the map with the pointer, a drop of drag kind 0 inside the map
// tells the parent the world point, and the game view's floating dialog 23
// is this window.
#include "gmskfixture.h"

#include <set>

#include "engine/frame/frameint.h"
#include "vx/main/mainstart.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/uigame.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlayers.h"
#include "vx/ui/game/map/wmwindow.h"
#include "vx/ui/game/map/wmworld.h"
#include "vx/ui/game/map/wmtags.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmapi.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "engine/map/map.h"
#include "engine/map/mapint.h"
#include "base/rtl/prop.h"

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
    WmLayerInfo Info() {
        WmLayerInfo info = {};
        FrameSendMsg(window, WM_WINDOW_MSG_INSPECT, nullptr, &info);
        return info;
    }
    const WmMarkerSlot& Slot(uint32_t marker) {
        static WmMarkerSlot s_none = {};
        info = Info();
        return marker < info.slotCount ? info.slots[marker] : s_none;
    }
    // The world point of a map point, and the screen point (y up) where the
    // window shows it: the window's middle is at 400, 250.
    Vec2 World(WmPoint p) const { return WmPointToWorld(WmMissionGetRect(map), p); }
    Vec2 Screen(WmPoint p) {
        const WmPoint c = Centre();
        const float z = Zoom();
        return {400 + (p.x - c.x) * z, 250 - (p.y - c.y) * z};
    }
    void SendMarker(uint32_t id, WmPoint at, uint32_t flags, const wchar_t* name = L"") {
        const Vec2 w = World(at);
        Send(game::charmsg::Marker(id, w.x, w.y, 0, flags, 0, name));
    }
    // Explored-cell bits wide enough for block (bx, by), nothing explored.
    void ExploreBits(uint32_t bx, uint32_t by) {
        Send(game::charmsg::Words(138, {(bx / 32 + 1) * 32, by + 2, 0}));
    }
    // A press at a map point followed by a drag: whether the map moved.
    bool PressDrags(WmPoint at) {
        const Vec2 s = Screen(at);
        const WmPoint before = Centre();
        Press(s);
        MoveTo({s.x + 30, s.y}, 1);
        Release({s.x + 30, s.y});
        Pass();
        const WmPoint after = Centre();
        return after.x != before.x;
    }
    WmLayerInfo info = {};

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

// Markers: one whose always-shown bit is clear hides (and takes no click)
// until its block is explored; sixteen images fill a page and the
// seventeenth opens the next; a marker removed and added again at its
// index keeps its image; an index past the marker table is refused.
TEST_F(MapWindowTest, MarkersShowWhereExploredAndPackSixteenToAPage) {
    Open();
    const WmPoint c = Centre();
    const WmPoint hidden = {c.x + 60, c.y + 20};
    ExploreBits((uint32_t)(hidden.x / 32), (uint32_t)(hidden.y / 32));
    SendMarker(1, hidden, 0, L"Gate");
    for (uint32_t id = 2; id <= 17; ++id)
        SendMarker(id, {c.x - 100, c.y - 80}, 1);
    Pass();
    info = Info();
    ASSERT_TRUE(info.markerLayer);
    EXPECT_EQ(info.markerPages, 2u);
    EXPECT_FALSE(Slot(1).shown);
    EXPECT_TRUE(Slot(2).shown);
    EXPECT_EQ(Slot(1).image, 0u);
    EXPECT_EQ(Slot(17).image, 16u);
    EXPECT_TRUE(PressDrags(hidden)) << "a hidden marker takes no click";

    Send(game::charmsg::Words(139, {(uint32_t)(hidden.x / 32), (uint32_t)(hidden.y / 32)}));
    Pass();
    EXPECT_TRUE(Slot(1).shown);
    EXPECT_FALSE(PressDrags(hidden)) << "a shown marker takes the press";

    Send(game::charmsg::Words(141, {5}));
    Pass();
    EXPECT_FALSE(Slot(5).shown);
    EXPECT_EQ(Slot(5).markerId, 5u);
    SendMarker(5, {c.x - 100, c.y - 80}, 1);
    SendMarker(18, {c.x - 100, c.y - 80}, 1);
    Pass();
    EXPECT_EQ(Slot(5).image, 4u);
    EXPECT_TRUE(Slot(5).shown);
    EXPECT_EQ(Slot(18).image, 17u);
    EXPECT_EQ(Info().markerPages, 2u);

    const UiMsgMarker past = {CHAR_MARKER_ID_LIMIT + 7};
    UiMsgBroadcast<UI_MSG_MARKER_CHANGED>(&past);
    Pass();
    EXPECT_EQ(Info().slotCount, 19u);
    EXPECT_NE(Log().find("marker 1031 is past the marker table"), std::string::npos);
}

// Icons keep 32 pixels on screen at every zoom; a marker's hit radius is
// 13 pixels, whatever the zoom.
TEST_F(MapWindowTest, MarkerIconsAndTheirReachKeepTheirScreenSize) {
    Open();
    const WmPoint c = Centre();
    SendMarker(1, c, 1);
    Pass();
    EXPECT_FLOAT_EQ(Info().markerHalfSize, 16.0f);
    Mouse(EVENT_MOUSE_WHEEL, 240, {400, 250}, 0);
    Pass();
    ASSERT_EQ(Zoom(), 2.0f);
    EXPECT_FLOAT_EQ(Info().markerHalfSize, 8.0f);
    const WmPoint at = Centre();
    SendMarker(1, at, 1);
    Pass();
    EXPECT_FALSE(PressDrags({at.x + 12 / Zoom(), at.y}));
    EXPECT_TRUE(PressDrags({at.x + 14 / Zoom(), at.y}));
}

// Flags: the party's from the marked position, the heroes' in the hero
// table's order (agent 50 is the first hero, 60 the second); the second
// row of the art within 384 world units of a visible marker; a command for
// an agent that is no hero moves no flag.
TEST_F(MapWindowTest, HeroFlagsFollowTheirCommandsAndMarkNearbyMarkers) {
    Open();
    info = Info();
    ASSERT_TRUE(info.flagLayer);
    EXPECT_FALSE(info.flagVisible[0] || info.flagVisible[1] || info.flagVisible[2] || info.flagVisible[3]);
    const WmPoint c = Centre();
    const Vec2 w = World(c);
    Send(MsgBuilder(101).U32(gmskfix::HERO_AGENT).F32(w.x).F32(w.y).U32(0));
    Send(MsgBuilder(102).F32(w.x + 1000).F32(w.y).U32(0));
    Pass();
    info = Info();
    EXPECT_TRUE(info.flagVisible[0]);
    EXPECT_TRUE(info.flagVisible[1]);
    EXPECT_FALSE(info.flagVisible[2]);
    EXPECT_NEAR(info.flagPoint[1].x, c.x, 0.01f);
    EXPECT_NEAR(info.flagPoint[0].x, c.x + 1000 / 96.0f, 0.01f);
    EXPECT_EQ(info.flagRow[1], 0u);

    struct Case {
        float    offset;  // world units east of the flag
        uint32_t flags;
        uint32_t row;
    } cases[] = {{380, 1, 1}, {390, 1, 0}, {100, 0, 0}};
    for (const Case& k : cases) {
        Send(game::charmsg::Marker(1, w.x + k.offset, w.y, 0, k.flags, 0, L""));
        Pass();
        EXPECT_EQ(Info().flagRow[1], k.row) << k.offset << " flags " << k.flags;
    }

    const UiMsgHeroCommandMove stranger = {gmskfix::CONTROLLED, w.x, w.y + 500, 0, 0};
    UiMsgBroadcast<UI_MSG_HERO_COMMAND_MOVE>(&stranger);
    Pass();
    info = Info();
    EXPECT_FALSE(info.flagVisible[3]);
    EXPECT_NEAR(info.flagPoint[1].y, c.y, 0.01f);
}

// An observer sees every agent as a dot of 7 pixels (at any zoom), a ring on
// the followed agent; clicking a dot selects its agent and starts no drag,
// and the focus change that comes back does not move the map (another one
// does).
TEST_F(MapWindowTest, AnObserverSeesEveryAgentAsADotAndClicksOne) {
    constexpr AgentId OTHER = 80;
    constexpr float SIDE = 384 * 96;  // the loaded map: 384 map units a side
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* loaded = MapCreateEmpty(MAP_TYPE_CLIENT, SIDE, SIDE, &progress);
    MapProgressFree(&progress);
    ASSERT_TRUE(loaded);
    PropContextSetSlot(PROP_SLOT_MAP, loaded);
    Send(MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(1));
    ASSERT_TRUE(MissionCliIsObserver());
    server->Create(agt::Scripter::Standing(OTHER, 2000, 3000));
    AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5, 5);
    AvCreateChar(OTHER, gmskfix::PLAYER + 7);
    AvSetControlledAgent(gmskfix::CONTROLLED);
    AvUpdate(0.1f);
    Open();
    Pass();
    info = Info();
    ASSERT_TRUE(info.agentLayer);
    ASSERT_TRUE(info.imageLayer) << "observers see the map's own picture";
    EXPECT_FLOAT_EQ(Zoom(), WM_ZOOM_LOCAL);
    std::set<AgentId> seen(info.dotAgents, info.dotAgents + info.dots);
    EXPECT_EQ(seen, (std::set<AgentId>{gmskfix::CONTROLLED, OTHER}));
    EXPECT_FLOAT_EQ(info.dotHalfSize, 7.0f / WM_ZOOM_LOCAL);
    EXPECT_EQ(info.ringAgent, gmskfix::CONTROLLED);

    // Pan away first, so a re-centre would show.
    Press({500, 300});
    MoveTo({540, 300}, 1);
    Release({540, 300});
    Pass();
    const WmPoint panned = Info().target;
    const Vec2 dot = Screen({(2000 + SIDE / 2) / 96, (SIDE / 2 - 3000) / 96});  // the map lies around 0, 0
    record.Take();
    Press(dot);
    MoveTo({dot.x + 30, dot.y}, 1);
    Release({dot.x + 30, dot.y});
    Pass();
    EXPECT_EQ(record.Take("ui GmviewAction"), std::vector<std::string>{"ui GmviewAction 6 80"});
    const UiMsgAgent focus = {OTHER};
    UiMsgBroadcast<UI_MSG_CONTROLLED_AGENT_CHANGED>(&focus);
    Pass();
    EXPECT_EQ(Info().target.x, panned.x) << "no drag, no jump";
    UiMsgBroadcast<UI_MSG_CONTROLLED_AGENT_CHANGED>(&focus);
    Pass();
    EXPECT_NE(Info().target.x, panned.x) << "a focus change from elsewhere re-centres";

    Mouse(EVENT_MOUSE_WHEEL, 120, {400, 250}, 0);
    Pass();
    EXPECT_FLOAT_EQ(Info().dotHalfSize, 7.0f / Zoom());
    FrameDestroy(window);
    window = 0;
    Pass();
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    MapObjectDestroy(loaded);
}

// The inset's callout: a wedge towards its anchor on each side the anchor
// lies beyond, none while it lies inside.
TEST_F(MapWindowTest, TheInsetsCalloutPointsOutOfEachSideItsAnchorIsBeyond) {
    parent = Parent();
    window = Control(parent, MapWindowProc, 0x20 | WM_WINDOW_STYLE_INSET | 0x300, {200, 100}, {400, 300}, 6);
    Pass();
    struct Case {
        Vec2     anchor;  // in the parent, which is the screen
        unsigned triangles;
    } cases[] = {{{400, 250}, 0}, {{400, 500}, 1}, {{100, 250}, 1}, {{700, 500}, 2}, {{100, 50}, 2}};
    for (const Case& c : cases) {
        FrameSendMsg(window, WM_WINDOW_MSG_SET_ANCHOR, &c.anchor, nullptr);
        Pass();
        EXPECT_EQ(Info().calloutTriangles, c.triangles) << c.anchor.x << ", " << c.anchor.y;
    }
    Mouse(EVENT_MOUSE_WHEEL, 120, {400, 250}, 0);
    EXPECT_EQ(Zoom(), 1.0f) << "an inset does not zoom";
}

}  // namespace wmwindow_test

namespace wmwindow_test {

// The world map screen through the game view's own table: key action 140
// opens it as child 133 in the near view round the player; a click released
// at once zooms out over 0.4 s to the far view; a double-clicked tag of a
// reachable location asks to travel there, and the screen closes itself
// half a second later.
class WorldMapScreenTest : public MapWindowTest {
protected:
    void Roll(uint32_t ms) {
        for (uint32_t at = 0; at < ms; at += 20) {
            TimeAdvance(20);
            Pass(20);
        }
    }
    WmWorldInfo Inspect(FrameId screen) {
        WmWorldInfo info = {};
        FrameSendMsg(screen, WM_WORLD_MSG_INSPECT, nullptr, &info);
        return info;
    }
};

TEST_F(WorldMapScreenTest, ZoomsOutOnAClickAndTravelsOnADoubleClickedTag) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return MissionCliGetMapWorld(); };
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const uint32_t world = ConstMissionGetClientData(map)->regionKind;
    ASSERT_EQ(MissionCliGetMapWorld(), world);
    Send(game::charmsg::Words(152, {map, 1}));  // the current map unlocked: it may be travelled to
    GmViewKeyDown(view, GMVIEW_KEY_WORLD_MAP, 0);
    Roll(400);
    const FrameId screen = FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(FrameHasClass(screen, MapWorldProc));
    WmWorldInfo info = Inspect(screen);
    ASSERT_TRUE(info.zoomable) << "world " << world;
    EXPECT_EQ(info.state, (uint32_t)WM_WORLD_NEAR);
    EXPECT_EQ(info.blend, 1.0f);
    EXPECT_NEAR(info.viewRect.x1 - info.viewRect.x0, 1024, 0.5f) << "a map unit a UI unit";

    // A press and release in place: after 0.2 s the zoom-out starts; the
    // blend follows the smooth step and ends in the far view.
    Press({512, 384});
    Release({512, 384});
    Roll(240);
    info = Inspect(screen);
    EXPECT_EQ(info.state, (uint32_t)WM_WORLD_ZOOMING_OUT);
    Roll(500);
    info = Inspect(screen);
    EXPECT_EQ(info.state, (uint32_t)WM_WORLD_FAR);
    EXPECT_EQ(info.blend, 0.0f);
    const WorldData* w = ConstWorldGetData(world);
    EXPECT_NEAR(info.viewRect.y1 - info.viewRect.y0, (float)(w->area[3] - w->area[1]), 1.0f) << "the world fits";
    EXPECT_GT(info.tags, 0u);

    // The current map's tag, double-clicked: travel with the map's own
    // territory and language, then the screen asks to be closed.
    const FrameId tag = FrameGetChild(screen, WM_WORLD_CHILD_TAG_FIRST + (int32_t)map);
    ASSERT_TRUE(tag) << map;
    record.Take();
    FrameNotify(tag, WM_TAG_NOTIFY_DOUBLE_CLICK, 0, 0);
    const std::vector<std::string> sent = record.Take("ui TravelToDistrict");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("ui TravelToDistrict " + std::to_string(map) + " ", 0), 0u) << sent[0];
    EXPECT_TRUE(GmViewGetState().flags & GMVIEW_FLAG_WORLD_MAP_OPEN);
    Roll(600);
    EXPECT_FALSE(GmViewGetState().flags & GMVIEW_FLAG_WORLD_MAP_OPEN) << "closed through its close notification";
    FrameDestroy(view);
    Pass();
}

// A world too small to zoom (world 1: 1250 units a side, wider than the
// screen) still pans with a drag of the left button; only the zoom-out
// click is left out.
TEST_F(WorldMapScreenTest, ASmallWorldPansWithALeftDragAndNeverZooms) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return 1u; };
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    GmViewKeyDown(view, GMVIEW_KEY_WORLD_MAP, 0);
    Roll(400);
    const FrameId screen = FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(screen);
    WmWorldInfo info = Inspect(screen);
    ASSERT_FALSE(info.zoomable);
    ASSERT_EQ(info.state, (uint32_t)WM_WORLD_NEAR);
    const WmPoint before = info.centre;
    // Towards the world's middle, where the centre has room to move; the
    // map follows the pointer, so the centre moves against it.
    const WorldData* w = ConstWorldGetData(1);
    const float dx = before.x > (float)(w->area[0] + w->area[2]) / 2 ? 30.0f : -30.0f;
    Press({512, 384});
    MoveTo({512 + dx / 3, 384}, 1);
    EXPECT_EQ(Inspect(screen).state, (uint32_t)WM_WORLD_PANNING);
    MoveTo({512 + dx, 384}, 1);
    Release({512 + dx, 384});
    Pass();
    info = Inspect(screen);
    EXPECT_EQ(info.state, (uint32_t)WM_WORLD_NEAR) << "the release ends the pan";
    EXPECT_NEAR(info.centre.x, before.x - dx, 0.5f);
    EXPECT_NEAR(info.centre.y, before.y, 0.5f);

    Press({512, 384});
    Release({512, 384});
    Roll(600);
    EXPECT_EQ(Inspect(screen).state, (uint32_t)WM_WORLD_NEAR) << "a click does not zoom";
    FrameDestroy(view);
    Pass();
}

// A tag's images follow the progress the server reports while the screen
// is open: a mission's completion and bonus add their images.
TEST_F(WorldMapScreenTest, ATagsImagesFollowTheProgressTheServerReports) {
    uint32_t m = MISSIONS;
    for (uint32_t i = 1; i < MISSIONS && m == MISSIONS; ++i) {
        const MissionClientData* row = ConstMissionGetClientData(i);
        if (row->regionKind <= 5 && !(row->flags & (WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT)) &&
            GmMissionGetDisplayType(i) == 5)
            m = i;
    }
    ASSERT_LT(m, MISSIONS) << "a mission location";
    parent = Parent();
    const FrameId stack = Control(parent, MapLocationImagesProc, 0x300, {100, 100}, {64, 64}, 0, m);
    ASSERT_TRUE(stack);
    auto images = [&] {
        unsigned n = 0;
        while (FrameGetChild(stack, 0x1000000 + (int32_t)n))
            ++n;
        return n;
    };
    auto expected = [&] {
        TArray<WmTagToken> tokens;
        WmTagTokens(WmTagStateOf(m, false, false), &tokens);
        return tokens.Count();
    };
    const unsigned before = images();
    EXPECT_EQ(before, expected());
    Send(game::charmsg::Words(148, {m, 3}));  // completed, with its bonus
    Pass();
    EXPECT_EQ(images(), expected()) << "mission " << m;
    EXPECT_GT(images(), before);
    FrameDestroy(stack);
    Pass();
}

}  // namespace wmwindow_test
