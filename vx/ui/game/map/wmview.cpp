/*
 * Draws the world map into a draw rectangle: parchment, detailed chunk pictures, a coarse
 * satellite picture, frontiers, grain, overlays, trail, surround and quest marker. The owner
 * creates a view, feeds it rectangles, points and blend amounts through the setters, calls
 * WmViewUpdate with the elapsed time, then WmViewRender and after it WmViewDrawQuestMarker, which
 * uses the marker choice and alpha the render left behind. Explored bits become fog in two ways
 * that share one corner calculation: texture coordinates on the chunks' vertices and DXT3 alpha in
 * the satellite tiles. Points and WmRectF count y downwards, while WmBox and the models count it
 * upwards, hence the many negated y values.
 */
#include "vx/ui/game/map/wmview.h"

#include "vx/ui/game/map/wmfrontier.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/ui/uiart.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t FOG_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
constexpr uint32_t TEX_OP_BLEND = 7, TEX_OP_MODULATE = 13;
constexpr uint32_t SORT_GROUP = 6;     // the interface's models
constexpr uint32_t LAYER_CLAMP = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
// The chunk material's stages: operations 0 (first argument) and 16 (second
// argument: the stage before) and 13 (modulate); arguments by bit: colour
// (0x1) and alpha (0x2) from the texture, each against what the stage
// before left (the vertex colour, model colour included, at the first);
// the pass blended by source alpha (7).
constexpr uint32_t STAGE_OP_SELECT_FIRST = 0, STAGE_OP_SELECT_SECOND = 16;
constexpr uint32_t CHUNK_ARGS_PICTURE = 0x3, CHUNK_ARGS_RAMP = 0x2;
constexpr uint32_t CHUNK_BUFFER_OP = 7;
// The state starts untried and the first chunk material built with a fog ramp settles it for the
// view's life; once refused, ChunkLoad finishes chunks without a model.
constexpr uint32_t CHUNK_MATERIAL_UNTRIED = 1, CHUNK_MATERIAL_VALID = 2, CHUNK_MATERIAL_REFUSED = 0;
// Ownership of the pixels goes to the texture, so ChunkLoad frees them itself just when it makes
// no texture.
constexpr uint32_t CHUNK_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL;
// The satellite tiles must stay modifiable, since UpdateFogMask keeps rewriting their alpha.
constexpr uint32_t SATELLITE_FLAGS = GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION |
                                     GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_DEVICE_SINGLE_LEVEL;
constexpr uint32_t FOG_PIECE_FLAGS = GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_DEVICE_SINGLE_LEVEL;
// Worlds numbered from here up get no parchment, no satellite and no chunk files.
constexpr uint32_t WORLDS_WITH_TILES = 7;
constexpr float    SURROUND_MARGIN_NEAR = 85, SURROUND_MARGIN_FAR = 16;
constexpr float    REFRESH_CHUNK_PAD = 128;  // map units around an explored rectangle whose chunks get new fog
// Satellite texels added on each side of a refreshed rectangle, because a newly explored block
// also changes the corner values of the blocks around it.
constexpr uint32_t REFRESH_TEXEL_PAD = 16;
constexpr float    TRAIL_CELL = 1152;        // world units of one trail cell
constexpr float    TRAIL_MARK = 4;           // half the edge of a trail mark, map units
constexpr float    MARKER_SIZE = 24;
constexpr float    MARKER_FADE = 36;         // map units around the player where the marker fades
constexpr float    TWO_PI = 6.28318531f;

// The field order must match QUAD_FVF: a position, then one texture pair.
struct QuadVertex {
    float x, y, z, u, v;
};
// The field order must match FOG_FVF: a position, the picture's pair (s0, t0), then the fog ramp's
// pair (s1, t1).
struct FogVertex {
    float x, y, z, s0, t0, s1, t1;
};

// One cached tile of the chunk grid. A record without file or model is a valid state: it notes
// that there is no picture to show, so the lookup is not repeated every frame, and the satellite
// or parchment shows there instead.
struct Chunk {
    int32_t  x, y;
    // Runs down to zero once the model exists; DrawChunks turns it into an opacity of 1 - 4 *
    // timer, so 0.125 left means half strength.
    float    timer = WM_CHUNK_FADE;
    HFile    file = nullptr;
    // Time on the view's clock, not the system's; equal to the clock while the present window uses
    // the chunk.
    double   lastUsed = 0;
    HGrModel model = nullptr;
    // Set between opening the file and finishing the decode in a later update; chunks of the first
    // window are decoded at once and never set it.
    bool     loading = false;
};

HGrTexture FileTexture(uint32_t fileId, uint32_t flags) {
    return GrTextureCreateFromFile(UiArtName(fileId).c_str(), flags);
}

