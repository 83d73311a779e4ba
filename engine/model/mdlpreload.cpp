// Preloading of model files and the cluster information of small props.
//
// A preload record per archive file id: its expanded stream is opened (the
// file layer reads it on its worker threads) and, once the read is done, an
// instance is built and held so the file records stay cached.  Completion
// is only observed (FileIsReady), never called back.  A read that fails
// still completes: the model is then the fallback body, which holds
// nothing, but the record no longer waits; an open that fails completes
// at once the same way, so no record is pending for ever.
#include "engine/model/mdlinst.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/ospath.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlpreload.h"

#include <stddef.h>

namespace {

constexpr uint32_t NAME_CHARS = 260;

// Owns both handles. From creation until Delete a record sits in the hash table and the recent
// list; it is in the pending list exactly as long as its pending flag is true, and model stays
// null for that time.
struct Preload {
    uint32_t         fileId = 0;
    HFile            file = nullptr;  // while the read is pending
    CHashLink        hashLink;
    TLink<Preload>   recentLink;
    TLink<Preload>   pendingLink;
    HModel           model = nullptr;
    bool             pending = true;
};

bool  DefaultExists(uint32_t fileId) { return ArchiveFileExists(nullptr, fileId, MDL_STREAM_EXPANDED); }
HFile DefaultOpen(uint32_t fileId) {
    return FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}
bool  DefaultReady(HFile file) { return FileIsReady(file); }

const MdlPreloadFileCalls DEFAULT_CALLS = {DefaultExists, DefaultOpen, DefaultReady};

// The table, the recent list and count cover the same set of records, so ModelPreload and Delete
// must change them together. Flush walks recent to reach every record, finished or not.
struct PreloadState {
    THashTable<Preload> table{offsetof(Preload, hashLink)};
    TList<Preload>      recent{offsetof(Preload, recentLink)};   // oldest asked for first
    TList<Preload>      pending{offsetof(Preload, pendingLink)};
    uint32_t            count = 0;
    MdlPreloadFileCalls calls = DEFAULT_CALLS;
};

PreloadState& P() {
    static PreloadState s_state;
    return s_state;
}

// The file id serves as its own hash key, here and in the table.Add call of ModelPreload; both
// must use the same key or lookups miss.
Preload* Find(uint32_t fileId) {
    return P().table.Find(fileId, [&](const Preload* p) { return p->fileId == fileId; });
}

// Finishes a record if its read is done, and otherwise leaves it alone, so it can be called at any
// time and repeatedly. A null file on a pending record means the open failed: the ready call is
// skipped and the model is built at once.
void Complete(Preload* p) {
    PreloadState& s = P();
    if (!p->pending || (p->file && !s.calls.ready(p->file)))
        return;
    wchar_t path[3];
    FileIdToPath(p->fileId, path);
    static const float s_origin[3] = {0, 0, 0};
    p->model = ModelCreatePlain(path, s_origin);
    p->pending = false;
    // Takes the record out of the list that IMdlPreloadUpdate may be walking; that loop has to
    // fetch its next pointer beforehand.
    p->pendingLink.Unlink();
    // The stream is closed only after ModelCreatePlain has run, so it is still open while the
    // model is built.
    if (p->file)
        HandleClose(p->file);
    p->file = nullptr;
}

// Works on pending records too: their model is null, while a finished record has a null file,
// hence the closing calls that go by HandleCloseSafe.
void Delete(Preload* p) {
    HandleCloseSafe(p->file);
    HandleCloseSafe(p->model);
    p->hashLink.Unlink();
    p->recentLink.Unlink();
    p->pendingLink.Unlink();
    --P().count;
    delete p;
}

}  // namespace

// Returns 1 when there is nothing to wait for: no usable file id, geometry already cached, no
// expanded stream in the archive, or a finished record. Returns 0 while the read is pending;
// calling again with the same name polls it.
int ModelPreload(const wchar_t* fileName) {
    ASSERT_TEXT(fileName, "fileName");
    const uint32_t fileId = fileName ? ExtractArchiveFileId(fileName) : 0;
    if (!fileId)
        return 1;
    PreloadState& s = P();
    Preload* p = Find(fileId);
    if (p) {
        Complete(p);
        // Asking again makes the record the newest, so trimming reaches it last.
        p->recentLink.Unlink();
        s.recent.LinkTail(p);
        return !p->pending;
    }
    wchar_t path[3];
    FileIdToPath(fileId, path);
    if (IMdlFileIsCached(MDL_FILE_GEOMETRY, path) || !s.calls.exists(fileId))
        return 1;
    p = new Preload;
    p->fileId = fileId;
    ++s.count;
    // May give null. The record is still linked into all three containers first, because Complete
    // below then finishes it and unlinks it from pending.
    p->file = s.calls.open(fileId);
    s.table.Add(p, fileId);
    s.recent.LinkTail(p);
    s.pending.LinkTail(p);
    Complete(p);
    return !p->pending;
}

