// The animated selection ring.
#include "vx/ui/controls/uictlanimselection.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t RING_ART = 164397;
constexpr uint32_t RING_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
constexpr uint32_t RING_TEX_OP = 4;
// The two passes: the ring's lower half of the texture, then its upper half.
constexpr uint32_t RING_STAGE_FLAGS[2] = {794, 794 | 0x800};
constexpr uint32_t RING_MATERIAL_FLAGS[2] = {480, 15};
// Used both as a bit number, tested in the paint message's layerFlags, and as the layer passed to
// FrameAddModels, so the ring is added just for the pass that draws this layer.
constexpr unsigned RING_LAYER = 9;

// Owns one model built at creation and animates it by shifting its texture; the vertices are never
// rebuilt. A null model is a valid state: painting and scrolling then do nothing.
class AnimSelection : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        ASSERT_TEXT(!m_model, "!obj");
        m_speed = (Styles() & UI_CTL_ANIM_SELECTION_STYLE_THIN) ? UI_CTL_ANIM_SELECTION_SPEED_THIN
                                                                : UI_CTL_ANIM_SELECTION_SPEED;
        m_model = Build((Styles() & UI_CTL_ANIM_SELECTION_STYLE_THIN) ? UI_CTL_ANIM_SELECTION_BORDER_THIN
                                                                      : UI_CTL_ANIM_SELECTION_BORDER);
        // A frame that is already shown starts its timer here. A later show message is harmless,
        // because Run ignores a repeat of the current state.
        if (FrameIsShown(frameId))
            Run(true);
    }
    void OnDestroy() override {
        HandleCloseSafe(m_model);
        m_model = nullptr;
    }
    void OnShow(uintptr_t show) override { Run(show != 0); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << RING_LAYER)) || !m_model)
            return;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The ring is built in a unit square and stretched to the frame here, so the border is a
        // fraction of each side: 0.1 on a 200 by 100 frame gives 20 across and 10 down.
        GrTransformScaleOffset(GR_TRANSFORM_WORLD, GrVec3{paint->width, paint->height, 1}, GrVec3{0, 0, 0});
        GrModelSetTransform(m_model, 0);
        Scroll();
        FrameAddModels(frameId, 1, &m_model, RING_LAYER);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        // The m_running test keeps a tick that arrives after hiding from setting the timer again.
        if (!timer || timer->code != UI_CTL_ANIM_SELECTION_TIMER || !m_running)
            return;
        FrameSetTimer(frameId, UI_CTL_ANIM_SELECTION_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
        // The step uses the elapsed time rather than the nominal period, so late ticks do not slow
        // the motion.
        m_offset = UiCtlAnimSelectionScroll(m_offset, m_speed, timer->elapsed);
        Scroll();
    }

private:
    void Run(bool run) {
        if (run == m_running)
            return;
        m_running = run;
        if (run)
            FrameSetTimer(frameId, UI_CTL_ANIM_SELECTION_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
        else
            FrameKillTimer(frameId, UI_CTL_ANIM_SELECTION_TIMER);
    }
    // The texture moves along the ring; the geometry stays.
    void Scroll() {
        if (!m_model)
            return;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, -m_offset, 0, 0);
        GrModelSetTextureTransform(m_model, 0);
    }
    // Returns a model the caller must close, or null if the texture or any part could not be made.
    static HGrModel Build(float border) {
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(RING_ART).c_str(), RING_TEXTURE_FLAGS);
        if (!texture) {
            LogMsg(LOG_WARNING, "Selection ring: art %u is missing", RING_ART);
            return nullptr;
        }
        HGrGeometry geometries[2] = {};
        HGrMaterial materials[2] = {};
        // Each row gives the texture's v at the outer edge, then at the inner edge. Both passes
        // share the same positions.
        const float rows[2][2] = {{0.5f, 1}, {0, 0.5f}};
        for (unsigned i = 0; i < 2; ++i) {
            UiArtVertex v[UI_CTL_ANIM_SELECTION_VERTICES];
            uint16_t indices[UI_CTL_ANIM_SELECTION_INDICES];
            UiCtlAnimSelectionRing(border, rows[i][0], rows[i][1], v, indices);
            geometries[i] = GrGeosetCreate(UI_CTL_ANIM_SELECTION_VERTICES, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v,
                                           UI_CTL_ANIM_SELECTION_INDICES, indices, 0);
            const uint32_t texOp = RING_TEX_OP, stage = RING_STAGE_FLAGS[i];
            materials[i] = GrMaterialCreate(1, &texture, &texOp, &stage, nullptr, nullptr, RING_MATERIAL_FLAGS[i],
                                            GR_SORT_DEFAULT);
        }
        HandleClose(texture);
        // Creation failures are gathered here instead of returning early, so the loops below
        // release whatever was made.
        const bool whole = geometries[0] && geometries[1] && materials[0] && materials[1];
        HGrModel model = whole ? GrModelCreate(2, geometries, materials, nullptr, nullptr) : nullptr;
        // The model holds its own references.
        for (HGrGeometry g : geometries)
            HandleCloseSafe(g);
        for (HGrMaterial m : materials)
            HandleCloseSafe(m);
        return model;
    }

    HGrModel m_model = nullptr;
    float    m_offset = 0;
    float    m_speed = UI_CTL_ANIM_SELECTION_SPEED;
    bool     m_running = false;
};

}  // namespace

// Writes five outer vertices (0 to 4), then five inner ones (5 to 9). The fifth of each repeats
// the first corner's position but with u = 1; sharing the first would run the last side's texture
// from 0.75 back to 0. The border must stay below 0.5 or the inner corners meet or cross.
void UiCtlAnimSelectionRing(float border, float vOuter, float vInner, UiArtVertex out[UI_CTL_ANIM_SELECTION_VERTICES],
                            uint16_t indices[UI_CTL_ANIM_SELECTION_INDICES]) {
    const float b = border;
    const float outer[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const float inner[5][2] = {{b, b}, {1 - b, b}, {1 - b, 1 - b}, {b, 1 - b}, {b, b}};
    for (unsigned i = 0; i < 5; ++i) {
        const float u = (float)i * 0.25f;
        out[i] = UiArtVertex{outer[i][0], outer[i][1], 0, u, vOuter};
        out[5 + i] = UiArtVertex{inner[i][0], inner[i][1], 0, u, vInner};
    }
    for (unsigned side = 0, k = 0; side < 4; ++side) {
        const uint16_t o0 = (uint16_t)side, o1 = (uint16_t)(side + 1), i0 = (uint16_t)(5 + side),
                       i1 = (uint16_t)(6 + side);
        // Two triangles with the same winding. Side 0 gives 0, 1, 5 and 1, 6, 5; side 3 ends on
        // the repeated corners 4 and 9.
        const uint16_t quad[6] = {o0, o1, i0, o1, i1, i0};
        for (uint16_t q : quad)
            indices[k++] = q;
    }
}

float UiCtlAnimSelectionScroll(float offset, float speed, float elapsed) {
    const float next = offset + speed * elapsed;
    // A bad step keeps the old offset; a NaN stored once would spoil every later sum.
    if (!isfinite(next))
        return offset;
    // Keeps just the fraction, so the offset does not grow and lose precision: 0.9 + 0.5 * 0.4 =
    // 1.1 becomes 0.1. With floorf a negative sum wraps upwards, -0.25 to 0.75.
    return next - floorf(next);
}

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AnimSelection>(hdr, payload, reply);
}
