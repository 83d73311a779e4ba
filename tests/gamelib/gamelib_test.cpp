// Login digests against hashlib, the random pool's steps, the password rule
// and the territory tables.
#include "vxtest.h"

#include "base/crypt/cptapi.h"
#include "net/gamelib/gamelib.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

struct DigestCase {
    const wchar_t* name;
    const wchar_t* password;
    const char*    digest;
    uint32_t       r;
    uint32_t       value;
    const char*    salted;
};

const DigestCase s_digestCases[] = {
#include "digest_cases.inc"
};

std::string Hex(const uint8_t* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string LoginDigest(const std::wstring& name, const std::wstring& password) {
    uint8_t out[GM_DIGEST_BYTES];
    GmLoginDigest(name.c_str(), password.c_str(), out);
    return Hex(out, sizeof(out));
}

}  // namespace

// Random names and passwords, some past the 100- and 63-unit limits, some
// outside ASCII (only A-Z of the name is lowered): equal to hashlib's SHA-1
// read as machine-order words, like every SHA-1 of the crypt module.
TEST(GmDigest, EqualsHashlib) {
    for (const DigestCase& c : s_digestCases) {
        uint8_t digest[GM_DIGEST_BYTES], salted[GM_DIGEST_BYTES];
        GmLoginDigest(c.name, c.password, digest);
        EXPECT_EQ(Hex(digest, sizeof(digest)), c.digest) << c.digest;
        GmSaltedDigest(c.r, c.value, digest, salted);
        EXPECT_EQ(Hex(salted, sizeof(salted)), c.salted) << c.salted;
    }
}

TEST(GmDigest, NameCaseAndLimits) {
    EXPECT_EQ(LoginDigest(L"Thorvik", L"Secret77"), LoginDigest(L"tHORVIK", L"Secret77"));
    EXPECT_NE(LoginDigest(L"Thorvik", L"Secret77"), LoginDigest(L"Thorvik", L"secret77"));
    std::wstring password(100, L'p'), name(63, L'n');
    EXPECT_EQ(LoginDigest(name, password), LoginDigest(name + L"xyz", password + L"q"));
    EXPECT_NE(LoginDigest(name, password), LoginDigest(name.substr(1), password));
    EXPECT_NE(LoginDigest(name, password), LoginDigest(name, password.substr(1)));
}

TEST(GmRules, PasswordLengthAndTerritories) {
    EXPECT_TRUE(GmPasswordLengthOk(L"abcdefg"));
    EXPECT_FALSE(GmPasswordLengthOk(L"abcdef"));
    EXPECT_FALSE(GmPasswordLengthOk(L""));

    const struct {
        int  a, b;
        bool same;
    } regions[] = {
        { 0, 4, true }, { 0, 5, false }, { 5, 5, true }, { 5, 6, false }, { 6, 6, true }, { 3, -2, true },
        { 4, -2, true }, { 5, -2, false }, { 6, -2, false }, { 7, 0, false }, { 0, 7, false }, { -1, 0, false },
        { 0, -1, false }, { -2, -2, false },
    };
    for (const auto& r : regions)
        EXPECT_EQ(GmTerritorySameRegion(r.a, r.b), r.same) << r.a << ", " << r.b;

    EXPECT_EQ(GmDistrictLanguageValid(2, 9), 9u);
    EXPECT_EQ(GmDistrictLanguageValid(2, 10), 10u);
    EXPECT_EQ(GmDistrictLanguageValid(2, 1), 0u);
    EXPECT_EQ(GmDistrictLanguageValid(1, 2), 0u);
    unsigned count = 0;
    const unsigned* languages = GmDistrictLanguages(2, &count);
    EXPECT_EQ(std::vector<unsigned>(languages, languages + count), (std::vector<unsigned>{ 0, 2, 3, 4, 5, 9, 10 }));
    for (int t : { 0, 1, 3, 6, 9 }) {
        languages = GmDistrictLanguages(t, &count);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(languages[0], 0u);
    }
}

