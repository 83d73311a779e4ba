// The records behind vx/char/cli/chclisubs.h, for the module's own files.
#pragma once

#include "vx/char/cli/chclisubs.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

struct CharBuffState {
    AgentId                agent;
    TArray<CharBuffSource> sources{ 16 };  // sorted by buff id
    TArray<CharBuffTarget> targets{ 10 };  // sorted by buff id
};

struct CharMoraleNode {
    AgentId   agent;
    CHashLink link;
    int32_t   morale = 0;
};

struct CharPet {
    AgentId          agent;
    AgentId          owner = 0;
    TArray<wchar_t>  name{ 32 };
    uint32_t         value1 = 0;
    uint32_t         value2 = 0;
    uint32_t         aiMode = 0;
    AgentId          target = 0;
};

struct CharObservedTeam {
    float    score;
    uint32_t token;
};

// The observer's 5-second ranking timer.
struct CharObserverTimer : CAgentTimer {
    uint32_t timerFlags = 0;  // bit 0: armed
    uint32_t due = 0;
    void OnTimer(uint32_t timeMs) override;
};

struct CharScoreSample {
    uint32_t column[CHAR_SCORE_COLUMNS];
};

struct CharCliSubs {
    TArray<CharBuffState>  buffs{ 7 };
    unsigned               buffHint = 0;  // where the last agent looked for was; checked before use
    TArray<CharHeroData>   heroPool{ 2 };
    TArray<CharHeroActive> heroes{ 7 };  // sorted by agent
    THashTable<CharMoraleNode> morale;
    TArray<CharPet>        pets{ 9 };
    // The observer: the team tokens near the watched agent or marker.
    TArray<CharObservedTeam> teams{ 16 };
    AgentId                focusAgent = 0;
    uint32_t               focusMarker = 0;
    CharObserverTimer      observerTimer;
    TArray<TArray<CharScoreSample>> scoreSeries{ 16 };  // by team number
    uint32_t               scoreSliceCount = 0;

    CharCliSubs();
    ~CharCliSubs();
};

namespace ICharCli {

// Lower-bound search of records ordered by a 32-bit member other than their
// first word; *insertAt receives the place that keeps the order.
template <class T> T* SortedFindBy(TArray<T>& list, uint32_t T::*member, uint32_t key, unsigned* insertAt) {
    unsigned lo = 0, hi = list.Count();
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        if (list[mid].*member < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (insertAt)
        *insertAt = lo;
    return lo < list.Count() && list[lo].*member == key ? &list[lo] : nullptr;
}

// The map-bound records go on leaving a map (the score history stays).
void SubsReset(CharCliSubs* subs);
// An agent left: its records go, silently.
void SubsRemoveAgent(AgentId agent);

}  // namespace ICharCli
