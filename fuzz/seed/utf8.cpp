// UTF-8 written by StrWideToUtf8 (ASCII, two- and three-byte sequences and
// surrogates one unit at a time), and UTF-16 text as units.
#include "base/rtl/str.h"
#include "fuzz/seed/seed.h"

static void Seed(const char* dir, const char* name, const wchar_t* text) {
    char utf8[256];
    unsigned n = StrWideToUtf8(utf8, text, sizeof(utf8));
    SeedWrite(dir, name, utf8, n);
    char units[32];
    snprintf(units, sizeof(units), "%s-utf16", name);
    SeedWrite(dir, units, text, StrLen(text) * sizeof(wchar_t));
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "ascii", L"Vexholm 1.0");
    Seed(dir, "latin", L"D\u00e9j\u00e0 vu \u00df\u00ff");
    Seed(dir, "cjk", L"\u6f22\u5b57\u304b\u306a\u30ab\u30ca\uffef");
    Seed(dir, "surrogates", L"\xd83d\xde00 \xdbff\xdfff");
    return 0;
}
