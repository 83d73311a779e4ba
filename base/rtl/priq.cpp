#include "base/rtl/priq.h"

void CBasePriQueue::AddNode(void* node, uint32_t value) {
    ASSERT(node);
    CPriLink* priority = GetLink(node);
    ASSERT(!priority->IsLinked());
    priority->m_queue = this;
    priority->m_priority = value;
    unsigned index = m_heap.Add(node);
    SiftUp(index, node);
}

void CBasePriQueue::RemoveNode(void* node) {
    CPriLink* link = GetLink(node);
    ASSERT(link->m_queue == this);
    RemoveNodeAt(link->m_index);
}

void* CBasePriQueue::RemoveNodeAt(unsigned index) {
    void* node = m_heap[index];
    CPriLink* link = GetLink(node);
    link->m_queue = nullptr;
    link->m_index = 0;

    // The last node fills the hole and moves to where its priority belongs.
    unsigned last = m_heap.Count() - 1;
    void* moved = m_heap[last];
    m_heap.SetCount(last);
    if (index != last) {
        uint32_t priority = GetLink(moved)->m_priority;
        if (index && PriqBefore(priority, GetLink(m_heap[(index - 1) / 2])->m_priority))
            SiftUp(index, moved);
        else
            SiftDown(index, moved);
    }
    return node;
}

void CBasePriQueue::SiftUp(unsigned index, void* node) {
    uint32_t priority = GetLink(node)->m_priority;
    while (index) {
        unsigned parent = (index - 1) / 2;
        void* parentNode = m_heap[parent];
        if (!PriqBefore(priority, GetLink(parentNode)->m_priority))
            break;
        SetIndex(index, parentNode);
        index = parent;
    }
    SetIndex(index, node);
}

void CBasePriQueue::SiftDown(unsigned index, void* node) {
    uint32_t priority = GetLink(node)->m_priority;
    unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= count)
            break;
        uint32_t childPriority = GetLink(m_heap[child])->m_priority;
        if (child + 1 < count) {
            uint32_t rightPriority = GetLink(m_heap[child + 1])->m_priority;
            if (PriqBefore(rightPriority, childPriority)) {
                ++child;
                childPriority = rightPriority;
            }
        }
        if (!PriqBefore(childPriority, priority))
            break;
        SetIndex(index, m_heap[child]);
        index = child;
    }
    SetIndex(index, node);
}

void CBasePriQueue::Clear() {
    for (void* node : m_heap) {
        CPriLink* link = GetLink(node);
        link->m_queue = nullptr;
        link->m_index = 0;
    }
    m_heap.Free();
}
