// Seeds of the uidistrictevent target (its format is in
// fuzz/targets/uidistrictevent.cpp): code-27 records filled by the connection
// layer's own builder and answer (net/login/gcworldmsg.h) as it posts them,
// with the requests, clock steps and key changes around them.
#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"
#include "net/login/gcworldmsg.h"

#include <string.h>

namespace {

struct Script {
    void Do(uint8_t op, uint8_t a, uint8_t b) {
        uint8_t record[3] = {(uint8_t)(0x80 | op), a, b};
        out.AddRange(record, 3);
    }
    void Event(uint8_t kind, const void* data, uint32_t bytes) {
        uint8_t head[3] = {kind, (uint8_t)bytes, (uint8_t)(bytes >> 8)};
        out.AddRange(head, 3);
        out.AddRange((const uint8_t*)data, bytes);
    }
    // The record as the login layer completes a district request: built from
    // the request's values, filled from message 26's pairs, the result set.
    void Answer(uint8_t mission, int8_t territory, uint32_t result, uint32_t pairs, uint32_t bytes = 0,
                uint8_t kind = 0) {
        GcWorldMsgDistricts    msg;
        GcDistrictCountsRecord rec;
        GcDistrictsBuild(7, mission + 40u, mission, (uint32_t)(int32_t)territory, &msg, &rec);
        GcWorldMsgRecvDistricts recv = {};
        recv.pairs = pairs;
        for (uint32_t i = 0; i < pairs && i < GC_WORLD_DISTRICTS; ++i) {
            recv.pair[i].index = (i * 3) % 12;
            recv.pair[i].count = 10 * i + mission;
        }
        GcDistrictsOnAnswer(&rec, &recv);
        rec.result = result;
        Event(kind, &rec, bytes ? bytes : (uint32_t)sizeof(rec));
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }
    TArray<uint8_t> out;
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    {   // Two territories asked and answered; asked again within and after 31 s.
        Script s;
        s.Do(0, 2, 2);
        s.Do(0, 2, 0xFE);
        s.Answer(2, 2, 0, 11);
        s.Answer(2, -2, 0, 4);
        s.Do(2, 2, 2);
        s.Do(1, 30, 0);
        s.Do(0, 2, 2);
        s.Do(1, 1, 0);
        s.Do(0, 2, 2);
        s.Do(2, 2, 0xFE);
        s.Save(dir, "answered");
    }
    {   // A refusal, an answer nobody asked for, a short and a long record, other codes.
        Script s;
        s.Do(0, 5, 1);
        s.Answer(5, 1, 13, 0);
        s.Do(0, 5, 1);
        s.Answer(6, 1, 0, 3);
        s.Answer(5, 1, 0, 3, sizeof(GcDistrictCountsRecord) - 4);
        s.Answer(5, 1, 0, 3, 0, 0x60 + 8);
        s.Answer(5, 1, 0, 3, 0, 0x41);
        s.Answer(5, 1, 0, 11);
        s.Do(2, 5, 1);
        s.Save(dir, "refused");
    }
    {   // Without a session, a key change, the context made again, purges.
        Script s;
        s.Do(5, 0, 0);
        s.Do(0, 1, 0);
        s.Do(5, 1, 0);
        s.Do(0, 1, 0);
        s.Do(0, 3, 0);
        s.Answer(1, 0, 0, 2);
        s.Do(4, 9, 0);
        s.Do(0, 1, 0);
        s.Answer(1, 0, 0, 2);
        s.Do(1, 255, 0);
        s.Do(1, 46, 0);
        s.Do(3, 0, 0);
        s.Do(6, 0, 0);
        s.Do(0, 4, 3);
        s.Do(1, 250, 0);
        s.Do(1, 51, 0);
        s.Do(3, 0, 0);
        s.Do(7, 0, 0);
        s.Save(dir, "session");
    }
    return 0;
}
