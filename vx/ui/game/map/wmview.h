// The world map view: the continent drawn from its tiles.  A low-resolution
// satellite picture whose unexplored blocks are transparent lies over a
// parchment grid; full-resolution chunk tiles stream in from the archive
// around the visible area with soft fog at the exploration's edge; a grain,
// the faction frontiers, the player's trail, a surround that fades out
// everything outside the map's bounds and the active quest's marker go on
// top.  The map window and the world map screen own one view each, feed it
// the visible rectangle, the player's point and the quest target every frame
// and call its draw steps from their draw pass.
//
// Map units, x right and y down; geometry is built at (x, -y).  A chunk tile
// covers WM_CHUNK_SIZE map units; exploration comes from the character
// client in blocks of 32 map units, one DXT block of the satellite picture.
//
// Tiles are archive files and so outside data: a chunk file that does not
// decode leaves the satellite showing there; chunk files are opened only
// while the chunk detail is above 0 and decoded at most one a frame; a
// device that refuses the chunk material draws no chunk tiles from then on.
#pragma once

#include "vx/ui/game/map/wmcoord.h"

#include "engine/gr/grtex.h"
#include "base/rtl/array.h"

#include <stdint.h>

struct WmView;

constexpr uint32_t WM_CHUNK_SIZE = 512;
constexpr uint32_t WM_CHUNK_CELLS = 16;
constexpr uint32_t WM_BLOCK_SIZE = 32;        // map units of one explored block
constexpr uint32_t WM_DXT_BLOCK = 4;          // texels of a DXT block edge
constexpr float    WM_CHUNK_FADE = 0.25f;     // seconds a new chunk fades in
constexpr float    WM_CHUNK_KEEP = 10.0f;     // seconds a chunk outlives its leaving the window
constexpr unsigned WM_CHUNK_RECORDS_MAX = 64;  // chunks held at most (a near view of 2560 x 1440 needs 24)

// Art of the view.
constexpr uint32_t WM_ART_FOG_RAMP = 52024;
constexpr uint32_t WM_ART_OVERLAY_A0 = 78881;
constexpr uint32_t WM_ART_OVERLAY_A1 = 78880;
constexpr uint32_t WM_ART_OVERLAY_B = 72304;
constexpr uint32_t WM_ART_GRAIN = 72168;
constexpr uint32_t WM_ART_TRAIL = 66630;
constexpr uint32_t WM_ART_QUEST_MARKER = 111829;  // two frames: the arrow, the spinning target

// Construction flags.
enum : uint32_t {
    WM_VIEW_SCREEN = 1,  // the world map screen's variant, with its overlays
};

// Null for a world past the world table.
WmView* WmViewInit(unsigned world, uint32_t flags);
void    WmViewDestroy(WmView* view);
void    WmViewUpdate(WmView* view, float elapsed);
void    WmViewSetVisibleRect(WmView* view, const WmRectF& rect);
void    WmViewSetDrawRect(WmView* view, const WmRectF& rect);
void    WmViewSetBounds(WmView* view, const WmRectF& rect);
void    WmViewSetMissionRect(WmView* view, const WmRect& rect);
void    WmViewSetPlayerPoint(WmView* view, WmPoint point);
void    WmViewSetQuestMarker(WmView* view, uint32_t questId, WmPoint target, WmPoint point);
void    WmViewClearQuestMarker(WmView* view);
void    WmViewSetTrail(WmView* view, bool on);
// 1 full chunk detail, 0 the satellite picture alone; outside 0..1 refused.
void    WmViewSetDetail(WmView* view, float amount);
// Overall opacity, clamped to 0..1.
void    WmViewSetTransparency(WmView* view, float value);
void    WmViewSetMarkerScale(WmView* view, float value);
void    WmViewRebuildFrontiers(WmView* view);
// New fog for a rectangle of map units whose blocks were explored.
void    WmViewRefreshExplored(WmView* view, const WmRectF& rect);
// The draw steps of the owning layer's draw pass.
void    WmViewRender(WmView* view);
void    WmViewDrawQuestMarker(WmView* view);

// ---- Inspection --------------------------------------------------------------------------

struct WmViewChunkWindow {
    int32_t  x, y;    // the first chunk
    uint32_t cx, cy;  // chunks across and down
};
WmViewChunkWindow WmViewGetChunkWindow(const WmView* view);
// Chunk records alive, and whether chunk (x, y) has a record and a model.
unsigned WmViewChunkRecords(const WmView* view);
bool     WmViewChunkHasRecord(const WmView* view, int32_t x, int32_t y);
bool     WmViewChunkIsLoaded(const WmView* view, int32_t x, int32_t y);
bool     WmViewChunksEnabled(const WmView* view);
// What the last WmViewRender drew with: alphas as fractions of 1.
struct WmViewDrawInfo {
    float    chunkAlpha;      // -1 when no chunk layer was drawn
    float    satelliteAlpha;  // -1 when the satellite was not drawn
    float    overlayAAlpha;   // -1 without overlays
    uint32_t markerIndex;     // 0 the arrow, 1 the spinning target
    uint32_t markerAlpha;
    unsigned groups;          // draw groups rendered
};
WmViewDrawInfo WmViewGetDrawInfo(const WmView* view);
HGrTexture     WmViewGetSatelliteTexture(const WmView* view, unsigned x, unsigned y);

// ---- Fog ---------------------------------------------------------------------------------

// Bit n set when block (bx + n mod 3 - 1, by + n / 3 - 1) is explored;
// blocks outside the bit array are not.
uint32_t WmExploredNeighbourhood(int32_t bx, int32_t by);
// The explored fraction at a block's corners: small x small y, large x small
// y, small x large y, large x large y.
void     WmNeighbourhoodCorners(uint32_t neighbourhood, float corners[4]);
// The explicit alpha half of a DXT3 block (16 nibbles, row by row, low
// nibble first) for a block's corner fractions; all zero when none of its
// neighbourhood is explored.
void     WmFogBlockAlpha(uint32_t neighbourhood, uint8_t alpha[8]);
