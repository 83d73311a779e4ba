// The shore's records and the pure steps behind them, for the component
// and its tests.
#pragma once

#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/map/shore/shore.h"

struct ShorePoint {
    float x, y;
};

struct ShoreChain {
    float              frequency = 0;   // waves per second; 0 a still band
    float              minX = 0, minY = 0, maxX = 0, maxY = 0;
    float              heightOffset = 0;
    float              alpha = 0;
    bool               loop = false;
    uint32_t           texWidth = 0, texHeight = 0;  // 0 until first asked
    TArray<wchar_t>    texture;         // terminated
    TArray<ShorePoint> points;
};

struct ShoreCell {
    TArray<float> periods;              // one a strip
    HGrModel      model = nullptr;      // one submodel a strip
    HGrModel      copy = nullptr;       // the second wave
};

constexpr uint32_t SHORE_GRID = 11;     // cells a side (the window is 10)
constexpr uint32_t SHORE_WINDOW_HALF = 5;
constexpr float    SHORE_CHUNK = 3072.0f;

struct ShoreActive {
    int32_t x0, y0, x1, y1;             // chunks, end exclusive
};

struct Shore {
    MapRect                  rect = {};
    TOwnedPtrArray<ShoreChain> chains;
    float                    camera[3] = {};
    ShoreCell                grid[SHORE_GRID * SHORE_GRID];
    int32_t                  originX = 0, originY = 0;   // chunk of cell (0, 0)
    ShoreActive              active = {};
    int32_t                  chunksX = 0, chunksY = 0;
    float                    time = 0;
    float                    lightDir[3] = {0, 0, 1};
    uint8_t                  color[3] = {255, 255, 255};  // blue, green, red
    uint32_t                 flags = 1;   // bit 0 the two-stage material is to be tried, bit 1 it was taken
    TArray<HGrModel>         draw;
};

// One vertex of a band: position, colour, texture coordinates.
struct ShoreVertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};

// Reads the chunk into chains; false (chains emptied) when it is refused.
bool ShoreParse(uint32_t bytes, const void* data, const wchar_t* names, TOwnedPtrArray<ShoreChain>* chains);
// The chain's unit normal at point i (the left side of the line).
void ShoreChainNormal(const ShoreChain& chain, uint32_t i, float out[2]);
// The band of a chain over one chunk's rectangle (x0 <= x < x1): vertices
// and indices appended; texture height and width in texels.
void ShoreBuildStrip(const ShoreChain& chain, const MapRect& rect, uint32_t texWidth, uint32_t texHeight,
                     TArray<ShoreVertex>* vertices, TArray<uint16_t>* indices);
// One wave's alpha and offset at phase c (0 <= c < 1).
void ShoreWave(float c, float* alpha, float* offset);
// The window of chunks around the chunk (cx, cy) of a map chunksX x chunksY.
ShoreActive ShoreWindow(int32_t cx, int32_t cy, int32_t chunksX, int32_t chunksY);
// The colour channels of the lighting (blue, green, red).
void ShoreLightColor(const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                     const uint8_t ambient[3], float ambientIntensity, uint8_t out[3]);
