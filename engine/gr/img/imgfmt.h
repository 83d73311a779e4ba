// Pixel formats: the 23 layouts every image, texture level and conversion
// names, their class flags, sizes, channel masks and display names, and the
// conversion of one packed pixel between two formats.
//
// The image library reports misuse (a format out of range, a broken
// precondition) through the assertion handler and returns no error codes.
// Sizes that come from outside data are refused instead: the size and layout
// functions (imgcalc.h, imgmem.h) answer 0 or null for images that no 32-bit
// process could hold.
#pragma once

#include <stdint.h>

// The numbers are stored in texture files and passed between subsystems.
enum GrFormat : unsigned {
    GR_FORMAT_ARGB8888 = 0,
    GR_FORMAT_XRGB8888 = 1,
    GR_FORMAT_ARGB4444 = 2,
    GR_FORMAT_ARGB1555 = 3,
    GR_FORMAT_RGB888   = 4,
    GR_FORMAT_RGB565   = 5,
    GR_FORMAT_RGB555   = 6,
    GR_FORMAT_R32F     = 7,
    GR_FORMAT_AL88     = 8,
    GR_FORMAT_AL44     = 9,
    GR_FORMAT_AL8      = 10,  // one byte that is both luminance and alpha
    GR_FORMAT_L8       = 11,
    GR_FORMAT_A8       = 12,  // alpha only; its colour reads as white
    GR_FORMAT_P8       = 13,  // index into a 256-entry ARGB 8888 palette
    GR_FORMAT_VU88     = 14,  // two signed bytes: U low, V high
    GR_FORMAT_DXT1     = 15,
    GR_FORMAT_DXT2     = 16,
    GR_FORMAT_DXT3     = 17,
    GR_FORMAT_DXT4     = 18,
    GR_FORMAT_DXT5     = 19,
    GR_FORMAT_DXTA     = 20,  // interpolated alpha blocks only
    GR_FORMAT_DXTL     = 21,  // DXT5 layout: alpha = largest channel, colour scaled up
    GR_FORMAT_DXTN     = 22,  // DXT5 layout: alpha = red, colour = green and blue
    GR_FORMATS         = 23,  // the count, and "no format"
};

// Class flags (ImgFmtClassify).
enum : uint32_t {
    IMG_FMT_COMPRESSED       = 0x001,  // 4x4 blocks: DXT1 to DXTN
    IMG_FMT_PACKED_COLOR     = 0x002,  // ARGB 8888 to RGB 555, and A 8
    IMG_FMT_PACKED_LUMINANCE = 0x004,  // AL 88, AL 44, AL 8, L 8
    IMG_FMT_PALETTED         = 0x008,  // P 8
    IMG_FMT_COLOR            = 0x010,  // carries red, green and blue
    IMG_FMT_ALPHA            = 0x020,  // carries alpha
    IMG_FMT_ALPHA_1BIT       = 0x040,  // ARGB 1555, P 8, DXT1
    IMG_FMT_ALPHA_MULTIBIT   = 0x080,  // alpha of 4 or 8 bits
    IMG_FMT_LUMINANCE        = 0x100,  // R 32F, AL 88, AL 44, AL 8, L 8
    IMG_FMT_NORMAL_MAP       = 0x200,  // DXTN
    IMG_FMT_SIGNED           = 0x400,  // VU 88
};

// Width and height of an image, a block size or a position.
struct Coord2u {
    uint32_t x, y;
};

// Bit masks of the channels inside a packed pixel.
struct ImgFmtMasks {
    uint32_t blue, green, red, alpha;
};

uint32_t       ImgFmtClassify(GrFormat format);
uint32_t       ImgFmtGetBitCount(GrFormat format);
uint32_t       ImgFmtGetAlphaBits(GrFormat format);
// 4 x 4 for the compressed formats, 1 x 1 for the others.
Coord2u        ImgFmtGetBlockDims(GrFormat format);
// UTF-16 display name, as log lines show it ("ARGB 8888", "DXT1").
const wchar_t* ImgFmtGetName(GrFormat format);
// Zero masks for P 8, R 32F and the compressed formats.
ImgFmtMasks    ImgFmtGetMasks(GrFormat format);
// The first format (by number) of the packed colour class, or with
// `luminance` of the packed luminance class, whose masks equal all four;
// GR_FORMATS when none does.  24-bit readers pick RGB 888 by their bit count:
// its masks are XRGB 8888's.
GrFormat       ImgFmtFromMasks(const ImgFmtMasks& masks, bool luminance);
// One packed pixel (in the low bits of `pixel`) from one packed format to
// another, through ARGB 8888: a missing source channel reads as 255, a missing
// destination channel is dropped, colour to luminance averages red, green and
// blue.
uint32_t       ImgFmtConvertPixel(GrFormat destFormat, GrFormat sourceFormat, uint32_t pixel);
