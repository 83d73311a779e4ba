// The server's party and guild messages from arbitrary bytes, with the
// windows' getters and the player's requests between them.  The input is the
// record stream of msgrecords.h: wire data, or a byte 0x80 + op with two
// argument bytes a and b:
//   op 0 to 2: the getters of party index a (also as a party id times 256
//     + b) and element b, and the lists and battle entries;
//   op 3: the guild getters of guild a, index b, and a guild request (b);
//   op 4: the requests, chosen by b;
//   op 5: a called target of player a (agent b), a minion of party a;
//   op 6: the search's getters and requests for id a;
//   op 7: the reset of leaving a map.
// After the script every table is within its bound, every list and index
// names a party that exists, and the guild's per-rank and per-kind counts
// match its members and invitations.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "fuzz/targets/msgrecords.h"
#include "net/msg/msgcatalog.h"
#include "vx/guild/cli/guclictx.h"
#include "vx/party/cli/pyclictx.h"

namespace {

// Starts as a copy of the links already installed and has selected entries replaced on the first
// run. The guild links borrow two of its functions, so it has to be filled first.
PartyCliLinks s_links;
GuildCliLinks s_guildLinks;

// The results are dropped: the getters only have to cope with a guild or index that may not exist.
// The byte b serves as the event index, as the choice of request and as that request's argument.
void AskGuild(uint32_t guild, uint32_t b) {
    GuildCliGetName(guild);
    GuildCliGetTag(guild);
    GuildCliGetStatus(guild);
    GuildCliGetTabard(guild);
    GuildCliGetTerritory(guild);
    uint32_t faction, points;
    GuildCliGetFaction(guild, &faction, &points);
    GuildCliGetAllianceFaction(&faction, &points);
    GuildCliIsAllianceLeader();
    GuildCliGetHallMapId();
    GuildCliGetAnnouncementAuthor();
    for (const GuildAllianceEntry* entry = GuildCliAllianceGetNext(nullptr); entry;
         entry = GuildCliAllianceGetNext(entry))
        GuildCliGetAllianceKind(entry->guildId);
    GuildCliLocationGet(guild * 4);
    GuildCliEventGet(b);
    // The cursor walks need a zero start, so it is set back before the members are walked with the
    // same variable.
    uint32_t cursor = 0;
    while (GuildCliInviteGetNext(&cursor)) {
    }
    cursor = 0;
    while (GuildCliMemberGetNext(&cursor)) {
    }
    GuildCliCountOfficers();
    switch (b % 8) {
        case 0: GuildCliRequest177(L"Orrin Vale of the long name", b); break;
        case 1: GuildCliRequest178(L"Orrin", b); break;
        case 2: GuildCliSendText0(L"a text longer than the thirty-two units of room", b); break;
        case 3: GuildCliInviteAnswer1(guild, b); break;
        case 4: GuildCliInviteAnswer2(guild, b); break;
        case 5: GuildCliRequest186(b); break;
        case 6: GuildCliSetAnnouncement(L"Muster", b); break;
        default: GuildCliSendKindText2(L"x", b); break;
    }
    // The request above has already run by now: 255 % 8 is 7, so the default request comes before
    // the reset, and 254 % 8 is 6, so an announcement comes before the clearing.
    if (b == 255)
        GuildCliReset();
    if (b == 254)
        GuildCliClearAll();
}

// The party may not exist, and index is tried in several roles: as a position in the lists, as an
// agent and as a player.
void AskParty(uint32_t party, uint32_t index) {
    PartyCliGetPlayerCount(party);
    PartyCliGetPlayer(party, index);
    PartyCliGetHenchman(party, index);
    PartyCliGetHero(party, index);
    PartyCliGetMinion(party, index);
    PartyCliGetExtraCount(party);
    PartyCliFindPlayer(party, index);
    PartyCliFindHenchman(party, index);
    PartyCliFindHero(party, index);
    // Every index below the count must yield a member, because the result is dereferenced without
    // a null check.
    for (unsigned i = 0; i < PartyCliGetMemberCount(party); ++i)
        ASSERT_TEXT(PartyCliGetMember(party, i)->position == i, "member positions");
    PartyCliFindMemberByAgent(party, index);
    PartyCliFindMemberByPlayer(party, index);
    // The flag is asked for only when the lookup with the same arguments finds a player.
    if (PartyCliFindPlayer(party, index))
        PartyCliGetPlayerFlag1(party, index);
}

// Makes at most one request per call. The caller swaps its bytes, b choosing and a being the
// argument: a = 1 and b = 19 give 19 % 16 = 3, the mission mode set to 1.
void Request(uint32_t which, uint32_t a) {
    // The requests that need the own party assert without one.
    bool own = PartyCliGetPartyId() != 0;
    switch (which % 16) {
        case 0: if (own) PartyCliLaunch(); break;
        case 1: if (own) PartyCliAbortLaunch(); break;
        case 2: PartyCliRequestServerList(); break;
        case 3: if (own) PartyCliSetMissionMode(a & 1); break;
        case 4: if (own) PartyCliInviteAgent(a); break;
        case 5: PartyCliInviteByName(L"Orrin Vale of the long name"); break;
        case 6: if (own) PartyCliLeave(); break;
        // Without an own party this request is still made while a request or a battle is pending.
        case 7: if (own || (PartyCliGetClientFlags() & (PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_BATTLE_PENDING))) PartyCliRequest161(); break;
        case 8: if (own) PartyCliBattleEnter(a % 24, L"go"); break;
        case 9: if (own) PartyCliBattleEnterTournament(a); break;
        // Skipped only when there is no own party, the state is zero, the leader flag is set and
        // nothing is pending. An odd a asks for no map, an even one is the map id itself.
        case 10: if (own || PartyCliGetState() || !(PartyCliGetClientFlags() & PARTY_FLAG_LEADER) || (PartyCliGetClientFlags() & PARTY_FLAGS_PENDING)) PartyCliMapEnter(a & 1 ? PARTY_NO_MAP : a, 1, 2); break;
        case 11: PartyCliRequest165(); break;
        case 12: if (own) PartyCliRemovePlayer(a); break;
        case 13: if (own) PartyCliSetPlayerFlag1(a & 1); break;
        case 14: PartyCliTravelToMap(a, 1, 2, 3, 4); break;
        default: PartyCliTravel(a); break;
    }
}

// Operations 3 to 7 return from their case; the others fall out of the switch to the party getters
// below.
void Ask(unsigned op, const uint8_t* bytes) {
    uint32_t a = bytes[0], b = bytes[1];
    switch (op) {
        case 3: AskGuild(a, b); return;
        case 4: Request(b, a); return;
        case 5:
            PartyCliSetCalledTarget(a, b);
            // Adding one keeps the agent from being zero. An odd b takes the minion off again at
            // once: b = 3 adds and removes agent 4, while b = 4 leaves agent 5 in place.
            PartyCliMinionAdd(a, b + 1);
            if (b & 1)
                PartyCliMinionRemove(a, b + 1);
            for (unsigned n = 0; PartyCliGetCalledTarget(n); ++n) {
            }
            return;
        case 6: {
            PartyCliSearchGet(a);
            PartyCliSearchHasRequestTo(a);
            PartyCliSearchHasRequestFrom(a);
            uint32_t cursor = 0;
            while (PartyCliSearchGetNext(&cursor)) {
            }
            PartyCliSearchAction1(a);
            PartyCliSearchAction2(b);
            PartyCliSearchSetValue(b);
            PartyCliSearchAdvertise(b % 5, L"looking for a long description of more than enough", a);
            PartyCliSearchWithdraw();
            return;
        }
        case 7: PartyCliReset(); return;
        default: break;
    }
    AskParty(a, b);
    // The shift binds before the or, so a = 2 and b = 3 ask for party 515. This reaches ids up to
    // 65,535, the last that the table bound checked at the end allows.
    AskParty(a << 8 | b, b);
    uint32_t cursor = 0;
    while (PartyCliBattleGetNext(&cursor)) {
    }
    PartyCliBattleGet(b);
    TArray<uint32_t> ids;
    PartyCliListFirst(&ids);
    PartyCliListSecond(&ids);
    PartyCliIsPlayerInSecondList(a);
    PartyCliGetCodeText(b);
    PartyCliGetTableText(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    // A static initialiser, so registration and link replacement happen once per process, on the
    // first input that passes the size check.
    static bool once = [] {
        PartyCliMsgRegister();
        s_links = LinksGet<PartyCliLinks>();
        s_links.refreshAgentChar = [](AgentId) {};
        s_links.refreshAllChars = []() {};
        // Odd players have an agent, even ones none: player 7 gives agent 107, player 8 gives 0.
        s_links.playerGetAgentId = [](uint32_t player) -> AgentId { return player & 1 ? player + 100 : 0; };
        s_links.tournState = [](uint32_t tournament) -> uint32_t { return tournament % 3; };
        s_links.tournUpdate = []() {};
        s_links.missionGetMapId = []() -> uint32_t { return 81; };
        s_links.commPrintCoded = [](uint32_t, const wchar_t*) {};
        // Requests end here; nothing is sent.
        s_links.gameSend = [](uint32_t, const void*) {};
        LinksSet<PartyCliLinks>(&s_links);
        GuildCliMsgRegister();
        s_guildLinks = LinksGet<GuildCliLinks>();
        s_guildLinks.missionGetCharacterName = []() { return L"Ilsa"; };
        s_guildLinks.commPrintCoded = s_links.commPrintCoded;
        s_guildLinks.gameSend = s_links.gameSend;
        LinksSet<GuildCliLinks>(&s_guildLinks);
        return true;
    }();
    (void)once;
    // Made afresh for each input and kept current until the checks below have read both client
    // contexts.
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    // The 2 matches the two argument bytes that Ask reads.
    FuzzMsgRecords<2>(data, size, [](unsigned op, const uint8_t* bytes) { Ask(op, bytes); });

    const PartyCliContext* party = IPartyCli::Ctx();
    ASSERT_TEXT(party->parties.Count() <= 0x10000, "parties bounded");
    ASSERT_TEXT(party->battle.Count() <= PARTY_BATTLE_SLOTS, "battle entries bounded");
    ASSERT_TEXT(party->search.entries.Count() <= 0x10000, "search entries bounded");
    ASSERT_TEXT(party->serverValues.Count() <= 16 && party->serverRecords.Count() <= 48, "server list bounded");
    // The id is checked against the count before it indexes the table, and the slot against null
    // before its list is read.
    for (uint32_t id : party->firstList)
        ASSERT_TEXT(id < party->parties.Count() && party->parties[id] && party->parties[id]->list == PARTY_LIST_FIRST,
                    "first list names its parties");
    for (uint32_t id : party->secondList)
        ASSERT_TEXT(id < party->parties.Count() && party->parties[id] && party->parties[id]->list == PARTY_LIST_SECOND,
                    "second list names its parties");
    // Compares pointers, so the own party must be the very object in the table slot of its id.
    // Having none passes.
    ASSERT_TEXT(!party->own || party->parties[party->own->partyId] == party->own, "own party in the table");

    const GuildCliContext* guild = IGuildCli::Ctx();
    ASSERT_TEXT(guild->guilds.Count() <= 0x10000, "guilds bounded");
    ASSERT_TEXT(guild->rank < GUILD_RANKS, "player rank counted");
    unsigned members = 0, ranked[GUILD_RANKS] = {};
    for (unsigned i = 0; i < guild->members.slots.Count(); ++i) {
        if (const GuildMemberNode* node = guild->members.slots[i]) {
            // Slot 0 must stay empty. The rank is checked here because it indexes the recount two
            // lines on.
            ASSERT_TEXT(i && node->member.index == i && node->member.rank < GUILD_RANKS, "member indexes");
            ++members;
            ++ranked[node->member.rank];
        }
    }
    // The recount is compared with the stored totals: two members of rank 1 must give a count of 2
    // and a rank 1 count of 2.
    ASSERT_TEXT(members == guild->members.count, "member count");
    for (unsigned r = 0; r < GUILD_RANKS; ++r)
        ASSERT_TEXT(ranked[r] == guild->members.rankCounts[r], "per-rank counts");
    unsigned kinds[GUILD_INVITE_KINDS] = {};
    for (unsigned i = 0; i < guild->invites.slots.Count(); ++i) {
        if (const GuildInvite* invite = guild->invites.slots[i]) {
            // As with the members, slot 0 is never used and the kind must be in range before it
            // indexes the recount.
            ASSERT_TEXT(i && invite->index == i && invite->kind < GUILD_INVITE_KINDS, "invitation indexes");
            ++kinds[invite->kind];
        }
    }
    for (unsigned k = 0; k < GUILD_INVITE_KINDS; ++k)
        ASSERT_TEXT(kinds[k] == guild->invites.counts[k], "per-kind counts");
    const TArray<GuildLocation>& locations = guild->locations.entries;
    // Order is demanded only once the list is marked complete. Equal neighbours pass, and so do
    // lists of fewer than two entries.
    for (unsigned i = 1; guild->locations.complete && i < locations.Count(); ++i)
        ASSERT_TEXT(locations[i - 1].mapId <= locations[i].mapId, "locations in map order");
    // Unset before it is destroyed, so that the current context never points to a freed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
