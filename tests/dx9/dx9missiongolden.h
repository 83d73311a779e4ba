// A golden suite of interface windows fed by the mission client: its links
// (nothing goes out) and the server's messages through the codec.
#pragma once

#include "dx9golden.h"
#include "vxtest.h"

#include "net/msg/msgcatalog.h"
#include "tests/common/msgwire.h"
#include "vx/mission/mscli.h"

#include <stdint.h>

#include <vector>

class DxMissionGolden : public DxUiGolden<TestContextClock> {
protected:
    void Prepare() override {
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = [](uint32_t, const void*) {};
        mission.eventListen = [](bool) {};
        mission.timerSet = [](bool) {};
        mission.eventSetMapId = [](uint32_t) {};
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
    }
    void Finish() override {
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
    }

    // The server's words encoded on a peer channel and decoded by the client's.
    static void Deliver(const std::vector<std::vector<uint32_t>>& messages) {
        // Once a run: the peer's channel stays for a repeated test.
        static const bool s_registered = [] {
            MsgCatalogRegisterPeer(MSG_MODULE_MISSION, &s_peer, [](const void*, void*) { return 1; });
            return true;
        }();
        (void)s_registered;
        TestWire wire(&s_peer);
        for (const std::vector<uint32_t>& words : messages)
            wire.Add(words);
        TestWireDeliver(wire.bytes);
    }

    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
    static inline const int s_peer = 0;
};
