// Cache streams as the server sends them: {size, CRC-32, CmpCompress block},
// behind the target's chunk-size byte.
#include "base/compress/cmpapi.h"
#include "base/rtl/exe/crc.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

// Builds each seed as a chunk byte at offset 0, the size at 1, the CRC at 5 and the packed block
// from 9. Size and CRC are taken from the text before packing, so the two must come from the same
// bytes that CmpCompress gets.
static void Seed(const char* dir, const char* name, uint8_t chunkByte, const char* text, unsigned bytes) {
    uint8_t* out = (uint8_t*)malloc(1 + 8 + bytes + 1);
    unsigned packed = 0;
    CmpCompress(out + 9, &packed, text, bytes, nullptr, 0, 0);
    uint32_t crc = CrcCompute(0, text, bytes);
    out[0] = chunkByte;
    memcpy(out + 1, &bytes, 4);
    memcpy(out + 5, &crc, 4);
    SeedWrite(dir, name, out, 9 + packed);
    free(out);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    static char s_text[6000];
    // The 19-character line repeats, raised by one character code every 1500 bytes, so long
    // matches break at 1500, 3000 and 4500.
    for (unsigned i = 0; i < sizeof(s_text); ++i)
        s_text[i] = "vexholm realm list\n"[i % 19] + (char)(i / 1500);
    Seed(dir, "whole", 63, s_text, sizeof(s_text));
    Seed(dir, "chunked", 3, s_text, 1000);
    Seed(dir, "empty", 0, "", 0);
    return 0;
}
