// Language fix-ups: the last step of decoding.  A fully resolved coded string
// (literal segments only) carries bracketed tags such as [the], [s], [m] or
// [sep]; TextFixupApply replaces them by articles, plural endings, particles,
// digit separators and escapes that agree with the words around them.
//
// A tag's name is the text between its brackets; a quoted tag (its last
// character before "]" a double quote) is named up to and including its first
// double quote, and the text between the two quotes is its argument.
#pragma once

#include "base/rtl/array.h"
#include "engine/text/text.h"

#include <stdint.h>

enum : uint32_t {
    FIXUP_TYPE_BOUNDARY = 0,
    FIXUP_TYPE_ESCAPE   = 1,
    FIXUP_TYPE_REPLACE  = 2,
    FIXUP_TYPE_PLURAL   = 3,
    FIXUP_TYPE_MARKER   = 4,
    FIXUP_TYPE_ARTICLE  = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// Position of a tag: directly after a word character, not, or either.
enum : uint32_t {
    FIXUP_POS_SUFFIX = 0,
    FIXUP_POS_PREFIX = 1,
    FIXUP_POS_ANY    = 2,
};

// Language of a row that serves every language.
constexpr uint32_t FIXUP_LANGUAGE_ANY = TEXT_LANGUAGES;

// Case-insensitive hashes (StrHashI) of the tag names the engine acts on.
enum : uint32_t {
    FIXUP_MARKER_MASCULINE_SELECTOR = 0x0477E01A,
    FIXUP_MARKER_M                  = 0x0B81B762,
    FIXUP_MARKER_PROPER             = 0x0C5AEFEC,
    FIXUP_MARKER_U                  = 0x0EE05402,
    FIXUP_PLURAL_E                  = 0x0EE05432,
    FIXUP_PARTICLE_GWA_WA           = 0x0F42F2A2,
    FIXUP_ARTICLE_EINEM             = 0x16B35BF5,
    FIXUP_MARKER_PN                 = 0x1BFFDE88,
    FIXUP_MARKER_PF                 = 0x25A194EB,
    FIXUP_ARTICLE_DEN               = 0x2BF9BD5E,
    FIXUP_ARTICLE_AN                = 0x2D1887E4,
    FIXUP_MARKER_NOSEP              = 0x2F8DE7BE,
    FIXUP_PLURAL_S                  = 0x33A5EAC2,
    FIXUP_PLURAL_UNDERSCORE         = 0x37CA9163,
    FIXUP_MARKER_F                  = 0x41CD9892,
    FIXUP_ESCAPE_RBRACKET           = 0x45FB21B0,
    FIXUP_PARTICLE_EUN_NEUN         = 0x46E6B73D,
    FIXUP_PLURAL_EN                 = 0x47988030,
    FIXUP_ARTICLE_UN                = 0x47988080,
    FIXUP_MARKER_PLUR               = 0x48D633B8,
    FIXUP_PLURAL_A                  = 0x5B0236BF,
    FIXUP_ARTICLE_EINES             = 0x5EAF9055,
    FIXUP_ARTICLE_EL                = 0x66DDF346,
    FIXUP_ESCAPE_LBRACKET           = 0x69D5F712,
    FIXUP_PLURAL_HI                 = 0x6E0D3F25,
    FIXUP_PLURAL_I                  = 0x6F0D9D1D,
    FIXUP_PARTICLE_EURO_RO          = 0x733972C1,
    FIXUP_PLURAL_ER                 = 0x7754090C,
    FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 0x782D2CF2,
    FIXUP_ARTICLE_DER               = 0x7A253792,
    FIXUP_MARKER_FEMININE_SELECTOR  = 0x7E23DCAA,
    FIXUP_REPLACE_FEMININE          = 0x81FF8DB2,  // [f:"word"]
    FIXUP_ARTICLE_DES               = 0x820B988D,
    FIXUP_ARTICLE_EINEN             = 0x86A175A2,
    FIXUP_ESCAPE_NULL               = 0x9439A742,
    FIXUP_N                         = 0x9BB7CEB3,  // German plural "n", neuter marker
    FIXUP_MARKER_SING               = 0x9F439ECD,
    FIXUP_ARTICLE_LE                = 0x9FAFBBCC,
    FIXUP_MARKER_P                  = 0x9FFDDB59,
    FIXUP_PLURAL_ES                 = 0xAF66AC63,
    FIXUP_ARTICLE_EIN               = 0xB3910700,
    FIXUP_ARTICLE_THE               = 0xC067241E,
    FIXUP_PLURAL_AL                 = 0xCFDDB272,
    FIXUP_MARKER_PM                 = 0xD2D31168,
    FIXUP_ARTICLE_DEM               = 0xDBEFE72D,
    FIXUP_PARTICLE_I_GA             = 0xE55CD33A,
    FIXUP_ARTICLE_IL                = 0xE7DD7DAA,
    FIXUP_PLURAL_QUOTED             = 0xE87B47C7,  // ["word"]
    FIXUP_BOUNDARY_B                = 0xE87B47E7,
    FIXUP_PARTICLE_EUL_REUL         = 0xF29C088E,
    FIXUP_PLURAL_PL                 = 0xF327AD12,  // [pl:"word"]
    FIXUP_PLURAL_X                  = 0xF86832CC,
};

// Names of the two gender selectors, as string files write them: any names
// whose hashes are the selectors' keys serve.
constexpr const wchar_t* FIXUP_NAME_MASCULINE_SELECTOR = L"bvsoh\uB90A";
constexpr const wchar_t* FIXUP_NAME_FEMININE_SELECTOR  = L"gqdyoqc";

struct TextFixupEntry {
    uint32_t language;  // 0 to 17, or FIXUP_LANGUAGE_ANY
    uint32_t type;      // FIXUP_TYPE_*
    uint32_t fixup;     // StrHashI of the tag's name; the table's sort key
    uint32_t position;  // FIXUP_POS_*
};

enum : uint32_t {
    SPAN_TYPE_FIXUP  = 0,  // "[" ... "]"
    SPAN_TYPE_MARKUP = 1,  // "<" ... ">", copied through
    SPAN_TYPE_WORD   = 2,
    SPAN_TYPE_TEXT   = 3,
};

struct TextFixupSpan {
    const wchar_t*        start;
    const wchar_t*        last;  // the span's last character (included)
    uint32_t              type;  // SPAN_TYPE_*
    const TextFixupEntry* fixupData;  // a fix-up span's resolving row
};

// The first row with this hash that serves the language (or is
// FIXUP_LANGUAGE_ANY, or the language asked for is) at the position (or
// either is FIXUP_POS_ANY); null when none.  Rows live for the program.
const TextFixupEntry* TextFixupLookup(uint32_t fixup, uint32_t language, uint32_t position);

// Empties output and writes the display text of a resolved coded string
// into it, zero-terminated.  An unrecognised tag is logged and shown as it
// stands.  feminine (0 or 1) picks the feminine forms when no selector does.
void TextFixupApply(TArray<wchar_t>* output, const wchar_t* codedString, TextLanguage language,
                    uint32_t feminine);
