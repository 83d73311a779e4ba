// Geosets: static indexed triangle geometry in one vertex format, with 16-bit
// indices (three a triangle) and, for geometry moved by several transforms,
// groups of vertices that each follow their own transforms.  Models draw
// them, the back end builds its buffers from them by device id (type 4), and
// game code asks where a ray, a cylinder or a cone sweeping along a direction
// first touches them.
//
// Geometry often comes from files, so creation checks it whole and refuses
// (null, with a log line) a position that is not a finite number, a vertex
// whose group is not below the group count, an index not below the vertex
// count, a transform index above 255 or a group following no transform; a
// geoset that exists can be read, bounded and queried without further
// checks.  Creation runs on the interactive context.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

#include <stdint.h>

HANDLE_DECLARE(HGrGeoset);

// Creation flags: the geoset takes over the caller's block (from the tagged
// heap, at least as large as the data) instead of copying it.  A refused
// geoset frees a block it was given.
enum : uint32_t {
    GR_GEOSET_TAKE_INDICES  = 0x1,
    GR_GEOSET_TAKE_VERTICES = 0x2,
};

// Access key of every geometry handle (geosets, dynamic vertex sets and the
// effect geometries); the device object type tells them apart.
constexpr uint32_t GR_GEOMETRY_KEY = HandleKey("grgm");

class CIGrGeoset;

// One group, every group following transform 0.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags);
// groupTransformCounts: one per group (null: 1 each); transformIndices: group
// after group, the transforms each follows (null: zeros).  A group count of 0
// is taken as 1; the transform index table is at least as long as the group
// count and as the sum of the transform counts (missing entries are 0).
HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                           uint32_t transformIndexCount, const uint32_t* transformIndices, uint32_t flags);
// As GrGeosetCreate, without a handle: the object holds one reference for
// the caller (IGrGeosetRelease).
CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                            const uint16_t* indices, uint32_t flags);
void        IGrGeosetAddRef(CIGrGeoset* geoset);
void        IGrGeosetRelease(CIGrGeoset* geoset);
// A new geoset with a copy of the source's geometry and the given indices.
HGrGeoset GrGeosetCopy(HGrGeoset source, uint32_t indexCount, const uint16_t* indices, uint32_t flags);
// New indices over the first activeVertexCount vertices; the groups beyond
// them drop out of the group count and every device drops its copy.  False
// (the geoset unchanged) when an index is not below activeVertexCount or
// that exceeds the vertex count.
bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices, uint32_t activeVertexCount,
                        uint32_t flags);

// New contents for every vertex, in the geoset's own format and count (a
// bar's fill moving): written in place and every device drops its copy.
// False (the geoset unchanged, a log line) for another count, a position
// that is not a finite number or a vertex whose group differs from its
// group at creation.  Models drawing the geoset keep their bounds until
// told (GrModelSetSubmodelVertices does both).
bool GrGeosetSetVertices(HGrGeoset geoset, uint32_t vertexCount, const void* vertices);
bool IGrGeosetSetVertices(CIGrGeoset* geoset, uint32_t vertexCount, const void* vertices);

// Sweeps from start along a unit direction through the world matrix: a ray
// (slope or radius 0), a cone whose radius is slope x distance, or a
// cylinder.  *dist is the search limit on entry and the nearest hit on
// return; the result tells whether it changed.  Triangles facing away from
// the start are never hit.  Queries share module scratch arrays: they are not
// re-entrant.
bool GrGeosetIntersectCone(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float slope,
                           float* dist);
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float radius,
                               float* dist);
// As the cone sweep, with one matrix a group in place of the world matrix.
bool IGrGeosetIntersect(const CIGrGeoset* geoset, const GrMatrix* groupMatrices, const GrVec3& start,
                        const GrVec3& direction, float slope, float* dist);
// Appends the stored positions (three a triangle) of every triangle the ray
// or cylinder meets, at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float radius,
                              TArray<GrVec3>* points);

// Accessors of a geoset object.
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);
// The geoset behind a geometry object (null when it is another geometry),
// and back.
CIGrGeoset*   IGrGeosetFromObject(CIGrIdObject* object);
CIGrIdObject* IGrGeosetObject(CIGrGeoset* geoset);
uint32_t    IGrGeosetGetGroupCount(const CIGrGeoset* geoset);
uint32_t    IGrGeosetGetIndexCount(const CIGrGeoset* geoset);
uint32_t    IGrGeosetGetTransformCount(const CIGrGeoset* geoset);
uint32_t    IGrGeosetGetVertexCount(const CIGrGeoset* geoset);  // the active vertices
uint32_t    IGrGeosetGetVertexFvf(const CIGrGeoset* geoset);
DdiId       IGrGeosetGetId(const CIGrGeoset* geoset);
void        IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCounts,
                                        const uint32_t** transformIndices);
// One bound a group (group count entries), from the group's active positions.
void        IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound* bounds);

// By device id, for the back end (upcalls 16 and 17): an id that names no
// geoset is reported ("Dereferenced id object ...", assertion "ptr").
bool IGrGeosetGetIndexData(DdiId id, uint32_t* indexCount, const uint16_t** indices, uint32_t* vertexCount);
bool IGrGeosetGetVertexData(DdiId id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf);

// Merging into one buffer (models): converts the active vertices into dest
// from vertex *baseVertex on (through `transform` when given), applies
// textureTransform to set 0 when destFvf has texture coordinates, writes the
// indices plus *baseVertex at *indexPosition and advances both.  Refused
// (false, nothing written) when the vertices or indices would not fit the
// capacities given, or when the merged vertices would pass 65,536, which
// 16-bit indices cannot address.
bool IGrGeosetOutput(const CIGrGeoset* geoset, void* destVertices, uint32_t destVertexCapacity, uint32_t destFvf,
                     uint16_t* destIndices, uint32_t destIndexCapacity, uint32_t* baseVertex,
                     uint32_t* indexPosition, const GrMatrix* transform, const GrMatrix& textureTransform);
// Writes (u, v), or (0, 0), into set texCoord of each active vertex in dest
// (destStride apart) when the geoset's own format lacks that set.
void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                            const float uv[2], uint32_t texCoord);
void IGrGeosetClearTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                             uint32_t texCoord);
