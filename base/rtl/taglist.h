// Tag lists: a singly linked list of small fixed-size entries.
//
// Entries come from blocks the list allocates itself (21 entries at first,
// doubling up to 2730); entries given back go on a free list and are reused,
// and the blocks are freed only all at once.
//
//     TTagList<Tag> tags;
//     Tag* t = tags.Take();              // linked at the front, content not cleared
//     for (Tag* i = tags.Head(); i; i = tags.Next(i)) ...
//     tags.GiveBack(t);
//     tags.FreeAll();                    // every entry given back, every block freed
//
// The list must be empty when it is destroyed ("!m_head").
#pragma once

#include "base/rtl/err.h"

#include <stddef.h>

struct TagListEntry {
    TagListEntry* next;
};

class CTagList {
public:
    explicit CTagList(size_t valueSize) : m_head(nullptr), m_free(nullptr), m_blocks(nullptr), m_blockCount(0), m_valueSize(valueSize) {}
    ~CTagList();
    CTagList(const CTagList&) = delete;
    CTagList& operator=(const CTagList&) = delete;

    TagListEntry* TakeEntry();
    void GiveBackEntry(TagListEntry* entry);
    void FreeAll();
    TagListEntry* HeadEntry() const { return m_head; }
    bool IsEmpty() const { return !m_head; }
    unsigned LastBlockEntries() const { return m_blockCount; }

private:
    void AddBlock();

    TagListEntry* m_head;
    TagListEntry* m_free;
    void*         m_blocks;
    unsigned      m_blockCount;
    size_t        m_valueSize;
};

template <class T> class TTagList : public CTagList {
    struct Entry {
        TagListEntry link;
        T            value;
    };
    static Entry* EntryOf(const T* value) { return (Entry*)((char*)value - offsetof(Entry, value)); }

public:
    TTagList() : CTagList(sizeof(Entry)) {}

    T* Take() { return &((Entry*)TakeEntry())->value; }
    void GiveBack(T* value) { GiveBackEntry(&EntryOf(value)->link); }
    T* Head() const { return ValueOf(HeadEntry()); }
    T* Next(const T* value) const { return ValueOf(EntryOf(value)->link.next); }

private:
    static T* ValueOf(TagListEntry* entry) { return entry ? &((Entry*)entry)->value : nullptr; }
};
