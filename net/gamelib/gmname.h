// What players type before it is sent: character names, guild names and
// guild tags in five script modes, e-mail addresses used as login names, and
// chat text.  Pure functions over UTF-16 text; each writes a cleaned copy in
// which every offending unit is "#" and reports what is wrong as flags, which
// the user interface turns into messages.  No input makes them assert: the
// assertions are on the caller's arguments only.
#pragma once

#include <stdint.h>

// Name modes: the script a name is written in.
enum : unsigned {
    NAME_MODE_CHS     = 0,  // Simplified Chinese
    NAME_MODE_CHT     = 1,  // Traditional Chinese
    NAME_MODE_ENGLISH = 2,  // Latin letters
    NAME_MODE_JPN     = 3,
    NAME_MODE_KOR     = 4,
    NAME_MODES        = 5,
};

// Rule bits of a mode's rules word.
enum : unsigned {
    NAME_RULE_FLAG_MAXIMUM_CHARS    = 0x01,
    NAME_RULE_FLAG_MINIMUM_CHARS    = 0x02,
    NAME_RULE_FLAG_NATIVE_CHAR      = 0x04,  // at least one character of the script
    NAME_RULE_FLAG_TWO_WORDS        = 0x08,  // English
    NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10,
    NAME_RULE_FLAG_NO_DIGITS        = 0x20,
    NAME_RULE_FLAG_NO_BLANKS        = 0x40,
    NAME_RULE_FLAGS_ENGLISH_FORCE   = 0x33,
    NAME_RULE_FLAGS_CHS_FORCE       = 0x73,
    NAME_RULE_FLAGS_CHT_FORCE       = 0x73,
    NAME_RULE_FLAGS_JPN_FORCE       = 0x73,
};

// Option bits of a validation.
enum : unsigned {
    NAME_OPTION_ONE_WORD     = 0x01,  // English: a single word is enough
    NAME_OPTION_CAPITALS     = 0x02,  // capitals anywhere; the text counts as preceded by an other-character
    NAME_OPTION_NATIVE_SINGLE = 0x04, // native characters take one position, not two
};

// Failure bits (failedRuleFlags).
enum : unsigned {
    NAME_FAIL_TOO_LONG  = 0x01,  // or cut
    NAME_FAIL_TOO_SHORT = 0x02,
    NAME_FAIL_NO_NATIVE = 0x04,  // or empty, in the Chinese, Japanese and Korean modes
    NAME_FAIL_ONE_WORD  = 0x08,  // or empty, in English
    NAME_FAIL_CHARACTER = 0x10,  // forbidden, or in a forbidden position
    NAME_FAIL_DIGITS    = 0x20,
    NAME_FAIL_BLANKS    = 0x40,
};

constexpr unsigned GM_NAME_TOO_SHORT = 27;  // GmNameNormalize

// Capitalises each word (ASCII letters), drops leading and trailing blanks and
// makes each run of blanks between words one U+0020, in place.  0, or
// GM_NAME_TOO_SHORT when fewer than two non-blank characters remain.
unsigned GmNameNormalize(wchar_t* name);

unsigned GmNameGetRules(unsigned mode);  // 0 for a mode outside 0..4
unsigned GmGuildTagRules(unsigned mode);

// The modes offered in a territory, and its native mode (one); territories
// outside 0..6 count as 0.
const unsigned* GmNameModesOfTerritory(int territory, unsigned* nameModeCount);
const unsigned* GmNativeNameMode(int territory, unsigned* nameModeCount);

// Limits in positions; 0..0 for a mode outside 0..4.
void GmNameGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax);
void GmGuildNameGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax);
void GmGuildTagGetLengthLimits(unsigned mode, unsigned* cchMin, unsigned* cchMax);

// Copies at most cchMaxDst units of src to dst (always terminated), each
// offending unit as "#", and sets the failure bits; vacantEnglishCount is how
// many one-position characters still fit.  Results are the same whatever
// dst held.
void GmNameValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                    unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmGuildNameValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                         unsigned* failedRuleFlags, unsigned* vacantEnglishCount);
void GmGuildTagValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned nameMode,
                        unsigned* failedRuleFlags, unsigned* vacantEnglishCount);

// E-mail addresses.
enum : unsigned {
    GM_EMAIL_NO_DOT    = 0x02,  // the pattern is "*@*" instead of "*@*.*"
    GM_EMAIL_BACKSLASH = 0x04,  // "\" stands for "@"; ";" and "\" are valid
};
enum : unsigned {
    GM_EMAIL_OK         = 0,
    GM_EMAIL_INCOMPLETE = 27,  // a part of the pattern missing or empty
    GM_EMAIL_INVALID    = 28,  // a unit that may not stand there (now "#")
    GM_EMAIL_TOO_LONG   = 30,  // dst filled before the terminator
};
// Lower-cases src into dst and checks it against the pattern.
unsigned GmEmailValidate(wchar_t* dst, const wchar_t* src, unsigned cchMaxDst, unsigned flags);
bool     GmEmailCharValid(wchar_t ch, unsigned flags);

// Chat text.
enum : unsigned {
    GM_CHAT_FAIL_CUT       = 0x01,  // dst filled: its last unit is the terminator
    GM_CHAT_FAIL_CONTROL   = 0x02,  // a control character or a unit of no range
    GM_CHAT_FAIL_TERRITORY = 0x08,  // a character the territory does not allow
};
constexpr unsigned GM_CHAT_TEXT_INVALID = 138;
// Copies at most maxDstChars units, each unit the territory does not allow
// (any, when unrestricted, but control characters) as "#".  0, or
// GM_CHAT_TEXT_INVALID when any failure bit is set.
unsigned GmChatTextValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, int territory,
                            unsigned unrestricted, unsigned* failureFlags);
