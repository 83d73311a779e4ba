// The white fallback texture of models.
#pragma once

#include "engine/gr/grtex.h"

#include <stdint.h>

// A 4 x 4 white DXT1 texture of three levels, created with `flags`.
HGrTexture IMdlTexCreateWhite(uint32_t flags);
