/*
 * Turns a model name into geometry and skeleton records, reusing cached ones and filling new ones
 * from the file's RIFF chunks. Load drives the work: it opens the expanded stream, reads the
 * skeleton before the geometry, then checks that the two agree. A skeleton may name lineage files,
 * which go back through Load one level deeper. Archive files are expanded on demand, and ids whose
 * expansion left nothing to open are remembered until the procedure is replaced. A failed load
 * still hands out the record, only emptied, so a non-null pointer does not prove there is content.
 */
#include "engine/model/mdlload.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdlbloat.h"

#include <math.h>

namespace {

// Never null, because the setter swaps null for MdlBloat; it is called without a check.
MdlBloatProc     s_bloat = MdlBloat;
// Counts calls to IMdlFileOpenExpanded, failed ones included, and does not drop when a file
// closes.
unsigned         s_opens = 0;
TArray<uint32_t> s_unexpandable;  // files whose expansion wrote nothing this session

// Also the room that IMdlFileRelativePath assumes in its caller's output buffer.
constexpr unsigned NAME_CHARS = 260;

}  // namespace

// Reports nothing back: a caller learns whether the expansion worked by opening the expanded
// stream again. With no stored stream, or an empty one, the procedure is not called.
void IMdlFileRebloat(uint32_t fileId) {
    HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!stored)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(stored, &bytes);
    if (data && bytes)
        s_bloat(fileId, bytes, data, nullptr);
    FileUnlock(stored, data);
    HandleClose(stored);
}

namespace {

// True when an animation file the expansion waited for has come since.
bool AnimFilesArrived(HFile file) {
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    unsigned type = data ? RiffGetType(bytes, data) : 0;
    HRiff riff = type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)
                                                                              : nullptr;
    bool arrived = false;
    if (riff) {
        uint32_t chunkBytes = 0;
        if (const uint8_t* ids = (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_ANIM_WAITING, &chunkBytes)) {
            // The chunk is a count followed by that many 32-bit ids, and the loop trusts the chunk
            // size over the count. With 12 bytes and a count of 5, i = 0 needs 8 bytes and i = 1
            // needs 12, then i = 2 would need 16 and stops. The 64-bit arithmetic keeps a huge
            // count from wrapping the bound.
            uint64_t count = chunkBytes >= 4 ? MdlRead32(ids) : 0;
            for (uint64_t i = 0; i < count && 8 + 4 * i <= chunkBytes && !arrived; ++i)
                arrived = ArchiveFileExists(nullptr, MdlRead32(ids + 4 + 4 * i), MDL_STREAM_EXPANDED);
            RiffChunkUnlock(riff, MDL_CHUNK_ANIM_WAITING);
        }
        // The riff reads the locked bytes in place, so it must close before the file is unlocked.
        HandleClose(riff);
    }
    if (data)
        FileUnlock(file, data);
    return arrived;
}

// The record's own copy of a chunk, parsed by `parse`.
template <class Record, class Parse>
uint32_t ParseChunk(Record* record, HRiff riff, uint32_t id, Parse parse, bool* present) {
    uint32_t bytes = 0;
    const void* chunk = RiffChunkLock(riff, id, &bytes);
    *present = chunk != nullptr;
    // A missing chunk is no failure; the record simply stays without that part.
    if (!chunk)
        return MDL_LOAD_OK;
    // The copy belongs to the record and outlives the chunk lock, so parsed data may point into
    // it. A refused allocation comes back as MDL_LOAD_SHORT_HEADER.
    record->m_scratch = (uint8_t*)MEM_ALLOC(bytes, MEM_FLAG_MAY_FAIL);
    uint32_t code = MDL_LOAD_SHORT_HEADER;
    if (record->m_scratch) {
        record->m_scratchBytes = bytes;
        memcpy(record->m_scratch, chunk, bytes);
        code = parse(record, record->m_scratch, bytes);
    }
    RiffChunkUnlock(riff, id);
    return code;
}

void Load(const wchar_t* name, CModelGeom** geomOut, CModelSkel** skelOut, HFile* fileOut, unsigned depth);

}  // namespace

