/*
 * Checks string conversion, error texts, bounded formatting and window text, above all what
 * happens when the buffer is too small. Conversions and texts are then cut and still terminated,
 * while the formatter reports the cut with -1. The expected bytes for the accented letter need a
 * Western ANSI code page.
 */
#include "vxtest.h"
#include "base/rtl/osstr.h"

#include <windows.h>

#include <string>

namespace {

TEST(OsStr, ConversionsFitAndCut) {
    char a[8];
    // The count leaves out the terminator, so at most seven characters fit in eight places.
    EXPECT_EQ(OsStrWideToAnsi(a, L"abc\u00e9", 8), 4u);
    EXPECT_STREQ(a, "abc\xe9");
    EXPECT_EQ(OsStrWideToAnsi(a, L"abcdefgh", 8), 7u);
    EXPECT_STREQ(a, "abcdefg");
    EXPECT_EQ(OsStrWideToAnsi(a, L"abcdefg", 8), 7u);
    EXPECT_STREQ(a, "abcdefg");
    EXPECT_EQ(OsStrWideToAnsi(a, L"", 8), 0u);
    EXPECT_STREQ(a, "");

    wchar_t w[4];
    EXPECT_EQ(OsStrAnsiToWide(w, "xyz", 4), 3u);
    EXPECT_STREQ(w, L"xyz");
    EXPECT_EQ(OsStrAnsiToWide(w, "abcdef", 4), 3u);
    EXPECT_STREQ(w, L"abc");
    // The byte is negative where char is signed, and must still become U+00E9.
    EXPECT_EQ(OsStrAnsiToWide(w, "\xe9", 4), 1u);
    EXPECT_STREQ(w, L"\u00e9");
}

TEST(OsStr, ConversionArgumentsAssert) {
    char a[4];
    EXPECT_ASSERTION(OsStrWideToAnsi(a, L"x", (unsigned)-1), "destChars != (unsigned)-1");
    EXPECT_ASSERTION(OsStrAnsiToWide(nullptr, "x", 4), "dest != NULL");
}

TEST(OsStr, ErrorTextIsOneLine) {
    wchar_t text[256];
    OsGetErrorText(ERROR_FILE_NOT_FOUND, 256, text);
    EXPECT_GT(wcslen(text), 0u);
    EXPECT_EQ(wcspbrk(text, L"\r\n"), nullptr) << text;

    wchar_t small[5];
    OsGetErrorText(ERROR_FILE_NOT_FOUND, 5, small);
    EXPECT_EQ(wcslen(small), 4u);
    // A short buffer gets the start of the same text: four characters and the terminator.
    EXPECT_EQ(std::wstring(text).substr(0, 4), small);

    // A code without a message gives an empty string.
    OsGetErrorText(0x2FFFFFFF, 256, text);
    EXPECT_STREQ(text, L"");
}

TEST(OsStr, ErrorTextNeedsRoom) {
    wchar_t text[4];
    EXPECT_ASSERTION(OsGetErrorText(ERROR_FILE_NOT_FOUND, 0, text), "chars");
}

TEST(OsStr, CommandLineNamesTheProgram) {
    EXPECT_NE(std::wstring(OsGetCommandLine()).find(L"test_osfiles"), std::wstring::npos);
}

TEST(OsStr, BoundedFormatReportsCut) {
    char a[4];
    // OsVsnprintf takes a va_list, which only a variadic function can build.
    auto format = [](char* dst, unsigned chars, const char* f, ...) {
        va_list args;
        va_start(args, f);
        int n = OsVsnprintf(dst, chars, f, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(format(a, 4, "%d", 123), 3);
    EXPECT_EQ(format(a, 4, "%d", 1234), -1);
}

TEST(OsStr, WindowText) {
    HWND window = CreateWindowW(L"STATIC", L"before", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    OsSetWindowText(window, L"title text");
    wchar_t text[6];
    OsGetWindowText(window, text, 6);
    EXPECT_STREQ(text, L"title");
    DestroyWindow(window);
    // The handle is dead by now, and the old text must not remain in the buffer.
    OsGetWindowText(window, text, 6);
    EXPECT_STREQ(text, L"");
}

}  // namespace
