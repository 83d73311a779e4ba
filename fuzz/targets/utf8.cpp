// UTF-8 <-> UTF-16 from arbitrary bytes: the decoder over the bytes as UTF-8,
// the encoder over them as UTF-16 units, at full size and cut.  The decoder
// gives only well-formed UTF-16, text round-trips (a lone surrogate unit as
// U+FFFD), and the encoder's size agrees with StrUtf8Bytes.
#include "base/rtl/str.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Buffers sized exactly, so a write past the given count is an overrun.
template <class T> static T* Alloc(size_t count) { return (T*)malloc(count ? count * sizeof(T) : 1); }

static bool IsHigh(unsigned unit) { return unit - 0xD800 < 0x400; }
static bool IsLow(unsigned unit) { return unit - 0xDC00 < 0x400; }

static void Decode(const char* utf8, unsigned chars) {
    wchar_t* wide = Alloc<wchar_t>(chars);
    unsigned n = StrUtf8ToWide(wide, utf8, chars);
    ASSERT_TEXT(chars ? n < chars && !wide[n] : !n, "decoded text terminated inside the buffer");
    for (unsigned i = 0; i < n; ++i) {
        unsigned unit = (uint16_t)wide[i];
        if (IsHigh(unit))
            ASSERT_TEXT(i + 1 < n && IsLow((uint16_t)wide[++i]), "decoded surrogates come in pairs");
        else
            ASSERT_TEXT(!IsLow(unit), "decoded surrogates come in pairs");
    }
    free(wide);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    char* utf8 = Alloc<char>(size + 1);
    memcpy(utf8, data, size);
    utf8[size] = 0;
    unsigned len = (unsigned)strlen(utf8);
    Decode(utf8, len + 1);
    Decode(utf8, len / 2);
    Decode(utf8, 1);
    Decode(utf8, 0);
    free(utf8);

    // The same bytes as UTF-16 text up to its first zero unit.
    unsigned units = 0;
    wchar_t* wide = Alloc<wchar_t>(size / 2 + 1);
    while (units < size / 2 && (data[2 * units] | data[2 * units + 1])) {
        wide[units] = (wchar_t)(data[2 * units] | (data[2 * units + 1] << 8));
        ++units;
    }
    wide[units] = 0;
    unsigned need = StrUtf8Bytes(wide);
    ASSERT_TEXT(StrUtf8Bytes(wide, units / 2) <= need, "a bounded count is no larger");
    char* encoded = Alloc<char>(need);
    unsigned written = StrWideToUtf8(encoded, wide, need);
    ASSERT_TEXT(written == need - 1 && !encoded[written], "the whole text fits StrUtf8Bytes");
    // What comes back: the text with each lone surrogate unit as U+FFFD.
    wchar_t* expected = Alloc<wchar_t>(units + 1);
    for (unsigned i = 0; i < units; ++i) {
        unsigned unit = (uint16_t)wide[i];
        bool pair = i + 1 < units && IsHigh(unit) && IsLow((uint16_t)wide[i + 1]);
        expected[i] = (IsHigh(unit) || IsLow(unit)) && !pair ? (wchar_t)0xFFFD : wide[i];
        if (pair)
            expected[i + 1] = wide[i + 1], ++i;
    }
    wchar_t* back = Alloc<wchar_t>(units + 1);
    unsigned decoded = StrUtf8ToWide(back, encoded, units + 1);
    ASSERT_TEXT(decoded == units && !memcmp(back, expected, units * sizeof(wchar_t)), "text round-trips");
    free(expected);
    free(back);
    free(encoded);
    for (unsigned cut : {need / 2, 2u, 1u, 0u}) {
        char* part = Alloc<char>(cut);
        unsigned n = StrWideToUtf8(cut ? part : nullptr, wide, cut);
        ASSERT_TEXT(cut ? n < cut && !part[n] : !n, "cut text terminated inside the buffer");
        free(part);
    }
    free(wide);
    return 0;
}
