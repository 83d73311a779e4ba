// The capture flash over a skill image: three textured quads that turn and
// shrink about the image's centre while the flash rises, holds and fades
// over three seconds; then the child removes itself.
#include "vx/ui/game/controls/gmctlskimage.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t FLASH_ART = 265555;
constexpr uint32_t FLASH_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
constexpr uint32_t FLASH_TEX_FLAGS = 0x12;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SORT_GROUP = 6;
constexpr unsigned FLASH_LAYER = 4;
constexpr uint32_t QUADS = 3;
constexpr float    PI = 3.14159265f;
// RISE is also the length of the fade, so RISE and FALL must add up to 1 for the brightness to
// reach 0 just as the flash ends.
constexpr float    RISE = 0.1f, FALL = 0.9f;  // shares of the flash
constexpr float    SIZE_SHARE = 0.8f;

struct TexRect {
    float left, top, right, bottom;
};
constexpr TexRect QUAD_TEX[QUADS] = {
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {0.390625f, 0.375f, 1.015625f, 1.0f},
};

struct FlashVertex {
    float    x, y, z;
    uint32_t group;
    float    u, v;
};

// Returns null when the art, the material or the geoset cannot be had; otherwise the caller owns
// the model. The handles made on the way are closed here whether or not a model came of them.
HGrModel BuildFlash() {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(FLASH_ART).c_str(), GR_TEXTURE_SINGLE_LEVEL);
    if (!texture) {
        LogMsg(LOG_WARNING, "Skill image: the capture flash art %u is missing", FLASH_ART);
        return nullptr;
    }
    const uint32_t texOp = UI_ART_TEX_OP, texFlags = FLASH_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    FlashVertex v[QUADS * 4];
    uint16_t    indices[QUADS * 6];
    for (uint32_t q = 0; q < QUADS; ++q) {
        const TexRect& t = QUAD_TEX[q];
        // The corners lie at -1 and 1, so the scale Place sets is half a quad's side. The group
        // number q ties these four vertices to transform q.
        v[q * 4 + 0] = {-1, 1, 0, q, t.left, t.top};
        v[q * 4 + 1] = {1, 1, 0, q, t.right, t.top};
        v[q * 4 + 2] = {-1, -1, 0, q, t.left, t.bottom};
        v[q * 4 + 3] = {1, -1, 0, q, t.right, t.bottom};
        const uint16_t b = (uint16_t)(q * 4);
        // Two triangles over the quad's own four vertices, wound the same way: for q = 1 they are
        // 4, 6, 5 and 5, 6, 7.
        const uint16_t quad[6] = {b, (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 1), (uint16_t)(b + 2),
                                  (uint16_t)(b + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[q * 6 + i] = quad[i];
    }
    // A group a quad, each following its own transform.
    const uint32_t transformCounts[QUADS] = {1, 1, 1}, transforms[QUADS] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateEx(QUADS * 4, FLASH_FVF, v, QUADS * 6, indices, QUADS, transformCounts, QUADS,
                                        transforms, 0);
    HGrModel  model = nullptr;
    if (geoset && material) {
        HGrGeometry geometry = geoset;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        if (model)
            IGrModelSetSortGroup(model, SORT_GROUP);
    }
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    return model;
}

class Capture : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        m_model = BuildFlash();
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        // The brightness at time 0 is 0, so the model does not show at full colour before the
        // first tick.
        Apply();
    }
    void OnDestroy() override {
        HandleCloseSafe(m_model);
        m_model = nullptr;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !(p->layerFlags & (1u << FLASH_LAYER)) || !m_model)
            return;
        m_size = Vec2{p->width, p->height};
        Place();
        FrameAddModels(frameId, 1, &m_model, FLASH_LAYER);
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // A NaN step would stay in the sum and keep the end test below from ever being true, so
        // the child would never remove itself.
        if (isfinite(dt) && dt > 0)
            m_elapsed += dt;
        if (m_elapsed > GM_CTL_SKILL_CAPTURE_SECONDS) {
            // Without the return, Apply and the layer clear would run on a frame already
            // destroyed.
            FrameDestroy(frameId);
            return;
        }
        Apply();
        // Place runs only from OnPaint, so the layer is emptied to have the quads painted again at
        // the new time.
        FrameClearContentLayers(frameId, 1u << FLASH_LAYER);
    }

private:
    void Apply() {
        if (!m_model)
            return;
        // The same byte goes into all four channels: a brightness of 0.5 gives 127, hence
        // 0x7F7F7F7F.
        const uint32_t c = (uint32_t)floorf(255 * GmCtlSkillCaptureBrightness(m_elapsed));
        GrModelSetColor(m_model, c << 24 | c << 16 | c << 8 | c);
    }
    // Each quad scaled about the centre, then turned about the view axis.
    void Place() {
        const float t = fminf(m_elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1);
        // The first two quads shrink from 1 to 0.75 and the third from 1.5 to 0.75, so all three
        // end at the same size, turned by 180, -108 and 90 degrees.
        const float scale[QUADS] = {1 - t / 4, 1 - t / 4, ((1 - t) * 0.5f + 0.5f) * 1.5f};
        const float angle[QUADS] = {t * PI, -3 * t * PI / 5, t * PI / 2};
        // Half the side of a quad at scale 1. A 56 x 56 image gives 44.8, a quad 89.6 wide, so the
        // flash reaches past the image's edges.
        const float size = (m_size.x + m_size.y) / 2 * SIZE_SHARE;
        for (uint32_t q = 0; q < QUADS; ++q) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            // The calls stand in reverse of their effect on a vertex: the scale acts first and the
            // move to the centre last. The finished matrix is then stored as the model's transform
            // q.
            GrTransformTranslate(GR_TRANSFORM_WORLD, m_size.x / 2, m_size.y / 2, 0);
            GrTransformRotate(GR_TRANSFORM_WORLD, angle[q], GrVec3{0, 0, -1});
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, size * scale[q]);
            GrModelSetTransform(m_model, q);
        }
    }

    HGrModel m_model = nullptr;
    float    m_elapsed = 0;
    Vec2     m_size = {0, 0};
};

}  // namespace

float GmCtlSkillCaptureBrightness(float elapsed) {
    // Time before the start counts as 0 and time past the end as 1, and both give brightness 0. At
    // a share of 0.95 the fade gives 1 - 0.05 / 0.1 = 0.5; the last clamp catches rounding just
    // outside 0 to 1.
    const float t = fminf(fmaxf(elapsed, 0) / GM_CTL_SKILL_CAPTURE_SECONDS, 1);
    const float b = t <= RISE ? t / RISE : t <= FALL ? 1 : 1 - (t - FALL) / RISE;
    return fminf(1, fmaxf(0, b));
}

int32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Capture>(hdr, payload, reply);
}
