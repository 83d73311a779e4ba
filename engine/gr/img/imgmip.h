// Mip generation: each missing level of a chain is the level above it halved
// with a box filter, in the image's own format.  One shrinker per format
// (ImgMipShrinker, imgreg.h) does the halving; block formats are decoded,
// filtered and encoded again.  R 32F, P 8, VU 88 and DXTN have no shrinker.
#pragma once

#include "engine/gr/img/imgreg.h"

// Writes levels levelsProvided .. levelsRequested - 1 of the chain whose level
// pointers are `levels` (level 0 of `dims`), each from the level before it.
// `pitches` is null for packed levels (the layout of ImgMemAlloc), else one
// row pitch per level, 0 meaning packed.  Every level that is halved must be
// even or 1 on each axis, and at least one axis must still shrink.
void ImgMipGenerate(uint8_t* const* levels, GrFormat format, Coord2u dims, const uint32_t* pitches,
                    uint32_t levelsProvided, uint32_t levelsRequested);
