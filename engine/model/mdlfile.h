// Model files in their expanded form and the two shared records read from
// them: the geometry record (what is drawn) and the skeleton record (how it
// moves, where things attach, what it sounds like).
//
// The drawing stream is a chunked container of type 2 or 5 holding the
// geometry chunk 4000, the skeleton chunk 4001 and string lists.  Its bytes
// are outside data: the parsers check every count, size and cross-reference
// of a chunk in one pass before anything else reads it, sizes are computed
// in 64 bits, and a bad chunk is refused with a load code, never an
// assertion.  What a record keeps in place (key tracks, vertices, indices,
// the variable sections) lives in the record's own copy of its chunk, so it
// outlives the file; such data is unaligned and is read with MdlRead32 and
// its kind.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/riff.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>
#include <string.h>

enum : uint32_t {
    MDL_CHUNK_GEOMETRY    = 4000,
    MDL_CHUNK_SKELETON    = 4001,
    MDL_CHUNK_PATHS       = 4004,  // collision stream
    MDL_CHUNK_TEXTURES    = 4005,
    MDL_CHUNK_SOUNDS      = 4006,
    MDL_CHUNK_CYLINDERS   = 4007,  // collision stream
    MDL_CHUNK_LINEAGE     = 4008,
    MDL_CHUNK_STORED      = 4009,
    MDL_CHUNK_HULLS       = 4011,  // collision stream
    MDL_CHUNK_CLASS       = 4012,  // collision stream
    MDL_CHUNK_MATERIALS   = 4013,
    MDL_CHUNK_ATTACHMENTS = 4014,
    // Ours: the archive ids of animation files a model named that were not
    // there when it was expanded (u32 count, then the ids).
    MDL_CHUNK_ANIM_WAITING = 4015,
};

enum : uint32_t {
    MDL_FILE_VERSION          = 38,
    MDL_CONTAINER_MODEL       = 2,
    MDL_CONTAINER_MODEL_UI    = 5,  // with the interface impostor images
    MDL_STREAM_STORED         = 0,
    MDL_STREAM_EXPANDED       = 2,
    MDL_STREAM_COLLISION      = 11,
    MDL_GEOMETRY_HEADER_BYTES = 84,
    MDL_SKELETON_HEADER_BYTES = 88,
    MDL_MAX_LAYERED_MTLS      = 254,
    MDL_MAX_STAGES            = 127,
    MDL_MAX_MTL_VARIANT       = 7,
    MDL_MAX_GEOSETS           = 254,
    MDL_PIXELSHADER_AMAT      = 8,  // never valid in a layered material
    MDL_MAX_TRANSFORM_INDEX   = 255,
    MDL_MAX_VIS_TRACKS        = 32,  // one bit each in an instance's visibility word
    MDL_MAX_LINEAGE_DEPTH     = 8,   // lineage files naming further lineage files
};

// Records kept in place, in bytes.
enum : uint32_t {
    MDL_LIGHT_BYTES             = 28,
    MDL_CLOUD_BYTES             = 88,
    MDL_EMITTER_BYTES           = 80,
    MDL_OBSTACLE_PLANE_BYTES    = 16,
    MDL_LIGHTNING_BYTES         = 48,
    MDL_LIGHTNING_SOURCE_BYTES  = 24,
    MDL_LIGHTNING_TARGET_BYTES  = 16,
    MDL_STREAK_SYSTEM_BYTES     = 16,
    MDL_STREAK_EMITTER_BYTES    = 84,
    MDL_CLOTH_HEAD_BYTES        = 46,
    MDL_ATTACH_POINT_BYTES      = 24,
    MDL_SOUND_EMITTER_BYTES     = 18,
    MDL_TIMED_ATTACH_BYTES      = 8,
    MDL_LIGHT_ANIM_HEAD_BYTES   = 24,
    MDL_KEYED_SOUND_BYTES       = 12,
};

// The type byte of a light record: 1 is a directional light, every other
// value a point light.  The build, the lights on bones and the animated
// lights all ask here; a directional light takes no range.
inline bool MdlLightIsDirectional(const uint8_t* light) { return light[0] == 1; }

// Bone chains: each bone pushes one level of the world stack and climbs its
// pop count; the deepest level must leave the caller's own level free.
constexpr uint32_t MDL_MAX_BONE_DEPTH = 28;

