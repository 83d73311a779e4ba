// The party client: the player's own party and every other party the server
// reports on the current map (players, heroes, henchmen, minions), the two
// server-kept lists of parties, the battle entries, the request state of the
// player's party actions and the party search.  One context per property
// context (slot PROP_SLOT_PARTY), changed by the server's party messages
// 433 to 484; windows read it through these getters, learn of changes by UI
// messages (vx/uimsg/uimsg.h) and act through the requests below.
//
// Party index.  Every operation that takes a party takes a party index: 0 is
// the player's own party, any other value a party id.  Broadcasts name the
// own party 0 as well.  Getters answer 0, false or null for a party, an
// element or an entry that does not exist; they never assert.
//
// Server data.  Party ids, player ids, agent ids and search ids arrive as
// 16-bit values and battle entry indexes as bytes, so every table indexed by
// them stays below 65,536 slots.  A message that names a party, a member, a
// list entry or a search entry that does not exist, or misuses the lists or
// the party being built, is logged at severity 2 ("Party: ...") and changes
// nothing; every message is accepted.
#pragma once

#include "base/rtl/array.h"
#include "engine/agent/agent.h"

#include <stdint.h>

constexpr uint32_t PARTY_CODE_ALLOWED      = 80;   // a request's code when it may go
constexpr uint32_t PARTY_CODES             = 80;   // result codes with texts: 0 to 79
constexpr uint32_t PARTY_TABLE_TEXTS       = 8;    // rows of messages 483 and 484
constexpr uint32_t PARTY_BATTLE_SLOTS      = 20;   // battle entries the array holds at most
constexpr uint32_t PARTY_NO_MAP            = 877;  // PartyCliMapEnter without a map
constexpr uint32_t PARTY_COMM_TYPE_NOTICE  = 10;   // the chat channel of printed codes

// Client flags (PartyCliGetClientFlags).
enum : uint32_t {
    PARTY_FLAG_JOIN_PENDING        = 1u << 0,  // requests 150, 151 until message 439
    PARTY_FLAG_REQUEST_PENDING     = 1u << 1,  // request 161 until message 469
    PARTY_FLAG_BATTLE_PENDING      = 1u << 2,  // requests 162 to 165 until 481 to 483
    PARTY_FLAG_TEXT_VALUE          = 1u << 3,  // the flag of message 442; a party state with a value (472)
    PARTY_FLAG_MISSION_MODE        = 1u << 4,
    PARTY_FLAG_BATTLE_REQUEST_OPEN = 1u << 5,  // message 471: the leader may send request 165
    PARTY_FLAG_LAUNCHED            = 1u << 6,  // opened by message 440, closed by 441
    PARTY_FLAG_LEADER              = 1u << 7,  // the leader's requests are allowed
    PARTY_FLAG_8                   = 1u << 8,
    PARTY_FLAGS_PENDING            = PARTY_FLAG_JOIN_PENDING | PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_BATTLE_PENDING,
};

// A player's flags.
enum : uint32_t {
    PARTY_PLAYER_FLAG_0 = 1u << 0,  // messages 461, 462
    PARTY_PLAYER_FLAG_1 = 1u << 1,  // message 464, request 173
    PARTY_PLAYER_FLAG_2 = 1u << 2,  // messages 459, 460
};

struct PartyPlayer {
    uint32_t playerId;
    AgentId  calledTarget;  // 0 none
    uint32_t flags;         // PARTY_PLAYER_FLAG_*
};

struct PartyHenchman {
    AgentId  agent;
    wchar_t  name[20];
    uint32_t value[2];
};

struct PartyHero {
    AgentId  agent;
    uint32_t owner;  // player id
    uint32_t value;
    uint32_t zero[2];
    uint32_t value2;
};

enum : uint32_t { PARTY_MEMBER_PLAYER = 0, PARTY_MEMBER_AGENT = 1 };

struct PartyMember {
    uint32_t position;
    uint32_t kind;  // PARTY_MEMBER_*
    uint32_t id;    // player id or agent id
};

struct PartyBattleEntry {
    uint32_t index;
    uint32_t kind;  // 6, 7 and 8 refer to tournaments
    wchar_t  name[32];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournament;  // 0 none
};

struct PartySearchEntry {
    uint32_t searchId;
    uint32_t category;  // 0 to 4
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    wchar_t  description[32];
    wchar_t  name[20];
    uint32_t value6;
    uint32_t value7;
    uint32_t value8;
    uint32_t value9;
};

// ---- Getters ----

uint32_t PartyCliGetPartyId();
uint32_t PartyCliGetClientFlags();
uint32_t PartyCliGetServerFlags();
uint32_t PartyCliGetState();

