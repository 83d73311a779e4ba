// The party benchmarks' clients: the real mission and party clients taking
// the server's messages from a peer channel (TestWire on &peer), their
// links to the network made quiet; all reset again with it.
#pragma once

#include "benchui.h"

#include "net/msg/msgcatalog.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"

#include <optional>

struct BenchPartyClients {
    const int              peer = 0;
    MissionCliLinks        mission = LinksProgram<MissionCliLinks>();
    const MissionCliLinks* previous = nullptr;

    BenchPartyClients() {
        mission.gameSend = [](uint32_t, const void*) {};
        mission.eventListen = [](bool) {};
        mission.timerSet = [](bool) {};
        mission.eventSetMapId = [](uint32_t) {};
        previous = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        PartyCliMsgRegister();
        MsgCatalogRegisterPeer(MSG_MODULE_MISSION, &peer, [](const void*, void*) { return 1; });
        MsgCatalogRegisterPeer(MSG_MODULE_PARTY, &peer, [](const void*, void*) { return 1; });
    }
    ~BenchPartyClients() {
        PartyCliMsgUnregister();
        PartyCliReset();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previous);
    }
    BenchPartyClients(const BenchPartyClients&) = delete;
    BenchPartyClients& operator=(const BenchPartyClients&) = delete;
};

// A party window benchmark's start: the window session with preferences,
// then the clients, made only when the session is ready (none when not).
struct BenchPartySession {
    BenchUiSession                   ui;
    std::optional<BenchPartyClients> clients;

    explicit BenchPartySession(const wchar_t* name) : ui(name, BENCH_UI_PREFS) {
        if (ui.ready)
            clients.emplace();
    }
    const int* Peer() const { return &clients->peer; }
};
