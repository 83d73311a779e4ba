// The compass dial's ground and face.  CompassMap draws a disc of
// COMPASS_RANGE world units around the followed character, textured from
// the wrap-around minimap buffer (compassfill.h), which it refills as the
// character crosses 32-texel steps; CompassModel is the face drawn over
// the dial, its first texture turning with the compass.  Both take the
// dial rectangle (UI units, y up) and, each frame, the centre (world x, y)
// and the rotation vector (unit; (0, 1) is north up).
#pragma once

#include "vx/ui/game/compass/compassfill.h"

#include "base/rtl/math.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Archive files of the dial's art.
constexpr uint32_t COMPASS_ART_FALLBACK = 9153;
constexpr uint32_t COMPASS_ART_FACE[3] = {143016, 143015, 143017};

struct CompassMap;
struct CompassModel;

CompassMap* CompassMapCreate(const FrameRectF& dial);
void        CompassMapDestroy(CompassMap* map);
void        CompassMapSetDialRect(CompassMap* map, const FrameRectF& dial);
void        CompassMapUpdate(CompassMap* map, Vec2 centre, Vec2 rotation);
// The disc on layer 4.
void        CompassMapAddModels(CompassMap* map, FrameId frameId);
// The buffer (COMPASS_TEX_BYTES, null before the first update) and the
// number of texture refreshes so far.
const uint8_t* CompassMapGetTexels(const CompassMap* map);
uint32_t       CompassMapGetRefreshes(const CompassMap* map);

CompassModel* CompassModelCreate(const FrameRectF& dial);
void          CompassModelDestroy(CompassModel* model);
void          CompassModelSetDialRect(CompassModel* model, const FrameRectF& dial);
void          CompassModelUpdate(CompassModel* model, Vec2 rotation);
// The face on layer 5.
void          CompassModelAddModels(CompassModel* model, FrameId frameId);
