// Pixel conversions against pixman, natively built: megapixels per second
// for ARGB 8888 to and from RGB 565, ARGB 4444, ARGB 1555 and RGB 888 on a
// 2048 x 2048 image against pixman's SRC composite, the identity copy against
// memcpy, and how the channel depths compare: widening must equal pixman's
// expansion for every value; narrowing rounds (pixman truncates), so the
// differences are counted and ours checked against its formula.
// Run it twice for pixman's two paths: as is (its SIMD code) and with
// PIXMAN_DISABLE set (its C code); the make target does both.
#include "bench/benchtime.h"
#include "engine/gr/img/imgblt.h"

#include <pixman.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

// Times each row of s_conversions on one random image, ours first and pixman second over the same
// buffers and strides, then checks values exhaustively in two passes over the same table. The
// widening pass feeds every source value to both libraries, and the narrowing pass also computes
// the expected result itself. Speed never affects the exit status: it is 1 only if a widened value
// differs from pixman's or a narrowed one from the rounding formula.
static const int s_side = 2048;

// BenchSecondsPerCall hands its body an unsigned that the conversions have no use for; this
// wrapper drops it.
template <class Body> static double Seconds(Body body) {
    return BenchSecondsPerCall([&](unsigned) { body(); });
}

// One conversion described for both libraries. The two format pairs have to name the same layouts,
// and the byte counts have to fit them, since strides and buffer sizes are computed from the
// counts.
struct Conversion {
    const char*          name;
    GrFormat             dest, source;
    pixman_format_code_t pdest, psource;
    unsigned             destBytes, sourceBytes;
};

