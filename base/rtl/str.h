// Strings: narrow and UTF-16 twins under one name.  Bounded operations take a
// count of characters: for outputs the size of the destination including the
// terminator, for inputs the most characters to look at.  STR_NO_BOUND means
// no bound.  Case folding touches only the ASCII letters (CharToLower excepted).
#pragma once

#include "base/rtl/array.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

constexpr unsigned STR_NO_BOUND = (unsigned)-1;

unsigned StrLen(const char* s);
unsigned StrLen(const wchar_t* s);

// Size in bytes including the terminator.
unsigned StrBytes(const char* s);
unsigned StrBytes(const wchar_t* s);

// First occurrence of ch within chars characters (the terminator can match).
char*    StrChr(const char* s, char ch, unsigned chars = STR_NO_BOUND);
wchar_t* StrChr(const wchar_t* s, wchar_t ch, unsigned chars = STR_NO_BOUND);

// Last occurrence of ch before the terminator.
char*    StrRChr(const char* s, char ch);
wchar_t* StrRChr(const wchar_t* s, wchar_t ch);

// -1, 0 or 1.  Narrow text compares bytes as signed values, wide text units as
// unsigned.  The I forms fold A to Z to lower case first.
int StrCmp(const char* a, const char* b, unsigned chars = STR_NO_BOUND);
int StrCmp(const wchar_t* a, const wchar_t* b, unsigned chars = STR_NO_BOUND);
int StrCmpI(const char* a, const char* b, unsigned chars = STR_NO_BOUND);
int StrCmpI(const wchar_t* a, const wchar_t* b, unsigned chars = STR_NO_BOUND);

// Copies at most chars - 1 characters and terminates (chars 0 writes nothing).
void StrCopy(char* dst, const char* src, unsigned chars);
void StrCopy(wchar_t* dst, const wchar_t* src, unsigned chars);
// As StrCopy; returns the characters copied.
unsigned StrCopyLen(char* dst, const char* src, unsigned chars);
unsigned StrCopyLen(wchar_t* dst, const wchar_t* src, unsigned chars);

// Appends src behind dst's terminator, within the chars of dst, terminated.
void StrCat(char* dst, const char* src, unsigned chars);
void StrCat(wchar_t* dst, const wchar_t* src, unsigned chars);

// Copy on the tagged heap; free with MemFree.
char*    StrDup(const char* s);
wchar_t* StrDup(const wchar_t* s);

// A to Z lowered in place, or while copying (terminated like StrCopy).
void StrLower(char* s, unsigned chars = STR_NO_BOUND);
void StrLower(wchar_t* s, unsigned chars = STR_NO_BOUND);
void StrLowerCopy(char* dst, const char* src, unsigned chars);
void StrLowerCopy(wchar_t* dst, const wchar_t* src, unsigned chars);

// First occurrence of pattern in text, or null; an empty pattern matches at
// the start.
char*    StrStr(const char* text, const char* pattern);
wchar_t* StrStr(const wchar_t* text, const wchar_t* pattern);
char*    StrStrI(const char* text, const char* pattern);
wchar_t* StrStrI(const wchar_t* text, const wchar_t* pattern);

// The string hash of hash tables, profiles and token tables.  Narrow text
// hashes sign-extended bytes; StrHashI folds a to z to upper case.
uint32_t StrHash(const char* s, unsigned chars = STR_NO_BOUND);
uint32_t StrHash(const wchar_t* s, unsigned chars = STR_NO_BOUND);
uint32_t StrHashI(const char* s, unsigned chars = STR_NO_BOUND);
uint32_t StrHashI(const wchar_t* s, unsigned chars = STR_NO_BOUND);

// Bounded printf with the platform's legacy rules: "%s" is a string of the
// format's own width and "%S" of the other.  Returns the characters written;
// output that does not fit is cut and terminated, and the result is then
// chars - 1.  chars 0 writes nothing and returns 0.
int StrPrintf(char* buffer, unsigned chars, const char* format, ...) __attribute__((format(ms_printf, 3, 4)));
int StrPrintf(wchar_t* buffer, unsigned chars, const wchar_t* format, ...);
int StrPrintfV(char* buffer, unsigned chars, const char* format, va_list args) __attribute__((format(ms_printf, 3, 0)));
int StrPrintfV(wchar_t* buffer, unsigned chars, const wchar_t* format, va_list args);

// Appends formatted text to a text array, which keeps its terminator as the
// last element; returns the characters appended.  Text the formatter cannot
// write at all (a string it cannot convert) appends nothing.
int StrArrayPrintf(TArray<char>* dest, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
int StrArrayPrintf(TArray<wchar_t>* dest, const wchar_t* format, ...);
int StrArrayPrintfV(TArray<char>* dest, const char* format, va_list args) __attribute__((format(ms_printf, 2, 0)));
int StrArrayPrintfV(TArray<wchar_t>* dest, const wchar_t* format, va_list args);

// Takes the next token from *cursor into buffer (at most chars - 1 characters
// stored, the rest of the token passed over) and advances the cursor to the
// separator behind it.  Separators before the token are skipped; when the
// separator set holds '"', a token that opens with '"' runs to the next '"'.
// Returns 1 when a character was stored or the token was quoted, else 0.
int StrToken(const char** cursor, char* buffer, unsigned chars, const char* separators);
int StrToken(const wchar_t** cursor, wchar_t* buffer, unsigned chars, const wchar_t* separators);
// As StrToken into an empty text array that takes the whole token.
int StrTokenArray(const char** cursor, TArray<char>* destArray, const char* separators);
int StrTokenArray(const wchar_t** cursor, TArray<wchar_t>* destArray, const wchar_t* separators);

// The C runtime's conversion rules: leading white space, a sign, a "0x"
// prefix for base 16 or 0, octal for a leading "0" with base 0.  Out-of-range
// values saturate.  *end (when given) points behind the digits taken, or at
// text when there were none.
int32_t  StrToInt(const char* text, const char** end, int base);
int32_t  StrToInt(const wchar_t* text, const wchar_t** end, int base);
uint32_t StrToUnsigned(const char* text, const char** end, int base);
uint32_t StrToUnsigned(const wchar_t* text, const wchar_t** end, int base);
float    StrToFloat(const char* text, const char** end);
float    StrToFloat(const wchar_t* text, const wchar_t** end);

// UTF-16 <-> UTF-8.  Surrogates are encoded unit by unit (3 bytes each).
// Output is cut before a sequence that would not fit with its terminator and
// is terminated when there is room.  Results exclude the terminator.
unsigned StrWideToUtf8(char* dst, const wchar_t* src, unsigned dstBytes);
unsigned StrUtf8Bytes(const wchar_t* s, unsigned chars = STR_NO_BOUND);  // includes the terminator
unsigned StrUtf8ToWide(wchar_t* dst, const char* src, unsigned dstChars);

// The character of value's low 4 bits from "0123456789ABCDEF".
char StrHexDigit(unsigned value);

// Lower case of A to Z and of the Latin-1 capitals U+00C0 to U+00DD except
// U+00D7 (multiplication sign), U+00D8 and U+00DE.
wchar_t CharToLower(wchar_t ch);

// Walks a block of consecutive terminated strings: returns the string at
// *cursor and moves the cursor behind its terminator; null when no terminator
// lies before end.
const char*    StrListNext(const char** cursor, const char* end);
const wchar_t* StrListNext(const wchar_t** cursor, const wchar_t* end);
