// The guild client: every guild the client has heard of (by guild id and by
// GUID), the player's own guild with his rank, its alliance, members,
// invitations, event texts and announcement, and the per-map guild location
// list.  One context per property context (slot PROP_SLOT_GUILD), changed by
// the server's guild messages 277 to 307; windows read it through these
// getters, learn of changes by UI messages (vx/uimsg/uimsg.h) and act through
// the requests below (client messages 177 to 189, each guarded by the rank).
//
// Guild id 0 in a getter means the own guild; an absent guild or index
// answers 0, null or the stated default, and a window's stale guild id,
// member, invitation or event index leaves a log line (no own guild does not).
//
// Server data.  Guild ids arrive as 16-bit values, so the guild table stays
// below 65,536 slots.  Ranks above 5, invitation kinds above 2 and location
// categories above 1 have no count: a message carrying one is logged at
// severity 2 ("Guild: ...") and changes nothing, as does a message that
// names a guild without a record or a member update with no update pending.
// Every message is accepted.
#pragma once

#include "base/rtl/links.h"

#include <stdint.h>

constexpr uint32_t GUILD_RANKS               = 6;
constexpr uint32_t GUILD_RANK_LEADER         = 5;
constexpr uint32_t GUILD_INVITE_KINDS        = 3;
constexpr uint32_t GUILD_LOCATION_CATEGORIES = 2;
constexpr uint32_t GUILD_TABARD_VALUES       = 7;
constexpr uint32_t GUILD_NO_MAP              = 877;
constexpr uint32_t GUILD_NO_FACTION          = 4;
constexpr uint32_t GUILD_NO_TERRITORY        = 7;
constexpr uint32_t GUILD_STATUS_TABARD       = 20;  // the tabard shows from this status
constexpr uint32_t GUILD_STATUS_HALL         = 40;  // the hall is reachable from this status
constexpr uint32_t GUILD_COMM_TYPE_NOTICE    = 10;  // the chat channel of the announcement

// Result codes of UI_MSG_GUILD_NOTICE for requests refused locally.
constexpr uint32_t GUILD_RESULT_NO_INVITE = 17;
constexpr uint32_t GUILD_RESULT_RANK      = 25;

// Flags of a guild record.
enum : uint32_t {
    GUILD_FLAG_ALLIANCE  = 1u << 0,  // in the own guild's alliance
    GUILD_FLAG_FULL      = 1u << 1,  // last stored by the full form (288)
    GUILD_FLAG_2         = 1u << 2,  // bit 0 of the message's flag byte
    GUILD_FLAG_MARKED    = 1u << 3,  // bit 1 of the message's flag byte
};

struct GuildRecord {
    uint8_t  guid[16];
    uint32_t guildId;
    uint32_t value292;
    uint32_t status;
    wchar_t  name[32];
    uint32_t value303;
    uint32_t faction;  // 0 to 3, GUILD_NO_FACTION
    uint32_t factionPoints;
    uint32_t value285;
    wchar_t  tag[5];
    uint32_t flags;    // GUILD_FLAG_*
    uint32_t tabard[GUILD_TABARD_VALUES];
    uint32_t territory;  // GUILD_NO_TERRITORY none
};

struct GuildAllianceEntry {
    uint32_t guildId;  // 0 while the guild has no record
    uint32_t value;
    uint32_t kind;     // 3: the leading guild
    uint8_t  guid[16];
};

struct GuildLocation {
    uint32_t value1;
    uint32_t category;  // 0 or 1
    uint32_t value2;
    wchar_t  guildName[32];
    wchar_t  tag[5];
    uint32_t tabard[GUILD_TABARD_VALUES];
    uint32_t mapId;
};

struct GuildEvent {
    uint32_t value;
    wchar_t  text[64];
    uint32_t number;
};

struct GuildInvite {
    wchar_t  guildName[32];
    wchar_t  tag[5];
    wchar_t  inviterName[32];
    uint32_t value2;
    uint32_t arrivalMs;
    uint32_t value1;
    uint32_t index;
    uint32_t kind;  // 0 to 2
    uint8_t  guid[16];
};

struct GuildMember {
    wchar_t  accountName[20];
    wchar_t  characterName[20];  // the account name when the server had none
    wchar_t  thirdName[20];
    wchar_t  text[64];
    uint32_t valueA;
    uint32_t statusMs;  // TimeGetMs of the last status change
    uint32_t valueB;
    uint32_t rank;      // below GUILD_RANKS
    uint32_t online;    // 0 offline
    uint32_t index;
};

// ---- Getters ----

uint32_t       GuildCliGetPlayerGuildId();
uint32_t       GuildCliGetPlayerRank();
const wchar_t* GuildCliGetOwnName();  // null when empty
const uint8_t* GuildCliGetHallLocation();