bool IMdlFileRelativePath(const wchar_t* model, const wchar_t* lineage, wchar_t* out) {
    // A lineage given by archive id stands by itself and is never joined to the model's folder.
    if (ExtractArchiveFileId(lineage)) {
        StrCopy(out, lineage, NAME_CHARS);
        return true;
    }
    if (!IGrMaterialFileNameIsSafe(lineage) || !PathIsRelative(lineage))
        return false;
    wchar_t folder[NAME_CHARS];
    // A model known by id, or by a bare file name, has no folder to resolve against, so the
    // lineage path is used as written.
    if (ExtractArchiveFileId(model) || !PathRemoveFilename(folder, model, NAME_CHARS) || !folder[0]) {
        StrCopy(out, lineage, NAME_CHARS);
        return true;
    }
    return PathGetFullRelative(out, lineage, NAME_CHARS, folder) != 0;
}

namespace {

uint32_t LoadLineage(CModelSkel* skel, const wchar_t* name, unsigned depth) {
    if (!skel->m_lineageCount)
        return MDL_LOAD_OK;
    for (uint32_t i = 0; i < skel->m_lineageCount; ++i) {
        wchar_t path[NAME_CHARS];
        CModelSkel* lineage = nullptr;
        // At the depth limit nothing is loaded and the lineage stays null, which the checks below
        // treat as an empty lineage.
        if (depth < MDL_MAX_LINEAGE_DEPTH && IMdlFileRelativePath(name, skel->m_lineagePaths.strings[i], path))
            Load(path, nullptr, &lineage, nullptr, depth + 1);
        uint32_t code = MDL_LOAD_OK;
        // One still being read names itself or a file further up the chain.
        if (!lineage || !lineage->m_seqCount || lineage->m_loading)
            code = MDL_LOAD_LINEAGE_EMPTY;
        else if (lineage->m_geoAnimCount < skel->m_geoAnimCount)
            code = MDL_LOAD_MISMATCH;  // its bones must stand for ours, index for index
        if (code) {
            IMdlFileReportFailure(lineage ? lineage->m_name : skel->m_lineagePaths.strings[i], code);
            // A record in use (or still being read further up) stays.
            if (lineage && !lineage->m_instanceCount && !lineage->m_loading)
                IMdlFileDelete(lineage);
            skel->FreeContents();
            // The precise code only reaches the log; Load tests for anything but MDL_LOAD_OK, so
            // every lineage failure leads to the same second attempt.
            return MDL_LOAD_TRAILING;
        }
        // Counted only after the checks pass, so a rejected lineage holds no reference from this
        // skeleton.
        IMdlFileAddRef(lineage);
        skel->m_lineage[i] = lineage;
    }
    return MDL_LOAD_OK;
}

uint32_t LoadSkeleton(CModelSkel* skel, HRiff riff, const wchar_t* name, unsigned depth) {
    MdlStringListReadChunk(skel, riff, MDL_CHUNK_SOUNDS, &skel->m_soundPaths);
    skel->m_soundPathCount = skel->m_soundPaths.count;
    MdlStringListReadChunk(skel, riff, MDL_CHUNK_LINEAGE, &skel->m_lineagePaths);
    MdlStringListReadChunk(skel, riff, MDL_CHUNK_ATTACHMENTS, &skel->m_attachmentPaths);
    if (skel->m_lineagePaths.count) {
        skel->m_lineage = (CModelSkel**)skel->Alloc(skel->m_lineagePaths.count * sizeof(CModelSkel*));
        // The count is set only once the table exists, because LoadLineage stores through it for
        // each index.
        if (skel->m_lineage)
            skel->m_lineageCount = skel->m_lineagePaths.count;
    }
    bool present;
    // Must come before LoadLineage, which compares this skeleton's bone count with that of each
    // lineage.
    uint32_t code = ParseChunk(skel, riff, MDL_CHUNK_SKELETON, MdlSkelParse, &present);
    if (code) {
        IMdlFileReportFailure(name, code);
        skel->FreeContents();
        return code;
    }
    return LoadLineage(skel, name, depth);
}

void LoadGeometry(CModelGeom* geom, HRiff riff, const wchar_t* name) {
    MdlStringListReadChunk(geom, riff, MDL_CHUNK_TEXTURES, &geom->m_texturePaths);
    MdlStringListReadChunk(geom, riff, MDL_CHUNK_MATERIALS, &geom->m_materialPaths);
    bool present;
    // Unlike a skeleton failure, this one does not trigger a new expansion; the geometry just ends
    // up empty.
    if (uint32_t code = ParseChunk(geom, riff, MDL_CHUNK_GEOMETRY, MdlGeomParse, &present)) {
        IMdlFileReportFailure(name, code);
        geom->FreeContents();
    }
}

// Small or flat models are not worth an impostor.
void WithdrawImpostor(const CModelGeom* geom, CModelSkel* skel) {
    uint64_t indices = 0;
    for (uint32_t i = 0; i < geom->m_geoCount; ++i)
        indices += geom->m_geosets[i].indexCount[2];
    uint64_t parts = (uint64_t)geom->m_geoCount + geom->m_cloudCount + geom->m_clothCount +
                     geom->m_lightningSystemCount + geom->m_streakSystemCount;
    // One geoset of 299 indices is small, one of 300 is not, and two geosets of 50 keep the
    // impostor because they make two parts.
    bool small = indices < 300 && parts <= 1;
    bool flat = fabsf(skel->m_cylinders[0].top - skel->m_cylinders[0].bottom) < 2.0f;
    if (small || flat)
        skel->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
}

void Load(const wchar_t* name, CModelGeom** geomOut, CModelSkel** skelOut, HFile* fileOut, unsigned depth) {
    // Cleared first because the early returns below, a full cache hit among them, leave without a
    // file.
    if (fileOut)
        *fileOut = nullptr;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    bool newGeom = false, newSkel = false;
    if (geomOut) {
        geom = static_cast<CModelGeom*>(IMdlFileFind(MDL_FILE_GEOMETRY, name));
        if (!geom) {
            geom = IMdlGeomCreate(name);
            newGeom = true;
        }
        *geomOut = geom;
    }
    if (skelOut) {
        skel = static_cast<CModelSkel*>(IMdlFileFind(MDL_FILE_SKELETON, name));
        if (!skel) {
            skel = IMdlSkelCreate(name);
            newSkel = true;
        }
        *skelOut = skel;
    }
    if (!newGeom && !newSkel)
        return;

    uint32_t fileId = ExtractArchiveFileId(name);
    HFile file = IMdlFileOpenExpanded(name, 0);
    if (!file)
        return;
    // The loading marks break lineage cycles: if A names B and B names A, the inner Load finds A
    // in the cache, and LoadLineage refuses it because it is still marked.
    if (newGeom)
        geom->m_loading = true;
    if (newSkel)
        skel->m_loading = true;

    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    unsigned type = data ? RiffGetType(bytes, data) : 0;
    if (type != MDL_CONTAINER_MODEL && type != MDL_CONTAINER_MODEL_UI) {
        wchar_t display[NAME_CHARS];
        FileNameInit(name, display, NAME_CHARS);
        LogMsg(LOG_WARNING, "Model: invalid model file '%S'", display);
    } else {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        if (newSkel && riff && LoadSkeleton(skel, riff, name, depth) != MDL_LOAD_OK) {
            wchar_t display[NAME_CHARS];
            FileNameInit(name, display, NAME_CHARS);
            LogMsg(LOG_NOTE, "Model: rebloating '%S'", display);
            skel->FreeContents();
            // The riff, the lock and then the file are released in that order before the stream is
            // reopened. Nulling riff and data keeps the cleanup further down from releasing them
            // twice if the reopening fails.
            HandleClose(riff);
            riff = nullptr;
            FileUnlock(file, data);
            data = nullptr;
            if (fileId) {
                // The expansion rewrites stream 2: read it anew.
                IMdlFileRebloat(fileId);
                HandleClose(file);
                // Opened without expansion, since it has just been done; this limits the repair to
                // one round.
                file = IMdlFileOpenExpanded(name, MDL_OPEN_NO_BLOAT);
            }
            if (file) {
                data = FileLock(file, &bytes);
                type = data ? RiffGetType(bytes, data) : 0;
                if (type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI)
                    riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
                // The result is not needed: a second failure has already been logged and has
                // emptied the skeleton.
                if (riff)
                    LoadSkeleton(skel, riff, name, depth);
            }
        }
        // Read after any new expansion, so both records come from the same bytes.
        if (newGeom && riff)
            LoadGeometry(geom, riff, name);
        if (newGeom && !fileId)
            geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_NO_FILE_ID;
        if (newGeom && newSkel && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
            WithdrawImpostor(geom, skel);
        if (riff)
            HandleClose(riff);
    }
    // The geometry must agree with its skeleton; the record read now gives way.
    if (geom && skel && geom->m_scratch && skel->m_seqCount) {
        // When both records are new, the geometry is the one emptied and the skeleton survives. A
        // cached record is never emptied here, as instances may be using it.
        if (uint32_t code = MdlFilePairCheck(geom, skel)) {
            IMdlFileReportFailure(name, code);
            if (newGeom)
                geom->FreeContents();
            else
                skel->FreeContents();
        }
    }
    if (newGeom)
        geom->m_loading = false;
    if (newSkel)
        skel->m_loading = false;
    if (file && data)
        FileUnlock(file, data);
    // The file is handed over unlocked, and closing it becomes the caller's job.
    if (file && fileOut)
        *fileOut = file;
    else if (file)
        HandleClose(file);
}

}  // namespace

void IMdlFileLoad(const wchar_t* name, CModelGeom** geom, CModelSkel** skel, HFile* file) {
    Load(name, geom, skel, file, 0);
}

HFile IMdlFileOpenExpanded(const wchar_t* name, unsigned flags) {
    unsigned error = 0;
    HFile file = nullptr;
    ++s_opens;
    if (uint32_t fileId = ExtractArchiveFileId(name)) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, &error);
        bool again = !(flags & MDL_OPEN_NO_BLOAT);
        // The expanded stream was made while animation files were absent; dropping it here lets
        // the code below expand again with them.
        if (file && again && AnimFilesArrived(file)) {
            HandleClose(file);
            file = nullptr;
        }
        // A file whose expansion wrote nothing is not expanded on every open.
        bool refused = false;
        for (uint32_t id : s_unexpandable)
            refused = refused || id == fileId;
        if (!file && again && !refused) {
            IMdlFileRebloat(fileId);
            file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, &error);
            // Later opens of this id go straight to the warning instead of repeating a costly
            // expansion. Load's own call to IMdlFileRebloat does not consult this list.
            if (!file)
                s_unexpandable.Add(fileId);
        }
    } else {
        file = FileOpenPath(name, FILE_OPEN_READ, &error);
    }
    if (!file) {
        wchar_t display[NAME_CHARS];
        FileNameInit(name, display, NAME_CHARS);
        LogMsg(LOG_WARNING, "Model: file '%S' could not be opened (%u)", display, error);
    }
    return file;
}

bool IMdlFileIsCached(uint32_t kind, const wchar_t* name) { return IMdlFileFind(kind, name) != nullptr; }

void IMdlFileReportFailure(const wchar_t* name, uint32_t code) {
    wchar_t display[NAME_CHARS];
    FileNameInit(name, display, NAME_CHARS);
    LogMsg(LOG_WARNING, "Model: load failed on '%S' (%u)", display, code);
}

void IMdlFileSetBloatProc(MdlBloatProc proc) {
    // Null restores the built-in expansion. The refused ids are forgotten because they were judged
    // by the previous procedure.
    s_bloat = proc ? proc : MdlBloat;
    s_unexpandable.Free();
}

unsigned IMdlFileGetOpenCount() { return s_opens; }
