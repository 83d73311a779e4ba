/*
 * Computes SHA-1 and SHA-256 over data that may arrive in pieces: one Init, any number of Updates,
 * then one Final. Update passes its bytes through ShaGather, which hands each full 64-byte block
 * to the algorithm's compression function and keeps the rest for the next call; Final closes the
 * message through ShaPad. SHA-1's running state is split between ShsInfo and the caller's digest
 * words, so the same digest array must go to all three calls and stay untouched between them.
 * Sha256Info holds everything SHA-256 needs.
 */
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"

#include <string.h>

// n must be 1 to 31: at 0 the opposite shift would be by 32, which is undefined for a 32-bit
// value.
static inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// The swap is its own inverse, so it serves both to load message words and to write out the
// SHA-256 digest.
void CryptSwapWords(uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

// Both digests gather bytes into 64-byte blocks the same way: fill the
// partial block, then hand whole blocks to the compression step straight
// from the caller's data.
template <class Compress>
static void ShaGather(uint8_t* block, unsigned used, const uint8_t* data, unsigned bytes, Compress compress) {
    // With used = 60 and bytes = 10, 4 bytes complete the block, it is compressed, and the other 6
    // become the start of the next partial block.
    if (used) {
        unsigned take = SHA_BLOCK_BYTES - used;
        // When bytes equals take the block is compressed at once, so a full block is never left
        // waiting and the partial count stays at 63 or less.
        if (bytes < take) {
            memcpy(block + used, data, bytes);
            return;
        }
        memcpy(block + used, data, take);
        compress(block);
        data += take;
        bytes -= take;
    }
    for (; bytes >= SHA_BLOCK_BYTES; data += SHA_BLOCK_BYTES, bytes -= SHA_BLOCK_BYTES)
        compress(data);
    memcpy(block, data, bytes);
}

// Pads the block after `used` bytes with 0x80, zeros and the bit count.
template <class Compress>
static void ShaPad(uint8_t* block, unsigned used, uint32_t countHi, uint32_t countLo, Compress compress) {
    // There is room for this byte because used is at most 63 on entry.
    block[used++] = 0x80;
    // The last 8 bytes are kept for the length. With 55 message bytes the marker makes 56 and the
    // length still fits; with 56 it makes 57, so this block is filled with zeros and the length
    // goes into a second one.
    if (used > SHA_BLOCK_BYTES - 8) {
        memset(block + used, 0, SHA_BLOCK_BYTES - used);
        compress(block);
        used = 0;
    }
    memset(block + used, 0, SHA_BLOCK_BYTES - 8 - used);
    // The length is stored big-endian, high word first, hence the swap of each half.
    uint32_t count[2] = {__builtin_bswap32(countHi), __builtin_bswap32(countLo)};
    memcpy(block + SHA_BLOCK_BYTES - 8, count, 8);
    compress(block);
}

//============================================================================
// SHA-1
//============================================================================

// The message schedule is kept as a ring of 16 words.
#define SHA1_W(i) (w[(i) & 15] = Rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Only e and b change; the other moves of a step are made by the caller renaming the variables. wi
// must appear just once, since SHA1_W stores into the ring when evaluated.
#define SHA1_STEP(f, k, a, b, c, d, e, wi) \
    e += Rotl(a, 5) + (f) + (k) + (wi);    \
    b = Rotl(b, 30);
// Takes the bit of c where b is 1 and of d where b is 0, without needing a NOT.
#define SHA1_CH(b, c, d)  ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) (((b) & (c)) | (((b) | (c)) & (d)))
#define SHA1_R0(a, b, c, d, e, i) SHA1_STEP(SHA1_CH(b, c, d), 0x5A827999, a, b, c, d, e, w[i])
#define SHA1_R1(a, b, c, d, e, i) SHA1_STEP(SHA1_CH(b, c, d), 0x5A827999, a, b, c, d, e, SHA1_W(i))
#define SHA1_R2(a, b, c, d, e, i) SHA1_STEP(SHA1_PAR(b, c, d), 0x6ED9EBA1, a, b, c, d, e, SHA1_W(i))
#define SHA1_R3(a, b, c, d, e, i) SHA1_STEP(SHA1_MAJ(b, c, d), 0x8F1BBCDC, a, b, c, d, e, SHA1_W(i))
#define SHA1_R4(a, b, c, d, e, i) SHA1_STEP(SHA1_PAR(b, c, d), 0xCA62C1D6, a, b, c, d, e, SHA1_W(i))
// Five steps rotate the roles of the five working variables back to the start.
#define SHA1_FIVE(R, i)               \
    R(a, b, c, d, e, (i) + 0)         \
    R(e, a, b, c, d, (i) + 1)         \
    R(d, e, a, b, c, (i) + 2)         \
    R(c, d, e, a, b, (i) + 3)         \
    R(b, c, d, e, a, (i) + 4)

static void Sha1Compress(uint32_t* state, const uint8_t* block) {
    uint32_t w[16];
    // The block may lie at any address in the caller's data, so it is copied instead of being read
    // through a word pointer.
    memcpy(w, block, sizeof(w));
    CryptSwapWords(w, 16);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Steps 0 to 15 use the loaded words, later ones the ring. Step 15 starts a new group of five,
    // which steps 16 to 19 finish with the names already shifted, so step 20 begins with a to e in
    // place again.
    SHA1_FIVE(SHA1_R0, 0)  SHA1_FIVE(SHA1_R0, 5)  SHA1_FIVE(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17) SHA1_R1(c, d, e, a, b, 18) SHA1_R1(b, c, d, e, a, 19)
    SHA1_FIVE(SHA1_R2, 20) SHA1_FIVE(SHA1_R2, 25) SHA1_FIVE(SHA1_R2, 30) SHA1_FIVE(SHA1_R2, 35)
    SHA1_FIVE(SHA1_R3, 40) SHA1_FIVE(SHA1_R3, 45) SHA1_FIVE(SHA1_R3, 50) SHA1_FIVE(SHA1_R3, 55)
    SHA1_FIVE(SHA1_R4, 60) SHA1_FIVE(SHA1_R4, 65) SHA1_FIVE(SHA1_R4, 70) SHA1_FIVE(SHA1_R4, 75)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// The partial block needs no clearing: a zero count means its bytes are written before they are
// read.
void Sha1Init(ShsInfo* shsInfo, uint32_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    digest[0] = 0x67452301;
    digest[1] = 0xEFCDAB89;
    digest[2] = 0x98BADCFE;
    digest[3] = 0x10325476;
    digest[4] = 0xC3D2E1F0;
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
}

void Sha1Update(ShsInfo* shsInfo, uint32_t* digest, const void* buffer, unsigned bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    // Must be taken before the count moves on. The low word is enough, as its wrap at 2^32 bits is
    // a whole number of blocks.
    unsigned used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);
    uint32_t bits = bytes << 3;
    shsInfo->countLo += bits;
    // bytes >> 29 restores the three bits lost in bytes << 3, and the comparison adds the carry
    // from the low word. For 0x20000000 bytes, bits is 0 and the high word gains 1.
    shsInfo->countHi += (bytes >> 29) + (shsInfo->countLo < bits);
    ShaGather(shsInfo->data, used, (const uint8_t*)buffer, bytes,
              [digest](const uint8_t* block) { Sha1Compress(digest, block); });
}

void Sha1Final(ShsInfo* shsInfo, uint32_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    unsigned used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);
    ShaPad(shsInfo->data, used, shsInfo->countHi, shsInfo->countLo,
           [digest](const uint8_t* block) { Sha1Compress(digest, block); });
}

