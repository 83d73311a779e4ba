// The guild client of the guild windows' benchmarks: links that send and
// print nothing, its messages registered, and a peer channel the
// benchmark's server messages are encoded on (TestWire(&session.peer));
// all undone with it.
#pragma once

#include "net/msg/msgcatalog.h"
#include "vx/guild/cli/gucliapi.h"

struct BenchGuildSession {
    const int            peer = 0;  // its address keys the peer channel
    GuildCliLinks        links = {};
    const GuildCliLinks* previous = nullptr;

    BenchGuildSession() {
        links.missionGetCharacterName = [] { return L"Ilsa"; };
        links.commPrintCoded = [](uint32_t, const wchar_t*) {};
        links.gameSend = [](uint32_t, const void*) {};
        previous = LinksSet<GuildCliLinks>(&links);
        GuildCliMsgRegister();
        MsgCatalogRegisterPeer(MSG_MODULE_GUILD, &peer, [](const void*, void*) { return 1; });
    }
    ~BenchGuildSession() {
        GuildCliClearAll();
        GuildCliMsgUnregister();
        LinksSet<GuildCliLinks>(previous);
    }
    BenchGuildSession(const BenchGuildSession&) = delete;
    BenchGuildSession& operator=(const BenchGuildSession&) = delete;
};
