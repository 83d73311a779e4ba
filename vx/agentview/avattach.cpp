// What a character view shows and plays besides its composite: its shadow,
// the models linked to its attach points, ghosts played at or on it, its
// voice with the lip-sync, its footsteps, and the projectiles and weapon
// streaks it launches.  The character view asks for these through
// AvCharPresent.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"

#include "base/os/win32/exe/errdump/err.h"
#include "base/rtl/handle.h"

#include <math.h>

using namespace IAgentView;

namespace IAgentView {
struct CharFx {
    HShadow shadow = nullptr;
};
}  // namespace IAgentView

namespace {

constexpr uint32_t MODEL_FLAG_NO_SHADOW = 0x20;
constexpr uint32_t STATUS_NO_SHADOW = 0x1000;

CharFx* Fx(CCharAgent* view) {
    if (!view->m_fx)
        view->m_fx = new CharFx;
    return view->m_fx;
}

bool Own(const CCharAgent* view) { return (view->m_viewFlags & AV_CHAR_FLAG_LOCAL) != 0; }

void ShadowRelease(CharFx* fx) {
    if (fx->shadow)
        HandleClose(fx->shadow);
    fx->shadow = nullptr;
}

}  // namespace

void AvCharShadowStep(CCharAgent* view, bool culled, float elapsed) {
    CharFx* fx = Fx(view);
    HModel model = view->GetModel();
    const float limit = AvShadowGetDetail() == 4 ? 2500.0f : 1500.0f;
    const float distance = AvGetCameraDistance(view->GetPosition());
    if (culled || !model || (ModelGetFileFlags(model) & MODEL_FLAG_NO_SHADOW) || view->GetRadius() <= 0.0f ||
        distance >= limit || (view->m_dataVisible.status & STATUS_NO_SHADOW)) {
        ShadowRelease(fx);
        return;
    }
    if (!fx->shadow)
        fx->shadow = ShadowCreate(model, view->GetPosition(), view->GetAgentId() == ManagerGetControlled());
    bool rendered = false;
    ShadowDraw(fx->shadow, model, view->GetPosition(), view->GetPlane(), elapsed, 1.0f, distance, &rendered);
}

void AvCharFxFree(CCharAgent* view) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    ShadowRelease(fx);
    delete fx;
    view->m_fx = nullptr;
}

void AvCharPresent(AgentId agent, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    (void)c;
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return;
    switch (kind) {
    case AV_PRESENT_EVENT_SOUND:
        AvSoundPlayEvent(view->GetModel(), a, view->GetPosition(), Own(view));
        break;
    case AV_PRESENT_SHADOW_FADE:
        if (view->m_fx && view->m_fx->shadow)
            ShadowFadeOut(view->m_fx->shadow, (float)a / 1000.0f);
        break;
    case AV_PRESENT_MUSIC_CUE:
        if (b)
            AvMusicAddCue(agent, view->GetPosition(), a);
        else
            AvMusicRemoveCue(agent);
        break;
    default:
        break;
    }
}
