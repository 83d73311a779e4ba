/*
 * Holds the table of model file records, counts the users of each record and owns the memory its
 * contents lie in. Dropping the last reference does not free a record: it gets an expiry time and
 * joins the unused list, and deletion is a separate call. Geometry and skeleton records can be
 * emptied back to their default state while the record itself stays in the table. A skeleton also
 * holds references to other skeletons, which fixes the order of work when everything is torn down.
 */
#include "engine/model/mdlfile.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

// Both containers link through members inside the record, so one record can be in the table and on
// the unused list at once, and neither container allocates a node.
struct FileCache {
    THashTable<CModelFile> files{LinkOffsetOf(&CModelFile::m_cacheLink)};
    TList<CModelFile>      unused{LinkOffsetOf(&CModelFile::m_unusedLink)};
    // Moved by the constructor and destructor, so it counts living records whichever way they were
    // made.
    unsigned               count = 0;
};

FileCache& Cache() {
    static FileCache s_cache;
    return s_cache;
}

// Does not look for an existing record: a second call with the same name adds a second one. Use
// IMdlFileFind first where one per name is wanted.
template <class T> T* Create(const wchar_t* name) {
    T* file = new T(name);
    Cache().files.Add(file, StrHashI(name));
    return file;
}

}  // namespace

// The name is a private copy kept outside m_blocks, so emptying the contents leaves it for
// lookups.
CModelFile::CModelFile(uint32_t kind, const wchar_t* name) : m_kind(kind), m_name(StrDup(name)) { ++Cache().count; }

CModelFile::~CModelFile() {
    FreeBlocks();
    MemFree(m_name);
    --Cache().count;
}

// Gives zeroed memory that the record owns until FreeBlocks, or null when the size is over
// MAX_ALLOC or memory runs out. The size is compared as 64 bits, before the cast to size_t could
// drop high bits.
void* CModelFile::Alloc(uint64_t bytes) {
    if (bytes > MAX_ALLOC)
        return nullptr;
    // Zero bytes still asks for one, so null means failure and not an empty table.
    void* block = MEM_ALLOC(bytes ? (size_t)bytes : 1, MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL);
    if (block)
        m_blocks.Add(block);
    return block;
}

// Pointers into the blocks dangle after this; FreeContents resets them.
void CModelFile::FreeBlocks() {
    for (void* block : m_blocks)
        MemFree(block);
    m_blocks.Free();
    MemFree(m_scratch);
    m_scratch = nullptr;
    m_scratchBytes = 0;
}

void (*g_mdlGeomLooksFree)(CModelGeom* geom);
void (*g_mdlGeomDebugFree)(CModelGeom* geom);
void (*g_mdlCollisionTilesFree)(CModelGeom* geom);

// The hooks and the closing of handles come before FreeBlocks, because they still read the
// geometry's arrays.
void CModelGeom::FreeContents() {
    if (m_looks && g_mdlGeomLooksFree)
        g_mdlGeomLooksFree(this);
    if (m_debug && g_mdlGeomDebugFree)
        g_mdlGeomDebugFree(this);
    if (m_collisionTiles && g_mdlCollisionTilesFree)
        g_mdlCollisionTilesFree(this);
    for (uint32_t i = 0; i < m_collisionCount; ++i)
        HandleCloseSafe(m_collisionGeosets[i]);
    // Three handles per geoset: 4 geosets give 12 entries. The array may still be null while the
    // count is set.
    for (uint32_t i = 0; m_grGeosets && i < 3 * m_geoCount; ++i)
        HandleCloseSafe(m_grGeosets[i]);
    FreeBlocks();
    // Everything but the base.
    m_geometryFlags = 0;
    m_skeletonId = m_visibilityId = m_fileFlags = 0;
    m_lightCount = m_lightAnimCount = m_transformCount = 0;
    m_lights = nullptr;
    m_lightAnims = nullptr;
    m_cloudCount = m_emitterCount = m_obstacleCount = 0;
    m_sClouds = m_emitters = m_emitterCloud = m_emitterOrdinal = nullptr;
    m_clothCount = 0;
    m_cloths = nullptr;
    m_lightningSystemCount = m_lightningSourceCount = m_lightningTargetCount = 0;
    m_lightningSystems = m_lightningSources = m_lightningTargets = nullptr;
    m_streakSystemCount = m_streakCount = 0;
    m_streakSystems = m_streaks = nullptr;
    m_geosets = nullptr;
    m_geoCount = 0;
    m_grGeosets = nullptr;
    m_bound = false;
    m_collisionCount = 0;
    m_collisionGeosets = nullptr;
    m_collisionData = nullptr;
    m_visListCount = 0;
    m_visLists = nullptr;
    m_texturePaths = MdlStringList();
    m_materialPaths = MdlStringList();
    m_layeredMtls = MdlLayeredMtls();
    m_binaryMtls = MdlBinaryMtls();
}

