// Texts for the chat filter and the name checks: words of the filter's list
// in their folded forms, names of every script, addresses and chat lines.
#include "base/rtl/str.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

static void Seed(const char* dir, const char* name, uint8_t room, int8_t territory, const wchar_t* text) {
    uint8_t buf[1024];
    buf[0] = room;
    buf[1] = (uint8_t)territory;
    unsigned bytes = StrLen(text) * 2;
    for (unsigned i = 0; i < bytes / 2; ++i) {
        buf[2 + 2 * i] = (uint8_t)text[i];
        buf[3 + 2 * i] = (uint8_t)(text[i] >> 8);
    }
    SeedWrite(dir, name, buf, 2 + bytes);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "spaced", 20, 0, L"a g r o b n a k, the drub.");
    Seed(dir, "folded", 20, 0, L"\xFF27\xFF32\xFF2F\xFF22 \x30CC\x30C4\x30FC\x30E9 \xFF87\xFF82\xFF70\xFF97");
    Seed(dir, "english", 20, 0, L"Orla Stonewright");
    Seed(dir, "hangul", 20, 1, L"\xAC00\xB098 \xB2E4" L"7");
    Seed(dir, "ideographs", 17, 5, L"\x4EEC\x8FD9\x4E2A\x8BF4\x5011\x9019");
    Seed(dir, "kana", 9, 4, L"\x30E9\x30FC\x30E1\x30F3\x30FB");
    Seed(dir, "email", 40, 0, L"Orla.Vex@Example.com");
    Seed(dir, "control", 64, -1, L"a\x0001\xE000\xFFFF b  c ");
    return 0;
}
