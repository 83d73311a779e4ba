/*
 * Joins two texts with a colon, pads them with OAEP and raises the padded block to the public
 * exponent, leaving 256 big-endian bytes. KslEncrypt builds the block in place and has KslMgf1
 * mask its data part and then its seed, each from the other. The bytes are then reversed, because
 * the bignum calls take numbers least significant byte first. A caller asks KslTextsFit
 * beforehand, since KslEncrypt itself just asserts the size.
 */
#include "net/services/kslencrypt/kslencrypt.h"

#include "base/crypt/bignum.h"
#include "base/crypt/cptapi.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/gamelib/gamelib.h"
#include "net/msg/msghex.h"

#include <string.h>

namespace {

#define KSLKEY_NUMBER(name, hex) constexpr auto KSLKEY_##name = MsgHexNumber<KSL_BLOCK_BYTES>(hex);
#include "net/services/kslencrypt/kslkey.def"
#undef KSLKEY_NUMBER

const uint8_t s_exponent[] = { 0x01, 0x00, 0x01 };  // 65537, little-endian

// SHA-1 of the empty label, as the standard's bytes.
void KslLabelHash(uint8_t out[KSL_HASH_BYTES]) {
    uint32_t words[SHA1_DIGEST_WORDS];
    // The length is 0, so this is the fixed hash of nothing. The digest comes as words and is
    // swapped into byte order before the copy.
    CryptDigest(CRYPT_ALG_SHA1, words, 0, "");
    CryptSwapWords(words, SHA1_DIGEST_WORDS);
    memcpy(out, words, KSL_HASH_BYTES);
}

}  // namespace

void KslMgf1(const void* seed, unsigned seedBytes, void* target, unsigned targetBytes) {
    ASSERT(seed || !seedBytes);
    ASSERT(target || !targetBytes);
    uint8_t* out = static_cast<uint8_t*>(target);
    // Block i of the mask is SHA-1(seed | i), with i as four big-endian bytes. The 235-byte DB
    // takes 12 rounds: 11 of 20 bytes and a last one cut to 15.
    for (uint32_t counter = 0; targetBytes; ++counter) {
        uint8_t counterBytes[4] = { (uint8_t)(counter >> 24), (uint8_t)(counter >> 16), (uint8_t)(counter >> 8),
                                    (uint8_t)counter };
        const unsigned sizes[2] = { seedBytes, sizeof(counterBytes) };
        const void* parts[2] = { seed, counterBytes };
        uint32_t words[SHA1_DIGEST_WORDS];
        CryptDigestList(CRYPT_ALG_SHA1, words, 2, sizes, parts);
        CryptSwapWords(words, SHA1_DIGEST_WORDS);
        const uint8_t* digest = reinterpret_cast<const uint8_t*>(words);
        unsigned take = targetBytes < KSL_HASH_BYTES ? targetBytes : KSL_HASH_BYTES;
        for (unsigned i = 0; i < take; ++i)
            out[i] ^= digest[i];
        out += take;
        targetBytes -= take;
    }
}

unsigned KslTextBytes(const wchar_t* first, const wchar_t* second) {
    ASSERT(first && second);
    // StrUtf8Bytes counts the terminator, so it comes off twice; the middle 1 is the colon. "ab"
    // and "xyz" give 2 + 1 + 3 = 6.
    return (StrUtf8Bytes(first) - 1) + 1 + (StrUtf8Bytes(second) - 1);
}

bool KslTextsFit(const wchar_t* first, const wchar_t* second) {
    return KslTextBytes(first, second) <= KSL_MAX_TEXT_BYTES;
}

unsigned KslEncrypt(unsigned dstBytes, void* dst, const wchar_t* first, const wchar_t* second) {
    ASSERT(dst);
    const unsigned k = KSL_BLOCK_BYTES;
    ASSERT_TEXT(dstBytes >= k, "dstBytes >= outBytes");
    unsigned firstBytes = StrUtf8Bytes(first) - 1;
    unsigned srcBytes = KslTextBytes(first, second);
    ASSERT_TEXT(srcBytes <= k - 2 * KSL_HASH_BYTES - 2, "srcBytes <= destBytes - 2 * HASH_LEN - 2");

    // EM = 0 | seed | DB, DB = lHash | zeros | 01 | M, M = "first:second" in UTF-8.
    uint8_t em[KSL_BLOCK_BYTES] = {};
    uint8_t* seed = em + 1;
    uint8_t* db = em + 1 + KSL_HASH_BYTES;
    const unsigned dbBytes = k - 1 - KSL_HASH_BYTES;
    KslLabelHash(db);
    // The message ends on the block's last byte. At the full 214 bytes it starts at em + 42 and
    // the 01 falls at em + 41, right behind the label hash, with no zeros between.
    uint8_t* m = em + k - srcBytes;
    m[-1] = 0x01;
    // Built apart from em because the closing terminator would land one byte past em's end. The
    // first text's terminator is overwritten by the colon.
    char text[KSL_MAX_TEXT_BYTES + 1];
    StrWideToUtf8(text, first, firstBytes + 1);
    text[firstBytes] = ':';
    StrWideToUtf8(text + firstBytes + 1, second, srcBytes - firstBytes);
    memcpy(m, text, srcBytes);
    MemWipe(text, sizeof(text));

    GmRandomFill(KSL_HASH_BYTES, seed);
    // The order is fixed: DB is masked from the clear seed, then the seed from the masked DB. The
    // receiver undoes the two in reverse.
    KslMgf1(seed, KSL_HASH_BYTES, db, dbBytes);
    KslMgf1(db, dbBytes, seed, KSL_HASH_BYTES);

    // c = m^e mod n; the numbers take little-endian bytes.
    uint8_t le[KSL_BLOCK_BYTES];
    for (unsigned i = 0; i < k; ++i)
        le[i] = em[k - 1 - i];
    MemWipe(em, sizeof(em));
    Bignum n, e, msg, c;
    BignumSetBytes(&n, k, KSLKEY_MODULUS.data());
    BignumSetBytes(&e, sizeof(s_exponent), s_exponent);
    BignumSetBytes(&msg, k, le);
    MemWipe(le, sizeof(le));
    BignumPowMod(&c, msg, e, n);
    if (msg.Count())
        MemWipe(msg.Data(), msg.Count() * sizeof(Bignum::Val));

    unsigned cBytes = 0;
    const uint8_t* cData = static_cast<const uint8_t*>(BignumGetBytes(c, &cBytes));
    uint8_t* out = static_cast<uint8_t*>(dst);
    // A result with leading zero bytes can come back shorter than 256; the missing high bytes are
    // written as zeros at the front of dst.
    for (unsigned i = 0; i < k; ++i)
        out[k - 1 - i] = i < cBytes ? cData[i] : 0;
    return k;
}
