// The own guild's members, the invitations addressed to the player and the
// guild's event texts.  Member and invitation indexes start at 1 and freed
// ones are taken again, latest first; the per-rank and per-kind counts move
// with every change, so they always match the records.
#include "vx/guild/cli/guclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

using namespace IGuildCli;

namespace {

// The next free index of a table whose slot 0 stays empty.
template <class T> uint32_t TakeIndex(TArray<T*>* slots, TArray<uint32_t>* freeIndexes) {
    // Freed indexes form a stack: after removing 2 and then 5 the next two calls give 5 and 2, and
    // only then does the table grow.
    if (freeIndexes->Count()) {
        uint32_t index = freeIndexes->Last();
        freeIndexes->RemoveAt(freeIndexes->Count() - 1);
        return index;
    }
    // The first use puts the empty slot 0 in place, so the Add below returns 1. In either case the
    // slot returned holds null until the caller stores its record there.
    if (slots->IsEmpty())
        slots->Add(nullptr);
    return slots->Add(nullptr);
}

}  // namespace

// Hashes the name's characters without the terminator. MemberAdd and MemberFind must both go
// through here, or a stored member would not be found.
uint32_t IGuildCli::NameHash(const wchar_t* name) { return HashBytes(name, StrLen(name) * sizeof(wchar_t)); }

// ---- Events ----------------------------------------------------------------------

void IGuildCli::EventsClear() {
    // An event's number is its position in this array, so numbering starts again from 0 after a
    // clear.
    TArray<GuildEvent*>& events = Ctx()->events;
    for (GuildEvent* event : events)
        delete event;
    events.Free();
}

// ---- Invitations -------------------------------------------------------------

void IGuildCli::InvitesClear() {
    GuildInvites& invites = Ctx()->invites;
    for (GuildInvite* invite : invites.slots)
        delete invite;
    // Both arrays go together: a free index left behind would later be handed out for a slot that
    // no longer exists.
    invites.slots.Free();
    invites.freeIndexes.Free();
    for (uint32_t& count : invites.counts)
        count = 0;
}

// The index must name a live invitation, since the slot is read without a test. Nothing is
// broadcast here; a caller that wants the UI told does it afterwards.
void IGuildCli::InviteRemove(uint32_t index) {
    GuildInvites& invites = Ctx()->invites;
    // A reference to the slot itself, so that setting it to null below empties the table entry.
    GuildInvite*& invite = invites.slots[index];
    --invites.counts[invite->kind];
    delete invite;
    invite = nullptr;
    invites.freeIndexes.Add(index);
}

// Stores copies of the strings and the guid, so the message may go away afterwards. The kind must
// be below GUILD_INVITE_KINDS because it indexes the counts; OnInvite checks that first. The table
// owns the returned record.
GuildInvite* IGuildCli::InviteAdd(const uint8_t guid[16], const wchar_t* guildName, const wchar_t* tag,
                       const wchar_t* inviter, uint32_t value1, uint32_t value2, uint32_t kind, uint32_t now) {
    GuildInvites& invites = Ctx()->invites;
    uint32_t index = TakeIndex(&invites.slots, &invites.freeIndexes);
    GuildInvite* invite = new GuildInvite();
    StrCopy(invite->guildName, guildName, 32);
    StrCopy(invite->tag, tag, 5);
    StrCopy(invite->inviterName, inviter, 20);
    invite->value1 = value1;
    invite->value2 = value2;
    invite->arrivalMs = now;
    invite->index = index;
    invite->kind = kind;
    memcpy(invite->guid, guid, 16);
    invites.slots[index] = invite;
    ++invites.counts[kind];
    return invite;
}

// Index 0 and freed indexes end in the warning too, as their slots are null.
const GuildInvite* GuildCliInviteGet(uint32_t index) {
    const TArray<GuildInvite*>& slots = Ctx()->invites.slots;
    if (index < slots.Count() && slots[index])
        return slots[index];
    LogMsg(LOG_WARNING, "Guild: invitation %u is not known", index);
    return nullptr;
}

// Start with a cursor of 0. With slots {null, A, null, B} the calls return A (cursor 2), B (cursor
// 4) and then null. Removing an invitation during the walk is allowed, because slots are emptied
// and not shifted.
const GuildInvite* GuildCliInviteGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    const TArray<GuildInvite*>& slots = Ctx()->invites.slots;
    for (; *cursor < slots.Count(); ++*cursor) {
        if (slots[*cursor])
            return slots[(*cursor)++];
    }
    return nullptr;
}

