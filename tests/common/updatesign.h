// Signed companions of downloaded code by the private half of the key pair this
// build made (build/<target>/updatekey): what the maker's servers hand out
// beside a program file or a portal library.  Test code only.
#pragma once

#include "base/crypt/bignum.h"
#include "net/file/fcsign.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace updatesign {

#define UPDATEKEY_NUMBER(name, hex) inline const char UPDATEKEY_HEX_##name[] = hex;
#include "updatekey-private.inc"
#include "updatekey.inc"
#undef UPDATEKEY_NUMBER

inline void Number(Bignum* n, const char* hex, unsigned digits) {
    std::vector<uint8_t> le(digits / 2);
    for (unsigned i = 0; i < digits / 2; ++i)
        le[digits / 2 - 1 - i] = (uint8_t)std::stoul(std::string(hex + 2 * i, 2), nullptr, 16);
    BignumSetBytes(n, (unsigned)le.size(), le.data());
}

}  // namespace updatesign

// The companion of data: its signed head (for this file id and version) and
// the 256 big-endian bytes of the signature over the head and the data.
inline std::string UpdateSign(const std::string& data, uint32_t fileId, uint32_t version) {
    uint8_t head[FCSIGN_HEAD_BYTES];
    FcSignHeadWrite({fileId, version, (uint32_t)data.size()}, head);
    uint8_t em[FCSIGN_BYTES];
    FcSignEncode(head, data.data(), (uint32_t)data.size(), em);
    Bignum n, d, m, s;
    updatesign::Number(&n, updatesign::UPDATEKEY_HEX_MODULUS, 512);
    updatesign::Number(&d, updatesign::UPDATEKEY_HEX_PRIVATE_EXPONENT, 512);
    std::vector<uint8_t> le(FCSIGN_BYTES);
    for (unsigned i = 0; i < FCSIGN_BYTES; ++i)
        le[i] = em[FCSIGN_BYTES - 1 - i];
    BignumSetBytes(&m, FCSIGN_BYTES, le.data());
    BignumPowMod(&s, m, d, n);
    unsigned       bytes = 0;
    const uint8_t* v     = (const uint8_t*)BignumGetBytes(s, &bytes);
    std::string    out((const char*)head, FCSIGN_HEAD_BYTES);
    out.resize(FCSIGN_COMPANION_BYTES, '\0');
    for (unsigned i = 0; i < FCSIGN_BYTES && i < bytes; ++i)
        out[FCSIGN_COMPANION_BYTES - 1 - i] = (char)v[i];
    return out;
}
