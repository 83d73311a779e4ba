// The friend list's table: records by id, freed ids reused last-freed first,
// per-category counts and the three look-ups.
#include "vx/friend/friendtable.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <string.h>

namespace {

// Keeps each record in an array slot whose index is its id, and links the same node into hash
// tables by friend name, character name and, once it is known, GUID. Add, Remove and the setters
// change slot, links and category count together, so look-ups and counts agree with the records. A
// key is not overwritten while its old link stands: the name and GUID setters unlink, write, then
// add under the new hash. Nodes are deleted by Remove alone; Reset, Add and SetFriendName go
// through it.
uint32_t NameHash(const wchar_t* name) { return StrHash(name); }
uint32_t GuidHash(const uint8_t guid[FRIEND_GUID_BYTES]) { return HashBytes(guid, FRIEND_GUID_BYTES); }

}  // namespace

bool IFriend::GuidIsZero(const uint8_t guid[FRIEND_GUID_BYTES]) {
    for (unsigned i = 0; i < FRIEND_GUID_BYTES; ++i)
        if (guid[i])
            return false;
    return true;
}

// Each table is given the offset of its own link inside FriendNode, so one node can sit in all
// three. The null in slot 0 makes the first id handed out, which is the array's count, 1.
FriendTable::FriendTable() {
    m_characterTable.Init(offsetof(FriendNode, byCharacterName));
    m_friendTable.Init(offsetof(FriendNode, byFriendName));
    m_friendUserGuidTable.Init(offsetof(FriendNode, byGuid));
    m_array.Add(nullptr);
}

FriendTable::~FriendTable() {
    Reset();
    CheckEmpty();
}

void FriendTable::CheckEmpty() const {
    // Each slot but 0 must have its id on the free stack: three records added and removed leave a
    // count of 4 and three freed ids.
    ASSERT(m_array.Count() == (1 + m_freeId.Count()));
    ASSERT(!m_characterTable.Head());
    ASSERT(!m_friendTable.Head());
    ASSERT(!m_friendUserGuidTable.Head());
    for (unsigned index = 0; index < FRIEND_CATEGORIES; ++index)
        ASSERT(!m_categoryCount[index]);
}

void FriendTable::CheckConsistent() const {
    uint32_t counts[FRIEND_CATEGORIES] = {};
    unsigned records = 0, withGuid = 0;
    ASSERT_TEXT(m_array.Count() && !m_array[0], "slot 0 empty");
    for (unsigned id = 1; id < m_array.Count(); ++id) {
        const FriendNode* node = m_array[id];
        if (!node)
            continue;
        ++records;
        ASSERT_TEXT(node->record.friendId == id && node->record.category < FRIEND_CATEGORIES &&
                        node->record.status <= FRIEND_STATUS_UNKNOWN && node->record.friendName[0],
                    "record fields");
        ++counts[node->record.category];
        // Finding this very node also proves that no second record hides it under the same friend
        // name. Character names may repeat, so for them only the link is checked.
        ASSERT_TEXT(FindByName(node->record.friendName) == node, "friend name table");
        ASSERT_TEXT(node->byCharacterName.IsLinked(), "character name table");
        if (!IFriend::GuidIsZero(node->record.guid)) {
            ++withGuid;
            ASSERT_TEXT(node->byGuid.IsLinked(), "guid table");
        }
    }
    // With ids 1 to 4 handed out and 2 freed, 3 records + 1 + 1 free id equals the array's count
    // of 5.
    ASSERT_TEXT(records + 1 + m_freeId.Count() == m_array.Count(), "free ids");
    for (uint32_t id : m_freeId)
        ASSERT_TEXT(id && id < m_array.Count() && !m_array[id], "free id empty");
    for (unsigned c = 0; c < FRIEND_CATEGORIES; ++c)
        ASSERT_TEXT(counts[c] == m_categoryCount[c], "category counts");
    ASSERT_TEXT(m_friendTable.CountNodes() == records && m_characterTable.CountNodes() == records &&
                    m_friendUserGuidTable.CountNodes() == withGuid,
                "table sizes");
}

FriendNode* FriendTable::Add(uint32_t category, uint32_t status, const uint8_t guid[FRIEND_GUID_BYTES],
                             const wchar_t* friendName, const wchar_t* characterName) {
    ASSERT(category < FRIEND_CATEGORIES);
    ASSERT(friendName && *friendName);
    // This comes before an id is picked: the replaced record's id lands on top of the free stack,
    // so the new record takes it over.
    if (FriendNode* same = FindByName(friendName))
        Remove(same->record.friendId);

    FriendNode* node = new FriendNode();
    uint32_t id;
    if (m_freeId.Count()) {
        id = m_freeId.Last();
        m_freeId.RemoveAt(m_freeId.Count() - 1);
    } else {
        id = m_array.Count();
        m_array.Add(nullptr);
    }
    m_array[id] = node;

    FriendRecord& r = node->record;
    r.category = category;
    r.status = status;
    memcpy(r.guid, guid, FRIEND_GUID_BYTES);
    StrCopy(r.friendName, friendName, FRIEND_NAME_CHARS);
    StrCopy(r.characterName, characterName && *characterName ? characterName : friendName, FRIEND_NAME_CHARS);
    r.friendId = id;
    r.mapId = 0;

    ++m_categoryCount[category];
    // The hashes are taken from the stored copies, the same text the look-ups compare with.
    m_friendTable.Add(node, NameHash(r.friendName));
    m_characterTable.Add(node, NameHash(r.characterName));
    if (!IFriend::GuidIsZero(r.guid))
        m_friendUserGuidTable.Add(node, GuidHash(r.guid));
    return node;
}

