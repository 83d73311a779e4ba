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
    } else {
        *error = "unknown art '" + art + "'";
        return false;
    }
    return true;
}
