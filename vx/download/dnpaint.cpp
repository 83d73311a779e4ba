// Software painting for the download windows (see dnpaint.h).
#include "vx/download/dnpaint.h"

#include "base/rtl/str.h"

namespace {

// Per-channel change of a bevel edge.
constexpr int DN_BEVEL_SHADE = 64;
constexpr uint32_t DN_BLACK  = 0xff000000;

// Does no bounds check: callers pass coordinates already cut to the buffer by Clip.
uint8_t* PixelAt(const DnTarget& target, int x, int y) {
    return target.pixels + (size_t(y) * target.width + unsigned(x)) * 3;
}

// A rectangle wholly outside comes back with left >= right or top >= bottom, so the callers' loops
// do not run. The buffer size is cast to int to keep comparisons with negative coordinates signed.
DnRect Clip(const DnTarget& target, const DnRect& rect) {
    DnRect r = rect;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > int(target.width)) r.right = int(target.width);
    if (r.bottom > int(target.height)) r.bottom = int(target.height);
    return r;
}

// Adds delta to every channel of the rectangle, clamped to 0..255.
void Shade(const DnTarget& target, const DnRect& rect, int delta) {
    DnRect r = Clip(target, rect);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            uint8_t* p = PixelAt(target, x, y);
            for (int c = 0; c < 3; ++c) {
                int v = p[c] + delta;
                p[c]  = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
}

}  // namespace

// Each channel is the weighted mean of colour and buffer; the 128 rounds the division. Alpha 255
// stores the colour exactly and alpha 0 leaves the pixel as it is. White at alpha 128 over black
// gives (255 * 128 + 128) / 255 = 128.
void DnPaintFill(const DnTarget& target, const DnRect& rect, uint32_t colour) {
    DnRect   r     = Clip(target, rect);
    unsigned alpha = colour >> 24;
    const unsigned src[3] = {colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff};
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            uint8_t* p = PixelAt(target, x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((src[c] * alpha + p[c] * (255 - alpha) + 128) / 255);
        }
    }
}

void DnPaintFrame(const DnTarget& target, const DnRect& rect, uint32_t colour, int thickness) {
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return;
    // Opposite edges would meet or cross here, so the whole rectangle is filled in one go.
    if (2 * thickness >= w || 2 * thickness >= h) {
        DnPaintFill(target, rect, colour);
        return;
    }
    const int t = thickness;
    // The side strips stop short of the top and bottom ones: an overlap would blend a translucent
    // colour twice in the corners.
    DnPaintFill(target, {rect.left, rect.top, rect.right, rect.top + t}, colour);
    DnPaintFill(target, {rect.left, rect.bottom - t, rect.right, rect.bottom}, colour);
    DnPaintFill(target, {rect.left, rect.top + t, rect.left + t, rect.bottom - t}, colour);
    DnPaintFill(target, {rect.right - t, rect.top + t, rect.right, rect.bottom - t}, colour);
}

void DnPaintDottedFrame(const DnTarget& target, const DnRect& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Walk the outline once so that the dots keep their rhythm round corners.
    int x = rect.left, y = rect.top;
    unsigned step = 0;
    auto dot = [&](int px, int py) {
        if ((step++ & 1) == 0)
            DnPaintFill(target, {px, py, px + 1, py + 1}, DN_BLACK);
    };
    // Each loop leaves its last corner to the next one. On a 3 x 3 rectangle the walk makes 8
    // steps and blackens steps 0, 2, 4 and 6, which are the four corners.
    for (; x < rect.right - 1; ++x) dot(x, y);
    for (; y < rect.bottom - 1; ++y) dot(x, y);
    for (; x > rect.left; --x) dot(x, y);
    for (; y > rect.top; --y) dot(x, y);
}

DnRect DnPaintButtonFace(const DnTarget& target, const DnRect& rect, uint32_t colour, bool pressed,
                         bool isDefault) {
    DnRect face = rect;
    // Too small for a frame and bevel: nothing is drawn.
    if (face.right - face.left < 2 || face.bottom - face.top < 2)
        return face;
    if (isDefault) {
        DnPaintFrame(target, face, DN_BLACK, 1);
        face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    }
    DnPaintFill(target, face, colour);

    // A raised face has a 1 px light edge at the top and left and a 2 px dark one at the bottom
    // and right. Pressed, all four edges are darkened and equally thick: 1 px beside the black
    // frame of a default button, else 2 px.
    int lead  = pressed ? (isDefault ? 1 : 2) : 1;  // top and left edge
    int trail = pressed ? (isDefault ? 1 : 2) : 2;  // bottom and right edge
    int lit   = pressed ? -DN_BEVEL_SHADE : DN_BEVEL_SHADE;
    // On a face larger than its edges the four strips do not overlap, so no pixel is shifted
    // twice: the bottom strip takes both lower corners, the right strip the upper right one.
    Shade(target, {face.left, face.top, face.right - trail, face.top + lead}, lit);
    Shade(target, {face.left, face.top + lead, face.left + lead, face.bottom - trail}, lit);
    Shade(target, {face.left, face.bottom - trail, face.right, face.bottom}, -DN_BEVEL_SHADE);
    Shade(target, {face.right - trail, face.top, face.right, face.bottom - trail}, -DN_BEVEL_SHADE);

    DnRect text = face;
    // The caption moves one pixel right and down with the sunk face and keeps its size.
    if (pressed) {
        text.left++, text.right++;
        text.top++, text.bottom++;
    }
    return text;
}

