// Impostors: records per instance, target sets shared by geometry,
// skeleton, facing octant and render flag, pictures in render-target
// sheets, the far/near decision with its cross-fade, and the periodic
// redistribution of sheet space by use.
#include "engine/model/mdlimpostor.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grsheet.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

constexpr float    COS15 = 0.9659258f;
constexpr float    EYE_DROP = 76.0f;     // the camera looks at this height above the origin
constexpr float    EYE_HEIGHT = 129.4f;  // and stands this much higher
// A picture spanning 0.25 to 0.5 of its sheet is sampled from 0.256 to 0.494.
constexpr float    UV_INSET = 0.006f;    // keeps neighbours on the sheet out of the picture
constexpr int64_t  REDISTRIBUTE_TICKS = 50000;
constexpr uint32_t CAPS_RENDER_TARGETS = 0x100000;
constexpr uint32_t PICTURE_SEQUENCE = 0x8985FC36;
constexpr uint32_t STATUS_AVAILABLE = 1;

// Camera offsets as fractions of the impostor distance, at odd multiples of 22.5 degrees. Their
// length is COS15, not 1, which matches the camera in ImpostorExtents. Entry i points against the
// directions that ImpostorOctant numbers i: looking along (0.89, 0.37) is octant 3, and the camera
// of entry 3 stands at (-0.89, -0.37). Reordering either side alone would show pictures taken from
// the wrong angle.
const float s_angles[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},  {0.892399f, 0.369644f},
};

// One picture, the set's model seen from one of the camera angles. It is available once it has a
// place on a sheet; AllocTarget gives the place and RenderPicture must follow at once to fill it
// and make mtl. The use count belongs to the clock value in lastUse and means nothing at another
// clock.
struct Target {
    float      camera[3] = {};
    int64_t    lastUse = -1;
    uint32_t   uses = 0;
    uint32_t   w = 0, h = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture  renderTarget = nullptr;
    uint32_t   status = 0;
    float      uv[4] = {};  // u0, v0, u1, v1
};

// Pictures shared by the impostors with equal geometry, skeleton, octant and render flag. count is
// the number of impostors holding the set; at 0 the record waits in freeSets, still in the array
// but out of the hash. geom and skel are plain pointers used again whenever a picture is drawn, so
// they must stay valid while count is above 0.
struct TargetSet {
    CHashLink   link;
    uint32_t    hash = 0;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    uint32_t    octant = 0, renderFlag = 0, binaryOnly = 0, count = 0, index = 0;
    float       position[3] = {}, facing[3] = {}, extents[4] = {}, depth = 0;
    Target      targets[MODEL_IMPOSTOR_ANGLES];
};

// One placed instance. The quad is owned; mtl is only a note of which picture material the quad
// shows, and must be dropped before that material is closed, since a later material could get the
// same address and look as if it were already shown. A fade of -1 means that no near or far
// decision has been made yet.
struct Impostor {
    HGrModel    quad = nullptr;
    HGrMaterial mtl = nullptr;
    uint32_t    numAngles = MODEL_IMPOSTOR_ANGLES;
    uint32_t    set = 0;
    uint32_t    alpha = 0xFFFFFFFF;  // the picture's opacity on the quad
    float       position[3] = {};
    int64_t     last = -1;
    int32_t     fade = -1;
    float       tiltA[4] = {}, tiltB[4] = {};
    uint32_t    index = 0;
};

// The free lists hold indices into the two record arrays. Records are never removed from the
// arrays, so an id stays the same for as long as it is in use. Sheets are split by whether they
// still have room, and allocation looks only at freeSheets.
struct Manager {
    TArray<HGrTextureSheet>  freeSheets, fullSheets;
    uint32_t                 enabled = 0, changed = 0;
    TOwnedPtrArray<Impostor> impostors{64};
    TArray<uint32_t>         freeImpostors;
    TOwnedPtrArray<TargetSet> sets{64};
    TArray<uint32_t>         freeSets;
    THashTable<TargetSet>    hash{LinkOffsetOf(&TargetSet::link), 8};
    HGrMaterial              dummy = nullptr;
    uint32_t                 targetsHeld = 0;
    uint32_t                 resetSeen = 0;
    int64_t                  lastRedistribution = 0;
    uint32_t                 pictures = 0;

    Manager() {
        impostors.Add(new Impostor);  // id 0 means none
        sets.Add(new TargetSet);
    }
};

// A record from the free list made as new, or a new one appended; its index
// is its place in the array.
template <class T> T* TakeRecord(TOwnedPtrArray<T>& records, TArray<uint32_t>& free) {
    T* record;
    if (free.Count()) {
        record = records[free.Last()];
        free.RemoveAt(free.Count() - 1);
        const uint32_t index = record->index;
        // The record is rebuilt at the same address, so the array entry stays right. The index is
        // saved first because construction sets it back to 0.
        record->~T();
        new (record) T;
        record->index = index;
    } else {
        record = new T;
        record->index = records.Count();
        records.Add(record);
    }
    return record;
}

Manager& M() {
    static Manager s_manager;
    return s_manager;
}

