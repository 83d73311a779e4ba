// The party search: the parties advertising on the current map (server
// messages 476 to 480), the player's own advertisement and the open
// requests between advertisements (474, 475), and requests 168 to 172.
#include "vx/party/cli/pyclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

using namespace IPartyCli;

namespace {

// Keeps the advertisements in an array of heap-allocated entries indexed by search id, where a
// null slot means no such entry. SearchMsgHandle routes each server message to a handler that
// updates the array, the own id or the two request bit sets, and broadcasts what changed to the
// UI. An entry must arrive by 476 before requests or changes that name it take effect. The
// outgoing requests consult the same state, or the leader flag, before they send.
struct MsgWord {
    uint32_t msgId;
    uint32_t value;
};
struct MsgPair {  // 474, 475, 479, 480
    uint32_t msgId;
    uint32_t id;
    uint32_t value[2];
};
struct MsgEntry {  // 476
    uint32_t msgId;
    uint32_t id;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t category;
    uint32_t value1;
    wchar_t  description[32];
    wchar_t  name[20];
    uint32_t value6;
    uint32_t value7;
    uint32_t value8;
    uint32_t value9;
};
struct MsgAdvertise {  // 168
    uint32_t msgId;
    uint32_t category;
    wchar_t  description[32];
    uint32_t searchId;
};

static_assert(sizeof(MsgEntry) == 152, "message 476");
static_assert(sizeof(MsgAdvertise) == 76, "message 168");

PartySearch& Search() { return Ctx()->search; }

PartySearchEntry* EntryGet(uint32_t id) {
    TArray<PartySearchEntry*>& entries = Search().entries;
    return id < entries.Count() ? entries[id] : nullptr;
}

// Ids of 475, 478, 479 and 480 must lie inside the entries array.
bool InsideEntries(uint32_t id, uint32_t msgId) {
    if (id < Search().entries.Count())
        return true;
    LOG_AT(LOG_WARNING, "Party: search message %u names entry %u beyond %u", msgId, id, Search().entries.Count());
    return false;
}

void OnRequest(uint32_t msgId, uint32_t from, uint32_t to) {  // 474, 475
    // Ids past the end are logged for 475 but dropped silently for 474, where EntryGet alone
    // rejects them.
    if ((msgId == 475 && (!InsideEntries(from, msgId) || !InsideEntries(to, msgId))) || !EntryGet(from) ||
        !EntryGet(to))
        return;
    PartySearch& search = Search();
    bool set = msgId == 474;
    // Each bit is indexed by the other side's id. With ownId 3, a 474 from 3 to 7 sets bit 7 in
    // requestsSent, and one from 7 to 3 sets bit 7 in requestsReceived; requests between two
    // foreign entries are ignored.
    if (from == search.ownId) {
        set ? search.requestsSent.Set(to) : search.requestsSent.Clear(to);
        if (set)
            UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REQUEST_OUT>({ to });
        else
            UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REQUEST_CLEARED>({ to });
    } else if (to == search.ownId) {
        set ? search.requestsReceived.Set(from) : search.requestsReceived.Clear(from);
        if (set)
            UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REQUEST_IN>({ from });
        else
            UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REQUEST_CLEARED>({ from });
    }
}

void OnEntry(const MsgEntry& m) {  // 476
    TArray<PartySearchEntry*>& entries = Search().entries;
    // Grows the array to reach the id and nulls the new slots, because null is the mark of an
    // empty one. With 4 slots, id 9 gives a count of 10 and clears slots 4 to 9.
    if (m.id >= entries.Count()) {
        unsigned old = entries.Count();
        entries.SetCount(m.id + 1);
        for (unsigned i = old; i < entries.Count(); ++i)
            entries[i] = nullptr;
    }
    PartySearchEntry* entry = entries[m.id];
    bool fresh = !entry;
    if (fresh)
        entry = entries[m.id] = new PartySearchEntry();
    entry->searchId = m.id;
    entry->category = m.category;
    entry->value1 = m.value1;
    entry->value2 = m.value2;
    entry->value3 = m.value3;
    entry->value4 = m.value4;
    entry->value5 = m.value5;
    StrCopy(entry->description, m.description, 32);
    StrCopy(entry->name, m.name, 20);
    entry->value6 = m.value6;
    entry->value7 = m.value7;
    entry->value8 = m.value8;
    entry->value9 = m.value9;
    if (fresh) {
        UiMsgBroadcast<UI_MSG_PARTY_SEARCH_ADDED>(entry);
    } else {
        UiMsgPartySearchChanged msg = { entry, 0 };
        UiMsgBroadcast<UI_MSG_PARTY_SEARCH_CHANGED>(&msg);
    }
}

void OnOwn(uint32_t id) {  // 477
    PartySearch& search = Search();
    search.ownId = id;
    // The bits describe requests to and from the previous own entry, so they mean nothing under
    // the new id.
    search.requestsSent.Empty();
    search.requestsReceived.Empty();
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_OWN>({ id });
}

void OnRemove(uint32_t id) {  // 478
    if (!InsideEntries(id, 478))
        return;
    PartySearch& search = Search();
    // The bits go before the slot is tested; a bit left behind would apply to the next entry that
    // gets this id.
    if (search.requestsSent.Test(id) || search.requestsReceived.Test(id)) {
        search.requestsSent.Clear(id);
        search.requestsReceived.Clear(id);
        UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REQUEST_CLEARED>({ id });
    }
    PartySearchEntry*& entry = search.entries[id];
    if (!entry) {
        LOG_AT(LOG_WARNING, "Party: search entry %u removed, which does not exist", id);
        return;
    }
    // The array keeps its length, so other ids still index their slots; the broadcast carries the
    // id because the entry is gone.
    delete entry;
    entry = nullptr;
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_REMOVED>({ id });
}

void OnChange(const MsgPair& m) {  // 479, 480
    if (!InsideEntries(m.id, m.msgId))
        return;
    PartySearchEntry* entry = EntryGet(m.id);
    if (!entry)
        return;
    uint32_t changed = 0;
    if (m.msgId == 479) {
        entry->value4 = m.value[0];
        entry->value5 = m.value[1];
        changed = 1;
    } else {
        // Compared before the overwrite, or no difference would be found. With category 2 and
        // value1 5, a message of 2 and 6 gives mask 2, 3 and 6 gives 4 | 2 = 6, and 2 and 5
        // broadcasts nothing. Message 479 is reported with mask 1 even if its values are equal.
        if (entry->category != m.value[0])
            changed |= 4;
        if (entry->value1 != m.value[1])
            changed |= 2;
        entry->category = m.value[0];
        entry->value1 = m.value[1];
        if (!changed)
            return;
    }
    UiMsgPartySearchChanged msg = { entry, changed };
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_CHANGED>(&msg);
}

void SendWord(uint32_t msgId, uint32_t value) {
    MsgWord msg = { msgId, value };
    Send(sizeof(msg), &msg);
}

}  // namespace

