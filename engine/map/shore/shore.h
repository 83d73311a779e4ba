// The map's shore surf (chunk kind 16): for every shore chain, a polyline
// or loop on the water line, a textured band reaching out over the water
// with two waves rolling in and fading.  Bands are built only for the
// chunks in a 10 x 10 window around the camera and drawn only for chunks
// the visibility grid reports as seen.
//
// The chunk is untrusted: a bad header, a count or index that does not fit
// the payload or the name list, an alpha outside 0..1 or a value that is
// not finite refuses the whole chunk.  Main thread only.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grmodelops.h"
#include "engine/map/map.h"

#include <stdint.h>

struct Shore;

constexpr uint32_t SHORE_MAGIC = 0x53484F52;
constexpr uint32_t SHORE_VERSION = 3;

Shore* ShoreCreate(const MapRect& mapRect);
// Null when the chunk is refused.
Shore* ShoreImport(const MapRect& mapRect, uint32_t bytes, const void* data, const wchar_t* names);
void   ShoreDestroy(Shore* shore);

// Per frame: t the elapsed seconds, waterZ the water's z this frame, eye
// the camera.  Moves the window, then animates the waves.
void ShoreUpdate(Shore* shore, float t, float waterZ, const float eye[3]);
// The environment light: colours as bytes blue, green, red.
void ShoreSetLighting(Shore* shore, const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                      const uint8_t ambient[3], float ambientIntensity);
// Appends the models of the window's cells that the visibility grid sees.
void ShoreAddModels(Shore* shore, TArray<HGrModel>* renderList);
