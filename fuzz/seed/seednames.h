// Folder listings for the targets that choose a file number: the names a
// module's own name format writes for the given numbers, each after folder
// (empty for bare names), one a line, then extra, as UTF-16 units.
#pragma once

#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <initializer_list>
#include <string>

typedef void (*SeedNameFormat)(unsigned number, wchar_t (&name)[16]);

inline void SeedNames(const char* dir, const char* name, SeedNameFormat format, std::initializer_list<unsigned> numbers,
                      const wchar_t* folder, const wchar_t* extra = L"") {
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
        format(n, file);
        add(folder);
        add(file);
        add(L"\n");
    }
    add(extra);
    SeedWrite(dir, name, bytes.data(), bytes.size());
}
