/*
 * Hashes scattered buffers, wraps a cipher key in a handle and applies it to data, and derives a
 * fixed-length key from material of any non-zero length. Digests and derivation keep no state
 * between calls, while a key lives behind the handle that creation returns and each later
 * application looks up. An unsupported algorithm number ends in an assertion failure.
 */
#include "base/crypt/cptapi.h"
#include "base/crypt/cptrc4.h"
#include "base/rtl/err.h"

#include <string.h>

static const char s_badAlgorithm[] = "No valid case for switch variable 'algorithm'";

// Further constants of the key derivation.
static constexpr uint32_t DERIVE_D4 = 0xCA62C1D6;
static constexpr uint32_t DERIVE_D5 = 0x67452301;
static constexpr uint32_t DERIVE_E3 = 0x10325476;

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
static inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The pieces are hashed back to back, so "ab" then "c" gives the digest of "abc"; a count of 0
// hashes the empty message and permits null arrays. For SHA-1 the digest buffer is used as
// uint32_t words throughout, so it must be aligned for them.
void CryptDigestList(unsigned algorithm, void* digest, unsigned count, const unsigned* bytesArray,
                     const void* const* dataArray) {
    ASSERT(digest);
    ASSERT(!count || (bytesArray && dataArray));
    switch (algorithm) {
        case CRYPT_ALG_SHA1: {
            ShsInfo info;
            uint32_t* words = (uint32_t*)digest;
            Sha1Init(&info, words);
            for (unsigned i = 0; i < count; ++i)
                Sha1Update(&info, words, dataArray[i], bytesArray[i]);
            Sha1Final(&info, words);
            break;
        }
        case CRYPT_ALG_SHA256: {
            Sha256Info info;
            Sha256Init(&info);
            for (unsigned i = 0; i < count; ++i)
                Sha256Update(&info, dataArray[i], bytesArray[i]);
            Sha256Final(&info, (uint8_t*)digest);
            break;
        }
        default:
            ErrAssertFail(s_badAlgorithm, __FILE__, __LINE__);
    }
}

void CryptDigest(unsigned algorithm, void* digest, unsigned bytes, const void* data) {
    CryptDigestList(algorithm, digest, 1, &bytes, &data);
}

HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data) {
    switch (algorithm) {
        case CRYPT_ALG_RC4:
            return (HCryptKey)HandleCreate(new CICryptKeyRc4(bytes, data), "HCryptKey", CRYPT_KEY_ACCESS);
        default:
            ErrAssertFail(s_badAlgorithm, __FILE__, __LINE__);
    }
}

void CryptKeyApply(HCryptKey key, TArray<uint8_t>* out, unsigned bytes, const void* data) {
    CICryptKey* object = HandleGet<CICryptKey>(key, CRYPT_KEY_ACCESS);
    ASSERT(object);
    object->Apply(0, out, bytes, data);
}

void CryptDeriveKey(unsigned algorithm, unsigned reserved, unsigned bytes, const void* data, TArray<uint8_t>* out) {
    if (algorithm != CRYPT_ALG_RC4)
        ErrAssertFail(s_badAlgorithm, __FILE__, __LINE__);
    ASSERT(!reserved);
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(out);

    // Fold the key material to 20 bytes.
    const uint8_t* in = (const uint8_t*)data;
    // Short input repeats: with 3 bytes, folded[19] is in[1]. Long input wraps round by XOR:
    // in[20] lands on folded[0].
    uint8_t folded[CRYPT_DERIVED_KEY_BYTES];
    for (unsigned k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k)
        folded[k] = in[k % bytes];
    for (unsigned k = CRYPT_DERIVED_KEY_BYTES; k < bytes; ++k)
        folded[k % CRYPT_DERIVED_KEY_BYTES] ^= in[k];

    // Mix its five little-endian words in the manner of SHA-1's first steps.
    uint32_t w[5];
    memcpy(w, folded, sizeof(w));
    uint32_t a = w[0] + CRYPT_MIX_K1;
    uint32_t b = w[1] + CRYPT_MIX_K2 + Rotl(a, 5);
    uint32_t c = Rotl(b, 5) + w[2] + (~(a & CRYPT_MIX_M1) & CRYPT_MIX_M2) + CRYPT_MIX_K3;
    uint32_t a30 = Rotl(a, 30);
    // The masked XOR selects bits: a30 where b has a 1, DERIVE_E3 where it has a 0.
    uint32_t d = w[3] + Rotl(c, 5) + ((((a30 ^ DERIVE_E3) & b) ^ DERIVE_E3) + DERIVE_D4);
    uint32_t e = Rotl(d, 5) + DERIVE_D5 + w[0] + (((a30 ^ Rotl(b, 30)) & c) ^ a30) + w[4];
    // Assigned, not added, because e already includes the old w[0].
    w[0] = e;
    w[1] += d;
    w[2] += Rotl(c, 30);
    w[3] += Rotl(b, 30);
    w[4] += a30;

    // The input was fully read into folded before this resize, so data may point into out's own
    // storage.
    out->SetCount(CRYPT_DERIVED_KEY_BYTES);
    memcpy(out->Ptr(), w, sizeof(w));
}
