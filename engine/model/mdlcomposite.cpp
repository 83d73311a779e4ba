// Composited models: one skeleton file shared through the record cache, a
// private copy of it (and of its lineage) that combining may rewrite, and a
// private geometry filled from the pieces the appearance module hands over.
// Each new list of pieces rebuilds the instance in place: the handle, the
// linked children, the primary sequence and the layers survive.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlload.h"

#include <math.h>
#include <string.h>

struct MdlComposite {
    TArray<CModelSkel*> lineage;  // private copies, one per lineage slot of the cached skeleton
};

namespace {

// The fields a private copy takes from its parent, from the skeleton flags
// up to the lineage paths; the data they point at stays the parent's.
void CopyFields(CModelSkel* dst, const CModelSkel* src) {
    dst->m_skeletonFlags = src->m_skeletonFlags;
    dst->m_skeletonId = src->m_skeletonId;
    dst->m_visibilityId = src->m_visibilityId;
    dst->m_attachFlags = src->m_attachFlags;
    memcpy(dst->m_cylinders, src->m_cylinders, sizeof(dst->m_cylinders));
    dst->m_seqCount = src->m_seqCount;
    dst->m_sequences = src->m_sequences;
    dst->m_soundEmitterCount = src->m_soundEmitterCount;
    dst->m_keyedSoundCount = src->m_keyedSoundCount;
    dst->m_soundSequences = src->m_soundSequences;
    dst->m_soundEmitters = src->m_soundEmitters;
    dst->m_keyedSounds = src->m_keyedSounds;
    dst->m_soundPaths = src->m_soundPaths;
    dst->m_soundPathCount = src->m_soundPathCount;
    dst->m_markerCount = src->m_markerCount;
    dst->m_markers = src->m_markers;
    dst->m_timedAttachCount = src->m_timedAttachCount;
    dst->m_timedAttachTimes = src->m_timedAttachTimes;
    dst->m_timedAttachments = src->m_timedAttachments;
    dst->m_attachmentPaths = src->m_attachmentPaths;
    dst->m_indexListCount = src->m_indexListCount;
    dst->m_indexLists = src->m_indexLists;
    dst->m_geoAnimCount = src->m_geoAnimCount;
    dst->m_animFlags = src->m_animFlags;
    dst->m_geoAnims = src->m_geoAnims;
    dst->m_visTrackCount = src->m_visTrackCount;
    dst->m_visTracks = src->m_visTracks;
    dst->m_texAnimCount = src->m_texAnimCount;
    dst->m_texAnims = src->m_texAnims;
    dst->m_cloudScaleTrackCount = src->m_cloudScaleTrackCount;
    dst->m_colorTrackCount = src->m_colorTrackCount;
    dst->m_cloudScaleTracks = src->m_cloudScaleTracks;
    dst->m_colorTracks = src->m_colorTracks;
    dst->m_scalarTrackCount = src->m_scalarTrackCount;
    dst->m_vectorTrackCount = src->m_vectorTrackCount;
    dst->m_byteTrackCount = src->m_byteTrackCount;
    dst->m_scalarTracks = src->m_scalarTracks;
    dst->m_vectorTracks = src->m_vectorTracks;
    dst->m_byteTracks = src->m_byteTracks;
    dst->m_attachPointCount = src->m_attachPointCount;
    dst->m_attachPoints = src->m_attachPoints;
    dst->m_linkKey = src->m_linkKey;
    dst->m_attachScale = src->m_attachScale;
    dst->m_impostorDistance = src->m_impostorDistance;
    dst->m_lineagePaths = src->m_lineagePaths;
}

// Empties a private copy (letting go of its parent) and fills it again from
// that parent.  Its lineage is never its own to release.
void Refresh(CModelSkel* copy, CModelSkel* parent) {
    ASSERT_TEXT(copy->m_parent, "m_parent");
    IMdlFileAddRef(parent);
    copy->m_lineage = nullptr;
    copy->m_lineageCount = 0;
    copy->FreeContents();
    CopyFields(copy, parent);
    copy->m_parent = parent;
}

CModelSkel* MakeCopy(CModelSkel* parent) {
    ASSERT_TEXT(!parent->m_parent, "!m_parent");
    auto copy = new CModelSkel(parent->m_name);  // outside the cache
    IMdlFileAddRef(parent);
    CopyFields(copy, parent);
    copy->m_parent = parent;
    return copy;
}

// The private skeleton's lineage array points at the private copies.
void AttachLineage(CModelSkel* skel, const MdlComposite* comp) {
    skel->m_lineage = nullptr;
    skel->m_lineageCount = 0;
    if (!comp->lineage.Count())
        return;
    skel->m_lineage = (CModelSkel**)skel->Alloc(comp->lineage.Count() * sizeof(CModelSkel*));
    if (!skel->m_lineage)
        return;
    for (uint32_t i = 0; i < comp->lineage.Count(); ++i)
        skel->m_lineage[i] = comp->lineage[i];
    skel->m_lineageCount = comp->lineage.Count();
}

void DeleteCopy(CModelSkel* copy) {
    copy->m_lineage = nullptr;
    copy->m_lineageCount = 0;
    delete copy;  // its contents let go of the parent
}

bool Drawable(const CModelGeom* g) {
    return g->m_geoCount || g->m_cloudCount || g->m_clothCount || g->m_lightningSystemCount || g->m_streakSystemCount;
}

struct SavedLayer {
    uint32_t           flags;
    int32_t            time;
    const MdlSequence* sequence;
    float              weight;
};

void Recompose(HModel model, CIModel* inst, uint32_t count, const wchar_t* const* names, uint32_t* results) {
    CModelSkel* skel = inst->m_skel;
    CModelGeom* geom = inst->m_geom;
    MdlComposite* comp = inst->m_composite;
    ASSERT_TEXT((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !inst->Valid(),
                "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m_skel->IsValid()");
    IMdlInstanceTearDown(inst);

    // The attach points' keys and states, and the layers, wait for the new skeleton.
    const uint32_t oldCount = inst->m_attachCount;
    MdlAttachState* oldStates = inst->m_actionPoints;
    TArray<uint32_t> oldKeys;
    for (uint32_t a = 0; a < oldCount; ++a)
        oldKeys.Add(MdlRead32(skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES));
    inst->m_actionPoints = nullptr;
    inst->m_attachCount = 0;
    TArray<SavedLayer> layers;
    for (const MdlLayerEntry& e : inst->m_layers)
        layers.Add({e.play.flags, e.play.time, e.play.sequence, e.weight});
    inst->m_layers.Clear();

    CModelSkel* cached = skel->m_parent;
    for (uint32_t i = 0; i < comp->lineage.Count(); ++i)
        Refresh(comp->lineage[i], comp->lineage[i]->m_parent);
    Refresh(skel, cached);
    AttachLineage(skel, comp);
    geom->FreeContents();

    if (inst->m_state & MDL_STATE_FADE_PENDING)
        inst->Flags() &= ~MDL_INST_TEXTURES_READY;
    inst->m_state = (inst->m_state & 0x8FFFFFF9) | 1;
    if (inst->Flags() & MDL_INST_PASSED)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RECOMPOSED;

    TArray<CModelGeom*> pieces;
    bool combine = skel->m_seqCount != 0;
    for (uint32_t i = 0; i < count; ++i) {
        CModelGeom* piece = nullptr;
        IMdlFileLoad(names[i] ? names[i] : L"", &piece, nullptr, nullptr);
        IMdlFileAddRef(piece);
        pieces.Add(piece);
        combine = combine && Drawable(piece);
    }
    for (uint32_t i = 0; i < skel->m_lineageCount; ++i)
        combine = combine && skel->m_lineage[i] && skel->m_lineage[i]->m_seqCount;
    // The skeleton comes from the archive: one not made for composition
    // keeps the fallback body.
    if (combine && !(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED)) {
        constexpr uint32_t DISPLAY_CHARS = 260;
        wchar_t display[DISPLAY_CHARS];
        FileNameInit(skel->m_name, display, DISPLAY_CHARS);
        LogMsg(LOG_WARNING, "Model: skeleton '%S' is not made for composition", display);
        combine = false;
    }
    memset(results, 0, count * sizeof(uint32_t));
    if (combine)
        MdlCombineModels(geom, count, pieces.Ptr(), skel, inst->m_mtls.blitTexs, results);
    for (CModelGeom* piece : pieces)
        IMdlFileRelease(piece);  // they wait on the unused list for the next re-composition
    inst->m_mtls.texAnimCount = skel->m_texAnimCount;

    // Children move to the attach point of the same key and occurrence;
    // those whose point is gone are released.
    inst->m_attachCount = skel->m_attachPointCount;
    inst->m_actionPoints = IMdlAttachStatesNew(inst->m_attachCount);
    for (uint32_t a = 0; a < oldCount; ++a) {
        const uint32_t key = oldKeys[a];
        uint32_t occurrence = 0;
        for (uint32_t k = 0; k < a; ++k)
            occurrence += oldKeys[k] == key;
        uint32_t target = inst->m_attachCount;
        for (uint32_t n = 0; key && n < inst->m_attachCount; ++n)
            if (MdlRead32(skel->m_attachPoints + (uint64_t)n * MDL_ATTACH_POINT_BYTES) == key && !occurrence--) {
                target = n;
                break;
            }
        MdlAttachState& old = oldStates[a];
        if (target < inst->m_attachCount) {
            inst->m_actionPoints[target] = old;
            inst->m_actionPoints[target].enabled = 1;
            continue;
        }
        if (TArray<CIModel*>* children = old.children) {
            for (CIModel* child : *children) {
                child->Flags() &= ~MDL_INST_LINKED;
                --inst->m_childCount;
                child->Release();
            }
            delete children;
        }
    }
    MemFree(oldStates);

    IMdlInstanceRebuild(inst);
    if (inst->m_grModel)
        GrModelSetLayer(inst->m_grModel, 1);
    if (inst->m_grEffectModel)
        GrModelSetLayer(inst->m_grEffectModel, 1);

    for (uint32_t i = 0; i < layers.Count(); ++i) {
        const SavedLayer& l = layers[i];
        bool again = false;
        for (uint32_t k = 0; k < i; ++k)
            again = again || layers[k].sequence == l.sequence;
        if (again)
            continue;
        ModelAddSequenceLayer(model, l.sequence->id, l.weight, l.flags);
        for (MdlLayerEntry& e : inst->m_layers)
            if (e.play.sequence == l.sequence)
                e.play.time = l.time;
    }
    inst->m_visBits = 0xFFFFFFFF;
    inst->Flags() |= MDL_INST_DIRTY;
}

}  // namespace

HModel ModelCreateComposite(const wchar_t* skelFileName, const float position[3], uint32_t flags,
                            const HGrTexture blitTextures[MODEL_BLIT_SLOTS]) {
    if (!ALWAYS_TEXT(skelFileName, "skelFileName"))
        return nullptr;
    CModelSkel* cached = nullptr;
    IMdlFileLoad(skelFileName, nullptr, &cached, nullptr);
    auto comp = new MdlComposite;
    for (uint32_t i = 0; i < cached->m_lineageCount; ++i) {
        ASSERT_TEXT(cached->m_lineage[i] && !cached->m_lineage[i]->m_parent, "!m_lineage[i]->m_parent");
        if (cached->m_lineage[i])
            comp->lineage.Add(MakeCopy(cached->m_lineage[i]));
    }
    CModelSkel* skel = MakeCopy(cached);
    AttachLineage(skel, comp);
    auto geom = new CModelGeom(L"");  // the empty name marks a composited model's graphics
    CIModel* inst =
        IMdlInstanceCreate(skelFileName, geom, skel, position, flags | MODEL_CREATE_NO_IMPOSTOR, blitTextures);
    inst->m_composite = comp;
    return IModelCreateHandle(inst);
}

void IMdlCompositeFree(CIModel* inst) {
    MdlComposite* comp = inst->m_composite;
    inst->m_composite = nullptr;
    DeleteCopy(inst->m_skel);
    for (CModelSkel* copy : comp->lineage)
        DeleteCopy(copy);
    delete inst->m_geom;
    inst->m_skel = nullptr;
    inst->m_geom = inst->m_mtls.geom = nullptr;
    delete comp;
}

void ModelSetGeometry(HModel model, uint32_t count, const wchar_t* const* fileNames, uint32_t* results) {
    ASSERT_TEXT(count, "geomCount");
    ASSERT_TEXT(fileNames, "geomFileNames");
    CIModel* inst = IModelFromHandle(model);
    if (!inst || !count || !fileNames)
        return;
    if (!ALWAYS_TEXT(inst->m_composite, "m_composite"))
        return;  // a model of a file shares its records: never rebuilt
    TArray<uint32_t> temporary;
    if (!results) {
        temporary.SetCount(count);
        results = temporary.Ptr();
    }
    Recompose(model, inst, count, fileNames, results);
}

void ModelSetGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* results) {
    if (!ALWAYS_TEXT(fileIds, "fileIds"))
        return;
    TArray<wchar_t> paths;
    TArray<const wchar_t*> names;
    paths.SetCount(count * 3);
    for (uint32_t i = 0; i < count; ++i)
        FileIdToPath(fileIds[i], &paths[i * 3]);
    for (uint32_t i = 0; i < count; ++i)
        names.Add(&paths[i * 3]);
    ModelSetGeometry(model, count, names.Ptr(), results);
}
