/*
 * Checks the system record under Wine, then the mappings from code page, language and country to
 * small class numbers. The record tests compare raw bytes and named fields with fixed values or
 * with what /proc/cpuinfo reports. Sound info outlives the call that sets it and shows up in later
 * full descriptions, so the test that sets it blanks it at the end. The locale tests pin the
 * mappings with tables, then require the user-level getters to agree with them.
 */
#include "vxtest.h"
#include "base/os/win32/ossysdesc.h"

#include <windows.h>

#include <string.h>
#include <string>

// The host's processor vendor as Linux reports it (Wine maps "/" to Z:).
static std::string HostCpuVendor() {
    std::string info = TestReadFile(L"Z:\\proc\\cpuinfo");
    size_t at = info.find("vendor_id");
    // An empty result makes the caller skip its vendor and processor count checks.
    if (at == std::string::npos)
        return "";
    at = info.find(':', at) + 1;
    while (info[at] == ' ' || info[at] == '\t')
        ++at;
    return info.substr(at, info.find('\n', at) - at);
}

static unsigned HostCpuCount() {
    std::string info = TestReadFile(L"Z:\\proc\\cpuinfo");
    unsigned n = 0;
    // Matches only at the start of a line; the step of 10 is the length of "\nprocessor".
    for (size_t at = 0; (at = info.find("\nprocessor", at)) != std::string::npos; at += 10)
        ++n;
    // An entry at the very start has no newline before it, so four processors count as 3 + 1.
    return n + (info.rfind("processor", 0) == 0);
}

TEST(OsSystemDescription, DescribesThisMachine) {
    OsSystemDescription d;
    // The filler exposes any byte the call leaves unwritten, which the zero checks below rely on.
    memset(&d, 0xAB, sizeof(d));
    OsGetSystemDescription(&d);
    const uint8_t* bytes = (const uint8_t*)&d;
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    // Little-endian 16-bit value, 92 = 0x5C, the same bound where the zero tail ends below.
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 92);
    EXPECT_EQ(bytes[5], 0);

    std::string vendor = HostCpuVendor();
    if (!vendor.empty()) {
        EXPECT_EQ(std::string(d.cpuVendor, 12), vendor);
        unsigned cpus = HostCpuCount();
        EXPECT_EQ(d.processors, cpus > 255 ? 255 : cpus);
    }
    EXPECT_TRUE(d.cpuFeatures & OS_CPU_FEATURE_SSE2);  // every x86_64 processor
    if (d.cpuFeatures & OS_CPU_FEATURE_TSC)
        EXPECT_GT(d.cpuMhz, 100);
    else
        EXPECT_EQ(d.cpuMhz, 0);
    EXPECT_GE(d.osMajor, 5);
    EXPECT_GT(d.memoryMb, 0);
    EXPECT_EQ(d.directXLevel, 0x9020);  // Wine ships d3d9.dll with a version
    EXPECT_EQ(d.systemFlags & ~0xFu, 0u);
    for (int i = 48; i < 92; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(OsSystemDescription, SoundInfoIsCopiedAndCut) {
    OsSetSoundInfo("A sound device with a very long name", "Vendor with a long name", 64, 32, 2);
    OsSystemDescription d;
    OsGetSystemBasics(&d);  // the cheap part never carries it
    EXPECT_EQ(d.soundName[0], 0);
    OsGetSystemDescription(&d);
    // 23 characters survive here and 15 in the vendor, each followed by a terminator.
    EXPECT_STREQ(d.soundName, "A sound device with a v");
    EXPECT_STREQ(d.soundVendor, "Vendor with a l");
    // 2 | 0x400 | 0x200000 = 0x200402.
    EXPECT_EQ(d.soundCaps, 2u | 64u << 4 | 32u << 16);
    // A shorter name leaves nothing of the longer one in the record.
    OsSetSoundInfo("B", "", 0, 0, 0);
    memset(&d, 0xAB, sizeof(d));
    OsGetSystemDescription(&d);
    // Compares the whole array, so leftovers behind the terminator fail too.
    EXPECT_EQ(std::string(d.soundName, sizeof(d.soundName)), std::string("B") + std::string(sizeof(d.soundName) - 1, '\0'));
    EXPECT_EQ(std::string(d.soundVendor, sizeof(d.soundVendor)), std::string(sizeof(d.soundVendor), '\0'));
    OsSetSoundInfo("", "", 0, 0, 0);
}

TEST(OsLocale, LanguageTables) {
    const struct {
        unsigned codePage;
        int      cls;
    } pages[] = {{932, 5}, {936, 4}, {949, 2}, {950, 3}, {1250, 6}, {1251, 7}, {1252, 1}, {1253, 0}, {65001, 0}, {0, 0}};
    for (const auto& p : pages)
        EXPECT_EQ(OsCodePageClass(p.codePage), p.cls) << p.codePage;

    const struct {
        uint16_t primary, sub;
        int      language;
    } langs[] = {
        {3, 1, 5},  {10, 1, 5}, {10, 3, 5}, {45, 1, 5}, {86, 1, 5},   // Catalan, Spanish, Basque, Galician
        {4, 2, 7},  {4, 4, 7},                                          // Chinese: PRC, Singapore
        {4, 1, 6},  {4, 3, 6},  {4, 5, 6},                              // Taiwan, Hong Kong, Macau
        {7, 1, 3},  {12, 1, 2}, {16, 1, 4}, {17, 1, 8}, {18, 1, 1},
        {21, 1, 9}, {25, 1, 10}, {9, 1, 0}, {9, 2, 0},  {19, 1, 0},   // English and any other: 0
    };
    // For primary 4 the sublanguage decides: {4, 2} packs to 0x0804 and gives 7, {4, 1} to 0x0404
    // and gives 6.
    for (const auto& l : langs)
        EXPECT_EQ(OsLanguageFromLangId(MAKELANGID(l.primary, l.sub)), l.language) << l.primary << "/" << l.sub;

    // Countries without a region give -1, since 0 is a real region.
    for (auto [country, region] : {std::pair{1, 0}, {2, 0}, {82, 1}, {44, -1}, {0, -1}})
        EXPECT_EQ(OsRegionFromCountry(country), region) << country;
}

TEST(OsLocale, ThisUserIsConsistent) {
    EXPECT_EQ(OsGetUserLanguage(), OsLanguageFromLangId(GetUserDefaultLangID()));
    EXPECT_EQ(OsCodePageToLanguage(), OsCodePageClass(GetACP()));
    // The country code arrives as decimal text; if the query fails, the empty string converts to
    // 0.
    wchar_t country[16] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 16);
    EXPECT_EQ(OsGetUserRegion(), OsRegionFromCountry(_wtoi(country)));
}