bool IPartyCli::SearchMsgHandle(const void* msg) {
    const MsgPair& m = *(const MsgPair*)msg;
    switch (m.msgId) {
        case 474:
        case 475: OnRequest(m.msgId, m.id, m.value[0]); return true;
        case 476: OnEntry(*(const MsgEntry*)msg); return true;
        case 477: OnOwn(m.id); return true;
        case 478: OnRemove(m.id); return true;
        case 479:
        case 480: OnChange(m); return true;
        default: return false;
    }
}

// Deleting a null slot does nothing, so gaps need no test. ownId and the request bits are left as
// they are.
void IPartyCli::SearchFreeEntries(PartySearch* search) {
    for (PartySearchEntry* entry : search->entries)
        delete entry;
    search->entries.Free();
}

uint32_t PartyCliSearchGetOwnId() { return Search().ownId; }

const PartySearchEntry* PartyCliSearchGet(uint32_t searchId) { return EntryGet(searchId); }

const PartySearchEntry* PartyCliSearchGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    const TArray<PartySearchEntry*>& entries = Search().entries;
    // The cursor ends one past the returned slot and must start at 0 for a full walk. With entries
    // in slots 1 and 3 of 4, it returns slot 1 and leaves 2, then slot 3 and leaves 4, then null.
    for (; *cursor < entries.Count(); ++*cursor) {
        if (entries[*cursor])
            return entries[(*cursor)++];
    }
    return nullptr;
}

bool PartyCliSearchHasRequestTo(uint32_t searchId) { return Search().requestsSent.Test(searchId); }
bool PartyCliSearchHasRequestFrom(uint32_t searchId) { return Search().requestsReceived.Test(searchId); }

void PartyCliSearchAdvertise(uint32_t category, const wchar_t* description, uint32_t searchId) {
    if (!(Ctx()->clientFlags & PARTY_FLAG_LEADER))
        return;
    // An id with no entry is sent as 0.
    MsgAdvertise msg = { 168, category, {}, EntryGet(searchId) ? searchId : 0 };
    StrCopy(msg.description, description ? description : L"", 32);
    Send(sizeof(msg), &msg);
}

void PartyCliSearchWithdraw() {
    if (Ctx()->clientFlags & PARTY_FLAG_LEADER) {
        uint32_t msgId = 169;
        Send(4, &msgId);
    }
}

// Needs an existing entry but, unlike advertising and withdrawing, no leader flag.
void PartyCliSearchAction1(uint32_t searchId) {
    if (EntryGet(searchId))
        SendWord(170, searchId);
}

void PartyCliSearchAction2(uint32_t searchId) {
    if (EntryGet(searchId))
        SendWord(171, searchId);
}

void PartyCliSearchSetValue(uint32_t value) {
    // An own id of 0 counts as having no advertisement, so nothing is sent.
    if (Search().ownId)
        SendWord(172, value);
}
