// Where models are seen from: the model view stack (eye and billboard
// frames), the level of detail by distance, the two force counters and the
// hiding of submodels the animation call flags ask for.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"

#include <math.h>
#include <string.h>

namespace {

// Compared with the squared eye distance after scaling by REFERENCE_SIZE over the model's size, so
// no square root is needed. For a model of size 72 the steps fall at 500 and 1250 units (500 * 500
// = 250000, 1250 * 1250 = 1562500); a larger model keeps its detail farther out.
constexpr float LEVEL_2_FROM = 250000, LEVEL_4_FROM = 1562500;
constexpr float REFERENCE_SIZE = 72;

struct Views {
    // The stack starts with one identity view, which ModelViewPop refuses to remove, so
    // IMdlViewTop has a view to return.
    Views() {
        MdlView base = {};
        for (int r = 0; r < 3; ++r)
            base.full[r][r] = base.upright[r][r] = 1;
        stack.Add(base);
    }
    TArray<MdlView> stack{2};
    int32_t         forceFull = 0;
    int32_t         forceAll = 0;
    int             lighting = 0;
};

Views& V() {
    static Views s_views;
    return s_views;
}

void ShowRange(CIModel* inst, uint32_t first, uint32_t count, uint32_t visible) {
    for (uint32_t i = first; i < first + count; ++i)
        if (IMdlModelHasSubmodel(inst->m_grModel, i))
            GrModelSetSubmodelVisible(inst->m_grModel, i, visible);
}

}  // namespace

const MdlView* IMdlViewTop() {
    TArray<MdlView>& s = V().stack;
    ASSERT_TEXT(s.Count(), "m_count");
    return s.Count() ? &s.Last() : nullptr;
}

uint32_t IMdlViewCount() { return V().stack.Count(); }

// Column 0 of the full frame is the horizontal direction across the view, column 1 the unit vector
// against d, and column 2 their cross product. The upright frame keeps only the turn about the
// vertical. For d = (1, 0, 0), r is (0, 1) and both frames have the rows (0, -1, 0), (1, 0, 0),
// (0, 0, 1).
void ModelViewSet(const float eye[3], const float d[3]) {
    TArray<MdlView>& s = V().stack;
    if (!ALWAYS_TEXT(s.Count(), "view") || !eye || !d)
        return;
    MdlView& v = s.Last();
    memcpy(v.eye, eye, sizeof(v.eye));
    const float n[3] = {-d[0], -d[1], -d[2]};
    // Straight up or down there is no turn about the vertical: the frames
    // stay as they were.
    if (n[0] == 0 && n[1] == 0)
        return;
    float r[2] = {-d[1], d[0]};
    const float rl = sqrtf(r[0] * r[0] + r[1] * r[1]);
    if (rl > 0) {
        r[0] /= rl;
        r[1] /= rl;
    } else {
        r[0] = r[1] = 0;
    }
    const float nl = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float m[3] = {n[0] / nl, n[1] / nl, n[2] / nl};
    const float full[3][4] = {{r[0], m[0], m[2] * r[1], 0},
                              {r[1], m[1], -r[0] * m[2], 0},
                              {0, m[2], r[0] * m[1] - r[1] * m[0], 0}};
    const float upright[3][4] = {{r[0], -r[1], 0, 0}, {r[1], r[0], 0, 0}, {0, 0, 1, 0}};
    // Not finite (an infinite direction): the frames stay.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (!isfinite(full[i][k]))
                return;
    // Both frames are written together after the check, which covers upright too, as its terms
    // come from r. The eye has been stored by now and stays even when the frames are refused.
    memcpy(v.full, full, sizeof(full));
    memcpy(v.upright, upright, sizeof(upright));
}

