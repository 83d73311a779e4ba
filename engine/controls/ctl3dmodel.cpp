/*
 * Loads and animates one model per control frame and draws it with its own light and camera. The
 * free functions at the end pack their arguments into messages; OnMessage unpacks them into the
 * eye, target, light and model that Render uses when the frame's cache draw message comes. The
 * setters may come in any order, since Render leaves at once until both a model and a light are
 * held, but a sequence can be played only after a model is loaded. The light and its zone are made
 * and released as a pair, and m_models is refilled from the model on each draw.
 */
#include "engine/controls/ctl3dmodel.h"
#include "engine/controls/ctlint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/frame/frdraw.h"

#include <string.h>

namespace {

constexpr float VIEW_FOV = 0.5235988f;  // 30 degrees
constexpr float VIEW_FAR = 1000;
constexpr uint32_t CLEAR_DEPTH = 2;

class Ctl3dModel : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        if (!FrameTestStyles(frameId, FRAME_STYLE_VIEW))
            LogMsg(LOG_WARNING, "Ctl3dModel: frame %u is not a view frame and shows nothing", frameId);
    }
    void OnDestroy() {
        ReleaseLight();
        if (m_model)
            HandleClose(m_model);
        m_model = nullptr;
        m_models.Free();
    }
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

private:
    // Copes with a zone that has no light, which SetLight has for a moment when light creation
    // fails. Clearing both handles lets it run again without closing anything twice.
    void ReleaseLight() {
        if (m_light)
            HandleClose(m_light);
        if (m_zone)
            HandleClose(m_zone);
        m_light = nullptr;
        m_zone = nullptr;
    }
    void SetLight(const Ctl3dModelLight* l);
    void SetModel(const wchar_t* name);
    void Render(float elapsed);

    GrVec3         m_eye = {0, 0, 0};
    GrVec3         m_target = {0, 0, 0};
    HGrLight       m_light = nullptr;
    HGrLightZone   m_zone = nullptr;
    HModel         m_model = nullptr;
    TArray<HGrModel> m_models{64};
};

void Ctl3dModel::SetLight(const Ctl3dModelLight* l) {
    ReleaseLight();
    // The old light is already gone here, so null or two zero intensities leave the control dark
    // and Render draws nothing. One nonzero intensity is enough to make a light.
    if (!l || (l->intensity1 == 0 && l->intensity2 == 0))
        return;
    m_zone = GrLightZoneCreate(1);
    m_light = m_zone ? GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, l->color1[0], l->color1[1], l->color1[2],
                                           l->intensity1)
                     : nullptr;
    if (!m_light) {
        ReleaseLight();
        return;
    }
    GrLightSetDirection(m_light, {l->direction[0], l->direction[1], l->direction[2]}, false);
    GrLightSetColor2(m_light, l->color2[0], l->color2[1], l->color2[2], l->intensity2);
    // Off outside the control's own drawing, so it lights nothing else.
    GrLightDisable(m_light);
}

