// The world map's tests: the real character, mission and guild clients fed
// by server messages through the codec, mission records of the test's own
// in place of the shipped ones where a rule needs a record no map has, and
// the graphics core on the recording back end.
#pragma once

#include "gameharness.h"
#include "ddirecorder.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/map/wmlinks.h"

#include "engine/gr/grdevice.h"

#include <map>
#include <vector>

namespace wmtest {

using game::MsgBuilder;
using game::charmsg::Words;

// Mission records by map id over the shipped table.
inline std::map<unsigned, MissionClientData> g_rows;
inline std::map<unsigned, std::vector<uint32_t>> g_worldMaps;

inline const MissionClientData* Row(unsigned map) {
    auto it = g_rows.find(map);
    return it != g_rows.end() ? &it->second : ConstMissionGetClientData(map);
}
inline const uint32_t* WorldMaps(unsigned world, unsigned* count) {
    auto it = g_worldMaps.find(world);
    if (it == g_worldMaps.end())
        return ConstMissionGetWorldMissions(world, count);
    *count = (unsigned)it->second.size();
    return it->second.data();
}
inline const WmLinks kLinks = {.missionRow = Row, .worldMissions = WorldMaps};

class WmTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_rows.clear();
        g_worldMaps.clear();
        m_previous = LinksSet<WmLinks>(&kLinks);
        MainLinksInstall();
        m_mission = LinksProgram<MissionCliLinks>();
        m_mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        m_previousMission = LinksSet<MissionCliLinks>(&m_mission);
        MissionCliRegister();
        GuildCliMsgRegister();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        record.Take();
    }
    void TearDown() override {
        if (device)
            HandleClose(device);
        EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
        delete recorder;
        GuildCliMsgUnregister();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(m_previousMission);
        MainLinksRemove();
        LinksSet<WmLinks>(m_previous);
        g_rows.clear();
        g_worldMaps.clear();
        GameTest::TearDown();
    }

    // A record of the test's own: world, type, flags and position.
    static MissionClientData& Mission(unsigned map, uint32_t world, uint32_t type, uint32_t flags, uint32_t x,
                                      uint32_t y) {
        MissionClientData row = *ConstMissionGetClientData(map);
        row.regionKind = world;
        row.mapType = type;
        row.flags = flags;
        row.worldMapPos[0] = x;
        row.worldMapPos[1] = y;
        return g_rows[map] = row;
    }
    void EnterMap(uint32_t map, uint32_t kind, uint32_t observer = 0) {
        Send(MsgBuilder(408).U32(5).U32(map).U32(kind).U32(1).U32(0).U32(observer));
    }
    void Unlock(uint32_t map) { Send(Words(152, {map, 1})); }
    void ActiveQuest(uint32_t questId, uint32_t map) {
        Send(game::charmsg::QuestAdd(questId, 10, 20, map, 0, L"Q"));
        Send(game::charmsg::QuestPosition(82, questId, 10, 20, map));
    }
    // Player 5's character 12 under control, a PvP character or not.
    void Controlled(bool pvp) {
        links->playerId = 5;
        CreateCharacter(12, CHAR_CLASS_PLAYER_BASE + 5);
        Send(game::charmsg::PlayerCharacter(5, 12, 0, 0, pvp ? (uint32_t)CHAR_PLAYER_FLAG_PVP : 0u, L"Ilsa Vantreed"));
        MakeControlled(12);
    }

    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;

private:
    const WmLinks*         m_previous = nullptr;
    MissionCliLinks        m_mission = {};
    const MissionCliLinks* m_previousMission = nullptr;
};

}  // namespace wmtest