void ModelViewPush() {
    TArray<MdlView>& s = V().stack;
    if (!s.Count())
        return;
    // Copied to a local first, since adding to the array could move the element a reference points
    // to.
    const MdlView top = s.Last();
    s.Add(top);
    ASSERT_TEXT(s.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelViewPop() {
    TArray<MdlView>& s = V().stack;
    if (ALWAYS_TEXT(s.Count() > 1, "s_modelView.Count()"))
        s.SetCount(s.Count() - 1);
}

// A counter, so several callers can overlap; each raise needs its own lowering call before the
// level follows the distance again.
void ModelLodForceFull(int raise) { V().forceFull += raise ? 1 : -1; }

int ModelAnimForceAll(int raise) {
    const int step = raise ? 1 : -1;
    V().forceAll += step;
    return step;
}

void ModelsSetLightingFlag(int set) { V().lighting = set != 0; }
int  ModelsGetLightingFlag() { return V().lighting; }

bool IMdlLodForcedFull() { return V().forceFull != 0; }
bool IMdlAnimForcedAll() { return V().forceAll != 0; }

void ModelSelectLod(CIModel* inst, uint32_t callFlags) {
    const uint32_t flags = inst->Flags();
    if (!inst->Valid())
        return;
    const CModelGeom* geom = inst->m_geom;
    const uint32_t geosets = geom->m_geoCount;
    uint32_t& state = inst->m_state;
    if (!(callFlags & MODEL_ANIM_KEEP_LOD)) {
        const MdlView* view = IMdlViewTop();
        uint32_t level = 1;
        const MdlCylinder& c = inst->m_skel->m_cylinders[0];
        const float height = c.top - c.bottom, width = 2 * c.radius;
        const float size = height > width ? height : width;
        // Without a view, or with an empty or infinite cylinder, the scale below has no meaning
        // and the model stays at level 1.
        if (view && size > 0 && isfinite(size)) {
            float d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const float dk = inst->m_position[k] - view->eye[k];
                d2 += dk * dk;
            }
            // At distance 600 (squared 360000) a model of size 144 gives 180000, level 1, while
            // one of size 72 gives 360000, level 2.
            const float v = d2 * (REFERENCE_SIZE / size);
            level = v < LEVEL_2_FROM ? 1 : v < LEVEL_4_FROM ? 2 : 4;
        }
        if (IMdlLodForcedFull() || (flags & MDL_INST_FULL_DETAIL))
            level = 1;
        // The levels 1, 2 and 4 are also the bits kept in the state, so nothing is sent to the
        // model while the level is unchanged.
        if (!(state & level)) {
            if (geosets && geom->m_grGeosets && geom->m_grGeosets[0] &&
                IMdlModelHasSubmodel(inst->m_grModel, geosets - 1)) {
                for (uint32_t i = 0; i < geosets; ++i)
                    if (geom->m_geosets[i].hideAtThirdLevel)
                        GrModelSetSubmodelVisible(inst->m_grModel, i, level != 4);
                // The geometries lie as three runs of one entry per geoset. With 5 geosets, level
                // 4 starts at entry 10.
                const uint32_t list = level == 1 ? 0 : level == 2 ? 1 : 2;
                GrModelSetGeometries(inst->m_grModel, geosets,
                                     (const HGrGeometry*)&geom->m_grGeosets[list * geosets]);
            }
            inst->Flags() |= MDL_INST_DIRTY;
            state = (state & ~MDL_STATE_LEVEL_MASK) | level;
        }
    }
    if (flags & MDL_INST_STOPPING)
        callFlags |= MODEL_ANIM_HIDE_GEOSETS;
    // Cloud submodels follow the geosets. The state bit remembers the hiding, so the first call
    // without the flag shows them once and later calls leave them alone.
    if (callFlags & MODEL_ANIM_HIDE_CLOUDS) {
        ShowRange(inst, geosets, geom->m_cloudCount, 0);
        state |= MDL_STATE_CLOUDS_HIDDEN;
    } else if (state & MDL_STATE_CLOUDS_HIDDEN) {
        ShowRange(inst, geosets, geom->m_cloudCount, 1);
        state &= ~MDL_STATE_CLOUDS_HIDDEN;
    }
    // Has to come after the level step, which may have made geosets visible again; hiding is
    // therefore repeated on each call that asks for it.
    if (callFlags & MODEL_ANIM_HIDE_GEOSETS) {
        ShowRange(inst, 0, geosets, 0);
        state |= MDL_STATE_GEOSETS_HIDDEN;
    } else if (state & MDL_STATE_GEOSETS_HIDDEN) {
        ShowRange(inst, 0, geosets, 1);
        state &= ~MDL_STATE_GEOSETS_HIDDEN;
    }
}