Impostor* Get(uint32_t id) {
    Manager& m = M();
    // Returns null for 0 and for ids past the end. A destroyed id that has not been reused still
    // yields its blank record, whose set is 0, so callers that need a set must also check the
    // result of Set.
    ASSERT_TEXT(id, "impostorId");
    ASSERT_TEXT(id < m.impostors.Count(), "impostorId < m_impostors.Count()");
    return id && id < m.impostors.Count() ? m.impostors[id] : nullptr;
}

TargetSet* Set(uint32_t id) {
    Manager& m = M();
    ASSERT_TEXT(id && id < m.sets.Count(), "targetId != 0");
    return id && id < m.sets.Count() ? m.sets[id] : nullptr;
}

bool AnyRoom(uint32_t w, uint32_t h) {
    for (HGrTextureSheet sheet : M().freeSheets)
        if (GrTextureSheetCanFit(sheet, {w, h}))
            return true;
    return false;
}

// Full sheets with room go back to the free list (and free sheets without
// room to the full one when sorting).
void SortSheets(bool both) {
    Manager& m = M();
    // The index stays put after a removal because another sheet may now be at that place.
    for (uint32_t i = 0; i < m.fullSheets.Count();)
        if (!GrTextureSheetIsFull(m.fullSheets[i])) {
            m.freeSheets.Add(m.fullSheets[i]);
            m.fullSheets.RemoveAt(i);
        } else {
            ++i;
        }
    for (uint32_t i = 0; both && i < m.freeSheets.Count();)
        if (GrTextureSheetIsFull(m.freeSheets[i])) {
            m.fullSheets.Add(m.freeSheets[i]);
            m.freeSheets.RemoveAt(i);
        } else {
            ++i;
        }
}

