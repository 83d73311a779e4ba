// Interface art drawn by the tool: gradients and bevelled shapes in ARGB
// 8888, computed from whole numbers only so that every machine draws the
// same bytes.
#include "tools/vxcontent/content.h"

#include <stdlib.h>

#include <algorithm>

namespace {

struct Canvas {
    uint32_t               w, h;
    std::vector<uint32_t>* px;
    uint32_t& At(uint32_t x, uint32_t y) { return (*px)[(size_t)y * w + x]; }
};

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// a + (b - a) * t / 255 per channel.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t ca = (int32_t)Channel(a, shift), cb = (int32_t)Channel(b, shift);
        out |= (uint32_t)(ca + (cb - ca) * (int32_t)t / 255) << shift;
    }
    return out;
}

void Fill(Canvas& c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t color) {
    for (uint32_t y = y0; y < y1 && y < c.h; ++y)
        for (uint32_t x = x0; x < x1 && x < c.w; ++x)
            c.At(x, y) = color;
}

// Top to bottom from `top` to `bottom`.
void Gradient(Canvas& c, uint32_t top, uint32_t bottom) {
    for (uint32_t y = 0; y < c.h; ++y)
        Fill(c, 0, y, c.w, y + 1, Mix(top, bottom, c.h > 1 ? y * 255 / (c.h - 1) : 0));
}

// A frame `width` pixels wide: light on the top and left, dark on the
// bottom and right (raised), or the other way (sunken).
void Bevel(Canvas& c, uint32_t width, uint32_t light, uint32_t dark, bool raised) {
    for (uint32_t y = 0; y < c.h; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
            uint32_t d = std::min(std::min(x, y), std::min(c.w - 1 - x, c.h - 1 - y));
            if (d >= width)
                continue;
            bool topOrLeft = (y == d && x < c.w - 1 - d) || (x == d && y < c.h - 1 - d);
            c.At(x, y) = topOrLeft == raised ? light : dark;
        }
    }
}

// Clears the corners outside a radius, for rounded shapes.
void RoundCorners(Canvas& c, uint32_t radius) {
    int32_t r = (int32_t)radius;
    for (uint32_t y = 0; y < c.h; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
            int32_t dx = (int32_t)std::min(x, c.w - 1 - x), dy = (int32_t)std::min(y, c.h - 1 - y);
            if (dx >= r || dy >= r)
                continue;
            int32_t ex = r - dx, ey = r - dy;
            if (ex * ex + ey * ey > r * r)
                c.At(x, y) = 0;
        }
    }
}

