// Profiles from arbitrary bytes: the bytes as a profile file (so the text
// layer's UTF-16 / ANSI decision runs too) and as raw UTF-16 units through
// ProfileParseText.  Every section, key and item is then read through each
// getter, and the profile is saved and the saved file parsed again.
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/err.h"
#include "fuzz/host/hostfile.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

constexpr unsigned FUZZ_ITEMS = 8;

static void ReadAll(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
            for (unsigned i = 0; i < FUZZ_ITEMS; ++i) {
                const wchar_t* item = ProfileGetString(profile, section, key, nullptr, i);
                if (!item)
                    continue;
                ASSERT_TEXT(item[0], "items are never empty texts");
                ProfileGetInt(profile, section, key, 0, i);
                ProfileGetUnsigned(profile, section, key, 0, i);
                ProfileGetFloat(profile, section, key, 0.0f, i);
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    HostFileSet(L"fuzz.ini", data, size);
    HProfile profile = ProfileCreate();
    ASSERT_TEXT(ProfileAddFile(profile, L"fuzz.ini"), "an in-memory file opens");

    // The raw units, exactly sized, after the file's text.
    unsigned units = (unsigned)(size / 2);
    wchar_t* text = (wchar_t*)malloc(units ? units * sizeof(wchar_t) : 1);
    memcpy(text, data, units * sizeof(wchar_t));
    ProfileParseText(profile, text, units);
    free(text);
    ReadAll(profile);

    ASSERT_TEXT(ProfileSave(profile, L"saved.ini"), "a profile saves");
    HandleClose(profile);
    profile = ProfileCreate();
    ProfileAddFile(profile, L"saved.ini");
    ReadAll(profile);
    HandleClose(profile);
    return 0;
}
