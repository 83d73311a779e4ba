// The guild client's context: its life with the property context, the
// resets, the links, the guild table and the alliance, and the getters.
#include "vx/guild/cli/guclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <string.h>

using namespace IGuildCli;

namespace {

// The table is indexed by guild id and has null gaps, which delete accepts. Every GuildRecord
// pointer handed out earlier dangles after this call.
void GuildsClear(GuildCliContext* context) {
    for (GuildRecord* record : context->guilds)
        delete record;
    context->guilds.Free();
}

void* ContextCreate() { return new GuildCliContext(); }

// Works on the context passed in and not through AllianceClear and its like, since those call
// Ctx(), which could create a new context during teardown, and broadcast UI messages.
void ContextDestroy(void* value) {
    GuildCliContext* context = (GuildCliContext*)value;
    if (!context)
        return;
    // The list owns the entries. The leader pointer refers to one of them, so deleting it as well
    // would free it twice.
    for (GuildAllianceEntry* entry : context->alliance.entries)
        delete entry;
    for (GuildEvent* event : context->events)
        delete event;
    for (GuildInvite* invite : context->invites.slots)
        delete invite;
    for (GuildMemberNode* node : context->members.slots)
        delete node;
    GuildsClear(context);
    delete context->memberUpdate;
    delete context;
}

// The initialisers run for their side effect: they register the create and destroy callbacks
// during static initialisation. The stored values are not read, hence the attribute.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_GUILD, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_GUILD, ContextDestroy);

}  // namespace

// ---- Links and helpers ---------------------------------------------------------


GuildCliContext* IGuildCli::Ctx() {
    // The context is looked up anew on each call and created on demand, so callers use the result
    // without a null test.
    GuildCliContext* context = (GuildCliContext*)PropContextGetSlot(PROP_SLOT_GUILD);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (GuildCliContext*)ContextCreate();
        PropContextSetSlot(PROP_SLOT_GUILD, context);
    }
    return context;
}

void IGuildCli::Send(uint32_t bytes, const void* msg) { LinksGet<GuildCliLinks>().gameSend(bytes, msg); }

// Id 0 is replaced by the own guild's id, which may itself be 0. With own id 12, RecordGet(0)
// answers guilds[12]; with no own guild it answers null. An id at or past the table's end and an
// id in a gap both give null too.
GuildRecord* IGuildCli::RecordGet(uint32_t guildId) {
    GuildCliContext* context = Ctx();
    if (!guildId)
        guildId = context->ownGuildId;
    return guildId && guildId < context->guilds.Count() ? context->guilds[guildId] : nullptr;
}

GuildRecord* IGuildCli::WindowRecord(uint32_t guildId, const char* operation) {
    GuildRecord* record = RecordGet(guildId);
    // Guild 0 is the own guild, which may not exist: no window's mistake.
    if (!record && guildId)
        LogMsg(LOG_WARNING, "%s: guild %u has no record", operation, guildId);
    return record;
}

GuildRecord* IGuildCli::RecordByGuid(const uint8_t guid[16]) {
    for (GuildRecord* record : Ctx()->guilds) {
        if (record && !memcmp(record->guid, guid, 16))
            return record;
    }
    return nullptr;
}

// ---- Alliance ------------------------------------------------------------------

GuildAllianceEntry* IGuildCli::AllianceFind(const uint8_t guid[16]) {
    // Entries are dereferenced without a null test, so nothing may put a null pointer in this
    // list.
    for (GuildAllianceEntry* entry : Ctx()->alliance.entries) {
        if (!memcmp(entry->guid, guid, 16))
            return entry;
    }
    return nullptr;
}

// Frees the entry, so the caller's pointer is dead on return. The entry leaves the list and the
// leader pointer before the broadcast, so that listeners no longer find it, and is deleted last
// because the message reads its guildId.
void IGuildCli::AllianceRemove(GuildAllianceEntry* entry) {
    GuildAlliance& alliance = Ctx()->alliance;
    for (unsigned i = 0; i < alliance.entries.Count(); ++i) {
        if (alliance.entries[i] == entry) {
            alliance.entries.RemoveAt(i);
            break;
        }
    }
    // No successor is chosen here; GuildCliGetAllianceLeader falls back on the first entry of the
    // list.
    if (alliance.leader == entry)
        alliance.leader = nullptr;
    UiMsgBroadcast<UI_MSG_GUILD_ALLIANCE_REMOVED>({ entry->guildId });
    delete entry;
}

