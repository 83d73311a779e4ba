/*
 * Answers questions about a pixel format from two constant tables indexed by the format's number,
 * and converts single packed pixels with the same tables. The channel widths drive both the masks
 * and the conversion: fields are laid out from bit 0 upward as blue, green, red, alpha, so a
 * running shift is enough to find each one. Luminance formats keep their value in the red slot.
 * ImgFmtConvertPixel widens the fields to bytes, adapts colour to luminance or back, then narrows
 * the bytes to the destination's widths.
 */
#include "engine/gr/img/imgfmt.h"

#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

namespace {

struct FmtInfo {
    uint32_t       bits;       // per pixel
    uint32_t       alphaBits;
    uint8_t        width[4];   // blue, green, red, alpha, from the low bit up
    const wchar_t* name;
};

// Indexed by GrFormat, so the order must follow the enum. ARGB 8888 has 0x0B2 = 0x002 + 0x010 +
// 0x020 + 0x080: packed colour, colour, alpha, multi-bit alpha.
const uint32_t s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104,
    0x0A2, 0x078, 0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201,
};

// Same order as s_flags. Zero widths mean the format has no channel the generic shift loops can
// reach, as for the palette index and the 4 x 4 blocks.
const FmtInfo s_info[GR_FORMATS] = {
    { 32, 8, { 8, 8, 8, 8 }, L"ARGB 8888" },
    { 32, 8, { 8, 8, 8, 0 }, L"XRGB 8888" },
    { 16, 4, { 4, 4, 4, 4 }, L"ARGB 4444" },
    { 16, 1, { 5, 5, 5, 1 }, L"ARGB 1555" },
    { 24, 0, { 8, 8, 8, 0 }, L"RGB 888" },
    { 16, 0, { 5, 6, 5, 0 }, L"RGB 565" },
    { 16, 0, { 5, 5, 5, 0 }, L"RGB 555" },
    { 32, 0, { 0, 0, 32, 0 }, L"R 32F" },
    { 16, 8, { 0, 0, 8, 8 }, L"AL 88" },
    { 8, 4, { 0, 0, 4, 4 }, L"AL 44" },
    { 8, 8, { 0, 0, 8, 0 }, L"AL 8" },
    { 8, 0, { 0, 0, 8, 0 }, L"L 8" },
    { 8, 8, { 0, 0, 0, 8 }, L"A 8" },
    { 8, 1, { 0, 0, 0, 0 }, L"P 8" },
    { 16, 0, { 0, 0, 0, 0 }, L"VU 88" },
    { 4, 1, { 0, 0, 0, 0 }, L"DXT1" },
    { 8, 4, { 0, 0, 0, 0 }, L"DXT2" },
    { 8, 4, { 0, 0, 0, 0 }, L"DXT3" },
    { 8, 4, { 0, 0, 0, 0 }, L"DXT4" },
    { 8, 4, { 0, 0, 0, 0 }, L"DXT5" },
    { 4, 4, { 0, 0, 0, 0 }, L"DXTA" },
    { 8, 0, { 0, 0, 0, 0 }, L"DXTL" },
    { 8, 0, { 0, 0, 0, 0 }, L"DXTN" },
};

}  // namespace

// After a failed check the assertion handler does not return; the guards keep
// every table read inside the tables all the same.
static GrFormat FmtChecked(GrFormat format) {
    ASSERT(format < GR_FORMATS);
    return format < GR_FORMATS ? format : GR_FORMAT_ARGB8888;
}

uint32_t ImgFmtClassify(GrFormat format) { return s_flags[FmtChecked(format)]; }

uint32_t ImgFmtGetBitCount(GrFormat format) { return s_info[FmtChecked(format)].bits; }

uint32_t ImgFmtGetAlphaBits(GrFormat format) { return s_info[FmtChecked(format)].alphaBits; }

Coord2u ImgFmtGetBlockDims(GrFormat format) {
    return (s_flags[FmtChecked(format)] & IMG_FMT_COMPRESSED) ? Coord2u{ 4, 4 } : Coord2u{ 1, 1 };
}

const wchar_t* ImgFmtGetName(GrFormat format) { return s_info[FmtChecked(format)].name; }

