// The mission context's competition lists (observable matches, team
// parties, tournaments) and the handlers of their server messages.
#pragma once

#include "vx/mission/msclicomp.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

#include <stddef.h>
#include <stdint.h>

// Bounds on what the server can make the client keep: far above what a
// server sends, they keep a runaway or hostile stream from growing memory
// without end.  Past them a record is dropped with a log line.
constexpr unsigned MISSION_OBSERVE_MAX       = 1024;  // matches collected for one list
constexpr unsigned MISSION_TEAM_PARTIES_MAX  = 1024;  // parties of a match map
constexpr unsigned MISSION_TOURN_MAX         = 4096;  // tournaments of one table
constexpr unsigned MISSION_TOURN_REG_MAX     = 1024;  // registrations
constexpr unsigned MISSION_TOURN_ROUNDS_MAX  = 1024;  // rounds of one tournament
constexpr unsigned MISSION_TOURN_MATCHES_MAX = 4096;  // matches collected for one round

struct MissionObserveRecord {
    CHashLink           link;
    uint32_t            gameKey;
    MissionObserveMatch match;
    wchar_t             names[MISSION_OBSERVE_TEAMS][MISSION_OBSERVE_NAME_CHARS];
};

struct MissionObserveTable {
    MissionObserveTable() : byKey(offsetof(MissionObserveRecord, link)) {}
    THashTable<MissionObserveRecord>     byKey;      // the published records
    TOwnedPtrArray<MissionObserveRecord> published;  // in arrival order
    TOwnedPtrArray<MissionObserveRecord> pending;    // being collected
    uint32_t requestTime = 0;
    bool     requested = false;
    // An observe request sent (140) and not yet answered by a map entry.
    uint32_t watchTime = 0;
    bool     watching = false;
};

// A party of a match map; the table is sorted by party id (the first word).
struct MissionTeamParty {
    uint32_t partyId;
    uint32_t teamToken;
    uint32_t flags;  // TEAM_PARTY_FLAG_*
    uint32_t color;
    uint32_t value;
    wchar_t  name[20];
    bool     hasAccount;
    uint32_t accountA, accountB;
    wchar_t  accountName[20];
    bool     hasGuild;
    uint32_t guildA, guildB;
    uint32_t tabard[MISSION_TABARD_WORDS];
    wchar_t  guildName[32];
    wchar_t  guildTag[5];
};

// A round of a tournament; a tournament's rounds are sorted by round number.
struct MissionTournRound {
    uint32_t round;
    uint32_t value;        // sent back in the round's requests
    uint32_t requestTime;  // ms
    bool     requested;
    TArray<MissionTournMatch> matches;
};

// A tournament table is sorted by tournament id (the first word).
struct MissionTournEntry {
    MissionTourn              tourn;
    TArray<MissionTournRound> rounds;
};

struct MissionTournRegistration {
    uint32_t id;
    uint32_t kind;
    uint32_t state;
    wchar_t  name[MISSION_TOURN_NAME_CHARS];
};

struct MissionTournStore {
    TArray<MissionTournEntry> tables[2];
    unsigned current = 0;  // the table the windows read
    unsigned batch = 0;    // the table the messages write; == current outside a batch
    uint32_t flags = 0;    // MISSION_TOURN_NOTICE_SHOWN
    TArray<MissionTournRegistration> registrations;
    TArray<MissionTournMatch>        collected;
    TArray<wchar_t>                  noticeText;
};
constexpr uint32_t MISSION_TOURN_NOTICE_SHOWN = 1u << 1;

namespace IMissionCli {

// Each takes the codec's decoded message (its first word the message id).
void ObserveOnMessage(uint32_t msgId, const void* msg);  // 412, 413
void TeamOnMessage(uint32_t msgId, const void* msg);     // 427 to 429
void TournOnMessage(uint32_t msgId, const void* msg);    // 366 to 376

// Emptied by the reset of leaving a map.
void ObserveClear(MissionObserveTable* table);
// A map entry answers a pending observe request.
void ObserveOnEnterMap();
void TeamClear(TArray<MissionTeamParty>* parties);
void TournClear(MissionTournStore* store);

}  // namespace IMissionCli