void DnPaintProgress(const DnTarget& target, const DnRect& rect, uint32_t colour, uint32_t value) {
    if (value > DN_PROGRESS_FULL)
        value = DN_PROGRESS_FULL;
    int width = rect.right - rect.left;
    if (width <= 0)
        return;
    // Rounded down, so the bar reaches its full width only at 4096: 200 px at 1024 gives 50, at
    // 4095 still 199. The product is 64-bit so that it cannot overflow.
    int filled = int(int64_t(width) * value / DN_PROGRESS_FULL);
    DnPaintFill(target, {rect.left, rect.top, rect.left + filled, rect.bottom}, colour);
}

uint32_t DnPaintPercent(const DnTarget& target, const DnRect& rect, uint32_t colour, uint32_t value,
                        char* caption, unsigned chars) {
    if (value > DN_PERCENT_FULL)
        value = DN_PERCENT_FULL;
    DnPaintFrame(target, rect, colour, 2);
    int inner = rect.right - rect.left - 4;
    if (inner > 0) {
        // Rounded to the nearest pixel: 33 percent of 50 inner pixels is (1650 + 50) / 100 = 17.
        int right = rect.left + 2 + int((int64_t(value) * inner + 50) / 100);
        if (right > rect.right - 2)
            right = rect.right - 2;
        DnPaintFill(target, {rect.left + 2, rect.top + 2, right, rect.bottom - 2}, colour);
    }
    StrPrintf(caption, chars, "%u%%", value);
    return value;
}

namespace {

uint32_t Expand565(unsigned c) {
    // The top bits are repeated in the low ones so that the full range is reached: a 5-bit 31
    // becomes 248 | 7 = 255, and 0 stays 0.
    unsigned r = (c >> 11) & 0x1f, g = (c >> 5) & 0x3f, b = c & 0x1f;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// Ignores the alpha of both colours and returns an opaque one. Channels 255 and 0 weighed 2 to 1
// give 170.
uint32_t Mix(uint32_t a, uint32_t b, unsigned weightA, unsigned weightB) {
    uint32_t out = 0xff000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        unsigned ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        out |= ((ca * weightA + cb * weightB) / (weightA + weightB)) << shift;
    }
    return out;
}

}  // namespace

void DnDxt1DecodeBlock(const uint8_t* block, uint32_t pixels[16]) {
    unsigned c0 = block[0] | (block[1] << 8);
    unsigned c1 = block[2] | (block[3] << 8);
    uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                       (uint32_t(block[7]) << 24);
    uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
    // The order of the two raw 16-bit colours selects the mode: a greater first one means four
    // opaque colours, otherwise (equal ones too) three colours and a transparent entry.
    if (c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1);
        palette[3] = Mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;  // transparent
    }
    // Two bits a pixel, the lowest pair for the top-left one.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = palette[(indices >> (2 * i)) & 3];
}

void DnPaintPicture(const DnTarget& target, const DnRect& rect, const uint8_t* blocks, unsigned width,
                    unsigned height, bool shade) {
    unsigned columns = width / 4, rows = height / 4;
    // Also keeps the modulo below from dividing by zero.
    if (!columns || !rows)
        return;
    DnRect clip = Clip(target, rect);
    uint32_t pixels[16];
    // Tiles are counted from the rectangle's own corner, not the clipped one, so a rectangle
    // partly off the buffer keeps its pattern in place. A width of 10 holds two blocks; the last 2
    // px stay untouched.
    for (int by = 0; rect.top + by * 4 + 4 <= rect.bottom; ++by) {
        for (int bx = 0; rect.left + bx * 4 + 4 <= rect.right; ++bx) {
            DnDxt1DecodeBlock(blocks + (size_t(unsigned(by) % rows) * columns + unsigned(bx) % columns) *
                                           DN_DXT1_BLOCK_BYTES,
                              pixels);
            for (int i = 0; i < 16; ++i) {
                int x = rect.left + bx * 4 + i % 4, y = rect.top + by * 4 + i / 4;
                if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
                    continue;
                uint32_t src = pixels[i];
                if (!(src >> 24))
                    continue;
                uint8_t* p = PixelAt(target, x, y);
                for (int c = 0; c < 3; ++c) {
                    // Shifting by 8 * c yields blue first, as the buffer has it. Shading a channel
                    // of 200 by 128 gives (25600 + 127) / 255 = 100.
                    unsigned s = (src >> (8 * c)) & 0xff;
                    p[c]       = uint8_t(shade ? (p[c] * s + 127) / 255 : s);
                }
            }
        }
    }
}

DnRect DnDialogCentre(const DnRect& area, unsigned pictureWidth, unsigned pictureHeight,
                      unsigned windowWidth, unsigned windowHeight) {
    int w = int(pictureWidth), h = int(pictureHeight);
    int left = area.left + (area.right - area.left - w) / 2;
    int top  = area.top + (area.bottom - area.top - h) / 2;
    // Right and bottom are corrected first, left and top last, so a picture larger than the window
    // starts at 0. For a 200 px picture in the area 700..800 of an 800 px window, left goes from
    // 650 to 600.
    if (left + w > int(windowWidth)) left = int(windowWidth) - w;
    if (top + h > int(windowHeight)) top = int(windowHeight) - h;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    return {left, top, left + w, top + h};
}
