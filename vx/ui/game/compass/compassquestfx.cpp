// The quest flash: two quads of one texture, the inner turning one way and
// the outer (1.65 times larger) the other, swelling on a critically damped
// spring towards full size for half a second and back, their opacity rising
// over the first tenth of the second and falling over the last.
#include "vx/ui/game/compass/compass.h"

#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"

#include <math.h>

namespace ICompassQuestFx {

constexpr float    SMOOTH_TIME = 0.5f;
// The starting size and the target of the second half; being above zero, it keeps the first scale
// from collapsing to nothing.
constexpr float    VALUE_REST = 0.0001f;
constexpr float    OUTER_SCALE = 1.65f;
constexpr uint32_t COLOR = 0xFF8019;
constexpr float    OPACITY = 0.85f;
constexpr unsigned LAYER = 4;
// Added by its alpha, tinted and faded by the model's colour.
constexpr uint32_t TEX_OP = 4;
constexpr uint32_t LAYER_FLAGS =
    GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_CONST_ALPHA | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr float    PI = 3.14159265f;

// Runs on its own once created: each pre-render message ages it, moves the spring and places the
// quads, and past one second it destroys its own frame.
class QuestEffect : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter is a pointer to one float, the side of the inner quad at full size;
        // a missing or non-finite value falls back to the default.
        const float* size = create ? (const float*)create->createParam : nullptr;
        m_size = ALWAYS_TEXT(size, "size") && isfinite(*size) ? *size : COMPASS_QUEST_EFFECT_SIZE;
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(COMPASS_ART_QUEST_EFFECT).c_str(), 0);
        if (texture) {
            const uint32_t op = TEX_OP, flags = LAYER_FLAGS;
            HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, UI_ART_MATERIAL_FLAGS, 6);
            HandleClose(texture);
            for (HGrModel& quad : m_quads)
                quad = material ? GrBuildQuadModel(-1, -1, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, material) : nullptr;
            if (material)
                HandleClose(material);
        }
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        FrameSetMouseFlags(frameId, 0, ~0u);
        // At t = 0 the alpha is 0, so the quads are placed but invisible until the first
        // pre-render.
        Place(0);
    }
    void OnDestroy() override {
        FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
        for (HGrModel& quad : m_quads)
            if (quad)
                HandleClose(quad);
    }
    void OnPaint(const void*) override {
        for (HGrModel quad : m_quads)
            if (quad)
                FrameAddModels(frameId, 1, &quad, LAYER);
    }
    void OnPreRender(const void* payload) override {
        // A missing, negative or non-finite step counts as no time: age and spring stay as they
        // are.
        const float dt = payload ? *(const float*)payload : 0;
        if (isfinite(dt) && dt > 0)
            m_age += dt;
        const float t = m_age < 1 ? m_age : 1;
        const float target = t < 0.5f ? 1.0f : VALUE_REST;
        if (isfinite(dt) && dt > 0) {
            // An implicit spring step in which k approximates exp(-x), so long frames do not make
            // it blow up. With dt = 0.1, omega is 4, x is 0.4 and k about 0.671; the first step
            // takes the value from 0.0001 to about 0.061.
            const float omega = 2 / SMOOTH_TIME, x = omega * dt;
            const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
            const float change = m_value - target, temp = (m_velocity + omega * change) * dt;
            m_value = target + (change + temp) * k;
            m_velocity = (m_velocity - omega * temp) * k;
        }
        Place(t);
        // Kept last, so no member is touched after the frame is destroyed.
        if (m_age > 1)
            FrameDestroy(frameId);
    }

private:
    void Place(float t) {
        const float a = CompassQuestEffectAlpha(t);
        // Full alpha gives floor(0.85 * 255) = 216, or 0xD8 in the top byte.
        const uint32_t color = (uint32_t)floorf(a * OPACITY * 255) << 24 | COLOR;
        const float angles[2] = {-0.9f * PI * t, 1.5f * PI * t};
        // Halved because the quads reach from -1 to 1: at size 100 and value 1 the scales are 50
        // and 82.5, giving sides of 100 and 165.
        const float scales[2] = {m_size * m_value / 2, m_size * m_value * OUTER_SCALE / 2};
        for (unsigned i = 0; i < 2; ++i) {
            if (!m_quads[i])
                continue;
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            // Translating before rotating and scaling keeps both quads centred on the frame's
            // middle while they spin and swell.
            GrTransformTranslate(GR_TRANSFORM_WORLD, m_size / 2, m_size / 2, 0);
            GrTransformRotate(GR_TRANSFORM_WORLD, angles[i], GrVec3{0, 0, -1});
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, scales[i]);
            GrModelSetTransform(m_quads[i], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetColor(m_quads[i], color);
        }
    }

    // Index 0 is the inner quad, 1 the outer, matching angles and scales in Place.
    HGrModel m_quads[2] = {nullptr, nullptr};
    float    m_size = COMPASS_QUEST_EFFECT_SIZE;
    // The spring's position, as a fraction of full size.
    float    m_value = VALUE_REST;
    float    m_velocity = 0;
    float    m_age = 0;
};

}  // namespace ICompassQuestFx

float CompassQuestEffectAlpha(float t) {
    t = t < 1 ? t : 1;
    // For example, t = 0.05 and t = 0.95 both give about 0.5. Negative t is clamped to 0, and t
    // above 1 was already cut to 1, where the fade ends.
    const float a = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1.0f : 1 - (t - 0.9f) / 0.1f;
    return a < 0 ? 0 : a > 1 ? 1 : a;
}

int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ICompassQuestFx::QuestEffect>(hdr, payload, reply);
}