// Lets go of a target's picture and render target: not available, unused.
void ClearTarget(Target& t) {
    HandleCloseSafe(t.mtl);
    HandleCloseSafe(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = 0;
    t.uses = 0;
}

// Quads showing the target's picture go back to the plain material: the
// picture's material holds the render target, whose sheet space comes back
// only when nothing holds it.  The next decision shows a new picture.
void HidePicture(const Target& t) {
    // Must run while t.mtl is still set, as that pointer is what finds the quads. Storing the
    // plain material in imp->mtl makes the next ImpostorUpdate see a difference and set the
    // material again.
    Manager& m = M();
    for (Impostor* imp : m.impostors)
        if (imp->quad && imp->mtl && imp->mtl == t.mtl) {
            if (m.dummy)
                GrModelSetMaterialAll(imp->quad, m.dummy);
            imp->mtl = m.dummy;
        }
}

void ReleaseTarget(TargetSet* set, uint32_t angle) {
    Manager& m = M();
    Target& t = set->targets[angle];
    ASSERT_TEXT(t.renderTarget, "m_targetSetRef[targetId]->targets[angle].renderTarget");
    ASSERT_TEXT(m.targetsHeld, "s_perfCounts[IMP_COUNTER_TARGETS]");
    // The quads are changed first: ClearTarget nulls t.mtl, after which they could no longer be
    // found. Callers run SortSheets afterwards so that the space gained can be allocated.
    HidePicture(t);
    ClearTarget(t);
    if (m.targetsHeld)
        --m.targetsHeld;
}

// Places the picture on the first free sheet that takes it and stores the rectangle as fractions
// of the sheet; on a sheet 256 wide, texels 64 to 128 would become 0.25 to 0.5. Returns false and
// changes nothing when no sheet has room.
bool AllocTarget(TargetSet* set, uint32_t angle) {
    Manager& m = M();
    Target& t = set->targets[angle];
    ASSERT_TEXT(t.status != STATUS_AVAILABLE, "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    for (HGrTextureSheet sheet : m.freeSheets) {
        ImgBltRect rect;
        HGrTexture texture = GrTextureSheetAlloc(sheet, {t.w, t.h}, &rect);
        if (!texture)
            continue;
        ASSERT_TEXT(!t.renderTarget, "!impostor->renderTarget");
        t.renderTarget = texture;
        const float dim = (float)MDL_IMPOSTOR_SHEET_DIM;
        t.uv[0] = rect.x0 / dim;
        t.uv[1] = rect.y0 / dim;
        t.uv[2] = rect.x1 / dim;
        t.uv[3] = rect.y1 / dim;
        t.status = STATUS_AVAILABLE;
        ++m.targetsHeld;
        // Tells ImpostorTick that sheet use has changed, without which it skips redistribution.
        m.changed = 1;
        return true;
    }
    return false;
}

// Draws the set's model into its rectangle through a temporary instance, then makes the material
// that shows the result. The target must have its place on a sheet and no material yet. Device and
// transform state is put back before returning, since this also runs in the middle of
// ImpostorUpdate.
void RenderPicture(TargetSet* set, uint32_t angle) {
    Manager& m = M();
    Target& t = set->targets[angle];
    ASSERT_TEXT(t.status == STATUS_AVAILABLE && !t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    // The temporary model must be drawn from its real geometry, so it is created without an
    // impostor of its own.
    const uint32_t flags = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUND | MODEL_CREATE_FULL_DETAIL |
                           MODEL_CREATE_TEXTURES_READY | (set->renderFlag ? MDL_INST_IMPOSTOR_RENDER : 0);
    CIModel* inst = IMdlInstanceCreate(set->skel->m_name, set->geom, set->skel, set->position, flags, nullptr);
    HModel model = IModelCreateHandle(inst);
    static const float s_up[3] = {0, 0, -1};
    // The model stands where the set's first impostor stood. The cameras were placed around that
    // same point, so the picture also serves impostors elsewhere that share the set.
    ModelSetPosition(model, set->position, set->facing, s_up);
    ModelPlaySequence(model, PICTURE_SEQUENCE, MODEL_PLAY_NO_CROSSFADE);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, set->extents[0], set->extents[1], set->extents[2], set->extents[3],
                     set->depth);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const float* p = set->position;
    GrTransformLookAt(GR_TRANSFORM_VIEW, {t.camera[0], t.camera[1], t.camera[2]}, {p[0], p[1], p[2] - EYE_DROP},
                      {0, 0, -1});
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    ASSERT_TEXT(list.Count(), "s_modelArray.Count() > 0");
    GrModelCaptureTransforms(list.Count(), list.Ptr());
    if (list.Count() && GrDeviceSetRenderTarget(nullptr, t.renderTarget, true)) {
        // Haze is turned off for the picture and restored afterwards; otherwise the haze at the
        // moment of drawing would be baked into a picture that is reused later.
        GrDevicePushHaze(nullptr);
        const uint32_t black = 0;
        GrDeviceSetHaze(nullptr, &black, 0, 0);
        GrDeviceSetHazeHeight(nullptr, 0, 0);
        const uint32_t debug = GrDeviceGetDebugMode(nullptr);
        if (debug != 1)
            GrDeviceSetDebugMode(nullptr, 0);
        // The viewport is the target's own part of the sheet, so the model lands there and not
        // over its neighbours. It is set after the render target and put back to the whole area
        // once the target is released.
        GrDeviceSetViewport(nullptr, t.uv[0], t.uv[1], t.uv[2], t.uv[3]);
        const uint32_t clear = 0;
        // Clearing to 0 leaves the background with zero alpha, so the alpha-blended quad shows
        // only the model.
        GrDeviceClear(nullptr, 3, &clear);
        GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
        GrDevicePopHaze(nullptr);
        GrDeviceSetDebugMode(nullptr, debug);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    HandleClose(model);

    // One layer drawing the picture with its alpha.
    const uint32_t op = GR_TEXOP_BLEND_ALPHA, layerFlags = 0;
    const int32_t transform = 0;
    t.mtl = GrMaterialCreate(1, &t.renderTarget, &op, &layerFlags, nullptr, &transform, 0, 0);
    ++m.pictures;
}

// Builds the upright quad in the x-z plane, or does nothing if there is one. That makes it cheap
// to call before each use, and it brings quads back after ReleaseAll has closed them.
void MakeQuad(Impostor* imp) {
    if (imp->quad)
        return;
    const TargetSet* set = Set(imp->set);
    if (!set)
        return;
    const MdlCylinder& c = set->skel->m_cylinders[0];
    // The extents are measured at the depth set->depth; this factor rescales them to the
    // horizontal distance between camera and origin. With a distance of 500 and a depth of 600 it
    // is 482.96 / 600, about 0.805.
    const float s = set->skel->m_impostorDistance * COS15 / set->depth;
    // Up is negative z here, so a cylinder from 0 to 100 puts the middle of the quad at z = -50.
    const float zc = -(c.top + c.bottom) / 2;
    const float hz = s * (set->extents[3] - set->extents[1]) / 2;
    const float x0 = s * set->extents[0], x1 = s * set->extents[2];
    const float vertices[4][5] = {
        {x0, 0, zc - hz, 1, 1}, {x1, 0, zc - hz, 0, 1}, {x0, 0, zc + hz, 1, 0}, {x1, 0, zc + hz, 0, 0}};
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreateEx(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, s_indices, 0, nullptr, 0,
                                        nullptr, 0);
    // Both branches yield a handle owned here, so the close below is right for either and does not
    // take the manager's own plain material.
    HGrMaterial material = M().dummy ? (HGrMaterial)HandleDuplicate(M().dummy) : GrBuildColorMaterialDefault(0xFFFFFFFF);
    if (geoset && material) {
        HGrGeometry part = geoset;
        imp->quad = GrModelCreate(1, &part, &material, nullptr, nullptr);
    }
    ASSERT_TEXT(imp->quad, "grImpostor");
    if (geoset)
        HandleClose(geoset);
    if (material)
        HandleClose(material);
    // The fresh quad shows neither a picture nor a faded colour yet. Resetting both notes makes
    // the next ImpostorUpdate set the material and the next ImpostorApplyFade set the colour.
    imp->mtl = nullptr;
    imp->alpha = 0xFFFFFFFF;
    if (!imp->quad)
        return;
    GrModelSetLayer(imp->quad, 3);
    GrModelSetUserData(imp->quad, ExtractArchiveFileId(set->skel->m_name) | 0xC0000000u);
}

// Hashes the two addresses, not what they point to. Octant and render flag are left out, so sets
// differing only in those share a hash and are told apart by the comparison in AcquireSet.
uint32_t HashOf(const CModelGeom* geom, const CModelSkel* skel) {
    uint32_t h = HashBytesContinue(HASH_BYTES_SEED, &geom, sizeof(geom));
    return HashBytesContinue(h, &skel, sizeof(skel));
}

// A zero vector becomes (0, 1), the same choice ImpostorOctant makes, so both treat a missing
// direction as octant 2.
void Normalise2(float* x, float* y) {
    const float l = sqrtf(*x * *x + *y * *y);
    if (l > 0) {
        *x /= l;
        *y /= l;
    } else {
        *x = 0;
        *y = 1;
    }
}

// Joins the impostor to a matching set or makes a new one. It overwrites imp->set without
// releasing it, so a caller changing sets must call ReleaseSet first. No sheet space is taken
// here; that waits until ImpostorUpdate needs an angle.
void AcquireSet(Impostor* imp, CModelGeom* geom, CModelSkel* skel, const float position[3], float fx, float fy,
                uint32_t renderFlag) {
    Manager& m = M();
    Normalise2(&fx, &fy);
    const uint32_t octant = ImpostorOctant(fx, fy);
    const uint32_t hash = HashOf(geom, skel);
    if (TargetSet* found = m.hash.Find(hash, [&](const TargetSet* s) {
            return s->geom == geom && s->skel == skel && s->renderFlag == renderFlag && s->octant == octant;
        })) {
        ASSERT_TEXT(found->count, "existing->count");
        ++found->count;
        imp->set = found->index;
        return;
    }
    TargetSet* set = TakeRecord(m.sets, m.freeSets);
    ASSERT_TEXT(imp->numAngles, "m_impostors[impostorId]->numAngles");
    set->geom = geom;
    set->skel = skel;
    set->octant = octant;
    set->renderFlag = renderFlag;
    set->count = 1;
    set->hash = hash;
    set->binaryOnly = geom->m_layeredMtls.count == 0;
    memcpy(set->position, position, sizeof(set->position));
    set->facing[0] = fx;
    set->facing[1] = fy;
    set->facing[2] = 0;
    const float distance = skel->m_impostorDistance;
    ImpostorExtents(skel->m_cylinders[0], distance, set->extents, &set->depth);
    uint32_t w, h;
    ImpostorPictureSize(skel->m_cylinders[0], &w, &h);
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        Target& t = set->targets[i];
        t.w = w;
        t.h = h;
        t.camera[0] = position[0] + distance * s_angles[i][0];
        t.camera[1] = position[1] + distance * s_angles[i][1];
        // The eye is 205.4 above the origin and looks at a point 76 above it, the same geometry
        // ImpostorExtents measures with. If the two differed, the model would be cut off or off
        // centre in its picture.
        t.camera[2] = position[2] - EYE_DROP - EYE_HEIGHT;
    }
    m.hash.Add(set, hash);
    imp->set = set->index;
}

void ReleaseSet(uint32_t id) {
    Manager& m = M();
    TargetSet* set = Set(id);
    if (!set || !set->count)
        return;
    if (--set->count)
        return;
    // The last impostor has gone, so the pictures give up their sheet space. The set leaves the
    // hash before it enters the free list; otherwise AcquireSet could find a record with no
    // references.
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        if (set->targets[a].renderTarget)
            ReleaseTarget(set, a);
    SortSheets(false);
    set->link.Unlink();
    m.freeSets.Add(id);
}

// Gives sheet space to the pictures used most at this clock, taking it from
// those not used at all.
void Redistribute(int64_t clock) {
    Manager& m = M();
    struct Entry {
        TargetSet* set;
        uint32_t   angle, score;
    };
    TArray<Entry> entries;
    // Sets without references and the unused set 0 are listed too, with score 0. A picture scores
    // only if it was used at exactly this clock, so the caller must pass the clock that the
    // ImpostorUpdate calls of the frame were given.
    for (TargetSet* set : m.sets)
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const Target& t = set->targets[a];
            entries.Add({set, a, t.lastUse == clock && set->count ? t.uses : 0});
        }
    // Highest score first; ties keep their order.
    std::stable_sort(entries.Ptr(), entries.Ptr() + entries.Count(),
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    // held marks the cut: as many entries as there are pictures on sheets now may count as
    // winners, and those from held downwards may lose their space.
    const uint32_t n = entries.Count(), held = m.targetsHeld;
    int64_t walk = (int64_t)n - 1;
    if (held < n) {
        // Releases unused pictures from the bottom up and stops at the first used one or at the
        // cut. With 24 entries, 5 held and 7 used, walk stops at 6, leaving entries 6 and 5 as
        // possible victims.
        for (; walk >= (int64_t)held && !entries[(uint32_t)walk].score; --walk)
            if (entries[(uint32_t)walk].set->targets[entries[(uint32_t)walk].angle].renderTarget)
                ReleaseTarget(entries[(uint32_t)walk].set, entries[(uint32_t)walk].angle);
    }
    SortSheets(false);
    if (walk < (int64_t)held)
        return;  // everything below the top ones was unused
    // Only used entries above the cut that lack a place are served. As i stays below held and walk
    // does not go below it here, a winner cannot be chosen as a victim. In the example above,
    // entries 0 to 3 are considered.
    for (uint32_t i = 0; i + 1 < held && i < n; ++i) {
        Entry& e = entries[i];
        Target& t = e.set->targets[e.angle];
        if (!e.set->index || t.renderTarget || !e.score)
            continue;
        bool done = false;
        // Pictures differ in size and lie on different sheets, so one victim may not make enough
        // room. Victims are given up from the least used upwards, with a new attempt after each,
        // until the picture fits or none are left.
        while (!done) {
            if (AllocTarget(e.set, e.angle)) {
                RenderPicture(e.set, e.angle);
                SortSheets(true);
                done = true;
                break;
            }
            if (walk < (int64_t)held)
                return;
            Entry& victim = entries[(uint32_t)walk--];
            if (victim.set->targets[victim.angle].renderTarget)
                ReleaseTarget(victim.set, victim.angle);
            // AllocTarget looks only at free sheets, so a full sheet that has just gained room
            // must be moved back before the next attempt.
            SortSheets(false);
        }
    }
}

void ReleaseAll() {
    Manager& m = M();
    // The targets are cleared without HidePicture, as every quad is closed just below. Impostors
    // and sets keep their records, ids and reference counts, so after a new enable ImpostorUpdate
    // can rebuild quads and pictures as they are needed.
    for (TargetSet* set : m.sets)
        for (Target& t : set->targets)
            ClearTarget(t);
    for (Impostor* imp : m.impostors) {
        HandleCloseSafe(imp->quad);
        imp->quad = nullptr;
        imp->mtl = nullptr;
    }
    for (HGrTextureSheet s : m.freeSheets)
        HandleClose(s);
    for (HGrTextureSheet s : m.fullSheets)
        HandleClose(s);
    m.freeSheets.Free();
    m.fullSheets.Free();
    m.targetsHeld = 0;
    m.enabled = 0;
    // The next enable starts afresh, on whatever clock its device keeps.
    m.changed = 0;
    m.pictures = 0;
    m.lastRedistribution = 0;
    HandleCloseSafe(m.dummy);
    m.dummy = nullptr;
}

// Expects that there are no free sheets yet, and leaves impostors disabled if the device cannot
// draw to textures or no sheet could be made. Getting fewer sheets than asked for is accepted.
void MakeSheets(uint32_t count, uint32_t w, uint32_t h) {
    Manager& m = M();
    if (!ALWAYS_TEXT(!m.freeSheets.Count(), "!m_freeSheetCount") ||
        !(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS))
        return;
    TArray<HGrTexture> textures;
    for (uint32_t i = 0; i < count; ++i)
        if (HGrTextureSheet sheet = GrTextureSheetCreate({w, h})) {
            m.freeSheets.Add(sheet);
            if (HGrTexture texture = GrTextureSheetGetTexture(sheet))
                textures.Add(texture);
        }
    if (!m.freeSheets.Count())
        return;
    m.enabled = 1;
    m.changed = 1;
    m.resetSeen = GrDeviceGetResetCount(nullptr);  // new sheets: no earlier reset to restore from
    // The texture handles are taken only for the preload and closed right after it; the sheets
    // stay in freeSheets.
    GrDevicePreloadTextures(nullptr, textures.Count(), textures.Ptr());
    for (HGrTexture t : textures)
        HandleClose(t);
    m.dummy = GrBuildColorMaterialDefault(0xFFFFFFFF);
}

// After a device reset the pictures are gone: every available one is drawn again.
void RestoreAll() {
    Manager& m = M();
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS)) {
        ReleaseAll();
        return;
    }
    if (!m.freeSheets.Count() && !m.fullSheets.Count())
        MakeSheets(MDL_IMPOSTOR_SHEETS, MDL_IMPOSTOR_SHEET_DIM, MDL_IMPOSTOR_SHEET_DIM);
    for (TargetSet* set : m.sets)
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            Target& t = set->targets[a];
            if (t.status != STATUS_AVAILABLE)
                continue;
            ASSERT_TEXT(t.mtl, "m_targetSetRef[id]->targets[angle].mtl");
            // The target keeps its place and coordinates, and only its contents are drawn again.
            // Quads are taken off the old material before it closes, and t.mtl must be null
            // because RenderPicture makes a new one.
            HidePicture(t);
            HandleCloseSafe(t.mtl);
            t.mtl = nullptr;
            RenderPicture(set, a);
        }
}

}  // namespace

