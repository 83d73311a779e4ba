// What each text language index stands for.  Only the languages that have
// string files can be chosen; the others exist so that tables indexed by
// language keep their rows.
#pragma once

#include "engine/text/text.h"

enum : TextLanguage {
    TEXT_LANGUAGE_ENGLISH             = 0,
    TEXT_LANGUAGE_KOREAN              = 1,
    TEXT_LANGUAGE_FRENCH              = 2,
    TEXT_LANGUAGE_GERMAN              = 3,
    TEXT_LANGUAGE_ITALIAN             = 4,
    TEXT_LANGUAGE_SPANISH             = 5,
    TEXT_LANGUAGE_CHINESE_TRADITIONAL = 6,
    TEXT_LANGUAGE_CHINESE_SIMPLIFIED  = 7,
    TEXT_LANGUAGE_JAPANESE            = 8,
    TEXT_LANGUAGE_POLISH              = 9,
    TEXT_LANGUAGE_RUSSIAN             = 10,
    // 11 to 16 have no string files.
    TEXT_LANGUAGE_ADDITIONAL          = 17,  // has string files; no locale maps to it
};

// String files of a language that has them.
constexpr unsigned TEXT_LANGUAGE_FILES = 99;

// True for 0 to 10 and 17, the languages with string files.
constexpr bool TextLanguageHasFiles(TextLanguage language) {
    return language <= TEXT_LANGUAGE_RUSSIAN || language == TEXT_LANGUAGE_ADDITIONAL;
}
