// Public-key and digest throughput: the 512-bit modular exponentiation of the
// key exchange, a 2048-bit public-key step with e = 65537 (the card block),
// and SHA-1, SHA-256 and RC4 over 16 KB buffers.  Compare with `openssl speed`
// (rsa2048 verify/s; sha1, sha256 and rc4 at 16384 bytes).
#include "base/crypt/bignum.h"
#include "base/crypt/cptapi.h"

#include <stdio.h>

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

static volatile uint32_t s_sink;

// Runs step until at least half a second has passed; returns runs per second.
template <class Step> static double RunsPerSecond(Step step) {
    unsigned runs = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        for (int i = 0; i < 4; ++i)
            step();
        runs += 4;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return runs / seconds;
}

// A random number of exactly `bits` bits (top bit set; odd when asked).
static void MakeNumber(Bignum* n, unsigned bits, uint32_t* state, bool odd) {
    std::vector<uint8_t> bytes((bits + 7) / 8);
    for (auto& b : bytes) {
        *state = *state * 1664525 + 1013904223;
        b = (uint8_t)(*state >> 24);
    }
    unsigned top = (bits - 1) % 8;
    bytes.back() &= (uint8_t)((2u << top) - 1);
    bytes.back() |= (uint8_t)(1u << top);
    if (odd)
        bytes[0] |= 1;
    BignumSetBytes(n, (unsigned)bytes.size(), bytes.data());
}

static void PowModFigures(const char* name, unsigned modBits, unsigned expBits, bool e65537) {
    uint32_t state = 0x1234567 + modBits;
    Bignum base, exponent, modulus, result;
    MakeNumber(&modulus, modBits, &state, true);
    MakeNumber(&base, modBits - 1, &state, false);
    if (e65537)
        BignumSetValue(&exponent, 65537);
    else
        MakeNumber(&exponent, expBits, &state, false);
    double perSecond = RunsPerSecond([&] {
        BignumPowMod(&result, base, exponent, modulus);
        s_sink = s_sink + result.Count();
    });
    printf("%-44s %10.0f ops/s %10.1f us/op\n", name, perSecond, 1e6 / perSecond);
}

static void StreamFigures(const char* name, void (*step)(const std::vector<uint8_t>&)) {
    std::vector<uint8_t> buffer(16384);
    for (unsigned i = 0; i < buffer.size(); ++i)
        buffer[i] = (uint8_t)(i * 31 + 7);
    double perSecond = RunsPerSecond([&] { step(buffer); });
    printf("%-44s %10.1f MB/s\n", name, perSecond * buffer.size() / 1e6);
}

int main() {
    PowModFigures("BignumPowMod 512-bit, 512-bit exponent", 512, 512, false);
    PowModFigures("BignumPowMod 2048-bit, e = 65537", 2048, 0, true);
    PowModFigures("BignumPowMod 1024-bit, 1024-bit exponent", 1024, 1024, false);

    StreamFigures("SHA-1 (16 KB buffers)", [](const std::vector<uint8_t>& b) {
        uint32_t digest[5];
        CryptDigest(CRYPT_ALG_SHA1, digest, (unsigned)b.size(), b.data());
        s_sink = s_sink + digest[0];
    });
    StreamFigures("SHA-256 (16 KB buffers)", [](const std::vector<uint8_t>& b) {
        uint8_t digest[32];
        CryptDigest(CRYPT_ALG_SHA256, digest, (unsigned)b.size(), b.data());
        s_sink = s_sink + digest[0];
    });
    static HCryptKey s_key;
    static TArray<uint8_t> s_out;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    s_key = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    StreamFigures("RC4 (16 KB buffers)", [](const std::vector<uint8_t>& b) {
        CryptKeyApply(s_key, &s_out, (unsigned)b.size(), b.data());
        s_sink = s_sink + s_out[0];
    });
    HandleClose(s_key);
    return 0;
}
