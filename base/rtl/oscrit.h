// Critical sections: thin wrappers over the system's, one to one.
#pragma once

#include <windows.h>

inline void CritSectInit(CRITICAL_SECTION* cs)   { InitializeCriticalSection(cs); }
inline void CritSectDelete(CRITICAL_SECTION* cs) { DeleteCriticalSection(cs); }
inline void CritSectEnter(CRITICAL_SECTION* cs)  { EnterCriticalSection(cs); }
inline void CritSectLeave(CRITICAL_SECTION* cs)  { LeaveCriticalSection(cs); }

// A critical section that lives as long as its owner; recursive like the system's.
class CCritSect {
public:
    CCritSect()  { CritSectInit(&m_cs); }
    ~CCritSect() { CritSectDelete(&m_cs); }
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    void Enter() { CritSectEnter(&m_cs); }
    void Leave() { CritSectLeave(&m_cs); }
    bool TryEnter() { return TryEnterCriticalSection(&m_cs) != FALSE; }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a critical section for the scope.
class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CCritSectLock() { m_cs.Leave(); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CCritSect& m_cs;
};
