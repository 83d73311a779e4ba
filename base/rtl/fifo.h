// FIFO queues of pointers: a ring buffer that grows by its own policy.
//
//     TFifo<Request> queue;              // growth step 0: doubles while small
//     queue.Push(request);
//     while (Request* r = queue.Pop()) ...
//     queue.SetCapacity(100, 50);        // FifoSetCapacity: room for 100, keep at most 50
#pragma once

#include "base/rtl/array.h"

unsigned FifoCalcCapacity(unsigned request, unsigned capacity, unsigned* growthStep);

template <class T> class TFifo {
public:
    explicit TFifo(unsigned growthStep = 0)
        : m_data(nullptr), m_alloc(0), m_growthStep(growthStep), m_count(0), m_head(0), m_tail(0) {}
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;
    ~TFifo() { MemFree(m_data); }

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_alloc; }
    bool IsEmpty() const { return !m_count; }

    // Makes room for request elements (a request within the capacity changes
    // nothing); elements beyond countLimit are dropped from the tail.
    void SetCapacity(unsigned request, unsigned countLimit = ~0u) {
        if (request <= m_alloc)
            return;
        unsigned capacity = FifoCalcCapacity(request, m_alloc, &m_growthStep);
        T** data = (T**)MEM_ALLOC(ArrayBytes(capacity, sizeof(T*)), 0);
        unsigned keep = m_count < countLimit ? m_count : countLimit;
        // Unwrap: the elements keep their order from the head.
        unsigned first = m_alloc - m_head < keep ? m_alloc - m_head : keep;
        if (keep) {
            memcpy(data, m_data + m_head, first * sizeof(T*));
            memcpy(data + first, m_data, (keep - first) * sizeof(T*));
        }
        MemFree(m_data);
        m_data = data;
        m_alloc = capacity;
        m_count = keep;
        m_head = 0;
        m_tail = keep == capacity ? 0 : keep;
    }

    void Push(T* element) {
        ASSERT(element);  // null is what Pop says when the queue is empty
        if (m_count == m_alloc)
            SetCapacity(m_count + 1);
        m_data[m_tail] = element;
        m_tail = m_tail + 1 == m_alloc ? 0 : m_tail + 1;
        ++m_count;
    }
    // The oldest element, taken out; null when the queue is empty.
    T* Pop() {
        if (!m_count)
            return nullptr;
        T* element = m_data[m_head];
        m_head = m_head + 1 == m_alloc ? 0 : m_head + 1;
        --m_count;
        return element;
    }
    T* Peek() const { return m_count ? m_data[m_head] : nullptr; }
    void Clear() { m_count = m_head = m_tail = 0; }

private:
    T**      m_data;
    unsigned m_alloc;
    unsigned m_growthStep;
    unsigned m_count;
    unsigned m_head;
    unsigned m_tail;
};
