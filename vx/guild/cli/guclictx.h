// The guild client's context and records, for the module's own files.
#pragma once

#include "vx/guild/cli/gucliapi.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

struct GuildMemberNode {
    GuildMember member;
    CHashLink   hashLink;  // by account name
};

struct GuildMemberUpdate {
    enum : uint32_t { NAME = 1, TEXT = 2, STATUS = 4, RANK = 8 };
    uint32_t flags;
    wchar_t  characterName[20];
    wchar_t  text[64];
    uint32_t valueA;
    uint32_t rank;
    uint32_t online;
};

struct GuildAlliance {
    GuildAllianceEntry*         leader = nullptr;
    TArray<GuildAllianceEntry*> entries{ 8 };  // list order; kind 3 entries first
};

struct GuildLocations {
    TArray<GuildLocation> entries{ 64 };
    uint32_t              counts[GUILD_LOCATION_CATEGORIES] = {};
    uint32_t              value = 0;   // message 282's byte
    uint32_t              value2 = 0;  // and its u32
    uint32_t              complete = 0;
};

struct GuildInvites {
    TArray<GuildInvite*> slots{ 8 };  // index 0 stays empty
    TArray<uint32_t>     freeIndexes{ 8 };
    uint32_t             counts[GUILD_INVITE_KINDS] = {};
};

struct GuildMembers {
    TArray<GuildMemberNode*>      slots{ 64 };  // index 0 stays empty
    uint32_t                      count = 0;
    uint32_t                      rankCounts[GUILD_RANKS] = {};
    TArray<uint32_t>              freeIndexes{ 64 };
    THashTable<GuildMemberNode>   byName{ offsetof(GuildMemberNode, hashLink) };
};

struct GuildCliContext {
    GuildAlliance           alliance;
    wchar_t                 ownName[20] = {};
    uint32_t                dataRequested = 0;
    uint32_t                ownGuildId = 0;
    uint8_t                 ownGuid[16] = {};
    uint32_t                hallMapId = GUILD_NO_MAP;
    wchar_t                 announcement[256] = {};
    wchar_t                 announcementAuthor[20] = {};
    uint32_t                rank = 0;
    uint32_t                highWater = 0;
    GuildLocations          locations;
    TArray<GuildEvent*>     events{ 16 };
    uint32_t                markedGuild = 0;
    TArray<GuildRecord*>    guilds{ 64 };  // by guild id
    GuildInvites            invites;
    GuildMembers            members;
    GuildMemberUpdate*      memberUpdate = nullptr;
};

namespace IGuildCli {

GuildCliContext* Ctx();
void Send(uint32_t bytes, const void* msg);

// The record of a guild id (0 the own guild), or null.
GuildRecord* RecordGet(uint32_t guildId);
// The same for a window's getter: an id with no record is logged.
GuildRecord* WindowRecord(uint32_t guildId, const char* operation);
GuildRecord* RecordByGuid(const uint8_t guid[16]);
GuildAllianceEntry* AllianceFind(const uint8_t guid[16]);
void AllianceAdd(uint32_t guildId, const uint8_t guid[16], uint32_t value, uint32_t kind);
void AllianceRemove(GuildAllianceEntry* entry);
void AllianceClear();

void EventsClear();
void InvitesClear();
// Kind below GUILD_INVITE_KINDS; texts cut to their rooms.
GuildInvite* InviteAdd(const uint8_t guid[16], const wchar_t* guildName, const wchar_t* tag, const wchar_t* inviter,
                       uint32_t value1, uint32_t value2, uint32_t kind, uint32_t now);
void InviteRemove(uint32_t index);
void MembersClear();
// Rank below GUILD_RANKS; the index is taken here.
GuildMember* MemberAdd(const GuildMember& fields);
void MemberSetRank(GuildMember* member, uint32_t rank);
void MemberRemove(GuildMemberNode* node);
GuildMemberNode* MemberFind(const wchar_t* accountName);
uint32_t NameHash(const wchar_t* name);

}  // namespace IGuildCli
