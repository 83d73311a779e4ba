// The composite data file's parser against a memcpy of the same bytes, for
// files of the size the game ships (three races, a few thousand parts) and
// smaller.  The parser checks every count, id and file id; goal: within a
// small multiple of the copy.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "tests/model/cpswriter.h"
#include "vx/composite/cpsdata.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

volatile uintptr_t s_sink;

// `records` parts spread over the lists of every race, profession and type.
std::vector<uint8_t> File(unsigned races, unsigned records) {
    cpswriter::File f;
    f.races = races;
    f.records.push_back(cpswriter::Record());
    for (unsigned id = 1; id < records; ++id) {
        unsigned type = id % 20, profession = id / 20 % 11;
        f.records.push_back(cpswriter::MakeRecord(type, profession,
                                                  {{0, 0x10000 + 8 * id}, {1, 0x10002 + 8 * id}, {5, 0x10004 + 8 * id},
                                                   {6, 0x10006 + 8 * id}}));
        f.List(id % races, profession, type).push_back((uint16_t)id);
    }
    return f.Build();
}

void Run(unsigned races, unsigned records) {
    std::vector<uint8_t> bytes = File(races, records);
    std::vector<uint8_t> copy(bytes.size());
    double parse = BenchSecondsPerCall([&](unsigned) { s_sink = CpsDataParse(bytes.data(), (uint32_t)bytes.size()); });
    double memcpyTime = BenchSecondsPerCall([&](unsigned call) {
        memcpy(copy.data(), bytes.data(), bytes.size());
        s_sink = copy[call % copy.size()];
    });
    printf("composite data %u races %5u parts %7zu bytes: parse %8.1f us (%6.0f MB/s), memcpy %6.2f us  (%.0fx)\n", races,
           records, bytes.size(), parse * 1e6, bytes.size() / parse / 1e6, memcpyTime * 1e6, parse / memcpyTime);
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (unsigned records : {100u, 1000u, 6000u})
        Run(3, records);
    CpsDataClear();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
