// Small helpers shared by the login and store code: the digests that stand
// for a password, the process's pool of random bytes, the password length
// rule and the territory tables.
#pragma once

#include <stdint.h>

constexpr unsigned GM_DIGEST_BYTES          = 20;
constexpr unsigned GM_DIGEST_PASSWORD_CHARS = 100;  // units of the password that count
constexpr unsigned GM_DIGEST_NAME_CHARS     = 63;   // units of the name that count
constexpr unsigned GM_PASSWORD_MIN_CHARS    = 7;
constexpr unsigned GM_TERRITORIES           = 7;
constexpr int      GM_TERRITORY_ANY_REGION0 = -2;   // any territory of region 0

// SHA-1 over the password's UTF-16 units followed by the name's with A-Z
// lowered, the words of the result in machine order like every SHA-1 digest
// of the crypt module.
void GmLoginDigest(const wchar_t* name, const wchar_t* password, uint8_t out[GM_DIGEST_BYTES]);
// SHA-1 of {u32 r, u32 value, digest}, little-endian.
void GmSaltedDigest(uint32_t r, uint32_t value, const uint8_t digest[GM_DIGEST_BYTES], uint8_t out[GM_DIGEST_BYTES]);

// Mixes the buffer's bytes into the process's pool and XORs fresh random
// bytes into the buffer.  Every fill also takes 20 bytes of the system's
// random source, so the output is unpredictable whatever the buffer held.
void GmRandomFill(unsigned bytes, void* buffer);
void GmRandomSeed(void* buffer4);

// At least GM_PASSWORD_MIN_CHARS characters.
bool GmPasswordLengthOk(const wchar_t* password);

bool            GmTerritorySameRegion(int a, int b);
unsigned        GmDistrictLanguageValid(int territory, unsigned language);
const unsigned* GmDistrictLanguages(int territory, unsigned* count);

// Test seam: what a fill stirs into the pool besides the buffer.  Null
// restores the system's sources; the previous procedure is returned.
struct GmRandomSources {
    uint32_t timeMs;
    uint32_t fileTimeLow;
    uint32_t ioCounter4;
    uint32_t ioCounter5;
    uint8_t  system[20];
};
typedef void (*GmRandomSourcesProc)(GmRandomSources* sources);
GmRandomSourcesProc GmRandomSetSources(GmRandomSourcesProc proc);
// Test seam: exchanges the pool's 20 bytes with `pool`.
void GmRandomSwapPool(uint8_t pool[20]);
