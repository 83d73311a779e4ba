// The ANSI code page on the host is Latin-1: one byte, one unit.  The
// contract is the product's: always terminated, cut to dstChars - 1.
#include "base/rtl/osstr.h"
#include "base/rtl/err.h"

unsigned OsStrAnsiToWide(wchar_t* dst, const char* src, unsigned dstChars) {
    ASSERT_TEXT(dstChars != (unsigned)-1, "destChars != (unsigned)-1");
    ASSERT_TEXT(dst != nullptr, "dest != NULL");
    ASSERT(src);
    if (!dstChars)
        return 0;
    unsigned n = 0;
    for (; n + 1 < dstChars && src[n]; ++n)
        dst[n] = (wchar_t)(unsigned char)src[n];
    dst[n] = 0;
    return n;
}

const wchar_t* OsGetCommandLine() { return L"fuzz"; }
