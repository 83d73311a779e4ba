// The flat model API on HModel handles: links and attach points, file
// information, opacity and the drawing parameters.
#include "engine/model/mdlinst.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdleffect.h"

#include <string.h>

namespace {

// Wide enough for the display name IModelDisplayName writes in ModelLinkInstance's log message is
// NAME_CHARS below; this step is only handed to a new child list.
constexpr uint32_t CHILD_LIST_STEP = 64;
constexpr uint32_t NAME_CHARS = 260;

// Linear search by key. States and skeleton records run in parallel by index, so the scan stops at
// the shorter of the two. With duplicate keys the first point wins, which is why linking and
// unlinking by the same key reach the same child list.
MdlAttachState* FindPoint(CIModel* inst, uint32_t key) {
    for (uint32_t a = 0; a < inst->m_attachCount && a < inst->m_skel->m_attachPointCount; ++a)
        if (MdlRead32(inst->m_skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES) == key)
            return &inst->m_actionPoints[a];
    return nullptr;
}

// Calls body for every child that follows the parent's opacity.
template <class Body> void EachAlphaChild(CIModel* inst, Body body) {
    // A point has no list until its first link, hence the null test. The body runs while the list
    // is being walked, so it must not link or unlink children of inst.
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            for (CIModel* child : *children)
                if (child->Flags() & MDL_INST_FOLLOW_ALPHA)
                    body(child);
}

// True when target is linked somewhere below inst.
bool Holds(const CIModel* inst, const CIModel* target) {
    // Depth-first through all levels. The recursion ends because ModelLinkInstance refuses links
    // that would close a loop.
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (const TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            for (const CIModel* child : *children)
                if (child == target || Holds(child, target))
                    return true;
    return false;
}

// Records the wanted opacity without touching the materials; ModelApplyAlpha does that. An
// instance that already has the value ends the descent, so the children below it are not visited.
void RequestAlpha(CIModel* inst, uint32_t alpha) {
    if (!inst->Valid() || alpha == inst->m_requestedAlpha)
        return;
    inst->m_requestedAlpha = alpha;
    inst->Flags() |= MDL_INST_DIRTY | MDL_INST_REFRESH;
    EachAlphaChild(inst, [&](CIModel* child) { RequestAlpha(child, alpha); });
}

}  // namespace

// Every refusal comes before the first change, so a rejected link leaves both instances as they
// were. After that the child is listed and referenced, then takes over opacity, sequence and
// detail from the parent unless the link flags say otherwise.
void ModelLinkInstance(CIModel* parent, uint32_t key, CIModel* child, uint32_t linkFlags) {
    ASSERT_TEXT(parent && child, "iLink");
    if (!parent || !child)
        return;
    // A child has one parent at a time: the flag is a single bit, and ModelUnlinkFromPoint clears
    // it.
    if (child->Flags() & MDL_INST_LINKED) {
        LogMsg(LOG_WARNING, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    // A key the parent does not have is ignored without a message.
    MdlAttachState* point = FindPoint(parent, key);
    if (!point)
        return;
    if ((linkFlags & MODEL_LINK_TRANSIENT) && !child->Valid()) {
        wchar_t name[NAME_CHARS];
        IModelDisplayName(child, name, NAME_CHARS);
        LogMsg(LOG_WARNING, L"Model %s: invalid model file cannot be linked", name);
        ASSERT_TEXT(false, "0");
        return;
    }
    // A model linked below itself would hold itself for ever.
    if (child == parent || Holds(child, parent)) {
        LogMsg(LOG_WARNING, "ModelLink(): Trying to link a model below itself");
        return;
    }
    if (!point->children)
        point->children = new TArray<CIModel*>(CHILD_LIST_STEP);
    point->children->Add(child);
    // A reference, not a copy: RequestAlpha and ModelApplyAlpha below set bits in the same word,
    // and writing back a stale copy would lose them.
    uint32_t& flags = child->Flags();
    flags |= MDL_INST_LINKED | ((linkFlags & MODEL_LINK_TRANSIENT) ? MDL_INST_TRANSIENT : 0);
    ++parent->m_childCount;
    // The parent's list owns this reference; ModelUnlinkFromPoint gives it back.
    child->AddRef();
    if (linkFlags & MODEL_LINK_ANIMATE_OFF)
        flags |= MDL_INST_ANIMATE_OFF;
    // Both steps are needed: the request is what later changes are compared with, and the apply
    // makes the materials match at once. The parent's requested value is used, which may differ
    // from the one it has applied so far.
    if (!(linkFlags & MODEL_LINK_OWN_ALPHA)) {
        flags |= MDL_INST_FOLLOW_ALPHA;
        RequestAlpha(child, parent->m_requestedAlpha);
        ModelApplyAlpha(child, parent->m_requestedAlpha, true);
    }
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
        flags |= MDL_INST_FOLLOW_SEQUENCE;
        // The child joins by sequence id, since its own skeleton may order its sequences
        // differently. Read as play flags, 2 is MODEL_PLAY_NO_CROSSFADE and 6 adds
        // MODEL_PLAY_CLAMP, so a transient child plays once and holds its last frame.
        if (parent->m_play.sequence)
            IModelPlaySequenceId(child, parent->m_play.sequence->id, (linkFlags & MODEL_LINK_TRANSIENT) ? 6 : 2);
    }
    if (linkFlags & MODEL_LINK_PLACED)
        flags |= MDL_INST_PLACED_BY_POINT;
    ModelBindParentEmitters(parent, child, true);
    parent->Flags() |= MDL_INST_DIRTY;
    if (parent->Flags() & MDL_INST_FULL_DETAIL)
        flags |= MDL_INST_FULL_DETAIL;
}

void ModelUnlinkInstance(CIModel* parent, uint32_t key, CIModel* child) {
    ASSERT_TEXT(parent && child, "iLink");
    if (!parent || !child || !(child->Flags() & MDL_INST_LINKED))
        return;
    if (MdlAttachState* point = FindPoint(parent, key))
        ModelUnlinkFromPoint(parent, (uint32_t)(point - parent->m_actionPoints), child);
}

// Undoes a link by point index. A child that is not in this point's list changes nothing, even if
// it is linked elsewhere.
void ModelUnlinkFromPoint(CIModel* parent, uint32_t point, CIModel* child) {
    if (point >= parent->m_attachCount || !(child->Flags() & MDL_INST_LINKED))
        return;
    TArray<CIModel*>* children = parent->m_actionPoints[point].children;
    unsigned at = 0;
    while (children && at < children->Count() && (*children)[at] != child)
        ++at;
    if (!children || at == children->Count())
        return;
    // Must come before the release at the end: the child's clouds have to let go of the parent's
    // model while the child still exists.
    ModelBindParentEmitters(parent, child, false);
    children->RemoveAt(at);
    child->Flags() &= ~(MDL_INST_LINKED | MDL_INST_TRANSIENT | MDL_INST_PLACED_BY_POINT | MDL_INST_FOLLOW_SEQUENCE |
                        MDL_INST_FOLLOW_ALPHA);
    child->Flags() |= MDL_INST_DIRTY;
    --parent->m_childCount;
    // Last, because this may be the final reference; the child must not be used after it.
    child->Release();
}

// Sets the opacity the materials use and leaves m_requestedAlpha alone. Unlike RequestAlpha it
// does not stop at an equal value, so following children are still brought into line.
void ModelApplyAlpha(CIModel* inst, uint32_t alpha, bool propagate) {
    if (!inst->Valid())
        return;
    alpha &= 0xFF;
    const uint32_t old = inst->m_mtls.appliedAlpha;
    if (alpha != old) {
        inst->m_mtls.appliedAlpha = alpha;
        // Materials are refreshed only when the opacity enters or leaves fully opaque: 255 to 254
        // refreshes, 200 to 100 does not.
        if (old == 255 || alpha == 255)
            ModelRefreshMaterials(inst);
    }
    inst->Flags() |= MDL_INST_DIRTY | MDL_INST_REFRESH;
    if (propagate)
        EachAlphaChild(inst, [&](CIModel* child) { ModelApplyAlpha(child, alpha, true); });
}

void ModelRefreshMaterials(CIModel* inst) { IMdlRefreshMaterials(&inst->m_mtls); }

// Lets the child's clouds emit from the parent's graphics model, or ends that when bind is false.
// Only emitter records whose word at byte 20 is 2 take part.
void ModelBindParentEmitters(CIModel* parent, CIModel* child, bool bind) {
    const CModelGeom* geom = child->m_geom;
    const uint32_t count = parent->m_geom ? parent->m_geom->m_geoCount : 0;
    // The cloud count must match the geometry's because m_emitterCloud indexes the child's cloud
    // list below; a child without its clouds built is left alone.
    if (!count || !parent->m_grModel || !parent->Valid() || child->m_clouds.Count() != geom->m_cloudCount)
        return;
    // Names every geoset of the parent: a count of 3 gives 0, 1, 2.
    TArray<uint32_t> submodels;
    for (uint32_t i = 0; i < count; ++i)
        submodels.Add(i);
    for (uint32_t i = 0; i < geom->m_emitterCount; ++i) {
        if (MdlRead32(geom->m_emitters + 80ull * i + 20) != 2)
            continue;
        HGrCloud cloud = child->m_clouds[geom->m_emitterCloud[i]].cloud;
        GrCloudSetEmitterModel(cloud, geom->m_emitterOrdinal[i], bind ? parent->m_grModel : nullptr, bind ? count : 0,
                               bind ? submodels.Ptr() : nullptr);
    }
}

// ---- the API ----

void ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags) {
    CIModel* p = IModelFromHandle(parent);
    if (!p)
        return;
    // Checked by hand instead of through IModelFromHandle, so that a null or foreign child handle
    // asserts as "iLink" rather than as a bad model.
    CIModel* c = child && child->accessKey == MODEL_ACCESS_KEY ? static_cast<CIModel*>(child->object) : nullptr;
    if (ALWAYS_TEXT(c, "iLink"))
        ModelLinkInstance(p, key, c, linkFlags);
}

void ModelUnlink(HModel parent, uint32_t key, HModel child) {
    CIModel* p = IModelFromHandle(parent);
    if (!p)
        return;
    CIModel* c = child && child->accessKey == MODEL_ACCESS_KEY ? static_cast<CIModel*>(child->object) : nullptr;
    if (ALWAYS_TEXT(c, "iLink"))
        ModelUnlinkInstance(p, key, c);
}

void ModelGetAttachKeys(HModel model, TArray<uint32_t>* keys) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(keys, "keys") || !inst)
        return;
    // One entry per point, so a key shared by two points is appended twice. The keys come from the
    // skeleton, so the instance need not be valid yet.
    for (uint32_t a = 0; a < inst->m_skel->m_attachPointCount; ++a)
        keys->Add(MdlRead32(inst->m_skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES));
}

