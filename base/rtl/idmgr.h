// Id managers: small integer ids for objects.
//
// Ids index an array of object pointers; id 0 means none and is never handed
// out.  Removed ids are reused, the most recently freed first.
//
//     TIdMgr<Frame> ids;
//     unsigned id = ids.Add(frame);      // IdMgrAdd
//     Frame* f = ids.Get(id);            // IdMgrGet: asserts the id is live (0 gives null)
//     Frame* g = ids.Lookup(id);         // IdMgrLookup: null for any unknown id (outside input)
//     ids.Contains(id); ids.Remove(id);  // IdMgrContains, IdMgrRemove
//     ids.Retire(id); ids.ReleaseRetired();  // free later: the id stays unusable until the release
//
// TIdMgrLocked<T> is the same behind a critical section for objects shared
// between threads.
#pragma once

#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"

template <class T> class TIdMgr {
public:
    explicit TIdMgr(unsigned growthStep = ARRAY_DEFAULT_STEP)
        : m_refArray(growthStep), m_freeIds(growthStep), m_retiredIds(growthStep) {}

    // Registers object under a new id (never 0).
    unsigned Add(T* object) {
        ASSERT(object);
        if (!m_refArray.Count())
            m_refArray.Add(nullptr);  // id 0 stays none
        if (m_freeIds.Count()) {
            unsigned id = m_freeIds.Last();
            m_freeIds.SetCount(m_freeIds.Count() - 1);
            m_refArray[id] = object;
            return id;
        }
        return m_refArray.Add(object);
    }

    // The object of a live id; id 0 gives null.
    T* Get(unsigned index) const {
        if (!index && !m_refArray.Count())
            return nullptr;
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        ASSERT(m_refArray[index] != Retired());
        return m_refArray[index] == Retired() ? nullptr : m_refArray[index];
    }

    // The object of any id, null when the id is not live (retired ids included).
    T* Lookup(unsigned index) const {
        T* object = index < m_refArray.Count() ? m_refArray[index] : nullptr;
        return object == Retired() ? nullptr : object;
    }
    bool Contains(unsigned index) const { return Lookup(index) != nullptr; }

    // Frees a live id for reuse; id 0 is ignored.
    void Remove(unsigned index) {
        if (!index)
            return;
        // a retired id is freed by its release
        if (NEVER(index >= m_refArray.Count()) || NEVER(!m_refArray[index]) || NEVER(m_refArray[index] == Retired()))
            return;
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }

    // Takes a live id out of use without freeing it: it names nothing, and
    // is not handed out again, until ReleaseRetired.
    void Retire(unsigned index) {
        ASSERT(index && index < m_refArray.Count());
        if (!index || index >= m_refArray.Count())
            return;
        ASSERT(m_refArray[index] && m_refArray[index] != Retired());
        m_refArray[index] = Retired();
        m_retiredIds.Add(index);
    }

    // Frees every retired id in the order retired, so the last retired is
    // the first handed out again.
    void ReleaseRetired() {
        for (unsigned i = 0; i < m_retiredIds.Count(); ++i) {
            m_refArray[m_retiredIds[i]] = nullptr;
            m_freeIds.Add(m_retiredIds[i]);
        }
        m_retiredIds.Clear();
    }

    // One past the highest id handed out so far (for walking every id).
    unsigned Bound() const { return m_refArray.Count(); }

    void Clear() {
        m_refArray.Free();
        m_freeIds.Free();
        m_retiredIds.Free();
    }

private:
    // The mark of a retired entry: all bits set.
    static T* Retired() { return reinterpret_cast<T*>(~(uintptr_t)0); }

    TArray<T*>       m_refArray;
    TArray<unsigned> m_freeIds;
    TArray<unsigned> m_retiredIds;
};

template <class T> class TIdMgrLocked {
public:
    explicit TIdMgrLocked(unsigned growthStep = ARRAY_DEFAULT_STEP) : m_ids(growthStep) {}

    unsigned Add(T* object) {
        CCritSectLock lock(m_cs);
        return m_ids.Add(object);
    }
    T* Get(unsigned index) {
        CCritSectLock lock(m_cs);
        return m_ids.Get(index);
    }
    T* Lookup(unsigned index) {
        CCritSectLock lock(m_cs);
        return m_ids.Lookup(index);
    }
    bool Contains(unsigned index) {
        CCritSectLock lock(m_cs);
        return m_ids.Contains(index);
    }
    void Remove(unsigned index) {
        CCritSectLock lock(m_cs);
        m_ids.Remove(index);
    }
    unsigned Bound() {
        CCritSectLock lock(m_cs);
        return m_ids.Bound();
    }
    void Clear() {
        CCritSectLock lock(m_cs);
        m_ids.Clear();
    }

private:
    CCritSect  m_cs;
    TIdMgr<T>  m_ids;
};
