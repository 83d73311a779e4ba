// Word lists written by ProfileSave as a player's file would be, each behind
// a chat line that some of its entries match; and one in the ANSI code page.
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "fuzz/host/hostfile.h"
#include "fuzz/seed/seed.h"

#include <string>
#include <utility>

// Builds seeds that put a chat line in front of a word list which has been through a real profile
// save. Seed fills a profile, saves it as seed.ini, fetches the bytes back through HostFileGet and
// appends them to the encoded line. The calls in main share that one file name, so each reads its
// file back before the next one saves.
static void Seed(const char* dir, const char* name, const wchar_t* line,
                 std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries, bool ansi = false) {
    HProfile profile = ProfileCreate();
    for (const auto& entry : entries)
        ProfileSetString(profile, L"ChatFilter", entry.first, entry.second, 0);
    ProfileSetString(profile, L"Other", L"Ignored", L"Suppress", 0);
    if (!ProfileSave(profile, L"seed.ini"))
        exit(1);
    HandleClose(profile);
    size_t bytes;
    const uint8_t* file = HostFileGet(L"seed.ini", &bytes);
    // The length is one byte and counts units, not bytes, so a line can have at most 255 units:
    // "xaby and AB." gives 12, followed by 24 bytes.
    std::string data(1, (char)StrLen(line));  // no std::wstring: wchar_t is 16-bit here
    for (const wchar_t* ch = line; *ch; ++ch) {
        data += (char)(*ch & 0xFF);
        data += (char)((uint16_t)*ch >> 8);
    }
    if (ansi) {
        // Starts at 2 to pass over the file's first unit, then keeps the low byte of units whose
        // high byte is zero; other units are dropped, not converted.
        for (size_t i = 2; i + 1 < bytes; i += 2)
            if (!file[i + 1] && file[i])
                data += (char)file[i];
    } else {
        data.append((const char*)file, bytes);
    }
    SeedWrite(dir, name, data.data(), data.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "censor", L"xaby and AB.", { { L"ab", L"Censor" } });
    Seed(dir, "word", L"ab. xaby \"ab\"", { { L"ab", L"Censor,Word" }, { L"cd", L"Kick" } });
    Seed(dir, "suppress", L"say CD twice", { { L"zz", L"Censor" }, { L"cd", L"Suppress" } });
    Seed(dir, "mixed", L"abcd <ab> -ab-", { { L"ab", L"" }, { L"cd", L"censor,WORD" }, { L"x y", L"Suppress,Word" } });
    Seed(dir, "dash", L"ab-cd xab--cd", { { L"ab", L"Censor" }, { L"--c", L"Censor" }, { L"-cd", L"Suppress,Word" } });
    Seed(dir, "ansi", L"Vexholm ab", { { L"vex", L"Censor" }, { L"ab", L"Suppress,Word" } }, true);
    return 0;
}
