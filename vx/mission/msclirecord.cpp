#include "vx/mission/msclirecord.h"

#include "base/crypt/cptsha.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/mem.h"
#include "vx/mission/mscli.h"

namespace {

enum : unsigned {
    OFS_VERSION = 0,
    OFS_BUILD = 1,
    OFS_SERVER_ID = 5,
    OFS_MAP_ID = 9,
    OFS_STAY = 13,
    OFS_SERVER_KEY = 17,
    OFS_EXTRA = 41,
    OFS_REQUEST = 45,
    OFS_CHARACTER = 49,
    OFS_MINUTES = 65,
    OFS_CRC = 69,
    SERVER_KEY_BYTES = 24,
};

void Put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// The pad over the server key: SHA-256 of a label, the installation's key
// and the record's clear bytes that vary per write.
void Pad(const uint8_t* rec, const uint8_t installKey[16], uint8_t pad[SHA256_DIGEST_BYTES]) {
    static const char label[] = "Vexholm reconnect record";
    Sha256Info sha;
    Sha256Init(&sha);
    Sha256Update(&sha, label, sizeof(label) - 1);
    Sha256Update(&sha, installKey, 16);
    Sha256Update(&sha, rec + OFS_BUILD, 4);
    Sha256Update(&sha, rec + OFS_CHARACTER, 16);
    Sha256Update(&sha, rec + OFS_MINUTES, 4);
    Sha256Final(&sha, pad);
}

}  // namespace

void MissionRecordEncode(const MissionRecord& r, uint32_t build, const uint8_t installKey[16],
                         uint8_t out[MISSION_RECORD_BYTES]) {
    out[OFS_VERSION] = MISSION_RECORD_VERSION;
    Put32(out + OFS_BUILD, build);
    Put32(out + OFS_SERVER_ID, r.serverId);
    Put32(out + OFS_MAP_ID, r.mapId);
    Put32(out + OFS_STAY, r.stay);
    Put32(out + OFS_EXTRA, r.extra);
    Put32(out + OFS_REQUEST, r.requestFlag);
    MemCopy(out + OFS_CHARACTER, r.characterKey, 16);
    Put32(out + OFS_MINUTES, r.minutes);
    uint8_t pad[SHA256_DIGEST_BYTES];
    Pad(out, installKey, pad);
    for (unsigned i = 0; i < 6; ++i)
        Put32(out + OFS_SERVER_KEY + 4 * i, r.serverKey[i]);
    for (unsigned i = 0; i < SERVER_KEY_BYTES; ++i)
        out[OFS_SERVER_KEY + i] ^= pad[i];
    Put32(out + OFS_CRC, CrcCompute(0, out, OFS_CRC));
}

bool MissionRecordDecode(const void* data, uint32_t bytes, uint32_t build, uint32_t nowMinutes,
                         const uint8_t installKey[16], MissionRecord* out) {
    if (!data || bytes != MISSION_RECORD_BYTES)
        return false;
    const uint8_t* rec = (const uint8_t*)data;
    if (rec[OFS_VERSION] != MISSION_RECORD_VERSION || Get32(rec + OFS_BUILD) != build)
        return false;
    if (Get32(rec + OFS_CRC) != CrcCompute(0, rec, OFS_CRC))
        return false;
    uint32_t minutes = Get32(rec + OFS_MINUTES);
    // Wrap-safe: a time after now gives a huge difference.
    if (nowMinutes - minutes > MISSION_RECORD_MAX_AGE_MINUTES)
        return false;
    uint8_t pad[SHA256_DIGEST_BYTES];
    Pad(rec, installKey, pad);
    uint8_t key[SERVER_KEY_BYTES];
    for (unsigned i = 0; i < SERVER_KEY_BYTES; ++i)
        key[i] = rec[OFS_SERVER_KEY + i] ^ pad[i];
    // A map the client does not know cannot be returned to.
    if (Get32(rec + OFS_MAP_ID) >= MISSIONS)
        return false;
    out->serverId = Get32(rec + OFS_SERVER_ID);
    out->mapId = Get32(rec + OFS_MAP_ID);
    out->stay = Get32(rec + OFS_STAY);
    for (unsigned i = 0; i < 6; ++i)
        out->serverKey[i] = Get32(key + 4 * i);
    out->extra = Get32(rec + OFS_EXTRA);
    out->requestFlag = Get32(rec + OFS_REQUEST);
    MemCopy(out->characterKey, rec + OFS_CHARACTER, 16);
    out->minutes = minutes;
    return true;
}
