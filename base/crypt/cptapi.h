// One small interface for the digests and the RC4 key objects, chosen by
// algorithm number.
#pragma once

#include "base/crypt/cptsha.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <stdint.h>

enum : unsigned {
    CRYPT_ALG_SHA1   = 0,  // digest: five 32-bit words in machine order
    CRYPT_ALG_SHA256 = 1,  // digest: the standard 32 bytes
    CRYPT_ALG_RC4    = 2,  // keys only
};

constexpr unsigned CRYPT_SHA1_DIGEST_BYTES   = 4 * SHA1_DIGEST_WORDS;
constexpr unsigned CRYPT_SHA256_DIGEST_BYTES = SHA256_DIGEST_BYTES;
constexpr unsigned CRYPT_DERIVED_KEY_BYTES   = 20;
constexpr uint32_t CRYPT_KEY_ACCESS          = HandleKey("cryp");

HANDLE_DECLARE(HCryptKey);

// Constants of the key-mixing step.  K1 to K3, M1 and M2 are shared with the
// message connection's own key mixing and must stay equal to the server's.
constexpr uint32_t CRYPT_MIX_K1 = 0x5A827999;
constexpr uint32_t CRYPT_MIX_K2 = 0x6ED9EBA1;
constexpr uint32_t CRYPT_MIX_K3 = 0x8F1BBCDC;
constexpr uint32_t CRYPT_MIX_M1 = 0xEFCDAB89;
constexpr uint32_t CRYPT_MIX_M2 = 0x98BADCFE;

void CryptDigest(unsigned algorithm, void* digest, unsigned bytes, const void* data);
// The digest of the concatenation of count buffers.
void CryptDigestList(unsigned algorithm, void* digest, unsigned count, const unsigned* bytesArray,
                     const void* const* dataArray);

// A new key keyed with the given bytes; the caller closes the handle.
HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data);
// out = data enciphered with the next bytes of the key's stream.
void CryptKeyApply(HCryptKey key, TArray<uint8_t>* out, unsigned bytes, const void* data);
// out = the 20-byte RC4 key derived from bytes (at least 1) of key material;
// reserved is 0.
void CryptDeriveKey(unsigned algorithm, unsigned reserved, unsigned bytes, const void* data, TArray<uint8_t>* out);
