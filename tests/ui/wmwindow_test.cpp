// The floating map window over the real character and mission clients fed
// by the server's messages: the wheel zooms half a step a notch within its
// range and the zoom outlives the window, a drag with the first button
// moves the map with the pointer, a drop of drag kind 0 inside the map
// tells the parent the world point, and the game view's floating dialog 23
// is this window.
#include "gmskfixture.h"

#include <map>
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
#include "vx/ui/game/map/wminfo.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/uilanguage.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmapi.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "engine/map/map.h"
#include "engine/map/mapint.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"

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
    // The game view, then its world map screen opened by the map key (the
    // current map unlocked first when asked): the screen, 0 without one.
    FrameId OpenScreen(FrameId* view, bool unlock) {
        *view = uih::GameViewCreate();
        if (!*view)
            return 0;
        Pass();
        if (unlock)
            Send(game::charmsg::Words(152, {map, 1}));  // it may be travelled to
        GmViewKeyDown(*view, GMVIEW_KEY_WORLD_MAP, 0);
        Roll(400);
        return FrameGetChild(*view, GMVIEW_CHILD_WORLD_MAP);
    }
};

TEST_F(WorldMapScreenTest, ZoomsOutOnAClickAndTravelsOnADoubleClickedTag) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return MissionCliGetMapWorld(); };
    TLinksSwap<GmViewLinks> swap(links);
    const uint32_t world = ConstMissionGetClientData(map)->regionKind;
    ASSERT_EQ(MissionCliGetMapWorld(), world);
    FrameId view = 0;
    const FrameId screen = OpenScreen(&view, true);
    ASSERT_TRUE(view);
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
    FrameId view = 0;
    const FrameId screen = OpenScreen(&view, false);
    ASSERT_TRUE(view);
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

// A child 3 of the screen that answers where to travel: map
// g_travelSourceMap, territory 2, language 4, district 1.
uint32_t g_travelSourceMap = 0;
int32_t TravelSourceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == WM_WORLD_MSG_TRAVEL_QUERY && reply) {
        *(WmWorldTravel*)reply = {g_travelSourceMap, 2, 4, 1};
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The screen's travel dialog beside a clicked tag: Travel sends the
// dialog's choice, a developer's key sends the world point under the
// pointer, and a child 3 that notifies 11 travels where it answers.
TEST_F(WorldMapScreenTest, AClickedTagOpensItsTravelDialogBesideItAndTravelsWithItsChoice) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return MissionCliGetMapWorld(); };
    TLinksSwap<GmViewLinks> swap(links);
    FrameId view = 0;
    const FrameId screen = OpenScreen(&view, true);
    ASSERT_TRUE(view);
    ASSERT_TRUE(screen);
    ASSERT_EQ(Inspect(screen).state, (uint32_t)WM_WORLD_NEAR);
    const FrameId tag = FrameGetChild(screen, WM_WORLD_CHILD_TAG_FIRST + (int32_t)map);
    ASSERT_TRUE(tag) << map;

    FrameNotify(tag, WM_TAG_NOTIFY_CLICK, 0, 0);
    Pass();
    const FrameId info = FrameGetChild(screen, WM_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    EXPECT_TRUE(FrameHasClass(info, MapInfoProc));
    // 28 units from the location's point (the tag's centre) on both axes,
    // on the side towards the screen's middle.
    const FrameRectF t = Placed(tag), d = Placed(info);
    const Vec2 at = {(t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2};
    EXPECT_NEAR(at.x < 512 ? d.x0 - at.x : at.x - d.x1, 28, 0.5f) << at.x;
    EXPECT_NEAR(at.y < 384 ? d.y0 - at.y : at.y - d.y1, 28, 0.5f) << at.y;
    // A second click replaces the dialog.
    FrameNotify(tag, WM_TAG_NOTIFY_CLICK, 0, 0);
    Pass();
    const FrameId second = FrameGetChild(screen, WM_WORLD_CHILD_INFO);
    ASSERT_TRUE(second);
    EXPECT_NE(second, info);

    // The player picks district 3 of the map's own territory, then Travel.
    const FrameId district = FrameGetChild(second, WM_INFO_CHILD_DISTRICT);
    ASSERT_TRUE(district);
    int32_t territory = 0;
    uint32_t language = 0;
    UiGetMissionTerritoryLanguage(map, &territory, &language);
    const UiDistrict chosen = {map, territory, (int32_t)language, 3};
    FrameNotify(district, UI_CTL_DISTRICT_NOTIFY_CHOSEN, (uintptr_t)&chosen, 0);
    record.Take();
    FrameNotify(FrameGetChild(second, WM_INFO_CHILD_TRAVEL), 6, 0, 0);
    const std::vector<std::string> sent = record.Take("ui TravelToDistrict");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("ui TravelToDistrict " + std::to_string(map) + " " + std::to_string(territory) + " " +
                                std::to_string(language) + " 3", 0),
              0u)
        << sent[0];
    EXPECT_FALSE(FrameGetChild(screen, WM_WORLD_CHILD_INFO)) << "the dialog goes with its request";

    // Child 3 that asks to travel is asked where to.
    g_travelSourceMap = map;
    const FrameId source = FrameCreate(screen, 0, WM_WORLD_CHILD_TRAVEL_SOURCE, TravelSourceProc, 0, nullptr);
    ASSERT_TRUE(source);
    FrameNotify(source, WM_WORLD_NOTIFY_TRAVEL_SOURCE, 0, 0);
    EXPECT_EQ(record.Take("ui TravelToDistrict"),
              std::vector<std::string>{"ui TravelToDistrict " + std::to_string(map) + " 2 4 1"});
    FrameDestroy(view);
    Pass();
}

