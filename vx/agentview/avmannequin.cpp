// Mannequins (posed character figures without an agent, built by the
// composite module) and the eight flag markers of the compass, each a ghost
// standing on the ground.
#include "vx/agentview/avapi.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/download/download.h"

#include <string.h>

using namespace IAgentView;

namespace {

// Keeps two slot-indexed tables behind one function-local static: mannequins, each owning a
// composite and a model, and flag ghosts. Setting an appearance drops the old figure, builds a new
// one at the stored placement, dresses it and poses it, and the draw pass then picks out the
// models near the camera. Setting a flag replaces its ghost with one at ground height. Creation
// and release go through an operations table where it has an entry, otherwise through the
// composite, download and ghost modules.
constexpr uint32_t SEQ_POSE = 0x8985FC38;
constexpr float    MANNEQUIN_SCALE = 2.5f;
constexpr float    DRAW_RANGE_SQ = 25000000.0f;  // 5000 units
constexpr uint32_t FLAG_GHOST_FLAGS = GHOST_FLAG_LOAD_NOW;
const uint32_t     s_flagFiles[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};

struct Mannequin {
    Vec2   facing = {1.0f, 0.0f};
    Vec3   position = {0.0f, 0.0f, 0.0f};
    void*  composite = nullptr;
    HModel model = nullptr;
};

// Both arrays grow only as far as the highest number used, so readers check the count as well as
// the entry for null.
struct Decorations {
    TArray<Mannequin*> mannequins;  // by slot; created on first use
    TArray<void*>      flags;       // ghost by flag number
};

Decorations& D() {
    static Decorations s_decorations;
    return s_decorations;
}

const AvObjectOps& ObjOps() { return LinksGet<AvObjectOps>(); }

// Returns null for a slot out of range, before the array can grow. Mannequins are allocated one by
// one, so their addresses hold when the array is resized.
Mannequin* Slot(uint32_t slot) {
    if (NEVER(slot >= AV_MANNEQUINS))
        return nullptr;
    TArray<Mannequin*>& slots = D().mannequins;
    if (slots.Count() <= slot) {
        const uint32_t count = slots.Count();
        slots.SetCount(slot + 1);
        // Clears every entry the growth added, not just the requested one: going from 2 entries to
        // slot 5 clears 2 to 5.
        for (uint32_t i = count; i <= slot; ++i)
            slots[i] = nullptr;
    }
    if (!slots[slot])
        slots[slot] = new Mannequin;
    return slots[slot];
}

// Without operations of their own, mannequins are the program's player
// composites: built from the summary's appearance word, dressed in
// composite parts, their files fetched by the download client.
void* CompositeCreate(const void* summary, const Vec3& position, HModel* model) {
    if (ObjOps().compositeCreate)
        return ObjOps().compositeCreate(summary, position, model);
    uint32_t appearance = 0;
    // Only the leading four bytes of the summary are used; memcpy makes no demand on its
    // alignment. A null summary leaves the appearance 0.
    if (summary)
        memcpy(&appearance, summary, sizeof(appearance));
    const float at[3] = {position.x, position.y, position.z};
    return CpsPlayerCreate(CPS_CREATE_FULL_DETAIL, 0, appearance, at, model, nullptr);
}

// The built-in path skips item 0 and runs only if compositeCreate is null, because a composite
// from a supplied compositeCreate is not an HComposite of the player module. A supplied
// compositeSetItem gets every item, 0 included.
void CompositeSetItem(void* composite, uint32_t item, uint32_t dye, uint32_t material) {
    if (ObjOps().compositeSetItem)
        ObjOps().compositeSetItem(composite, item, dye, material);
    else if (item && !ObjOps().compositeCreate)
        CpsPlayerSetItem(static_cast<HComposite>(composite), item, dye, material);
}

// HandleClose is kept for composites that CpsPlayerCreate made, hence the second test on
// compositeCreate.
void CompositeClose(void* composite) {
    if (ObjOps().compositeClose)
        ObjOps().compositeClose(composite);
    else if (!ObjOps().compositeCreate)
        HandleClose(static_cast<HComposite>(composite));
}

void RequestItemFiles(uint32_t count, const uint32_t* items) {
    if (ObjOps().requestItemFiles) {
        ObjOps().requestItemFiles(count, items);
        return;
    }
    TArray<uint32_t> files;
    CpsManifestAddFiles(count, items, &files);
    if (files.Count())
        DownloadRequestFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
}

// Drops the figure but keeps the placement, so a later appearance in this slot stands in the same
// spot. Nulling both handles keeps a repeated call from closing them twice.
void Release(Mannequin* m) {
    if (m->composite)
        CompositeClose(m->composite);
    m->composite = nullptr;
    if (m->model)
        HandleClose(m->model);
    m->model = nullptr;
}

void ReleaseFlag(uint32_t flag) {
    TArray<void*>& flags = D().flags;
    if (flag >= flags.Count() || !flags[flag])
        return;
    void* ghost = flags[flag];
    // Emptied before the release, so the table does not refer to a ghost that is being destroyed.
    flags[flag] = nullptr;
    if (ObjOps().ghostRelease)
        ObjOps().ghostRelease(ghost);
    else
        GhostDestroy(static_cast<Ghost*>(ghost));
}

// The ghost system ended a flag's ghost by itself: the entry empties (the
// other flags keep their numbers).
void FlagEnded(void* ghost) {
    // Ghosts are matched by address, since the callback carries no flag number.
    TArray<void*>& flags = D().flags;
    uint32_t index = 0;
    while (index < flags.Count() && flags[index] != ghost)
        ++index;
    if (ALWAYS(index != flags.Count()))
        flags[index] = nullptr;
}

void* CreateGhost(uint32_t fileId, const Vec3& point, uint32_t flags) {
    if (ObjOps().ghostCreate)
        return ObjOps().ghostCreate(fileId, point, flags, FlagEnded);
    Ghost* ghost = GhostCreateAtPoint(AvFileOfId(fileId).text, 0, INFINITY, point, flags);
    // The lambda captures nothing and only adapts the Ghost pointer to the untyped parameter of
    // FlagEnded.
    if (ghost)
        ghost->destroyCallback = [](Ghost* ended) { FlagEnded(ended); };
    return ghost;
}

}  // namespace