bool ParamColor(const ContentEntry& e, const char* key, uint32_t def, uint32_t* out, std::string* error) {
    *out = def;
    const std::string* text = ContentParam(e, key);
    if (!text)
        return true;
    char* end = nullptr;
    unsigned long long v = strtoull(text->c_str(), &end, 16);
    if (!end || *end || text->size() != 10 || text->compare(0, 2, "0x") || v > 0xFFFFFFFFull) {
        *error = std::string(key) + " is a colour written 0xAARRGGBB";
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

bool DrawButton(Canvas& c, const std::string& state, uint32_t base) {
    uint32_t top = Mix(base, 0xFFFFFFFF, 70), bottom = Mix(base, 0xFF000000, 90);
    uint32_t light = Mix(base, 0xFFFFFFFF, 150), dark = Mix(base, 0xFF000000, 170);
    bool raised = true;
    if (state == "hover") {
        top = Mix(top, 0xFFFFFFFF, 60);
        bottom = Mix(bottom, 0xFFFFFFFF, 40);
    } else if (state == "pressed") {
        std::swap(top, bottom);
        raised = false;
    } else if (state == "disabled") {
        top = bottom = Mix(Mix(base, 0xFF808080, 200), 0x00000000, 90);
        light = dark = Mix(top, 0xFF000000, 80);
    } else if (state != "normal") {
        return false;
    }
    Gradient(c, top, bottom);
    Bevel(c, 2, light, dark, raised);
    RoundCorners(c, 3);
    return true;
}

// The mark: a V of two bars meeting in a point at the bottom, over a glow
// that fades to nothing at the texture's edges.
void DrawLogo(Canvas& c, uint32_t color) {
    const int64_t w = c.w, h = c.h, rx = w / 2, ry = h / 2;
    const int64_t thick = h / 5;
    for (int64_t y = 0; y < h; ++y) {
        // The bars' inner edges at this row: from w/4 and 3w/4 at the top to the centre.
        const int64_t left = w / 4 + y * (w / 4) / h, right = 3 * w / 4 - y * (w / 4) / h;
        for (int64_t x = 0; x < w; ++x) {
            int64_t dx = x - rx, dy = y - ry;
            int64_t fall = rx * rx * ry * ry - dx * dx * ry * ry - dy * dy * rx * rx;
            uint32_t glow = fall > 0 ? (uint32_t)(110 * fall / (rx * rx * ry * ry)) : 0;
            uint32_t px = glow << 24 | (color & 0x00FFFFFF);
            bool onLeft = x <= left && x > left - thick, onRight = x >= right && x < right + thick;
            if ((onLeft || onRight) && !(onLeft && onRight && y > h - thick / 2))
                px = Mix(color, 0xFFFFFFFF, (uint32_t)(255 - y * 160 / h));
            c.At((uint32_t)x, (uint32_t)y) = px;
        }
    }
}

// A whole-number hash of a lattice point, 0 to 255.
uint32_t LatticeValue(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h & 0xFF;
}

// Value noise over a lattice `step` texels apart that repeats every `period`
// texels (a multiple of step), bilinear between the points: 0 to 255.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t step, uint32_t period, uint32_t seed) {
    const uint32_t cells = period / step;
    const uint32_t gx = x / step % cells, gy = y / step % cells, fx = x % step, fy = y % step;
    const uint32_t a = LatticeValue(gx, gy, seed), b = LatticeValue((gx + 1) % cells, gy, seed);
    const uint32_t c = LatticeValue(gx, (gy + 1) % cells, seed), d = LatticeValue((gx + 1) % cells, (gy + 1) % cells, seed);
    const uint32_t top = a * (step - fx) + b * fx, bottom = c * (step - fx) + d * fx;
    return (top * (step - fy) + bottom * fy) / (step * step);
}

// Opacity 0 to 255 from a signed depth into a shape (texels), sharp within
// a few texels of its edge.
uint32_t Edge(int32_t depth) { return (uint32_t)std::max(0, std::min(255, 128 + depth * 12)); }

uint32_t ISqrt(uint32_t v) {
    uint32_t r = 0;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// The mottle of a tile's quadrant q at (x, y) within it, 0 to 255.  The
// terrain samples a cell's quadrant a few texels inside its edges and puts
// any quadrant beside any other, so the band along the edges is the same
// in every quadrant and mirrored about its middle (the left edge meets the
// right one, the top the bottom); the inside of each quadrant is its own.
uint32_t Mottle(uint32_t q, uint32_t x, uint32_t y) {
    constexpr uint32_t kHalf = 64;
    const uint32_t mx = std::min(x, 2 * kHalf - 1 - x), my = std::min(y, 2 * kHalf - 1 - y);
    const auto at = [](uint32_t px, uint32_t py, uint32_t seed) {
        return (Noise(px, py, 32, 128, seed) * 5 + Noise(px, py, 8, 128, seed + 1) * 3 +
                Noise(px, py, 2, 128, seed + 2) * 2) / 10;
    };
    const uint32_t edge = at(mx, my, 1), inside = at(x, y, 10 + 3 * q);
    const uint32_t depth = std::min(mx, my), weight = depth < 12 ? 0 : std::min(255u, (depth - 12) * 8);
    return (edge * (255 - weight) + inside * weight) / 255;
}

// A terrain tile: ground mottled between two colours (see Mottle).  The alpha
// holds the shapes a tile drawn over another takes from its four quadrants
// (top left: the lower half; top right: the top right corner; bottom left:
// the left half; bottom right: the bottom right corner), each edge ragged.
void DrawGround(Canvas& c, uint32_t color, uint32_t spot) {
    constexpr uint32_t kQuadrant = 128;
    for (uint32_t y = 0; y < c.h; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
            const int32_t qx = (int32_t)(x % kQuadrant), qy = (int32_t)(y % kQuadrant);
            const uint32_t n = Mottle(x / kQuadrant + 2 * (y / kQuadrant), (uint32_t)qx, (uint32_t)qy);
            const uint32_t mottle = n < 96 ? 0 : n > 160 ? 255 : (n - 96) * 4;
            const int32_t rag = (int32_t)Noise(x, y, 8, kQuadrant, 4) / 16 - 8;
            const int32_t far = (int32_t)kQuadrant - 1;
            int32_t depth;
            if (x < kQuadrant && y < kQuadrant)
                depth = qy - 64;
            else if (y < kQuadrant)
                depth = 64 - (int32_t)ISqrt((uint32_t)((far - qx) * (far - qx) + qy * qy));
            else if (x < kQuadrant)
                depth = 64 - qx;
            else
                depth = 64 - (int32_t)ISqrt((uint32_t)((far - qx) * (far - qx) + (far - qy) * (far - qy)));
            c.At(x, y) = Edge(depth + rag) << 24 | (Mix(color, spot, mottle) & 0x00FFFFFF);
        }
    }
}

}  // namespace

