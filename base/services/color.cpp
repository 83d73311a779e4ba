/*
 * Converts float colours between RGB and hue, saturation and lightness, and averages byte triples.
 * Hue is a fraction of a full turn with red at 0, green at a third and blue at two thirds. Both
 * directions use the same rounded constants and wrap the hue by at most one turn.
 */
#include "base/services/color.h"
#include "base/rtl/err.h"

// The six-digit decimals of the colour formulas, not exact thirds.
static const float COLOR_THIRD = 0.333333f;
static const float COLOR_TWO_THIRDS = 0.666666f;

static float ColorClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

static float ColorWrap01(float t) {
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    return t;
}

void ColorAverageInverted(unsigned count, const uint8_t* triples, uint8_t* out) {
    ASSERT(count);
    for (unsigned c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += 255u - triples[i * 3 + c];
        // Dividing the inverted sum rounds the average up: values 0 and 1 give 255 - 509 / 2 = 1.
        out[c] = (uint8_t)(255u - sum / count);
    }
}

// Over one turn the channel climbs from p to q in the first sixth, holds q until a half, falls
// back to p by two thirds and stays there.
static float ColorHueChannel(float p, float q, float t) {
    t = ColorWrap01(t);
    float v;
    if (6.0f * t < 1.0f)
        v = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f)
        v = q;
    else if (3.0f * t < 2.0f)
        v = p + (q - p) * (COLOR_TWO_THIRDS - t) * 6.0f;
    else
        v = p;
    return ColorClamp01(v);
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    if (s == 0.0f) {
        *r = *g = *b = l;
        return;
    }
    float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float p = 2.0f * l - q;
    *r = ColorHueChannel(p, q, h + COLOR_THIRD);
    *g = ColorHueChannel(p, q, h);
    *b = ColorHueChannel(p, q, h - COLOR_THIRD);
}

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (mx + mn) / 2.0f;
    // Grey has no hue, and the divisions below need d above zero.
    if (mx == mn) {
        *h = *s = 0.0f;
        return;
    }
    float d = mx - mn;
    *s = *l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // The largest channel yields 0.5 and the smallest about 0.667, so the differences below move
    // the hue at most a sixth from the largest channel's place.
    float rd = ((mx - r) / 6.0f + d / 2.0f) / d;
    float gd = ((mx - g) / 6.0f + d / 2.0f) / d;
    float bd = ((mx - b) / 6.0f + d / 2.0f) / d;
    float hue;
    if (r == mx)
        hue = bd - gd;
    else if (g == mx)
        hue = COLOR_THIRD + rd - bd;
    else
        hue = COLOR_TWO_THIRDS + gd - rd;
    *h = ColorWrap01(hue);
}
