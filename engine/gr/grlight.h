// Lights and light zones.  Lights are directional or omni (point) lights;
// a zone groups them, and a zone with a partition keeps its ranged omni
// lights in the grid so that only the lights near an item are looked at.
// While models are drawn, each item asks which lights reach it: lights not
// yet in one of the device's 32 slots get one (least recently used first)
// with one SET_LIGHT record, and the item gets the mask of its lights' slots.
//
// Module state (the global and current zones, the slot table) belongs to the
// render thread.  Zones and lights are reference counted: a light holds its
// zone, models hold theirs, and the module's own pointers to the global and
// current zones and the slot holders are cleared when those go, so nothing
// points at a destroyed zone or light.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grbound.h"

#include <stdint.h>

HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

enum : uint32_t {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI        = 1,
    GR_LIGHTTYPES        = 2,
};

constexpr uint32_t GR_LIGHT_SLOTS = 32;
constexpr uint32_t GR_LIGHT_ZONE_EXCLUSIVE = 0x1;  // the global zone's lights are not added

struct GrLightRect {
    float x0, y0, x1, y1;
};

class CIGrLightZone;

HGrLightZone GrLightZoneCreate(uint32_t flags);
// Colours are byte x intensity / 255.  Null after a bad type or zone.
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, uint8_t r, uint8_t g, uint8_t b, float intensity);
HGrLight GrLightCreate(uint32_t type, uint8_t r, uint8_t g, uint8_t b, float intensity);
void     GrLightSetColor(HGrLight light, uint8_t r, uint8_t g, uint8_t b, float intensity);
void     GrLightSetColor2(HGrLight light, uint8_t r, uint8_t g, uint8_t b, float intensity);  // ambient
// Normalised; fromWorld rotates by the current world matrix first.  A zero
// (or not finite) direction keeps the previous one.
void     GrLightSetDirection(HGrLight light, const GrVec3& direction, bool fromWorld);
void     GrLightSetPosition(HGrLight light, const GrVec3& position, bool fromWorld);
void     GrLightSetRange(HGrLight light, float nearDist, float farDist);
void     GrLightEnable(HGrLight light);
void     GrLightDisable(HGrLight light);
// Null zone: the global zone (created when there is none yet).
void     GrLightZoneSetPartition(HGrLightZone zone, const GrLightRect& world, float tiles);
void     GrLightZoneSetCurrent(HGrLightZone zone);
void     GrLightZoneSetCurrentGlobal();

// For the model renderer.  The zone functions answer no reference.
CIGrLightZone* GrLightZoneGetCurrent();
CIGrLightZone* GrLightZoneGetGlobal();
CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone);  // "zonePtr" when it does not resolve
void           IGrLightZoneAddRef(CIGrLightZone* zone);
void           IGrLightZoneRelease(CIGrLightZone* zone);
// False when the item's lights no longer fit beside usedMask; itemMask then
// holds the slots given so far.
bool     GrLightAssignForItem(DdiId device, CIGrLightZone* zoneA, CIGrLightZone* zoneB, const GrBound& bound,
                              bool omniAllowed, uint32_t* itemMask, uint32_t* usedMask);
// End of a sub-frame: every light is sent again when next used.
void     GrLightReleaseSlots();
uint32_t GrLightGetAmbient();
// Adds the frame's largest per-item light count to the lights counter.
void     GrLightEndFrame();
// Devices with fewer light slots (tests): slots from count on are never given.
void     IGrLightSetSlotCount(uint32_t count);
