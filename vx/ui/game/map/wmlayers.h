// The map window's layers.  The window keeps them in a fixed list, bottom
// first: the base layer (the world's tiles, or the map's own picture), the
// hero flags, the map markers and, for observers, every agent as a dot.  A
// layer draws in map units through the window's viewport; the window hands
// every layer its frame's input, UI messages and the two draw passes.
//
// Marker icons are packed 16 to a 128-texel page so all markers draw with
// one submodel a page; their geometry is rebuilt only when a marker comes,
// goes or changes visibility, or the zoom changes.  Icons, dots and flags
// keep their screen size at every zoom.
#pragma once

#include "vx/ui/game/map/wmviewport.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/math.h"

#include <stdint.h>

constexpr uint32_t WM_MARKER_PAGE_IMAGES = 16;
constexpr uint32_t WM_MARKER_PAGE_TEXELS = 128;
constexpr uint32_t WM_MARKER_ICON = 32;              // texels, and pixels on screen
constexpr float    WM_MARKER_HIT = 13.0f;            // pixels
constexpr float    WM_DOT_HALF = 7.0f;               // pixels
constexpr float    WM_FLAG_NEAR_MARKER = 384.0f;     // world units
constexpr uint32_t WM_FLAGS = 4;                     // the party's flag and three heroes'
constexpr uint32_t WM_IMAGE_TILE = 256;              // texels of an own-picture tile
constexpr unsigned WM_AGENT_GROUPS = 7;

// Art.
constexpr uint32_t WM_ART_MARKER_HIGHLIGHT = 191421;
constexpr uint32_t WM_ART_HERO_FLAGS = 256682;       // 4 x 2 images of 32 x 32
constexpr uint32_t WM_ART_DOT = 50465;
constexpr uint32_t WM_ART_DOT_RING = 50466;

class WmLayer;

// What the layers hold, for the window's inspection message.
struct WmMarkerSlot {
    uint32_t markerId;  // 0: a free slot; a removed marker keeps its id
    uint32_t image;
    bool     shown;
    uint32_t icon, colour;  // what its cell holds
};
struct WmLayerInfo {
    unsigned            layers;
    bool                imageLayer, viewLayer, flagLayer, markerLayer, agentLayer;
    uint32_t            imageColumns, imageRows;  // own-picture tiles
    const WmMarkerSlot* slots;                    // valid until the next message
    unsigned            slotCount;
    unsigned            markerPages;
    float               markerHalfSize;           // map units of the last geometry
    bool                highlight;                // the focus marker's ring is placed
    bool                flagVisible[WM_FLAGS];
    uint32_t            flagRow[WM_FLAGS];
    WmPoint             flagPoint[WM_FLAGS];      // map units
    const uint32_t*     dotAgents;                // in group order
    unsigned            dots;
    float               dotHalfSize;
    uint32_t            ringAgent;                // 0: no ring
    unsigned            calloutTriangles;         // the inset's last paint
    WmPoint             centre, target;           // the viewport's
};

class WmLayer {
public:
    explicit WmLayer(WmViewport* viewport) : m_viewport(viewport) {}
    virtual ~WmLayer() = default;
    virtual void Update(float) {}
    virtual bool OnMouseDown(const FrameMsgMouse*) { return false; }
    virtual void OnMouseMove(const FrameMsgMouse*) {}
    virtual void OnUiMessage(uint32_t, const void*) {}
    virtual void OnZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawOverlay() {}
    virtual void Inspect(WmLayerInfo*) const {}

protected:
    WmViewport* m_viewport;
};

// The layers; frame is the window's (tips, subscriptions).
WmLayer* WmViewLayerCreate(WmViewport* viewport);
WmLayer* WmImageLayerCreate(WmViewport* viewport);
WmLayer* WmHeroFlagLayerCreate(WmViewport* viewport);
WmLayer* WmMarkerLayerCreate(WmViewport* viewport, FrameId frame);
WmLayer* WmAgentLayerCreate(WmViewport* viewport, FrameId frame);
// Whether the current map gets hero flags: a map that is no outpost where
// the player has heroes, or leads a party with henchmen.
bool     WmHeroFlagsWanted();

// Whether the explored-block bits hold a map point's block; a point outside
// the bits' dimensions is not explored.
bool     WmMarkerIsExplored(WmPoint point);
// A marker image's page and texel cell.
struct WmMarkerCell {
    uint32_t page, x, y;
};
WmMarkerCell WmMarkerCellOf(uint32_t image);
// The agent dots' groups: the agent view's collect mask and the variant
// (bit 0 halves the colour, bit 1 takes the art's second half).
struct WmAgentGroup {
    uint32_t mask, variant;
};
const WmAgentGroup& WmAgentGroupAt(unsigned group);

// A map's own picture: only DXT1 pictures at least 4 texels a side and
// sides that are multiples of 4 are used.
bool WmImageIsUsable(GrFormat format, Coord2u dims);
// Copies tile (column, row) of a usable DXT1 picture into a 256-texel DXT1
// tile, its blocks row by row, zero where the picture ends; reads only the
// picture's blocks.
void WmImageCopyTile(const uint8_t* picture, Coord2u dims, uint32_t column, uint32_t row, uint8_t* tile);
