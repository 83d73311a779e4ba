// Preference blocks as the tests build them: defaults, every preference at
// a random value, every one at its widest encoding, and an older account
// version, each behind the byte that chooses the location.
#include "fuzz/seed/seed.h"
#include "base/os/win32/osinputrec.h"
#include "vx/pref/preflocal.h"

#include <random>
#include <string>

// Turns the preference module's global state into seed files. main changes that state in stages,
// PrefBuildData writes one location's share of it into a block, and Write puts a byte in front, 1
// for the character location and 0 for the account one. PrefInitialize has to run first, and each
// stage starts from what the one before left set, so moving a stage changes the seeds after it.
static void Write(const char* dir, const char* name, unsigned location, const TArray<uint8_t>& block) {
    TArray<uint8_t> seed;
    seed.Add((uint8_t)(location == PREF_LOCATION_CHAR));
    seed.AddRange(block.Ptr(), block.Count());
    SeedWrite(dir, name, seed.Ptr(), seed.Count());
}

static void WriteBoth(const char* dir, const char* name) {
    TArray<uint8_t> block;
    std::string acct = std::string(name) + "-acct";
    std::string chr = std::string(name) + "-char";
    PrefBuildData(PREF_LOCATION_ACCT, &block);
    Write(dir, acct.c_str(), PREF_LOCATION_ACCT, block);
    PrefBuildData(PREF_LOCATION_CHAR, &block);
    Write(dir, chr.c_str(), PREF_LOCATION_CHAR, block);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    PrefInitialize();
    WriteBoth(dir, "defaults");

    std::mt19937 rng(23);
    for (unsigned i = 0; i < PREF_FLAGS; ++i)
        PrefSetFlag(i, rng() & 1);
    // The shift of 0 to 31 bits spreads the values over all magnitudes instead of leaving nearly
    // all of them huge.
    for (unsigned i = 0; i < PREF_VALUES; ++i)
        PrefSetValue(i, rng() >> (rng() % 32));
    PrefSetString(PREF_STRING_SLOT_ORDER, L"Orla;Brann;Isko");
    for (unsigned i = 0; i < PREF_WINDOWS; ++i) {
        // The remainder becomes a float before 300 is taken off, so x is a whole number from -300
        // to 299. The mask 0x3D never lets bit 1 through.
        float x = (float)(int)(rng() % 600) - 300;
        PrefSetWindow(i, PrefWindow{(uint32_t)(rng() & 0x3D), x, x / 2, x + 40, 90});
    }
    uint32_t map[KEYS];
    // Keys 0, 5, 10 and so on get a random value up to 255; the others keep their present mapping.
    for (unsigned i = 0; i < KEYS; ++i)
        map[i] = i % 5 ? PrefGetKeyMap()[i] : rng() & 0xFF;
    PrefSetKeyMap(KEYS, map);
    WriteBoth(dir, "random");

    // An account block of version 4: upgraded, then windows 18 and 56 reset.
    TArray<uint8_t> block;
    PrefBuildData(PREF_LOCATION_ACCT, &block);
    // Only the first byte changes, so the rest keeps the layout PrefBuildData has just written,
    // with the random values still in it.
    block[0] = 4;
    Write(dir, "version4-acct", PREF_LOCATION_ACCT, block);

    for (unsigned i = 0; i < PREF_VALUES; ++i)
        PrefSetValue(i, 0xFFFFFFFF);
    // The temporary string lives until the call returns, which keeps its c_str() pointer valid.
    // The flags are not set again, so this last pair still carries the random ones.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring(PREF_STRING_MAX_CHARS, L'\xFFFF').c_str());
    for (unsigned i = 0; i < PREF_WINDOWS; ++i)
        PrefSetWindow(i, PrefWindow{0x01, -30000, -30000, 60000, 60000});
    for (unsigned i = 0; i < KEYS; ++i)
        map[i] = 0xFFFF - i;
    PrefSetKeyMap(KEYS, map);
    WriteBoth(dir, "widest");
    return 0;
}
