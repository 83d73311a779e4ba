// Item colours: dyes, dye mixes and the bit-field coding.
#include "base/rtl/math.h"
#include "base/services/color.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"

#include <math.h>

constexpr float PI_F = 3.14159265f;

// The bit-field coding of undyed colours: bits, shift, min and max per parameter.
struct ColorField {
    // A code of all zero bits stands for min and one of all ones for max, with even steps between.
    unsigned bits, shift;
    float    min, max;
};

// Together the fields fill bits 0 to 15 without gaps; higher bits are ignored. The order must
// match ItemColorShift, which is filled by position.
static const ColorField s_fields[5] = {
    {2, 14, -0.25f, 0.0f},       // brightness
    {2, 12, 0.5f, 1.25f},        // contrast
    {5, 7, 0.0f, 6.2831855f},    // hue
    {5, 2, 0.0f, 2.214f},        // saturation
    {2, 0, 1.0f, 1.3f},          // lightness
};

// (2^bits - 1) / (max - min) and its inverse, per field.
static float s_fieldFactor[5], s_fieldStep[5];

// The initialiser exists for its side effect: it fills both tables once, during static
// initialisation. For contrast the factor is 3 / 0.75 = 4 and the step 0.25.
static const bool s_fieldsReady = [] {
    for (unsigned i = 0; i < 5; ++i) {
        s_fieldFactor[i] = (float)((1u << s_fields[i].bits) - 1) / (s_fields[i].max - s_fields[i].min);
        s_fieldStep[i] = 1.0f / s_fieldFactor[i];
    }
    return true;
}();

static void SetIdentity(ItemColorShift* shift) { *shift = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f}; }

// Clamps before converting, because casting an out-of-range float to an integer is undefined.
static uint8_t RoundByte(float value) {
    if (!(value > 0.0f))  // also NaN
        return 0;
    if (value >= 255.0f)
        return 255;
    return (uint8_t)MathRoundToInt(value);
}

static void DecodeFields(uint32_t value, ItemColorShift* shift) {
    (void)s_fieldsReady;
    float out[5];
    for (unsigned i = 0; i < 5; ++i) {
        // With value 0x1000, the contrast code is 1, which gives 0.5 + 1 * 0.25 = 0.75.
        unsigned f = (value >> s_fields[i].shift) & ((1u << s_fields[i].bits) - 1);
        out[i] = s_fields[i].min + (float)f * s_fieldStep[i];
    }
    *shift = {out[0], out[1], out[2], out[3], out[4]};
}

void ConstDyeToShift(const DyeColor& dye, ItemColorShift* shift) {
    // Brightness 128, contrast 64, hue 0, saturation 64 and lightness 128 come out as the identity
    // shift. Hue 128 is half a turn.
    shift->brightness = ((float)dye.brightness - 128.0f) / 255.0f;
    shift->contrast = (float)dye.contrast / 64.0f;
    shift->hue = (float)dye.hue * PI_F / 128.0f;
    shift->saturation = (float)dye.saturation / 64.0f;
    shift->lightness = (float)dye.lightness / 128.0f;
}

void ConstDyeToRgb(const DyeColor& dye, uint8_t bgr[3]) {
    // A representative colour for mixing: saturation is full from 64 up, and lightness is squeezed
    // into 0.25 to 0.75 so that no dye turns black or white.
    float h = (float)dye.hue / 255.0f;
    float s = fminf((float)dye.saturation / 64.0f, 1.0f);
    float l = (float)dye.lightness / 510.0f + 0.25f;
    float r, g, b;
    ColorHslToRgb(h, s, l, &r, &g, &b);
    bgr[0] = RoundByte(b * 255.0f);
    bgr[1] = RoundByte(g * 255.0f);
    bgr[2] = RoundByte(r * 255.0f);
}

void ConstItemColorUnpack(uint32_t packed, unsigned material, ItemColorShift* shift) {
    if (material >= ITEM_MATERIALS)
        material = 1;
    // The result is not used: the identity value is reported but still unpacked below.
    CONST_CHECK(packed != ITEM_COLOR_IDENTITY);
    if (!CONST_CHECK(shift))
        return;
    // Set first so that every early return leaves a neutral shift.
    SetIdentity(shift);
    // A single dye is used as it stands, without the trip through RGB and averaging below.
    if (packed <= 15) {
        // 0, 14 and 15 name no dye.
        if (packed && packed < ITEM_COLORS)
            ConstDyeToShift(*ConstItemGetDyeColor(packed, material), shift);
        return;
    }
    uint8_t colors[ITEM_COLOR_MAX_DYES][3];
    unsigned colorCount = 0, brightnessSum = 0, contrastSum = 0;
    // Reads one dye per four bits, lowest first: 0x52 gives dyes 2 and 5. Invalid digits are
    // skipped without taking a slot.
    for (uint32_t rest = packed; rest && colorCount < ITEM_COLOR_MAX_DYES; rest >>= 4) {
        unsigned c = rest & 0xF;
        if (c < 1 || c >= ITEM_COLORS)
            continue;
        const DyeColor& dye = *ConstItemGetDyeColor(c, material);
        ConstDyeToRgb(dye, colors[colorCount]);
        brightnessSum += dye.brightness;
        contrastSum += dye.contrast;
        ++colorCount;
    }
    if (!colorCount)
        return;
    uint8_t mix[3];  // blue, green, red
    ColorAverageInverted(colorCount, &colors[0][0], mix);
    float h, s, l;
    ColorRgbToHsl((float)mix[2] / 255.0f, (float)mix[1] / 255.0f, (float)mix[0] / 255.0f, &h, &s, &l);
    DyeColor dye;
    dye.brightness = (uint8_t)(brightnessSum / colorCount);
    // Integer division drops the fraction of the average, and the sum wraps at 256.
    dye.contrast = (uint8_t)((10 + contrastSum / colorCount) % 256);  // 10: 9.6 rounded
    dye.hue = RoundByte(h * 255.0f);
    // A mixed saturation of 0.5 becomes 0.6 * 63.75 = 38.25, stored as 38; ConstDyeToShift later
    // divides by 64.
    dye.saturation = RoundByte((s + 0.1f) * 255.0f / 4.0f);
    dye.lightness = RoundByte(l * 255.0f);
    ConstDyeToShift(dye, shift);
}

// The item flag alone decides the coding. The material matters only for dyes, as bit fields carry
// the parameters themselves.
void ConstItemColorToShift(uint32_t value, uint32_t itemFlags, unsigned material, ItemColorShift* shift) {
    if (itemFlags & ITEM_FLAG_DYE_CODED)
        ConstItemColorUnpack(value, material, shift);
    else
        DecodeFields(value, shift);
}

bool ConstItemColorIsPlain(uint32_t value, uint32_t itemFlags) {
    // The mask is applied before the conditional, so the flag picks which plain value to compare
    // with.
    return itemFlags & ITEM_FLAG_DYE_CODED ? value == ITEM_COLOR_IDENTITY : value == ITEM_COLOR_UNDYED;
}

void ConstColorGetHueShift(int8_t hue, int8_t saturation, int8_t lightness, float* hueOut, float* saturationOut,
                           float* lightnessOut) {
    // Negative hues are moved up by a full turn of 100: -7 becomes 93. One below -100 stays
    // negative but is still the same angle.
    int8_t h = hue < 0 ? (int8_t)(hue + 100) : hue;
    *hueOut = (float)h * 2.0f * PI_F / 100.0f;
    *saturationOut = 1.0f + (float)saturation / 100.0f;
    *lightnessOut = 1.0f + (float)lightness / 100.0f;
}
