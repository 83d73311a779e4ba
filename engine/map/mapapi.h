// The public map API beyond the path, terrain and prop queries of map.h and
// mapprops.h: surfaces, sight lines, the environment, water and cube-map
// forwards and the debug switches.  Nothing happens, and neutral answers
// come back, without a loaded map.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grlight.h"
#include "engine/map/environment/env.h"
#include "engine/map/map.h"

#include <stdint.h>

// The surface kind under a point (footprints, the character view): on a
// raised plane from the carrying prop's model flags (28, 40, 12 or 0), on
// the ground the tile's flags masked with 0x3C (4 when none); 0 when
// nothing is there.
uint32_t MapGetSurfaceFlags(const MapPoint& point);
// The altitude of a raised plane's prop surface under the point, searched
// from the terrain's altitude (the smaller of the two); false when the
// plane has no prop or the prop no surface there.
bool     MapQueryPlaneAltitude(const MapPoint& point, float radius, float terrainAltitude, float* altitude);
// Whether the line from..to is blocked (flag 0x10 adds the terrain);
// *distance the free length along it.  Equal end points: 0 at once.
int      MapLineOfSight(const Vec3& from, const Vec3& to, uint32_t flags, float* distance);

void         MapEnvFade(uint32_t fromTag, uint32_t toTag, float time);
void         MapFireworksStart(const wchar_t* const particleTextures[4], const wchar_t* skyTexture,
                               const wchar_t* soundFile, bool alternateColors);
void         MapFireworksStop();
// which 0: the blended light; 1: the map's global light.
void         MapEnvGetLight(uint32_t which, EnvLightValues* light);
// Makes the environment light's zone current and returns it.
HGrLightZone MapEnvSelectLightZone(uint32_t zone);
uint32_t     MapGetWaterType();
float        MapGetWaterLevel();  // the water's z this frame

void MapShowOccluders();
// Shows the path data's walkable cells over the terrain, or back.
void MapToggleDebugTexture();
// The debug image: one byte a cell onto a square RGB 565 image of the next
// power of two (red where a cell is set, box-filtered when the sizes
// differ).  False for an empty or oversized image.
bool MapDebugTextureImage(uint32_t width, uint32_t height, const uint8_t* cells, uint32_t* side,
                          TArray<uint16_t>* texels);

// Turns a terrain tile image in memory (a 256 x 256 DXT3 image file) into
// the expanded tile file the terrain reads, in out; false, with out left as
// it was, for any other image or undecodable bytes.
bool MapConvertTexture(uint32_t bytes, const void* image, TArray<uint8_t>* out);
