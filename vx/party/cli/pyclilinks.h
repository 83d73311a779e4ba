// What the party client asks of its neighbours (the agent view, the
// character, mission and comm clients, the game connection), through one
// table: the program row (pyclilinks.cpp) binds what exists and answers
// neutrally for the rest; tests put a recording table in its place
// (base/rtl/links.h).
#pragma once

#include "base/rtl/links.h"
#include "engine/agent/agent.h"

#include <stdint.h>

enum : uint32_t {
    PARTY_TOURN_ABSENT = 0,  // no such tournament
    PARTY_TOURN_OFF    = 1,  // held, the player not registered for it
    PARTY_TOURN_ON     = 2,  // held, the player registered
};

struct PartyCliLinks {
    // The agent view: one character's look, or every character's, again.
    void (*refreshAgentChar)(AgentId agent);
    void (*refreshAllChars)();
    // The character client: the agent of a player (0 none).
    AgentId (*playerGetAgentId)(uint32_t playerId);
    // The mission client: a tournament's state (PARTY_TOURN_*), its
    // tournament update, and the current map id.
    uint32_t (*tournState)(uint32_t tournamentId);
    void (*tournUpdate)();
    uint32_t (*missionGetMapId)();
    // The comm client's printed line and the game connection (dropped
    // without one).
    void (*commPrintCoded)(uint32_t channel, const wchar_t* codedText);
    void (*gameSend)(uint32_t bytes, const void* msg);
};
template <> const PartyCliLinks TLinks<PartyCliLinks>::program;
