// Model internals the composite tests look at.
#pragma once

#include "engine/model/mdlapi.h"

#include <string>
#include <vector>

// The child hangs from an attach point of the parent with that key.
bool MdlProbeIsLinkedAt(HModel parent, uint32_t key, HModel child);

// A composited model (one made from a skeleton and geometry files), and the
// first texture path of its geometry ("" when it has none).
bool         MdlProbeIsComposite(HModel model);
std::wstring MdlProbeFirstTexturePath(HModel model);

// The first pixel of a texture of 4 x 4 as 32-bit ARGB, after its load and
// its modifications.
uint32_t GrProbeFirstPixel(HGrTexture texture);

// Level 0 of a texture as 32-bit ARGB rows, after its load and its
// modifications; empty when it has no image.
std::vector<uint32_t> GrProbePixels(HGrTexture texture, uint32_t width, uint32_t height);
