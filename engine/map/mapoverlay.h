// Map overlays: textured decals laid onto the surface under a map point (the
// agent view's selection markers and shadows).  An overlay draws one to
// several texture layers on the geometry of the ground (or of a prop's
// walkable layer) within its circle or rectangle, and animates each layer's
// opacity pulse, scale pulse and rotation.
//
// Overlays are reference counted behind HMapOverlay handles; the map keeps
// the live ones in its overlay set and draws them.  An overlay owns its own
// references (textures, material, geometry, model), so closing its last
// handle after the map is gone is safe: the set only unlinks what it still
// lists.  Main thread only.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"

#include <stdint.h>

HANDLE_DECLARE(HMapOverlay);

constexpr uint32_t MAP_OVERLAY_KEY = HandleKey("ovrl");
constexpr uint32_t MAP_OVERLAY_PARAMS = 7;

// Layer flags.
enum : uint32_t {
    MAP_OVERLAY_PULSE       = 0x01,
    MAP_OVERLAY_BLEND2      = 0x02,
    MAP_OVERLAY_SCALE_PULSE = 0x04,
    MAP_OVERLAY_TEXOP       = 0x08,
    MAP_OVERLAY_ROTATE      = 0x10,
};

// Parameters: 0 opacity pulse depth, 1 its phase (s), 2 its frequency (Hz),
// 3 scale pulse amplitude, 4 its phase, 5 its frequency, 6 rotation speed
// (rad/s).  value holds the float's bits.
struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param;
    uint32_t value;
};

// Where overlays take their geometry.  Each query refreshes the geometry
// handle and its checksum and answers whether they changed; null geometry
// means none there.
struct MapOverlayGeometrySource {
    bool (*circle)(void* context, float x, float y, float radius, HGrGeoset* geometry, uint32_t* checksum);
    bool (*quad)(void* context, const Vec2 corners[4], HGrGeoset* geometry, uint32_t* checksum);
    // A map point on a prop (plane not 0): the prop layer's geometry within
    // the radius, or false with nothing changed when the prop has no model.
    bool (*plane)(void* context, const MapPoint& point, float radius, HGrGeoset* geometry, uint32_t* checksum);
};

class CIMapOverlay;

struct MapOverlaySet {
    double                          time = 0.0;
    TList<CIMapOverlay>             list;
    uint32_t                        rebuildAll = 0;
    const MapOverlayGeometrySource* source = nullptr;
    void*                           context = nullptr;

    MapOverlaySet();
};

// On the loaded map (null handles without one).
HMapOverlay MapOverlayCreate(float radius, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
HMapOverlay MapOverlayCreateRect(const MapRect& rect, uint32_t layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags);
// The same on a given set.
HMapOverlay MapOverlayCreateIn(MapOverlaySet* set, float radius, uint32_t layerCount, const HGrTexture* textures,
                               const uint32_t* layerFlags);
HMapOverlay MapOverlayCreateRectIn(MapOverlaySet* set, const MapRect& rect, uint32_t layerCount,
                                   const HGrTexture* textures, const uint32_t* layerFlags);

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex);  // a new handle
void       MapOverlayHide(HMapOverlay overlay);
void       MapOverlayShow(HMapOverlay overlay);
void       MapOverlaySetColor(HMapOverlay overlay, uint32_t argb);
void       MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void       MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* entries);
// Nothing happens when x, y, plane and facing are unchanged (the trapezoid
// hint alone is no change).
void       MapOverlayUpdate(HMapOverlay overlay, const MapPoint& point, const float facing[2]);
void       MapOverlaySetScale(HMapOverlay overlay, float scale);  // at most 1.0
void       MapOverlaySetRect(HMapOverlay overlay, const MapRect& rect);
void       MapOverlaySetRadius(HMapOverlay overlay, float radius);
void       MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);

// From the map.  UseMap takes the map's own surfaces: its terrain's
// drawable triangles (none while it has no terrain); prop layers are not
// asked yet.
void MapOverlaysUseMap(MapOverlaySet* set, MapObject* map);
void MapOverlaysSetSource(MapOverlaySet* set, const MapOverlayGeometrySource* source, void* context);
void MapOverlaysUpdate(MapOverlaySet* set, float dt, TArray<HGrModel>* models);
void MapOverlaysInvalidate(MapOverlaySet* set);
void MapOverlaysDestroy(MapOverlaySet* set);

// For tests: the overlay behind a handle, its layer transform at time t
// (world x, y to texture u, v as two rows of three), and the rule check of
// its parameters.
CIMapOverlay* IMapOverlayFromHandle(HMapOverlay overlay);
void          IMapOverlayLayerTransform(const CIMapOverlay* overlay, uint32_t layer, double t, float rows[2][3]);
bool          IMapOverlayParamsValid(const CIMapOverlay* overlay);