unsigned             PartyCliGetPlayerCount(uint32_t party);
const PartyPlayer*   PartyCliGetPlayer(uint32_t party, unsigned index);
unsigned             PartyCliGetHenchmanCount(uint32_t party);
const PartyHenchman* PartyCliGetHenchman(uint32_t party, unsigned index);
unsigned             PartyCliGetHeroCount(uint32_t party);
const PartyHero*     PartyCliGetHero(uint32_t party, unsigned index);
unsigned             PartyCliGetMinionCount(uint32_t party);
AgentId              PartyCliGetMinion(uint32_t party, unsigned index);
uint32_t             PartyCliGetExtraCount(uint32_t party);

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* position = nullptr);
bool PartyCliFindHenchman(uint32_t party, AgentId agent, unsigned* position = nullptr);
bool PartyCliFindHero(uint32_t party, AgentId agent, uint32_t* owner = nullptr);

// The member list: players in order, each followed by the heroes it owns,
// then henchmen and minions.  Heroes whose owner is not in the party are
// left out.
unsigned           PartyCliGetMemberCount(uint32_t party);
const PartyMember* PartyCliGetMember(uint32_t party, unsigned position);
const PartyMember* PartyCliFindMemberByAgent(uint32_t party, AgentId agent);
const PartyMember* PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId);

// Bit 1 of the player's flags; false, and a log line, for a player not in the party.
bool PartyCliGetPlayerFlag1(uint32_t party, uint32_t playerId);
// The own-party player n-th from the most recent called target, or null.
const PartyPlayer* PartyCliGetCalledTarget(unsigned n);

bool PartyCliIsPlayerInSecondList(uint32_t playerId);
bool PartyCliIsStateActive();
bool PartyCliIsStateThree();
bool PartyCliHasServerList();
bool PartyCliGetFlag6();
bool PartyCliGetMissionMode();
bool PartyCliGetFlag7();
bool PartyCliGetFlag8();
bool PartyCliIsMembershipLocked();
// The party waits in a queue: it has a party state (message 472).
bool PartyCliIsQueued();

// Appends the party ids of the first or second list in list order.
void PartyCliListFirst(TArray<uint32_t>* ids);
void PartyCliListSecond(TArray<uint32_t>* ids);

const PartyBattleEntry* PartyCliBattleGet(uint32_t index);
// The next listed battle entry at or after *cursor; the cursor moves past it.
const PartyBattleEntry* PartyCliBattleGetNext(uint32_t* cursor);

// The values of message 470 (none before it arrived).
const TArray<uint32_t>& PartyCliGetServerValues();

// ---- Changers of other modules ----

void PartyCliSetCalledTarget(uint32_t playerId, AgentId target);
void PartyCliMinionAdd(uint32_t party, AgentId agent);
void PartyCliMinionRemove(uint32_t party, AgentId agent);
// On leaving a map: every party, list and battle entry goes; the server flags stay.
void PartyCliReset();

// ---- Requests (client messages 150 to 176) ----

void PartyCliLaunch();
void PartyCliAbortLaunch();
void PartyCliRequestServerList();
void PartyCliSetMissionMode(bool flag);
void PartyCliFirstListChoice1(uint32_t party);
void PartyCliFirstListChoice2(uint32_t party);
void PartyCliSecondListChoice(uint32_t party);
void PartyCliInviteAgent(AgentId agent);
void PartyCliInvitePlayer(uint32_t playerId);
void PartyCliInviteByName(const wchar_t* name);
void PartyCliLeave();
void PartyCliRequest161();
void PartyCliBattleEnter(uint32_t index, const wchar_t* text);
void PartyCliBattleEnterTournament(uint32_t tournamentId);
// The first listed battle entry whose value is the map id, else index 0
// (refused like any unknown entry); then as PartyCliBattleEnter.
void PartyCliBattleEnterByMap(uint32_t mapId);
void PartyCliMapEnter(uint32_t mapId, uint32_t value1, uint32_t value2);
void PartyCliRequest165();
void PartyCliRemoveAgent(AgentId agent);
void PartyCliRemovePlayer(uint32_t playerId);
void PartyCliSetPlayerFlag1(bool flag);
void PartyCliTravelById(const uint8_t id[16], uint32_t value);
void PartyCliTravelToMap(uint32_t mapId, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4);
void PartyCliTravel(uint32_t value);

// ---- Party search ----

uint32_t                PartyCliSearchGetOwnId();
const PartySearchEntry* PartyCliSearchGet(uint32_t searchId);
const PartySearchEntry* PartyCliSearchGetNext(uint32_t* cursor);
bool                    PartyCliSearchHasRequestTo(uint32_t searchId);
bool                    PartyCliSearchHasRequestFrom(uint32_t searchId);
void PartyCliSearchAdvertise(uint32_t category, const wchar_t* description, uint32_t searchId);
void PartyCliSearchWithdraw();
void PartyCliSearchAction1(uint32_t searchId);
void PartyCliSearchAction2(uint32_t searchId);
void PartyCliSearchSetValue(uint32_t value);

// ---- Result codes ----

// The coded text of a result code (null for code 80 or beyond); the
// second table's row of messages 483 and 484 (null beyond).
const wchar_t* PartyCliGetCodeText(uint32_t code);
const wchar_t* PartyCliGetTableText(uint32_t index);

// The server messages' handler on the game protocol (at start of the game
// connection layer; tests unregister).
void PartyCliMsgRegister();
void PartyCliMsgUnregister();
