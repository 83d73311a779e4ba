// The parties and teams of a match map: every party the server announces
// (message 428) with its team token, colour and name, and the account that
// leads it (427) or the guild it fights for, with its tabard (429).
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vx/const/const.h"

using namespace IMissionCli;

namespace {

constexpr uint32_t TEXT_PARTY_UNKNOWN = 3;
constexpr uint32_t TEXT_PARTY_ACCOUNT = 8;
constexpr uint32_t TEXT_PARTY_GUILD   = 2654;
constexpr uint32_t TEXT_PARTY_NAMED   = 2656;

// Like the tournament messages, these are read by casting, so the field order is the wire layout
// and the asserted sizes guard it: 4 x 4 + 20 x 2 = 56 bytes here.
struct MsgTeamAccount {  // 427
    uint32_t msgId;
    uint32_t partyId;
    uint32_t a, b;
    wchar_t  name[20];
};
struct MsgTeamParty {  // 428
    uint32_t msgId;
    uint32_t partyId;
    uint32_t teamToken;
    uint32_t flags;
    uint32_t color;
    uint32_t value;
    wchar_t  name[20];
};
struct MsgTeamGuild {  // 429
    uint32_t msgId;
    uint32_t partyId;
    uint32_t tabard[MISSION_TABARD_WORDS];
    uint32_t a, b;
    wchar_t  name[32];
    wchar_t  tag[6];
};
static_assert(sizeof(MsgTeamAccount) == 56, "message 427");
static_assert(sizeof(MsgTeamParty) == 64, "message 428");
static_assert(sizeof(MsgTeamGuild) == 120, "message 429");

TArray<MissionTeamParty>& Parties() { return Ctx()->teams; }

// The party of a match map's table; null off match maps and for a party id
// the server did not announce, which a window may still hold from an
// earlier message: logged (0 is "no party", and quiet).
const MissionTeamParty* Party(uint32_t partyId) {
    MissionCliContext* c = Ctx();
    // Off a match map the table is not consulted at all, so a nonzero id then ends in the same
    // warning as an unknown one.
    const MissionTeamParty* party = c->map == MISSION_MAP_GAME ? c->teams.SortedFind(partyId) : nullptr;
    if (!party && partyId)
        LogMsg(LOG_WARNING, "Mission client: party %u is not on this map", partyId);
    return party;
}

void AddParty(const MsgTeamParty& m) {
    TArray<MissionTeamParty>& parties = Parties();
    // Set by the search to the insertion position when the id is new. Inserting there keeps the
    // table sorted by party id, which the lookups need.
    unsigned at = 0;
    // Party id 0 is the getters' "no party": it could never be found again.
    if (!m.partyId || parties.SortedFind(m.partyId, &at)) {
        LogMsg(LOG_WARNING, "Team party %u announced again or invalid", m.partyId);
        return;
    }
    if (parties.Count() >= MISSION_TEAM_PARTIES_MAX) {
        LogMsg(LOG_WARNING, "Team party %u: more than %u parties", m.partyId, MISSION_TEAM_PARTIES_MAX);
        return;
    }
    MissionTeamParty party;
    // Zeroing leaves hasAccount and hasGuild false, so the party goes by its own name until a 427
    // or 429 fills in the rest.
    MemZero(&party, sizeof(party));
    party.partyId = m.partyId;
    party.teamToken = m.teamToken;
    party.flags = m.flags;
    party.color = m.color;
    party.value = m.value;
    StrCopy(party.name, m.name, arrsize(party.name));
    parties.Insert(at, party);
}

// The announced party of a 427 or 429 with the kind the message fills.
MissionTeamParty* PartyOfKind(uint32_t msgId, uint32_t partyId, uint32_t flag) {
    // The 428 has to come first: a 427 or 429 for a party not yet announced is logged and dropped,
    // not kept for later. The flag from the 428 also decides which of the two the party accepts.
    MissionTeamParty* party = Parties().SortedFind(partyId);
    if (!party || !(party->flags & flag)) {
        LogMsg(LOG_WARNING, "Team party %u: message %u for a party %s", partyId, msgId,
               party ? "of another kind" : "not announced");
        return nullptr;
    }
    return party;
}

void SetAccount(const MsgTeamAccount& m) {
    MissionTeamParty* party = PartyOfKind(427, m.partyId, TEAM_PARTY_FLAG_ACCOUNT);
    if (!party)
        return;
    // From here on IsAccountParty holds and the getters switch from the party's own name to the
    // account. A repeated 427 simply overwrites the earlier data.
    party->hasAccount = true;
    party->accountA = m.a;
    party->accountB = m.b;
    StrCopy(party->accountName, m.name, arrsize(party->accountName));
}

void SetGuild(const MsgTeamGuild& m) {
    MissionTeamParty* party = PartyOfKind(429, m.partyId, TEAM_PARTY_FLAG_GUILD);
    if (!party)
        return;
    party->hasGuild = true;
    party->guildA = m.a;
    party->guildB = m.b;
    // Stored whether or not the party has the tabard flag; MissionCliPartyGetTabard checks that
    // flag when asked.
    MemCopy(party->tabard, m.tabard, sizeof(party->tabard));
    StrCopy(party->guildName, m.name, arrsize(party->guildName));
    StrCopy(party->guildTag, m.tag, arrsize(party->guildTag));
}

// Needs both the kind from the 428 and the data from the 427, so a half-announced party is not
// shown with an empty account name. Null is accepted, which lets the getters pass the result of
// Party directly.
bool IsAccountParty(const MissionTeamParty* party) {
    return party && (party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->hasAccount;
}
bool IsGuildParty(const MissionTeamParty* party) {
    return party && (party->flags & TEAM_PARTY_FLAG_GUILD) && party->hasGuild;
}

}  // namespace

void IMissionCli::TeamOnMessage(uint32_t msgId, const void* msg) {
    switch (msgId) {
        case 427: SetAccount(*(const MsgTeamAccount*)msg); break;
        case 428: AddParty(*(const MsgTeamParty*)msg); break;
        // Any id other than 427 and 428 is read as a guild message, so the caller must route only
        // 427 to 429 here.
        default: SetGuild(*(const MsgTeamGuild*)msg); break;
    }
}

void IMissionCli::TeamClear(TArray<MissionTeamParty>* parties) { parties->Free(); }

// Names come from other players: they go in as literal text, never markup.
const wchar_t* MissionCliPartyGetName(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    if (!party)
        return TextEncode(TEXT_PARTY_UNKNOWN);
    // Account comes before guild if a party has both, and InfoA and InfoB use the same order so
    // that name and numbers match. A party whose 427 or 429 has not arrived falls through to the
    // name from its 428.
    if (IsAccountParty(party))
        return TextEncodeParams(TEXT_PARTY_ACCOUNT, TEXT_PARAM_STR1, party->accountName, 0);
    if (IsGuildParty(party))
        return TextEncodeParams(TEXT_PARTY_GUILD, TEXT_PARAM_STR1, party->guildName, TEXT_PARAM_STR1 + 1,
                                party->guildTag, 0);
    return TextEncodeParams(TEXT_PARTY_NAMED, TEXT_PARAM_STR1, party->name, 0);
}

uint32_t MissionCliPartyGetColor(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    return party ? party->color : 0;
}

uint32_t MissionCliPartyGetInfoA(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    return IsAccountParty(party) ? party->accountA : IsGuildParty(party) ? party->guildA : 0;
}

uint32_t MissionCliPartyGetInfoB(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    return IsAccountParty(party) ? party->accountB : IsGuildParty(party) ? party->guildB : 0;
}

const uint32_t* MissionCliPartyGetTabard(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    // The guild flag needs no test here, because hasGuild is set only after PartyOfKind has
    // checked it. The pointer is into the party table and ends with it.
    return party && party->hasGuild && (party->flags & TEAM_PARTY_FLAG_TABARD) ? party->tabard : nullptr;
}

uint32_t MissionCliPartyGetValue(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    // An unknown party gives the named constant, not the 0 that the colour getter returns.
    return party ? party->value : MISSION_PARTY_VALUE_NONE;
}

uint32_t MissionCliTeamGetPartyCount() { return Ctx()->map == MISSION_MAP_GAME ? Parties().Count() : 0; }

uint32_t MissionCliTeamGetPartyId(uint32_t teamToken, uint32_t n) {
    if (Ctx()->map != MISSION_MAP_GAME)
        return 0;
    for (const MissionTeamParty& party : Parties())
        if (party.teamToken == teamToken && n-- == 0)
            return party.partyId;
    // 0 is free to mean "none" because AddParty refuses party id 0; MissionCliValidateTeam depends
    // on that.
    return 0;
}

bool MissionCliValidateTeam(uint32_t teamToken) { return MissionCliTeamGetPartyId(teamToken, 0) != 0; }

void MissionCliTeamGetTokens(TArray<uint32_t>* tokens) {
    if (NEVER(!tokens) || Ctx()->map != MISSION_MAP_GAME)
        return;
    // Adds one token per party, in party id order, so a team with several parties appears several
    // times. The caller's array is appended to, not emptied first.
    for (const MissionTeamParty& party : Parties())
        tokens->Add(party.teamToken);
}
