// Vertex formats: the format word that describes every vertex array of the
// graphics core and the back end, the vertex layout it implies, and the
// operations that depend only on it: sizes, conversion between formats
// (optionally through per-group matrices), the packed tangent frame, depths
// along planes and texture-coordinate transforms.
//
// Components follow one another in the order of their bits, tightly packed.
// Conversion has a general path for any pair of formats and registered
// converters, straight loops for the pairs the engine meets most, which write
// the same bytes.  The registry is filled by static initialisers and only
// read afterwards, from any thread.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/grbound.h"

#include <stdint.h>

enum : uint32_t {
    GR_FVF_POSITION      = 0x0001,  // three floats
    GR_FVF_GROUP         = 0x0002,  // a group word; its low byte picks the matrix
    GR_FVF_NORMAL        = 0x0004,  // three floats
    GR_FVF_DIFFUSE       = 0x0008,  // one colour word
    GR_FVF_TANGENT       = 0x0010,  // three floats
    GR_FVF_BITANGENT     = 0x0020,  // three floats
    GR_FVF_TANGENT_FRAME = 0x0040,  // packed normal, tangent and bitangent words
    GR_FVF_TEXCOORD0     = 0x0100,  // set i in bit 8 + i, two floats each
    GR_FVF_TEXCOORD_MASK = 0xFF00,
    GR_FVF_DIRECTIONS    = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT,
};

constexpr uint32_t GR_FVF_MAX_TEXCOORDS = 8;
constexpr uint32_t GR_FVF_MAX_MATRICES = 256;  // a group byte picks one of at most 256

// The first n texture-coordinate sets.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t n) { return ((1u << n) - 1) << 8; }
// Sets up to the highest one present.
constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    uint32_t sets = (fvf >> 8) & 0xFF, count = 0;
    while (sets) {
        ++count;
        sets >>= 1;
    }
    return count;
}

// Bytes per vertex, from three tables; bit 7 and bits 16 to 31 add nothing.
constexpr uint32_t GrFvfGetVertexSize(uint32_t fvf) {
    constexpr uint8_t low[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
    constexpr uint8_t directions[8] = {0, 12, 12, 24, 12, 24, 24, 36};
    constexpr uint8_t sets[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
    return low[fvf & 0xF] + directions[(fvf >> 4) & 7] + sets[(fvf >> 8) & 0xF] + sets[(fvf >> 12) & 0xF];
}
// Where a component starts inside a vertex.
constexpr uint32_t GrFvfGetOffset(uint32_t fvf, uint32_t component) {
    return GrFvfGetVertexSize(fvf & (component - 1));
}

// The format of a simple mesh: position, the sets, a normal when asked and a
// group when there is more than one group.
void GrFvfMake(bool normals, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf, uint32_t* size);

// 0x00XXYYZZ: each component c of -1..1 as floor(256 (0.5 + 0.49999952 c)).
uint32_t GrFvfPackVector(const GrVec3& vector);

// Converts count vertices of sourceFvf into dest from vertex destFirst on.
// Transformation happens when forced (the destination may then have no
// group) or when the source has groups the destination lacks; a vertex's
// matrix is record 0, or the one its group's low byte names.  Only
// matrixCount records are read: a group beyond them takes record 0.
void GrFvfConvertEx(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                    uint32_t count, const GrMatrix* matrices, uint32_t matrixCount, bool forceTransform);
inline void GrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix* matrices, uint32_t matrixCount) {
    GrFvfConvertEx(dest, 0, destFvf, source, sourceFvf, count, matrices, matrixCount, false);
}
// The general path alone (benchmarks and tests compare the converters with it).
void GrFvfConvertGeneral(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix* matrices, uint32_t matrixCount, bool transform);

// depths[i] = plane · position of vertex i, the plane named by the whole
// group word (0 without groups); a group at or beyond planeCount takes plane 0.
void GrFvfComputeDepths(float* depths, const void* vertices, uint32_t fvf, uint32_t count, const float (*planes)[4],
                        uint32_t planeCount);

// Texture-coordinate set `texCoord` of count vertices from `first`, in place,
// by a matrix record (its flags pick the cheapest form).
void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix& matrix);

// Registered converters: (destination, source, transform) triples with a
// straight loop each.  The proc writes count vertices from dest and returns
// where it stopped.
typedef uint8_t* (*GrFvfConvertProc)(uint8_t* dest, const uint8_t* source, uint32_t count,
                                     const GrMatrix* matrices, uint32_t matrixCount);

// Constructing one registers it; it leaves the registry when destroyed.
struct GrFvfConverter {
    GrFvfConverter(uint32_t destFvf, uint32_t sourceFvf, bool transform, GrFvfConvertProc convert);

    uint32_t         m_destFvf;
    uint32_t         m_sourceFvf;
    uint32_t         m_transform;
    GrFvfConvertProc m_convert;
    CHashLink        m_hashLink;
};

const GrFvfConverter* GrFvfConverterFind(uint32_t destFvf, uint32_t sourceFvf, bool transform);
// Every registered converter in registration order (null after the last).
const GrFvfConverter* GrFvfConverterNext(const GrFvfConverter* converter);

// Cloth vertex assemblers: vertices of position, normal and n sets from
// separate arrays (n pairs of floats a vertex); flipped ones negate the normal
// for back faces.  Null for a count outside 1 to 4.
typedef void (*GrVertexAssembleProc)(void* dest, const float (*positions)[3], const float (*normals)[3],
                                     const float* texCoords, uint32_t count);
GrVertexAssembleProc GrVertexAssemblerFind(uint32_t texCoordCount, bool flip);
