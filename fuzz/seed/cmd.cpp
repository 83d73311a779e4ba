// Command lines and response files ("@a" and "@b") in the target's layout:
// the parts joined by "#%#%", the command line as UTF-16 units, file "a" as
// UTF-16 with its mark and file "b" as ANSI text.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

static void Put16(char** out, const wchar_t* text, bool mark) {
    if (mark) {
        *(*out)++ = (char)0xFF;
        *(*out)++ = (char)0xFE;
    }
    for (; *text; ++text) {
        *(*out)++ = (char)(*text & 0xFF);
        *(*out)++ = (char)((uint16_t)*text >> 8);
    }
}

static void PutText(char** out, const char* text) {
    size_t n = strlen(text);
    memcpy(*out, text, n);
    *out += n;
}

static void Seed(const char* dir, const char* name, const wchar_t* line, const wchar_t* a, const char* b) {
    char data[1024];
    char* out = data;
    Put16(&out, line, false);
    if (a || b) {
        PutText(&out, "#%#%");
        if (a)
            Put16(&out, a, true);
    }
    if (b) {
        PutText(&out, "#%#%");
        PutText(&out, b);
    }
    SeedWrite(dir, name, data, (size_t)(out - data));
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "options", L"first 12 -port6112 /size:0x10 -scale=1.5 -ab -log- -name \"two words\" -Path=C:\\x",
         nullptr, nullptr);
    Seed(dir, "flags", L"-nosoundmusic -b+ /a- first xtra extra", nullptr, nullptr);
    Seed(dir, "response", L"@a -large=\u00e9t\u00e9", L"first -port:-7 @b\r\n-name=\"in a\"",
         "/scale 2e3 -size=4294967296 \"quoted @b\"\x1A");
    Seed(dir, "recursive", L"@a", L"@a", nullptr);
    return 0;
}
