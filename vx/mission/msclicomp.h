// Competition data of the mission client: the matches an outpost player can
// watch as an observer, the parties and teams of a match map, and the
// automated tournaments with the player's registrations, their rounds'
// matches and the reminder of the next tournament event.
//
// The server fills these lists (messages 366 to 376, 412, 413, 427 to 429);
// the windows read them through the getters below and learn of changes by
// the UI messages of vx/uimsg/uimsg.h.  Every list is emptied by
// MissionCliReset.  Server ids and indexes (tournament ids, rounds, party
// ids) only ever name records: no table is sized by them, and one that names
// nothing is logged and changes nothing.
#pragma once

#include <stdint.h>

template <class T> class TArray;

// ---- Observable matches -------------------------------------------------------------

constexpr unsigned MISSION_OBSERVE_TEAMS      = 2;
constexpr unsigned MISSION_OBSERVE_NAME_CHARS = 48;  // 47 units and the terminator
constexpr unsigned MISSION_TABARD_WORDS       = 7;   // five bytes, a u16 and a byte

struct MissionObserveTeam {
    uint32_t       value;
    uint32_t       flag1;  // bit 0 of the team's flags
    uint32_t       flag2;  // bit 1
    uint32_t       tabard[MISSION_TABARD_WORDS];
    const wchar_t* name;   // null for an entry beyond the team count
};

// A published match as the observe window reads it.
struct MissionObserveMatch {
    uint32_t           gameKey;  // the server's key; unique in the list
    uint32_t           mission;  // map id; MISSIONS when the server's is out of range
    uint32_t           minutes;  // elapsed
    uint32_t           values[3];
    uint32_t           teamCount;  // 0 to 2; the entries beyond it are all zero
    MissionObserveTeam teams[MISSION_OBSERVE_TEAMS];
};

// Sends client message 141 at most once per 15 s; within that time only
// tells the windows the list is as it was.
void MissionCliRequestObserveList();
uint32_t MissionCliObserveGetCount();
const MissionObserveMatch* MissionCliObserveGetByIndex(uint32_t index);  // null out of range
const MissionObserveMatch* MissionCliObserveFind(uint32_t gameKey);      // null when not published
// Asks to watch a published match (client message 140); a key no longer
// published (the list changed under the window) sends nothing and ends the
// request at once.  A request no map entry answered within 10 s ends at the
// next list request.  Either end broadcasts UI_MSG_OBSERVE_REQUEST_ENDED.
void MissionCliObserveGame(uint32_t gameKey);

// ---- Teams of a match map -------------------------------------------------------------

enum : uint32_t {
    TEAM_PARTY_FLAG_ACCOUNT = 1,  // account info attached
    TEAM_PARTY_FLAG_GUILD   = 2,  // guild info attached
    TEAM_PARTY_FLAG_TABARD  = 4,  // the guild tabard is shown
};

constexpr uint32_t MISSION_PARTY_VALUE_NONE = 7;  // MissionCliPartyGetValue of an unknown party

// For match maps (map kind MISSION_MAP_GAME); elsewhere, and for a party id
// the server did not announce, they answer the defaults.
const wchar_t*  MissionCliPartyGetName(uint32_t partyId);  // coded text (temporary)
uint32_t        MissionCliPartyGetColor(uint32_t partyId);
uint32_t        MissionCliPartyGetInfoA(uint32_t partyId);
uint32_t        MissionCliPartyGetInfoB(uint32_t partyId);
const uint32_t* MissionCliPartyGetTabard(uint32_t partyId);  // MISSION_TABARD_WORDS, or null
uint32_t        MissionCliPartyGetValue(uint32_t partyId);
uint32_t        MissionCliTeamGetPartyCount();
// The party id of the n-th party (from 0, in party id order) of the team; 0 none.
uint32_t        MissionCliTeamGetPartyId(uint32_t teamToken, uint32_t n);
bool            MissionCliValidateTeam(uint32_t teamToken);
// Appends the team token of every party, in party id order.
void            MissionCliTeamGetTokens(TArray<uint32_t>* tokens);

// ---- Tournaments ------------------------------------------------------------------

constexpr unsigned MISSION_TOURN_NAME_CHARS  = 32;  // 31 units and the terminator
constexpr unsigned MISSION_TOURN_TAG_CHARS   = 5;   // 4 units and the terminator
constexpr int32_t  MISSION_TOURN_MATCH_NONE  = -1;  // a match's number sent as 0xFFFF

// A tournament as the server describes it (messages 368 and 371); the
// fields only the tournament windows read keep the message's order.
struct MissionTourn {
    uint32_t id;
    uint32_t kind;        // 1 reminded of in outposts of map type 4 only, 0 of type 15 only, other both
    uint32_t nameTextId;
    uint32_t value4;
    uint32_t value6, value7;
    uint32_t nextEventSeconds;  // after the start
    uint32_t value9, value10;
    uint32_t firstNumber;
    uint32_t state;             // 0 to 4
    uint32_t secondNumber;
    uint32_t value14[6];        // fields 14 to 19
    uint32_t value21, value20, value22;
    uint32_t phase;             // 1 to 3 choose the reminder's text
    uint32_t startSeconds;      // local seconds since 1970 at the start
};

