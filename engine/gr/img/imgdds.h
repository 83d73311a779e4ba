// DDS files: plain textures with their mip chains and cube maps of six
// chains, block-compressed levels under the codes of the program's compressed
// formats (the codec functions are declared in imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

constexpr uint32_t IMG_DDS_HEADER_BYTES = 128;
