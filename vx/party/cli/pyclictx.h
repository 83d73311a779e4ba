// The party client's context and records, for the module's own files.
#pragma once

#include "vx/party/cli/pycliapi.h"
#include "vx/party/cli/pyclilinks.h"

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"

struct PartyIndexEntry {  // sorted by id
    uint32_t id;
    uint32_t position;
};

enum : uint32_t { PARTY_LIST_NONE = 0, PARTY_LIST_FIRST = 1, PARTY_LIST_SECOND = 2 };

struct PartyCliParty {
    uint32_t                partyId = 0;
    TArray<PartyPlayer>     players{ 21 };
    TArray<PartyHenchman>   henchmen{ 4 };
    TArray<PartyHero>       heroes{ 10 };
    TArray<AgentId>         minions{ 64 };
    TArray<PartyMember>     members{ 21 };
    TArray<PartyIndexEntry> byAgent{ 32 };
    TArray<PartyIndexEntry> byPlayer{ 32 };
    uint32_t                extraCount = 0;
    uint32_t                dirty = 0;
    uint32_t                list = PARTY_LIST_NONE;  // which of the two lists holds it
};

struct PartySearch {
    uint32_t                  ownId = 0;
    CBitArray                 requestsSent{ 64 };
    CBitArray                 requestsReceived{ 64 };
    TArray<PartySearchEntry*> entries{ 64 };
};

struct PartyCliContext {
    uint32_t                  contextFlags = 0;  // bit 0: a server list has arrived
    TArray<PartyBattleEntry*> battle{ 64 };
    uint32_t                  clientFlags = 0;
    uint32_t                  serverFlags = 0;
    TArray<uint32_t>          firstList{ 8 };   // party ids in list order
    TArray<uint32_t>          secondList{ 8 };
    uint32_t                  membershipLockRefCount = 0;
    TArray<PartyCliParty*>    parties{ 64 };    // by party id; slot 0 stays empty
    PartyCliParty*            building = nullptr;
    PartyCliParty*            own = nullptr;
    uint32_t                  state = 0;
    // Player ids of own-party players with a called target, oldest first:
    // ids stay valid while players come and go, positions would not.
    TArray<uint32_t>          calledOrder{ 64 };
    TArray<uint32_t>          serverValues{ 64 };
    TArray<uint32_t>          serverRecords{ 21 * 3 };
    PartySearch               search;
};

namespace IPartyCli {

PartyCliContext* Ctx();

// The party of a party index (0 the own party), or null.
PartyCliParty* PartyGet(uint32_t party);
// The index broadcasts report: 0 for the own party.
uint32_t ReportId(const PartyCliParty* party);
PartyCliParty* PartyNew(uint32_t partyId);
void PartyStore(PartyCliParty* party);
void MarkDirty(PartyCliParty* party);

// Prints a result code's text on the notice channel (nothing for codes without text).
void PrintCode(uint32_t code);
void Send(uint32_t bytes, const void* msg);

void BattleFreeAll(PartyCliContext* context);
void MembershipLock();
void MembershipUnlock();

// The party search's messages (pyclisearch.cpp): false for another message.
bool SearchMsgHandle(const void* msg);
void SearchFreeEntries(PartySearch* search);

}  // namespace IPartyCli