const wchar_t*  GuildCliGetName(uint32_t guildId);
const wchar_t*  GuildCliGetTag(uint32_t guildId);
uint32_t        GuildCliGetStatus(uint32_t guildId);
const uint32_t* GuildCliGetTabard(uint32_t guildId);  // null below GUILD_STATUS_TABARD
uint32_t        GuildCliGetValue292(uint32_t guildId);
uint32_t        GuildCliGetValue303(uint32_t guildId);
uint32_t        GuildCliGetValue285(uint32_t guildId);
uint32_t        GuildCliGetTerritory(uint32_t guildId);
void            GuildCliGetFaction(uint32_t guildId, uint32_t* faction, uint32_t* points);
bool            GuildCliIsInAlliance(uint32_t guildId);
bool            GuildCliGetFlag2(uint32_t guildId);
const GuildRecord* GuildCliGetRecord(uint32_t guildId);
// Every guild with a record, by id: start *cursor at 0; null at the end.
const GuildRecord* GuildCliGuildGetNext(uint32_t* cursor);
uint32_t        GuildCliGetMarkedGuild();
uint32_t        GuildCliGetHallMapId();
const wchar_t*  GuildCliGetAnnouncement();
const wchar_t*  GuildCliGetAnnouncementAuthor();
uint32_t        GuildCliGetHighWater();
bool            GuildCliIsDataRequested();

uint32_t GuildCliGetAllianceLeader();
bool     GuildCliIsAllianceLeader();
void     GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
const GuildAllianceEntry* GuildCliAllianceGetNext(const GuildAllianceEntry* entry);
const uint8_t* GuildCliGetAllianceGuid(uint32_t guildId);
uint32_t       GuildCliGetAllianceKind(uint32_t guildId);

const GuildLocation* GuildCliLocationGet(uint32_t mapId);
uint32_t             GuildCliLocationGetValue();
unsigned             GuildCliLocationCount(uint32_t category);

const GuildEvent* GuildCliEventGet(uint32_t number);
unsigned          GuildCliEventCount();  // events are numbered 0 to the count less one

const GuildInvite* GuildCliInviteGet(uint32_t index);
const GuildInvite* GuildCliInviteGetNext(uint32_t* cursor);
const uint8_t*     GuildCliInviteGetGuid(uint32_t index);
unsigned           GuildCliInviteCount(uint32_t kind);

const GuildMember* GuildCliMemberGet(uint32_t index);
const GuildMember* GuildCliMemberGetNext(uint32_t* cursor);
const GuildMember* GuildCliMemberFind(const wchar_t* accountName);
unsigned           GuildCliMemberCount();
unsigned           GuildCliMemberCountOfRank(uint32_t rank);
unsigned           GuildCliCountOfficers();

// ---- Resets ----

void GuildCliClearOwnGuild();
void GuildCliReset();
void GuildCliClearAll();

// ---- Requests: each takes the caller's tag, answered by message 305 ----
// Each answers whether it sent: false after a local refusal (a notice with
// GUILD_RESULT_RANK or GUILD_RESULT_NO_INVITE is broadcast first) and for a
// leave-alliance by the alliance's leading guild, which sends nothing and
// broadcasts nothing.

bool GuildCliRequest177(const wchar_t* name, uint32_t tag);
bool GuildCliRequest178(const wchar_t* name, uint32_t tag);
bool GuildCliSendText0(const wchar_t* text, uint32_t tag);
bool GuildCliSendText1(const wchar_t* text, uint32_t tag);
bool GuildCliSendText2(const wchar_t* text, uint32_t tag);
bool GuildCliInviteAnswer1(uint32_t index, uint32_t tag);
bool GuildCliInviteAnswer2(uint32_t index, uint32_t tag);
bool GuildCliRequest182(const wchar_t* name, uint32_t tag);
bool GuildCliRequest183(uint32_t value, uint32_t tag);
bool GuildCliRequest184(const wchar_t* name, uint32_t tag);
bool GuildCliRequest185(uint32_t tag);
bool GuildCliRequest186(uint32_t tag);
bool GuildCliRequest187(const wchar_t* name, uint32_t tag);
bool GuildCliSetAnnouncement(const wchar_t* text, uint32_t tag);
bool GuildCliSendKindText0(const wchar_t* text, uint32_t tag);
bool GuildCliSendKindText2(const wchar_t* text, uint32_t tag);

// The server messages' handler on the game protocol.
void GuildCliMsgRegister();
void GuildCliMsgUnregister();

// What the guild client asks of its neighbours: the mission client's
// character name, the comm client's printed line and the game connection.
// The program row (guclilinks.cpp) binds them; tests put a recording
// table in its place (base/rtl/links.h).
struct GuildCliLinks {
    const wchar_t* (*missionGetCharacterName)();
    void (*commPrintCoded)(uint32_t channel, const wchar_t* codedText);
    void (*gameSend)(uint32_t bytes, const void* msg);
};
template <> const GuildCliLinks TLinks<GuildCliLinks>::program;