// Rows standing in for the kinds of location the shipped tables lack,
// copied from the current map's (see TravelGoesByTheKindOfLocation).
std::map<unsigned, MissionClientData> g_kindRows;
const MissionClientData* KindRow(unsigned m) {
    auto it = g_kindRows.find(m);
    return it != g_kindRows.end() ? &it->second : ConstMissionGetClientData(m);
}

// A double-clicked location's travel by its kind: a guild hall by the
// hall's key, a redirect to its linked map, and nothing for a location
// reached through the port list or a redirect to no map (877).
TEST_F(WorldMapScreenTest, TravelGoesByTheKindOfLocation) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return MissionCliGetMapWorld(); };
    TLinksSwap<GmViewLinks> swap(links);
    FrameId view = 0;
    const FrameId screen = OpenScreen(&view, true);
    ASSERT_TRUE(view);
    ASSERT_TRUE(screen);

    const uint32_t hall = map + 1, port = map + 2, redirect = map + 3, nowhere = map + 4;
    ASSERT_LT(nowhere, MISSIONS);
    const MissionClientData base = *ConstMissionGetClientData(map);
    g_kindRows.clear();
    g_kindRows[hall] = base;
    g_kindRows[hall].mapType = 4;
    g_kindRows[port] = base;
    g_kindRows[port].flags |= WM_MISSION_FLAG_PORT_LIST;
    g_kindRows[redirect] = base;
    g_kindRows[redirect].flags |= WM_MISSION_FLAG_REDIRECT;
    g_kindRows[redirect].linkedMap = map;
    g_kindRows[nowhere] = base;
    g_kindRows[nowhere].flags |= WM_MISSION_FLAG_REDIRECT;
    g_kindRows[nowhere].linkedMap = WM_NO_MAP;
    WmLinks wm = LinksProgram<WmLinks>();
    wm.missionRow = KindRow;
    TLinksSwap<WmLinks> swapRows(wm);
    Send(game::charmsg::Words(152, {hall, 1}));
    Send(game::charmsg::Words(152, {port, 1}));

    // Each location double-clicked through a frame under its tag's code.
    auto doubleClick = [&](uint32_t m) {
        const FrameId tag = FrameCreate(screen, 0, WM_WORLD_CHILD_TAG_FIRST + (int32_t)m, nullptr, 0, nullptr);
        record.Take();
        FrameNotify(tag, WM_TAG_NOTIFY_DOUBLE_CLICK, 0, 0);
        FrameDestroy(tag);
        return record.Take("ui Travel");
    };
    const std::vector<std::string> byKey = doubleClick(hall);
    ASSERT_EQ(byKey.size(), 1u);
    EXPECT_EQ(byKey[0].rfind("ui TravelByKey", 0), 0u) << byKey[0];
    EXPECT_EQ(doubleClick(port), std::vector<std::string>{}) << "reached through the port list";
    const std::vector<std::string> linked = doubleClick(redirect);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].rfind("ui TravelToDistrict " + std::to_string(map) + " ", 0), 0u) << linked[0];
    EXPECT_EQ(doubleClick(nowhere), std::vector<std::string>{}) << "a redirect to no map";
    g_kindRows.clear();
    FrameDestroy(view);
    Pass();
}

