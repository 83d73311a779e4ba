// Walks of the observer windows: scripted ones (three matches published to
// the selection dialog with auto-observe ticked and the countdown run out,
// a match of category 12 and event 101 with one side, the selected match
// leaving) and streams from a fixed generator.
#include "fuzz/seed/seed.h"

#include <stdint.h>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Ops (see the target): 0 make, 1 arm, 2 collect a match, 3 publish,
    // 4 list message, 5 card, 6 request ended, 7 preference, 8 timer,
    // 9 notify, 10 click, 11 close, 12 tick, 13 and up the passes.  A
    // match: key, mission (two bytes), minutes (two), category, event (two),
    // sides, then per side flags, colour, seven tabard bytes and a name.
    const uint8_t rotation[] = {7, 2, 1,     // auto-observe ticked
                                0, 0, 0, 0,  // the dialog
                                2, 1, 0, 12, 0, 5, 9, 0, 3, 2, 2, 3, 1, 2, 3, 4, 5, 6, 7, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1,
                                2, 2, 0, 12, 0, 7, 2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                2, 3, 0, 12, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                3, 13, 12, 39, 12, 39, 13, 9, 0, 6, 0, 3, 13};
    SeedWrite(dir, "rotation", rotation, sizeof(rotation));
    const uint8_t leaving[] = {0, 0, 0, 0,
                               2, 4, 0, 12, 0, 2, 12, 1, 101, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               3, 13, 1, 2, 0, 3, 13, 6, 13};
    SeedWrite(dir, "leaving", leaving, sizeof(leaving));
    SeedWriteStreams(dir, "walk", 6, 400, 2113);
    return 0;
}
