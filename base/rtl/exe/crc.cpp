#include "base/rtl/exe/crc.h"

#include <string.h>

namespace {

// Sixteen tables let the loop take sixteen bytes per step (slicing); the
// repair reads whole archives through this, so it has to keep up with the disk.
struct CrcTables {
    uint32_t word[16][256];
    constexpr CrcTables() : word() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ ((value & 1) ? 0xEDB88320u : 0);
            word[0][i] = value;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 16; ++t)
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
    while (count >= 16) {
        uint32_t w[4];
        memcpy(w, p, 16);
        w[0] ^= value;
        value = s_crc.word[15][w[0] & 0xFF] ^ s_crc.word[14][(w[0] >> 8) & 0xFF] ^
                s_crc.word[13][(w[0] >> 16) & 0xFF] ^ s_crc.word[12][w[0] >> 24] ^
                s_crc.word[11][w[1] & 0xFF] ^ s_crc.word[10][(w[1] >> 8) & 0xFF] ^
                s_crc.word[9][(w[1] >> 16) & 0xFF] ^ s_crc.word[8][w[1] >> 24] ^
                s_crc.word[7][w[2] & 0xFF] ^ s_crc.word[6][(w[2] >> 8) & 0xFF] ^
                s_crc.word[5][(w[2] >> 16) & 0xFF] ^ s_crc.word[4][w[2] >> 24] ^
                s_crc.word[3][w[3] & 0xFF] ^ s_crc.word[2][(w[3] >> 8) & 0xFF] ^
                s_crc.word[1][(w[3] >> 16) & 0xFF] ^ s_crc.word[0][w[3] >> 24];
        p += 16;
        count -= 16;
    }
    while (count--)
        value = s_crc.word[0][(value ^ *p++) & 0xFF] ^ (value >> 8);
    return ~value;
}
