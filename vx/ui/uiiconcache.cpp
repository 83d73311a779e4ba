#include "vx/ui/uiiconcache.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

uint64_t PairKey(uint32_t key, uint32_t variant) { return (uint64_t)key << 32 | variant; }

// A multiplicative mix of both halves: neighbouring ids land in different
// slots, and no variant can cancel a key.
uint32_t PairHash(uint64_t pair) {
    const uint64_t mixed = pair * 0x9E3779B97F4A7C15ull;
    return (uint32_t)(mixed >> 32) ^ (uint32_t)mixed;
}

}  // namespace

UiIconCache::UiIconCache(uint32_t maxCount, UiIconLoadProc load)
    : m_load(load), m_ownLoad(load), m_maxCount(maxCount), m_recency(LinkOffsetOf(&UiIconEntry::recencyLink)) {
    ASSERT_TEXT(maxCount, "maxCount");
}

UiIconCache::~UiIconCache() {
    // Entries left here mean the shutdown never ran: their textures go with
    // the process.
    while (UiIconEntry* entry = m_recency.Head()) {
        entry->recencyLink.Unlink();
        entry->hashLink.Unlink();
        delete entry;
    }
}

UiIconEntry* UiIconCache::Find(uint64_t key) const {
    if (!m_table.IsInit())
        return nullptr;
    return m_table.Find(PairHash(key), [key](const UiIconEntry* e) { return e->key == key; });
}

bool UiIconCache::Contains(uint32_t key, uint32_t variant) const { return Find(PairKey(key, variant)) != nullptr; }

void UiIconCache::Destroy(UiIconEntry* entry) {
    entry->recencyLink.Unlink();
    entry->hashLink.Unlink();
    HandleClose(entry->texture);
    delete entry;
}

HGrTexture UiIconCache::Get(uint32_t key, uint32_t variant) {
    if (!m_table.IsInit()) {
        // About one entry a slot when full, so a look-up rarely walks a chain.
        unsigned slots = HASH_MIN_INIT_SLOTS;
        while (slots < m_maxCount && slots < HASH_DEFAULT_MAX_SLOTS)
            slots *= 2;
        m_table.Init(LinkOffsetOf(&UiIconEntry::hashLink), slots);
    }
    const uint64_t pair = PairKey(key, variant);
    UiIconEntry* entry = Find(pair);
    if (!entry) {
        // No picture is not remembered: the record may arrive later.
        HGrTexture texture = m_load ? m_load(key, variant) : nullptr;
        if (!texture)
            return nullptr;
        if (m_count < m_maxCount) {
            entry = new UiIconEntry;
            ++m_count;
        } else {
            // Full: the least recently used entry makes room and is reused.
            entry = m_recency.Tail();
            entry->recencyLink.Unlink();
            entry->hashLink.Unlink();
            HandleClose(entry->texture);
        }
        entry->key = pair;
        entry->texture = texture;
        m_table.Add(entry, PairHash(pair));
    }
    if (entry != m_recency.Head()) {
        entry->recencyLink.Unlink();
        m_recency.LinkHead(entry);
    }
    return entry->texture;
}

bool UiIconCache::Remove(uint32_t key, uint32_t variant) {
    UiIconEntry* entry = Find(PairKey(key, variant));
    if (!entry)
        return false;
    Destroy(entry);
    --m_count;
    return true;
}

void UiIconCache::Clear() {
    while (UiIconEntry* entry = m_recency.Head())
        Destroy(entry);
    m_count = 0;
}

void UiIconCache::SetLoader(UiIconLoadProc load) { m_load = load ? load : m_ownLoad; }
