// Strings: narrow and UTF-16 twins under one name.  Bounded operations take a
// count of characters that includes the terminator.
#pragma once

#include <stdarg.h>
#include <stddef.h>

constexpr unsigned STR_NO_BOUND = (unsigned)-1;

unsigned StrLen(const char* s);
unsigned StrLen(const wchar_t* s);

void StrCopy(char* dst, const char* src, unsigned chars);
void StrCopy(wchar_t* dst, const wchar_t* src, unsigned chars);

int StrCmp(const char* a, const char* b, unsigned chars = STR_NO_BOUND);
int StrCmp(const wchar_t* a, const wchar_t* b, unsigned chars = STR_NO_BOUND);

// Bounded printf with the platform's legacy rules: "%s" is a string of the
// format's own width and "%S" of the other; returns the characters written,
// or -1 when the output does not fit (the buffer is then terminated anyway).
int StrPrintf(char* buffer, unsigned chars, const char* format, ...) __attribute__((format(ms_printf, 3, 4)));
int StrPrintf(wchar_t* buffer, unsigned chars, const wchar_t* format, ...);
int StrPrintfV(char* buffer, unsigned chars, const char* format, va_list args) __attribute__((format(ms_printf, 3, 0)));
int StrPrintfV(wchar_t* buffer, unsigned chars, const wchar_t* format, va_list args);
