// Intrusive hash tables and the key hash.
//
// Every node embeds a CHashLink (its hash part: the 32-bit hash, a link in the
// table's full list and a link in its slot's list).  The table keeps all nodes
// in insertion order in the full list, so iteration and rehashing do not
// depend on the slots; a node's slot is its hash AND (slot count - 1).  The
// hash is whatever the owner supplies: the key itself for 32-bit ids,
// StrHashI for case-insensitive strings, HashKeyVal/HashBytes for other keys.
//
//     struct Item { CHashLink m_hashLink; uint32_t m_id; };
//     THashTable<Item> table(offsetof(Item, m_hashLink));   // HashTableInit
//     table.Add(item, item->m_id);                          // HashAdd
//     Item* found = table.Find(id);                         // HashFind: first node with that hash
//     found = table.Find(hash, [&](const Item* n) { return ...; });
//     found = table.FindKeyVal(key, &Item::m_key);          // HashFindKeyVal (added with HashKeyVal)
//     found = table.FindStringI(name, [](const Item* n) { return n->m_name; });  // HashFindStringI
//     item->m_hashLink.Unlink();                            // removal
//
// The slot count doubles (up to the maximum, 1024 unless set) when a node is
// added to a slot that already holds 4 nodes; tables never shrink.  A node
// unlinks itself from its table when its hash part is destroyed.
#pragma once

#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The key hash over a byte range (HashBytes) and over 4- and 8-byte keys in
// memory order.
uint32_t HashBytes(const void* data, size_t bytes);
// HashBytes of several runs as if they were one: start from HASH_BYTES_SEED
// and pass each run's result on to the next.
constexpr uint32_t HASH_BYTES_SEED = 0x325D1EAE;
uint32_t HashBytesContinue(uint32_t value, const void* data, size_t bytes);
uint32_t HashKeyVal(uint32_t key);
uint32_t HashKeyVal8(uint64_t key);
// A fast mix of an 8-byte key for tables that live in memory only (no
// stored value depends on it): a multiply-and-shift finaliser.
uint32_t HashMix8(uint64_t key);

constexpr unsigned HASH_DEFAULT_MAX_SLOTS = 1024;
constexpr unsigned HASH_MIN_INIT_SLOTS = 8;
constexpr unsigned HASH_CHAIN_GROW = 4;  // nodes in a slot before the table doubles

class CHashLink {
public:
    CHashLink() : m_hash(0) {}  // HashLinkInit
    CHashLink(const CHashLink&) = delete;
    CHashLink& operator=(const CHashLink&) = delete;

    uint32_t Hash() const { return m_hash; }
    bool IsLinked() const { return m_fullLink.IsLinked(); }
    // Takes the node out of its table.
    void Unlink() {
        m_fullLink.Unlink();
        m_slotLink.Unlink();
    }

private:
    friend class CBaseHashTable;
    uint32_t  m_hash;
    CBaseLink m_fullLink;
    CBaseLink m_slotLink;
};

class CBaseHashTable {
public:
    CBaseHashTable();  // HashTableConstruct: no slots, link offset unset
    ~CBaseHashTable() { Destroy(); }
    CBaseHashTable(const CBaseHashTable&) = delete;
    CBaseHashTable& operator=(const CBaseHashTable&) = delete;

    // hashLinkOffset: where the CHashLink lies in a node.  The initial slot
    // count is raised to a power of two of at least 8.
    void Init(size_t hashLinkOffset, unsigned initialSlots = HASH_MIN_INIT_SLOTS);
    bool IsInit() const { return m_linkOffset != LINK_OFFSET_UNINIT; }
    void SetMaxSlotCount(unsigned count) { m_maxSlotCount = count; }

    // Rehashes into count slots (a power of two, at least 2).
    void SetSlotCount(unsigned count);
    unsigned SlotCount() const { return m_slotMask + 1; }

    // Unlinks every node and releases the slots; the table can be Init again.
    void Destroy();
    // Unlinks every node; keeps the slots.
    void UnlinkAll();

    bool IsEmpty() const { return m_fullList.IsEmpty(); }
    unsigned CountNodes() const;

protected:
    void  AddNode(void* node, uint32_t hash);
    void* HeadNode() const { return m_fullList.HeadNode(); }
    void* NextNode(const void* node) const { return m_fullList.NextNode(node); }
    // The first node after `after` (null: from the slot's start) in hash's slot
    // whose stored hash equals hash.
    void* FindNode(uint32_t hash, const void* after) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        const CBaseList& slot = m_slotListArray[hash & m_slotMask];
        void* node = after ? slot.NextNode(after) : slot.HeadNode();
        for (; node; node = slot.NextNode(node))
            if (GetHashLink(node)->m_hash == hash)
                return node;
        return nullptr;
    }

private:
    CHashLink* GetHashLink(const void* node) const { return (CHashLink*)((uintptr_t)node + m_hashOffset); }
    void AllocSlots(unsigned count);
    void FreeSlots();

    size_t     m_linkOffset;  // full-list link in a node
    size_t     m_hashOffset;  // hash part in a node
    CBaseList  m_fullList;
    CBaseList* m_slotListArray;
    unsigned   m_slotMask;
    unsigned   m_maxSlotCount;
};

template <class T> class THashTable : public CBaseHashTable {
public:
    THashTable() = default;
    explicit THashTable(size_t hashLinkOffset, unsigned initialSlots = HASH_MIN_INIT_SLOTS) {
        Init(hashLinkOffset, initialSlots);
    }

    void Add(T* node, uint32_t hash) { AddNode(node, hash); }

    // Nodes in insertion order.
    T* Head() const { return (T*)HeadNode(); }
    T* Next(const T* node) const { return (T*)NextNode(node); }

    // The first node stored with this hash (for tables whose hash is the key).
    T* Find(uint32_t hash) const { return (T*)FindNode(hash, nullptr); }
    // The next node after node stored with the same hash.
    T* FindNext(const T* node, uint32_t hash) const { return (T*)FindNode(hash, node); }
    // The first node stored with this hash that `equal` accepts.
    template <class Equal> T* Find(uint32_t hash, Equal equal) const {
        for (void* node = FindNode(hash, nullptr); node; node = FindNode(hash, node))
            if (equal((const T*)node))
                return (T*)node;
        return nullptr;
    }
    // Tables keyed by a 4- or 8-byte member hashed with HashKeyVal/HashKeyVal8.
    template <class K> T* FindKeyVal(const K& key, K T::*member) const {
        static_assert(sizeof(K) == 4 || sizeof(K) == 8, "4- or 8-byte keys");
        return Find(HashKey(key), [&](const T* node) { return !memcmp(&(node->*member), &key, sizeof(K)); });
    }
    // Tables of UTF-16 names added with StrHashI: the node whose name (as
    // nameOf(node) gives it) equals key ignoring case.
    template <class NameOf> T* FindStringI(const wchar_t* key, NameOf nameOf) const {
        return Find(StrHashI(key), [&](const T* node) { return !StrCmpI(nameOf(node), key); });
    }
    template <class K> static uint32_t HashKey(const K& key) {
        static_assert(sizeof(K) == 4 || sizeof(K) == 8, "4- or 8-byte keys");
        uint64_t word = 0;
        memcpy(&word, &key, sizeof(K));
        return sizeof(K) == 4 ? HashKeyVal((uint32_t)word) : HashKeyVal8(word);
    }
};