// An entry with the same GUID is replaced by a new object, not updated, so pointers to the old one
// become invalid. The GUID is read again after the old entry is freed and must not point into it,
// as a result of GuildCliGetAllianceGuid would.
void IGuildCli::AllianceAdd(uint32_t guildId, const uint8_t guid[16], uint32_t value, uint32_t kind) {
    GuildAlliance& alliance = Ctx()->alliance;
    if (GuildAllianceEntry* old = AllianceFind(guid)) {
        // Must be read before AllianceRemove deletes the entry.
        bool wasLeading = old->kind == 3;
        AllianceRemove(old);
        // Had the old entry been the current leader, AllianceRemove would have left null here. A
        // leader that remains is therefore another guild that had displaced the old entry, and it
        // is announced again.
        if (wasLeading && alliance.leader)
            UiMsgBroadcast<UI_MSG_GUILD_ALLIANCE_CHANGED>(alliance.leader);
    }
    GuildAllianceEntry* entry = new GuildAllianceEntry{ guildId, value, kind, {} };
    memcpy(entry->guid, guid, 16);
    // A new leader goes to the front and the earlier one stays in the list behind it. With A (kind
    // 3) and B listed, adding C of kind 3 gives C, A, B and makes C the leader.
    if (kind == 3) {
        if (alliance.leader)
            UiMsgBroadcast<UI_MSG_GUILD_ALLIANCE_REMOVED>({ alliance.leader->guildId });
        alliance.entries.Insert(0, entry);
        alliance.leader = entry;
    } else {
        alliance.entries.Add(entry);
    }
    UiMsgBroadcast<UI_MSG_GUILD_ALLIANCE_CHANGED>(entry);
}

// Listeners get one message for the whole list instead of one for each entry, and by then the
// entries are already freed.
void IGuildCli::AllianceClear() {
    GuildAlliance& alliance = Ctx()->alliance;
    for (GuildAllianceEntry* entry : alliance.entries)
        delete entry;
    alliance.entries.Free();
    alliance.leader = nullptr;
    UiMsgBroadcast<UI_MSG_GUILD_ALLIANCE_CLEARED>();
}

// ---- Getters -----------------------------------------------------------------

uint32_t GuildCliGetPlayerGuildId() { return Ctx()->ownGuildId; }
uint32_t GuildCliGetPlayerRank() { return Ctx()->rank; }

const wchar_t* GuildCliGetOwnName() {
    const wchar_t* name = Ctx()->ownName;
    return *name ? name : nullptr;
}

// Points at the own GUID inside the context, so it is never null. The bytes are zero at the start
// and after GuildCliClearAll, while GuildCliReset keeps them.
const uint8_t* GuildCliGetHallLocation() { return Ctx()->ownGuid; }

const wchar_t* GuildCliGetName(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetName");
    return record ? record->name : nullptr;
}

const wchar_t* GuildCliGetTag(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetTag");
    return record ? record->tag : nullptr;
}

uint32_t GuildCliGetStatus(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetStatus");
    return record ? record->status : 0;
}

// Null can mean either no record or a status too low: 19 answers null, 20 the tabard.
const uint32_t* GuildCliGetTabard(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetTabard");
    return record && record->status >= GUILD_STATUS_TABARD ? record->tabard : nullptr;
}

uint32_t GuildCliGetValue292(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetValue292");
    return record ? record->value292 : 0;
}

uint32_t GuildCliGetValue303(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetValue303");
    return record ? record->value303 : 0;
}

uint32_t GuildCliGetValue285(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetValue285");
    return record ? record->value285 : 0;
}

uint32_t GuildCliGetTerritory(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetTerritory");
    return record ? record->territory : GUILD_NO_TERRITORY;
}

// Either output may be null when the caller does not want it. Without a record they receive
// GUILD_NO_FACTION and 0.
void GuildCliGetFaction(uint32_t guildId, uint32_t* faction, uint32_t* points) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetFaction");
    if (faction)
        *faction = record ? record->faction : GUILD_NO_FACTION;
    if (points)
        *points = record ? record->factionPoints : 0;
}