// Load codes, reported by "Model: load failed on '%S' (%u)".
enum : uint32_t {
    MDL_LOAD_OK                 = 0,
    MDL_LOAD_LINEAGE_EMPTY      = 2,
    MDL_LOAD_SHORT_HEADER       = 3,
    MDL_LOAD_TRAILING           = 4,  // also a failed lineage
    MDL_LOAD_VERSION            = 6,
    MDL_LOAD_SEQUENCES          = 8,
    MDL_LOAD_ATTACH_POINTS      = 9,
    MDL_LOAD_MATERIALS          = 11,
    MDL_LOAD_BONES              = 12,
    MDL_LOAD_TEXTURE_ANIMS      = 13,
    MDL_LOAD_GEOSETS            = 14,
    MDL_LOAD_CLOUDS             = 15,
    MDL_LOAD_CLOTHS             = 16,
    MDL_LOAD_VIS_TRACKS         = 17,
    MDL_LOAD_COLOR_TRACKS       = 18,
    MDL_LOAD_CYLINDERS          = 19,
    MDL_LOAD_LIGHTS             = 20,
    MDL_LOAD_MARKERS            = 23,
    MDL_LOAD_SOUNDS             = 25,
    MDL_LOAD_LIGHTNING          = 27,
    MDL_LOAD_VIS_LISTS          = 28,
    MDL_LOAD_STREAKS            = 29,
    MDL_LOAD_SCALAR_TRACKS      = 30,
    MDL_LOAD_BYTE_TRACKS        = 31,
    MDL_LOAD_VECTOR_TRACKS      = 32,
    MDL_LOAD_INDEX_LISTS        = 33,
    MDL_LOAD_TIMED_ATTACHMENTS  = 34,
    // The geometry names what its skeleton lacks (action points, bone
    // lights, visibility tracks) or the bone walk, with the levels the
    // cloud emitters leave, does not come back to where it started.
    MDL_LOAD_MISMATCH           = 35,
};

enum : uint32_t {
    MODEL_GEOMETRY_FLAG_EFFECT_TRANSFORM                = 0x01,
    MODEL_GEOMETRY_FLAG_EFFECTS                         = 0x02,  // clouds, cloths or lightnings
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM  = 0x04,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x08,
    MODEL_GEOMETRY_FLAG_RECOMPOSED                      = 0x10,
    MODEL_GEOMETRY_FLAG_EXPORT_0x1000                   = 0x20,
    MODEL_GEOMETRY_FLAG_NO_FILE_ID                      = 0x40,
};

