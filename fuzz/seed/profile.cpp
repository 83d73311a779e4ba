// Profiles written by ProfileSave (UTF-16 with its mark), and the same texts
// in the ANSI code page as a hand-edited file would be.
#include "base/rtl/profile.h"
#include "fuzz/host/hostfile.h"
#include "fuzz/seed/seed.h"

#include <string.h>

static void Save(const char* dir, const char* name, HProfile profile) {
    if (!ProfileSave(profile, L"seed.ini"))
        exit(1);
    HandleClose(profile);
    size_t bytes;
    const uint8_t* data = HostFileGet(L"seed.ini", &bytes);
    SeedWrite(dir, name, data, bytes);

    // ANSI: every unit below 0x100 as one byte, without the mark.
    char* ansi = (char*)malloc(bytes / 2);
    size_t n = 0;
    for (size_t i = 2; i + 1 < bytes; i += 2)
        if (!data[i + 1] && data[i])
            ansi[n++] = (char)data[i];
    char ansiName[64];
    snprintf(ansiName, sizeof(ansiName), "%s-ansi", name);
    SeedWrite(dir, ansiName, ansi, n);
    free(ansi);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"Video", L"Mode", L"windowed", 0);
    ProfileSetUnsigned(profile, L"Video", L"Width", 1024, 0);
    ProfileSetString(profile, L"Video", L"Gamma", L"1.25", 0);
    ProfileSetString(profile, L"Net", L"Port", L"0x17F0", 0);
    ProfileSetString(profile, L"Net", L"Retry", L"-3", 0);
    ProfileSetString(profile, L"Net", L"Servers", L"alpha", 0);
    ProfileSetString(profile, L"Net", L"Servers", L" beta, gamma ", 2);
    ProfileSetString(profile, L"Net", L"Servers", L"d\u00e9j\u00e0 vu ; not a comment", 3);
    ProfileSetString(profile, L"", L"Top", L"010", 0);
    Save(dir, "settings", profile);

    profile = ProfileCreate();
    ProfileSetString(profile, L"Keys", L"Quote", L"line\none", 0);
    ProfileSetString(profile, L"Keys", L"Empty", L"", 1);
    Save(dir, "quoted", profile);
    return 0;
}
