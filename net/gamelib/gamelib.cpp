/*
 * Hashes credentials in fixed-size stack buffers and answers territory questions from small
 * constant tables. The functions keep nothing between calls, so they can run in any order; the
 * salted digest takes a 20-byte digest of the size the login digest yields. A territory number is
 * range-checked before it indexes the region table.
 */
#include "net/gamelib/gamelib.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <string.h>

static_assert(sizeof(wchar_t) == 2, "digests hash UTF-16 units");

void GmLoginDigest(const wchar_t* name, const wchar_t* password, uint8_t out[GM_DIGEST_BYTES]) {
    ASSERT(name && password && out);
    wchar_t buffer[GM_DIGEST_PASSWORD_CHARS + GM_DIGEST_NAME_CHARS + 1];
    unsigned count1 = StrCopyLen(buffer, password, GM_DIGEST_PASSWORD_CHARS + 1);
    // The name starts on the password's terminator, so no separator is hashed: "Secret77" and
    // "Bob" give "Secret77bob", 11 units or 22 bytes.
    unsigned count2 = StrCopyLen(buffer + count1, name, GM_DIGEST_NAME_CHARS + 1);
    // Starting at count1 folds the name only; the password stays case-sensitive.
    for (unsigned i = count1; i < count1 + count2; ++i) {
        if (buffer[i] >= L'A' && buffer[i] <= L'Z')
            buffer[i] = (wchar_t)(buffer[i] + (L'a' - L'A'));
    }
    CryptDigest(CRYPT_ALG_SHA1, out, (count1 + count2) * sizeof(wchar_t), buffer);
    memset(buffer, 0, sizeof(buffer));
}

void GmSaltedDigest(uint32_t r, uint32_t value, const uint8_t digest[GM_DIGEST_BYTES], uint8_t out[GM_DIGEST_BYTES]) {
    ASSERT(digest && out);
    uint8_t record[8 + GM_DIGEST_BYTES];
    memcpy(record, &r, 4);
    memcpy(record + 4, &value, 4);
    memcpy(record + 8, digest, GM_DIGEST_BYTES);
    CryptDigest(CRYPT_ALG_SHA1, out, sizeof(record), record);
}

bool GmPasswordLengthOk(const wchar_t* password) {
    return password && StrLen(password) >= GM_PASSWORD_MIN_CHARS;
}

namespace {

const uint8_t  s_regions[GM_TERRITORIES] = { 0, 0, 0, 0, 0, 6, 7 };
const unsigned s_districtLanguages2[]     = { 0, 2, 3, 4, 5, 9, 10 };
const unsigned s_districtLanguageDefault  = 0;
constexpr int  GM_TERRITORY_MULTILINGUAL  = 2;

bool GmTerritoryValid(int territory) {
    return territory >= 0 && territory < (int)GM_TERRITORIES;
}

}  // namespace

bool GmTerritorySameRegion(int a, int b) {
    if (!GmTerritoryValid(a))
        return false;
    // Tested before b's range check, which would refuse -2. The wildcard works only as b; passed
    // as a it answers false.
    if (b == GM_TERRITORY_ANY_REGION0)
        return s_regions[a] == 0;
    return GmTerritoryValid(b) && s_regions[a] == s_regions[b];
}

const unsigned* GmDistrictLanguages(int territory, unsigned* count) {
    ASSERT(count);
    if (territory == GM_TERRITORY_MULTILINGUAL) {
        *count = sizeof(s_districtLanguages2) / sizeof(s_districtLanguages2[0]);
        return s_districtLanguages2;
    }
    *count = 1;
    return &s_districtLanguageDefault;
}

// Answers the language itself when listed, else 0: for territory 2, 9 gives 9 and 6 gives 0.
unsigned GmDistrictLanguageValid(int territory, unsigned language) {
    if (territory != GM_TERRITORY_MULTILINGUAL)
        return 0;
    for (unsigned l : s_districtLanguages2) {
        if (l == language)
            return language;
    }
    return 0;
}
