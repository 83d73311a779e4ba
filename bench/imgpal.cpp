// Inverse palettes: building the 65,536-colour table for a 256-entry palette
// against a plain nearest search of every colour over every entry.
#include "engine/gr/img/imgpal.h"

#include "bench/benchtime.h"

#include <stdint.h>
#include <stdio.h>

// Fills four kinds of palette in turn and, for each, times the library's build and free of a table
// against BruteInverse filling a static one. Each timed body adds one table entry, picked by the
// low 16 bits of s_sink, back into s_sink, and main's return value tests it, so the compiler
// cannot drop the work as unused.
static uint32_t s_sink;

// 65,536 x 256 squared distances, the lowest index among equals.
static void BruteInverse(const uint32_t* palette, uint8_t* inverse) {
    for (uint32_t c = 0; c < 65536; ++c) {
        uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
        // Widening repeats the top bits in the low ones so both ends of the 8-bit range are
        // reached: r5 = 31 gives 248 | 7 = 255, and 0 stays 0.
        int r = (int)(r5 << 3 | r5 >> 2), g = (int)(g6 << 2 | g6 >> 4), b = (int)(b5 << 3 | b5 >> 2);
        uint32_t best = UINT32_MAX;
        uint8_t index = 0;
        for (unsigned i = 0; i < 256; ++i) {
            // Entries with alpha under 128 never match; if no entry passes, index stays 0.
            if (palette[i] >> 24 < 128)
                continue;
            int dr = (int)(palette[i] >> 16 & 0xFF) - r, dg = (int)(palette[i] >> 8 & 0xFF) - g,
                db = (int)(palette[i] & 0xFF) - b;
            uint32_t d = (uint32_t)(dr * dr + dg * dg + db * db);
            if (d < best) {
                best = d;
                index = (uint8_t)i;
            }
        }
        inverse[c] = index;
    }
}

int main() {
    struct Case {
        const char* name;
        unsigned    kind;
    } cases[] = { { "random opaque", 0 }, { "grey ramp", 1 }, { "clustered", 2 }, { "16 opaque entries", 3 } };
    printf("Inverse palette of 256 entries: build against brute force (65,536 x 256)\n");
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525 + 1013904223; };
    static uint8_t brute[65536];
    for (const Case& c : cases) {
        uint32_t palette[256];
        for (unsigned i = 0; i < 256; ++i) {
            // The shift drops the generator's weakest low bits and leaves 24, so v never reaches
            // the alpha byte.
            uint32_t v = next() >> 8;
            switch (c.kind) {
            case 0: palette[i] = 0xFF000000 | v; break;
            case 1: palette[i] = 0xFF000000 | i * 0x010101; break;
            case 2: palette[i] = 0xFF000000 | (200 + v % 56) << 16 | (v >> 8) % 40 << 8 | (100 + (v >> 16) % 20); break;
            // Entries 0, 16, 32 and so on to 240 are opaque, the rest have alpha 0.
            default: palette[i] = (i % 16 ? 0x00000000 : 0xFF000000) | v; break;
            }
        }
        double build = BenchSecondsPerCall([&](unsigned) {
            uint8_t* inverse = ImgPalBuildInverse(palette);
            s_sink += inverse[s_sink & 0xFFFF];
            ImgPalFreeInverse(inverse);
        });
        double plain = BenchSecondsPerCall([&](unsigned) {
            BruteInverse(palette, brute);
            s_sink += brute[s_sink & 0xFFFF];
        });
        printf("  %-18s build %7.3f ms   brute force %7.3f ms   %5.1fx\n", c.name, build * 1e3, plain * 1e3,
               plain / build);
    }
    return s_sink == 0xFFFFFFFF;
}
