// Height fields for the visibility grid: flat ground seen from above, hills
// of a smooth pattern, and an eye in the map's corner with water above the
// ground.
#include "fuzz/seed/seed.h"

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

struct Header {
    uint8_t chunksX, chunksY, updates, scale;
    float   offset;
};

void Write(const char* dir, const char* name, Header h, const std::vector<float>& updates,
           const std::vector<uint16_t>& heights) {
    std::vector<uint8_t> out(sizeof(h) + updates.size() * 4 + heights.size() * 2);
    memcpy(out.data(), &h, sizeof(h));
    memcpy(out.data() + sizeof(h), updates.data(), updates.size() * 4);
    memcpy(out.data() + sizeof(h) + updates.size() * 4, heights.data(), heights.size() * 2);
    SeedWrite(dir, name, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "flat", {3, 3, 0, 0, 240.0f}, {40000, 40000, -500, 1000}, {0});
    std::vector<uint16_t> hills(97 * 40);
    for (size_t i = 0; i < hills.size(); ++i)
        hills[i] = (uint16_t)(1000 + 900 * sinf((float)(i % 97) * 0.2f) * cosf((float)(i / 97) * 0.3f));
    Write(dir, "hills", {25, 25, 2, 1, 240.0f},
          {40000, 40000, -2500, 500, 40100, 40050, -2600, 500, 46000, 40000, -3000, 400}, hills);
    Write(dir, "corner-water", {20, 20, 1, 0, 100.0f}, {-900, 60000, -800, -100, -900, 60000, -900, -50}, {5, 0, 7});
    return 0;
}