TEST_F(WorldMapScreenTest, ADevelopersKeySendsTheWorldPointUnderThePointer) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    links.missionGetMapWorld = [] { return MissionCliGetMapWorld(); };
    TLinksSwap<GmViewLinks> swap(links);
    Send(game::charmsg::Words(365, {2}));
    ASSERT_TRUE(MissionCliIsDeveloper());
    FrameId view = 0;
    const FrameId screen = OpenScreen(&view, false);
    ASSERT_TRUE(view);
    ASSERT_TRUE(screen);
    const WmWorldInfo info = Inspect(screen);
    ASSERT_EQ(info.state, (uint32_t)WM_WORLD_NEAR);
    // The screen fills the view: frame point (512, 384) is the view's centre.
    MoveTo({512, 384});
    MoveTo({612, 484});
    record.Take();
    Key(0x54, 0x2);  // one modifier: nothing
    EXPECT_TRUE(record.Take("char map point").empty());
    Key(0x54, 0x6);
    const std::vector<std::string> sent = record.Take("char map point");
    ASSERT_EQ(sent.size(), 1u);
    const WmPoint p = {(info.viewRect.x0 + info.viewRect.x1) / 2 + 100,
                       (info.viewRect.y0 + info.viewRect.y1) / 2 - 100};  // map y grows south
    const Vec2 w = WmPointToWorld(WmMissionGetRect(map), p);
    float x = 0, y = 0;
    ASSERT_EQ(sscanf(sent[0].c_str(), "char map point %f %f", &x, &y), 2) << sent[0];
    EXPECT_NEAR(x, w.x, 96.5f);
    EXPECT_NEAR(y, w.y, 96.5f);
    FrameDestroy(view);
    Pass();
}

MissionClientData g_portRow = {};
uint32_t          g_portMap = MISSIONS;

// The travel dialog on its own over the shipped records: a port location
// travels to the chosen port, a guild hall has no district selector, a
// faction town nobody holds says so before its description.
// An image stack's hit test: whether a click at its middle passes through.
bool PassesThrough(FrameId stack) {
    int32_t result = -1;
    FrameMsgHitTest test = {{32, 32}, {64, 64}, &result};
    FrameSendObj(FrameGetObject(stack), FRAME_MSG_HIT_TEST, &test, nullptr);
    return result == 0;
}

