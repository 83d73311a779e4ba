// The world map's shared rules: map points, mission rectangles, which
// locations show, the port list, factions and the quest's point, over the
// real character, mission and guild clients.
#include "wmfixture.h"

#include "vx/ui/game/map/wmcoord.h"

#include "engine/map/map.h"

#include <cmath>

namespace wmcoord_test {

using namespace wmtest;

constexpr uint32_t TYPE_TOWN = 3;

class WmCoordTest : public WmTest {};

TEST_F(WmCoordTest, MapPointsFollowTheLoadedMapAndTheMissionRectangle) {
    // The map must be loaded before MapGetRect can supply the corner that the expected values are
    // measured from.
    ASSERT_EQ(MapLoad(L"(null)", 0, nullptr, nullptr), 1);
    MapRect map;
    ASSERT_TRUE(MapGetRect(&map));
    const WmRect rect = {1200, 3400, 1330, 3560};
    // Twenty points across the map: one map unit is 96 world units from the
    // map's top-left corner, y turned downwards.
    for (int i = 0; i < 20; ++i) {
        // The multipliers scatter the points over 13 columns and 11 rows, and the odd offsets keep
        // them off whole map units. For i = 2 the steps are 1 and 6, so the world point is (x0 +
        // 109.5, y1 - 616.25) and the map point is about (1201.141, 3406.419).
        const Vec2 world = {map.x0 + 96.0f * (float)(i * 7 % 13) + 13.5f, map.y1 - 96.0f * (float)(i * 3 % 11) - 40.25f};
        const WmPoint p = WmPointFromWorld(rect, world);
        EXPECT_NEAR(p.x, 1200.0f + (float)(i * 7 % 13) + 13.5f / 96, 1e-3) << i;
        EXPECT_NEAR(p.y, 3400.0f + (float)(i * 3 % 11) + 40.25f / 96, 1e-3) << i;
        // The way back is compared loosely because single precision near 3400 steps by about
        // 0.00024 map units, which is about 0.023 world units once multiplied by 96.
        const Vec2 back = WmPointToWorld(rect, p);
        EXPECT_NEAR(back.x, world.x, 0.05) << i;
        EXPECT_NEAR(back.y, world.y, 0.05) << i;
    }
    // A mission with no rectangle puts everything at its corner.
    for (const WmRect& empty : {WmRect{0, 0, 0, 0}, WmRect{50, 60, 50, 90}, WmRect{50, 60, 40, 90}}) {
        // The three rectangles are all zero, zero wide and inverted in x. The last two still have
        // a positive height, so a bad width alone is enough to collapse the point to the corner.
        const WmPoint p = WmPointFromWorld(empty, {1234, -5678});
        EXPECT_EQ(p.x, (float)empty.x0);
        EXPECT_EQ(p.y, (float)empty.y0);
    }
    MapDestroy();
}

TEST_F(WmCoordTest, OutpostsPreferTheOutpostRectangleAndZeroRectanglesFallBack) {
    // Mission returns a reference into the fixture's std::map, so later edits reach the code under
    // test, and the reference survives adding record 41.
    MissionClientData& both = Mission(40, 1, TYPE_TOWN, 0, 10, 10);
    const uint32_t outpost[4] = {1, 2, 3, 4}, explorable[4] = {10, 20, 30, 40};
    memcpy(both.worldMapRect, outpost, sizeof(outpost));
    memcpy(both.worldMapRect2, explorable, sizeof(explorable));
    MissionClientData& onlyOutpost = Mission(41, 1, TYPE_TOWN, 0, 10, 10);
    memcpy(onlyOutpost.worldMapRect, outpost, sizeof(outpost));
    // Mission starts from a copy of the shipped record, so the second rectangle has to be cleared
    // explicitly to make the fallback happen.
    memset(onlyOutpost.worldMapRect2, 0, sizeof(explorable));
    auto text = [](const WmRect& r) { return std::to_string(r.x0) + " " + std::to_string(r.y0) + " " +
                                             std::to_string(r.x1) + " " + std::to_string(r.y1); };
    // The kind of map the player is on picks the rectangle, not the record asked about: map 40
    // answers differently after each EnterMap.
    EnterMap(40, MISSION_MAP_OUTPOST);
    EXPECT_EQ(text(WmMissionGetRect(40)), "1 2 3 4");
    EnterMap(40, MISSION_MAP_GAME);
    EXPECT_EQ(text(WmMissionGetRect(40)), "10 20 30 40");
    EXPECT_EQ(text(WmMissionGetRect(41)), "1 2 3 4");
    EXPECT_EQ(text(WmMissionGetRect(WM_NO_MAP)), "0 0 0 0");
    // The trail shows on game maps without a picture of their own.
    EXPECT_TRUE(WmViewShowsTrail(MISSION_MAP_GAME, 0));
    EXPECT_FALSE(WmViewShowsTrail(MISSION_MAP_OUTPOST, 0));
    EXPECT_FALSE(WmViewShowsTrail(MISSION_MAP_GAME, WM_MISSION_FLAG_OWN_IMAGE));
}

TEST_F(WmCoordTest, LocationStatusByRecordUnlockAndQuest) {
    constexpr uint32_t ALL = WM_LOCATION_TRAVEL | WM_LOCATION_NAMED | WM_LOCATION_SHOWN;
    const struct {
        const char* what;
        uint32_t    type, flags, x, y;
        bool        unlocked, quest;
        uint32_t    status;
    } cases[] = {
        {"unlocked town", TYPE_TOWN, 0, 100, 200, true, false, ALL},
        {"locked town", TYPE_TOWN, 0, 100, 200, false, false, 0},
        {"port-list town needs no unlock", TYPE_TOWN, WM_MISSION_FLAG_PORT_LIST, 100, 200, false, false, ALL},
        {"hidden flag hides even when unlocked", TYPE_TOWN, WM_MISSION_FLAG_HIDDEN, 100, 200, true, false, 0},
        {"the active quest's map stays shown", TYPE_TOWN, WM_MISSION_FLAG_HIDDEN, 100, 200, true, true,
         WM_LOCATION_SHOWN},
        {"a named location at (0, 0) is hidden", TYPE_TOWN, 0, 0, 0, true, false, 0},
        {"type 2 is shown only", 2, 0, 100, 200, true, false, WM_LOCATION_SHOWN},
        {"type 2 at (0, 0) is no named place", 2, 0, 0, 0, true, false, WM_LOCATION_SHOWN},
        {"type 14 is nothing", 14, 0, 100, 200, true, false, 0},
        {"type 17 is named only", 17, 0, 100, 200, true, false, WM_LOCATION_NAMED},
        {"type 18 is named only", 18, 0, 100, 200, true, false, WM_LOCATION_NAMED},
    };
    // Unlocks and quests stay in the clients for the whole test, so each case takes a fresh map id
    // and each quest a fresh quest id. Otherwise an earlier unlock could leak into a locked case.
    uint32_t map = 100, quest = 1;
    for (const auto& c : cases) {
        Mission(map, 1, c.type, c.flags, c.x, c.y);
        if (c.unlocked)
            Unlock(map);
        if (c.quest)
            ActiveQuest(quest++, map);
        EXPECT_EQ(WmLocationStatus(map), c.status) << c.what;
        ++map;
    }
    // A redirect answers for its target; one to no map is no location and
    // reads nothing for it.
    Mission(200, 1, TYPE_TOWN, 0, 300, 300);
    Unlock(200);
    // Map 201 is itself locked and sits at (0, 0), which would hide a town, so the full status can
    // come only from 200's record and unlock.
    Mission(201, 1, TYPE_TOWN, WM_MISSION_FLAG_REDIRECT, 0, 0).linkedMap = 200;
    EXPECT_EQ(WmLocationStatus(201), ALL);
    Mission(202, 1, TYPE_TOWN, WM_MISSION_FLAG_REDIRECT, 5, 5).linkedMap = WM_NO_MAP;
    // Unlocked and placed, 202 would pass as an ordinary town, so the zero status comes from its
    // redirect alone.
    Unlock(202);
    EXPECT_EQ(WmLocationStatus(202), 0u);
    EXPECT_EQ(WmLocationStatus(WM_NO_MAP), 0u);
    EXPECT_EQ(WmLocationStatus(WM_NO_MAP + 5), 0u);
}

TEST_F(WmCoordTest, PortListFollowsUnlockedChapterPorts) {
    // Chapter ports: 0 -> 248, 1 -> 55, 2 -> 194, 3 -> 449 (4 and 5 none).
    auto ports = [](unsigned world) {
        TArray<uint32_t> list;
        WmPortList(world, &list);
        std::string text;
        // Joining the ids into text checks their order as well as which ports are present.
        for (uint32_t p : list)
            text += (text.empty() ? "" : " ") + std::to_string(p);
        return text;
    };
    Controlled(false);
    EXPECT_EQ(ports(0), "");
    Unlock(248);  // chapter 0's own port alone adds nothing
    EXPECT_EQ(ports(0), "");
    Unlock(55);
    Unlock(449);
    // The order is the list's own, not that of unlocking: 55 was unlocked before 449. Chapter 2's
    // port 194 is still locked and stays out, and the chapter's own port follows the others.
    EXPECT_EQ(ports(0), "449 55 248");
    // Map 857 joins when a listed port lies in its world.
    Unlock(857);
    EXPECT_EQ(ports(0), "449 55 248");
    // Only the record changes here; the unlock of 55 sent earlier still holds. The world is read
    // from the shipped row of 857, so the two maps are sure to match.
    Mission(55, ConstMissionGetClientData(857)->regionKind, TYPE_TOWN, 0, 10, 10);
    EXPECT_EQ(ports(0), "449 55 248 857");
}

TEST_F(WmCoordTest, PortListOfPvpCharactersAndObservers) {
    auto count = [](unsigned world) {
        TArray<uint32_t> list;
        WmPortList(world, &list);
        // Packs the first port and the count into one number: 248 alone gives 248 x 10 + 1 = 2481,
        // and an empty list gives 0.
        return list.Count() ? list[0] * 10 + list.Count() : 0;
    };
    Controlled(true);
    // This unlock must make no difference: 55 does not appear, while 248 is listed although the
    // test never unlocks it.
    Unlock(55);
    EXPECT_EQ(count(0), 2481u);  // chapter 0's port alone
    EXPECT_EQ(count(3), 0u);
    EnterMap(1, MISSION_MAP_GAME, 1);
    ASSERT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(count(0), 0u);
}

TEST_F(WmCoordTest, FactionsOfTheFactionWorld) {
    const struct {
        // With faction 4 and a threshold of 50, a guild value of 30 gives faction 1, while 50 and
        // 60 give 0, so reaching the threshold exactly counts. A zero threshold leaves faction 4
        // with no owner whatever the guild value.
        uint32_t world, threshold, faction, guildValue, expected;
    } cases[] = {
        {2, 0, 0, 0, 0}, {2, 0, 1, 0, 1}, {2, 0, 7, 0, 7},
        {2, 50, 4, 30, 1}, {2, 50, 4, 50, 0}, {2, 50, 4, 60, 0}, {2, 0, 4, 60, WM_FACTION_NONE},
        {1, 0, 1, 0, WM_FACTION_NONE},
    };
    for (const auto& c : cases) {
        // Record 300 is rebuilt from the shipped row on each pass, so both carried values must be
        // set again.
        MissionClientData& row = Mission(300, c.world, TYPE_TOWN, 0, 10, 10);
        row.carried0 = c.threshold;
        row.carried1 = c.faction;
        Send(Words(282, {0, c.guildValue}));
        EXPECT_EQ(WmLocationFaction(300), c.expected) << c.world << " " << c.threshold << " " << c.faction;
    }
    EXPECT_EQ(WmLocationFaction(WM_NO_MAP), WM_FACTION_NONE);
    EXPECT_EQ(WmFactionColor(0), 1u);
    EXPECT_EQ(WmFactionColor(1), 2u);
    EXPECT_EQ(WmFactionColor(4), 5u);
}

TEST_F(WmCoordTest, QuestPointStandsNorthOfItsLocationInTheCurrentWorld) {
    const uint32_t world = ConstMissionGetClientData(1)->regionKind;
    EnterMap(1, MISSION_MAP_GAME);
    const WmRect rect = {0, 0, 100, 100};
    Mission(400, world, TYPE_TOWN, 0, 300, 400);
    // Position (0, 0) means unplaced, which sends the quest point to the middle of the mission's
    // rectangle. The current map is a game map, so that is worldMapRect2.
    MissionClientData& unplaced = Mission(401, world, TYPE_TOWN, 0, 0, 0);
    const uint32_t r[4] = {100, 200, 301, 401};
    memcpy(unplaced.worldMapRect2, r, sizeof(r));
    Mission(402, world + 1, TYPE_TOWN, 0, 300, 400);
    EXPECT_EQ(WmQuestLocationPoint(rect, 400).x, 300.0f);
    // North is towards smaller y: 400 - 35 = 365. The point is not clipped to the rectangle passed
    // in, which ends at 100.
    EXPECT_EQ(WmQuestLocationPoint(rect, 400).y, 365.0f);
    // (100 + 301) / 2 drops its half and gives 200, and (200 + 401) / 2 gives 300. The 35 unit
    // shift is not applied to a rectangle's middle.
    EXPECT_EQ(WmQuestLocationPoint(rect, 401).x, 200.0f);  // integer halves
    EXPECT_EQ(WmQuestLocationPoint(rect, 401).y, 300.0f);
    // A point that is not finite stands for no point: here for another world, then for no map and
    // for a rectangle without width.
    EXPECT_FALSE(WmPointIsFinite(WmQuestLocationPoint(rect, 402)));
    EXPECT_FALSE(WmPointIsFinite(WmQuestLocationPoint(rect, WM_NO_MAP)));
    EXPECT_FALSE(WmPointIsFinite(WmQuestLocationPoint(WmRect{5, 5, 5, 9}, 400)));
    EXPECT_EQ(WmActiveQuestMap(), WM_NO_MAP);
    ActiveQuest(9, 400);
    EXPECT_EQ(WmActiveQuestMap(), 400u);
}

TEST_F(WmCoordTest, SurroundRampFadesFromOpaqueToClear) {
    // 255 - floor(i / 31 x 255), worked by hand.
    const std::pair<unsigned, unsigned> rows[] = {{0, 255}, {1, 247}, {15, 132}, {16, 124}, {30, 9}, {31, 0}};
    for (auto [row, alpha] : rows)
        EXPECT_EQ(WmSurroundRampAlpha(row), alpha) << row;
    const WmBox bounds = {0, -1000, 2000, 0}, outer = {-500, -1500, 2500, 500};
    HGrModel model = WmSurroundModel(bounds, 85, outer);
    ASSERT_TRUE(model);
    // The refit works on the existing handle, with the outer box grown from 500 to 600 beyond the
    // bounds on each side.
    WmSurroundRefit(model, bounds, 16, {-600, -1600, 2600, 600});
    // The test owns the model and releases it before TearDown closes the device and checks the
    // recorder's failures.
    HandleClose(model);
}

}  // namespace wmcoord_test
