// The window harness with the character and mission clients registered,
// both fed by the server's messages through the codec (player 5 in a game
// map), and the log read from the start of each test.
#pragma once

#include "uiharness.h"
#include "vxtest.h"

#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"

namespace uih {

class CharMissionTest : public UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        client.Register(2, 5);
        AgentSetWorldRect(MapRect{0, 0, 10000, 10000});
        server = new agt::Scripter();
        CharCliMsgRegister();
        charLinks = new game::FakeLinks(&record);
        charLinks->playerId = 5;
        charLinks->mapKind = MISSION_MAP_GAME;
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        log = LogQueueOpen(0);
        record.Take();
    }
    void TearDown() override {
        LogQueueClose(log);
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        AgentClearAll(true);
        delete charLinks;
        CharCliMsgUnregister();
        delete server;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Send(const game::MsgBuilder& msg) { server->Deliver(msg.Data(), msg.Bytes()); }
    std::string Log() { return TestDrainLog(log); }

    agt::FakeMap      map;
    agt::FakeClient   client;
    agt::Scripter*    server = nullptr;
    game::FakeLinks*  charLinks = nullptr;
    MissionCliLinks   mission = {};
    const MissionCliLinks* previousMission = nullptr;
    LogQueueReader*   log = nullptr;
};

}  // namespace uih
