// Coded strings: the language-neutral form of every text the client shows.
//
// A coded string is a zero-terminated run of 16-bit words (held as a wide
// string) that names localised strings by text id, carries the parameters
// for their placeholders and joins several such segments and literal texts.
// Servers send texts in this form, windows build them with the text interface
// (text.h), and only the decoder turns them into display text.
//
// Words with a fixed meaning:
//     0  TERM_FINAL          ends the whole string (its last word)
//     1  TERM_INTERMEDIATE   ends a literal text or a nested list
//     2  CONCAT_CODED        a coded segment follows
//     3  CONCAT_LITERAL      a literal segment follows
//     4..9                   never valid
//     >= 10                  a literal character
//     0x100 | digit          the last digit of a number; 0x8000 on every other digit
//
// Numbers (text ids, parameter values, keys) are written in base 0x7F00, most
// significant digit first, one word per digit: d + 0x8100 for a digit that is
// not the last, d + 0x100 for the last.  Ids and values read as 32 bits, keys
// as 64 bits; a key always has at least two digits, which is how it is told
// from the first parameter after an id.
//
// Segments: coded = [CONCAT_CODED] id [key] parameters; literal =
// CONCAT_LITERAL characters TERM_INTERMEDIATE.  A parameter is the word
// 0x100 + code followed by its value:
//     1..6    number, shown by %num1%..%num6%
//     7..9    literal text ended by TERM_INTERMEDIATE, shown by %str1%..%str3%;
//             the encoder escapes "[", "\", "]", "<" and ">" with a "\", so a
//             player's text can never become a fix-up tag or markup
//     10..12  nested segment list ended by TERM_INTERMEDIATE, shown by %str1%..%str3%
//     13..15  number without a placeholder, substituted before display
//             (TextSubstituteParams)
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

static_assert(sizeof(wchar_t) == 2, "coded strings are 16-bit words");

typedef uint32_t TextId;

constexpr wchar_t TERM_FINAL        = 0;
constexpr wchar_t TERM_INTERMEDIATE = 1;
constexpr wchar_t CONCAT_CODED      = 2;
constexpr wchar_t CONCAT_LITERAL    = 3;
constexpr wchar_t STRING_CHAR_FIRST = 10;
constexpr wchar_t WORD_VALUE_BASE   = 0x100;
constexpr wchar_t WORD_BIT_MORE     = 0x8000;

constexpr uint32_t TEXT_NUMBER_RADIX = 0x7F00;
// Words of the longest number: a 64-bit key has at most five digits.
constexpr unsigned TEXT_NUMBER_MAX_WORDS = 5;
// Strings in the string table (the constant tables' "no text" is this id).
constexpr TextId   TEXT_STRING_COUNT = 100298;
// Nested lists deeper than this are invalid, so no walk over a string from
// outside can exhaust the stack.
constexpr unsigned TEXT_MAX_NESTING = 32;

// Parameter codes: the first of each kind.
constexpr unsigned TEXT_PARAM_NUM1   = 1;   // .. 6
constexpr unsigned TEXT_PARAM_STR1   = 7;   // .. 9
constexpr unsigned TEXT_PARAM_CODED1 = 10;  // .. 12
constexpr unsigned TEXT_PARAM_SUBST1 = 13;  // .. 15
constexpr unsigned TEXT_PARAM_LAST   = 15;

// Parameter code words (0x101 to 0x10F) by kind.
inline bool IsParam(wchar_t word) { return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + TEXT_PARAM_LAST; }
inline bool IsParamSegment(wchar_t word) {
    return word >= WORD_VALUE_BASE + TEXT_PARAM_CODED1 && word < WORD_VALUE_BASE + TEXT_PARAM_SUBST1;
}
inline bool IsParamLiteral(wchar_t word) {
    return word >= WORD_VALUE_BASE + TEXT_PARAM_STR1 && word < WORD_VALUE_BASE + TEXT_PARAM_CODED1;
}
inline bool IsParamNumeric(wchar_t word) { return IsParam(word) && !IsParamSegment(word) && !IsParamLiteral(word); }

// Writes value as a number (a key: at least two digits) into words; returns
// the count of words written (1 to TEXT_NUMBER_MAX_WORDS).
unsigned CodedNumberEncode(uint64_t value, bool isKey, wchar_t words[TEXT_NUMBER_MAX_WORDS]);
void     CodedAppendNumber(TArray<wchar_t>* words, uint32_t value);
void     CodedAppendKey(TArray<wchar_t>* words, uint64_t key);

// Reads the number at data (modulo 2^64; callers of 32-bit values truncate).
// Null when a word is not a digit or the number runs into term.
const wchar_t* CodedNumberRead(const wchar_t* data, const wchar_t* term, uint64_t* value);
