// SHA-1 and SHA-256 (FIPS 180).  SHA-1 keeps its state in the caller's
// digest words from initialisation to the end, so its output is five 32-bit
// words in the machine's byte order; SHA-256 writes the standard 32 bytes.
#pragma once

#include <stdint.h>

constexpr unsigned SHA_BLOCK_BYTES      = 64;
constexpr unsigned SHA1_DIGEST_WORDS    = 5;
constexpr unsigned SHA256_DIGEST_BYTES  = 32;

struct ShsInfo {
    uint32_t countLo;  // message length in bits, low word
    uint32_t countHi;
    uint8_t  data[SHA_BLOCK_BYTES];
};

void Sha1Init(ShsInfo* shsInfo, uint32_t* digest);
void Sha1Update(ShsInfo* shsInfo, uint32_t* digest, const void* buffer, unsigned bytes);
void Sha1Final(ShsInfo* shsInfo, uint32_t* digest);

struct Sha256Info {
    uint64_t bitCount;
    uint32_t state[8];
    unsigned blockBytes;
    uint8_t  block[SHA_BLOCK_BYTES];
};

void Sha256Init(Sha256Info* info);
void Sha256Update(Sha256Info* info, const void* buffer, unsigned bytes);
void Sha256Final(Sha256Info* info, uint8_t* digest);

// Big-endian words to machine words, in place.
void CryptSwapWords(uint32_t* words, unsigned count);
