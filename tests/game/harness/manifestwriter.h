// The tests' writer of manifest bytes as the server sends them: the u16
// count, the first id, then the shortest delta code for each step.
#pragma once

#include <stdint.h>

#include <vector>

namespace manifestwriter {

inline void Put(std::vector<uint8_t>& b, uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

inline std::vector<uint8_t> Encode(const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> b;
    if (ids.empty())
        return b;
    Put(b, (uint32_t)ids.size(), 2);
    Put(b, ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        uint32_t delta = ids[i] - ids[i - 1];
        if (delta >= 1 && delta <= 254) {
            b.push_back((uint8_t)(delta - 1));
        } else if (delta >= 255 && delta <= 255 + 0xFFFF) {
            b.push_back(254);
            Put(b, delta - 255, 2);
        } else {
            b.push_back(255);
            Put(b, delta, 4);
        }
    }
    return b;
}

}  // namespace manifestwriter
