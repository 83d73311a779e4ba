/*
 * Checks the SHA-1 and SHA-256 digests, the RC4 stream and the RC4 key derivation against known
 * vectors, a fixture table and a plain loop written out here. Inputs and expected outputs are hex
 * text, converted by Bytes and Hex. RC4 is tested both through key handles, which write to a
 * TArray, and directly on a CryptRc4State. In both forms the key object carries the stream
 * position, so the order and sizes of earlier calls decide what a later call produces. The last
 * test checks that wrong algorithms, null data and foreign handles are stopped by assertions.
 */
#include "vxtest.h"
#include "base/crypt/cptapi.h"
#include "base/crypt/cptrc4.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
struct CryptDeriveCase {
    const char* key;
    const char* derived;
};
#include "derive_cases.inc"

// Takes two characters per byte and ends at the terminator; an unpaired last character is dropped.
// hex[0] is tested before hex[1], so the loop cannot read past the end.
std::vector<uint8_t> Bytes(const char* hex) {
    std::vector<uint8_t> out;
    for (; hex[0] && hex[1]; hex += 2) {
        char pair[3] = {hex[0], hex[1], 0};
        out.push_back((uint8_t)strtoul(pair, nullptr, 16));
    }
    return out;
}

// Lower case with two places per byte, to match the spelling of the expected texts.
std::string Hex(const void* data, unsigned bytes) {
    std::string s;
    char buf[3];
    for (unsigned i = 0; i < bytes; ++i) {
        snprintf(buf, sizeof(buf), "%02x", ((const uint8_t*)data)[i]);
        s += buf;
    }
    return s;
}

std::string Hex(const TArray<uint8_t>& a) { return Hex(a.Ptr(), a.Count()); }

// The standard SHA-1 digest as text, from the five machine-order words.
std::string Sha1Words(const uint32_t* words) {
    // Formatting a word as a number puts its high byte first whatever the memory order, so the
    // five words join up to the usual digest text.
    std::string s;
    char buf[9];
    for (unsigned i = 0; i < 5; ++i) {
        snprintf(buf, sizeof(buf), "%08x", words[i]);
        s += buf;
    }
    return s;
}

const std::string kMillionA(1000000, 'a');