// Numbers the eight 45 degree sectors between the axes and the diagonals, without needing a
// normalised input: (1, 0.5) gives 3, (1, 1) gives 2 and (1, 0) gives 4. It serves both for the
// way a model faces, which selects its set, and for the way the viewer looks, which selects the
// picture within the set.
uint32_t ImpostorOctant(float x, float y) {
    if (x == 0 && y == 0)
        y = 1;
    if (fabsf(x) <= fabsf(y))
        return y > 0 ? (x >= 0 ? 2 : 1) : (x >= 0 ? 5 : 6);
    return y > 0 ? (x >= 0 ? 3 : 0) : (x >= 0 ? 4 : 7);
}

// Gives the offset towards the camera, with length COS15. Angles past the last one wrap round.
void ImpostorAngleDirection(uint32_t angle, float* x, float* y) {
    *x = s_angles[angle % MODEL_IMPOSTOR_ANGLES][0];
    *y = s_angles[angle % MODEL_IMPOSTOR_ANGLES][1];
}

// Small models get 32 by 32 and others 64 by 64, with one side halved for flat or thin shapes.
// Radius 40 and height 80 gives 32 by 32; radius 100 and height 40 gives 64 by 32; radius 20 and
// height 100 gives 32 by 64. ImpostorTick relies on 32 by 32 being the smallest size.
void ImpostorPictureSize(const MdlCylinder& c, uint32_t* w, uint32_t* h) {
    const float height = fabsf(c.top - c.bottom);
    *w = *h = 64;
    if (c.radius <= 45 && height <= 90)
        *w = *h = 32;
    else if (c.radius > 2 * height)
        *h = 32;
    else if (height > 4 * c.radius)
        *w = 32;
}

