// Priority queue: an array-backed min-heap of nodes.
//
// Each node embeds a TPriLink at a fixed offset the queue knows.  The link
// records the owning queue, the node's heap index and its 32-bit priority.
// Priorities compare by signed difference (a - b < 0: a comes first), so
// wrapping millisecond times order correctly as long as the queued times lie
// within 2^31 of each other.
//
//     TPriQueue<Timer> queue(offsetof(Timer, m_priLink));
//     queue.Add(timer, dueTimeMs);       // PriqAdd
//     while (Timer* t = queue.Head()) ... queue.Dequeue();
//     queue.Remove(timer) / RemoveAt(i) // PriqRemove by heap index
//     queue.Clear();                     // PriqClear
//
// A node's link removes it from its queue when it is destroyed.
#pragma once

#include "base/rtl/array.h"

#include <stddef.h>
#include <stdint.h>

class CBasePriQueue;

class CPriLink {
public:
    CPriLink() : m_queue(nullptr), m_index(0), m_priority(0) {}
    ~CPriLink();
    CPriLink(const CPriLink&) = delete;
    CPriLink& operator=(const CPriLink&) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t Priority() const { return m_priority; }
    unsigned Index() const { return m_index; }
    // Removes the node from its queue, if any.
    void Unlink();

private:
    friend class CBasePriQueue;
    CBasePriQueue* m_queue;
    unsigned       m_index;
    uint32_t       m_priority;
};

// a before b in queue order.
inline bool PriqBefore(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }

class CBasePriQueue {
public:
    explicit CBasePriQueue(size_t linkOffset) : m_linkOffset(linkOffset) {}
    ~CBasePriQueue() { Clear(); }
    CBasePriQueue(const CBasePriQueue&) = delete;
    CBasePriQueue& operator=(const CBasePriQueue&) = delete;

    unsigned Count() const { return m_heap.Count(); }
    bool IsEmpty() const { return !m_heap.Count(); }

    // Queues node with the given priority; a node lives in one queue at a time.
    void AddNode(void* node, uint32_t priority);
    // Takes the node at heap index out of the queue; returns it.
    void* RemoveNodeAt(unsigned index);
    void RemoveNode(void* node);
    void* HeadNode() const { return m_heap.Count() ? m_heap[0] : nullptr; }
    void* NodeAt(unsigned index) const { return m_heap[index]; }
    // Unlinks every node and empties the queue.
    void Clear();

    CPriLink* GetLink(const void* node) const { return (CPriLink*)((uintptr_t)node + m_linkOffset); }

private:
    // Stores node at index and records the index in its link.
    void SetIndex(unsigned index, void* node) {
        m_heap[index] = node;
        GetLink(node)->m_index = index;
    }
    void SiftUp(unsigned index, void* node);
    void SiftDown(unsigned index, void* node);

    size_t         m_linkOffset;
    TArray<void*>  m_heap;
};

inline CPriLink::~CPriLink() { Unlink(); }

inline void CPriLink::Unlink() {
    if (m_queue)
        m_queue->RemoveNodeAt(m_index);
}

template <class T> class TPriQueue : public CBasePriQueue {
public:
    explicit TPriQueue(size_t linkOffset) : CBasePriQueue(linkOffset) {}

    void Add(T* node, uint32_t priority) { AddNode(node, priority); }
    T* Head() const { return (T*)HeadNode(); }
    T* Dequeue() { return IsEmpty() ? nullptr : (T*)RemoveNodeAt(0); }
    T* RemoveAt(unsigned index) { return (T*)RemoveNodeAt(index); }
    void Remove(T* node) { RemoveNode(node); }
    T* At(unsigned index) const { return (T*)NodeAt(index); }
};