void IMdlPreloadUpdate() {
    PreloadState& s = P();
    for (Preload* p = s.pending.Head(); p;) {
        Preload* next = s.pending.Next(p);
        Complete(p);
        p = next;
    }
    // Trims from the oldest, but skips pending records, so count can stay above the limit until
    // reads finish. With two records too many and the oldest still pending, the second and third
    // oldest are deleted and the loop stops.
    for (Preload* p = s.recent.Head(); p && s.count > MODEL_PRELOAD_KEEP;) {
        Preload* next = s.recent.Next(p);
        if (!p->pending)
            Delete(p);
        p = next;
    }
}

void IMdlPreloadFlush() {
    PreloadState& s = P();
    // Delete unlinks the record from recent, which moves the head on and ends the loop.
    while (Preload* p = s.recent.Head())
        Delete(p);
}

uint32_t IMdlPreloadGetCount() { return P().count; }

// Only looks: it does not try to complete the record. *pending is left unwritten when there is no
// record.
bool IMdlPreloadHas(uint32_t fileId, bool* pending) {
    Preload* p = Find(fileId);
    if (p && pending)
        *pending = p->pending;
    return p != nullptr;
}

// The calls are copied, so the caller's struct need not outlive this; null restores the defaults.
// Files already open are from then on polled through the new ready call.
void IMdlPreloadSetFileCalls(const MdlPreloadFileCalls* calls) { P().calls = calls ? *calls : DEFAULT_CALLS; }

// ---- cluster information ----

namespace {

constexpr uint32_t CLUSTER_GR_FLAGS = 0x80;         // back-face culling off
constexpr uint32_t CLUSTER_TEX_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_TEX_OP = 7;
constexpr uint32_t TWO_SETS = GR_FVF_TEXCOORDS(2);

// The identity of a texture for sharing: two models use one texture only if both folder and path
// match, ignoring case.
struct ClusterTexture {
    wchar_t folder[NAME_CHARS];
    wchar_t path[NAME_CHARS];
};

// Returns one reference and deletes the geometry at once if no instance is left on it.
void GiveBack(CModelGeom* geom) {
    IMdlFileRelease(geom);
    if (!geom->m_instanceCount)
        IMdlFileDelete(geom);
}

bool Drawable(const CModelGeom* geom) {
    return geom->m_geoCount || geom->m_cloudCount || geom->m_clothCount || geom->m_lightningSystemCount ||
           geom->m_streakSystemCount;
}

// A cluster model: one geoset, one material of variant 0, a texture; a
// layered material with nothing but culling off, its first layer plain.
bool IsCluster(const CModelGeom* geom) {
    if (geom->m_geoCount != 1 || geom->MaterialCount() != 1 || geom->m_layeredMtls.variant ||
        geom->m_binaryMtls.variant || !geom->m_texturePaths.count)
        return false;
    const MdlLayeredMtls& l = geom->m_layeredMtls;
    if (!l.count)
        return true;
    const MdlLayeredMtl& m = l.mtls[0];
    // Any flag besides culling disqualifies: 0x80 and 0 pass, 0x81 leaves 0x01 and fails.
    if ((m.grFlags & ~CLUSTER_GR_FLAGS) || !m.shaderCount)
        return false;
    const uint32_t first = m.firstStage;
    // The range check must come first, as it guards both array reads after it.
    return first < l.stageCount && !(l.texFlags[first] & ~CLUSTER_TEX_FLAGS) && l.texOp[first] == CLUSTER_TEX_OP;
}

// The folder a texture path of a model file is found under: the model's own
// for a relative path, none else.
void TextureFolder(const wchar_t* model, const wchar_t* path, wchar_t folder[NAME_CHARS]) {
    // An empty folder means the path alone identifies the texture. A relative "skin.blp" named by
    // models in two folders thus counts as two textures, and named by two models of one folder as
    // one.
    folder[0] = 0;
    if (ExtractArchiveFileId(model) || ExtractArchiveFileId(path) || !PathIsRelative(path) ||
        !PathRemoveFilename(folder, model, NAME_CHARS))
        folder[0] = 0;
}

}  // namespace

