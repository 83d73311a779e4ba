/*
 * Computes 32-bit hashes of bytes and integer keys, and runs a chained hash table whose nodes
 * carry their own links and stored hash. Init sets the offsets and allocates the slots, so it must
 * come before AddNode. AddNode puts a node on the full list and on one slot list, and may first
 * double the slots through SetSlotCount, which rebuilds them from the stored hashes without seeing
 * a key.
 */
#include "base/rtl/hash.h"

#include "base/rtl/mem.h"
#include "base/rtl/array.h"

#include <new>

namespace {

// The key-hash table: its first four words are fixed, the rest are
// well-mixed constants generated once from the index (never change them: hashes
// may be stored).
constexpr uint32_t MixWord(uint32_t x) {
    x += 0x9E3779B9u;
    x = (x ^ (x >> 16)) * 0x85EBCA6Bu;
    x = (x ^ (x >> 13)) * 0xC2B2AE35u;
    return x ^ (x >> 16);
}

struct HashKeyTable {
    uint32_t word[256];
    constexpr HashKeyTable() : word() {
        word[0] = 0x2EB3C21D;
        word[1] = 0xA6F1D482;
        word[2] = 0xBE24628F;
        word[3] = 0x35699E30;
        for (uint32_t i = 4; i < 256; ++i)
            word[i] = MixWord(i * 0x61C88647u ^ 0x325D1EAEu);
    }
};

constexpr HashKeyTable s_keyTable;

}  // namespace

// The top byte of the running value and the new byte each pick a table word, so byte order
// matters; the sum wraps at 32 bits.
static inline uint32_t HashStep(uint32_t value, uint8_t b) {
    return value + (s_keyTable.word[value >> 24] ^ s_keyTable.word[b] ^ (value >> 6));
}

uint32_t HashBytesContinue(uint32_t value, const void* data, size_t bytes) {
    const uint8_t* b = (const uint8_t*)data;
    for (size_t i = 0; i < bytes; ++i)
        value = HashStep(value, b[i]);
    return value;
}

uint32_t HashBytes(const void* data, size_t bytes) { return HashBytesContinue(HASH_BYTES_SEED, data, bytes); }

// Keys hash their bytes in memory order (little-endian: low byte first).
uint32_t HashKeyVal(uint32_t key) {
    uint32_t value = 0x325D1EAE;
    value = HashStep(value, (uint8_t)key);
    value = HashStep(value, (uint8_t)(key >> 8));
    value = HashStep(value, (uint8_t)(key >> 16));
    return HashStep(value, (uint8_t)(key >> 24));
}

uint32_t HashKeyVal8(uint64_t key) {
    return HashBytes(&key, sizeof(key));
}

// Each step can be undone on 64 bits, so different keys collide only when the result is cut to its
// low half.
uint32_t HashMix8(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return (uint32_t)x;
}

static_assert(sizeof(CBaseLink) == 2 * sizeof(void*), "a link is two words");

CBaseHashTable::CBaseHashTable()
    : m_linkOffset(LINK_OFFSET_UNINIT),
      m_hashOffset(LINK_OFFSET_UNINIT),
      m_slotListArray(nullptr),
      m_slotMask(0),
      m_maxSlotCount(HASH_DEFAULT_MAX_SLOTS) {}

void CBaseHashTable::Init(size_t hashLinkOffset, unsigned initialSlots) {
    static_assert(offsetof(CHashLink, m_fullLink) == sizeof(void*), "the full-list link follows the hash");
    ASSERT(m_fullList.IsEmpty());
    m_hashOffset = hashLinkOffset;
    m_linkOffset = hashLinkOffset + offsetof(CHashLink, m_fullLink);
    m_fullList.SetLinkOffset(m_linkOffset);
    unsigned count = HASH_MIN_INIT_SLOTS;
    // A request for 20 goes 8, 16, 32; the upper bound stops count from wrapping to 0.
    while (count < initialSlots && count < 0x80000000u)
        count *= 2;
    FreeSlots();
    AllocSlots(count);
}

void CBaseHashTable::AllocSlots(unsigned count) {
    size_t slotOffset = m_hashOffset + offsetof(CHashLink, m_slotLink);
    m_slotListArray = (CBaseList*)MEM_ALLOC(ArrayBytes(count, sizeof(CBaseList)), 0);
    // The memory is raw and an empty list's terminator points at itself, so each list must be
    // constructed in place.
    for (unsigned i = 0; i < count; ++i)
        new (&m_slotListArray[i]) CBaseList(slotOffset);
    m_slotMask = count - 1;
}

void CBaseHashTable::FreeSlots() {
    if (!m_slotListArray)
        return;
    for (unsigned i = m_slotMask + 1; i-- > 0;)
        m_slotListArray[i].~CBaseList();  // resets any slot links still held
    MemFree(m_slotListArray);
    m_slotListArray = nullptr;
    m_slotMask = 0;
}

void CBaseHashTable::AddNode(void* node, uint32_t hash) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(node);
    CHashLink* part = GetHashLink(node);
    // Must precede the chain count below, or a node added again could count itself.
    part->Unlink();
    part->m_hash = hash;
    CBaseList* slot = &m_slotListArray[hash & m_slotMask];
    // The product is taken in 64 bits so it cannot wrap. With a maximum of 1024, 512 slots may
    // double but 1024 may not.
    if ((uint64_t)(m_slotMask + 1) * 2 <= m_maxSlotCount) {
        unsigned chain = 0;
        for (void* n = slot->HeadNode(); n && chain < HASH_CHAIN_GROW; n = slot->NextNode(n))
            ++chain;
        if (chain >= HASH_CHAIN_GROW) {
            SetSlotCount((m_slotMask + 1) * 2);
            // SetSlotCount has freed the old array, so the earlier slot pointer is stale.
            slot = &m_slotListArray[hash & m_slotMask];
        }
    }
    m_fullList.LinkTail(node);
    slot->LinkTail(node);
}

void CBaseHashTable::SetSlotCount(unsigned count) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == m_slotMask + 1)
        return;
    FreeSlots();
    AllocSlots(count);
    // Walking in insertion order keeps nodes of equal hash in that order within their slot, so a
    // look-up still meets the earliest first. Hash 13 moves from slot 5 of 8 to slot 13 of 16.
    for (void* node = m_fullList.HeadNode(); node; node = m_fullList.NextNode(node))
        m_slotListArray[GetHashLink(node)->m_hash & m_slotMask].LinkTail(node);
}

void CBaseHashTable::UnlinkAll() {
    // Without slots the mask is 0, and the loop would still touch slot 0.
    if (m_slotListArray)
        for (unsigned i = 0; i <= m_slotMask; ++i)
            m_slotListArray[i].UnlinkAll();
    m_fullList.UnlinkAll();
}

void CBaseHashTable::Destroy() {
    UnlinkAll();
    FreeSlots();
    m_linkOffset = LINK_OFFSET_UNINIT;
}

unsigned CBaseHashTable::CountNodes() const {
    unsigned count = 0;
    for (void* node = m_fullList.HeadNode(); node; node = m_fullList.NextNode(node))
        ++count;
    return count;
}