enum : uint32_t {
    MODEL_SKELETON_FLAG_IMPOSTOR   = 0x1,
    MODEL_SKELETON_FLAG_ANIMATED   = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

enum : uint32_t {
    MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 0xFF,
    MDLEXP_GEOANIMFLAG_POINTS_SHIFT = 8,  // bits 8-12: action points carried
    MDLEXP_GEOANIMFLAG_POINTS_MASK  = 0x1F00,
    MDLEXP_GEOANIMFLAG_LIGHT        = 0x4000000,
    MDLEXP_GEOANIMFLAG_NO_SLOT      = 0x10000000,
};

// Unaligned little-endian reads of data kept in place.
inline uint32_t MdlRead32(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline int32_t MdlReadI32(const void* p) { return (int32_t)MdlRead32(p); }
inline uint16_t MdlRead16(const void* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline float MdlReadF32(const void* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

// A string list: count zero-terminated UTF-16 strings in one block.
struct MdlStringList {
    uint32_t        count = 0;
    const wchar_t** strings = nullptr;  // the block; count pointers, then the text
};

// A key track kept in place: count times (i32 ticks, ascending) then count
// values of `valueBytes` each; count 0 (absent) or at least 2.
struct MdlTrack {
    uint32_t       hash = 0;
    uint32_t       count = 0;
    const uint8_t* times = nullptr;
    const uint8_t* values = nullptr;
};

struct MdlLayeredMtl {  // 28 bytes, then where its layers start
    uint32_t grFlags;
    uint32_t options;
    uint32_t shaderCount;
    uint32_t sortOrder;
    uint32_t animHash;
    uint32_t trackIndex;
    uint32_t pixelShaderId;
    uint32_t firstStage;
};

struct MdlLayeredMtls {
    uint32_t       count = 0;
    uint32_t       stageCount = 0;
    uint32_t       variant = 0;
    MdlLayeredMtl* mtls = nullptr;
    // The layer arrays, stageCount entries each.
    uint8_t*  blitSlot = nullptr;
    uint32_t* texFlags = nullptr;
    int8_t*   texArray = nullptr;
    uint32_t* texTransformHash = nullptr;
    uint32_t* texTransform = nullptr;
    uint8_t*  texOp = nullptr;
    uint8_t*  texPathIndex = nullptr;
};

// The records and the seven layer arrays of `count` materials and `stages`
// layers in one block of MdlLayeredMtlsBytes.
inline uint64_t MdlLayeredMtlsBytes(uint32_t count, uint32_t stages) {
    return count * (uint64_t)sizeof(MdlLayeredMtl) + stages * (4ull * 3 + 4);
}
inline void MdlLayeredMtlsPlace(MdlLayeredMtls* m, uint8_t* block, uint32_t count, uint32_t stages) {
    m->count = count;
    m->stageCount = stages;
    m->mtls = (MdlLayeredMtl*)block;
    m->texFlags = (uint32_t*)(block + count * sizeof(MdlLayeredMtl));
    m->texTransformHash = m->texFlags + stages;
    m->texTransform = m->texTransformHash + stages;
    m->blitSlot = (uint8_t*)(m->texTransform + stages);
    m->texArray = (int8_t*)(m->blitSlot + stages);
    m->texOp = (uint8_t*)m->texArray + stages;
    m->texPathIndex = m->texOp + stages;
}

struct MdlBinaryMtl {  // 36 bytes, then where its textures and transforms start
    uint32_t grFlags;
    uint32_t options;
    uint32_t fileIndex;
    uint32_t textureCount;
    uint32_t animHash;
    uint32_t trackIndex;
    uint32_t firstConst;
    uint32_t endConst;
    uint32_t texTransformCount;
    uint32_t firstTexture;
    uint32_t firstTexTransform;
};
struct MdlBinaryTexture {
    uint32_t texFlags;
    uint32_t pathWord;  // low 7 bits the path, bit 7 a cube texture
    uint32_t blitSlot;
};
struct MdlBinaryConst {
    uint32_t    value;
    uint32_t    animHash;
    uint32_t    trackIndex;
    uint32_t    shaderRegister;
    const char* name;
};
struct MdlTexTransform {
    uint32_t flags;
    uint32_t slot;
    uint32_t hash;
};

struct MdlBinaryMtls {
    uint32_t          count = 0;
    uint32_t          textureCount = 0;
    uint32_t          constCount = 0;
    uint32_t          texTransformCount = 0;
    uint32_t          variant = 0;
    MdlBinaryMtl*     mtls = nullptr;
    MdlBinaryTexture* textures = nullptr;
    MdlBinaryConst*   consts = nullptr;
    MdlTexTransform*  texTransforms = nullptr;
};

struct MdlGeoset {
    uint32_t        materialIndex;
    uint32_t        hideAtThirdLevel;  // the group is switched off at the third detail level
    uint32_t        indexCount[3];  // per detail level
    uint32_t        vertexCount;
    uint32_t        mdlFvf;
    uint32_t        grFvf;
    uint32_t        vertexBytes;  // of grFvf
    uint32_t        groupCount;
    uint32_t        transformIdCount;
    uint32_t        seamCount;
    const uint8_t*  indices[3];   // u16 each; a level equal in count to the one above shares its list
    const uint8_t*  vertices;
    const uint8_t*  groupSizes;   // u32: transforms each group follows
    const uint8_t*  transformIds; // u32
    const uint8_t*  seams;        // 12 bytes: vertex, key A, key B
};

struct MdlCollisionLayer {
    uint32_t        indexCount;
    uint32_t        vertexCount;
    const uint16_t* indices;    // aligned copies in the collision block
    const float*    positions;
};

struct MdlCloth {  // an expanded cloth record in place (46-byte head)
    const uint8_t* record;
    uint32_t       bytes;
};

struct CModelFile {
    CModelFile(uint32_t kind, const wchar_t* name);
    virtual ~CModelFile();
    CModelFile(const CModelFile&) = delete;
    CModelFile& operator=(const CModelFile&) = delete;

    uint32_t          m_kind;  // 0 skeleton, 1 geometry
    wchar_t*          m_name;
    uint32_t          m_instanceCount = 0;
    uint8_t*          m_scratch = nullptr;  // the record's copy of its chunk
    uint32_t          m_scratchBytes = 0;
    uint32_t          m_expiry = 0;
    CHashLink         m_cacheLink;
    TLink<CModelFile> m_unusedLink;
    TArray<void*>     m_blocks;  // every other block the contents own
    bool              m_loading = false;

    void* Alloc(uint64_t bytes);  // zeroed; null for sizes outside data cannot have
    void  FreeBlocks();
};

enum : uint32_t {
    MDL_FILE_SKELETON = 0,
    MDL_FILE_GEOMETRY = 1,
};

struct CModelGeom : CModelFile {
    explicit CModelGeom(const wchar_t* name) : CModelFile(MDL_FILE_GEOMETRY, name) {}
    ~CModelGeom() override { FreeContents(); }
    void FreeContents();

    uint32_t m_geometryFlags = 0;
    uint32_t m_skeletonId = 0, m_visibilityId = 0, m_fileFlags = 0;

    uint32_t       m_lightCount = 0;
    const uint8_t* m_lights = nullptr;  // 28 bytes each
    uint32_t       m_lightAnimCount = 0;
    const uint8_t** m_lightAnims = nullptr;  // 24-byte head, then times in ticks

    uint32_t m_transformCount = 0;

    uint32_t       m_cloudCount = 0, m_emitterCount = 0, m_obstacleCount = 0;
    uint8_t*       m_sClouds = nullptr;  // 88-byte clouds, emitters, planes, drags, types
    uint8_t*       m_emitters = nullptr; // 80 bytes each, sorted by attach point
    uint8_t*       m_emitterCloud = nullptr;
    uint8_t*       m_emitterOrdinal = nullptr;

    uint32_t  m_clothCount = 0;
    MdlCloth* m_cloths = nullptr;

    uint32_t m_lightningSystemCount = 0, m_lightningSourceCount = 0, m_lightningTargetCount = 0;
    uint8_t* m_lightningSystems = nullptr;  // 48 bytes each
    uint8_t* m_lightningSources = nullptr;  // 24
    uint8_t* m_lightningTargets = nullptr;  // 16

    uint32_t m_streakSystemCount = 0;
    uint8_t* m_streakSystems = nullptr;  // 16 bytes each
    uint32_t m_streakCount = 0;
    uint8_t* m_streaks = nullptr;        // 84

    MdlGeoset* m_geosets = nullptr;
    uint32_t   m_geoCount = 0;
    HGrGeoset* m_grGeosets = nullptr;  // three a geoset, built on first use
    bool       m_bound = false;        // names bound to the skeleton's indexes

    uint32_t           m_collisionCount = 0;
    HGrGeoset*         m_collisionGeosets = nullptr;
    MdlCollisionLayer* m_collisionData = nullptr;

    uint32_t        m_visListCount = 0;
    const uint8_t** m_visLists = nullptr;  // u32 n, then n {type, index}

    MdlStringList m_texturePaths;
    MdlStringList m_materialPaths;

    MdlLayeredMtls m_layeredMtls;
    MdlBinaryMtls  m_binaryMtls;

    uint32_t MaterialCount() const { return m_layeredMtls.count + m_binaryMtls.count; }

    // Textures and material sets made from the contents (mdlmat.h), let go
    // through the hook the materials install when they make the first.
    struct MdlGeomLooks* m_looks = nullptr;
    // What the debug views made of the contents (mdldebug.h), let go the same way.
    struct MdlGeomDebug* m_debug = nullptr;
    // The collision layers cut into tiles for height queries (mdlcollide.cpp).
    struct MdlCollisionTiles* m_collisionTiles = nullptr;
};
extern void (*g_mdlGeomLooksFree)(CModelGeom* geom);
extern void (*g_mdlGeomDebugFree)(CModelGeom* geom);
extern void (*g_mdlCollisionTilesFree)(CModelGeom* geom);

using MdlMarker = ModelMarker;

struct MdlSequence {  // 32 bytes
    uint32_t id;
    uint32_t lineageIndex;
    int32_t  startTime;
    int32_t  endTime;
    float    speed;
    int32_t  loopStart;
    uint32_t markerCount;
    const MdlMarker* markers;
};

struct MdlBone {  // 20 bytes
    float          pivot[3];
    uint32_t       flags;
    const uint8_t* keys;  // u16 T, R, S, then the three tracks
};

struct MdlTextureAnim {
    uint32_t       words[4];
    uint32_t       idHash;
    const uint8_t* keys;  // u16 A, u16 B, then the two tracks
};

struct MdlCylinder {
    float radius, top, bottom;
};

struct CModelSkel : CModelFile {
    explicit CModelSkel(const wchar_t* name);
    ~CModelSkel() override;
    void FreeContents();

    uint32_t    m_skeletonFlags = 0;
    uint32_t    m_skeletonId = 0, m_visibilityId = 0, m_attachFlags = 0;
    MdlCylinder m_cylinders[3];

    uint32_t     m_seqCount = 0;
    MdlSequence* m_sequences = nullptr;

    uint32_t       m_soundEmitterCount = 0, m_keyedSoundCount = 0;
    const uint8_t* m_soundSequences = nullptr;  // u32 sequence index each
    const uint8_t* m_soundEmitters = nullptr;   // 18 bytes each
    const uint8_t* m_keyedSounds = nullptr;     // 12 bytes each
    MdlStringList  m_soundPaths;
    uint32_t       m_soundPathCount = 0;

    uint32_t   m_markerCount = 0;
    MdlMarker* m_markers = nullptr;

    uint32_t       m_timedAttachCount = 0;
    const uint8_t* m_timedAttachTimes = nullptr;
    const uint8_t* m_timedAttachments = nullptr;  // 8 bytes each
    MdlStringList  m_attachmentPaths;

    uint32_t        m_indexListCount = 0;
    const uint8_t** m_indexLists = nullptr;

    uint32_t m_geoAnimCount = 0;
    uint32_t m_animFlags = 0;  // low byte: the final pop count
    MdlBone* m_geoAnims = nullptr;

    uint32_t        m_visTrackCount = 0;
    const uint8_t** m_visTracks = nullptr;  // 12-byte head, then key times

    uint32_t        m_texAnimCount = 0;
    MdlTextureAnim* m_texAnims = nullptr;

    uint32_t  m_cloudScaleTrackCount = 0, m_colorTrackCount = 0;
    MdlTrack* m_cloudScaleTracks = nullptr;
    MdlTrack* m_colorTracks = nullptr;
    uint32_t  m_scalarTrackCount = 0, m_vectorTrackCount = 0, m_byteTrackCount = 0;
    MdlTrack* m_scalarTracks = nullptr;
    MdlTrack* m_vectorTracks = nullptr;
    MdlTrack* m_byteTracks = nullptr;

    uint32_t       m_attachPointCount = 0;
    const uint8_t* m_attachPoints = nullptr;  // 24 bytes each

    uint32_t m_linkKey = 0;
    float    m_attachScale = 0;
    float    m_impostorDistance = 0;

    uint32_t     m_lineageCount = 0;
    MdlStringList m_lineagePaths;
    CModelSkel** m_lineage = nullptr;
    CModelSkel*  m_parent = nullptr;
};

// The parsers, over a record's own copy of its chunk (data stays with the
// record).  MDL_LOAD_OK or the load code; a failure leaves contents for
// FreeContents.  The skeleton needs its string lists and lineage count read
// first (they bound its indexes).
uint32_t MdlGeomParse(CModelGeom* geom, uint8_t* data, uint32_t bytes);
uint32_t MdlSkelParse(CModelSkel* skel, uint8_t* data, uint32_t bytes);
// What the geometry takes from the skeleton of the same file (action points,
// bone lights, attach slots of visibility lists) and the balance of the bone
// walk with the levels its cloud emitters leave.
uint32_t MdlFilePairCheck(const CModelGeom* geom, const CModelSkel* skel);
// A string-list chunk into a block of the record; a list whose strings run
// past the chunk is empty, as is a list whose chunk is missing.
void MdlStringListReadChunk(CModelFile* file, HRiff riff, uint32_t id, MdlStringList* list);

// Conversion tables of the loader (also used by the effect tables).
uint32_t MdlConvertMtlFlags(uint8_t flags, uint32_t* options);
uint32_t MdlConvertSortOrder(uint8_t sortOrder);
uint32_t MdlConvertTexOp(uint8_t texOp);
uint32_t MdlConvertBlitSlot(uint8_t blitSlot, uint8_t texPathIndex, uint32_t variant);
uint32_t MdlConvertTexFlags(uint32_t texFlags);
uint32_t MdlConvertEmitterKind(uint32_t kind);
uint32_t MdlConvertObstacleType(uint32_t type);
// A generated coordinate set (-1, -2, -3) or set index; false for other negatives.
bool     MdlConvertTexArray(int8_t texArray, int8_t* converted);

// The record cache: records by kind and name (names match without case),
// added when created and gone only when deleted.  Records whose holders are
// all gone wait on the unused list until a purge deletes them.
CModelFile* IMdlFileFind(uint32_t kind, const wchar_t* name);
CModelGeom* IMdlGeomCreate(const wchar_t* name);
CModelSkel* IMdlSkelCreate(const wchar_t* name);
void        IMdlFileAddRef(CModelFile* file);
// The last release puts the record on the unused list, expiring in 1000 ms.
void        IMdlFileRelease(CModelFile* file);
void        IMdlFileDelete(CModelFile* file);
void        IMdlFileDeleteAll();
unsigned    IMdlFileGetCount();
TList<CModelFile>& IMdlFileUnusedList();
constexpr uint32_t MDL_FILE_EXPIRY_MS = 1000;