// An observer's screen over a zoomable world opens far; through a zoom in
// and back out the tags are disabled and change to the target's look part
// way (an ordinary location's stack lets clicks through only in the far
// look).
TEST_F(WorldMapScreenTest, AnObserverOpensFarAndTagsWaitOutAZoomTakingTheTargetsLookOnTheWay) {
    Send(MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(1));
    ASSERT_TRUE(MissionCliIsObserver());
    // An ordinary location of world 2, unlocked so that it has a tag.
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(2, &count);
    uint32_t m = MISSIONS;
    for (unsigned i = 0; missions && i < count && m == MISSIONS; ++i) {
        const MissionClientData* row = ConstMissionGetClientData(missions[i]);
        if (!(row->flags & (WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT)) &&
            GmMissionGetDisplayType(missions[i]) != 2)
            m = missions[i];
    }
    ASSERT_LT(m, MISSIONS);
    Send(game::charmsg::Words(152, {m, 1}));
    parent = Parent();
    window = Control(parent, MapWorldProc, 0, {0, 0}, {1024, 768}, 133, 2);
    ASSERT_TRUE(window);
    Pass();
    WmWorldInfo info = Inspect(window);
    ASSERT_TRUE(info.zoomable);
    EXPECT_EQ(info.state, (uint32_t)WM_WORLD_FAR);
    EXPECT_EQ(info.blend, 0.0f);
    FrameId tag = FrameGetChild(window, WM_WORLD_CHILD_TAG_FIRST + (int32_t)m);
    ASSERT_TRUE(tag) << m;
    FrameId stack = FrameGetChild(tag, 0);
    ASSERT_TRUE(stack);
    EXPECT_TRUE(FrameIsEnabled(tag));
    EXPECT_TRUE(PassesThrough(stack)) << "far look";

    // A far click on the location zooms in round it: far look up to 0.4 of
    // the way, then near.
    const FrameRectF r = Placed(tag);
    const Vec2 at = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    // Mid-transition: the state, the tag disabled, and its look.
    auto during = [&](uint32_t state, bool farLook, const char* when) {
        EXPECT_EQ(Inspect(window).state, state) << when;
        EXPECT_FALSE(FrameIsEnabled(tag)) << when;
        EXPECT_EQ(PassesThrough(stack), farLook) << when;
    };
    Press(at);
    Release(at);
    Roll(60);
    during(WM_WORLD_ZOOMING_IN, true, "zooming in, early");
    Roll(140);
    during(WM_WORLD_ZOOMING_IN, false, "zooming in, the near look before the end");
    Roll(400);
    EXPECT_EQ(Inspect(window).state, (uint32_t)WM_WORLD_NEAR);
    // The near view keeps the tags in sight (the location is its centre).
    tag = FrameGetChild(window, WM_WORLD_CHILD_TAG_FIRST + (int32_t)m);
    ASSERT_TRUE(tag);
    stack = FrameGetChild(tag, 0);
    ASSERT_TRUE(stack);
    EXPECT_TRUE(FrameIsEnabled(tag));

    // A click zooms out: near look for the first fifth, then far.
    Press({512, 384});
    Release({512, 384});
    Roll(240);
    info = Inspect(window);
    ASSERT_LT(info.t, 0.2f);
    during(WM_WORLD_ZOOMING_OUT, false, "zooming out, early");
    Roll(120);
    during(WM_WORLD_ZOOMING_OUT, true, "zooming out, the far look before the end");
    Roll(400);
    EXPECT_EQ(Inspect(window).state, (uint32_t)WM_WORLD_FAR);
    EXPECT_TRUE(FrameIsEnabled(tag));
}

// Rows of three kinds of location made from one map's (see below).
std::map<unsigned, MissionClientData> g_lookRows;
const MissionClientData* LookRow(unsigned m) {
    auto it = g_lookRows.find(m);
    return it != g_lookRows.end() ? &it->second : ConstMissionGetClientData(m);
}

// In the far look an ordinary location lets clicks through while a port
// or a redirect stays clickable; near, all three are clickable.
TEST_F(WorldMapScreenTest, InTheFarLookOnlyPortsAndRedirectsTakeClicks) {
    const uint32_t plain = map, port = map + 1, redirect = map + 2;
    ASSERT_LT(redirect, MISSIONS);
    ASSERT_NE(GmMissionGetDisplayType(plain), 2u);
    const MissionClientData base = *ConstMissionGetClientData(map);
    g_lookRows.clear();
    g_lookRows[plain] = base;
    g_lookRows[plain].flags &= ~(WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT);
    g_lookRows[port] = g_lookRows[plain];
    g_lookRows[port].flags |= WM_MISSION_FLAG_PORT_LIST;
    g_lookRows[redirect] = g_lookRows[plain];
    g_lookRows[redirect].flags |= WM_MISSION_FLAG_REDIRECT;
    WmLinks wm = LinksProgram<WmLinks>();
    wm.missionRow = LookRow;
    TLinksSwap<WmLinks> swapRows(wm);
    parent = Parent();
    const struct {
        uint32_t mission;
        bool     farPasses;
    } cases[] = {{plain, true}, {port, false}, {redirect, false}};
    for (const auto& c : cases) {
        const FrameId stack = Control(parent, MapLocationImagesProc, 0x300, {100, 100}, {64, 64}, 0, c.mission);
        ASSERT_TRUE(stack);
        EXPECT_FALSE(PassesThrough(stack)) << c.mission << " near";
        FrameSendMsg(stack, WM_TAG_MSG_SET_LOOK, (const void*)(uintptr_t)1, nullptr);
        EXPECT_EQ(PassesThrough(stack), c.farPasses) << c.mission << " far";
        FrameDestroy(stack);
    }
    g_lookRows.clear();
    Pass();
}

