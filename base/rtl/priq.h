// Priority queues: array-backed binary heaps of intrusive nodes.
//
// Each node embeds a link at a fixed offset the queue knows.  The link
// records the owning queue, the node's heap index and the node's priority.
// Two orders exist:
//
// - TPriQueue (link CPriLink): 32-bit priorities compared by signed
//   difference (a - b < 0: a comes first), so wrapping millisecond times
//   order correctly as long as the queued times lie within 2^31 of each other.
// - TFloatPriQueue (link CFloatPriLink): float priorities, the greatest
//   first, negative ones included (a best-first search queues minus its
//   estimates).
//
//     TPriQueue<Timer> queue(offsetof(Timer, m_priLink));
//     queue.Add(timer, dueTimeMs);       // PriqAdd
//     while (Timer* t = queue.Head()) ... queue.Dequeue();
//     queue.Remove(timer) / RemoveAt(i) // PriqRemove by heap index
//     queue.Clear();                     // PriqClear (frees the heap array)
//
// Removing nodes one by one keeps the heap array's storage for the next use.
// A node's link removes it from its queue when it is destroyed.
#pragma once

#include "base/rtl/array.h"

#include <stddef.h>
#include <stdint.h>

// a before b in queue order.
inline bool PriqBefore(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }

struct PriqWrapOrder {
    typedef uint32_t Key;
    static bool Before(uint32_t a, uint32_t b) { return PriqBefore(a, b); }
};

struct PriqFloatGreatestOrder {
    typedef float Key;
    static bool Before(float a, float b) { return a > b; }
};

template <class Order> class TBasePriQueueOf;

template <class Order> class TPriLinkOf {
public:
    typedef typename Order::Key Key;

    TPriLinkOf() : m_queue(nullptr), m_index(0), m_priority(0) {}
    ~TPriLinkOf() { Unlink(); }
    TPriLinkOf(const TPriLinkOf&) = delete;
    TPriLinkOf& operator=(const TPriLinkOf&) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    // The priority it was last queued with (kept after it leaves the queue).
    Key Priority() const { return m_priority; }
    unsigned Index() const { return m_index; }
    // Removes the node from its queue, if any.
    void Unlink() {
        if (m_queue)
            m_queue->RemoveNodeAt(m_index);
    }

private:
    friend class TBasePriQueueOf<Order>;
    TBasePriQueueOf<Order>* m_queue;
    unsigned                m_index;
    Key                     m_priority;
};

template <class Order> class TBasePriQueueOf {
public:
    typedef typename Order::Key Key;
    typedef TPriLinkOf<Order>   Link;

    explicit TBasePriQueueOf(size_t linkOffset) : m_linkOffset(linkOffset) {}
    ~TBasePriQueueOf() { Clear(); }
    TBasePriQueueOf(const TBasePriQueueOf&) = delete;
    TBasePriQueueOf& operator=(const TBasePriQueueOf&) = delete;

    unsigned Count() const { return m_heap.Count(); }
    bool IsEmpty() const { return !m_heap.Count(); }

    // Queues node with the given priority; a node lives in one queue at a time.
    void AddNode(void* node, Key priority);
    // Takes the node at heap index out of the queue; returns it.
    void* RemoveNodeAt(unsigned index);
    void RemoveNode(void* node);
    void* HeadNode() const { return m_heap.Count() ? m_heap[0].node : nullptr; }
    void* NodeAt(unsigned index) const { return m_heap[index].node; }
    // Unlinks every node and empties the queue, freeing the heap array.
    void Clear();

    Link* GetLink(const void* node) const { return (Link*)((uintptr_t)node + m_linkOffset); }

private:
    // The heap holds each node's priority beside it, so sifting compares
    // without reaching into the nodes.
    struct Entry {
        Key   priority;
        void* node;
    };
    // Stores the entry at index and records the index in its node's link.
    void SetIndex(unsigned index, const Entry& entry) {
        m_heap[index] = entry;
        GetLink(entry.node)->m_index = index;
    }
    void SiftUp(unsigned index, Entry entry);
    void SiftDown(unsigned index, Entry entry);

    size_t         m_linkOffset;
    TArray<Entry>  m_heap;
};

// Both orders are instantiated in priq.cpp.
extern template class TBasePriQueueOf<PriqWrapOrder>;
extern template class TBasePriQueueOf<PriqFloatGreatestOrder>;

typedef TPriLinkOf<PriqWrapOrder>               CPriLink;
typedef TBasePriQueueOf<PriqWrapOrder>          CBasePriQueue;
typedef TPriLinkOf<PriqFloatGreatestOrder>      CFloatPriLink;
typedef TBasePriQueueOf<PriqFloatGreatestOrder> CBaseFloatPriQueue;

template <class T, class Base> class TPriQueueOf : public Base {
public:
    explicit TPriQueueOf(size_t linkOffset) : Base(linkOffset) {}

    void Add(T* node, typename Base::Key priority) { this->AddNode(node, priority); }
    T* Head() const { return (T*)this->HeadNode(); }
    T* Dequeue() { return this->IsEmpty() ? nullptr : (T*)this->RemoveNodeAt(0); }
    T* RemoveAt(unsigned index) { return (T*)this->RemoveNodeAt(index); }
    void Remove(T* node) { this->RemoveNode(node); }
    T* At(unsigned index) const { return (T*)this->NodeAt(index); }
};

template <class T> using TPriQueue = TPriQueueOf<T, CBasePriQueue>;
template <class T> using TFloatPriQueue = TPriQueueOf<T, CBaseFloatPriQueue>;
