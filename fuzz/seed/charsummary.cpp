// Character summaries as the writer makes them (no items, five items), and
// the same records taken back to versions 5, 4 and 3 by their layouts.
#include "fuzz/seed/seed.h"
#include "vx/mission/msclisummary.h"

#include <stdint.h>
#include <string.h>
#include <vector>

static std::vector<uint8_t> Write(int32_t count, uint32_t profession) {
    MissionCharSummary s = {};
    s.appearance = (int32_t)(profession << 20 | 0x12345);
    s.campaign = 2;
    for (int i = 0; i < 4; ++i)
        s.values[i] = 1000 * (i + 1);
    s.itemCount = count;
    for (int i = 0; i < count; ++i) {
        s.itemA[i] = 300 + i;
        s.itemB[i] = 40 + i;
        s.itemC[i] = 5 + i;
    }
    s.value5 = 20;
    s.value16 = 0x1234;
    s.value32 = 77;
    s.flag1 = 1;
    s.value4 = 6;
    s.flag2 = 1;
    TArray<uint8_t> out;
    MissionCliCharSummaryWrite(s, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Version 5 (and 4): the items lose their third byte.
static std::vector<uint8_t> Older(const std::vector<uint8_t>& v6, uint8_t version) {
    std::vector<uint8_t> r(v6.begin(), v6.begin() + 37);
    r[0] = version;
    if (version == 4)
        r[29] &= ~0x40;  // bit 14 comes with version 5
    for (unsigned i = 0; i < r[32]; ++i)
        r.insert(r.end(), v6.begin() + 37 + 5 * i, v6.begin() + 37 + 5 * i + 4);
    return r;
}

// Version 3: an unused word at 12, the values at 16, items from 33.
static std::vector<uint8_t> Version3(const std::vector<uint8_t>& v6) {
    std::vector<uint8_t> r(v6.begin(), v6.begin() + 12);
    r[0] = 3;
    r.insert(r.end(), 4, 0);
    r.insert(r.end(), v6.begin() + 12, v6.begin() + 28);
    r.push_back(v6[32]);
    for (unsigned i = 0; i < v6[32]; ++i)
        r.insert(r.end(), v6.begin() + 37 + 5 * i, v6.begin() + 37 + 5 * i + 4);
    if (r.size() < 37)
        r.resize(37);
    return r;
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    std::vector<uint8_t> empty = Write(0, 1), full = Write(5, 7);
    SeedWrite(dir, "v6-empty", empty.data(), empty.size());
    SeedWrite(dir, "v6-five", full.data(), full.size());
    std::vector<uint8_t> v5 = Older(full, 5), v4 = Older(full, 4), v3 = Version3(full), v3e = Version3(empty);
    SeedWrite(dir, "v5-five", v5.data(), v5.size());
    SeedWrite(dir, "v4-five", v4.data(), v4.size());
    SeedWrite(dir, "v3-five", v3.data(), v3.size());
    SeedWrite(dir, "v3-empty", v3e.data(), v3e.size());
    return 0;
}
