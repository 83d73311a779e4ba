// Growable arrays.
//
// TArray<T> is the one array family of the program; each operation is a
// member function named after what it does:
//
//     Add, AddRange, Insert, RemoveAt     append / insert / remove, shifting the tail
//     At, operator[], Last                checked element access ("index < m_count")
//     Assign, copy construction           replace the contents; a copy gets exactly
//                                         the source's count as capacity and its step
//     SetAlloc(capacity, count)           storage of exactly `capacity` elements
//     SetCount([hint,] count)             grow by the growth policy, never shrink
//     Free                                release the storage
//     SortedFind(key, &insertAt)          lower-bound search on the first 32-bit word
//
// Plain element types (trivially copyable) are moved with byte copies and new
// elements are left uninitialised.  Element types that own memory (arrays of
// arrays, strings, ...) are constructed empty, moved member-wise and destroyed
// from the last to the first.  TOwnedPtrArray<T> holds pointers it deletes.
//
// The growth step is per array: small arrays double, then grow by the step,
// and the step doubles once the array reaches 16 steps (ArrayCalcAlloc).
#pragma once

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <new>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>
#include <utility>

constexpr unsigned ARRAY_DEFAULT_STEP = 16;

// The capacity to allocate for `need` elements given the current capacity;
// may double *growthStep.  Called only when need exceeds the capacity.
unsigned ArrayCalcAlloc(unsigned need, unsigned capacity, unsigned* growthStep);

// Resizes `storage` to `bytes` in place when the heap can, else returns a new
// block (the caller moves the elements and frees the old block); 0 bytes give
// no storage.
void* ArrayRealloc(void* storage, size_t bytes);

// Bytes for `count` elements of `size` bytes; a count too large for the heap
// is an assertion, never a wrapped size.
size_t ArrayBytes(unsigned count, size_t size);