// The id must name a record, since Get asserts one. Pointers to that record are dead afterwards,
// and its id goes to the next Add unless another is freed first.
void FriendTable::Remove(uint32_t friendId) {
    FriendNode* node = Get(friendId);
    if (!node)
        return;
    m_freeId.Add(friendId);
    m_array[friendId] = nullptr;
    --m_categoryCount[node->record.category];
    delete node;  // its links unlink themselves
}

void FriendTable::Reset() {
    // Each record has a friend name and so is in this table; Remove unlinks the head, which moves
    // the loop on.
    while (FriendNode* node = m_friendTable.Head())
        Remove(node->record.friendId);
    // Nothing names a record now: ids start at 1 again.
    m_array.SetCount(1);
    // The stack must be emptied along with the array: an id left on it would make Add write to a
    // slot that no longer exists.
    m_freeId.Clear();
    ownStatus = FRIEND_STATUS_UNKNOWN;
}

FriendNode* FriendTable::Get(uint32_t friendId) const {
    ASSERT(friendId < m_array.Count());
    // The range is tested again so that an id out of range still gives null, not a read past the
    // array, should execution go on after the ASSERT.
    FriendNode* data = friendId < m_array.Count() ? m_array[friendId] : nullptr;
    ASSERT(data);
    return data;
}

FriendNode* FriendTable::Find(uint32_t friendId) const {
    return friendId < m_array.Count() ? m_array[friendId] : nullptr;
}

FriendNode* FriendTable::FindByName(const wchar_t* friendName) const {
    return m_friendTable.Find(NameHash(friendName), [friendName](const FriendNode* node) {
        return !StrCmp(node->record.friendName, friendName);
    });
}

// Several records can share a character name; only one of them is returned.
FriendNode* FriendTable::FindByCharacterName(const wchar_t* characterName) const {
    return m_characterTable.Find(NameHash(characterName), [characterName](const FriendNode* node) {
        return !StrCmp(node->record.characterName, characterName);
    });
}

FriendNode* FriendTable::FindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]) const {
    return m_friendUserGuidTable.Find(GuidHash(guid), [guid](const FriendNode* node) {
        return !memcmp(node->record.guid, guid, FRIEND_GUID_BYTES);
    });
}

// With records 1 and 3 and a cursor of 0, the calls give record 1 (cursor 2), record 3 (cursor 4),
// then null. The cursor is an id, not a pointer, so the record just returned may be removed during
// a walk.
FriendNode* FriendTable::Next(uint32_t* cursor) const {
    for (uint32_t id = *cursor; id < m_array.Count(); ++id) {
        if (m_array[id]) {
            *cursor = id + 1;
            return m_array[id];
        }
    }
    *cursor = m_array.Count();
    return nullptr;
}

void FriendTable::SetCategory(FriendNode* node, uint32_t category) {
    if (NEVER(!node) || NEVER(category >= FRIEND_CATEGORIES))
        return;
    // The old category has to be read before it is overwritten; setting the same category again
    // leaves the counts as they were.
    --m_categoryCount[node->record.category];
    ++m_categoryCount[category];
    node->record.category = category;
}

void FriendTable::SetCharacterName(FriendNode* node, const wchar_t* characterName) {
    if (NEVER(!node) || NEVER(!characterName) || !*characterName)
        return;
    wchar_t name[FRIEND_NAME_CHARS];
    // Cut first, then compared: a 25-unit name whose first 19 units are already stored counts as
    // no change.
    StrCopy(name, characterName, FRIEND_NAME_CHARS);
    if (!StrCmp(name, node->record.characterName))
        return;
    node->byCharacterName.Unlink();
    StrCopy(node->record.characterName, name, FRIEND_NAME_CHARS);
    m_characterTable.Add(node, NameHash(name));
}

void FriendTable::SetFriendName(FriendNode* node, const wchar_t* friendName) {
    if (NEVER(!node) || NEVER(!friendName) || !*friendName)
        return;
    wchar_t name[FRIEND_NAME_CHARS];
    StrCopy(name, friendName, FRIEND_NAME_CHARS);
    if (!StrCmp(name, node->record.friendName))
        return;
    // The friend name is the table's key: another record under the new name
    // gives way, as it does to an added one.
    if (FriendNode* other = FindByName(name))
        Remove(other->record.friendId);
    node->byFriendName.Unlink();
    StrCopy(node->record.friendName, name, FRIEND_NAME_CHARS);
    m_friendTable.Add(node, NameHash(name));
}

void FriendTable::SetGuid(FriendNode* node, const uint8_t guid[FRIEND_GUID_BYTES]) {
    ASSERT(node);
    ASSERT(!IFriend::GuidIsZero(guid));
    // A GUID can be replaced by another but not taken back to zero, so a record that has entered
    // the GUID table stays in it until removed.
    if (!node || IFriend::GuidIsZero(guid) || !memcmp(node->record.guid, guid, FRIEND_GUID_BYTES))
        return;
    node->byGuid.Unlink();
    memcpy(node->record.guid, guid, FRIEND_GUID_BYTES);
    m_friendUserGuidTable.Add(node, GuidHash(guid));
}
