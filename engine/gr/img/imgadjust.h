// Colour adjustment: one affine colour matrix applied in place to every
// level of an image, in the image's own format.
//
// A matrix is 12 floats, three rows of four: row r gives output channel r
// (0 blue, 1 green, 2 red) from the three input channels (columns 0-2) plus
// an offset in 0-255 units (column 3).  Alpha is never changed.  Each builder
// composes its step after the steps already in the matrix.
//
// DXT1 to DXT5 blocks change only their two endpoint colours (no re-encoding,
// so no compression loss); a DXT1 block keeps its mode, so transparent texels
// stay transparent.  DXTL blocks are decoded, adjusted and encoded again.
#pragma once

#include "engine/gr/img/imgfmt.h"

constexpr uint32_t IMG_ADJUST_MATRIX_FLOATS = 12;

void ImgAdjustMatrixInit(float* matrix);
// matrix := step x matrix.
void ImgAdjustMatrixConcat(const float* step, float* matrix);
// out = contrast x (in - 128) + 128 + 256 x brightness, per channel (blue, green, red).
void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2, float contrast,
                                    float* matrix);
void ImgAdjustBrightnessContrast(float brightness, float contrast, float* matrix);
void ImgAdjustScaleRgb(float scale0, float scale1, float scale2, float* matrix);
// Rotates the chroma plane about the grey axis by angle (radians), scales
// chroma by saturation and grey by value.
void ImgAdjustHueSaturation(float angle, float saturation, float value, float* matrix);

// 16.16 fixed point, truncated toward zero (what the per-format kernels take).
void ImgAdjustMatrixToFixed(int32_t* fixed, const float* matrix);
// One 8-bit channel triple (blue, green, red) through a fixed-point matrix.
void ImgAdjustApplyFixed(uint32_t* bgr, const int32_t* fixed);

// Adjusts levels 0 to levels - 1 (level pointers as ImgMemAlloc lays them out,
// rows without gaps) of an image whose level 0 has dims.
void ImgAdjust(uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels, const float* matrix);