// An unfinished mission's pulse starts after a random delay below 1.3 s,
// rises from 0.2 to 0.5 over 0.2 s and falls back over 1.1 s.
TEST_F(WorldMapScreenTest, AnUnfinishedMissionPulsesFromItsOwnRandomMoment) {
    uint32_t m = MISSIONS;
    for (uint32_t i = 1; i < MISSIONS && m == MISSIONS; ++i) {
        const MissionClientData* row = ConstMissionGetClientData(i);
        if (row->regionKind == 0 && !(row->flags & (WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT)) &&
            GmMissionGetDisplayType(i) == 5)
            m = i;
    }
    ASSERT_LT(m, MISSIONS) << "a mission of world 0";
    TArray<WmTagToken> tokens;
    WmTagTokens(WmTagStateOf(m, false, false), &tokens);
    int32_t pulsing = -1;
    for (unsigned i = 0; i < tokens.Count(); ++i)
        if (tokens[i].pulse)
            pulsing = (int32_t)i;
    ASSERT_GE(pulsing, 0) << "unfinished";
    // A seed whose first draw puts the start well inside the range, and
    // the stack drawing from it.
    uint32_t seed = 1;
    float delay = 0;
    for (; seed < 100; ++seed) {
        RandomSeed(seed * 2654435761u, seed * 40503u);
        delay = RandomFloat() * 1.3f;
        if (delay > 0.4f && delay < 1.2f)
            break;
    }
    ASSERT_LT(seed, 100u);
    RandomSeed(seed * 2654435761u, seed * 40503u);
    parent = Parent();
    const FrameId stack = Control(parent, MapLocationImagesProc, 0x300, {100, 100}, {64, 64}, 0, m);
    ASSERT_TRUE(stack);
    const FrameId image = FrameGetChild(stack, 0x1000000 + pulsing);
    ASSERT_TRUE(image);
    // The moments (test clock, 20 ms steps) the opacity leaves 0.2, reaches
    // 0.5, leaves it and is back at 0.2.
    const float eps = 0.005f;
    int32_t moments[4] = {-1, -1, -1, -1};
    unsigned phase = 0;
    for (uint32_t ms = 0; ms <= 4000 && phase < 4; ms += 20) {
        const float o = FrameGetOpacity(image);
        const bool reached = phase == 0 ? o > 0.2f + eps : phase == 1 ? o >= 0.5f - eps
                           : phase == 2 ? o < 0.5f - eps : o <= 0.2f + eps;
        if (reached)
            moments[phase++] = (int32_t)ms;
        Roll(20);
    }
    ASSERT_EQ(phase, 4u) << "a whole pulse";
    const int32_t start = (int32_t)(delay * 1000);
    EXPECT_GE(moments[0], start) << "not before its moment";
    EXPECT_LE(moments[0], start + 80);
    EXPECT_NEAR(moments[1] - moments[0], 200, 60) << "rising";
    EXPECT_NEAR(moments[3] - moments[2], 1100, 60) << "falling";
    FrameDestroy(stack);
    Pass();
}

