// Coded exploration bitmaps as the server writes them, for the tests, the
// fuzz target and its seeds: height / 16 bands of 16 rows, each a u16 byte
// count and runs that alternate between cleared and set cells, cleared
// first; a run length is bytes of 255 that add and go on and a last byte
// below 255; every run after a band's first is written as its length - 1.
#pragma once

#include <stdint.h>
#include <vector>

namespace charmap {

inline void PutLength(std::vector<uint8_t>* out, uint32_t length) {
    for (; length >= 255; length -= 255)
        out->push_back(255);
    out->push_back((uint8_t)length);
}

// cells: width * height values, 0 or 1, row by row.  Rows past the last
// whole band are not written.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& cells, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    for (uint32_t band = 0; band < height / 16; ++band) {
        std::vector<uint8_t> runs;
        const uint32_t end = (band + 1) * 16 * width;
        bool set = false, first = true;
        for (uint32_t i = band * 16 * width; i < end; set = !set, first = false) {
            uint32_t j = i;
            while (j < end && (cells[j] != 0) == set)
                ++j;
            PutLength(&runs, first ? j - i : j - i - 1);
            i = j;
        }
        out.push_back((uint8_t)runs.size());
        out.push_back((uint8_t)(runs.size() >> 8));
        out.insert(out.end(), runs.begin(), runs.end());
    }
    return out;
}

// The bitmap the client keeps: bit y * width + x, least significant first;
// rows past the last whole band stay clear.
inline std::vector<uint32_t> Bits(const std::vector<uint8_t>& cells, uint32_t width, uint32_t height) {
    std::vector<uint32_t> words(width / 32 * height, 0);
    for (uint32_t i = 0; i < height / 16 * 16 * width; ++i)
        if (cells[i])
            words[i / 32] |= 1u << (i % 32);
    return words;
}

// The coded bytes as the words of server message 137 (the last one padded).
inline std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
    return words;
}

}  // namespace charmap
