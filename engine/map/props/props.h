// Props: the map's placed scenery, each an instance of a model file at a
// position, orientation and scale (the map's component of chunk kind 4).
//
// The component is filled once from the props chunk (PropsImport) and then
// serves the map: each frame the props near the eye whose partition cells the
// visibility grid shows are listed, animated and drawn, props between the
// camera and its target fade out, and the line, altitude and surface queries
// test the props' models.  A prop's model is built the first time the prop
// is animated for drawing; until then the prop is a record only.
//
// The props chunk is untrusted: a short payload, a wrong signature or
// version, a missing section, a name index outside the dependency list, a
// key or texture entry naming a prop that does not exist, a model name that
// is no archive file id or a model missing from the archive fails the import
// or the expansion with a log line, never an assertion.  Assertions are kept
// for the callers' own faults (null props, an index out of range).
//
// Main thread only; PropsUpdateView runs before the frame's render passes and
// queries.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

struct Props;

constexpr uint32_t PROPS_SIGNATURE = 0x39583392;
constexpr uint32_t PROPS_VERSION = 17;          // written
constexpr uint32_t PROPS_VERSION_NEWER = 18;    // also read
constexpr uint32_t PROPS_CHUNK_TILES = 16;      // partition cells of 1536 units
constexpr uint32_t PROPS_VIS_LEVEL = 3;         // the visibility grid level of those cells
constexpr uint32_t PROPS_VIS_MODES = 7;
constexpr uint32_t PROPS_VIS_MODE_NORMAL = 6;

// Prop flags (the low byte comes from the chunk).
enum : uint32_t {
    PROPS_FLAG_NO_OUTLINE      = 0x01,  // no collision from the model; no effect model in vis modes 0 and 2
    PROPS_FLAG_ALWAYS_VISIBLE  = 0x02,  // never culled, drawn at any distance
    PROPS_FLAG_KEYED           = 0x04,  // keyed, but not marked PROPS_FLAG_KEY_FAR
    PROPS_FLAG_MODEL_FLAG_40   = 0x08,  // model created with creation flag 0x40
    PROPS_FLAG_KEY_FAR         = 0x10,  // set at import on keyed props without 0x04: drawn at any distance
    PROPS_FLAG_CUBE_MAP        = 0x20,  // blit slot 4: the nearest cube-map sample
    PROPS_FLAG_RENDER_TARGET   = 0x40,  // blit slot 5: post-processing target 3; models also on the extra list
    PROPS_FLAG_NO_HULL_EFFECT  = 0x80,  // no effect model in vis modes 1 and 2
};

// One point of the props' collision footprints (24 bytes in the chunk).
struct PropCollisionPoint {
    float    x, y, z;    // x and y whole numbers for model points; z 0 for outline points
    uint32_t group;      // 0: blocking outline; else a map-wide walkable layer
    uint32_t flags;      // the model point's flag byte; PROPS_POINT_END, PROPS_POINT_PORTAL
    uint16_t portal;     // map-wide portal id, 0 when none
    uint16_t linkedGroup;// map-wide group beyond the portal, 0 when none
};
static_assert(sizeof(PropCollisionPoint) == 24, "chunk layout");

enum : uint32_t {
    PROPS_POINT_END    = 0x2,  // ends a polygon
    PROPS_POINT_PORTAL = 0x4,  // starts a portal edge
};

// What the sight builder reads of each prop.
struct PropSightRecord {
    const wchar_t* modelName;
    float          position[3];
    float          forward[3];
    float          up[3];
    float          scale;
    int32_t        key;  // -1 without a key
    uint32_t       flags;
    uint32_t       propIndex;
};

// The painter of a prop's blit texture: called whenever the prop's model is
// built or the painter is set, with the texture, the user value and 1 when
// blit slot 2 was used (else slot 1).
typedef void (*PropsTextureProc)(HGrTexture texture, uintptr_t userData, uint32_t slot2);