void ModelGetAttachPoints(HModel model, uint32_t key, TArray<GrVec3>* positions, TArray<GrVec3>* directions) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(positions, "positions") || !inst || !inst->Valid())
        return;
    const bool posed = inst->Flags() & MDL_INST_POSED;
    for (uint32_t a = 0; a < inst->m_attachCount; ++a) {
        if (MdlRead32(inst->m_skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES) != key)
            continue;
        const MdlAttachState& s = inst->m_actionPoints[a];
        const float* p = posed ? s.position : inst->m_position;
        const float* d = posed ? s.direction : inst->m_forward;
        positions->Add({p[0], p[1], p[2]});
        if (directions)
            directions->Add({d[0], d[1], d[2]});
    }
}

int ModelGetViewPoint(HModel model, uint32_t kind, GrVec3* position, float* radius) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(radius, "radius") || !inst || !position || kind != 2)
        return 0;
    // Reused between calls to spare an allocation, which relies on the single interactive context.
    // It has to be cleared because ModelGetAttachPoints appends.
    static TArray<GrVec3> s_points;
    s_points.Clear();
    ModelGetAttachPoints(model, MODEL_VIEW_POINT_KEY, &s_points, nullptr);
    // An instance that is not valid yet also ends here, with no points. The outputs are written
    // only when 1 is returned.
    if (s_points.Count() != 1)
        return 0;
    *position = s_points[0];
    *radius = inst->m_skel->m_cylinders[2].radius;
    return 1;
}