ImgFmtMasks ImgFmtGetMasks(GrFormat format) {
    format = FmtChecked(format);
    // The one byte serves as both channels, which consecutive widths cannot express, so the masks
    // overlap on purpose.
    if (format == GR_FORMAT_AL8)
        return { 0, 0, 0xFF, 0xFF };
    if (format == GR_FORMAT_VU88)
        return { 0, 0xFF00, 0xFF, 0 };
    // Must leave before the loop: its width of 32 would make the shift 1u << 32, which is
    // undefined.
    if (format == GR_FORMAT_R32F)
        return { 0, 0, 0, 0 };
    // RGB 565 gives blue 0x1F, green 0x3F << 5 = 0x7E0, red 0x1F << 11 = 0xF800, and alpha 0 from
    // its zero width.
    uint32_t mask[4];
    unsigned shift = 0;
    for (unsigned c = 0; c < 4; ++c) {
        unsigned width = s_info[format].width[c];
        mask[c] = ((1u << width) - 1) << shift;
        shift += width;
    }
    return { mask[0], mask[1], mask[2], mask[3] };
}

GrFormat ImgFmtFromMasks(const ImgFmtMasks& masks, bool luminance) {
    uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        if (!(s_flags[f] & wanted))
            continue;
        ImgFmtMasks m = ImgFmtGetMasks(GrFormat(f));
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return GrFormat(f);
    }
    return GR_FORMATS;
}

static uint32_t WidenField(uint32_t field, unsigned width) {
    switch (width) {
    // An absent channel becomes full intensity: opaque alpha, or white for A 8.
    case 0: return 255;
    case 1: return field ? 255 : 0;
    case 4: return g_imgPrecTable[IMG_PREC_4TO8 + field];
    case 5: return g_imgPrecTable[IMG_PREC_5TO8 + field];
    case 6: return g_imgPrecTable[IMG_PREC_6TO8 + field];
    default: return field;  // 8
    }
}

static uint32_t NarrowByte(uint32_t value, unsigned width) {
    switch (width) {
    case 0: return 0;
    // The top bit decides: 127 gives 0 and 128 gives 1.
    case 1: return value >> 7;
    case 4: return g_imgPrecTable[IMG_PREC_8TO4 + value];
    case 5: return g_imgPrecTable[IMG_PREC_8TO5 + value];
    case 6: return g_imgPrecTable[IMG_PREC_8TO6 + value];
    default: return value;  // 8
    }
}

uint32_t ImgFmtConvertPixel(GrFormat destFormat, GrFormat sourceFormat, uint32_t pixel) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    destFormat = destFormat < GR_FORMATS ? destFormat : GR_FORMAT_ARGB8888;
    sourceFormat = sourceFormat < GR_FORMATS ? sourceFormat : GR_FORMAT_ARGB8888;
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Unpack to bytes: blue, green, red, alpha.
    uint32_t channel[4];
    unsigned shift = 0;
    for (unsigned c = 0; c < 4; ++c) {
        unsigned width = s_info[sourceFormat].width[c];
        uint32_t field = width ? (pixel >> shift) & ((1u << width) - 1) : 0;
        channel[c] = WidenField(field, width);
        shift += width;
    }
    // AL 8 has a width for red alone, so the loop left alpha at 255; the shared byte supplies it
    // here.
    if (sourceFormat == GR_FORMAT_AL8)
        channel[3] = channel[2];

    bool sourceLum = (s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    bool destLum = (s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    if (sourceLum && !destLum) {
        channel[0] = channel[1] = channel[2];
    } else if (!sourceLum && destLum) {
        // The division rounds down: pure red from XRGB 8888 to L 8 gives (0 + 0 + 255) / 3 = 85.
        channel[0] = channel[1] = channel[2] = (channel[0] + channel[1] + channel[2]) / 3;
    }

    uint32_t result = 0;
    shift = 0;
    for (unsigned c = 0; c < 4; ++c) {
        unsigned width = s_info[destFormat].width[c];
        // Zero-width channels add nothing, so a luminance destination takes its value from channel
        // 2.
        result |= NarrowByte(channel[c], width) << shift;
        shift += width;
    }
    return result;
}
