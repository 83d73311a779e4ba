// The reconnect record (archive file 11) from arbitrary bytes.  The first
// byte steers: bit 0 set makes the CRC right before decoding (so mutations
// reach the field checks), bits 1 to 4 are how many minutes after the
// record's own time the client reads it.  The rest is the file.
// A record that decodes is within its map table and age, and encodes back
// to the very same bytes.
#include "base/rtl/err.h"
#include "base/rtl/exe/crc.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclirecord.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {
const uint8_t kInstallKey[16] = { 7, 1, 7, 1, 7, 1, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
constexpr uint32_t kBuild = 4711;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256)
        return 0;
    uint8_t steer = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if ((steer & 1) && file.size() >= MISSION_RECORD_BYTES) {
        uint32_t crc = CrcCompute(0, file.data(), MISSION_RECORD_BYTES - 4);
        memcpy(&file[MISSION_RECORD_BYTES - 4], &crc, 4);
    }
    uint32_t minutes = 0;
    if (file.size() >= 69)
        memcpy(&minutes, &file[65], 4);
    uint32_t now = minutes + ((steer >> 1) & 15);
    MissionRecord record;
    if (!MissionRecordDecode(file.data(), (uint32_t)file.size(), kBuild, now, kInstallKey, &record))
        return 0;
    ASSERT_TEXT(record.mapId < MISSIONS, "a decoded record names a known map");
    ASSERT_TEXT(now - record.minutes <= MISSION_RECORD_MAX_AGE_MINUTES, "a decoded record is young enough");
    uint8_t again[MISSION_RECORD_BYTES];
    MissionRecordEncode(record, kBuild, kInstallKey, again);
    ASSERT_TEXT(file.size() == MISSION_RECORD_BYTES && !memcmp(again, file.data(), MISSION_RECORD_BYTES),
                "a decoded record encodes back to its bytes");
    return 0;
}
