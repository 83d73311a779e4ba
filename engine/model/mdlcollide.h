// Collision data of model files and collision queries against an instance.
//
// The collision stream (stream 11 of a model's archive file, or the model
// file itself when it is named by a path) holds class flags, path outlines,
// bounding cylinders and convex hulls for the map world and path-finding.
// Its bytes are outside data: the readers take a chunk only when its
// version is known and its count fits its size (sizes in 64 bits), and
// leave the caller's arrays as they were for anything else; a hull of an
// unknown kind ends the hull reading with a log line.
//
// The queries work on the instance's collision layers (position-only
// geosets of the geometry, numbered from 1) placed where the instance
// stands.  They share module scratch arrays: they are not re-entrant and
// run on the interactive context only.  World z grows downward, so a probe
// "from above" starts 12,000 units toward -z.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

// Flags byte of a path record.
enum : uint8_t {
    MODEL_FLAG_COLLISION_POINT = 0x1,  // a single point, no segment to the next record
    MODEL_FLAG_COLLISION_END   = 0x2,  // the last point of an outline
};

// Chunk records as stored (16 bytes each).
struct ModelPathRecord {
    uint8_t first, flags, kind, second;
    float   x, y, z;  // model space
};
struct ModelCylinderRecord {
    uint32_t slot;
    float    radius, top, bottom;
};
// A point p is inside when normal . p + distance <= 0.
struct ModelHullPlane {
    float normal[3];
    float distance;
};

// Hull flag values of the hull kinds 0 to 4.
constexpr uint32_t MODEL_HULL_KINDS = 5;
extern const uint32_t MODEL_HULL_FLAGS[MODEL_HULL_KINDS];

// Vertical probes start this far above the point.
constexpr float MODEL_COLLISION_PROBE_HEIGHT = 12000.0f;
// A collision geoset addresses its corners with 16-bit indices.
constexpr uint32_t MODEL_COLLISION_MAX_CORNERS = 65535;

// The collision stream of a model file: expanded from the stored stream
// when it is missing; null with a log line when even that fails (error:
// the open error, may be null).
HFile ModelOpenCollisionData(const wchar_t* fileName, uint32_t* error);
// Outputs given are set to 0 first; the records are appended.  A null file
// does nothing.
void  ModelReadCollisionInfo(HFile file, uint32_t* skelClassFlags, uint32_t* geomClassFlags,
                             TArray<ModelPathRecord>* paths, TArray<ModelCylinderRecord>* cylinders);
// Appends per hull its flag value and plane count, and its planes; 0.
int   ModelReadCollisionHulls(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<ModelHullPlane>* planes);
// The same over the bytes of a collision container.
void  IMdlReadCollisionInfo(uint32_t bytes, const void* data, uint32_t* skelClassFlags, uint32_t* geomClassFlags,
                            TArray<ModelPathRecord>* paths, TArray<ModelCylinderRecord>* cylinders);
void  IMdlReadCollisionHulls(uint32_t bytes, const void* data, TArray<uint32_t>* flags,
                             TArray<uint32_t>* planeCounts, TArray<ModelHullPlane>* planes);

// The triangles of one layer met by a vertical probe through the point (a
// line, or a swept sphere of the radius), in world space, as a position-only
// geoset the caller owns.  The checksum of the corners tells a repeated
// probe that nothing changed: then the geoset is kept and changed is 0.
// Nothing met (or more corners than 16-bit indices address, logged) closes
// the geoset and gives checksum 0 and changed 1.  Returns changed.
int ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius, HGrGeoset* geoset,
                            uint32_t* checksum, int* changed);
// The first layer in order that the sweep from start toward end meets
// nearer than *distance: 1 with its number and the distance; else 0 and
// layer 0 (the distance as given).
int ModelIntersectCollision(HModel model, const float start[3], const float end[3], float radius, float* distance,
                            uint32_t* layer);
// The height (world z) of one layer under or over the point: 1 on a hit; 0
// when the probe meets nothing or the layer number is above the count.
int ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float* height);
