// Building and applying a full account preference block: every account
// preference at a value that takes its widest encoding, and a second block
// that differs everywhere, applied in turn so every apply changes everything.
#include "vx/pref/preflocal.h"
#include "base/os/win32/osinputrec.h"

#include <windows.h>
#include <stdio.h>

#include <string>

// Measures how long the account preferences take to become a byte block and to be set from one.
// Fill changes the program's current preferences, PrefBuildData writes them into an array, and
// PrefSetAccountData takes such an array as input. main times each direction in its own loop.
static double NowUs() {
    LARGE_INTEGER freq, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1e6 / (double)freq.QuadPart;
}

// variant shifts the values: with 0 the odd account flags are set, with 1 the even ones, and key 3
// maps to 0xFF03 or 0xFF04. Flag, value and window rows with another location are skipped.
static void Fill(uint32_t variant) {
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        if (g_prefFlagRows[i].location == PREF_LOCATION_ACCT)
            PrefSetFlag(i, (i + variant) & 1);
    for (unsigned i = 0; i < PREF_VALUES; ++i)
        if (g_prefValueRows[i].location == PREF_LOCATION_ACCT)
            PrefSetValue(i, 0xFFFFFF00u + variant);
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring(PREF_STRING_MAX_CHARS, (wchar_t)(L'a' + variant)).c_str());
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        if (g_prefWindowRows[i].location == PREF_LOCATION_ACCT)
            PrefSetWindow(i, PrefWindow{PREF_WINDOW_OPEN, -30000.0f + variant, 500, 60000, 60000});
    uint32_t map[KEYS];
    for (unsigned i = 0; i < KEYS; ++i)
        map[i] = 0xFF00 + variant + i;
    PrefSetKeyMap(KEYS, map);
}

int main() {
    PrefInitialize();
    TArray<uint8_t> blocks[2];
    for (uint32_t v = 0; v < 2; ++v) {
        Fill(v);
        // Has to follow its own Fill, since the next round overwrites the preferences.
        PrefBuildData(PREF_LOCATION_ACCT, &blocks[v]);
    }

    const int runs = 20000;
    double best = 1e30;
    double start = NowUs();
    for (int r = 0; r < runs; ++r) {
        double t = NowUs();
        PrefBuildData(PREF_LOCATION_ACCT, &blocks[r & 1]);
        double us = NowUs() - t;
        best = us < best ? us : best;
    }
    // The mean spans the whole loop, clock reads included, while best comes from the time around a
    // single call.
    double buildMean = (NowUs() - start) / runs;
    // Saved here because the apply loop resets and reuses best.
    double buildBest = best;

    best = 1e30;
    start = NowUs();
    for (int r = 0; r < runs; ++r) {
        double t = NowUs();
        PrefSetAccountData(blocks[r & 1].Count(), blocks[r & 1].Ptr());
        double us = NowUs() - t;
        best = us < best ? us : best;
    }
    double applyMean = (NowUs() - start) / runs;

    printf("pref account block (%u bytes): build mean %.2f us (best %.2f), apply mean %.2f us (best %.2f) over %d runs\n",
           blocks[0].Count(), buildMean, buildBest, applyMean, best, runs);
    return 0;
}
