// Credential encryption: MGF1 against hashlib, the size rule checked before
// the call, and fresh blocks.  Decryption with the private key is shown end
// to end by tests/netpeer/test_card.py.
#include "vxtest.h"

#include "net/services/kslencrypt/kslencrypt.h"

#include <string.h>
#include <string>

TEST(KslMgf1, XorsTheMaskOverTheTarget) {
    // MGF1-SHA-1 of the bytes 0..19, 45 bytes (three digests, the last cut),
    // from Python's hashlib.
    const char* expected =
        "028553d821db1e8d1bc66ba574c0e3103105293199f37263a574171d607880917aefcf642294b08b982711c0fa";
    uint8_t seed[20], target[45];
    for (unsigned i = 0; i < 20; ++i)
        seed[i] = (uint8_t)i;
    memset(target, 0xFF, sizeof(target));
    KslMgf1(seed, sizeof(seed), target, sizeof(target));
    char hex[2 * sizeof(target) + 1];
    for (unsigned i = 0; i < sizeof(target); ++i)
        snprintf(hex + 2 * i, 3, "%02x", target[i] ^ 0xFF);
    EXPECT_STREQ(hex, expected);
}

// "first:second" in UTF-8 may take 214 bytes: the check says so before the
// call, and the call itself asserts past it.
TEST(KslEncrypt, SizeRule) {
    std::wstring first(100, L'a'), second(113, L'b');  // 100 + 1 + 113 = 214
    EXPECT_EQ(KslTextBytes(first.c_str(), second.c_str()), 214u);
    EXPECT_TRUE(KslTextsFit(first.c_str(), second.c_str()));
    uint8_t block[KSL_BLOCK_BYTES];
    EXPECT_EQ(KslEncrypt(sizeof(block), block, first.c_str(), second.c_str()), 256u);

    std::wstring longer = second + L"c";
    EXPECT_FALSE(KslTextsFit(first.c_str(), longer.c_str()));
    // Two and three UTF-8 bytes per unit count as such.
    std::wstring wide(71, L'\x20AC');  // 213 bytes
    EXPECT_TRUE(KslTextsFit(wide.c_str(), L""));
    EXPECT_FALSE(KslTextsFit(wide.c_str(), L"\x00E9"));
    EXPECT_ASSERTION(KslEncrypt(sizeof(block), block, first.c_str(), longer.c_str()),
                     "srcBytes <= destBytes - 2 * HASH_LEN - 2");
    EXPECT_ASSERTION(KslEncrypt(255, block, L"a", L"b"), "dstBytes >= outBytes");
}

TEST(KslEncrypt, EveryBlockIsFresh) {
    uint8_t a[KSL_BLOCK_BYTES], b[KSL_BLOCK_BYTES];
    KslEncrypt(sizeof(a), a, L"Edda Stonewright", L"Halvard");
    KslEncrypt(sizeof(b), b, L"Edda Stonewright", L"Halvard");
    EXPECT_NE(0, memcmp(a, b, sizeof(a)));
}
