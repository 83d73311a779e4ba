// Tournaments: the server's list of automated tournaments (received whole
// into the second of two tables while the windows read the first), the
// player's registrations, the matches of each round on request, and the
// reminder of the next registered tournament event.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constguild.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include <utility>

using namespace IMissionCli;

namespace {

constexpr uint32_t ROUND_WAIT_MS  = 2000;   // between two requests of a round
constexpr uint32_t ROUND_STALE_MS = 60000;  // past it the round is asked for afresh (value 0)

// Registration states that call for a reminder: 1, 4, 6 to 12.
constexpr uint32_t NOTICE_STATES = 0x1FD2;

constexpr uint32_t TEXT_NOTICE_WAITING   = 63053;
constexpr uint32_t TEXT_NOTICE_PARTY     = 59885;
constexpr uint32_t TEXT_NOTICE_NO_PARTY  = 61782;
constexpr uint32_t TEXT_NOTICE_ROUND     = 59901;
constexpr uint32_t TEXT_NOTICE_STARTING  = 59884;

// Seconds from 1601 to 1970.
constexpr uint64_t UNIX_EPOCH_SECONDS = 11644473600ull;

// Incoming messages are cast straight onto these structs, so field order and widths are the wire
// layout: 24 words make the 96 bytes asserted below. Inserting or reordering a field shifts
// everything after it.
struct MsgTourn {  // 368, 371
    uint32_t msgId;
    uint32_t id;
    uint32_t kind;
    uint32_t nameTextId;
    uint32_t value4;
    uint32_t ageSeconds;
    uint32_t value6, value7;
    uint32_t nextEventSeconds;
    uint32_t value9, value10;
    uint32_t firstNumber, state, secondNumber;
    uint32_t value14[6];
    uint32_t value20, value21;
    uint32_t value22;
    uint32_t phase;
};
struct MsgTournId {  // 369, 370
    uint32_t msgId;
    uint32_t id;
};
struct MsgRegistration {  // 372, 374 (373: id and kind only)
    uint32_t msgId;
    uint32_t id;
    uint32_t kind;
    uint32_t state;
    wchar_t  name[64];
};
struct MsgMatch {  // 375
    uint32_t msgId;
    uint32_t value;
    wchar_t  name[64];
    wchar_t  tag[6];
    uint32_t number;
    uint32_t bytes1[4];
    uint32_t words1[2];
    uint32_t bytes2[4];
    uint32_t words2[2];
    uint32_t values[3];
    uint32_t last;
};
struct MsgRound {  // 376
    uint32_t msgId;
    uint32_t id;
    uint32_t round;
    uint32_t value;
};
// The sizes pin the layouts the casts in TournOnMessage rely on. They hold only with a two-byte
// wchar_t: a registration is 4 x 4 + 64 x 2 = 144 bytes.
static_assert(sizeof(MsgTourn) == 96, "message 368");
static_assert(sizeof(MsgRegistration) == 144, "message 372");
static_assert(sizeof(MsgMatch) == 216, "message 375");
static_assert(sizeof(MsgRound) == 16, "message 376");

MissionTournStore& Store() { return Ctx()->tourn; }
// Outside a list transfer both indexes are equal. BeginBatch makes them differ and EndBatch makes
// them equal again, so no separate flag is needed.
bool IsBatching() { return Store().batch != Store().current; }
TArray<MissionTournEntry>& CurrentTable() { return Store().tables[Store().current]; }
// With no transfer running this is the current table, so the same handlers serve both the entries
// of an arriving list and single live changes.
TArray<MissionTournEntry>& BatchTable() { return Store().tables[Store().batch]; }

// File time counts 100 ns units from 1601; dividing by ten million gives seconds, and the
// subtraction moves the origin to 1970 so that the result fits 32 bits.
uint32_t NowSeconds() { return (uint32_t)(TimeGetFileTime() / 10000000ull - UNIX_EPOCH_SECONDS); }

// Broadcasts of the tournament messages: the windows read the current
// table, so only a change to it is news.
void BroadcastUpdated() {
    if (!IsBatching())
        UiMsgBroadcast<UI_MSG_TOURNAMENTS_UPDATED>();
}

// Registrations are kept in arrival order, not sorted, and one id may occur more than once; the
// earliest wins. The pointer goes straight into the array, so it must not be kept across a change
// to the list.
const MissionTournRegistration* FirstRegistration(uint32_t id) {
    for (const MissionTournRegistration& r : Store().registrations)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Kinds 0 and 1 are each tied to one map type. Other kinds pass here, but UpdateNotice has by then
// already limited the map type to 4 or 15.
bool KindSuitsMap(uint32_t kind, uint32_t mapType) {
    if (kind == 1)
        return mapType == 4;
    if (kind == 0)
        return mapType == 15;
    return true;
}

// The reminder's text of a tournament of phase 1 to 3.
const wchar_t* NoticeText(const MissionTourn& t, const MissionTournRegistration& r, uint32_t* category) {
    // The text is built in a buffer the store owns, not in a local, because the notice carries
    // only a pointer to it. The next reminder overwrites it.
    TArray<wchar_t>& text = Store().noticeText;
    const wchar_t* name = TextEncode(t.nameTextId);
    const wchar_t* state = ConstTournamentGetStateText(t.state, t.firstNumber, t.secondNumber);
    switch (t.phase) {
        case 2: {
            // The no-party text and category 5 are the defaults. Registration state 1 overrides
            // them before the party is looked at; otherwise a party in state three does. All three
            // texts take the same parameters, so one call serves them.
            uint32_t id = TEXT_NOTICE_NO_PARTY;
            *category = 5;
            if (r.state == 1) {
                id = TEXT_NOTICE_WAITING;
                *category = 4;
            } else if (PartyCliIsStateThree()) {
                id = TEXT_NOTICE_PARTY;
                *category = PartyCliIsStateActive() && PartyCliGetFlag7() ? 6 : 4;
            }
            // The registration's name is the player's own text: literal, never markup.
            return TextEncodeParamsToBuffer(&text, id, TEXT_PARAM_NUM1, t.firstNumber, TEXT_PARAM_NUM1 + 1,
                                            t.secondNumber, TEXT_PARAM_CODED1, name, TEXT_PARAM_STR1, r.name,
                                            TEXT_PARAM_CODED1 + 1, state, 0);
        }
        case 3:
            *category = 4;
            return TextEncodeParamsToBuffer(&text, TEXT_NOTICE_ROUND, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                            state, TEXT_PARAM_NUM1, t.firstNumber, TEXT_PARAM_NUM1 + 1,
                                            t.secondNumber, 0);
        // UpdateNotice skips phases outside 1 to 3, so only phase 1 arrives here. A new phase
        // needs its own case as well as a wider check there.
        default:  // 1
            *category = 4;
            return TextEncodeParamsToBuffer(&text, TEXT_NOTICE_STARTING, TEXT_PARAM_CODED1, name, 0);
    }
}

// The reminder of the registered tournament whose next event comes first.
// A reminder shown is taken back when nothing calls for one any more (the
// list emptied, the player left the outpost).
void UpdateNotice() {
    MissionTournStore& store = Store();
    // During a transfer the registrations have already been emptied while the current table is
    // still the old one. Working from that mix would take back a valid reminder; EndBatch calls
    // again once both lists belong together.
    if (IsBatching())
        return;
    uint32_t mapType = MissionCliGetMapType();
    // Zeroed so that a null text means "no reminder": that is what the end of the function tests
    // and what a withdrawal sends.
    UiMsgTournamentNotice notice = {};
    if (!CurrentTable().IsEmpty() && (mapType == 4 || mapType == 15)) {
        const uint32_t now = NowSeconds();
        const MissionTourn* best = nullptr;
        const MissionTournRegistration* bestReg = nullptr;
        uint32_t bestLeft = 0;
        for (const MissionTournEntry& entry : CurrentTable()) {
            const MissionTourn& t = entry.tourn;
            const MissionTournRegistration* r = FirstRegistration(t.id);
            // A phase without a text takes no part.
            if (!r || r->state >= 32 || !((NOTICE_STATES >> r->state) & 1) || !KindSuitsMap(t.kind, mapType) ||
                t.phase < 1 || t.phase > 3)
                continue;
            // Computed in signed 64 bits so that an event already past goes negative instead of
            // wrapping to a huge wait. With start 1000, next event 300 and now 1200, 100 seconds
            // are left; with now 1400 the -100 becomes 0.
            int64_t left = (int64_t)t.startSeconds + t.nextEventSeconds - now;
            uint32_t seconds = left <= 0 ? 0 : left >= UINT32_MAX ? UINT32_MAX : (uint32_t)left;
            // The strict comparison keeps the first entry on a tie, which is the one with the
            // lower id because the table is sorted by id.
            if (!best || seconds < bestLeft) {
                best = &t;
                bestReg = r;
                bestLeft = seconds;
            }
        }
        if (best) {
            notice.text = NoticeText(*best, *bestReg, &notice.category);
            notice.tournamentId = best->id;
            notice.secondsLeft = bestLeft;
        }
    }
    if (notice.text) {
        // Remembers that a reminder is out, so that the branch below can withdraw it later. The
        // notice itself is broadcast again on each call that finds one, with fresh text and
        // seconds.
        store.flags |= MISSION_TOURN_NOTICE_SHOWN;
        UiMsgBroadcast<UI_MSG_TOURNAMENT_NOTICE>(&notice);
    } else if (store.flags & MISSION_TOURN_NOTICE_SHOWN) {
        // Clearing the flag makes the empty notice go out once; further calls with nothing to
        // remind of stay silent.
        store.flags &= ~MISSION_TOURN_NOTICE_SHOWN;
        UiMsgBroadcast<UI_MSG_TOURNAMENT_NOTICE>(&notice);
    }
}

// Relies on the table being sorted by id. The pointer is into the table, so an insertion, removal
// or table swap invalidates it.
MissionTournEntry* FindEntry(TArray<MissionTournEntry>& table, uint32_t id) { return table.SortedFind(id); }

// Accepts a null entry, so that a lookup by tournament and then by round can be chained without a
// check in between.
MissionTournRound* FindRound(MissionTournEntry* entry, uint32_t round) {
    return entry ? entry->rounds.SortedFind(round) : nullptr;
}

MissionTourn MakeTourn(const MsgTourn& m) {
    MissionTourn t;
    t.id = m.id;
    t.kind = m.kind;
    t.nameTextId = m.nameTextId;
    t.value4 = m.value4;
    t.value6 = m.value6;
    t.value7 = m.value7;
    t.nextEventSeconds = m.nextEventSeconds;
    t.value9 = m.value9;
    t.value10 = m.value10;
    t.firstNumber = m.firstNumber;
    t.state = m.state;
    t.secondNumber = m.secondNumber;
    MemCopy(t.value14, m.value14, sizeof(t.value14));
    t.value21 = m.value21;
    t.value20 = m.value20;
    t.value22 = m.value22;
    t.phase = m.phase;
    // The message gives an age, which is turned into a start time on the local clock so that the
    // countdown keeps running without new messages. With now 5000 and age 200 the start is 4800; a
    // next event at 600 is then 400 seconds away.
    t.startSeconds = NowSeconds() - m.ageSeconds;
    return t;
}

// 368: a new tournament, or a new one in place of the one with that id.
void OnAdd(const MsgTourn& m) {
    TArray<MissionTournEntry>& table = BatchTable();
    unsigned at = 0;
    // On a miss the search leaves the insertion position in at, and inserting there keeps the
    // table sorted. The search comes before the limit check, so a tournament already held can
    // still be replaced when the table is full.
    if (MissionTournEntry* entry = table.SortedFind(m.id, &at)) {
        // The stored rounds belong to the tournament being replaced and must not appear under the
        // new one.
        entry->rounds.Clear();
        entry->tourn = MakeTourn(m);
    } else if (table.Count() >= MISSION_TOURN_MAX) {
        LogMsg(LOG_WARNING, "Tournament %u: more than %u tournaments", m.id, MISSION_TOURN_MAX);
        return;
    } else {
        MissionTournEntry entry;
        entry.tourn = MakeTourn(m);
        table.Insert(at, entry);
    }
    BroadcastUpdated();
    UpdateNotice();
}

// The tournament of a 369 to 371, which must be one the table holds.
MissionTournEntry* HeldEntry(uint32_t msgId, uint32_t id) {
    // Looks in the table being filled, so during a transfer these messages act on the arriving
    // list and the windows' table stays as it is.
    MissionTournEntry* entry = FindEntry(BatchTable(), id);
    if (!entry)
        LogMsg(LOG_WARNING, "Tournament message %u: tournament %u not held", msgId, id);
    return entry;
}

// Unlike OnAdd this never inserts: an id that is not held is logged and dropped.
void OnReplace(const MsgTourn& m) {
    MissionTournEntry* entry = HeldEntry(371, m.id);
    if (!entry)
        return;
    entry->rounds.Clear();
    entry->tourn = MakeTourn(m);
    BroadcastUpdated();
    UpdateNotice();
}

// 373, and the removal of a tournament's registration by 369 and 370: the
// first registration for the id of this kind (any kind for 0).
void RemoveRegistration(uint32_t id, uint32_t kind) {
    TArray<MissionTournRegistration>& regs = Store().registrations;
    for (unsigned i = 0; i < regs.Count(); ++i) {
        // Kind 0 acts as a wildcard, which is how OnRemove and OnClearRounds call it. Only the
        // first match goes, and the loop ends there, so the shift caused by RemoveAt cannot make
        // it skip an element.
        if (regs[i].id == id && (!kind || regs[i].kind == kind)) {
            regs.RemoveAt(i);
            UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
            UpdateNotice();
            return;
        }
    }
}

void OnRemove(uint32_t id) {
    if (!HeldEntry(369, id))
        return;
    RemoveRegistration(id, 0);
    TArray<MissionTournEntry>& table = BatchTable();
    unsigned at = 0;
    // Searched again because RemoveAt needs the index, which HeldEntry does not give.
    if (table.SortedFind(id, &at))
        table.RemoveAt(at);
    BroadcastUpdated();
    // A reminder of it must not outlive it.
    UpdateNotice();
}

// The tournament itself stays in the table; it loses its stored rounds and its first registration.
void OnClearRounds(uint32_t id) {
    MissionTournEntry* entry = HeldEntry(370, id);
    if (!entry)
        return;
    entry->rounds.Free();
    RemoveRegistration(id, 0);
    BroadcastUpdated();
    UpdateNotice();
}

void OnRegistration(const MsgRegistration& m) {
    TArray<MissionTournRegistration>& regs = Store().registrations;
    MissionTournRegistration* r = nullptr;
    // 372 appends a new registration, while 374 rewrites the first one with that id and is dropped
    // quietly if there is none. Both then share the code that fills in kind, state and name.
    if (m.msgId == 372) {
        if (regs.Count() >= MISSION_TOURN_REG_MAX) {
            LogMsg(LOG_WARNING, "Tournament %u: more than %u registrations", m.id, MISSION_TOURN_REG_MAX);
            return;
        }
        MissionTournRegistration added;
        MemZero(&added, sizeof(added));
        added.id = m.id;
        // The pointer is taken from the array after the insertion, so the fields below are written
        // to the stored element and not to the local copy.
        r = &regs[regs.Add(added)];
    } else {
        for (MissionTournRegistration& each : regs) {
            if (each.id == m.id) {
                r = &each;
                break;
            }
        }
        if (!r)
            return;
    }
    r->kind = m.kind;
    r->state = m.state;
    StrCopy(r->name, m.name, MISSION_TOURN_NAME_CHARS);
    UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
    UpdateNotice();
}

// A match names neither its tournament nor its round. It waits in the collected list until the 376
// that follows says where it belongs, so the order of arrival matters.
void OnMatch(const MsgMatch& m) {
    TArray<MissionTournMatch>& collected = Store().collected;
    if (collected.Count() >= MISSION_TOURN_MATCHES_MAX) {
        LogMsg(LOG_WARNING, "Tournament matches: more than %u collected", MISSION_TOURN_MATCHES_MAX);
        return;
    }
    MissionTournMatch match;
    MemZero(&match, sizeof(match));
    match.value = m.value;
    StrCopy(match.name, m.name, MISSION_TOURN_NAME_CHARS);
    StrCopy(match.tag, m.tag, MISSION_TOURN_TAG_CHARS);
    // 0xFFFF on the wire stands for "no number" and is mapped to the named constant; other numbers
    // are kept as they are.
    match.number = m.number == 0xFFFF ? MISSION_TOURN_MATCH_NONE : (int32_t)m.number;
    MemCopy(match.bytes1, m.bytes1, sizeof(match.bytes1));
    MemCopy(match.words1, m.words1, sizeof(match.words1));
    MemCopy(match.bytes2, m.bytes2, sizeof(match.bytes2));
    MemCopy(match.words2, m.words2, sizeof(match.words2));
    MemCopy(match.values, m.values, sizeof(match.values));
    match.last = m.last;
    collected.Add(match);
}

// 376: the matches collected since the last 376 are the round's.
void OnRound(const MsgRound& m) {
    MissionTournStore& store = Store();
    MissionTournEntry* entry = FindEntry(BatchTable(), m.id);
    MissionTournRound* round = FindRound(entry, m.round);
    if (entry && !round) {
        unsigned at = 0;
        // FindRound gives no position, so the search is repeated to learn where the new round
        // goes. The rounds stay sorted by number, which later lookups depend on.
        entry->rounds.SortedFind(m.round, &at);
        if (entry->rounds.Count() >= MISSION_TOURN_ROUNDS_MAX) {
            LogMsg(LOG_WARNING, "Tournament %u: more than %u rounds", m.id, MISSION_TOURN_ROUNDS_MAX);
        } else {
            MissionTournRound added;
            added.round = m.round;
            added.value = 0;
            added.requestTime = 0;
            added.requested = false;
            entry->rounds.Insert(at, added);
            round = &entry->rounds[at];
        }
    }
    // Reached with null when the tournament is not held or its rounds are full.
    if (!round) {
        // Never attached to the next round.
        store.collected.Free();
        return;
    }
    // The answer restarts the wait as well, so MissionCliTournRequestRound measures from the
    // latest of request and reply.
    round->requestTime = TimeGetMs();
    round->requested = true;
    round->value = m.value;
    round->matches = std::move(store.collected);
    // Sequence numbers start at 1: the match at index 0 gets 1.
    for (unsigned i = 0; i < round->matches.Count(); ++i)
        round->matches[i].sequence = i + 1;
    UiMsgTournamentRound payload = { m.id, m.round };
    UiMsgBroadcast<UI_MSG_TOURNAMENT_ROUND_CHANGED>(&payload);
}

void BeginBatch() {
    MissionTournStore& store = Store();
    if (IsBatching())
        // A new list in place of the one still arriving.
        LogMsg(LOG_WARNING, "Tournament list begun inside a list");
    // Flips between 0 and 1. If a transfer is already running this picks the same table again, and
    // freeing it restarts the list while the windows go on reading the current one.
    store.batch = store.current ^ 1;
    store.tables[store.batch].Free();
    // There is only one registration list, not a pair, so it is empty for readers as soon as a
    // transfer begins and fills up again as 372 messages arrive.
    store.registrations.Free();
}

void EndBatch() {
    MissionTournStore& store = Store();
    if (!IsBatching()) {
        LogMsg(LOG_WARNING, "Tournament list ended outside a list");
        return;
    }
    // Frees the table the windows were reading, so tournament and match pointers handed out
    // earlier end here.
    store.tables[store.current].Free();
    // Making the indexes equal ends the transfer. It must come before the broadcasts, so that
    // listeners read the new table, and before UpdateNotice, which does nothing during a transfer.
    store.current = store.batch;
    UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
    UiMsgBroadcast<UI_MSG_TOURNAMENTS_UPDATED>();
    UpdateNotice();
}

const MissionTournRound* CurrentRound(uint32_t id, uint32_t round) {
    return FindRound(FindEntry(CurrentTable(), id), round);
}

}  // namespace

// Each id decides which struct the bytes are read as, and no size is passed in, so the caller must
// supply at least that struct's size. Other ids are ignored.
void IMissionCli::TournOnMessage(uint32_t msgId, const void* msg) {
    switch (msgId) {
        case 366: BeginBatch(); break;
        case 367: EndBatch(); break;
        case 368: OnAdd(*(const MsgTourn*)msg); break;
        case 369: OnRemove(((const MsgTournId*)msg)->id); break;
        case 370: OnClearRounds(((const MsgTournId*)msg)->id); break;
        case 371: OnReplace(*(const MsgTourn*)msg); break;
        case 372:
        case 374: OnRegistration(*(const MsgRegistration*)msg); break;
        case 373: {
            const MsgRegistration& m = *(const MsgRegistration*)msg;
            RemoveRegistration(m.id, m.kind);
            break;
        }
        case 375: OnMatch(*(const MsgMatch*)msg); break;
        case 376: OnRound(*(const MsgRound*)msg); break;
        default: break;
    }
}

void IMissionCli::TournClear(MissionTournStore* store) {
    store->tables[0].Free();
    store->tables[1].Free();
    // Equal indexes also drop a transfer that was under way. Nothing is broadcast from here, not
    // even a withdrawal of a shown reminder.
    store->current = store->batch = 0;
    store->flags = 0;
    store->registrations.Free();
    store->collected.Free();
    store->noticeText.Free();
}

const MissionTourn* MissionCliTournGet(uint32_t id) {
    const MissionTournEntry* entry = FindEntry(CurrentTable(), id);
    if (!entry)
        LogMsg(LOG_WARNING, "MissionCliTournGet: tournament %u is not known", id);
    return entry ? &entry->tourn : nullptr;
}

// Start with *index at 0 and call until null. The index advances only when an entry is returned,
// and a table change between calls can shift what it points at.
const MissionTourn* MissionCliTournGetNext(uint32_t* index) {
    if (NEVER(!index))
        return nullptr;
    const TArray<MissionTournEntry>& table = CurrentTable();
    if (*index >= table.Count())
        return nullptr;
    return &table[(*index)++].tourn;
}

uint32_t MissionCliTournGetCount() { return CurrentTable().Count(); }

// 0 is returned both for kind 0 and for no registration; MissionCliTournIsRegistered tells them
// apart.
uint32_t MissionCliTournGetRegistrationKind(uint32_t id) {
    const MissionTournRegistration* r = FirstRegistration(id);
    return r ? r->kind : 0;
}

bool MissionCliTournIsRegistered(uint32_t id) { return FirstRegistration(id) != nullptr; }

// The value is given only while the player is registered; otherwise the result is 0 even if the
// tournament is held.
uint32_t MissionCliTournGetOwnInstance(uint32_t id) {
    const MissionTournEntry* entry = FindEntry(CurrentTable(), id);
    return entry && FirstRegistration(id) ? entry->tourn.value14[3] : 0;
}

const MissionTournMatch* MissionCliTournGetMatch(uint32_t id, uint32_t round, uint32_t index) {
    const MissionTournRound* r = CurrentRound(id, round);
    if (r && index < r->matches.Count())
        return &r->matches[index];
    LogMsg(LOG_WARNING, "MissionCliTournGetMatch: match %u of round %u of tournament %u is not known", index, round, id);
    return nullptr;
}

// 0 covers an unknown tournament, a round not yet received and a round without matches. Unlike
// MissionCliTournGetMatch it does not log.
uint32_t MissionCliTournGetMatchCount(uint32_t id, uint32_t round) {
    const MissionTournRound* r = CurrentRound(id, round);
    return r ? r->matches.Count() : 0;
}

uint32_t MissionCliTournRequestRound(uint32_t id, uint32_t round) {
    MissionTournEntry* entry = FindEntry(CurrentTable(), id);
    if (!entry)
        return 0;
    uint32_t value = 0;
    if (MissionTournRound* r = FindRound(entry, round)) {
        value = r->value;
        const uint32_t now = TimeGetMs();
        if (r->requested) {
            // Unsigned subtraction stays right when the millisecond clock wraps: a request at
            // 0xFFFFFF00 seen at 0x100 is 0x200 = 512 ms old, which leaves a wait of 1488.
            uint32_t elapsed = now - r->requestTime;
            // The wait left, never 0: 0 says the request went out.
            if (elapsed < ROUND_WAIT_MS)
                return ROUND_WAIT_MS - elapsed;
            // From 2000 to 60000 ms the value of the last 376 goes back with the request; after
            // that 0 is sent, as for a round not held yet.
            if (elapsed > ROUND_STALE_MS)
                value = 0;
        }
        // Written only when a request really goes out, so asking too early does not lengthen the
        // wait.
        r->requestTime = now;
        r->requested = true;
    }
    struct {
        uint32_t msgId, id, round, value;
    } msg = { 148, id, round, value };
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), &msg);
    return 0;
}

// The reminder also depends on the map type, the party state and the clock, which can change
// without a tournament message; this recomputes it then.
void MissionCliTournUpdateNotice() { UpdateNotice(); }
