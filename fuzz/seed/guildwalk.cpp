// Walks of the guild windows: scripted ones (a member of rank 40 and state 7
// told to a roster list, a tooltip whose member leaves before its timer, the
// dialog built from the client's data and destroyed from its first callout)
// and streams from a fixed generator.
#include "fuzz/seed/seed.h"

#include <stdint.h>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Ops (see the target): 0 make (the dialog, then what stands in it),
    // 1 arm, 2 join, 3 leave, 4 hostile member, 5 list message, 6 broadcast,
    // 7 timer, 8 notify, 9 click, 10 close, 11 tick, 12 and up the passes.
    // A member's fields: minutes (two bytes here), receipt, packed date
    // (four), rank, state.
    const uint8_t hostile[] = {0, 0, 0, 2, 0, 0,                          // the dialog, a roster list in it
                               2, 2, 0, 3, 5, 1, 2, 3, 4, 3, 1,           // Kest joins
                               4, 0, 2, 0, 3, 5, 1, 2, 3, 4, 3, 1, 1, 1, 1, 0,  // rank 40, state 7
                               12, 5, 0, 5, 0, 5, 5, 12};
    SeedWrite(dir, "hostile", hostile, sizeof(hostile));
    const uint8_t tip[] = {2, 2, 0, 3, 5, 1, 2, 3, 4, 3, 0,  // Kest joins, offline 3 minutes
                           0, 0, 0, 3, 2, 0, 0,              // the dialog, his tooltip in it
                           3, 2,                             // he leaves: the tooltip's timer fires
                           7, 0, 0, 7, 1, 0, 7, 2, 0, 12};
    SeedWrite(dir, "tip", tip, sizeof(tip));
    const uint8_t dialog[] = {2, 0, 0, 0, 5, 0, 0, 0, 0, 5, 1,  // the player, leader
                              2, 1, 0, 9, 5, 1, 2, 3, 4, 4, 0,  // an officer
                              1, 3, 0,                          // the first callout destroys the window
                              0, 0, 0, 0, 12, 6, 4, 1, 25, 12};
    SeedWrite(dir, "dialog", dialog, sizeof(dialog));
    SeedWriteStreams(dir, "walk", 6, 400, 1707);
    return 0;
}