// The name of the active quest's map is green; map 17's also for a quest
// on map 837; any other name keeps the default colour.
TEST_F(WorldMapScreenTest, TheActiveQuestsMapIsNamedInGreen) {
    // Three named locations: the current map, another, and map 17, each
    // shown with the current map's row.
    const uint32_t other = map + 1;
    ASSERT_LT(other, MISSIONS);
    ASSERT_NE(map, 17u);
    ASSERT_NE(other, 17u);
    g_lookRows.clear();
    for (uint32_t m : {map, other, 17u}) {
        g_lookRows[m] = *ConstMissionGetClientData(map);
        Send(game::charmsg::Words(152, {m, 1}));
    }
    WmLinks wm = LinksProgram<WmLinks>();
    wm.missionRow = LookRow;
    TLinksSwap<WmLinks> swapRows(wm);
    parent = Parent();
    std::map<uint32_t, FrameId> names;
    std::vector<FrameId> tags;
    for (uint32_t m : {map, other, 17u}) {
        const FrameId tag = Control(parent, MapLocationTagProc, 0, {100, 100}, {120, 80}, 8 + (int32_t)m, m);
        ASSERT_TRUE(tag);
        tags.push_back(tag);
        names[m] = FrameGetChild(tag, 1);
        ASSERT_TRUE(names[m]) << m << " is named";
    }
    const struct {
        uint32_t questMap;
        uint32_t green;
    } cases[] = {{map, map}, {other, other}, {837, 17}};
    Send(game::charmsg::QuestAdd(41, 10, 20, 1, 0, L"Errand"));
    for (const auto& c : cases) {
        Send(game::charmsg::QuestPosition(82, 41, 10, 20, c.questMap));  // the server makes it active there
        Pass();
        for (const auto& n : names)
            EXPECT_EQ(CtlTextGetColor(n.second), n.first == c.green ? 0xFF00FF00u : 0u)
                << "quest on " << c.questMap << ", name of " << n.first;
    }
    for (FrameId t : tags)
        FrameDestroy(t);
    g_lookRows.clear();
    Pass();
}

class MapInfoTest : public MapWindowTest {
protected:
    template <class F> static uint32_t FindMission(F wanted) {
        for (uint32_t m = 1; m < MISSIONS; ++m)
            if (wanted(*ConstMissionGetClientData(m)))
                return m;
        return MISSIONS;
    }
    FrameId OpenInfo(uint32_t mission) {
        parent = Parent();
        RecordNotifications(parent);
        const WmInfoCreate create = {mission, {100, 100}};
        window = Control(parent, MapInfoProc, 0, {300, 300}, {320, 330}, WM_WORLD_CHILD_INFO, (uintptr_t)&create);
        Pass();
        return window;
    }
    WmTravelChoice Choice() {
        WmTravelChoice c = {};
        FrameSendMsg(window, WM_INFO_MSG_GET_CHOICE, nullptr, &c);
        return c;
    }
    static std::pair<int32_t, uint32_t> Preferred(uint32_t m) {
        int32_t territory = 0;
        uint32_t language = 0;
        UiGetMissionTerritoryLanguage(m, &territory, &language);
        return {territory, language};
    }
};

