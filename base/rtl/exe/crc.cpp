#include "base/rtl/exe/crc.h"

#include <string.h>

namespace {

// Eight tables let the loop take eight bytes per step ("slicing by 8"); the
// repair reads whole archives through this, so it has to keep up with the disk.
struct CrcTables {
    uint32_t word[8][256];
    constexpr CrcTables() : word() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ ((value & 1) ? 0xEDB88320u : 0);
            word[0][i] = value;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 8; ++t)
                word[t][i] = (word[t - 1][i] >> 8) ^ word[0][word[t - 1][i] & 0xFF];
    }
};

constexpr CrcTables s_crc;

}  // namespace

uint32_t CrcCompute(uint32_t crc, const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t value = ~crc;
    // The archive format is little-endian and so are the targets: the words
    // below are read in memory order.
    while (count >= 8) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= value;
        value = s_crc.word[7][lo & 0xFF] ^ s_crc.word[6][(lo >> 8) & 0xFF] ^
                s_crc.word[5][(lo >> 16) & 0xFF] ^ s_crc.word[4][lo >> 24] ^
                s_crc.word[3][hi & 0xFF] ^ s_crc.word[2][(hi >> 8) & 0xFF] ^
                s_crc.word[1][(hi >> 16) & 0xFF] ^ s_crc.word[0][hi >> 24];
        p += 8;
        count -= 8;
    }
    while (count--)
        value = s_crc.word[0][(value ^ *p++) & 0xFF] ^ (value >> 8);
    return ~value;
}
