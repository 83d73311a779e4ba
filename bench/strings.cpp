// String hash throughput: StrHash over narrow and wide keys of typical
// lengths (profile keys, token names, paths) and over one long text.
#include "base/rtl/str.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

static volatile uint32_t s_sink;

// Hashes all keys in batches of 16 passes until half a second has gone by, reading the clock once
// a batch to keep its cost out. 4096 narrow keys of 8 make 32768 bytes a pass, 524288 a batch. The
// do loop runs at least once, so seconds is set before the division.
template <class C> static double HashMbPerSecond(const std::vector<std::basic_string<C>>& keys) {
    size_t bytesPerPass = 0;
    for (const auto& k : keys)
        bytesPerPass += k.size() * sizeof(C);
    using Clock = std::chrono::steady_clock;
    size_t bytes = 0;
    uint32_t acc = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        for (int pass = 0; pass < 16; ++pass) {
            for (const auto& k : keys)
                acc += StrHash(k.c_str());
            bytes += bytesPerPass;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    s_sink = acc;
    return bytes / seconds / (1024.0 * 1024.0);
}

// The seed is the same on each call, so the narrow and wide keys have the same letters. They come
// from bits 16 up, because the low bits of such a generator repeat after short periods.
template <class C> static std::vector<std::basic_string<C>> MakeKeys(unsigned count, unsigned length) {
    std::vector<std::basic_string<C>> keys;
    uint32_t seed = 12345;
    for (unsigned i = 0; i < count; ++i) {
        std::basic_string<C> k;
        for (unsigned j = 0; j < length; ++j) {
            seed = seed * 1103515245 + 12345;
            k += (C)('a' + (seed >> 16) % 26);
        }
        keys.push_back(k);
    }
    return keys;
}

int main() {
    struct Shape { unsigned count, length; const char* name; };
    // The first two shapes both hold 32768 characters, so their figures differ by key length and
    // not by the amount of text.
    const Shape shapes[] = {{4096, 8, "short keys (8)"}, {1024, 32, "path-like keys (32)"}, {1, 1 << 20, "one 1M text"}};
    for (const Shape& s : shapes) {
        printf("StrHash narrow, %-20s %8.1f MB/s\n", s.name, HashMbPerSecond(MakeKeys<char>(s.count, s.length)));
        printf("StrHash wide,   %-20s %8.1f MB/s\n", s.name, HashMbPerSecond(MakeKeys<wchar_t>(s.count, s.length)));
    }
    return 0;
}