// Finds the rectangle that an orthographic camera must cover to hold what a perspective view of
// the cylinder's bounding box would show. The view transform is pushed and popped, so the caller's
// view is left as it was.
void ImpostorExtents(const MdlCylinder& c, float distance, float extents[4], float* depth) {
    const float r = c.radius;
    GrVec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? -c.top : -c.bottom};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {COS15 * distance, 0, -(EYE_DROP + EYE_HEIGHT)}, {0, 0, -EYE_DROP}, {0, 0, -1});
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    const float z0 = corners[0].z;  // the corner (-R, -R, -bottom)
    extents[0] = extents[1] = INFINITY;
    extents[2] = extents[3] = -INFINITY;
    for (const GrVec3& p : corners) {
        // Scales each corner to the depth of the first, as perspective would: a corner at half
        // that depth has its x and y doubled. The same depth is returned for the projection and
        // for sizing the quad.
        const float k = p.z != 0 ? z0 / p.z : 1;
        const float x = p.x * k, y = p.y * k;
        extents[0] = fminf(extents[0], x);
        extents[1] = fminf(extents[1], y);
        extents[2] = fmaxf(extents[2], x);
        extents[3] = fmaxf(extents[3], y);
    }
    *depth = z0;
}

// Turns the model's lean into two rotations about the y axis, a for the sideways part and b for
// the part along the facing, which ImpostorDraw blends. An upright model, with up (0, 0, -1),
// gives (0, 0, 0, -1) for both, which is no turn. An up vector of (0.5, 0, -0.87) with forward (1,
// 0, 0) gives h = 0.25 and b of about (0, 0.243, 0, -0.970).
void ImpostorTilt(const float u[3], const float f[3], float a[4], float b[4]) {
    const float e = u[0] * f[1] - u[1] * f[0], g = u[0] * f[0] + u[1] * f[1];
    float fe = e * fabsf(e), h = g * fabsf(g), l = -1, m = -1;
    if (u[2] > 0) {
        l = h;
        m = fe;
        fe = h = -1;
    }
    // Neither length can be 0: each pair contains a -1, whichever way up the model is, so both are
    // at least 1.
    const float na = sqrtf(m * m + fe * fe), nb = sqrtf(h * h + l * l);
    a[0] = 0;
    a[1] = fe / na;
    a[2] = 0;
    a[3] = m / na;
    b[0] = 0;
    b[1] = h / nb;
    b[2] = 0;
    b[3] = l / nb;
}

