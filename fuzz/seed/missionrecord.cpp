// Reconnect records as the client writes them, behind the target's steering
// byte: fresh, at the age limit, and one past it.
#include "fuzz/seed/seed.h"
#include "vx/mission/msclirecord.h"

#include <stdint.h>
#include <string.h>

static void Seed(const char* dir, const char* name, uint8_t steer, uint32_t mapId, uint32_t minutes) {
    static const uint8_t installKey[16] = { 7, 1, 7, 1, 7, 1, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    MissionRecord record = {};
    record.serverId = 12;
    record.mapId = mapId;
    record.stay = 1;
    const uint32_t key[6] = { 0x1F900002, 0x0100007F, 0, 0, 0, 0 };
    memcpy(record.serverKey, key, sizeof(key));
    record.extra = 5;
    record.requestFlag = 1;
    for (unsigned i = 0; i < 16; ++i)
        record.characterKey[i] = (uint8_t)(0xC0 + i);
    record.minutes = minutes;
    // One byte more than a record, so that the encoder writes its MISSION_RECORD_BYTES behind the
    // steering byte.
    uint8_t out[1 + MISSION_RECORD_BYTES];
    out[0] = steer;
    // The number and the install key are the same for every seed, so the seeds differ only in
    // steering byte, map and minutes.
    MissionRecordEncode(record, 4711, installKey, out + 1);
    SeedWrite(dir, name, out, sizeof(out));
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "fresh", 0, 40, 13000000);
    Seed(dir, "oldest", 20, 2, 13000000);
    Seed(dir, "too-old", 22, 876, 13000000);
    // The minutes lie 16 below the point where a 32-bit count wraps to 0, unlike the value the
    // three seeds above share.
    Seed(dir, "crc-fixed", 1, 40, 0xFFFFFFF0);
    return 0;
}
