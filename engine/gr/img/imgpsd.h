// PSD files: the merged image of 8-bit grey, indexed and RGB documents, raw or
// PackBits coded; written raw without layers (the codec functions are
// declared in imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

enum : uint32_t { PSD_COMP_RAW = 0, PSD_COMP_RLE = 1 };
