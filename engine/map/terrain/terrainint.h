// The terrain object and the state its later parts keep.  The texturing
// state holds data only here: the chunk textures, materials and shader
// constants built from it belong to the texturing tasks.
#pragma once

#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trntables.h"
#include "engine/map/terrain/trntask.h"
#include "base/rtl/random.h"
#include "engine/gr/grtex.h"

// Every public entry checks its terrain this way and returns `fail` on null.
#define TERRAIN_CHECK(terrainPtr, fail)                                                            \
    do {                                                                                           \
        ASSERT(terrainPtr);                                                                        \
        if (!(terrainPtr))                                                                         \
            return fail;                                                                           \
        ASSERT_TEXT((terrainPtr)->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT"); \
    } while (0)

constexpr float TERRAIN_DEFAULT_AMBIENT = 0.55f;
constexpr float TERRAIN_DEFAULT_DIFFUSE = 0.7f;
constexpr float TERRAIN_DEFAULT_SUN = 0.6981317f;  // 40 degrees
constexpr wchar_t TERRAIN_SOLID_WHITE[] = L"SolidWhite";

typedef TArray<wchar_t> TerrainName;  // zero-terminated

// Tile textures: a 256 x 256 DXT3 image with its 9 levels and a set of 16
// shape images of 32 x 32 (4 levels) cut from a 128 x 128 DXT3 image whose
// blocks are regrouped so that each shape's blocks are consecutive.
constexpr uint32_t HTILE_TEXEL_CX = 256;
constexpr uint32_t HTILE_TEXEL_CY = 256;
constexpr uint32_t LTILE_TEXEL_CX = 128;
constexpr uint32_t LTILE_TEXEL_CY = 128;
constexpr uint32_t TILE_LEVELS = 4;
constexpr uint32_t MAP_TILE_MAX_COUNT = 64;
constexpr uint32_t TERRAIN_LIGHT_BUFFER_BYTES = 65536;
constexpr uint32_t TERRAIN_DISPLAY_MODES = 5;
constexpr uint32_t TRN_NO_LAYER = 0xFFFF0000;

// The pieces that make the shape of each corner mask (bit c for corner c):
// a quadrant 0 to 3, plus TRN_PIECE_ROTATED when it is turned by 180
// degrees; TRN_NO_PIECE where a shape has a single piece.
constexpr uint32_t TRN_PIECE_ROTATED = 0x8000;
constexpr int32_t  TRN_NO_PIECE = -1;
extern const int32_t g_terrainShapePieces[16][2];

struct TerrainTile {
    TerrainName name;
    uint8_t**   hiRes = nullptr;
    uint8_t**   loRes = nullptr;
    uint16_t    color = 0xFFFF;
    float       origin[2] = {};  // atlas coordinates of its cell
};

struct TerrainTileAtlas {
    HGrTexture           texture = nullptr;
    uint8_t**            image = nullptr;  // filled cell by cell until the texture takes it
    uint32_t             m_advTilePos[2] = {};
    float                advUV[2] = {};
    uint32_t             m_tileDims[2] = {};
    float                cell[2] = {};
    float                texel[2] = {};
    float                solid[2] = {};
    float                quadExtent[2] = {};
    float                quadOrigin[4][2] = {};
    TArray<TerrainTile*> entries;  // every distinct tile, in cell order
};

// Texture-task and material state of the terrain.
struct TerrainTexState {
    HGrTexture       overlay = nullptr;
    HGrTexture       black = nullptr;
    HGrTexture       shiny = nullptr;
    TArray<uint16_t> tileColors;
    TArray<TerrainTile*> slots;  // by tile id (entries of the atlas)
    TerrainTileAtlas atlas;
    RandomLcg        rng = {};
    int32_t          cachedChunk[2] = {-1, -1};
    uint8_t          cornerOrders[CHUNK_SIZE * CHUNK_SIZE] = {};
    uint8_t*         lightBuffer = nullptr;  // TERRAIN_LIGHT_BUFFER_BYTES
    uint8_t*         lightHalf = nullptr;    // the next level while the light image is coded
    uint8_t**        m_lightMap = nullptr;
    uint8_t**        m_loResBuffer = nullptr;
    uint32_t         variants[3] = {1, 1, 1};  // bit 0 untried, bit 1 accepted
    uint32_t         metric = ~0u;             // device capabilities for tests; ~0: ask the device
};

struct TerrainTexturing {
    uint32_t                  m_displayMode = 0;
    uint32_t                  altPrograms = 0;
    uint32_t                  texQuality = 0;
    uint32_t                  samplerWord = 0x180;
    float                     ambient = TERRAIN_DEFAULT_AMBIENT;
    float                     diffuse = TERRAIN_DEFAULT_DIFFUSE;
    uint32_t                  shadowColor = 0;  // RGB565 in both halves
    float                     sunElevation = TERRAIN_DEFAULT_SUN;
    Vec3                      sunDir = {0.7660444f, 0.0f, 0.6427876f};
    float                     normalScale = 1.0f;
    float                     shinyHeight = 0.0f;
    float                     shinyScale = 0.0f;
    float                     shinyStrength = 0.0f;
    TerrainName               shinyTexture;  // empty: none
    TArray<TerrainName>       tileTextures;
    uint32_t                  invalidations = 0;  // texture rebuilds asked for
    TerrainTexState           state;
};

// One vertex of the shared 33 x 33 vertex grid of a chunk.
struct TrnGridVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr uint32_t TRN_GRID_VERTEX_FORMAT = 0x105;

// One vertex of a full-mesh chunk: four separate vertices a cell, with the
// tile-blend coordinate pairs 1 to 3 and the chunk-relative position as pair 4.
struct TrnFullVertex {
    float x, y, z;
    float nx, ny, nz;
    float uv[4][2];
};
constexpr uint32_t TRN_FULL_VERTEX_FORMAT = 0xF05;
constexpr uint32_t TRN_FULL_VERTS = CHUNK_SIZE * CHUNK_SIZE * 4;    // 4096
constexpr uint32_t TRN_FULL_INDICES = CHUNK_SIZE * CHUNK_SIZE * 6;  // 6144

struct ChunkSendTask {
    uint32_t x, y, direction;
};

constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;
constexpr uint32_t TERRAIN_FLUSH_BUDGET = 5000;
constexpr uint32_t TERRAIN_URGENCY_JUMP = 5000;
constexpr uint32_t TERRAIN_WINDOW_RADIUS_MAX = 12;

struct TerrainUpdate {
    uint32_t       lastPass = 0;  // all ones when no task remains
    ChunkRect      window = {};
    int32_t        sequence = 0;
    uint32_t       urgency = 3;
    uint32_t       budget = 3;
    TrnGridVertex* vertexGrid = nullptr;  // CHUNK_VERTS records by vertex number
    bool           vertexGridValid = false;
    ChunkCoord     vertexGridChunk = {};
    Vec3           camera = {-50000.0f, 50000.0f, 0.0f};
    Vec3           target = {};
    int32_t        centre[2] = {INT32_MIN, INT32_MIN};  // chunk the window was centred on
    int32_t        cell[2] = {INT32_MIN, INT32_MIN};    // half-chunk cell of the camera
    uint32_t       flags = 0;
    uint32_t       triCursor = 0, sendCursor = 0, modelCursor = 0;
    TArray<ChunkCoord>    installs{32};
    TArray<ChunkCoord>    modeling{32};
    TArray<ChunkSendTask> sends{21};
    TArray<ChunkCoord>    triangulate{32};
    TrnFullVertex*        fullMesh = nullptr;  // the last full-mesh build, until handed over
    uint32_t              radius = 8;          // chunks
    float                 viewDistance = 0.0f;
    uint32_t              requeues = 0;
    // Work spent by the last run and the allowance it had (benchmarks and tests).
    int64_t               lastSpent = 0, lastAllowance = 0;
    HGrMaterial           plainMaterial = nullptr;  // until the chunk textures are composed
    uint8_t               shadowScratch[TRN_SHADOW_BYTES];
};

enum : uint32_t {
    TERRAIN_UPDATE_FLAG_NEAR_FULL_MESH = 0x1,
    TERRAIN_UPDATE_FLAG_PAUSED = 0x2,
    TERRAIN_UPDATE_FLAG_REEVALUATE = 0x4,
    TERRAIN_UPDATE_FLAG_KEEP_URGENCY = 0x8,
};

struct Terrain {
    uint32_t         type = TERRAIN_TYPE_CLIENT;
    TerrainDims      dims = {};
    TerrainDims      m_gridDims = {};
    uint32_t         flags = 0;
    MapRect          mapRect = {};
    TerrainMap       mapMgr;
    TerrainTexturing tex;
    TerrainUpdate    update;
    TerrainTaskQueues tasks;
    TerrainChunkMgr  chunkMgr;
    bool             debugBorders = false;
};

// Texturing setters (data only).
void TerrainTexSetAmbient(Terrain* terrain, float value);
void TerrainTexSetDiffuse(Terrain* terrain, float value);
void TerrainTexSetSunAngle(Terrain* terrain, float radians);
void TerrainTexSetShadowColor565(Terrain* terrain, uint32_t color565);
void TerrainTexSetShadowColor(Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red);
void TerrainTexSetAltPrograms(Terrain* terrain, uint32_t flag);
void TerrainTexSetQuality(Terrain* terrain, uint32_t quality);
// A null name sets no shiny texture.
void TerrainSetShiny(Terrain* terrain, const wchar_t* shinyTextureName, float strength, float scale,
                     float normalScale, float height);
// No names give the one tile "SolidWhite".
void TerrainSetTileTextures(Terrain* terrain, uint32_t count, const wchar_t* const* names);
void TerrainUpdateSetViewDistance(Terrain* terrain, float distance);

bool TerrainIsValid(const Terrain* terrain);
// The intensity of level ground under a sun direction.
uint8_t TerrainFlatIntensity(const Vec3& lightDir);

// ---- trngeom.cpp: chunk geometry ----
// Not normalised: (dh/dx, dh/dy, -2) from the neighbouring samples, the
// edges using the sample itself.
Vec3          TerrainSampleNormal(const Terrain* terrain, uint32_t x, uint32_t y);
// Fills the update's vertex grid for a chunk; nothing when it holds that chunk.
void          TerrainUpdateVertexGrid(Terrain* terrain, ChunkCoord coord);
void          TerrainVertexGridFree(Terrain* terrain);
// Peak field, highest and lowest sample of a chunk that exists.
TerrainChunk* TerrainComputePeaks(Terrain* terrain, ChunkCoord coord);

// ---- trnchunklod.cpp: level of detail ----
void     TerrainSetLodFactor(Terrain* terrain, float factor);
float    TerrainGetLodScale();
float    TerrainFarThreshold(uint32_t texQuality);
// Result 1: the chunk must be rebuilt; 2: its boxes must be decided again.
void     ChunkEvalFarLevel(TerrainChunk* chunk, const Terrain* terrain, float cameraX, float cameraY,
                           uint32_t* change);
float    ChunkLodMetric(float x, float y, float z, const Vec3& camera);
void     ChunkLodUpdate(TerrainChunk* chunk, const Vec3& camera, TArray<ChunkCoord>* triangulate);
// Marks the chunk as waiting for its triangulation and queues it.
inline void ChunkQueueTriangulation(TerrainChunk* chunk, TArray<ChunkCoord>* triangulate) {
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    triangulate->Add(chunk->coord);
}
// The chunk's index list over the vertex grid from its current box map and
// triangle bits (a full-mesh chunk only records its 4096 indices).
void     ChunkModel(TerrainChunk* chunk);

// ---- trntri.cpp: triangulation and crack avoidance ----
uint32_t ChunkTriangulate(TerrainChunk* chunk, ChunkCoord gridDims, TArray<ChunkCoord>* triangulate,
                          TArray<ChunkSendTask>* sends);
void     ChunkRequestSplits(TerrainChunk* chunk, TArray<ChunkSendTask>* sends);
void     ChunkSendSplits(TerrainChunk* sender, ChunkCoord gridDims, TerrainChunk* receiver, uint32_t direction,
                         TArray<ChunkSendTask>* sends);
// Frees the shared working memory of the triangulation.
void     TrnChunkLodRelease();

// ---- trnupdate.cpp: the update run and the task steps ----
// Runs updates while the chunk waits for its triangulation (one flush-sized
// run right after a camera jump), updates paused or not.
void TerrainUpdateFinishChunk(Terrain* terrain, TerrainChunk* chunk, uint32_t budget);
// Level bits: 1 rebuild or retexture, 2 relight and retexture.
void TerrainUpdateInvalidate(Terrain* terrain, const ChunkRect& rect, uint32_t level);
void TerrainUpdateRequeue(Terrain* terrain, const ChunkRect& rect, uint32_t flags);
void TerrainUpdateFree(Terrain* terrain);
// The full-mesh vertex block of a chunk, left with the update state.
void TerrainBuildFullMesh(Terrain* terrain, ChunkCoord coord);

// ---- trninstall.cpp: install and debug borders ----
void ChunkInstall(TerrainChunk* chunk, Terrain* terrain);
void ChunkUpdateDebugBorders(TerrainChunk* chunk, Terrain* terrain);

// ---- Query scratch, released with the terrain ----
void TerrainGeoQueryRelease();
void TerrainLineRelease();

// ---- trnblend.cpp: corner orders, cell layers, atlas, processor blend ----
// Corner numbers sorted by type: largest << 6 | third << 4 | second << 2 | smallest.
uint8_t  TerrainCornerOrder(const uint32_t type[4]);
void     TerrainComputeCornerOrders(Terrain* terrain, ChunkCoord coord);
void     TerrainSeedChunk(Terrain* terrain, ChunkCoord coord);
// The variant of cell (x, y): the one the map stores, else a random one.  The
// generator is drawn for every cell either way, so that the device's layers
// and the processor blend pick alike.
uint32_t TerrainNextVariant(Terrain* terrain, uint32_t x, uint32_t y);
// Up to three layer words (tile id | piece or shape << 16, TRN_NO_LAYER for
// none); pieces: the device path's quadrant pieces, else the shape images.
uint32_t TerrainCellGroups(const Terrain* terrain, const uint32_t tileIds[4], uint8_t order, uint32_t variant,
                           bool pieces, uint32_t layers[3]);
void     TerrainCellLayers(Terrain* terrain, const uint32_t cornerTileIds[4], uint8_t cornerOrder, uint32_t variant,
                           TrnFullVertex vertices[4]);
void     TerrainAtlasBuild(TerrainTileAtlas* atlas, uint32_t count);
void     TerrainAtlasAddTile(TerrainTileAtlas* atlas, TerrainTile* tile);
void     TerrainAtlasFinish(TerrainTileAtlas* atlas);
void     TerrainAtlasFree(TerrainTileAtlas* atlas);
void     TerrainDecodeColorHalf(const uint8_t* half, int32_t out[16][3]);
void     TerrainEncodeColorHalf(const int32_t texels[16][3], uint8_t out[8]);
// One DXT1 block from up to three DXT3 blocks, bottom first (null: none).
void     TerrainCompositeBlock(const uint8_t* const layers[3], uint8_t out[8]);
void     TerrainDxt1HalveLevel(const uint8_t* source, uint32_t sourceSize, uint8_t* dest);
bool     TerrainBlendLowStep(Terrain* terrain, TerrainChunk* chunk, ITerrain::TextureTask* task, int64_t* allowance);
bool     TerrainBlendLowMips(Terrain* terrain, TerrainChunk* chunk, ITerrain::TextureTask* task, int64_t* allowance);

// ---- trnlightmap.cpp: the light map (texture phase 2) ----
void      TerrainLightCompose(Terrain* terrain, ChunkCoord coord, uint32_t level, const uint8_t* shadowBits,
                              const uint8_t* mask, uint32_t row0, uint32_t rows);
uint8_t** TerrainLightCompress(Terrain* terrain, uint32_t level);
bool      TerrainLightStep(Terrain* terrain, TerrainChunk* chunk, ITerrain::TextureTask* task,
                           const uint8_t* shadowBits, int64_t* allowance);

// ---- trntile.cpp: tile texture files ----
// False (tile unchanged) unless the bytes are an expanded tile file.
bool TerrainTileParse(const uint8_t* data, uint32_t bytes, TerrainTile* tile);
// Whether the bytes end in an expanded file's trailer: the loader expands
// only a file that neither reads nor has one.
bool TerrainTileHasTrailer(const uint8_t* data, uint32_t bytes);
bool TerrainTileLoad(TerrainTile* tile, const wchar_t* name);
void TerrainTileSetSolid(TerrainTile* tile);
// Every block of a DXT3 chain of `size` texels a side the one block value.
void TerrainImageFillBlocks(uint8_t* const* bits, uint32_t size, uint32_t levels, const uint8_t block[16]);
void TerrainTileFree(TerrainTile* tile);
void TerrainTileSetBuild(Terrain* terrain, uint32_t count, const wchar_t* const* names);
void TerrainTileSetFree(TerrainTexState* s);

// ---- trntex.cpp: display modes, constants, materials, compose ----
void        TerrainTexStateInit(Terrain* terrain);
void        TerrainTexStateFree(Terrain* terrain);
void        TerrainTexReleaseImages(Terrain* terrain);
void        TerrainTexApplyLight(const Terrain* terrain);
void        TerrainSetShinyConstants(const TerrainTexturing& tex);
HGrMaterial TerrainBuildMaterial(Terrain* terrain, bool level0, HGrTexture colour, HGrTexture light);
bool        TerrainTexComposeAtlasChunk(Terrain* terrain, TerrainChunk* chunk, int64_t* allowance);
bool        TerrainTexComposeChunk(Terrain* terrain, TerrainChunk* chunk, int64_t* allowance);