//============================================================================
// SHA-256
//============================================================================

static const uint32_t s_sha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

#define SHA256_S0(x) (Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22))
#define SHA256_S1(x) (Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25))
#define SHA256_G0(x) (Rotr(x, 7) ^ Rotr(x, 18) ^ ((x) >> 3))
#define SHA256_G1(x) (Rotr(x, 17) ^ Rotr(x, 19) ^ ((x) >> 10))
// The slot still holds the word from 16 steps back, so += supplies that term; offsets 14, 9 and 1
// are the words 2, 7 and 15 steps back.
#define SHA256_W(i) \
    (w[(i) & 15] += SHA256_G1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + SHA256_G0(w[((i) + 1) & 15]))
#define SHA256_STEP(a, b, c, d, e, f, g, h, i, wi)                              \
    {                                                                         \
        uint32_t t1 = h + SHA256_S1(e) + ((e & (f ^ g)) ^ g) + s_sha256K[i] + (wi); \
        d += t1;                                                              \
        h = t1 + SHA256_S0(a) + ((a & b) | ((a | b) & c));                    \
    }
// Eight steps rotate the roles of the working variables back to the start.
#define SHA256_EIGHT(i, W)                                  \
    SHA256_STEP(a, b, c, d, e, f, g, h, (i) + 0, W((i) + 0)) \
    SHA256_STEP(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1)) \
    SHA256_STEP(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2)) \
    SHA256_STEP(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3)) \
    SHA256_STEP(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4)) \
    SHA256_STEP(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5)) \
    SHA256_STEP(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6)) \
    SHA256_STEP(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7))
// Lets SHA256_EIGHT read the loaded words unchanged in the first 16 steps.
#define SHA256_W_FIRST(i) w[i]

static void Sha256Compress(uint32_t* state, const uint8_t* block) {
    uint32_t w[16];
    memcpy(w, block, sizeof(w));
    CryptSwapWords(w, 16);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    SHA256_EIGHT(0, SHA256_W_FIRST)
    SHA256_EIGHT(8, SHA256_W_FIRST)
    for (unsigned i = 16; i < 64; i += 16) {
        // Each pass replaces all 16 ring words once; three passes cover steps 16 to 63.
        SHA256_EIGHT(i, SHA256_W)
        SHA256_EIGHT(i + 8, SHA256_W)
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256Init(Sha256Info* info) {
    static const uint32_t s_initial[8] = {
        0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
    };
    ASSERT(info);
    memcpy(info->state, s_initial, sizeof(s_initial));
    info->bitCount = 0;
    info->blockBytes = 0;
}

void Sha256Update(Sha256Info* info, const void* buffer, unsigned bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    uint32_t* state = info->state;
    ShaGather(info->block, info->blockBytes, (const uint8_t*)buffer, bytes,
              [state](const uint8_t* block) { Sha256Compress(state, block); });
    // Widening before the shift keeps the top bits of bytes.
    info->bitCount += (uint64_t)bytes << 3;
    // Updated only after ShaGather has used the old value; 60 held plus 10 new gives 70 & 63 = 6.
    info->blockBytes = (info->blockBytes + bytes) & (SHA_BLOCK_BYTES - 1);
}

void Sha256Final(Sha256Info* info, uint8_t* digest) {
    ASSERT(info);
    ASSERT(digest);
    uint32_t* state = info->state;
    ShaPad(info->block, info->blockBytes, (uint32_t)(info->bitCount >> 32), (uint32_t)info->bitCount,
           [state](const uint8_t* block) { Sha256Compress(state, block); });
    // Swapping a copy leaves the state in machine order and lets digest have any alignment.
    uint32_t out[8];
    memcpy(out, state, sizeof(out));
    CryptSwapWords(out, 8);
    memcpy(digest, out, sizeof(out));
}
