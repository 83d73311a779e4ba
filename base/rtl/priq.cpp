#include "base/rtl/priq.h"

template <class Order> void TBasePriQueueOf<Order>::AddNode(void* node, Key value) {
    ASSERT(node);
    Link* priority = GetLink(node);
    ASSERT(!priority->IsLinked());
    priority->m_queue = this;
    priority->m_priority = value;
    unsigned index = m_heap.Add(node);
    SiftUp(index, node);
}

template <class Order> void TBasePriQueueOf<Order>::RemoveNode(void* node) {
    Link* link = GetLink(node);
    ASSERT(link->m_queue == this);
    RemoveNodeAt(link->m_index);
}

template <class Order> void* TBasePriQueueOf<Order>::RemoveNodeAt(unsigned index) {
    void* node = m_heap[index];
    Link* link = GetLink(node);
    link->m_queue = nullptr;
    link->m_index = 0;

    // The last node fills the hole and moves to where its priority belongs.
    unsigned last = m_heap.Count() - 1;
    void* moved = m_heap[last];
    m_heap.SetCount(last);
    if (index != last) {
        Key priority = GetLink(moved)->m_priority;
        if (index && Order::Before(priority, GetLink(m_heap[(index - 1) / 2])->m_priority))
            SiftUp(index, moved);
        else
            SiftDown(index, moved);
    }
    return node;
}

template <class Order> void TBasePriQueueOf<Order>::SiftUp(unsigned index, void* node) {
    Key priority = GetLink(node)->m_priority;
    while (index) {
        unsigned parent = (index - 1) / 2;
        void* parentNode = m_heap[parent];
        if (!Order::Before(priority, GetLink(parentNode)->m_priority))
            break;
        SetIndex(index, parentNode);
        index = parent;
    }
    SetIndex(index, node);
}

template <class Order> void TBasePriQueueOf<Order>::SiftDown(unsigned index, void* node) {
    Key priority = GetLink(node)->m_priority;
    unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= count)
            break;
        Key childPriority = GetLink(m_heap[child])->m_priority;
        if (child + 1 < count) {
            Key rightPriority = GetLink(m_heap[child + 1])->m_priority;
            if (Order::Before(rightPriority, childPriority)) {
                ++child;
                childPriority = rightPriority;
            }
        }
        if (!Order::Before(childPriority, priority))
            break;
        SetIndex(index, m_heap[child]);
        index = child;
    }
    SetIndex(index, node);
}

template <class Order> void TBasePriQueueOf<Order>::Clear() {
    for (void* node : m_heap) {
        Link* link = GetLink(node);
        link->m_queue = nullptr;
        link->m_index = 0;
    }
    m_heap.Free();
}

template class TBasePriQueueOf<PriqWrapOrder>;
template class TBasePriQueueOf<PriqFloatGreatestOrder>;
