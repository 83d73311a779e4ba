// Cube-map samples: environment cube textures taken at points of the map.
// The payload is decoded into records (pointing into the payload) before any
// texture is made.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

constexpr uint32_t MAP_CUBEMAP_MAGIC = 0x45425543;
constexpr uint32_t MAP_CUBEMAP_VERSION = 2;
constexpr uint32_t MAP_CUBEMAP_SAMPLE_HEADER_BYTES = 20;
constexpr uint32_t MAP_CUBEMAP_VALUE_FIRST = 0x1;      // the sample MapGetCubeMapFirst may give
constexpr uint32_t MAP_CUBEMAP_DEFAULT_COLOR = 0xFF808080;
constexpr uint32_t MAP_CUBEMAP_FAILED_COLOR = 0xFFFFFFFF;

struct MapCubeSampleRecord {
    float          x, y, z;
    uint32_t       value;
    uint32_t       imageBytes;
    const uint8_t* image;  // inside the payload
};

struct MapCubeSample {
    float          x, y, z;
    HGrTextureCube texture;
    uint32_t       value;
};

struct MapCubeMap {
    TArray<MapCubeSample> samples{12};
    HGrTextureCube        defaultTexture = nullptr;
};

// False when the header is wrong, a sample does not fit, or anything but the
// end section follows the samples.
bool MapCubeMapParse(uint32_t bytes, const void* data, TArray<MapCubeSampleRecord>* records);
// Adds a sample; image data that cannot be decoded gives a white texture.
void MapCubeMapAdd(MapCubeMap* cubeMap, const MapCubeSampleRecord& record);
void MapCubeMapFree(MapCubeMap* cubeMap);
// The sample nearest to the point (the first of equals), else the grey
// default texture; owned by the component.
HGrTextureCube MapCubeMapNearest(MapCubeMap* cubeMap, const Vec3& point);

// The loaded map's cube texture nearest to a point (owned by the map; the
// grey default without samples), and a new handle to the first sample's
// texture when `which` is 1 and that sample is marked for it, else null.
HGrTextureCube MapGetCubeMapTexture(const Vec3& point);
HGrTextureCube MapGetCubeMapFirst(uint32_t which);