// The long message is given by pointer to a string and the short ones as literals; exactly one of
// the two is set in each row.
const struct {
    const std::string* text;  // null: the literal below
    const char* literal;
    const char* sha1;
    const char* sha256;
} kDigestVectors[] = {
    {nullptr, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {nullptr, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {nullptr, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {&kMillionA, nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};
}  // namespace

TEST(CryptDigest, StandardVectors) {
    for (const auto& v : kDigestVectors) {
        const char* data = v.text ? v.text->data() : v.literal;
        unsigned bytes = v.text ? (unsigned)v.text->size() : (unsigned)strlen(v.literal);

        uint32_t words[5];
        CryptDigest(CRYPT_ALG_SHA1, words, bytes, data);
        EXPECT_EQ(Sha1Words(words), v.sha1) << bytes << " bytes";
        // Each word in machine order: the standard bytes stand reversed in memory.
        std::string standard = v.sha1;
        // For "abc" the first word is a9993e36, which lies in memory as 36 3e 99 a9. With w = 0
        // and b = 0, memory characters 0 and 1 are compared with standard characters 6 and 7, both
        // "36".
        std::string memory = Hex(words, 20);
        for (unsigned w = 0; w < 5; ++w)
            for (unsigned b = 0; b < 4; ++b)
                EXPECT_EQ(memory.substr(8 * w + 2 * b, 2), standard.substr(8 * w + 6 - 2 * b, 2));

        uint8_t digest[32];
        CryptDigest(CRYPT_ALG_SHA256, digest, bytes, data);
        // Unlike the SHA-1 words, these 32 bytes are already in the standard order and need no
        // swapping.
        EXPECT_EQ(Hex(digest, 32), v.sha256) << bytes << " bytes";
    }
}

TEST(CryptDigest, ListEqualsConcatenation) {
    // Stepping by 7 gives 256 different values before the pattern repeats, so a piece taken from
    // the wrong place changes the digest.
    std::vector<uint8_t> data(300);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7 + 3);
    // Split points around the block size and the length field.
    static const unsigned splits[][3] = {
        {0, 0, 300}, {1, 63, 236}, {55, 1, 244}, {56, 8, 236}, {64, 64, 172}, {100, 0, 200}, {299, 1, 0},
    };
    for (unsigned alg : {CRYPT_ALG_SHA1, CRYPT_ALG_SHA256}) {
        uint8_t whole[32] = {}, parts[32] = {};  // SHA-1 fills 20 of them
        CryptDigest(alg, whole, (unsigned)data.size(), data.data());
        for (const auto& s : splits) {
            // Each piece starts where the one before it ends: {55, 1, 244} gives offsets 0, 55 and
            // 56. A piece may be empty, and in the last row the third pointer stands just past the
            // data with length 0.
            const void* ptrs[3] = {data.data(), data.data() + s[0], data.data() + s[0] + s[1]};
            CryptDigestList(alg, parts, 3, s, ptrs);
            EXPECT_EQ(Hex(parts, 32), Hex(whole, 32)) << alg << ": " << s[0] << "+" << s[1] << "+" << s[2];
        }
        uint8_t empty[32] = {}, none[32] = {};
        CryptDigest(alg, empty, 0, nullptr);
        // A list without pieces must equal the digest of zero bytes, and null pointers are
        // accepted in both calls.
        CryptDigestList(alg, none, 0, nullptr, nullptr);
        EXPECT_EQ(Hex(none, 32), Hex(empty, 32));
    }
}

TEST(CryptRc4, PublishedVectors) {
    static const struct {
        const char* key;
        unsigned offset;  // of the keystream
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"4b6579", 0, "506c61696e74657874", "bbf316e8d940af0ad3"},  // "Key", "Plaintext"
        {"57696b69", 0, "7065646961", "1021bf0420"},                // "Wiki", "pedia"
        {"536563726574", 0, "41747461636b206174206461776e", "45a01f645fc35b383552544b9bf5"},
        // The 40-bit and 128-bit keys of the published test vectors (zero plain text).
        {"0102030405", 0, nullptr, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, nullptr, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, nullptr, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, nullptr, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 1536, nullptr, "d8729db41882259bee4f825325f5a130"},
        {"0102030405060708090a0b0c0d0e0f10", 0, nullptr, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, nullptr, "5248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const auto& v : vectors) {
        std::vector<uint8_t> key = Bytes(v.key);
        std::vector<uint8_t> cipher = Bytes(v.cipher);
        // Without a plain text, zeros of the cipher's length are used; XOR with zero leaves the
        // keystream itself, which is what those rows list.
        std::vector<uint8_t> plain = v.plain ? Bytes(v.plain) : std::vector<uint8_t>(cipher.size());
        HCryptKey h = CryptKeyCreate(CRYPT_ALG_RC4, (unsigned)key.size(), key.data());
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(HandleGetTypeName(h), "HCryptKey");
        TArray<uint8_t> out;
        std::vector<uint8_t> skip(v.offset);
        // Encrypting offset zero bytes moves the stream to the wanted position. The result is
        // thrown away, because the next call replaces the content of out instead of adding to it.
        CryptKeyApply(h, &out, v.offset, skip.data());
        CryptKeyApply(h, &out, (unsigned)plain.size(), plain.data());
        EXPECT_EQ(Hex(out), v.cipher) << v.key << " at " << v.offset;
        HandleClose(h);
    }
}

// A long stream against the textbook byte loop: every case of the swap
// (j on the next i, on i itself) comes up, over pieces of every length
// and a piece written three bytes below its input.
TEST(CryptRc4, LongStreamMatchesTheTextbookLoop) {
    const uint8_t key[] = {0x9c, 0x31, 0x07, 0xe5, 0x42, 0x18, 0xab};
    uint8_t s[256];
    for (unsigned n = 0; n < 256; ++n)
        s[n] = (uint8_t)n;
    // The key setup: j gathers the state byte and the key byte, with the 7-byte key repeated over
    // the 256 steps.
    for (unsigned n = 0, j = 0; n < 256; ++n) {
        j = (j + s[n] + key[n % sizeof(key)]) & 0xFF;
        std::swap(s[n], s[j]);
    }
    std::vector<uint8_t> data(70000), expected(data.size());
    // i is advanced before its first use, so the stream starts at s[1]. The keystream byte is
    // picked after the swap.
    for (unsigned n = 0, i = 0, j = 0; n < data.size(); ++n) {
        data[n] = (uint8_t)(n * 31 + 7);
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        expected[n] = data[n] ^ s[(s[i] + s[j]) & 0xFF];
    }
    CryptRc4State state;
    CryptRc4Key(&state, sizeof(key), key);
    // Three bytes more than the data, because a piece may first be copied three bytes above its
    // final place.
    std::vector<uint8_t> out(data.size() + 3);
    for (unsigned at = 0, step = 0; at < data.size(); at += step) {
        // Produces lengths 1, 8, 57, 34 and so on, at most 61. The + 1 keeps the step above zero
        // so that the loop advances, and the last piece is cut to what is left.
        step = std::min<unsigned>(step * 7 % 61 + 1, (unsigned)data.size() - at);
        // Pieces starting at 0 and 100, for example, take this way. The copy touches only bytes
        // from at upwards, so results already written below stay intact.
        if (at % 5 == 0) {
            // Below the input: copy it three bytes up first, then work down.
            memcpy(out.data() + at + 3, data.data() + at, step);
            // Output byte k + 3 lands on input byte k, so the function must have read an input
            // byte before it writes three places further on.
            CryptRc4Apply(&state, step, out.data() + at + 3, out.data() + at);
        } else {
            CryptRc4Apply(&state, step, data.data() + at, out.data() + at);
        }
    }
    // Drops the three spare bytes, otherwise the sizes would differ.
    out.resize(data.size());
    EXPECT_TRUE(out == expected);
}

TEST(CryptRc4, StreamContinuesAcrossCalls) {
    const uint8_t key[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    std::vector<uint8_t> data(600);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)i;

    HCryptKey whole = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    TArray<uint8_t> once;
    CryptKeyApply(whole, &once, (unsigned)data.size(), data.data());

    HCryptKey pieces = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    TArray<uint8_t> part;
    std::string joined;
    // at moves on by the step just used before the next step is worked out: 1, 4, 13, 40, 121. The
    // step itself is not cut at the end; n is.
    for (unsigned at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 251 + 1) {
        unsigned n = std::min<unsigned>(step, (unsigned)data.size() - at);
        CryptKeyApply(pieces, &part, n, data.data() + at);
        EXPECT_EQ(part.Count(), n);
        joined += Hex(part);
    }
    EXPECT_EQ(joined, Hex(once));

    // The same ten bytes twice give different results; a fresh key gives the
    // plain text back, also when it works in place on the array.
    TArray<uint8_t> first, second;
    // This key has already consumed 600 bytes, so the two calls take bytes 600 to 609 and 610 to
    // 619 of its stream.
    CryptKeyApply(whole, &first, 10, data.data());
    CryptKeyApply(whole, &second, 10, data.data());
    EXPECT_NE(Hex(first), Hex(second));
    HCryptKey fresh = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    // RC4 only XORs, so applying the same stream again undoes it. The key must be new, because the
    // old one has moved on. Input and output are the same array here.
    CryptKeyApply(fresh, &once, once.Count(), once.Ptr());
    EXPECT_EQ(Hex(once), Hex(data.data(), (unsigned)data.size()));
    // Zero bytes with a null pointer is valid and leaves an empty array.
    CryptKeyApply(fresh, &once, 0, nullptr);
    EXPECT_EQ(once.Count(), 0u);

    HandleClose(fresh);
    HandleClose(pieces);
    HandleClose(whole);
}

TEST(CryptDeriveKey, FoldAndMix) {
    TArray<uint8_t> out;
    for (const auto& c : s_deriveCases) {
        std::vector<uint8_t> key = Bytes(c.key);
        CryptDeriveKey(CRYPT_ALG_RC4, 0, (unsigned)key.size(), key.data(), &out);
        EXPECT_EQ(Hex(out), c.derived) << c.key;
    }

    // 8 bytes are repeated to 20 before the mixing: bytes 0-7, 0-7, 0-3.
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t repeated[20];
    for (unsigned k = 0; k < 20; ++k)
        repeated[k] = eight[k % 8];
    TArray<uint8_t> expected;
    // Both keys become the same 20 bytes, so their results must agree without any expected value
    // being stored.
    CryptDeriveKey(CRYPT_ALG_RC4, 0, 8, eight, &out);
    CryptDeriveKey(CRYPT_ALG_RC4, 0, 20, repeated, &expected);
    EXPECT_EQ(Hex(out), Hex(expected));

    // Bytes 20 to 24 of 25 are XORed onto bytes 0 to 4.
    uint8_t longer[25], folded[20];
    for (unsigned k = 0; k < 25; ++k)
        longer[k] = (uint8_t)(0x11 * k + 5);
    // The same fold done by hand. Byte 0 is 05 and byte 20 is 59, so folded byte 0 becomes 5c.
    memcpy(folded, longer, 20);
    for (unsigned k = 20; k < 25; ++k)
        folded[k - 20] ^= longer[k];
    CryptDeriveKey(CRYPT_ALG_RC4, 0, 25, longer, &out);
    CryptDeriveKey(CRYPT_ALG_RC4, 0, 20, folded, &expected);
    EXPECT_EQ(Hex(out), Hex(expected));
    // A 25-byte key still yields 20 bytes.
    EXPECT_EQ(out.Count(), 20u);
}

TEST(CryptDeath, Assertions) {
    uint8_t digest[32];
    const uint8_t key[4] = {1, 2, 3, 4};
    TArray<uint8_t> out;
    // RC4 is a known algorithm but has no digest, so it must be refused in the same way as the
    // unknown number 7 below.
    EXPECT_ASSERTION(CryptDigest(CRYPT_ALG_RC4, digest, 1, key), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERTION(CryptDigest(7, digest, 1, key), "No valid case for switch variable 'algorithm'");
    // The reverse case: digest algorithms cannot make a key, nor serve as the target of a
    // derivation.
    EXPECT_ASSERTION(CryptKeyCreate(CRYPT_ALG_SHA1, 4, key), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERTION(CryptDeriveKey(CRYPT_ALG_SHA256, 0, 4, key, &out), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERTION(CryptDeriveKey(CRYPT_ALG_RC4, 0, 0, key, &out), "bytes");
    EXPECT_ASSERTION(CryptKeyCreate(CRYPT_ALG_RC4, 0, key), "bytes");
    EXPECT_ASSERTION(CryptKeyCreate(CRYPT_ALG_RC4, 4, nullptr), "data");

    ShsInfo info;
    uint32_t words[5];
    // The state is set up properly first, so that the three checks below fail only because of the
    // one bad argument.
    Sha1Init(&info, words);
    EXPECT_ASSERTION(Sha1Update(&info, words, nullptr, 3), "buffer || !bytes");
    EXPECT_ASSERTION(Sha1Update(nullptr, words, key, 3), "shsInfo");
    EXPECT_ASSERTION(Sha1Final(&info, nullptr), "digest");

    // A handle of another type is refused by the look-up.
    HANDLE_DECLARE(HOther);
    class COther : public CHandleObject {};
    HOther other = (HOther)HandleCreate(new COther, "HOther", HandleKey("othr"));
    // The cast satisfies the compiler, but the handle was created under a different key and the
    // look-up compares keys at run time.
    EXPECT_ASSERTION(CryptKeyApply((HCryptKey)other, &out, 4, key), "accessKey (0x63727970) != rec->accessKey");
    // The refused call has not taken the handle over, so it is still closed here.
    HandleClose(other);
}