// Without layerFlags the flags come from a two-entry table, so such a call may pass at most two
// textures.
HGrMaterial Material(unsigned count, const HGrTexture* textures, const uint32_t* ops, const int32_t* texArray,
                     const uint32_t* layerFlags = nullptr) {
    static const uint32_t NO_FLAGS[2] = {0, 0};
    const uint32_t* texFlags = layerFlags ? layerFlags : NO_FLAGS;
    return GrMaterialCreate(count, textures, ops, texFlags, texArray, nullptr, UI_ART_MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

HGrMaterial FileMaterial(uint32_t fileId) {
    HGrTexture texture = FileTexture(fileId, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = TEX_OP_BLEND;
    HGrMaterial material = Material(1, &texture, &op, nullptr);
    // The material is used after this, so the code counts on it holding the texture by itself; the
    // local handle is given back here.
    HandleClose(texture);
    return material;
}

// A 4 x 4 texture of a single ARGB colour. The pixels are freed after creation because, unlike in
// ChunkLoad, ownership is not transferred.
HGrTexture SolidTexture(uint32_t colour) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    if (!bits)
        return nullptr;
    for (unsigned i = 0; i < 16; ++i)
        ((uint32_t*)bits[0])[i] = colour;
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    return texture;
}

// A quad over box with texture coordinates 0..su, 0..sv (tv0..tv1 a strip's frame).
HGrModel QuadModel(const WmBox& box, HGrMaterial material, float u0, float u1, float v0, float v1) {
    // Accepting a null material lets callers pass on a failed load unchecked; the layer is then
    // simply absent.
    if (!material)
        return nullptr;
    const QuadVertex v[4] = {{box.left, box.top, 0, u0, v0},
                             {box.right, box.top, 0, u1, v0},
                             {box.left, box.bottom, 0, u0, v1},
                             {box.right, box.bottom, 0, u1, v1}};
    // Both triangles run clockwise with y up and share the edge from top right to bottom left.
    static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    HGrGeometry geometry = GrGeosetCreate(4, QUAD_FVF, v, 6, INDICES, 0);
    if (!geometry)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(geometry);
    return model;
}

// Handles may be null wherever a load or creation failed, so the cleanup code goes through here.
void Close(HandleRecord* handle) {
    if (handle)
        HandleClose(handle);
}

// Puts the clamped level in all four channels, alpha included, so a layer's colour and alpha fade
// together: 127.9 gives 0x7F7F7F7F, anything from 255 up gives 0xFFFFFFFF.
uint32_t Grey(float level) {
    const uint32_t g = level <= 0 ? 0 : level >= 255 ? 255 : (uint32_t)level;
    return g << 24 | g << 16 | g << 8 | g;
}

// Keeps the colour white and fades by alpha alone: 128 gives 0x80FFFFFF. The clamping matters to
// DrawChunks, whose fade factor can drop below zero.
uint32_t WhiteAlpha(float alpha) {
    const uint32_t a = alpha <= 0 ? 0 : alpha >= 255 ? 255 : (uint32_t)alpha;
    return a << 24 | 0x00FFFFFF;
}

// The smallest power of two not below v: 5 gives 8, 4 stays 4, 0 gives 1. The caller passes
// extents no larger than a satellite tile.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

}  // namespace

// All state of one map view. It owns the chunk records, models, satellite textures and frontiers,
// which WmViewDestroy releases. Boxes (WmBox) are in model space with y up; drawRect, player, the
// quest points and missionRect are in map units with y down.
struct WmView {
    unsigned world = 0;
    uint32_t flags = 0;
    uint32_t chunkCX = 0, chunkCY = 0, parchmentCX = 0, parchmentCY = 0, satelliteCX = 0, satelliteCY = 0;
    // Edge of one satellite tile in texels; zero when the world has no satellite, which makes both
    // building and refreshing it return early.
    uint32_t satelliteTexels = 0;
    WmBox    worldBox = {};
    // The chunk cache.
    HGrTexture     fogRamp = nullptr;
    // At most one record for a grid position, because UpdateChunkWindow searches before it adds.
    TArray<Chunk*> chunks;
    uint32_t       materialFlags = CHUNK_MATERIAL_UNTRIED;
    // Models.
    HGrModel overlayA = nullptr, overlayB = nullptr, grain = nullptr, surround = nullptr, parchment = nullptr;
    HGrModel satellite = nullptr, trail = nullptr, markers[2] = {};
    // Row by row, tile (x, y) at y * satelliteCX + x; null entries keep their place so that the
    // index holds.
    TArray<HGrTexture> satelliteTextures;
    WmFrontier*        frontiers = nullptr;
    TArray<HGrModel>   frontierModels;
    // outerRect is what the surround must reach: it grows with each draw rectangle and falls back
    // to bounds when WmViewSetBounds changes them.
    WmBox    outerRect = {}, bounds = {};
    WmRectF  drawRect = {};
    // The window's first chunk may be negative or past the world; positions outside are skipped or
    // find no record.
    int32_t  windowX = 0, windowY = 0;
    uint32_t windowCX = 0, windowCY = 0;
    // The negative size differs from any accepted one, so the first visible rectangle always sets
    // the window's chunk counts.
    float    sizeX = -1, sizeY = -1, viewX = 0, viewY = 0;
    // Holds until a window first covers a chunk of the world; while set, opened chunks are decoded
    // at once and shown without a fade.
    bool     firstPass = true;
    bool     trailOn = false;
    // No real cell has this value, so the first drawn trail is always built.
    int32_t  trailCellX = -1, trailCellY = -1;
    // Exactly (0, 0) counts as not yet set, see WmViewSetPlayerPoint.
    WmPoint  player = {0, 0};
    uint32_t questId = 0xFFFFFFFF;
    // An infinite point means there is none; WmPointIsFinite is the test throughout.
    WmPoint  questTarget = WmPointInfinite(), questPoint = WmPointInfinite();
    float    arrowAngle = 0, spinAngle = 0;
    // Index 0 is the arrow at questTarget, 1 the turning mark at questPoint. Both values are
    // rewritten by each render.
    uint32_t markerIndex = 1, markerAlpha = 0;
    float    markerScale = 1;
    double   clock = 0;
    WmRect   missionRect = {};
    // detail is 1 for chunks alone, 0 for the satellite alone, and blends the two in between.
    float    detail = 1, transparency = 1;
    bool     fogLogged = false;
    WmViewDrawInfo info = {-1, -1, -1, 1, 0, 0};
};

// ---- Fog ---------------------------------------------------------------------------------

uint32_t WmExploredNeighbourhood(int32_t bx, int32_t by) {
    const CharMapDims dims = CharCliMapGetDims();
    const TArray<uint32_t>& bits = CharCliMapGetBits();
    uint32_t result = 0;
    // Bit n stands for the neighbour at column n % 3 and row n / 3 of the 3 x 3 square, so bit 0
    // is top left, bit 4 the block itself and bit 5 its right neighbour.
    for (uint32_t n = 0; n < 9; ++n) {
        // Signed 64-bit arithmetic keeps a neighbour left of or above the map negative, so the
        // check below drops it instead of letting it wrap to a huge index.
        const int64_t x = (int64_t)bx + n % 3 - 1, y = (int64_t)by + n / 3 - 1;
        if (x < 0 || y < 0 || x >= dims.x || y >= dims.y)
            continue;
        // The map is a row-major bit array, 32 blocks to a word: at 100 blocks across, block (5,
        // 2) is bit 205, which is bit 13 of word 6.
        const uint64_t bit = (uint64_t)y * dims.x + (uint64_t)x;
        // Bits past the end of the array count as unexplored, so a short or empty array only
        // yields fog.
        if (bit / 32 < bits.Count() && (bits[(unsigned)(bit / 32)] >> (bit % 32) & 1))
            result |= 1u << n;
    }
    return result;
}

// Each corner gets the explored share of the four blocks that meet there, in the order top left,
// top right, bottom left, bottom right. Adjoining blocks work out a shared corner from the same
// four bits, so the fog has no seams. With only the centre explored (0x10) every corner is 0.25;
// with 0x1FF every corner is 1.
void WmNeighbourhoodCorners(uint32_t n, float corners[4]) {
    static const uint8_t TOUCH[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};
    for (unsigned c = 0; c < 4; ++c) {
        unsigned count = 0;
        for (uint8_t bit : TOUCH[c])
            count += n >> bit & 1;
        corners[c] = (float)count / 4;
    }
}

void WmFogBlockAlpha(uint32_t n, uint8_t alpha[8]) {
    memset(alpha, 0, 8);
    // With nothing explored around it the block stays fully transparent, and the interpolation can
    // be skipped.
    if (!n)
        return;
    float c[4];
    WmNeighbourhoodCorners(n, c);
    for (unsigned ty = 0; ty < 4; ++ty)
        for (unsigned tx = 0; tx < 4; ++tx) {
            // Texels are sampled at 0, 1/4, 1/2 and 3/4 of the block, not at 1: the next block's
            // first texel takes up the shared edge.
            const float fy = (float)ty * 0.25f, fx = (float)tx * 0.25f;
            const float a = c[0] + (c[2] - c[0]) * fy, b = c[1] + (c[3] - c[1]) * fy;
            // Rounded down to the 4 bits DXT3 has for alpha: a corner value of 0.25 gives 3.75 and
            // so 3, full exploration gives 15.
            const uint32_t value = (uint32_t)floorf(15 * (a + (b - a) * fx));
            const unsigned texel = ty * 4 + tx;
            // Two texels share a byte, the even one in the low half: texel 5 lands in the high
            // half of byte 2. The bytes are ORed together, which relies on the clearing at the
            // top.
            alpha[texel / 2] |= (uint8_t)((value > 15 ? 15 : value) << (texel % 2 * 4));
        }
}

namespace {

// The chunk's fog: 16 x 16 cells of their own four vertices, the second
// texture pair the explored fraction of each corner.
HGrGeometry ChunkFogGeometry(int32_t cx, int32_t cy) {
    const float x0 = (float)cx * WM_CHUNK_SIZE, y0 = (float)cy * WM_CHUNK_SIZE;
    const float step = (float)WM_CHUNK_SIZE / WM_CHUNK_CELLS;
    TArray<FogVertex> v;
    TArray<uint16_t>  indices;
    // With 16 cells a side this comes to 1024 vertices and 1536 indices, well inside 16-bit
    // indices.
    v.SetAlloc(WM_CHUNK_CELLS * WM_CHUNK_CELLS * 4, 0);
    indices.SetAlloc(WM_CHUNK_CELLS * WM_CHUNK_CELLS * 6, 0);
    for (uint32_t i = 0; i < WM_CHUNK_CELLS; ++i)
        for (uint32_t j = 0; j < WM_CHUNK_CELLS; ++j) {
            float corner[4];
            // A cell is one block of the explored map, so the chunk's position times the cells per
            // chunk gives the block's number in the whole map; neighbours across the chunk's edge
            // are read as well.
            WmNeighbourhoodCorners(WmExploredNeighbourhood(cx * (int32_t)WM_CHUNK_CELLS + (int32_t)j,
                                                           cy * (int32_t)WM_CHUNK_CELLS + (int32_t)i),
                                   corner);
            const float xs = x0 + step * (float)j, ys = y0 + step * (float)i;
            const float s = (float)j / WM_CHUNK_CELLS, t = (float)i / WM_CHUNK_CELLS, d = 1.0f / WM_CHUNK_CELLS;
            const uint16_t base = (uint16_t)v.Count();
            // The explored share serves as both ramp coordinates, so the ramp is read along its
            // diagonal from 0 (unexplored) to 1 (explored).
            v.Add({xs, -ys, 0, s, t, corner[0], corner[0]});
            v.Add({xs + step, -ys, 0, s + d, t, corner[1], corner[1]});
            v.Add({xs, -(ys + step), 0, s, t + d, corner[2], corner[2]});
            v.Add({xs + step, -(ys + step), 0, s + d, t + d, corner[3], corner[3]});
            // Clockwise with y up, the same winding as QuadModel's, though split along the other
            // diagonal.
            const uint16_t tri[6] = {base, (uint16_t)(base + 3), (uint16_t)(base + 2),
                                     base, (uint16_t)(base + 1), (uint16_t)(base + 3)};
            indices.AddRange(tri, 6);
        }
    return GrGeosetCreate(v.Count(), FOG_FVF, v.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// Rewrites the satellite picture's alpha over a texel rectangle, in
// power-of-two DXT3 pieces copied alpha only.
void UpdateFogMask(WmView* view, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const uint32_t T = view->satelliteTexels;
    const uint32_t width = view->satelliteCX * T, height = view->satelliteCY * T;
    const CharMapDims dims = CharCliMapGetDims();
    // One explored block corresponds to one DXT block of the satellite, so the two widths must
    // agree. The warning is given once per view, as every refresh comes through here.
    if (dims.x * WM_DXT_BLOCK != width && !view->fogLogged) {
        // The explored map does not match this world: its blocks read as
        // unexplored rather than as other blocks.
        LogMsg(LOG_WARNING, "World map: explored map of %u blocks across for a picture of %u texels", dims.x, width);
        view->fogLogged = true;
    }
    // The start moves down to a block boundary because compressed textures can only be written in
    // whole blocks; the end is covered by rounding the size up below.
    x0 -= x0 % WM_DXT_BLOCK;
    y0 -= y0 % WM_DXT_BLOCK;
    x1 = x1 < width ? x1 : width;
    y1 = y1 < height ? y1 : height;
    for (uint32_t ty = 0; ty < view->satelliteCY; ++ty)
        for (uint32_t tx = 0; tx < view->satelliteCX; ++tx) {
            // Each tile is its own texture, so the rectangle is cut at the tile borders and every
            // overlap is written by a piece of its own.
            const uint32_t left = tx * T, top = ty * T;
            const uint32_t ox0 = x0 > left ? x0 : left, oy0 = y0 > top ? y0 : top;
            const uint32_t ox1 = x1 < left + T ? x1 : left + T, oy1 = y1 < top + T ? y1 : top + T;
            if (ox0 >= ox1 || oy0 >= oy1)
                continue;
            // With a 256-texel tile, an overlap of 56 texels starting at 200 becomes a piece of
            // 64. That would end at 264, so the start moves back to 192. The extra blocks this
            // covers are recomputed from the same explored bits, so they keep their proper values.
            uint32_t w = RoundUpPow2(ox1 - ox0), h = RoundUpPow2(oy1 - oy0);
            w = w < WM_DXT_BLOCK ? WM_DXT_BLOCK : w > T ? T : w;
            h = h < WM_DXT_BLOCK ? WM_DXT_BLOCK : h > T ? T : h;
            uint32_t px = ox0 - left, py = oy0 - top;
            px = px + w > T ? T - w : px;
            py = py + h > T ? T - h : py;
            uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, Coord2u{w, h}, 1, nullptr);
            if (!bits)
                continue;
            uint8_t* block = bits[0];
            // Blocks are stored row by row at 16 bytes each, so the pointer only stays right with
            // y as the outer loop and x as the inner one.
            for (uint32_t by = 0; by < h / WM_DXT_BLOCK; ++by)
                for (uint32_t bx = 0; bx < w / WM_DXT_BLOCK; ++bx, block += 16) {
                    // Block numbers count across the whole picture rather than within the tile, so
                    // the fog runs on smoothly over tile borders.
                    WmFogBlockAlpha(WmExploredNeighbourhood((int32_t)((left + px) / WM_DXT_BLOCK + bx),
                                                            (int32_t)((top + py) / WM_DXT_BLOCK + by)),
                                    block);
                    // The second half of a DXT3 block is colour. Its content does not matter,
                    // since the copy below preserves the destination's RGB.
                    memset(block + 8, 0, 8);
                }
            HGrTexture piece = GrTextureCreate(bits, GR_FORMAT_DXT3, Coord2u{w, h}, 1, FOG_PIECE_FLAGS);
            GrImageFree(bits);
            if (!piece)
                continue;
            GrTextureCopy(view->satelliteTextures[ty * view->satelliteCX + tx], Coord2u{px, py}, piece,
                          GR_BLT_PRESERVE_DEST_RGB);
            HandleClose(piece);
        }
}

// ---- Construction -------------------------------------------------------------------------

void BuildSurround(WmView* view) {
    // The surround's inner edge is drawn in by 4 units for each parchment tile beyond the first on
    // the longer side: 3 x 2 tiles give an inset of 8.
    const float inset = 4.0f * (float)((view->parchmentCX > view->parchmentCY ? view->parchmentCX : view->parchmentCY) - 1);
    const WmBox inner = {view->bounds.left + inset, view->bounds.bottom + inset, view->bounds.right - inset,
                         view->bounds.top - inset};
    const WmBox& w = view->worldBox;
    // Boxes that only touch along an edge do not count as overlapping and get the narrow margin.
    const bool overlaps = view->bounds.left < w.right && view->bounds.right > w.left && view->bounds.bottom < w.top &&
                          view->bounds.top > w.bottom;
    const float margin = overlaps ? SURROUND_MARGIN_NEAR : SURROUND_MARGIN_FAR;
    // An existing surround is refitted in place, so its handle stays the same when the bounds or
    // the draw rectangle change.
    if (view->surround)
        WmSurroundRefit(view->surround, inner, margin, view->outerRect);
    else
        view->surround = WmSurroundModel(inner, margin, view->outerRect);
}

WmBox ChunkArea(const WmView* view) {
    // The whole chunk grid in model space: it hangs down from y = 0. The cast comes before the
    // minus sign because negating the unsigned product would wrap.
    return {0, -(float)(view->chunkCY * WM_CHUNK_SIZE), (float)(view->chunkCX * WM_CHUNK_SIZE), 0};
}

void BuildParchment(WmView* view) {
    const unsigned count = view->parchmentCX * view->parchmentCY;
    if (!count || view->world >= WORLDS_WITH_TILES)
        return;
    TArray<HGrMaterial> materials;
    for (uint32_t y = 0; y < view->parchmentCY; ++y)
        for (uint32_t x = 0; x < view->parchmentCX; ++x) {
            // A tile with no file becomes opaque black, which keeps the grid complete; a file that
            // fails to load leaves a null material and so drops the whole parchment below.
            const uint32_t file = ConstWorldMapGetParchmentFile(view->world, x, y);
            HGrTexture texture = file ? FileTexture(file, GR_TEXTURE_DEVICE_SINGLE_LEVEL | GR_TEXTURE_SINGLE_LEVEL)
                                      : SolidTexture(0xFF000000);
            const uint32_t op = TEX_OP_BLEND;
            materials.Add(texture ? Material(1, &texture, &op, nullptr) : nullptr);
            Close(texture);
        }
    bool complete = true;
    // All or nothing: the grid model takes one material per tile, so a single missing one means no
    // model is made. The materials are closed either way.
    for (HGrMaterial m : materials)
        complete = complete && m;
    if (complete)
        view->parchment = WmGridModel(ChunkArea(view), view->parchmentCX, view->parchmentCY,
                                      Coord2u{WM_CHUNK_SIZE, WM_CHUNK_SIZE}, true, materials.Ptr());
    for (HGrMaterial m : materials)
        Close(m);
}

void BuildSatellite(WmView* view) {
    const uint32_t T = view->satelliteTexels;
    if (!T || view->world >= WORLDS_WITH_TILES)
        return;
    TArray<HGrMaterial> materials;
    for (uint32_t y = 0; y < view->satelliteCY; ++y)
        for (uint32_t x = 0; x < view->satelliteCX; ++x) {
            // The picture is copied into a blank tile rather than drawn from its file's texture,
            // because the tile's alpha is rewritten with the fog afterwards.
            HGrTexture tile = GrTextureCreateBlank(GR_FORMAT_DXT3, Coord2u{T, T}, 1, SATELLITE_FLAGS);
            const uint32_t file = ConstWorldMapGetSatelliteFile(view->world, x, y);
            if (tile && file) {
                HGrTexture source = FileTexture(file, GR_TEXTURE_BLIT_SOURCE);
                if (source) {
                    GrTextureCopy(tile, Coord2u{0, 0}, source, 0);
                    HandleClose(source);
                }
            }
            view->satelliteTextures.Add(tile);
            const uint32_t op = TEX_OP_BLEND;
            materials.Add(tile ? Material(1, &tile, &op, nullptr) : nullptr);
        }
    // Has to follow the loop: it finds the tiles through satelliteTextures, and an earlier picture
    // copy would otherwise replace the alpha it writes.
    UpdateFogMask(view, 0, 0, view->satelliteCX * T, view->satelliteCY * T);
    bool complete = true;
    for (HGrMaterial m : materials)
        complete = complete && m;
    if (complete)
        view->satellite = WmGridModel(ChunkArea(view), view->satelliteCX, view->satelliteCY, Coord2u{T, T}, false,
                                      materials.Ptr());
    for (HGrMaterial m : materials)
        Close(m);
}

void BuildFrontierModels(WmView* view) {
    if (view->frontiers)
        WmFrontierGetModels(view->frontiers, &view->frontierModels);
}

// ---- The chunk cache ----------------------------------------------------------------------

Chunk* FindChunk(const WmView* view, int32_t x, int32_t y) {
    for (Chunk* chunk : view->chunks)
        if (chunk->x == x && chunk->y == y)
            return chunk;
    return nullptr;
}

// Releases the record but leaves its pointer in the list, so the caller must remove the entry or
// be discarding the whole view.
void DestroyChunk(Chunk* chunk) {
    Close(chunk->model);
    Close(chunk->file);
    delete chunk;
}

HGrMaterial ChunkMaterial(WmView* view, HGrTexture texture) {
    // Without the ramp no chunk gets a material, yet the state stays untried, since nothing was
    // put to the device.
    if (!view->fogRamp)
        return nullptr;
    // Two stages with their operations spelled out: the picture's colour,
    // its alpha the model colour's (the fade-in and the detail blend), then
    // that alpha times the ramp's at the corner's explored fraction (the
    // second texture pair), blended onto the frame.  As texture layers the
    // ramp's modulation never reached the frame's blend on Direct3D 9, and
    // unexplored chunk tiles showed at full strength.
    const uint32_t bufferOp = CHUNK_BUFFER_OP, stageCount = 2;
    const uint32_t argMask[2] = {CHUNK_ARGS_PICTURE, CHUNK_ARGS_RAMP};
    const HGrTexture textures[2] = {texture, view->fogRamp};
    const uint32_t colorOp[2] = {STAGE_OP_SELECT_FIRST, STAGE_OP_SELECT_SECOND};
    const uint32_t alphaOp[2] = {TEX_OP_MODULATE, TEX_OP_MODULATE};
    const uint32_t texFlags[2] = {0, LAYER_CLAMP};  // the ramp's ends must not wrap into each other
    const int32_t texArray[2] = {0, 1};
    HGrMaterial material = GrMaterialCreateStages(1, &bufferOp, &stageCount, 2, argMask, textures, colorOp, alphaOp,
                                                  texFlags, texArray, nullptr, UI_ART_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // Only the first material is put to the device; the later ones differ just in their picture,
    // so the answer is kept for them all.
    if (view->materialFlags == CHUNK_MATERIAL_UNTRIED) {
        if (material && GrDeviceValidateMaterial(nullptr, material)) {
            view->materialFlags = CHUNK_MATERIAL_VALID;
        } else {
            LogMsg(LOG_WARNING, "World map: the device cannot draw chunk tiles; the satellite picture stands in");
            view->materialFlags = CHUNK_MATERIAL_REFUSED;
            Close(material);
            material = nullptr;
        }
    }
    return material;
}

// Decodes a chunk's picture once its data is there (or at once when
// synchronous); true when the chunk is done, with or without a model.
bool ChunkLoad(WmView* view, Chunk* chunk, bool synchronous) {
    ASSERT_TEXT(!chunk->model, "!chunk->model");
    ASSERT_TEXT(chunk->file, "chunk->file");
    // After a refusal chunks count as done with no model, so the caller stops asking and the
    // satellite shows.
    if (view->materialFlags == CHUNK_MATERIAL_REFUSED || !chunk->file)
        return true;
    // False means try again on a later update; every other way out returns true, failures
    // included, so a bad file is not retried each frame.
    if (!synchronous && !FileIsReady(chunk->file))
        return false;
    uint32_t bytes = 0;
    const void* data = FileLock(chunk->file, &bytes);
    uint8_t** bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    const bool decoded = data && GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels);
    // The lock is released as soon as decoding is over, before success is even looked at, so no
    // path leaves the file locked.
    FileUnlock(chunk->file, data);
    HGrTexture texture = nullptr;
    // The size must be exact, as the picture is stretched over one chunk's cells whatever its
    // dimensions.
    if (decoded && dims.x == WM_CHUNK_SIZE && dims.y == WM_CHUNK_SIZE) {
        texture = GrTextureCreate(bits, format, dims, levels, CHUNK_TEXTURE_FLAGS);
    } else {
        if (bits)
            GrImageFree(bits);
        LogMsg(LOG_WARNING, "World map: chunk %d, %d of world %u is no %u-texel picture", chunk->x, chunk->y,
               view->world, WM_CHUNK_SIZE);
    }
    if (texture) {
        HGrMaterial material = ChunkMaterial(view, texture);
        HGrGeometry geometry = material ? ChunkFogGeometry(chunk->x, chunk->y) : nullptr;
        if (geometry)
            chunk->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        Close(geometry);
        Close(material);
        HandleClose(texture);
    } else {
        Close(chunk->file);  // the satellite shows here from now on
        // Cleared so that DestroyChunk does not close the same handle a second time.
        chunk->file = nullptr;
    }
    return true;
}

// Frees the chunk least recently in use that the present window does not
// hold; false when every chunk is in use.
bool EvictOldestUnused(WmView* view) {
    int found = -1;
    // A chunk marked at the present clock value is in use and is passed over. Among the rest the
    // smallest lastUsed wins, and on a tie the one earlier in the list.
    for (unsigned i = 0; i < view->chunks.Count(); ++i)
        if (view->chunks[i]->lastUsed < view->clock &&
            (found < 0 || view->chunks[i]->lastUsed < view->chunks[(unsigned)found]->lastUsed))
            found = (int)i;
    if (found < 0)
        return false;
    DestroyChunk(view->chunks[(unsigned)found]);
    view->chunks.RemoveAt((unsigned)found);
    return true;
}

void UpdateChunkWindow(WmView* view) {
    // The first window that holds a chunk of the world loads at once, so
    // the first picture is complete (an empty window before the owner set
    // its rectangle does not use that up).
    bool covered = false;
    auto inWorld = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < (int32_t)view->chunkCX && y < (int32_t)view->chunkCY;
    };
    // The far view draws no chunk: the ones it covers are not in use and go
    // ten seconds later, and it opens no chunk files.
    for (uint32_t j = 0; j < view->windowCY; ++j)
        for (uint32_t i = 0; i < view->windowCX; ++i) {
            const int32_t x = view->windowX + (int32_t)i, y = view->windowY + (int32_t)j;
            if (!inWorld(x, y))
                continue;
            covered = true;
            if (Chunk* chunk = FindChunk(view, x, y))
                if (view->detail > 0)
                    chunk->lastUsed = view->clock;
        }
    for (uint32_t j = 0; j < view->windowCY; ++j)
        for (uint32_t i = 0; i < view->windowCX; ++i) {
            const int32_t x = view->windowX + (int32_t)i, y = view->windowY + (int32_t)j;
            if (!inWorld(x, y) || FindChunk(view, x, y))
                continue;
            if (view->detail <= 0 || view->world >= WORLDS_WITH_TILES)
                continue;
            // A window wider than a screen's (between the views) opens no
            // more than the cache holds, the chunks least recently shown
            // making room; the satellite shows where none is left.
            if (view->chunks.Count() >= WM_CHUNK_RECORDS_MAX && !EvictOldestUnused(view))
                continue;
            Chunk* chunk = new Chunk;
            chunk->x = x;
            chunk->y = y;
            chunk->lastUsed = view->clock;
            view->chunks.Add(chunk);
            const uint32_t file = ConstWorldMapGetChunkFile(view->world, (unsigned)x, (unsigned)y);
            // The record stays in the cache without a file, so this lookup is not repeated while
            // the chunk remains in view.
            if (!file || !FileIdHasPath(file))
                continue;
            unsigned error = 0;
            chunk->file = FileOpen(file, FILE_OPEN_READ, &error);
            if (!chunk->file)
                continue;
            // Zeroing the timer shows the first picture at full strength; chunks opened later load
            // in the background and fade in.
            if (view->firstPass) {
                ChunkLoad(view, chunk, true);
                chunk->timer = 0;
            } else {
                chunk->loading = true;
            }
        }
    // Set even when the far view opened nothing, so chunks first needed after zooming in load in
    // the background.
    if (covered)
        view->firstPass = false;
}

void ChunkCacheUpdate(WmView* view, float elapsed) {
    // Goes through the records in list order and stops at the first one finished, which spreads
    // the cost of decoding over several frames; failed decodes count as well.
    for (Chunk* chunk : view->chunks)
        if (chunk->loading && ChunkLoad(view, chunk, false)) {
            chunk->loading = false;
            break;  // one decode a frame
        }
    // The countdown starts only once there is a model, so the time spent loading does not eat into
    // the fade. It may end slightly below zero, which DrawChunks treats as finished.
    for (Chunk* chunk : view->chunks)
        if (!chunk->loading && chunk->model && chunk->timer > 0)
            chunk->timer -= elapsed;
}

void ChunkCacheEvict(WmView* view) {
    // Runs backwards because RemoveAt shifts the later records down.
    for (unsigned i = view->chunks.Count(); i-- > 0;)
        if (view->clock - view->chunks[i]->lastUsed >= WM_CHUNK_KEEP) {
            DestroyChunk(view->chunks[i]);
            view->chunks.RemoveAt(i);
        }
}

void RebuildChunkFog(Chunk* chunk) {
    // A chunk still loading needs nothing here: its geometry is built after the decode, from the
    // explored bits of that moment.
    if (!chunk->model)
        return;
    HGrGeometry geometry = ChunkFogGeometry(chunk->x, chunk->y);
    if (geometry) {
        // Swapping only the geometry keeps the picture, the material and the fade as they are.
        GrModelSetGeometry(chunk->model, 0, geometry);
        HandleClose(geometry);
    }
}

}  // namespace

WmView* WmViewInit(unsigned world, uint32_t flags) {
    // The range check comes first, so a bad world number never reaches the table; the view is then
    // null.
    const WorldData* row = world < WORLDS ? ConstWorldGetData(world) : nullptr;
    if (!ALWAYS(row))
        return nullptr;
    WmView* view = new WmView;
    view->world = world;
    view->flags = flags;
    view->chunkCX = row->chunkCX;
    view->chunkCY = row->chunkCY;
    view->parchmentCX = row->parchmentCX;
    view->parchmentCY = row->parchmentCY;
    view->satelliteCX = row->satelliteCX;
    view->satelliteCY = row->satelliteCY;
    // One satellite texel covers 8 map units: 32 chunks of 256 units over 4 tiles give 32 * 256 /
    // 8 / 4 = 256 texels a tile. The test for zero tiles also prevents a division by zero.
    view->satelliteTexels = row->satelliteCX ? row->chunkCX * WM_CHUNK_SIZE / 8 / row->satelliteCX : 0;
    // area holds left, top, right, bottom with y down; the box wants left, bottom, right, top with
    // y up, so the two y values change places and sign.
    view->worldBox = {(float)row->area[0], -(float)row->area[3], (float)row->area[2], -(float)row->area[1]};
    view->bounds = view->outerRect = view->worldBox;
    view->fogRamp = FileTexture(WM_ART_FOG_RAMP, GR_TEXTURE_DEVICE_SINGLE_LEVEL);
    const WmBox area = ChunkArea(view);
    if (flags & WM_VIEW_SCREEN) {
        HGrTexture textures[2] = {FileTexture(WM_ART_OVERLAY_A0, 0), FileTexture(WM_ART_OVERLAY_A1, 0)};
        const uint32_t ops[2] = {TEX_OP_BLEND, TEX_OP_MODULATE};
        HGrMaterial a = textures[0] && textures[1] ? Material(2, textures, ops, nullptr) : nullptr;
        // The vertical repeat follows the grid's proportions, so the overlay keeps its shape on
        // worlds that are not square.
        const float sv = (float)view->chunkCY / (float)view->chunkCX;
        view->overlayA = QuadModel(area, a, 0, 1, 0, sv);
        HGrMaterial b = FileMaterial(WM_ART_OVERLAY_B);
        view->overlayB = QuadModel(area, b, 0, 1, 0, sv);
        Close(a);
        Close(b);
        Close(textures[0]);
        Close(textures[1]);
    }
    // The grain repeats every 192 map units along the shorter side, and the same count is used for
    // both directions: a shorter side of 2048 units gives about 10.7 repeats each way.
    const float grainRepeat =
        (float)((view->chunkCX < view->chunkCY ? view->chunkCX : view->chunkCY) * WM_CHUNK_SIZE) / 192.0f;
    HGrMaterial grain = FileMaterial(WM_ART_GRAIN);
    view->grain = QuadModel(area, grain, 0, grainRepeat, 0, grainRepeat);
    Close(grain);
    BuildSurround(view);
    BuildParchment(view);
    BuildSatellite(view);
    view->frontiers = WmFrontierCreate(world);
    BuildFrontierModels(view);
    HGrMaterial marker = FileMaterial(WM_ART_QUEST_MARKER);
    for (unsigned i = 0; i < 2; ++i) {
        // The two marks are the left and right halves of one texture. The quad is one unit wide
        // and centred on the origin, so that turning and scaling happen about the mark's middle.
        view->markers[i] = QuadModel({-0.5f, -0.5f, 0.5f, 0.5f}, marker, 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
        if (view->markers[i])
            GrModelSetVisible(view->markers[i], 0);
    }
    Close(marker);
    // No visible rectangle is set yet, so the window is empty: nothing is opened and the complete
    // first load is still to come.
    WmViewUpdate(view, 0);
    return view;
}

void WmViewDestroy(WmView* view) {
    if (!view)
        return;
    for (Chunk* chunk : view->chunks)
        DestroyChunk(chunk);
    for (HGrModel m : view->frontierModels)
        Close(m);
    WmFrontierDestroy(view->frontiers);
    for (HGrTexture t : view->satelliteTextures)
        Close(t);
    for (HGrModel m : {view->overlayA, view->overlayB, view->grain, view->surround, view->parchment, view->satellite,
                       view->trail, view->markers[0], view->markers[1]})
        Close(m);
    Close(view->fogRamp);
    delete view;
}

void WmViewUpdate(WmView* view, float elapsed) {
    if (!ALWAYS(view))
        return;
    // The clock moves first so that the window's chunks are marked with the new time; they then
    // have age zero when ChunkCacheEvict runs. Decoding comes before the window update, so chunks
    // opened by this call are decoded at the next one at the earliest.
    view->clock += elapsed;
    ChunkCacheUpdate(view, elapsed);
    UpdateChunkWindow(view);
    ChunkCacheEvict(view);
    if (WmPointIsFinite(view->questPoint)) {
        // A sixteenth of a turn per unit of time, so one turn takes 16. fmodf keeps the sign,
        // hence the added full turn that brings the angle back into 0 to 2 pi.
        view->spinAngle -= elapsed * 0.0625f * TWO_PI;
        view->spinAngle = fmodf(view->spinAngle, TWO_PI);
        if (view->spinAngle < 0)
            view->spinAngle += TWO_PI;
    }
}

void WmViewSetVisibleRect(WmView* view, const WmRectF& rect) {
    if (!ALWAYS(view))
        return;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // A broken or negative rectangle is ignored and the last window stays in force.
    if (!isfinite(w) || !isfinite(h) || w < 0 || h < 0 || !isfinite(rect.x0) || !isfinite(rect.y0))
        return;
    // The tolerance keeps rounding noise while panning from changing the chunk counts.
    if (fabsf(w - view->sizeX) > 0.01f || fabsf(h - view->sizeY) > 0.01f) {
        view->sizeX = w;
        view->sizeY = h;
        // One more than the size needs, because a view seldom starts on a chunk edge: with
        // 256-unit chunks, 600 units starting at 200 end at 800 and touch chunks 0 to 3, which is
        // ceil(2.34) + 1 = 4.
        view->windowCX = (uint32_t)ceilf(w / WM_CHUNK_SIZE) + 1;
        view->windowCY = (uint32_t)ceilf(h / WM_CHUNK_SIZE) + 1;
    }
    view->viewX = rect.x0;
    view->viewY = rect.y0;
    // Rounds down rather than towards zero, so a view starting at -10 begins in chunk -1, not 0.
    view->windowX = (int32_t)floorf(rect.x0 / WM_CHUNK_SIZE);
    view->windowY = (int32_t)floorf(rect.y0 / WM_CHUNK_SIZE);
    UpdateChunkWindow(view);
}

void WmViewSetDrawRect(WmView* view, const WmRectF& rect) {
    if (!ALWAYS(view))
        return;
    view->drawRect = rect;
    // The union of the old outer box and the new rectangle: it never shrinks here, so moving
    // within an area already covered does not rebuild the surround.
    const WmBox grown = {fminf(view->outerRect.left, rect.x0), fminf(view->outerRect.bottom, -rect.y1),
                         fmaxf(view->outerRect.right, rect.x1), fmaxf(view->outerRect.top, -rect.y0)};
    if (memcmp(&grown, &view->outerRect, sizeof(grown))) {
        view->outerRect = grown;
        if (view->surround)
            BuildSurround(view);
    }
}

void WmViewSetBounds(WmView* view, const WmRectF& rect) {
    if (!ALWAYS(view))
        return;
    const WmBox bounds = {rect.x0, -rect.y1, rect.x1, -rect.y0};
    if (!memcmp(&bounds, &view->bounds, sizeof(bounds)))
        return;
    // The outer box starts again from the new bounds and grows anew with the draw rectangles that
    // follow.
    view->bounds = view->outerRect = bounds;
    if (view->surround)
        BuildSurround(view);
}

void WmViewSetMissionRect(WmView* view, const WmRect& rect) {
    // Only stored: the arrow's direction is worked out in WmViewSetQuestMarker, so this rectangle
    // should be set before the marker.
    if (ALWAYS(view))
        view->missionRect = rect;
}

void WmViewSetPlayerPoint(WmView* view, WmPoint point) {
    if (!ALWAYS(view))
        return;
    // The arrow may have been set before the player's position was known, so the first position
    // works it out again; later moves leave the angle alone.
    const bool first = !view->player.x && !view->player.y;
    view->player = point;
    if (first)
        WmViewSetQuestMarker(view, view->questId, view->questTarget, view->questPoint);
}

void WmViewSetQuestMarker(WmView* view, uint32_t questId, WmPoint target, WmPoint point) {
    if (!ALWAYS(view))
        return;
    view->questId = questId;
    view->questTarget = target;
    view->questPoint = point;
    view->arrowAngle = 0;
    const WmRect& r = view->missionRect;
    if (WmPointIsFinite(target) && !WmRectIsEmpty(r)) {
        const WmPoint centre = {((float)r.x0 + (float)r.x1) / 2, ((float)r.y0 + (float)r.y1) / 2};
        const WmPoint m = {target.x - centre.x, target.y - centre.y};
        const WmPoint d = {target.x - view->player.x, target.y - view->player.y};
        // The arrow normally points from the mission's centre to the target, unless that runs
        // against the way from the player. With centre (100, 100), target (150, 100) and player
        // (200, 100), m is (50, 0) and d is (-50, 0); the dot product is negative, so d is used
        // and the arrow points left.
        const WmPoint dir = m.x * d.x + m.y * d.y < 0 ? d : m;
        // The y is negated because map y runs down and the angle is taken with y up.
        view->arrowAngle = atan2f(-dir.y, dir.x);
    }
    const WmPoint points[2] = {target, point};
    for (unsigned i = 0; i < 2; ++i)
        if (view->markers[i])
            GrModelSetVisible(view->markers[i], WmPointIsFinite(points[i]) ? 1 : 0);
}

void WmViewClearQuestMarker(WmView* view) {
    WmViewSetQuestMarker(view, 0xFFFFFFFF, WmPointInfinite(), WmPointInfinite());
}

void WmViewSetTrail(WmView* view, bool on) {
    // Turning the trail off keeps its model, which can be shown again without a rebuild while the
    // player stays in the same cell.
    if (ALWAYS(view))
        view->trailOn = on;
}

void WmViewSetDetail(WmView* view, float amount) {
    ASSERT_TEXT(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
    // A value out of range, or not a number, leaves the old detail in place.
    if (ALWAYS(view) && amount >= 0.0f && amount <= 1.0f)
        view->detail = amount;
}

void WmViewSetTransparency(WmView* view, float value) {
    if (!ALWAYS(view))
        return;
    // Clamped: a bad value once stored would refuse every later one.
    view->transparency = value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}

void WmViewSetMarkerScale(WmView* view, float value) {
    if (ALWAYS(view))
        view->markerScale = value;
}

void WmViewRebuildFrontiers(WmView* view) {
    if (!ALWAYS(view))
        return;
    // The old models go before the sync, and the list is cleared, so that BuildFrontierModels
    // fills it with the new ones alone.
    for (unsigned i = view->frontierModels.Count(); i-- > 0;)
        Close(view->frontierModels[i]);
    view->frontierModels.Clear();
    if (view->frontiers)
        WmFrontierSync(view->frontiers);
    BuildFrontierModels(view);
}

void WmViewRefreshExplored(WmView* view, const WmRectF& rect) {
    if (!ALWAYS(view) || !isfinite(rect.x0) || !isfinite(rect.y0) || !isfinite(rect.x1) || !isfinite(rect.y1))
        return;
    const int32_t cx0 = (int32_t)floorf((rect.x0 - REFRESH_CHUNK_PAD) / WM_CHUNK_SIZE);
    const int32_t cy0 = (int32_t)floorf((rect.y0 - REFRESH_CHUNK_PAD) / WM_CHUNK_SIZE);
    const int32_t cx1 = (int32_t)ceilf((rect.x1 + REFRESH_CHUNK_PAD) / WM_CHUNK_SIZE);
    const int32_t cy1 = (int32_t)ceilf((rect.y1 + REFRESH_CHUNK_PAD) / WM_CHUNK_SIZE);
    // The upper bounds are inclusive, so up to one chunk more than the padded rectangle touches
    // may be rebuilt; that costs time but changes nothing.
    for (Chunk* chunk : view->chunks)
        if (chunk->x >= cx0 && chunk->x <= cx1 && chunk->y >= cy0 && chunk->y <= cy1)
            RebuildChunkFog(chunk);
    if (!view->satelliteTexels || view->satelliteTextures.IsEmpty())
        return;
    // Map units per satellite texel, which turns the map rectangle into texels of the whole
    // picture.
    const float t = (float)(view->chunkCX * WM_CHUNK_SIZE) / (float)(view->satelliteTexels * view->satelliteCX);
    const float width = (float)(view->satelliteCX * view->satelliteTexels);
    const float height = (float)(view->satelliteCY * view->satelliteTexels);
    // Clamped while still floating point, because converting a negative value to unsigned is
    // undefined.
    const float x0 = fmaxf(0, floorf(rect.x0 / t) - REFRESH_TEXEL_PAD);
    const float y0 = fmaxf(0, floorf(rect.y0 / t) - REFRESH_TEXEL_PAD);
    const float x1 = fminf(width, ceilf(rect.x1 / t) + REFRESH_TEXEL_PAD);
    const float y1 = fminf(height, ceilf(rect.y1 / t) + REFRESH_TEXEL_PAD);
    if (x0 < x1 && y0 < y1)
        UpdateFogMask(view, (uint32_t)x0, (uint32_t)y0, (uint32_t)x1, (uint32_t)y1);
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {

// Collects models in drawing order, cut into groups that are each rendered by one call. ends holds
// the index one past each group's last model: ends of 1 and 5 mean model 0 alone, then models 1 to
// 4.
struct DrawList {
    TArray<HGrModel> models;
    TArray<unsigned> ends;
    void Add(HGrModel model) {
        if (model)
            models.Add(model);
    }
    void End() {
        // A group that received no model is left out, so no empty render call is made.
        if (models.Count() > (ends.IsEmpty() ? 0 : ends.Last()))
            ends.Add(models.Count());
    }
};

void DrawTrail(WmView* view) {
    if (!view->trailOn || WmRectIsEmpty(view->missionRect))
        return;
    uint32_t width = 0, height = 0;
    const uint16_t* grid = AvGetFootprintGrid(&width, &height);
    if (!grid || !width || !height)
        return;
    const WmRect& r = view->missionRect;
    const float scale = WM_WORLD_UNITS / TRAIL_CELL;
    // Converts the player's position to a grid cell. Row 0 lies at the mission rectangle's bottom
    // edge (y1), so y is measured upwards from there.
    float fx = (view->player.x - (float)r.x0) * scale, fy = ((float)r.y1 - view->player.y) * scale;
    fx = fx < 0 || !isfinite(fx) ? 0 : fx;
    fy = fy < 0 || !isfinite(fy) ? 0 : fy;
    const int32_t cellX = fx >= (float)width ? (int32_t)width - 1 : (int32_t)fx;
    const int32_t cellY = fy >= (float)height ? (int32_t)height - 1 : (int32_t)fy;
    // The marks are rebuilt only when the player enters another cell; otherwise the model of the
    // last build is drawn again.
    if (cellX == view->trailCellX && cellY == view->trailCellY)
        return;
    view->trailCellX = cellX;
    view->trailCellY = cellY;
    TArray<QuadVertex> v;
    TArray<uint16_t>   indices;
    for (uint32_t i = 0; i < height; ++i)
        for (uint32_t j = 0; j < width; ++j) {
            const uint16_t u = grid[i * width + j];
            // Zero means no mark in this cell. The second test keeps every vertex number within 16
            // bits; marks past it are left out.
            if (!u || v.Count() + 4 > 65535)
                continue;
            // The low six bits place the mark across the cell and the next six up it, in 63rds of
            // a cell: a value of 63 sits at the cell's right edge and at its lower one.
            const float x = (float)r.x0 + ((float)j * TRAIL_CELL + (float)(u & 63) / 63 * TRAIL_CELL) / WM_WORLD_UNITS;
            const float y = (float)r.y1 - ((float)i * TRAIL_CELL + (float)((u >> 6) & 63) / 63 * TRAIL_CELL) / WM_WORLD_UNITS;
            const uint16_t base = (uint16_t)v.Count();
            v.Add({x - TRAIL_MARK, -y + TRAIL_MARK, 0, 0, 0});
            v.Add({x + TRAIL_MARK, -y + TRAIL_MARK, 0, 1, 0});
            v.Add({x - TRAIL_MARK, -y - TRAIL_MARK, 0, 0, 1});
            v.Add({x + TRAIL_MARK, -y - TRAIL_MARK, 0, 1, 1});
            const uint16_t tri[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2),
                                     (uint16_t)(base + 2), (uint16_t)(base + 1), (uint16_t)(base + 3)};
            indices.AddRange(tri, 6);
        }
    Close(view->trail);
    view->trail = nullptr;
    if (indices.IsEmpty())
        return;
    HGrGeometry geometry = GrGeosetCreate(v.Count(), QUAD_FVF, v.Ptr(), indices.Count(), indices.Ptr(), 0);
    HGrMaterial material = FileMaterial(WM_ART_TRAIL);
    if (geometry && material)
        view->trail = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    Close(geometry);
    Close(material);
}

void DrawChunks(WmView* view, DrawList* list, float a) {
    // A group of its own: within one group the device orders models by
    // their materials, and the parchment could come out over the chunks.
    list->Add(view->parchment);
    list->End();
    const float base = a * view->transparency * 255;
    for (uint32_t j = 0; j < view->windowCY; ++j)
        for (uint32_t i = 0; i < view->windowCX; ++i) {
            Chunk* chunk = FindChunk(view, view->windowX + (int32_t)i, view->windowY + (int32_t)j);
            if (!chunk || !chunk->model || chunk->loading)
                continue;
            // Fades the chunk in as its timer runs down; a value below zero is clamped to
            // transparent by WhiteAlpha.
            const float fade = chunk->timer > 0 ? 1 - 4 * chunk->timer : 1;
            GrModelSetColor(chunk->model, WhiteAlpha(base * fade));
            list->Add(chunk->model);
        }
    list->End();
    // The arrow at the target comes before the turning mark. When the satellite is drawn too,
    // DrawSatellite runs afterwards and overrides this.
    view->markerIndex = WmPointIsFinite(view->questTarget) ? 0 : 1;
    view->markerAlpha = (uint32_t)floorf(base);
    view->info.chunkAlpha = a;
}

void DrawSatellite(WmView* view, DrawList* list, float a) {
    // The plain satellite view has to list the parchment itself; in a blend DrawChunks has already
    // put it underneath.
    if (a == 1) {
        list->Add(view->parchment);
        list->End();
    }
    const uint32_t alpha = (uint32_t)floorf(view->transparency * 255 * a);
    if (view->satellite)
        GrModelSetColor(view->satellite, alpha << 24 | 0x00FFFFFF);
    list->Add(view->satellite);
    list->End();
    // Wherever the satellite takes part the turning mark at questPoint is used, so the arrow shows
    // only at full detail.
    view->markerIndex = 1;
    view->markerAlpha = alpha;
    view->info.satelliteAlpha = a;
}

}  // namespace

// Pushes the view and projection transforms and sets them so that map units
// fall on the draw rectangle's pixels (y up), with an identity world.
static void PushDrawRectView(const WmView* view) {
    const float w = view->drawRect.x1 - view->drawRect.x0, h = view->drawRect.y1 - view->drawRect.y0;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the rectangle's left bottom corner to the origin: with y0 = 100 and h = 50, model y
    // runs from -150 to -100 and comes out as 0 to 50.
    GrTransformTranslate(GR_TRANSFORM_VIEW, -view->drawRect.x0, view->drawRect.y0 + h, 0);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // An empty rectangle keeps the identity projection; the stacks were pushed regardless, so the
    // caller's pops still match.
    if (w > 0 && h > 0)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, w, h, 1.0f);
    // The world transform is overwritten, not pushed, so a caller that wants to keep it must push
    // it first, as WmViewDrawQuestMarker does.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

void WmViewRender(WmView* view) {
    if (!ALWAYS(view))
        return;
    // Reset first so that a layer skipped in this frame does not report the previous frame's
    // value.
    view->info = {-1, -1, -1, 1, 0, 0};
    DrawTrail(view);
    PushDrawRectView(view);
    const float t = view->transparency;
    if (view->parchment)
        GrModelSetColor(view->parchment, WhiteAlpha(t * 255));
    DrawList list;
    if (view->detail <= 0) {
        DrawSatellite(view, &list, 1);
    } else {
        // The fourth root brings the chunks in early: at detail 0.0625 they already have half
        // strength while the satellite above them is at 0.9375.
        DrawChunks(view, &list, sqrtf(sqrtf(view->detail)));
        if (view->detail < 1)
            DrawSatellite(view, &list, 1 - view->detail);
    }
    for (HGrModel m : view->frontierModels) {
        GrModelSetColor(m, WhiteAlpha(t * 255));
        list.Add(m);
    }
    list.End();
    const uint32_t grey = Grey(view->detail * 255 * t);
    if (view->grain)
        GrModelSetColor(view->grain, grey);
    list.Add(view->grain);
    list.End();
    if (view->flags & WM_VIEW_SCREEN) {
        if (view->overlayB)
            GrModelSetColor(view->overlayB, grey);
        list.Add(view->overlayB);
        // Overlay A is full up to detail 0.75 and gone at 0.95; at 0.85 it is at one half.
        float a = 1 - (view->detail - 0.75f) / 0.2f;
        a = a < 0 ? 0 : a > 1 ? 1 : a;
        view->info.overlayAAlpha = a;
        if (view->overlayA)
            GrModelSetColor(view->overlayA, WhiteAlpha(a * 255 * t));
        list.Add(view->overlayA);
    }
    if (view->trailOn && view->trail) {
        GrModelSetColor(view->trail, grey);
        list.Add(view->trail);
    }
    if (view->surround)
        GrModelSetColor(view->surround, Grey(t * 255));
    list.Add(view->surround);
    list.End();
    // Every model takes the draw rectangle's transforms with an identity
    // world (a model's own transform is not one until set), and draws in the
    // interface's sort group, as the window's other layers do.
    for (HGrModel m : list.models) {
        GrModelSetTransform(m, 0);
        IGrModelSetSortGroup(m, SORT_GROUP);
    }
    // Has to happen while the draw rectangle's transforms are pushed, since they are popped again
    // at the end of this method.
    GrModelCaptureTransforms(list.models.Count(), list.models.Ptr());
    unsigned first = 0;
    // One call per group in list order keeps the layers stacked as they were added, whatever the
    // device does within a group.
    for (unsigned end : list.ends) {
        GrDeviceRenderModels(nullptr, end - first, list.models.Ptr() + first, 0);
        first = end;
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // Copied last, because DrawChunks and DrawSatellite have only now settled which mark applies.
    view->info.markerIndex = view->markerIndex;
    view->info.markerAlpha = view->markerAlpha;
    view->info.groups = list.ends.Count();
}

void WmViewDrawQuestMarker(WmView* view) {
    if (!ALWAYS(view))
        return;
    // Index and alpha come from the last WmViewRender, so this must be called after it to match
    // the picture.
    const unsigned index = view->markerIndex;
    const WmPoint point = index == 0 ? view->questTarget : view->questPoint;
    HGrModel model = view->markers[index];
    if (!model || !WmPointIsFinite(point))
        return;
    float alpha = (float)view->markerAlpha;
    // At full detail the mark fades out near the player: at distance 18 of 36 it has half its
    // alpha, on the player it is invisible.
    if (view->detail >= 1) {
        const float dx = point.x - view->player.x, dy = point.y - view->player.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= MARKER_FADE * MARKER_FADE)
            alpha = floorf(alpha * sqrtf(d2) / MARKER_FADE);
    }
    // Pushed before PushDrawRectView, which replaces the world transform with the identity.
    GrTransformPush(GR_TRANSFORM_WORLD);
    PushDrawRectView(view);
    // Translation, rotation, then scale, so that the unit quad is scaled and turned about its own
    // centre before it is moved to the point.
    GrTransformTranslate(GR_TRANSFORM_WORLD, point.x, -point.y, 0);
    GrTransformRotate(GR_TRANSFORM_WORLD, index == 0 ? view->arrowAngle : view->spinAngle, GrVec3{0, 0, -1});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, view->markerScale * MARKER_SIZE);
    GrModelSetTransform(model, 0);
    GrModelSetColor(model, WhiteAlpha(alpha));
    IGrModelSetSortGroup(model, SORT_GROUP);
    GrModelCaptureTransform(model);
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// ---- Inspection ---------------------------------------------------------------------------

WmViewChunkWindow WmViewGetChunkWindow(const WmView* view) {
    return {view->windowX, view->windowY, view->windowCX, view->windowCY};
}

unsigned WmViewChunkRecords(const WmView* view) { return view->chunks.Count(); }

// True for chunks still loading and for those without a picture as well; WmViewChunkIsLoaded tells
// whether there is something to draw.
bool WmViewChunkHasRecord(const WmView* view, int32_t x, int32_t y) { return FindChunk(view, x, y) != nullptr; }

bool WmViewChunkIsLoaded(const WmView* view, int32_t x, int32_t y) {
    const Chunk* chunk = FindChunk(view, x, y);
    return chunk && chunk->model;
}

// Also true before the first chunk material has been tried.
bool WmViewChunksEnabled(const WmView* view) { return view->materialFlags != CHUNK_MATERIAL_REFUSED; }

WmViewDrawInfo WmViewGetDrawInfo(const WmView* view) { return view->info; }

HGrTexture WmViewGetSatelliteTexture(const WmView* view, unsigned x, unsigned y) {
    const unsigned index = y * view->satelliteCX + x;
    // x is checked separately because too large a value would land in the next row: with 4 tiles
    // across, (5, 0) would otherwise return tile (1, 1). The handle remains the view's.
    return x < view->satelliteCX && index < view->satelliteTextures.Count() ? view->satelliteTextures[index] : nullptr;
}
