/*
 * Keeps fixed-size entries on two singly linked lists that share the entries' one link field, so
 * an entry is on exactly one of them. Taking pops the free list, which a new block refills when it
 * runs out, and pushes onto the used list. Giving back does the reverse.
 */
#include "base/rtl/taglist.h"

#include "base/rtl/mem.h"

#include <stdint.h>

static const unsigned TAGLIST_FIRST_BLOCK = 21;
static const unsigned TAGLIST_MAX_BLOCK = 2730;

CTagList::~CTagList() {
    ASSERT(!m_head);
    FreeAll();
}

// A block: the link to the next block, then its entries.
void CTagList::AddBlock() {
    unsigned count = m_blockCount ? m_blockCount * 2 : TAGLIST_FIRST_BLOCK;
    if (count > TAGLIST_MAX_BLOCK)
        count = TAGLIST_MAX_BLOCK;
    m_blockCount = count;
    // Rounded up so the entries behind the link start at the strictest fundamental alignment: an
    // 8-byte pointer with an alignment of 16 gives 16.
    size_t header = (sizeof(void*) + alignof(max_align_t) - 1) / alignof(max_align_t) * alignof(max_align_t);
    uint8_t* block = (uint8_t*)MEM_ALLOC(header + m_valueSize * count, 0);
    *(void**)block = m_blocks;
    m_blocks = block;
    uint8_t* entry = block + header;
    for (unsigned i = 0; i < count; ++i, entry += m_valueSize) {
        ((TagListEntry*)entry)->next = m_free;
        m_free = (TagListEntry*)entry;
    }
}

TagListEntry* CTagList::TakeEntry() {
    if (!m_free)
        AddBlock();
    TagListEntry* entry = m_free;
    m_free = entry->next;
    entry->next = m_head;
    m_head = entry;
    return entry;
}

void CTagList::GiveBackEntry(TagListEntry* entry) {
    // Points at the link that leads to the entry, so the head needs no case of its own.
    TagListEntry** at = &m_head;
    while (*at && *at != entry)
        at = &(*at)->next;
    ASSERT(*at);  // the entry belongs to this list
    *at = entry->next;
    entry->next = m_free;
    m_free = entry;
}

void CTagList::FreeAll() {
    m_head = nullptr;
    m_free = nullptr;
    while (m_blocks) {
        void* next = *(void**)m_blocks;
        MemFree(m_blocks);
        m_blocks = next;
    }
    m_blockCount = 0;
}
