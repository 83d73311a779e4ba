// Walks of the interface's windows: scripted ones (a window destroying itself
// from its timer, a child's notice destroying its parent, a nested measure
// whose window goes inside it, a broadcast destroying the tree) and streams
// from a fixed generator.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // op, arg pairs (see the target).  Hooks: 4 timer, 5 notify, 7 UI
    // message, 11 measure; reactions: 1 self, 2 parent, 3 tree, 4 nested.
    const uint8_t timer[] = {0, 0x11, 1, 4, 1, 6, 0, 0, 10, 0, 10, 0, 10, 0};
    SeedWrite(dir, "timer", timer, sizeof(timer));
    const uint8_t notify[] = {0, 0x01, 0, 0x82, 0, 1, 5, 2, 8, 0, 1, 10, 0, 10, 0};
    SeedWrite(dir, "notify", notify, sizeof(notify));
    const uint8_t nested[] = {0, 0x02, 1, 11, 4, 1, 11, 1, 7, 0, 0, 10, 0};
    SeedWrite(dir, "nested", nested, sizeof(nested));
    const uint8_t broadcast[] = {0, 0x03, 0, 0x85, 0, 1, 7, 3, 9, 0, 10, 0};
    SeedWrite(dir, "broadcast", broadcast, sizeof(broadcast));
    SeedWriteStreams(dir, "walk", 6, 400, 4711);
    return 0;
}
