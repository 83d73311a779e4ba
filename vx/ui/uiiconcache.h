// The icon caches' core: a bounded set of textures by key, the least
// recently used one closed when a new key needs room.  The interface's four
// icon caches (vx/ui/uiicon.h) are instances of it.
//
// A key is a pair (key, variant): only the PvP item cache uses the variant,
// and the pair is compared whole, so no variant can alias another key.
#pragma once

#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/grdevice.h"

#include <stdint.h>

// Makes the texture of a key: a new handle the cache owns.  Null (no picture)
// is not cached, so a record that arrives later is loaded then.
typedef HGrTexture (*UiIconLoadProc)(uint32_t key, uint32_t variant);

struct UiIconEntry {
    CHashLink          hashLink;
    TLink<UiIconEntry> recencyLink;
    uint64_t           key;
    HGrTexture         texture;
};

// Built before the program's main function: nothing is allocated until the
// first look-up.  The destructor closes no texture (the handle table may be
// gone by then): UiIconCacheClear empties a cache while the graphics core
// lives.
class UiIconCache {
public:
    UiIconCache(uint32_t maxCount, UiIconLoadProc load);
    ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    // The key's texture, loaded on a miss; the cache keeps the handle (the
    // caller duplicates what it keeps).  The entry becomes the most recent.
    HGrTexture Get(uint32_t key, uint32_t variant);
    // Closes the key's texture; false when the key was not cached.
    bool Remove(uint32_t key, uint32_t variant);
    // Closes every texture; the cache can fill again.
    void Clear();
    uint32_t Count() const { return m_count; }
    uint32_t MaxCount() const { return m_maxCount; }
    // Whether the key is cached, without touching its recency.
    bool Contains(uint32_t key, uint32_t variant) const;
    // Test seam: the loader in use (null restores the one given at construction).
    void SetLoader(UiIconLoadProc load);

private:
    UiIconEntry* Find(uint64_t key) const;
    void         Destroy(UiIconEntry* entry);

    UiIconLoadProc          m_load;
    UiIconLoadProc          m_ownLoad;
    uint32_t                m_maxCount;
    uint32_t                m_count = 0;
    TList<UiIconEntry>      m_recency;  // most recent first
    THashTable<UiIconEntry> m_table;
};

// The interface's four caches (vx/ui/uiicon.cpp), for the tests; null for
// another number.
enum : unsigned {
    UI_ICON_CACHE_ITEM,
    UI_ICON_CACHE_PVP_ITEM,
    UI_ICON_CACHE_PVP_UNLOCK,
    UI_ICON_CACHE_SKILL,
    UI_ICON_CACHES,
};
UiIconCache* UiIconCacheOf(unsigned cache);
