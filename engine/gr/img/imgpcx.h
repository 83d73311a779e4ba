// PCX files (8-bit run-length coded, one plane paletted or grey, three planes
// RGB) and DCX files, several PCX pages used as a mip chain (the codec
// functions are declared in imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

constexpr uint32_t IMG_DCX_MAX_PAGES = 1024;
