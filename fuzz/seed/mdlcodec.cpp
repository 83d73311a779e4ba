// Coded key streams written by the test writer's encoders.
#include "engine/model/mdlcodec.h"
#include "fuzz/seed/seed.h"
#include "tests/model/mdlwriter.h"

using namespace mdlwriter;

// The first byte carries kind in its top two bits and count in the low six, so kind 2 with count 3
// gives 0x83. A count of 64 or more would spill into kind.
static void Save(const char* dir, const char* name, unsigned kind, uint32_t count, const Bytes& data) {
    Bytes input{(uint8_t)((kind << 6) | count)};
    input.insert(input.end(), data.begin(), data.end());
    SeedWrite(dir, name, input.data(), input.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Bytes words;
    uint16_t previous = 0;
    // Each word is coded against the one before it, starting from 0, so previous has to follow
    // every value.
    for (uint16_t value : {5, 100, 0xE000, 3, 0xFFFF}) {
        EncodeWordDelta(words, previous, value);
        previous = value;
    }
    Save(dir, "words", 0, 0, words);
    // The repeated 4000 makes a step of zero between much larger ones.
    std::vector<uint32_t> times = {0, 10, 20, 25, 4000, 4000, 1u << 30, 0xFFFFFFFF};
    Bytes coded;
    EncodeDwordDeltaDelta(coded, times);
    Save(dir, "times", 1, (uint32_t)times.size(), coded);
    Save(dir, "values", 2, 3, EncodeValueTrack({0, 5, 9}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    Save(dir, "rotations", 3, 3,
         EncodeRotationTrack({0, 100, 300}, {{{0, 0, 0, 1}}, {{0.5f, 0.5f, 0.5f, 0.5f}}, {{0, 0.6f, 0, -0.8f}}},
                             MdlDecompAnglesToQuat));
    return 0;
}
