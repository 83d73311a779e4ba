// The terrain: the map's height field, the component of map chunk kind 2.
//
// A terrain is created empty from the map rectangle, or imported from the
// Terrain chunk in its bloated stage; TerrainBloat expands the shipped
// (stripped) stage into the bloated one.  Both stages are outside data: every
// reader checks what it reads against the data's end, sizes are checked in 64
// bits, and a malformed chunk makes TerrainBloat return 0 and TerrainImport
// null with the log line "Terrain: Failed to import data." - never an
// assertion or a read past the data.
//
// Every public entry asserts "terrainPtr" and
// "terrainPtr->type == TERRAIN_TYPE_CLIENT".
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/map.h"
#include "engine/map/services/mapprogress.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"
#include "engine/map/terrain/trnmap.h"

#include <stdint.h>

constexpr uint32_t TERRAIN_TYPE_CLIENT = 0;
constexpr uint32_t XY_DIST = 96;                       // world units between samples
constexpr uint32_t TERRAIN_MAX_DIM = 4096;             // per edge, created terrains
constexpr uint32_t TERRAIN_MAX_SAMPLES = 0x1000000;    // imported terrains
constexpr uint32_t TERRAIN_DEFAULT_DIM = 64;
constexpr uint32_t TERRAIN_SIGNATURE = 0x87821134;
constexpr uint32_t TERRAIN_VERSION = 17;
constexpr uint32_t TERRAIN_HEADER_BYTES = 26;
constexpr uint32_t TERRAIN_STRIP_HEADER_BYTES = 9;
constexpr uint32_t TERRAIN_SHINY_BYTES = 17;
constexpr float    TERRAIN_MAX_SUN_ELEVATION = 1.5707964f;

// Create flags (the map parameters' flags word).
enum : uint32_t {
    TERRAIN_FLAG_FLOOR = 0x1,         // a floor plane at z = 0 for the queries
    TERRAIN_FLAG_SHINY_NAME = 0x8,    // the first dependency names the shiny texture
    TERRAIN_FLAG_ALT_PROGRAMS = 0x20,
};

// Sub-chunk tags of the Terrain chunk.
enum : uint32_t {
    TERRAIN_TAG_HEADER = 0,
    TERRAIN_TAG_HEIGHTS = 1,
    TERRAIN_TAG_TILES = 2,
    TERRAIN_TAG_TWOBIT = 3,  // also the optional shiny record after the shadows
    TERRAIN_TAG_TILE_TYPES = 4,
    TERRAIN_TAG_TILE_FLAGS = 5,
    TERRAIN_TAG_SHADOW = 7,
    TERRAIN_TAG_INTENSITY = 9,
    TERRAIN_TAG_END = 255,
};

// Preferences (process-wide).
enum : uint32_t {
    TERRAIN_PREF_REFLECTIONS = 1,
    TERRAIN_PREF_TEX_QUALITY = 2,
};
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

struct Terrain;

// Never fails; an empty rectangle gives 64 samples along that axis.
Terrain* TerrainCreate(const MapRect& mapRect, uint32_t flags);
// Null when the chunk is refused (logged).  `deps` is the dependency list
// (zero-terminated names ended by an empty one) or null for none.
Terrain* TerrainImport(const MapRect& mapRect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                       const wchar_t* deps, MapProgress* progress);
void     TerrainDestroy(Terrain* terrain);
void     TerrainAdjustDims(const MapRect& mapRect, TerrainDims* adjDims, MapRect* adjRect);

// Appends the bloated chunk to `buffer`; 0 (buffer as found) when the
// stripped chunk is refused or its size does not match the map rectangle.
int TerrainBloat(const MapRect& mapRect, uint32_t stripDataLength, const void* stripData, MapProgress* progress,
                 TArray<uint8_t>* buffer);

