// Seeds of the item name target: items the name builder's tests describe
// (the input format is in fuzz/targets/itemname.cpp).
#include "fuzz/seed/seed.h"

#include <initializer_list>
#include <stdint.h>
#include <vector>

namespace {

// Builds binary item descriptions for the name target, one seed per call of Item. Word packs a
// kind from bit 20 up, a from bit 8 and b in the low byte, and END sets bit 19, so a must stay
// below 2048 and b below 256. For example, Word(636, 1020) | END is 0x27CBFC00.
uint32_t Word(uint32_t kind, uint32_t a, uint32_t b = 0) { return kind << 20 | a << 8 | b; }
constexpr uint32_t END = 0x80000;

// Shifting out the low byte first fixes the byte order whatever the host's own is.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

void Item(const char* dir, const char* name, uint8_t type, uint16_t callerFlags, uint8_t countParameter,
          uint32_t itemFlags, std::initializer_list<uint32_t> words) {
    // The flags go low byte first, so 0x1FF becomes FF 01. These eight bytes and the two 32-bit
    // values below put the first word at offset 16; five words make 36 bytes.
    std::vector<uint8_t> out = { type, (uint8_t)callerFlags, (uint8_t)(callerFlags >> 8), countParameter, 3, 0, 10, 0 };
    Put32(&out, 250);
    Put32(&out, itemFlags);
    for (uint32_t w : words)
        Put32(&out, w);
    SeedWrite(dir, name, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Item(dir, "affixes", 2, 0x1FF, 0, 0x400000,
         { 7u << 20 | 1 << 1, Word(587, 3) | END, 7u << 20 | 2 << 1 | 1, Word(542, 0, 2) | END, Word(584, 15, 7) | END });
    Item(dir, "requirement", 2, 0x2FF, 10, 0x1,
         { Word(633, 46, 9), Word(634, 20, 10) | END, Word(635, 5) | END, Word(573, 25, 5) | END, Word(636, 1020) | END });
    Item(dir, "component", 8, 0x0FF, 0, 0x4000000,
         { 595u << 20 | 0x20000 | 4 << 1, Word(603, 2) | END, Word(587, 5) | END });
    Item(dir, "skills", 5, 0x3FF, 0, 0x10000010,
         { 7u << 20 | 10 << 1 | 1, 600u << 20 | 50, 601u << 20 | 2 | END, 638u << 20 | 2u << 16 | 7 | END,
           Word(609, 4) | END, Word(620, 0, 4) | END });
    // The closing 0xC0000000 goes in raw, with END clear.
    Item(dir, "conditions", 2, 0x001, 0, 0x20000,
         { Word(8, 2), 7u << 20 | 10 << 1 | 1, Word(546, 4) | END, Word(645, 3) | END, Word(631, 3, 4) | END,
           Word(556, 3) | END, Word(556, 7) | END, Word(589, 1) | END, 0xC0000000 });
    return 0;
}
