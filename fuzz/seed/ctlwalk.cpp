// Walks of the controls: a few scripted ones (a button whose parent destroys
// it at the click, a message box answered by key, a text whose decode
// arrives late) and streams from a fixed generator.
#include "fuzz/seed/seed.h"

#include <stdint.h>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // op, arg pairs (see the target): make a button, destroy it at its click
    // notification, click it; make a box, press Enter; make a text, deliver.
    const uint8_t scripted[] = {0, 0, 0x40, 10, 6, 4, 0, 0, 0, 9,  3, 3, 0, 8, 0,
                                2, 5, 9,    0, 5, 9, 7, 9, 8, 1, 10, 11, 11, 2};
    SeedWrite(dir, "scripted", scripted, sizeof(scripted));
    // A box whose owner goes at notification 6: its text decoded with a
    // link, a pass to lay the link out, the link clicked.
    const uint8_t link[] = {10, 6, 3, 4, 0, 9, 0x80, 11, 0, 0, 4, 2, 0};
    SeedWrite(dir, "boxlink", link, sizeof(link));
    SeedWriteStreams(dir, "walk", 9, 500, 12345);
    return 0;
}