// ---- mannequins ----

void AvMannequinSetAppearance(uint32_t slot, const void* summary, uint32_t count, const uint32_t* items,
                              const uint32_t* dyes, const uint32_t* itemFlags) {
    Mannequin* m = Slot(slot);
    if (!m)
        return;
    ASSERT_TEXT(!count || (items && dyes && itemFlags), "items");
    // With an incomplete set of arrays the figure is still built, but without items.
    if (count && (!items || !dyes || !itemFlags))
        count = 0;
    // Must come before the creation, which overwrites both handles and would lose the old ones.
    Release(m);
    m->composite = CompositeCreate(summary, m->position, &m->model);
    if (m->composite)
        for (uint32_t i = 0; i < count; ++i)
            CompositeSetItem(m->composite, items[i], dyes[i], itemFlags[i]);
    // Files are requested even when no composite was made.
    if (count)
        RequestItemFiles(count, items);
    if (!m->model)
        return;
    const float position[3] = {m->position.x, m->position.y, m->position.z};
    // The facing is flat, so the height part is 0: the default facing gives (1, 0, 0).
    const float forward[3] = {m->facing.x, m->facing.y, 0.0f};
    ModelSetPositionForward(m->model, position, forward);
    ModelPlaySequence(m->model, SEQ_POSE, 0);
    ModelSetScale(m->model, MANNEQUIN_SCALE);
}