// How the tournament windows read a record.  Field n is the n-th field of
// message 368; times are seconds since 1970, made absolute from the start
// the module derived from the message's age (field 5):
//
//   reading          field   member
//   description        4     value4 (text id, 100298 none)
//   start              5     startSeconds
//   end                6     start + value6
//   period time        8     start + nextEventSeconds (the next event)
//   progress          11     firstNumber (0 before the tournament begins)
//   state kind        12     state (0 to 4)
//   progress total    13     secondNumber
//   instance count    14     value14[0]
//   format values  15, 16    value14[1], value14[2]
//   own instance      17     value14[3] (read while the player is registered)
//   extra value       18     value14[4]
//   ticket count      19     value14[5]
//   ticket kind       20     value20
//   period            23     phase (the schedule; the reminder reads it too)
constexpr uint32_t MissionTournTimeAfter(uint32_t start, uint32_t seconds) {
    return seconds > UINT32_MAX - start ? UINT32_MAX : start + seconds;
}
inline uint32_t MissionTournGetDescription(const MissionTourn& t) { return t.value4; }
inline uint32_t MissionTournGetStart(const MissionTourn& t) { return t.startSeconds; }
inline uint32_t MissionTournGetEnd(const MissionTourn& t) { return MissionTournTimeAfter(t.startSeconds, t.value6); }
inline uint32_t MissionTournGetPeriodTime(const MissionTourn& t) {
    return MissionTournTimeAfter(t.startSeconds, t.nextEventSeconds);
}
inline uint32_t MissionTournGetProgress(const MissionTourn& t) { return t.firstNumber; }
inline uint32_t MissionTournGetStateKind(const MissionTourn& t) { return t.state; }
inline uint32_t MissionTournGetProgressTotal(const MissionTourn& t) { return t.secondNumber; }
inline uint32_t MissionTournGetInstanceCount(const MissionTourn& t) { return t.value14[0]; }
inline uint32_t MissionTournGetFormat1(const MissionTourn& t) { return t.value14[1]; }
inline uint32_t MissionTournGetFormat2(const MissionTourn& t) { return t.value14[2]; }
inline uint32_t MissionTournGetExtraValue(const MissionTourn& t) { return t.value14[4]; }
inline uint32_t MissionTournGetTicketCount(const MissionTourn& t) { return t.value14[5]; }
inline uint32_t MissionTournGetTicketKind(const MissionTourn& t) { return t.value20; }
inline uint32_t MissionTournGetPeriod(const MissionTourn& t) { return t.phase; }

// A match of a tournament round (message 375).
struct MissionTournMatch {
    uint32_t value;
    wchar_t  name[MISSION_TOURN_NAME_CHARS];
    wchar_t  tag[MISSION_TOURN_TAG_CHARS];
    int32_t  number;  // MISSION_TOURN_MATCH_NONE for none
    uint32_t bytes1[4];
    uint32_t words1[2];
    uint32_t bytes2[4];
    uint32_t words2[2];
    uint32_t values[3];
    uint32_t last;
    uint32_t sequence;  // 1, 2, ... in the order the round received them
};

// How the tournament windows read a match (a party of an instance, which
// the module calls a round):
//
//   reading            member
//   opponent index     number (MISSION_TOURN_MATCH_NONE for none)
//   results (group 1)  bytes2[0..3], words2[0..1]
//   results (others)   bytes1[0..3], words1[0..1]
//   name number        values[0] (0 none)
//   active             values[1] (0 leaves the party out of the active group)
//   seed               sequence
//   party state        last (1 to 13)
constexpr unsigned MISSION_TOURN_RESULTS = 6;
inline void MissionTournMatchGetResults(const MissionTournMatch& m, bool activeGroup,
                                        uint32_t out[MISSION_TOURN_RESULTS]) {
    const uint32_t* bytes = activeGroup ? m.bytes2 : m.bytes1;
    const uint32_t* words = activeGroup ? m.words2 : m.words1;
    for (unsigned i = 0; i < 4; ++i)
        out[i] = bytes[i];
    out[4] = words[0];
    out[5] = words[1];
}
inline int32_t  MissionTournMatchGetOpponent(const MissionTournMatch& m) { return m.number; }
inline uint32_t MissionTournMatchGetNameNumber(const MissionTournMatch& m) { return m.values[0]; }
inline uint32_t MissionTournMatchGetActive(const MissionTournMatch& m) { return m.values[1]; }
inline uint32_t MissionTournMatchGetSeed(const MissionTournMatch& m) { return m.sequence; }
inline uint32_t MissionTournMatchGetState(const MissionTournMatch& m) { return m.last; }

// Records of the table the windows read (a new list arriving in a batch is
// not seen until the batch ends).
const MissionTourn* MissionCliTournGet(uint32_t id);
// The next tournament at or after *index (from 0), *index moved past it;
// null at the end.
const MissionTourn* MissionCliTournGetNext(uint32_t* index);
uint32_t MissionCliTournGetCount();
uint32_t MissionCliTournGetRegistrationKind(uint32_t id);  // of the first registration; 0 none
// Whether the player holds a registration for the tournament (a kind of 0
// is a registration too).
bool MissionCliTournIsRegistered(uint32_t id);
const MissionTournMatch* MissionCliTournGetMatch(uint32_t id, uint32_t round, uint32_t index);
uint32_t MissionCliTournGetMatchCount(uint32_t id, uint32_t round);
// The instance in which the player's side is entered: the record's own
// instance while the player holds a registration for it, else 0.
uint32_t MissionCliTournGetOwnInstance(uint32_t id);
// Asks for a round's matches (client message 148).  0 when sent (or the
// tournament is unknown); while the round was asked for less than 2 s ago,
// the milliseconds still to wait, and nothing is sent.
uint32_t MissionCliTournRequestRound(uint32_t id, uint32_t round);
// The reminder of the next registered tournament event, again (the party
// client calls it when its state changes).
void MissionCliTournUpdateNotice();
