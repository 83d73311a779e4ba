#include "vx/ui/uiiconcache.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

uint64_t PairKey(uint32_t key, uint32_t variant) { return (uint64_t)key << 32 | variant; }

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
    return m_table.FindKeyVal(key, &UiIconEntry::key);
}

bool UiIconCache::Contains(uint32_t key, uint32_t variant) const { return Find(PairKey(key, variant)) != nullptr; }

void UiIconCache::Destroy(UiIconEntry* entry) {
    entry->recencyLink.Unlink();
    entry->hashLink.Unlink();
    if (entry->texture)
        HandleClose(entry->texture);
    delete entry;
}

HGrTexture UiIconCache::Get(uint32_t key, uint32_t variant) {
    if (!m_table.IsInit())
        m_table.Init(LinkOffsetOf(&UiIconEntry::hashLink));
    const uint64_t pair = PairKey(key, variant);
    UiIconEntry* entry = Find(pair);
    if (!entry) {
        entry = new UiIconEntry;
        entry->key = pair;
        entry->texture = m_load ? m_load(key, variant) : nullptr;
        m_table.Add(entry, THashTable<UiIconEntry>::HashKey(pair));
        if (m_count < m_maxCount)
            ++m_count;
        else if (UiIconEntry* oldest = m_recency.Tail())
            Destroy(oldest);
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