// The cylinder defaults must match those FreeContents restores.
CModelSkel::CModelSkel(const wchar_t* name) : CModelFile(MDL_FILE_SKELETON, name) {
    for (MdlCylinder& c : m_cylinders)
        c = {36, 72, 0};
}

CModelSkel::~CModelSkel() { FreeContents(); }

// Each lineage entry that is not null, and the parent, is one reference to give back, and this
// must happen while the array can still be read. Resetting counts and pointers makes a second run
// harmless, which IMdlFileDeleteAll needs: it empties the skeleton and the destructor then comes
// here again.
void CModelSkel::FreeContents() {
    for (uint32_t i = 0; m_lineage && i < m_lineageCount; ++i)
        if (m_lineage[i])
            IMdlFileRelease(m_lineage[i]);
    if (m_parent)
        IMdlFileRelease(m_parent);
    FreeBlocks();
    // Everything but the base.
    m_skeletonFlags = m_skeletonId = m_visibilityId = m_attachFlags = 0;
    for (MdlCylinder& c : m_cylinders)
        c = {36, 72, 0};
    m_seqCount = 0;
    m_sequences = nullptr;
    m_soundEmitterCount = m_keyedSoundCount = 0;
    m_soundSequences = m_soundEmitters = m_keyedSounds = nullptr;
    m_soundPaths = MdlStringList();
    m_soundPathCount = 0;
    m_markerCount = 0;
    m_markers = nullptr;
    m_timedAttachCount = 0;
    m_timedAttachTimes = m_timedAttachments = nullptr;
    m_attachmentPaths = MdlStringList();
    m_indexListCount = 0;
    m_indexLists = nullptr;
    m_geoAnimCount = m_animFlags = 0;
    m_geoAnims = nullptr;
    m_visTrackCount = 0;
    m_visTracks = nullptr;
    m_texAnimCount = 0;
    m_texAnims = nullptr;
    m_cloudScaleTrackCount = m_colorTrackCount = m_scalarTrackCount = m_vectorTrackCount = m_byteTrackCount = 0;
    m_cloudScaleTracks = m_colorTracks = m_scalarTracks = m_vectorTracks = m_byteTracks = nullptr;
    m_attachPointCount = 0;
    m_attachPoints = nullptr;
    m_linkKey = 0;
    m_attachScale = m_impostorDistance = 0;
    m_lineageCount = 0;
    m_lineagePaths = MdlStringList();
    m_lineage = nullptr;
    m_parent = nullptr;
}

// The hash covers the name alone, so the kind is compared as well. No reference is taken; the
// caller adds one to keep the record.
CModelFile* IMdlFileFind(uint32_t kind, const wchar_t* name) {
    return Cache().files.Find(StrHashI(name), [&](const CModelFile* f) {
        return f->m_kind == kind && !StrCmpI(f->m_name, name);
    });
}

CModelGeom* IMdlGeomCreate(const wchar_t* name) { return Create<CModelGeom>(name); }
CModelSkel* IMdlSkelCreate(const wchar_t* name) { return Create<CModelSkel>(name); }

void IMdlFileAddRef(CModelFile* file) {
    ++file->m_instanceCount;
    file->m_unusedLink.Unlink();
}

void IMdlFileRelease(CModelFile* file) {
    // A count of zero is caught before the decrement, so it cannot wrap. From 2 the count goes to
    // 1 and the call ends; from 1 it reaches 0 and goes on.
    if (!ALWAYS(file->m_instanceCount) || --file->m_instanceCount)
        return;
    // The delay is constant and records join at the tail, so the list runs from the earliest
    // release to the latest.
    file->m_expiry = TimeGetMs() + MDL_FILE_EXPIRY_MS;
    Cache().unused.LinkTail(file);
}

void IMdlFileDelete(CModelFile* file) { delete file; }  // its links leave the cache and the unused list

void IMdlFileDeleteAll() {
    FileCache& cache = Cache();
    // Contents first: a skeleton's release of its lineage then reaches records still alive.
    for (CModelFile* f = cache.files.Head(); f; f = cache.files.Next(f)) {
        // Anything that is not geometry is cast to a skeleton, so a new kind needs its own branch.
        if (f->m_kind == MDL_FILE_GEOMETRY)
            static_cast<CModelGeom*>(f)->FreeContents();
        else
            static_cast<CModelSkel*>(f)->FreeContents();
    }
    // Takes the head anew each time, since the deleted record can no longer give its successor.
    while (CModelFile* f = cache.files.Head())
        delete f;
}

unsigned IMdlFileGetCount() { return Cache().count; }

TList<CModelFile>& IMdlFileUnusedList() { return Cache().unused; }
