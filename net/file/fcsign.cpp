/*
 * Decides whether a file's bytes belong to the signed companion that came with them. FcSignCheck
 * supplies the built-in modulus to FcSignCheckWith, which parses the head, compares the size, and
 * has Matches open the signature and compare it with the block FcSignEncode builds. The file id
 * and version are judged after the signature has matched, because until then the head is merely a
 * claim. No state is kept between calls.
 */
#include "net/file/fcsign.h"
#include "base/crypt/bignum.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"
#include "net/file/fcpacket.h"
#include "net/msg/msghex.h"
#include <string.h>

namespace {

// Each entry of the included list becomes a constant of FCSIGN_BYTES bytes, named by its first
// argument.
#define UPDATEKEY_NUMBER(name, hex) constexpr auto UPDATEKEY_##name = MsgHexNumber<FCSIGN_BYTES>(hex);
#include "updatekey.inc"
#undef UPDATEKEY_NUMBER

// DER of the DigestInfo prefix for SHA-256 (RFC 8017, 9.2 note 1).
const uint8_t s_digestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
const uint8_t s_exponent[]   = {0x01, 0x00, 0x01};  // 65537, little-endian

// Converts between the big-endian form of keys and signatures and the little-endian form given to
// the bignum calls. The buffers must not overlap, as bytes are read after others have been
// written.
void Reverse(uint8_t* out, const uint8_t* in, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out[i] = in[bytes - 1 - i];
}

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The signature opens, with the public exponent, to the encoding of the
// head and the bytes.
bool Matches(const uint8_t* modulus, const uint8_t* companion, const void* data, uint32_t bytes) {
    uint8_t le[FCSIGN_BYTES];
    Bignum  n, e, s, m;
    Reverse(le, modulus, FCSIGN_BYTES);
    BignumSetBytes(&n, FCSIGN_BYTES, le);
    Reverse(le, companion + FCSIGN_HEAD_BYTES, FCSIGN_BYTES);
    BignumSetBytes(&s, FCSIGN_BYTES, le);
    BignumSetBytes(&e, sizeof(s_exponent), s_exponent);
    // A representative at or above the modulus is no signature (RFC 8017, 5.2.2).
    if (!n.Count() || BignumCompare(s, n) >= 0)
        return false;
    BignumPowMod(&m, s, e, n);
    unsigned       got   = 0;
    // The value may come back shorter than 256 bytes, so got bounds each read of it below.
    const uint8_t* value = (const uint8_t*)BignumGetBytes(m, &got);
    uint8_t        expected[FCSIGN_BYTES];
    FcSignEncode(companion, data, bytes, expected);
    // Compare every byte, little-endian: the value's missing top bytes are zero.
    uint8_t diff = 0;
    for (unsigned i = 0; i < FCSIGN_BYTES; ++i)
        diff |= (uint8_t)(expected[FCSIGN_BYTES - 1 - i] ^ (i < got ? value[i] : 0));
    for (unsigned i = FCSIGN_BYTES; i < got; ++i)
        diff |= value[i];
    return !diff;
}

}  // namespace

bool FcSignHeadRead(const void* companion, uint32_t companionBytes, FcSignHead* head) {
    ASSERT(head);
    *head = FcSignHead();
    const uint8_t* p = (const uint8_t*)companion;
    if (!p || companionBytes != FCSIGN_COMPANION_BYTES || FcReadU32(p) != FCSIGN_MAGIC)
        return false;
    head->fileId  = FcReadU32(p + 4);
    head->version = FcReadU32(p + 8);
    head->bytes   = FcReadU32(p + 12);
    return true;
}

void FcSignHeadWrite(const FcSignHead& head, uint8_t out[FCSIGN_HEAD_BYTES]) {
    PutU32(out, FCSIGN_MAGIC);
    PutU32(out + 4, head.fileId);
    PutU32(out + 8, head.version);
    PutU32(out + 12, head.bytes);
}

const char* FcSignResultText(FcSignResult result) {
    switch (result) {
    case FCSIGN_OK:         return "signed";
    case FCSIGN_MALFORMED:  return "no signature";
    case FCSIGN_MISMATCH:   return "its signature does not match";
    case FCSIGN_OTHER_FILE: return "signed for another file";
    case FCSIGN_OLDER:      return "older than the one in use";
    }
    return "no signature";
}

void FcSignEncode(const uint8_t head[FCSIGN_HEAD_BYTES], const void* data, uint32_t bytes,
                  uint8_t out[FCSIGN_BYTES]) {
    // The digest is written straight into the last 32 bytes of the block, at offset 224.
    uint8_t*   digest = out + FCSIGN_BYTES - SHA256_DIGEST_BYTES;
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, head, FCSIGN_HEAD_BYTES);
    if (bytes)
        Sha256Update(&info, data, bytes);
    Sha256Final(&info, digest);
    // 256 - 32 - 19 = 205: the 0xFF run fills offsets 2 to 203, the zero separator sits at 204 and
    // the DigestInfo starts at 205.
    unsigned prefix = FCSIGN_BYTES - SHA256_DIGEST_BYTES - sizeof(s_digestInfo);
    memcpy(out + prefix, s_digestInfo, sizeof(s_digestInfo));
    out[0] = 0x00;
    out[1] = 0x01;
    memset(out + 2, 0xFF, prefix - 3);
    out[prefix - 1] = 0x00;
}

FcSignResult FcSignCheckWith(const uint8_t* modulus, const void* data, uint32_t bytes, const void* companion,
                             uint32_t companionBytes, uint32_t fileId, uint32_t minVersion, FcSignHead* head) {
    ASSERT(modulus);
    FcSignHead read;
    if (head)
        *head = FcSignHead();
    if (!data || !FcSignHeadRead(companion, companionBytes, &read))
        return FCSIGN_MALFORMED;
    // The cheap size comparison comes first, so a wrong length never costs the modular
    // exponentiation.
    if (read.bytes != bytes || !Matches(modulus, (const uint8_t*)companion, data, bytes))
        return FCSIGN_MISMATCH;
    // Filled in before the id and version tests, so a caller told FCSIGN_OTHER_FILE or
    // FCSIGN_OLDER can still see what was signed.
    if (head)
        *head = read;
    if (read.fileId != fileId)
        return FCSIGN_OTHER_FILE;
    // The least version itself is accepted: with minVersion 7, version 7 is FCSIGN_OK and 6 is
    // FCSIGN_OLDER.
    return read.version < minVersion ? FCSIGN_OLDER : FCSIGN_OK;
}

FcSignResult FcSignCheck(const void* data, uint32_t bytes, const void* companion, uint32_t companionBytes,
                         uint32_t fileId, uint32_t minVersion, FcSignHead* head) {
    uint8_t modulus[FCSIGN_BYTES];
    // The built-in number is stored little-endian, while FcSignCheckWith expects a big-endian
    // modulus.
    Reverse(modulus, UPDATEKEY_MODULUS.data(), FCSIGN_BYTES);
    return FcSignCheckWith(modulus, data, bytes, companion, companionBytes, fileId, minVersion, head);
}
