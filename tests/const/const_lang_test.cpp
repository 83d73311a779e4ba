// Languages: the enumeration order under a user language, names and the
// second-setting check.
#include "base/os/win32/ossysdesc.h"
#include "consttest.h"
#include "vx/lang/lang.h"

#include <vector>
#include <windows.h>

using ConstLang = ConstChecks;

// LangEnumBuild replaces one shared order, which LangEnumGet then reads by index. The order stays
// until the next build, so a test that uses this has to rebuild it at the end.
static std::vector<TextLanguage> Enumeration(int (*userLanguage)()) {
    LangEnumBuild(userLanguage);
    std::vector<TextLanguage> order;
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        order.push_back(LangEnumGet(i));
    return order;
}

// The OS layer's answers for a German and a Portuguese (Brazil) locale.
static int GermanUser() { return OsLanguageFromLangId(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)); }
static int PortugueseUser() { return OsLanguageFromLangId(MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN)); }
static int AdditionalUser() { return TEXT_LANGUAGE_ADDITIONAL; }
// 12 lies in the gap between 10 and 17, so it matches no entry of the order.
static int NoLanguageUser() { return 12; }

TEST_F(ConstLang, EnumerationPutsTheUsersLanguageFirst) {
    using V = std::vector<TextLanguage>;
    // The user's language moves to the front and the others keep their relative order; 3 appears
    // once, not again at its old place.
    EXPECT_EQ(Enumeration(GermanUser), (V{3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}));
    // This locale moves nothing, so the default order remains.
    EXPECT_EQ(Enumeration(PortugueseUser), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}));
    EXPECT_EQ(Enumeration(AdditionalUser), (V{17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Enumeration(NoLanguageUser), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}));
    // Puts back the order for the real user language, since the table outlives this test.
    LangEnumBuild(OsGetUserLanguage);

    // An index past the end falls back to English after the check.
    EXPECT_CHECKS(EXPECT_EQ(LangEnumGet(LANG_ENUM_COUNT), TEXT_LANGUAGE_ENGLISH), "index < arrsize(s_langEnumLUT)");
}

TEST_F(ConstLang, NamesAndValidity) {
    EXPECT_EQ(LangGetName(TEXT_LANGUAGE_ENGLISH), 2563u);
    EXPECT_EQ(LangGetNativeName(TEXT_LANGUAGE_ENGLISH), 57796u);
    EXPECT_EQ(LangGetName(TEXT_LANGUAGE_JAPANESE), 57795u);
    EXPECT_EQ(LangGetNativeName(TEXT_LANGUAGE_RUSSIAN), 58782u);
    EXPECT_EQ(LangGetName(TEXT_LANGUAGE_ADDITIONAL), 2572u);
    EXPECT_EQ(LangGetNativeName(TEXT_LANGUAGE_ADDITIONAL), 57806u);
    // Numbers 11 to 16 belong to no language and give the empty text without failing a check.
    for (TextLanguage language = 11; language <= 16; ++language) {
        EXPECT_EQ(LangGetName(language), CONST_TEXT_NONE) << language;
        EXPECT_EQ(LangGetNativeName(language), CONST_TEXT_NONE) << language;
    }
    EXPECT_EQ(LangGetName(TEXT_LANGUAGES), CONST_TEXT_NONE);

    std::vector<TextLanguage> valid;
    // Runs two numbers past the end to show that these are refused as well.
    for (TextLanguage language = 0; language < TEXT_LANGUAGES + 2; ++language)
        if (LangIsValid(language))
            valid.push_back(language);
    EXPECT_EQ(valid, (std::vector<TextLanguage>{0, 1, 2, 3, 4, 5, 7}));
    // Having files is wider than being valid: 6, 8, 9, 10 and 17 have files but are missing from
    // the list above.
    for (TextLanguage language = 0; language < TEXT_LANGUAGES; ++language)
        EXPECT_EQ(TextLanguageHasFiles(language), language <= 10 || language == 17) << language;
}
