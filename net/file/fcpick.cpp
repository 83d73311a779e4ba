// The choice of the current file server.
#include "net/file/fcpick.h"

// Works in two passes folded into one loop: the fastest ready server of each data centre, then the
// fastest of those. On equal round trips the earlier one stays.
int FcPickServerChoose(const FcPickServer* servers, unsigned count, int current) {
    int  best       = -1;
    bool allSettled = true;
    for (unsigned dc = 0; dc < FCPICK_DATA_CENTRES; ++dc) {
        int      dcBest = -1;
        unsigned members = 0, waited = 0;
        for (unsigned i = 0; i < count; ++i) {
            const FcPickServer& s = servers[i];
            if (s.dc != dc)
                continue;
            ++members;
            if (s.ready && (dcBest < 0 || s.roundTrip < servers[dcBest].roundTrip))
                dcBest = (int)i;
            if (s.sinceAttempt >= 3001 && s.sinceAttempt <= 9999)
                ++waited;
        }
        // Settled: it has an answer, has no server, or its attempts have had
        // time to answer.
        unsigned need = members < 2 ? members : 2;
        // A data centre with three servers and no answer needs two attempts aged 3001 to 9999 ms
        // before it counts as settled.
        if (dcBest < 0 && members && waited < need)
            allSettled = false;
        if (dcBest >= 0 && (best < 0 || servers[dcBest].roundTrip < servers[best].roundTrip))
            best = dcBest;
    }
    if (best < 0 || best == current)
        return FCPICK_KEEP;
    if (servers[best].roundTrip >= FCPICK_TAKE_AT_ONCE && !allSettled)
        return FCPICK_KEEP;
    // With the best at 80 ms, a current server at 129 ms stays and one at 130 ms is replaced.
    if (current >= 0 && servers[current].roundTrip < servers[best].roundTrip + FCPICK_MARGIN)
        return FCPICK_KEEP;
    return best;
}
