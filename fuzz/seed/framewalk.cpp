// Walks of the frame system's random walker: byte streams drawn from its own
// seeded generator (the choices the test programs' walks make).
#include "fuzz/seed/seed.h"
#include "tests/frame/framewalk.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        FrameWalkSource source(seed);
        uint8_t bytes[3000];
        for (uint8_t& b : bytes)
            b = (uint8_t)source.Pick(256);
        char name[32];
        snprintf(name, sizeof(name), "walk%u", seed);
        SeedWrite(dir, name, bytes, sizeof(bytes));
    }
    return 0;
}
