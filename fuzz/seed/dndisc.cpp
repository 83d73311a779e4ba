// CDROM.ini descriptions as the disc fixtures of the tests are written: the
// first and second disc of a series, a single disc, and the refused kinds.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>
#include <vector>

static void Ini(const char* dir, const char* name, const char* text) {
    std::vector<uint16_t> units = {0xFEFF};
    for (const char* p = text; *p; ++p)
        units.push_back((uint8_t)*p);
    SeedWrite(dir, name, units.data(), units.size() * 2);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Ini(dir, "disc1", "[CDROM]\r\nBytes=4000,10000\r\nDisc=1,2\r\nChapter=3\r\n");
    Ini(dir, "disc2", "[CDROM]\r\nBytes=6000,10000\r\nDisc=2,2\r\nChapter=3\r\n");
    Ini(dir, "single", "[CDROM]\r\nBytes=700000000,700000000\r\nDisc=1,1\r\n");
    Ini(dir, "zero-series", "[CDROM]\r\nBytes=4000,0\r\nDisc=1,2\r\n");
    Ini(dir, "disc-past-count", "[CDROM]\r\nBytes=4000,10000\r\nDisc=3,2\r\n");
    Ini(dir, "not-a-number", "[CDROM]\r\nBytes=4k,10000\r\nDisc=1,x\r\n");
    return 0;
}