template <class T> class TArray {
    static constexpr bool kPlain = std::is_trivially_copyable<T>::value;

public:
    explicit TArray(unsigned growthStep = ARRAY_DEFAULT_STEP)
        : m_data(nullptr), m_alloc(0), m_count(0), m_growthStep(growthStep) {
        ASSERT(growthStep);
    }
    TArray(const TArray& source) : m_data(nullptr), m_alloc(0), m_count(0), m_growthStep(source.m_growthStep) {
        Assign(source.m_data, source.m_count);
    }
    TArray(TArray&& source)
        : m_data(source.m_data), m_alloc(source.m_alloc), m_count(source.m_count), m_growthStep(source.m_growthStep) {
        source.m_data = nullptr;
        source.m_alloc = 0;
        source.m_count = 0;
    }
    TArray& operator=(const TArray& source) {
        if (this != &source)
            Assign(source.m_data, source.m_count);
        return *this;
    }
    TArray& operator=(TArray&& source) {
        if (this != &source) {
            Free();
            m_data = source.m_data;
            m_alloc = source.m_alloc;
            m_count = source.m_count;
            m_growthStep = source.m_growthStep;
            source.m_data = nullptr;
            source.m_alloc = 0;
            source.m_count = 0;
        }
        return *this;
    }
    ~TArray() { Free(); }

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_alloc; }
    unsigned GrowthStep() const { return m_growthStep; }
    bool IsEmpty() const { return !m_count; }

    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    T& At(unsigned index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& At(unsigned index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }
    T& operator[](unsigned index) { return At(index); }
    const T& operator[](unsigned index) const { return At(index); }
    T& Last() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    const T& Last() const {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }

    // Appends one element; returns its index.
    unsigned Add(const T& value) {
        if (m_count < m_alloc) {
            new (m_data + m_count) T(value);
            return m_count++;
        }
        T copy(value);  // value may live in the storage that is about to move
        return Add(std::move(copy));
    }
    unsigned Add(T&& value) {
        if (m_count == m_alloc) {
            if (Contains(&value)) {
                T copy(std::move(value));
                Grow(m_count + 1);
                new (m_data + m_count) T(std::move(copy));
                return m_count++;
            }
            Grow(m_count + 1);
        }
        new (m_data + m_count) T(std::move(value));
        return m_count++;
    }

    // Appends n elements; returns the index of the first.
    unsigned AddRange(const T* elements, unsigned n) {
        ASSERT(n <= ~0u - m_count);
        unsigned first = m_count;
        if (!n)
            return first;
        if (first + n > m_alloc) {
            if (Contains(elements)) {
                // Copying from our own storage: find the run again after the move.
                size_t offset = elements - m_data;
                Grow(first + n);
                elements = m_data + offset;
            } else {
                Grow(first + n);
            }
        }
        ConstructCopies(m_data + first, elements, n);
        m_count = first + n;
        return first;
    }

    // Moves the tail up one and stores value at index (index <= count).
    void Insert(unsigned index, const T& value) {
        ASSERT(index <= m_count);
        T copy(value);
        if (m_count == m_alloc)
            Grow(m_count + 1);
        if constexpr (kPlain) {
            memmove((void*)(m_data + index + 1), (const void*)(m_data + index), (m_count - index) * sizeof(T));
            new (m_data + index) T(std::move(copy));
        } else if (index == m_count) {
            new (m_data + index) T(std::move(copy));
        } else {
            new (m_data + m_count) T(std::move(m_data[m_count - 1]));
            for (unsigned i = m_count - 1; i > index; --i)
                m_data[i] = std::move(m_data[i - 1]);
            m_data[index] = std::move(copy);
        }
        ++m_count;
    }

    // Moves the tail down one over index.
    void RemoveAt(unsigned index) {
        ASSERT(index < this->m_count);
        if constexpr (kPlain) {
            memmove((void*)(m_data + index), (const void*)(m_data + index + 1), (m_count - index - 1) * sizeof(T));
        } else {
            for (unsigned i = index; i + 1 < m_count; ++i)
                m_data[i] = std::move(m_data[i + 1]);
            m_data[m_count - 1].~T();
        }
        --m_count;
    }

    // Replaces the contents with n elements; the capacity becomes exactly n
    // when it has to change.
    void Assign(const T* elements, unsigned n) {
        ASSERT(elements || !n);
        if (elements && n && Contains(elements)) {
            TArray copy(m_growthStep);
            copy.Assign(elements, n);
            *this = std::move(copy);
            return;
        }
        DestroyRange(0, m_count);
        m_count = 0;
        if (n != m_alloc)
            Realloc(n);
        ConstructCopies(m_data, elements, n);
        m_count = n;
    }

    // Storage of exactly capacity elements; the first min(old count, count) stay.
    void SetAlloc(unsigned capacity, unsigned count) {
        ASSERT(count <= capacity);
        if (count < m_count) {
            DestroyRange(count, m_count);
            m_count = count;
        }
        Realloc(capacity);
        ConstructEmpty(m_count, count);
        m_count = count;
    }

    // Grows the capacity by the growth policy to hold `hint` (never shrinks it),
    // then sets the count; the first min(old count, count) elements stay.
    void SetCount(unsigned hint, unsigned count) {
        if (count > hint)
            hint = count;
        if (hint > m_alloc)
            Grow(hint);
        if (count < m_count)
            DestroyRange(count, m_count);
        else
            ConstructEmpty(m_count, count);
        m_count = count;
    }
    void SetCount(unsigned count) { SetCount(count, count); }
    void Clear() { SetCount(0); }

    // Releases the storage; count and capacity become 0.
    void Free() {
        DestroyRange(0, m_count);
        m_count = 0;
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = 0;
    }

    // Lower-bound search over elements ordered by their first 32-bit word
    // (unsigned).  Returns the element whose first word equals key, else null;
    // *insertAt receives the position that keeps the order.
    T* SortedFind(uint32_t key, unsigned* insertAt = nullptr) {
        static_assert(sizeof(T) >= sizeof(uint32_t), "elements start with a 32-bit key");
        unsigned lo = 0, hi = m_count;
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (FirstWord(m_data + mid) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (insertAt)
            *insertAt = lo;
        return lo < m_count && FirstWord(m_data + lo) == key ? m_data + lo : nullptr;
    }
    const T* SortedFind(uint32_t key, unsigned* insertAt = nullptr) const {
        return const_cast<TArray*>(this)->SortedFind(key, insertAt);
    }

private:
    static uint32_t FirstWord(const T* element) {
        uint32_t word;
        memcpy(&word, (const void*)element, sizeof(word));
        return word;
    }
    bool Contains(const T* p) const { return p >= m_data && p < m_data + m_alloc; }

    void Grow(unsigned need) {
        if (need > m_alloc)
            Realloc(ArrayCalcAlloc(need, m_alloc, &m_growthStep));
    }

    // Storage of exactly `capacity` elements (capacity >= m_count).
    void Realloc(unsigned capacity) {
        if (capacity == m_alloc)
            return;
        T* source = m_data;
        T* dest = (T*)ArrayRealloc(source, ArrayBytes(capacity, sizeof(T)));
        if (dest != source) {
            if (m_count) {
                ASSERT_TEXT((dest + m_count <= source) || (source + m_count <= dest),
                            "(dest + count <= source) || (source + count <= dest)");
                if constexpr (kPlain) {
                    memcpy((void*)dest, (const void*)source, m_count * sizeof(T));
                } else {
                    for (unsigned i = 0; i < m_count; ++i)
                        new (dest + i) T(std::move(source[i]));
                    for (unsigned i = m_count; i-- > 0;)
                        source[i].~T();
                }
            }
            MemFree(source);
        }
        m_data = dest;
        m_alloc = capacity;
    }

    void ConstructCopies(T* dest, const T* source, unsigned n) {
        if constexpr (kPlain) {
            if (n)
                memcpy((void*)dest, (const void*)source, n * sizeof(T));
        } else {
            for (unsigned i = 0; i < n; ++i)
                new (dest + i) T(source[i]);
        }
    }
    void ConstructEmpty(unsigned first, unsigned end) {
        if constexpr (!kPlain)
            for (unsigned i = first; i < end; ++i)
                new (m_data + i) T();
    }
    void DestroyRange(unsigned first, unsigned end) {
        if constexpr (!std::is_trivially_destructible<T>::value)
            for (unsigned i = end; i-- > first;)
                m_data[i].~T();
    }

    T*       m_data;
    unsigned m_alloc;
    unsigned m_count;
    unsigned m_growthStep;
};

// An array of pointers to objects it owns: Clear and destruction delete them
// from the last to the first.
template <class T> class TOwnedPtrArray : public TArray<T*> {
public:
    explicit TOwnedPtrArray(unsigned growthStep = ARRAY_DEFAULT_STEP) : TArray<T*>(growthStep) {}
    TOwnedPtrArray(const TOwnedPtrArray&) = delete;
    TOwnedPtrArray& operator=(const TOwnedPtrArray&) = delete;
    ~TOwnedPtrArray() { Clear(); }

    void Clear() {
        for (unsigned i = this->Count(); i-- > 0;)
            delete (*this)[i];
        TArray<T*>::Clear();
    }
    // Deletes the object at index and closes the gap.
    void DeleteAt(unsigned index) {
        delete this->At(index);
        this->RemoveAt(index);
    }
};
