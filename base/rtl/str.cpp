#include "base/rtl/str.h"
#include "base/os/win32/exe/errdump/err.h"

#include <stdio.h>
#include <wchar.h>

// _vsnprintf and _vsnwprintf are msvcrt's own formatters: legacy rules for
// %s and %S, and -1 on overflow (mingw's C99 printf has neither).

unsigned StrLen(const char* s) {
    const char* p = s;
    while (*p)
        ++p;
    return (unsigned)(p - s);
}

unsigned StrLen(const wchar_t* s) {
    const wchar_t* p = s;
    while (*p)
        ++p;
    return (unsigned)(p - s);
}

template <class C> static void StrCopyT(C* dst, const C* src, unsigned chars) {
    if (!chars)
        return;
    while (--chars && *src)
        *dst++ = *src++;
    *dst = 0;
}

void StrCopy(char* dst, const char* src, unsigned chars) { StrCopyT(dst, src, chars); }
void StrCopy(wchar_t* dst, const wchar_t* src, unsigned chars) { StrCopyT(dst, src, chars); }

template <class U, class C> static int StrCmpT(const C* a, const C* b, unsigned chars) {
    for (; chars; --chars, ++a, ++b) {
        U ca = (U)*a, cb = (U)*b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            break;
    }
    return 0;
}

// Narrow text compares bytes as signed values, wide text units as unsigned.
int StrCmp(const char* a, const char* b, unsigned chars) { return StrCmpT<signed char>(a, b, chars); }
int StrCmp(const wchar_t* a, const wchar_t* b, unsigned chars) { return StrCmpT<unsigned short>(a, b, chars); }

int StrPrintfV(char* buffer, unsigned chars, const char* format, va_list args) {
    ASSERT(buffer);
    ASSERT(format);
    if (!chars)
        return -1;
    int n = _vsnprintf(buffer, chars, format, args);
    if (n < 0 || (unsigned)n >= chars) {
        buffer[chars - 1] = 0;
        return -1;
    }
    return n;
}

int StrPrintfV(wchar_t* buffer, unsigned chars, const wchar_t* format, va_list args) {
    ASSERT(buffer);
    ASSERT(format);
    if (!chars)
        return -1;
    int n = _vsnwprintf(buffer, chars, format, args);
    if (n < 0 || (unsigned)n >= chars) {
        buffer[chars - 1] = 0;
        return -1;
    }
    return n;
}

int StrPrintf(char* buffer, unsigned chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrPrintfV(buffer, chars, format, args);
    va_end(args);
    return n;
}

int StrPrintf(wchar_t* buffer, unsigned chars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrPrintfV(buffer, chars, format, args);
    va_end(args);
    return n;
}
