/*
 * Supplies the text ids of language names and an enumeration of the selectable languages that
 * starts with the user's own. The enumeration is built once at startup from the system language
 * and then read by position, while names are looked up by language value.
 */
#include "vx/lang/lang.h"

#include "base/os/win32/ossysdesc.h"
#include "vx/const/const.h"

namespace {

struct LangNames {
    uint32_t name;
    uint32_t nativeName;
};

const LangNames s_langNames[] = {
#include "vx/lang/langdata.inc"
};
// Rows are indexed directly by language value, so their order matters as well as their number.
static_assert(arrsize(s_langNames) == TEXT_LANGUAGES, "one row per language");

// The languages with string files in index order.
const TextLanguage s_langOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
static_assert(arrsize(s_langOrder) == LANG_ENUM_COUNT, "enumeration count");

TextLanguage s_langEnumLUT[LANG_ENUM_COUNT];

// Built before main, so the table is ready before any language is chosen.
struct LangStartup {
    LangStartup() { LangEnumBuild(OsGetUserLanguage); }
} s_langStartup;

}  // namespace

void LangEnumBuild(int (*userLanguage)()) {
    int language = userLanguage();
    // A negative or unlisted language leaves this at 0, so the table keeps the plain order.
    unsigned first = 0;
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        if (language >= 0 && s_langOrder[i] == (TextLanguage)language)
            first = i;
    unsigned position = 0;
    s_langEnumLUT[position++] = s_langOrder[first];
    // The chosen entry is skipped here because it is already in front: language 17 gives 17, 0, 1
    // and so on up to 10, filling all 12 places.
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        if (i != first)
            s_langEnumLUT[position++] = s_langOrder[i];
}

TextLanguage LangEnumGet(unsigned position) {
    if (!CONST_CHECK_TEXT(position < arrsize(s_langEnumLUT), "index < arrsize(s_langEnumLUT)"))
        return TEXT_LANGUAGE_ENGLISH;
    return s_langEnumLUT[position];
}

uint32_t LangGetName(TextLanguage language) {
    return language < TEXT_LANGUAGES ? s_langNames[language].name : CONST_TEXT_NONE;
}

uint32_t LangGetNativeName(TextLanguage language) {
    return language < TEXT_LANGUAGES ? s_langNames[language].nativeName : CONST_TEXT_NONE;
}

bool LangIsValid(TextLanguage language) {
    // This test does not read s_langOrder, so a change to that list does not reach it.
    return language <= TEXT_LANGUAGE_SPANISH || language == TEXT_LANGUAGE_CHINESE_SIMPLIFIED;
}