// Intensity bytes of the sun direction (its y must be 0) for heights stored
// chunk by chunk (4096 bytes each, chunks row-major), appended in the same
// chunk order.  The heights may lie in `out` itself: they are read in full
// before `out` grows.
void TerrainComputeIntensity(TerrainDims dims, const Vec3& lightDir, const void* heightData, TArray<uint8_t>* out);
void TerrainUpdateIntensityRect(Terrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// 341 bytes, one per box of size 2 or more in box order.
void TerrainComputeBoxRoughness(const Terrain* terrain, uint32_t cx, uint32_t cy, uint8_t out[341]);

uint32_t TerrainPrefGet(uint32_t pref);
void     TerrainPrefSet(uint32_t pref, uint32_t value);
void     TerrainPrefsApply(Terrain* terrain);

// ---- Update: the chunk window around the camera, built by budgeted tasks ----
// Budgets 0 to 2 select 3000, 5000 or 5,000,000 thousand work units a run.
void     TerrainSetBudget(Terrain* terrain, uint32_t budget);
// Moves the window with the camera; runNow runs one update at once.
void     TerrainSetCamera(Terrain* terrain, const Vec3& position, const Vec3& target, uint32_t runNow);
// budget 0: the selected budget, or the urgency after a camera jump.
void     TerrainUpdateRun(Terrain* terrain, uint32_t budget);
// Runs one large update when any task is queued; true while tasks remain.
bool     TerrainUpdateFlush(Terrain* terrain);
// Returns the update flags (0x2 set while paused).
uint32_t TerrainEnableUpdates(Terrain* terrain, uint32_t enable);
void     TerrainSetDetailScale(uint32_t scale);
// Appends the model and debug border model of every built, visible chunk
// of the window.  visRows: 25 rows of 32 bits, bit (x - cx + 12) of row
// (y - cy + 12) for chunk (x, y) around the window's centre (cx, cy); null
// takes every chunk as visible.
void     TerrainGetModels(Terrain* terrain, const uint32_t* visRows, TArray<HGrModel>* models);
void     TerrainSetDebugBorders(Terrain* terrain, bool on);

// ---- Queries ----
// A circle in the x-y plane (world units).
struct TerrainCircle {
    float x, y, radius;
};
// Every query clips to the terrain: a position off the map reads nothing
// outside the height grid and reports nothing found.
void TerrainGetElementSize(float size[2], uint32_t element);
void TerrainGetVertexRect(uint32_t rect[4], const Terrain* terrain);
bool TerrainPointToVertex(const Terrain* terrain, const Vec2& point, uint32_t vertex[2]);
// vertexRect x0, y0, x1, y1 (ends exclusive); centre and counts may be null.
bool TerrainWorldToVertexRect(const Terrain* terrain, const MapRect& worldRect, uint32_t alignment,
                              uint32_t vertexRect[4], uint32_t centre[2], uint32_t counts[2]);
// The highest ground (smallest z) under the circle of the full-resolution
// surface; false (altitude 0, normal 0) when the circle misses the terrain.
bool TerrainQueryAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude, Vec3* normal);
// The same over the triangles the chunks display.
bool TerrainQueryDisplayedAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude);
// The displayed profile under a segment; always at least two points.
bool TerrainQueryLine(Terrain* terrain, const Vec2& start, const Vec2& end, TArray<Vec3>* lineVertices);
void TerrainQueryNormal(Terrain* terrain, const Vec2& point, Vec3* normal);
void TerrainQueryNormalInCircle(Terrain* terrain, const TerrainCircle& circle, Vec3* normal);
// The fraction of the segment at its first ground contact.
bool TerrainIntersectSegment(Terrain* terrain, const Vec3& start, const Vec3& end, float* t);
// distance: the ray's length on entry (at most 40000), the hit's on return.
bool TerrainIntersectRay(Terrain* terrain, const Vec3& start, const Vec3& direction, float* distance);
// Drawable triangles under a circle or a convex quadrilateral (four corners
// x, y).  *key is the caller's last shape key: the geometry is replaced only
// when it changes.
void TerrainGeoBuildCircle(Terrain* terrain, const TerrainCircle& circle, HGrGeoset* geometry, uint32_t* key,
                           bool* changed);
void TerrainGeoBuildQuad(Terrain* terrain, const Vec2 quad[4], HGrGeoset* geometry, uint32_t* key,
                         bool* changed);
void TerrainAppendPolyline(const Vec3* points, uint32_t count, TArray<Vec3>* array);

// ---- Texturing ----
// Display modes 0 (tiles with the light map), 1 (tiles with the overlay
// texture), 2 (0, or 3 where the shiny test passes), 3 (tiles on black), 4
// (the built-in material files).
void              TerrainSetDisplayMode(Terrain* terrain, uint32_t mode);
// The terrain keeps its own duplicate; null removes the overlay.
void              TerrainSetOverlayTexture(Terrain* terrain, HGrTexture texture);
// Expands a shipped tile image (256 x 256 DXT3) into the tile file the
// terrain reads: the image with all its levels, the shape set and average
// colour, the trailer.  False, with out untouched, for any other image.
bool              TerrainTextureBloat(const void* sourceBytes, uint32_t size, TArray<uint8_t>* out);
// Colours are ARGB words; lightDir.z scales the diffuse part.
void              TerrainSetLightConstants(uint32_t diffuseColor, float diffuseScale, uint32_t ambientColor,
                                           float ambientScale, const Vec3& lightDir);
// The average RGB565 colour of each tile texture, in tile order.
const uint16_t*   TerrainGetTileColors(const Terrain* terrain, uint32_t* count);
// A new reference to the light texture of the chunk holding the vertex (null
// when none); *level the chunk's texture level.
HGrTexture        TerrainGetChunkLightTexture(Terrain* terrain, const uint32_t vertexCoord[2], uint32_t* level);
// Whether the point lies on the terrain where its chunk's light texture is
// fully dark (no light at all); false off the terrain or without a texture.
bool              TerrainIsPointDark(Terrain* terrain, const Vec2& point);
void              TerrainToggleSwitch(Terrain* terrain);

// Accessors.
TerrainDims        TerrainGetDims(const Terrain* terrain);
const MapRect&     TerrainGetRect(const Terrain* terrain);
const TerrainMap*  TerrainGetMap(const Terrain* terrain);
uint32_t           TerrainGetTileFlags(const Terrain* terrain, uint32_t x, uint32_t y);
const uint32_t*    TerrainGetTileFlagTable(const Terrain* terrain, uint32_t* count);
// Iterators over a rectangle of samples (x0 <= x < x1, y0 <= y < y1, the
// apron included) of the height or tile-id grid, seeked to (x0, y0).
struct TerrainSampleRect {
    uint32_t x0, y0, x1, y1;
};
void               TerrainMapHeightIter(TiledGridIter* it, const Terrain* terrain, const TerrainSampleRect& rect);
void               TerrainMapTileIter(TiledGridIter* it, const Terrain* terrain, const TerrainSampleRect& rect);
inline void        TerrainMapIterNext(TiledGridIter* it) { TiledGridIterNext(it); }
// Heights (0, 0) to (dims.x - 1, dims.y - 1), row-major; the apron is left out.
void               TerrainMapCopyHeights(const Terrain* terrain, TerrainDims* dims, TArray<float>* heights);
