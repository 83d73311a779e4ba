// Text constants: the string files of each language, the ids the client may
// not encode, and the embedded texts shown before any string file can be read.
#pragma once

#include <stdint.h>

// Rows of the string-file table and files in each row.
constexpr unsigned CONST_TEXT_FILE_LANGUAGES = 18;
constexpr unsigned CONST_TEXT_FILES          = 99;
// Words of the encrypted-id mask and the text ids it covers.
constexpr unsigned CONST_TEXT_MASK_WORDS = 3135;
constexpr uint32_t CONST_TEXT_MASK_IDS   = 100298;
// Embedded texts and the languages they are written in (0 to 10).
constexpr unsigned TEXTEMBS          = 72;
constexpr unsigned TEXTEMB_VARIANTS  = 11;

// The string files of a language (below CONST_TEXT_FILE_LANGUAGES):
// CONST_TEXT_FILES archive-file paths, all null for a language without files.
const wchar_t* const* ConstTextGetFileIds(unsigned language);

// Bit i % 32 of word i / 32 is set for text id i whose string only the server
// may name; start-up hands it to TextSetEncryptedMask with CONST_TEXT_MASK_IDS.
const uint32_t* ConstTextGetEncryptedMask();

// Embedded text textEmb (below TEXTEMBS) in the ANSI code page of its
// language: the user's language when the system's code page can show it,
// else English.
const char* ConstTextEmbGet(unsigned textEmb);
// The language variant for a code-page class (OsCodePageToLanguage) and a
// default language (OsGetUserLanguage).
unsigned ConstTextEmbVariant(int codePageClass, int language);
// One variant (below TEXTEMB_VARIANTS) of an embedded text.
const char* ConstTextEmbGetVariant(unsigned textEmb, unsigned variant);
