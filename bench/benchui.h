// The set-up every window benchmark starts with: its own archive (the
// default while it lives), a frame system on a dropping device, and, when
// asked, the preferences and the interface's icons; all go again with it
// (the benchmark destroys its own frames first).
#pragma once

#include "benchfigure.h"
#include "benchframe.h"

#include "vx/pref/pref.h"
#include "vx/ui/uiicon.h"

#include <stdio.h>

enum : unsigned {
    BENCH_UI_PREFS = 1,  // PrefInitialize
    BENCH_UI_ICONS = 2,  // UiIconInit
};

struct BenchUiSession {
    BenchFigureArchive archive;
    BenchFrameSession  frames;
    unsigned           flags = 0;
    bool               ready = false;  // false (and said) when the archive or the device is missing

    BenchUiSession(const wchar_t* name, unsigned want) : archive(name) {
        if (!archive.archive) {
            printf("%ls: no archive\n", name);
            return;
        }
        if (!frames.device)
            return;
        flags = want;
        if (flags & BENCH_UI_PREFS)
            PrefInitialize();
        if (flags & BENCH_UI_ICONS)
            UiIconInit();
        ready = true;
    }
    ~BenchUiSession() {
        if (flags & BENCH_UI_ICONS)
            UiIconShutdown();
        if (flags & BENCH_UI_PREFS)
            PrefResetForTest();
    }
    BenchUiSession(const BenchUiSession&) = delete;
    BenchUiSession& operator=(const BenchUiSession&) = delete;
};
