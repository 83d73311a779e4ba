// The map's frame and its preferences.
//
// Once per frame the game view calls MapUpdateView with the camera and then
// MapDraw: the update moves every component with the camera (map sound,
// environment with the water, shore, visibility grid, terrain, props,
// zones, the sound listener); the draw appends the render models of props,
// zones, overlays, terrain, shore and the debug layers, hands the occluders
// to the graphics core, then adds the sky and the water lit by the sun's
// light zone.  MapDrawReflection renders the water's reflection;
// MapRenderToTarget draws the whole map from another view and puts the
// camera back.  Every entry does nothing without a loaded map.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

// Places the view before the first frame of a newly loaded map: the eye
// looking along direction at the point farDistance ahead (at least 1 unit),
// up along -z.  The next update counts everything as visible and the
// terrain around the eye is built at once, so the first frame after the
// load is whole rather than filled in over the following frames.
void MapPrepareView(float farDistance, const float eye[3], const float direction[3]);
// direction: out, the unit view direction.
void MapUpdateView(float dt, const float eye[3], const float target[3], const float up[3], float direction[3]);
// Appends this frame's models; a clear flag pointer needs the colour
// pointer: with water in view the fog colour is the clear colour (*clear 1),
// else *clear is 0.  True while water is in view.
bool MapDraw(float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* clearColor);
// The reflection pass (models: the caller's own reflection sources or null).
void MapDrawReflection(float dt, uint32_t count, const HGrModel* models);
// renderTarget null: the back buffer through post-processing.  The frame is
// cleared with the fog colour when water is in view, else black.
void MapRenderToTarget(const float eye[3], const float target[3], const float up[3], HGrTexture renderTarget);
// Where the listener stands: the eye in a cinematic, else on the line of
// sight at most 360 units before the target.
void MapListenerPoint(const float eye[3], const float target[3], const float direction[3], uint32_t cinematic,
                      float out[3]);

// Preferences, process-wide and kept across maps.
enum : uint32_t {
    MAP_PREF_VIS_DEBUG   = 0,  // 1 draws the visibility debug layer
    MAP_PREF_REFLECTIONS = 1,  // 0 to 3
    MAP_PREF_TEX_QUALITY = 2,  // 0 to 4
    MAP_PREF_DETAIL      = 3,  // the detail switch
    MAP_PREFS            = 4,
};
uint32_t MapPrefGet(uint32_t pref);  // prefs 0 to 2
void     MapPrefSet(uint32_t pref, uint32_t value);
void     MapPrefsApply();            // the terrain preferences of the loaded map
