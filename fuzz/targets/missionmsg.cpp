// The server's mission display, notice, tournament, observable-match and team
// messages from arbitrary bytes through the game protocol's decoder, with the
// windows' getters between them.  The input is the record stream of
// msgrecords.h; a command byte 0x80 + op takes two argument bytes a and b:
//   op 0: the clock, counter a and progress bar a (also a % 40);
//   op 1: feat list a, sub id b, every index, and the list's request;
//   op 2: the observable matches (index a, every published key) and a watch;
//   op 3: tournament a (also the a-th), round b's matches, a round request;
//   op 4: the party and team getters of party a and team b;
//   op 5: the progress bars' update by a / 8 seconds;
//   op 6: the tournament reminder;
//   op 7: the reset of leaving a map.
// After the script the tables stay within their bounds and every record a
// getter hands out holds terminated texts.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "fuzz/targets/msgrecords.h"
#include "net/msg/msgcatalog.h"
#include "vx/mission/msclictx.h"
#include "vx/mission/msclicomp.h"

namespace {

// The mission sink's routing of these messages.
int Sink(unsigned, const void* msg, void*) {
    IMissionCli::RouteWindowMessage(*(const uint32_t*)msg, msg);
    return 1;
}

void Terminated(const wchar_t* text, unsigned room, const char* what) {
    if (!text)
        return;
    unsigned n = 0;
    while (n < room && text[n])
        ++n;
    ASSERT_TEXT(n < room, what);
}

void AskDisplays(uint32_t a) {
    uint32_t ms = 0;
    MissionCliClockGet(&ms);
    MissionCliCounterGetTime(a);
    MissionProgress bar;
    for (uint32_t id : { a, a % 40 })
        if (MissionCliProgressGet(id, &bar)) {
            ASSERT_TEXT(id < MISSION_PROGRESS_BARS, "bars within their ids");
            ASSERT_TEXT(bar.value >= 0 && bar.value <= 1, "bar value 0 to 1");
            StrLen(bar.codedText1 ? bar.codedText1 : L"");
            StrLen(bar.codedText2 ? bar.codedText2 : L"");
        }
}

void AskFeats(uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 256; ++i) {
        const MissionFeatEntry* e = MissionCliFeatGet(a, b, i);
        if (!e)
            break;
        ASSERT_TEXT(e->stringCount <= MISSION_FEAT_STRINGS, "feat strings bounded");
        StrLen(e->text ? e->text : L"");
        for (uint32_t s = 0; s < e->stringCount; ++s)
            StrLen(e->strings[s] ? e->strings[s] : L"");
    }
    MissionCliFeatRequest(a, b);
}

void AskObserve(uint32_t a) {
    const uint32_t count = MissionCliObserveGetCount();
    for (uint32_t i = 0; i < count; ++i) {
        const MissionObserveMatch* m = MissionCliObserveGetByIndex(i);
        ASSERT_TEXT(m && m->teamCount <= MISSION_OBSERVE_TEAMS, "observed teams bounded");
        for (uint32_t t = 0; t < m->teamCount; ++t)
            Terminated(m->teams[t].name, MISSION_OBSERVE_NAME_CHARS, "observed team name terminated");
    }
    ASSERT_TEXT(!MissionCliObserveGetByIndex(count), "no match past the count");
    if (const MissionObserveMatch* m = MissionCliObserveGetByIndex(a))
        (void)m;
    MissionCliObserveGame(a);
    MissionCliRequestObserveList();
}

void AskTourn(uint32_t a, uint32_t b) {
    uint32_t index = 0, seen = 0;
    while (const MissionTourn* t = MissionCliTournGetNext(&index)) {
        ++seen;
        ASSERT_TEXT(MissionCliTournGet(t->id) == t, "a listed tournament is found by its id");
    }
    ASSERT_TEXT(seen == MissionCliTournGetCount(), "tournament count");
    for (uint32_t id : { a, a << 4 | b }) {
        MissionCliTournGet(id);
        MissionCliTournGetRegistrationKind(id);
        const uint32_t round = b % 8;
        const uint32_t matches = MissionCliTournGetMatchCount(id, round);
        for (uint32_t i = 0; i < matches; ++i) {
            const MissionTournMatch* m = MissionCliTournGetMatch(id, round, i);
            ASSERT_TEXT(m, "a counted match exists");
            Terminated(m->name, MISSION_TOURN_NAME_CHARS, "match name terminated");
            Terminated(m->tag, MISSION_TOURN_TAG_CHARS, "match tag terminated");
        }
        ASSERT_TEXT(!MissionCliTournGetMatch(id, round, matches), "no match past the count");
        MissionCliTournRequestRound(id, round);
    }
}

void AskTeams(uint32_t a, uint32_t b) {
    StrLen(MissionCliPartyGetName(a));
    MissionCliPartyGetColor(a);
    MissionCliPartyGetInfoA(a);
    MissionCliPartyGetInfoB(a);
    MissionCliPartyGetTabard(a);
    MissionCliPartyGetValue(a);
    MissionCliValidateTeam(b);
    TArray<uint32_t> tokens;
    MissionCliTeamGetTokens(&tokens);
    ASSERT_TEXT(tokens.Count() == MissionCliTeamGetPartyCount(), "one token per party");
    for (uint32_t n = 0; n < 4; ++n)
        MissionCliTeamGetPartyId(b, n);
}

void Ask(unsigned op, const uint8_t* bytes) {
    const uint32_t a = bytes[0], b = bytes[1];
    switch (op) {
        case 0: AskDisplays(a); break;
        case 1: AskFeats(a, b); break;
        case 2: AskObserve(a); break;
        case 3: AskTourn(a, b); break;
        case 4: AskTeams(a | b << 8, b); break;
        case 5: MissionCliProgressUpdate(a / 8.0f); break;
        case 6: MissionCliTournUpdateNotice(); break;
        default: MissionCliReset(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        MsgCatalogSetSink(MSG_MODULE_MISSION, Sink);
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    FuzzMsgRecords<2>(data, size, Ask);

    const uint8_t all[2] = { 0, 0 };
    for (unsigned op = 0; op < 5; ++op)
        Ask(op, all);
    MissionCliReset();
    ASSERT_TEXT(!MissionCliTournGetCount() && !MissionCliObserveGetCount() && !MissionCliTeamGetPartyCount(),
                "the reset empties the lists");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
