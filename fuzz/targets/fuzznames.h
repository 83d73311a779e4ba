// A folder listing from fuzz input: UTF-16 units (little endian), names
// separated by units 0 or 10, for the targets that choose a file number from
// the names a folder holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct FuzzNames {
    static constexpr unsigned MAX = 2048;
    const wchar_t* names[MAX + 1];  // one spare slot for a name the target adds
    unsigned       count;
};

// The listing (one for the process, valid until the next call); null for
// inputs above 64 KiB.
inline FuzzNames* FuzzNamesRead(const uint8_t* data, size_t size) {
    static wchar_t   text[(1 << 15) + 1];
    static FuzzNames listing;
    FuzzNames* out = &listing;
    if (size > 1 << 16)
        return nullptr;
    const unsigned units = (unsigned)(size / 2);
    const wchar_t* start = text;
    out->count = 0;
    for (unsigned i = 0; i <= units; ++i) {
        text[i] = i < units ? (wchar_t)(data[2 * i] | data[2 * i + 1] << 8) : 0;
        if (text[i] == 0 || text[i] == L'\n') {
            text[i] = 0;
            if (out->count < FuzzNames::MAX)
                out->names[out->count++] = start;
            start = text + i + 1;
        }
    }
    return out;
}