const uint8_t* GuildCliInviteGetGuid(uint32_t index) {
    const GuildInvite* invite = GuildCliInviteGet(index);
    return invite ? invite->guid : nullptr;
}

unsigned GuildCliInviteCount(uint32_t kind) { return kind < GUILD_INVITE_KINDS ? Ctx()->invites.counts[kind] : 0; }

// ---- Members -------------------------------------------------------------------

GuildMemberNode* IGuildCli::MemberFind(const wchar_t* accountName) {
    // The hash only narrows the search; the string comparison decides, so two names with the same
    // hash stay apart.
    return Ctx()->members.byName.Find(NameHash(accountName), [accountName](const GuildMemberNode* node) {
        return !StrCmp(node->member.accountName, accountName);
    });
}

// Index and rank are read before the node is deleted. A caller that broadcasts the removal has to
// save the index beforehand as well.
void IGuildCli::MemberRemove(GuildMemberNode* node) {
    GuildMembers& members = Ctx()->members;
    uint32_t index = node->member.index;
    --members.count;
    --members.rankCounts[node->member.rank];
    members.slots[index] = nullptr;
    members.freeIndexes.Add(index);
    delete node;  // unlinks it from the name hash
}

void IGuildCli::MembersClear() {
    GuildMembers& members = Ctx()->members;
    // Deleting a node also takes it out of byName, so the hash needs no clearing of its own. Null
    // slots, slot 0 among them, are harmless to delete.
    for (GuildMemberNode* node : members.slots)
        delete node;
    members.slots.Free();
    members.freeIndexes.Free();
    members.count = 0;
    for (uint32_t& count : members.rankCounts)
        count = 0;
}

// The caller fills in everything but the index, which is overwritten here. The rank must already
// be checked against GUILD_RANKS, and the account name must not be in the table yet; OnMember sees
// to both.
GuildMember* IGuildCli::MemberAdd(const GuildMember& fields) {
    GuildMembers& members = Ctx()->members;
    GuildMemberNode* node = new GuildMemberNode();
    node->member = fields;
    node->member.index = TakeIndex(&members.slots, &members.freeIndexes);
    members.slots[node->member.index] = node;
    members.byName.Add(node, NameHash(node->member.accountName));
    ++members.count;
    ++members.rankCounts[node->member.rank];
    return &node->member;
}

// Ranks are changed through here so the counts follow: going from 2 to 4 lowers rankCounts[2],
// raises rankCounts[4] and leaves the total alone. The new rank must be below GUILD_RANKS.
void IGuildCli::MemberSetRank(GuildMember* member, uint32_t rank) {
    GuildMembers& members = Ctx()->members;
    --members.rankCounts[member->rank];
    ++members.rankCounts[rank];
    member->rank = rank;
}

const GuildMember* GuildCliMemberGet(uint32_t index) {
    const TArray<GuildMemberNode*>& slots = Ctx()->members.slots;
    if (index < slots.Count() && slots[index])
        return &slots[index]->member;
    LogMsg(LOG_WARNING, "GuildCliMemberGet: member %u is not known", index);
    return nullptr;
}

// Walks like GuildCliInviteGetNext: the cursor starts at 0 and is left one past the member
// returned.
const GuildMember* GuildCliMemberGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    const TArray<GuildMemberNode*>& slots = Ctx()->members.slots;
    for (; *cursor < slots.Count(); ++*cursor) {
        if (slots[*cursor])
            return &slots[(*cursor)++]->member;
    }
    return nullptr;
}

// A miss is an ordinary answer here and is not logged, unlike in GuildCliMemberGet. The pointer
// lasts until the member is removed, which also happens when message 294 sends the same account
// again.
const GuildMember* GuildCliMemberFind(const wchar_t* accountName) {
    ASSERT(accountName);
    GuildMemberNode* node = accountName ? MemberFind(accountName) : nullptr;
    return node ? &node->member : nullptr;
}

unsigned GuildCliMemberCount() { return Ctx()->members.count; }

unsigned GuildCliMemberCountOfRank(uint32_t rank) {
    return rank < GUILD_RANKS ? Ctx()->members.rankCounts[rank] : 0;
}

// Counts the members of ranks 3, 4 and 5.
unsigned GuildCliCountOfficers() {
    const uint32_t* counts = Ctx()->members.rankCounts;
    return counts[3] + counts[4] + counts[5];
}
