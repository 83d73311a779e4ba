// Inside the model debug views: the display modes, the effect model and
// the geometry caches it is made from (collision hulls, path walls and
// strips, vertex lines, bone counts), built on first use and kept with the
// geometry.
//
// The collision stream is outside data: a hull plane whose normal is not
// of unit length, a path segment with no record after it or one that starts
// on the end of an outline are left out, and a line or bone-count geoset
// that would need more vertices than 16-bit indices address is not made.
#pragma once

#include "engine/model/mdlcollide.h"
#include "engine/model/mdlinst.h"

#include <stdint.h>

constexpr uint32_t MDL_DEBUG_PATH_GEOSETS = 2;       // walls of kind 0, of other kinds
constexpr uint32_t MDL_DEBUG_FLAT_PATH_GEOSETS = 3;  // strips of kind 0, of other kinds, point squares
constexpr float    MDL_DEBUG_LINE_LENGTH = 4.0f;
constexpr uint32_t MDL_DEBUG_RINGS = 30;
constexpr uint32_t MDL_DEBUG_MAX_HULL_PLANES = 256;  // a hull of more is not drawn

struct MdlGeomDebug {
    int32_t     hullCount = 0;  // -1 once looked for and none found
    HGrGeoset*  hullGeosets = nullptr;
    uint32_t*   hullColors = nullptr;
    bool        pathsBuilt = false, flatPathsBuilt = false, linesBuilt = false, boneCountsBuilt = false;
    HGrGeoset   pathGeosets[MDL_DEBUG_PATH_GEOSETS] = {};
    HGrGeoset   flatPathGeosets[MDL_DEBUG_FLAT_PATH_GEOSETS] = {};
    HGrGeoset*  lineGeosets = nullptr;       // one a geoset of the geometry
    HGrGeoset*  boneCountGeosets = nullptr;  // one a geoset of the geometry
};
MdlGeomDebug* IMdlGeomDebug(CModelGeom* geom);

// False for a mode that is not known or an invalid instance (nothing
// changes).
bool IMdlSetDisplayMode(CIModel* inst, int32_t mode);
void IMdlSetEffectModel(CIModel* inst, int32_t type);
// After the instance was built again.
void IMdlRebuildEffectModel(CIModel* inst);
void IMdlCreateEffectModel(CIModel* inst, int32_t type);
// ARGB of the flat view for a model of that many parts.
uint32_t IMdlFlatViewColor(uint32_t parts);

// The hulls of the collision data of a model file: a geoset and a colour
// each; 0 when there are none.
uint32_t  IMdlBuildHulls(const wchar_t* fileName, TArray<HGrGeoset>* geosets, TArray<uint32_t>* colors);
uint32_t  IMdlHullColor(uint32_t flags);
// The faces of the convex hull of the planes (position, normal, one
// coordinate set; a triangle fan a face); null when nothing is left or
// there are more than MDL_DEBUG_MAX_HULL_PLANES planes.
HGrGeoset IMdlHullGeoset(uint32_t planeCount, const ModelHullPlane* planes);
// Clips a convex polygon to the side of the plane where n . p + d >= 0.
void      IMdlClipPolygon(TArray<GrVec3>* polygon, const GrVec3& normal, float distance);
// Walls and flat strips of the path records (position-only geosets, null
// where a kind has none).
void IMdlBuildPathGeosets(const ModelPathRecord* records, uint32_t count, HGrGeoset out[MDL_DEBUG_PATH_GEOSETS]);
void IMdlBuildFlatPathGeosets(const ModelPathRecord* records, uint32_t count,
                              HGrGeoset out[MDL_DEBUG_FLAT_PATH_GEOSETS]);