uint32_t ModelGetLinkKey(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst ? inst->m_skel->m_linkKey : 0;
}

float ModelGetAttachScale(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst)
        return 0;
    // A stored scale of 0 counts as not set and reads as 1; a returned 0 therefore means the
    // handle was bad.
    return inst->m_skel->m_attachScale == 0 ? 1.0f : inst->m_skel->m_attachScale;
}

void ModelGetFileName(HModel model, uint32_t maxChars, wchar_t* fileName) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(fileName, "filename") || !inst || !maxChars)
        return;
    StrCopy(fileName, inst->m_skel->m_name, maxChars);
}

uint32_t ModelGetFileFlags(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst ? inst->m_geom->m_fileFlags : 0;
}

uint32_t ModelGetAttachFlags(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst ? inst->m_skel->m_attachFlags : 0;
}

void ModelGetCylinder(HModel model, uint32_t slot, float* radius, float* top, float* bottom) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(slot < 3, "slot < 3") || !inst)
        return;
    const MdlCylinder& c = inst->m_skel->m_cylinders[slot];
    if (radius)
        *radius = c.radius;
    if (top)
        *top = c.top;
    if (bottom)
        *bottom = c.bottom;
}

// Finds the first record of the key by binary search, then walks the run of equal keys. The
// records must be in ascending key order. With keys 3, 5, 5, 9 and key 5, the range shrinks from
// 0..4 to 0..2, 0..1 and 1..1, and records 1 and 2 are taken.
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(files, "files") || !inst)
        return;
    const CModelSkel* skel = inst->m_skel;
    auto keyAt = [&](uint32_t i) { return MdlRead32(skel->m_keyedSounds + (uint64_t)i * MDL_KEYED_SOUND_BYTES + 8); };
    uint32_t lo = 0, hi = skel->m_keyedSoundCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (keyAt(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < skel->m_keyedSoundCount && keyAt(i) == key; ++i) {
        // The path index comes from the file: one beyond the path table is skipped and the rest of
        // the run still counts.
        uint32_t path = MdlRead32(skel->m_keyedSounds + (uint64_t)i * MDL_KEYED_SOUND_BYTES);
        if (path < skel->m_soundPaths.count)
            files->Add(skel->m_soundPaths.strings[path]);
    }
}