// Returns an id that the caller gives back through ImpostorDestroy. This works before any sheets
// exist; pictures are drawn later, when ImpostorUpdate first needs them.
uint32_t ImpostorCreate(CModelGeom* geom, CModelSkel* skel, const float position[3], const float forward[3],
                        const float up[3], uint32_t numAngles, uint32_t renderFlag) {
    Manager& m = M();
    Impostor* imp = TakeRecord(m.impostors, m.freeImpostors);
    ASSERT_TEXT(imp->index, "newIndex");
    imp->numAngles = numAngles;
    memcpy(imp->position, position, sizeof(imp->position));
    ImpostorTilt(up, forward, imp->tiltA, imp->tiltB);
    AcquireSet(imp, geom, skel, position, forward[0], forward[1], renderFlag);
    MakeQuad(imp);
    return imp->index;
}

int ImpostorDestroy(uint32_t id) {
    if (!id)
        return 0;
    Impostor* imp = Get(id);
    if (!imp)
        return 0;
    // The set goes first, while the quad still exists: dropping the last reference runs
    // HidePicture, which changes the material of this very quad. Closing the quad before that
    // would leave it a closed handle.
    ReleaseSet(imp->set);
    HandleCloseSafe(imp->quad);
    ASSERT_TEXT(imp->index == id, "m_impostors[impostorId]->index == impostorId");
    *imp = Impostor();
    imp->index = id;
    M().freeImpostors.Add(id);
    return 1;
}

