// The friend list's table, for the module's own files: records by id with
// a stack of freed ids, per-category counts and three hash tables (friend
// name, character name, GUID).  A record with a zero GUID is not in the
// GUID table.
#pragma once

#include "vx/friend/friendapi.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

struct FriendNode {
    FriendRecord record;
    CHashLink    byFriendName;
    CHashLink    byCharacterName;
    CHashLink    byGuid;
};

class FriendTable {
public:
    FriendTable();
    ~FriendTable();
    FriendTable(const FriendTable&) = delete;
    FriendTable& operator=(const FriendTable&) = delete;

    // Replaces a record of the same friend name (without a message).  An
    // empty character name takes the friend name; names are cut to 19 units.
    FriendNode* Add(uint32_t category, uint32_t status, const uint8_t guid[FRIEND_GUID_BYTES],
                    const wchar_t* friendName, const wchar_t* characterName);
    void Remove(uint32_t friendId);
    // Every record removed, ids from 1 again; the own status becomes unknown.
    void Reset();

    FriendNode* Get(uint32_t friendId) const;  // asserts a record
    FriendNode* Find(uint32_t friendId) const;  // null for an id without one
    FriendNode* FindByName(const wchar_t* friendName) const;
    FriendNode* FindByCharacterName(const wchar_t* characterName) const;
    FriendNode* FindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]) const;
    FriendNode* Next(uint32_t* cursor) const;
    uint32_t    CategoryCount(uint32_t category) const { return m_categoryCount[category]; }

    void SetCategory(FriendNode* node, uint32_t category);
    void SetCharacterName(FriendNode* node, const wchar_t* characterName);
    void SetFriendName(FriendNode* node, const wchar_t* friendName);
    void SetGuid(FriendNode* node, const uint8_t guid[FRIEND_GUID_BYTES]);

    uint32_t ownStatus = FRIEND_STATUS_UNKNOWN;

    // The invariants of an empty table (checked at exit, and by tests).
    void CheckEmpty() const;
    // Counts, ids and the three tables agree with the records.
    void CheckConsistent() const;

private:
    TArray<FriendNode*>     m_array{ 64 };   // by friend id; element 0 stays null
    TArray<uint32_t>        m_freeId{ 64 };  // a stack
    uint32_t                m_categoryCount[FRIEND_CATEGORIES] = {};
    THashTable<FriendNode>  m_characterTable;
    THashTable<FriendNode>  m_friendTable;
    THashTable<FriendNode>  m_friendUserGuidTable;
};

namespace IFriend {

FriendTable& Table();
bool GuidIsZero(const uint8_t guid[FRIEND_GUID_BYTES]);

}  // namespace IFriend
