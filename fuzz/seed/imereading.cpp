// Private reading data as each legacy IME lays it out: the target's four
// header bytes, the private block, then the IME's memory from 0x10000000
// with the reading record (and the record pointing to it, for the IMEs that
// go through one).
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr uint32_t BASE = 0x10000000;

struct Layout {
    const char* name;
    uint8_t idIndex;  // in the target's id list; bit 7: Windows 95 family
    uint8_t versionLow;
    uint16_t blockBytes;
    uint32_t pointerAt;
    int32_t indirect;  // where the record holds the reading's address; -1: none
    uint32_t lengthAt, errorAt, textAt;
    bool ansi;
};

const Layout LAYOUTS[] = {
    {"chs41", 0, 2, 36, 32, -1, 0x9C, 0xA0, 0x38, false},
    {"chs41-early", 0, 1, 32, 28, -1, 0x9C, 0xA0, 0x38, false},
    {"cht43", 2, 0, 28, 24, -1, 0x9C, 0xA0, 0x38, false},
    {"chs42", 4, 0, 36, 32, -1, 0x60, 0x64, 0x40, false},
    {"chs42-win95", 4 | 0x80, 0, 36, 32, -1, 0x50, 0x54, 0x40, true},
    {"cht50", 5, 0, 16, 12, 32, 0x50, 0x54, 0x40, true},
    {"cht51", 6, 0, 8, 4, 24, 0x60, 0x64, 0x40, false},
    {"chs60", 9, 0, 8, 4, 24, 0x60, 0x64, 0x40, false},
};

void Put(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    for (const Layout& layout : LAYOUTS) {
        static uint8_t out[4 + 64 + 0x400];
        memset(out, 0, sizeof(out));
        out[0] = layout.idIndex;
        out[1] = layout.versionLow;
        out[2] = (uint8_t)layout.blockBytes;
        out[3] = (uint8_t)(layout.blockBytes >> 8);
        uint8_t* block = out + 4;
        uint8_t* memory = block + layout.blockBytes;
        const uint32_t record = BASE + 0x100, indirect = BASE + 0x300;
        Put(block + layout.pointerAt, layout.indirect < 0 ? record : indirect);
        if (layout.indirect >= 0)
            Put(memory + 0x300 + layout.indirect, record);
        if (layout.ansi) {
            memcpy(memory + 0x100 + layout.textAt, "a\xA4\x40z", 4);
            Put(memory + 0x100 + layout.lengthAt, 4);
        } else {
            const uint16_t text[] = {'r', 'e', 'a', 'd'};
            memcpy(memory + 0x100 + layout.textAt, text, sizeof(text));
            Put(memory + 0x100 + layout.lengthAt, 4);
        }
        Put(memory + 0x100 + layout.errorAt, 1);
        SeedWrite(dir, layout.name, out, 4 + layout.blockBytes + 0x400);
    }
    return 0;
}