// Only stores the values. AvMannequinSetAppearance passes them to the model, so the placement has
// to be set first.
void AvMannequinSetPlacement(uint32_t slot, const Vec3& position, const Vec2& facing) {
    if (Mannequin* m = Slot(slot)) {
        m->position = position;
        m->facing = facing;
    }
}

void AvMannequinClear(uint32_t slot) {
    ASSERT_TEXT(slot < AV_MANNEQUINS, "index < 64");
    TArray<Mannequin*>& slots = D().mannequins;
    if (slot < slots.Count() && slots[slot])
        Release(slots[slot]);
}

// The slot keeps ownership: the handle is closed by the next appearance, clear or shutdown, and
// callers must not close it.
HModel AvMannequinGetModel(uint32_t slot) {
    const TArray<Mannequin*>& slots = D().mannequins;
    return slot < slots.Count() && slots[slot] ? slots[slot]->model : nullptr;
}

void MannequinDraw(float elapsed, TArray<HGrModel>* models) {
    (void)elapsed;  // posed figures: the frame's time does not move them
    const Vec3 eye = AvGetCameraEye();
    for (Mannequin* m : D().mannequins) {
        if (!m || !m->model)
            continue;
        const float dx = m->position.x - eye.x, dy = m->position.y - eye.y, dz = m->position.z - eye.z;
        // Compares squares to avoid a root. Offsets of 3000, 4000 and 0 give exactly 25000000,
        // which is already out of range.
        if (dx * dx + dy * dy + dz * dz < DRAW_RANGE_SQ)
            ModelAnimate(m->model, 0.0f, models, 0);
    }
}

void MannequinShutdown() {
    TArray<Mannequin*>& slots = D().mannequins;
    // Taken by reference, so the null below lands in the array itself.
    for (Mannequin*& m : slots) {
        if (!m)
            continue;
        Release(m);
        ASSERT_TEXT(!m->composite, "!m_composite");
        ASSERT_TEXT(!m->model, "!m_model");
        delete m;
        m = nullptr;
    }
    slots.Free();
}

// ---- flag markers ----

void AvFlagSet(uint32_t flag, const MapPoint& point) {
    if (NEVER(flag >= AV_FLAGS))
        return;
    // The old marker goes first, even when the view is not shown; in that case the flag stays
    // empty.
    ReleaseFlag(flag);
    if (!AvManagerIsShown())
        return;
    TArray<void*>& flags = D().flags;
    if (flags.Count() <= flag) {
        const uint32_t count = flags.Count();
        flags.SetCount(flag + 1);
        for (uint32_t i = count; i <= flag; ++i)
            flags[i] = nullptr;
    }
    const MapPoint at = {point.x, point.y, point.plane, nullptr};
    // The marker's height comes from the map at this point and plane, as a MapPoint carries no
    // height.
    const Vec3 ground = {point.x, point.y, LinksGet<AvMapOps>().getAltitude(at, 1.0f)};
    void* ghost = CreateGhost(s_flagFiles[flag], ground, FLAG_GHOST_FLAGS);
    // A model file the archive lacks (or has not downloaded yet) is no
    // program fault: the marker is missing, with a log line.
    if (!ghost)
        LogMsg(LOG_WARNING, "Agent view: flag marker %u has no ghost (file %u)", flag, s_flagFiles[flag]);
    // A failed creation stores null, which the getter returns like a cleared flag.
    flags[flag] = ghost;
}

void AvFlagClear(uint32_t flag) {
    ASSERT_TEXT(flag < AV_FLAGS, "flag < AV_FLAGS");
    ReleaseFlag(flag);
}

void* AvFlagGetGhost(uint32_t flag) {
    const TArray<void*>& flags = D().flags;
    return flag < flags.Count() ? flags[flag] : nullptr;
}

// Counts table entries, empty ones included: setting only flag 5 in an empty table gives 6.
uint32_t AvFlagGetCount() { return D().flags.Count(); }

// The ghosts themselves went with every other ghost just before.
void FlagShutdown() { D().flags.Free(); }