void Ctl3dModel::SetModel(const wchar_t* name) {
    // The old model goes first, so a null name or a failed load leaves no model rather than the
    // previous one.
    if (m_model)
        HandleClose(m_model);
    m_model = nullptr;
    if (!name)
        return;
    static const float s_origin[3] = {0, 0, 0};
    m_model = ModelCreate(name, s_origin, CTL_3DMODEL_MODEL_FLAGS, nullptr);
    if (!m_model)
        return;
    // Identity stands in for the caller's world transform while the model is first animated, with
    // no time elapsed; the pop below brings the caller's back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    m_models.Clear();
    ModelAnimate(m_model, 0, &m_models, 0);
    if (ALWAYS_TEXT(m_models.Count(), "index < m_count"))
        GrModelSetTransform(m_models[0], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Without a model or a light there is nothing to show: the control stays
// empty rather than failing on every draw.
void Ctl3dModel::Render(float elapsed) {
    if (!m_model || !m_light)
        return;
    m_models.Clear();
    ModelAnimate(m_model, elapsed, &m_models, 0);
    // Both pushes are matched by the pops at the end. A return added in between would leave the
    // stacks one deeper after each draw.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, {0, 0, -1});
    FrameSetProjection(frameId, VIEW_FOV, VIEW_FAR, 0);
    GrModelCaptureTransforms(m_models.Count(), m_models.Ptr());
    // The list was refilled above, so the zone has to be attached again on each draw.
    GrModelsSetLightZone(m_models.Count(), m_models.Ptr(), m_zone);
    static const uint32_t s_black = 0;
    GrDeviceClear(nullptr, CLEAR_DEPTH, &s_black);
    GrLightEnable(m_light);
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &s_black, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

int32_t Ctl3dModel::OnMessage(const FrameMsgHdr* hdr, const void* payload, void*, bool*) {
    // Every message goes on to the classes below afterwards.
    const float* v = (const float*)payload;
    switch (hdr->msgId) {
    case FRAME_MSG_CACHE_DRAW:
        if (payload)
            Render(((const FrameMsgCacheDraw*)payload)->elapsed);
        break;
    case CTL_3DMODEL_MSG_SET_CAMERA:
        if (v)
            m_eye = {v[0], v[1], v[2]};
        break;
    case CTL_3DMODEL_MSG_SET_TARGET:
        if (v)
            m_target = {v[0], v[1], v[2]};
        break;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        SetLight((const Ctl3dModelLight*)payload);
        break;
    case CTL_3DMODEL_MSG_SET_MODEL:
        // The payload points to an array whose first entry is the name, so a null payload and a
        // null name both unload the model.
        SetModel(payload ? *(const wchar_t* const*)payload : nullptr);
        break;
    case CTL_3DMODEL_MSG_PLAY:
        // Dropped when no model is loaded, and not remembered: after a new SET_MODEL the sequence
        // must be sent again.
        if (payload && m_model) {
            const CtlPair* pair = (const CtlPair*)payload;
            ModelPlaySequence(m_model, (uint32_t)pair->second, (uint32_t)pair->first);
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<Ctl3dModel>(hdr, payload, reply);
}

FrameId Ctl3dModelCreate(FrameId parent, uint32_t style, int32_t childCode) {
    return FrameCreate(parent, style | FRAME_STYLE_VIEW, childCode, Ctl3dModelProc, 0, nullptr);
}

void Ctl3dModelSetCamera(FrameId frameId, float x, float y, float z) {
    const float eye[3] = {x, y, z};
    CtlSendPtr(frameId, CTL_3DMODEL_MSG_SET_CAMERA, eye);
}

void Ctl3dModelSetTarget(FrameId frameId, float x, float y, float z) {
    const float target[3] = {x, y, z};
    CtlSendPtr(frameId, CTL_3DMODEL_MSG_SET_TARGET, target);
}

void Ctl3dModelSetLight(FrameId frameId, const float direction[3], const uint8_t color1[3], float intensity1,
                        const uint8_t color2[3], float intensity2) {
    Ctl3dModelLight light = {};
    // Only three bytes of each color are copied; the fourth stays zero from the initializer.
    memcpy(light.color2, color2, 3);
    light.intensity2 = intensity2;
    memcpy(light.direction, direction, sizeof(light.direction));
    memcpy(light.color1, color1, 3);
    light.intensity1 = intensity1;
    CtlSendPtr(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &light);
}

void Ctl3dModelSetModel(FrameId frameId, const wchar_t* fileName) {
    const wchar_t* const args[1] = {fileName};
    CtlSendPtr(frameId, CTL_3DMODEL_MSG_SET_MODEL, args);
}

void Ctl3dModelPlay(FrameId frameId, uint32_t sequenceId, uint32_t flags) {
    // Flags go first in the pair, the reverse of this function's own parameter order; the PLAY
    // case swaps them back.
    CtlSendMsg74Pair(frameId, flags, sequenceId);
}
