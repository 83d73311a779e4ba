// Layouts as the frame tests run them: words wrapped at spaces, a cut word,
// a flowed continuation, line feeds, ideographs with the punctuation that
// may not start or end a line, a single line centred, the bottom.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string>

static void WriteLayout(const char* dir, const char* name, const uint8_t header[8], const std::u16string& text) {
    std::string bytes((const char*)header, 8);
    for (char16_t c : text) {
        bytes += (char)(c & 0xFF);
        bytes += (char)(c >> 8);
    }
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    //                         align flags width height indent cellH cellW scale
    const uint8_t words[8] = {0, 0, 5, 250, 0, 20, 5, 0};
    const uint8_t flowed[8] = {0, 1, 7, 250, 15, 20, 5, 0};
    const uint8_t centred[8] = {0x01 | 0x10, 2, 40, 10, 0, 20, 5, 0};
    const uint8_t bottom[8] = {0x08 | 0x02, 0, 30, 30, 0, 14, 7, (uint8_t)-3};
    const uint8_t scaled[8] = {0x04, 2, 20, 60, 0, 30, 9, 1};
    WriteLayout(dir, "words", words, u"ab cd   efghijklmnop qr");
    WriteLayout(dir, "flowed", flowed, u"abcdef ab cdef");
    WriteLayout(dir, "linefeeds", words, u"ab\n\ncd(\nef\n");
    WriteLayout(dir, "ideographs", words, u"\x4E00\x4E01\x4E02\x4E03\x4E04\x3001\x4E05\x4E06\x300C\x4E07\x3002");
    WriteLayout(dir, "centred", centred, u"a single line, centred");
    WriteLayout(dir, "bottom", bottom, u"one\ntwo\nthree\nfour");
    WriteLayout(dir, "scaled", scaled, u"\x3042\x3041\x30FC (\x201C" u"quoted\x201D) [x] end.");
    return 0;
}