void ImpostorPlace(uint32_t id, const float position[3], const float forward[3], const float up[3]) {
    if (!id)
        return;
    Impostor* imp = Get(id);
    TargetSet* set = imp ? Set(imp->set) : nullptr;
    if (!set)
        return;
    memcpy(imp->position, position, sizeof(imp->position));
    float fx = forward[0], fy = forward[1];
    Normalise2(&fx, &fy);
    if (ImpostorOctant(fx, fy) != set->octant) {
        // Copied out before the release: if this was the last reference, the record goes onto the
        // free list and AcquireSet may rebuild that same record for the new octant.
        CModelGeom* geom = set->geom;
        CModelSkel* skel = set->skel;
        const uint32_t renderFlag = set->renderFlag;
        ReleaseSet(imp->set);
        AcquireSet(imp, geom, skel, position, forward[0], forward[1], renderFlag);
        imp->mtl = nullptr;  // the quad shows the new set's picture on the next decision
        HandleCloseSafe(imp->quad);
        imp->quad = nullptr;
        MakeQuad(imp);
    }
    // Done on every call, since the lean can change without the octant changing.
    ImpostorTilt(up, forward, imp->tiltA, imp->tiltB);
}

// Decides between model and picture, moves the fade along and makes sure that the picture for the
// current view angle is drawn and on the quad. Returns 1 only when the quad is ready to show.
// status is written only once the near-model test is passed, so it is untouched after the earlier
// returns and can be 1 even when the result is 0.
int ImpostorUpdate(uint32_t id, const float eye[3], float switchSq, int64_t clock, uint32_t callFlags,
                   uint32_t* status) {
    Impostor* imp = Get(id);
    TargetSet* set = imp ? Set(imp->set) : nullptr;
    if (!set)
        return 0;
    const float dx = imp->position[0] - eye[0], dy = imp->position[1] - eye[1], dz = imp->position[2] - eye[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    float vx = dx, vy = dy;
    Normalise2(&vx, &vy);
    const uint32_t angle = ImpostorOctant(vx, vy);
    Target& t = set->targets[angle];
    // Room matters only to a picture not drawn yet: a drawn one spares the
    // sheet search every frame.
    const bool room = t.status != STATUS_AVAILABLE && AnyRoom(t.w, t.h);
    const bool distant = d2 >= switchSq && (room || t.status == STATUS_AVAILABLE);
    // The first decision starts fully faded one way or the other, so a new instance does not
    // cross-fade as it appears.
    if (imp->fade < 0) {
        imp->last = clock;
        imp->fade = distant ? MDL_IMPOSTOR_FADE_TICKS : 0;
    }
    if (!(callFlags & IMP_CALL_KEEP)) {
        // The fade moves by the elapsed ticks, up when distant and down otherwise. The sum is kept
        // in 64 bits until it is clamped, so a long gap between calls cannot overflow it. A call
        // with IMP_CALL_KEEP leaves last alone, so the next ordinary call counts the whole time
        // since then.
        const int64_t step = clock - imp->last;
        int64_t fade = imp->fade + (distant ? step : -step);
        imp->fade = (int32_t)(fade < 0 ? 0 : fade > MDL_IMPOSTOR_FADE_TICKS ? MDL_IMPOSTOR_FADE_TICKS : fade);
        imp->last = clock;
    }
    if ((callFlags & IMP_CALL_NEAR_MODEL) && d2 < switchSq)
        return 0;
    // The use is counted before it is known whether there is room, so a picture that could not be
    // drawn still shows its demand to Redistribute. Impostors sharing the picture add up within
    // one clock; the first at a new clock starts again at 1.
    if (!(callFlags & IMP_CALL_KEEP) && (d2 >= switchSq || imp->fade != 0)) {
        if (t.lastUse != clock) {
            t.lastUse = clock;
            t.uses = 1;
        } else {
            ++t.uses;
        }
    }
    *status = 1;
    if (t.status != STATUS_AVAILABLE && !room)
        return 0;
    MakeQuad(imp);
    if (t.status != STATUS_AVAILABLE && AllocTarget(set, angle))
        RenderPicture(set, angle);
    if (!ALWAYS_TEXT(t.mtl, "mtl") || !imp->quad)
        return 0;
    // The material and texture coordinates are set only when the picture changes, for example when
    // the viewer passes into another octant or HidePicture has put the plain material back.
    if (imp->mtl != t.mtl) {
        GrModelSetMaterial(imp->quad, 0, t.mtl);
        imp->mtl = t.mtl;
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        const float u0 = t.uv[0] + UV_INSET, v0 = t.uv[1] + UV_INSET;
        const float u1 = t.uv[2] - UV_INSET, v1 = t.uv[3] - UV_INSET;
        // Maps the quad's 0 to 1 coordinates into the picture's rectangle, with v flipped.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, u0, 1 - v0, 0);
        GrTransformScale(GR_TRANSFORM_TEXTURE0, u1 - u0, -(v1 - v0), 1);
        GrModelSetTextureTransform(imp->quad, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    return 1;
}

// Gives -1 until the first ImpostorUpdate.
int32_t ImpostorGetFade(uint32_t id) {
    Impostor* imp = Get(id);
    return imp ? imp->fade : 0;
}

// The handle still belongs to the impostor. ImpostorPlace and ImpostorDisable can close the quad,
// so ask again rather than keep it.
HGrModel ImpostorGetModel(uint32_t id) {
    Impostor* imp = Get(id);
    return imp ? imp->quad : nullptr;
}

// Only the rotation is taken from the billboard; its last column is replaced by the impostor's
// position. The order is billboard, then lean, then scale.
void ImpostorDraw(uint32_t id, const float billboard[3][4], float viewX, float viewY, float scale) {
    Impostor* imp = Get(id);
    if (!imp)
        return;
    MakeQuad(imp);
    if (!imp->quad)
        return;
    const uint32_t W = GR_TRANSFORM_WORLD;
    GrTransformPush(W);
    GrTransformIdentity(W);
    float rows[3][4];
    memcpy(rows, billboard, sizeof(rows));
    for (int k = 0; k < 3; ++k)
        rows[k][3] = imp->position[k];
    GrTransformMultiplyAxes(W, rows[0], rows[1], rows[2]);
    float a[4];
    memcpy(a, imp->tiltA, sizeof(a));
    // The blend weight below is viewY squared, which loses the sign, so the side the viewer is on
    // is carried by flipping the sideways lean. A viewY of 0.5 or -0.5 gives the same weight of
    // 0.25 but opposite leans.
    if (viewY > 0)
        a[1] = -a[1];
    float q[4], turn[3][4];
    IMdlQuatNlerp(imp->tiltB, a, viewY * viewY, q);
    static const float s_origin[3] = {0, 0, 0};
    IMdlQuatToAxes(q, s_origin, turn);
    GrTransformMultiplyAxes(W, turn[0], turn[1], turn[2]);
    if (scale != 1.0f)
        GrTransformScale(W, scale, scale, scale);
    (void)viewX;
    GrModelSetTransform(imp->quad, 0);
    GrTransformPop(W, 1);
}

// Splits the opacity between picture and model so that the two add up to it: 255 at half fade
// gives the picture 127 and the model 128. Returns nonzero once the picture has taken over
// completely. Call it after ImpostorUpdate, which replaces the starting fade of -1.
int ImpostorApplyFade(uint32_t id, uint32_t opacity, uint32_t* modelOpacity) {
    Impostor* imp = Get(id);
    if (!imp)
        return 0;
    const float k = (float)imp->fade / MDL_IMPOSTOR_FADE_TICKS;
    const uint32_t a = (uint32_t)(opacity * k);
    *modelOpacity = opacity - a;
    // The starting alpha of 0xFFFFFFFF is outside the range of 0 to 255, so a new quad gets its
    // colour on the first call.
    if (a != imp->alpha && imp->quad) {
        imp->alpha = a;
        GrModelSetSubmodelColor(imp->quad, 0, 0x00FFFFFFu | a << 24);
    }
    return imp->fade > MDL_IMPOSTOR_FADE_TICKS - 1;
}

// Meant to run after the ImpostorUpdate calls of a frame and with their clock, because
// Redistribute scores only uses at that exact value. Resets are handled on every call,
// redistribution at most once per interval.
void ImpostorTick(int64_t clock) {
    Manager& m = M();
    const uint32_t reset = GrDeviceGetResetCount(nullptr);
    if (reset != m.resetSeen) {
        m.resetSeen = reset;
        RestoreAll();
    }
    if (!(clock > m.lastRedistribution + REDISTRIBUTE_TICKS))
        return;
    // The interval restarts even if nothing is done, so a change made just afterwards waits for
    // the next one.
    m.lastRedistribution = clock;
    m.pictures = 0;
    if (!m.changed)
        return;
    SortSheets(true);
    // If even the smallest picture size still fits somewhere, no picture is taken away.
    if (!AnyRoom(32, 32))
        Redistribute(clock);
    // Cleared last, so the allocations made by Redistribute itself do not count as a reason for
    // another round.
    m.changed = 0;
}

void ImpostorEnable() { MakeSheets(MDL_IMPOSTOR_SHEETS, MDL_IMPOSTOR_SHEET_DIM, MDL_IMPOSTOR_SHEET_DIM); }
void ImpostorDisable() { ReleaseAll(); }
uint32_t ImpostorsEnabled() { return M().enabled; }

// The sheet totals are filled in for any id, including 0. The id is checked here rather than
// through Get, so asking about an unknown one does not assert. The render target handles are
// copied without being duplicated and must not be closed by the caller.
void ImpostorGetInfo(uint32_t id, ImpostorInfo* info) {
    Manager& m = M();
    memset(info, 0, sizeof(*info));
    info->freeSheets = m.freeSheets.Count();
    info->fullSheets = m.fullSheets.Count();
    info->targetsHeld = m.targetsHeld;
    info->picturesRendered = m.pictures;
    if (!id || id >= m.impostors.Count())
        return;
    const Impostor* imp = m.impostors[id];
    if (!imp->set || imp->set >= m.sets.Count())
        return;
    const TargetSet* set = m.sets[imp->set];
    info->targetSet = imp->set;
    info->setReferences = set->count;
    info->octant = set->octant;
    info->pictureW = set->targets[0].w;
    info->pictureH = set->targets[0].h;
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        info->renderTarget[a] = set->targets[a].renderTarget;
}

uint32_t ImpostorLiveSets() {
    uint32_t live = 0;
    // Released sets stay in the array with a count of 0, as does set 0, so the array's length
    // would be too high.
    for (const TargetSet* set : M().sets)
        live += set->count != 0;
    return live;
}
