// UTF-8 written by StrWideToUtf8 (ASCII, two-, three- and four-byte
// sequences), UTF-16 text as units, and malformed UTF-8.
#include "base/rtl/str.h"
#include "fuzz/seed/seed.h"

// Stores each sample twice, as converted UTF-8 using the returned byte count and as raw wide units
// under a "-utf16" name, both without a terminator. The malformed bytes bypass the converter and
// are written directly.
static void Seed(const char* dir, const char* name, const wchar_t* text) {
    char utf8[256];
    unsigned n = StrWideToUtf8(utf8, text, sizeof(utf8));
    SeedWrite(dir, name, utf8, n);
    char units[32];
    // The longest name here, "surrogates", needs 17 of the 32 bytes with suffix and terminator.
    snprintf(units, sizeof(units), "%s-utf16", name);
    SeedWrite(dir, units, text, StrLen(text) * sizeof(wchar_t));
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "ascii", L"Vexholm 1.0");
    Seed(dir, "latin", L"D\u00e9j\u00e0 vu \u00df\u00ff");
    Seed(dir, "cjk", L"\u6f22\u5b57\u304b\u306a\u30ab\u30ca\uffef");
    Seed(dir, "surrogates", L"\xd83d\xde00 \xdbff\xdfff \xdc00\xd800");
    static const char s_malformed[] = "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80\x80\xF5\xE4\xB8";
    SeedWrite(dir, "malformed", s_malformed, sizeof(s_malformed) - 1);
    return 0;
}
