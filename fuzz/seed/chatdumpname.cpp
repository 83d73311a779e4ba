// Dump folders as the chat log leaves them: names written with its own file
// name format, as bare names and as the full paths a folder listing gives.
#include "base/rtl/str.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string>

static void Seed(const char* dir, const char* name, std::initializer_list<unsigned> numbers, const wchar_t* folder,
                 const wchar_t* extra = L"") {
    // Units appended by hand: wchar_t is 16-bit here, std::wstring's traits are not.
    std::string bytes;
    auto add = [&](const wchar_t* text) {
        for (; *text; ++text) {
            bytes += (char)(*text & 0xFF);
            bytes += (char)((uint16_t)*text >> 8);
        }
    };
    for (unsigned n : numbers) {
        wchar_t file[16];
        StrPrintf(file, 16, L"vx%03u.txt", n);
        add(folder);
        add(file);
        add(L"\n");
    }
    add(extra);
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "few", { 1, 2, 7 }, L"");
    Seed(dir, "paths", { 1, 999, 3 }, L"C:\\Users\\p\\Documents\\Vexholm\\ChatDumps\\", L"vxabc.txt");
    Seed(dir, "odd", { 41 }, L"x:/a.b/", L"vx12.txt\nvx.txt\nvx1234.txt");
    return 0;
}
