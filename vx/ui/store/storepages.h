// The store window's page table: one row per page, the row being the page's
// child code.  Pages are created the first time a state shows them and then
// only faded in and out.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/store/store.h"

#include <stdint.h>

struct StorePage {
    const wchar_t* name;      // the page's name in the forms
    FrameProc      proc;
    uint32_t       states;    // bit n: shown in state n
    int32_t        layer;     // depth layer
    uint32_t       style;
    bool           focus;     // takes the keyboard focus when shown
    bool           whenNext;  // enabled only while the state has a next link
    bool           panel;     // gets the store's panel border
};

// STORE_PAGES rows.
const StorePage* StorePagesGet();
