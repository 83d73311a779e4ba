// The reconnect record (archive file 11): 73 bytes, little-endian.
//
//   0 version 1          1 build number      5 server id     9 map id
//  13 stay flag         17 server key (24)  41 extra value  45 request flag
//  49 character key (16) 65 minutes since 2001-01-01 UTC  69 CRC-32 of 0..68
//
// The server key is where the map server is reached: it is stored obscured,
// XORed with a pad made from the installation's own key, the build, the
// character key and the time, so the file alone does not show it.  The
// record is outside data: a wrong size, version, build, CRC or age makes it
// absent, and so does a map id of MISSIONS or more; the decoder reads no
// byte beyond the given count.
#pragma once

#include <stdint.h>

constexpr unsigned MISSION_RECORD_BYTES   = 73;
constexpr uint32_t MISSION_RECORD_VERSION = 1;
constexpr uint32_t MISSION_RECORD_MAX_AGE_MINUTES = 10;

struct MissionRecord {
    uint32_t serverId;
    uint32_t mapId;
    uint32_t stay;
    uint32_t serverKey[6];
    uint32_t extra;
    uint32_t requestFlag;
    uint8_t  characterKey[16];
    uint32_t minutes;
};

void MissionRecordEncode(const MissionRecord& record, uint32_t build, const uint8_t installKey[16],
                         uint8_t out[MISSION_RECORD_BYTES]);
// True with *out filled when the bytes are a valid record of this build
// written at most 10 minutes before nowMinutes (and not after it).
bool MissionRecordDecode(const void* data, uint32_t bytes, uint32_t build, uint32_t nowMinutes,
                         const uint8_t installKey[16], MissionRecord* out);