// The output arrays need room for fileNameCount entries. A model that fails gets a null geoset,
// index 0 and flags 0; since index 0 is also a valid index, test the geoset. The geoset handles
// are duplicates that outlive the geometry references dropped at the end.
void ModelGetClusterInfo(uint32_t fileNameCount, const wchar_t* const* fileNames, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags) {
    if (!ALWAYS_TEXT(fileNameCount, "fileNameCount") || !ALWAYS_TEXT(fileNames, "fileNames") ||
        !ALWAYS_TEXT(geosets, "geosets") || !ALWAYS_TEXT(textureIndices, "textureIndices") ||
        !ALWAYS_TEXT(textures, "textures") || !ALWAYS_TEXT(clusterFlags, "clusterFlags") ||
        !ALWAYS_TEXT(textureCount, "textureCount"))
        return;
    *textureCount = 0;
    // Every read is under way before the first is waited for.
    TArray<HFile> early;
    early.SetCount(fileNameCount);
    for (uint32_t i = 0; i < fileNameCount; ++i)
        early[i] = fileNames[i] ? IMdlFileOpenExpanded(fileNames[i], 0) : nullptr;
    TArray<CModelGeom*> geoms;
    geoms.SetCount(fileNameCount);
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        CModelGeom* geom = nullptr;
        if (fileNames[i])
            IMdlFileLoad(fileNames[i], &geom, nullptr, nullptr);
        if (geom) {
            // Holds the geometry until the last loop; the same file listed twice takes two
            // references and gives back two.
            IMdlFileAddRef(geom);
            if (!Drawable(geom)) {
                GiveBack(geom);
                geom = nullptr;
            }
        }
        geoms[i] = geom;
        // Closed only after the load of this file, so the early read is not dropped before it is
        // used.
        HandleCloseSafe(early[i]);
    }

    TArray<ClusterTexture> distinct;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        CModelGeom* geom = geoms[i];
        if (!geom)
            continue;
        wchar_t display[NAME_CHARS];
        FileNameInit(fileNames[i], display, NAME_CHARS);
        if (!IsCluster(geom) || !IMdlBuildGeosets(geom)) {
            LogMsg(LOG_WARNING, "Model: GetClusterInfo failed on '%S' %s", display, "(undefined)");
            continue;
        }
        if (geom->m_layeredMtls.count && !(geom->m_layeredMtls.mtls[0].grFlags & CLUSTER_GR_FLAGS))
            LogMsg(LOG_NOTE, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", display);
        ASSERT_TEXT(geom->m_geoCount == 1, "m_geoCount == 1");
        geosets[i] = (HGrGeoset)HandleDuplicate(geom->m_grGeosets[0]);

        const wchar_t* path = geom->m_texturePaths.strings[0];
        ClusterTexture entry;
        TextureFolder(fileNames[i], path, entry.folder);
        StrCopy(entry.path, path, NAME_CHARS);
        // Starting at Count() marks "not found". Textures x, y, x give indices 0, 1, 0 and a
        // texture count of 2, leaving textures[2] null.
        uint32_t index = distinct.Count();
        for (uint32_t k = 0; k < distinct.Count(); ++k)
            if (StrLen(distinct[k].folder) == StrLen(entry.folder) && !StrCmpI(distinct[k].folder, entry.folder) &&
                !StrCmpI(distinct[k].path, entry.path)) {
                index = k;
                break;
            }
        if (index == distinct.Count()) {
            distinct.Add(entry);
            wchar_t resolved[MDL_PATH_CHARS];
            IMdlResolvePath(fileNames[i], path, resolved);
            textures[index] = GrTextureCreateFromFile(resolved, 2);
        }
        textureIndices[i] = index;
        // The second test wants every bit of TWO_SETS present; a partial overlap does not count.
        clusterFlags[i] = ((geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_EXPORT_0x1000) ? (uint32_t)MODEL_CLUSTER_EXPORT_FLAG : 0u) |
                          ((geom->m_geosets[0].grFvf & TWO_SETS) == TWO_SETS ? (uint32_t)MODEL_CLUSTER_TWO_COORD_SETS : 0u);
    }
    *textureCount = distinct.Count();
    for (uint32_t k = distinct.Count(); k < fileNameCount; ++k)
        textures[k] = nullptr;
    // Also covers models rejected by IsCluster, which kept their entry in geoms.
    for (CModelGeom* geom : geoms)
        if (geom)
            GiveBack(geom);
}
