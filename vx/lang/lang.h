// Text languages as the user interface offers them: their names and the
// order in which they are listed.
#pragma once

#include "engine/text/textlang.h"

// Languages in the enumeration: every language with string files.
constexpr unsigned LANG_ENUM_COUNT = 12;

// The language at a position of the enumeration (position below
// LANG_ENUM_COUNT): the user's default language first, when it has string
// files, then the others in index order.
TextLanguage LangEnumGet(unsigned position);

// Text ids of a language's name, in the player's language and in its own;
// the no-text id for languages without string files.
uint32_t LangGetName(TextLanguage language);
uint32_t LangGetNativeName(TextLanguage language);

// The languages a stored second language setting may hold: 0 to 5 and 7.
bool LangIsValid(TextLanguage language);

// Builds the enumeration from the user's default language as userLanguage
// gives it.  Start-up does this with the OS layer's answer before any
// language is chosen; tests rebuild it with a language of their own.
void LangEnumBuild(int (*userLanguage)());