bool GuildCliIsInAlliance(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliIsInAlliance");
    return record && (record->flags & GUILD_FLAG_ALLIANCE);
}

bool GuildCliGetFlag2(uint32_t guildId) {
    const GuildRecord* record = WindowRecord(guildId, "GuildCliGetFlag2");
    return record && (record->flags & GUILD_FLAG_2);
}

const GuildRecord* GuildCliGetRecord(uint32_t guildId) { return WindowRecord(guildId, "GuildCliGetRecord"); }

// The cursor is the next guild id to try, left one past the record returned. With records at 3 and
// 7, the calls answer 3 (cursor 4), 7 (cursor 8) and then null. As it is no pointer, it stays
// usable when records are freed between calls.
const GuildRecord* GuildCliGuildGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    const TArray<GuildRecord*>& guilds = Ctx()->guilds;
    for (; *cursor < guilds.Count(); ++*cursor)
        if (guilds[*cursor])
            return guilds[(*cursor)++];
    return nullptr;
}

uint32_t GuildCliGetMarkedGuild() { return Ctx()->markedGuild; }

// The stored map id is given out only while the own guild's status allows it: at status 39 the
// answer is still GUILD_NO_MAP, at 40 it is hallMapId.
uint32_t GuildCliGetHallMapId() {
    const GuildCliContext* context = Ctx();
    const GuildRecord* own = context->ownGuildId ? RecordGet(0) : nullptr;
    return own && own->status >= GUILD_STATUS_HALL ? context->hallMapId : GUILD_NO_MAP;
}

const wchar_t* GuildCliGetAnnouncement() { return Ctx()->announcement; }

// With no announcement this answers the empty announcement text itself, so a left-over author is
// not shown and the result is never null.
const wchar_t* GuildCliGetAnnouncementAuthor() {
    const GuildCliContext* context = Ctx();
    return *context->announcement ? context->announcementAuthor : context->announcement;
}

uint32_t GuildCliGetHighWater() { return Ctx()->highWater; }
bool GuildCliIsDataRequested() { return Ctx()->dataRequested != 0; }

// Without a marked leader the first entry stands in. The answer can be 0 even with an alliance,
// when that entry's guild has no record.
uint32_t GuildCliGetAllianceLeader() {
    const GuildAlliance& alliance = Ctx()->alliance;
    if (alliance.leader)
        return alliance.leader->guildId;
    return alliance.entries.Count() ? alliance.entries[0]->guildId : 0;
}

bool GuildCliIsAllianceLeader() {
    const GuildCliContext* context = Ctx();
    // The test of ownGuildId is needed because a player without a guild and an empty alliance both
    // give 0, which would compare equal.
    return context->ownGuildId && context->rank == GUILD_RANK_LEADER &&
           context->ownGuildId == GuildCliGetAllianceLeader();
}

// The first entry decides the faction, and the points are summed over entries of kind 2 and up
// whose guilds share it. With kind 3 (faction 1, 500 points), kind 2 (faction 1, 300), kind 1
// (faction 1, 200) and kind 2 (faction 2, 400), the answer is faction 1 with 800 points.
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    uint32_t f = GUILD_NO_FACTION, p = 0;
    const GuildAlliance& alliance = Ctx()->alliance;
    if (alliance.entries.IsEmpty() && alliance.leader) {
        if (const GuildRecord* record = RecordGet(alliance.leader->guildId)) {
            f = record->faction;
            p = record->factionPoints;
        }
    } else if (alliance.entries.Count()) {
        const GuildAllianceEntry* first = alliance.entries[0];
        // An entry id of 0 must not reach RecordGet, which would take it for the own guild and
        // answer that guild's record.
        if (const GuildRecord* record = first->guildId ? RecordGet(first->guildId) : nullptr) {
            f = record->faction;
            for (const GuildAllianceEntry* entry : alliance.entries) {
                const GuildRecord* other = entry->guildId ? RecordGet(entry->guildId) : nullptr;
                if (entry->kind >= 2 && other && other->faction == f)
                    p += other->factionPoints;
            }
        }
    }
    if (faction)
        *faction = f;
    if (points)
        *points = p;
}

