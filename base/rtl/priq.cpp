/*
 * Keeps nodes in a binary heap whose first entry comes first in the order given by Order::Before.
 * Adding appends an entry and sifts it up; removing fills the hole with the last entry and sifts
 * that one up or down. Each entry that moves has its new index written to its node's link, which
 * is what lets a node be removed from the middle without a search.
 */
#include "base/rtl/priq.h"

template <class Order> void TBasePriQueueOf<Order>::AddNode(void* node, Key value) {
    ASSERT(node);
    Link* priority = GetLink(node);
    ASSERT(!priority->IsLinked());
    // Only the queue and the priority are set here; SiftUp records the index once the final place
    // is known.
    priority->m_queue = this;
    priority->m_priority = value;
    const Entry entry = {value, node};
    unsigned index = m_heap.Add(entry);
    SiftUp(index, entry);
}

template <class Order> void TBasePriQueueOf<Order>::RemoveNode(void* node) {
    Link* link = GetLink(node);
    ASSERT(link->m_queue == this);
    RemoveNodeAt(link->m_index);
}

template <class Order> void* TBasePriQueueOf<Order>::RemoveNodeAt(unsigned index) {
    void* node = m_heap[index].node;
    Link* link = GetLink(node);
    link->m_queue = nullptr;
    link->m_index = 0;

    // The last node fills the hole and moves to where its priority belongs.
    unsigned last = m_heap.Count() - 1;
    const Entry moved = m_heap[last];
    m_heap.SetCount(last);
    if (index != last) {
        // The last entry may come from another branch, so it can belong above the hole's parent as
        // well as below the hole. The parent of index 5 is (5 - 1) / 2 = 2.
        if (index && Order::Before(moved.priority, m_heap[(index - 1) / 2].priority))
            SiftUp(index, moved);
        else
            SiftDown(index, moved);
    }
    return node;
}

// The sifts walk the heap through a local pointer: the index each move
// writes into a node's link cannot then make the array be read anew.
template <class Order> void TBasePriQueueOf<Order>::SiftUp(unsigned index, Entry entry) {
    Entry* heap = m_heap.Ptr();
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (!Order::Before(entry.priority, heap[parent].priority))
            break;
        // Parents slide down into the hole and entry is stored once, at the end.
        heap[index] = heap[parent];
        GetLink(heap[index].node)->m_index = index;
        index = parent;
    }
    heap[index] = entry;
    GetLink(entry.node)->m_index = index;
}

template <class Order> void TBasePriQueueOf<Order>::SiftDown(unsigned index, Entry entry) {
    Entry* heap = m_heap.Ptr();
    const unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= count)
            break;
        // Takes whichever child comes first, so that the one moved up may stand above its sibling.
        if (child + 1 < count && Order::Before(heap[child + 1].priority, heap[child].priority))
            ++child;
        if (!Order::Before(heap[child].priority, entry.priority))
            break;
        heap[index] = heap[child];
        GetLink(heap[index].node)->m_index = index;
        index = child;
    }
    heap[index] = entry;
    GetLink(entry.node)->m_index = index;
}

template <class Order> void TBasePriQueueOf<Order>::Clear() {
    // No sifting is needed since every node leaves; the nodes themselves are not deleted.
    for (const Entry& entry : m_heap) {
        Link* link = GetLink(entry.node);
        link->m_queue = nullptr;
        link->m_index = 0;
    }
    m_heap.Free();
}

template class TBasePriQueueOf<PriqWrapOrder>;
template class TBasePriQueueOf<PriqFloatGreatestOrder>;
