// Message-of-the-day files as ProfileSave writes them, each after the
// 12-byte header of the target (region, language, date), and an agreement
// text with its mark.
#include "base/rtl/profile.h"
#include "fuzz/host/hostfile.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>
#include <string>

// The three header fields are copied in the machine's own byte order at offsets 0, 4 and 8, and
// the body follows unchanged from offset 12.
static void Write(const char* dir, const char* name, int32_t region, uint32_t language, uint32_t date,
                  const void* body, size_t bytes) {
    std::string data(12, '\0');
    memcpy(&data[0], &region, 4);
    memcpy(&data[4], &language, 4);
    memcpy(&data[8], &date, 4);
    data.append((const char*)body, bytes);
    SeedWrite(dir, name, data.data(), data.size());
}

// Closes the profile, so the caller needs a new one for the next seed. Every call goes through the
// same host file name, and a failed save ends the program before an earlier file's contents could
// be written as this seed.
static void Save(const char* dir, const char* name, HProfile profile, int32_t region, uint32_t language) {
    if (!ProfileSave(profile, L"seed.ini"))
        exit(1);
    HandleClose(profile);
    size_t         bytes;
    const uint8_t* data = HostFileGet(L"seed.ini", &bytes);
    // A date in late December 2026 (see the target's scale).
    Write(dir, name, region, language, 0x77640543u, data, bytes);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"Update", L"header", L"Winter update", 0);
    ProfileSetString(profile, L"Update", L"text", L"New maps, <a=http://news.vexholm.test/winter>more</a>", 0);
    ProfileSetString(profile, L"Europe", L"exact", L"LangGerman LocEurope", 0);
    ProfileSetString(profile, L"Europe", L"header", L"Servertausch", 0);
    // The two names are parted by a tab here and by a space in the Europe section.
    ProfileSetString(profile, L"Either", L"partial", L"LangFrench\tLangGerman", 0);
    ProfileSetString(profile, L"Either", L"text", L"<a=file:///C:/x.exe>x</a>", 0);
    // This section has a condition but neither header nor text.
    ProfileSetString(profile, L"Broken", L"exact", L"LangKlingon", 0);
    ProfileSetString(profile, L"ChatFilter", L"Censor", L"word", 0);
    Save(dir, "motd", profile, 2, 3);

    profile = ProfileCreate();
    ProfileSetString(profile, L"Korea", L"partial", L"LocKorea LocJPN", 0);
    ProfileSetString(profile, L"Korea", L"header", L"\uD55C", 0);
    Save(dir, "korea", profile, 1, 1);

    const uint16_t eula[] = {0xFEFF, 'T', 'e', 'r', 'm', 's', '\r', '\n', '1', '.', ' ', 'P', 'l', 'a', 'y'};
    // Written directly, as this text is no profile. The size is in bytes and there is no closing
    // zero: 15 units make 30 bytes, 42 with the header.
    Write(dir, "eula", -1, 11, 0, eula, sizeof(eula));
    return 0;
}
