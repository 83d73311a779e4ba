// The download manifests' delta-code decoder against a plain LEB128 varint
// loop over the same ids (deltas as varints, no checks), for manifests of the
// sizes a mission sends: mostly small steps with a few far jumps.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "vx/mission/mscliman.h"

#include <stdio.h>

#include <vector>

namespace {

volatile uintptr_t s_sink;

// Appends the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12.
void Put(std::vector<uint8_t>& b, uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void Run(unsigned count) {
    std::vector<uint32_t> ids;
    uint32_t id = 0x1000;
    for (unsigned i = 0; i < count; ++i) {
        ids.push_back(id);
        // The steps are at least 1, so ids rise strictly, as the code below needs. Step 1 is 2,
        // step 13 is 313 and step 97 is 70,097.
        id += i % 97 == 0 ? 70000 + i : i % 13 == 0 ? 300 + i % 500 : 1 + i % 9;
    }
    std::vector<uint8_t> manifest, leb;
    // The count has two bytes, which limits a manifest to 65,535 ids. The first id follows in
    // full.
    Put(manifest, count, 2);
    Put(manifest, ids[0], 4);
    for (unsigned i = 1; i < count; ++i) {
        uint32_t d = ids[i] - ids[i - 1];
        // Steps of 1 to 254 take one byte, stored less 1, leaving 254 and 255 free as escapes. A
        // step of 300 becomes 254, 45, 0. From 65,791 on, 255 precedes the full step in four
        // bytes. A step of 0 would wrap to 255 and read as an escape.
        if (d <= 254) {
            manifest.push_back((uint8_t)(d - 1));
        } else if (d <= 255 + 0xFFFF) {
            manifest.push_back(254);
            Put(manifest, d - 255, 2);
        } else {
            manifest.push_back(255);
            Put(manifest, d, 4);
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        // The first id is coded as a step from 0, so this stream needs no header. 300 becomes AC
        // 02.
        uint32_t d = i ? ids[i] - ids[i - 1] : ids[0];
        do {
            leb.push_back((uint8_t)((d & 0x7F) | (d > 0x7F ? 0x80 : 0)));
            d >>= 7;
        } while (d);
    }
    TArray<uint32_t> out;
    double decode = BenchSecondsPerCall([&](unsigned) {
        // The array is emptied but reused, so memory growth should weigh little on the timing.
        out.SetCount(0);
        MissionManifestDecode(manifest.data(), (uint32_t)manifest.size(), &out);
        s_sink = out.Count();
    });
    std::vector<uint32_t> plain(count);
    double varint = BenchSecondsPerCall([&](unsigned) {
        const uint8_t* p = leb.data();
        const uint8_t* end = p + leb.size();
        uint32_t value = 0;
        unsigned n = 0;
        // The stream has no count and ends with its bytes; plain has room for exactly the ids
        // encoded above.
        while (p < end) {
            uint32_t d = 0;
            unsigned shift = 0;
            uint8_t b;
            do {
                b = *p++;
                d |= (uint32_t)(b & 0x7F) << shift;
                shift += 7;
            } while ((b & 0x80) && p < end);
            value += d;
            plain[n++] = value;
        }
        s_sink = n;
    });
    printf("manifest %6u ids: %6zu bytes decode %8.2f us, LEB128 %6zu bytes %8.2f us  (%.2fx)\n", count,
           manifest.size(), decode * 1e6, leb.size(), varint * 1e6, decode / varint);
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (unsigned count : {100u, 2000u, 20000u})
        Run(count);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