namespace {

GmRandomSources s_fixedSources;
void FixedSources(GmRandomSources* sources) {
    *sources = s_fixedSources;
}

// The pool's steps written out for one fill.
void ReferenceFill(uint8_t pool[20], unsigned bytes, uint8_t* buffer, const GmRandomSources& src) {
    unsigned n = bytes <= 20 ? 20 : bytes;
    for (unsigned k = 0; k < n; ++k)
        pool[k % 20] ^= buffer[k % bytes];
    for (unsigned k = 0; k < 20; ++k)
        pool[k] ^= src.system[k];
    uint32_t w[5];
    memcpy(w, pool, 20);
    auto rotl1 = [](uint32_t v) { return (v << 1) | (v >> 31); };
    w[0] ^= src.timeMs;
    w[1] ^= rotl1(w[0]);
    w[2] ^= src.fileTimeLow;
    w[3] ^= rotl1(w[0]);
    w[0] ^= src.ioCounter5;
    w[1] ^= rotl1(w[0]);
    w[2] ^= src.ioCounter4;
    w[3] ^= rotl1(w[0]);
    uint8_t d[20];
    CryptDigest(CRYPT_ALG_SHA1, d, 20, w);
    for (unsigned k = 0; k < n; ++k)
        buffer[k % bytes] ^= d[k % 20];
    for (unsigned k = 0; k < 20; ++k)
        reinterpret_cast<uint8_t*>(w)[k] ^= d[k];
    memcpy(pool, w, 20);
}

}  // namespace

// With fixed sources the fill is exactly the pool's steps: 4 bytes take 20
// mixing steps and all 20 digest bytes, five per buffer byte; 33 bytes take
// 33 steps; the buffer's content is input.
TEST(GmRandom, StepsOfAFill) {
    s_fixedSources = GmRandomSources{ 0x12345678, 0x9ABCDEF0, 4, 5, {} };
    for (unsigned k = 0; k < 20; ++k)
        s_fixedSources.system[k] = (uint8_t)(k * 11 + 1);
    GmRandomSourcesProc previous = GmRandomSetSources(FixedSources);
    uint8_t saved[20] = {};
    GmRandomSwapPool(saved);

    for (unsigned bytes : { 4u, 20u, 33u }) {
        uint8_t pool[20], expectedPool[20];
        for (unsigned k = 0; k < 20; ++k)
            pool[k] = expectedPool[k] = (uint8_t)(k * 3 + bytes);
        GmRandomSwapPool(pool);
        std::vector<uint8_t> buffer(bytes), expected(bytes);
        for (unsigned k = 0; k < bytes; ++k)
            buffer[k] = expected[k] = (uint8_t)(200 + k);
        GmRandomFill(bytes, buffer.data());
        ReferenceFill(expectedPool, bytes, expected.data(), s_fixedSources);
        EXPECT_EQ(buffer, expected) << bytes;
        GmRandomSwapPool(pool);
        EXPECT_EQ(0, memcmp(pool, expectedPool, 20)) << bytes;
    }

    GmRandomSwapPool(saved);
    GmRandomSetSources(previous);
}

// The system's random source reaches every fill: from the same pool and the
// same buffer, two fills differ even within one clock tick; and seeds drawn
// one after the other differ.
TEST(GmRandom, SystemSourceMakesFillsUnpredictable) {
    uint8_t pool[20] = { 1, 2, 3 };
    uint8_t a[20] = {}, b[20] = {};
    uint8_t saved[20];
    memcpy(saved, pool, 20);
    GmRandomSwapPool(pool);
    GmRandomFill(sizeof(a), a);
    memcpy(pool, saved, 20);
    GmRandomSwapPool(pool);
    GmRandomFill(sizeof(b), b);
    EXPECT_NE(0, memcmp(a, b, 20));

    uint32_t s1 = 0, s2 = 0;
    GmRandomSeed(&s1);
    GmRandomSeed(&s2);
    EXPECT_NE(s1, s2);
}