TEST_F(MapInfoTest, APortLocationTravelsToTheChosenPortWithThatPortsDistrict) {
    Send(game::charmsg::Words(152, {55, 1}));
    Send(game::charmsg::Words(152, {449, 1}));
    // No shipped location is reached through the port list: the current
    // map's record with the flag stands in.
    const uint32_t m = map;
    g_portRow = *ConstMissionGetClientData(m);
    g_portRow.flags |= WM_MISSION_FLAG_PORT_LIST;
    g_portMap = m;
    WmLinks wm = LinksProgram<WmLinks>();
    wm.missionRow = [](unsigned k) { return k == g_portMap ? &g_portRow : ConstMissionGetClientData(k); };
    TLinksSwap<WmLinks> swapRows(wm);
    TArray<uint32_t> ports;
    WmPortList(g_portRow.regionKind, &ports);
    const uint32_t world = ConstMissionGetClientData(m)->regionKind;
    std::vector<int32_t> expected;
    for (uint32_t p : ports)
        if (ConstMissionGetClientData(p)->regionKind != world)
            expected.push_back((int32_t)p);
    ASSERT_GE(expected.size(), 2u) << "two ports of other worlds";
    OpenInfo(m);
    ASSERT_TRUE(window);
    const FrameId view = FrameGetChild(window, WM_INFO_CHILD_PORTS);
    ASSERT_TRUE(view);
    const FrameId list = CtlViewGetPage(view);
    std::vector<int32_t> listed;
    int32_t code = 0;
    for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
        listed.push_back(code);
    EXPECT_EQ(listed, expected) << "the ports of other worlds, in the port list's order";
    EXPECT_TRUE(FrameGetChild(window, WM_INFO_CHILD_PORTS_TITLE));

    // The first port is the target, with its own territory and language.
    WmTravelChoice c = Choice();
    EXPECT_EQ(c.map, (uint32_t)expected[0]) << "not the clicked location";
    EXPECT_EQ(std::make_pair(c.territory, c.language), Preferred(expected[0]));
    EXPECT_EQ(c.district, 0);
    const UiDistrict chosen = {(uint32_t)expected[0], 3, 5, 2};
    FrameNotify(FrameGetChild(window, WM_INFO_CHILD_DISTRICT), UI_CTL_DISTRICT_NOTIFY_CHOSEN, (uintptr_t)&chosen, 0);
    c = Choice();
    EXPECT_EQ(c.territory, 3);
    EXPECT_EQ(c.language, 5u);
    EXPECT_EQ(c.district, 2);

    // Another port: the district starts over with that port's preferences.
    CtlFrameListSelectItem(list, expected[1]);
    Pass();
    c = Choice();
    EXPECT_EQ(c.map, (uint32_t)expected[1]);
    EXPECT_EQ(std::make_pair(c.territory, c.language), Preferred(expected[1]));
    EXPECT_EQ(c.district, 0);

    // Travel and a double click on a port both notify the screen.
    TakeNotes();
    FrameNotify(FrameGetChild(window, WM_INFO_CHILD_TRAVEL), 6, 0, 0);
    EXPECT_EQ(TakeNotes(), std::to_string(WM_WORLD_CHILD_INFO) + ":6:0");
    const FrameId item = CtlFrameListGetItemFrameId(list, expected[0]);
    FrameMsgMouse click = {0, 0, 1, 1, 1, 0, 0};
    FrameNotify(item, CTL_TEXTSEL_NOTIFY_CLICKED, (uintptr_t)&click, 0);
    EXPECT_EQ(TakeNotes(), "") << "a single click only selects";
    click.doubleClick = 1;
    FrameNotify(item, CTL_TEXTSEL_NOTIFY_CLICKED, (uintptr_t)&click, 0);
    EXPECT_EQ(TakeNotes(), std::to_string(WM_WORLD_CHILD_INFO) + ":6:0");
    FrameNotify(FrameGetChild(window, WM_INFO_CHILD_CANCEL), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(window)) << "Cancel closes the dialog";
    window = 0;
}

TEST_F(MapInfoTest, AGuildHallHasNoDistrictAndAnUnheldFactionTownSaysSo) {
    const uint32_t hall = FindMission([](const MissionClientData& r) {
        return r.mapType == 4 && !(r.flags & WM_MISSION_FLAG_PORT_LIST);
    });
    ASSERT_LT(hall, MISSIONS);
    OpenInfo(hall);
    ASSERT_TRUE(window);
    EXPECT_FALSE(FrameGetChild(window, WM_INFO_CHILD_DISTRICT));
    EXPECT_TRUE(FrameGetChild(window, WM_INFO_CHILD_TRAVEL));
    EXPECT_FALSE(FrameGetChild(window, WM_INFO_CHILD_PORTS));
    FrameDestroy(window);
    window = 0;

    const uint32_t town = FindMission([](const MissionClientData& r) {
        return r.carried0 && r.mapType != 4 && !(r.flags & (WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT));
    });
    ASSERT_LT(town, MISSIONS);
    ASSERT_FALSE(GuildCliLocationGet(town));
    OpenInfo(town);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameGetChild(window, WM_INFO_CHILD_DISTRICT));
    TArray<wchar_t> expected, shown;
    TextEncodeToBuffer(&expected, 693);
    TextAppendToBuffer(&expected, 7);
    TextAppendToBuffer(&expected, ConstMissionGetClientData(town)->descriptionText);
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(window, WM_INFO_CHILD_DESCRIPTION)), &shown);
    EXPECT_EQ(std::wstring(shown.Ptr()), std::wstring(expected.Ptr()));
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(window, WM_INFO_CHILD_TABARD)));
}

}  // namespace wmwindow_test
