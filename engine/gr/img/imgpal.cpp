#include "engine/gr/img/imgpal.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// The search is exact.  The RGB 565 cube is split in halves, box by box, like
// a k-d tree.  For a box, an entry whose nearest possible distance to it
// exceeds the smallest farthest distance of any entry can never be the nearest
// to a colour in it and is dropped for the box and everything inside.  A box
// left with one entry takes it whole; a small box searches what is left for
// each colour, the lowest index winning among equal distances.

namespace {

struct Entry {
    int32_t rgb[3];
    uint8_t index;
};

struct Range {
    int32_t lo, hi;
};

}  // namespace

static int32_t Widen(uint32_t v, unsigned bits) {
    return bits == 5 ? (int32_t)((v << 3) | (v >> 2)) : (int32_t)((v << 2) | (v >> 4));
}

static uint32_t Square(int32_t d) { return (uint32_t)(d * d); }

static uint32_t NearestInRange(int32_t v, Range r) {
    return v < r.lo ? Square(r.lo - v) : v > r.hi ? Square(v - r.hi) : 0;
}

static uint32_t FarthestInRange(int32_t v, Range r) {
    uint32_t below = Square(v - r.lo), above = Square(r.hi - v);
    return below > above ? below : above;
}

static const unsigned s_channelBits[3] = { 5, 6, 5 };  // red, green, blue
// Boxes of at most this many colours are searched colour by colour.
static const uint32_t s_leafColours = 64;

static void FillBox(uint8_t* inverse, const Entry* entries, const uint8_t* list, uint32_t count, const uint32_t* lo,
                    const uint32_t* hi) {
    // Widening is monotonic: a box's range is its ends widened.
    Range range[3];
    for (unsigned c = 0; c < 3; ++c)
        range[c] = { Widen(lo[c], s_channelBits[c]), Widen(hi[c], s_channelBits[c]) };

    uint32_t bound = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = entries[list[i]];
        uint32_t farthest = FarthestInRange(e.rgb[0], range[0]) + FarthestInRange(e.rgb[1], range[1]) +
                            FarthestInRange(e.rgb[2], range[2]);
        if (farthest < bound)
            bound = farthest;
    }
    uint8_t kept[IMG_PAL_ENTRIES];
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = entries[list[i]];
        uint32_t nearest = NearestInRange(e.rgb[0], range[0]) + NearestInRange(e.rgb[1], range[1]) +
                           NearestInRange(e.rgb[2], range[2]);
        if (nearest <= bound)
            kept[keptCount++] = list[i];
    }

    unsigned axis = 3;
    uint32_t widest = 0;
    for (unsigned c = 0; c < 3; ++c) {
        if ((uint32_t)(range[c].hi - range[c].lo) > widest) {
            widest = (uint32_t)(range[c].hi - range[c].lo);
            axis = c;
        }
    }
    uint32_t colours = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
    if (keptCount == 1 || colours <= s_leafColours) {
        // Ordered by nearest possible distance, a colour's walk stops where
        // that distance exceeds the best found.
        uint32_t order[IMG_PAL_ENTRIES];
        for (uint32_t i = 0; i < keptCount; ++i) {
            const Entry& e = entries[kept[i]];
            uint32_t nearest = NearestInRange(e.rgb[0], range[0]) + NearestInRange(e.rgb[1], range[1]) +
                               NearestInRange(e.rgb[2], range[2]);
            uint32_t key = nearest << 8 | kept[i];  // nearest < 2^18
            uint32_t at = i;
            for (; at > 0 && order[at - 1] > key; --at)
                order[at] = order[at - 1];
            order[at] = key;
        }
        for (uint32_t r = lo[0]; r <= hi[0]; ++r) {
            for (uint32_t g = lo[1]; g <= hi[1]; ++g) {
                for (uint32_t b = lo[2]; b <= hi[2]; ++b) {
                    const int32_t rgb[3] = { Widen(r, 5), Widen(g, 6), Widen(b, 5) };
                    uint32_t best = UINT32_MAX;
                    uint8_t index = 0;
                    for (uint32_t i = 0; i < keptCount && (order[i] >> 8) <= best; ++i) {
                        const Entry& e = entries[order[i] & 0xFF];
                        uint32_t d = Square(e.rgb[0] - rgb[0]) + Square(e.rgb[1] - rgb[1]) + Square(e.rgb[2] - rgb[2]);
                        if (d < best || (d == best && e.index < index)) {
                            best = d;
                            index = e.index;
                        }
                    }
                    inverse[(r << 11) | (g << 5) | b] = index;
                }
            }
        }
        return;
    }
    uint32_t mid = (lo[axis] + hi[axis]) / 2;
    uint32_t lowHi[3] = { hi[0], hi[1], hi[2] };
    uint32_t highLo[3] = { lo[0], lo[1], lo[2] };
    lowHi[axis] = mid;
    highLo[axis] = mid + 1;
    FillBox(inverse, entries, kept, keptCount, lo, lowHi);
    FillBox(inverse, entries, kept, keptCount, highLo, hi);
}

uint8_t* ImgPalBuildInverse(const uint32_t* palette) {
    ASSERT(palette);
    uint8_t* inverse = (uint8_t*)MEM_ALLOC(IMG_PAL_INVERSE_BYTES, 0);

    // Only entries of alpha 128 or more are ever chosen.
    Entry entries[IMG_PAL_ENTRIES];
    uint8_t list[IMG_PAL_ENTRIES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i) {
        uint32_t argb = palette[i];
        entries[i] = { { (int32_t)(argb >> 16 & 0xFF), (int32_t)(argb >> 8 & 0xFF), (int32_t)(argb & 0xFF) }, (uint8_t)i };
        if (argb >> 31)
            list[count++] = (uint8_t)i;
    }
    if (count) {
        const uint32_t lo[3] = { 0, 0, 0 }, hi[3] = { 31, 63, 31 };
        FillBox(inverse, entries, list, count, lo, hi);
    } else {
        MemZero(inverse, IMG_PAL_INVERSE_TRANSPARENT);
    }

    uint32_t lowest = 0;
    for (uint32_t i = 1; i < IMG_PAL_ENTRIES; ++i) {
        if ((palette[i] >> 24) < (palette[lowest] >> 24))
            lowest = i;
    }
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = (uint8_t)lowest;
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

bool ImgPalHasAlpha(const uint32_t* palette) {
    ASSERT(palette);
    for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i) {
        if ((palette[i] >> 24) != 0xFF)
            return true;
    }
    return false;
}
