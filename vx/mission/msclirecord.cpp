/*
 * Packs a reconnect record into a fixed byte layout and reads it back. Both directions derive the
 * same pad from the installation key and the record's build, character key and minutes, and XOR it
 * over the server key. Encoding therefore writes those fields first, masks the key next and takes
 * the checksum last. Decoding makes its checks before it fills the result, so a refused record
 * leaves the caller's struct untouched.
 */
#include "vx/mission/msclirecord.h"

#include "base/crypt/cptsha.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/mem.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclibytes.h"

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

// The pad over the server key: SHA-256 of a label, the installation's key
// and the record's clear bytes that vary per write.
void Pad(const uint8_t* rec, const uint8_t installKey[16], uint8_t pad[SHA256_DIGEST_BYTES]) {
    // The label goes in without its terminator. A change to the label or to the order of the
    // updates would unmask existing records to a different key, and the CRC would not notice,
    // because it covers the masked bytes.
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
    MissionPut32(out + OFS_BUILD, build);
    MissionPut32(out + OFS_SERVER_ID, r.serverId);
    MissionPut32(out + OFS_MAP_ID, r.mapId);
    MissionPut32(out + OFS_STAY, r.stay);
    MissionPut32(out + OFS_EXTRA, r.extra);
    MissionPut32(out + OFS_REQUEST, r.requestFlag);
    MemCopy(out + OFS_CHARACTER, r.characterKey, 16);
    MissionPut32(out + OFS_MINUTES, r.minutes);
    uint8_t pad[SHA256_DIGEST_BYTES];
    // The pad is read from the output buffer, so build, character key and minutes must already be
    // in place.
    Pad(out, installKey, pad);
    for (unsigned i = 0; i < 6; ++i)
        MissionPut32(out + OFS_SERVER_KEY + 4 * i, r.serverKey[i]);
    // The key takes the first 24 of the digest's 32 bytes.
    for (unsigned i = 0; i < SERVER_KEY_BYTES; ++i)
        out[OFS_SERVER_KEY + i] ^= pad[i];
    MissionPut32(out + OFS_CRC, CrcCompute(0, out, OFS_CRC));
}

bool MissionRecordDecode(const void* data, uint32_t bytes, uint32_t build, uint32_t nowMinutes,
                         const uint8_t installKey[16], MissionRecord* out) {
    // The exact size is settled first, as the reads below use fixed offsets.
    if (!data || bytes != MISSION_RECORD_BYTES)
        return false;
    const uint8_t* rec = (const uint8_t*)data;
    if (rec[OFS_VERSION] != MISSION_RECORD_VERSION || MissionGet32(rec + OFS_BUILD) != build)
        return false;
    if (MissionGet32(rec + OFS_CRC) != CrcCompute(0, rec, OFS_CRC))
        return false;
    // For a record written at minute 100, minute 110 is still accepted and 111 is not; at minute
    // 99 the difference is 0xFFFFFFFF and the record is refused.
    uint32_t minutes = MissionGet32(rec + OFS_MINUTES);
    // Wrap-safe: a time after now gives a huge difference.
    if (nowMinutes - minutes > MISSION_RECORD_MAX_AGE_MINUTES)
        return false;
    uint8_t pad[SHA256_DIGEST_BYTES];
    Pad(rec, installKey, pad);
    uint8_t key[SERVER_KEY_BYTES];
    for (unsigned i = 0; i < SERVER_KEY_BYTES; ++i)
        key[i] = rec[OFS_SERVER_KEY + i] ^ pad[i];
    // A map the client does not know cannot be returned to.
    if (MissionGet32(rec + OFS_MAP_ID) >= MISSIONS)
        return false;
    out->serverId = MissionGet32(rec + OFS_SERVER_ID);
    out->mapId = MissionGet32(rec + OFS_MAP_ID);
    out->stay = MissionGet32(rec + OFS_STAY);
    for (unsigned i = 0; i < 6; ++i)
        out->serverKey[i] = MissionGet32(key + 4 * i);
    out->extra = MissionGet32(rec + OFS_EXTRA);
    out->requestFlag = MissionGet32(rec + OFS_REQUEST);
    MemCopy(out->characterKey, rec + OFS_CHARACTER, 16);
    out->minutes = minutes;
    return true;
}