bool ContentDrawArt(const ContentEntry& entry, std::vector<uint32_t>* pixels, std::string* error) {
    pixels->assign((size_t)entry.width * entry.height, 0);
    Canvas c{entry.width, entry.height, pixels};
    uint32_t color;
    const std::string& art = entry.art;
    if (art == "panel") {
        // A nine-grid source: a translucent body inside a bevelled edge.
        if (!ParamColor(entry, "color", 0xE0202630, &color, error))
            return false;
        Gradient(c, Mix(color, 0xFF000000, 30), color);
        Bevel(c, 3, Mix(color, 0xFFFFFFFF, 120), Mix(color, 0xFF000000, 160), true);
        RoundCorners(c, 4);
    } else if (art == "field") {
        if (!ParamColor(entry, "color", 0xF0101418, &color, error))
            return false;
        Fill(c, 0, 0, c.w, c.h, color);
        Bevel(c, 1, Mix(color, 0xFFFFFFFF, 90), Mix(color, 0xFF000000, 200), false);
    } else if (art == "button") {
        const std::string* state = ContentParam(entry, "state");
        if (!ParamColor(entry, "color", 0xFF6A4A24, &color, error))
            return false;
        if (!state || !DrawButton(c, *state, color)) {
            *error = "a button is state=normal, hover, pressed or disabled";
            return false;
        }
    } else if (art == "check") {
        // Left half the empty box, right half the box with its tick.
        if (!ParamColor(entry, "color", 0xFFE8D8A0, &color, error))
            return false;
        uint32_t half = c.w / 2;
        for (uint32_t side = 0; side < 2; ++side) {
            uint32_t x0 = side * half, m = half / 8;
            Fill(c, x0 + m, m, x0 + half - m, c.h - m, 0xFF14181C);
            for (uint32_t y = m; y < c.h - m; ++y)
                for (uint32_t x = x0 + m; x < x0 + half - m; ++x)
                    if (x == x0 + m || y == m || x == x0 + half - m - 1 || y == c.h - m - 1)
                        c.At(x, y) = Mix(color, 0xFF000000, 60);
            if (!side)
                continue;
            // The tick: a short stroke down to the right, a long one up.
            for (uint32_t t = 0; t < half / 2; ++t) {
                uint32_t x = x0 + half / 4 + t;
                uint32_t y = t < half / 6 ? c.h / 2 + t : c.h / 2 + half / 6 - (t - half / 6) * 3 / 4;
                Fill(c, x, y - 1, x + 2, y + 2, color);
            }
        }
    } else if (art == "logo") {
        if (!ParamColor(entry, "color", 0xFFD4A040, &color, error))
            return false;
        DrawLogo(c, color);
    } else if (art == "ramp") {
        // The colour with its alpha rising from clear at the left edge to
        // opaque at the right, the same in every row.
        if (!ParamColor(entry, "color", 0xFFFFFFFF, &color, error))
            return false;
        for (uint32_t x = 0; x < c.w; ++x)
            Fill(c, x, 0, x + 1, c.h, (c.w > 1 ? x * 255 / (c.w - 1) : 255) << 24 | (color & 0x00FFFFFF));
    } else if (art == "bar") {
        if (!ParamColor(entry, "color", 0xFF181C22, &color, error))
            return false;
        Gradient(c, color & 0x00FFFFFF, color);
        Fill(c, 0, 0, c.w, 1, Mix(color, 0xFFFFFFFF, 60) & 0x80FFFFFF);
    } else if (art == "backdrop") {
        // Dusk: a vertical gradient from the sky to the ground.
        uint32_t top, bottom;
        if (!ParamColor(entry, "top", 0xFF1A2438, &top, error) || !ParamColor(entry, "bottom", 0xFF3A2A2A, &bottom, error))
            return false;
        Gradient(c, top, bottom);
    } else if (art == "lights") {
        // A row of square cells, each a round light: light0=, light1=, ...
        // one colour a cell, as many cells as the width holds.
        if (c.w % c.h) {
            *error = "lights art is a row of square cells";
            return false;
        }
        const int32_t side = (int32_t)c.h, r = side / 2 - 1;
        for (uint32_t cell = 0; cell < c.w / c.h; ++cell) {
            const std::string key = "light" + std::to_string(cell);
            if (!ParamColor(entry, key.c_str(), 0x00000000, &color, error))
                return false;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    const int32_t dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, d2 = dx * dx + dy * dy;
                    if (d2 > 4 * r * r)
                        continue;
                    // Lit from the top left, a dark rim round the edge.
                    const uint32_t shine = (uint32_t)std::max(0, 160 - (dx + side / 2) * (dx + side / 2) -
                                                                     (dy + side / 2) * (dy + side / 2));
                    const uint32_t px = d2 > 4 * (r - 1) * (r - 1) ? Mix(color, 0xFF000000, 140)
                                                                   : Mix(color, 0xFFFFFFFF, shine);
                    c.At(cell * c.h + (uint32_t)x, (uint32_t)y) = px;
                }
        }
    } else if (art == "arrow") {
        // An arrowhead pointing up (row 0), its tip at the top middle and a
        // notch in its base; clear around it.
        if (!ParamColor(entry, "color", 0xFFF0E0A0, &color, error))
            return false;
        const int64_t w = c.w, h = c.h;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t d = 2 * x + 1 - w, dx2 = d < 0 ? -d : d;  // twice the distance from the middle
                const bool inside = dx2 * h <= (y + 1) * w;
                const bool notch = 8 * y > 5 * h && dx2 * 6 * h < (8 * y - 5 * h) * w;
                if (inside && !notch)
                    c.At((uint32_t)x, (uint32_t)y) = dx2 * h > (y + 1) * w - 3 * h ? Mix(color, 0xFF000000, 140) : color;
            }
    } else if (art == "ring") {
        // A round ring an eighth of the side thick; with edge=clear it keeps
        // off the border texels, so art drawn with clamped coordinates
        // leaves nothing beyond its ring.
        if (!ParamColor(entry, "color", 0xFFFFFFFF, &color, error))
            return false;
        const std::string* edge = ContentParam(entry, "edge");
        if (edge && *edge != "clear") {
            *error = "ring edge is clear";
            return false;
        }
        const int64_t side = std::min(c.w, c.h), outer = edge ? side - 4 : side, inner = outer - side / 4;
        for (int64_t y = 0; y < side; ++y)
            for (int64_t x = 0; x < side; ++x) {
                const int64_t dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, d2 = dx * dx + dy * dy;
                if (d2 <= outer * outer && d2 >= inner * inner)
                    c.At((uint32_t)x, (uint32_t)y) = color;
            }
    } else if (art == "flags") {
        // Cells of 32 x 32: a pennant on a pole, column i in light<i>=; the
        // second row's pennants carry a white border.
        if (c.w % 32 || c.h % 32) {
            *error = "flags art is cells of 32 x 32";
            return false;
        }
        for (uint32_t row = 0; row < c.h / 32; ++row)
            for (uint32_t column = 0; column < c.w / 32; ++column) {
                const std::string key = "light" + std::to_string(column);
                if (!ParamColor(entry, key.c_str(), 0xFFD04040, &color, error))
                    return false;
                const uint32_t x0 = column * 32, y0 = row * 32;
                Fill(c, x0 + 8, y0 + 3, x0 + 10, y0 + 30, 0xFF403020);
                for (uint32_t y = 0; y < 14; ++y)
                    for (uint32_t x = 0; x < 18 - (y < 7 ? 7 - y : y - 6) * 18 / 8; ++x) {
                        const bool edge = row > 0 && (y == 0 || y == 13 || x + 1 >= 18 - (y < 7 ? 7 - y : y - 6) * 18 / 8);
                        c.At(x0 + 10 + x, y0 + 3 + y) = edge ? 0xFFFFFFFF : color;
                    }
            }
    } else if (art == "ground") {
        uint32_t spot;
        if (!ParamColor(entry, "color", 0xFF4A6A2A, &color, error) ||
            !ParamColor(entry, "spot", 0xFF3A5020, &spot, error))
            return false;
        if (c.w % 128 || c.h % 128) {
            *error = "ground art is a multiple of 128 texels on each side";
            return false;
        }
        DrawGround(c, color, spot);
        // solid=1: one opaque picture (the world map's), not a terrain
        // tile whose alpha holds the shapes it takes over another.
        if (const std::string* solid = ContentParam(entry, "solid"); solid && *solid == "1")
            for (uint32_t& px : *pixels)
                px |= 0xFF000000;
    } else {
        *error = "unknown art '" + art + "'";
        return false;
    }
    return true;
}
