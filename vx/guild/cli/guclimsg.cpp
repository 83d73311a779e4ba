// The guild client's server messages 277 to 307, decoded by the game
// protocol's codec (net/msg/msgcatalog.txt, module guild) into the structs
// below.  Every handler accepts its message; one naming a guild without a
// record, a rank, invitation kind or location category without a count,
// or a member that is not there, logs the mismatch and changes nothing.
#include "vx/guild/cli/guclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msgcatalog.h"

#include <algorithm>
#include <string.h>

using namespace IGuildCli;

namespace {

// Enough of a message to read its id, which comes first in each struct here.
struct MsgWord {
    uint32_t msgId;
    uint32_t value;
};
struct MsgWords2 {
    uint32_t msgId;
    uint32_t value[2];
};
struct MsgAlliance {  // 277
    uint32_t msgId;
    uint32_t guild;
    uint8_t  guid[16];
    uint32_t kind;
    uint32_t value;
};
struct MsgGuid {  // 278
    uint32_t msgId;
    uint8_t  guid[16];
};
struct MsgOwnGuild {  // 279
    uint32_t msgId;
    uint32_t guild;
    uint8_t  guid[16];
    uint32_t rank;
};
// The tag has room for 6 characters here, but the handlers copy it with a limit of 5.
struct MsgLocation {  // 281
    uint32_t msgId;
    uint32_t mapId;
    uint32_t value1;
    uint32_t category;
    uint32_t value2;
    wchar_t  guildName[32];
    wchar_t  tag[6];
    uint32_t tabard[GUILD_TABARD_VALUES];
};
// For 298 only the text is used; it goes into the pending member update.
struct MsgEvent {  // 286, 298
    uint32_t msgId;
    uint32_t value;
    wchar_t  text[64];
};
struct MsgRecordShort {  // 287
    uint32_t msgId;
    uint32_t guild;
    uint8_t  guid[16];
    wchar_t  name[32];
    wchar_t  tag[6];
    uint32_t status;
    uint32_t tabard[GUILD_TABARD_VALUES];
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t flags;
};
// Not an extension of the short form: territory sits before the tabard, which shifts the fields
// after it. OnRecord therefore takes the common fields one by one.
struct MsgRecordFull {  // 288
    uint32_t msgId;
    uint32_t guild;
    uint8_t  guid[16];
    wchar_t  name[32];
    wchar_t  tag[6];
    uint32_t status;
    uint32_t territory;
    uint32_t tabard[GUILD_TABARD_VALUES];
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t value285;
    uint32_t value303;
    uint32_t value292;
    uint32_t flags;
};
struct MsgFaction {  // 289
    uint32_t msgId;
    uint32_t guild;
    uint32_t faction;
    uint32_t points;
};
struct MsgInvite {  // 290
    uint32_t msgId;
    uint8_t  guid[16];
    wchar_t  guildName[32];
    wchar_t  tag[6];
    wchar_t  inviter[20];
    uint32_t value1;
    uint32_t value2;
    uint32_t kind;
};
struct MsgInviteRemove {  // 291
    uint32_t msgId;
    uint8_t  guid[16];
    uint32_t kind;
};
// OnMember does not read the field named unused; it is there to keep the later fields at their
// offsets.
struct MsgMember {  // 294
    uint32_t msgId;
    wchar_t  accountName[20];
    wchar_t  characterName[20];
    wchar_t  thirdName[20];
    wchar_t  text[64];
    uint32_t unused;
    uint32_t valueA;
    uint32_t online;
    uint32_t valueB;
    uint32_t rank;
};
// In 295 and 297 the name is the account name that finds the member; in 296 it is the new
// character name.
struct MsgName {  // 295, 296, 297
    uint32_t msgId;
    wchar_t  name[20];
};
struct MsgAnnouncement {  // 302
    uint32_t msgId;
    wchar_t  text[256];
    wchar_t  author[20];
};

// The sizes tie the structs to the decoded layout. Message 277 is 4 + 4 + 16 + 4 + 4 = 32 bytes.
// Message 295 is 4 + 20 * 2 = 44, which holds only with a two-byte wchar_t, and the 124 bytes of
// 281 leave 28 for the tabard, so seven values.
static_assert(sizeof(MsgAlliance) == 32, "message 277");
static_assert(sizeof(MsgOwnGuild) == 28, "message 279");
static_assert(sizeof(MsgLocation) == 124, "message 281");
static_assert(sizeof(MsgEvent) == 136, "message 286");
static_assert(sizeof(MsgRecordShort) == 144, "message 287");
static_assert(sizeof(MsgRecordFull) == 160, "message 288");
static_assert(sizeof(MsgInvite) == 148, "message 290");
static_assert(sizeof(MsgInviteRemove) == 24, "message 291");
static_assert(sizeof(MsgMember) == 272, "message 294");
static_assert(sizeof(MsgName) == 44, "message 295");
static_assert(sizeof(MsgAnnouncement) == 556, "message 302");

// An unchecked cast: the type must be the struct that belongs to the message id, which is why Sink
// chooses it by id.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// The record of a guild id as messages name it (0 is no guild), logged when absent.
GuildRecord* RecordRequired(uint32_t guild, uint32_t msgId) {
    GuildCliContext* context = Ctx();
    // The range is tested before the table is indexed, since the id comes straight from the
    // message. An id inside the table can still have a null slot.
    GuildRecord* record = guild && guild < context->guilds.Count() ? context->guilds[guild] : nullptr;
    if (!record)
        LOG_AT(LOG_WARNING, "Guild: message %u names guild %u without a record", msgId, guild);
    return record;
}

// Ranks index rankCounts, so each rank taken from a message has to pass here before it is stored.
bool RankValid(uint32_t rank, uint32_t msgId) {
    if (rank < GUILD_RANKS)
        return true;
    LOG_AT(LOG_WARNING, "Guild: message %u carries rank %u", msgId, rank);
    return false;
}

void CopyOwnName() { StrCopy(Ctx()->ownName, LinksGet<GuildCliLinks>().missionGetCharacterName(), 20); }

void OnAlliance(const MsgAlliance& m) {  // 277
    GuildRecord* record = m.guild < Ctx()->guilds.Count() ? Ctx()->guilds[m.guild] : nullptr;
    if (!record || !m.guild) {
        LOG_AT(LOG_WARNING, "Guild: %d Rank: %d", (int)m.guild, (int)m.kind);
        return;
    }
    // Kind 2 makes the open invitations of kind 0 void. With kind 0 in slots 1 and 3 and kind 1 in
    // slot 2, slots 1 and 3 are emptied and broadcast and slot 2 stays. The loop may remove as it
    // goes because the other slots keep their places.
    if (m.kind == 2) {
        GuildInvites& invites = Ctx()->invites;
        for (uint32_t i = 1; i < invites.slots.Count(); ++i) {
            if (invites.slots[i] && invites.slots[i]->kind == 0) {
                InviteRemove(i);
                UiMsgBroadcast<UI_MSG_GUILD_INVITE_REMOVED>({ i });
            }
        }
    }
    // AllianceAdd takes the value before the kind, the reverse of their order in the message.
    AllianceAdd(m.guild, m.guid, m.value, m.kind);
    record->flags |= GUILD_FLAG_ALLIANCE;
}

void OnAllianceRemove(const uint8_t guid[16]) {  // 278
    // The flag is cleared before the entry is looked up, so it goes even when the alliance list
    // has no entry for the guild.
    if (GuildRecord* record = RecordByGuid(guid))
        record->flags &= ~GUILD_FLAG_ALLIANCE;
    GuildAllianceEntry* entry = AllianceFind(guid);
    if (!entry)
        return;
    GuildCliContext* context = Ctx();
    // When the own guild is the one removed, the whole list goes, not just its entry. The test of
    // ownGuildId keeps the guid comparison from counting while the player is in no guild.
    if (context->ownGuildId && !memcmp(guid, context->ownGuid, 16))
        AllianceClear();
    else
        AllianceRemove(entry);
}

// Both checks come before the first write, so a refused message leaves the old guild state whole.
// The guild's record has to exist already, which means 287 or 288 must arrive before 279.
void OnOwnGuild(const MsgOwnGuild& m) {  // 279
    GuildCliContext* context = Ctx();
    if (!RankValid(m.rank, 279))
        return;
    GuildRecord* record = RecordRequired(m.guild, 279);
    if (!record)
        return;
    context->ownGuildId = m.guild;
    memcpy(context->ownGuid, m.guid, 16);
    context->rank = m.rank;
    GuildInvites& invites = context->invites;
    // Joining a guild ends the invitations of kind 2; those of other kinds stay.
    for (uint32_t i = 1; i < invites.slots.Count(); ++i) {
        if (invites.slots[i] && invites.slots[i]->kind == 2)
            InviteRemove(i);
    }
    CopyOwnName();
    // Brings the table ids of the alliance entries up to date by guid. An entry whose guild has no
    // record yet keeps its id until OnRecord sets it.
    for (GuildAllianceEntry* entry : context->alliance.entries) {
        if (const GuildRecord* known = RecordByGuid(entry->guid))
            entry->guildId = known->guildId;
    }
    // Name and tag point into the record and are not copies, so a listener that needs them after
    // the broadcast must copy them.
    UiMsgGuildInfo msg = { record->name, record->tag, {} };
    memcpy(msg.tabard, record->tabard, sizeof(msg.tabard));
    UiMsgBroadcast<UI_MSG_GUILD_INFO>(&msg);
}

// Both messages drop what belongs to the own guild. 280 passes false, keeping the invitations and
// the high-water value and reading the character's name again; 304 passes true and clears those
// two as well. Guild records and locations are left alone by both.
void LeaveGuild(bool all) {  // 280, 304
    GuildCliContext* context = Ctx();
    context->ownGuildId = 0;
    memset(context->ownGuid, 0, 16);
    context->hallMapId = GUILD_NO_MAP;
    context->announcement[0] = 0;
    context->announcementAuthor[0] = 0;
    context->rank = 0;
    AllianceClear();
    EventsClear();
    MembersClear();
    if (all) {
        context->highWater = 0;
        InvitesClear();
    } else {
        CopyOwnName();
    }
    // Sent last, so that listeners asking for members or the rank find the cleared state.
    UiMsgBroadcast<UI_MSG_GUILD_RESET>();
}

void OnLocation(const MsgLocation& m) {  // 281
    // The category indexes the counts below, so it is tested before anything changes.
    if (m.category >= GUILD_LOCATION_CATEGORIES) {
        LOG_AT(LOG_WARNING, "Guild: location of map %u in category %u", m.mapId, m.category);
        return;
    }
    GuildLocations& locations = Ctx()->locations;
    // A list arrives as a run of 281s closed by one 282. The complete flag left by that 282 shows
    // that this 281 begins a new list, so the old entries and counts are dropped now. Until then
    // the old list stays readable.
    if (locations.complete) {
        locations.entries.Clear();
        locations.counts[0] = locations.counts[1] = 0;
        locations.complete = 0;
    }
    GuildLocation entry = {};
    entry.value1 = m.value1;
    entry.category = m.category;
    entry.value2 = m.value2;
    StrCopy(entry.guildName, m.guildName, 32);
    StrCopy(entry.tag, m.tag, 5);
    memcpy(entry.tabard, m.tabard, sizeof(entry.tabard));
    entry.mapId = m.mapId;
    locations.entries.Add(entry);
    ++locations.counts[m.category];
}

void OnLocationsDone(uint32_t value2, uint32_t value) {  // 282
    GuildLocations& locations = Ctx()->locations;
    locations.value2 = value2;
    locations.value = value;
    locations.complete = 1;
    // Entries arrive in any order and are sorted once, when the list is whole. Entries with the
    // same map id may end up in either order.
    std::sort(locations.entries.begin(), locations.entries.end(),
              [](const GuildLocation& a, const GuildLocation& b) { return a.mapId < b.mapId; });
    UiMsgBroadcast<UI_MSG_MAP_LIST_CHANGED>();
}

// 287 (short form) and 288 (full form).
void OnRecord(uint32_t msgId, uint32_t guild, const uint8_t guid[16], const wchar_t* name, const wchar_t* tag,
              uint32_t status, const uint32_t* tabard, uint32_t faction, uint32_t points, uint32_t flagByte,
              const MsgRecordFull* full) {
    GuildCliContext* context = Ctx();
    if (!guild) {
        LOG_AT(LOG_WARNING, "Guild: message %u stores guild 0", msgId);
        return;
    }
    TArray<GuildRecord*>& guilds = context->guilds;
    // The table is indexed by guild id and grows to fit. With 3 slots and guild 7 it becomes 8
    // slots, and 3 to 7 are set to null, because the other handlers take a null slot to mean that
    // there is no record.
    if (guild >= guilds.Count()) {
        unsigned old = guilds.Count();
        guilds.SetCount(guild + 1);
        for (unsigned i = old; i < guilds.Count(); ++i)
            guilds[i] = nullptr;
    }
    // A reference into the table, valid because the table does not grow again below.
    GuildRecord*& record = guilds[guild];
    // A different guid means that the id now stands for another guild, so nothing of the old one
    // may remain. The object is reset in place and not replaced, which keeps pointers to the
    // record valid.
    if (!record || memcmp(record->guid, guid, 16)) {
        if (!record)
            record = new GuildRecord();
        *record = GuildRecord{};
        // The short form carries no territory. A new record therefore starts with none, while a
        // short update of a known guild keeps the one it has.
        record->territory = GUILD_NO_TERRITORY;
    }
    memcpy(record->guid, guid, 16);
    record->guildId = guild;
    record->status = status;
    StrCopy(record->name, name, 32);
    StrCopy(record->tag, tag, 5);
    record->faction = faction;
    record->factionPoints = points;
    memcpy(record->tabard, tabard, sizeof(record->tabard));
    // Bit 0 of the message becomes GUILD_FLAG_2 and bit 1 GUILD_FLAG_MARKED, so 3 sets both;
    // higher bits are ignored.
    uint32_t messageFlags = (flagByte & 1 ? (uint32_t)GUILD_FLAG_2 : 0u) | (flagByte & 2 ? (uint32_t)GUILD_FLAG_MARKED : 0u);
    if (full) {
        record->value292 = full->value292;
        record->value303 = full->value303;
        record->value285 = full->value285;
        record->territory = full->territory;
        // Assigned, not merged: a full record replaces the earlier flags. That drops
        // GUILD_FLAG_ALLIANCE too, which the lookup further down puts back.
        record->flags = GUILD_FLAG_FULL | messageFlags;
    } else {
        record->value285 = 0;
        // Merged, so a short update does not take away GUILD_FLAG_FULL or the alliance flag. It
        // can set the two message flags but not clear them.
        record->flags |= messageFlags;
    }
    if (record->flags & GUILD_FLAG_MARKED)
        context->markedGuild = guild;
    // The alliance entry may have come before this record or hold an outdated id; here the two are
    // joined by guid.
    if (GuildAllianceEntry* entry = AllianceFind(guid)) {
        entry->guildId = guild;
        record->flags |= GUILD_FLAG_ALLIANCE;
    }
    UiMsgGuildRecord msg = { guild, record };
    UiMsgBroadcastAs(full ? UI_MSG_GUILD_MEMBER_UPDATED : UI_MSG_GUILD_RECORD_CHANGED, &msg);
}

// The kind is checked here because InviteAdd uses it as an index. The arrival time is the local
// clock, not a value from the server.
void OnInvite(const MsgInvite& m) {  // 290
    if (m.kind >= GUILD_INVITE_KINDS) {
        LOG_AT(LOG_WARNING, "Guild: invitation of kind %u", m.kind);
        return;
    }
    const GuildInvite* invite = InviteAdd(m.guid, m.guildName, m.tag, m.inviter, m.value1, m.value2, m.kind,
                                          TimeGetMs());
    UiMsgBroadcast<UI_MSG_GUILD_INVITE_ADDED>(invite);
}

void OnInviteRemove(const MsgInviteRemove& m) {  // 291
    GuildInvites& invites = Ctx()->invites;
    for (uint32_t i = 1; i < invites.slots.Count(); ++i) {
        const GuildInvite* invite = invites.slots[i];
        // The guid alone is not enough, since one guild can have invitations of several kinds
        // open. Only the first match is removed, and no match passes without a log line.
        if (invite && invite->kind == m.kind && !memcmp(invite->guid, m.guid, 16)) {
            InviteRemove(i);
            UiMsgBroadcast<UI_MSG_GUILD_INVITE_REMOVED>({ i });
            return;
        }
    }
}

void OnMember(const MsgMember& m) {  // 294
    if (!RankValid(m.rank, 294))
        return;
    // An account already listed is replaced, not edited: its old record goes and listeners hear of
    // that first. If member 3 is replaced, 3 becomes the latest free index, so MemberAdd gives it
    // out again unless something took it in between.
    if (GuildMemberNode* old = MemberFind(m.accountName)) {
        uint32_t index = old->member.index;
        MemberRemove(old);
        UiMsgBroadcast<UI_MSG_GUILD_MEMBER_REMOVED>({ index });
    }
    GuildMember fields = {};
    StrCopy(fields.accountName, m.accountName, 20);
    // A member without a character name is shown under the account name.
    StrCopy(fields.characterName, m.characterName[0] ? m.characterName : m.accountName, 20);
    StrCopy(fields.thirdName, m.thirdName, 20);
    StrCopy(fields.text, m.text, 64);
    fields.valueA = m.valueA;
    fields.statusMs = TimeGetMs();
    fields.valueB = m.valueB;
    fields.rank = m.rank;
    fields.online = m.online;
    // Broadcasts the stored record, not the local one, since only the stored one has its index and
    // outlives this call.
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_ADDED>(MemberAdd(fields));
}

void OnMemberRemove(const wchar_t* name) {  // 295
    GuildMemberNode* node = MemberFind(name);
    if (!node) {
        LOG_AT(LOG_WARNING, "Guild: removed member is not in the guild");
        return;
    }
    // Saved first, as MemberRemove deletes the node that holds it.
    uint32_t index = node->member.index;
    MemberRemove(node);
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_REMOVED>({ index });
}

// There is one pending update, not one for each member. Messages 296, 298, 299 and 300 collect
// fields in it without naming a member; 297 then names the member and applies them. The flags
// record which fields were sent.
GuildMemberUpdate& Update() {
    GuildCliContext* context = Ctx();
    if (!context->memberUpdate)
        context->memberUpdate = new GuildMemberUpdate();
    return *context->memberUpdate;
}

void OnMemberApply(const wchar_t* name) {  // 297
    GuildCliContext* context = Ctx();
    GuildMemberUpdate* update = context->memberUpdate;
    if (!update) {
        LOG_AT(LOG_WARNING, "Guild: member update applied with none pending");
        return;
    }
    GuildMemberNode* node = MemberFind(name);
    if (!node)
        return;  // kept for a later 297
    GuildMember& member = node->member;
    // Takes the status time and online value from before the update, so a listener can compare
    // them with the new ones in the member.
    UiMsgGuildMemberStatus msg = { &member, member.statusMs, member.online };
    if (update->flags & GuildMemberUpdate::NAME)
        StrCopy(member.characterName, update->characterName, 20);
    if (update->flags & GuildMemberUpdate::TEXT)
        StrCopy(member.text, update->text, 64);
    if (update->flags & GuildMemberUpdate::STATUS) {
        member.valueA = update->valueA;
        member.online = update->online;
        member.statusMs = TimeGetMs();
    }
    // Goes through MemberSetRank to keep the rank counts right. The rank was checked when message
    // 300 arrived.
    if (update->flags & GuildMemberUpdate::RANK)
        MemberSetRank(&member, update->rank);
    // Dropped before the broadcast, so the next 296, 298, 299 or 300 starts an empty update.
    delete update;
    context->memberUpdate = nullptr;
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_STATUS>(&msg);
}

void OnAnnouncement(const MsgAnnouncement& m) {  // 302
    GuildCliContext* context = Ctx();
    StrCopy(context->announcement, m.text, 256);
    StrCopy(context->announcementAuthor, m.author, 20);
    // An empty text clears the announcement: nothing is printed, but the broadcast below is still
    // sent.
    if (context->announcement[0]) {
        // Both are the players' own words: literal parameters, shown as plain text.
        LinksGet<GuildCliLinks>().commPrintCoded(GUILD_COMM_TYPE_NOTICE,
                               TextEncodeParams(532, TEXT_PARAM_STR1, context->announcementAuthor,
                                                TEXT_PARAM_STR1 + 1, context->announcement, 0));
    }
    UiMsgGuildAnnouncement msg = { context->announcement, GuildCliGetAnnouncementAuthor() };
    UiMsgBroadcast<UI_MSG_GUILD_ANNOUNCEMENT>(&msg);
}

// 285, 292, 303: a value of a guild, broadcast for the own guild.
void OnGuildValue(uint32_t msgId, uint32_t guild, uint32_t value) {
    GuildRecord* record = RecordRequired(guild, msgId);
    if (!record)
        return;
    uint32_t uiMsg = 0;
    // Sink passes only 285, 292 and 303, so the default branch stands for 303.
    switch (msgId) {
        case 285: record->value285 = value; uiMsg = UI_MSG_GUILD_VALUE285_CHANGED; break;
        case 292: record->value292 = value; uiMsg = UI_MSG_GUILD_VALUE292_CHANGED; break;
        default: record->value303 = value; uiMsg = UI_MSG_GUILD_VALUE303_CHANGED; break;
    }
    // The value is stored for any guild with a record, but only the own guild's is announced.
    // RecordRequired has refused guild 0, so this cannot match while the player has no guild.
    if (guild == Ctx()->ownGuildId) {
        const UiMsgValue msg = { value };
        UiMsgBroadcastAs(uiMsg, &msg);
    }
}

int Sink(unsigned, const void* msg, void*) {
    // Only takes the address of the words after the id. They are read in the cases whose message
    // has them.
    const uint32_t* w = As<MsgWords2>(msg).value;
    GuildCliContext* context = Ctx();
    switch (As<MsgWord>(msg).msgId) {
        case 277: OnAlliance(As<MsgAlliance>(msg)); break;
        case 278: OnAllianceRemove(As<MsgGuid>(msg).guid); break;
        case 279: OnOwnGuild(As<MsgOwnGuild>(msg)); break;
        case 280: LeaveGuild(false); break;
        case 281: OnLocation(As<MsgLocation>(msg)); break;
        case 282: OnLocationsDone(w[0], w[1]); break;
        case 283:
            context->dataRequested = 1;
            UiMsgBroadcast<UI_MSG_GUILD_DATA_READY>();
            break;
        case 284:
            // A bad rank keeps the old one and sends no broadcast.
            if (RankValid(w[0], 284)) {
                context->rank = w[0];
                UiMsgBroadcast<UI_MSG_GUILD_STATUS_CHANGED>({ w[0] });
            }
            break;
        case 285:
        case 292:
        case 303: OnGuildValue(As<MsgWord>(msg).msgId, w[0], w[1]); break;
        case 286: {
            const MsgEvent& m = As<MsgEvent>(msg);
            GuildEvent* event = new GuildEvent();
            event->value = m.value;
            StrCopy(event->text, m.text, 64);
            // Add returns the position, which becomes the event's number.
            event->number = context->events.Add(event);
            UiMsgBroadcast<UI_MSG_GUILD_EVENT_ADDED>(event);
            break;
        }
        case 287: {
            const MsgRecordShort& m = As<MsgRecordShort>(msg);
            OnRecord(287, m.guild, m.guid, m.name, m.tag, m.status, m.tabard, m.faction, m.factionPoints, m.flags,
                     nullptr);
            break;
        }
        case 288: {
            const MsgRecordFull& m = As<MsgRecordFull>(msg);
            OnRecord(288, m.guild, m.guid, m.name, m.tag, m.status, m.tabard, m.faction, m.factionPoints, m.flags, &m);
            break;
        }
        case 289: {
            const MsgFaction& m = As<MsgFaction>(msg);
            // The faction is stored for any known guild, but the UI hears only about the own one.
            if (GuildRecord* record = RecordRequired(m.guild, 289)) {
                record->faction = m.faction;
                record->factionPoints = m.points;
                if (m.guild == context->ownGuildId) {
                    UiMsgGuildFaction ui = { m.faction, m.points };
                    UiMsgBroadcast<UI_MSG_GUILD_FACTION_CHANGED>(&ui);
                }
            }
            break;
        }
        case 290: OnInvite(As<MsgInvite>(msg)); break;
        case 291: OnInviteRemove(As<MsgInviteRemove>(msg)); break;
        // Unlike 285, 289, 292 and 303, a status change is broadcast for any known guild, which is
        // why the UI message carries the id.
        case 293:
            if (GuildRecord* record = RecordRequired(w[0], 293)) {
                record->status = w[1];
                UiMsgGuildStatus ui = { w[0], w[1] };
                UiMsgBroadcast<UI_MSG_GUILD_VALUE_CHANGED>(&ui);
            }
            break;
        case 294: OnMember(As<MsgMember>(msg)); break;
        case 295: OnMemberRemove(As<MsgName>(msg).name); break;
        case 296: {
            GuildMemberUpdate& update = Update();
            StrCopy(update.characterName, As<MsgName>(msg).name, 20);
            update.flags |= GuildMemberUpdate::NAME;
            break;
        }
        case 297: OnMemberApply(As<MsgName>(msg).name); break;
        case 298: {
            GuildMemberUpdate& update = Update();
            StrCopy(update.text, As<MsgEvent>(msg).text, 64);
            update.flags |= GuildMemberUpdate::TEXT;
            break;
        }
        case 299: {
            GuildMemberUpdate& update = Update();
            update.valueA = w[0];
            update.online = w[1];
            update.flags |= GuildMemberUpdate::STATUS;
            break;
        }
        case 300:
            // Tested before Update() is called, so a bad rank does not leave an empty update
            // pending.
            if (RankValid(w[0], 300)) {
                GuildMemberUpdate& update = Update();
                update.rank = w[0];
                update.flags |= GuildMemberUpdate::RANK;
            }
            break;
        case 301:
            context->hallMapId = w[0];
            UiMsgBroadcast<UI_MSG_GUILD_HALL_CHANGED>({ w[0] });
            break;
        case 302: OnAnnouncement(As<MsgAnnouncement>(msg)); break;
        case 304: LeaveGuild(true); break;
        case 305: {
            UiMsgGuildNotice ui = { w[0], w[1] };
            UiMsgBroadcast<UI_MSG_GUILD_NOTICE>(&ui);
            break;
        }
        // The value only rises, except that 0 resets it: holding 5, a 3 leaves 5, a 9 makes it 9
        // and a 0 makes it 0.
        case 306: context->highWater = w[0] ? std::max(context->highWater, w[0]) : 0; break;
        case 307: UiMsgBroadcast<UI_MSG_GUILD_WINDOW_NOTICE>(); break;
        default: break;
    }
    return 1;
}

// The sink that was in place before registration, put back by GuildCliMsgUnregister. There is room
// for just one, so the two calls must come in pairs.
MsgModuleSink s_previous;

}  // namespace

void GuildCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_GUILD, Sink); }

void GuildCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_GUILD, s_previous);
    s_previous = nullptr;
}
