// What the animation asks of the impostors that stand in for distant
// models: the clock tick, the decision (the quad goes into the render list
// in place of the model, or beside it while they cross-fade) and placement.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlimpostor.h"

#include <math.h>

void IMdlImpostorTick(int64_t clock) { ImpostorTick(clock); }

bool IMdlImpostorDraws(CIModel* inst, TArray<HGrModel>* list) {
    const uint32_t id = inst->m_impostor;
    const MdlView* view = IMdlViewTop();
    if (!id || !ImpostorsEnabled() || !view)
        return false;
    uint32_t status = 0;
    const int draw = ImpostorUpdate(id, view->eye, inst->m_impostorDistance, IMdlModelTime(), 0, &status);
    if (status && ImpostorGetFade(id) == 0) {
        if (inst->m_requestedAlpha != inst->m_mtls.appliedAlpha)
            ModelApplyAlpha(inst, inst->m_requestedAlpha, true);
        return false;
    }
    if (draw != 1 || !IMdlMtlsReady(&inst->m_mtls))
        return false;
    if (!list)
        return true;
    HGrModel quad = ImpostorGetModel(id);
    if (!ALWAYS_TEXT(quad, "impostor"))
        return false;
    list->Add(quad);
    float vx = inst->m_position[0] - view->eye[0], vy = inst->m_position[1] - view->eye[1];
    const float l = sqrtf(vx * vx + vy * vy);
    if (l > 0) {
        vx /= l;
        vy /= l;
    }
    ImpostorDraw(id, view->full, vx, vy, inst->m_scale);
    uint32_t modelOpacity = 0;
    if (ImpostorApplyFade(id, inst->m_requestedAlpha, &modelOpacity))
        return true;
    ModelApplyAlpha(inst, modelOpacity, true);
    return false;
}

void IMdlImpostorPlace(CIModel* inst) {
    if (inst->m_impostor)
        ImpostorPlace(inst->m_impostor, inst->m_position, inst->m_forward, inst->m_up);
}