// The rows also select the value checks: a dest of ARGB 8888 is checked as widening, and a source
// of ARGB 8888 as narrowing unless the dest is RGB 888. A new 16-bit dest needs its own branch in
// the expected value below, where whatever is not RGB 565 or ARGB 4444 is taken for ARGB 1555.
static const Conversion s_conversions[] = {
    { "ARGB 8888 -> RGB 565", GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, PIXMAN_r5g6b5, PIXMAN_a8r8g8b8, 2, 4 },
    { "RGB 565 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, 4, 2 },
    { "ARGB 8888 -> ARGB 4444", GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, PIXMAN_a4r4g4b4, PIXMAN_a8r8g8b8, 2, 4 },
    { "ARGB 4444 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, PIXMAN_a8r8g8b8, PIXMAN_a4r4g4b4, 4, 2 },
    { "ARGB 8888 -> ARGB 1555", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, PIXMAN_a1r5g5b5, PIXMAN_a8r8g8b8, 2, 4 },
    { "ARGB 1555 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, PIXMAN_a8r8g8b8, PIXMAN_a1r5g5b5, 4, 2 },
    { "ARGB 8888 -> RGB 888", GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, PIXMAN_r8g8b8, PIXMAN_a8r8g8b8, 3, 4 },
    { "RGB 888 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8, 4, 3 },
};

// pixman wants 4-byte aligned strides.
static int Stride(unsigned bytes, int width) { return (int)((bytes * width + 3) & ~3u); }

// One row of `count` pixels through pixman's SRC operator.
static void PixmanRow(const Conversion& c, const void* source, void* dest, int count) {
    // The images only borrow the caller's memory, so releasing them leaves the pixels in place.
    pixman_image_t* s = pixman_image_create_bits(c.psource, count, 1, (uint32_t*)source, Stride(c.sourceBytes, count));
    pixman_image_t* d = pixman_image_create_bits(c.pdest, count, 1, (uint32_t*)dest, Stride(c.destBytes, count));
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, count, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

static uint32_t Load(const uint8_t* p, unsigned bytes) {
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v;
}

int main() {
    const char* disabled = getenv("PIXMAN_DISABLE");
    printf("Pixel conversions, %dx%d, one thread; pixman %s (%s)\n", s_side, s_side, pixman_version_string(),
           disabled && *disabled ? "C path" : "default SIMD path");

    // Sized for 4 bytes per pixel, the widest format here; narrower ones use only the front part.
    std::vector<uint8_t> source((size_t)s_side * s_side * 4), dest((size_t)s_side * s_side * 4);
    uint32_t state = 7;
    for (uint8_t& b : source) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = (uint8_t)(state >> 24);
    }
    const double mpix = (double)s_side * s_side / 1e6;
    for (const Conversion& c : s_conversions) {
        const CImgBlitter* blt = ImgBltFind(c.dest, c.source, 0);
        Coord2u dims = { (uint32_t)s_side, (uint32_t)s_side };
        int sourceStride = Stride(c.sourceBytes, s_side), destStride = Stride(c.destBytes, s_side);
        double ours = Seconds([&] {
            blt->Blt(dest.data(), nullptr, nullptr, destStride, source.data(), nullptr, sourceStride, &dims);
        });
        pixman_image_t* ps = pixman_image_create_bits(c.psource, s_side, s_side, (uint32_t*)source.data(), sourceStride);
        pixman_image_t* pd = pixman_image_create_bits(c.pdest, s_side, s_side, (uint32_t*)dest.data(), destStride);
        double theirs = Seconds([&] {
            pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, s_side, s_side);
        });
        pixman_image_unref(ps);
        pixman_image_unref(pd);
        // Both times are seconds per call, so the ratio is above 1 when ours is the faster.
        printf("  %-24s ours %7.1f MPix/s   pixman %7.1f MPix/s   ratio %.2f\n", c.name, mpix / ours, mpix / theirs,
               theirs / ours);
    }
    {
        const CImgBlitter* copy = ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0);
        Coord2u dims = { (uint32_t)s_side, (uint32_t)s_side };
        double ours = Seconds([&] {
            copy->Blt(dest.data(), nullptr, nullptr, s_side * 4, source.data(), nullptr, s_side * 4, &dims);
        });
        double mem = Seconds([&] { memcpy(dest.data(), source.data(), dest.size()); });
        printf("  %-24s ours %7.1f MPix/s   memcpy %7.1f MPix/s   ratio %.2f\n", "identity copy", mpix / ours,
               mpix / mem, mem / ours);
    }

    // Every 16-bit value (and every 24-bit colour for RGB 888) widened by both.
    int failures = 0;
    for (const Conversion& c : s_conversions) {
        if (c.dest != GR_FORMAT_ARGB8888)
            continue;
        unsigned values = c.sourceBytes == 2 ? 65536 : 1u << 24;
        std::vector<uint8_t> in((size_t)values * c.sourceBytes);
        // The low bytes of v become pixel v on a little-endian machine, so a pixel's index is also
        // its value.
        for (unsigned v = 0; v < values; ++v)
            memcpy(&in[(size_t)v * c.sourceBytes], &v, c.sourceBytes);
        std::vector<uint32_t> ours(values), theirs(values);
        Coord2u dims = { values, 1 };
        ImgBltFind(c.dest, c.source, 0)->Blt((uint8_t*)ours.data(), nullptr, nullptr, values * 4, in.data(), nullptr,
                                             values * c.sourceBytes, &dims);
        // Both value counts, 65,536 and 16,777,216, are multiples of 4096, so no short piece is
        // left at the end.
        for (unsigned at = 0; at < values; at += 4096)
            PixmanRow(c, &in[(size_t)at * c.sourceBytes], &theirs[at], 4096);
        unsigned differ = 0;
        for (unsigned v = 0; v < values; ++v)
            differ += ours[v] != theirs[v];
        printf("  widening %-14s %u of %u values differ from pixman\n", c.name, differ, values);
        failures += differ != 0;
    }

    // Narrowing every 8-bit channel value: pixman truncates, ours rounds.
    for (const Conversion& c : s_conversions) {
        // RGB 888 keeps all 8 bits of a channel, so there is nothing to round.
        if (c.source != GR_FORMAT_ARGB8888 || c.dest == GR_FORMAT_RGB888)
            continue;
        const unsigned values = 256 * 256;  // every value in each channel, paired
        std::vector<uint32_t> in(values);
        // For v = 0x1234 the pixel is 0x34341234.
        for (unsigned v = 0; v < values; ++v)
            in[v] = (v & 0xFF) * 0x01010001u | (v >> 8) << 8;  // alpha = red = blue, green apart
        std::vector<uint16_t> ours(values), theirs(values);
        Coord2u dims = { values, 1 };
        ImgBltFind(c.dest, c.source, 0)->Blt((uint8_t*)ours.data(), nullptr, nullptr, values * 2, (uint8_t*)in.data(),
                                             nullptr, values * 4, &dims);
        for (unsigned at = 0; at < values; at += 4096)
            PixmanRow(c, &in[at], &theirs[at], 4096);
        unsigned differ = 0, formula = 0;
        for (unsigned v = 0; v < values; ++v) {
            differ += ours[v] != theirs[v];
            uint32_t x = v & 0xFF, g = v >> 8;
            // Rounds an 8-bit value to a width that must be below 8 bits. For 255 and 5 bits: 255
            // - 7 + 4 = 252, and 252 >> 3 = 31. Without the subtraction, 259 >> 3 would be 32,
            // which spills into the next channel. For 4 the result is 8 >> 3 = 1, where truncation
            // gives 0.
            auto down = [](uint32_t a, unsigned bits) {
                unsigned shift = 8 - bits;
                return (a - (a >> bits) + (1u << (shift - 1))) >> shift;
            };
            // The alpha bit of ARGB 1555 does not go through the formula: it is the channel's top
            // bit, set from 128 up.
            uint32_t want = c.dest == GR_FORMAT_RGB565    ? down(x, 5) << 11 | down(g, 6) << 5 | down(x, 5)
                            : c.dest == GR_FORMAT_ARGB4444 ? down(x, 4) << 12 | down(x, 4) << 8 | down(g, 4) << 4 | down(x, 4)
                                                            : (x >> 7) << 15 | down(x, 5) << 10 | down(g, 5) << 5 | down(x, 5);
            formula += Load((const uint8_t*)&ours[v], 2) != want;
        }
        printf("  narrowing %-13s %u of %u values differ from pixman; %u from the rounding formula\n", c.name,
               differ, values, formula);
        // Differences from pixman are expected when narrowing and are only printed; a conversion
        // fails by the formula alone.
        failures += formula != 0;
    }
    return failures ? 1 : 0;
}