int ModelIsReady(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst && inst->Valid() ? 1 : 0;
}

int ModelIsPosed(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst && (inst->Flags() & MDL_INST_POSED) ? 1 : 0;
}

void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* instanceTexture, HGrTexture* fileTexture) {
    // Cleared before the handle is looked at, so a caller that closes what it got finds null after
    // a failure.
    if (instanceTexture)
        *instanceTexture = nullptr;
    if (fileTexture)
        *fileTexture = nullptr;
    if (CIModel* inst = IModelFromHandle(model))
        IMdlGetTexture(&inst->m_mtls, slot, instanceTexture, fileTexture);
}

// Only the low byte counts, so 256 requests 0. This changes the request for the instance and its
// following children, not the applied opacity.
void ModelSetAlpha(HModel model, uint32_t alpha) {
    if (CIModel* inst = IModelFromHandle(model))
        RequestAlpha(inst, alpha & 0xFF);
}

void ModelSetSortGroup(HModel model, int32_t group) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst || group < 0 || (uint32_t)group >= GR_MODEL_LAYERS)
        return;
    if (inst->m_grModel)
        GrModelSetLayer(inst->m_grModel, (uint32_t)group);
    if (inst->m_grEffectModel)
        GrModelSetLayer(inst->m_grEffectModel, (uint32_t)group);
}

void ModelSetImpostorDistance(HModel model, float distance) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst || !(inst->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !inst->Valid())
        return;
    // Zero selects the distance stored in the skeleton.
    if (distance == 0)
        distance = inst->m_skel->m_impostorDistance;
    // Squared with the sign kept: 30 becomes 900 and -30 becomes -900.
    inst->m_impostorDistance = distance * (distance < 0 ? -distance : distance);
    // Infinity switches the impostor off. The test uses the distance before squaring, so a large
    // finite value whose square overflows does not count as infinity.
    if (distance == INFINITY) {
        inst->Flags() = (inst->Flags() & ~MDL_INST_IMPOSTOR) | MDL_INST_DIRTY;
    } else if (inst->m_impostor) {
        inst->Flags() |= MDL_INST_IMPOSTOR;
    }
}

void ModelUpdateBlitTexture(HModel model, uint32_t slot) {
    if (CIModel* inst = IModelFromHandle(model))
        IMdlUpdateBlitTexture(&inst->m_mtls, slot);
}

void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture) {
    if (CIModel* inst = IModelFromHandle(model))
        IMdlSetBlitTexture(&inst->m_mtls, slot, texture);
}

void ModelSetShaderParam(HModel model, uint32_t index, const float values[4]) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(values, "values") || !inst)
        return;
    // Passes the bit patterns on unchanged, 1.0f as 0x3F800000; memcpy avoids reading floats
    // through an integer pointer.
    uint32_t words[4];
    memcpy(words, values, sizeof(words));
    IMdlSetShaderParam(&inst->m_mtls, index, words);
}

void ModelAddEffect(HModel model, uint32_t effectId) {
    if (CIModel* inst = IModelFromHandle(model))
        IMdlAddEffect(&inst->m_mtls, effectId);
}

void ModelRemoveEffect(HModel model, uint32_t effectId) {
    if (CIModel* inst = IModelFromHandle(model))
        IMdlRemoveEffect(&inst->m_mtls, effectId);
}