// ---- lifecycle ----
Props* PropsCreate(const MapRect& rect);
void   PropsDestroy(Props* props);
// The detail level later PropsCreate calls read (0 counts as 1).
void   PropsSetDetail(uint32_t level);
void   PropsSetFadeEnabled(Props* props, bool enabled);

// ---- the chunk ----
// A bloated payload into a new component, or null (logged).  names: the
// props' dependency list (strings ending in an empty one), null for none.
// keepCollision: the collision arrays are kept (the import of a bloat just
// made, for the path and sight expansion).
Props* PropsImport(const MapRect& rect, uint32_t dataBytes, const void* data, const wchar_t* names,
                   bool keepCollision);
// A stripped payload into the bloated one, appended to `buffer`, computing
// the collision footprints; false (logged, nothing appended) on failure.
bool   PropsBloat(uint32_t dataBytes, const void* data, const wchar_t* names, MapProgress* progress,
                  TArray<uint8_t>* buffer);

// ---- queries and gadget operations ----
uint32_t       PropsGetCount(const Props* props);
// The prop's model file name; null until its model has been built.
const wchar_t* PropsGetModelName(const Props* props, uint32_t propIndex);
// A new handle (the caller closes it) or null.
HModel         PropsGetModel(const Props* props, uint32_t propIndex);
int32_t        PropsFindByKey(const Props* props, uint32_t key);  // -1 when none
void           PropsUpdateBlitTexture(Props* props, uint32_t propIndex, uint32_t slot);
void           PropsPlaySequence(Props* props, uint32_t propIndex, uint32_t sequenceId, uint32_t flags);
void           PropsSetColorAdjust(Props* props, uint32_t propIndex, const float adjust[5]);
void           PropsSetTextureCallback(Props* props, uint32_t propIndex, uintptr_t userData, PropsTextureProc proc);
void           PropsCycleVisMode(Props* props);
uint32_t       PropsGetVisMode(const Props* props);
void           PropsGetSightRecords(const Props* props, TArray<PropSightRecord>* records);
// Appends the footprints kept by an import with keepCollision.
void           PropsGetCollisionPoints(const Props* props, TArray<PropCollisionPoint>* points, TArray<Vec2>* portals);
const uint16_t* PropsGetCollisionGroups(const Props* props, uint32_t* count);

// ---- per frame ----
// Rebuilds the visible lists around the eye.  visDirect and visWater: the
// visibility grid's direct and water bits at PROPS_VIS_LEVEL (null: none
// visible that way).
void PropsUpdateView(Props* props, const float eye[3], const float target[3], float fogDistance,
                     const uint32_t* visDirect, const uint32_t* visWater);
// Animates the main list (reflection 0; its models also go to `extra`, when
// given, for props with PROPS_FLAG_RENDER_TARGET) or the reflection list, and
// appends their graphics models to `models`.  A prop animated twice with one
// frame number advances once.
void PropsRender(Props* props, uint32_t reflection, float dt, uint32_t frameNumber, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra);

// ---- intersections ----
// The altitude (z) of the prop's collision layer `layer` (from 0) under the
// point; 0 without a hit or a model.
int  PropsQueryAltitude(const Props* props, uint32_t propIndex, uint32_t layer, const float point[3], float radius,
                        float* altitude);
// The main list's models' collision layers along the ray; the distance
// shrinks to the nearest hit, whose prop and layer (from 1) are written (both
// 0 without a hit).
bool PropsIntersectLine(const Props* props, const float start[3], const float direction[3], float* dist,
                        uint32_t* propIndex, uint32_t* propLayer);
// Whether the segment start + direction x dist crosses the prop's bounding
// cylinder (the distance becomes the horizontal distance to the entry).
bool PropsIntersectBounds(const Props* props, uint32_t propIndex, const float start[3], const float direction[3],
                          float* dist);
// Whether one of the prop's graphics models of this frame is hit.
bool PropsIntersectModel(const Props* props, uint32_t propIndex, const float start[3], const float direction[3],
                         float* dist);