// Null starts the walk. The argument is only compared, never dereferenced, so an entry that has
// left the list ends the walk with null.
const GuildAllianceEntry* GuildCliAllianceGetNext(const GuildAllianceEntry* entry) {
    const TArray<GuildAllianceEntry*>& entries = Ctx()->alliance.entries;
    if (!entry)
        return entries.Count() ? entries[0] : nullptr;
    // Written as i + 1 because Count() - 1 would wrap round on an empty list.
    for (unsigned i = 0; i + 1 < entries.Count(); ++i) {
        if (entries[i] == entry)
            return entries[i + 1];
    }
    return nullptr;
}

// The id is compared as stored; 0 is not turned into the own guild as RecordGet does.
const uint8_t* GuildCliGetAllianceGuid(uint32_t guildId) {
    for (const GuildAllianceEntry* entry : Ctx()->alliance.entries) {
        if (entry->guildId == guildId)
            return entry->guid;
    }
    return nullptr;
}

uint32_t GuildCliGetAllianceKind(uint32_t guildId) {
    for (const GuildAllianceEntry* entry : Ctx()->alliance.entries) {
        if (entry->guildId == guildId)
            return entry->kind;
    }
    return 0;
}

// Binary search for the first entry not below mapId, so the list must be kept in ascending mapId
// order. With maps 10, 20, 30, a search for 25 ends at index 2, where 30 differs, and answers
// null. The result points into the array itself and may not be kept across changes to it.
const GuildLocation* GuildCliLocationGet(uint32_t mapId) {
    const TArray<GuildLocation>& entries = Ctx()->locations.entries;
    unsigned low = 0, high = entries.Count();
    while (low < high) {
        unsigned mid = low + (high - low) / 2;
        if (entries[mid].mapId < mapId)
            low = mid + 1;
        else
            high = mid;
    }
    return low < entries.Count() && entries[low].mapId == mapId ? &entries[low] : nullptr;
}

uint32_t GuildCliLocationGetValue() { return Ctx()->locations.value; }

unsigned GuildCliLocationCount(uint32_t category) {
    return category < GUILD_LOCATION_CATEGORIES ? Ctx()->locations.counts[category] : 0;
}

const GuildEvent* GuildCliEventGet(uint32_t number) {
    const TArray<GuildEvent*>& events = Ctx()->events;
    if (number < events.Count() && events[number])
        return events[number];
    LogMsg(LOG_WARNING, "GuildCliEventGet: event %u is not known", number);
    return nullptr;
}

unsigned GuildCliEventCount() { return Ctx()->events.Count(); }

// ---- Resets --------------------------------------------------------------------

void GuildCliClearOwnGuild() {
    GuildCliContext* context = Ctx();
    context->ownGuildId = 0;
    context->rank = 0;
}

// The alliance outlives the guild records here. Its entries keep their GUIDs, but their ids are
// zeroed because the table those ids index is emptied; no UI message is sent.
void GuildCliReset() {
    GuildCliContext* context = Ctx();
    context->ownGuildId = 0;
    context->rank = 0;
    for (GuildAllianceEntry* entry : context->alliance.entries)
        entry->guildId = 0;
    GuildsClear(context);
}

// Goes further than GuildCliReset by dropping the alliance, events, invitations, members and texts
// as well; the location list is left alone.
void GuildCliClearAll() {
    GuildCliContext* context = Ctx();
    context->ownName[0] = 0;
    context->dataRequested = 0;
    context->ownGuildId = 0;
    context->highWater = 0;
    context->rank = 0;
    context->announcement[0] = 0;
    context->announcementAuthor[0] = 0;
    context->hallMapId = GUILD_NO_MAP;
    memset(context->ownGuid, 0, 16);
    // This broadcasts at once, so the plain fields are reset before it and its listeners already
    // see no own guild.
    AllianceClear();
    EventsClear();
    GuildsClear(context);
    context->markedGuild = 0;
    InvitesClear();
    MembersClear();
    delete context->memberUpdate;
    // Nulled because the context lives on, and its destructor callback or a second clear would
    // otherwise delete the update again.
    context->memberUpdate = nullptr;
    // Sent last, so that windows reading the getters in answer to it find the cleared state.
    UiMsgBroadcast<UI_MSG_GUILD_RESET>();
}
